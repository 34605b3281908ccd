// The game's default hook answers: passing screens, the level-0 warp and the
// in-game save start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "game/hooks/defaults.h"
#include "game/main/gamestate.h"
#include "shell/msg/msg.h"
#include "world/clock/task.h"
#include "world/loc/location.h"
#include "world/save/save.h"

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

}  // namespace
