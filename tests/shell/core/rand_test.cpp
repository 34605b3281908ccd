#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/core/rand.h"

namespace EMBER_TEST_FILE {

namespace {

// RAND_seed(1): x = 1, then six times x ^= x << 17, x ^= x >> 13, x ^= x << 5:
//   1:  1 ^ 0x20000 = 0x20001; ^ (0x20001 >> 13 = 0x10) = 0x20011;
//       ^ (0x20011 << 5 = 0x400220) = 0x420231                       -> z
//   2:  0x420231 ^ 0x4620000 = 0x4200231; ^ 0x2100 = 0x4202331;
//       ^ 0x84046620 = 0x80244511                                    -> w
//   3..6 continue the same way: 0x4ac4b143 (jsr), 0x203d9996 (jcong),
//       0x7131225a, 0x85154013 (the two unused words).
// The first RAND_next() after that:
//   z = 36969 * (0x420231 & 0xffff = 561) + (0x420231 >> 16 = 66) = 20739675
//   w = 18000 * (0x80244511 & 0xffff = 17681) + (0x80244511 >> 16 = 32804)
//     = 318290804
//   jcong = 69069 * 540907926 + 1234567 mod 2^32 = 2345234853
//   jsr = xorshift(0x4ac4b143) = 540907926 (the fourth seed word)
//   ((z << 16) + w) ^ jcong, + jsr, mod 2^32 = 584606823
const uint32_t kSeed1First = 584606823u;
const uint32_t kSeed1Second = 3723987434u;

// Unseeded, from the start values z = 362436069, w = 521288629,
// jsr = 123456789, jcong = 380116160:
//   z = 36969 * 21989 + 5530 = 812916871 (0x30742087)
//   w = 18000 * 15285 + 7954 = 275137954 (0x106645a2)
//   jcong = 69069 * 380116160 + 1234567 = 26254244289607 mod 2^32 = 3404176455
//   jsr: 0x75bcd15 ^ 0x9a2a0000 = 0x9d71cd15; ^ 0x4eb8e = 0x9d75269b;
//        ^ 0xaea4d360 = 0x33d1f5fb = 869398011
//   (z << 16) + w = 0x30ed45a2; ^ jcong = 0xfa0ad9e5; + jsr = 0x2ddccfe0
const uint32_t kUnseededFirst = 769445856u;

TEST(Rand, FirstValueFromTheStartValues) {
  // The check runs in a fresh process, so no earlier draw has moved the state.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(RAND_next() == kUnseededFirst ? 0 : 2), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(Rand, SeedOneGivesTheHandComputedValues) {
  RAND_seed(1);
  EXPECT_EQ(kSeed1First, RAND_next());
  EXPECT_EQ(kSeed1Second, RAND_next());
}

TEST(Rand, SameSeedSameSequence) {
  RAND_seed(12345);
  std::vector<uint32_t> a;
  for (int i = 0; i < 100; ++i) a.push_back(RAND_next());
  RAND_seed(12345);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a[i], RAND_next()) << i;
  RAND_seed(12346);
  EXPECT_NE(a[0], RAND_next());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
