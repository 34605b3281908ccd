// The program's options: the ones it takes, and everything it refuses with
// its usage text and status 2.
#include "platform/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace EMBER_TEST_FILE {

namespace {

struct OptionCase {
  std::vector<const char*> args;  // after the program's name
  int ok;
  int headless;
  int32_t frames;
};

TEST(ProgramOptions, TakenAndRefusedArguments) {
  const OptionCase cases[] = {
      {{}, 1, 0, -1},
      {{"--headless"}, 1, 1, -1},
      {{"--frames", "600"}, 1, 0, 600},
      {{"--frames", "1", "--headless"}, 1, 1, 1},
      {{"--frames", "2147483647"}, 1, 0, 2147483647},
      {{"--frames", "0"}, 0, 0, 0},  // would never be reached
      {{"--frames", "-1"}, 0, 0, 0},
      {{"--frames", "2147483648"}, 0, 0, 0},
      {{"--frames", ""}, 0, 0, 0},
      {{"--frames", "12x"}, 0, 0, 0},
      {{"--frames", "ten"}, 0, 0, 0},
      {{"--frames"}, 0, 0, 0},
      {{"--window"}, 0, 0, 0},
      {{"--headless", "extra"}, 0, 0, 0},
  };
  for (const OptionCase& c : cases) {
    std::vector<const char*> argv = {"ember"};
    std::string line = "ember";
    for (const char* a : c.args) {
      argv.push_back(a);
      line += std::string(" '") + a + "'";
    }
    SCOPED_TRACE(line);
    PfOptions o;
    ASSERT_EQ(c.ok, PF_parseOptions(static_cast<int>(argv.size()), argv.data(), &o));
    if (!c.ok) continue;
    EXPECT_EQ(c.headless, o.headless);
    EXPECT_EQ(c.frames, o.frames);
  }
  EXPECT_STREQ("usage: ember [--headless] [--frames N]\n", PF_OPTIONS_USAGE);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
