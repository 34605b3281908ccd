// The Phobos kinds' dying (behaviour word 0): the end of each encounter
// once Phobos is dead, then the framework's think, which plays the dying
// animation.
#include "enemies/boss/states.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/magic.h"
#include "script/se/event.h"
#include "world/anim/animnode.h"

namespace {

void dying(EntityRec* e, int32_t kind) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  PhobosGlobals* g = PHOBOS_globals();
  const bool dead = (GAME_ext(e)->gameFlags & GAMEFLAG_DEAD) != 0;
  const bool suppressed = d->encounter[PHOBOS_ENC_END_SUPPRESSED] != 0;
  if (kind == 1) {
    // The greenhouse's scripted events carry the fight on.
    if (dead) g->endEventStarted = 1;
  } else if (!dead) {
    AnimNode* root = BOSS_rootNode(e);
    if (kind == 2 && !g->dyingFeedbackStarted && root && root->time > 53.0f) {
      g->dyingFeedbackStarted = 1;
      g_gameHooks.ui.FEEDBACK_run(14, nullptr, nullptr);
    }
  } else if (!g->endEventStarted) {
    g->endEventStarted = 1;
    if (!suppressed && kind == 2) SE_runEvent("$(SEGMENT)/Cavern_end.se", nullptr, 0);
    if (!suppressed && kind == 3) {
      if (EntityRec* player = IV_entityFromLua("player")) MAGIC_endByScript(player);
      SE_runEvent("$(SEGMENT)/ColBoss_end.se", nullptr, 0);
    }
  }
  BOSS_think(e);
}

}  // namespace

void PHOBOS_dying1(EntityRec* e) { dying(e, 1); }
void PHOBOS_dying2(EntityRec* e) { dying(e, 2); }
void PHOBOS_dying3(EntityRec* e) { dying(e, 3); }
