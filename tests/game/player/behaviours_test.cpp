// The player's state behaviours: standing, turning, the locked stances, the
// jump and landing, dying, the weapon change, the rope slide, the healing
// and the scripted states, with a seeded generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "game/main/secommands.h"
#include "game/player/moves_fixture.h"
#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "script/se/command.h"
#include "script/se/system.h"
#include "shell/sound/sound.h"
#include "sound_bank_writer.h"

namespace EMBER_TEST_FILE {

namespace {

using Behaviours = MovesUp;

// Enters a state as a state change from state 0 does: its enter runs in
// this frame.
void change(EntityRec* player, int32_t state) {
  GAME_ext(player)->state = GAME_ext(player)->previousState = PSTATE_NONE;
  PLAYER_setState(player, state);
  PLAYER_stateStep(player);
  GAME_ext(player)->previousState = GAME_ext(player)->state;
}

TEST(TurnChoice, TheStickAngleChoosesRunOrATurn) {
  struct Case {
    float degrees;
    int32_t state;
  } const cases[] = {
      {0, PSTATE_RUN},           {30, PSTATE_RUN},           {30.1f, PSTATE_TURN_RIGHT}, {105, PSTATE_TURN_RIGHT},
      {105.1f, PSTATE_TURN_AROUND}, {180, PSTATE_TURN_AROUND}, {-30, PSTATE_RUN},       {-30.1f, PSTATE_TURN_LEFT},
      {-105, PSTATE_TURN_LEFT},  {-105.1f, PSTATE_TURN_AROUND},
  };
  for (const Case& c : cases) EXPECT_EQ(PLAYER_turnChoice(c.degrees), c.state) << c.degrees;
}

TEST_F(Behaviours, TheStandTurnsOrRunsWithTheStickAndSwipesOnlyWithANeutralOne) {
  // The sword's table with running and turning standing still, so that the
  // stand's own choice shows (moving, they would take the press themselves).
  PlayerStateRow rows[PLAYER_STATE_COUNT];
  for (int32_t s = 0; s < PLAYER_STATE_COUNT; ++s) rows[s] = PLAYER_weaponStates(1)[s];
  for (int32_t s : {PSTATE_RUN, PSTATE_TURN_RIGHT, PSTATE_TURN_LEFT, PSTATE_TURN_AROUND}) {
    rows[s].enter = nullptr;
    rows[s].update = PLAYER_noneState;
  }
  data(player_)->moves.states = rows;
  struct Case {
    bool neutral;
    float stickYaw;
    uint32_t press;
    int32_t state;
  } const cases[] = {
      {true, 0, ACTION_ATTACK1_PRESSED, PSTATE_FREE_SWIPE},
      {true, 0, ACTION_ATTACK2_PRESSED, PSTATE_FREE_SWIPE},
      {false, 0, ACTION_ATTACK1_PRESSED, PSTATE_RUN},  // the press is not the stand's swipe
      {false, 90, ACTION_ATTACK2_PRESSED, PSTATE_TURN_RIGHT},
      {false, 270, 0, PSTATE_TURN_LEFT},
      {false, 180, 0, PSTATE_TURN_AROUND},
      {true, 0, ACTION_ATTACK1, PSTATE_STAND},  // held, not pressed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stickYaw << " press " << c.press);
    neutral();
    actions(0);
    ext(player_)->facing = 0;
    change(player_, PSTATE_STAND);
    if (c.neutral) neutral(); else stick(c.stickYaw);
    actions(c.press);
    frame();
    EXPECT_EQ(state(), c.state);
  }
  // The swipe plays its animation and announces its attack.
  neutral();
  actions(ACTION_ATTACK1_PRESSED);
  change(player_, PSTATE_STAND);
  EXPECT_EQ(root()->id, 4);
  EXPECT_EQ(playertest::sent().back(), "PLAYER_ATTACK hero 4");
  data(player_)->moves.states = PLAYER_weaponStates(1);
}

TEST_F(Behaviours, RunningAndTurningTakeTheAttackPressWhileMoving) {
  struct Case {
    float stickYaw;
    int32_t state;
  } const cases[] = {{0, PSTATE_RUN}, {90, PSTATE_TURN_RIGHT}, {180, PSTATE_TURN_AROUND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stickYaw);
    actions(0);
    ext(player_)->facing = 0;
    stick(c.stickYaw);
    change(player_, c.state);
    EXPECT_EQ(state(), c.state);
    actions(ACTION_ATTACK2_PRESSED);
    frame();
    EXPECT_EQ(state(), PSTATE_FREE_SWIPE);
  }
  // A turn that ends runs on.
  actions(0);
  ext(player_)->facing = 0;
  stick(90);
  change(player_, PSTATE_TURN_RIGHT);
  ASSERT_EQ(root()->id, 5);
  while (state() == PSTATE_TURN_RIGHT) frame();
  EXPECT_EQ(state(), PSTATE_RUN);
  ASSERT_NE(root(), nullptr);
  EXPECT_EQ(root()->id, 2);
  // Letting go stops the run, which settles into the stand.
  neutral();
  frame();
  EXPECT_EQ(state(), PSTATE_STOP_RUN);
  for (int i = 0; i < 5 && state() == PSTATE_STOP_RUN; ++i) frame();
  EXPECT_EQ(state(), PSTATE_STAND);
}

TEST_F(Behaviours, ALockOnFromTheStandGoesToTheLockedStand) {
  change(player_, PSTATE_STAND);
  lockOn(0, -3);
  neutral();
  frame();
  EXPECT_EQ(state(), PSTATE_LOCKED_STAND);
  EXPECT_NE(node(8), nullptr);
}

// Runs the stand through idle loops: each loop ends by passing 8 frames
// before the idle's end. Answers the animation chosen for each loop.
std::vector<int32_t> idleLoops(MovesUp* t, EntityRec* player, AnimTable* table, int loops) {
  std::vector<int32_t> chosen;
  for (int i = 0; i < loops; ++i) {
    ANIMTAB_play(table, 1, player);
    AnimNode* idle = GAME_ext(player)->model->animator->root;
    ANM_nodeSetTime(idle, 70.0f - 8.5f);
    PLAYER_stateStep(player);
    AnimNode* root = GAME_ext(player)->model->animator->root;
    chosen.push_back(root ? root->id : 0);
  }
  (void)t;
  return chosen;
}

TEST_F(Behaviours, FidgetsComeTwentyFiveTimesInOneHundredTwentyEightAndIdleShowAloneWithAnAutoTarget) {
  change(player_, PSTATE_STAND);
  neutral();
  const int loops = 400;
  // What the generator will draw, loop by loop.
  RAND_seed(77);
  std::vector<int32_t> expected;
  for (int i = 0; i < loops; ++i) {
    if ((RAND_next() >> 25) >= 25) {
      expected.push_back(1);
      continue;
    }
    const uint32_t r = RAND_next() >> 25;
    expected.push_back(r < 40 ? 18 : r < 80 ? 22 : 21);
  }
  RAND_seed(77);
  const std::vector<int32_t> chosen = idleLoops(this, player_, &table_, loops);
  EXPECT_EQ(chosen, expected);
  int fidgets = 0;
  for (int32_t id : chosen) fidgets += id != 1;
  EXPECT_NEAR(fidgets / static_cast<double>(loops), 25.0 / 128.0, 0.05);
  // With an auto target only "IdleShow" plays.
  EntityRec* enemy = spawnEnemy("enemy", 0, -10);
  ASSERT_NE(enemy, nullptr);
  ext(player_)->autoTarget = enemy->script;
  ext(player_)->gameFlags &= ~PLAYER_GF_LOCK_MODE;
  for (int32_t id : idleLoops(this, player_, &table_, 200)) EXPECT_TRUE(id == 1 || id == 21) << id;
  // The no-idle flag stops the fidgets.
  ext(player_)->autoTarget = 0;
  data(player_)->flags |= PLAYERFLAG_NO_IDLE;
  for (int32_t id : idleLoops(this, player_, &table_, 50)) EXPECT_EQ(id, 1);
}

TEST_F(Behaviours, AFidgetChoosesItsSoundSetByWeapon) {
  struct Case {
    int32_t weapon, anim, set;
    bool flag;
  } const cases[] = {{1, 21, 1, true}, {1, 22, 5, true}, {1, 18, 0, true}, {2, 21, 4, true},
                     {2, 18, 3, true}, {2, 22, 3, true}, {3, 18, 2, true}, {0, 21, 0, false}};
  change(player_, PSTATE_STAND);
  neutral();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.weapon << " " << c.anim);
    data(player_)->weaponKind = c.weapon;
    data(player_)->flags &= ~PLAYERFLAG_FIDGET_SOUND;
    data(player_)->fidgetSoundSet = 0;
    // Seeds whose first draws choose the animation: found by trying.
    bool found = false;
    for (uint32_t seed = 1; seed < 5000 && !found; ++seed) {
      RAND_seed(seed);
      const bool fidget = (RAND_next() >> 25) < 25;
      const uint32_t r = RAND_next() >> 25;
      const int32_t id = !fidget ? 1 : r < 40 ? 18 : r < 80 ? 22 : 21;
      if (id != c.anim) continue;
      found = true;
      RAND_seed(seed);
      data(player_)->fidgetWeapon = c.weapon;
      ASSERT_EQ(idleLoops(this, player_, &table_, 1).front(), c.anim);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ((data(player_)->flags & PLAYERFLAG_FIDGET_SOUND) != 0, c.flag);
    if (c.flag) {
      EXPECT_EQ(data(player_)->fidgetSoundSet, c.set);
    }
    EXPECT_EQ(data(player_)->fidgetWeapon, c.weapon);
  }
}

TEST_F(Behaviours, TheLockedStrafeRunsTheStepOfTheSticksSide) {
  // Facing -y: forward is -y and the left is +x.
  struct Case {
    float x, y;
    uint32_t flags;
    int32_t running;
  } const cases[] = {{0, -1, 4, 9}, {0, 1, 8, 10}, {1, 0, 1, 11}, {-1, 0, 2, 12}, {-0.6f, -0.8f, 4 | 2, 9},
                     {0.6f, 0.8f, 8 | 1, 10}};
  lockOn(0, -3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    neutral();
    enter(PSTATE_LOCKED_STAND, 8);
    data(player_)->moveDirection = {c.x, c.y, 0};
    data(player_)->stickMagnitude = 1;
    frame();  // the stance hands over to the strafe
    ASSERT_EQ(state(), PSTATE_LOCKED_STRAFE);
    frame();
    EXPECT_EQ(data(player_)->strafeBlend, c.flags);
    AnimNode* running = node(c.running);
    ASSERT_NE(running, nullptr);
    EXPECT_NE(running->ops->kind, ANM_OP_NONE);
  }
  // A neutral stick goes back to the stance, its strafe steps stopped.
  neutral();
  frame();
  EXPECT_EQ(state(), PSTATE_LOCKED_STAND);
  // Without any target the lock is left.
  ext(player_)->autoTarget = 0;
  data(player_)->secondaryTarget = 0;
  frame();
  EXPECT_EQ(state(), PSTATE_LEAVE_LOCK);
  EXPECT_EQ(data(player_)->lockTarget, 0);
}

// --- Jump and landing --------------------------------------------------------

TEST_F(Behaviours, GroundContactWithinTheFirstEightFramesOfTheJumpIsIgnored) {
  change(player_, PSTATE_CONTEXT_JUMP);
  ASSERT_EQ(root()->id, 23);
  EXPECT_TRUE(ext(player_)->gameFlags & 0x10);
  ANM_nodeSetTime(root(), 6.0f);
  ext(player_)->gameFlags |= GAMEFLAG_ON_GROUND;
  frame();
  EXPECT_EQ(state(), PSTATE_CONTEXT_JUMP);
  EXPECT_FALSE(ext(player_)->gameFlags & GAMEFLAG_ON_GROUND);
  ANM_nodeSetTime(root(), 8.0f);
  ext(player_)->gameFlags |= GAMEFLAG_ON_GROUND;
  frame();
  EXPECT_EQ(state(), PSTATE_LANDING);
  EXPECT_FALSE(ext(player_)->gameFlags & 0x10);
}

TEST_F(Behaviours, TheLandingDependsOnTheDropAndTheStick) {
  struct Case {
    float drop;
    bool neutral;
    int32_t anim;
    bool walks;
  } const cases[] = {{-2.0f, false, 25, false}, {-3.0f, true, 25, false}, {-1.0f, false, 24, false},
                     {-0.5f, true, 24, false},  {-0.5f, false, 24, true}, {0.5f, false, 24, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    if (c.neutral) neutral(); else stick(0);
    data(player_)->jumpStartHeight = 5.0f;
    placeEntity(player_, 0, 0, 5.0f + c.drop);
    change(player_, PSTATE_LANDING);
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(root()->id, c.anim);
    AnimNode* walk = root()->chainChild;
    EXPECT_EQ(walk != nullptr, c.walks);
    if (c.walks) {
      EXPECT_EQ(walk->id, 2);
      // The ramp of 12 frames, one of which the first frame took.
      EXPECT_NEAR(root()->ops->remaining, 11.0f, 1e-4);
      EXPECT_NEAR(root()->ops->value, 11.0f / 12.0f, 1e-4);
    }
  }
}

TEST_F(Behaviours, ASoftLandingBlendsIntoTheWalkWhenTheStickMovesLater) {
  neutral();
  data(player_)->jumpStartHeight = 0.0f;
  change(player_, PSTATE_LANDING);
  ASSERT_EQ(root()->id, 24);
  frames(9);
  stick(0);
  EXPECT_EQ(node(2), nullptr);  // not before 10 frames
  frame();
  ASSERT_NE(node(2), nullptr);
  // Over min(10, frames left) the land fades into the walk, then runs.
  for (int i = 0; i < 12 && state() == PSTATE_LANDING; ++i) frame();
  EXPECT_EQ(state(), PSTATE_RUN);
  EXPECT_TRUE(data(player_)->flags & PLAYERFLAG_FREE);
}

// --- Dying -------------------------------------------------------------------

TEST_F(Behaviours, DyingClearsTheGaugeAtFrameFortyAndUndeadAfterTheEndResurrects) {
  data(player_)->gauge.value = 50.0f;
  change(player_, PSTATE_DYING);
  EXPECT_TRUE(ext(player_)->gameFlags & GAMEFLAG_DEAD);
  ASSERT_EQ(root()->id, 17);
  while (root()->time < 38.5f) frame();
  EXPECT_FLOAT_EQ(data(player_)->gauge.value, 50.0f);
  EXPECT_TRUE(ext(player_)->gameFlags & PLAYER_GF_TARGETING);
  frames(2);
  EXPECT_FLOAT_EQ(data(player_)->gauge.value, 0.0f);
  EXPECT_FALSE(ext(player_)->gameFlags & (PLAYER_GF_TARGETING | PLAYER_GF_TARGETABLE));
  int killed = 0;
  for (const std::string& m : playertest::sent()) killed += m == "ENTITY_KILLED hero";
  EXPECT_EQ(killed, 1);
  // An undead mark before the end is lost.
  ext(player_)->gameFlags |= PLAYER_GF_RESURRECT;
  while (root()->speed != 0.0f) frame();
  EXPECT_EQ(playertest::sent().back(), "PCON_DEATH_ANIM_FINISHED hero");
  EXPECT_FALSE(ext(player_)->gameFlags & PLAYER_GF_RESURRECT);
  frames(3);
  EXPECT_EQ(state(), PSTATE_DYING);
  // After it, the player rises.
  ext(player_)->gameFlags |= PLAYER_GF_RESURRECT;
  ext(player_)->health = 0;
  frame();
  EXPECT_EQ(state(), PSTATE_RESURRECT);
  EXPECT_EQ(root()->id, 1);
  while (state() == PSTATE_RESURRECT) frame();
  EXPECT_EQ(state(), PSTATE_STAND);
  EXPECT_FLOAT_EQ(ext(player_)->health, ext(player_)->maxHealth);
  EXPECT_FALSE(ext(player_)->gameFlags & GAMEFLAG_DEAD);
}

// A dying player whose targeting comes back (a script lifting the players'
// no-input, or its enemyLook) after its kill, before or after its dying
// clip ran out, is killed again: each kill is followed by the dying clip's
// end, announced (once the clip has run out, with the kill; before, at its
// end as ever).
TEST_F(Behaviours, ADyingPlayerKilledAgainAnnouncesItsDyingClipsEnd) {
  const auto count = [](const std::string& what) {
    int n = 0;
    for (const std::string& m : playertest::sent()) n += m == what;
    return n;
  };
  for (const bool ranOut : {false, true}) {
    SCOPED_TRACE(ranOut ? "after the clip ran out" : "while the clip runs");
    playertest::sent().clear();
    change(player_, PSTATE_DYING);
    while (root()->time < 45.0f && root()->speed != 0.0f) frame();
    ASSERT_EQ(count("ENTITY_KILLED hero"), 1);
    if (ranOut)
      while (root()->speed != 0.0f) frame();
    ext(player_)->gameFlags |= PLAYER_GF_TARGETING;
    for (int i = 0; i < 400 && root()->speed != 0.0f; ++i) frame();
    frames(3);
    EXPECT_EQ(count("ENTITY_KILLED hero"), 2);
    EXPECT_EQ(count("PCON_DEATH_ANIM_FINISHED hero"), ranOut ? 2 : 1);
    EXPECT_EQ(playertest::sent().back(), "PCON_DEATH_ANIM_FINISHED hero");
    ext(player_)->gameFlags |= PLAYER_GF_RESURRECT;
    for (int i = 0; i < 400 && state() != PSTATE_STAND; ++i) frame();
    ASSERT_EQ(state(), PSTATE_STAND);
  }
}

// A script's entity.kill of a player is the player's death, as a lethal
// blow's: the player stays in play, lies dying with no health left and is
// announced killed at the dying clip's frame 40; a player already dying is
// left to its death.
TEST_F(Behaviours, AScriptsKillOfThePlayerIsItsDeath) {
  SeHooks hooks = {};
  SE_setHooks(&hooks);
  SE_init(16);
  IV_registerSeCommands();
  // The player's class lies in the game entities' list, as the game's does.
  EntityClassDef* cls = ENTITY_findClass("FixPlayer");
  ASSERT_NE(cls, nullptr);
  const int32_t list = cls->physicalIndex;
  cls->physicalIndex = 1;
  const auto kill = [this]() {
    SeArg who = {};
    who.letter = 'E';
    who.v.p = player_;
    SeCall call = {};
    SE_callCommand(SE_findCommand("entity.kill"), &who, 1, &call);
  };
  const auto killedCount = []() {
    int n = 0;
    for (const std::string& m : playertest::sent()) n += m == "ENTITY_KILLED hero";
    return n;
  };
  for (const bool dying : {false, true}) {
    SCOPED_TRACE(dying ? "a player already dying" : "a living player");
    playertest::sent().clear();
    ext(player_)->health = ext(player_)->maxHealth;
    if (dying) {
      change(player_, PSTATE_DYING);
      frames(5);
    }
    const float time = root()->time;
    kill();
    frame();
    EXPECT_TRUE(player_->flags & ENTITY_LIVE);
    EXPECT_EQ(state(), PSTATE_DYING);
    EXPECT_TRUE(ext(player_)->gameFlags & GAMEFLAG_DEAD);
    if (dying) {
      EXPECT_GT(root()->time, time);  // the dying clip goes on, not started again
    } else {
      EXPECT_FLOAT_EQ(ext(player_)->health, 0.0f);
    }
    for (int i = 0; i < 400 && root()->speed != 0.0f; ++i) frame();
    EXPECT_EQ(killedCount(), 1);
    ext(player_)->gameFlags |= PLAYER_GF_RESURRECT;
    for (int i = 0; i < 400 && state() != PSTATE_STAND; ++i) frame();
    ASSERT_EQ(state(), PSTATE_STAND);
  }
  cls->physicalIndex = list;
  IV_seCommandsClear();
  SE_shutdown();
  SE_setHooks(nullptr);
}

// The fixture without some animation files.
class WithoutAnims : public MovesUp {
 protected:
  void SetUp() override {
    missing_ = {17, 44};
    MovesUp::SetUp();
  }
};

TEST_F(WithoutAnims, ADyingStateWithoutItsAnimationEndsAtOnce) {
  change(player_, PSTATE_DYING);
  frame();
  int killed = 0, finished = 0;
  for (const std::string& m : playertest::sent()) {
    killed += m == "ENTITY_KILLED hero";
    finished += m == "PCON_DEATH_ANIM_FINISHED hero";
  }
  EXPECT_EQ(killed, 1);
  EXPECT_EQ(finished, 1);
  frames(3);
  EXPECT_EQ(finished, 1);
  ext(player_)->gameFlags |= PLAYER_GF_RESURRECT;
  frame();
  EXPECT_EQ(state(), PSTATE_RESURRECT);
}

TEST_F(WithoutAnims, AWeaponPutAwayWithoutItsAnimationChangesWeaponAtOnce) {
  AnimTable* axe = ANIMTAB_playerTable(2);
  const AnimTable saved = *axe;
  *axe = table_;  // the axe draws from the fixture's files
  change(player_, PSTATE_WEAPON_AWAY);
  frame();
  EXPECT_EQ(data(player_)->weaponKind, WEAPON_AXE);
  EXPECT_EQ(state(), PSTATE_WEAPON_OUT);
  *axe = saved;
}

// --- Weapon change -----------------------------------------------------------

TEST_F(Behaviours, TheWeaponChangeGoesAwayAndOutWithTheNextOwnedWeapon) {
  struct Case {
    int32_t from;
    uint32_t owned;
    int32_t to;
  } const cases[] = {{1, 14, 2}, {3, 14, 1}, {1, 2 | 8, 3}, {2, 4, 2}};
  AnimTable* tables[3] = {ANIMTAB_playerTable(1), ANIMTAB_playerTable(2), ANIMTAB_playerTable(3)};
  AnimTable saved[3] = {*tables[0], *tables[1], *tables[2]};
  for (AnimTable* t : tables) *t = table_;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " owning " << c.owned);
    data(player_)->weaponKind = c.from;
    data(player_)->ownedWeapons = c.owned;
    change(player_, PSTATE_WEAPON_AWAY);
    ASSERT_EQ(root()->id, 44);
    while (state() == PSTATE_WEAPON_AWAY) frame();
    EXPECT_EQ(state(), PSTATE_WEAPON_OUT);
    EXPECT_EQ(data(player_)->weaponKind, c.to);
    EXPECT_EQ(root()->id, 45);
    EXPECT_TRUE(data(player_)->flags & PLAYERFLAG_FREE);
    while (state() == PSTATE_WEAPON_OUT) frame();
    EXPECT_EQ(state(), PSTATE_STAND);
  }
  for (int i = 0; i < 3; ++i) *tables[i] = saved[i];
}

