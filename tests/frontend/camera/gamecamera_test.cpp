// The game camera: mode cycling, the follow camera, special cameras, the
// "camera" message, the design cameras, the order of the frame's messages,
// the published snapshot and the shut-down.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/camera/freecams.h"
#include "frontend/camera/gamecamera.h"
#include "frontend/frontend.h"
#include "frontend/frontend_fixture.h"
#include "platform/headless/input.h"
#include "platform/window.h"
#include "game/combat/contact.h"
#include "render/scene/camera.h"
#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/core/set.h"
#include "shell/msg/msg.h"
#include "shell/pool_snapshot.h"
#include "world/camera/camera.h"

namespace EMBER_TEST_FILE {

namespace {

// What the stubbed pad answers and what the recording slots saw.
uint32_t g_gcPressed = 0;
float g_gcButtons[2] = {0.0f, 0.0f};  // analogue 0x40, 0x80
float g_gcSticks[2][2] = {};          // left, right: x, y
std::vector<std::string> g_gcOrder;
// Bounds both the call counters and the function table below, so a test may register at most this
// many distinct special cameras.
constexpr int kGcSpecials = 16;
int g_gcSpecialCalls[kGcSpecials] = {};

uint32_t gcPressed() { return g_gcPressed; }
// Only the two analogue buttons have stored values; a query for another button reads as fully
// released.
float gcButton(uint32_t button) {
  return button == GCAM_PAD_ANALOGUE_A ? g_gcButtons[0] : button == GCAM_PAD_ANALOGUE_B ? g_gcButtons[1] : 0.0f;
}
void gcStick(int32_t stick, float* x, float* y) {
  *x = g_gcSticks[stick][0];
  *y = g_gcSticks[stick][1];
}
void gcFeedback() { g_gcOrder.push_back("feedback"); }
template <int N>
void gcSpecial() {
  ++g_gcSpecialCalls[N];
}
// A special camera callback takes no argument, so a single function could not tell which
// registration ran. Each index therefore gets its own gcSpecial instantiation, which counts in its
// own slot, and the array gathers them as plain function pointers.
template <int... N>
constexpr std::array<void (*)(), sizeof...(N)> gcSpecialFns(std::integer_sequence<int, N...>) {
  return {gcSpecial<N>...};
}
constexpr auto kGcSpecialFns = gcSpecialFns(std::make_integer_sequence<int, kGcSpecials>());
// Shares g_gcOrder with gcFeedback, so messages and the feedback pass end up in one sequence that
// a test can compare as a whole.
int gcRecordMessage(MsgHandle message, MsgHandlerHandle, MsgWord*) {
  g_gcOrder.push_back(message->name);
  return 0;
}

// Matrices hold one vector per row: rows 0 to 2 are the X, Y and Z axes, row 3 is the position.
VEC3 gcRow(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
float gcDot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float gcAngle(const VEC3& a, const VEC3& b) {
  VEC3 na, nb;
  VEC_normalize(&na, &a);
  VEC_normalize(&nb, &b);
  const float c = gcDot(na, nb);
  // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos gives
  // NaN, so it is clamped first.
  return std::acos(c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c);
}

// The meaning of the second word depends on the first: an entity for "target", a name for
// "special". The result is whatever MSG_send answers, which the tests use to tell whether a
// handler took the message.
int gcSendCamera(const char* word, const void* second) {
  return MSG_send(GCAM_CAMERA_MESSAGE, word, second);
}

// Runs each test with the camera started on a stubbed pad. Tests steer it by writing g_gcam, the
// g_gc globals or the render camera's matrix, then call GCAM_update once per simulated frame.
class GameCamera : public FrontUp {
 protected:
  void SetUp() override {
    FrontUp::SetUp();
    // A failed ASSERT in the base only returns from the base's own SetUp, so this one has to check
    // for it before going on.
    if (HasFatalFailure()) return;
    // The stub state is global and outlives a test, so sticks, buttons and counts left by the
    // previous one are cleared here.
    g_gcPressed = 0;
    std::memset(g_gcButtons, 0, sizeof g_gcButtons);
    std::memset(g_gcSticks, 0, sizeof g_gcSticks);
    std::memset(g_gcSpecialCalls, 0, sizeof g_gcSpecialCalls);
    g_gcOrder.clear();
    // The slots are filled after FrontUp::SetUp, which clears all hooks, and before start().
    g_gameHooks.front.UTIL_activePadPressed = gcPressed;
    g_gameHooks.front.UTIL_activePadButtonValue = gcButton;
    g_gameHooks.front.UTIL_activePadStick = gcStick;
    g_gameHooks.ui.FEEDBACK_updateCamera = gcFeedback;
    start();
  }
  void TearDown() override {
    // Comes before the base's TearDown because the camera is still registered in a render context
    // and may point at an entity, both of which the base takes down. Tests that shut the camera
    // down themselves clear started_ first.
    if (started_) GCAM_shutdown();
    FrontUp::TearDown();
  }
  void start() {
    GCAM_reset();
    GCAM_init(1.0f, 1000.0f);
    // Set before the assertion, so that TearDown still shuts the camera down when the check fails.
    started_ = true;
    ASSERT_NE(GCAM_getRenderCamera(), nullptr);
  }
  // Answers the live matrix, not a copy: writes through it move the camera, and a test that needs
  // the old value must copy it before the update.
  static MTX& world() { return GCAM_getRenderCamera()->world; }
  // Writes the position row alone; the axes keep the direction the camera had.
  static void placeCamera(float x, float y, float z) {
    world().m[3][0] = x;
    world().m[3][1] = y;
    world().m[3][2] = z;
  }
  static VEC3 position() { return gcRow(world(), 3); }
  // Leaves out z, since the follow distance is measured in the ground plane and the height is
  // checked separately.
  static float horizontal(const VEC3& a, const VEC3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

  bool started_ = false;
};

TEST_F(GameCamera, StartsInFollowModeAtTheStartMatrixInTheGameContext) {
  const MTX& m = world();
  // By rows: X = (-1, 0, 0), Y = (0, 0, 1), Z = (0, 1, 0), standing 3 units up. The camera thus
  // looks along world +y, which is the forward vector checked at the end.
  const float expected[4][4] = {{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 3, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], expected[r][c]) << r << "," << c;
  EXPECT_EQ(g_gcam.mode, GCAM_MODE_FOLLOW);
  EXPECT_EQ(g_gcam.target, nullptr);
  // The fixture puts -1 into the settings, which leaves the camera's own default of 1 in place.
  EXPECT_EQ(g_gcam.camButtons, 1);
  EXPECT_FLOAT_EQ(GCAM_getRenderCamera()->fov, 0.7853982f);
  EXPECT_EQ(GCAM_getRenderCamera()->clearColourOn, 0);
  ASSERT_NE(CAM_getList(), nullptr);
  EXPECT_EQ(CAM_getList(), g_gcam.baseCamera);
  EXPECT_EQ(CAM_getList()->userValue, GCAM_CAMERA_TYPE);
  EXPECT_EQ(CAM_getList()->renderCamera(), GCAM_getRenderCamera());
  // Only camera helpers (type code 8) are targets of the base camera.
  EntityRec* helper = entityAt(placedAt(0, 0, 0));
  EXPECT_EQ(CAM_getList()->targetOf(helper), nullptr);
  EntityClassDef* cls = ENTITY_registerClass("GcamHelperClass", "GameEntityClass");
  ASSERT_NE(cls, nullptr);
  cls->typeCode = GCAM_CAMERA_TYPE;
  // The entity stays the same and just its class changes, so the different answer from targetOf
  // can come from nothing but the class.
  helper->cls = cls;
  EXPECT_EQ(CAM_getList()->targetOf(helper), ENTITY_classData(helper));
  // The camera set belongs to the current context, so the game context has to be selected before
  // looking into it.
  HX_contextSelect(gameContext_);
  EXPECT_TRUE(SET_contains(&HX_contextGetCurrent()->cameras, GCAM_getRenderCamera()));
  VEC3 forward;
  ASSERT_EQ(GCAM_getForward(&forward), 1);
  EXPECT_EQ(forward.x, 0.0f);
  EXPECT_EQ(forward.y, 1.0f);
  EXPECT_EQ(forward.z, 0.0f);
}

TEST_F(GameCamera, ASecondInitKeepsTheFirstCamera) {
  HX_CAMERA* first = GCAM_getRenderCamera();
  Camera* base = CAM_getList();
  GCAM_init(1.0f, 1000.0f);
  EXPECT_EQ(GCAM_getRenderCamera(), first);
  EXPECT_EQ(CAM_getList(), base);
  // A repeated init that linked another base camera would show up here as a second list entry.
  EXPECT_EQ(base->next, nullptr);
  EXPECT_EQ(gcSendCamera("free", nullptr), 0);
  EXPECT_EQ(g_gcam.mode, GCAM_MODE_KEYBOARD_FREE);
}

TEST_F(GameCamera, CameraButtonsComeFromTheSettingsUnlessMinusOne) {
  // Neither value is -1 or the default 1, so a match can only come from the settings.
  for (int32_t value : {0, 7}) {
    // An init over a running camera keeps the existing one, so it must be shut down first. The
    // setting is written before start() because that is when it is taken over.
    GCAM_shutdown();
    IV_settings.camButtons = value;
    start();
    EXPECT_EQ(g_gcam.camButtons, value);
  }
}

TEST_F(GameCamera, PadCyclesTheModes) {
  struct Case {
    GcamMode from;
    bool special;
    uint32_t pressed;
    bool frozen;
    int32_t buttons;
    GcamMode to;
  };
  // 0x4 steps forward and 0x8 back. Between design free and script lies the special mode, which is
  // passed over unless a function is set. Forward from follow gives keyboard free, and 0x8 undoes
  // that. Both step bits together, another bit beside a step bit, a frozen game or camera buttons
  // at 0 leave the mode alone.
  const Case cases[] = {
      {GCAM_MODE_DESIGN_FREE, false, 0x4, false, 1, GCAM_MODE_SCRIPT},
      {GCAM_MODE_SCRIPT, false, 0x8, false, 1, GCAM_MODE_DESIGN_FREE},
      {GCAM_MODE_DESIGN_FREE, true, 0x4, false, 1, GCAM_MODE_SPECIAL},
      {GCAM_MODE_SCRIPT, true, 0x8, false, 1, GCAM_MODE_SPECIAL},
      {GCAM_MODE_FOLLOW, false, 0x4, false, 1, GCAM_MODE_KEYBOARD_FREE},
      {GCAM_MODE_KEYBOARD_FREE, false, 0x8, false, 1, GCAM_MODE_FOLLOW},
      {GCAM_MODE_DESIGN_FREE, false, 0x4 | 0x8, false, 1, GCAM_MODE_DESIGN_FREE},
      {GCAM_MODE_DESIGN_FREE, false, 0x4 | 0x1, false, 1, GCAM_MODE_DESIGN_FREE},
      {GCAM_MODE_DESIGN_FREE, false, 0x4, true, 1, GCAM_MODE_DESIGN_FREE},
      {GCAM_MODE_DESIGN_FREE, false, 0x4, false, 0, GCAM_MODE_DESIGN_FREE},
      {GCAM_MODE_FOLLOW, false, 0, false, 1, GCAM_MODE_FOLLOW},
  };
  for (const Case& c : cases) {
    // The rows share one camera, so each sets everything the step depends on; otherwise the result
    // of one row would leak into the next.
    g_gcam.mode = c.from;
    g_gcam.special = c.special ? gcSpecial<0> : nullptr;
    g_gcam.camButtons = c.buttons;
    g_gcam.designMode = 2;  // Lock: the design camera stays put
    IV_mainState.frozen = c.frozen ? 1 : 0;
    g_gcPressed = c.pressed;
    GCAM_update();
    EXPECT_EQ(g_gcam.mode, c.to) << "from " << c.from << " pressed " << c.pressed << " frozen " << c.frozen
                                 << " buttons " << c.buttons;
  }
}

TEST_F(GameCamera, WithoutTheActivePadTheNeutralSlotKeepsTheMode) {
  g_gameHooks.front.UTIL_activePadPressed = nullptr;
  // The table goes through the setter with an empty pad slot, and the updates that follow must
  // neither crash on the slot nor read a mode step from it.
  GAME_setFrontHooks(&g_gameHooks.front);
  g_gcam.mode = GCAM_MODE_SCRIPT;
  for (int i = 0; i < 5; ++i) GCAM_update();
  EXPECT_EQ(g_gcam.mode, GCAM_MODE_SCRIPT);
}

TEST_F(GameCamera, FollowKeepsSixToEightUnitsAndHeightAboveTheTarget) {
  struct Case {
    float start, after;
  };
  // The distance is clamped to 6..8: 10 is pulled in to 8, 3 is pushed out to 6, and values inside
  // or on the limits stay as they are.
  const Case cases[] = {{10.0f, 8.0f}, {3.0f, 6.0f}, {7.0f, 7.0f}, {6.0f, 6.0f}, {8.0f, 8.0f}};
  EntityRec* target = entityAt(placedAt(1.0f, 2.0f, 1.25f));
  ASSERT_EQ(gcSendCamera("target", target), 0);
  for (const Case& c : cases) {
    // (0.6, -0.8) has length 1, so the horizontal distance is exactly c.start. For 10 the offset
    // is (6, -8) and the update should leave (4.8, -6.4). The height of 9 differs from the
    // expected 4.75, so it must be rewritten.
    placeCamera(1.0f + c.start * 0.6f, 2.0f - c.start * 0.8f, 9.0f);
    GCAM_update();
    const VEC3 at = {1.0f, 2.0f, 1.25f};
    EXPECT_NEAR(horizontal(position(), at), c.after, 1e-4f) << c.start;
    EXPECT_FLOAT_EQ(position().z, 1.25f + 3.5f) << c.start;
    // Pulled or pushed along the line to the target.
    EXPECT_NEAR((position().x - 1.0f) * 0.8f + (position().y - 2.0f) * 0.6f, 0.0f, 1e-4f) << c.start;
  }
  // The height follows the target every update, whatever the distance.
  for (float z : {-3.0f, 0.0f, 12.5f}) {
    MTX m = placedAt(1.0f, 2.0f, z);
    // Sets the root's local and world matrices together, so the new place is visible without a
    // link update.
    moveTo(target, m);
    GCAM_update();
    EXPECT_FLOAT_EQ(position().z, z + 3.5f);
  }
}

TEST_F(GameCamera, TargetRightBelowPushesTwoUnitsAlongItsYAxis) {
  MTX m = placedAt(4.0f, -1.0f, 0.0f);
  // The target's Y axis (0.6, 0.8, 0).
  m.m[0][0] = 0.8f;
  // The X axis is turned along with Y to (0.8, -0.6, 0), which keeps the target's matrix a proper
  // rotation.
  m.m[0][1] = -0.6f;
  m.m[1][0] = 0.6f;
  m.m[1][1] = 0.8f;
  EntityRec* target = entityAt(m);
  gcSendCamera("target", target);
  // Straight above the target the horizontal offset is zero and gives no direction to push along,
  // so the target's Y axis has to supply one.
  placeCamera(4.0f, -1.0f, 6.0f);
  GCAM_update();
  // Two units along (0.6, 0.8) are (1.2, 1.6), which puts the camera at (5.2, 0.6). One update
  // does not yet reach the minimum distance of 6.
  EXPECT_NEAR(position().x, 4.0f + 1.2f, 1e-5f);
  EXPECT_NEAR(position().y, -1.0f + 1.6f, 1e-5f);
  EXPECT_FLOAT_EQ(position().z, 3.5f);
}

TEST_F(GameCamera, FollowTurnsHalfwayToTheTargetEachUpdate) {
  EntityRec* target = entityAt(placedAt(0.0f, 0.0f, 0.0f));
  gcSendCamera("target", target);
  // The camera looks at the point above the target's root.
  const VEC3 at = {0.0f, 0.0f, GCAM_FOLLOW_LOOK_HEIGHT}, from = {7.0f, 0.0f, 3.5f};
  MTX look;
  ASSERT_EQ(CAM_lookAt(&from, &at, 0.0f, &look), 0);
  // Turned away about its own X axis by 0.6 radians.
  MTX_rotateX(&look, 0.6f, &world());
  const VEC3 toTarget = {at.x - from.x, at.y - from.y, at.z - from.z};
  float angle = gcAngle(gcRow(world(), 2), toTarget);
  // Confirms the starting angle before anything is measured; a wrong look-at or rotation would
  // make the halving checks meaningless.
  ASSERT_NEAR(angle, 0.6f, 1e-4f);
  for (int i = 0; i < 4; ++i) {
    GCAM_update();
    // 7 units lies within the distance limits and 3.5 is the follow height, so the position has no
    // reason to change and the angle alone varies.
    EXPECT_NEAR(position().x, from.x, 1e-5f);
    EXPECT_NEAR(position().z, from.z, 1e-5f);
    const float now = gcAngle(gcRow(world(), 2), toTarget);
    // The expected sequence from 0.6 is 0.3, 0.15, 0.075, 0.0375.
    EXPECT_NEAR(now, angle / 2.0f, 1e-4f) << "update " << i;
    // The axes stay a rotation.
    for (int r = 0; r < 3; ++r) {
      const VEC3 axis = gcRow(world(), r);
      EXPECT_NEAR(VEC_length(&axis), 1.0f, 1e-5f) << "update " << i << " row " << r;
    }
    // The next step is compared with the measured angle, not the ideal one, so rounding does not
    // add up over the updates.
    angle = now;
  }
}

// Where a world point falls on a 640 x 480 picture of the game camera, in
// shares of the picture's width and height from its top left; false
// behind the camera.
bool gcOnPicture(const VEC3& p, float* x, float* y) {
  HX_CAMERA* c = GCAM_getRenderCamera();
  // The world matrix has changed since the view was last derived, so the view is refreshed before
  // a point is put through it.
  HX_cameraUpdateView(c);
  const MTX* projection = HX_cameraGetProjection(c);
  VEC3 v;
  MTX_transformPoint(&p, &c->view, &v);
  // Checked before dividing by the depth; x and y stay unwritten in this case. In front of the
  // camera, the projected -1..1 is mapped to 0..1, with y flipped because shares count down from
  // the top. A point on the view axis lands at (0.5, 0.5).
  if (v.z <= 0.0f) return false;
  *x = (v.x * projection->m[0][0] / v.z + 1.0f) * 0.5f;
  *y = (1.0f - v.y * projection->m[1][1] / v.z) * 0.5f;
  return true;
}

// Come to rest behind a figure of 1.9 units at either end of its distances,
// the follow camera shows the figure whole, clear of the picture's edges,
// and the floor 10 units ahead of it (its Y axis points back).
TEST_F(GameCamera, FollowShowsTheWholeFigureAndTheFloorAhead) {
  EntityRec* target = entityAt(placedAt(0.0f, 0.0f, 0.0f));
  gcSendCamera("target", target);
  for (float behind : {GCAM_FOLLOW_MIN, GCAM_FOLLOW_MAX}) {
    placeCamera(0.0f, behind, 3.5f);
    // Each update halves the remaining turn, so 40 of them leave practically nothing of it, even
    // though the camera starts out facing away from the target.
    for (int i = 0; i < 40; ++i) GCAM_update();
    ASSERT_NEAR(position().y, behind, 1e-4f);
    // Opposite corners of a box around the figure, two at the feet and two at head height 1.9.
    for (const VEC3& p : {VEC3{-0.5f, -0.3f, 0.0f}, VEC3{0.5f, 0.3f, 0.0f}, VEC3{-0.5f, 0.3f, 1.9f},
                          VEC3{0.5f, -0.3f, 1.9f}}) {
      float x, y;
      ASSERT_TRUE(gcOnPicture(p, &x, &y));
      EXPECT_GE(x, 0.05f) << behind << " " << p.z;
      EXPECT_LE(x, 0.95f) << behind << " " << p.z;
      EXPECT_GE(y, 0.05f) << behind << " " << p.z;
      EXPECT_LE(y, 0.95f) << behind << " " << p.z;
    }
    float x, y;
    // Needs to be in front of the camera and inside the picture vertically; no margin is asked for
    // here, unlike for the figure.
    ASSERT_TRUE(gcOnPicture({0.0f, -10.0f, 0.0f}, &x, &y));
    EXPECT_GE(y, 0.0f) << behind;
    EXPECT_LE(y, 1.0f) << behind;
  }
}

TEST_F(GameCamera, FollowWithoutTargetOnlyWritesItsLabel) {
  const MTX before = world();
  // Drops anything written during set-up, so the count below covers this one update.
  fronttest::g_texts.clear();
  GCAM_update();
  EXPECT_EQ(0, std::memcmp(&before, &world(), sizeof(MTX)));
  ASSERT_EQ(fronttest::g_texts.size(), 1u);
  EXPECT_EQ(fronttest::g_texts[0], "Follow Cam\n");
}

TEST_F(GameCamera, AReleasedTargetIsNoLongerFollowed) {
  EntityRec* target = entityAt(placedAt(0.0f, 0.0f, 0.0f));
  gcSendCamera("target", target);
  placeCamera(20.0f, 0.0f, 1.0f);
  GCAM_update();
  EXPECT_NEAR(position().x, 8.0f, 1e-4f);
  release(target);
  // Its record is taken by another entity elsewhere.
  EntityRec* other = entityAt(placedAt(100.0f, 0.0f, 50.0f));
  // The reuse is what makes the test count: the new entity has the same address, so comparing
  // pointers cannot tell it from the released one. A camera that trusted the address would jump
  // towards (100, 0, 50).
  EXPECT_EQ(other, target);
  const MTX before = world();
  GCAM_update();
  EXPECT_EQ(0, std::memcmp(&before, &world(), sizeof(MTX)));
  EXPECT_EQ(g_gcam.target, nullptr);
}

TEST_F(GameCamera, CameraMessageWords) {
  struct Case {
    const char* word;
    int result;
    GcamMode from, to;
  };
  // Words match whole and case-sensitively: "Target", "FOLLOW" and "follow " change nothing yet
  // still answer 0. Only the missing word answers 1. The starting mode differs from the expected
  // one wherever a word should switch.
  const Case cases[] = {
      {nullptr, 1, GCAM_MODE_SCRIPT, GCAM_MODE_SCRIPT},
      {"Target", 0, GCAM_MODE_SCRIPT, GCAM_MODE_SCRIPT},
      {"FOLLOW", 0, GCAM_MODE_SCRIPT, GCAM_MODE_SCRIPT},
      {"follow ", 0, GCAM_MODE_SCRIPT, GCAM_MODE_SCRIPT},
      {"debug", 0, GCAM_MODE_SCRIPT, GCAM_MODE_SCRIPT},
      {"free", 0, GCAM_MODE_SCRIPT, GCAM_MODE_KEYBOARD_FREE},
      {"follow", 0, GCAM_MODE_SCRIPT, GCAM_MODE_FOLLOW},
      {"script", 0, GCAM_MODE_FOLLOW, GCAM_MODE_SCRIPT},
      {"special", 0, GCAM_MODE_FOLLOW, GCAM_MODE_SCRIPT},  // no name registered
  };
  EntityRec* target = entityAt(placedAt(0, 0, 0));
  for (const Case& c : cases) {
    g_gcam.mode = c.from;
    g_gcam.target = target;
    // target + 1 is a different pointer from the stored target, so a word that wrongly took the
    // second argument as a target would be caught below.
    EXPECT_EQ(gcSendCamera(c.word, target + 1), c.result) << (c.word ? c.word : "null");
    EXPECT_EQ(g_gcam.mode, c.to) << (c.word ? c.word : "null");
    EXPECT_EQ(g_gcam.target, target) << (c.word ? c.word : "null");
  }
  // A null entity is accepted and clears the target.
  EXPECT_EQ(gcSendCamera("target", nullptr), 0);
  EXPECT_EQ(g_gcam.target, nullptr);
  EXPECT_EQ(gcSendCamera("target", target), 0);
  EXPECT_EQ(g_gcam.target, target);
}

TEST_F(GameCamera, SpecialCamerasRunWhileSelected) {
  GCAM_addSpecialCamera("Spin", gcSpecial<0>);
  GCAM_addSpecialCamera("Spin", gcSpecial<1>);  // the first function stays
  ASSERT_EQ(gcSendCamera("special", "Spin"), 0);
  EXPECT_EQ(g_gcam.mode, GCAM_MODE_SPECIAL);
  for (int i = 0; i < 3; ++i) GCAM_update();
  EXPECT_EQ(g_gcSpecialCalls[0], 3);
  EXPECT_EQ(g_gcSpecialCalls[1], 0);

  // Unknown (and differently cased) names give the script camera.
  for (const char* name : {"Nope", "spin"}) {
    // Goes back to a valid special first, so that each unknown name has a mode and a function to
    // clear.
    gcSendCamera("special", "Spin");
    gcSendCamera("special", name);
    EXPECT_EQ(g_gcam.mode, GCAM_MODE_SCRIPT) << name;
    EXPECT_EQ(g_gcam.special, nullptr) << name;
  }

  // "script" clears the function: stepping forward from 2 skips 3.
  gcSendCamera("special", "Spin");
  gcSendCamera("script", nullptr);
  EXPECT_EQ(g_gcam.special, nullptr);
  // The mode is put in by hand to stand just before special; with no function set, the step must
  // land on script.
  g_gcam.mode = GCAM_MODE_DESIGN_FREE;
  g_gcPressed = GCAM_PAD_MODE_NEXT;
  GCAM_update();
  EXPECT_EQ(g_gcam.mode, GCAM_MODE_SCRIPT);
  // Still the three calls from the loop above: selecting a camera by message does not run it, an
  // update does.
  EXPECT_EQ(g_gcSpecialCalls[0], 3);
}

TEST_F(GameCamera, TheTableGrowsAndKeepsItsOwnNames) {
  // One entry past what the table made for four holds.
  const int32_t capacity = HASH_getCapacity(g_gcam.specials);
  // Adding one more distinct name than the capacity forces at least one growth.
  const int32_t n = capacity + 1;
  // Stops here before the loops could index past the function table and the counters.
  ASSERT_LE(n, kGcSpecials);
  char name[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "Cam%d", i);
    GCAM_addSpecialCamera(name, kGcSpecialFns[i]);
  }
  std::strcpy(name, "garbage");  // the caller's text is not kept
  EXPECT_GT(HASH_getCapacity(g_gcam.specials), capacity);
  EXPECT_EQ(g_gcam.specials->count, n);
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "Cam%d", i);
    gcSendCamera("special", name);
    // One update per name, with a separate counter for each function: an entry lost or mixed up by
    // the growth would leave a count at 0 or 2.
    GCAM_update();
    EXPECT_EQ(g_gcSpecialCalls[i], 1) << name;
  }
}

TEST_F(GameCamera, RemovingTheCurrentSpecialHandsTheCameraToTheScripts) {
  GCAM_addSpecialCamera("Arena", gcSpecial<0>);
  GCAM_addSpecialCamera("Other", gcSpecial<1>);
  gcSendCamera("special", "Arena");
  GCAM_update();
  GCAM_removeSpecialCamera("Other");  // not the current one: nothing changes
  EXPECT_EQ(g_gcam.mode, GCAM_MODE_SPECIAL);
  GCAM_removeSpecialCamera("Arena");
  EXPECT_EQ(g_gcam.mode, GCAM_MODE_SCRIPT);
  EXPECT_EQ(g_gcam.special, nullptr);
  // Neither a later update nor a step through the modes calls it again.
  for (uint32_t pressed : {0u, 0x8u, 0x4u, 0x4u}) {
    g_gcPressed = pressed;
    GCAM_update();
  }
  // The single call comes from the update made before the removal.
  EXPECT_EQ(g_gcSpecialCalls[0], 1);
  gcSendCamera("special", "Arena");
  EXPECT_EQ(g_gcam.mode, GCAM_MODE_SCRIPT);
  GCAM_removeSpecialCamera("Arena");  // twice, and unknown names: nothing
  GCAM_removeSpecialCamera(nullptr);
}

TEST_F(GameCamera, Trans2FieldOfViewStaysInRange) {
  g_gcam.mode = GCAM_MODE_DESIGN_FREE;
  g_gcam.designMode = 1;
  // Holds one trigger fully down per round: the first widens the field of view to its maximum, the
  // second then narrows it from there to the minimum.
  for (int trigger = 0; trigger < 2; ++trigger) {
    g_gcButtons[0] = trigger == 0 ? 1.0f : 0.0f;
    g_gcButtons[1] = trigger == 1 ? 1.0f : 0.0f;
    // Both start outside the range on the opposite side, so the first reading replaces them.
    float lowest = 10.0f, highest = -10.0f;
    // Enough updates to run into the limit and keep pressing against it; the extremes over all of
    // them show that it is not overshot on the way.
    for (int i = 0; i < 1000; ++i) {
      GCAM_update();
      const float fov = GCAM_getRenderCamera()->fov;
      lowest = std::fmin(lowest, fov);
      highest = std::fmax(highest, fov);
    }
    EXPECT_GE(lowest, GCAM_DESIGN_FOV_MIN);
    EXPECT_LE(highest, GCAM_DESIGN_FOV_MAX);
    EXPECT_FLOAT_EQ(GCAM_getRenderCamera()->fov, trigger == 0 ? GCAM_DESIGN_FOV_MAX : GCAM_DESIGN_FOV_MIN);
  }
  EXPECT_EQ(fronttest::g_texts.back(), "Design Free Cam - Trans2\n");
}

TEST_F(GameCamera, DesignCamerasKeepTheirAxesOrthonormal) {
  g_gcam.mode = GCAM_MODE_DESIGN_FREE;
  // The sticks stay deflected through both sub-modes, so small errors get 200 updates each to
  // build up in the axes.
  g_gcSticks[0][0] = 0.7f;
  g_gcSticks[0][1] = -1.0f;
  g_gcSticks[1][0] = 0.9f;
  g_gcSticks[1][1] = 0.4f;
  for (int32_t sub : {0, 1}) {
    g_gcam.designMode = sub;
    const float height = position().z;
    for (int i = 0; i < 200; ++i) {
      GCAM_update();
      if (sub == 0) {
        ASSERT_FLOAT_EQ(position().z, height) << "Trans1 keeps the height, frame " << i;
      }
    }
    const MTX& m = world();
    for (int r = 0; r < 3; ++r) {
      const VEC3 axis = gcRow(m, r);
      EXPECT_NEAR(VEC_length(&axis), 1.0f, 1e-5f) << sub << " row " << r;
      // The index wraps, so the pairs tested are X-Y, Y-Z and Z-X.
      EXPECT_NEAR(gcDot(axis, gcRow(m, (r + 1) % 3)), 0.0f, 1e-5f) << sub << " rows " << r;
    }
    EXPECT_NEAR(m.m[0][2], 0.0f, 1e-6f) << "the X axis stays level";
  }
}

TEST_F(GameCamera, DesignSubModesStepAndWrap) {
  g_gcam.mode = GCAM_MODE_DESIGN_FREE;
  g_gcam.designMode = 0;
  const struct {
    uint32_t pressed;
    int32_t sub;
    const char* label;
  } steps[] = {{0x1, 0, "Design Free Cam - Trans1\n"},  // -1 wraps to 0
               {0x2, 1, "Design Free Cam - Trans2\n"},
               {0x2, 2, "Design Free Cam - Lock\n"},
               {0x2 | 0x1, 2, "Design Free Cam - Lock\n"},
               {0x2, 0, "Design Free Cam - Trans1\n"}};  // Track (3) without player1 says nothing
  for (const auto& s : steps) {
    g_gcPressed = s.pressed;
    // Picks out the last row: from 2 the way to 0 leads through 3, so it takes one extra update.
    // The texts are cleared afterwards, so only the second update's label counts.
    if (s.sub == 0 && s.pressed == 0x2) {
      GCAM_update();  // to 3
      EXPECT_EQ(g_gcam.designMode, 3);
    }
    fronttest::g_texts.clear();
    GCAM_update();
    EXPECT_EQ(g_gcam.designMode, s.sub);
    ASSERT_EQ(fronttest::g_texts.size(), 1u);
    EXPECT_EQ(fronttest::g_texts[0], s.label);
  }
}

TEST_F(GameCamera, FlyingCameraMovesAlongItsAxesAndRollsOnTheTriggers) {
  g_gcam.mode = GCAM_MODE_FLYING_FREE;
  g_gcSticks[0][0] = 0.5f;
  g_gcSticks[0][1] = 1.0f;
  GCAM_update();
  // (-x, 0, y) in the start axes X = (-1, 0, 0), Z = (0, 1, 0).
  EXPECT_FLOAT_EQ(position().x, 0.5f);
  // The stick (0.5, 1) becomes (-0.5, 0, 1) in camera axes: -0.5 * (-1, 0, 0) + 1 * (0, 1, 0) =
  // (0.5, 1, 0), added to the start at (0, 0, 3).
  EXPECT_FLOAT_EQ(position().y, 1.0f);
  EXPECT_FLOAT_EQ(position().z, 3.0f);
  EXPECT_EQ(fronttest::g_texts.back(), "Flying Free Cam\n");
  // Centres the stick so that the second update shows the trigger's effect alone.
  g_gcSticks[0][0] = g_gcSticks[0][1] = 0.0f;
  g_gcButtons[0] = 1.0f;
  const MTX before = world();
  GCAM_update();
  EXPECT_NEAR(gcAngle(gcRow(world(), 0), gcRow(before, 0)), 0.025f, 1e-5f);
  // The X axis turns while Z holds still, which makes the motion a roll about the view direction.
  EXPECT_NEAR(gcAngle(gcRow(world(), 2), gcRow(before, 2)), 0.0f, 1e-5f);
  EXPECT_EQ(0, std::memcmp(&before.m[3], &world().m[3], sizeof before.m[3]));
}

// The keyboard free camera on the shell's keyboard: a window, the devices
// opened by a first frame sync, keys pressed on the headless keyboard.
class GameCameraKeys : public GameCamera {
 protected:
  void SetUp() override {
    // Key state is global, so it is cleared before the shell starts and again after it has gone
    // down.
    PF_headlessInputReset();
    GameCamera::SetUp();
    if (HasFatalFailure()) return;
    window_ = plat_createWindow(nullptr);
    ASSERT_NE(window_, nullptr);
    SYS_frameSync();  // opens the keyboard
  }
  void TearDown() override {
    // The window goes while the shell is still up; messages it posted are then dropped so they
    // cannot reach the next test.
    if (window_) plat_destroyWindow();
    PF_windowClearPosted();
    GameCamera::TearDown();
    PF_headlessInputReset();
  }
  // The keys down (scan codes) for one frame sync, then one camera update.
  void frameWith(std::initializer_list<int> scans) {
    for (int scan : scans) PF_headlessKey(scan, 1);
    SYS_frameSync();
    GCAM_update();
    // Key changes reach the shell through a frame sync, so the release needs its own. Without it a
    // key would still be held in the next case, and the empty case would move.
    for (int scan : scans) PF_headlessKey(scan, 0);
    SYS_frameSync();
  }
  PfWindow* window_ = nullptr;
};

TEST_F(GameCameraKeys, ArrowsMoveByAFixedStepAlongTheCameraAxes) {
  enum { kUp = 200, kLeft = 203, kRight = 205, kDown = 208, kShift = 42, kCtrl = 29 };
  g_gcam.mode = GCAM_MODE_KEYBOARD_FREE;
  struct Case {
    std::initializer_list<int> keys;
    VEC3 moved;  // in the start axes X = (-1, 0, 0), Y = (0, 0, 1), Z = (0, 1, 0)
  };
  // A step is 0.2 units and Ctrl makes it four times as long. Up and down move along the camera's
  // Y axis, and Shift turns up into a move along Z, the view direction. With left and right both
  // held, left wins.
  const Case cases[] = {
      {{kLeft}, {-0.2f, 0, 0}},          {{kRight}, {0.2f, 0, 0}},
      {{kLeft, kCtrl}, {-0.8f, 0, 0}},   {{kUp}, {0, 0, 0.2f}},
      {{kDown}, {0, 0, -0.2f}},          {{kUp, kShift}, {0, 0.2f, 0}},
      {{kLeft, kRight}, {-0.2f, 0, 0}},  {{}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The camera is not put back between cases, so each one measures its own displacement. The
    // axes stay at their start values because no key here turns it.
    const VEC3 before = position();
    frameWith(c.keys);
    EXPECT_NEAR(position().x - before.x, c.moved.x, 1e-5f) << c.keys.size();
    EXPECT_NEAR(position().y - before.y, c.moved.y, 1e-5f) << c.keys.size();
    EXPECT_NEAR(position().z - before.z, c.moved.z, 1e-5f) << c.keys.size();
    EXPECT_EQ(fronttest::g_texts.back(), "Keyboard Free Cam\n");
  }
}

TEST_F(GameCamera, ScriptCameraLabelOnlyWithTheCameraButtons) {
  g_gcam.mode = GCAM_MODE_SCRIPT;
  for (int32_t buttons : {1, 0}) {
    g_gcam.camButtons = buttons;
    fronttest::g_texts.clear();
    GCAM_update();
    EXPECT_EQ(fronttest::g_texts, buttons ? std::vector<std::string>{"Script Cam\n"} : std::vector<std::string>{});
  }
}

TEST_F(GameCamera, OrthonormaliseRebuildsTheAxesAroundALevelX) {
  // The rows are neither of unit length nor perpendicular, and X is tilted by 0.4 in z, so all
  // three properties have to be restored.
  MTX m = {{{0.9f, 0.2f, 0.4f, 0}, {0.1f, 0.3f, 1.2f, 0}, {-0.2f, 1.1f, 0.3f, 0}, {5, 6, 7, 1}}};
  GCAM_orthonormalise(&m);
  EXPECT_EQ(m.m[0][2], 0.0f);
  for (int r = 0; r < 3; ++r) {
    const VEC3 axis = gcRow(m, r);
    EXPECT_NEAR(VEC_length(&axis), 1.0f, 1e-5f);
    EXPECT_NEAR(gcDot(axis, gcRow(m, (r + 1) % 3)), 0.0f, 1e-5f);
  }
  EXPECT_EQ(m.m[3][0], 5.0f);
  // Zero axes have no direction to normalise. They must come out as zeros; a division by their
  // length would give NaN, which fails the comparison.
  MTX zero = {};
  GCAM_orthonormalise(&zero);
  for (int r = 0; r < 3; ++r) {
    const VEC3 axis = gcRow(zero, r);
    EXPECT_EQ(VEC_length(&axis), 0.0f);
  }
}

TEST_F(GameCamera, FrameMessagesInOrderAndTheLastHandlerReadsTheFinalMatrix) {
  for (const char* name : {CAMERA_PRE_UPDATE, GCAM_UPDATE, CAMERA_POST_UPDATE})
    MSG_addHandler(gcRecordMessage, name, MSG_HANDLER_NO_ARGS);
  // The feedback pass moves the camera; the post handler sees it moved.
  static MTX s_seen;
  // Hooks are plain function pointers, so the lambdas cannot capture; the matrix they hand back is
  // a static for that reason.
  g_gameHooks.ui.FEEDBACK_updateCamera = [] {
    gcFeedback();
    GCAM_getRenderCamera()->world.m[3][0] += 0.25f;
  };
  MSG_addHandler([](MsgHandle, MsgHandlerHandle, MsgWord*) {
    s_seen = GCAM_getRenderCamera()->world;
    return 0;
  }, CAMERA_POST_UPDATE, MSG_HANDLER_NO_ARGS);
  struct Case {
    GcamMode mode;
    std::vector<std::string> order;
  };
  // GCAM_UPDATE is sent in script mode, where the scripts own the camera, and is absent from the
  // follow and design sequences. The feedback pass sits between the mode's work and the
  // post-update message in all three.
  const Case cases[] = {
      {GCAM_MODE_SCRIPT, {CAMERA_PRE_UPDATE, GCAM_UPDATE, "feedback", CAMERA_POST_UPDATE}},
      {GCAM_MODE_FOLLOW, {CAMERA_PRE_UPDATE, "feedback", CAMERA_POST_UPDATE}},
      {GCAM_MODE_DESIGN_FREE, {CAMERA_PRE_UPDATE, "feedback", CAMERA_POST_UPDATE}},
  };
  EntityRec* target = entityAt(placedAt(3, 3, 0));
  gcSendCamera("target", target);
  for (const Case& c : cases) {
    g_gcam.mode = c.mode;
    g_gcOrder.clear();
    GCAM_update();
    EXPECT_EQ(g_gcOrder, c.order) << c.mode;
    // A post-update message sent ahead of the feedback pass would leave the seen matrix 0.25
    // behind in x.
    EXPECT_EQ(0, std::memcmp(&s_seen, &world(), sizeof(MTX))) << c.mode;
  }
}

TEST_F(GameCamera, PublishedSnapshotHoldsTheLastUpdate) {
  // The panel hook reads the snapshot while the shell's panel is flushed.
  static GcamSnapshot s_got;
  static void* s_panel = nullptr;
  static int s_calls = 0;
  s_calls = 0;
  // Reading happens inside the hook, so it exercises the moment at which a panel really takes the
  // snapshot.
  fronttest::g_panel = [](void* data) {
    s_panel = static_cast<DebugPanelHook*>(data)->panel;
    GCAM_readSnapshot(&s_got);
    ++s_calls;
    return 1;
  };
  GCAM_publishSnapshot();  // no panel set: the hook is not called
  EXPECT_EQ(s_calls, 0);
  int panel = 0;
  CritSection* lock = CRIT_create();
  ASSERT_NE(lock, nullptr);
  DEBUG_setPanel(&panel, lock);
  EntityRec* target = entityAt(placedAt(2, 9, 1));
  gcSendCamera("target", target);
  GCAM_update();
  GCAM_publishSnapshot();
  // The panel is taken out before its lock is destroyed, so the debug code holds no pointer to a
  // dead lock.
  DEBUG_setPanel(nullptr, nullptr);
  CRIT_destroy(lock);
  ASSERT_EQ(s_calls, 1);
  EXPECT_EQ(s_panel, &panel);
  EXPECT_EQ(0, std::memcmp(&s_got.world, &world(), sizeof(MTX)));
  EXPECT_EQ(s_got.fov, GCAM_getRenderCamera()->fov);
  // The frame number is stamped into the record as well, which lets a reader tell which frame it
  // shows.
  EXPECT_EQ(s_got.frame, TIME_getFrameCount());
}

// Each publish writes a matrix whose 16 elements and field of view are one
// value; a reader on another thread must never see two values in one record.
TEST_F(GameCamera, SnapshotReadersSeeWholeRecords) {
  // Walks the matrix as 16 consecutive floats. The whole numbers up to 20000 are exact in a float,
  // so the reader can compare for equality.
  auto publish = [](float k) {
    float* e = &world().m[0][0];
    for (int i = 0; i < 16; ++i) e[i] = k;
    GCAM_getRenderCamera()->fov = k;
    GCAM_publishSnapshot();
  };
  publish(0.0f);  // over what earlier tests published
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  // Checks each record against itself, not against the writer's present value: a reader may lag
  // behind, but all 17 values must come from the same publish. The counters are atomic because
  // both threads use them.
  std::thread reader([&] {
    while (!done.load()) {
      GcamSnapshot s;
      GCAM_readSnapshot(&s);
      for (int i = 0; i < 16; ++i)
        if ((&s.world.m[0][0])[i] != s.fov) torn.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  for (int k = 1; k <= 20000; ++k) publish(static_cast<float>(k));
  while (reads.load() < 10) std::this_thread::yield();
  // Set after a minimum number of reads has been seen, so the test cannot pass without the reader
  // having run. The join then comes before the captured locals go out of scope.
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(GameCamera, ShutdownLeavesNothingBehind) {
  // The baseline has to be taken without a camera, so the one from SetUp goes first.
  GCAM_shutdown();
  started_ = false;
  const auto before = pooltest::snapshot();
  start();
  HX_CAMERA* camera = GCAM_getRenderCamera();
  // Six names are more than the four the table is made for, and one of them is current at
  // shut-down, so grown storage and a selected special are both covered.
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) GCAM_addSpecialCamera(name, gcSpecial<0>);
  gcSendCamera("special", "C");
  GCAM_update();
  GCAM_shutdown();
  started_ = false;
  EXPECT_EQ(CAM_getList(), nullptr);
  EXPECT_EQ(GCAM_getRenderCamera(), nullptr);
  VEC3 forward;
  EXPECT_EQ(GCAM_getForward(&forward), 0);
  HX_contextSelect(gameContext_);
  // The old pointer serves as a value to look up and is not dereferenced.
  EXPECT_FALSE(SET_contains(&HX_contextGetCurrent()->cameras, camera));
  EXPECT_EQ(SET_count(&HX_contextGetCurrent()->cameras), 0);
  const auto after = pooltest::snapshot();
  // Compares each pool's block count and requested bytes with the baseline; a leak of either kind
  // is reported under the pool's name.
  for (const auto& [name, info] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_EQ(after.at(name).usedCount, info.usedCount) << name;
    EXPECT_EQ(after.at(name).usedRequested, info.usedRequested) << name;
  }
  // The message no longer reaches the camera.
  EXPECT_EQ(gcSendCamera(nullptr, nullptr), 0);
}

TEST_F(GameCamera, TheFrontEndFillsTheCameraSlots) {
  // Replaces the stubs from SetUp with the real front-end table; comparing addresses catches a
  // slot that is left out or wired to the wrong function.
  FRONT_installGameHooks();
  const GameFrontHooks& fr = g_gameHooks.front;
  EXPECT_EQ(fr.GCAM_init, GCAM_init);
  EXPECT_EQ(fr.GCAM_reset, GCAM_reset);
  EXPECT_EQ(fr.GCAM_shutdown, GCAM_shutdown);
  EXPECT_EQ(fr.GCAM_update, GCAM_update);
  EXPECT_EQ(fr.GCAM_publishSnapshot, GCAM_publishSnapshot);
  EXPECT_EQ(fr.GCAM_addSpecialCamera, GCAM_addSpecialCamera);
  EXPECT_EQ(fr.GCAM_removeSpecialCamera, GCAM_removeSpecialCamera);
  EXPECT_EQ(fr.GCAM_getForward, GCAM_getForward);
  EXPECT_EQ(fr.GCAM_getRenderCamera, GCAM_getRenderCamera);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
