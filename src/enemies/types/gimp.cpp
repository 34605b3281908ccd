// Gimp: the animation table and the model variant rows of the Gimp, its
// grab, pull and brain.
#include "enemies/types/gimp.h"

#include <cmath>

#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"
#include "game/player/magic.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"

namespace {

// Builds the animation and type data, and lets a holder float a Gimp in front of itself.
// GIMP_canBeGrabbed does the checking, GIMP_setGrabbedBy stores the holder and marks the Gimp as
// pulled, and GIMP_pullStep then moves its root link towards the holder. Letting go takes two
// stages: the holder is cleared first, and the next pull step ends the hold. GIMP_brain separately
// stops pushes outside the hurt state.
constexpr EnemyAnimRows<6> kOwnRows = {{
    {25, "block", 0, 30.0f, 0, 0},
    {26, "block", 1, 30.0f, 0, 0},
    {27, "victory1", 0, 30.0f, 0, 0},
    {28, "taunt1", 0, 30.0f, 0, 0},
    {29, "taunt2", 0, 30.0f, 0, 0},
    {30, "wible", 1, 30.0f, 0, 0},
}};

// The own rows make up 6 of the 30, so the two shared sets have to supply the other 24.
constinit EnemyAnimRows<30> g_entries = ENEMY_joinRows(kFighterMoveRows, kFighterHitRows, kOwnRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/Gimp/Gimp", "$(GLOBAL)/chars/Gimp/Gimp"},
    {3, "$(GLOBAL)/chars/Gimp/Gimp_shade", "$(GLOBAL)/chars/Gimp/Gimp"},
    {2, "$(GLOBAL)/chars/Gimp/DisGimp", "$(GLOBAL)/chars/Gimp/DisGimp"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable GIMP_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars/Gimp/ANI");
const EnemyTypeInfo GIMP_info = {
    ENEMY_TYPE_GIMP, &GIMP_animTable, kRows, 4, 21,
    {9, 15, 27, 21, 28, -1, 26, 30}, -1, -1,
    {4, 1, 5}, 1,
    {"cpBipHoplo Pelvis", "cpBipHoplo Head", "HoploPivot",
     {{"axeman_axe01", "COLL:cpBipHoplo Axe", {0.68f, -1.15f, -0.2f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.08726647f, 2.0f, 0.02f, 1.2f},
};

// ---------------------------------------------------------------------------
// Grab and pull

namespace {

// The point 4 units in front of the holder.
const VEC3 kHoldPoint = {0.0f, -4.0f, 0.0f};
// Closer than this the Gimp snaps onto the point.
const float kSnapDistance = 0.1f;
const float kTurnPerSecond = 3.14159265f;

HX_MTXLINK* rootLinkOf(EntityRec* e) {
  HX_MODEL* model = e ? GAME_ext(e)->model : nullptr;
  return model ? MODEL_getRootLink(model) : nullptr;
}

}  // namespace

int32_t GIMP_canBeGrabbed(EntityRec* gimp, EntityRec* by) {
  EnemyDataBlock* d = ENEMY_data(gimp);
  if (!d || !(gimp->flags & ENTITY_LIVE) || d->type != ENEMY_TYPE_GIMP || !(d->activity & ENEMY_ACT_ACTIVE)) return 0;
  if (d->requests & (ENEMY_RQ_HURT | ENEMY_RQ_DIE | ENEMY_RQ_KILLING_MOVE | ENEMY_RQ_ATTACK)) return 0;
  if ((d->status & ENEMY_ST_OFF) || (GAME_ext(gimp)->gameFlags & GAMEFLAG_DEAD)) return 0;
  if (MAGIC_isWraithTarget(gimp)) return 0;
  // Without `by` the holder is not looked at, so a Gimp that is already held can still pass. The
  // current holder also passes when it asks again.
  if (by) {
    EntityRec* holder = ENEMY_refGet(&d->holder);
    if (holder && holder != by) return 0;
  }
  return 1;
}

void GIMP_setGrabbedBy(EntityRec* gimp, EntityRec* fetter) {
  EnemyDataBlock* d = ENEMY_data(gimp);
  if (!d) return;
  if (fetter) {
    ENEMY_setHeld(gimp, 1);
    d->status |= ENEMY_ST_PULLED;
  }
  // With a null fetter the pulled mark and the hold stay set; GIMP_pullStep needs to run once more
  // to undo them.
  ENEMY_refSet(&d->holder, fetter);
}

void GIMP_pullStep(EntityRec* gimp) {
  EnemyDataBlock* d = ENEMY_data(gimp);
  if (!d) return;
  GameEntityExt* x = GAME_ext(gimp);
  // A holder that is gone (its record released or reused) counts as none.
  EntityRec* holder = ENEMY_refGet(&d->holder);
  HX_MTXLINK* own = rootLinkOf(gimp);
  HX_MTXLINK* theirs = rootLinkOf(holder);
  if (!holder) {
    ENEMY_refSet(&d->holder, nullptr);
    d->status &= ~ENEMY_ST_PULLED;
    // A Gimp drained to zero health while held gets its death request here, before the hold ends.
    if (!(x->health > 0.0f)) d->requests |= ENEMY_RQ_DIE;
    ENEMY_setHeld(gimp, 0);
    return;
  }
  if (!own || !theirs) return;
  const float dt = g_clockTiming.step;
  VEC3 p;
  // The point goes through the holder's matrix, so it swings round as the holder turns.
  MTX_transformPoint(&kHoldPoint, &theirs->local, &p);
  MTX& m = own->local;
  const float dx = m.m[3][0] - p.x, dy = m.m[3][1] - p.y, dz = m.m[3][2] - p.z;
  // The height stays: only x and y move.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) >= kSnapDistance) {
    // Each step closes the fraction dt of the gap, so the pull slows as it nears: with dx 2 and dt
    // 0.02 it moves 0.04.
    m.m[3][0] -= dx * dt;
    m.m[3][1] -= dy * dt;
  } else {
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
  }
  MTX turned;
  MTX_rotateZ(&m, dt * kTurnPerSecond, &turned);
  m = turned;
  // The link is updated last, after both the move and the turn are in its local matrix.
  HX_mtxLinkUpdate(own);
}

void GIMP_brain(EntityRec* gimp) {
  EnemyDataBlock* d = ENEMY_data(gimp);
  if (!d) return;
  const EnemyStateTable* t = ENEMY_stateTable(gimp);
  // In the hurt state the push speed and hurt flag are left alone, so the reaction can still move
  // the Gimp.
  if (t && d->state == t->states[ENEMY_STATE_HURT]) return;
  GameEntityExt* x = GAME_ext(gimp);
  x->pushSpeed = 0.0f;
  x->gameFlags &= ~ENEMY_GF_HURT;
}