// --- The rope slide ----------------------------------------------------------

TEST_F(Behaviours, TheRopeSlideJumpsOnSlidesAlongAndDrops) {
  EntityRec* rope = spawnAs("FixEnemy", "rope", 2, 0, 6);
  ASSERT_NE(rope, nullptr);
  data(player_)->rope = rope;
  data(player_)->ropeBone = ANM_findBone(ext(rope)->model->animator, "COLL:head");
  ASSERT_GE(data(player_)->ropeBone, 0);
  ANM_evaluate(ext(rope)->model->animator);
  change(player_, PSTATE_ROPE_SLIDE);
  ASSERT_EQ(root()->id, 56);
  EXPECT_EQ(ext(player_)->gameFlags & (0x10 | 0x20000), 0x10u | 0x20000u);
  while (root()->id == 56) frame();
  ASSERT_EQ(root()->id, 57);
  // The player hangs where the rope's bone is.
  const MTX& placed = MODEL_getRootLink(ext(player_)->model)->local;
  EXPECT_NEAR(placed.m[3][0], 2.0f, 1e-4);
  EXPECT_NEAR(placed.m[3][2], 7.0f, 1e-4);
  frames(3);
  EXPECT_EQ(root()->id, 57);
  // The rope's own animation runs out: the player drops.
  ANM_nodeSetTime(ext(rope)->model->animator->root, 9.5f);
  frame();
  ASSERT_EQ(root()->id, 58);
  EXPECT_FLOAT_EQ(ext(rope)->model->animator->root->time, 0.0f);
  frame();
  EXPECT_TRUE(ext(player_)->gameFlags & 0x40000);
  EXPECT_FALSE(ext(player_)->gameFlags & 0x20000);
  ext(player_)->gameFlags |= GAMEFLAG_ON_GROUND;
  frame();
  EXPECT_EQ(state(), PSTATE_SCRIPTED_ANIM);
  EXPECT_EQ(root()->id, 25);
  EXPECT_EQ(data(player_)->rope, nullptr);
  EXPECT_EQ(data(player_)->ropeBone, -1);
}

