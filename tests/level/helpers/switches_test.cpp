// Segment switches: their own box, the script methods and facing fallbacks,
// and the eight-frame switch with its messages, from a box and from
// IV_locActivate.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "script/se/process.h"
#include "level/helpers/helper_fixture.h"
#include "level/helpers/switches.h"
#include "shell/core/str.h"
#include "shell/msg/sysmsg.h"
#include "world/loc/location.h"
#include "world/loc/locint.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<std::string>* g_tpLog = nullptr;
int g_tpFrame = 0;
EntityList* g_tpGameList = nullptr;

int tpRecord(MsgHandle, MsgHandlerHandle h, MsgWord* args) {
  const char* name = reinterpret_cast<const char*>(h->userData);
  std::string line = std::to_string(g_tpFrame) + " " + name;
  const bool hook = std::string(name) == BE_HOOK_ACTIVATE;
  (void)args;
  (void)hook;
  g_tpLog->push_back(line);
  return 0;
}

const char* const kTpMessages[] = {BE_LOC_DORMANT, BE_LOC_FLUSH, BE_HOOK_ACTIVATE, IV_CHANGING_SEG,
                                   BE_LOC_ACTIVATE, BE_LEVEL_ACTIVATE};

class SegSwitches : public HelperUp {
 protected:
  void SetUp() override {
    g_tpLog = &log_;
    g_tpFrame = 0;
    HelperUp::SetUp();
    if (HasFatalFailure()) return;
    for (const char* m : kTpMessages)
      if (MsgHandlerHandle h = MSG_addHandler(tpRecord, m, MSG_HANDLER_RAW)) h->userData = reinterpret_cast<uintptr_t>(m);
    GameUiHooks ui = g_gameHooks.ui;
    ui.UI_gotoScreen = [](const char* name) -> void* {
      g_tpLog->push_back(std::to_string(g_tpFrame) + " screen " + name);
      return nullptr;
    };
    GAME_setUiHooks(&ui);
    // The game list the switch scans for players: the fixture's, without any.
    emptyList_ = ENTITY_newList(2, 2, 256, "TpEmptyGameList", 9);
    ASSERT_NE(emptyList_, nullptr);
    g_tpGameList = emptyList_;
    GameLevelHooks level = g_gameHooks.level;
    level.IV_getEntityLists = [](EntityList** helpers, EntityList** game) {
      *helpers = nullptr;
      *game = g_tpGameList;
    };
    GAME_setLevelHooks(&level);
  }
  void TearDown() override {
    for (const char* m : kTpMessages) MSG_removeHandler(tpRecord, m);
    if (emptyList_) ENTITY_destroyList(emptyList_);
    g_tpGameList = nullptr;
    HelperUp::TearDown();
    g_tpLog = nullptr;
  }
  // Frames until the switch's frame handler is done (at most 12).
  void runFrames() {
    for (g_tpFrame = 0; g_tpFrame < 12; ++g_tpFrame) SYS_frameSync();
  }
  double number(const char* global) {
    lua_State* L = SCRIPT_lock();
    lua_getglobal(L, global);
    const double v = lua_isnil(L, -1) ? -1.0 : lua_tonumber(L, -1);
    lua_pop(L, 1);
    SCRIPT_unlock();
    return v;
  }

  std::vector<std::string> log_;
  EntityList* emptyList_ = nullptr;
};

