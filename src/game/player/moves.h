// Weapon moves: the rows that carry the player from one state to the next.
//
// Each weapon kind has a state table of 51 rows whose rows list two kinds of
// transition. Chain rows are combo follow-ups: pressed inside a timing window
// of the current attack's animation, they switch at a fixed commit frame.
// Move rows fire as soon as their time window, stick direction window,
// buttons and condition agree. The tests switch the state and the animation,
// count the combo and announce the attack; the attack states, the power leap
// and the magic charge live here too.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct AnimNode;
struct Animator;
struct EntityRec;
struct PlayerStateRow;
struct PlayerMoveRow;
struct PlayerChainRow;

typedef int (*PlayerMoveCondFn)(EntityRec* player, const PlayerMoveRow* row);
typedef void (*PlayerMoveMatchFn)(EntityRec* player);
typedef void (*PlayerMoveAfterFn)(EntityRec* player, const PlayerMoveRow* row);
typedef int (*PlayerChainCondFn)(EntityRec* player, const PlayerChainRow* row);
typedef void (*PlayerChainSwitchFn)(EntityRec* player, const PlayerChainRow* row);
typedef int (*PlayerBlendDoneFn)(AnimNode* node, void* player);

// A transition tested every frame of its state.
struct PlayerMoveRow {
  int32_t nextState;
  int32_t animId;     // 0 keeps the current animation
  float earliest;     // fractions 0..1 of the current animation's length
  float latest;
  float blend;        // frames; 0 or less replaces the animation at once
  float dirFrom;      // stick direction window, degrees from the facing
  float dirTo;        // (0 ahead, 90 right, 180 behind, 270 left)
  uint32_t required;  // action bits that must all be set
  uint32_t alternative;  // or, when not 0, all of these
  PlayerMoveCondFn condition;  // none passes
  PlayerMoveMatchFn onMatch;   // before the new animation starts
  PlayerMoveAfterFn after;     // after the state was set
};

// A combo follow-up pressed inside a window of the current attack.
struct PlayerChainRow {
  int32_t blendKind;  // the first operator kind of the current node's blend
  float earliest;     // press window, frames of the current animation
  float latest;
  float blendStart;   // frames: the next animation blends in from here
  float blend;        // blend duration in frames; 0 none
  float commit;       // frames: the switch; 0 switches at the press
  int32_t animId;
  int32_t nextState;
  PlayerBlendDoneFn blendCallback;
  uint32_t required;
  uint32_t alternative;
  PlayerChainCondFn condition;  // tested only before the press is accepted
  PlayerChainSwitchFn onSwitch;
};

enum : int32_t {
  PLAYER_STATE_COUNT = 51,
  PLAYER_ANIM_ATTACK_A = 30,  // the two openers
  PLAYER_ANIM_ATTACK_B = 33,
};

// The state table of a weapon kind (0 and 1 the sword, 2 the axe, 3 the
// gauntlets): PLAYER_STATE_COUNT rows; none for any other kind.
const PlayerStateRow* PLAYER_weaponStates(int32_t weaponKind);

// The row tests: 1 when the row fired (the state switched), else 0.
int PLAYER_comboTest(EntityRec* player, const PlayerMoveRow* row, AnimNode* current);
int PLAYER_chainTest(EntityRec* player, const PlayerChainRow* row, AnimNode* current);
// The press window of a chain row after narrowing by the combo's hits.
void PLAYER_chainWindow(EntityRec* player, const PlayerChainRow* row, float* earliest, float* latest);

// State callbacks of the attacks, the locked rolls and jumps, the leaps and
// the charge.
void PLAYER_attackState(EntityRec* player);
void PLAYER_attackEnter(EntityRec* player);
void PLAYER_lockedMoveState(EntityRec* player);
void PLAYER_leapState(EntityRec* player);
void PLAYER_chargeEnter(EntityRec* player);
void PLAYER_chargeState(EntityRec* player);

// The attack state's values of this frame: the hit strength, the push and
// the kinds of hit and death.
void PLAYER_attackValues(EntityRec* player, const PlayerStateRow* row);

// Completion callbacks of blend ramps (the node, the player).
int PLAYER_blendInDone(AnimNode* node, void* player);
int PLAYER_chainBlendDone(AnimNode* node, void* player);

// Attack callbacks: each speeds the state's animation up by the attack
// speed and sends PLAYER_ATTACK before counting the combo.
int PLAYER_attackSwipe(EntityRec* player, int32_t animId);
void PLAYER_attackPlain(EntityRec* player, const PlayerMoveRow* row);
void PLAYER_attackPlainChain(EntityRec* player, const PlayerChainRow* row);
void PLAYER_attackCombo(EntityRec* player, const PlayerChainRow* row);
void PLAYER_attackComboMove(EntityRec* player, const PlayerMoveRow* row);
void PLAYER_attackFinisher(EntityRec* player, const PlayerChainRow* row);
void PLAYER_leapToOpener(EntityRec* player, const PlayerMoveRow* row);
void PLAYER_leapStart(EntityRec* player, const PlayerMoveRow* row);
void PLAYER_clearFinisher(EntityRec* player);
void PLAYER_resetComboAfter(EntityRec* player, const PlayerMoveRow* row);
// Combo attacks, hits and the last combo target to 0; starts the gauge drain.
void PLAYER_resetCombo(EntityRec* player);

// Conditions of move rows.
int PLAYER_stickMoved(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_canLeapSword(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_canLeap(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_canRestartSword(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_canRestart(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_isTouching(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_inLeapA(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_inLeapB(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_canCharge(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_chargeToStrafe(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_chargeToStand(EntityRec* player, const PlayerMoveRow* row);
int PLAYER_chargeToIdle(EntityRec* player, const PlayerMoveRow* row);

// The ground distance from the player to the point (the target's position
// when none) less both bodies' radii.
float PLAYER_surfaceDistance(EntityRec* player, EntityRec* target, const VEC3* point);

// Bone pass of the sword: stretches the sword and its collision bone.
void PLAYER_swordBonePass(Animator* animator, void* player);
