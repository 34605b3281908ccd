// Environment settings tables read into environments: keys, value kinds, the
// fog colour that the fog planes copy, the level and segment tables, and the
// copies of an environment that outlive its location.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo_writer.h"
#include "env_writer.h"
#include "frontend/fx/effects.h"
#include "frontend/fx/environment.h"
#include "frontend/fx/envsettings.h"
#include "frontend/fx/walleffect.h"
#include "frontend/frontend.h"
#include "frontend/frontend_fixture.h"
#include "game/hooks/rules.h"
#include "level/rules/resources.h"
#include "render/resources/texture.h"
#include "script/script_fixture.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

// Runs environment settings tables through the real script state and checks the environment that
// comes out. SetUp starts the script and makes env_; a test then assigns global Lua tables as
// text, loads them into env_ and compares its fields, so the table has to be run before the load.
// Most tests share env_ with the fixture, and TearDown frees whatever it points to by then. A test
// that frees env_ itself must therefore put a new environment or null in its place.
class EnvSettings : public FrontUp {
 protected:
  // An ASSERT that fails inside FrontUp::SetUp only leaves that function, so the failure is asked
  // for before the script is started. TearDown still runs after an early return, with env_ null.
  void SetUp() override {
    FrontUp::SetUp();
    if (HasFatalFailure()) return;
    L = scripttest::startScript(rows_);
    ASSERT_NE(L, nullptr);
    env_ = GFX_envNew();
  }
  // Releases in the reverse order of SetUp. env_ is null here when SetUp stopped early or when a
  // test has freed its environment and cleared the pointer.
  void TearDown() override {
    GFX_envFreeList(env_);
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    FrontUp::TearDown();
  }

  // A failed ASSERT ends this helper only, not the test that called it; the script text is printed
  // with the failure to show which table was refused.
  void run(const std::string& text) { ASSERT_EQ(0, SCRIPT_runString(text.c_str(), "env test")) << text; }

  // Reads the table `settings` as the level's settings into env_.
  void read(const std::vector<EnvSetting>& settings) {
    run(ENV_assignLua("beLevelInfo", settings));
    // A return of 1 means that a settings table was found and read. The level has one fixed table,
    // so no name is passed.
    ASSERT_EQ(1, GFX_envLoadSettingsInto(env_, RES_KIND_LEVEL, nullptr));
  }

  // The string keys of beLevelInfo.HXEnvSettings in the order the table walks.
  std::vector<std::string> walkOrder() {
    // Lua leaves the order of a table walk open, so a test whose result depends on it has to ask
    // for the order instead of assuming the order of its own list.
    std::vector<std::string> keys;
    lua_State* s = SCRIPT_lock();
    lua_getglobal(s, "beLevelInfo");
    lua_pushstring(s, "HXEnvSettings");
    // The raw get takes the key off the stack and leaves HXEnvSettings there, with beLevelInfo
    // under it.
    lua_rawget(s, -2);
    // A nil key starts the walk at the first pair.
    lua_pushnil(s);
    while (lua_next(s, -2)) {
      // lua_tostring turns a number into a string in place, which would upset lua_next; that does
      // not arise here because the settings' keys are strings already.
      keys.emplace_back(lua_tostring(s, -2));
      // Drops the value but keeps the key, from which lua_next finds the following pair.
      lua_pop(s, 1);
    }
    // The last lua_next has taken the key away, so just the two tables are left to pop.
    lua_pop(s, 2);
    SCRIPT_unlock();
    return keys;
  }

  lua_State* L = nullptr;
  // Handed to startScript in SetUp; as a member it lasts until after the shut-downs in TearDown.
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT] = {};
  GfxEnvironment* env_ = nullptr;
};

// Other tests lean on these values: an ignored "Wind" must leave wind.x at 1, and missing tables
// must leave fogFar at 100. Sky, clouds and fog planes start as null, so a later non-null pointer
// shows that a key made them.
TEST_F(EnvSettings, NewEnvironmentHasTheDefaults) {
  EXPECT_EQ(env_->fogFar, 100.0f);
  EXPECT_EQ(env_->cameraNear, 1.0f);
  EXPECT_EQ(env_->cameraFar, 1000.0f);
  EXPECT_EQ(env_->shadow[GFX_SHADOW_INTENSITY], 1.0f);
  EXPECT_EQ(env_->shadow[GFX_SHADOW_FAR], 10.0f);
  EXPECT_EQ(env_->wind.x, 1.0f);
  EXPECT_EQ(env_->shadowMatrix.m[3][3], 1.0f);
  EXPECT_EQ(env_->clearOn, 0);
  EXPECT_EQ(env_->sky, nullptr);
  EXPECT_EQ(env_->clouds, nullptr);
  EXPECT_EQ(env_->fogPlanes, nullptr);
}

