// The boss states: the template behaviour table with its fifteen states and
// two reaction choosers, and the attack state's steps.
//
// A state sees its first call (its entry) as the call where the current
// state differs from the previous one.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"

// Fills the template: the framework's states and choosers, animation ids 0.
void BOSS_fillTemplate(BossBehaviourTable* table);

// The states of the template, by entry.
void BOSS_think(EntityRec* boss);
void BOSS_reactState(EntityRec* boss);
void BOSS_poseState(EntityRec* boss);
void BOSS_oneShotState(EntityRec* boss);
void BOSS_startWalkState(EntityRec* boss);
void BOSS_attackState(EntityRec* boss);
void BOSS_defaultState(EntityRec* boss);
void BOSS_settleState(EntityRec* boss);
// The settle state with the cross-fade's two speeds (the template's are 30
// and 60).
void BOSS_settleStateAt(EntityRec* boss, float speedA, float speedB);
// The settle of the two boss families, at 24 and 48.
void BOSS_slowSettleState(EntityRec* boss);
void BOSS_pathWalkState(EntityRec* boss);
void BOSS_alertState(EntityRec* boss);
void BOSS_returnState(EntityRec* boss);
void BOSS_moveState1(EntityRec* boss);
void BOSS_moveState2(EntityRec* boss);
void BOSS_moveState3(EntityRec* boss);
void BOSS_moveState4(EntityRec* boss);
int32_t BOSS_chooseDyingAnim(EntityRec* boss);
int32_t BOSS_chooseHurtAnim(EntityRec* boss);

// An animation id of the boss's table (entries 17 to 29; 0 outside them).
int32_t BOSS_anim(EntityRec* boss, int32_t entry);
