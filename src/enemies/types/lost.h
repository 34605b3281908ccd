// TheLost's group ambush: when the player locks onto one of them in a
// crowded fight, the pack jumps away one by one, stays hidden a moment and
// lands back one by one, each going straight into a two-strike attack. One
// group record paces the waves for every TheLost enemy; each enemy's brain
// advances it and moves the enemy through three hide states of its own
// (they are no slots of the state table).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/core/tuning.h"

struct EntityRec;
struct LocationBlock;

// The pack's phases.
enum : int32_t {
  LOST_PHASE_RESET = 0,
  LOST_PHASE_WAITING = 1,
  LOST_PHASE_HIDING = 2,
  LOST_PHASE_REAPPEARING = 3,
};

// The group record shared by every TheLost enemy. Times are game-clock ms;
// the phase limit counts from the last step, so a wave runs on while its
// members keep joining (or landing) within it.
struct LostGroup {
  LocationBlock* location;  // where the current wave started, none without
  int32_t phase;
  uint32_t start;           // the last step of the phase
  uint32_t stepGap;         // ms before the next step
  uint32_t phaseLimit;      // ms after which a wave ends
  int32_t hiddenCount;      // enemies hidden in this wave
};

// The record (tests read it).
LostGroup* LOST_group();
// The attack sequence of a landing: level 1, two strikes of definition 2,
// no waits.
extern const EnemyAttackSequence LOST_ambushSequence;

// The brain callback of the type, run after the AI each think step.
void LOST_brain(EntityRec* enemy);
// The three hide states, entered by the brain.
void LOST_hideState(EntityRec* enemy);
void LOST_hiddenState(EntityRec* enemy);
void LOST_reappearState(EntityRec* enemy);
// Takes the class's location hooks away (the enemy module's shut-down).
void LOST_removeHooks();
