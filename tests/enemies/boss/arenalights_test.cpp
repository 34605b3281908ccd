// The arena lights on written entities (beams, debris and stand-in umbras
// whose trigger shape, placement and flag word come from fakes of the level
// record) and a fixture waypoint grid: switching, fading, marks, creation
// failures, node closing, follow sets and the beams' own serials.
#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <string>

#include "enemies/boss/arenalights.h"
#include "enemies/boss/boss_fixture.h"
#include "game/combat/fight.h"
#include "render/resources/light.h"
#include "render/resources/model.h"
#include "world/anim/animator.h"
#include "world/collision/shapeset.h"
#include "world/collision/pool.h"
#include "world/path/nodes.h"
#include "world/path/search.h"

namespace EMBER_TEST_FILE {

namespace {

struct AlUmbra {
  CollShape shape;
  HX_MTXLINK link;
  uint32_t flags;
  int32_t boundsRefreshed;
};
std::map<EntityRec*, AlUmbra>* g_alUmbras = nullptr;

AlUmbra* alUmbraOf(EntityRec* e) {
  auto it = g_alUmbras ? g_alUmbras->find(e) : std::map<EntityRec*, AlUmbra>::iterator();
  return g_alUmbras && it != g_alUmbras->end() ? &it->second : nullptr;
}

class BossArenaLights : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    if (HasFatalFailure()) return;
    g_alUmbras = &umbras_;
    savedLevel_ = g_gameHooks.level;
    GameLevelHooks level = g_gameHooks.level;
    level.TRIGGER_shape = [](EntityRec* e) -> CollShape* {
      AlUmbra* u = alUmbraOf(e);
      return u ? &u->shape : nullptr;
    };
    level.TRIGGER_link = [](EntityRec* e) -> HX_MTXLINK* {
      AlUmbra* u = alUmbraOf(e);
      return u ? &u->link : nullptr;
    };
    level.HELPER_flagsWord = [](EntityRec* e) -> uint32_t* {
      AlUmbra* u = alUmbraOf(e);
      return u ? &u->flags : nullptr;
    };
    level.TRIGGER_updateBounds = [](EntityRec* e) {
      if (AlUmbra* u = alUmbraOf(e)) {
        HX_mtxLinkUpdate(&u->link);
        u->boundsRefreshed++;
      }
    };
    GAME_setLevelHooks(&level);
  }
  void TearDown() override {
    if (set_) BOSS_lightsFree(set_);
    set_ = nullptr;
    g_gameHooks.level = savedLevel_;
    g_alUmbras = nullptr;
    BossUp::TearDown();
  }

  // Light n: its beam (and debris) at (x, 0, 0), its umbra a circle of the
  // radius there, lit when asked.
  void place(int32_t n, float x, float radius, bool debris = false, bool lit = true) {
    const std::string id = std::to_string(n);
    ASSERT_NE(boss(("beam" + id).c_str(), {x, 0, 0}), nullptr);
    if (debris) {
      ASSERT_NE(boss(("debris" + id).c_str(), {x, 0, 0}), nullptr);
    }
    EntityRec* u = boss(("umbra" + id).c_str(), {x, 0, 0});
    ASSERT_NE(u, nullptr);
    AlUmbra& a = umbras_[u];
    a = AlUmbra();
    COLL_volumeInit(&a.shape.volume, COLL_SPHERE);
    a.shape.volume.dims.x = radius;
    HX_mtxLinkInit(&a.link);
    a.link.local.m[3][0] = x;
    HX_mtxLinkUpdate(&a.link);
    a.flags = lit ? static_cast<uint32_t>(BOSS_UMBRA_LIT) : 0u;
  }
  AlUmbra& umbra(int32_t n) { return umbras_[ENTITY_findGlobal(("umbra" + std::to_string(n)).c_str())]; }
  EntityRec* beam(int32_t n) { return ENTITY_findGlobal(("beam" + std::to_string(n)).c_str()); }
  static float width(EntityRec* b) { return ext(b)->model->animator->scale.y; }
  static float projector(const HX_LIGHT* l) { return 1.0f / l->projection.m[0][0]; }
  static bool lit(const AlUmbra& u) { return (u.flags & BOSS_UMBRA_LIT) != 0; }
  // Closed nodes of the grid within the circle about (x, 1).
  int32_t closedWithin(float x, float r) {
    int32_t n = 0;
    for (int32_t i = 0; i < net_->nodeCount; ++i) {
      const VEC3& p = net_->nodes[i].pos;
      if ((p.x - x) * (p.x - x) + (p.y - 1.0f) * (p.y - 1.0f) <= r * r && !PATH_isNodeEnabled(net_, i)) ++n;
    }
    return n;
  }

