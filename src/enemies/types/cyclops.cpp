// Cyclops: the animation table and the model variant rows of the Cyclops,
// and the electric charge both Cyclops types share.
#include "enemies/types/cyclops.h"

#include <cmath>
#include <initializer_list>

#include "enemies/core/states.h"
#include "enemies/core/steps.h"
#include "enemies/effects/effects.h"
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "render/world/worldcontext.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "shell/sound/soundengine.h"
#include "world/anim/animnode.h"
#include "world/loc/location.h"

namespace {

// A writable copy of the shared Cyclops rows, made at compile time, so this type has a table of
// its own.
constinit EnemyAnimRows<35> g_entries = kCyclopsRows;

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/Cyclops/Cyclops", "$(GLOBAL)/chars/Cyclops/Cyclops"},
    {1, "$(GLOBAL)/chars/Cyclops/Cyclops_champ", "$(GLOBAL)/chars/Cyclops/Cyclops"},
    {3, "$(GLOBAL)/chars/Cyclops/Cyclops_shade", "$(GLOBAL)/chars/Cyclops/Cyclops"},
    {2, "$(GLOBAL)/chars/Cyclops/DisCyclops", "$(GLOBAL)/chars/Cyclops/DisCyclops"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable CYCLOPS_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars/Cyclops/Ani");
// The mace comes first of the two weapon rows, and the charge code reads its mace from tracked[0];
// swapping the rows would move the sparks to the forearm.
const EnemyTypeInfo CYCLOPS_info = {
    ENEMY_TYPE_CYCLOPS, &CYCLOPS_animTable, kRows, 4, 21,
    {9, 15, 31, 21, 32, -1, 30, 35}, 50, -1,
    {4, 2, 5}, 1,
    {"cpBipCyclops Pelvis", "cpBipCyclops Head", "CyclopsPivot",
     {{"cpBipCyclops Mace", "COLL:cpBipCyclopsMace", {0.0f, 0.0f, 0.0f}},
      {"cpBipCyclops L Forearm", "COLL:cpBipCyclops L Forearm", {0.0f, 0.0f, 0.0f}}},
     0.08726647f, 1.5f, 0.07f, 1.9f},
};

// ---------------------------------------------------------------------------
// The electric charge

namespace {

// The charging strike's animation (the second "attack1") and the discharge's.
const int32_t kChargeAnim = 26, kDischargeAnim = 21;
// The charge step runs once an attack's animation is past this frame.
const float kStepFrame = 29.0f;
// The step raises the count before it compares, so counts 1 to 3 charge and the fourth step
// blasts.
const int32_t kFullCharge = 3, kBlast = 4;
// One charge lasts 400 ms and two last 800 ms; a full charge is given 0, which the brain reads as
// no time-out.
const uint32_t kChargeMsPerCount = 400;
// A Cyclops kept waiting this long forces its attack.
const uint32_t kForceMs = 1500;
const float kForceTurnRate = 179.0f;
// The blast's reach and damage (hit and death kind 2).
const float kBlastReach = 5.0f;
const float kPlayerDamage = 1.0f, kBreakableDamage = 0.5f;
const int32_t kBlastKind = 2;
// The class kind of the breakables.
const int32_t kBreakableKind = 13;
// Feedback keys.
const int32_t kChargeFeedback = 9, kBlastFeedback = 6;
const char* const kBank = "NewCyclops";
// The flash projected around the mace: its window (ms) and shape.
const uint32_t kFlashMs = 100;
const float kFlashSize = 3.0f, kFlashFade = 0.5f, kFlashRay = 5.0f, kFlashFadeRate = 999999.0f;
const float kPi = 3.14159265f;

// True while the previous state still differs from the current one, which marks the first run of a
// state.
bool entering(const EnemyDataBlock* d) { return d->state != d->previousState; }

HX_MODEL* modelOf(EntityRec* e) { return GAME_ext(e)->model; }

// The model link of a node index (as the tracked points read theirs), none
// for -1.
HX_MTXLINK* boneLink(HX_MODEL* model, int32_t node) {
  // The sign is tested before the cast, since -1 would otherwise become the index 4294967295.
  return model && node >= 0 ? MODEL_getLink(model, static_cast<uint32_t>(node)) : nullptr;
}
HX_MTXLINK* maceLink(EntityRec* e) { return boneLink(modelOf(e), GAME_ext(e)->tracked[0].link); }
// The head's link, the root's without a head node.
HX_MTXLINK* headLink(EntityRec* e) {
  // A missing head node falls back to the root, so the result is null when there is no model to
  // ask.
  HX_MODEL* model = modelOf(e);
  if (HX_MTXLINK* head = boneLink(model, GAME_ext(e)->headNode)) return head;
  return model ? MODEL_getRootLink(model) : nullptr;
}

// Where the loop voice plays, written under the sound engine's lock (its
// thread reads it).
void writeLoopPosition(CyclopsCharge* c, const MTX& at) {
  // The three coordinates go in under one lock, so the sound thread can't read a mix of the old
  // and the new position.
  snd_lock();
  c->loopPosition[0] = at.m[3][0];
  c->loopPosition[1] = at.m[3][1];
  c->loopPosition[2] = at.m[3][2];
  snd_unlock();
}

void feedback(int32_t key) { g_gameHooks.ui.FEEDBACK_run(key, nullptr, nullptr); }

// Compares squares and so needs no root: with a reach of 5, an offset of (3, 4, 0) gives 25 and
// still counts. An entity without a position is out of reach.
bool within(const VEC3& a, EntityRec* other, float reach) {
  VEC3 b;
  if (!ENEMY_position(other, &b)) return false;
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return dx * dx + dy * dy + dz * dz <= reach * reach;
}

// The flash of the blast, projected down around the mace.
void requestFlash(const MTX& mace) {
  HX_DECAL_DESC r = {};
  // Half a turn about the first axis points the projection down, and the random third angle varies
  // the look from blast to blast. The position is filled in after this call, which writes the
  // matrix.
  MTX_rotationXYZ(kPi, 0.0f, RAND_unit() * 2.0f * kPi, &r.matrix);
  r.matrix.m[3][0] = mace.m[3][0];
  r.matrix.m[3][1] = mace.m[3][1];
  r.matrix.m[3][2] = mace.m[3][2];
  r.owner = BE_getCurrentLoc();
  r.width = r.height = kFlashSize;
  r.nearFade = r.farFade = kFlashFade;
  r.rayLength = kFlashRay;
  r.blendMode = 1;
  r.start = TIME_getGameMs();
  r.deadline = r.start + kFlashMs;
  r.fadeRate = kFlashFadeRate;
  HX_contextCommand(HXW_ADD_DECAL, &r);
}

// Sound and flash fall back to the model's root when there is no mace link, while the
// "CycAreaEffect" group needs the mace itself. Reach is measured from the enemy's position, not
// from the mace, and without that position no damage is sent.
void blast(EntityRec* e) {
  HX_MTXLINK* mace = maceLink(e);
  HX_MODEL* model = modelOf(e);
  if (!mace && !model) return;
  const MTX at = mace ? mace->world : MODEL_getRootLink(model)->world;
  ENEMY_playCue3D(g_gameHooks.front.AUDIO_bankGet(kBank), "ElectroBlast", &at.m[3][0], 0);
  feedback(kBlastFeedback);
  VEC3 root;
  if (ENEMY_position(e, &root)) {
    EntityRec* players[PLAYER_MAX_PLAYERS];
    const int32_t count = IV_getPlayers(players);
    // Players and breakables take separate passes because their damage differs, 1.0 against 0.5.
    // Empty player slots are skipped.
    for (int32_t i = 0; i < count; ++i)
      if (players[i] && within(root, players[i], kBlastReach))
        FIGHT_sendDamage(e, players[i], kPlayerDamage, kBlastKind, kBlastKind, 0);
    EntityList* list = IV_globals.entityList;
    for (EntityRec* other = list ? list->first : nullptr; other; other = other->next)
      if (other->cls && other->cls->typeCode == kBreakableKind && within(root, other, kBlastReach))
        FIGHT_sendDamage(e, other, kBreakableDamage, kBlastKind, kBlastKind, 0);
  }
  if (mace) ENEMY_startLibraryGroup("CycAreaEffect", &mace->world);
  requestFlash(at);
}

// Plays one charge for a count that CYCLOPS_chargeStep has already raised. The hit sparks and the
// feedback come with each charge, but the head effect and the loop start once and then run on.
void charge(EntityRec* e, CyclopsCharge* c) {
  HX_MTXLINK* mace = maceLink(e);
  if (mace) ENEMY_startLibraryGroup("CycHit", &mace->world);
  feedback(kChargeFeedback);
  if (mace) ENEMY_startLibraryGroup("CycWeapon", &mace->world);
  // Without the "CycCharged" group the record is not marked as charged, so no loop starts and no
  // time-out runs; the raised count remains.
  if (!g_gameHooks.fx.PART_findGroup("CycCharged")) return;
  if (!c->charged) {
    if (HX_MTXLINK* head = headLink(e)) {
      ENEMY_startLibraryGroup("CycCharged", &head->world);
      // The position must be written before the cue starts, because the voice is handed a pointer
      // to it and would otherwise begin at a stale place.
      writeLoopPosition(c, head->world);
      c->loopSound = ENEMY_playCue3D(g_gameHooks.front.AUDIO_bankGet(kBank), "ElectroLoop", c->loopPosition, 1);
    }
    c->charged = 1;
  }
  // A further charge restarts the clock with a longer time: the second gives 2 * 400 = 800 ms from
  // now, the third gives 0 and stays until something stops it.
  c->chargeStart = TIME_getGameMs();
  c->chargeDuration = c->count == kFullCharge ? 0 : static_cast<uint32_t>(c->count) * kChargeMsPerCount;
}

// The forced attack: committed at once with the sequence, the enemy locked
// on and every move request dropped.
void force(EnemyDataBlock* d, CyclopsCharge* c, const EnemyAttackSequence* sequence) {
  // The caller chooses the sequence. Move and taunt requests are cleared in the same call so that
  // they can't compete with the attack, and forceTime restarts so that the next forced attack is
  // again a full wait away.
  const uint32_t now = TIME_getGameMs();
  d->attackCommitted = 1;
  d->attackDelay = 0.0f;
  d->attackPatience = 0;
  d->chosen = sequence;
  d->requests |= ENEMY_RQ_ATTACK | ENEMY_RQ_LOCK;
  d->requests &= ~(ENEMY_RQ_HUNT | ENEMY_RQ_MOVE_IN | ENEMY_RQ_MOVE_OUT | ENEMY_RQ_MOVE_LEFT | ENEMY_RQ_MOVE_RIGHT |
                   ENEMY_RQ_TAUNT);
  d->tauntTime = now;
  c->waiting = 0;
  c->forceTime = now;
}

}  // namespace

const EnemyAttackSequence CYCLOPS_closeInSequence = {1, 2, 0, 3.0f, 5, 0.0f, 1, 0.0f, 0, 0.0f, 0.0f};
const EnemyAttackSequence CYCLOPS_championSequence = {1, 1, 0, 3.0f, 9, 0.0f, 0, 0.0f, 0, 0.0f, 0.0f};

// The type is checked before the cast because typeRecord holds a different structure for other
// enemy types, such as the Fetter's.
CyclopsCharge* CYCLOPS_charge(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || (d->type != ENEMY_TYPE_CYCLOPS && d->type != ENEMY_TYPE_SPARTOI_CYCLOPS)) return nullptr;
  return static_cast<CyclopsCharge*>(d->typeRecord);
}

// A zero-filled record is a valid start: no count, no effect, no voice and no wait. A record
// already attached is kept with its charge.
void CYCLOPS_allocCharge(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || d->typeRecord) return;
  d->typeRecord = MEM_alloc(sizeof(CyclopsCharge), MEM_ZERO_FILL);
}

