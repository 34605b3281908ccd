// The target search, the target's upkeep and the alerts to nearby enemies.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/ai/target.h"
#include "enemies/ai/ai_fixture.h"
#include "game/player/update.h"
#include "shell/core/blocklist.h"

namespace EMBER_TEST_FILE {

namespace {

class EnemyTarget : public EnemyAiUp {};

TEST_F(EnemyTarget, CandidateScoresAsATable) {
  struct Case {
    const char* name;
    float fov;
    VEC3 at;
    uint32_t flags;
    int scored;
    float score;
  };
  // The enemy stands at the origin facing -y; visual range 10, audio 5,
  // height 2. d2 / 100 + |dz| / 2 is added to the cone or audio term.
  const float side = 5.0f;  // at x = 5: outside a 90-degree cone, d2 = 25
  const Case cases[] = {
      {"360 degrees: in audio range scores 1", 360.0f, {0, -3, 0}, kTargetSeenFlags, 1, 1.0f + 0.09f},
      {"360 degrees: height term", 360.0f, {0, -3, 1}, kTargetSeenFlags, 1, 1.0f + 0.10f + 0.5f},
      {"360 degrees: beyond audio range", 360.0f, {0, -6, 0}, kTargetSeenFlags, 0, 0.0f},
      {"90 degrees: straight ahead", 90.0f, {0, -6, 0}, kTargetSeenFlags, 1, 0.36f},
      {"90 degrees: half way to the edge", 90.0f, {3, -3, 0}, kTargetSeenFlags, 1,
       (1.0f - std::sqrt(0.5f)) + 0.18f},
      {"outside the cone at exactly the audio range", 90.0f, {side, 0.0001f, 0}, kTargetSeenFlags, 1, 1.25f},
      {"outside the cone just beyond", 90.0f, {side + 0.01f, 0.0001f, 0}, kTargetSeenFlags, 0, 0.0f},
      {"without game flag 0x2", 360.0f, {0, -3, 0}, PLAYER_GF_CANDIDATE, 0, 0.0f},
      {"without game flag 0x1", 360.0f, {0, -3, 0}, PLAYER_GF_TARGETABLE, 0, 0.0f},
  };
  for (const Case& c : cases) {
    EntityRec* e = watcher("e", {0, 0, 0}, c.fov);
    EntityRec* p = player(c.at, c.flags);
    ASSERT_TRUE(e && p) << c.name;
    float score = -1.0f;
    EXPECT_EQ(ENEMY_scoreCandidate(e, p, &score), c.scored) << c.name;
    if (c.scored) {
      EXPECT_NEAR(score, c.score, 1e-3f) << c.name;
    }
    killAll();
  }
}

TEST_F(EnemyTarget, TheSearchTakesTheBestAndTheFirstOfEqualScores) {
  EntityRec* e = watcher("e", {0, 0, 0});
  EntityRec* far = player({0, -4, 0});
  EntityRec* nearLeft = player({2, 0, 0});
  EntityRec* nearRight = player({-2, 0, 0});
  ASSERT_TRUE(e && far && nearLeft && nearRight);
  EntityRec* found = ENEMY_findTarget(e);
  // The two near ones score alike: whichever the query visits first wins,
  // never the far one.
  EXPECT_TRUE(found == nearLeft || found == nearRight);
  float a = 0, b = 0;
  ASSERT_TRUE(ENEMY_scoreCandidate(e, nearLeft, &a) && ENEMY_scoreCandidate(e, nearRight, &b));
  EXPECT_EQ(a, b);
  ext(nearLeft)->gameFlags &= ~PLAYER_GF_TARGETABLE;
  ext(nearRight)->gameFlags &= ~PLAYER_GF_TARGETABLE;
  EXPECT_EQ(ENEMY_findTarget(e), far);
}

TEST_F(EnemyTarget, TheScriptMethodRunsTheSearch) {
  EntityRec* e = watcher("e", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(0, run("assert(e:findTarget() == nil)"));
  EntityRec* p = player({0, -2, 0});
  ASSERT_NE(p, nullptr);
  // Found by the search, not kept: the enemy's own target stays none.
  ASSERT_EQ(0, run("assert(e:findTarget() ~= nil)"));
  EXPECT_EQ(ENEMY_refGet(&block(e)->target), nullptr);
}

TEST_F(EnemyTarget, AnEnemyWithoutHitVolumesFindsNothing) {
  EntityRec* e = watcher("e", {0, 0, 0});
  ASSERT_TRUE(e && player({0, -2, 0}));
  HitVolumeSet* saved = ext(e)->hitVolumes;
  ext(e)->hitVolumes = nullptr;
  EXPECT_EQ(ENEMY_findTarget(e), nullptr);
  ENEMY_alertOthers(e);
  ext(e)->hitVolumes = saved;
}

TEST_F(EnemyTarget, UpdateKeepsOrDropsTheTarget) {
  struct Case {
    const char* name;
    VEC3 at;
    uint32_t flags;
    bool kept;
  };
  const Case cases[] = {
      {"near", {0, -3, 0}, kTargetSeenFlags, true},
      {"beyond the visual range", {0, -10.5f, 0}, kTargetSeenFlags, false},
      {"too high", {0, -3, 2.5f}, kTargetSeenFlags, false},
      {"no longer targeting", {0, -3, 0}, PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE, false},
  };
  for (const Case& c : cases) {
    EntityRec* e = watcher("e", {0, 0, 0});
    EntityRec* p = player(c.at, c.flags);
    ASSERT_TRUE(e && p);
    EnemyDataBlock* d = block(e);
    // The search alone would not find it: only the re-check decides.
    ext(e)->audioRange = 0.0f;
    ENEMY_refSet(&d->target, p);
    ENEMY_updateTarget(e);
    EXPECT_EQ(ENEMY_refGet(&d->target), c.kept ? p : nullptr) << c.name;
    killAll();
  }
}

TEST_F(EnemyTarget, ANewTargetSetsTheAlertTimerAndTheTerms) {
  EntityRec* e = watcher("e", {0, 0, 0});
  EntityRec* p = player({3, -4, 0});
  ASSERT_TRUE(e && p);
  EnemyDataBlock* d = block(e);
  d->level.alertWaitTime = 45.0f;
  ext(e)->gameFlags |= 0x100000;
  ENEMY_updateTarget(e);
  ASSERT_EQ(ENEMY_refGet(&d->target), p);
  EXPECT_FLOAT_EQ(d->alertTimer, 45.0f);
  EXPECT_EQ(ext(e)->autoTarget, p->script);
  EXPECT_EQ(ext(e)->gameFlags & 0x100000, 0u);
  EXPECT_FLOAT_EQ(d->targetDistance, 5.0f);
  EXPECT_NEAR(d->targetDirection.x, 0.6f, 1e-5f);
  EXPECT_NEAR(d->targetDirection.y, -0.8f, 1e-5f);
  EXPECT_FLOAT_EQ(d->targetToGoal, 4.0f);
  // Row 1 is +y (the model faces -y); the target lies on the +x side, so
  // the way from it to the enemy has a negative part along row 0: positive.
  EXPECT_NEAR(d->targetYawError, std::acos(0.8f), 1e-4f);
  // A kept target does not restart the timer; the goal terms follow.
  d->alertTimer = 3.0f;
  d->goalValid = 1;
  d->goal = {3, -1, 0};
  ENEMY_updateTarget(e);
  EXPECT_FLOAT_EQ(d->alertTimer, 3.0f);
  EXPECT_FLOAT_EQ(d->targetToGoal, 3.0f);
  EXPECT_NEAR(d->goalDistance, std::sqrt(10.0f), 1e-5f);
  // On the other side the sign turns.
  ECOLL_setModelPosition(p, {-3, -4, 0});
  ENEMY_updateTarget(e);
  EXPECT_NEAR(d->targetYawError, -std::acos(0.8f), 1e-4f);
  // Gone: the look-at is cleared.
  ext(p)->gameFlags &= ~kTargetSeenFlags;
  ENEMY_updateTarget(e);
  EXPECT_EQ(ENEMY_refGet(&d->target), nullptr);
  EXPECT_EQ(ext(e)->autoTarget, 0);
}

TEST_F(EnemyTarget, AReleasedTargetIsDroppedBeforeItIsRead) {
  for (const bool reused : {false, true}) {
    EntityRec* e = watcher("e", {0, 0, 0});
    EntityRec* p = player({0, -3, 0});
    ASSERT_TRUE(e && p);
    BLOCKLIST* blocks = p->blocks;
    // A released record stays poisoned until it is taken again.
    BLOCKLIST_setPoisonFree(blocks, 1);
    EnemyDataBlock* d = block(e);
    ext(e)->audioRange = 0.0f;  // the search finds nobody
    ENEMY_refSet(&d->target, p);
    MSG_send(ET_KILL, p);
    // Reused: another player takes the record, a target the re-check would
    // keep were it read.
    EntityRec* next = reused ? player({0, -3, 0}) : nullptr;
    if (reused) {
      ASSERT_NE(next, nullptr);
    }
    ENEMY_updateTarget(e);
    EXPECT_EQ(ENEMY_refGet(&d->target), nullptr) << reused;
    EXPECT_EQ(ext(e)->autoTarget, 0) << reused;
    BLOCKLIST_setPoisonFree(blocks, 0);
    killAll();
  }
}

TEST_F(EnemyTarget, AlertsAsATable) {
  struct Case {
    const char* name;
    int32_t maxAlerts;
    int alerted;  // of three eligible enemies, over three alert rounds
    int32_t left;
  };
  const Case cases[] = {{"two allowed", 2, 2, 0}, {"unlimited", -1, 3, -1}, {"none", 0, 0, 0}};
  for (const Case& c : cases) {
    EntityRec* e = watcher("alerter", {0, 0, 0});
    EntityRec* p = player({0, -3, 0});
    EntityRec* others[3] = {watcher("o1", {1, 0, 0}), watcher("o2", {-1, 0, 0}), watcher("o3", {0, 1, 0})};
    ASSERT_TRUE(e && p && others[0] && others[1] && others[2]);
    EnemyDataBlock* d = block(e);
    d->level.maxAlerts = c.maxAlerts;
    d->level.alertRadius = 4.0f;
    d->level.alertWaitTime = 2.0f;
    for (EntityRec* o : others) block(o)->level.alertHeight = 1.0f;
    ENEMY_refSet(&d->target, p);
    d->alertTimer = 0.0f;
    for (int round = 0; round < 3; ++round) {
      ENEMY_alertOthers(e);
      // The timer blocks the next alert until it runs out (two frames).
      ENEMY_alertOthers(e);
      ENEMY_alertOthers(e);
    }
    int alerted = 0;
    for (EntityRec* o : others) alerted += ENEMY_refGet(&block(o)->target) == p;
    EXPECT_EQ(alerted, c.alerted) << c.name;
    EXPECT_EQ(d->level.maxAlerts, c.left) << c.name;
    killAll();
  }
}

TEST_F(EnemyTarget, AlertsSkipEnemiesTooHighOrWithATarget) {
  EntityRec* e = watcher("alerter", {0, 0, 0});
  EntityRec* p = player({0, -3, 0});
  EntityRec* high = watcher("high", {1, 0, 1.5f});
  EntityRec* busy = watcher("busy", {-1, 0, 0});
  EntityRec* other = player({0, 3, 0});
  ASSERT_TRUE(e && p && high && busy && other);
  EnemyDataBlock* d = block(e);
  d->level.maxAlerts = -1;
  d->level.alertRadius = 4.0f;
  block(high)->level.alertHeight = 1.0f;
  block(busy)->level.alertHeight = 1.0f;
  ENEMY_refSet(&block(busy)->target, other);
  ENEMY_refSet(&d->target, p);
  ENEMY_alertOthers(e);
  EXPECT_EQ(ENEMY_refGet(&block(high)->target), nullptr);
  EXPECT_EQ(ENEMY_refGet(&block(busy)->target), other);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