// One row of the table test: the settings to read into a fresh environment and the check to make
// on it. An ASSERT that fails in a check leaves just that check, and the rows after it still run.
struct EnvSettingsCase {
  const char* what;
  std::vector<EnvSetting> settings;
  std::function<void(const GfxEnvironment&)> check;
};

TEST_F(EnvSettings, KeysAndValueKinds) {
  const EnvSettingsCase cases[] = {
      {"clear colour sets the flag",
       {ENV_list("clearBackground", {0.1, 0.2, 0.3})},
       [](const GfxEnvironment& e) {
         EXPECT_EQ(e.clearOn, 1);
         // The table holds 0.1 as a double and the field is a float, hence the comparison with a
         // tolerance.
         EXPECT_FLOAT_EQ(e.clearColour[0], 0.1f);
         EXPECT_FLOAT_EQ(e.clearColour[2], 0.3f);
       }},
      {"no clear colour leaves clearing off", {ENV_number("fogNear", 4)},
       [](const GfxEnvironment& e) {
         EXPECT_EQ(e.clearOn, 0);
         EXPECT_EQ(e.fogNear, 4.0f);
       }},
      {"clouds colour", {ENV_list("CloudsColor", {0.2, 0.4, 0.6})},
       [](const GfxEnvironment& e) {
         ASSERT_NE(e.clouds, nullptr);
         EXPECT_EQ(e.clouds->on, 1);
         EXPECT_FLOAT_EQ(e.clouds->colour[1], 0.4f);
         EXPECT_EQ(e.clouds->colourFromFog, 0);
       }},
      {"clouds coloured by the fog", {ENV_string("CloudsColor", "fog")},
       [](const GfxEnvironment& e) {
         ASSERT_NE(e.clouds, nullptr);
         EXPECT_EQ(e.clouds->colourFromFog, 1);
         // The table gives no numbers in this case, so the 0.1 is not read from it: the word "fog"
         // sets the flag and leaves the stored colour alone.
         EXPECT_FLOAT_EQ(e.clouds->colour[0], 0.1f);
       }},
      {"sun direction of two items is ignored", {ENV_number("sky", 1), ENV_list("SkySunDirection", {0, 1})},
       [](const GfxEnvironment& e) {
         ASSERT_NE(e.sky, nullptr);
         // The "sky" key is there to make the sky, so that its direction can be looked at. Had the
         // two items been taken as far as they go, the direction would read 0, 1 instead of 1, 0.
         EXPECT_EQ(e.sky->sunDirection.x, 1.0f);
         EXPECT_EQ(e.sky->sunDirection.y, 0.0f);
       }},
      {"sun direction of three items", {ENV_list("SkySunDirection", {0, 1, 0})},
       [](const GfxEnvironment& e) {
         // No "sky" key is given here: the direction alone is enough to make the sky.
         ASSERT_NE(e.sky, nullptr);
         EXPECT_EQ(e.sky->sunDirection.x, 0.0f);
         EXPECT_EQ(e.sky->sunDirection.y, 1.0f);
       }},
      {"wind of four items is ignored", {ENV_list("Wind", {0, 2, 0, 1})},
       [](const GfxEnvironment& e) { EXPECT_EQ(e.wind.x, 1.0f); }},
      {"keys in any case", {ENV_number("FOGNEAR", 3), ENV_number("bloommode", 2), ENV_list("skyzenithcolor", {1, 0, 0})},
       [](const GfxEnvironment& e) {
         EXPECT_EQ(e.fogNear, 3.0f);
         EXPECT_EQ(e.bloomMode, 2);
         ASSERT_NE(e.sky, nullptr);
         EXPECT_EQ(e.sky->zenith[0], 1.0f);
       }},
      {"unknown keys ignored", {ENV_number("fogNearish", 3), ENV_number("speed", 2)},
       [](const GfxEnvironment& e) {
         // "fogNearish" begins with a whole known key, so a comparison of the beginning only would
         // have set fogNear to 3.
         EXPECT_EQ(e.fogNear, 0.0f);
         EXPECT_EQ(e.sky, nullptr);
       }},
      {"int keys keep the integer part", {ENV_number("BLOOM", 1.7), ENV_number("bloomCutOff", 0.25)},
       [](const GfxEnvironment& e) {
         // 1.7 is cut to 1, while bloomCutOff is a float and keeps its 0.25.
         EXPECT_EQ(e.bloomOn, 1);
         EXPECT_EQ(e.bloomCutOff, 0.25f);
       }},
      {"nadir colour turns the nadir on", {ENV_list("SkyNadirColor", {0.1, 0.1, 0.1})},
       [](const GfxEnvironment& e) {
         ASSERT_NE(e.sky, nullptr);
         EXPECT_EQ(e.sky->nadirOn, 1);
         EXPECT_EQ(e.sky->level, 2);
       }},
      {"shadow point", {ENV_list("shadowOveridePoint", {1, 2, 3})},
       [](const GfxEnvironment& e) {
         EXPECT_EQ(e.shadowPoint, 1);
         // The point goes into the matrix's row 3, so column 1 holds its y, the 2 of {1, 2, 3}.
         EXPECT_EQ(e.shadowMatrix.m[3][1], 2.0f);
       }},
      {"fog plane count rebuilds the planes", {ENV_number("fogPlaneCount", 4), ENV_list("fogPlaneDrift", {1, 0, 0})},
       [](const GfxEnvironment& e) {
         ASSERT_NE(e.fogPlanes, nullptr);
         // The count has to be certain before planes[2] is read.
         ASSERT_EQ(e.fogPlanes->count, 4);
         // Planes are spread by index over count: plane 2 of 4 has depth 2 / 4 = 0.5.
         EXPECT_EQ(e.fogPlanes->planes[2].depth, 0.5f);
         EXPECT_EQ(e.fogPlanes->autoDrift, 0);
         EXPECT_EQ(e.fogPlanes->density, 0.5f);
       }},
      {"a huge plane count is held to one batch", {ENV_number("fogPlaneCount", 999999999.4)},
       [](const GfxEnvironment& e) {
         ASSERT_NE(e.fogPlanes, nullptr);
         // 999999999 still fits an int32_t, so it is the limit on planes that cuts it here and not
         // the limit of the type.
         EXPECT_EQ(e.fogPlanes->count, GFX_FOG_PLANES_MAX);
       }},
      {"numbers past the int range are held to it", {ENV_number("bloomMode", 1e20), ENV_number("fogPlaneCount", -1e20)},
       [](const GfxEnvironment& e) {
         // Converting a double that is out of range to an int is undefined in C++, so the value
         // has to be held to the range before the conversion.
         EXPECT_EQ(e.bloomMode, INT32_MAX);
         ASSERT_NE(e.fogPlanes, nullptr);
         // A count far below zero ends as 0, and then there is no plane array at all.
         EXPECT_EQ(e.fogPlanes->count, 0);
         EXPECT_EQ(e.fogPlanes->planes, nullptr);
       }},
      {"the whole name is kept", {ENV_string("name", std::string(80, 'n') + "end")},
       [](const GfxEnvironment& e) { EXPECT_EQ(e.name, std::string(80, 'n') + "end"); }},
  };
  for (const EnvSettingsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the defaults; without a new environment a sky or a flag from an
    // earlier case would still be there. env_ takes the new one, so TearDown frees the last.
    GFX_envFree(env_);
    env_ = GFX_envNew();
    read(c.settings);
    c.check(*env_);
  }
}

