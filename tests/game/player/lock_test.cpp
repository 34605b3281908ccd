// Lock-on: the lock upkeep, the scans and their scores, the auto target's
// switch delay and the head's look-at.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/actions.h"
#include "game/player/lock.h"
#include "game/player/update_fixture.h"
#include "world/anim/animeval.h"

namespace EMBER_TEST_FILE {

namespace {

// Drives the lock-on one frame at a time and checks which opponent becomes the auto, lock or
// secondary target, then how the head turns to the auto target. Enemies stand at chosen spots
// around a player facing -y, and a scan over nearby hit volumes keeps the candidate with the
// lowest score. Targets are stored as script references, with 0 for none. The look-at tests set
// the auto target by hand and step the animator instead of the lock.
constexpr float kDegrees = 3.14159265f / 180.0f;

class PlayerLock : public PlayerUpdateUp {
 protected:
  void SetUp() override {
    PlayerUpdateUp::SetUp();
    if (HasFatalFailure()) return;
    player_ = spawnPlayer();
    ASSERT_NE(nullptr, player_);
  }
  // One frame of the lock-on with these action bits.
  void frame(uint32_t bits) {
    // The flag blocks a second toggle within a frame. Left set, it would make the next frame's
    // press go unheard.
    data(player_)->flags &= ~PLAYERFLAG_LOCK_TOGGLED;
    data(player_)->actionBits = bits;
    PLAYER_updateLockOn(player_);
  }
  bool locked() const { return (GAME_ext(player_)->gameFlags & PLAYER_GF_LOCK_MODE) != 0; }
  static void moveTo(EntityRec* e, float x, float y, float z = 0) {
    MTX& m = MODEL_getRootLink(GAME_ext(e)->model)->local;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    // The scan reads hit volumes, not the root link, so the link's world matrix and then the
    // volumes must be brought up to date, in this order. Otherwise the enemy is still found at its
    // old place.
    HX_mtxLinkUpdate(MODEL_getRootLink(GAME_ext(e)->model));
    ECOLL_updateVolumes(e);
  }
  EntityRec* autoTarget() { return ext(player_)->autoTarget ? ENTITY_fromRef(ext(player_)->autoTarget) : nullptr; }
  EntityRec* player_ = nullptr;
};

constexpr uint32_t kHeld = ACTION_PRIMARY_LOCK;
// A press carries the held bit as well as the pressed bit; later frames of the same press carry
// the held bit alone.
constexpr uint32_t kPress = ACTION_PRIMARY_LOCK | ACTION_PRIMARY_LOCK_PRESSED;

TEST_F(PlayerLock, ToggleModeNeedsANewPressToLockAgain) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -3);
  // A frame without input lets the scan choose an auto target before the press.
  frame(0);
  ASSERT_EQ(enemy, autoTarget());
  frame(kPress);
  EXPECT_TRUE(locked());
  frame(kHeld);  // the next upkeep takes the auto target as the lock target
  EXPECT_TRUE(locked());
  EXPECT_EQ(enemy->script, data(player_)->lockTarget);
  frame(kPress);  // a new press drops the lock
  EXPECT_FALSE(locked());
  EXPECT_EQ(0, data(player_)->lockTarget);
  frame(kHeld);  // held: no lock again
  EXPECT_FALSE(locked());
  frame(kPress);
  EXPECT_TRUE(locked());
}

TEST_F(PlayerLock, HoldModeLocksWhileHeldAndLeavesOnRelease) {
  spawnEnemy("enemy", 0, -3);
  data(player_)->lockMode = LOCK_MODE_HOLD;
  frame(0);
  frame(kHeld);
  EXPECT_TRUE(locked());
  frame(kHeld);
  EXPECT_TRUE(locked());
  frame(0);
  EXPECT_FALSE(locked());
}

