// Particle memory: the bump allocator with its two reserve marks.
#include <gtest/gtest.h>

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "fx/particles/memory.h"
#include "fx/psy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using PartMemory = PartMemUp;

TEST_F(PartMemory, ExactlyTheFreeBytesSucceedAndOneMoreIsFatal) {
  const uint32_t total = PART_memTotal();
  EXPECT_EQ(psytest::kPoolBytes, total);
  EXPECT_EQ(1u, PART_memInit(12345) == total);  // later calls take nothing
  ASSERT_NE(nullptr, PART_memAlloc(total));
  EXPECT_EQ(0u, PART_memFree());
  EXPECT_EXIT(PART_memAlloc(1), testing::ExitedWithCode(1),
              "PART_HX_MEMPOOL out of memory, how many effects\\?\\?\\?\\?\\?");
}

// The fatal end leads with the file that sizes the memory (the effects'
// start-up script) and what it set up: one that sets up too little runs out,
// and without one nothing names a file.
TEST_F(PartMemory, RunningOutLeadsWithTheFileThatSizesTheMemory) {
  const std::string ending = "\nPART_HX_MEMPOOL out of memory, how many effects\\?\\?\\?\\?\\?\n";
  PART_memSetSizedBy("scripts/SpecialFX.lua");
  ASSERT_NE(nullptr, PART_memAlloc(PART_memTotal() - 32));
  EXPECT_EXIT(PART_memAlloc(33), testing::ExitedWithCode(1),
              "\n  \"scripts/SpecialFX\\.lua\" set up 1048576 bytes of particle memory, 32 of them free; 48 were asked "
              "for" + ending);
  PART_memShutdown();
  PART_memSetSizedBy("scripts/SpecialFX.lua");
  EXPECT_EXIT(PART_memAlloc(16), testing::ExitedWithCode(1),
              "\n  \"scripts/SpecialFX\\.lua\" set up no particle memory; 16 bytes were asked for" + ending);
  PART_memShutdown();
  EXPECT_EXIT(PART_memAlloc(16), testing::ExitedWithCode(1),
              "\n  no particle memory was set up; 16 bytes were asked for" + ending);
}

// Memory that stands in for what the script did not set up is named as the
// stand-in when it runs out: the script did not size it.
TEST_F(PartMemory, RunningOutOfAStandInNamesTheStandIn) {
  PART_memShutdown();
  PART_memSetSizedBy("scripts/SpecialFX.lua");
  ASSERT_EQ(1024u, PART_memInitStandIn(1024));
  EXPECT_EQ(1024u, PART_memInitStandIn(4096));  // later calls take nothing
  ASSERT_NE(nullptr, PART_memAlloc(1024 - 32));
  EXPECT_EXIT(PART_memAlloc(33), testing::ExitedWithCode(1),
              "\n  1024 bytes of particle memory stand in for what \"scripts/SpecialFX\\.lua\" did not set up, 32 of "
              "them free; 48 were asked for\nPART_HX_MEMPOOL out of memory");
  // A block the script set up itself is the script's, though a stand-in
  // was asked for after it.
  PART_memShutdown();
  PART_memSetSizedBy("scripts/SpecialFX.lua");
  ASSERT_EQ(1024u, PART_memInit(1024));
  EXPECT_EQ(1024u, PART_memInitStandIn(4096));
  EXPECT_EXIT(PART_memAlloc(2048), testing::ExitedWithCode(1),
              "\"scripts/SpecialFX\\.lua\" set up 1024 bytes of particle memory, 1024 of them free");
}

// Requests are counted in 16-byte units: records hold 64-bit pointers.
TEST_F(PartMemory, MarksGiveBackWhatWasTakenAfterThem) {
  struct Case {
    uint32_t first, second;  // taken after the lower, then after the upper mark
    uint32_t backToUpper, backToLower;
  };
  const Case cases[] = {{96, 48, 48, 144}, {100, 50, 64, 176}, {1, 0, 0, 16}};
  for (const Case& c : cases) {
    PART_memFreeAll();
    PART_memAlloc(32);  // below both marks
    const uint32_t base = PART_memFree();
    PART_memSetReserveLower();
    PART_memAlloc(c.first);
    PART_memSetReserveUpper();
    PART_memAlloc(c.second);
    PART_memFreeToReserveUpper();
    EXPECT_EQ(base - (c.backToLower - c.backToUpper), PART_memFree()) << c.first << " " << c.second;
    PART_memAlloc(c.second);
    const uint32_t before = PART_memFree();
    PART_memFreeToReserveUpper();
    EXPECT_EQ(c.backToUpper, PART_memFree() - before);
    PART_memFreeToReserveLower();
    EXPECT_EQ(c.backToLower, PART_memFree() - before);
    EXPECT_EQ(base, PART_memFree());
  }
}

TEST_F(PartMemory, AMarkNeverSetIsTheBlockStart) {
  PART_memAlloc(500);
  PART_memFreeToReserveUpper();
  EXPECT_EQ(PART_memTotal(), PART_memFree());
  PART_memAlloc(500);
  PART_memFreeToReserveLower();
  EXPECT_EQ(PART_memTotal(), PART_memFree());
}

TEST_F(PartMemory, ReusedMemoryReadsZeroAndIsAligned) {
  PART_memSetReserveLower();
  auto* a = static_cast<uint8_t*>(PART_memAlloc(200));
  std::memset(a, 0xab, 200);
  PART_memFreeToReserveLower();
  PART_memAlloc(3);
  auto* b = static_cast<uint8_t*>(PART_memAlloc(200));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 16);
  for (int k = 0; k < 200; ++k) ASSERT_EQ(0, b[k]) << k;
  PART_memFreeAll();
  auto* c = static_cast<uint8_t*>(PART_memAlloc(200));
  EXPECT_EQ(a, c);
  for (int k = 0; k < 200; ++k) ASSERT_EQ(0, c[k]) << k;
}

#if defined(__SANITIZE_ADDRESS__)
// What a rewind gives back is poisoned again, however far the fill went
// before it and whichever mark it returns to; what is taken again is not.
TEST_F(PartMemory, WhatARewindGivesBackIsPoisonedAgain) {
  auto poisoned = [](const void* p) { return __asan_address_is_poisoned(p) != 0; };
  PART_memFreeAll();
  auto* low = static_cast<uint8_t*>(PART_memAlloc(64));
  PART_memSetReserveLower();
  auto* a = static_cast<uint8_t*>(PART_memAlloc(4096));
  PART_memSetReserveUpper();
  auto* b = static_cast<uint8_t*>(PART_memAlloc(8192));
  EXPECT_FALSE(poisoned(b + 8191));
  EXPECT_TRUE(poisoned(b + 8192));
  PART_memFreeToReserveUpper();
  EXPECT_TRUE(poisoned(b));
  EXPECT_TRUE(poisoned(b + 8191));
  EXPECT_FALSE(poisoned(a + 4095));
  PART_memFreeToReserveLower();
  EXPECT_TRUE(poisoned(a));
  EXPECT_FALSE(poisoned(low + 63));
  // Taken again past where the fill had been, then all given back.
  auto* c = static_cast<uint8_t*>(PART_memAlloc(32768));
  EXPECT_FALSE(poisoned(c + 32767));
  PART_memFreeAll();
  for (const uint8_t* p : {low, a, b + 8191, c + 32767}) EXPECT_TRUE(poisoned(p));
  EXPECT_TRUE(poisoned(c + 65536));
}
#endif

}  // namespace

}  // namespace EMBER_TEST_FILE
