// Applying environments and blending between them: the camera's clip planes,
// clear colour and fog, bloom, the timed fades, and the store that outlives
// its location.
#include <gtest/gtest.h>

#include <filesystem>

#include "env_writer.h"
#include "frontend/fx/environment.h"
#include "frontend/fx/envsettings.h"
#include "frontend/frontend_fixture.h"
#include "level/entities/gament.h"
#include "level/rules/resources.h"
#include "platform/clock.h"
#include "shell/file/env.h"
#include "render/particles/opdata.h"
#include "render/core/pool.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "shell/file/file.h"
#include "render/particles/particles.h"
#include "render/scene/camera.h"
#include "render/scene/interp.h"
#include "frontend/fx/gfxlib.h"
#include "game/hooks/rules.h"
#include "script/script_fixture.h"
#include "script/se/command.h"
#include "script/se/system.h"

namespace EMBER_TEST_FILE {

namespace {

// Kept at namespace scope because the camera hook installed in SetUp is a lambda without captures,
// which cannot reach the fixture's members.
HX_CAMERA* g_envApplyCamera = nullptr;

// Gives each test a running script state, a render camera of its own, the interpolators and a
// fresh environment state, started in that order. Environments come from make() and belong to
// envs_ until teardown, unless a test or a derived fixture takes them out.
class EnvApply : public FrontUp {
 protected:
  void SetUp() override {
    FrontUp::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this one has to look
    // for the failure itself and stop.
    if (HasFatalFailure()) return;
    L = scripttest::startScript(rows_);
    ASSERT_NE(L, nullptr);
    // Applying an environment writes to these shared defaults, as the first test shows. The copy
    // is put back in TearDown so that one test's shadows do not carry into the next.
    shadow_ = *GAMENT_shadowDefaults();
    g_envApplyCamera = HX_cameraCreate(0.8f, 0.8f, 1.0f, 1000.0f, 0);
    ASSERT_NE(g_envApplyCamera, nullptr);
    // Starts from the hooks already installed, so replacing the camera getter leaves the others as
    // they were.
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = [] { return g_envApplyCamera; };
    GAME_setFrontHooks(&front);
    HX_interpInit();
    gfx_envInit();
  }
  void TearDown() override {
    // The environment state points at the current environment, so it is shut down before the
    // environments in envs_ are freed.
    gfx_envShutdown();
    HX_interpShutdown();
    // Everything still in the list is freed here. An environment that is freed elsewhere, or
    // handed to a location, must be taken out of envs_ first or it would be freed twice.
    for (GfxEnvironment* e : envs_) GFX_envFree(e);
    HX_cameraFree(g_envApplyCamera);
    g_envApplyCamera = nullptr;
    GAMENT_setShadowDefaults(&shadow_);
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    FrontUp::TearDown();
  }

  // A new environment read from the settings.
  GfxEnvironment* make(const std::vector<EnvSetting>& settings) {
    // The settings travel through the script state: they become Lua source that assigns
    // beLevelInfo, the source is run, and the loader then reads them into the new environment. The
    // check is an EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(0, SCRIPT_runString(ENV_assignLua("beLevelInfo", settings).c_str(), "env test"));
    GfxEnvironment* e = GFX_envNew();
    GFX_envLoadSettingsInto(e, RES_KIND_LEVEL, nullptr);
    envs_.push_back(e);
    return e;
  }
  // Moves the game clock on by ms and runs the fades as the effects pass does.
  static void frameAfter(uint32_t ms) {
    // The order matters: the clock moves first so that the interpolators see ms pass, and the
    // fades are stepped last so that they work from the updated values.
    PF_clockAdvance(ms);
    HX_interpUpdate();
    gfx_envStepFades();
  }

