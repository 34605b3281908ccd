// Phobos3's summon of its Diemos3: the summon animation starts the hands'
// effect at frame 100 and, a quarter second later, Diemos3 appears below
// Phobos, anchored to it; at the animation's end Phobos vanishes.
#include <cstring>

#include "enemies/boss/combat.h"
#include "enemies/boss/poses.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/internal.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"
#include "render/resources/model.h"
#include "world/anim/animnode.h"
#include "world/entity/entity.h"

namespace {

// Timer callback that creates Diemos3 from the record PHOBOS_summonHook filled in. The handle is
// cleared first because this timer has fired, and the hook would otherwise try to free it on a
// later summon.
void summonNow(void* user) {
  auto* r = static_cast<PhobosSummonRecord*>(user);
  PhobosGlobals* g = PHOBOS_globals();
  g->summonTimer = nullptr;
  EntityRec* phobos = ENEMY_refGet(&r->phobos);
  // Position and Phobos are copied out before the record is reset, since both are needed further
  // down.
  const VEC3 at = r->position;
  ENEMY_refSet(&r->phobos, nullptr);
  *r = PhobosSummonRecord();
  MSG_send(ET_NEW, "diemos", "Diemos3Class", "beGameInfo.currObjList");
  EntityRec* fresh = ENTITY_findGlobal("diemos");
  BossDataBlock* d = BOSS_data(fresh);
  PhobosState* s = PHOBOS_state(phobos);
  // Ends here when Phobos's state is gone by now or the new entity has no boss data.
  if (!d || !s) return;
  BOSS_setLevel(fresh, 1);
  DIEMOS_placeAsBoss(fresh, phobos, at);
  BOSS_showPose(fresh, "rematerialise");
  d->scriptState = DIEMOS_arrival;
  DIEMOS_setAnchor(fresh, phobos);
  ENEMY_refSet(&s->summoned, fresh);
}

}  // namespace

// Returns true while it has charge of an armed summon animation, and false when the caller should
// carry on as usual.
bool PHOBOS_summonHook(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PhobosGlobals* g = PHOBOS_globals();
  AnimNode* root = BOSS_rootNode(e);
  if (!d || !g->summonArmed || !root || root->id != PHOBOS_ANIM_SUMMON) return false;
  if (BOSS_animWillEnd(e)) {
    // PHOBOS_vanish takes a slot other than the tele one as its first call, so the slot is moved
    // off the summon here.
    BOSS_animSlot(d) = PHOBOS_ANIM_STOMP;
    d->mode = 2;
    d->scriptState = PHOBOS_vanish;
    PHOBOS_sound(e, "Laugh2");
    PHOBOS_clearOnce(e);
    return true;
  }
  // The first hit mark serves as a once-flag, because the time test stays true from frame 100 on.
  if (root->time >= 100.0f && !d->attackHitMarks[0]) {
    d->attackHitMarks[0] = 1;
    g_gameHooks.level.HELPER_fxPhobosSummon(e);
    // Below Phobos: its position less twice its Y axis.
    VEC3 at;
    HX_MODEL* model = GAME_ext(e)->model;
    HX_MTXLINK* link = model ? MODEL_getRootLink(model) : nullptr;
    if (link && BOSS_position(e, &at)) {
      const MTX& m = link->local;
      // Row 1 of the root link's matrix is the Y axis. With that axis at (0, 0, 1) and Phobos at
      // height 10, the spot is at height 8.
      g->summonRecord.position = {at.x - 2.0f * m.m[1][0], at.y - 2.0f * m.m[1][1], at.z - 2.0f * m.m[1][2]};
      ENEMY_refSet(&g->summonRecord.phobos, e);
      // A timer still pending is freed before its handle is overwritten; otherwise two callbacks
      // would share one record.
      if (g->summonTimer) g_gameHooks.front.UTIL_timerFree(g->summonTimer);
      g->summonTimer = g_gameHooks.front.UTIL_timerCreate(0.25f, summonNow, &g->summonRecord);
    }
  }
  return true;
}
