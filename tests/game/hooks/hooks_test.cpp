#include "game/hooks/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EMBER_TEST_FILE {

namespace {

// Calls a slot with value-initialised arguments and answers whether it gave
// the neutral answer of its type.
template <typename R, typename... A>
bool answersNeutral(R (*fn)(A...)) {
  if constexpr (std::is_void_v<R>) {
    fn(A()...);
    return true;
  } else {
    return fn(A()...) == R();
  }
}
// The same for a printf-style slot, called without variable arguments.
template <typename R, typename... A>
bool answersNeutral(R (*fn)(A..., ...)) {
  if constexpr (std::is_void_v<R>) {
    fn(A()...);
    return true;
  } else {
    return fn(A()...) == R();
  }
}

std::vector<std::string> g_failed;
int g_walked = 0;

// Walks every slot of the record: each must hold the neutral answer.
template <typename Rec>
void walk(const Rec& rec) {
  HOOK_visit(rec, [](const char* name, int32_t, auto slot) {
    ++g_walked;
    if (!slot || !answersNeutral(slot) || slot != HookNeutral<decltype(slot)>::call) g_failed.push_back(name);
  });
}

void walkAll() {
  g_failed.clear();
  g_walked = 0;
  walk(g_gameHooks.enemies);
  walk(g_gameHooks.level);
  walk(g_gameHooks.fx);
  walk(g_gameHooks.ui);
  walk(g_gameHooks.front);
}

TEST(GameHooks, EverySlotStartsNeutral) {
  GAME_clearHooks();
  walkAll();
  EXPECT_GT(g_walked, 150);
  EXPECT_TRUE(g_failed.empty()) << testing::PrintToString(g_failed);
}

// A record handed in with null slots: they get the neutral answer back.
TEST(GameHooks, EmptySlotsOfAFilledRecordStayNeutral) {
  GameUiHooks ui = {};
  ui.LANG_unloadAll = nullptr;
  ui.FONT_find = nullptr;
  GAME_setUiHooks(&ui);
  GameFrontHooks front;
  front.UTIL_maskHasIndex = nullptr;
  GAME_setFrontHooks(&front);
  GAME_setEnemyHooks(nullptr);
  GAME_setLevelHooks(nullptr);
  GAME_setFxHooks(nullptr);
  walkAll();
  EXPECT_TRUE(g_failed.empty()) << testing::PrintToString(g_failed);
}

int32_t g_flagAsked = 0;
int32_t recordFlag(const char* name) {
  g_flagAsked = static_cast<int32_t>(std::string(name).size());
  return 5;
}

TEST(GameHooks, AFilledSlotIsCalledAndClearingRestoresNeutral) {
  GameLevelHooks level;
  level.FLAG_getValue = recordFlag;
  GAME_setLevelHooks(&level);
  EXPECT_EQ(g_gameHooks.level.FLAG_getValue("LEVEL_DONE"), 5);
  EXPECT_EQ(g_flagAsked, 10);
  GAME_clearHooks();
  EXPECT_EQ(g_gameHooks.level.FLAG_getValue("LEVEL_DONE"), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