  // The nodes of a flat search along the grid's middle row, from x = 0 to
  // x = 9; empty when it finds no way.
  std::vector<int32_t> searchAcross() {
    PathSearch search = {0.5f, -1, POOL_listCreate(g_pathPools.listRecords, g_pathPools.listNodes, 2),
                         POOL_listCreate(g_pathPools.listRecords, g_pathPools.listNodes, 2)};
    std::vector<int32_t> out;
    int32_t start = -1, target = -1;
    for (int32_t i = 0; i < net_->nodeCount; ++i) {
      const VEC3& p = net_->nodes[i].pos;
      if (p.y == 1.0f && p.x == 0.0f) start = i;
      if (p.y == 1.0f && p.x == 9.0f) target = i;
    }
    if (PATH_search(net_->nodes, net_->nodeCount, nullptr, &search, target, start, 0.5f) >= 0.0f)
      for (int32_t i = 0; i < search.path->count; ++i)
        out.push_back(*static_cast<uint16_t*>(POOL_listGet(search.path, i)));
    POOL_listDestroy(search.open);
    POOL_listDestroy(search.path);
    return out;
  }
  bool throughCircle(const std::vector<int32_t>& path, float x, float r) {
    for (int32_t n : path) {
      const VEC3& p = net_->nodes[n].pos;
      if ((p.x - x) * (p.x - x) + (p.y - 1.0f) * (p.y - 1.0f) <= r * r) return true;
    }
    return false;
  }

  std::map<EntityRec*, AlUmbra> umbras_;
  GameLevelHooks savedLevel_;
  ArenaLightSet* set_ = nullptr;
};

