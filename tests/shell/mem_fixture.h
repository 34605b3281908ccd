// Shared set-up for tests that need locks and memory: the critical-section
// pool and the memory module started over one root block, as the start-up
// does. The root block is taken once and reused by every test, because root
// blocks are never given back to the operating system.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/sys/settings.h"

#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
#include <sanitizer/asan_interface.h>
#define MEMTEST_ASAN 1
#else
#define MEMTEST_ASAN 0
#endif

namespace memtest {

constexpr uint32_t kRootBytes = 4u << 20;

inline void* rootBlock(size_t size) {
  static void* block = PF_allocRoot(kRootBytes);
  return size <= kRootBytes ? block : nullptr;
}

// Clears and starts CRIT and memory with a root pool of `size` bytes.
inline void startMemory(uint32_t rootFlags = 0, MemSizeClass* classes = nullptr, int32_t classCount = 0,
                        uint32_t size = kRootBytes) {
  sys_clearSettings();
  mem_clear();
  MEM_setAllocator(rootBlock);
  SYS_setMemoryConfig(0, size, rootFlags);
  SYS_setRootBlockLists(classes, classCount);
  CRIT_init();
  MEM_init();
}

inline void stopMemory() {
  mem_shutdown();
  CRIT_shutdown();
}

// Reads a 32-bit word that the pools may keep poisoned (guard words).
inline uint32_t peek32(const void* at) {
#if MEMTEST_ASAN
  bool poisoned = __asan_region_is_poisoned(const_cast<void*>(at), 4) != nullptr;
  ASAN_UNPOISON_MEMORY_REGION(at, 4);
#endif
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
#if MEMTEST_ASAN
  if (poisoned) ASAN_POISON_MEMORY_REGION(at, 4);
#endif
  return v;
}

inline void* peekPtr(const void* at) {
  void* v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Creates a pool of `size` bytes inside a block of the current pool.
inline MemPool* makePool(const char* name, uint32_t size, uint32_t flags) {
  void* block = MEM_alloc(size, 0);
  return block ? MEM_poolCreate(block, size, flags, name) : nullptr;
}

inline MemPoolInfo poolInfo(const char* name) {
  MemPoolInfo info;
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(1, MEM_getPoolInfo(name, &info)) << (name ? name : "(root)");
  return info;
}

class MemFixture : public ::testing::Test {
 protected:
  void SetUp() override { startMemory(); }
  void TearDown() override { stopMemory(); }
};

}  // namespace memtest
