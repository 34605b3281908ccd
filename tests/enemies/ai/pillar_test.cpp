// End to end: an enemy behind a pillar finds its way round it over the
// waypoint network to a standing player, asks for its attack, and the
// player's arbitration grants it and gives it its stand point. The enemy
// runs its whole think, brains and frame list; its legs are the test's: it
// steps 0.1 (3 units a second) along its wanted direction each frame it
// moves, unless the step would leave the floor.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/ai/probes.h"
#include "enemies/ai/route.h"
#include "enemies/ai/route_fixture.h"
#include "game/combat/arbitration.h"
#include "game/player/player.h"
#include "platform/clock.h"
#include "wcd_writer.h"
#include "world/collision/wcoll.h"

namespace EMBER_TEST_FILE {

namespace {

// The floor: 20 x 12 squares of 1 from the origin; the pillar takes the
// squares of x 8..12, y 5..7 out of it.
const float kPillarX0 = 8.0f, kPillarX1 = 12.0f, kPillarY0 = 5.0f, kPillarY1 = 7.0f;
const float kPillarStep = 0.1f;

class EnemyPillar : public EnemyRouteUp {
 protected:
  void SetUp() override {
    EnemyRouteUp::SetUp();
    if (HasFatalFailure()) return;
    // Every step the real one: the AI's among them.
    ENEMY_resetSteps();
    // The player's side takes the requests.
    if (!MSG_find(FIGHT_ATTACK_REQUEST)) {
      FIGHT_choreInit();
      choreStarted_ = true;
    } else {
      MSG_addHandler(FIGHT_attackRequestHandler, FIGHT_ATTACK_REQUEST, 0);
    }
  }
  void TearDown() override {
    killAll();
    if (choreStarted_)
      FIGHT_choreShutdown();
    else
      MSG_removeHandler(FIGHT_attackRequestHandler, FIGHT_ATTACK_REQUEST);
    level_.mesh = nullptr;
    if (mesh_) WCOLL_free(mesh_);
    mesh_ = nullptr;
    EnemyRouteUp::TearDown();
  }

  static bool inPillar(float x, float y) { return x > kPillarX0 && x < kPillarX1 && y > kPillarY0 && y < kPillarY1; }

  bool writeFloor() {
    WcdMesh m = WCD_gridMesh(20, 12, 1.0f);
    for (int32_t j = 11; j >= 0; --j)
      for (int32_t i = 19; i >= 0; --i)
        if (inPillar(i + 0.5f, j + 0.5f)) m.triangles.erase(m.triangles.begin() + 2 * (i + j * 20), m.triangles.begin() + 2 * (i + j * 20) + 2);
    if (TOOLS_writeFile(path("pillar.wcd").c_str(), WCD_build(m)) != 1) return false;
    mesh_ = WCOLL_load(path("pillar").c_str());
    level_.mesh = mesh_;
    return mesh_ != nullptr;
  }

  // Nodes 1 apart over the floor but not on or in the pillar, each linked to
  // its four neighbours.
  static WndNetwork floorNetwork() {
    WndNetwork w;
    int32_t index[21][13];
    for (int32_t y = 0; y <= 12; ++y) {
      for (int32_t x = 0; x <= 20; ++x) {
        index[x][y] = -1;
        if (x >= kPillarX0 && x <= kPillarX1 && y >= kPillarY0 && y <= kPillarY1) continue;
        index[x][y] = static_cast<int32_t>(w.nodes.size());
        WndRecord r;
        r.x = static_cast<float>(x);
        r.y = static_cast<float>(y);
        w.nodes.push_back(r);
      }
    }
    for (int32_t y = 0; y <= 12; ++y) {
      for (int32_t x = 0; x <= 20; ++x) {
        if (index[x][y] < 0) continue;
        const int32_t n[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& to : n)
          if (to[0] >= 0 && to[0] <= 20 && to[1] >= 0 && to[1] <= 12 && index[to[0]][to[1]] >= 0)
            w.nodes[index[x][y]].links.push_back({static_cast<uint16_t>(index[to[0]][to[1]]), 1.0f});
      }
    }
    WND_deriveRegions(&w);
    WND_buildGrid(&w, 4.0f);
    return w;
  }

