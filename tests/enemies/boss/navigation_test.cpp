// Bosses on a written waypoint grid: one occupied node per boss, the route's
// upkeep in the brains pass, planning home, and no route work without a
// network.
#include <gtest/gtest.h>

#include "enemies/boss/boss_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class BossNavigation : public BossUp {
 protected:
  // An active, visible boss placed on the grid, its route on its nearest
  // node (the reset) and its home there.
  EntityRec* walker(const char* name, VEC3 at) {
    EntityRec* e = boss(name, at);
    if (!e) return nullptr;
    MSG_send(BOSS_ACTIVATE, e);
    MSG_send(GAMENT_RESET, e);
    ext(e)->gameFlags |= GAMEFLAG_VISIBLE;
    return e;
  }
  void moveTo(EntityRec* e, VEC3 at) { ECOLL_setModelPosition(e, at); }
};

TEST_F(BossNavigation, TwoBossesNeverOccupyOneNode) {
  ASSERT_TRUE(useNetwork(10, 10));
  EntityRec* a = walker("a", {5.0f, 5.0f, 0.0f});
  EntityRec* b = walker("b", {5.1f, 5.0f, 0.0f});
  ASSERT_TRUE(a && b);
  for (int i = 0; i < 5; ++i) {
    BOSS_action(a);
    BOSS_action(b);
    const int32_t na = occupied(a), nb = occupied(b);
    ASSERT_GE(na, 0);
    ASSERT_GE(nb, 0);
    EXPECT_NE(na, nb);
    EXPECT_FALSE(PATH_isNodeEnabled(net_, na));
    EXPECT_FALSE(PATH_isNodeEnabled(net_, nb));
  }
  // The nearest node (5, 5) is a's; b stands on another.
  EXPECT_EQ(occupied(a), 5 * 10 + 5);
  // Freeing a boss gives its node back.
  const int32_t na = occupied(a);
  MSG_send(ET_KILL, a);
  upkeep();
  EXPECT_TRUE(PATH_isNodeEnabled(net_, na));
}

TEST_F(BossNavigation, TheRouteAdvancesWithinReachAndIsStaleBeyondIt) {
  ASSERT_TRUE(useNetwork(10, 10));
  EntityRec* e = walker("b", {0.0f, 0.0f, 0.0f});
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  ASSERT_EQ(occupied(e), 0);
  // Home far along the first row: planning keeps the route's place.
  d->homeNode = 5;
  ASSERT_NE(PATH_routeTo(net_, d->route, 5), 0);
  ASSERT_EQ(PATH_routeNextNode(d->route), 1);
  moveTo(e, {1.0f, 0.0f, 0.0f});
  BOSS_brains(e);
  EXPECT_EQ(d->route->node.position, 1);
  EXPECT_EQ(d->route->flags & PATH_ROUTE_STATE, 0u);
  EXPECT_EQ(d->route->target, 5);
  // Beyond 2.0 of the route's nodes the route is stale (no home to plan).
  d->homeNode = -1;
  moveTo(e, {1.0f, 2.5f, 0.0f});
  BOSS_brains(e);
  EXPECT_EQ(d->route->flags & PATH_ROUTE_STATE, uint32_t{PATH_ROUTE_FAILED});
}

TEST_F(BossNavigation, WithoutATargetTheBossPlansHome) {
  ASSERT_TRUE(useNetwork(10, 10));
  EntityRec* e = walker("b", {5.0f, 5.0f, 0.0f});
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  const int32_t home = d->homeNode;
  ASSERT_EQ(home, 55);
  // Carried away from home: the action asks for a re-route, the brains
  // plan to the home node.
  moveTo(e, {1.0f, 1.0f, 0.0f});
  BOSS_action(e);
  BOSS_action(e);
  EXPECT_NE(occupied(e), home);
  EXPECT_NE(d->requests & BOSS_RQ_REROUTE, 0u);
  EXPECT_FLOAT_EQ(d->crossFadeRate, 0.25f);
  BOSS_brains(e);
  EXPECT_EQ(d->route->target, home);
  EXPECT_GE(PATH_routeNextNode(d->route), 0);
  VEC3 dir;
  ASSERT_TRUE(BOSS_routeDirection(e, &dir));
  // Toward (5, 5) from (1, 1).
  EXPECT_GT(dir.x + dir.y, 0.9f);
  EXPECT_GE(dir.x, 0.0f);
  EXPECT_GE(dir.y, 0.0f);
}

TEST_F(BossNavigation, WithoutANetworkNothingOfTheRouteRuns) {
  EntityRec* e = walker("b", {1.0f, 1.0f, 0.0f});
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  d->homeNode = 3;
  for (int i = 0; i < 3; ++i) frame(e);
  EXPECT_EQ(occupied(e), -1);
  EXPECT_EQ(d->route->node.path, nullptr);
  EXPECT_EQ(d->requests & BOSS_RQ_REROUTE, 0u);
  VEC3 dir;
  EXPECT_FALSE(BOSS_routeDirection(e, &dir));
  EXPECT_FALSE(BOSS_nextNodeUsable(e));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