TEST_F(PlayerLock, OnlyTheFirstToggleOfAFrameCounts) {
  spawnEnemy("enemy", 0, -3);
  frame(0);
  frame(kPress);
  ASSERT_TRUE(locked());
  // From here the calls stand for one frame: the flag is cleared once and the press bits stay set.
  // The first update drops the lock; the two after it see the same press and must not bring it
  // back.
  data(player_)->flags &= ~PLAYERFLAG_LOCK_TOGGLED;
  data(player_)->actionBits = kPress;
  PLAYER_updateLock(player_);
  EXPECT_FALSE(locked());
  PLAYER_updateLockQuiet(player_);
  PLAYER_updateLock(player_);
  EXPECT_FALSE(locked());
}

TEST_F(PlayerLock, TargetingOffDoesNothing) {
  spawnEnemy("enemy", 0, -3);
  ext(player_)->gameFlags &= ~PLAYER_GF_TARGETING;
  frame(0);
  EXPECT_EQ(nullptr, autoTarget());
}

// Candidates may be up to 1.5 above or below, the limit included, and up to 110 degrees off the
// facing unless lock mode is on. The angled cases keep a distance of 3, so only the angle differs.
TEST_F(PlayerLock, ScanLimits) {
  const struct {
    const char* what;
    float x, y, z;
    bool lockMode;
    bool found;
  } cases[] = {
      {"in front", 0, -3, 0, false, true},
      {"1.5 above", 0, -3, 1.5f, false, true},
      {"1.51 above", 0, -3, 1.51f, false, false},
      {"1.51 below", 0, -3, -1.51f, false, false},
      {"105 degrees off the facing", 3 * std::sin(105 * kDegrees), -3 * std::cos(105 * kDegrees), 0, false, true},
      {"115 degrees off the facing", 3 * std::sin(115 * kDegrees), -3 * std::cos(115 * kDegrees), 0, false, false},
      {"behind", 0, 3, 0, false, false},
      {"behind in lock mode", 0, 3, 0, true, true},
  };
  EntityRec* enemy = spawnEnemy("enemy", 0, -3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    moveTo(enemy, c.x, c.y, c.z);
    // The cases share one player, so the target and the lock mode of the previous case are reset
    // before each scan.
    ext(player_)->autoTarget = 0;
    ext(player_)->gameFlags = (ext(player_)->gameFlags & ~PLAYER_GF_LOCK_MODE) | (c.lockMode ? static_cast<uint32_t>(PLAYER_GF_LOCK_MODE) : 0u);
    // The starting best score is close to the largest float, so the first acceptable candidate
    // beats it.
    PlayerScan scan = {3.4e38f, player_, nullptr};
    ECOLL_queryNear(ext(player_)->hitVolumes, LOCK_SCAN_RADIUS, PLAYER_scorePrimary, &scan);
    EXPECT_EQ(c.found ? enemy : nullptr, scan.found);
  }
}

TEST_F(PlayerLock, ACandidateExactlyAtTheFrontLimitPasses) {
  // A limit the float geometry gives exactly: the direction (0.8, 0.6)
  // against the facing (0, -1).
  g_player.cos110 = -0.6f;
  EntityRec* enemy = spawnEnemy("enemy", 4, 3);
  PlayerScan scan = {3.4e38f, player_, nullptr};
  ECOLL_queryNear(ext(player_)->hitVolumes, LOCK_SCAN_RADIUS, PLAYER_scorePrimary, &scan);
  EXPECT_EQ(enemy, scan.found);
  // The distance is 5, giving 25/64 = 0.39. The angle part is (1 + 0.6) / (1 + 0.6) = 1, its value
  // right at the front limit, so the score is about 1.39.
  EXPECT_NEAR(25.0f / 64.0f + 1.6f / 1.6f, scan.best, 1e-5f);
}

