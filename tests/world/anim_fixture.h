// A fixture for the animation tests: memory over a root block large enough
// for hundreds of loaded files, the file layer in a fresh temporary working
// folder, and the animation module started as the game main starts it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "platform/files.h"
#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/sys/settings.h"
#include "world/anim/animcache.h"
#include "temp_folder.h"

namespace animtest {

constexpr uint32_t kRootBytes = 48u << 20;

inline void* rootBlock(size_t size) {
  static void* block = PF_allocRoot(kRootBytes);
  return size <= kRootBytes ? block : nullptr;
}

// A key at time t: x, y, z for positions and scales, and w for rotations.
inline AnwKey key(float t, float x, float y = 0, float z = 0, float w = 1) {
  AnwKey k;
  k.time = t;
  k.v[0] = x;
  k.v[1] = y;
  k.v[2] = z;
  k.v[3] = w;
  return k;
}

// A bone with one linear key per track.
inline AnwBone bone(const char* name, int32_t parent = -1) {
  AnwBone b;
  b.name = name;
  b.parent = parent;
  AnwKey p;
  p.v[0] = 1;
  p.v[1] = 2;
  p.v[2] = 3;
  b.pos.push_back(p);
  AnwKey r;
  b.rot.push_back(r);
  AnwKey s;
  s.v[0] = s.v[1] = s.v[2] = 1;
  b.scale.push_back(s);
  return b;
}

// A small animation of `n` bones, each the child of the one before.
inline AnwAnim chain(int n, float length = 30) {
  AnwAnim a;
  a.length = length;
  for (int i = 0; i < n; ++i) a.bones.push_back(bone(("bone" + std::to_string(i)).c_str(), i - 1));
  return a;
}

}  // namespace animtest

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path().string();
    folder_ = testfolder::make("ember-anim");
    ASSERT_FALSE(folder_.empty());
    ASSERT_EQ(PF_setCurrentDir(folder_.c_str()), 1);
    DEBUG_init();
    FILE_configure();
    sysfile_configure();
    ENV_init();
    sys_clearSettings();
    mem_clear();
    MEM_setAllocator(animtest::rootBlock);
    SYS_setMemoryConfig(0, animtest::kRootBytes, 0);
    CRIT_init();
    MEM_init();
    DEBUG_start();
    FILE_init();
    sysfile_init();
    ENV_open();
    ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
  }

  void TearDown() override {
    ANM_shutdown();
    ENV_close();
    FILE_shutdown();
    sysfile_shutdown();
    DEBUG_shutdown();
    mem_shutdown();
    CRIT_shutdown();
    PF_setCurrentDir(previous_.c_str());
    std::filesystem::remove_all(folder_);
  }

  static void write(const char* name, const std::vector<uint8_t>& bytes) { ASSERT_EQ(ANW_writeFile(name, bytes), 1); }
  static void write(const char* name, const AnwAnim& anim, const AnwOptions& options = AnwOptions()) {
    write(name, ANW_build(anim, options));
  }

  // A block of the pools holding the bytes (as a stream reader hands over).
  static void* block(const std::vector<uint8_t>& bytes) {
    void* b = MEM_alloc(static_cast<uint32_t>(bytes.size()), 0);
    if (b) std::memcpy(b, bytes.data(), bytes.size());
    return b;
  }

  std::string folder_;
  std::string previous_;
};
