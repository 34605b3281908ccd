// The game's screens on the headless interface (ui_fixture) with the manual
// clock, "$(UI)" naming the test folder (layouts go into its
// "newui/layouts"), the string tables started with their fallback, and the
// game main's state restored afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "game/main/gamestate.h"
#include "platform/clock.h"
#include "shell/file/env.h"
#include "ui/core/ui_fixture.h"
#include "ui/text/lang.h"

class ScreensUp : public UiTest {
 protected:
  void SetUp() override {
    wasManual_ = PF_clockIsManual();
    if (!wasManual_) PF_clockSetManual(1);
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(path("newui/layouts"));
    ENV_set("UI", dir_.c_str());
    savedState_ = IV_mainState;
    LANG_start();
    LANG_initFallback();
  }
  void TearDown() override {
    LANG_shutdown();
    IV_mainState = savedState_;
    UiTest::TearDown();
    if (!wasManual_) PF_clockSetManual(0);
  }

  bool wasManual_ = false;
  GameMainState savedState_ = {};
};