// May be called repeatedly, since both marks are cleared once handled. The effect is found again
// by the address of the head's matrix, so headLink must give the same link here as it did when the
// charge began.
void CYCLOPS_stopCharge(EntityRec* e) {
  CyclopsCharge* c = CYCLOPS_charge(e);
  if (!c) return;
  if (c->charged) {
    if (HX_MTXLINK* head = headLink(e)) g_gameHooks.fx.PART_removeRefMatrix(&head->world);
    c->charged = 0;
  }
  if (c->loopSound) {
    SOUND_stopNow(c->loopSound);
    c->loopSound = 0;
  }
}

// Without a valid mace point the step does not count at all. Three steps return 0 and the fourth
// returns 1 with the record back at zero.
int32_t CYCLOPS_chargeStep(EntityRec* e) {
  CyclopsCharge* c = CYCLOPS_charge(e);
  if (!c || !GAME_ext(e)->tracked[0].valid) return 0;
  c->count++;
  if (c->count < kBlast) {
    charge(e, c);
    return 0;
  }
  // The stop has to come before the record is cleared, as clearing first would lose the voice id
  // and leave the loop playing.
  CYCLOPS_stopCharge(e);
  *c = CyclopsCharge();
  blast(e);
  return 1;
}

void CYCLOPS_attackState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (entering(d)) {
    // word48 marks the step as done for this attack; it is cleared on entry and set when the step
    // runs.
    d->word48 = 0;
  } else if (d->word48 == 0 && d->chosen) {
    AnimNode* node = ENEMY_rootNode(e);
    const EnemyAttackDef* def = ENEMY_attackDef(e, ENEMY_stageAttack(d->chosen, d->sequenceStage));
    CyclopsCharge* c = CYCLOPS_charge(e);
    // Animation 26 steps at any count, while 21 steps only at count 3, so an uncharged "attack1"
    // stays a plain strike. Being past frame 29 is enough; the exact frame need not be hit.
    if (node && node->time > kStepFrame && def && c &&
        (def->anim == kChargeAnim || (def->anim == kDischargeAnim && c->count == kFullCharge))) {
      d->word48 = 1;
      CYCLOPS_chargeStep(e);
    }
  }
  ENEMY_stateAttack(e);
}