TEST_F(SegSwitches, OwnBoxMethodsAndFacingFallbacks) {
  EntityRec* tp = make("TP1", "SegSwitchClass");
  ASSERT_NE(tp, nullptr);
  EXPECT_EQ(tp->cls->typeCode, 14);
  EntityRec* box = ENTITY_findGlobal("TP1Box");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(HELPER_base(box)->flags & HELPER_PLAYER);
  run("a = Global.TP1.active\nb = (Global.TP1.box == Global.TP1Box) and 1 or nil\n"
      "Global.TP1.faceAngle = 0.5\nGlobal.TP1.startOff = vector(1, 2, 3)\nGlobal.TP1.startOff3 = vector(0, -4, 0)\n"
      "f2 = Global.TP1:getFaceAngle(2)\nf0 = Global.TP1:getFaceAngle(0)\n"
      // Index 2 has the suffix "3".
      "s1 = Global.TP1:getStartOff(1)\ns1x = s1.x\ns3 = Global.TP1:getStartOff(2)\ns3y = s3.y\n"
      "e = Global.TP1:getActivationEvent()\nn = SegSwitchClass.defInstName");
  EXPECT_EQ(number("a"), 1.0);
  EXPECT_EQ(number("b"), 1.0);
  // Index 2 falls back to faceAngle, in degrees.
  EXPECT_NEAR(number("f2"), 0.5 * 57.29578, 1e-3);
  EXPECT_NEAR(number("f0"), 0.5 * 57.29578, 1e-3);
  EXPECT_FLOAT_EQ(TP_getFaceAngle(tp, 2), 0.5f);
  EXPECT_EQ(number("s1x"), 1.0);
  EXPECT_EQ(number("s3y"), -4.0);
  run("Global.TP1:setDefaultFangle()\nd3 = Global.TP1.faceAngle3\nd4 = Global.TP1.faceAngle4");
  EXPECT_NE(number("d3"), -1.0);  // the yaw of (0, -4)
  EXPECT_EQ(number("d4"), -1.0);  // no startOff4
  EXPECT_EQ(number("e"), -1.0);
  // A switch without the field: 0; another entity: 0.
  EntityRec* bare = make("TP2", "SegSwitchClass");
  EXPECT_EQ(TP_getFaceAngle(bare, 1), 0.0f);
  EXPECT_EQ(TP_getFaceAngle(box, 0), 0.0f);
  // The switch's own matrix serves: it answers no attached one.
  EXPECT_EQ(TP_attachedMatrix(tp), nullptr);
}

TEST_F(SegSwitches, LocActivateSwitchesOverEightFramesWithoutABox) {
  MSG_send(IV_LOC_ACTIVATE, "Lvl", "Seg2", "TP3", "TPX");
  TpRequestView r = TP_request();
  EXPECT_EQ(r.steps, 8);
  EXPECT_STREQ(r.dest[2], "Seg2");
  EXPECT_STREQ(r.dest[3], "TP3");
  EXPECT_STREQ(r.message, BE_LOC_ACTIVATE);
  // A second request while one runs is ignored.
  MSG_send(IV_LOC_ACTIVATE, "Lvl", "Other", "TP0", "TPX");
  EXPECT_STREQ(TP_request().dest[2], "Seg2");
  runFrames();
  const std::vector<std::string> expected = {
      "2 " BE_LOC_DORMANT,
      "8 screen " TP_QUICK_LOADING,
      "8 " BE_HOOK_ACTIVATE,
      "8 " IV_CHANGING_SEG,
      "8 " BE_LOC_ACTIVATE,
  };
  ASSERT_EQ(log_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log_[i].substr(0, expected[i].size()), expected[i]) << i;
  // Waiting for the destination's hook: still busy until it comes.
  EXPECT_EQ(TP_request().steps, 8);
}