  lua_State* L = nullptr;
  // Handed to startScript. As a member it stays alive until after the script state is shut down in
  // TearDown.
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT] = {};
  // Owning list: TearDown frees what is still in it.
  std::vector<GfxEnvironment*> envs_;
  GameShadowDefaults shadow_ = {};
};

TEST_F(EnvApply, ClipPlanesClearColourAndShadows) {
  struct Case {
    std::vector<EnvSetting> settings;
    float nearPlane, farPlane;
    int32_t clearOn;
    float clearGreen;
  };
  // Planes of 0.5 and 1.5 come out as 1 and 2, while 4 and 300 pass unchanged. The last case gives
  // no planes and follows the one that set 4 and 300, so its 1 and 1000 have to come from applying
  // the environment, not from values left in the camera.
  const Case cases[] = {
      {{ENV_number("cameraFar", 1.5), ENV_number("cameraNear", 0.5)}, 1.0f, 2.0f, 0, 0.0f},
      {{ENV_number("cameraFar", 300), ENV_number("cameraNear", 4)}, 4.0f, 300.0f, 0, 0.0f},
      {{ENV_list("clearBackground", {0.1, 0.2, 0.3})}, 1.0f, 1000.0f, 1, 0.2f},
  };
  for (const Case& c : cases) {
    GFX_envApplyTo(make(c.settings));
    EXPECT_EQ(g_envApplyCamera->clipNear, c.nearPlane);
    EXPECT_EQ(g_envApplyCamera->clipFar, c.farPlane);
    EXPECT_EQ(g_envApplyCamera->clearColourOn, c.clearOn);
    // Green alone is enough to tell the cases apart: 0.2 where a colour was given, 0 where the
    // clear is off.
    EXPECT_FLOAT_EQ(g_envApplyCamera->clearColour[1], c.clearGreen);
  }
  GFX_envApplyTo(make({ENV_number("shadowIntensity", 0.4), ENV_number("shadowAttFar", 25)}));
  EXPECT_FLOAT_EQ(GAMENT_shadowDefaults()->intensity, 0.4f);
  EXPECT_EQ(GAMENT_shadowDefaults()->attenuationFar, 25.0f);
  // No near attenuation was set, so this is the value an environment starts with.
  EXPECT_EQ(GAMENT_shadowDefaults()->attenuationNear, 1.0f);
}

TEST_F(EnvApply, FogAndTheDrawingCopies) {
  GFX_envApplyTo(make({ENV_number("FOG", 1), ENV_list("fogColor", {0.5, 0.25, 0}), ENV_number("fogNear", 3),
                       ENV_number("sky", 1), ENV_number("fogPlaneCount", 2)}));
  EXPECT_EQ(g_envApplyCamera->fogOn, 1);
  EXPECT_EQ(g_envApplyCamera->fogStart, 3.0f);
  // fogFar was not among the settings, so 100 is the default far distance.
  EXPECT_EQ(g_envApplyCamera->fogEnd, 100.0f);
  EXPECT_EQ(g_envApplyCamera->fogColour[1], 0.25f);
  EXPECT_EQ(gfx_envState()->sky.on, 1);
  EXPECT_EQ(gfx_envState()->fogPlanes.count, 2);
  // An environment without settings must switch off what the previous one switched on, in the
  // camera as well as in the drawing copies.
  GFX_envApplyTo(make({}));
  EXPECT_EQ(g_envApplyCamera->fogOn, 0);
  EXPECT_EQ(gfx_envState()->sky.on, 0);
  EXPECT_EQ(gfx_envState()->fogPlanes.on, 0);
  // Without a location environment only the sky and fog planes go off.
  GFX_envApplyTo(make({ENV_number("sky", 1)}));
  // The line before switched the sky on again, so the 0 checked next can only come from this call.
  GFX_envApply();
  EXPECT_EQ(gfx_envState()->sky.on, 0);
}

TEST_F(EnvApply, ZeroSecondBlendIsACut) {
  GFX_envApplyTo(make({}));
  GfxEnvironment* t = make({ENV_list("fogColor", {1, 0.5, 0.25}), ENV_number("fogFar", 40), ENV_list("ambientColor", {0.3, 0.3, 0.3})});
  // No frame is run after this call, so every value below must already be in place when it
  // returns, with no fade left pending.
  GFX_envMoveTo(t, 0.0f);
  EXPECT_EQ(gfx_envState()->current, t);
  EXPECT_EQ(gfx_envState()->fogFading, 0);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 40.0f);
  EXPECT_EQ(g_envApplyCamera->fogColour[1], 0.5f);
  EXPECT_FLOAT_EQ(gfx_envState()->ambient[0], 0.3f);
}