  // One step of the legs; false when it would leave the floor.
  bool step(EntityRec* e) {
    EnemyDataBlock* d = block(e);
    const VEC3 at = ECOLL_modelPosition(e);
    float dx = d->wantedDirection.x, dy = d->wantedDirection.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    if (!(l > 1e-6f)) return true;
    const VEC3 next = {at.x + dx / l * kPillarStep, at.y + dy / l * kPillarStep, at.z};
    WcollWalkResult walk = {};
    WorldCollideState* state = ext(e)->worldCollide;
    if (WCOLL_locateCached(mesh_, state, &walk, &next) == WCOLL_BLOCKED) return false;
    WCOLL_locate(mesh_, state, &walk, &next);
    ECOLL_setModelPosition(e, next);
    enlist(e);
    return true;
  }

  WcollMesh* mesh_ = nullptr;
  bool choreStarted_ = false;
};

TEST_F(EnemyPillar, AnEnemyBehindAPillarReachesThePlayerOverTheNetworkAndIsGrantedItsAttack) {
  ASSERT_TRUE(writeFloor());
  ASSERT_TRUE(loadNetwork(floorNetwork()));
  const VEC3 start = {10.0f, 2.0f, 0.0f};
  EntityRec* e = watcher("e", start);
  EntityRec* p = player({10.0f, 10.0f, 0.0f});
  ASSERT_TRUE(e && p);
  ext(e)->audioRange = 10.0f;
  WorldCollideState* state = ext(e)->worldCollide;
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(WCOLL_fullSearch(mesh_, &start, state), 1);
  state->mesh = mesh_;
  ENEMY_routeCreate(e);
  EnemyDataBlock* d = block(e);
  ASSERT_NE(d->route.node.path, nullptr);
  PlayerDataBlock* pd = PLAYER_data(p);
  ASSERT_NE(pd, nullptr);

  int32_t reachedAt = -1, requestedAt = -1;
  int32_t blockedSteps = 0;
  VEC3 stand = {};
  for (int32_t frame = 0; frame < 300 && requestedAt < 0; ++frame) {
    ENEMY_frameBegin();
    ENEMY_probeGround(e);
    ENEMY_think(e);
    ENEMY_brains(e);
    ENEMY_runFrameList();
    msg_deliverQueued();  // the frame sync hands the requests over
    if ((d->requests & ENEMY_RQ_HUNT) && !(d->requests & ENEMY_RQ_ATTACK) && !step(e)) ++blockedSteps;
    const VEC3 at = ECOLL_modelPosition(e);
    ASSERT_FALSE(inPillar(at.x, at.y)) << "frame " << frame;
    const float dx = at.x - 10.0f, dy = at.y - 10.0f;
    const bool inRange = std::sqrt(dx * dx + dy * dy) <= d->attackRange + 0.5f;
    if (inRange && reachedAt < 0) reachedAt = frame;
    // The arbitration of the player's update.
    const bool asked = pd->attackRequestCount > 0;
    FIGHT_updateAttackers(p);
    if (reachedAt >= 0 && asked && d->goalValid && !(ext(e)->gameFlags & FIGHT_GAMEFLAG_REFUSED)) {
      requestedAt = frame;
      stand = d->goal;
    }
    PF_clockAdvance(33);
  }
  ASSERT_GE(reachedAt, 0) << "not within attack range in 10 s; blocked steps " << blockedSteps;
  ASSERT_GE(requestedAt, 0);
  EXPECT_LT(reachedAt, 300);
  // The stand point lies at the attack distance from the player, on the
  // enemy's side of it.
  const float sx = stand.x - 10.0f, sy = stand.y - 10.0f;
  EXPECT_NEAR(std::sqrt(sx * sx + sy * sy), d->attackRange, 1e-3f);
  // The way led round the pillar, not through it.
  const VEC3 at = ECOLL_modelPosition(e);
  EXPECT_GT(at.y, kPillarY1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
