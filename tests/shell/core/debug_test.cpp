#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/mem_fixture.h"
#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "platform/system.h"
#include "shell/sys/plat.h"

namespace EMBER_TEST_FILE {

using memtest::MemFixture;
using memtest::poolInfo;

namespace {

struct Drawn {
  int kind;  // 3 text, 4 box
  int32_t x, y, width, height;
  uint32_t colour;
  std::string text;
};

std::vector<Drawn> g_drawn;
DebugPanelHook g_panel;
int g_panelCalls;

int drawText(void* data) {
  const DebugTextHook* t = static_cast<const DebugTextHook*>(data);
  g_drawn.push_back({3, t->x, t->y, 0, 0, 0, t->text});
  return 1;
}

int drawBox(void* data) {
  const DebugBoxHook* b = static_cast<const DebugBoxHook*>(data);
  g_drawn.push_back({4, b->x, b->y, b->width, b->height, b->colour, ""});
  return 1;
}

int drawPanel(void* data) {
  g_panel = *static_cast<DebugPanelHook*>(data);
  ++g_panelCalls;
  return 1;
}

class DebugTest : public MemFixture {
 protected:
  void SetUp() override {
    MemFixture::SetUp();
    plat_clearDisplayMode();  // 640 x 480
    plat_clearHooks();
    PlatHookFn table[PLAT_HOOK_COUNT] = {};
    table[PLAT_HOOK_DEBUG_TEXT] = drawText;
    table[PLAT_HOOK_DEBUG_BOXES] = drawBox;
    table[PLAT_HOOK_DEBUG_PANEL] = drawPanel;
    PLAT_installHooks("test", table);
    DEBUG_init();
    DEBUG_start();
    g_drawn.clear();
    g_panelCalls = 0;
  }
  void TearDown() override {
    DEBUG_shutdown();
    plat_clearHooks();
    MemFixture::TearDown();
  }
};

TEST_F(DebugTest, OriginRule) {
  struct Case {
    int32_t ox, oy, x, y, wantX, wantY;
  } cases[] = {
      {40, 40, 10, 10, 50, 50},     // on the screen: moved inward
      {40, 40, 700, 500, 660, 460},  // beyond it: moved back
      {40, 40, 639, 479, 679, 519},  // last pixel still counts as on the screen
      {40, 40, 640, 480, 600, 440},  // the display size is beyond
      {40, 0, 10, 10, 50, 10},       // no y origin
      {0, 0, 700, 500, 700, 500},    // no origin
      {-8, 8, 10, 10, 2, 18},
  };
  for (const Case& c : cases) {
    g_drawn.clear();
    DEBUG_setOrigin(c.ox, c.oy);
    DEBUG_printAt(c.x, c.y, "at %d,%d", c.x, c.y);
    ASSERT_EQ(1u, g_drawn.size());
    EXPECT_EQ(3, g_drawn[0].kind);
    EXPECT_EQ(c.wantX, g_drawn[0].x) << c.ox << " " << c.x;
    EXPECT_EQ(c.wantY, g_drawn[0].y) << c.oy << " " << c.y;
    EXPECT_EQ("at " + std::to_string(c.x) + "," + std::to_string(c.y), g_drawn[0].text);
  }
}

TEST_F(DebugTest, QueuedItemsAreDrawnInOrderAtFlush) {
  DEBUG_setOrigin(40, 40);
  DEBUG_queueBox(10, 10, 20, 30, 0xff00ff00u);
  DEBUG_queuePrint(700, 500, "%d%%", 100);
  DEBUG_queuePrint(5, 6, "%s", "50% off");
  EXPECT_TRUE(g_drawn.empty());
  ASSERT_NE(nullptr, MEM_poolFind("DEBUG POOL"));
  EXPECT_EQ(3u, poolInfo("DEBUG POOL").usedCount);

  DEBUG_flush();
  ASSERT_EQ(3u, g_drawn.size());
  EXPECT_EQ(4, g_drawn[0].kind);  // boxes always get the origin added
  EXPECT_EQ(50, g_drawn[0].x);
  EXPECT_EQ(50, g_drawn[0].y);
  EXPECT_EQ(20, g_drawn[0].width);
  EXPECT_EQ(30, g_drawn[0].height);
  EXPECT_EQ(0xff00ff00u, g_drawn[0].colour);
  EXPECT_EQ("100%", g_drawn[1].text);  // the text as it was formatted
  EXPECT_EQ(660, g_drawn[1].x);
  EXPECT_EQ(460, g_drawn[1].y);
  EXPECT_EQ("50% off", g_drawn[2].text);
  EXPECT_EQ(0u, poolInfo("DEBUG POOL").usedCount);

  g_drawn.clear();
  DEBUG_flush();
  EXPECT_TRUE(g_drawn.empty());
}

TEST_F(DebugTest, DisabledOutputStillQueuesBoxes) {
  DEBUG_enablePrint(0);
  EXPECT_EQ(0, DEBUG_isQueueEnabled());
  DEBUG_printAt(1, 1, "now");
  DEBUG_queuePrint(1, 1, "later");
  DEBUG_queueBox(1, 2, 3, 4, 5);
  EXPECT_TRUE(g_drawn.empty());
  DEBUG_enablePrint(1);
  EXPECT_EQ(1, DEBUG_isQueueEnabled());
  DEBUG_flush();
  ASSERT_EQ(1u, g_drawn.size());
  EXPECT_EQ(4, g_drawn[0].kind);
}

TEST_F(DebugTest, FlushWithoutAQueueDoesNothing) {
  DEBUG_flush();
  EXPECT_EQ(nullptr, MEM_poolFind("DEBUG POOL"));
}

TEST_F(DebugTest, TextIsCutToItsBuffer) {
  std::string longText(3000, 'x');
  DEBUG_queuePrint(0, 0, "%s", longText.c_str());
  DEBUG_printAt(0, 0, "%s", longText.c_str());
  DEBUG_flush();
  ASSERT_EQ(2u, g_drawn.size());
  EXPECT_EQ(1023u, g_drawn[0].text.size());
  EXPECT_EQ(1023u, g_drawn[1].text.size());
}

TEST_F(DebugTest, PanelLinesGoToTheCursor) {
  DEBUG_panelX = 12;
  DEBUG_panelY = 34;
  DEBUG_panelWidest = 3;
  DEBUG_print(1, 2, "line %d", 1);
  EXPECT_EQ(6, DEBUG_panelWidest);
  DEBUG_print(0, 0, "ab");
  EXPECT_EQ(6, DEBUG_panelWidest);
  DEBUG_flush();
  ASSERT_EQ(2u, g_drawn.size());
  EXPECT_EQ("line 1", g_drawn[0].text);
  EXPECT_EQ(12, g_drawn[0].x);
  EXPECT_EQ(34, g_drawn[0].y);
  DEBUG_panelX = DEBUG_panelY = DEBUG_panelWidest = 0;
}

// A notice only a developer needs is drawn as the panel line DEBUG_print
// draws, and says nothing on stderr.
TEST_F(DebugTest, ADeveloperNoticeIsAPanelLineAndNotWrittenOut) {
  DEBUG_panelX = 12;
  DEBUG_panelY = 34;
  ::testing::internal::CaptureStderr();
  DEBUG_developerNotice("pool %s: %d items not drawn\n", "elements", 7);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(33, DEBUG_panelWidest);
  DEBUG_print(0, 0, "pool %s: %d items not drawn\n", "elements", 7);
  DEBUG_flush();
  ASSERT_EQ(2u, g_drawn.size());
  for (const Drawn& d : g_drawn)
    EXPECT_TRUE(d.kind == 3 && d.x == 12 && d.y == 34 && d.text == "pool elements: 7 items not drawn\n") << d.text;
  DEBUG_panelX = DEBUG_panelY = DEBUG_panelWidest = 0;
}

TEST_F(DebugTest, PanelDrawsOnlyWhenSet) {
  EXPECT_EQ(0, DEBUG_drawPanel());
  EXPECT_EQ(0, g_panelCalls);
  int panel = 0;
  CritSection* lock = CRIT_create();
  DEBUG_setPanel(&panel, lock);
  EXPECT_EQ(1, DEBUG_drawPanel());
  EXPECT_EQ(1, g_panelCalls);
  EXPECT_EQ(&panel, g_panel.panel);
  EXPECT_EQ(&DEBUG_panelX, g_panel.x);
  EXPECT_EQ(&DEBUG_panelWidest, g_panel.widest);
  DEBUG_setPanel(nullptr, nullptr);
  CRIT_destroy(lock);
}

TEST_F(DebugTest, ShutdownTakesThePoolAway) {
  const uint32_t used = poolInfo(nullptr).usedCount;
  DEBUG_queuePrint(0, 0, "left in the queue");
  EXPECT_EQ(used + 1, poolInfo(nullptr).usedCount);
  DEBUG_shutdown();
  EXPECT_EQ(nullptr, MEM_poolFind("DEBUG POOL"));
  EXPECT_EQ(used, poolInfo(nullptr).usedCount);
  DEBUG_init();
}

TEST_F(DebugTest, NothingIsDrawnWithoutHooks) {
  // The drawing hooks were installed when the output started; with them gone,
  // nothing reaches them, and the flush still empties the queue.
  plat_clearHooks();
  DEBUG_printAt(1, 1, "nowhere");
  DEBUG_queuePrint(2, 2, "%s", "queued");
  DEBUG_queueBox(1, 1, 1, 1, 1);
  EXPECT_EQ(2u, poolInfo("DEBUG POOL").usedCount);
  DEBUG_flush();
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_EQ(0u, poolInfo("DEBUG POOL").usedCount);
  int panel = 0;
  CritSection* lock = CRIT_create();
  DEBUG_setPanel(&panel, lock);
  EXPECT_EQ(0, DEBUG_drawPanel());
  EXPECT_EQ(0, g_panelCalls);
  DEBUG_setPanel(nullptr, nullptr);
  CRIT_destroy(lock);
}

TEST(DebugAbort, ExactTextAndFailureStatus) {
  EXPECT_EXIT(
      {
        DEBUG_abortFile = "a";
        DEBUG_abortLine = 7;
        DEBUG_abortPrintf("%s\n", "Bad");
      },
      testing::ExitedWithCode(1), testing::Eq("\nABORT in file a at line 7\n\n  Bad\n\n"));
}

TEST(DebugAbort, MacroRecordsFileAndLine) {
  const int line = __LINE__ + 1;
  EXPECT_EXIT(DEBUG_ABORT("Count %d too high\n", 9), testing::ExitedWithCode(1),
              testing::Eq(std::string("\nABORT in file ") + __FILE__ + " at line " + std::to_string(line) +
                          "\n\n  Count 9 too high\n\n"));
}

// The build names source files from the source root, whatever folder the
// build machine keeps them in and whether the compiler saw them by an
// absolute or a relative path.
TEST(DebugAbort, SourceFilesAreNamedFromTheSourceRoot) {
  EXPECT_STREQ(__FILE__, "tests/shell/core/debug_test.cpp");
}

// Each distinct line once since DEBUG_init, so that a file or a script error
// met every frame does not flood the terminal.
TEST(DebugOutput, EachLineOnceSinceInit) {
  DEBUG_init();
  ::testing::internal::CaptureStderr();
  DEBUG_output("texture \"%s\" not loaded", "a");
  DEBUG_output("texture \"a\" not loaded\n");  // the same line with its newline
  DEBUG_output("texture \"%s\" not loaded", "b");
  DEBUG_output("texture \"a\" not loaded");
  DEBUG_init();
  DEBUG_output("texture \"a\" not loaded");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "texture \"a\" not loaded\ntexture \"b\" not loaded\ntexture \"a\" not loaded\n");
}

// The lines written are forgotten at the shut-down and when asked: the test
// programs ask before each test, so that a test sees its own lines.
TEST(DebugOutput, LinesAreForgottenAtShutdownAndWhenAsked) {
  ::testing::internal::CaptureStderr();
  DEBUG_output("sound bank \"%s\" not loaded", "a");
  DEBUG_output("sound bank \"a\" not loaded");
  DEBUG_forgetOutput();
  DEBUG_output("sound bank \"a\" not loaded");
  DEBUG_shutdown();
  DEBUG_output("sound bank \"a\" not loaded");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "sound bank \"a\" not loaded\nsound bank \"a\" not loaded\nsound bank \"a\" not loaded\n");
}