TEST_F(EnvApply, BlendToBloomOffKeepsTheTargetsMode) {
  GFX_envApplyTo(make({ENV_number("BLOOM", 1), ENV_number("bloomMode", 2), ENV_list("bloomColor", {1, 1, 1})}));
  GfxEnvironment* t = make({ENV_number("BLOOM", 0), ENV_number("bloomMode", 1), ENV_list("bloomColor", {0.5, 0, 0})});
  // The mode is expected to change at once in both passes, not at the end of the fade. The second
  // pass moves to the environment that is already current, and that still starts a bloom fade,
  // which the frame after the loop runs to its end.
  for (float seconds : {0.0f, 1.0f}) {
    GFX_envMoveTo(t, seconds);
    EXPECT_EQ(gfx_envState()->bloomMode, 1) << seconds;
  }
  EXPECT_EQ(gfx_envState()->bloomFading, 1);
  frameAfter(1000);
  EXPECT_FLOAT_EQ(gfx_envState()->bloomColour[0], 0.5f);
  EXPECT_EQ(gfx_envState()->bloomFading, 0);
}

TEST_F(EnvApply, FogBlendReachesItsTargetAndFeedsTheCamera) {
  GFX_envApplyTo(make({ENV_number("fogNear", 0), ENV_number("fogFar", 100)}));
  GfxEnvironment* t = make({ENV_number("fogNear", 10), ENV_number("fogFar", 200), ENV_list("fogColor", {1, 1, 1})});
  GFX_envMoveTo(t, 2.0f);
  EXPECT_EQ(gfx_envState()->fogFading, 1);
  // Half of the two seconds, so each value is midway: the end between 100 and 200 is 150, the
  // start between 0 and 10 is 5, and red between 0 and 1 is 0.5.
  frameAfter(1000);
  EXPECT_NEAR(g_envApplyCamera->fogEnd, 150.0f, 0.01f);
  EXPECT_NEAR(g_envApplyCamera->fogStart, 5.0f, 0.01f);
  EXPECT_NEAR(g_envApplyCamera->fogColour[0], 0.5f, 0.001f);
  frameAfter(1000);
  // Compared exactly, unlike the halfway values: a finished fade must land on the target itself,
  // without rounding left over.
  EXPECT_EQ(g_envApplyCamera->fogEnd, 200.0f);
  EXPECT_EQ(g_envApplyCamera->fogStart, 10.0f);
  EXPECT_EQ(gfx_envState()->fogFading, 0);
  // Once the fade is over the camera is left alone.
  g_envApplyCamera->fogEnd = 7.0f;
  // 7 belongs to neither environment, so a fade that still wrote to the camera would show up here.
  frameAfter(16);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 7.0f);
}

TEST_F(EnvApply, StoredEnvironmentOutlivesItsLocation) {
  GfxEnvironment* lit = make({ENV_list("SkyZenithColor", {0.9, 0.8, 0.7}), ENV_number("fogPlaneCount", 2), ENV_number("fogFar", 60)});
  GFX_envApplyTo(lit);
  GFX_envStore(gfx_envState()->store);
  // Moves the state off lit before lit is freed, and replaces its sky and fog, so the values
  // checked after the cut can only come from the store.
  GFX_envApplyTo(make({}));
  // GFX_envFreeList frees lit, so it must leave envs_ or TearDown would free it a second time.
  envs_.erase(std::find(envs_.begin(), envs_.end(), lit));
  GFX_envFreeList(lit);  // the location goes
  GFX_envCut(gfx_envState()->store);
  EXPECT_FLOAT_EQ(gfx_envState()->sky.zenith[0], 0.9f);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 60.0f);
  // The fog planes hang off the environment by pointer. Reading them after lit is gone shows that
  // the store has its own copy and does not share lit's.
  ASSERT_NE(gfx_envState()->store->fogPlanes, nullptr);
  EXPECT_EQ(gfx_envState()->store->fogPlanes->count, 2);
}

