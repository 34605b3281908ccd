// Hook records declared from a list of slots: a record of neutral slots
// holds the neutral answer in each slot from the start, an array of slots
// in each of its elements; filling, walking and the neutral test take an
// array element by element; a record declared in a namespace has its table
// at global scope.
#include "shell/core/hookslots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EMBER_TEST_FILE {

// A list with a plain slot, a printf-style one and an array of three.
#define TEST_HOOK_SLOTS(X)                   \
  X(int32_t, count, (int32_t of))            \
  X(int32_t, say, (const char* format, ...)) \
  X(int32_t, step, (int32_t by), [3])

struct Neutral {
  TEST_HOOK_SLOTS(HOOK_SLOT_NEUTRAL)
};
struct Empty {
  TEST_HOOK_SLOTS(HOOK_SLOT)
};

}  // namespace EMBER_TEST_FILE

// The tables at global scope, the records named with their namespace.
HOOK_TABLE(EMBER_TEST_FILE::Neutral, TEST_HOOK_SLOTS(HOOK_ROW))
HOOK_TABLE(EMBER_TEST_FILE::Empty, TEST_HOOK_SLOTS(HOOK_ROW))
#undef TEST_HOOK_SLOTS

namespace EMBER_TEST_FILE {

namespace {

int32_t twice(int32_t by) { return 2 * by; }

// Each slot as the walk gives it: its name and index.
template <typename Rec>
std::vector<std::string> walked(const Rec& rec, bool* allNeutral) {
  std::vector<std::string> out;
  *allNeutral = true;
  HOOK_visit(rec, [&](const char* name, int32_t index, auto slot) {
    out.push_back(std::string(name) + " " + std::to_string(index));
    *allNeutral = *allNeutral && HOOK_isNeutral(slot);
  });
  return out;
}

TEST(HookSlots, ANeutralRecordHoldsTheNeutralAnswerInEverySlotAndEveryElement) {
  const Neutral rec;
  EXPECT_EQ(rec.count(7), 0);
  EXPECT_EQ(rec.say("%d", 1), 0);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(rec.step[i], nullptr) << i;
    EXPECT_EQ(rec.step[i](5), 0) << i;
  }
  bool allNeutral = false;
  EXPECT_EQ(walked(rec, &allNeutral), (std::vector<std::string>{"count -1", "say -1", "step 0", "step 1", "step 2"}));
  EXPECT_TRUE(allNeutral);
}

TEST(HookSlots, AnArrayIsFilledAndWalkedElementByElement) {
  Neutral rec;
  rec.step[1] = twice;
  bool allNeutral = true;
  walked(rec, &allNeutral);
  EXPECT_FALSE(allNeutral);
  EXPECT_EQ(rec.step[1](5), 10);
  EXPECT_EQ(rec.step[2](5), 0);
  // An empty record takes the filled element and the neutral others.
  Empty empty = {};
  empty.step[0] = twice;
  Empty from = {};
  HOOK_fillNeutral(from);
  from.step[2] = twice;
  HOOK_fill(empty, from);
  EXPECT_EQ(empty.step[0](3), 6);
  EXPECT_EQ(empty.step[1](3), 0);
  EXPECT_EQ(empty.step[2](3), 6);
  EXPECT_EQ(empty.count(3), 0);
  int32_t pairs = 0;
  HOOK_visitWith(empty, from, [&](const char*, int32_t, auto slot, auto other) { pairs += slot == other; });
  EXPECT_EQ(pairs, 4);  // all but the first element, which the fill left
}

}  // namespace

}  // namespace EMBER_TEST_FILE