TEST_F(BossArenaLights, SwitchingOnTwiceChangesNothingAndALitUmbraRefuses) {
  place(1, 2.0f, 1.0f, true, true);
  place(2, 6.0f, 1.0f);
  set_ = BOSS_lightsCreate(2, 1);
  ASSERT_NE(set_, nullptr);
  // Creation clears every lit flag, zeroes the beams and installs the updates.
  EXPECT_FALSE(lit(umbra(1)));
  EXPECT_FLOAT_EQ(width(beam(1)), 0.0f);
  EXPECT_EQ(ext(beam(1))->brains, BOSS_lightBeamUpdate);
  EXPECT_EQ(ext(ENTITY_findGlobal("debris1"))->brains, BOSS_lightDebrisUpdate);
  ASSERT_NE(set_->lights[0].spot, nullptr);
  EXPECT_FALSE(HX_lightIsOn(set_->lights[0].spot));
  EXPECT_FLOAT_EQ(set_->lights[0].spot->link.world.m[3][2], 10.0f);
  EXPECT_FLOAT_EQ(set_->lights[0].growStep, 0.04f);

  ext(ENTITY_findGlobal("debris1"))->gameFlags |= GAMEFLAG_ANIM_PAUSED;
  EXPECT_EQ(BOSS_lightOn(set_, 0, 0.5f, 0.25f), 1);
  EXPECT_TRUE(lit(umbra(1)));
  EXPECT_TRUE(HX_lightIsOn(set_->lights[0].spot));
  EXPECT_FALSE(ext(ENTITY_findGlobal("debris1"))->gameFlags & GAMEFLAG_ANIM_PAUSED);
  // Again: still 1, the margins stay the first call's.
  EXPECT_EQ(BOSS_lightOn(set_, 0, 9.0f, 9.0f), 1);
  EXPECT_FLOAT_EQ(set_->lights[0].nodeMargin, 0.5f);
  EXPECT_FLOAT_EQ(set_->lights[0].beamMargin, 0.25f);

  // A mark lights the umbra without the spot light; switching on then refuses.
  EXPECT_EQ(BOSS_lightMark(set_, 1), 1);
  EXPECT_TRUE(lit(umbra(2)));
  EXPECT_EQ(set_->lights[1].on, 1);
  EXPECT_FALSE(HX_lightIsOn(set_->lights[1].spot));
  EXPECT_EQ(BOSS_lightOn(set_, 1, 0.0f, 0.0f), 0);
  EXPECT_EQ(BOSS_lightMark(set_, 1), 0);
  EXPECT_EQ(BOSS_lightClear(set_, 1), 1);
  EXPECT_FALSE(lit(umbra(2)));
  EXPECT_EQ(set_->lights[1].on, 0);

  // Bad sets and indices answer 0.
  for (int32_t i : {-1, 2}) {
    EXPECT_EQ(BOSS_lightOn(set_, i, 0, 0), 0);
    EXPECT_EQ(BOSS_lightFade(set_, i), 0);
    EXPECT_EQ(BOSS_lightOffNow(set_, i), 0);
    EXPECT_EQ(BOSS_lightClear(set_, i), 0);
    EXPECT_EQ(BOSS_lightMark(set_, i), 0);
    EXPECT_EQ(BOSS_lightFollow(beam(1), set_, i), 0);
  }
  EXPECT_EQ(BOSS_lightOn(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(BOSS_lightFade(nullptr, 0), 0);
}

TEST_F(BossArenaLights, AfterAFadeTheBeamLosesATenthAFrameAndTheSpotGoesOffAtTheMinimum) {
  place(1, 2.0f, 0.2f, false, false);
  set_ = BOSS_lightsCreate(1, 0);
  ASSERT_NE(set_, nullptr);
  EntityRec* b = beam(1);
  ASSERT_EQ(BOSS_lightOn(set_, 0, 0.0f, 0.05f), 1);
  // Growing by 0.04 a frame to the radius and margin (0.25).
  for (int i = 0; i < 7; ++i) BOSS_lightBeamUpdate(b);
  EXPECT_NEAR(width(b), 0.28f, 1e-5f);
  EXPECT_NEAR(projector(set_->lights[0].spot), 0.56f, 1e-4f);
  EXPECT_EQ(BOSS_lightFade(set_, 0), 1);
  EXPECT_FALSE(lit(umbra(1)));
  EXPECT_EQ(BOSS_lightFade(set_, 0), 1);  // off already
  const float expected[] = {0.18f, 0.08f};
  for (float w : expected) {
    BOSS_lightBeamUpdate(b);
    EXPECT_NEAR(width(b), w, 1e-5f);
    EXPECT_TRUE(HX_lightIsOn(set_->lights[0].spot));
  }
  BOSS_lightBeamUpdate(b);
  EXPECT_FLOAT_EQ(width(b), BOSS_LIGHT_MIN_WIDTH);
  EXPECT_FALSE(HX_lightIsOn(set_->lights[0].spot));
  // With the spot light off the update does nothing more.
  BOSS_lightBeamUpdate(b);
  EXPECT_FLOAT_EQ(width(b), BOSS_LIGHT_MIN_WIDTH);

  // Off now: the beam is gone at once, the step stays.
  ASSERT_EQ(BOSS_lightOn(set_, 0, 0.0f, 0.05f), 1);
  BOSS_lightBeamUpdate(b);
  EXPECT_EQ(BOSS_lightOffNow(set_, 0), 1);
  EXPECT_FLOAT_EQ(width(b), 0.0f);
  EXPECT_FLOAT_EQ(set_->lights[0].growStep, 0.1f);
  EXPECT_NEAR(projector(set_->lights[0].spot), BOSS_LIGHT_MIN_WIDTH, 1e-12f);
}

TEST_F(BossArenaLights, AMissingBeamFailsTheWholeSet) {
  place(1, 2.0f, 1.0f);
  place(2, 6.0f, 1.0f);
  EXPECT_EQ(BOSS_lightsCreate(3, 0), nullptr);
  EXPECT_EQ(BOSS_followLightsCreate(3), nullptr);
  // The beams made so far got their own brains and data back.
  EXPECT_EQ(ext(beam(1))->brains, BOSS_brains);
  EXPECT_EQ(ext(beam(2))->classData, static_cast<void*>(BOSS_data(beam(2))));
  EXPECT_NE(BOSS_data(beam(1)), nullptr);
  EXPECT_EQ(BOSS_lightsCreate(0, 0), nullptr);
}

TEST_F(BossArenaLights, NodesUnderALitCircleCloseEveryFrameAndOpenAfterTheFade) {
  ASSERT_TRUE(useNetwork(10, 5));
  place(1, 5.0f, 1.0f, false, false);
  // The umbra sits on the middle row of the search below.
  umbra(1).link.local.m[3][1] = 1.0f;
  HX_mtxLinkUpdate(&umbra(1).link);
  ASSERT_TRUE(throughCircle(searchAcross(), 5.0f, 1.0f));
  set_ = BOSS_lightsCreate(1, 0);
  ASSERT_NE(set_, nullptr);
  EXPECT_EQ(closedWithin(5.0f, 1.5f), 0);
  ASSERT_EQ(BOSS_lightOn(set_, 0, 0.5f, 0.0f), 1);
  const int32_t closed = closedWithin(5.0f, 1.5f);
  EXPECT_GT(closed, 0);
  EXPECT_EQ(closedWithin(1.0f, 0.5f), 0);
  // A node opened by someone else closes again on the next frame.
  for (int32_t i = 0; i < net_->nodeCount; ++i) PATH_enableNode(net_, i);
  BOSS_lightBeamUpdate(beam(1));
  EXPECT_EQ(closedWithin(5.0f, 1.5f), closed);
  // Path search goes round the lit circle, and through it after the fade.
  const std::vector<int32_t> round = searchAcross();
  ASSERT_FALSE(round.empty());
  EXPECT_FALSE(throughCircle(round, 5.0f, 1.5f));
  ASSERT_EQ(BOSS_lightFade(set_, 0), 1);
  EXPECT_EQ(closedWithin(5.0f, 1.5f), 0);
  EXPECT_TRUE(throughCircle(searchAcross(), 5.0f, 1.0f));
}

TEST_F(BossArenaLights, AFollowLightTracksItsEntityWhileOn) {
  place(1, 2.0f, 1.0f);
  EntityRec* target = boss("target", {7.0f, -3.0f, 0.0f});
  ASSERT_NE(target, nullptr);
  set_ = BOSS_followLightsCreate(1);
  ASSERT_NE(set_, nullptr);
  EXPECT_EQ(set_->lights[0].spot, nullptr);
  EXPECT_EQ(ext(beam(1))->brains, BOSS_followLightUpdate);
  EXPECT_EQ(BOSS_lightFollow(target, set_, 0), 1);
  BOSS_followLightUpdate(beam(1));
  EXPECT_EQ(umbra(1).boundsRefreshed, 0);
  ASSERT_EQ(BOSS_lightMark(set_, 0), 1);
  BOSS_followLightUpdate(beam(1));
  EXPECT_EQ(umbra(1).boundsRefreshed, 1);
  EXPECT_FLOAT_EQ(umbra(1).link.world.m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(umbra(1).link.world.m[3][1], -3.0f);
  ASSERT_EQ(BOSS_lightClear(set_, 0), 1);
  BOSS_followLightUpdate(beam(1));
  EXPECT_EQ(umbra(1).boundsRefreshed, 1);
}

TEST_F(BossArenaLights, ALightWhoseUmbraIsGoneDoesNothing) {
  place(1, 2.0f, 1.0f, false, false);
  set_ = BOSS_lightsCreate(1, 0);
  ASSERT_NE(set_, nullptr);
  ASSERT_EQ(BOSS_lightOn(set_, 0, 0.0f, 0.5f), 1);
  BOSS_lightBeamUpdate(beam(1));
  const float w = width(beam(1));
  EXPECT_GT(w, 0.0f);
  MSG_send(ET_KILL, ENTITY_findGlobal("umbra1"));
  upkeep();
  BOSS_lightBeamUpdate(beam(1));
  EXPECT_FLOAT_EQ(width(beam(1)), w);
  EXPECT_EQ(BOSS_lightFade(set_, 0), 0);
  EXPECT_EQ(BOSS_lightOffNow(set_, 0), 0);
  EXPECT_EQ(BOSS_lightMark(set_, 0), 0);
  EXPECT_EQ(BOSS_lightOn(set_, 0, 0.0f, 0.0f), 0);
  EXPECT_EQ(BOSS_lightClear(set_, 0), 1);  // only the light's own word
}

TEST_F(BossArenaLights, BeamsKeepTheirSerialsAndGetTheirDataBackAtTheFree) {
  place(1, 2.0f, 1.0f);
  EntityRec* b = beam(1);
  const uint32_t serial = b->serial;
  void* data = ext(b)->classData;
  set_ = BOSS_lightsCreate(1, 0);
  ASSERT_NE(set_, nullptr);
  EXPECT_EQ(b->serial, serial);
  EXPECT_EQ(FIGHT_entityValid(b, serial), 1);
  EXPECT_EQ(ext(b)->classData, static_cast<void*>(&set_->lights[0].link));
  BOSS_lightsFree(set_);
  set_ = nullptr;
  EXPECT_EQ(ext(b)->classData, data);
  EXPECT_EQ(ext(b)->brains, BOSS_brains);
  // The update of a beam no set holds does nothing.
  BOSS_lightBeamUpdate(b);
  BOSS_followLightUpdate(b);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