void CYCLOPS_brain(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  CyclopsCharge* c = CYCLOPS_charge(e);
  // The loop voice follows the head at every level.
  if (c && c->charged)
    if (HX_MTXLINK* head = headLink(e)) writeLoopPosition(c, head->world);
  // Below effective level 1 the brain moves the loop voice and does nothing more.
  if (ENEMY_effectiveLevel(e) < 1) return;
  const uint32_t now = TIME_getGameMs();
  // A time-out ends the effect but keeps the count, so a Cyclops at 2 reaches 3 with its next
  // charging strike. A hurt or a death, below, also clears the count.
  if (c && c->charged && c->chargeDuration != 0 && now > c->chargeStart + c->chargeDuration) {
    CYCLOPS_stopCharge(e);
  } else if (c && (d->requests & (ENEMY_RQ_HURT | ENEMY_RQ_DIE))) {
    CYCLOPS_stopCharge(e);
    *c = CyclopsCharge();
  }
  if (!c || d->state == ENEMY_stateTable(e)->states[ENEMY_STATE_ATTACK]) return;
  if (c->charged) {
    // force() resets forceTime, so a full charge asks for the closing attack at most once in 1500
    // ms.
    if (c->count == kFullCharge && now > c->forceTime + kForceMs) {
      force(d, c, &CYCLOPS_closeInSequence);
      g_enemySteps.turnToTarget(e, kForceTurnRate);
    }
    c->waiting = 0;
    return;
  }
  // A Cyclops without the not-attacker flag is free to attack by itself, so its wait is dropped
  // and starts afresh when the flag returns.
  if (!(GAME_ext(e)->gameFlags & ENEMY_GF_NOT_ATTACKER)) {
    c->waiting = 0;
    return;
  }
  // The first pass only notes the time. A wait begun at 10000 ms forces the attack once the clock
  // is past 11500.
  if (!c->waiting) {
    c->waiting = 1;
    c->forceTime = now;
  } else if (now > c->forceTime + kForceMs) {
    force(d, c, d->champion == 1 ? &CYCLOPS_championSequence : &CYCLOPS_closeInSequence);
  }
}

void CYCLOPS_declareMessages() {
  // A name that is already known is left alone, so a second call declares nothing twice.
  for (const char* name : {CYCLOPS_ELECTRIC_CHARGE, CYCLOPS_ELECTRIC_STRIKE})
    if (!MSG_find(name)) MSG_declare(name, ENEMY_MSG, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
}

void CYCLOPS_free(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !d->typeRecord) return;
  // The voice reads its position from the record, so it is stopped before the memory goes. The
  // cleared pointer turns a second call into a no-op.
  CYCLOPS_stopCharge(e);
  *static_cast<CyclopsCharge*>(d->typeRecord) = CyclopsCharge();
  MEM_free(d->typeRecord);
  d->typeRecord = nullptr;
}

void SPCYCLOPS_free(EntityRec* e) { CYCLOPS_free(e); }
