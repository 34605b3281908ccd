// The waypoint route of an enemy on a written network: the node it stands on
// claimed and given back, the re-seat of a reset, the update's advance and
// re-planning, the path direction, the home run without a target, and what
// the route changes in the target re-check, the move vector and the
// decision.
#include <gtest/gtest.h>

#include "enemies/ai/move.h"
#include "enemies/ai/route.h"
#include "enemies/ai/route_fixture.h"
#include "enemies/ai/steer.h"
#include "enemies/ai/target.h"
#include "enemies/core/states.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "world/collision/pool.h"

namespace EMBER_TEST_FILE {

namespace {

class EnemyRoute : public EnemyRouteUp {
 protected:
  // An enemy with a route made where it stands.
  EntityRec* routed(const char* name, VEC3 at) {
    EntityRec* e = watcher(name, at);
    if (e) ENEMY_routeCreate(e);
    return e;
  }
  // A routed enemy that has planned its way toward a target.
  EntityRec* routedToward(VEC3 at, EntityRec* target) {
    EntityRec* e = target ? routed("e", at) : nullptr;
    if (!e) return nullptr;
    ENEMY_refSet(&block(e)->target, target);
    ENEMY_routeUpdate(e);
    return e;
  }
  static std::vector<int32_t> nodePath(EntityRec* e) {
    std::vector<int32_t> out;
    PoolList* path = block(e)->route.node.path;
    for (int32_t i = 0; path && i < path->count; ++i)
      out.push_back(*static_cast<const uint16_t*>(POOL_listGet(path, i)));
    return out;
  }
  void moveTo(EntityRec* e, VEC3 at) { ECOLL_setModelPosition(e, at); }
};

TEST_F(EnemyRoute, TheClaimedNodeIsOffForOthersAndComesBackOnReleaseAndAtDeath) {
  ASSERT_TRUE(loadNetwork(routeLine()));
  EntityRec* e = routed("e", {4.2f, 0.0f, 0.0f});
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  EXPECT_EQ(d->routeNode, 2);
  EXPECT_EQ(d->route.current, 2);
  ENEMY_routeClaim(e);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 2), 0);
  // Another search for a free node near it passes it by.
  int32_t free = -1;
  const VEC3 near2 = {4.2f, 0.0f, 0.0f};
  PATH_findNearestFreeNode(net_, &near2, &free, -1);
  EXPECT_NE(free, 2);
  // Walking on: the next claim gives node 2 back and takes node 3.
  moveTo(e, {6.1f, 0.0f, 0.0f});
  ENEMY_runFrameList();  // not queued: nothing claimed
  EXPECT_EQ(PATH_isNodeEnabled(net_, 3), 1);
  ENEMY_routeClaim(e);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 2), 1);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 3), 0);
  EXPECT_EQ(d->routeNode, 2) << "home stays where the route was made";
  ENEMY_routeRelease(e);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 3), 1);

  // The dead state gives the node back; so does freeing the enemy.
  ENEMY_routeClaim(e);
  ASSERT_EQ(PATH_isNodeEnabled(net_, 3), 0);
  ENEMY_enterState(e, ENEMY_STATE_DEAD);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 3), 1);
  EntityRec* f = routed("f", {8.0f, 0.0f, 0.0f});
  ASSERT_NE(f, nullptr);
  ENEMY_routeClaim(f);
  ASSERT_EQ(PATH_isNodeEnabled(net_, 4), 0);
  MSG_send(ET_KILL, f);
  upkeep();
  EXPECT_EQ(PATH_isNodeEnabled(net_, 4), 1);
}

TEST_F(EnemyRoute, AResetReseatsTheRouteOnTheNearestNode) {
  ASSERT_TRUE(loadNetwork(routeLine()));
  EntityRec* e = routed("e", {0.0f, 0.5f, 0.0f});
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  ASSERT_EQ(d->routeNode, 0);
  ASSERT_EQ(PATH_isNodeEnabled(net_, 0), 0);
  moveTo(e, {8.3f, 0.0f, 0.0f});
  MSG_send(GAMENT_RESET, static_cast<void*>(e));
  EXPECT_EQ(d->route.current, 4);
  EXPECT_EQ(d->routeNode, 4);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 0), 1);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 4), 0);
}