TEST_F(SegSwitches, BoxEntryDestinations) {
  struct Case {
    std::vector<const char*> fields;
    const char* segment;
    const char* start;
    const char* message;
    int32_t levelChange;
  } const cases[] = {
      {{}, "", "TP0", BE_LOC_ACTIVATE, 0},  // the current segment at "TP0"
      {{"destSeg", "S3", "destTP", "TP9"}, "S3", "TP9", BE_LOC_ACTIVATE, 0},
      {{"destLvl", "Other", "destSeg", "S1"}, "S1", "TP0", BE_LEVEL_ACTIVATE, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "TPb" + std::to_string(n++);
    EntityRec* tp = make(name.c_str(), "SegSwitchClass", c.fields);
    ASSERT_NE(tp, nullptr);
    EntityRec* walker = make(("w" + name).c_str(), "HelperClass");
    TP_boxEntry(tp, walker);
    const TpRequestView r = TP_request();
    ASSERT_EQ(r.steps, 8);
    EXPECT_STREQ(r.dest[2], c.segment);
    EXPECT_STREQ(r.dest[3], c.start);
    EXPECT_STREQ(r.message, c.message);
    EXPECT_EQ(r.levelChange, c.levelChange);
    EXPECT_STREQ(r.exitPoint, name.c_str());
    runFrames();
    HELPER_shutdown();
    HELPER_clear();
    HELPER_init();
  }
}

TEST_F(SegSwitches, RefusesNamesLongerThanTheRequestHolds) {
  const std::string longName(40, 's');
  MSG_send(IV_LOC_ACTIVATE, "Lvl", longName.c_str(), "TP0", "TPX");
  EXPECT_EQ(TP_request().steps, 0);
  EntityRec* tp = make("TPlong", "SegSwitchClass", {"destSeg", longName.c_str()});
  TP_boxEntry(tp, make("wl", "HelperClass"));
  EXPECT_EQ(TP_request().steps, 0);
  runFrames();
  EXPECT_TRUE(log_.empty());
  // An inactive switch does nothing.
  EntityRec* off = make("TPoff", "SegSwitchClass");
  run("Global.TPoff.active = 0");
  TP_boxEntry(off, make("wo", "HelperClass"));
  EXPECT_EQ(TP_request().steps, 0);
}

TEST_F(SegSwitches, WithTwoPlayersTheFirstOneInIsParked) {
  g_tpGameList = gameList_;
  EntityRec* first = PlayerUp::spawn();
  EntityRec* second = PlayerUp::spawn();
  ASSERT_TRUE(first && second);
  EntityRec* tp = make("TPpark", "SegSwitchClass", {"destSeg", "S2"});
  TP_boxEntry(tp, first);
  EXPECT_EQ(TP_request().steps, 0);
  EXPECT_TRUE(PLAYER_data(first)->flags & 0x10);
  EXPECT_TRUE(first->flags & ENTITY_DORMANT);
  EXPECT_FALSE(PLAYER_data(second)->flags & 0x10);
  runFrames();
  EXPECT_TRUE(log_.empty());
}

TEST_F(SegSwitches, PlayerStartWithoutASwitchIsTheOrigin) {
  g_tpGameList = gameList_;
  EntityRec* p = PlayerUp::spawn();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(GAME_ext(p)->model, nullptr);
  MTX& m = MODEL_getRootLink(GAME_ext(p)->model)->local;
  m.m[3][0] = 5.0f;
  m.m[3][1] = 6.0f;
  run("beSetPlayerStart()");
  EXPECT_EQ(m.m[3][0], 0.0f);
  EXPECT_EQ(m.m[3][1], 0.0f);
}

// A start point asked for that names no switch of the segment is named once:
// where the name was given (the line that sent the activation, or the
// switch whose destTP it is), else at the line that called
// beSetPlayerStart; "TP0", every activation's default, and a real switch
// name nothing. The players start at the origin.
TEST_F(SegSwitches, AStartPointThatIsNoSwitchIsNamedWhereItWasGiven) {
  g_tpGameList = gameList_;
  ASSERT_NE(PlayerUp::spawn(), nullptr);
  make("TPreal", "SegSwitchClass");
  LocationBlock here = {};
  STR_copyN(here.stepNames[3], "CX00", BE_NAME_CHARS);
  g_be.current = &here;
  struct Case {
    const char* start;
    const char* origin;  // the activation's line, or null for none
    std::string said;
  } const cases[] = {
      {"TPX", "levels/CX00.lua", "segment switch: levels/CX00.lua:7: an activation gives the start point \"TPX\", "
                                 "which is no segment switch of CX00; the players start at its origin\n"},
      {"TPY", nullptr, "segment switch: levels/start.lua:2: beSetPlayerStart: the start point \"TPY\" is no segment "
                       "switch of CX00; the players start at its origin\n"},
      {"TP0", nullptr, ""},
      {"TPreal", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    STR_copyN(here.startTP, c.start, BE_NAME_CHARS);
    std::memset(&g_be.startOrigin, 0, sizeof g_be.startOrigin);
    if (c.origin) {
      STR_copyN(g_be.startOrigin.path, c.origin, BE_FOLDER_CHARS);
      g_be.startOrigin.line = 7;
    }
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(SCRIPT_runString("local here = 1\nbeSetPlayerStart()\n", "@levels/start.lua"), 0);
    EXPECT_EQ(c.said, testing::internal::GetCapturedStderr());
  }
  std::memset(&g_be.startOrigin, 0, sizeof g_be.startOrigin);
  g_be.current = nullptr;
}

// A switch whose destination could not be made went back: it tries again
// only once the player left its box and came in again, not while the player
// stays in it (the box reports the player each frame), nor at the first
// contact of a player who arrived back in it.
TEST_F(SegSwitches, AfterItsDestinationFailedASwitchTriesOncePerEntry) {
  EntityRec* tp = make("TPf", "SegSwitchClass", {"destSeg", "CX10"});
  ASSERT_NE(tp, nullptr);
  EntityRec* walker = make("wf", "HelperClass");
  // The switch and its way back: the way back also cannot be made, so the
  // request is let go at once.
  auto failOnce = [&] {
    TP_boxEntry(tp, walker);
    ASSERT_EQ(TP_request().steps, 8);
    runFrames();
    EXPECT_TRUE(TP_returnAfterFailure());
    EXPECT_FALSE(TP_returnAfterFailure());
    ASSERT_EQ(TP_request().steps, 0);
  };
  auto tries = [&](int frames, bool expected) {
    for (int i = 0; i < frames; ++i) SYS_frameSync();
    TP_boxEntry(tp, walker);
    const bool started = TP_request().steps != 0;
    if (started) runFrames();
    return started == expected;
  };
  failOnce();
  // The player arrives back in the box and stays there for 30 frames.
  EXPECT_TRUE(tries(1, false));
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(tries(1, false)) << i;
  // Out of the box for two frames, then in again: one try.
  EXPECT_TRUE(tries(3, true));
  ASSERT_EQ(TP_request().steps, 8);
  EXPECT_TRUE(TP_returnAfterFailure());
  EXPECT_FALSE(TP_returnAfterFailure());
  // The player arrived outside the box and walks in after a while: a new
  // entry.
  EXPECT_TRUE(tries(10, true));
  EXPECT_TRUE(TP_returnAfterFailure());
  EXPECT_FALSE(TP_returnAfterFailure());
}

TEST_F(SegSwitches, AnExitEventHoldsTheSwitchUntilItStops) {
  std::ofstream(path("tpexit.se")) << "waitFrame\nwaitFrame\nwaitFrame\n";
  struct Case {
    bool reported;  // entity.eventStopped, else the event just ends
  } const cases[] = {{true}, {false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "TPx" + std::to_string(n++);
    EntityRec* tp = make(name.c_str(), "SegSwitchClass", {"destSeg", "S2"});
    run("Global." + name + ":setActivationEvent('$(SE)/tpexit.se')\ne = Global." + name + ":getActivationEvent()");
    EntityRec* walker = make(("w" + name).c_str(), "HelperClass");
    TP_boxEntry(tp, walker);
    EXPECT_EQ(TP_request().steps, 0);  // the event runs
    TP_boxEntry(tp, walker);
    EXPECT_EQ(TP_request().steps, 0);  // still running
    if (c.reported)
      TP_setEventStopped(tp, 1);
    else
      for (int i = 0; i < 6; ++i) SE_update();
    TP_boxEntry(tp, walker);
    EXPECT_EQ(TP_request().steps, 8);
    runFrames();
    HELPER_shutdown();
    HELPER_clear();
    HELPER_init();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