TEST_F(PlayerLock, ExcludedPlayersAndNonCandidatesAreNeverScanned) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -3);
  EntityRec* other = spawnPlayer("other", 0, -2);
  (void)other;  // a player never scans another player
  // The first set has everything a target needs plus the exclusion; the second lacks only the
  // candidate flag. Either is enough to keep the enemy out.
  for (uint32_t flags : {PLAYER_GF_EXCLUDED | PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE,
                         static_cast<uint32_t>(PLAYER_GF_TARGETABLE)}) {
    ext(enemy)->gameFlags = flags;
    PlayerScan scan = {3.4e38f, player_, nullptr};
    ECOLL_queryNear(ext(player_)->hitVolumes, LOCK_SCAN_RADIUS, PLAYER_scorePrimary, &scan);
    EXPECT_EQ(nullptr, scan.found) << std::hex << flags;
  }
}

TEST_F(PlayerLock, MagicOneWeighsDistanceLess) {
  // Near but 60 degrees off, far but straight ahead.
  EntityRec* nearOne = spawnEnemy("near", 2 * std::sin(60 * kDegrees), -2 * std::cos(60 * kDegrees));
  EntityRec* farOne = spawnEnemy("far", 0, -6);
  // With the score checked at the front limit, the near enemy gets 4/64 + 0.5/1.34, about 0.44,
  // and the far one 36/64, about 0.56, so the near one wins until the magic changes the weights.
  frame(0);
  EXPECT_EQ(nearOne, autoTarget());
  data(player_)->activeMagic = 1;
  // Without a current target the new best is taken at once, with no switch delay.
  ext(player_)->autoTarget = 0;
  frame(0);
  EXPECT_EQ(farOne, autoTarget());
}

TEST_F(PlayerLock, AnUnlockableOpponentIsAnAutoTargetButNeverLocked) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -3);
  EntityRec* farOne = spawnEnemy("far", 0, -7);
  ext(enemy)->gameFlags &= ~PLAYER_GF_TARGETABLE;
  frame(0);
  EXPECT_EQ(farOne, autoTarget());  // the penalty puts the nearer one behind
  // Now both carry the penalty, so distance decides again: 9/64 against 49/64.
  ext(farOne)->gameFlags &= ~PLAYER_GF_TARGETABLE;
  ext(player_)->autoTarget = 0;
  frame(0);
  EXPECT_EQ(enemy, autoTarget());
  frame(kPress);
  EXPECT_FALSE(locked());
  EXPECT_EQ(0, data(player_)->lockTarget);
  EXPECT_EQ(0, PLAYER_hasLockedTarget(player_));
}

TEST_F(PlayerLock, ANewBestTakesOverAfterAQuarterSecond) {
  EntityRec* first = spawnEnemy("first", 0, -5);
  frame(0);
  ASSERT_EQ(first, autoTarget());
  // A turn of 60 degrees about z at full weight, so the switch has a visible look to hand over: it
  // becomes the previous rotation, the weight restarts at 0 and the fade timer at 1.
  ext(player_)->lookRotation = {0, 0, 0.5f, 0.8660254f};
  ext(player_)->lookWeight = 1.0f;
  EntityRec* second = spawnEnemy("second", 0, -2);
  // At 30 frames per second the new best waits 8 frames after it appears.
  for (int i = 0; i < 8; ++i) {
    frame(0);
    EXPECT_EQ(first, autoTarget()) << i;
  }
  // A quarter second is 7.5 frames at this rate, so the wait ends on a whole frame beyond it.
  frame(0);
  EXPECT_EQ(second, autoTarget());
  EXPECT_EQ(0, ext(player_)->pendingCandidate);
  EXPECT_FLOAT_EQ(0.0f, ext(player_)->lookWeight);
  EXPECT_FLOAT_EQ(1.0f, ext(player_)->lookFadeTimer);
  EXPECT_FLOAT_EQ(0.5f, ext(player_)->previousLookRotation.z);
  EXPECT_NE(0u, ext(player_)->gameFlags & PLAYER_GF_LOOKING);
}

