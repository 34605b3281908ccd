// Health and blood setters.
#include <gtest/gtest.h>

#include "game/player/update_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Each test spawns a fresh player, writes health or blood fields directly as a starting point,
// calls a PLAYER_ setter and reads the fields back. Health is held between 0 and its maximum,
// while blood is held only from above, by bloodLimit rather than bloodMax.
class PlayerHealth : public PlayerUpdateUp {
 protected:
  void SetUp() override {
    PlayerUpdateUp::SetUp();
    // A fatal assertion in the base set-up only leaves that function, so without this check the
    // spawn would run on a half-built world.
    if (HasFatalFailure()) return;
    player_ = spawnPlayer();
    ASSERT_NE(nullptr, player_);
  }
  EntityRec* player_ = nullptr;
};

TEST_F(PlayerHealth, HealthIsClampedBetweenZeroAndTheMaximum) {
  const struct {
    float start;
    bool add;
    float value;
    float want;
  } cases[] = {
      {10, false, -5, 0},   {10, false, 25, 20}, {10, false, 7, 7}, {10, true, 5, 15},
      {10, true, 15, 20},   {10, true, -15, 0},  {0, true, 0, 0},
  };
  // With the maximum at 20, adding 15 to 10 gives 25 and is cut to 20, and adding -15 gives -5 and
  // is raised to 0.
  for (const auto& c : cases) {
    ext(player_)->health = c.start;
    if (c.add)
      PLAYER_addHealth(player_, c.value);
    else
      PLAYER_setHealth(player_, c.value);
    EXPECT_FLOAT_EQ(c.want, ext(player_)->health) << c.start << (c.add ? " + " : " := ") << c.value;
  }
  ext(player_)->health = 3;
  PLAYER_fullHealth(player_);
  EXPECT_FLOAT_EQ(20.0f, ext(player_)->health);
}

TEST_F(PlayerHealth, MaximumHealthPullsHealthDown) {
  PLAYER_setMaxHealth(player_, 12.0f);
  EXPECT_FLOAT_EQ(12.0f, ext(player_)->maxHealth);
  EXPECT_FLOAT_EQ(12.0f, ext(player_)->health);
  // Raising the maximum must not heal.
  PLAYER_setMaxHealth(player_, 30.0f);
  EXPECT_FLOAT_EQ(12.0f, ext(player_)->health);
}

TEST_F(PlayerHealth, BloodSetters) {
  PlayerDataBlock* d = data(player_);
  // The limit lies below bloodMax, so a result of 6.66001 shows which of the two clamps.
  d->bloodLimit = 6.66001f;
  d->bloodMax = 10.0f;
  PLAYER_setBlood(player_, 9.0f);
  EXPECT_FLOAT_EQ(6.66001f, d->blood);
  PLAYER_setBlood(player_, -1.0f);  // no lower clamp
  EXPECT_FLOAT_EQ(-1.0f, d->blood);
  PLAYER_fullBlood(player_);
  EXPECT_FLOAT_EQ(6.66001f, d->blood);

  d->blood = 5.0f;
  PLAYER_setMaxBlood(player_, 2.0f);
  EXPECT_FLOAT_EQ(2.0f, d->blood);
  EXPECT_FLOAT_EQ(2.0f, d->bloodLimit);
  EXPECT_FLOAT_EQ(10.0f, d->bloodMax);  // the limit, not the maximum
  PLAYER_setMaxBlood(player_, 8.0f);
  EXPECT_FLOAT_EQ(2.0f, d->blood);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