// The plane colour is copied at the moment its key is met, not at the end of the table. What it
// gets depends on which fog keys the walk has passed by then, so the expected values are chosen
// from the real order.
TEST_F(EnvSettings, FogPlaneColourCopiesTheFogColourReadSoFar) {
  // The word is written "FOG" here and "fog" in the clouds case; both spellings are taken.
  read({ENV_string("fogPlaneColor", "FOG"), ENV_list("fogColor", {0.2, 0.3, 0.4}), ENV_number("fogColorA", 0.5)});
  // The table has not been changed since it was read, so a second walk gives the same order as the
  // one the load made.
  const std::vector<std::string> order = walkOrder();
  auto at = [&](const char* key) { return std::find(order.begin(), order.end(), key) - order.begin(); };
  ASSERT_NE(env_->fogPlanes, nullptr);
  const float* plane = env_->fogPlanes->colour;
  // Colour and alpha are separate keys and are judged apart. In the order fogColor, fogPlaneColor,
  // fogColorA the plane has red 0.2 but alpha 0.
  EXPECT_FLOAT_EQ(plane[0], at("fogPlaneColor") < at("fogColor") ? 0.0f : 0.2f);
  EXPECT_FLOAT_EQ(plane[3], at("fogPlaneColor") < at("fogColorA") ? 0.0f : 0.5f);
  // The fog's own colour comes straight from its key and is the same in any order.
  EXPECT_FLOAT_EQ(env_->fogColour[1], 0.3f);
}

