// The Fetter: cast times and the technique cycle, the draw (quick draws,
// breaking free, the last health drained, the pull), the suck of a Gimp,
// the hits it notes and its hurt and block states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "enemies/core/states.h"
#include "enemies/types/fetter_fixture.h"
#include "game/player/player.h"
#include "game/anim/animtable.h"
#include "game/player/update.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"

namespace EMBER_TEST_FILE {

namespace {

using FetterCasts = FetterUp;
using FetterHurts = FetterUp;

// Player states of the actions the draw plays.
enum : int32_t { kFetterBigHitState = 20, kFetterKickBackState = 35, kFetterGripState = 45, kFetterDieGripState = 46 };

TEST_F(FetterCasts, CastTimesByEffectiveLevel) {
  struct Case {
    int32_t level;
    const FetterTechnique* row;
    float seconds;
  };
  const Case cases[] = {
      {0, &FETTER_techniques[0], 1.5f},  {4, &FETTER_techniques[3], 0.9f},  {0, &FETTER_drawTechnique, 1.2f},
      {3, &FETTER_drawTechnique, 1.56f}, {0, &FETTER_suckTechnique, 3.2f}, {4, &FETTER_suckTechnique, 3.68f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.seconds, FETTER_castTime(c.level, c.row), 1e-5f) << c.level << " " << c.row->leadIn;
  // A cast started by the brain takes the time of the Fetter's effective
  // level (level 3: 2).
  EntityRec* f = fetter("f", {0, 0, 0}, 3);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(victim(f, {0, -3, 0}), nullptr);
  think(f);
  EXPECT_EQ(&FETTER_techniques[0], rec(f)->technique);
  EXPECT_NEAR(1.2f, rec(f)->castTime, 1e-5f);
  EXPECT_EQ(FETTER_castLoopState, block(f)->state);
}

TEST_F(FetterCasts, TheTechniqueCycleWrapsAtTheEndRow) {
  EXPECT_EQ(1, FETTER_nextTechnique(0));
  EXPECT_EQ(3, FETTER_nextTechnique(2));
  EXPECT_EQ(0, FETTER_nextTechnique(3));
  EntityRec* f = fetter("f", {0, 0, 0});
  ASSERT_NE(f, nullptr);
  ASSERT_NE(victim(f, {0, -3, 0}), nullptr);
  std::vector<int32_t> leadIns;
  for (int i = 0; i < 400 && leadIns.size() < 5; ++i) {
    const int32_t before = rec(f)->techniquesStarted;
    think(f);
    if (rec(f)->techniquesStarted != before) leadIns.push_back(rec(f)->technique->leadIn);
  }
  EXPECT_EQ((std::vector<int32_t>{17, 20, 23, 26, 17}), leadIns);
  // A Fetter kept waiting starts nothing, but the cycle moves on.
  while (block(f)->state == FETTER_castLoopState) think(f);
  ext(f)->gameFlags |= ENEMY_GF_NOT_ATTACKER;
  const int32_t index = rec(f)->techniqueIndex, started = rec(f)->techniquesStarted;
  think(f);
  EXPECT_EQ(started, rec(f)->techniquesStarted);
  EXPECT_EQ(FETTER_nextTechnique(index), rec(f)->techniqueIndex);
  // Beyond 4.25 units nothing starts.
  ext(f)->gameFlags &= ~ENEMY_GF_NOT_ATTACKER;
  block(f)->targetDistance = 4.3f;
  think(f);
  EXPECT_EQ(started, rec(f)->techniquesStarted);
}

std::vector<float> g_fetterTurns;

TEST_F(FetterCasts, TheCastStatesArmourTurnAndStrike) {
  g_enemySteps.turnToTarget = [](EntityRec*, float rate) { g_fetterTurns.push_back(rate); };
  struct Case {
    int32_t mode;
    std::vector<float> turns;  // the lead-in's, then the loop's
  };
  const Case cases[] = {{FETTER_MODE_NONE, {0.34906587f, 0.034906585f}}, {FETTER_MODE_SUCK, {0.34906587f}}};
  for (const Case& c : cases) {
    EntityRec* f = fetter("f", {0, 0, 0});
    ASSERT_NE(f, nullptr);
    ASSERT_NE(nullptr, victim(f, {0, -3, 0}));
    g_fetterTurns.clear();
    rec(f)->mode = c.mode;
    block(f)->status &= ~ENEMY_ST_ROAR;
    FETTER_startCast(f, rec(f), &FETTER_techniques[1]);
    EXPECT_TRUE(block(f)->status & ENEMY_ST_ROAR) << c.mode;
    EXPECT_EQ(FETTER_castLoopState, block(f)->state) << c.mode;
    EXPECT_EQ(c.turns, g_fetterTurns) << c.mode;
    killAll();
  }
  // The strike: push 1.0, the level's damage modifier and ENEMY_DEADLY
  // for each volume with an attack strength, then the lock stance.
  EntityRec* f = fetter("f", {0, 0, 0}, 2);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(nullptr, victim(f, {0, -3, 0}));
  HitVolumeSet* set = ext(f)->hitVolumes;
  ASSERT_TRUE(set && set->count > 0);
  set->volumes[0].attack = 0.75f;
  ext(f)->hitPushModifier = 4.0f;
  block(f)->damageModifier = 9.0f;
  messages_.clear();
  rec(f)->technique = &FETTER_techniques[1];
  block(f)->requests |= ENEMY_RQ_LOCK;
  ENEMY_enterStateFn(f, FETTER_castEndState);
  EXPECT_FLOAT_EQ(1.0f, ext(f)->hitPushModifier);
  EXPECT_FLOAT_EQ(block(f)->level.damageModifier, block(f)->damageModifier);
  ASSERT_EQ(1, count(ENEMY_DEADLY));
  EXPECT_FLOAT_EQ(0.75f, messages_[0].f);
  EXPECT_EQ(fetterTable_.states[ENEMY_STATE_LOCKED], block(f)->state);
}

TEST_F(FetterCasts, HitsKeepTheLastFourTimes) {
  EntityRec* f = fetter("f", {0, 0, 0});
  ASSERT_NE(f, nullptr);
  std::vector<uint32_t> times;
  for (int i = 0; i < 5; ++i) {
    times.push_back(TIME_getGameMs());
    FETTER_recordHit(f, nullptr);
    PF_clockAdvance(700);
  }
  EXPECT_EQ(4, rec(f)->hitCount);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(times[i + 1], rec(f)->hitTimes[i]) << i;
  // The damage step notes every hit but weak and scripted ones.
  EXPECT_EQ(FETTER_recordHit, g_enemySteps.fetterRecordHit);
  struct Case {
    uint32_t flags;
    bool noted;
  };
  const Case cases[] = {{0, true}, {FIGHT_HIT_SENT, true}, {FIGHT_HIT_WEAK, false}, {FIGHT_HIT_NO_REWARD, false}};
  for (const Case& c : cases) {
    EntityRec* g = fetter("g", {3, 0, 0});
    ASSERT_NE(g, nullptr);
    ext(g)->health = ext(g)->maxHealth = 100.0f;
    ext(g)->pendingHit.damage = 1.0f;
    ext(g)->pendingHit.flags = c.flags;
    g_enemySteps.takeDamage(g);
    EXPECT_EQ(c.noted ? 1 : 0, rec(g)->hitCount) << c.flags;
    MSG_send(ET_KILL, g);
    upkeep();
  }
}

class FetterDraws : public FetterUp {
 protected:
  // A Fetter holding its techniques back with a draw armed and due (it has
  // landed an attack, is below 0.66 of its health and has cast three
  // techniques), and its victim 2 units before it with 100 of health.
  bool due() {
    f_ = fetter("f", {0, 0, 0});
    p_ = f_ ? victim(f_, {0, -2, 0}) : nullptr;
    if (!p_) return false;
    ext(p_)->health = ext(p_)->maxHealth = 100.0f;
    FetterState* r = rec(f_);
    r->flags |= FETTER_LANDED | FETTER_DRAW_ARMED;
    r->drawDelay = 0.0f;
    r->techniquesStarted = 3;
    ext(f_)->health = ext(f_)->maxHealth * 0.5f;
    ext(f_)->gameFlags |= ENEMY_GF_NOT_ATTACKER;
    return true;
  }
  EntityRec* f_ = nullptr;
  EntityRec* p_ = nullptr;
};

TEST_F(FetterDraws, FourHitsWithinThreeSecondsMakeAQuickDraw) {
  EntityRec* f = fetter("f", {0, 0, 0});
  ASSERT_NE(f, nullptr);
  EntityRec* p = victim(f, {0, -2, 0});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(PLAYER_canBeHit(p));
  const float health = ext(p)->health;
  // Spread over more than 3000 ms: no quick draw (and none due).
  for (int i = 0; i < 4; ++i) {
    FETTER_recordHit(f, nullptr);
    PF_clockAdvance(1100);
  }
  EXPECT_EQ(0, FETTER_canDraw(f));
  EXPECT_FALSE(rec(f)->flags & FETTER_QUICK);
  for (int i = 0; i < 4; ++i) {
    FETTER_recordHit(f, nullptr);
    PF_clockAdvance(500);
  }
  ext(f)->gameFlags |= ENEMY_GF_NOT_ATTACKER;  // no technique in between
  think(f);
  EXPECT_EQ(FETTER_MODE_DRAW, rec(f)->mode);
  EXPECT_TRUE(rec(f)->flags & FETTER_QUICK);
  EXPECT_FLOAT_EQ(0.01f, rec(f)->castTime);
  EXPECT_EQ(kFetterGripState, ext(p)->state);
  // The strike at once, nothing drained, the hit times cleared.
  think(f);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  EXPECT_EQ(0, rec(f)->hitCount);
  EXPECT_FLOAT_EQ(health, ext(p)->health);
  EXPECT_EQ(kFetterBigHitState, ext(p)->state);
  EXPECT_GE(rec(f)->drawDelay, 5.9f);
  EXPECT_LT(rec(f)->drawDelay, 10.0f);
}

TEST_F(FetterDraws, ADrawArmsWithinSixUnitsAndGripsWithinThree) {
  struct Case {
    const char* name;
    float distance;
    bool armed;     // before the test
    float delay;    // draw delay before the test
    bool landed;    // the Fetter has landed an attack
    float health;   // of its maximum
    int32_t casts;  // techniques started since the last draw
    bool draws;
    bool armedAfter;
  };
  const Case cases[] = {
      {"beyond 6 units nothing arms", 6.1f, false, 0.0f, true, 0.5f, 3, false, false},
      {"arming sets a delay", 2.0f, false, 0.0f, true, 0.5f, 3, false, true},
      {"armed, the delay running", 2.0f, true, 0.5f, true, 0.5f, 3, false, true},
      {"armed, no attack landed", 2.0f, true, 0.0f, false, 0.5f, 3, false, true},
      {"armed, beyond 3 units", 3.1f, true, 0.0f, true, 0.5f, 3, false, true},
      {"armed, too healthy", 2.0f, true, 0.0f, true, 0.67f, 3, false, true},
      {"armed, too few techniques", 2.0f, true, 0.0f, true, 0.5f, 2, false, true},
      {"armed and due", 2.0f, true, 0.0f, true, 0.66f, 3, true, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(due()) << c.name;
    FetterState* r = rec(f_);
    ECOLL_setModelPosition(p_, {0.0f, -c.distance, 0.0f});
    r->flags = (c.armed ? FETTER_DRAW_ARMED : 0u) | (c.landed ? FETTER_LANDED : 0u);
    r->drawDelay = c.delay;
    r->techniquesStarted = c.casts;
    ext(f_)->health = ext(f_)->maxHealth * c.health;
    EXPECT_EQ(c.draws ? 1 : 0, FETTER_canDraw(f_)) << c.name;
    EXPECT_EQ(c.armedAfter, (r->flags & FETTER_DRAW_ARMED) != 0) << c.name;
    if (!c.armed && c.armedAfter) {
      EXPECT_GE(r->drawDelay, 7.0f) << c.name;
      EXPECT_LT(r->drawDelay, 12.0f) << c.name;
    }
    EXPECT_FALSE(r->flags & (FETTER_QUICK | FETTER_COUNTER)) << c.name;
    killAll();
  }
}

TEST_F(FetterDraws, ARollAtTheFetterDrawsACounterFourTimes) {
  ASSERT_TRUE(due());
  // Not yet due by its health: only a counter draws.
  ext(f_)->health = ext(f_)->maxHealth;
  EXPECT_EQ(0, FETTER_canDraw(f_));
  // The player locked on the Fetter rolls (the first half of the roll
  // strikes).
  data(p_)->lockTarget = f_->script;
  AnimTableEntry roll[1] = {{PLAYER_ANIM_ROLL_LEFT, "fighter_attack", 0, 30.0f, 0, 0}};
  AnimTable rolls = {roll, 1, "$(GLOBAL)/chars/fighter", nullptr, 0, nullptr};
  ANIMTAB_preload(&rolls, 1);
  Animator* a = ext(p_)->model->animator;
  auto roll0 = [&]() {
    ANM_clearTree(a);
    AnimNode* n = ANIMTAB_makeNode(&rolls, PLAYER_ANIM_ROLL_LEFT);
    if (n) ANM_pushNode(a, n);
    return n;
  };
  for (int32_t i = 0; i < 4; ++i) {
    // The draw's big hit ends the roll: the player rolls again.
    ASSERT_NE(nullptr, roll0()) << i;
    ASSERT_EQ(1, PLAYER_weaponPartStriking(p_, f_)) << i;
    EXPECT_EQ(1, FETTER_canDraw(f_)) << i;
    EXPECT_TRUE(rec(f_)->flags & FETTER_COUNTER) << i;
    rec(f_)->mode = FETTER_MODE_DRAW;
    FETTER_drawSuccess(f_);
    EXPECT_EQ(i + 1, rec(f_)->counterDraws);
    rec(f_)->drawDelay = 0.0f;
    rec(f_)->flags |= FETTER_LANDED | FETTER_DRAW_ARMED;
  }
  // A fifth counter never comes.
  ASSERT_NE(nullptr, roll0());
  ASSERT_EQ(1, PLAYER_weaponPartStriking(p_, f_));
  EXPECT_EQ(0, FETTER_canDraw(f_));
  killAll();
  ANIMTAB_unloadAll(&rolls);
}

TEST_F(FetterDraws, AMagicSwitchedOnBreaksFreeAndHurtsTheFetter) {
  ASSERT_TRUE(due());
  EntityRec *f = f_, *p = p_;
  think(f, 5);
  ASSERT_EQ(FETTER_MODE_DRAW, rec(f)->mode);
  EXPECT_FLOAT_EQ(25.0f, rec(f)->drainTotal);
  EXPECT_GT(rec(f)->drained, 0.0f);
  EXPECT_NEAR(100.0f - rec(f)->drained, ext(p)->health, 1e-4f);
  const float rest = rec(f)->drainTotal - rec(f)->drained;
  data(p)->activeMagic = 1;
  damage_.clear();
  think(f);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  ASSERT_EQ(1u, damage_.size());
  EXPECT_EQ(f, damage_[0].target);
  EXPECT_EQ(p, damage_[0].attacker);
  EXPECT_NEAR(rest * 5.0f, damage_[0].damage, 1e-3f);
  EXPECT_EQ(kFetterKickBackState, ext(p)->state);
  EXPECT_GE(rec(f)->drawDelay, 8.9f);
}

TEST_F(FetterDraws, DrainingTheLastHealthEndsInVictory) {
  ASSERT_TRUE(due());
  EntityRec *f = f_, *p = p_;
  ext(p)->health = 0.5f;
  // The victory state's event notes it.
  fetterTable_.events[0] = [](EntityRec*) { enemytest::note("victory"); };
  fakes_.trace.clear();
  think(f);
  EXPECT_FLOAT_EQ(0.0f, ext(p)->health);
  EXPECT_EQ(kFetterDieGripState, ext(p)->state);
  EXPECT_EQ(1, std::count(fakes_.trace.begin(), fakes_.trace.end(), std::string("victory")));
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  EXPECT_FALSE(rec(f)->flags & FETTER_FINISHED);
  EXPECT_TRUE(damage_.empty());
}

TEST_F(FetterDraws, ThePullClosesThirtyPercentOfTheGapAFrame) {
  struct Case {
    float step;
    float pushed;  // of the 4-unit gap, in a frame
  };
  const Case cases[] = {{1.0f / 30.0f, 1.2f}, {1.0f / 60.0f, 1.2f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    EntityRec* f = fetter("f", {0, 0, 0});
    ASSERT_NE(f, nullptr);
    EntityRec* p = victim(f, {0, -8, 0});
    ASSERT_NE(p, nullptr);
    ext(p)->health = ext(p)->maxHealth = 100.0f;
    FETTER_drawEnter(f);
    data(p)->push = {0.0f, 0.0f, 0.0f};
    g_clockTiming.step = c.step;
    EXPECT_EQ(FETTER_GO_ON, FETTER_drawUpdate(f)) << c.step;
    // The point 4 units in front is (0, -4): 30 % of the gap toward it.
    const VEC3 push = data(p)->push;
    EXPECT_TRUE(std::isfinite(push.x) && std::isfinite(push.y)) << c.step;
    EXPECT_NEAR(0.0f, push.x * c.step, 1e-4f) << c.step;
    EXPECT_NEAR(c.pushed, push.y * c.step, 1e-4f) << c.step;
    if (c.step == 0.0f) {
      EXPECT_FLOAT_EQ(0.0f, push.y);
      EXPECT_FLOAT_EQ(0.0f, rec(f)->drained);
    }
    g_clockTiming.step = 1.0f / 30.0f;
    killAll();
  }
}

TEST_F(FetterDraws, AHurtFailsTheDrawAndTheVictimHitsBack) {
  ASSERT_TRUE(due());
  EntityRec *f = f_, *p = p_;
  think(f);
  ASSERT_EQ(FETTER_MODE_DRAW, rec(f)->mode);
  damage_.clear();
  block(f)->requests |= ENEMY_RQ_HURT;
  think(f);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  ASSERT_EQ(1u, damage_.size());
  EXPECT_EQ(f, damage_[0].target);
  EXPECT_FLOAT_EQ(5.0f, damage_[0].damage);
  EXPECT_EQ(kFetterBigHitState, ext(p)->state);
}

class FetterSucks : public FetterUp {
 protected:
  // A Fetter whose suck delay has run out and a Gimp 3 units before it.
  bool ready() {
    f_ = fetter("f", {0, 0, 0});
    g_ = gimp("g", {0, -3, 0});
    if (!f_ || !g_) return false;
    rec(f_)->suckDelay = 0.0f;
    return true;
  }
  EntityRec* f_ = nullptr;
  EntityRec* g_ = nullptr;
};

TEST_F(FetterSucks, NoSuckWithinTheFirstFourSeconds) {
  EntityRec* f = fetter("f", {0, 0, 0});
  EntityRec* g = gimp("g", {0, -3, 0});
  ASSERT_TRUE(f && g);
  think(f, 115);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  EXPECT_FALSE(block(g)->status & ENEMY_ST_HELD);
  think(f, 10);
  EXPECT_EQ(FETTER_MODE_SUCK, rec(f)->mode);
  EXPECT_EQ(&FETTER_suckTechnique, rec(f)->technique);
  EXPECT_TRUE(block(g)->status & ENEMY_ST_HELD);
  EXPECT_TRUE(block(g)->status & ENEMY_ST_PULLED);
  EXPECT_EQ(f, ENEMY_refGet(&block(g)->holder));
  EXPECT_FLOAT_EQ(1000.0f, ext(f)->invulnerabilityTimer);
}

TEST_F(FetterSucks, AStrongFetterAtHighLevelsNeverSucks) {
  struct Case {
    int32_t level;
    float health;  // of the maximum
    bool sucks;
  };
  const Case cases[] = {{5, 1.0f, false}, {5, 0.51f, false}, {5, 0.5f, true}, {4, 1.0f, true}};
  for (const Case& c : cases) {
    EntityRec* f = fetter("f", {0, 0, 0}, c.level);
    EntityRec* g = gimp("g", {0, -3, 0});
    ASSERT_TRUE(f && g);
    rec(f)->suckDelay = 0.0f;
    ext(f)->health = ext(f)->maxHealth * c.health;
    think(f, 3);
    EXPECT_EQ(c.sucks, rec(f)->mode == FETTER_MODE_SUCK) << c.level << " " << c.health;
    killAll();
  }
}

TEST_F(FetterSucks, ASuckKillsTheGimpAndRaisesTheFetter) {
  ASSERT_TRUE(ready());
  EntityRec *f = f_, *g = g_;
  think(f);
  ASSERT_EQ(FETTER_MODE_SUCK, rec(f)->mode);
  EXPECT_NEAR(3.2f, rec(f)->castTime, 1e-5f);
  for (int i = 0; i < 200 && rec(f)->mode == FETTER_MODE_SUCK; ++i) think(f);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  EXPECT_EQ(1, rec(f)->sucksDone);
  EXPECT_FLOAT_EQ(3.0f, rec(f)->suckPause);
  EXPECT_EQ(1, block(f)->levelIndex);
  EXPECT_FLOAT_EQ(ext(f)->maxHealth, ext(f)->health);
  EXPECT_NEAR(5.95f, ext(f)->maxHealth, 1e-4f);
  EXPECT_FLOAT_EQ(0.0f, ext(f)->invulnerabilityTimer);
  EXPECT_FLOAT_EQ(0.0f, ext(g)->health);
  EXPECT_EQ(nullptr, ENEMY_refGet(&block(g)->holder));
  // The next pull step lets the Gimp go to its death.
  GIMP_pullStep(g);
  EXPECT_FALSE(block(g)->status & (ENEMY_ST_PULLED | ENEMY_ST_HELD));
  EXPECT_TRUE(block(g)->requests & ENEMY_RQ_DIE);
  EXPECT_EQ(gimpTable_.states[ENEMY_STATE_DYING], block(g)->state);
  EXPECT_TRUE(damage_.empty());
}

TEST_F(FetterSucks, AThirdSuckNeverHappens) {
  ASSERT_TRUE(ready());
  EntityRec *f = f_, *g = g_;
  rec(f)->sucksDone = 2;
  think(f, 30);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  EXPECT_FALSE(block(g)->status & ENEMY_ST_HELD);
  rec(f)->sucksDone = 1;
  think(f);
  EXPECT_EQ(FETTER_MODE_SUCK, rec(f)->mode);
}

TEST_F(FetterSucks, AGimpKilledDuringASuckFailsItCleanly) {
  // Released records stay poisoned: a read of the Gimp's is reported.
  BLOCKLIST_setPoisonFree(gameList_->blocks, 1);
  ASSERT_TRUE(ready());
  EntityRec *f = f_, *g = g_;
  think(f, 3);
  ASSERT_EQ(FETTER_MODE_SUCK, rec(f)->mode);
  MSG_send(ET_KILL, g);
  upkeep();
  ASSERT_EQ(nullptr, ENTITY_findGlobal("g"));
  damage_.clear();
  think(f);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  EXPECT_FLOAT_EQ(1.5f, rec(f)->suckPause);
  EXPECT_FLOAT_EQ(0.0f, ext(f)->invulnerabilityTimer);
  // No hit in the name of a Gimp that is gone.
  EXPECT_TRUE(damage_.empty());
  BLOCKLIST_setPoisonFree(gameList_->blocks, 0);
}

TEST_F(FetterSucks, AGimpThatLeavesItsHeldStateFailsTheSuckWithAHit) {
  ASSERT_TRUE(ready());
  EntityRec *f = f_, *g = g_;
  think(f);
  ASSERT_EQ(FETTER_MODE_SUCK, rec(f)->mode);
  ENEMY_enterState(g, ENEMY_STATE_LOCKED);
  damage_.clear();
  think(f);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  ASSERT_EQ(1u, damage_.size());
  EXPECT_EQ(f, damage_[0].target);
  EXPECT_EQ(g, damage_[0].attacker);
  EXPECT_FLOAT_EQ(1.0f, damage_[0].damage);
  EXPECT_EQ(nullptr, ENEMY_refGet(&block(g)->holder));
}

TEST_F(FetterHurts, AfterFourQuickHitsTheHurtFreesTheFetterAtThirtyPercent) {
  using namespace enemystates;
  struct Case {
    int32_t anim;
    float share;  // of the animation's length played
    bool hard;    // four hits within 3000 ms
    bool draws;
  };
  const Case cases[] = {{kHurt, 0.2f, true, false},
                        {kHurt, 0.3f, true, true},
                        {kHurt, 0.6f, false, false},
                        {kPose, 0.0f, true, true}};  // a length of 0 has ended
  for (const Case& c : cases) {
    EntityRec* f = fetter("f", {0, 0, 0});
    ASSERT_NE(f, nullptr);
    ASSERT_NE(victim(f, {0, -2, 0}), nullptr);
    ext(f)->gameFlags |= ENEMY_GF_NOT_ATTACKER;
    block(f)->state = block(f)->previousState = fetterTable_.states[ENEMY_STATE_HURT];
    block(f)->animTable = &animTable_;
    ENEMY_playAnim(f, c.anim);
    AnimNode* n = ENEMY_rootNode(f);
    ASSERT_TRUE(n && n->header) << c.anim;
    n->time = c.share * n->header->length;
    for (int i = 0; i < 4; ++i) FETTER_recordHit(f, nullptr);
    if (!c.hard) rec(f)->hitTimes[0] -= 3000;
    think(f);
    EXPECT_EQ(c.draws, rec(f)->mode == FETTER_MODE_DRAW) << c.anim << " " << c.share << " " << c.hard;
    killAll();
  }
}

TEST_F(FetterHurts, HurtAndBlockStates) {
  EntityRec* f = fetter("f", {0, 0, 0});
  ASSERT_NE(f, nullptr);
  EnemyDataBlock* d = block(f);
  d->recentHits = 3;
  ENEMY_enterState(f, ENEMY_STATE_HURT);
  EXPECT_TRUE(rec(f)->flags & FETTER_INTERRUPTED);
  // The entry call asks for no block; the end of the reaction does.
  d->requests &= ~ENEMY_RQ_BLOCK;
  d->state = d->previousState = fetterTable_.states[ENEMY_STATE_HURT];
  FETTER_hurtState(f);
  // The block it asked for ran (the Fetter's own: recent hits cleared).
  EXPECT_EQ(0, d->recentHits);
  // The brain clears the interruption after failing the mode.
  think(f);
  EXPECT_FALSE(rec(f)->flags & FETTER_INTERRUPTED);
  // The block: requests, guard and recent hits cleared, back to the lock
  // stance.
  d->requests |= ENEMY_RQ_ATTACK | ENEMY_RQ_BLOCK | ENEMY_RQ_LOCK;
  d->activity |= ENEMY_ACT_GUARD;
  d->recentHits = 3;
  ENEMY_enterState(f, ENEMY_STATE_BLOCK);
  EXPECT_FALSE(d->requests & (ENEMY_RQ_ATTACK | ENEMY_RQ_BLOCK));
  EXPECT_FALSE(d->activity & ENEMY_ACT_GUARD);
  EXPECT_EQ(0, d->recentHits);
  EXPECT_EQ(fetterTable_.states[ENEMY_STATE_LOCKED], d->state);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
