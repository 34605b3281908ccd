#include <gtest/gtest.h>

#include <cstring>

#include "platform/system.h"

namespace EMBER_TEST_FILE {

namespace {

TEST(PfSystem, ProgramPathIsTheRealExecutable) {
  char path[4096];
  uint32_t n = PF_getProgramPath(path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(path[0], '/');
  EXPECT_NE(std::strstr(path, "test_platform"), nullptr);
  // Too small a buffer gives nothing rather than a cut path.
  char tiny[4];
  EXPECT_EQ(PF_getProgramPath(tiny, sizeof tiny), 0u);
  EXPECT_EQ(tiny[0], 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
