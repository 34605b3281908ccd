// The Phobos stagger reaction of the greenhouse and cavern kinds: the
// reaction animation, then the recovery, after which the greenhouse lights
// follow the stage, the family's animations speed up and Phobos reappears
// beside the target.
#include <cmath>
#include <cstring>

#include "enemies/boss/arenalights.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/registry.h"
#include "enemies/diemos/internal.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "shell/msg/msg.h"

namespace {

int32_t& reactionAnim(BossDataBlock* d) { return d->table->anims[BOSS_ANIM_HURT - BOSS_ANIM_DYING]; }

// Phobos1's arena lights by the stage it reached.
void greenhouseLights(int32_t stage) {
  ArenaLightSet* lights = PHOBOS_globals()->arenaLights;
  if (!lights) return;
  switch (stage) {
    case 2: BOSS_lightOn(lights, 0, 1.0f, 0.0f); break;
    case 3: BOSS_lightOn(lights, 1, 1.0f, 0.0f); break;
    case 4: BOSS_lightOn(lights, 3, 1.0f, 0.0f); break;
    case 5:
      for (int32_t i = 0; i < 4; ++i) BOSS_lightFade(lights, i);
      BOSS_lightOn(lights, 4, 1.0f, 0.0f);
      break;
    default: break;
  }
}

// To a usable node 5 to 10 units from the target (else within 100), 10
// units above it; nowhere without one.
void teleportNearTarget(EntityRec* e, BossDataBlock* d) {
  EntityRec* target = ENEMY_refGet(&d->target);
  VEC3 at;
  if (!target || !BOSS_position(target, &at)) return;
  VEC3 node;
  if (BOSS_randomNodeInRing(at.x, at.y, at.z, 5.0f, 10.0f, &node) < 0 &&
      BOSS_randomNodeWithin(at.x, at.y, at.z, 100.0f, &node) < 0)
    return;
  node.z += 10.0f;
  DIEMOS_moveTo(e, node);
  MSG_send(GAMENT_RESET, e);
}

}  // namespace

void PHOBOS_staggerReaction(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s || !d->table) return;
  if (d->current != d->previous) {
    d->requests &= ~BOSS_RQ_HURT;
    BOSS_playAnim(d->animTable, reactionAnim(d), e);
    return;
  }
  if (!BOSS_animWillEnd(e)) return;
  if (reactionAnim(d) == PHOBOS_ANIM_DAMAGED) {
    reactionAnim(d) = PHOBOS_ANIM_RECOVER;
    BOSS_playAnim(d->animTable, PHOBOS_ANIM_RECOVER, e);
    std::memset(d->attackHitMarks, 0, sizeof d->attackHitMarks);
    const int32_t stage = d->encounter[PHOBOS_ENC_STAGE];
    if (s->kind == 1) greenhouseLights(stage);
    // Cumulative over the fight and shared by the kinds; the next Phobos
    // creation restores the compiled-in rates.
    PHOBOS_speedUpAnims(stage);
    d->vars.lockSpeed = 0.975f + 0.025f * static_cast<float>(stage);
    teleportNearTarget(e, d);
    return;
  }
  d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_HURT | BOSS_RQ_ATTACK);
  reactionAnim(d) = PHOBOS_ANIM_DAMAGED;
  BOSS_changeState(e, d->requests & BOSS_RQ_ENGAGED ? BOSS_ALERT : BOSS_DEFAULT);
}

void PHOBOS_push(EntityRec* e, float speed) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s) return;
  s->pushSpeed = speed;
  EntityRec* target = ENEMY_refGet(&d->target);
  HX_MODEL* model = target ? GAME_ext(target)->model : nullptr;
  HX_MTXLINK* link = model ? MODEL_getRootLink(model) : nullptr;
  if (link) {
    const MTX& m = link->local;
    const VEC3 v = {-m.m[1][0], -m.m[1][1], -m.m[1][2]};
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    s->pushDirection = len > 0.0f ? VEC3{v.x / len, v.y / len, v.z / len} : VEC3{0.0f, 0.0f, 0.0f};
  }
  const PlayerDataBlock* p = target ? PLAYER_data(target) : nullptr;
  PHOBOS_globals()->playerUsedMagicOnPush = p && p->activeMagic == 1;
}
