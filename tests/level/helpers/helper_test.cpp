// The helper base: flags, placement, sound names, debug drawing, the
// message "helper" and the families' start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level/helpers/helper_fixture.h"
#include "render/draw/plot.h"
#include "render/scene/camera.h"
#include "world/camera/camera.h"

namespace EMBER_TEST_FILE {

namespace {

// Checks the helper base through script calls, messages and recorded callbacks. The fixture
// installs the family trace before the base starts, so each test begins with the start-up names
// already in families_. The callbacks are lambdas without captures, so they reach the camera, the
// plot record and the family list through these globals. A test that draws also needs
// cameraAtOrigin, whose camera is released in TearDown.
HX_CAMERA* g_helperCamera = nullptr;
std::vector<std::string> g_helperPlots;
std::vector<std::string>* g_helperFamilies = nullptr;

class Helpers : public HelperUp {
 protected:
  void SetUp() override {
    g_helperFamilies = &families_;
    // Must come before HelperUp::SetUp, which calls HELPER_init; installed later, the trace would
    // miss the first round of names.
    HELPER_setFamilyTrace([](const char* name) { g_helperFamilies->push_back(name); });
    HelperUp::SetUp();
  }
  void TearDown() override {
    // The cameras go first, because their callback returns g_helperCamera, which is freed next.
    if (camera_) CAM_freeAll();
    if (g_helperCamera) HX_cameraFree(g_helperCamera);
    g_helperCamera = nullptr;
    HelperUp::TearDown();
    // The trace is removed before its target is set to null, since the lambda uses the pointer
    // unchecked.
    HELPER_setFamilyTrace(nullptr);
    g_helperFamilies = nullptr;
  }

  EntityRec* helper(const char* name) {
    EntityRec* e = make(name, "HelperClass");
    EXPECT_NE(e, nullptr);
    return e;
  }
  void cameraAtOrigin() {
    g_helperCamera = HX_cameraCreate(1.0f, 1.0f, 0.1f, 1000.0f, 0);
    ASSERT_NE(g_helperCamera, nullptr);
    HX_cameraUpdateProjection(g_helperCamera);
    HX_cameraUpdateView(g_helperCamera);
    HX_cameraUpdateFrustum(g_helperCamera);
    camera_ = CAM_new([]() { return g_helperCamera; }, nullptr, 0, nullptr);
  }

