// Camera helpers computed by the camera base with a fake framing test and
// fake players: static, path and state cameras, their methods, the camera
// triggers and the release of freed targets.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/main/settings.h"
#include "level/helpers/cameras.h"
#include "level/helpers/helper_fixture.h"
#include "render/scene/camera.h"
#include "script/se/globals.h"
#include "shell/msg/sysmsg.h"
#include "world/anim_fixture.h"
#include "world/anim/animnode.h"
#include "world/camera/camanim.h"

namespace EMBER_TEST_FILE {

namespace {

// The fake game: framing results handed out in order (0 once they run
// out), with the views the test saw; players as a count and an average.
struct CamFake {
  std::deque<int> framing;
  std::vector<CameraView> framed;
  int32_t players = 0;
  VEC3 average = {0, 0, 0};
  uint32_t pressed = 0;
  float stickY = 0.0f;
};
CamFake* g_camFake = nullptr;
HX_CAMERA* g_camRender = nullptr;

int camFakeFraming(const CameraView* view) {
  g_camFake->framed.push_back(*view);
  if (g_camFake->framing.empty()) return 0;
  const int r = g_camFake->framing.front();
  g_camFake->framing.pop_front();
  return r;
}
int32_t camFakePlayers(VEC3* average) {
  if (g_camFake->players > 0) *average = g_camFake->average;
  return g_camFake->players;
}

float camDistance(const VEC3& a, const VEC3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A camera path: camera bone 0 along x at y = -20, its target bone 1 along
// x at y = 0, over 30 frames; parameter 3 (the distance limit) as given.
AnwAnim camPath(float limit) {
  auto track = [](const char* name, float y) {
    AnwBone b;
    b.name = name;
    b.pos = {animtest::key(0, 0, y, 0), animtest::key(30, 30, y, 0)};
    b.rot.push_back(AnwKey());
    b.scale.push_back(animtest::key(0, 1, 1, 1));
    return b;
  };
  auto var = [](int32_t bone, int32_t id, float value) {
    AnwVar v;
    v.bone = bone;
    v.id = id;
    v.keys.push_back({0.0f, value, 0.0f, 0.0f});
    return v;
  };
  AnwAnim a;
  a.length = 30;
  a.bones = {track("cam", -20.0f), track("tgt", 0.0f)};
  a.vars = {var(0, CAMANIM_VAR_FOV, 0.7f), var(0, CAMANIM_VAR_TARGET, 1.0f), var(0, CAMANIM_VAR_PARAM0 + 3, limit)};
  return a;
}

class CameraHelpers : public HelperUp {
 protected:
  void SetUp() override {
    g_camFake = &fake_;
    HelperUp::SetUp();
    if (HasFatalFailure()) return;
    CameraHelperEnv env = {camFakeFraming, camFakePlayers};
    CAMHELPER_setEnv(&env);
    GameFrontHooks front = g_gameHooks.front;
    front.UTIL_activePadPressed = []() { return g_camFake->pressed; };
    front.UTIL_activePadStick = [](int32_t, float* x, float* y) {
      *x = 0.0f;
      *y = g_camFake->stickY;
    };
    GAME_setFrontHooks(&front);
    g_camRender = HX_cameraCreate(0.9f, 1.0f, 0.1f, 1000.0f, 0);
    ASSERT_NE(g_camRender, nullptr);
    camera_ = CAM_new([]() { return g_camRender; }, CAMHELPER_target, CAMHELPER_TYPE_CODE, nullptr);
    ASSERT_NE(camera_, nullptr);
    SYS_frameTiming.frameTime30 = 1.0f;
    SeArg none = {};
    none.letter = 'E';
    SE_addGlobal("player", 'E', &none);
  }
  void TearDown() override {
    CAM_freeAll();
    if (g_camRender) HX_cameraFree(g_camRender);
    g_camRender = nullptr;
    CAMHELPER_setEnv(nullptr);
    IV_settings.disableStateCams = 0;
    HelperUp::TearDown();
    g_camFake = nullptr;
  }

  EntityRec* camera(const char* name, const char* cls) {
    EntityRec* e = make(name, cls);
    EXPECT_NE(e, nullptr) << cls;
    return e;
  }
  // The camera's view of one compute.
  CameraView compute(EntityRec* e) {
    CameraTarget* t = CAMHELPER_target(e);
    CameraView v = {};
    if (t && t->view) t->view(t, camera_, &v);
    return v;
  }
  void setPlayer(bool on) {
    SeArg p = {};
    p.letter = 'E';
    p.v.p = on ? ENTITY_findGlobal("scriptPlayer") : nullptr;
    SE_setGlobal("player", &p);
  }
  double number(const char* global) {
    lua_State* L = SCRIPT_lock();
    lua_getglobal(L, global);
    const double v = lua_isnil(L, -1) ? -1.0 : lua_tonumber(L, -1);
    lua_pop(L, 1);
    SCRIPT_unlock();
    return v;
  }

  CamFake fake_;
  Camera* camera_ = nullptr;
};

TEST_F(CameraHelpers, StaticCameraFieldOfViewTrackingAndLock) {
  EntityRec* s = camera("st", "StaticCamera");
  run("Global.st:setFOV(45)\nfov = Global.st:getFOV()\n"
      "Global.st:setPos(vector(0, -10, 2))\nGlobal.st:trackplayer(1)\nt = Global.st:istrackplayer()\n"
      "l = Global.st:islocked()");
  EXPECT_NEAR(number("fov"), 45.0, 1e-4);
  EXPECT_EQ(number("t"), 1.0);
  EXPECT_EQ(number("l"), -1.0);

  // Tracking without players: along its own matrix (it looks along +z).
  CameraView v = compute(s);
  EXPECT_FLOAT_EQ(v.position.y, -10.0f);
  EXPECT_FLOAT_EQ(v.lookAt.z, 3.0f);
  EXPECT_NEAR(v.fov, 45.0f * 0.017453292f, 1e-6);
  EXPECT_TRUE(fake_.framed.empty());

  // With players: their average raised by 1.8; locked, a view that loses a
  // player is dropped for the last one.
  run("Global.st:lock(1)\nl = Global.st:islocked()");
  EXPECT_EQ(number("l"), 1.0);
  fake_.players = 1;
  fake_.average = {1, 2, 0};
  v = compute(s);
  EXPECT_FLOAT_EQ(v.lookAt.x, 1.0f);
  EXPECT_FLOAT_EQ(v.lookAt.z, 1.8f);
  fake_.average = {40, 2, 0};
  fake_.framing = {2, 0};
  const CameraView kept = compute(s);
  EXPECT_FLOAT_EQ(kept.lookAt.x, 1.0f);
  ASSERT_EQ(fake_.framed.size(), 3u);  // once, then twice: the new view, then the last
  EXPECT_FLOAT_EQ(fake_.framed[1].lookAt.x, 40.0f);
  EXPECT_FLOAT_EQ(fake_.framed[2].lookAt.x, 1.0f);

  // Lock takes 0 and 1 only.
  run("Global.st:lock(5)\na = Global.st:islocked()\nGlobal.st:lock(0)\nb = Global.st:islocked()");
  EXPECT_EQ(number("a"), 1.0);
  EXPECT_EQ(number("b"), -1.0);
}

TEST_F(CameraHelpers, PathCameraFollowsThePlayersAndKeepsItsDistance) {
  // The distance limit: the path's parameter 3, or 12 when that is 0.
  struct Case {
    float param;
    float limit;
  } const cases[] = {{3.0f, 3.0f}, {0.0f, 12.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    ASSERT_EQ(ANW_writeFile(path("campath.ANI").c_str(), ANW_build(camPath(c.param), AnwOptions())), 1);
    EntityRec* p = camera("fp", "FollowPathCamClass");
    run("Global.fp:setAnim('campath.ANI')\nname = Global.fp:getAnim()");
    ASSERT_NE(CAMHELPER_anim(p), nullptr);
    fake_.players = 1;
    fake_.average = {10, 0, 0};
    CAM_cutTo(camera_, CAMHELPER_target(p));  // the attach: jump to the found place
    CameraView v = compute(p);
    EXPECT_NEAR(CAMHELPER_anim(p)->frame, 10.0f, 1e-3);
    // The camera bone stands 20 from the players: held at the limit.
    const VEC3 ground = {v.lookAt.x, v.lookAt.y, v.lookAt.z - 1.0f};
    EXPECT_NEAR(camDistance(v.position, ground), c.limit, 1e-3);
    EXPECT_NEAR(v.fov, 0.7f, 1e-6);
    // The players move on: 0.1 x step of the way to the found parameter.
    fake_.average = {20, 0, 0};
    SYS_frameTiming.frameTime30 = 2.0f;
    compute(p);
    EXPECT_NEAR(CAMHELPER_anim(p)->frame, 10.0f + (20.0f - 10.0f) * 0.1f * 2.0f, 1e-3);
    SYS_frameTiming.frameTime30 = 1.0f;
    run("Global.fp:setAnim('')\nnone = Global.fp:getAnim()");
    EXPECT_EQ(CAMHELPER_anim(p), nullptr);
    EXPECT_EQ(number("none"), -1.0);
    MSG_send(ET_KILL, p);
    upkeep();
  }
}

TEST_F(CameraHelpers, StateCameraZoomsAndBlendsTowardsThePlayers) {
  ASSERT_NE(camera("inner", "StaticCamera"), nullptr);
  EntityRec* st = camera("stc", "StateCamClass");
  make("scriptPlayer", "HelperClass");
  run("Global.inner:setFOV(60)\nGlobal.inner:setPos(vector(0, 0, 5))\n"
      "Global.stc:setStateCamera(0, Global.inner)\n"
      "Global.stc:setStateZoomClamp(0, 0.2, 1.5)\nGlobal.stc:setStateZoomDefault(0, 1)");
  const float fov = 60.0f * 0.017453292f;
  fake_.players = 1;
  fake_.average = {4, 0, 0};

  // Zoom 1: the inner camera's view as it is.
  CameraView v = compute(st);
  EXPECT_NEAR(v.fov, fov, 1e-6);
  EXPECT_FLOAT_EQ(v.position.z, 5.0f);

  // The zoom follows the target: 0.3 x step of the way each frame.
  setPlayer(true);
  struct Case {
    float zoom;
    float blend;  // of the look-at point towards the raised average
  } const cases[] = {{0.5f, (1.0f - std::cos(0.8f * 3.14159265f)) * 0.5f}, {0.375f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    run("Global.stc:setStateZoom(0, " + std::to_string(c.zoom) + ")");
    SYS_frameTiming.frameTime30 = 1.0f / 0.3f;  // reaches the target in one frame
    v = compute(st);
    SYS_frameTiming.frameTime30 = 1.0f;
    ASSERT_NEAR(CAMHELPER_stateZoom(st, 0), c.zoom, 1e-5);
    EXPECT_NEAR(v.fov, std::atan(std::tan(fov) * c.zoom), 1e-5);
    const VEC3 own = {0.0f, 0.0f, 6.0f};  // the inner camera's look-at point
    const VEC3 players = {4.0f, 0.0f, 1.5f};
    EXPECT_NEAR(v.lookAt.x, own.x + (players.x - own.x) * c.blend, 1e-4);
    EXPECT_NEAR(v.lookAt.z, own.z + (players.z - own.z) * c.blend, 1e-4);
    EXPECT_NEAR(CAMHELPER_zoomFraction(), (c.zoom - 0.2f) / 1.3f, 1e-5);
  }

  // Button 0x8000 puts the target back to the default; the stick pushes it.
  fake_.pressed = 0x8000;
  SYS_frameTiming.frameTime30 = 1.0f / 0.3f;
  compute(st);
  EXPECT_NEAR(CAMHELPER_stateZoom(st, 0), 1.0f, 1e-5);
  fake_.pressed = 0;
  fake_.stickY = 1.0f;
  SYS_frameTiming.frameTime30 = 1.0f;
  compute(st);
  EXPECT_LT(CAMHELPER_stateZoom(st, 0), 1.0f);

  // Another state camera attached takes the carried fraction.
  EntityRec* next = camera("stc2", "StateCamClass");
  CAM_cutTo(camera_, CAMHELPER_target(next));
  const float fraction = CAMHELPER_zoomFraction();
  EXPECT_NEAR(CAMHELPER_stateZoom(next, 0), 0.3f + fraction * 1.2f, 1e-5);
}

TEST_F(CameraHelpers, StateCameraSettingAndUncheckedInput) {
  EntityRec* inner = camera("in2", "StaticCamera");
  EntityRec* st = camera("st2", "StateCamClass");
  run("Global.in2:setFOV(30)\nGlobal.st2:setStateCamera(0, Global.in2)\n"
      // An index outside the ten slots does nothing; its getters give 0.
      "Global.st2:setStateZoomClamp(10, 0.1, 0.2)\nGlobal.st2:setStateCamera(-1, Global.in2)\n"
      "Global.st2:setStateZoomDefault(10, 0.5)\n"
      "a = Global.st2:getStateZoomClampMin(10)\nb = Global.st2:getStateZoomDefault(-1)\n"
      "c = Global.st2:getStateZoomClampMin(0)\nd = Global.st2:getStateZoomClampMax(9)\n"
      "Global.st2:setStateZoomClamp(1, nil, 2)\ne = Global.st2:getStateZoomClampMin(1)\n"
      "f = Global.st2:getStateZoomClampMax(1)\nGlobal.st2:setStateZoomDefault(1, 9)\n"
      "g = Global.st2:getStateZoomDefault(1)\nh = Global.st2:getStateCamera(0)");
  EXPECT_EQ(number("a"), 0.0);
  EXPECT_EQ(number("b"), 0.0);
  EXPECT_NEAR(number("c"), 0.3, 1e-6);
  EXPECT_NEAR(number("d"), 1.5, 1e-6);
  EXPECT_NEAR(number("e"), 0.3, 1e-6);
  EXPECT_NEAR(number("f"), 2.0, 1e-6);
  EXPECT_NEAR(number("g"), 2.0, 1e-6);
  EXPECT_EQ(number("h"), -1.0);

  // Equal clamps: the fraction is 0, not a division by zero.
  run("Global.st2:setStateZoomClamp(0, 1, 1)");
  compute(st);
  EXPECT_EQ(CAMHELPER_zoomFraction(), 0.0f);

  // With the state cameras disabled, state 0's camera alone computes.
  IV_settings.disableStateCams = 1;
  run("Global.st2:setStateZoomClamp(0, 0.3, 1.5)\nGlobal.st2:setStateZoom(0, 0.5)");
  const CameraView v = compute(st);
  EXPECT_NEAR(v.fov, 30.0f * 0.017453292f, 1e-6);
  EXPECT_EQ(CAMHELPER_zoomFraction(), 0.0f);

  // A freed camera helper is in no state slot and no camera's target.
  CAM_cutTo(camera_, CAMHELPER_target(inner));
  const CameraTarget* gone = CAMHELPER_target(inner);
  ASSERT_TRUE(CAMHELPER_stateHolds(st, gone));
  MSG_send(ET_KILL, inner);
  upkeep();
  EXPECT_FALSE(CAMHELPER_stateHolds(st, gone));
  EXPECT_EQ(camera_->target, nullptr);
  compute(st);  // reads no freed target
}

TEST_F(CameraHelpers, AnimatedCameraCallsItsFinishedFunctionAtTheEnd) {
  ASSERT_EQ(ANW_writeFile(path("camanim.ANI").c_str(), ANW_build(camPath(0.0f), AnwOptions())), 1);
  EntityRec* a = camera("ac", "AnimCamClass");
  run("Global.ac:setAnim('camanim.ANI')\ncalls = 0\n"
      "Global.ac:setFinishedCallback(function() calls = calls + 1 end)\nGlobal.ac:setAnimFrame(25)");
  // Anything but one function raises "invalid argument(s)".
  EXPECT_NE(0, SCRIPT_runString("Global.ac:setFinishedCallback(3)", "=bad"));
  EXPECT_NE(0, SCRIPT_runString("Global.ac:setFinishedCallback(print, 1)", "=bad"));
  ASSERT_NE(CAMHELPER_anim(a), nullptr);
  CameraView v = compute(a);
  EXPECT_NEAR(CAMHELPER_anim(a)->frame, 26.0f, 1e-4);
  EXPECT_NEAR(v.position.x, 26.0f, 1e-3);
  EXPECT_NEAR(v.lookAt.y, 0.0f, 1e-3);
  EXPECT_NEAR(v.fov, 0.7f, 1e-6);
  for (int i = 0; i < 6; ++i) compute(a);
  EXPECT_GE(number("calls"), 1.0);
}

TEST_F(CameraHelpers, AnAnimatedCameraPlaysAnotherOwnersAnimationAtItsTime) {
  ASSERT_EQ(ANW_writeFile(path("camscene.ANI").c_str(), ANW_build(camPath(0.0f), AnwOptions())), 1);
  CamAnim* scene = CAMANIM_new("camscene.ANI");
  ASSERT_NE(scene, nullptr);
  EntityRec* a = camera("scenecam", "AnimCamClass");
  ASSERT_EQ(CAMHELPER_playAnim(a, scene), 1);
  ANM_nodeSetTime(scene->node, 12.0f);
  EXPECT_NEAR(compute(a).position.x, 12.0f, 1e-3);
  EXPECT_NEAR(compute(a).position.x, 12.0f, 1e-3);  // the owner's time, not the helper's
  ANM_nodeSetTime(scene->node, 20.0f);
  EXPECT_NEAR(compute(a).position.x, 20.0f, 1e-3);
  // Let go of, and killed with one: the owner's animation stays whole.
  ASSERT_EQ(CAMHELPER_playAnim(a, nullptr), 1);
  EXPECT_EQ(CAMHELPER_anim(a), nullptr);
  ASSERT_EQ(CAMHELPER_playAnim(a, scene), 1);
  MSG_send(ET_KILL, static_cast<void*>(a));
  upkeep();
  // Only camera helpers play one.
  EXPECT_EQ(CAMHELPER_playAnim(make("plainhelper", "HelperClass"), scene), 0);
  CAMANIM_free(scene);
}

TEST_F(CameraHelpers, CameraTriggersCutOrBlendTheCurrentCamera) {
  EntityRec* target = camera("tcam", "StaticCamera");
  make("notcam", "HelperClass");
  struct Case {
    std::vector<const char*> fields;
    bool entering;
    bool switched;
    bool blend;
  } const cases[] = {
      {{"entryType", "cutTo", "entryCamera", "tcam"}, true, true, false},
      {{"entryType", "moveTo", "entryCamera", "tcam", "entryTime", "60"}, true, true, true},
      {{"entryType", "cutTo", "entryCamera", "notcam"}, true, false, false},
      {{"entryType", "CutTo", "entryCamera", "tcam"}, true, false, false},
      {{"entryCamera", "tcam"}, true, false, false},  // the class's "none"
      {{"exitType", "cutTo", "exitCamera", "tcam"}, false, true, false},
      {{"entryType", "cutTo", "entryCamera", "tcam"}, false, false, false},
  };
  EntityRec* from = camera("fromcam", "StaticCamera");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    CAM_cutTo(camera_, CAMHELPER_target(from));
    const std::string name = "cb" + std::to_string(n++);
    EntityRec* box = make(name.c_str(), "CameraBoxClass", c.fields);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(HELPER_base(box)->flags & HELPER_SWITCH);
    MSG_send(TRIGGER_messageName(box), static_cast<void*>(c.entering ? target : nullptr));
    EXPECT_EQ(camera_->target, CAMHELPER_target(c.switched ? target : from));
    if (c.switched) {
      EXPECT_EQ(camera_->blendRate > 0.0f, c.blend);
    }
  }
  // The class fields.
  run("t = CameraPlaneClass.entryTime\nn = CameraBoxClass.defInstName");
  EXPECT_EQ(number("t"), 90.0);
}

// A camera trigger's base init that runs away is named once by its own name
// and not called again, as every call from the game: the trigger made next
// does not run it.
TEST_F(CameraHelpers, ACameraTriggersBaseInitThatRunsAwayIsNamedOnce) {
  ASSERT_EQ(SCRIPT_runString("baseInits = 0\n"
                             "function BoxClass:init() baseInits = baseInits + 1 while 1 do end end\n",
                             "@levels/cams.lua"),
            0);
  lua_setcallbudget(SCRIPT_lock(), 200000);
  SCRIPT_unlock();
  testing::internal::CaptureStderr();
  make("cbA", "CameraBoxClass", {});
  make("cbB", "CameraBoxClass", {});
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string named =
      "levels/cams.lua:2: the function BoxClass.init ran past 200000 units of work"
      " (instructions, and native calls by their cost) in one call from the game; "
      "it is stopped\n"
      "script function \"BoxClass.init\": levels/cams.lua:2: it ran past its work budget; it is not "
      "called again, the game goes on without it\n";
  EXPECT_EQ(0u, said.find(named)) << said;
  EXPECT_EQ(std::string::npos, said.find("script function", named.size())) << said;
  EXPECT_EQ(number("baseInits"), 1.0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