TEST_F(EnvSettings, SegmentTableOverridesTheLevelTable) {
  run(ENV_assignLua("beLevelInfo", {ENV_number("fogNear", 2), ENV_number("fogFar", 50)}));
  run(ENV_assignLua("beCX00SegmentInfo", {ENV_number("fogFar", 80)}));
  // The level has to be read first: fogFar goes from 50 to 80 and fogNear, which the segment does
  // not name, stays 2. The other way round fogFar would end at 50.
  EXPECT_EQ(1, GFX_envLoadSettingsInto(env_, RES_KIND_LEVEL, nullptr));
  EXPECT_EQ(1, GFX_envLoadSettingsInto(env_, RES_KIND_SEGMENT, "CX00"));
  EXPECT_EQ(env_->fogNear, 2.0f);
  EXPECT_EQ(env_->fogFar, 80.0f);
}

// While a location activates it is not yet the current one: the settings
// load into the location given, by its segment's name, and go back to the
// current location's after.
TEST_F(EnvSettings, TheSettingsLoadIntoTheLocationGiven) {
  run(ENV_assignLua("beCX00SegmentInfo", {ENV_number("fogFar", 80)}));
  LocationBlock block = {};
  // The entry at index 3 is where the segment's name is taken from; "CX00" there leads to the
  // global beCX00SegmentInfo.
  std::snprintf(block.stepNames[3], sizeof block.stepNames[3], "CX00");
  LocationGameData data = {};
  data.environments = env_;
  GFX_envUseLocation(&block, &data);
  EXPECT_EQ(GFX_envBase(), env_);
  GFX_envLoadSettings(RES_KIND_SEGMENT);
  EXPECT_EQ(env_->fogFar, 80.0f);
  // The block and its data are locals of this test, so the pointers to them are dropped before
  // they go out of scope.
  GFX_envUseLocation(nullptr, nullptr);
  EXPECT_EQ(gfx_envLocationBlock(), BE_getCurrentLoc());
  EXPECT_NE(GFX_envBase(), env_);
}

// The demo tree's level and segment tables, read as a segment activation
// reads them: the segment's fog colour over the level's, its sky and clouds.
TEST_F(EnvSettings, TheDemoLevelAndSegmentGiveTheirLook) {
  // All of the tables are assigned before the first load; the two loads below then run level
  // first, so that the segment's values lie on top.
  for (const DemoEnvironment& e : DEMO_environments()) run(ENV_assignLua(e.global, e.settings));
  ASSERT_EQ(1, GFX_envLoadSettingsInto(env_, RES_KIND_LEVEL, nullptr));
  ASSERT_EQ(1, GFX_envLoadSettingsInto(env_, RES_KIND_SEGMENT, "CX00"));
  EXPECT_EQ(env_->name, "SoR");
  EXPECT_EQ(env_->fogOn, 1);
  EXPECT_EQ(env_->fogFar, 220.0f);
  EXPECT_FLOAT_EQ(env_->fogColour[0], 0.7f);
  EXPECT_EQ(env_->bloomMode, 1);
  EXPECT_EQ(env_->clearOn, 1);
  EXPECT_FLOAT_EQ(env_->clearColour[2], 0.7f);
  EXPECT_EQ(env_->cameraFar, 900.0f);
  ASSERT_NE(env_->sky, nullptr);
  EXPECT_FLOAT_EQ(env_->sky->horizon[0], 0.75f);
  EXPECT_FLOAT_EQ(env_->sky->sunDirection.z, 0.8f);
  ASSERT_NE(env_->clouds, nullptr);
  EXPECT_EQ(env_->clouds->colourFromFog, 1);
  EXPECT_EQ(env_->clouds->height, 120.0f);
  EXPECT_FLOAT_EQ(env_->wind.y, 0.5f);
}