TEST_F(PlayerLock, ACandidateThatIsNotTheBestEveryFrameStartsAgain) {
  EntityRec* first = spawnEnemy("first", 0, -5);
  frame(0);
  EntityRec* second = spawnEnemy("second", 0, -2);
  for (int i = 0; i < 5; ++i) frame(0);
  moveTo(second, 0, -7);  // the first is the best again: the wait restarts
  frame(0);
  moveTo(second, 0, -2);
  // Had the five earlier frames still counted, these seven would have been more than enough to
  // switch.
  for (int i = 0; i < 7; ++i) frame(0);
  EXPECT_EQ(first, autoTarget());
  frame(0);
  EXPECT_EQ(second, autoTarget());
}

TEST_F(PlayerLock, NoCandidateDropsTheAutoTarget) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -3);
  frame(0);
  ASSERT_EQ(enemy, autoTarget());
  // Straight behind and outside lock mode the enemy is no candidate. Losing the target has no
  // delay, unlike changing it.
  moveTo(enemy, 0, 3);
  frame(0);
  EXPECT_EQ(nullptr, autoTarget());
}

TEST_F(PlayerLock, SecondaryTargetFollowsTheStickAndTakesTheLock) {
  EntityRec* front = spawnEnemy("front", 0, -3);
  EntityRec* left = spawnEnemy("left", -3, -1);
  EntityRec* right = spawnEnemy("right", 3, -1);
  frame(0);
  ASSERT_EQ(front, autoTarget());
  frame(kPress);
  ASSERT_TRUE(locked());
  data(player_)->moveDirection = {1, 0, 0};
  frame(kHeld);
  EXPECT_EQ(right->script, data(player_)->secondaryTarget);
  data(player_)->moveDirection = {-1, 0, 0};
  frame(kHeld);
  EXPECT_EQ(left->script, data(player_)->secondaryTarget);
  // Moving the stick changes the secondary target alone; the lock stays on the front enemy until
  // the secondary lock action hands it over.
  EXPECT_EQ(front->script, data(player_)->lockTarget);
  frame(kHeld | ACTION_SECONDARY_LOCK);
  EXPECT_EQ(left->script, data(player_)->lockTarget);
  EXPECT_EQ(1, PLAYER_hasLockedTarget(player_));
}

TEST_F(PlayerLock, AGoneTargetIsDroppedAndTheLockEndsWithoutTargets) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -3);
  frame(0);
  frame(kPress);
  ASSERT_TRUE(locked());
  release(enemy);
  // Called directly, not through frame(), so the toggle flag stays set and the old press bits
  // cannot count as a new press. The stored references now lead to no entity and must be cleared.
  EXPECT_EQ(0, PLAYER_updateLock(player_));
  EXPECT_EQ(0, ext(player_)->autoTarget);
  EXPECT_EQ(0, data(player_)->lockTarget);
  EXPECT_EQ(0, PLAYER_hasLockedTarget(player_));
}

// ---- Look-at ----

class PlayerLook : public PlayerLock {
 protected:
  void SetUp() override {
    PlayerLock::SetUp();
    if (HasFatalFailure()) return;
    animator_ = ext(player_)->model->animator;
    ext(player_)->headNode = ANM_findBone(animator_, "COLL:head");
    ASSERT_GE(ext(player_)->headNode, 0);
    // The callback runs inside ANM_evaluate and gets the player as its argument, so evaluating the
    // pose is what advances the look-at.
    ANM_setBoneCallback(animator_, PLAYER_lookAtBoneCallback, player_);
  }
  // The head's forward direction (negated y) in the world after an evaluation.
  VEC3 headForward() {
    // Each call is a frame of the look-at, not a plain read: it moves lookWeight as well as
    // returning the direction.
    ANM_evaluate(animator_);
    MTX model, world;
    ANM_getBoneModelMatrix(animator_, ext(player_)->headNode, &model);
    MTX_multiply(&model, &MODEL_getRootLink(ext(player_)->model)->world, &world);
    VEC3 f = {-world.m[1][0], -world.m[1][1], -world.m[1][2]};
    const float len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    return {f.x / len, f.y / len, f.z / len};
  }
  Animator* animator_ = nullptr;
};

