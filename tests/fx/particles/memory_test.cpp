// Particle memory: the bump allocator with its two reserve marks.
#include <gtest/gtest.h>

#include <cstring>

#include "fx/particles/memory.h"
#include "fx/psy_fixture.h"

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

}  // namespace
