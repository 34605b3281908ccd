// Health bars: who may be marked, the bar's colour and layout by marks, the
// mirrored bar behind the camera, and the three quads drawn through immediate
// mode with their orders and state.
#include <gtest/gtest.h>

#include "enemies/effects/effects_fixture.h"
#include "game/main/settings.h"
#include "render/draw/imm.h"
#include "render/scene/context.h"
#include "world/clock/task.h"

namespace EMBER_TEST_FILE {

namespace {

// Fixture that holds the HUD setting at -1, a value under which marks are accepted (the first
// test's table shows -1 and 1 accept, 0 and 2 refuse), and restores the saved value afterwards,
// because the settings are global and outlive the test.
class EnemyHealthBars : public EffectsUp {
 protected:
  void SetUp() override {
    EffectsUp::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    savedHud_ = IV_settings.hud;
    IV_settings.hud = -1;
  }
  void TearDown() override {
    IV_settings.hud = savedHud_;
    EffectsUp::TearDown();
  }
  // An enemy whose anchor (root + 2.5 up) projects through the identity
  // camera to (x, y) / z.
  EntityRec* placed(const char* name, float x, float y, float z) {
    EntityRec* e = swordsman(name, x, y);
    // A helper that returns a value can't use ASSERT_*, so it hands null back and the caller
    // asserts on it.
    if (!e) return nullptr;
    // x and y go in at creation; the height is written straight into the root link's local
    // translation, hence the link update that follows.
    MODEL_getRootLink(ext(e)->model)->local.m[3][2] = z;
    HX_mtxLinkUpdate(MODEL_getRootLink(ext(e)->model));
    return e;
  }
  int32_t savedHud_ = -1;
};

TEST_F(EnemyHealthBars, MarksNeedTheHudAndALivingSettledEnemy) {
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  struct Case {
    int32_t hud;
    uint32_t status;
    uint32_t marks;
  };
  // Bit index 1 shows as 0x2. The last two rows keep a HUD value that accepts marks, so only the
  // status can be what refuses them.
  const Case cases[] = {{-1, 0, 0x2}, {1, 0, 0x2}, {0, 0, 0}, {2, 0, 0}, {1, ENEMY_ST_SPAWNING, 0}, {1, ENEMY_ST_DEAD, 0}};
  for (const Case& c : cases) {
    IV_settings.hud = c.hud;
    block(e)->status = c.status;
    // Marks are bits that stay set, so a 0x2 left from an earlier row would spoil the rows that
    // expect 0.
    block(e)->healthBarMarks = 0;
    ENEMY_setHitBit(e, 1);
    EXPECT_EQ(c.marks, block(e)->healthBarMarks) << "hud " << c.hud << " status " << c.status;
  }
  // The table's last row leaves the enemy dead with the HUD at 1.
  block(e)->status = 0;
  IV_settings.hud = -1;
  block(e)->healthBarMarks = 0;
  // 35 mod 32 is 3, and 1 << 3 is 0x8.
  ENEMY_setHitBit(e, 35);  // index mod 32
  EXPECT_EQ(0x8u, block(e)->healthBarMarks);
  // Passes by returning: a null enemy must be tolerated.
  ENEMY_setHitBit(nullptr, 1);
}

TEST_F(EnemyHealthBars, ColourAndLayoutFollowTheMarks) {
  EntityRec* e = placed("e", 0.4f, 0.2f, 0.0f);
  ASSERT_NE(e, nullptr);
  struct Case {
    uint32_t marks;
    int32_t champion;
    uint32_t requests;
    float maxHealth;
    float rgba[4];
    float height;
    float v0, v1;
    float fill;
    bool whiteFrame;
  };
  // The lower strip of the texture is slightly shorter: 0.859375 - 0.5 = 0.359375 against 0.375,
  // and 0.1 * 0.359375 / 0.375 = 0.0958333, so the picture keeps its scale.
  const float lower = 0.09583333f;
  // Mark 0x2 gives full opacity and the upper strip, even beside 0x8. 0x8 turns the fill blue and,
  // when alone, tints the frame too. The killing-move rows are red, opaque and full whatever the
  // health. A maximum health of 0 must give an empty bar, not a division by zero.
  const Case cases[] = {
      {0x2, 0, 0, 20.0f, {0, 1, 0, 1}, 0.1f, 0.0f, 0.375f, 0.5f, true},
      {0x10, 0, 0, 20.0f, {0, 1, 0, 0.15f}, 0.1f, 0.0f, 0.375f, 0.5f, true},
      {0x4, 0, 0, 20.0f, {0, 1, 0, 0.7f}, lower, 0.5f, 0.859375f, 0.5f, true},
      {0x8, 0, 0, 20.0f, {0.5f, 0.7f, 1, 0.7f}, lower, 0.5f, 0.859375f, 0.5f, false},
      {0x8 | 0x2, 0, 0, 20.0f, {0.5f, 0.7f, 1, 1}, 0.1f, 0.0f, 0.375f, 0.5f, true},
      {0x8 | 0x4, 0, 0, 20.0f, {0.5f, 0.7f, 1, 0.7f}, lower, 0.5f, 0.859375f, 0.5f, true},
      {0x4, 1, ENEMY_RQ_KILLING_MOVE, 20.0f, {1, 0, 0, 1}, 0.1f, 0.0f, 0.375f, 1.0f, true},
      {0x8, 1, ENEMY_RQ_KILLING_MOVE, 20.0f, {1, 0, 0, 1}, 0.1f, 0.0f, 0.375f, 1.0f, false},
      {0x2, 0, 0, 0.0f, {0, 1, 0, 1}, 0.1f, 0.0f, 0.375f, 0.0f, true},
  };
  // With the root at height 0 the depth is 2.5, so the anchor lands at (0.16, 0.08).
  const float ax = 0.4f / 2.5f, ay = 0.2f / 2.5f;
  for (const Case& c : cases) {
    // One enemy serves all rows, so each input is rewritten on every pass.
    block(e)->healthBarMarks = c.marks;
    block(e)->champion = c.champion;
    block(e)->requests = c.requests;
    ext(e)->maxHealth = c.maxHealth;
    ext(e)->health = 10.0f;
    EnemyBarLayout bar;
    ASSERT_EQ(1, ENEMY_healthBarLayout(e, &bar)) << c.marks;
    const EnemyBarQuad& back = bar.quads[0];
    const EnemyBarQuad& fill = bar.quads[1];
    const EnemyBarQuad& frame = bar.quads[2];
    EXPECT_FLOAT_EQ(c.fill, bar.fill) << c.marks;
    EXPECT_FLOAT_EQ(c.rgba[0], fill.r) << c.marks;
    EXPECT_FLOAT_EQ(c.rgba[1], fill.g) << c.marks;
    EXPECT_FLOAT_EQ(c.rgba[2], fill.b) << c.marks;
    EXPECT_FLOAT_EQ(c.rgba[3], fill.a) << c.marks;
    EXPECT_FLOAT_EQ(0.0f, back.r + back.g + back.b);
    EXPECT_FLOAT_EQ(c.rgba[3], back.a);
    // Green alone tells the frames apart: the tinted rows expect 0.7 and 0, a white frame 1.
    EXPECT_FLOAT_EQ(c.whiteFrame ? 1.0f : c.rgba[1], frame.g) << c.marks;
    EXPECT_NEAR(c.height, frame.top - frame.bottom, 1e-6f) << c.marks;
    EXPECT_NEAR(ax - 0.1f, frame.left, 1e-6f);
    EXPECT_NEAR(ax + 0.1f, frame.right, 1e-6f);
    EXPECT_NEAR(ay + c.height / 2, frame.top, 1e-6f);
    EXPECT_FLOAT_EQ(c.v0, frame.v0);
    EXPECT_FLOAT_EQ(c.v1, frame.v1);
    EXPECT_NEAR(ax - 0.05f, back.left, 1e-6f);
    EXPECT_NEAR(0.096875f, back.right - back.left, 1e-6f);
    // The inner bar hangs from the frame's top edge, not from the anchor, so it shifts with the
    // frame's height.
    EXPECT_NEAR(ay + c.height / 2 - 0.05f, back.top, 1e-6f);
    EXPECT_NEAR(ay + c.height / 2 - 0.07083333f, back.bottom, 1e-6f);
    // The fill's width is the health fraction of the back's: at 0.5 it is 0.0484375.
    EXPECT_NEAR(c.fill * 0.096875f, fill.right - fill.left, 1e-6f) << c.marks;
    EXPECT_EQ(ENEMY_BAR_ORDER_BACK, back.order);
    EXPECT_EQ(ENEMY_BAR_ORDER_FILL, fill.order);
    EXPECT_EQ(ENEMY_BAR_ORDER_FRAME, frame.order);
  }
}

TEST_F(EnemyHealthBars, AnchorsAreClampedAndMirroredBehindTheCamera) {
  struct Case {
    float x, y, z;
    float ax, ay;
  };
  // The anchor is the root 2.5 up; the identity camera divides by depth.
  const Case cases[] = {
      {0.4f, 0.2f, 0.0f, 0.16f, 0.08f},
      {5.0f, -5.0f, -1.0f, 0.75f, -0.75f},
      {0.4f, 0.2f, -10.0f, 0.4f / 7.5f, 0.2f / 7.5f},  // behind: (-x/7.5) negated
  };
  int i = 0;
  for (const Case& c : cases) {
    EntityRec* e = placed(("e" + std::to_string(i++)).c_str(), c.x, c.y, c.z);
    ASSERT_NE(e, nullptr);
    block(e)->healthBarMarks = 0x2;
    EnemyBarLayout bar;
    ASSERT_EQ(1, ENEMY_healthBarLayout(e, &bar));
    EXPECT_NEAR(c.ax, (bar.quads[2].left + bar.quads[2].right) / 2, 1e-5f) << c.z;
    EXPECT_NEAR(c.ay, (bar.quads[2].top + bar.quads[2].bottom) / 2, 1e-5f) << c.z;
  }
  // Nothing marked, nothing to lay out.
  EntityRec* plain = placed("plain", 0, 0, 0);
  EnemyBarLayout bar;
  EXPECT_EQ(0, ENEMY_healthBarLayout(plain, &bar));
}

TEST_F(EnemyHealthBars, TheBarDrawsThreeQuadsAndClearsTheMarks) {
  HX_contextInit();
  HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
  EntityRec* e = placed("e", 0.4f, 0.2f, 0.0f);
  ASSERT_NE(e, nullptr);
  block(e)->champion = 1;
  ENEMY_setHitBit(e, 1);
  // The frame task draws it.
  TASK_runAll();
  EXPECT_EQ(0u, block(e)->healthBarMarks);
  std::vector<HX_IMM*> batches;
  for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) batches.push_back(b);
  ASSERT_EQ(3u, batches.size());
  const int32_t orders[3] = {30, 31, 32};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(orders[i], batches[i]->sortKey);
    EXPECT_EQ(1, batches[i]->screenSpace);
    EXPECT_EQ(HX_IMM_TRISTRIP, batches[i]->kind);
    EXPECT_EQ(4u, batches[i]->written);
    EXPECT_EQ(8, batches[i]->state.blendMode);
    EXPECT_EQ(0, batches[i]->state.zTest);
    EXPECT_EQ(1, batches[i]->state.stages[0].stageOp);
  }
  EXPECT_EQ(nullptr, batches[0]->state.stages[0].texture);
  EXPECT_EQ(g_enemyFx.champBar, batches[2]->state.stages[0].texture);
  // Unmarked, the next frame draws nothing.
  TASK_runAll();
  uint32_t count = 0;
  while (hx_immTemporaryBatch(0, count)) ++count;
  EXPECT_EQ(3u, count);
  // Held pictures draw no bar and keep the marks.
  IV_mainState.pictureHeld = 1;
  ENEMY_setHitBit(e, 1);
  TASK_runAll();
  EXPECT_EQ(0x2u, block(e)->healthBarMarks);
  IV_mainState.pictureHeld = 0;
  HX_immShutdown();
  HX_contextShutdown();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