TEST_F(EnvApply, ALookChangeBlendsFromTheCurrentEnvironmentAndLeavesTheStoreAlone) {
  GfxEnvironment* lit = make({ENV_list("SkyZenithColor", {0.9, 0.8, 0.7}), ENV_number("fogFar", 60), ENV_number("fogNear", 4)});
  GFX_envApplyTo(lit);
  GFX_envStore(gfx_envState()->store);
  // In order: the far fog distance, the fog colour, the bloom colour and the ambient colour, as
  // the checks further down show.
  const GameEnvLook look = {150.0f, {0.7f, 0.75f, 0.6f}, {0.6f, 0.7f, 0.8f}, {0.3f, 0.3f, 0.3f}};
  GFX_envChangeLook(&look, 0.3f);
  GfxEnvironment* now = gfx_envState()->current;
  // The change is made in a separate environment, so neither the one it started from nor the
  // stored one is altered. The test does not add it to envs_, so the fixture does not free it.
  ASSERT_NE(now, lit);
  ASSERT_NE(now, gfx_envState()->store);
  // The rest of the look is the environment it started from.
  EXPECT_EQ(now->fogNear, 4.0f);
  ASSERT_NE(now->sky, nullptr);
  EXPECT_FLOAT_EQ(now->sky->zenith[0], 0.9f);
  EXPECT_EQ(gfx_envState()->fogFading, 1);
  // The 300 ms match the 0.3 seconds of the change, so the fade is complete and the look's own
  // values are expected.
  frameAfter(300);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 150.0f);
  EXPECT_FLOAT_EQ(g_envApplyCamera->fogColour[1], 0.75f);
  EXPECT_FLOAT_EQ(now->bloomColour[2], 0.8f);
  EXPECT_FLOAT_EQ(now->ambient[0], 0.3f);
  // A second change starts from the changed look; the stored one keeps 60.
  GFX_envChangeLook(&look, 0.0f);
  // The second change reuses the environment made by the first one instead of making another.
  EXPECT_EQ(gfx_envState()->current, now);
  EXPECT_EQ(gfx_envState()->store->fogFar, 60.0f);
}

// The "gfx." environment commands over a location of the test's own.
class EnvCommands : public EnvApply {
 protected:
  void SetUp() override {
    EnvApply::SetUp();
    if (HasFatalFailure()) return;
    // The command system has to be up before the commands are registered with it.
    SE_init(8);
    GFX_registerCommands();
    // Heads the location's list and serves as its base environment. It is not in envs_; TearDown
    // frees it together with everything linked behind it.
    base_ = GFX_envNew();
    location_.environments = base_;
    gfx_envUseLocation(&location_);
  }
  void TearDown() override {
    // The location is detached before its list is freed, so the effects code is not left with a
    // location whose environments are gone.
    gfx_envUseLocation(nullptr);
    GFX_envFreeList(base_);
    SE_shutdown();
    EnvApply::TearDown();
  }
  // Runs a command as a process would; its result.
  static int32_t command(const char* name, std::vector<SeArg> args = {}) {
    const int32_t handle = SE_findCommand(name);
    EXPECT_GE(handle, 0) << name;
    std::string letters;
    // Builds the type string from the arguments themselves: the two that moveTo passes give "SF".
    // The string is a local because the call structure only points at its characters.
    for (const SeArg& a : args) letters += static_cast<char>(a.letter);
    SeCall call = {};
    call.argTypes = letters.c_str();
    call.jumpTarget = -1;
    SE_callCommand(handle, args.data(), static_cast<int32_t>(args.size()), &call);
    return call.result;
  }
  static int32_t moveTo(const char* name, float seconds) {
    SeArg a[2] = {};
    // The letter has to agree with the member of v that is filled in: S with the string, F with
    // the float.
    a[0].letter = 'S';
    a[0].v.s = name;
    a[1].letter = 'F';
    a[1].v.f = seconds;
    return command("gfx.moveToEnvironment", {a[0], a[1]});
  }
  // Appends an environment read from the settings to the location's list.
  GfxEnvironment* listed(const std::vector<EnvSetting>& settings) {
    GfxEnvironment* e = make(settings);
    envs_.pop_back();  // the location owns it
    // Walks the links rather than the nodes, so an empty tail and a longer list are handled alike.
    // It starts behind base_, which therefore stays the head, and the order of the calls is the
    // order of the list.
    GfxEnvironment** at = &base_->next;
    while (*at) at = &(*at)->next;
    *at = e;
    return e;
  }

  LocationGameData location_ = {};
  GfxEnvironment* base_ = nullptr;
};

