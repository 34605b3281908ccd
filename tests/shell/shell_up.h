// A fixture that brings the shell up as the start-up does (both passes of
// SYS_init, headless) inside a temporary working folder, and takes it down
// again after the test.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/headless/window.h"
#include "platform/window.h"
#include "shell/sys/settings.h"
#include "shell/sys/startup.h"

#include "shell/sys/thread.h"
#include "temp_folder.h"

// Waits (up to 5 s) until `done` answers true.
template <typename F>
bool waitFor(F done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    THREAD_sleepMs(5);
  }
  return done();
}

class ShellUp : public ::testing::Test {
 protected:
  static void smallMemory() { SYS_setMemoryConfig(0, 4 << 20, 0); }

  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    dir_ = testfolder::make("ember-shell");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    PF_selectBackend("headless");
    PF_headlessReset(nullptr);
    SysGameHooks game = {};
    game.appInfo = smallMemory;
    adjustGame(&game);
    SYS_setGameHooks(&game);
    SYS_init();
  }

  void TearDown() override {
    SYS_shutdownShell(nullptr);
    SYS_setGameHooks(nullptr);
    SYS_setTrace(nullptr);
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Lets a test add its own game hooks before the start-up runs.
  virtual void adjustGame(SysGameHooks*) {}

  std::string dir_;
  std::string oldCwd_;
};