TEST_F(Behaviours, ARopeSlideOnAnyOtherAnimationIsFatal) {
  enter(PSTATE_ROPE_SLIDE, 8);
  EXPECT_EXIT(frame(), testing::ExitedWithCode(1), "Unexpected anim on player\n");
}

// The rope slide's looping sound on the headless sound device: the bank
// "Misc" with the loop and the swing of the drop.
class RopeSlideSound : public MovesUp {
 protected:
  void SetUp() override {
    PF_clockSetManual(1);
    PF_headlessSoundSetRate(8000);
    MovesUp::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_EQ(1, SBW_writeTextBank("cue Rope-Slide-Loop tone 300 1000 loop\ncue Beam-Swing tone 500 200\n", "Misc",
                                   &error))
        << error;
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    bank_ = SOUND_loadResidentBank("Misc");
    ASSERT_NE(nullptr, bank_) << sound_lastError();
  }
  void TearDown() override {
    SOUND_shutdown();
    MovesUp::TearDown();
    PF_headlessSoundSetRate(0);
    PF_clockSetManual(0);
  }
  // Voices of the cue that sound: in use and not paused.
  int sounding(const char* cue) {
    const int32_t index = SOUND_findCue(bank_, cue);
    int n = 0;
    for (int32_t i = 0; const SoundVoice* v = sound_getVoice(i); ++i)
      if (v->inUse && v->key > 0 && v->cue == index && v->pauseState == SOUND_RUNNING) ++n;
    return n;
  }
  SoundBank* bank_ = nullptr;
};

