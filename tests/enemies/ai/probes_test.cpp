// The ground probes over a written collision mesh, and the push they give.
#include <gtest/gtest.h>

#include <cstring>

#include "enemies/ai/ai_fixture.h"
#include "enemies/ai/move.h"
#include "enemies/ai/probes.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/collision/wcoll.h"

namespace EMBER_TEST_FILE {

namespace {

class EnemyProbes : public EnemyAiUp {
 protected:
  void TearDown() override {
    for (auto& [e, saved] : states_) ext(e)->worldCollide = saved;
    states_.clear();
    if (mesh_) WCOLL_free(mesh_);
    mesh_ = nullptr;
    EnemyAiUp::TearDown();
  }

  // A 10 x 10 floor from (0, 0): its edge at y = 0 is a wall.
  bool writeFloor() {
    const std::string file = path("probefloor.wcd");
    if (TOOLS_writeFile(file.c_str(), WCD_build(WCD_gridMesh(10, 10, 1.0f))) != 1) return false;
    mesh_ = WCOLL_load(path("probefloor").c_str());
    return mesh_ != nullptr;
  }
  // Locates the enemy on the floor with the fixture's own state.
  bool standOnFloor(EntityRec* e, VEC3 at) {
    std::memset(&state_, 0, sizeof state_);
    if (!WCOLL_fullSearch(mesh_, &at, &state_)) return false;
    state_.mesh = mesh_;
    states_.push_back({e, ext(e)->worldCollide});
    ext(e)->worldCollide = &state_;
    return true;
  }

  WcollMesh* mesh_ = nullptr;
  WorldCollideState state_;
  std::vector<std::pair<EntityRec*, WorldCollideState*>> states_;
};

TEST_F(EnemyProbes, AWallAheadBlocksTheForwardProbeAndPushesBack) {
  ASSERT_TRUE(writeFloor());
  // Facing -y, 1.5 from the wall at y = 0.
  EntityRec* e = watcher("e", {5.0f, 1.5f, 0.0f});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(standOnFloor(e, {5.0f, 1.5f, 0.0f}));
  EnemyDataBlock* d = block(e);
  d->goalValid = 1;
  d->goal = {5.0f, 4.0f, 0.0f};
  ENEMY_probeGround(e);
  EXPECT_NE(d->groundProbes & ENEMY_PROBE_AHEAD, 0u);
  EXPECT_EQ(d->groundProbes & ENEMY_PROBE_BEHIND, 0u);
  // The diagonals ahead reach y = 0.5 and stay on the floor; so does the goal.
  EXPECT_EQ(d->groundProbes, uint32_t{ENEMY_PROBE_AHEAD});
  d->goal = {5.0f, 1.5f, 0.0f};  // no pull: only the wall's push is left
  ENEMY_updateMove(e);
  EXPECT_NEAR(d->moveLength, 0.25f, 1e-5f);
  EXPECT_NEAR(d->move.y, 1.0f, 1e-5f);
}

TEST_F(EnemyProbes, TheTargetAndGoalBitsAsATable) {
  struct Case {
    const char* name;
    int32_t goalValid;
    VEC3 goal;
    uint32_t bits;  // of the target and goal bits
  };
  const Case cases[] = {
      {"no goal: goal bit without a walk", 0, {0, 0, 0}, ENEMY_PROBE_GOAL},
      {"a goal on the floor", 1, {8, 8, 0}, 0},
      {"a goal beyond the wall", 1, {5, -3, 0}, ENEMY_PROBE_GOAL},
  };
  ASSERT_TRUE(writeFloor());
  for (const Case& c : cases) {
    EntityRec* e = watcher("e", {5.0f, 5.0f, 0.0f});
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(standOnFloor(e, {5.0f, 5.0f, 0.0f}));
    block(e)->goalValid = c.goalValid;
    block(e)->goal = c.goal;
    ENEMY_probeGround(e);
    EXPECT_EQ(block(e)->groundProbes & (ENEMY_PROBE_GOAL | ENEMY_PROBE_TARGET), c.bits) << c.name;
    for (auto& [en, saved] : states_) ext(en)->worldCollide = saved;
    states_.clear();
    killAll();
  }
  // A target off the floor blocks the target's probe.
  EntityRec* e = watcher("e", {5.0f, 5.0f, 0.0f});
  EntityRec* p = player({5.0f, 12.0f, 0.0f});
  ASSERT_TRUE(e && p);
  ASSERT_TRUE(standOnFloor(e, {5.0f, 5.0f, 0.0f}));
  ENEMY_refSet(&block(e)->target, p);
  ENEMY_probeGround(e);
  EXPECT_NE(block(e)->groundProbes & ENEMY_PROBE_TARGET, 0u);
}

TEST_F(EnemyProbes, WithoutAFaceOnlyTheGoalRuleApplies) {
  EntityRec* e = watcher("e", {5.0f, 1.5f, 0.0f});
  ASSERT_NE(e, nullptr);
  block(e)->groundProbes = 0xffff;
  ENEMY_probeGround(e);
  EXPECT_EQ(block(e)->groundProbes, uint32_t{ENEMY_PROBE_GOAL});
}

}  // namespace

}  // namespace EMBER_TEST_FILE
