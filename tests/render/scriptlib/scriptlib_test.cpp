/*
 * Tests the HX and Light script libraries by running short Lua texts and comparing the result with
 * the engine's own state. The fixture starts a world and an interpreter, opens both libraries and
 * installs hooks that present one test camera as the game camera. A test calls run to execute
 * statements and get the first reported error, and number or text to evaluate an expression. Lua
 * globals last between calls within a test, so a light made by one run can be used by the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/core/hooks.h"
#include "render/draw/bloom.h"
#include "render/resources/light.h"
#include "render/scene/stdcontext.h"
#include "render/scriptlib/hxscriptlib.h"
#include "render/scriptlib/lightlib.h"
#include "render/world_fixture.h"
#include "script/script_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

HX_CAMERA* g_gameCamera = nullptr;
// The render camera travels under the game's camera type and fakeRender casts it back, so the
// pointer is only passed along and never read as a Camera. Null stands for having no current
// camera.
Camera* fakeList() { return g_gameCamera ? reinterpret_cast<Camera*>(g_gameCamera) : nullptr; }
HX_CAMERA* fakeRender(Camera* c) { return reinterpret_cast<HX_CAMERA*>(c); }

class ScriptLibs : public WorldUp {
 protected:
  void SetUp() override {
    WorldUp::SetUp();
    if (HasFatalFailure()) return;
    worldId_ = world();
    // The interpreter has to be running before the libraries are opened in it.
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    SCRIPT_openLightLib();
    SCRIPT_openHXLib();
    HxHooks hooks{};
    hooks.cameraList = fakeList;
    hooks.cameraRenderCamera = fakeRender;
    HX_setHooks(&hooks);
    g_gameCamera = camera();
  }
  void TearDown() override {
    // The base TearDown comes later, so the hook stops handing out the fixture's camera first.
    g_gameCamera = nullptr;
    // Closing the interpreter releases its blocks, so the Lua memory has to be shut down after it.
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    WorldUp::TearDown();
  }
  // Runs the text; answers the first error reported, or "" when none.
  std::string run(const std::string& code) {
    luatest::reports().clear();
    // The leading = makes Lua use the chunk name as it stands in error messages.
    SCRIPT_runString(code.c_str(), "=test");
    return luatest::reports().empty() ? "" : luatest::reports().front();
  }
  float number(const std::string& expression) { return scripttest::numberLocked(L, expression); }
  std::string text(const std::string& expression) { return scripttest::evalLocked(L, expression); }
  // Gives the full path as a Lua string literal, ready to be pasted into a script text.
  std::string quoted(const std::string& name) { return "\"" + path(name) + "\""; }
  void collect() {
    // Lua runs an object's finaliser in one collection and can free the object itself only in a
    // later one, hence two.
    SCRIPT_collectGarbage();
    SCRIPT_collectGarbage();
  }
  static HX_WORLD_DATA* world0() { return data(); }

  lua_State* L = nullptr;
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  int32_t worldId_ = -1;
};

TEST_F(ScriptLibs, FogAndClipActOnTheGameCamera) {
  EXPECT_EQ("", run("HX.setFogNearFar(10, 200) HX.enableFog() HX.setFogColor(0.5, 0.25, 1, 1)"));
  EXPECT_FLOAT_EQ(10, g_gameCamera->fogStart);
  EXPECT_FLOAT_EQ(200, g_gameCamera->fogEnd);
  EXPECT_EQ(1, g_gameCamera->fogOn);
  EXPECT_FLOAT_EQ(0.25f, g_gameCamera->fogColour[1]);
  EXPECT_EQ("", run("HX.disableFog() HX.setCameraClipNearFar(2, 300)"));
  EXPECT_EQ(0, g_gameCamera->fogOn);
  EXPECT_FLOAT_EQ(2, g_gameCamera->clipNear);
  EXPECT_FLOAT_EQ(300, g_gameCamera->clipFar);
  // The clip distances feed the projection matrix, so setting them has to mark it for
  // recalculation.
  EXPECT_NE(0u, g_gameCamera->flags & HX_CAMERA_PROJECTION_DIRTY);
  EXPECT_EQ("", run("HX.setCameraClipNear(3) HX.setCameraClipFar(400)"));
  EXPECT_FLOAT_EQ(3, g_gameCamera->clipNear);
  EXPECT_FLOAT_EQ(400, g_gameCamera->clipFar);
  // Without a current camera the calls do nothing.
  HX_CAMERA* kept = g_gameCamera;
  // The hook now reports no camera; the saved pointer lets the test see that the values 10 and 3
  // set above survive.
  g_gameCamera = nullptr;
  EXPECT_EQ("", run("HX.setFogNearFar(1, 2) HX.setCameraClipNear(9)"));
  EXPECT_FLOAT_EQ(10, kept->fogStart);
  EXPECT_FLOAT_EQ(3, kept->clipNear);
  g_gameCamera = kept;
}

TEST_F(ScriptLibs, BloomSettingsReadBackAsSet) {
  // Red starts at 0.8, so adding 0.5 would give 1.3 and has to stop at 1; green and blue get 0
  // added.
  HX_bloomSetColour(0.8f, 0.1f, 0.2f);
  EXPECT_EQ("", run("HX.incBloomEffectColor(0.5, 0, 0)"));
  EXPECT_FLOAT_EQ(1.0f, number("HX.getBloomEffectColorRed()"));
  EXPECT_FLOAT_EQ(0.1f, number("HX.getBloomEffectColorGreen()"));
  EXPECT_EQ("", run("HX.setBloomEffectCutOff(0.37) HX.setBloomEffectMode(2)"));
  EXPECT_FLOAT_EQ(0.37f, number("HX.getBloomEffectCutOff()"));
  EXPECT_EQ(2, number("HX.getBloomEffectMode()"));
  EXPECT_EQ("", run("HX.setBloomEffectColor(0.1, 0.2, 0.3) HX.setBloomEffectColorBlue(0.9)"));
  EXPECT_FLOAT_EQ(0.1f, number("HX.getBloomEffectColorRed()"));
  EXPECT_FLOAT_EQ(0.9f, number("HX.getBloomEffectColorBlue()"));
  // The setters clamp as well: 2 becomes 1 and -1 becomes 0.
  EXPECT_EQ("", run("HX.setBloomEffectColorRed(2) HX.setBloomEffectColorGreen(-1)"));
  EXPECT_FLOAT_EQ(1.0f, number("HX.getBloomEffectColorRed()"));
  EXPECT_FLOAT_EQ(0.0f, number("HX.getBloomEffectColorGreen()"));
}

TEST_F(ScriptLibs, TheFeedbackValueLivesInTheLibrary) {
  EXPECT_EQ("", run("HX.scrFeedback(0.4)"));
  EXPECT_FLOAT_EQ(0.4f, SCRIPT_getScreenFeedback());
  // Opening the library again resets the value to 0, so feedback does not carry over into a new
  // script session.
  SCRIPT_openHXLib();
  EXPECT_FLOAT_EQ(0.0f, SCRIPT_getScreenFeedback());
}

TEST_F(ScriptLibs, TheLibraryTablesAreReadOnly) {
  EXPECT_NE(std::string::npos, run("HX.newField = 1").find("Attempt to set newField in a read-only table."));
  // The nested table is guarded as well as the library table; the reads below show that the
  // refused write left spot at 0.
  EXPECT_NE(std::string::npos, run("Light.type.spot = 5").find("Attempt to set spot in a read-only table."));
  EXPECT_EQ(0, number("Light.type.spot"));
  EXPECT_EQ(2, number("Light.type.point"));
  EXPECT_EQ(4, number("Light.type.undefined"));
}

TEST_F(ScriptLibs, TheShadowLightIsSentToTheWorldContext) {
  const SmdScene s = SMD_scene(10, 8, 1);
  writeScene("yard", s.model, s.tree);
  HX_contextCommand(HXW_LOAD_SCENE, const_cast<char*>(path("yard").c_str()));
  // An unknown light name is no script error; it simply leaves the world without a shadow light.
  EXPECT_EQ("", run("HX.setShadowLightSourceByName(" + quoted("yard") + ", \"nope\")"));
  EXPECT_EQ(nullptr, world0()->lights.shadowLight);
  EXPECT_EQ("", run("HX.setShadowLightSourceByName(" + quoted("yard") + ", \"lamp\")"));
  ASSERT_NE(nullptr, world0()->lights.shadowLight);
  EXPECT_STREQ("lamp", world0()->lights.shadowLight->name);
  // Kept in a Lua global, because the collector would otherwise be free to take the light while
  // the world still refers to it.
  EXPECT_EQ("", run("sun = Light.new() HX.setShadowLightSource(sun)"));
  HX_LIGHT* sun = world0()->lights.shadowLight;
  ASSERT_NE(nullptr, sun);
  EXPECT_EQ(HX_LIGHT_AMBIENT, sun->type);
  // Only a light object is a light.
  for (const char* wrong : {"vector(1, 2, 3)", "Environment", "{}", "5"})
    EXPECT_NE(std::string::npos, run(std::string("HX.setShadowLightSource(") + wrong + ")")
                                     .find("Expected a userdata as parameter 1 of function setShadowLightSource"))
        << wrong;
  // None of the refused calls replaced or cleared the light that was set before.
  EXPECT_EQ(sun, world0()->lights.shadowLight);
}

TEST_F(ScriptLibs, ANewLightIsAmbientOnAndInTheCurrentContext) {
  EXPECT_EQ("", run("l = Light.new()"));
  EXPECT_EQ(3, number("l:getType()"));
  EXPECT_EQ(1, number("l:getEnabled()"));
  EXPECT_EQ(1u, SET_count(&HX_contextGetCurrent()->lights));
  // A missing texture comes back as nil; the and-or expression turns that into 0 so that it can be
  // read as a number.
  EXPECT_EQ(0, number("(l:getTexture() and 1) or 0"));  // no texture: no value
  EXPECT_EQ("", run("l:setGrayscale(1) l:setProjector(0)"));
  EXPECT_EQ(1, number("l:getGrayscale()"));
  EXPECT_EQ(0, number("l:getProjector()"));
  EXPECT_EQ("", run("l:setColor(vector(1, 0.5, 0.25)) l:setDirection(vector(0, -1, 0)) l:setFarAtten(40) "
                    "l:setNearAtten(2) l:setType(Light.type.spot) l:setEnabled(0)"));
  EXPECT_FLOAT_EQ(0.5f, number("l:getColor().y"));
  EXPECT_FLOAT_EQ(-1.0f, number("l:getDirection().y"));
  EXPECT_FLOAT_EQ(40, number("l:getFarAtten()"));
  EXPECT_FLOAT_EQ(2, number("l:getNearAtten()"));
  // Called through the library table instead of the object, which gives the same function with the
  // light as its first argument.
  EXPECT_EQ(0, number("Light.getType(l)"));
  EXPECT_EQ(0, number("l:getEnabled()"));
  EXPECT_EQ("", run("m = matrix() m.pos = vector(1, 2, 3) l:setMatrix(m)"));
  EXPECT_FLOAT_EQ(2, number("l:getMatrix().pos.y"));
  EXPECT_EQ("", run("l:setPerspective(1, 2)"));
  // The type was set to spot, which is 0, so a sum of 2 shows that setPerspective left it alone.
  EXPECT_FLOAT_EQ(2, number("l:getType() + 2"));
  EXPECT_EQ("", run("l:setOrthogonal(4, 4)"));
  writeTexture("spot.wim");
  // The script names the texture without its extension, and the second argument may be left out.
  EXPECT_EQ("", run("l:setTexture(" + quoted("spot") + ", 3) l:setTexture(" + quoted("spot") + ")"));
  EXPECT_EQ(1, number("(l:getTexture() and 1) or 0"));
}

TEST_F(ScriptLibs, GetLightByNameGivesAnInstancedObjectOrNil) {
  const SmdScene s = SMD_scene(10, 8, 1);
  writeScene("yard", s.model, s.tree);
  HX_contextCommand(HXW_LOAD_SCENE, const_cast<char*>(path("yard").c_str()));
  EXPECT_EQ("nil", text("Light.getLightByName(" + quoted("yard") + ", \"nope\")"));
  EXPECT_EQ("", run("lamp = Light.getLightByName(" + quoted("yard") + ", \"lamp\")"));
  EXPECT_EQ(HX_LIGHT_POINT, number("lamp:getType()"));
  // The light belongs to the loaded scene, so the script may read it but not change its texture.
  // The whole report is compared, line end included.
  EXPECT_EQ("Can't set texture on an instanced light!\n", run("lamp:setTexture(\"x\")"));
  // The scene unload frees the light: the object no longer reaches it.
  HX_contextCommand(HXW_UNLOAD_SCENE, const_cast<char*>(path("yard").c_str()));
  EXPECT_NE(std::string::npos, run("lamp:getType()").find("Light object refers to a freed light."));
  EXPECT_NE(std::string::npos, run("lamp:setEnabled(1)").find("Light object refers to a freed light."));
  // Dropping the object after its light is gone has to work too: its finaliser must not free the
  // light again, and the object count returns to 0.
  EXPECT_EQ("", run("lamp = nil"));
  collect();
  EXPECT_EQ(0, script_lightObjectCount());
}

TEST_F(ScriptLibs, CollectingAnOwnerTakesItsLightFromItsOwnContext) {
  EXPECT_EQ("", run("l = Light.new()"));
  HX_CONTEXT* mine = HX_contextGetCurrent();
  ASSERT_EQ(1u, SET_count(&mine->lights));
  // Asking for the node after null gives the first one, which is the only light in the set.
  HX_LIGHT* light = static_cast<HX_LIGHT*>(SET_nodeValue(SET_next(&mine->lights, nullptr)));
  const int32_t other = HX_contextCreate("uiScreens");
  HX_contextSelect(other);
  HX_plainContextSetType();
  HX_contextCreateAll();
  // Selected again, so the test does not depend on which context HX_contextCreateAll leaves
  // current.
  HX_contextSelect(other);
  HX_contextAddLight(light);  // the other context lists it too, and stays current
  EXPECT_EQ("", run("l = nil"));
  collect();
  EXPECT_EQ(0, script_lightObjectCount());
  // The light was made in the first context, so collecting it has to reach that context's set
  // while the other is current, and then leave the selection as it was.
  EXPECT_EQ(0u, SET_count(&mine->lights));
  EXPECT_EQ(other, HX_contextGetCurrentId());
  HX_contextSelect(worldId_);
}

TEST_F(ScriptLibs, LightArgumentsMustBeLightObjects) {
  for (const char* call : {"Light.getType(vector(1, 2, 3))", "Light.setType(Environment, 1)", "Light.getColor(5)"})
    EXPECT_NE(std::string::npos, run(call).find("Expected a userdata as parameter 1 of function")) << call;
  EXPECT_EQ("", run("l = Light.new()"));
  // With the colon call the light itself is parameter 1, so the colour is reported as parameter 2.
  EXPECT_NE(std::string::npos, run("l:setColor(5)").find("Expected a vector as parameter 2 of function setColor"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
