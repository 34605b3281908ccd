// Camera script objects: the globals Screen and camera, the methods and
// their errors, and views asked of targets through "updateCam".
#include "world/camera/camscript.h"

#include "script/core/scriptargs.h"
#include "world/camera_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class CameraScript : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    if (HasFatalFailure()) return;
    home = spawn("home");
    ASSERT_NE(nullptr, home);
    cam = newCamera(camtest::targetOf(home));
    ASSERT_NE(nullptr, cam);
  }

  // 1 when the global names the camera's script object.
  bool globalIs(const char* name, const Camera* c) {
    lua_State* s = SCRIPT_lock();
    lua_getglobal(s, name);
    lua_getref(s, c->script);
    const bool same = lua_equal(s, -1, -2);
    lua_pop(s, 2);
    SCRIPT_unlock();
    return same;
  }

  EntityRec* home = nullptr;
  Camera* cam = nullptr;
};

TEST_F(CameraScript, FirstCameraBecomesScreenAndCamera) {
  EXPECT_TRUE(globalIs("Screen", cam));
  EXPECT_TRUE(globalIs("camera", cam));
  // The first camera claims both globals and a later one leaves them alone, so scripts keep
  // talking to the same camera.
  Camera* second = newCamera();
  ASSERT_NE(nullptr, second);
  EXPECT_TRUE(globalIs("Screen", cam));
  EXPECT_TRUE(globalIs("camera", cam));
  EXPECT_FALSE(globalIs("Screen", second));
}

TEST_F(CameraScript, UserTypeCReadsAndPushesCameras) {
  lua_State* s = SCRIPT_lock();
  Camera* read = nullptr;
  lua_getglobal(s, "Screen");
  // SCRIPT_readArg returns null on success and otherwise the name of the type it expected.
  EXPECT_EQ(nullptr, SCRIPT_readArg(&read, s, 'C', -1));
  EXPECT_EQ(cam, read);
  lua_pop(s, 1);
  // A plain table, even with a user_data field, is not a camera.
  lua_newtable(s);
  lua_pushstring(s, "user_data");
  lua_pushuserdata(s, cam);
  lua_rawset(s, -3);
  EXPECT_STREQ("GCAM_SCREEN", SCRIPT_readArg(&read, s, 'C', -1));
  lua_pop(s, 1);
  // Pushing hands out the camera's existing script object, which is why it equals Screen; a null
  // camera becomes nil.
  SCRIPT_pushArg(s, 'C', &cam);
  lua_getglobal(s, "Screen");
  EXPECT_TRUE(lua_equal(s, -1, -2));
  lua_pop(s, 2);
  Camera* none = nullptr;
  SCRIPT_pushArg(s, 'C', &none);
  EXPECT_TRUE(lua_isnil(s, -1));
  lua_pop(s, 1);
  SCRIPT_unlock();
}

TEST_F(CameraScript, MoveToWithoutATimeBlendsOverNinetyFrames) {
  EntityRec* fly = spawn("fly");
  ASSERT_EQ(0, run("Screen:moveTo(fly)"));
  EXPECT_EQ(camtest::targetOf(fly), cam->target);
  EXPECT_EQ(camtest::targetOf(home), cam->previous);
  EXPECT_FLOAT_EQ(1.0f / 90.0f, cam->blendRate);
  EXPECT_EQ(1, camtest::g_attachCalls);
  // Home is still the previous target, so this turns the running blend round, and the new time
  // sets the rate: 1/15 replaces 1/90.
  ASSERT_EQ(0, run("camera:moveTo(home, 15)"));
  EXPECT_EQ(camtest::targetOf(home), cam->target);
  EXPECT_FLOAT_EQ(1.0f / 15.0f, cam->blendRate);
  ASSERT_EQ(0, run("Screen:cutTo(fly)"));
  EXPECT_EQ(camtest::targetOf(fly), cam->target);
  EXPECT_EQ(0.0f, cam->blendRate);
  EXPECT_EQ("1", eval("Screen:getCurrentCamera() == fly"));
}

struct ErrorCase {
  const char* code;
  const char* text;
};

class CameraScriptErrors : public CameraScript, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CameraScriptErrors, RaiseAndLeaveTheCameraAsItWas) {
  // The crate exists but is no camera target, so it raises a different error from a name that
  // finds nothing.
  ASSERT_NE(nullptr, spawn("crate", "Prop"));
  const Camera before = *cam;
  EXPECT_NE(0, run(GetParam().code));
  EXPECT_NE(std::string::npos, lastReport().find(GetParam().text)) << lastReport();
  EXPECT_EQ(before.target, cam->target);
  EXPECT_EQ(before.previous, cam->previous);
  EXPECT_EQ(before.blendRate, cam->blendRate);
  EXPECT_EQ(0, camtest::g_attachCalls);
}

