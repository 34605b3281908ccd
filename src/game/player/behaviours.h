// The player's state behaviours that are not attacks: standing and
// fidgeting, running and turning, stopping, the free swipe, the locked
// stances, being hit, dying, the context jump and landing, the rope slide,
// the weapon change and the states that scripts drive; and the root-motion
// helpers every state moves the player with.
#pragma once
#include <cstdint>

struct AnimNode;
struct EntityRec;

// Root motion of the animator applied to the player (with the root-motion
// y offset of this frame), turning toward the lock target when asked.
void PLAYER_applyRootMotion(EntityRec* player);
// Running: the walk node (or none) cross-faded with its partner by the
// stick magnitude, the player facing the stick.
void PLAYER_runMotion(EntityRec* player, AnimNode* walk);
// Jumping and falling: the facing turns toward the stick at a limited rate,
// and the forward speed carries the player along.
void PLAYER_jumpMotion(EntityRec* player, AnimNode* node);
void PLAYER_turnToTarget(EntityRec* player);
void PLAYER_lockedRootMotion(EntityRec* player);
// The facing the player wants: toward the lock target while locked, else
// the stick's heading (radians).
float PLAYER_desiredFacing(EntityRec* player);
// The stick angle from the facing in degrees, in (-180, 180].
float PLAYER_stickAngle(EntityRec* player);
// The state the stick angle asks for: 6 turn right, 7 turn left, 8 turn
// around, else 3 run.
int32_t PLAYER_turnChoice(float angleDegrees);
// 1 when both components of the move direction are 0.
int PLAYER_stickNeutral(EntityRec* player);
// While the game is paused or frozen: the rope slide's looping sound stops;
// the slide starts it again once play goes on.
void PLAYER_stopLoopSounds();
// Forgets the looping sound of a game before (at the player module's
// start-up, whose sound system has started afresh).
void PLAYER_behavioursInit();

// State callbacks (the state numbers in brackets).
void PLAYER_noneState(EntityRec* player);        // 0
void PLAYER_clearFree(EntityRec* player);        // exit of the free states
void PLAYER_standEnter(EntityRec* player);       // 1
void PLAYER_standUpdate(EntityRec* player);
void PLAYER_holdEnter(EntityRec* player);        // 2
void PLAYER_runEnter(EntityRec* player);         // 3
void PLAYER_runUpdate(EntityRec* player);
void PLAYER_stopEnter(EntityRec* player);        // 4
void PLAYER_stopUpdate(EntityRec* player);
void PLAYER_swipeEnter(EntityRec* player);       // 5
void PLAYER_swipeUpdate(EntityRec* player);
void PLAYER_turnEnter(EntityRec* player);        // 6, 7, 8
void PLAYER_turnUpdate(EntityRec* player);
void PLAYER_lockStandEnter(EntityRec* player);   // 9
void PLAYER_lockStandUpdate(EntityRec* player);
void PLAYER_strafeEnter(EntityRec* player);      // 10
void PLAYER_strafeUpdate(EntityRec* player);
void PLAYER_leaveLockEnter(EntityRec* player);   // 11
void PLAYER_leaveLockUpdate(EntityRec* player);
void PLAYER_hitEnter(EntityRec* player);         // 14
void PLAYER_hitUpdate(EntityRec* player);
void PLAYER_hitExit(EntityRec* player);
void PLAYER_jumpEnter(EntityRec* player);        // 15
void PLAYER_jumpUpdate(EntityRec* player);
void PLAYER_jumpExit(EntityRec* player);
void PLAYER_dyingEnter(EntityRec* player);       // 16
void PLAYER_dyingUpdate(EntityRec* player);
void PLAYER_landEnter(EntityRec* player);        // 19
void PLAYER_landUpdate(EntityRec* player);
void PLAYER_scriptedEnter(EntityRec* player);    // 20, 49
void PLAYER_scriptedUpdate(EntityRec* player);   // 20, 50
void PLAYER_reactionEnter(EntityRec* player);    // 21
void PLAYER_animateOnly(EntityRec* player);
void PLAYER_restoreEnter(EntityRec* player);     // 22
void PLAYER_restoreUpdate(EntityRec* player);
void PLAYER_weaponAwayEnter(EntityRec* player);  // 37
void PLAYER_weaponAwayUpdate(EntityRec* player);
void PLAYER_weaponOutEnter(EntityRec* player);   // 38
void PLAYER_weaponOutUpdate(EntityRec* player);
void PLAYER_ropeEnter(EntityRec* player);        // 41
void PLAYER_ropeUpdate(EntityRec* player);
void PLAYER_readyEnter(EntityRec* player);       // 42
void PLAYER_readyUpdate(EntityRec* player);
void PLAYER_resurrectEnter(EntityRec* player);   // 43
void PLAYER_resurrectUpdate(EntityRec* player);
void PLAYER_resurrectExit(EntityRec* player);
void PLAYER_rootMotionState(EntityRec* player);  // 44
void PLAYER_deathGripEnter(EntityRec* player);   // 45
void PLAYER_deathGripUpdate(EntityRec* player);
void PLAYER_gripDeathEnter(EntityRec* player);   // 46
void PLAYER_deathEndUpdate(EntityRec* player);   // 46 (and the end of 16)
void PLAYER_victoryEnter(EntityRec* player);     // 48
void PLAYER_victoryUpdate(EntityRec* player);
void PLAYER_kneelUpdate(EntityRec* player);      // 49
void PLAYER_standUpEnter(EntityRec* player);     // 50
