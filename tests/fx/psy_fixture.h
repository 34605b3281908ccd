// Particle memory and tables for the particle core's tests: PartMemUp over
// the shell's memory alone, PsyUp over the renderer with its device (sprites
// ask it for textures) with library files written by psy_writer into the
// test's folder, which is the library base path.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fx/particles/groups.h"
#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "psy_writer.h"
#include "render/device_fixture.h"
#include "shell/mem_fixture.h"

namespace psytest {

constexpr uint32_t kPoolBytes = 1u << 20;

inline void startParticles(uint32_t bytes = kPoolBytes) {
  PART_memShutdown();
  ASSERT_EQ(bytes, PART_memInit(bytes));
  PART_initTables();
  *PART_groupList() = nullptr;
  *PART_particleClock() = 0;
  PART_setLibraryFailHook(nullptr);
}

inline void stopParticles() {
  *PART_groupList() = nullptr;
  PART_setLibraryFailHook(nullptr);
  PART_memShutdown();
}

// Walks a list by its next links.
template <typename T>
std::vector<T*> listOf(T* head) {
  std::vector<T*> out;
  for (T* p = head; p; p = p->next) out.push_back(p);
  return out;
}

}  // namespace psytest

class PartMemUp : public ::testing::Test {
 protected:
  void SetUp() override {
    memtest::startMemory();
    psytest::startParticles();
  }
  void TearDown() override {
    psytest::stopParticles();
    memtest::stopMemory();
  }
};

class PsyUp : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    psytest::startParticles(4u << 20);
    ASSERT_EQ(1, PART_setBasePath((dir_ + "/").c_str()));
  }
  void TearDown() override {
    psytest::stopParticles();
    PART_setBasePath("");
    DeviceUp::TearDown();
  }

 public:
  // Writes the library as "<name>" and loads it.
  PartGroup* load(const PsyLibrary& lib, const std::string& name = "fx.psy", int64_t cut = -1) {
    writeFile(name, PSY_build(lib, cut));
    return PART_loadLibrary(name.c_str());
  }
  PartGroup* loadBytes(const std::vector<uint8_t>& bytes, const std::string& name = "fx.psy") {
    writeFile(name, bytes);
    return PART_loadLibrary(name.c_str());
  }
};

// A library of one group holding the given systems.
inline PsyLibrary psyOneGroup(const std::string& group, std::vector<PsySystem> systems) {
  PsyLibrary lib;
  lib.name = "test";
  PsyGroup g;
  g.name = group;
  g.systems = std::move(systems);
  lib.groups.push_back(g);
  return lib;
}

inline PsySystem psySystem(const std::string& name, int32_t count = 0) {
  PsySystem s;
  s.name = name;
  s.count = count;
  return s;
}
