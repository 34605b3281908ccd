// The game's tests run on the whole shell brought up headless in a temporary
// working folder, with every game hook back to its neutral answer.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/hooks/hooks.h"
#include "shell/shell_up.h"

class GameUp : public ShellUp {
 protected:
  void SetUp() override {
    GAME_clearHooks();
    ShellUp::SetUp();
  }
  void TearDown() override {
    ShellUp::TearDown();
    GAME_clearHooks();
  }

  // Copies a text file of tests/data/game into the working folder.
  static void placeData(const std::string& from, const std::string& to) {
    std::filesystem::path target(to);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/game/" + from, target,
                               std::filesystem::copy_options::overwrite_existing);
  }
};
