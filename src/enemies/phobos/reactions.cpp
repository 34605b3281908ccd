// The Phobos stagger reactions: the reaction animation, then the recovery,
// after which the family's animations speed up. In the greenhouse and the
// cavern the greenhouse lights follow the stage and Phobos reappears beside
// the target; in the closing fight the light on Phobos goes out and Phobos
// vanishes. Also Phobos2's teleport to a player it cannot reach.
#include <cmath>
#include <cstring>

#include "enemies/boss/arenalights.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/particlefx.h"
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

// Both forms: the reaction animation, then recover with the speed-up;
// then back to the fight, or (Phobos3) the vanish.
void stagger(EntityRec* e) {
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
    PHOBOS_clearOnce(e);
    const int32_t stage = d->encounter[PHOBOS_ENC_STAGE];
    PhobosGlobals* g = PHOBOS_globals();
    if (s->kind == 1) greenhouseLights(stage);
    if (s->kind == 3) {
      if (g->arenaLights) BOSS_lightOffNow(g->arenaLights, 0);
      BOSS_fxPhobosHorHitOff(e);
    }
    // Cumulative over the fight and shared by the kinds; the next Phobos
    // creation restores the compiled-in rates.
    PHOBOS_speedUpAnims(stage);
    d->vars.lockSpeed = 0.975f + 0.025f * static_cast<float>(stage);
    if (s->kind != 3) PHOBOS_teleportNearTarget(e, 5.0f, 10.0f);
    return;
  }
  reactionAnim(d) = PHOBOS_ANIM_DAMAGED;
  if (s->kind != 3) {
    PHOBOS_resume(e);
    return;
  }
  d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_HURT);
  PHOBOS_startVanish(e);
  d->requests &= ~uint32_t{BOSS_RQ_ATTACK};
}

int32_t& moveMode(BossDataBlock* d) { return d->encounter[PHOBOS_ENC_MOVE_MODE]; }

}  // namespace

void PHOBOS_staggerReaction(EntityRec* e) { stagger(e); }
void PHOBOS_phobos3StaggerReaction(EntityRec* e) { stagger(e); }

void PHOBOS_teleportNearTarget(EntityRec* e, float rMin, float rMax) {
  BossDataBlock* d = BOSS_data(e);
  EntityRec* target = d ? ENEMY_refGet(&d->target) : nullptr;
  VEC3 at;
  if (!target || !BOSS_position(target, &at)) return;
  VEC3 node;
  const int32_t found = rMin > 0.0f ? BOSS_randomNodeInRing(at.x, at.y, at.z, rMin, rMax, &node)
                                    : BOSS_randomNodeWithin(at.x, at.y, at.z, rMax, &node);
  if (found < 0 && BOSS_randomNodeWithin(at.x, at.y, at.z, 100.0f, &node) < 0) return;
  node.z += 10.0f;
  DIEMOS_moveTo(e, node);
  MSG_send(GAMENT_RESET, e);
}

void PHOBOS_teleport(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !PHOBOS_state(e) || !d->table) return;
  const int32_t slot = BOSS_animSlot(d);
  if (slot != PHOBOS_ANIM_RECOVER && slot != PHOBOS_ANIM_TELE && slot != PHOBOS_ANIM_TELE_RECOVER) {
    BOSS_playSlot(e, d, PHOBOS_ANIM_TELE, 60.0f);
    return;
  }
  if (!BOSS_animWillEnd(e)) return;
  PHOBOS_clearOnce(e);
  if (slot == PHOBOS_ANIM_TELE) {
    // Out of sight, Phobos reappears close to the player.
    PHOBOS_teleportNearTarget(e, 0.0f, 5.0f);
    BOSS_playSlot(e, d, PHOBOS_ANIM_TELE_RECOVER, 60.0f);
    d->controlFlags &= ~uint32_t{BOSS_CF_LOCK_ON};
    PHOBOS_sound(e, "Laugh2");
    return;
  }
  moveMode(d) = PHOBOS_MOVE_RUN;
  d->table->anims[BOSS_ANIM_MOVE1 - BOSS_ANIM_DYING] = PHOBOS_ANIM_RUN;
  d->controlFlags |= BOSS_CF_LOCK_ON;
  PHOBOS_resume(e);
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