// The demo segment's sky as its dome draws it: the horizon's colour all
// round at the walls and, with the same colour, on under the horizon line
// (a camera looking down sees there what lies past low walls, never a band
// of the clear colour with a hard edge), the zenith's colour overhead,
// brighter toward the sun, and no step between neighbouring vertices.
TEST_F(EnvSettings, TheDemoSkyRunsSmoothlyFromTheHorizonToTheZenith) {
  for (const DemoEnvironment& e : DEMO_environments()) run(ENV_assignLua(e.global, e.settings));
  ASSERT_EQ(1, GFX_envLoadSettingsInto(env_, RES_KIND_LEVEL, nullptr));
  ASSERT_EQ(1, GFX_envLoadSettingsInto(env_, RES_KIND_SEGMENT, "CX00"));
  ASSERT_NE(env_->sky, nullptr);
  const GfxSky& sky = *env_->sky;
  std::vector<GfxSkyVertex> v(gfx_skyVertexCount(&sky));
  // The count returned must equal the buffer's size. After a shorter write the rest of the vector
  // would still be zeroed vertices, which the smoothness check below would take for part of the
  // dome.
  ASSERT_EQ(v.size(), gfx_skyDome(&sky, &sky.sunDirection, v.data(), static_cast<uint32_t>(v.size())));
  const VEC3 sun = sky.sunDirection;
  // Finds a vertex by its direction from the centre, within 1e-4 on each axis. The dome is a list
  // of triangles, so several vertices can share a place; the first one found is returned, or null
  // if there is none.
  auto at = [&](VEC3 d) -> const GfxSkyVertex* {
    for (const GfxSkyVertex& x : v)
      if (std::fabs(x.position.x - d.x) < 1e-4f && std::fabs(x.position.y - d.y) < 1e-4f &&
          std::fabs(x.position.z - d.z) < 1e-4f)
        return &x;
    return nullptr;
  };
  auto expectColour = [](const GfxSkyVertex* x, const float want[3], const char* where) {
    ASSERT_NE(x, nullptr) << where;
    // The sun's share can lift a sum above 1, and the dome's colours are held to 1, so the wanted
    // value is held as well.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x->colour[i], std::min(1.0f, want[i]), 1e-5f) << where << " " << i;
  };
  float away[3], zenith[3], toward[3];
  for (int i = 0; i < 3; ++i) {
    away[i] = sky.horizon[i];
    // The sun adds its colour by how far a direction points toward it. For straight up, (0, 0, 1),
    // that is sun.z, which is 0.8 in the demo; along +x it is sun.x. Directions facing away get
    // nothing, so away is the plain horizon colour.
    zenith[i] = sky.zenith[i] + sun.z * sky.sun[i];
    toward[i] = sky.horizon[i] + sun.x * sky.sun[i];
  }
  expectColour(at({-1, 0, 0}), away, "the horizon away from the sun");
  expectColour(at({0, 1, 0}), away, "the horizon across from the sun");
  expectColour(at({1, 0, 0}), toward, "the horizon under the sun");
  expectColour(at({0, 0, 1}), zenith, "the zenith");
  EXPECT_GT(zenith[2] - zenith[0], away[2] - away[0]);  // bluer overhead
  // Under the horizon the dome goes on in the horizon's colour.
  expectColour(at({0, 0, -1}), away, "straight down");
  // Smooth: the vertices of each triangle differ by a small step only (the
  // colours run on between them; a ring is an eighth of a half circle).
  float steepest = 0.0f;
  // Goes triangle by triangle and compares the corner pairs 0-1, 1-2 and 2-0, keeping the largest
  // difference found in one channel.
  for (size_t t = 0; t + 2 < v.size(); t += 3)
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < 3; ++i)
        steepest = std::max(steepest, std::fabs(v[t + a].colour[i] - v[t + (a + 1) % 3].colour[i]));
  EXPECT_LT(steepest, 0.25f);
}

// Three ways to find nothing: no global at all, a global without HXEnvSettings, and a kind of 7.
// Each returns 0 and leaves the environment as it was.
TEST_F(EnvSettings, MissingTablesChangeNothing) {
  EXPECT_EQ(0, GFX_envLoadSettingsInto(env_, RES_KIND_LEVEL, nullptr));
  run("beCX01SegmentInfo = {}");
  EXPECT_EQ(0, GFX_envLoadSettingsInto(env_, RES_KIND_SEGMENT, "CX01"));
  EXPECT_EQ(0, GFX_envLoadSettingsInto(env_, 7, "CX01"));
  EXPECT_EQ(env_->fogFar, 100.0f);
}

