// A test fixture that brings the shell's memory, locks, file layer and path
// variables up in a fresh temporary working folder, and takes them down and
// removes the folder afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/system.h"
#include "shell/crit.h"
#include "shell/debug.h"
#include "shell/env.h"
#include "shell/file.h"
#include "shell/memory.h"
#include "shell/settings.h"

class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "ember-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ASSERT_EQ(PF_setCurrentDir(folder_.c_str()), 1);

    sys_clearSettings();
    DEBUG_init();
    mem_clear();
    MEM_setAllocator(PF_allocRoot);
    FILE_configure();
    sysfile_configure();
    ENV_init();
    CRIT_init();
    MEM_init();
    DEBUG_start();
    FILE_init();
    sysfile_init();
    ENV_open();
  }

  void TearDown() override {
    ENV_close();
    FILE_shutdown();
    sysfile_shutdown();
    DEBUG_shutdown();
    mem_shutdown();
    CRIT_shutdown();
    PF_setCurrentDir(previous_.c_str());
    std::filesystem::remove_all(folder_);
  }

  // The working folder in the system's form, with its trailing backslash.
  static std::string workFolder() {
    char dir[FILE_PATH_SIZE];
    if (!PF_currentDir(dir, sizeof dir)) return std::string();
    return std::string(dir) + "\\";
  }

  std::string folder_;
  std::string previous_;
};