TEST_F(EnvCommands, MoveToEnvironmentByWholeNameOrReturn) {
  base_->fogFar = 100.0f;
  GFX_envApply();
  GfxEnvironment* dusk = listed({ENV_string("name", "Dusk"), ENV_number("fogFar", 30)});
  // Begins with the same four letters as Dusk, so a fog end of 30 rather than 500 tells which of
  // the two was taken.
  listed({ENV_string("name", "DuskLong"), ENV_number("fogFar", 500)});
  EXPECT_EQ(moveTo("nightfall", 0.0f), SE_RESULT_NEXT);  // no such name: nothing
  EXPECT_EQ(gfx_envState()->current, base_);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 100.0f);
  moveTo("dusk", 0.0f);  // the whole name, in any case
  EXPECT_EQ(gfx_envState()->current, dusk);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 30.0f);
  // Names longer than 64 characters are compared whole.
  const std::string longName = std::string(70, 'a');
  // The name has 71 characters and differs from the next one asked for only in the last. A
  // comparison cut off at 64 would take them for the same.
  GfxEnvironment* far = listed({ENV_string("name", longName + "x"), ENV_number("fogFar", 700)});
  moveTo((longName + "y").c_str(), 0.0f);
  EXPECT_EQ(gfx_envState()->current, dusk);
  moveTo((longName + "X").c_str(), 0.0f);
  EXPECT_EQ(gfx_envState()->current, far);
  // RETURN names no environment in the list: it leads back to the base one, here over a second,
  // with the fog end going from 700 to 100.
  moveTo("RETURN", 1.0f);
  EXPECT_EQ(gfx_envState()->current, base_);
  EXPECT_EQ(gfx_envState()->fogFading, 1);
  frameAfter(1000);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 100.0f);
}

TEST_F(EnvCommands, StoreAndRestore) {
  GfxEnvironment* lit = listed({ENV_list("SkyHorizonColor", {0.7, 0.6, 0.5}), ENV_number("fogFar", 45)});
  GFX_envCut(lit);
  command("gfx.storeEnvironment");
  // Leaves lit before it is freed and puts the base fog and sky in force, so that the restore has
  // something to change.
  GFX_envCut(base_);
  // Unlinks lit so that the list freed in TearDown does not reach it again. Clearing this one link
  // is enough because lit is the only entry behind the base.
  base_->next = nullptr;
  GFX_envFree(lit);  // the list goes, as with the location
  command("gfx.restoreEnvironment");
  EXPECT_EQ(g_envApplyCamera->fogEnd, 45.0f);
  EXPECT_FLOAT_EQ(gfx_envState()->sky.horizon[0], 0.7f);
}

TEST_F(EnvCommands, ScriptLibraryRegistersAndBlendsEnvironments) {
  GFX_registerScriptLib();
  base_->fogFar = 90.0f;
  GFX_envApply();
  // The script keeps what registerEnvironment returns in a global and hands it to the cut. The new
  // environment is linked behind the base one, with its name and fog taken from the table.
  ASSERT_EQ(0, SCRIPT_runString("dusk = GFX.registerEnvironment({ name = \"dusk\", fogFar = 33 })\n"
                                "GFX.cutToEnvironment(dusk)",
                                "gfx test"));
  ASSERT_NE(base_->next, nullptr);
  EXPECT_EQ(base_->next->name, "dusk");
  EXPECT_EQ(gfx_envState()->current, base_->next);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 33.0f);
  // nil in place of an environment means the base one, and 0 seconds makes it a cut, so 90 is back
  // without running a frame.
  ASSERT_EQ(0, SCRIPT_runString("GFX.moveToEnvironment(nil, 0)", "gfx test"));
  EXPECT_EQ(gfx_envState()->current, base_);
  EXPECT_EQ(g_envApplyCamera->fogEnd, 90.0f);
  // Without a location nothing is registered.
  gfx_envUseLocation(nullptr);
  ASSERT_EQ(0, SCRIPT_runString("none = GFX.registerEnvironment({ fogFar = 1 })", "gfx test"));
  EXPECT_EQ(scripttest::evalLocked(L, "none"), "nil");
  // The list still ends after the first registration, so the call without a location added nothing
  // to the old one.
  EXPECT_EQ(base_->next->next, nullptr);
}

}  // namespace

