#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "game/combat/arbitration.h"
#include "game/combat/fight.h"
#include "game/fight_fixture.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/collision/wcoll.h"

namespace EMBER_TEST_FILE {

namespace {

std::map<EntityRec*, EnemyAttackInfo> g_info;
std::map<EntityRec*, std::pair<VEC3, int32_t>> g_stand;
std::vector<std::pair<int32_t, int32_t>> g_notified;

int notified(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_notified.push_back({MSG_argInt(args, 0), MSG_argInt(args, 1)});
  return 0;
}

class Arbitration : public FightUp {
 protected:
  void SetUp() override {
    FightUp::SetUp();
    if (HasFatalFailure()) return;
    g_info.clear();
    g_stand.clear();
    g_notified.clear();
    GameEnemyHooks hooks = {};
    hooks.ENEMY_getAttackInfo = [](EntityRec* e, EnemyAttackInfo* out) {
      auto it = g_info.find(e);
      if (it == g_info.end()) return 0;
      *out = it->second;
      return 1;
    };
    hooks.ENEMY_setStandPoint = [](EntityRec* e, const VEC3* p, int32_t valid) { g_stand[e] = {*p, valid}; };
    GAME_setEnemyHooks(&hooks);
    IV_mainState.segmentChanging = 0;
    IV_globals.levelCollision[0] = nullptr;
    FIGHT_choreInit();
    MSG_addHandler(notified, FIGHT_ATTACKER_COUNT_NOTIFY, 0);
    hero = player(true, 0, 0);
    d = PLAYER_data(hero);
  }
  void TearDown() override {
    MSG_removeHandler(notified, FIGHT_ATTACKER_COUNT_NOTIFY);
    FIGHT_choreShutdown();
    IV_globals.levelCollision[0] = nullptr;
    IV_mainState.segmentChanging = 0;
    for (WcollMesh* m : meshes_) WCOLL_free(m);
    FightUp::TearDown();
  }

  // An enemy at (x, y) with its attack values.
  EntityRec* attacker(float x, float y, float weight, float halfWidth = 0, float waitHalfWidth = 0,
                      float distance = 2.0f, float waitDistance = 6.0f) {
    EntityRec* e = fighter(kEnemy, true, x, y);
    g_info[e] = EnemyAttackInfo{weight, distance, halfWidth, waitDistance, waitHalfWidth};
    return e;
  }
  void request(EntityRec* e) { MSG_send(FIGHT_ATTACK_REQUEST, e, hero); }
  void arbitrate() {
    msg_deliverQueued();  // the requests
    FIGHT_updateAttackers(hero);
    msg_deliverQueued();  // the notification
  }
  static bool refused(EntityRec* e) { return GAME_ext(e)->gameFlags & FIGHT_GAMEFLAG_REFUSED; }
  // The bearing of the stand point from the origin, degrees.
  static float standBearing(EntityRec* e) {
    const VEC3 p = g_stand.at(e).first;
    const float a = std::atan2(-p.x, -p.y) * 180.0f / 3.14159265f;
    return a < 0 ? a + 360.0f : a;
  }

  WcollMesh* gridMesh(int32_t size) {
    EXPECT_EQ(TOOLS_writeFile("level.wcd", WCD_build(WCD_gridMesh(size, size, 1.0f))), 1);
    WcollMesh* m = WCOLL_load("level");
    if (m) meshes_.push_back(m);
    return m;
  }

