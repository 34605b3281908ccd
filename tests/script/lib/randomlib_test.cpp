// The library Random over the shell's shared generator.
#include "script/lib/randomlib.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "script/script_fixture.h"
#include "shell/core/rand.h"

namespace EMBER_TEST_FILE {

using scripttest::ScriptCoreTest;

namespace {

// Compares the script library with the C generator it shares. The expected values are computed
// from RAND_next after seeding, then the script seeds the same number and must give equal results,
// so a changed order or count of draws shows up as a mismatch. Script numbers are read back as
// float, which is why the expected values are cast to float last.
class RandomLib : public ScriptCoreTest {
 protected:
  float number(const std::string& expression) { return scripttest::numberLocked(L, expression); }
  // The factor is slightly smaller than 1 / 2^32, so even the draw 0xFFFFFFFF gives about
  // 0.9999998 and not 1.
  static double unit(uint32_t draw) { return draw * 2.3283060e-10; }
};

// The args text is pasted between the parentheses of the call, and low and high are the bounds
// after sorting. They are 64-bit because the difference of the int limits does not fit in 32 bits.
struct IntegerCase {
  const char* args;
  int64_t low;
  int64_t high;
};

}  // namespace

TEST_F(RandomLib, IntegerDrawsFromTheSeededSharedGenerator) {
  // Two arguments may come in either order. A single one is paired with 1, so "3" means 1 to 3,
  // "0" means 0 to 1 and "-3" means -3 to 1.
  const IntegerCase cases[] = {
      {"5, 2", 2, 5},
      {"2, 5", 2, 5},
      {"3", 1, 3},
      {"0", 0, 1},
      {"-3", -3, 1},
      {"-4, -4", -4, -4},
      {"-2147483648, 2147483647", INT32_MIN, INT32_MAX},  // a span of 2^32
      {"2147483647, -2147483648", INT32_MIN, INT32_MAX},
      {"1e12, -1e12", INT32_MIN, INT32_MAX},  // held to the int range
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.args);
    // The generator is shared: the expected draws are taken first.
    RAND_seed(77);
    float expected[5];
    // Both ends belong to the range, hence the + 1: for "5, 2" the span is 5 - 2 + 1 = 4 and the
    // result is 2 + draw % 4. For the full int range the span is 2^32, which needs 64 bits.
    const uint64_t span = static_cast<uint64_t>(c.high - c.low) + 1;
    for (float& e : expected) e = static_cast<float>(c.low + static_cast<int64_t>(RAND_next() % span));
    ASSERT_EQ(0, run("Random.seed(77)"));
    for (float e : expected) EXPECT_EQ(e, number(std::string("Random.integer(") + c.args + ")"));
  }
  EXPECT_TRUE(reports().empty()) << lastReport();
}

TEST_F(RandomLib, IntegerCoversItsRangeAndNothingElse) {
  ASSERT_EQ(0, run("Random.seed(1)"));
  std::set<float> seen;
  for (int i = 0; i < 400; i++) seen.insert(number("Random.integer(5, 2)"));
  // The fixed seed makes the 400 draws the same on each run, so the test cannot fail by chance.
  EXPECT_EQ((std::set<float>{2, 3, 4, 5}), seen);
  seen.clear();
  for (int i = 0; i < 300; i++) seen.insert(number("Random.integer(3)"));
  EXPECT_EQ((std::set<float>{1, 2, 3}), seen);
  EXPECT_EQ(LUA_ERRRUN, run("Random.integer()"));
  EXPECT_NE(std::string::npos, lastReport().find("Expected a number as parameter 1 of function integer"));
}

TEST_F(RandomLib, NumberScalesOneDraw) {
  struct Case {
    const char* args;
    double low, high;
  };
  // Unlike in integer, the bounds are not sorted: low is the second argument, 0 if missing, and
  // high is the first, 1 if missing or nil. "-1, 1" therefore gives 1 - 2 * unit, and "nil, 5"
  // gives 5 - 4 * unit.
  const Case cases[] = {{"", 0, 1}, {"10", 0, 10}, {"3, 2", 2, 3}, {"-1, 1", 1, -1}, {"nil, 5", 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RAND_seed(3);
    float expected[5];
    for (float& e : expected) e = static_cast<float>(c.low + (c.high - c.low) * unit(RAND_next()));
    ASSERT_EQ(0, run("Random.seed(3)"));
    for (float e : expected) EXPECT_EQ(e, number(std::string("Random.number(") + c.args + ")"));
  }
  // The largest draw stays below 1.
  EXPECT_LT(unit(0xFFFFFFFFu), 1.0);
  ASSERT_EQ(0, run("Random.seed(11)"));
  for (int i = 0; i < 200; i++) {
    float n = number("Random.number(10)");
    ASSERT_GE(n, 0.0f);
    ASSERT_LE(n, 10.0f);
  }
}

TEST_F(RandomLib, SeedSetsTheSharedGenerator) {
  RAND_seed(12345);
  uint32_t a = RAND_next();
  uint32_t b = RAND_next();
  ASSERT_EQ(0, run("Random.seed(12345)"));
  // The next two C draws must match those taken before, which shows that the script seeded the
  // shared generator and used up no draw in doing so.
  EXPECT_EQ(a, RAND_next());
  EXPECT_EQ(b, RAND_next());
  ASSERT_EQ(0, run("Random.seed(-1)"));  // the integer's bits
  RAND_seed(0xFFFFFFFFu);
  uint32_t c = RAND_next();
  ASSERT_EQ(0, run("Random.seed(-1)"));
  EXPECT_EQ(c, RAND_next());
  EXPECT_EQ(LUA_ERRRUN, run("Random.seed()"));
}

TEST_F(RandomLib, UnitVectorsHaveLengthOne) {
  ASSERT_EQ(0, run("Random.seed(8)"));
  for (int i = 0; i < 50; i++) {
    ASSERT_EQ(0, run("v = Random.unitVector() w = Random.xyUnitVector()"));
    float x = number("v.x"), y = number("v.y"), z = number("v.z");
    EXPECT_NEAR(1.0f, std::sqrt(x * x + y * y + z * z), 1e-5f);
    x = number("w.x");
    y = number("w.y");
    EXPECT_NEAR(1.0f, std::sqrt(x * x + y * y), 1e-5f);
    EXPECT_EQ(0.0f, number("w.z"));
  }
  // The angles come from the shared generator: the same seed, the same vector.
  RAND_seed(8);
  const double pi = 3.14159265358979323846;
  // The first draw gives the angle from the z axis, 0 to pi, and the second the angle around it,
  // -pi to pi. The order of the two draws matters, since the results below are compared for exact
  // equality.
  double t = unit(RAND_next()) * pi;
  double p = unit(RAND_next()) * 2.0 * pi - pi;
  ASSERT_EQ(0, run("Random.seed(8) v = Random.unitVector()"));
  EXPECT_EQ(static_cast<float>(std::sin(t) * std::cos(p)), number("v.x"));
  EXPECT_EQ(static_cast<float>(std::sin(t) * std::sin(p)), number("v.y"));
  EXPECT_EQ(static_cast<float>(std::cos(t)), number("v.z"));
}

TEST_F(RandomLib, LibraryIsReadOnlyInGlobal) {
  EXPECT_EQ("table", eval("type(Global.Random)"));
  EXPECT_EQ(LUA_ERRRUN, run("Random.number = 1"));
  // The report names the field that the script tried to set.
  EXPECT_EQ("Attempt to set number in a read-only table.", lastReport());
}

}  // namespace EMBER_TEST_FILE