TEST_F(EnvCommands, SceneSunLightsTheShadowAndTheSky) {
  // A scene light "sun" looking down and along y, standing at (1, 2, 3).
  char scene[FILE_PATH_SIZE];
  // The light records the expanded path of its scene file, while gfx_envUseScene is given the
  // short form. The two have to meet for the sun to be found.
  ASSERT_TRUE(FILE_expandPath("scenes/seg", scene));
  HX_LIGHT* sun = HX_lightCreate();
  ASSERT_NE(sun, nullptr);
  sun->name = HX_strdup("light", "sun", 0);
  sun->fileName = HX_strdup("light", scene, 0);
  // Three rows of axes, then the position. The light shines against its third axis: (0, 0.6, 0.8)
  // negated is the (0, -0.6, -0.8) expected for the sky.
  const float rows[4][3] = {{1, 0, 0}, {0, 0.8f, -0.6f}, {0, 0.6f, 0.8f}, {1, 2, 3}};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) sun->link.world.m[i][j] = rows[i][j];
  DB_addLight(sun);
  GfxSky sky = {};
  // The sky's own direction, expected back only when the scene has no sun light.
  sky.sunDirection = {1, 0, 0};
  struct Case {
    const char* what;
    const char* scene;
    std::vector<EnvSetting> settings;
    VEC3 position, skySun;
  };
  // A given point replaces only the position; the sky still follows the light. In a scene without
  // a sun the matrix keeps the identity's zero position and the sky keeps its own direction.
  const Case cases[] = {
      {"the sun", "scenes/seg", {ENV_number("fogFar", 50)}, {1, 2, 3}, {0, -0.6f, -0.8f}},
      {"a point given", "scenes/seg", {ENV_list("shadowOveridePoint", {4, 5, 6})}, {4, 5, 6}, {0, -0.6f, -0.8f}},
      {"no sun", "scenes/other", {}, {0, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one base environment. Without the reset the last case would still hold the
    // point (4, 5, 6) from the one before.
    MTX_identity(&base_->shadowMatrix);
    gfx_envUseScene(c.scene);
    ASSERT_EQ(0, SCRIPT_runString(ENV_assignLua("beLevelInfo", c.settings).c_str(), "env test"));
    GFX_envLoadSettings(RES_KIND_LEVEL);
    EXPECT_EQ(base_->shadowMatrix.m[3][0], c.position.x);
    EXPECT_EQ(base_->shadowMatrix.m[3][1], c.position.y);
    EXPECT_EQ(base_->shadowMatrix.m[3][2], c.position.z);
    const VEC3 d = gfx_skySunDirection(&sky);
    EXPECT_FLOAT_EQ(d.x, c.skySun.x);
    EXPECT_FLOAT_EQ(d.y, c.skySun.y);
    EXPECT_FLOAT_EQ(d.z, c.skySun.z);
  }
  // The sun's axes become the shadow light's.
  gfx_envUseScene("scenes/seg");
  GFX_envLoadSettings(RES_KIND_LEVEL);
  EXPECT_EQ(base_->shadowMatrix.m[1][2], -0.6f);
  // Reading the sun must not leave a reference on the light.
  EXPECT_EQ(sun->refCount, 0);
  // The scene is dropped before its light is released.
  gfx_envUseScene(nullptr);
  DB_releaseLight(sun);
}

// The clouds system of the sky effect in a particle engine of the test's own,
// over the commands' location whose base environment the test fills.
class EnvClouds : public EnvCommands {
 protected:
  void SetUp() override {
    EnvCommands::SetUp();
    if (HasFatalFailure()) return;
    const char* global = ENV_get("GLOBAL");
    // An unset variable and an empty one are restored differently, so the flag is kept beside the
    // text. The text is copied before ENV_set changes the variable.
    hadGlobal_ = global != nullptr;
    if (global) global_ = global;
    // Lays out a small GLOBAL directory under the working directory. SetUp runs for each test and
    // the file stays behind, so the copy has to be allowed to overwrite.
    std::filesystem::create_directories("global/FX");
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/particles/FX/sky.pea", "global/FX/sky.pea",
                               std::filesystem::copy_options::overwrite_existing);
    ENV_set("GLOBAL", "global");
    // The engine must be in the main state before the second gfx_envInit, as the one in
    // EnvApply::SetUp ran before this engine existed.
    engine_ = HX_PE_engineCreate();
    IV_mainState.particleEngine = engine_;
    gfx_envInit();  // loads the sky effect into the engine
  }
  void TearDown() override {
    // Runs first so that the environment state is shut down while the particle engine still
    // exists.
    EnvCommands::TearDown();
    IV_mainState.particleEngine = nullptr;
    if (engine_) HX_PE_engineDestroy(engine_);
    if (hadGlobal_)
      ENV_set("GLOBAL", global_.c_str());
    else
      ENV_remove("GLOBAL");
  }
  // Looks the system up afresh each time instead of keeping a pointer. An id of 0 means there is
  // none.
  HxPeSystem* clouds() const {
    return gfx_envState()->cloudsSystem ? HX_PE_systemFind(engine_, gfx_envState()->cloudsSystem) : nullptr;
  }
  template <class T>
  T* op(int32_t kind) const {
    // Returns the data of the first op of that kind, or null if the system or the op is missing.
    // The cast is unchecked, so the kind passed must belong to T.
    for (HxPeOp* o = clouds() ? clouds()->firstOp : nullptr; o; o = o->next)
      if (o->kind == kind) return static_cast<T*>(o->data);
    return nullptr;
  }
  HxPeColourFade* colours() const { return op<HxPeColourFade>(HX_PE_COLORFADEUPDOWN); }

  HxPeEngine* engine_ = nullptr;
  std::string global_;
  bool hadGlobal_ = false;
};

