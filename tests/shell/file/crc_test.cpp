#include <gtest/gtest.h>

#include <cstring>

#include "shell/file/crc.h"

namespace EMBER_TEST_FILE {

namespace {

TEST(Crc, CheckValueAndChaining) {
  const char* digits = "123456789";
  EXPECT_EQ(CRC_update(digits, 9, 0xFFFF), 0x29B1);
  // Continuing from the first part's result gives the whole range's CRC.
  uint16_t first = CRC_update(digits, 4, 0xFFFF);
  EXPECT_EQ(CRC_update(digits + 4, 5, first), 0x29B1);
  // From 0 the same polynomial gives the XMODEM value.
  EXPECT_EQ(CRC_update(digits, 9, 0), 0x31C3);
}

TEST(Crc, EmptyRangeKeepsTheStartValue) {
  EXPECT_EQ(CRC_update(nullptr, 0, 0x1234), 0x1234);
  EXPECT_EQ(CRC_update("x", 0, 0xFFFF), 0xFFFF);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
