// Boss combat: levels, the attack weight and distance, the target search
// and keeping, passing the target to an idle partner, the attack countdown,
// sequence choice and feasibility test that raise the attack request,
// steering from the wall probes, separation and the home point, the damage
// intake from the pending hit, and turning.
//
// BOSS_hurt, BOSS_steer and BOSS_targetAndAttack run in this order at the
// start of every action pass; BOSS_probeWalls ends the interaction pass.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"

// Probe bits of BOSS_probeWalls (data field 18).
enum : uint32_t {
  BOSS_PROBE_TARGET = 0x1,
  BOSS_PROBE_NO_HOME = 0x2,
  BOSS_PROBE_BEHIND = 0x4,       // -2 x axis 2
  BOSS_PROBE_BACK_LEFT = 0x8,    // -axis 2 - axis 1
  BOSS_PROBE_LEFT = 0x10,        // -2 x axis 1
  BOSS_PROBE_FRONT_LEFT = 0x20,  // +axis 2 - axis 1
  BOSS_PROBE_AHEAD = 0x40,       // +2 x axis 2
  BOSS_PROBE_FRONT_RIGHT = 0x80, // +axis 2 + axis 1
  BOSS_PROBE_RIGHT = 0x100,      // +2 x axis 1
  BOSS_PROBE_BACK_RIGHT = 0x200, // -axis 2 + axis 1
};

void BOSS_setLevel(EntityRec* boss, int32_t level);
void BOSS_applyScale(EntityRec* boss);
void BOSS_restoreHealth(EntityRec* boss);
void BOSS_drawAttackWeight(EntityRec* boss);
void BOSS_drawAttackDistance(EntityRec* boss);
EntityRec* BOSS_findTarget(EntityRec* boss);
// The target kept when it is still valid for the boss, else none.
EntityRec* BOSS_checkTarget(EntityRec* boss, EntityRec* target);
float BOSS_targetAngle(EntityRec* boss, EntityRec* target);
int BOSS_canAttack(EntityRec* boss, const BossAttackDef* def);
void BOSS_chooseSequence(EntityRec* boss);
void BOSS_turnToward(EntityRec* boss, float rate);
// Turns the model about its own vertical axis, at most maxStep radians, so
// that its second axis comes toward the horizontal `back`.
void BOSS_rotateToward(EntityRec* boss, const VEC3* back, float maxStep);
void BOSS_hurt(EntityRec* boss);
void BOSS_steer(EntityRec* boss);
void BOSS_targetAndAttack(EntityRec* boss);
void BOSS_probeWalls(EntityRec* boss);

// Whether every attack number of the sequence lies within the tuning's
// attack rows (numbers outside them are never read).
int BOSS_sequenceValid(EntityRec* boss, const BossAttackSequence* seq);
// The model position of an entity (0 without a model).
int BOSS_position(EntityRec* entity, VEC3* out);
