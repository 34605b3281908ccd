// Phobos3's absences: the vanish sub-state that takes Phobos out of the
// arena while its Diemos3 fights, and the reappear sub-state by which the
// Diemos3 calls it back once its wave is spent.
#include <cstring>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/particlefx.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/registry.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/internal.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "render/resources/model.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"

namespace {

// Moves Phobos along x, its model and links updated.
void shiftX(EntityRec* e, float dx) {
  VEC3 at;
  if (!BOSS_position(e, &at)) return;
  at.x += dx;
  DIEMOS_moveTo(e, at);
}

// An anchor without Phobos state counts as absent.
int anchorPresent(EntityRec* anchor) {
  const PhobosState* s = PHOBOS_state(anchor);
  return s && (s->flags & PHOBOS_F_PRESENT) ? 1 : 0;
}

// Only redirects the script state; PHOBOS_reappear does the actual return on its next call.
void anchorRecall(EntityRec* anchor) {
  BossDataBlock* d = BOSS_data(anchor);
  if (!d || !PHOBOS_state(anchor)) return;
  d->mode = 2;
  d->scriptState = PHOBOS_reappear;
}

}  // namespace

void PHOBOS_vanish(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s || !d->table) return;
  // The animation slot tells the two phases apart. The first call finds another slot, resets the
  // slam count, marks Phobos absent and starts the tele animation; later calls wait for its end.
  if (BOSS_animSlot(d) != PHOBOS_ANIM_TELE) {
    s->slams = 0;
    s->flags &= ~uint32_t{PHOBOS_F_PRESENT};
    BOSS_playSlot(e, d, PHOBOS_ANIM_TELE);
    return;
  }
  if (!BOSS_animWillEnd(e)) return;
  PhobosGlobals* g = PHOBOS_globals();
  // Closes the summon that hitStill armed, camera included; a vanish without a summon skips this.
  if (g->summonArmed) {
    g->summonArmed = 0;
    BOSS_leaveSpecialCam();
  }
  HX_MODEL* model = GAME_ext(e)->model;
  if (model && model->animator) ANM_clearTree(model->animator);
  // Must match the +100 in PHOBOS_reappear, or Phobos would return to a different place than it
  // left.
  shiftX(e, -100.0f);
  BOSS_fxPhobosOff(e);
  d->controlFlags &= ~uint32_t{BOSS_CF_LOCK_ON};
  BOSS_removeActive(e);
}

void PHOBOS_reappear(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s || !d->table) return;
  // First phase, recognised by the slot: it undoes the vanish step by step (presence, active list,
  // lock-on, shroud, position) before the recover animation starts.
  if (BOSS_animSlot(d) != PHOBOS_ANIM_RECOVER) {
    s->flags |= PHOBOS_F_PRESENT;
    BOSS_addActive(e);
    d->controlFlags |= BOSS_CF_LOCK_ON;
    BOSS_fxPhobosOn(e);
    shiftX(e, 100.0f);
    BOSS_playSlot(e, d, PHOBOS_ANIM_RECOVER);
    PHOBOS_clearOnce(e);
    return;
  }
  if (!BOSS_animWillEnd(e)) return;
  // Moves the slot off recover; left there, the next recall would skip the first phase and Phobos
  // would stay shifted away.
  BOSS_animSlot(d) = PHOBOS_ANIM_SPIN;
  d->mode = 1;
  // Requests left from before the absence are dropped, and engaged is set afterwards so that
  // Phobos comes back into the fight running.
  d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_HURT | BOSS_RQ_ATTACK);
  d->encounter[PHOBOS_ENC_MOVE_MODE] = PHOBOS_MOVE_RUN;
  d->requests |= BOSS_RQ_ENGAGED;
  BOSS_changeState(e, BOSS_ALERT);
}

void PHOBOS_installAnchorCallbacks() { DIEMOS_setAnchorCallbacks(anchorPresent, anchorRecall); }