  EntityRec* hero = nullptr;
  PlayerDataBlock* d = nullptr;
  std::vector<WcollMesh*> meshes_;
};

TEST_F(Arbitration, RequestsAreListedOnceUpToSixtyFour) {
  std::vector<EntityRec*> foes;
  for (int i = 0; i < 65; ++i) foes.push_back(attacker(10, 0, 0.0f));
  for (EntityRec* e : foes) request(e);
  request(foes[0]);  // repeated
  msg_deliverQueued();
  EXPECT_EQ(d->attackRequestCount, 64);
  for (int i = 0; i < 64; ++i) EXPECT_NE(d->attackRequests[i], foes[64 - i]) << "the 65th was not listed";

  // Nothing is accepted while refusing, during a segment change, or by a
  // target without a data block.
  d->attackRequestCount = 0;
  d->flags |= PLAYERFLAG_REFUSE_ATTACKS;
  request(foes[0]);
  msg_deliverQueued();
  EXPECT_EQ(d->attackRequestCount, 0);
  d->flags &= ~PLAYERFLAG_REFUSE_ATTACKS;
  IV_mainState.segmentChanging = 1;
  request(foes[0]);
  msg_deliverQueued();
  EXPECT_EQ(d->attackRequestCount, 0);
  IV_mainState.segmentChanging = 0;
  MSG_send(FIGHT_ATTACK_REQUEST, foes[0], foes[1]);
  msg_deliverQueued();
  request(foes[0]);
  msg_deliverQueued();
  EXPECT_EQ(d->attackRequestCount, 1);
}

TEST_F(Arbitration, GrantsFollowTheWeightBudgetAndTheCircle) {
  struct Case {
    const char* title;
    float maxWeight;
    float weight;
    float halfWidth;
    bool thirdGranted;
  };
  const Case cases[] = {
      {"three of 0.5 within 1.01", 1.01f, 0.5f, 10.0f, false},
      {"three of 0.3 within 1.01", 1.01f, 0.3f, 10.0f, true},
      {"three half-widths of 120", 10.0f, 0.1f, 120.0f, false},
      {"three half-widths of 119", 10.0f, 0.1f, 119.0f, true},
      {"no half-width counts 120", 10.0f, 0.1f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    g_notified.clear();
    d->maxAttackWeight = c.maxWeight;
    EntityRec* a[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = attacker(5.0f, static_cast<float>(i), c.weight, c.halfWidth);
      request(a[i]);
    }
    arbitrate();
    // The first two asked last: copies of a message arrive last sent first.
    EXPECT_FALSE(refused(a[2]));
    EXPECT_FALSE(refused(a[1]));
    EXPECT_EQ(refused(a[0]), !c.thirdGranted);
    ASSERT_EQ(g_notified.size(), 1u);
    EXPECT_EQ(g_notified[0], std::make_pair(c.thirdGranted ? 3 : 2, c.thirdGranted ? 0 : 1));
    EXPECT_EQ(d->attackRequestCount, 0);
  }
}

TEST_F(Arbitration, TheLockTargetRanksFirstThenTheSecondaryTarget) {
  d->maxAttackWeight = 0.65f;
  EntityRec* heavy = attacker(5, 0, 0.6f, 10);
  EntityRec* secondary = attacker(0, 5, 0.3f, 10);
  EntityRec* locked = attacker(-5, 0, 0.3f, 10);
  d->lockTarget = locked->script;
  d->secondaryTarget = secondary->script;
  request(locked);
  request(secondary);
  request(heavy);  // arrives first
  arbitrate();
  EXPECT_FALSE(refused(locked));
  EXPECT_FALSE(refused(secondary));
  EXPECT_TRUE(refused(heavy));
  // Without the targets the heaviest goes first.
  d->lockTarget = d->secondaryTarget = 0;
  request(locked);
  request(secondary);
  request(heavy);
  arbitrate();
  EXPECT_FALSE(refused(heavy));
}

TEST_F(Arbitration, StandPointsSpreadAroundThePlayer) {
  d->maxAttackWeight = 1.0f;
  // Two granted attackers due east (bearing 270) with half-width 45: the
  // second moves to the start of the first one's arc. Two refused ones due
  // north (bearing 180) with no waiting half-width take 30.
  EntityRec* east1 = attacker(4, 0, 0.5f, 45, 0, 2.0f);
  EntityRec* east2 = attacker(6, 0, 0.5f, 45, 0, 2.0f);
  EntityRec* north1 = attacker(0, 4, 0.5f, 45, 0, 2.0f, 6.0f);
  EntityRec* north2 = attacker(0, 6, 0.5f, 45, 0, 2.0f, 6.0f);
  for (EntityRec* e : {north2, north1, east2, east1}) request(e);  // east1 first
  arbitrate();
  ASSERT_EQ(g_stand.size(), 4u);
  EXPECT_NEAR(standBearing(east1), 270.0f, 1e-3f);
  EXPECT_NEAR(standBearing(east2), 225.0f, 1e-3f);
  EXPECT_NEAR(standBearing(north1), 180.0f, 1e-3f);
  EXPECT_NEAR(standBearing(north2), 150.0f, 1e-3f);
  const VEC3 p = g_stand.at(east1).first;
  EXPECT_NEAR(p.x, 2.0f, 1e-4f);  // the attack distance
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
  const VEC3 q = g_stand.at(north2).first;
  EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y), 6.0f, 1e-4f);  // the waiting distance
  EXPECT_EQ(g_stand.at(east2).second, 1);  // no level mesh: valid as placed
}

TEST_F(Arbitration, FittingAngles) {
  FightArcList arcs = {};
  float placed[4] = {};
  placed[0] = FIGHT_fitAngle(&arcs, placed, 0, 0.0f, 5.0f);
  ASSERT_EQ(arcs.count, 1);
  EXPECT_FLOAT_EQ(arcs.arcs[0].start, 355.0f);
  EXPECT_FLOAT_EQ(arcs.arcs[0].end, 5.0f);
  // Inside the arc, its nearest edge (5) lies within 8 of the placed 0: the
  // middle of the largest gap (the whole circle from 0) is taken.
  placed[1] = FIGHT_fitAngle(&arcs, placed, 1, 2.0f, 5.0f);
  EXPECT_FLOAT_EQ(placed[1], 180.0f);
  EXPECT_EQ(arcs.count, 2);
  // Between 0 and 180 the larger gap is the one across 360: middle 270.
  placed[2] = FIGHT_fitAngle(&arcs, placed, 2, 178.0f, 5.0f);
  EXPECT_FLOAT_EQ(placed[2], 270.0f);
  // An arc overlapping the first takes over its start; the arc at 180 lies
  // inside it and goes.
  placed[3] = FIGHT_fitAngle(&arcs, placed, 3, 100.0f, 95.0f);
  EXPECT_FLOAT_EQ(placed[3], 100.0f);
  ASSERT_EQ(arcs.count, 2);
  EXPECT_FLOAT_EQ(arcs.arcs[0].start, 265.0f);
  EXPECT_FLOAT_EQ(arcs.arcs[1].start, 355.0f);
  EXPECT_FLOAT_EQ(arcs.arcs[1].end, 195.0f);
  // An arc covering the whole circle leaves a single arc.
  FightArcList whole = {};
  FIGHT_fitAngle(&whole, placed, 0, 0.0f, 170.0f);
  FIGHT_fitAngle(&whole, placed, 0, 180.0f, 20.0f);
  ASSERT_EQ(whole.count, 1);
  EXPECT_NEAR(whole.arcs[0].end, whole.arcs[0].start - 0.0001f, 1e-3f);
}

TEST_F(Arbitration, StandPointsAreKeptInsideTheLevelMesh) {
  WcollMesh* mesh = gridMesh(4);
  ASSERT_NE(mesh, nullptr);
  WorldCollideState state;
  std::memset(&state, 0, sizeof state);
  const VEC3 centre = {2.0f, 2.0f, 0.0f};
  ASSERT_EQ(WCOLL_fullSearch(mesh, &centre, &state), 1);
  // Beyond the wall at x = 4: mirrored back to x = 3.
  VEC3 p = {5.0f, 2.5f, 0.0f};
  EXPECT_EQ(FIGHT_keepInside(mesh, &state, &p), 1);
  EXPECT_NEAR(p.x, 3.0f, 1e-4f);
  EXPECT_NEAR(p.y, 2.5f, 1e-4f);
  // Beyond a corner: mirrored across both walls.
  p = {5.0f, -0.5f, 0.0f};
  EXPECT_EQ(FIGHT_keepInside(mesh, &state, &p), 1);
  EXPECT_NEAR(p.x, 3.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.5f, 1e-4f);
  // Far beyond: still outside after 16 mirrorings, left as it was.
  p = {100.0f, 2.5f, 0.0f};
  EXPECT_EQ(FIGHT_keepInside(mesh, &state, &p), 0);
  EXPECT_EQ(p.x, 100.0f);
  // The player's own state is not moved by the walks.
  EXPECT_NEAR(state.located.x, 2.0f, 1e-4f);

  // Through the arbitration: the player's face on the level's mesh.
  IV_globals.levelCollision[0] = mesh;
  GAME_ext(hero)->worldCollide = &state;
  moveTo(hero, 2.0f, 2.0f);
  EntityRec* foe = attacker(3.5f, 2.0f, 0.5f, 10, 0, 3.0f);
  request(foe);
  arbitrate();
  GAME_ext(hero)->worldCollide = nullptr;
  ASSERT_EQ(g_stand.count(foe), 1u);
  EXPECT_EQ(g_stand.at(foe).second, 1);
  EXPECT_NEAR(g_stand.at(foe).first.x, 3.0f, 1e-4f);
}

TEST_F(Arbitration, GoneAndExcludedRequestersAreSkipped) {
  d->maxAttackWeight = 1.0f;
  EntityRec* gone = attacker(5, 0, 0.5f, 10);
  EntityRec* excluded = attacker(0, 5, 0.5f, 10);
  EntityRec* kept = attacker(-5, 0, 0.5f, 10);
  GAME_ext(excluded)->gameFlags |= FIGHT_GAMEFLAG_EXCLUDED;
  for (EntityRec* e : {gone, excluded, kept}) request(e);
  msg_deliverQueued();
  // Released and its record taken by a new enemy before the arbitration.
  release(gone);
  EntityRec* fresh = reuse(gone, kEnemy);
  ASSERT_EQ(fresh, gone);
  g_info[fresh] = EnemyAttackInfo{0.5f, 2, 10, 6, 0};
  FIGHT_updateAttackers(hero);
  msg_deliverQueued();
  EXPECT_EQ(g_stand.count(fresh), 0u);
  EXPECT_EQ(g_stand.count(excluded), 0u);
  EXPECT_EQ(g_stand.count(kept), 1u);
  ASSERT_EQ(g_notified.size(), 1u);
  EXPECT_EQ(g_notified[0], std::make_pair(1, 0));
  // An emptied list notifies (0, 0).
  request(kept);
  msg_deliverQueued();
  d->flags |= PLAYERFLAG_ATTACKERS_RESET;
  FIGHT_updateAttackers(hero);
  msg_deliverQueued();
  EXPECT_FALSE(d->flags & PLAYERFLAG_ATTACKERS_RESET);
  EXPECT_EQ(d->attackRequestCount, 0);
  EXPECT_EQ(g_notified.back(), std::make_pair(0, 0));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