// A segment name that is no identifier reaches no table, not even a global
// whose name holds it, and runs nothing.
TEST_F(EnvSettings, SegmentNameThatIsNoIdentifierLoadsNothing) {
  // A marker that turns to 1 only if the text in one of the names below is run as script.
  run("ranText = 0");
  // Built through the Lua API because a name with a quote in it cannot be written as a plain
  // global in script text.
  lua_State* s = SCRIPT_lock();
  lua_newtable(s);
  lua_pushstring(s, "HXEnvSettings");
  lua_newtable(s);
  lua_pushstring(s, "fogNear");
  lua_pushnumber(s, 7);
  // The first raw set stores fogNear = 7 in the inner table, the second stores that table as
  // HXEnvSettings in the outer one, and lua_setglobal then takes the outer table, which leaves the
  // stack as it was.
  lua_rawset(s, -3);
  lua_rawset(s, -3);
  // This is exactly "be", the name a"b and "SegmentInfo" joined, so the table does exist under the
  // name that a plain lookup would use, and finding it would set fogNear to 7.
  lua_setglobal(s, "bea\"bSegmentInfo");
  SCRIPT_unlock();
  // With "be" and "SegmentInfo" around it, 1abc would spell a valid identifier, yet it gives 0 as
  // well.
  for (const char* name : {"a\"b", "x.HXEnvSettings = nil ranText = 1 --", "", "1abc"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, GFX_envLoadSettingsInto(env_, RES_KIND_SEGMENT, name));
  }
  EXPECT_EQ(0, GFX_envLoadSettingsInto(env_, RES_KIND_SEGMENT, nullptr));
  EXPECT_EQ(env_->fogNear, 0.0f);
  EXPECT_EQ(scripttest::numberLocked(L, "ranText"), 0.0f);
}

// A copy owns its sky, clouds and fog planes: it survives its source.
TEST_F(EnvSettings, CopyOutlivesItsSource) {
  read({ENV_list("SkyHorizonColor", {0.6, 0.5, 0.4}), ENV_number("fogPlaneCount", 3), ENV_number("CloudsSize", 9),
        ENV_string("name", "dusk")});
  GfxEnvironment* store = GFX_envNew();
  GFX_envCopy(store, env_);
  GFX_envCopy(store, env_);  // a second store replaces the first copies
  // The source goes before the checks, so that they read the copy's own parts; a pointer shared
  // with the source would be left dangling.
  GFX_envFree(env_);
  // Keeps TearDown from freeing the same environment a second time.
  env_ = nullptr;
  ASSERT_NE(store->sky, nullptr);
  EXPECT_FLOAT_EQ(store->sky->horizon[0], 0.6f);
  ASSERT_NE(store->fogPlanes, nullptr);
  ASSERT_EQ(store->fogPlanes->count, 3);
  // Plane 1 of 3 lies at 1 / 3, so the planes' contents were copied and not just their count.
  EXPECT_FLOAT_EQ(store->fogPlanes->planes[1].u, 1.0f / 3.0f);
  ASSERT_NE(store->clouds, nullptr);
  EXPECT_EQ(store->clouds->size, 9.0f);
  EXPECT_EQ(store->name, "dusk");
  // TearDown knows env_ only, so the test frees its store itself.
  GFX_envFree(store);
}

TEST_F(EnvSettings, TheFrontEndFillsTheEnvironmentSlots) {
  FRONT_installGameHooks();
  const GameFrontHooks& fr = g_gameHooks.front;
  // Comparing the addresses also catches a slot that was filled with another function of the same
  // signature.
  EXPECT_EQ(fr.GFX_envUseLocation, GFX_envUseLocation);
  EXPECT_EQ(fr.GFX_envLoadSettings, GFX_envLoadSettings);
  EXPECT_EQ(fr.GFX_envApply, GFX_envApply);
  EXPECT_EQ(fr.GFX_envResetToLevel, GFX_envResetToLevel);
  EXPECT_EQ(fr.GFX_init, GFX_init);
  EXPECT_EQ(fr.GFX_stopInterpolators, GFX_stopInterpolators);
  EXPECT_EQ(fr.GFX_wallEffectNew, GFX_wallEffectNew);
  EXPECT_EQ(fr.GFX_wallEffectFadeOut, GFX_wallEffectFadeOut);
  auto* list = static_cast<GfxEnvironment*>(fr.GFX_envNew());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->cameraFar, 1000.0f);
  list->next = GFX_envNew();
  // A new environment has no fog planes; this call makes them for the second record, which gives
  // the list a texture reference to let go of.
  gfx_envFogPlanes(list->next)->texture = HX_textureGet("fogTex");
  fr.GFX_envFreeList(list);  // the texture reference and the second record go with it
}

}  // namespace

}  // namespace EMBER_TEST_FILE
