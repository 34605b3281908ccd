// The save device check before the title over the save flow's fake save
// system: the check runs to its end (its notice answered), then the screen fades to black and asks
// for the next screen once.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/save/saveflow_fixture.h"
#include "frontend/screens/startup.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<int32_t> g_memCardFades;

void* finishingFeedback(int32_t key, void* done, void* user) {
  static int32_t scene;
  g_memCardFades.push_back(key);
  if (done) reinterpret_cast<void (*)(void*)>(done)(user);
  return &scene;
}

class MemCardCheck : public SaveFlow {};

TEST_F(MemCardCheck, TheCheckRunsToItsEndThenTheScreenFadesOutAndEnds) {
  g_memCardFades.clear();
  g_gameHooks.ui.FEEDBACK_run = finishingFeedback;
  IV_mainState.nextScreenRequested = 0;
  SCREEN_memCardCheckEnter(nullptr);
  int32_t frames = 0;
  for (; frames < 500 && !IV_mainState.nextScreenRequested; ++frames) {
    SCREEN_memCardCheckUpdate(nullptr, 0);
    finishQueued();
    if (SAVEUI_getState() == 12) SAVEUI_answer(1);  // the notice of an empty device
  }
  EXPECT_EQ(IV_mainState.nextScreenRequested, 1);
  EXPECT_EQ(g_memCardFades, std::vector<int32_t>{2});
  EXPECT_EQ(countLog("check 0"), 1u);
  EXPECT_EQ(SAVEUI_getState(), SAVEUI_NO_STATE);
  // Later updates start nothing again.
  for (int i = 0; i < 10; ++i) SCREEN_memCardCheckUpdate(nullptr, 0);
  EXPECT_EQ(g_memCardFades.size(), 1u);
  EXPECT_EQ(countLog("check 0"), 1u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