TEST_F(EnemyRoute, TheUpdateAdvancesNearTheNextNodeAndReplansFartherThanTwo) {
  ASSERT_TRUE(loadNetwork(routeLine()));
  EntityRec* e = routed("e", {0.0f, 0.0f, 0.0f});
  EntityRec* p = player({10.0f, 0.5f, 0.0f});
  ASSERT_TRUE(e && p);
  EnemyDataBlock* d = block(e);
  ENEMY_refSet(&d->target, p);
  ENEMY_routeUpdate(e);
  EXPECT_EQ(nodePath(e), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(PATH_routeNextNode(&d->route), 1);

  struct Case {
    const char* name;
    VEC3 at;
    bool claim;                  // the frame list claims the nearest node first
    int32_t next;                // the route's next node after the update
    std::vector<int32_t> path;  // the node path after it
  };
  const Case cases[] = {
      {"between node 0 and 1, not nearer node 1: stays", {1.0f, 0.0f, 0.0f}, true, 1, {0, 1, 2, 3, 4, 5}},
      {"nearer node 1: passes it", {2.6f, 0.0f, 0.0f}, false, 2, {0, 1, 2, 3, 4, 5}},
      // Node 1 is now the one the enemy holds, switched off: planned anew
      // from it, the way on is the same.
      {"passing a node that is off", {4.6f, 0.0f, 0.0f}, true, 3, {2, 3, 4, 5}},
      {"more than 2 from nodes 2 and 3: planned anew from node 4", {8.0f, 2.5f, 0.0f}, true, 5, {4, 5}},
  };
  for (const Case& c : cases) {
    moveTo(e, c.at);
    if (c.claim) ENEMY_routeClaim(e);
    ENEMY_routeUpdate(e);
    EXPECT_EQ(PATH_routeNextNode(&d->route), c.next) << c.name;
    EXPECT_EQ(nodePath(e), c.path) << c.name;
  }
}

TEST_F(EnemyRoute, ThePathDirectionPointsAtTheMeanOfTheNextTwoNodes) {
  ASSERT_TRUE(loadNetwork(routeLine()));
  EntityRec* e = routed("e", {0.0f, 1.0f, 0.0f});
  EntityRec* p = player({10.0f, 0.0f, 0.0f});
  ASSERT_TRUE(e && p);
  VEC3 way = {9, 9, 9};
  EXPECT_EQ(ENEMY_routeDirection(e, &way), 0) << "no path yet";
  ENEMY_refSet(&block(e)->target, p);
  ENEMY_routeUpdate(e);
  ASSERT_EQ(ENEMY_routeDirection(e, &way), 1);
  // Nodes 1 and 2 at x = 2 and 4: their mean (3, 0, 0) from (0, 1, 0).
  const float l = std::sqrt(10.0f);
  EXPECT_NEAR(way.x, 3.0f / l, 1e-5f);
  EXPECT_NEAR(way.y, -1.0f / l, 1e-5f);
  EXPECT_NEAR(way.z, 0.0f, 1e-6f);
  // The path move takes it as the wanted direction.
  ENEMY_followRoute(e);
  EXPECT_NEAR(block(e)->wantedDirection.x, 3.0f / l, 1e-5f);
  // On the last node but one only that node is left ahead.
  block(e)->route.node.position = 4;
  ASSERT_EQ(ENEMY_routeDirection(e, &way), 1);
  const float l5 = std::sqrt(100.0f + 1.0f);
  EXPECT_NEAR(way.x, 10.0f / l5, 1e-5f);
  block(e)->route.node.position = 5;
  EXPECT_EQ(ENEMY_routeDirection(e, &way), 0) << "at the end";
}

TEST_F(EnemyRoute, WithoutATargetTheEnemyHeadsHomeThenStandsDown) {
  ASSERT_TRUE(loadNetwork(routeLine()));
  EntityRec* e = routed("e", {0.0f, 0.0f, 0.0f});
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  // Away from home (node 0) on node 3.
  moveTo(e, {6.0f, 0.0f, 0.0f});
  ENEMY_routeClaim(e);
  d->requests = ENEMY_RQ_HUNT | ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK;
  ENEMY_routeUpdate(e);
  EXPECT_EQ(d->route.target, 0);
  EXPECT_EQ(nodePath(e), (std::vector<int32_t>{3, 2, 1, 0}));
  // Home is the route's target now: face the rest facing, drop the path.
  GAME_ext(e)->restFacing = 3.14159265f / 2.0f;
  d->wantedDirection = {0, 0, 0};
  ENEMY_routeUpdate(e);
  EXPECT_NEAR(d->wantedDirection.x, 1.0f, 1e-6f);
  EXPECT_NEAR(d->wantedDirection.y, 0.0f, 1e-6f);
  EXPECT_TRUE(nodePath(e).empty());
  EXPECT_EQ(d->requests, uint32_t{ENEMY_RQ_ATTACK});
  // Enemies that do not follow waypoints leave the route alone.
  d->activity &= ~ENEMY_ACT_WAYPOINTS;
  d->requests = ENEMY_RQ_HUNT;
  ENEMY_routeUpdate(e);
  EXPECT_EQ(d->requests, uint32_t{ENEMY_RQ_HUNT});
}

TEST_F(EnemyRoute, WithoutANetworkEveryRouteOperationDoesNothing) {
  EntityRec* e = watcher("e", {0.0f, 0.0f, 0.0f});
  EntityRec* p = player({3.0f, 0.0f, 0.0f});
  ASSERT_TRUE(e && p);
  EnemyDataBlock* d = block(e);
  ENEMY_refSet(&d->target, p);
  ENEMY_routeCreate(e);
  EXPECT_EQ(d->route.node.path, nullptr);
  EXPECT_EQ(d->routeNode, -1);
  d->requests = ENEMY_RQ_HUNT;
  d->wantedDirection = {0.0f, 1.0f, 0.0f};
  ENEMY_routeClaim(e);
  ENEMY_routeRelease(e);
  ENEMY_routeReseat(e);
  ENEMY_routeUpdate(e);
  ENEMY_followRoute(e);
  ENEMY_refSet(&d->target, nullptr);
  ENEMY_routeUpdate(e);
  VEC3 way;
  EXPECT_EQ(ENEMY_routeDirection(e, &way), 0);
  EXPECT_EQ(ENEMY_routeNextNodeUsable(e), 0);
  EXPECT_EQ(d->requests, uint32_t{ENEMY_RQ_HUNT});
  EXPECT_FLOAT_EQ(d->wantedDirection.y, 1.0f);
  ENEMY_routeFree(e);
  // A route made on a network that then goes: the same.
  ASSERT_TRUE(loadNetwork(routeLine()));
  ENEMY_routeCreate(e);
  ASSERT_NE(d->route.node.path, nullptr);
  ECOLL_setCurrentLevel(nullptr);
  ENEMY_routeClaim(e);
  ENEMY_routeUpdate(e);
  EXPECT_EQ(ENEMY_routeDirection(e, &way), 0);
  EXPECT_EQ(d->requests, uint32_t{ENEMY_RQ_HUNT});
}

TEST_F(EnemyRoute, AnEnemyFreedAfterThePathPoolsWentLeavesItsListsAlone) {
  // The game's shut-down ends the path pools before the entity lists go.
  ASSERT_TRUE(loadNetwork(routeLine()));
  EntityRec* e = routed("e", {4.0f, 0.0f, 0.0f});
  EntityRec* p = player({10.0f, 0.0f, 0.0f});
  ASSERT_TRUE(e && p);
  ENEMY_refSet(&block(e)->target, p);
  ENEMY_routeUpdate(e);
  ASSERT_FALSE(nodePath(e).empty());
  PATH_free(net_);
  net_ = nullptr;
  level_.waypoints = nullptr;
  PATH_shutdown();
  MSG_send(ET_KILL, e);
  upkeep();
  EXPECT_EQ(ENTITY_findGlobal("e"), nullptr);
  PATH_init();
}

TEST_F(EnemyRoute, ATargetOutOfRangeIsKeptWhileTheNextNodeIsUsable) {
  struct Case {
    const char* name;
    VEC3 at;          // the target's place (the enemy stands at the origin)
    bool routed;      // the route has a next node
    bool nextUsable;  // and it is usable
    bool kept;
  };
  // Visual range 10, height difference 2.
  const Case cases[] = {
      {"in range", {8, 0, 0}, false, false, true},
      {"beyond the range", {10.5f, 0, 0}, false, false, false},
      {"beyond the range, next node usable", {10.5f, 0, 0}, true, true, true},
      {"beyond the range, next node off", {10.5f, 0, 0}, true, false, false},
      {"too high", {6, 0, 2.5f}, false, false, false},
      {"too high, next node usable", {6, 0, 2.5f}, true, true, true},
  };
  ASSERT_TRUE(loadNetwork(routeLine()));
  for (const Case& c : cases) {
    EntityRec* e = routed("e", {0.0f, 0.0f, 0.0f});
    EntityRec* far = player({10.0f, 0.0f, 0.0f});
    ASSERT_TRUE(e && far);
    EnemyDataBlock* d = block(e);
    if (c.routed) {
      ENEMY_refSet(&d->target, far);
      ENEMY_routeUpdate(e);
      ASSERT_EQ(PATH_routeNextNode(&d->route), 1);
      if (!c.nextUsable) PATH_disableNode(net_, 1);
    }
    ECOLL_setModelPosition(far, c.at);
    ENEMY_refSet(&d->target, far);
    ENEMY_updateTarget(e);
    EXPECT_EQ(ENEMY_refGet(&d->target) == far, c.kept) << c.name;
    PATH_enableNode(net_, 1);
    killAll();
  }
}

TEST_F(EnemyRoute, ARouteAwayFromTheGoalSetsTheGoalBitAndTakesOver) {
  ASSERT_TRUE(loadNetwork(routeLine()));
  struct Case {
    const char* name;
    VEC3 goal;
    bool away;
  };
  // The route runs from node 2 toward node 0 (-x).
  const Case cases[] = {{"goal along the route", {-4.0f, 0.0f, 0.0f}, false},
                        {"goal behind the route", {9.0f, 0.0f, 0.0f}, true}};
  for (const Case& c : cases) {
    EntityRec* e = routedToward({4.0f, 0.0f, 0.0f}, player({0.0f, 0.0f, 0.0f}));
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    ASSERT_EQ(nodePath(e), (std::vector<int32_t>{2, 1, 0})) << c.name;
    d->goalValid = 1;
    d->goal = c.goal;
    d->groundProbes = 0;
    ENEMY_updateMove(e);
    EXPECT_EQ((d->groundProbes & ENEMY_PROBE_GOAL) != 0, c.away) << c.name;
    // Toward the goal: its pull of 2.5; away: the route's direction alone.
    EXPECT_NEAR(d->move.x, -1.0f, 1e-5f) << c.name;
    EXPECT_NEAR(d->moveLength, c.away ? 1.0f : 2.5f, 1e-5f) << c.name;
    killAll();
  }
}

TEST_F(EnemyRoute, CloseToALockedPlayerTheEnemyStillFollowsARouteLeadingAway) {
  ASSERT_TRUE(loadNetwork(routeLine()));
  struct Case {
    const char* name;
    bool playerLocked;
    bool hunts;
  };
  const Case cases[] = {{"player locked on", true, true}, {"player not locked on", false, false}};
  for (const Case& c : cases) {
    // The route leads from node 2 to node 0 (-x); the target stands at +x.
    EntityRec* e = routedToward({4.0f, 0.0f, 0.0f}, player({0.0f, 0.0f, 0.0f}));
    EntityRec* p = player({5.0f, 0.0f, 0.0f});
    ASSERT_TRUE(e && p);
    EnemyDataBlock* d = block(e);
    ASSERT_EQ(PATH_routeNextNode(&d->route), 1);
    ENEMY_refSet(&d->target, p);
    PLAYER_data(p)->lockTarget = c.playerLocked ? e->script : 0;
    // Admitted and within reach: the chase test has said "no chase" for
    // longer than its 250 ms.
    d->attackRange = 2.0f;
    d->targetDistance = 1.0f;
    d->targetDirection = {1.0f, 0.0f, 0.0f};
    d->goalValid = 1;
    d->goalDistance = 5.0f;
    d->move = {-1.0f, 0.0f, 0.0f};
    d->moveLength = 1.0f;
    d->chaseDecision = 0;
    d->chaseDecisionTime = TIME_getGameMs() - 300;
    d->requests = 0;
    ENEMY_decide(e);
    EXPECT_EQ((d->requests & ENEMY_RQ_HUNT) != 0 && !(d->requests & ENEMY_RQ_LOCK), c.hunts) << c.name;
    EXPECT_EQ((d->requests & ENEMY_RQ_LOCK) != 0, !c.hunts) << c.name;
    killAll();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