TEST_F(EnvClouds, LoadedStoppedAndSetUpFromTheEnvironment) {
  ASSERT_NE(clouds(), nullptr);
  EXPECT_EQ(clouds()->active, 0);
  struct Case {
    const char* what;
    std::vector<EnvSetting> settings;
    int32_t active;
    VEC3 row0, row1, position;
    float lifespan, rate;
  };
  const std::vector<EnvSetting> shaped = {
      ENV_list("CloudsColor", {0.2, 0.4, 0.6}), ENV_number("CloudsSpeed", 2), ENV_number("CloudsRadius", 100),
      ENV_number("CloudsHeight", 50),           ENV_number("CloudsDepth", 10), ENV_number("CloudsSize", 30),
      ENV_number("CloudsSpin", 0.5),            ENV_list("CloudsCenter", {10, 20, 5})};
  // Copies the shaped settings and adds to them, so the cases differ only in their wind.
  auto with = [&](std::vector<EnvSetting> extra) {
    std::vector<EnvSetting> s = shaped;
    s.insert(s.end(), extra.begin(), extra.end());
    return s;
  };
  // The crossing is twice the radius: 200 at speed 2 is 100 frames, and 40 / 100 gives the rate
  // 0.4. Only the wind's direction enters the matrix, so (0, 3, 0) becomes (0, 1, 0), and y goes
  // from 20 to 20 - 100 = -80. Without wind both axes are zero and the clouds stay at their
  // centre. With speed 0 there is no crossing time to divide by, and lifespan and rate are both 0.
  const Case cases[] = {
      // The wind along y: the clouds enter 100 back along it; 40 slots over a
      // 100-frame crossing.
      {"wind along y", with({ENV_list("Wind", {0, 3, 0})}), 1, {0, 1, 0}, {1, 0, 0}, {10, -80, 5}, 100.0f, 0.4f},
      {"no wind", with({ENV_list("Wind", {0, 0, 0})}), 1, {0, 0, 0}, {0, 0, 0}, {10, 20, 5}, 100.0f, 0.4f},
      {"no speed", {ENV_number("Clouds", 1), ENV_number("CloudsSpeed", 0)}, 1, {1, 0, 0}, {0, -1, 0}, {-200, 0, 0}, 0.0f, 0.0f},
      {"no clouds", {}, 0, {}, {}, {}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GFX_envApplyTo(make(c.settings));
    ASSERT_NE(clouds(), nullptr);
    EXPECT_EQ(clouds()->active, c.active);
    // A stopped system has no placement to compare.
    if (!c.active) continue;
    const MTX& m = clouds()->link.local;
    const VEC3 rows[3] = {c.row0, c.row1, c.position};
    for (int i = 0; i < 3; i++) {
      // Maps the third expected vector to row 3, the position. Row 2, the up axis, is checked
      // separately after the loop.
      const int row = i == 2 ? 3 : i;
      EXPECT_NEAR(m.m[row][0], rows[i].x, 1e-5f) << row;
      EXPECT_NEAR(m.m[row][1], rows[i].y, 1e-5f) << row;
      EXPECT_NEAR(m.m[row][2], rows[i].z, 1e-5f) << row;
    }
    EXPECT_EQ(m.m[2][2], 1.0f);
    auto* e = op<HxPePlaneEmitter>(HX_PE_PLANEEMITTERS);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->lifespan, c.lifespan);
    EXPECT_FLOAT_EQ(e->rate, c.rate);
  }
  // The shaped clouds in full: spread across the path, the layer's height
  // and depth, colours x 255 fading in and out over a quarter of the life.
  GFX_envApplyTo(make(with({ENV_list("Wind", {0, 3, 0})})));
  auto* e = op<HxPePlaneEmitter>(HX_PE_PLANEEMITTERS);
  // The spread is 100 wide, half to each side of the path. In z the layer runs from the height,
  // 50, to height plus depth, 60.
  EXPECT_EQ(e->c1.y, -50.0f);
  EXPECT_EQ(e->c2.y, 50.0f);
  EXPECT_EQ(e->c1.z, 50.0f);
  EXPECT_EQ(e->c2.z, 60.0f);
  // The speed lies along the system's own x axis, which row 0 of its matrix turns into the wind's
  // direction.
  EXPECT_EQ(e->velocity.x, 2.0f);
  // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153. The two ends of the range share that colour
  // and differ only in alpha, 0 against 204.
  const float first[4] = {51, 102, 153, 0}, second[4] = {51, 102, 153, 204};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(colours()->min[i], first[i], 1e-3f) << i;
    EXPECT_NEAR(colours()->max[i], second[i], 1e-3f) << i;
  }
  EXPECT_FLOAT_EQ(colours()->up, 25.0f);
  EXPECT_FLOAT_EQ(colours()->down, 25.0f);
  auto* b = op<HxPeBillboards>(HX_PE_RENDERBILLBOARDS);
  EXPECT_EQ(b->size, 30.0f);
  EXPECT_EQ(b->rotSpeed, 0.5f);
  // "FOG" colours the clouds with the base environment's fog colour.
  base_->fogColour[0] = 1.0f;
  // The environment applied here is not the base one, and its own fog colour is left unset, so 255
  // can only come from the red written to base_.
  GFX_envApplyTo(make({ENV_string("CloudsColor", "FOG")}));
  EXPECT_NEAR(colours()->max[0], 255.0f, 1e-3f);
  // A location load stops the system.
  GFX_stopInterpolators();
  EXPECT_EQ(clouds()->active, 0);
}

