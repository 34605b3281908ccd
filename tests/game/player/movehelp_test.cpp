// The move help: hints, performed lines, their limits and the line stacking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player/update.h"
#include "game/game_fixture.h"
#include "shell/core/debug.h"
#include "shell/sys/plat.h"

namespace EMBER_TEST_FILE {

namespace {

struct Line {
  int32_t x, y;
  std::string text;
};
// Global because the hook is a plain function with no fixture to reach. SetUp empties it so that
// lines do not carry over between tests.
std::vector<Line> g_lines;

// Receives the debug text as a platform hook and copies it into a string, so a recorded line does
// not depend on the hook's data afterwards.
int recordText(void* data) {
  const auto* t = static_cast<const DebugTextHook*>(data);
  g_lines.push_back({t->x, t->y, t->text});
  return 1;
}

class MoveHelpTest : public GameUp {
 protected:
  void SetUp() override {
    GameUp::SetUp();
    plat_clearHooks();
    PlatHookFn table[PLAT_HOOK_COUNT] = {};
    table[PLAT_HOOK_DEBUG_TEXT] = recordText;
    PLAT_installHooks("test", table);
    DEBUG_setOrigin(0, 0);
    DEBUG_enablePrint(1);
    help_clear();
    HELP_setEnabled(1);
    g_lines.clear();
  }
  void TearDown() override {
    help_clear();
    // Takes recordText out of the hook table before the base teardown, so later text no longer
    // lands in g_lines.
    plat_clearHooks();
    GameUp::TearDown();
  }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const Line& l : g_lines) out.push_back(l.text);
    return out;
  }
};

TEST_F(MoveHelpTest, PerformedMovePrintsUpToItsLimit) {
  // Four performances meet a limit of three: the fourth prints nothing, and row 10, where move 32
  // is counted, stays at 3. Resetting the line each time shows that the limit holds across frames.
  for (int i = 0; i < 4; ++i) {
    HELP_resetLine();
    HELP_movePerformed(nullptr, 32);  // "AAA"
  }
  EXPECT_EQ(texts(), (std::vector<std::string>{"AAA PERFORMED!\n", "AAA PERFORMED!\n", "AAA PERFORMED!\n"}));
  EXPECT_EQ(HELP_count(10), 3);
}

TEST_F(MoveHelpTest, MissedEvadeHintedUntilPerformedThreeTimes) {
  HELP_moveMissed(nullptr, 13, 0x4, 0);
  HELP_moveMissed(nullptr, 13, 0x4, 0);
  for (int i = 0; i < 3; ++i) HELP_movePerformed(nullptr, 13);
  // Drops the hints and performed lines so far, leaving only what a miss after the third
  // performance prints.
  g_lines.clear();
  HELP_moveMissed(nullptr, 13, 0x4, 0);
  EXPECT_TRUE(g_lines.empty());
  // Before the third, each miss printed the hint.
  help_clear();
  HELP_setEnabled(1);
  // Two performances are one short of the limit, so the next miss still gets its hint.
  for (int i = 0; i < 2; ++i) HELP_movePerformed(nullptr, 13);
  g_lines.clear();
  HELP_moveMissed(nullptr, 13, 0x4, 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Evade left\n"}));
}

TEST_F(MoveHelpTest, AttackMovesAreNeverHinted) {
  HELP_moveMissed(nullptr, 30, 0x1, 0);  // "A": no hint flag
  EXPECT_TRUE(g_lines.empty());
}

TEST_F(MoveHelpTest, JumpHintedUntilTwoAndNeverPrintedAsPerformed) {
  HELP_kindHint(nullptr, HELP_KIND_JUMP);
  HELP_kindPerformed(nullptr, HELP_KIND_JUMP);
  HELP_kindHint(nullptr, HELP_KIND_JUMP);
  HELP_kindPerformed(nullptr, HELP_KIND_JUMP);
  HELP_kindHint(nullptr, HELP_KIND_JUMP);
  // The third performance is past the limit, so the count stays at 2.
  HELP_kindPerformed(nullptr, HELP_KIND_JUMP);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Jump\n", "Jump\n"}));
  EXPECT_EQ(HELP_count(HELP_KIND_JUMP), 2);
}

TEST_F(MoveHelpTest, LockKinds) {
  HELP_kindHint(nullptr, HELP_KIND_PRIMARY_LOCK);
  HELP_kindPerformed(nullptr, HELP_KIND_PRIMARY_LOCK);
  HELP_kindHint(nullptr, HELP_KIND_ALTERNATE_LOCK);
  HELP_kindPerformed(nullptr, HELP_KIND_ALTERNATE_LOCK);
  // Each kind is hinted and performed once, but only the primary lock answers a performance with a
  // line.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Primary Lock\n", "Primary Lock PERFORMED!\n", "Alternate Lock\n"}));
}

TEST_F(MoveHelpTest, MoveWithoutAnimationOrUnknownPrintsAndCountsNothing) {
  for (int32_t id : {0, 99}) {
    HELP_moveMissed(nullptr, id, 0, 0);
    HELP_movePerformed(nullptr, id);
  }
  // A kind row handed to the move functions is not a move (key 0).
  HELP_kindHint(nullptr, 3);  // a move row is no kind
  EXPECT_TRUE(g_lines.empty());
  // Checking each row also catches a count that landed in the wrong one.
  for (int32_t row = 0; row < HELP_ROW_COUNT; ++row) EXPECT_EQ(HELP_count(row), 0) << row;
}

TEST_F(MoveHelpTest, SwitchedOffPrintsAndCountsNothing) {
  HELP_setEnabled(0);
  HELP_movePerformed(nullptr, 32);
  HELP_kindHint(nullptr, HELP_KIND_JUMP);
  HELP_kindPerformed(nullptr, HELP_KIND_JUMP);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(HELP_count(10), 0);
  EXPECT_EQ(HELP_count(HELP_KIND_JUMP), 0);
}

TEST_F(MoveHelpTest, LinesStackFromFortyAndRestartEachFrame) {
  HELP_resetLine();
  HELP_movePerformed(nullptr, 30);
  HELP_movePerformed(nullptr, 33);
  HELP_kindHint(nullptr, HELP_KIND_JUMP);
  HELP_resetLine();
  HELP_movePerformed(nullptr, 31);
  ASSERT_EQ(g_lines.size(), 4u);
  // Each line moves y on by 12, giving 40, 52, 64. Hints share the stack with performed lines, and
  // the second HELP_resetLine puts the fourth line back at 40.
  const int32_t want[] = {40, 52, 64, 40};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_lines[i].x, 40);
    EXPECT_EQ(g_lines[i].y, want[i]) << i;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