TEST_F(RopeSlideSound, PausingSilencesTheLoopAndPlayStartsItAgain) {
  EntityRec* rope = spawnAs("FixEnemy", "rope", 2, 0, 6);
  ASSERT_NE(rope, nullptr);
  data(player_)->rope = rope;
  data(player_)->ropeBone = ANM_findBone(ext(rope)->model->animator, "COLL:head");
  ANM_evaluate(ext(rope)->model->animator);
  change(player_, PSTATE_ROPE_SLIDE);
  while (root()->id == 56) frame();
  ASSERT_EQ(root()->id, 57);
  frame();
  ASSERT_EQ(1, sounding("Rope-Slide-Loop"));
  // The pause flag, and the frozen flag of the pause menu and the other
  // in-game screens.
  struct Case {
    const char* what;
    int32_t* flag;
  } const cases[] = {{"paused", &IV_mainState.paused}, {"frozen", &IV_mainState.frozen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *c.flag = 1;
    for (int i = 0; i < 3; ++i) PLAYER_update(player_);
    EXPECT_EQ(0, sounding("Rope-Slide-Loop"));
    EXPECT_EQ(state(), PSTATE_ROPE_SLIDE);
    *c.flag = 0;
    PLAYER_update(player_);
    EXPECT_EQ(1, sounding("Rope-Slide-Loop"));
    EXPECT_EQ(root()->id, 57);
  }
}

// --- Healing, hits, victory, kneeling ----------------------------------------

TEST_F(Behaviours, RestoreHealthReachesTheMaximumThenStands) {
  ext(player_)->health = 40.0f;
  data(player_)->healTime = 30.0f;  // 2 a frame
  change(player_, PSTATE_RESTORE_HEALTH);
  int n = 1;
  while (state() == PSTATE_RESTORE_HEALTH && n < 100) {
    frame();
    ++n;
  }
  EXPECT_EQ(n, 30);
  EXPECT_EQ(state(), PSTATE_STAND);
  EXPECT_FLOAT_EQ(ext(player_)->health, 100.0f);
}

TEST_F(Behaviours, TheHitReactionPushesAlongItsCurve) {
  data(player_)->reactionAnim = 15;  // 40 frames
  ext(player_)->pushSpeed = 3.0f;
  data(player_)->lockTarget = 12;
  change(player_, PSTATE_HIT);
  EXPECT_TRUE(ext(player_)->gameFlags & PLAYER_GF_BEING_HIT);
  frames(9);  // the reaction stands at 10 after the first frame's advance
  const float t = 9.0f / 40.0f;
  EXPECT_NEAR(ext(player_)->pushDistance, (1 - t) * (1 - t) * 3.0f, 1e-4);
  while (state() == PSTATE_HIT) frame();
  EXPECT_EQ(state(), PSTATE_STAND);
  EXPECT_FLOAT_EQ(ext(player_)->pushDistance, 0.0f);
  EXPECT_FALSE(ext(player_)->gameFlags & PLAYER_GF_BEING_HIT);
  EXPECT_EQ(data(player_)->lockTarget, 0);
}

TEST_F(Behaviours, AReactionOfLengthZeroHasEndedAndPushesNothing) {
  data(player_)->reactionAnim = 66;  // a single pose
  ext(player_)->pushSpeed = 3.0f;
  change(player_, PSTATE_HIT);
  EXPECT_EQ(state(), PSTATE_STAND);
  EXPECT_FLOAT_EQ(ext(player_)->pushDistance, 0.0f);
}

TEST_F(Behaviours, VictoryBlendsInByTheSquareOfItsTime) {
  change(player_, PSTATE_STAND);
  change(player_, PSTATE_VICTORY);
  ASSERT_EQ(root()->id, 64);
  for (int k = 1; k < 19; ++k) {
    const float before = root()->time;
    frame();
    const float w = before * 0.05f;
    ASSERT_EQ(root()->id, 64);
    EXPECT_NEAR(root()->ops->value, w * w, 1e-5) << k;
  }
  // The frame that reaches frame 20 ends the blend-in: the stand beneath goes.
  frame();
  EXPECT_EQ(root()->ops->kind, ANM_OP_SAMPLE);
  EXPECT_EQ(root()->next, nullptr);
  while (state() == PSTATE_VICTORY) frame();
  EXPECT_EQ(state(), PSTATE_STAND);
}

TEST_F(Behaviours, KneelingStandsUpAtFiftyFivePercentOfItsLength) {
  ASSERT_EQ(ANIMTAB_play(&table_, 29, player_), 1);  // the script's kneel, 40 frames
  PLAYER_setState(player_, PSTATE_KNEEL);
  PLAYER_stateStep(player_);
  ext(player_)->previousState = ext(player_)->state;
  while (state() == PSTATE_KNEEL) frame();
  EXPECT_EQ(state(), PSTATE_STAND_UP);
  EXPECT_NEAR(root()->time, 0.55f * 40.0f, 1.0f);
  EXPECT_EQ(root()->id, 29);  // the kneel carries on
  // Standing up from elsewhere starts the save animation at 0.55.
  change(player_, PSTATE_STAND);
  change(player_, PSTATE_STAND_UP);
  EXPECT_EQ(root()->id, 29);
  EXPECT_NEAR(root()->time, 0.55f * 40.0f + 1.0f, 1e-4);
}

// --- States whose animation did not load -------------------------------------

// A state whose animation file is missing (the fixture does not write it):
// how the test comes to it, and whether it ends by itself as it would with
// its animation (a held pose holds).
struct MissingClipCase {
  const char* name;
  int32_t state;
  std::vector<int32_t> missing;  // animation ids whose files are not written
  float stick;                   // heading in degrees, NaN for a neutral stick
  uint32_t press;                // action bits of the first frame only
  bool locked;                   // an opponent is locked on
  bool grounded;                 // the ground is met before every later frame
  int32_t playing;               // an animation playing before the state, 0 none
  int32_t reaction;              // the reaction animation (hit, play)
  bool leaves;
};

void PrintTo(const MissingClipCase& c, std::ostream* os) { *os << c.name; }

class MissingClip : public MovesUp, public testing::WithParamInterface<MissingClipCase> {
 protected:
  void SetUp() override {
    missing_ = GetParam().missing;
    MovesUp::SetUp();
  }
};

// Frames a state may take to end as it would with its animation: the
// longest waits are the rope's (the jump on, the drop and the landing, about
// 40) and the leave-lock's (a stance that started at 0 runs out 80 frames on).
constexpr int kMissingClipFrames = 90;

// A state that ends at once must not be chosen again within the same frame:
// the player turning without his turn, or swinging without his swipe, spun in
// one frame for ever. Each state ends within the frames or holds, one press
// starts at most one attack, and the messages stay few.
TEST_P(MissingClip, TheStateEndsOrHoldsAndNeverLoopsWithinAFrame) {
  const MissingClipCase& c = GetParam();
  data(player_)->ownedWeapons = 2;  // the sword alone: a weapon change keeps the fixture's table
  data(player_)->reactionAnim = c.reaction;
  if (c.locked) {
    ASSERT_NE(lockOn(0, -3), nullptr);
  }
  if (c.playing) {
    ASSERT_EQ(ANIMTAB_play(&table_, c.playing, player_), 1);
  }
  if (std::isnan(c.stick))
    neutral();
  else
    stick(c.stick);
  actions(c.press);
  playertest::sent().clear();
  change(player_, c.state);
  actions(0);
  int n = 1;
  for (; n < kMissingClipFrames && state() == c.state; ++n) {
    if (c.grounded) ext(player_)->gameFlags |= GAMEFLAG_ON_GROUND;
    frame();
  }
  if (c.leaves)
    EXPECT_NE(state(), c.state) << "still in the state after " << n << " frames";
  else
    EXPECT_EQ(state(), c.state);
  int attacks = 0;
  for (const std::string& m : playertest::sent()) attacks += m.rfind("PLAYER_ATTACK ", 0) == 0;
  EXPECT_LE(attacks, 1);
  EXPECT_LE(playertest::sent().size(), static_cast<size_t>(2 * n)) << testing::PrintToString(playertest::sent());
}

constexpr float kNeutral = std::numeric_limits<float>::quiet_NaN();

std::vector<MissingClipCase> missingClipCases() {
  std::vector<MissingClipCase> cases = {
      {"StandWithoutIdleTurns", PSTATE_STAND, {1}, 90, 0, false, false, 0, 0, true},
      {"RunWithoutWalkStops", PSTATE_RUN, {2}, kNeutral, 0, false, false, 0, 0, true},
      {"StopWithoutIdleStands", PSTATE_STOP_RUN, {1}, kNeutral, 0, false, false, 2, 0, true},
      {"SwipeWithoutItsAnimation", PSTATE_FREE_SWIPE, {4}, kNeutral, ACTION_ATTACK1_PRESSED, false, false, 0, 0, true},
      {"SwipeWithoutItsAnimationRunning", PSTATE_FREE_SWIPE, {4}, 0, ACTION_ATTACK2_PRESSED, false, false, 0, 0, true},
      {"TurnRightWithoutItsAnimation", PSTATE_TURN_RIGHT, {5}, 90, 0, false, false, 0, 0, true},
      {"TurnLeftWithoutItsAnimation", PSTATE_TURN_LEFT, {6}, 270, 0, false, false, 0, 0, true},
      {"TurnAroundWithoutItsAnimation", PSTATE_TURN_AROUND, {7}, 180, 0, false, false, 0, 0, true},
      {"TurnWithoutWalkOrTurn", PSTATE_TURN_RIGHT, {2, 5}, 90, ACTION_ATTACK1_PRESSED, false, false, 0, 0, true},
      {"LockedStandWithoutStanceHolds", PSTATE_LOCKED_STAND, {8}, kNeutral, 0, true, false, 0, 0, false},
      {"LockedStandWithoutStanceLeavesWithoutTarget", PSTATE_LOCKED_STAND, {8}, kNeutral, 0, false, false, 0, 0, true},
      {"StrafeWithoutSteps", PSTATE_LOCKED_STRAFE, {8, 9, 10, 11, 12}, kNeutral, 0, true, false, 0, 0, true},
      {"LeaveLockWithoutIdle", PSTATE_LEAVE_LOCK, {1}, kNeutral, 0, false, false, 8, 0, true},
      {"RollLeftWithoutItsAnimation", PSTATE_ROLL_LEFT, {13}, kNeutral, ACTION_ACTION_PRESSED, true, false, 0, 0, true},
      {"RollRightWithoutItsAnimation", PSTATE_ROLL_RIGHT, {14}, kNeutral, 0, true, false, 0, 0, true},
      {"HitWithoutItsReaction", PSTATE_HIT, {15}, kNeutral, 0, false, false, 0, 15, true},
      {"ContextJumpWithoutItsAnimation", PSTATE_CONTEXT_JUMP, {23}, kNeutral, 0, false, true, 0, 0, true},
      {"DyingWithoutItsAnimationStaysDead", PSTATE_DYING, {17}, kNeutral, 0, false, false, 0, 0, false},
      {"JumpForwardWithoutItsAnimation", PSTATE_JUMP_FORWARD, {19}, kNeutral, 0, true, false, 0, 0, true},
      {"JumpBackWithoutItsAnimation", PSTATE_JUMP_BACK, {20}, kNeutral, 0, true, false, 0, 0, true},
      {"LandingWithoutSoftLanding", PSTATE_LANDING, {24}, kNeutral, 0, false, false, 0, 0, true},
      {"LandingWithoutSoftLandingOrWalk", PSTATE_LANDING, {2, 24}, 0, 0, false, false, 0, 0, true},
      {"PlayAnimWithoutItsAnimationHolds", PSTATE_PLAY_ANIM, {15}, kNeutral, 0, false, false, 0, 15, false},
      {"WeaponAwayWithoutItsAnimation", PSTATE_WEAPON_AWAY, {44}, kNeutral, 0, false, false, 0, 0, true},
      {"WeaponOutWithoutItsAnimation", PSTATE_WEAPON_OUT, {45}, kNeutral, 0, false, false, 0, 0, true},
      {"LeapOneWithoutItsAnimation", PSTATE_LEAP_1, {46}, kNeutral, 0, true, false, 0, 0, true},
      {"LeapTwoWithoutItsAnimation", PSTATE_LEAP_2, {47}, kNeutral, 0, true, false, 0, 0, true},
      {"RopeWithoutTheJumpOn", PSTATE_ROPE_SLIDE, {56}, kNeutral, 0, false, true, 0, 0, true},
      {"RopeWithoutTheSlide", PSTATE_ROPE_SLIDE, {57}, kNeutral, 0, false, true, 0, 0, true},
      {"ReadyWithoutItsAnimationHolds", PSTATE_READY, {27, 28}, kNeutral, 0, false, false, 0, 0, false},
      {"ResurrectWithoutIdle", PSTATE_RESURRECT, {1}, kNeutral, 0, false, false, 0, 0, true},
      {"DeathGripWithoutItsAnimationHolds", PSTATE_DEATH_GRIP, {67}, kNeutral, 0, false, false, 0, 0, false},
      {"GripDeathWithoutItsAnimationStaysDead", PSTATE_GRIP_DEATH, {68}, kNeutral, 0, false, false, 0, 0, false},
      {"ChargeWithoutItsAnimation", PSTATE_MAGIC_CHARGE, {27, 28}, kNeutral, 0, true, false, 0, 0, true},
      {"VictoryWithoutItsAnimation", PSTATE_VICTORY, {64}, kNeutral, 0, false, false, 1, 0, true},
      {"StandUpWithoutItsAnimation", PSTATE_STAND_UP, {29}, kNeutral, 0, false, false, 0, 0, true},
  };
  // The attacks of the combos, each without its own animation.
  static const char* const kAttackNames[] = {"Attack23", "Attack24", "Attack25", "Attack26", "Attack27",
                                             "Attack28", "Attack29", "Attack30", "Attack31", "Attack32",
                                             "Attack33", "Attack34", "Attack35", "Attack36"};
  for (int32_t s = PSTATE_ATTACK_FIRST; s <= PSTATE_ATTACK_LAST; ++s)
    cases.push_back({kAttackNames[s - PSTATE_ATTACK_FIRST], s, {s + 7}, kNeutral, ACTION_ATTACK1_PRESSED, true,
                     false, 0, 0, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(States, MissingClip, testing::ValuesIn(missingClipCases()),
                         [](const testing::TestParamInfo<MissingClipCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace EMBER_TEST_FILE
