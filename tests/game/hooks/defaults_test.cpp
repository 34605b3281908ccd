// The game's default hook answers: passing screens, the level-0 warp and the
// in-game save start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "game/combat/contact.h"
#include "game/hooks/defaults.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "shell/msg/msg.h"
#include "world/clock/task.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<std::string> g_activated;

int onActivate(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  std::string names;
  for (int i = 0; i < 4; ++i) names += std::string(i ? "/" : "") + reinterpret_cast<const char*>(a[i]);
  g_activated.push_back(names);
  return 0;
}

using DefaultHooks = GameUp;

TEST_F(DefaultHooks, StartScreensAndTitleAskForTheNextScreenAtOnce) {
  struct Case {
    const char* name;
    bool passes;
  };
  const Case cases[] = {{"LangSelect", true}, {"Logo", true}, {"Title", true},
                        {"Hud", false},       {"NULL", false}, {"Pause", false}};
  TASK_init();
  TASK_start();
  for (const Case& c : cases) {
    IV_mainState.nextScreenRequested = 0;
    void* screen = GAME_defaultGotoScreen(c.name);
    EXPECT_EQ(c.passes, screen != nullptr) << c.name;
    EXPECT_EQ(0, IV_mainState.nextScreenRequested) << c.name;  // not while the screen is taken on
    TASK_runAll();
    EXPECT_EQ(c.passes ? 1 : 0, IV_mainState.nextScreenRequested) << c.name;
    IV_mainState.nextScreenRequested = 0;
    TASK_runAll();
    EXPECT_EQ(0, IV_mainState.nextScreenRequested) << c.name;  // once
  }
  TASK_shutdown();
  IV_mainState.nextScreenRequested = 0;
  EXPECT_EQ(nullptr, GAME_defaultGotoScreen(nullptr));
}

TEST_F(DefaultHooks, LevelZeroWarpActivatesTheFirstSegment) {
  g_activated.clear();
  const MsgSignature names = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER);
  MSG_declare(BE_LOC_ACTIVATE, nullptr, names, MSG_IMMEDIATE);
  MSG_addHandler(onActivate, BE_LOC_ACTIVATE, 0);
  GAME_defaultWarpToLevel(3);
  GAME_defaultWarpToLevel(0);
  MSG_undeclare(BE_LOC_ACTIVATE);
  const std::vector<std::string> expected = {"Rome/SoR/CX00/TP0"};
  EXPECT_EQ(expected, g_activated);
}

// A second registration of a tag dies: both game packets are registered.
TEST_F(DefaultHooks, SaveStartUpRegistersTheGamePackets) {
  GAME_defaultSaveInit();
  for (const char* tag : {"GAST", "PLAY"}) {
    const uint32_t t = (static_cast<uint32_t>(tag[0]) << 24) | (tag[1] << 16) | (tag[2] << 8) | tag[3];
    EXPECT_EXIT(SAVE_registerPacket(t, "again", nullptr, nullptr), testing::ExitedWithCode(1),
                std::string("already registered: ") + tag);
  }
  GAME_defaultSaveShutdown();
}

// Three entities in priority order, one dormant and one not live: every
// action, every interaction, every brains, of the thinking ones, each pass
// in the first pass of its message, so that a handler of the message's
// later passes runs after every callback of its pass.
TEST_F(DefaultHooks, EntityPassesRunInTheFirstPassOfTheirMessages) {
  static std::vector<std::string> trace;
  trace.clear();
  struct Slot {
    alignas(16) unsigned char bytes[GAME_ENTITY_RECORD_SIZE];
  };
  std::vector<Slot> slots(4);
  std::vector<EntityRec*> recs;
  const uint32_t flags[4] = {ENTITY_LIVE, ENTITY_LIVE, ENTITY_LIVE | ENTITY_DORMANT, 0};
  for (int i = 0; i < 4; ++i) {
    std::memset(slots[i].bytes, 0, sizeof slots[i].bytes);
    EntityRec* e = reinterpret_cast<EntityRec*>(slots[i].bytes);
    e->flags = flags[i];
    std::snprintf(e->name, sizeof e->name, "e%d", i);
    GameEntityExt* x = GAME_ext(e);
    x->action = [](EntityRec* r) { trace.push_back(std::string("action ") + r->name); };
    x->interaction = [](EntityRec* r) { trace.push_back(std::string("interaction ") + r->name); };
    x->brains = [](EntityRec* r) { trace.push_back(std::string("brains ") + r->name); };
    recs.push_back(e);
  }
  for (int i = 0; i < 3; ++i) recs[i]->next = recs[i + 1];
  EntityList list = {};
  list.first = recs[0];
  GAME_entityPassesInit();
  // Added before the passes' own handlers would run first if they were not
  // in the first pass.
  const char* const names[3] = {GAMENT_ACTION, GAMENT_INTERACTION, GAMENT_BRAINS};
  const MsgHandlerFn after[3] = {
      [](MsgHandle, MsgHandlerHandle, MsgWord*) { trace.push_back("after action"); return 0; },
      [](MsgHandle, MsgHandlerHandle, MsgWord*) { trace.push_back("after interaction"); return 0; },
      [](MsgHandle, MsgHandlerHandle, MsgWord*) { trace.push_back("after brains"); return 0; }};
  for (int i = 0; i < 3; ++i) MSG_addHandler(after[i], names[i], i == 1 ? MSG_HANDLER_LAST | MSG_HANDLER_NO_ARGS : 0);
  // A second init keeps one handler per message.
  GAME_entityPassesInit();
  const GameGlobals saved = IV_globals;
  IV_globals.entityList = &list;
  GAME_defaultEntityUpdate();
  const std::vector<std::string> expected = {"action e0",      "action e1", "after action", "interaction e0",
                                             "interaction e1", "after interaction", "brains e0", "brains e1",
                                             "after brains"};
  EXPECT_EQ(expected, trace);
  // After the shut-down the messages reach only the other handlers.
  trace.clear();
  GAME_entityPassesShutdown();
  GAME_defaultEntityUpdate();
  IV_globals = saved;
  const std::vector<std::string> rest = {"after action", "after interaction", "after brains"};
  EXPECT_EQ(rest, trace);
  for (const char* name : names) MSG_undeclare(name);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