TEST_F(EnvClouds, ColoursCutAndBlend) {
  GFX_envApplyTo(make({ENV_number("Clouds", 1)}));
  GfxEnvironment* t = make({ENV_list("CloudsColor", {0.2, 0.4, 0.6})});
  GFX_envCut(t);
  EXPECT_NEAR(colours()->min[2], 153.0f, 1e-3f);
  EXPECT_EQ(colours()->min[3], 0.0f);
  EXPECT_NEAR(colours()->max[3], 204.0f, 1e-3f);
  // A blend runs only while the base environment has clouds too.
  GfxEnvironment* grey = make({ENV_list("CloudsColor", {0.6, 0.4, 0.2})});
  // The base environment has no clouds yet, so even after the full second the blue stays at the
  // 153 of the cut.
  GFX_envMoveTo(grey, 1.0f);
  frameAfter(1000);
  EXPECT_NEAR(colours()->min[2], 153.0f, 1e-3f);
  // Gives the base environment clouds, after which the same move does blend.
  gfx_envClouds(base_);
  GFX_envMoveTo(grey, 1.0f);
  frameAfter(500);
  // Red goes from 51 to 153, so 102 is halfway. The blend starts from the colours on show, not
  // from those of grey, the target of the earlier move that left them unchanged.
  EXPECT_NEAR(colours()->min[0], 102.0f, 0.5f);
  frameAfter(500);
  EXPECT_NEAR(colours()->min[0], 153.0f, 1e-3f);
  EXPECT_NEAR(colours()->min[2], 51.0f, 1e-3f);
}

}  // namespace EMBER_TEST_FILE