TEST_F(PlayerLook, TheHeadTurnsWithinItsLimitsAndFadesBack) {
  const struct {
    const char* what;
    float x, y, z;
    float pitch;  // degrees, up positive
  } cases[] = {
      {"steeply above: held at 45", 0, -2, 6, 45},
      {"steeply below: held at 55", 0, -4, -5, -55},
      {"level and to the side", -2, -2, 1, 0},
  };
  // The third case is level at z = 1, which puts the head at about that height. The first target
  // is then 5 up over 2 along, about 68 degrees, and the second 6 down over 4, about 56, both past
  // their limits.
  EntityRec* enemy = spawnEnemy("enemy", 0, -2);
  const VEC3 rest = headForward();
  EXPECT_NEAR(-1.0f, rest.y, 1e-4f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    moveTo(enemy, c.x, c.y, c.z);
    ext(player_)->autoTarget = enemy->script;
    // The looking flag is set again for each case, because the fade at the end of the previous one
    // clears it.
    ext(player_)->gameFlags |= PLAYER_GF_LOOKING | PLAYER_GF_TARGETING;
    VEC3 f = {};
    float weight = 0;
    for (int i = 0; i < 5; ++i) {
      f = headForward();
      EXPECT_GT(ext(player_)->lookWeight, weight);  // 0.2 more each frame at 30 per second
      weight = ext(player_)->lookWeight;
    }
    EXPECT_FLOAT_EQ(1.0f, weight);
    // The direction has unit length, so the arcsine of its z is the pitch.
    EXPECT_NEAR(c.pitch, std::asin(f.z) / kDegrees, 0.5f) << f.x << " " << f.y << " " << f.z;
    // Toward the target on the ground.
    const float gx = c.x, gy = c.y, gl = std::sqrt(gx * gx + gy * gy);
    const float fl = std::sqrt(f.x * f.x + f.y * f.y);
    // The cosine between the two ground directions, 1 when the head points straight at the target.
    EXPECT_NEAR(1.0f, (f.x * gx + f.y * gy) / (fl * gl), 1e-3f);

    ext(player_)->autoTarget = 0;
    for (int i = 0; i < 6; ++i) f = headForward();
    EXPECT_FLOAT_EQ(0.0f, ext(player_)->lookWeight);
    EXPECT_EQ(0u, ext(player_)->gameFlags & PLAYER_GF_LOOKING);
    // One more evaluation at weight 0 must give the rest pose back, with nothing of the look left
    // in it.
    f = headForward();
    EXPECT_NEAR(rest.x, f.x, 1e-4f);
    EXPECT_NEAR(rest.y, f.y, 1e-4f);
    EXPECT_NEAR(rest.z, f.z, 1e-4f);
  }
}

TEST_F(PlayerLook, ATargetBehindIsNotLookedAt) {
  EntityRec* enemy = spawnEnemy("enemy", 0, 3, 1);
  ext(player_)->autoTarget = enemy->script;
  ext(player_)->gameFlags |= PLAYER_GF_LOOKING | PLAYER_GF_TARGETING;
  const VEC3 f = headForward();
  // The flags and the target are set as for a normal look, so it is the position behind the player
  // that keeps the weight at 0.
  EXPECT_FLOAT_EQ(0.0f, ext(player_)->lookWeight);
  EXPECT_NEAR(-1.0f, f.y, 1e-4f);
}

TEST_F(PlayerLook, WithoutAHeadBoneTheWeightIsZero) {
  ext(player_)->headNode = -1;
  // Starting from a weight other than 0 shows that the callback writes the 0 itself.
  ext(player_)->lookWeight = 0.7f;
  ANM_evaluate(animator_);
  EXPECT_FLOAT_EQ(0.0f, ext(player_)->lookWeight);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
