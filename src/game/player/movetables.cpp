// The three weapons' state tables. The weapons share one move graph: the
// same states, chains and moves in the same order; only the timings, the
// attack values and some conditions differ, and those come from one record
// per weapon below. The tables are built once, on first use.
#include <initializer_list>

#include "game/player/actions.h"
#include "game/player/behaviours.h"
#include "game/player/lock.h"
#include "game/player/moves.h"
#include "game/player/update.h"

namespace {

// Fills one state table per weapon and hands it out by weapon kind. PLAYER_weaponStates is the way
// in: its first valid call runs build, which takes each weapon through buildStates, buildChains
// and buildMoves. These join the shared shape (kChains and the row helpers) with that weapon's
// record in kWeaponMoves. The finished state rows point to chain and move lists stored in the same
// WeaponTable, so a table must stay where it is. The builders append by counting up from zeroed
// storage, so build must run just once.
enum { kWeapons = 3, kChainRows = 11, kMaxMoves = 16 };

// A press bit asks for a new press inside the row's window; the hold bits below also accept a
// button that was already down when the window opened.
constexpr uint32_t kPressA = ACTION_ATTACK1_PRESSED;
constexpr uint32_t kPressB = ACTION_ATTACK2_PRESSED;
constexpr uint32_t kPressAction = ACTION_ACTION_PRESSED;
constexpr uint32_t kPressMagic = ACTION_MAGIC_PRESSED;
// Hold bits serve the kick row of state 17 and the button rows of states 35 and 36 other than the
// openers.
constexpr uint32_t kHoldA = ACTION_ATTACK1;
constexpr uint32_t kHoldB = ACTION_ATTACK2;
constexpr uint32_t kHoldAction = ACTION_ACTION;

// A chain's timing: press window, blend start, blend and commit (frames).
struct ChainTiming {
  // In every record here latest equals commit and blendStart lies 2 frames before it. For {3, 16,
  // 14, 4, 16} a press counts from frame 3 to 16, the next animation starts blending in at 14, and
  // the state switches at 16, partway through the 4-frame blend.
  float earliest, latest, blendStart, blend, commit;
};

// An attack state's values.
struct AttackValues {
  // Both are copied to the state row as its damage and knockback factors.
  float damage, knockback;
  int32_t hitKind, deathKind;
};

// What differs between the weapons.
struct WeaponMoves {
  // Matched to kChains by index alone, so adding, removing or moving a chain means the same change
  // in all three weapon records.
  ChainTiming chains[kChainRows];  // in the order of kChains below
  // Fraction of the attack animation, shared by states 23 to 34, from which a locked roll or jump
  // may cut it short.
  float rollsOut;                  // rolls and jumps out of attacks
  // Also a fraction of the animation. State 25 reads index 2, which for the sword is 0.55.
  float strafeOut[14];             // to strafe out of attack 23 + i
  // Read only for the states isFinisher names; a state added there needs a value here, or its
  // finisher moves would open at 0, the very start of the attack.
  float finisherOut[14];           // the finisher moves of attack 23 + i
  // Start of the window in which state 35 goes on to 36; the end is fixed at 0.6, so the sword's
  // window runs from 0.31 to 0.6.
  float kickFrom;                  // 35 to 36
  PlayerMoveCondFn canLeap;
  PlayerMoveCondFn canRestart;
  // Becomes the entryTime of the two leap states.
  float leapEntry[2];              // 39 and 40
  AttackValues attacks[14];        // 23 to 36
};

// The chains of every weapon: from state, buttons, to state, animation and
// the switch callback.
struct ChainShape {
  int32_t from;
  uint32_t required, alternative;
  int32_t to, animId;
  PlayerChainSwitchFn onSwitch;
};
// From either opener, each path reaches a finisher on the third attack: 23, 24, 25 with A, A, A,
// or 23, 29, 30 with A, B and then either button. Each target's animation is its state number plus
// 7, the same rule buildStates uses. A state may start at most two chains, the width of
// chainLists.
const ChainShape kChains[kChainRows] = {
    {18, kPressA, 0, 36, 43, PLAYER_attackPlainChain},
    {23, kPressA, 0, 24, 31, PLAYER_attackCombo},
    {23, kPressB, 0, 29, 36, PLAYER_attackCombo},
    {24, kPressA, 0, 25, 32, PLAYER_attackFinisher},
    {24, kPressB, 0, 31, 38, PLAYER_attackFinisher},
    {26, kPressA, 0, 32, 39, PLAYER_attackCombo},
    {26, kPressB, 0, 27, 34, PLAYER_attackCombo},
    {27, kPressA, 0, 34, 41, PLAYER_attackFinisher},
    {27, kPressB, 0, 28, 35, PLAYER_attackFinisher},
    {29, kPressA, kPressB, 30, 37, PLAYER_attackFinisher},
    {32, kPressB, kPressA, 33, 40, PLAYER_attackFinisher},
};

// Missing entries of strafeOut and finisherOut (states that have none) are 0.
const WeaponMoves kWeaponMoves[kWeapons] = {
    // The sword.
    {{{3, 9, 7, 0, 9},
      {3, 16, 14, 4, 16},
      {3, 16, 14, 4, 16},
      {3, 13, 11, 4, 13},
      {3, 10, 8, 4, 10},
      {3, 10, 8, 4, 10},
      {3, 10, 8, 4, 10},
      {3, 10, 8, 4, 10},
      {3, 10, 8, 4, 10},
      {3, 16, 14, 4, 16},
      {3, 15, 13, 4, 15}},
     0.35f,
     //  23     24     25     26     27     28     29     30     31     32     33     34
     {0.65f, 0.55f, 0.55f, 0.65f, 0.55f, 0.65f, 0.55f, 0.65f, 0.65f, 0.55f, 0.65f, 0.65f, 0, 0},
     {0, 0, 0.5f, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0},
     0.31f,
     PLAYER_canLeapSword,
     PLAYER_canRestartSword,
     {4.0f, 3.0f},
     {{0.25f, 0.6f, 0, 0},
      {1, 0.75f, 0, 0},
      {1.5f, 2, 1, 1},
      {0.25f, 0.3f, 0, 0},
      {1, 0.5f, 3, 3},
      {2, 2, 4, 4},
      {1, 1, 0, 0},
      {2, 2, 3, 3},
      {2, 2, 1, 1},
      {1, 0.6f, 0, 5},
      {2, 2, 4, 5},
      {2, 0.7f, 0, 5},
      {0.1f, 3, 2, 2},
      {0.1f, 3, 1, 1}}},
    // The axe.
    {{{3, 9, 7, 0, 9},
      {8, 28, 26, 4, 28},
      {8, 28, 26, 4, 28},
      {8, 27, 25, 4, 27},
      {8, 27, 25, 4, 27},
      {8, 24, 22, 4, 24},
      {8, 24, 22, 4, 24},
      {8, 25, 23, 4, 25},
      {8, 25, 23, 4, 25},
      {8, 24, 22, 4, 24},
      {5, 18, 16, 4, 18}},
     0.4f,
     //  23     24     25     26     27     28     29     30     31     32     33     34
     {0.7f, 0.7f, 0.7f, 0.7f, 0.75f, 0.78f, 0.7f, 0.7f, 0.7f, 0.7f, 0.8f, 0.8f, 0, 0},
     {0, 0, 0.6f, 0, 0, 0.6f, 0, 0.6f, 0.6f, 0, 0.8f, 0.6f, 0, 0},
     0.31f,
     PLAYER_canLeap,
     PLAYER_canRestart,
     {3.0f, 3.0f},
     {{0.25f, 0.6f, 0, 2},
      {1, 0.75f, 4, 4},
      {1.5f, 3, 3, 3},
      {0.25f, 0.5f, 4, 4},
      {1, 0.5f, 0, 0},
      {2, 3.45f, 2, 2},
      {1, 1, 0, 0},
      {2, 3, 1, 1},
      {2, 3, 1, 1},
      {1, 0.6f, 4, 4},
      {2, 3, 3, 3},
      {1, 0.75f, 0, 0},
      {0.1f, 3, 2, 2},
      {0.1f, 3, 1, 1}}},
    // The gauntlets.
    {{{3, 9, 7, 0, 9},
      {3, 12, 10, 4, 12},
      {3, 12, 10, 4, 12},
      {3, 11, 9, 4, 11},
      {3, 11, 9, 4, 11},
      {3, 12, 10, 4, 12},
      {3, 12, 10, 4, 12},
      {3, 12, 10, 4, 12},
      {3, 12, 10, 4, 12},
      {3, 12, 10, 4, 12},
      {3, 26, 24, 4, 26}},
     0.4f,
     //  23     24     25     26     27     28     29     30     31     32     33     34
     {0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.65f, 0.8f, 0, 0},
     {0, 0, 0.5f, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.75f, 0, 0},
     0.4f,
     PLAYER_canLeap,
     PLAYER_canRestart,
     {3.0f, 3.0f},
     {{0.25f, 1.5f, 0, 0},
      {1, 1.5f, 0, 0},
      {1.5f, 2, 1, 1},
      {0.25f, 1.5f, 0, 0},
      {1, 1.4f, 4, 4},
      {2, 2, 1, 1},
      {1, 1.3f, 0, 0},
      {2, 2, 1, 1},
      {2, 2, 2, 2},
      {1, 1.8f, 2, 2},
      {2, 1, 0, 5},
      {1, 0.9f, 3, 3},
      {0.1f, 3, 2, 2},
      {0.1f, 3, 1, 1}}},
};

// Frames. The move rows use it except the kick out of state 17, which replaces the animation at
// once, and the ends of the leaps, which use kLeapBlend.
constexpr float kBlend = 4.0f;
constexpr float kLeapBlend = 2.0f;

// Adapts PLAYER_updateLock to the chain condition's signature, so a follow-up press is accepted
// only when that call returns nonzero.
int chainLocked(EntityRec* player, const PlayerChainRow*) { return PLAYER_updateLock(player); }
// Adapts PLAYER_chargeEnter to the move row's after callback; state 47 has no enter callback of
// its own in the table.
void chargeAfter(EntityRec* player, const PlayerMoveRow*) { PLAYER_chargeEnter(player); }

// These are the targets of the PLAYER_attackFinisher chains in kChains, and the two must agree.
// The other states from 23 to 34 each have chain rows instead, so every combo attack has either a
// follow-up or the finisher moves.
bool isFinisher(int32_t state) {
  return state == 25 || state == 28 || state == 30 || state == 31 || state == 33 || state == 34;
}

// One weapon's rows.
struct WeaponTable {
  PlayerStateRow states[PLAYER_STATE_COUNT];
  PlayerChainRow chains[kChainRows];
  // The state rows take lists of pointers, not of rows, so the chains can stay in kChains order
  // while each state still gets its own short list.
  PlayerChainRow* chainLists[PLAYER_STATE_COUNT][2];
  // Room for 16 rows per state; the fullest states, the finishers, use 10.
  PlayerMoveRow moves[PLAYER_STATE_COUNT][kMaxMoves];
  PlayerMoveRow* moveLists[PLAYER_STATE_COUNT][kMaxMoves];
};

// Static storage starts at zero, which the builders rely on: the counts start at 0, and fields
// left unset read as 0 or null.
WeaponTable g_tables[kWeapons];
bool g_built = false;

// Appends move rows to a state's list.
struct MoveList {
  WeaponTable& t;
  int32_t state;
  // The current moveCount is the next free slot, and rows keep the order in which they are added.
  // There is no bounds check, so callers must stay within kMaxMoves for a state.
  void add(const PlayerMoveRow& row) {
    PlayerStateRow& s = t.states[state];
    PlayerMoveRow* slot = &t.moves[state][s.moveCount];
    *slot = row;
    t.moveLists[state][s.moveCount] = slot;
    // Set on each call to the same address, so a state that never gets a move keeps a null list
    // and a count of 0.
    s.moveRows = t.moveLists[state];
    ++s.moveCount;
  }
};

// Fills the two fields that no move row here uses: alternative is 0, so only the required buttons
// count, and onMatch is null.
PlayerMoveRow move(int32_t next, int32_t anim, float from, float to, float blend, float dirFrom, float dirTo,
                   uint32_t required, PlayerMoveCondFn cond, PlayerMoveAfterFn after) {
  return {next, anim, from, to, blend, dirFrom, dirTo, required, 0, cond, nullptr, after};
}

// The locked jumps and rolls, each in its stick window.
PlayerMoveRow jumpForward(float from, uint32_t b, PlayerMoveAfterFn after) {
  // The four locked moves split the stick circle into quarters of 90 degrees. This one straddles
  // the facing, so it is written -45 to 45, which keeps the start below the end.
  return move(17, 19, from, 1, kBlend, -45, 45, b, nullptr, after);
}
PlayerMoveRow jumpBack(float from, uint32_t b, PlayerMoveAfterFn after) {
  return move(18, 20, from, 1, kBlend, 135, 225, b, nullptr, after);
}
PlayerMoveRow rollLeft(float from, uint32_t b, PlayerMoveAfterFn after) {
  return move(12, 13, from, 1, kBlend, 225, 315, b, nullptr, after);
}
PlayerMoveRow rollRight(float from, uint32_t b, PlayerMoveAfterFn after) {
  return move(13, 14, from, 1, kBlend, 45, 135, b, nullptr, after);
}
PlayerMoveRow openerA(float from, PlayerMoveCondFn cond) {
  // The 0 to 360 window leaves the stick direction open; the button, the time and the optional
  // condition decide. A null condition passes.
  return move(23, PLAYER_ANIM_ATTACK_A, from, 1, kBlend, 0, 360, kPressA, cond, PLAYER_attackComboMove);
}
PlayerMoveRow openerB(float from, PlayerMoveCondFn cond) {
  return move(26, PLAYER_ANIM_ATTACK_B, from, 1, kBlend, 0, 360, kPressB, cond, PLAYER_attackComboMove);
}
PlayerMoveRow leapA(const WeaponMoves& w, float from) {
  // Shares its button with openerA, just as leapB does with openerB. Where both are listed the
  // leaps are added first, so a walk down the list meets the leap before the plain opener.
  return move(39, 46, from, 1, kBlend, 0, 360, kPressA, w.canLeap, PLAYER_leapStart);
}
PlayerMoveRow leapB(const WeaponMoves& w, float from) {
  return move(40, 47, from, 1, kBlend, 0, 360, kPressB, w.canLeap, PLAYER_leapStart);
}
// Rows without an animation fade the old one out over the same blend.
PlayerMoveRow toStrafe(float from) {
  // No button is required: moving the stick is enough once the window opens, and the combo is
  // reset after the switch.
  return move(10, 0, from, 1, kBlend, 0, 360, 0, PLAYER_stickMoved, PLAYER_resetComboAfter);
}

// Writes only these four fields. Calling it again for a state replaces them but leaves factors,
// kinds, entry time and the row lists as they were.
void setState(WeaponTable& t, int32_t s, PlayerStateFn update, PlayerStateFn enter, PlayerStateFn exit,
              int32_t anim) {
  PlayerStateRow& r = t.states[s];
  r.update = update;
  r.enter = enter;
  r.exit = exit;
  r.animId = anim;
}

void buildStates(WeaponTable& t, const WeaponMoves& w) {
  // Gives every state a valid update before the real ones are set, so this must come first. Only
  // state 0 keeps all of these defaults.
  for (int32_t s = 0; s < PLAYER_STATE_COUNT; ++s) setState(t, s, PLAYER_noneState, nullptr, nullptr, 0);
  setState(t, 1, PLAYER_standUpdate, PLAYER_standEnter, PLAYER_clearFree, 0);
  setState(t, 2, PLAYER_noneState, PLAYER_holdEnter, PLAYER_clearFree, 0);
  setState(t, 3, PLAYER_runUpdate, PLAYER_runEnter, PLAYER_clearFree, 0);
  setState(t, 4, PLAYER_stopUpdate, PLAYER_stopEnter, PLAYER_clearFree, 0);
  setState(t, 5, PLAYER_swipeUpdate, PLAYER_swipeEnter, nullptr, 4);
  t.states[5].damageFactor = 0.1f;
  t.states[5].knockbackFactor = 1.0f;
  // The three turn states use animations 5, 6 and 7.
  for (int32_t s = 6; s <= 8; ++s) setState(t, s, PLAYER_turnUpdate, PLAYER_turnEnter, PLAYER_clearFree, s - 1);
  setState(t, 9, PLAYER_lockStandUpdate, PLAYER_lockStandEnter, PLAYER_clearFree, 8);
  setState(t, 10, PLAYER_strafeUpdate, PLAYER_strafeEnter, PLAYER_clearFree, 8);
  setState(t, 11, PLAYER_leaveLockUpdate, PLAYER_leaveLockEnter, PLAYER_clearFree, 1);
  setState(t, 12, PLAYER_lockedMoveState, PLAYER_attackEnter, nullptr, 13);
  setState(t, 13, PLAYER_lockedMoveState, PLAYER_attackEnter, nullptr, 14);
  setState(t, 14, PLAYER_hitUpdate, PLAYER_hitEnter, PLAYER_hitExit, 0);
  setState(t, 15, PLAYER_jumpUpdate, PLAYER_jumpEnter, PLAYER_jumpExit, 0);
  setState(t, 16, PLAYER_dyingUpdate, PLAYER_dyingEnter, nullptr, 0);
  setState(t, 17, PLAYER_lockedMoveState, PLAYER_attackEnter, nullptr, 19);
  setState(t, 18, PLAYER_lockedMoveState, PLAYER_attackEnter, nullptr, 20);
  setState(t, 19, PLAYER_landUpdate, PLAYER_landEnter, nullptr, 0);
  setState(t, 20, PLAYER_scriptedUpdate, PLAYER_scriptedEnter, nullptr, 0);
  setState(t, 21, PLAYER_animateOnly, PLAYER_reactionEnter, nullptr, 0);
  setState(t, 22, PLAYER_restoreUpdate, PLAYER_restoreEnter, nullptr, 0);
  for (int32_t s = 23; s <= 36; ++s) {
    const bool opener = s == 23 || s == 26;
    // Only the openers, 23 and 26, run PLAYER_attackEnter; the finishers clear their finisher on
    // the way out. Animation s + 7 gives 30 for state 23 and 33 for state 26, matching
    // PLAYER_ANIM_ATTACK_A and PLAYER_ANIM_ATTACK_B.
    setState(t, s, PLAYER_attackState, opener ? PLAYER_attackEnter : nullptr,
             isFinisher(s) ? PLAYER_clearFinisher : nullptr, s + 7);
    // State 25 reads entry 2: for the sword, damage 1.5, knockback 2, hit kind 1 and death kind 1.
    const AttackValues& a = w.attacks[s - 23];
    t.states[s].damageFactor = a.damage;
    t.states[s].knockbackFactor = a.knockback;
    t.states[s].hitKind = a.hitKind;
    t.states[s].deathKind = a.deathKind;
  }
  setState(t, 37, PLAYER_weaponAwayUpdate, PLAYER_weaponAwayEnter, nullptr, 0);
  setState(t, 38, PLAYER_weaponOutUpdate, PLAYER_weaponOutEnter, PLAYER_clearFree, 0);
  setState(t, 39, PLAYER_leapState, nullptr, nullptr, 46);
  setState(t, 40, PLAYER_leapState, nullptr, nullptr, 47);
  t.states[39].entryTime = w.leapEntry[0];
  t.states[40].entryTime = w.leapEntry[1];
  setState(t, 41, PLAYER_ropeUpdate, PLAYER_ropeEnter, nullptr, 0);
  setState(t, 42, PLAYER_readyUpdate, PLAYER_readyEnter, nullptr, 0);
  setState(t, 43, PLAYER_resurrectUpdate, PLAYER_resurrectEnter, PLAYER_resurrectExit, 1);
  setState(t, 44, PLAYER_rootMotionState, nullptr, nullptr, 0);
  setState(t, 45, PLAYER_deathGripUpdate, PLAYER_deathGripEnter, nullptr, 67);
  setState(t, 46, PLAYER_deathEndUpdate, PLAYER_gripDeathEnter, nullptr, 68);
  setState(t, 47, PLAYER_chargeState, nullptr, nullptr, 27);
  setState(t, 48, PLAYER_victoryUpdate, PLAYER_victoryEnter, nullptr, 0);
  setState(t, 49, PLAYER_kneelUpdate, PLAYER_scriptedEnter, nullptr, 0);
  setState(t, 50, PLAYER_scriptedUpdate, PLAYER_standUpEnter, nullptr, 0);
}

void buildChains(WeaponTable& t, const WeaponMoves& w) {
  for (int32_t i = 0; i < kChainRows; ++i) {
    const ChainShape& c = kChains[i];
    const ChainTiming& m = w.chains[i];
    // Each chain has the same blend kind, blend callback and lock condition; the shape gives the
    // buttons, the target and the switch callback, and the weapon gives the timing.
    t.chains[i] = {1,         m.earliest,  m.latest,    m.blendStart, m.blend,     m.commit,   c.animId,
                   c.to,      PLAYER_chainBlendDone, c.required, c.alternative, chainLocked, c.onSwitch};
    PlayerStateRow& s = t.states[c.from];
    // chainCount is the next free place. State 23 takes chains 1 and 2 this way, in the order of
    // kChains.
    t.chainLists[c.from][s.chainCount] = &t.chains[i];
    s.chainRows = t.chainLists[c.from];
    ++s.chainCount;
  }
}

void buildMoves(WeaponTable& t, const WeaponMoves& w) {
  // The locked stand and strafe; leaving the lock keeps the first four.
  for (int32_t s : {9, 10, 11}) {
    MoveList m{t, s};
    m.add(leapA(w, 0));
    m.add(leapB(w, 0));
    m.add(openerA(0, nullptr));
    m.add(openerB(0, nullptr));
    // State 11 is already leaving the lock, so it gets none of the locked jumps and rolls.
    if (s == 11) continue;
    m.add(jumpForward(0, kPressAction, nullptr));
    m.add(jumpBack(0, kPressAction, nullptr));
    m.add(rollLeft(0, kPressAction, nullptr));
    m.add(rollRight(0, kPressAction, nullptr));
  }
  // The rolls.
  for (int32_t s : {12, 13}) {
    MoveList m{t, s};
    // A roll leads on to a jump or an opener but not straight to another roll, and the jump resets
    // the combo.
    m.add(jumpForward(0.4f, kPressAction, PLAYER_resetComboAfter));
    m.add(jumpBack(0.4f, kPressAction, PLAYER_resetComboAfter));
    m.add(openerA(0.4f, nullptr));
    m.add(openerB(0.4f, nullptr));
  }
  // The jumps; forward also kicks off a touching target.
  {
    MoveList m{t, 17};
    m.add(rollLeft(0.35f, kPressAction, nullptr));
    m.add(rollRight(0.35f, kPressAction, nullptr));
    m.add(openerA(0.35f, nullptr));
    m.add(openerB(0.35f, nullptr));
    // Needs the button held and a touching target. Its window closes at 0.35, just where the rolls
    // and openers of this state begin, and blend 0 cuts to the kick at once.
    m.add(move(35, 42, 0.178f, 0.35f, 0, 0, 360, kHoldB, PLAYER_isTouching, PLAYER_attackPlain));
  }
  {
    // There is no kick row here: the attack out of this jump is the first chain in kChains, which
    // goes straight to state 36.
    MoveList m{t, 18};
    m.add(rollLeft(0.4f, kPressAction, nullptr));
    m.add(rollRight(0.4f, kPressAction, nullptr));
    m.add(openerA(0.4f, nullptr));
    m.add(openerB(0.4f, nullptr));
  }
  // The combo attacks.
  for (int32_t s = 23; s <= 34; ++s) {
    MoveList m{t, s};
    m.add(rollLeft(w.rollsOut, kPressAction, PLAYER_resetComboAfter));
    m.add(rollRight(w.rollsOut, kPressAction, PLAYER_resetComboAfter));
    m.add(jumpForward(w.rollsOut, kPressAction, PLAYER_resetComboAfter));
    m.add(jumpBack(w.rollsOut, kPressAction, PLAYER_resetComboAfter));
    // Only finishers may lead to a charge, a leap or a new opener. For the sword's state 25 the
    // exits open in steps: rolls and jumps at 0.35, these moves at 0.5 and the strafe at 0.55.
    if (isFinisher(s)) {
      const float f = w.finisherOut[s - 23];
      m.add(move(47, 27, f, 1, kBlend, 0, 360, kPressMagic, PLAYER_canCharge, chargeAfter));
      m.add(leapA(w, f));
      m.add(leapB(w, f));
      // Unlike the openers from other states, a restart after a finisher must also pass the
      // weapon's canRestart condition.
      m.add(openerA(f, w.canRestart));
      m.add(openerB(f, w.canRestart));
    }
    m.add(toStrafe(w.strafeOut[s - 23]));
  }
  // The kick and its follow-up.
  for (int32_t s : {35, 36}) {
    MoveList m{t, s};
    // Only state 35 leads on to 36. From 0.5 to 0.6 this window overlaps the exits below.
    if (s == 35) m.add(move(36, 43, w.kickFrom, 0.6f, kBlend, 0, 360, kHoldA, nullptr, PLAYER_attackPlain));
    // With the hold bit, an action button kept down since before the window fires this as soon as
    // 0.5 is reached, if the stick direction fits.
    m.add(jumpForward(0.5f, kHoldAction, nullptr));
    m.add(jumpBack(0.5f, kHoldAction, nullptr));
    m.add(rollLeft(0.5f, kHoldAction, nullptr));
    m.add(rollRight(0.5f, kHoldAction, nullptr));
    m.add(openerA(0.5f, nullptr));
    m.add(openerB(0.5f, nullptr));
  }
  // The leaps end in the openers.
  for (int32_t s : {39, 40}) {
    MoveList m{t, s};
    // No button and a full time window, so the condition alone decides when the leap ends and
    // which opener follows. Both rows are listed for both leap states.
    m.add(move(23, PLAYER_ANIM_ATTACK_A, 0, 1, kLeapBlend, 0, 360, 0, PLAYER_inLeapA, PLAYER_leapToOpener));
    m.add(move(26, PLAYER_ANIM_ATTACK_B, 0, 1, kLeapBlend, 0, 360, 0, PLAYER_inLeapB, PLAYER_leapToOpener));
  }
  {
    MoveList m{t, 47};
    // The three exits differ only in target and condition, and animation 0 means none of them
    // starts a new animation.
    m.add(move(10, 0, 0, 1, kBlend, 0, 360, 0, PLAYER_chargeToStrafe, PLAYER_resetComboAfter));
    m.add(move(9, 0, 0, 1, kBlend, 0, 360, 0, PLAYER_chargeToStand, PLAYER_resetComboAfter));
    m.add(move(1, 0, 0, 1, kBlend, 0, 360, 0, PLAYER_chargeToIdle, PLAYER_resetComboAfter));
  }
}

// Once: the tables are static storage, zero until built, so only the rows
// in use are written (and only their pages touched).
void build() {
  for (int32_t w = 0; w < kWeapons; ++w) {
    WeaponTable& t = g_tables[w];
    // The three passes write different fields of the state rows: callbacks and attack values, then
    // chain lists, then move lists.
    buildStates(t, kWeaponMoves[w]);
    buildChains(t, kWeaponMoves[w]);
    buildMoves(t, kWeaponMoves[w]);
  }
  // Guards against a second run, which would append the same rows again behind the first and
  // overrun the chain lists.
  g_built = true;
}

}  // namespace

const PlayerStateRow* PLAYER_weaponStates(int32_t weaponKind) {
  // The upper bound is inclusive because kinds 0 and 1 share the sword's table: kinds 0 to 3 map
  // to tables 0, 0, 1 and 2. A kind out of range returns null without building anything, so
  // callers must check for it.
  if (weaponKind < 0 || weaponKind > kWeapons) return nullptr;
  if (!g_built) build();
  // Points into static storage, so it stays valid for the whole run and must not be freed.
  return g_tables[weaponKind == 0 ? 0 : weaponKind - 1].states;
}