// Two tests that write the same line: whichever runs second sees it too.
void expectWrittenInThisTest() {
  ::testing::internal::CaptureStderr();
  DEBUG_output("the same line in two tests");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "the same line in two tests\n");
}
TEST(DebugOutputOfEachTest, OneTestSeesItsLine) { expectWrittenInThisTest(); }
TEST(DebugOutputOfEachTest, AnotherTestSeesTheSameLine) { expectWrittenInThisTest(); }

TEST(DebugAbort, HaltEndsSilentlyWithFailure) {
  EXPECT_EXIT(DEBUG_halt(), testing::ExitedWithCode(1), testing::Eq(""));
}

// A fatal end shuts nothing down, so records the program still holds are no
// leak. Here one is known only from root memory taken from the system, as
// every record kept in the engine's pools is, which the leak checker does
// not search: the end must not report it (nor change the exit status).
// Out of line, so that no register or live stack slot of the caller still
// holds the record when the program ends.
__attribute__((noinline)) void keepOnlyInRootMemory(void** root) {
  for (int i = 0; i < 8; ++i) root[i] = std::malloc(486);
}

TEST(DebugAbort, AFatalEndReportsNoLeak) {
  EXPECT_EXIT(
      {
        if (void** root = static_cast<void**>(PF_allocRoot(4096))) keepOnlyInRootMemory(root);
        MEM_poolAddBlist("no such pool", nullptr, 0);
      },
      testing::ExitedWithCode(1),
      testing::AllOf(testing::HasSubstr("MEM_poolAddBlist: Can't find mem pool 'no such pool'\n"),
                     testing::Not(testing::HasSubstr("LeakSanitizer"))));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