// An unset global such as nosuch and a left-out argument both arrive as nil and share one message.
// With {} in place of the camera, the check of parameter 1 fails although home is valid.
INSTANTIATE_TEST_SUITE_P(
    Methods, CameraScriptErrors,
    ::testing::Values(ErrorCase{"Screen:cutTo(crate)", "trying to cut to something not a camera"},
                      ErrorCase{"Screen:moveTo(crate, 10)", "trying to cut to something not a camera"},
                      ErrorCase{"Screen:cutTo(nosuch)", "camera entity not found"},
                      ErrorCase{"Screen:moveTo()", "camera entity not found"},
                      ErrorCase{"Screen.cutTo({}, home)", "Expected a GCAM_SCREEN as parameter 1"}));

TEST_F(CameraScript, MethodsReadAndAimTheRendererCamera) {
  EXPECT_FLOAT_EQ(CAM_DEFAULT_FOV, number("Screen:getFOV()"));
  // Writes the renderer's matrix at once, with no update in between. The roll left out counts as
  // 0, as the comparison with CAM_lookAt shows.
  ASSERT_EQ(0, run("Screen:setTargetMatrix(vector(0, 0, 3), vector(0, 5, 3))"));
  MTX expected;
  const VEC3 p = {0, 0, 3}, at = {0, 5, 3};
  ASSERT_EQ(0, CAM_lookAt(&p, &at, 0.0f, &expected));
  EXPECT_EQ(0, std::memcmp(&expected, &camtest::g_render->world, sizeof expected));
  // A look-at point on the position leaves the matrix.
  ASSERT_EQ(0, run("Screen:setTargetMatrix(vector(1, 1, 1), vector(1, 1, 1), 0.5)"));
  EXPECT_EQ(0, std::memcmp(&expected, &camtest::g_render->world, sizeof expected));
  // camera_matrix refers to the matrix copy taken by the update.
  cam->matrix.m[3][0] = 42.0f;
  EXPECT_EQ("42", eval("Screen.camera_matrix.pos.x"));
}

TEST_F(CameraScript, UpdateCamOfTheTargetDrivesTheView) {
  ASSERT_EQ(0, run("function CamTarget:updateCam(c)\n"
                   "  self.asked = c\n"
                   "  return vector(1, 2, 3), vector(1, 7, 3), 0.9, 0.25\n"
                   "end"));
  // The message runs the update, which asks home's script for a view, stores the four returned
  // values in cam->view and sets the renderer camera from them: position z = 3 lands in row 3,
  // column 2.
  MSG_send(GCAM_UPDATE);
  EXPECT_EQ("1", eval("home.asked == Screen"));
  const CameraView& v = cam->view;
  EXPECT_EQ(1.0f, v.position.x);
  EXPECT_EQ(7.0f, v.lookAt.y);
  EXPECT_FLOAT_EQ(0.9f, v.fov);
  EXPECT_FLOAT_EQ(0.25f, v.roll);
  EXPECT_FLOAT_EQ(0.9f, camtest::g_render->fov);
  EXPECT_EQ(3.0f, camtest::g_render->world.m[3][2]);

  // Values not returned: the field of view and roll take their defaults,
  // the position and look-at point stay.
  ASSERT_EQ(0, run("function CamTarget:updateCam(c) return nil end"));
  MSG_send(GCAM_UPDATE);
  EXPECT_EQ(1.0f, v.position.x);
  EXPECT_FLOAT_EQ(CAM_DEFAULT_FOV, v.fov);
  EXPECT_EQ(0.0f, v.roll);

  // A failing call keeps the view as it was.
  ASSERT_EQ(0, run("function CamTarget:updateCam(c) return vector(5, 5, 5), vector(5, 9, 5), 0.4, 0.1 end"));
  MSG_send(GCAM_UPDATE);
  ASSERT_EQ(5.0f, v.position.x);
  ASSERT_EQ(0, run("function CamTarget:updateCam(c) error('no view') end"));
  MSG_send(GCAM_UPDATE);
  EXPECT_EQ(5.0f, v.position.x);
  EXPECT_EQ(9.0f, v.lookAt.y);
  EXPECT_FLOAT_EQ(0.4f, v.fov);
  EXPECT_FLOAT_EQ(0.1f, v.roll);
}

TEST_F(CameraScript, FreedCamerasAreNoLongerReachable) {
  ASSERT_EQ(0, run("kept = Screen"));
  // The script variable kept holds the object beyond its camera's life. Freeing has to cut the
  // link, so that both the method call and the matrix read raise script errors instead of reaching
  // freed memory.
  CAM_freeAll();
  EXPECT_NE(0, run("kept:getFOV()"));
  EXPECT_NE(std::string::npos, lastReport().find("Expected a GCAM_SCREEN as parameter 1")) << lastReport();
  EXPECT_NE(0, run("local x = kept.camera_matrix.pos.x"));
  // A new first camera becomes Screen again.
  Camera* again = newCamera();
  EXPECT_TRUE(globalIs("Screen", again));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
