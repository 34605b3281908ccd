// The Cyclops types' electric mace: a charging strike adds a charge (up to
// three) with sparks on the mace and a humming loop at the head; the next
// first strike with a full charge releases a blast that hurts every player
// and breakable within 5 units. From the second effective level on the
// brain also forces attacks on a Cyclops kept waiting too long, and closes
// in with a full charge. Shared by the Cyclops and the SpartoiCyclops.
//
// The loop voice follows a position kept in the charge record, written by
// the brain under the sound engine's lock; whoever stops the charge stops
// that voice before the record goes.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/core/tuning.h"

struct EntityRec;

// The charge record (the enemy's type record).
struct CyclopsCharge {
  int32_t count;           // 0 to 3 (4 only for the moment of the blast)
  int32_t charged;         // 1 while the charge effect and its loop run
  int32_t loopSound;       // the loop voice, 0 for none
  uint32_t chargeStart;    // game-clock ms of the last charge
  uint32_t chargeDuration; // ms the effect lasts, 0: no time-out
  uint32_t forceTime;      // ms from which a forced attack's wait counts
  int32_t waiting;         // 1 while the Cyclops is kept waiting
  float loopPosition[3];   // where the loop voice plays (the head)
};

// The forced sequences: closing in (a step in, then "attack1") and the
// champion's single charging strike.
extern const EnemyAttackSequence CYCLOPS_closeInSequence;
extern const EnemyAttackSequence CYCLOPS_championSequence;

// The record of an enemy, none without.
CyclopsCharge* CYCLOPS_charge(EntityRec* enemy);
// Attaches a zero-filled record unless one is there.
void CYCLOPS_allocCharge(EntityRec* enemy);
// Stops the charge effect and the loop voice (the count stays).
void CYCLOPS_stopCharge(EntityRec* enemy);

// Slot 7 of both types' tables: the charge step once per attack past frame
// 29, then the base attack state.
void CYCLOPS_attackState(EntityRec* enemy);
// One charge (counts 1 to 3) or the blast (count 4): 1 when it blasted.
int32_t CYCLOPS_chargeStep(EntityRec* enemy);
// The types' brain callback, run after the AI each think step.
void CYCLOPS_brain(EntityRec* enemy);
// Declares the two charge messages (a script may send them; the charge
// plays its effects itself and never does).
void CYCLOPS_declareMessages();
