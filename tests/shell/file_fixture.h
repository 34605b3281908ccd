// A test fixture that brings the shell's memory, locks, file layer and path
// variables up in a fresh temporary working folder, and takes them down and
// removes the folder afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/mem_fixture.h"
#include "platform/files.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/core/memory.h"
#include "temp_folder.h"

class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path().string();
    folder_ = testfolder::make("ember-files");
    ASSERT_FALSE(folder_.empty());
    ASSERT_EQ(PF_setCurrentDir(folder_.c_str()), 1);

    DEBUG_init();
    FILE_configure();
    sysfile_configure();
    ENV_init();
    memtest::startMemory();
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
    memtest::stopMemory();
    PF_setCurrentDir(previous_.c_str());
    std::filesystem::remove_all(folder_);
  }

  // The working folder in the system's form, with its trailing backslash.
  static std::string workFolder() {
    char dir[FILE_PATH_SIZE];
    if (!PF_currentDir(dir, sizeof dir)) return std::string();
    return std::string(dir) + "\\";
  }

  // The whole file as the file layer loads it; empty when it cannot.
  static std::string loadText(const char* path) {
    uint32_t size = FILE_getPathSize(path);
    void* block = FILE_load(path, 0);
    if (!block) return std::string();
    std::string s(static_cast<const char*>(block), size);
    MEM_free(block);
    return s;
  }

  std::string folder_;
  std::string previous_;
};
