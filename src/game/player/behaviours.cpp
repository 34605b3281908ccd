#include "game/player/behaviours.h"

// Least bodies: filled in by the following commits.
void PLAYER_applyRootMotion(EntityRec*) {}
void PLAYER_runMotion(EntityRec*, AnimNode*) {}
void PLAYER_jumpMotion(EntityRec*, AnimNode*) {}
void PLAYER_turnToTarget(EntityRec*) {}
void PLAYER_lockedRootMotion(EntityRec*) {}
float PLAYER_desiredFacing(EntityRec*) { return 0.0f; }
float PLAYER_stickAngle(EntityRec*) { return 0.0f; }
int32_t PLAYER_turnChoice(float) { return 0; }
int PLAYER_stickNeutral(EntityRec*) { return 0; }
void PLAYER_noneState(EntityRec*) {}
void PLAYER_clearFree(EntityRec*) {}
void PLAYER_standEnter(EntityRec*) {}
void PLAYER_standUpdate(EntityRec*) {}
void PLAYER_holdEnter(EntityRec*) {}
void PLAYER_runEnter(EntityRec*) {}
void PLAYER_runUpdate(EntityRec*) {}
void PLAYER_stopEnter(EntityRec*) {}
void PLAYER_stopUpdate(EntityRec*) {}
void PLAYER_swipeEnter(EntityRec*) {}
void PLAYER_swipeUpdate(EntityRec*) {}
void PLAYER_turnEnter(EntityRec*) {}
void PLAYER_turnUpdate(EntityRec*) {}
void PLAYER_lockStandEnter(EntityRec*) {}
void PLAYER_lockStandUpdate(EntityRec*) {}
void PLAYER_strafeEnter(EntityRec*) {}
void PLAYER_strafeUpdate(EntityRec*) {}
void PLAYER_leaveLockEnter(EntityRec*) {}
void PLAYER_leaveLockUpdate(EntityRec*) {}
void PLAYER_hitEnter(EntityRec*) {}
void PLAYER_hitUpdate(EntityRec*) {}
void PLAYER_hitExit(EntityRec*) {}
void PLAYER_jumpEnter(EntityRec*) {}
void PLAYER_jumpUpdate(EntityRec*) {}
void PLAYER_jumpExit(EntityRec*) {}
void PLAYER_dyingEnter(EntityRec*) {}
void PLAYER_dyingUpdate(EntityRec*) {}
void PLAYER_landEnter(EntityRec*) {}
void PLAYER_landUpdate(EntityRec*) {}
void PLAYER_scriptedEnter(EntityRec*) {}
void PLAYER_scriptedUpdate(EntityRec*) {}
void PLAYER_reactionEnter(EntityRec*) {}
void PLAYER_animateOnly(EntityRec*) {}
void PLAYER_restoreEnter(EntityRec*) {}
void PLAYER_restoreUpdate(EntityRec*) {}
void PLAYER_weaponAwayEnter(EntityRec*) {}
void PLAYER_weaponAwayUpdate(EntityRec*) {}
void PLAYER_weaponOutEnter(EntityRec*) {}
void PLAYER_weaponOutUpdate(EntityRec*) {}
void PLAYER_ropeEnter(EntityRec*) {}
void PLAYER_ropeUpdate(EntityRec*) {}
void PLAYER_readyEnter(EntityRec*) {}
void PLAYER_readyUpdate(EntityRec*) {}
void PLAYER_resurrectEnter(EntityRec*) {}
void PLAYER_resurrectUpdate(EntityRec*) {}
void PLAYER_resurrectExit(EntityRec*) {}
void PLAYER_rootMotionState(EntityRec*) {}
void PLAYER_deathGripEnter(EntityRec*) {}
void PLAYER_deathGripUpdate(EntityRec*) {}
void PLAYER_gripDeathEnter(EntityRec*) {}
void PLAYER_deathEndUpdate(EntityRec*) {}
void PLAYER_victoryEnter(EntityRec*) {}
void PLAYER_victoryUpdate(EntityRec*) {}
void PLAYER_kneelUpdate(EntityRec*) {}
void PLAYER_standUpEnter(EntityRec*) {}