  std::vector<std::string> families_;
  Camera* camera_ = nullptr;
};

TEST_F(Helpers, GetFlagAnswersTwoValues) {
  helper("h");
  // Bit 2 is clear at first, so c and d read -1, the value number() gives for nil. Mask 18 is 16 +
  // 2 and resets both bits; mask 48 is 32 + 16 and still answers 1 from the bit that is left.
  run("a, b = Global.h:getFlag(16)\nc, d = Global.h:getFlag(2)\n"
      "Global.h:setFlag(2)\ne = Global.h:getFlag(2)\nGlobal.h:resetFlag(18)\nf = Global.h:getFlag(48)");
  EXPECT_EQ(number("a"), 1.0);
  EXPECT_EQ(number("b"), 1.0);
  EXPECT_EQ(number("c"), -1.0);
  EXPECT_EQ(number("d"), -1.0);
  EXPECT_EQ(number("e"), 1.0);
  EXPECT_EQ(number("f"), 1.0);  // active stays
  EXPECT_EQ(*HELPER_flagsWord(ENTITY_findGlobal("h")), HELPER_ACTIVE);
}

TEST_F(Helpers, SetRotationThenGetRotationGivesTheAnglesAndKeepsThePosition) {
  EntityRec* h = helper("h");
  run("Global.h:setPos(vector(3, 4, 5))\nGlobal.h:setRotation(vector(10, 20, 30))\n"
      "local r = Global.h:getRotation()\nrx = r.x\nry = r.y\nrz = r.z");
  EXPECT_NEAR(number("rx"), 10.0, 1e-3);
  EXPECT_NEAR(number("ry"), 20.0, 1e-3);
  EXPECT_NEAR(number("rz"), 30.0, 1e-3);
  // The pointer is kept across the second setRotation below, whose result is read through it: the
  // matrix changes in place. Row 3 holds the position and row 0 the helper's x axis.
  const MTX* m = HELPER_getMatrix(h);
  EXPECT_FLOAT_EQ(m->m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(m->m[3][1], 4.0f);
  EXPECT_FLOAT_EQ(m->m[3][2], 5.0f);
  EXPECT_EQ(h->transform, &HELPER_base(h)->link);
  // The turn is about the world's axes by the right-hand rule, as a model's:
  // 90 degrees about z points the helper's x axis along +y.
  run("Global.h:setRotation(vector(0, 0, 90))");
  EXPECT_NEAR(m->m[0][0], 0.0f, 1e-5f);
  EXPECT_NEAR(m->m[0][1], 1.0f, 1e-5f);
  EXPECT_NEAR(m->m[0][2], 0.0f, 1e-5f);
}

TEST_F(Helpers, SoundNamesAreNilUntilSetAndPlaySoundPlaysAtTheHelper) {
  EntityRec* h = helper("h");
  run("bank = Global.h:getSoundBankName()\nsound = Global.h:getSoundSoundName()");
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "bank");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_getglobal(L, "sound");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 2);
  SCRIPT_unlock();
  run("Global.h:setSoundBankName(\"Misc\")\nGlobal.h:setSoundSoundName(\"Bell\")\n"
      "bank = Global.h:getSoundBankName()\nGlobal.h:playSound()");
  L = SCRIPT_lock();
  lua_getglobal(L, "bank");
  EXPECT_STREQ(lua_tostring(L, -1), "Misc");
  lua_pop(L, 1);
  SCRIPT_unlock();
  // The getters and setters play nothing, so the single record comes from playSound.
  ASSERT_EQ(record_.sounds.size(), 1u);
  EXPECT_EQ(record_.sounds[0].sound, "Bell");
  EXPECT_EQ(HELPER_soundSlot(h), &HELPER_base(h)->sound);
  // Dormant, its voice stops.
  MSG_send(ET_DORMANT, h);
  ASSERT_EQ(record_.sounds.size(), 2u);
  EXPECT_EQ(record_.sounds[1].what, "stop");
}

TEST_F(Helpers, AHelperDrawsItsAxesOnlyWithin50UnitsOfTheCamera) {
  HelperPlot plot = {};
  plot.useDepth = []() { g_helperPlots.push_back("depth"); };
  plot.axes = [](const MTX*, float length) { g_helperPlots.push_back("axes " + std::to_string(int(length))); };
  plot.line = [](float, float, float, float r0, float g0, float b0, float, float, float, float, float r1, float g1,
                 float b1, float) {
    g_helperPlots.push_back("line " + std::to_string(int(r0 + 2 * g0 + 4 * b0)) + ">" +
                            std::to_string(int(r1 + 2 * g1 + 4 * b1)));
  };
  HELPER_setPlot(&plot);
  cameraAtOrigin();
  EntityRec* h = helper("h");
  // The comparison is exact, so the order counts too: depth is set before the axes and the line.
  const std::vector<std::string> drawn = {"depth", "axes 2", "line 2>4"};
  struct Case {
    float z;
    bool draws;
  };
  // In front (the camera looks along +z) at 51 and 49 units, behind at 10.
  for (const Case c : {Case{51.0f, false}, Case{49.0f, true}, Case{-10.0f, false}}) {
    SCOPED_TRACE(c.z);
    // The record only grows, so without this a case would also see the calls of the one before.
    g_helperPlots.clear();
    HX_MTXLINK* link = &HELPER_base(h)->link;
    link->local.m[3][2] = c.z;
    // The local matrix was written by hand, so the link is brought up to date before drawing.
    HX_mtxLinkUpdate(link);
    run("Helper.draw(Global.h)");
    EXPECT_EQ(g_helperPlots, c.draws ? drawn : std::vector<std::string>{});
  }
  // plot is a local, so it is taken out before it goes out of scope.
  HELPER_setPlot(nullptr);
}

TEST_F(Helpers, TheFamiliesRegisterInOrderAndASecondInitAddsNoHandler) {
  const std::vector<std::string> order = {"triggers", "groups", "spawners", "switches", "effects",
                                          "cameras", "contextModels", "collision", "counters", "sounds"};
  EXPECT_EQ(families_, order);
  HELPER_init();
  // SetUp gave the first ten names and this second init appends ten more: the families do register
  // again, unlike the message handler.
  EXPECT_EQ(families_.size(), 2 * order.size());
  MSG_send("helper", "draw", "on");
  MSG_send("helper", "draw", "wire");
  // Only "draw" is acted on: "paint" with a valid-looking value leaves automatic at 0.
  MSG_send("helper", "paint", "auto_on");
  EXPECT_EQ(HELPER_drawSwitches()->on, 1);
  EXPECT_EQ(HELPER_drawSwitches()->solid, 0);
  EXPECT_EQ(HELPER_drawSwitches()->automatic, 0);
  // Takes one handler away. Had the second init added another, the removal below would find it and
  // not return 1.
  HELPER_shutdown();
  // One handler was there: a second removal finds none.
  EXPECT_EQ(MSG_removeHandler(nullptr, "helper"), 1);
  // Started again so that the script table can be read and TearDown has a running base to shut
  // down.
  HELPER_init();
  lua_State* L = SCRIPT_lock();
  ASSERT_EQ(0, SCRIPT_runString("flagsPlayer = Helper.flags.player\nflagsDie = Helper.flags.spawnAndDie", "=t"));
  lua_getglobal(L, "flagsPlayer");
  EXPECT_EQ(lua_tonumber(L, -1), 16.0);
  lua_getglobal(L, "flagsDie");
  EXPECT_EQ(lua_tonumber(L, -1), 2048.0);
  lua_pop(L, 2);
  SCRIPT_unlock();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
