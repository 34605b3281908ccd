/*
 * Drives the shell's WinMain on the headless platform with a small set of game hooks, then
 * compares the reported steps with the expected order. Steps reach record through SYS_setTrace and
 * collect in g_trace, to which the engine hook adds its own line, while window messages collect in
 * g_hookSaw. The fixture clears both logs before a test, run installs the hooks and the trace just
 * before WinMain, and TearDown removes them. Where start-up fails, or a test calls SYS_init
 * itself, the test must call SYS_shutdownShell so that the next one finds the shell down. The last
 * test only checks how a path becomes the working folder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/headless/window.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"
#include "shell/sys/startup.h"
#include "shell/msg/sysmsg.h"

namespace EMBER_TEST_FILE {

namespace {

// Global because the trace callback receives nothing but the step's name and so cannot reach the
// fixture.
std::vector<std::string> g_trace;
void record(const char* step) { g_trace.push_back(step); }

// A window hook added through "WIN_REGMESS_HANDLER": records what it sees.
std::vector<uint32_t> g_hookSaw;
void watchWindow(void*, uint32_t message, intptr_t, intptr_t) { g_hookSaw.push_back(message); }

// Answers an empty string when getcwd fails, for example because the path does not fit the buffer.
std::string currentDir() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

// Runs the entry point with a small game of the test's, headless, and puts the
// working folder back afterwards.
class Startup : public ::testing::Test {
 protected:
  // Static because the game hooks are plain functions without an object. installEngine sets
  // s_running, stop clears it, and gameMain loops on it.
  static int s_frames;
  static bool s_running;

  static void configure() { SYS_setMemoryConfig(0, 4 << 20, 0); }
  // The window is kept only if a hook answers non-zero here;
  // FailedVideoInitEndsWithAFailureAndNoShutDown shows the start-up without it.
  static int acceptWindow(void*) { return 1; }
  static int engineShutdown(void*) {
    g_trace.push_back("engine shut down");
    return 0;
  }
  static void installEngine() {
    static const PlatHookFn hooks[PLAT_HOOK_COUNT] = {acceptWindow, engineShutdown};
    PLAT_installHooks("test engine", hooks);
    s_running = true;
  }
  // Closes the window after three frames and runs until told to stop.
  static void gameMain() {
    s_frames = 0;
    // Added only once the game main runs, so g_hookSaw holds nothing from the window's creation.
    MSG_send("WIN_REGMESS_HANDLER", reinterpret_cast<void*>(watchWindow));
    // The limit of 100 frames ends the loop even if the close request never reaches stop, so a
    // failure shows as a wrong frame count and not as a hang.
    while (s_running && s_frames < 100) {
      // The close is queued when the count reaches 3, before that frame's sync. The sync delivers
      // it, stop clears s_running, and the loop ends with s_frames still 3.
      if (++s_frames == 3) PF_headlessPushEvent(PF_WEV_CLOSE, PF_headlessLastWindow(), 0, 0, 0, 0);
      SYS_frameSync();
    }
  }
  static void stop() { s_running = false; }

  void SetUp() override {
    // Saved before anything runs, because the start-up changes the working folder of the whole
    // process.
    cwd_ = currentDir();
    g_trace.clear();
    g_hookSaw.clear();
    PF_selectBackend("headless");
    PF_headlessReset(nullptr);
    game_.appInfo = configure;
    game_.preWindowInit = installEngine;
    game_.gameMain = gameMain;
    game_.stopRunning = stop;
  }
  void TearDown() override {
    SYS_setTrace(nullptr);
    // Taken away while game_ still exists, so that no pointer into a finished fixture stays
    // behind.
    SYS_setGameHooks(nullptr);
    PF_headlessReset(nullptr);
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }
  int run(const char* commandLine = "ember") {
    // Installed here and not in SetUp, so that a test can change game_ first, as the one without
    // an engine does.
    SYS_setGameHooks(&game_);
    SYS_setTrace(record);
    return WinMain(nullptr, nullptr, commandLine, 1);
  }
  // The steps recorded from `first` on.
  std::vector<std::string> from(const std::string& first) {
    // The first match counts. "settings cleared" occurs in both start-up and shut-down, so asking
    // for it would begin at the start-up; a step never recorded gives an empty list.
    for (size_t i = 0; i < g_trace.size(); ++i)
      if (g_trace[i] == first) return std::vector<std::string>(g_trace.begin() + i, g_trace.end());
    return {};
  }

  SysGameHooks game_ = {};
  std::string cwd_;
};
int Startup::s_frames = 0;
bool Startup::s_running = false;

TEST_F(Startup, ClosingTheWindowEndsTheGameAndTheShellGoesDownInOrder) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(s_frames, 3);
  // The whole rest of the trace is compared, so an extra step fails as well as a missing one.
  // "engine shut down" comes from the fixture's hook and must lie before "hooks cleared", while
  // the hook can still be called.
  const std::vector<std::string> want = {
      "gameMain",
      "stopRunning",  // the close request
      "stopRunning",  // after the game main returned
      "SYSMSG_SHUTDOWN",
      "platform",
      "ENV_close",
      "INPUT_shutdown",
      "sysfile_shutdown",
      "hook shutdown",
      "engine shut down",
      "hooks cleared",
      "display mode cleared",
      "application info cleared",
      "FILE_shutdown",
      "EVENT_shutdown",
      "TIMER_shutdown",
      "settings cleared",
      "MSG_shutdown",
      "DEBUG_shutdown",
      "memory cleared",
      "CRIT_shutdown",
      "window destroyed",
  };
  EXPECT_EQ(from("gameMain"), want);
  // The hook the game added saw the close request and the destruction.
  EXPECT_EQ(g_hookSaw, (std::vector<uint32_t>{PF_WEV_CLOSE, PF_WEV_DESTROY}));
  EXPECT_EQ(PF_headlessState()->windowsAlive, 0);
  EXPECT_EQ(plat_getHooksStatus(), 0u);
  EXPECT_EQ(plat_getState()->running, 0);
}

TEST_F(Startup, StartUpRunsBothPassesInOrder) {
  EXPECT_EQ(run(), 0);
  const std::vector<std::string> want = {
      "disableTaskKeys", "working folder", "singleInstance", "frame clock cleared",
      // first pass
      "DEBUG_init", "settings cleared", "application info defaults", "timer slots cleared",
      "message registry cleared", "memory cleared", "FILE_configure", "hooks cleared", "display mode defaults",
      "sysfile_configure", "INPUT_configure", "ENV_init", "root allocator", "appInfo",
      // second pass
      "CRIT_init", "MSG_init", "SYS_declareMessages", "DEBUG_start", "FILE_init", "application info preset",
      "settings started", "TIMER_init", "EVENT_init", "THREAD_init", "MEM_init", "thread contexts reset",
      "hooks and display mode started", "sysfile_init", "INPUT_init", "ENV_open", "window active", "preWindowInit",
      // the window
      "window class", "window", "registered messages", "WIN_REGMESS_HANDLER", "SYSMSG_VIDEO_INIT",
      "window shown", "pump attached", "gameMain"};
  // The smaller size keeps the end iterator inside g_trace when start-up stops early; the
  // comparison then fails and prints the short list.
  std::vector<std::string> got(g_trace.begin(), g_trace.begin() + std::min(g_trace.size(), want.size()));
  EXPECT_EQ(got, want);
}

TEST_F(Startup, FailedVideoInitEndsWithAFailureAndNoShutDown) {
  game_.preWindowInit = nullptr;  // no engine: nobody accepts the window
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(from("SYSMSG_SHUTDOWN").empty());
  EXPECT_TRUE(from("gameMain").empty());
  // The list must end after these two steps: the refused window is destroyed, and nothing else is
  // taken down.
  EXPECT_EQ(from("SYSMSG_VIDEO_INIT"), (std::vector<std::string>{"SYSMSG_VIDEO_INIT", "window destroyed"}));
  EXPECT_EQ(PF_headlessState()->windowsAlive, 0);
  EXPECT_EQ(PF_comCount(), 0);
  // The shell is still up; take it down for the next test.
  SYS_shutdownShell(nullptr);
}

TEST_F(Startup, FailedWindowCreationEndsWithAFailure) {
  // The window comes after both start-up passes, so the shell is already up when its creation
  // fails and has to be taken down by hand below.
  PF_headlessFailCreate(1);
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(from("SYSMSG_VIDEO_INIT").empty());
  SYS_shutdownShell(nullptr);
}

TEST_F(Startup, StartUpRunsOnce) {
  EXPECT_EQ(run(), 0);
  // The orderly end took the shell down; a start-up inside a running shell
  // does nothing.
  SYS_setGameHooks(&game_);
  SYS_init();
  // The trace function is still set from run, so the steps of the first SYS_init are dropped here;
  // what is left afterwards can only come from the second.
  g_trace.clear();
  SYS_setTrace(record);
  SYS_init();
  EXPECT_TRUE(g_trace.empty());
  SYS_shutdownShell(nullptr);
}

TEST_F(Startup, WorkingFolderIsTheProgramsRealFolderWhateverTheCommandLineSays) {
  char path[4096];
  ASSERT_GT(PF_getProgramPath(path, sizeof path), 0u);
  std::string folder = std::filesystem::path(path).parent_path().string();
  // Starting from the root shows that WinMain itself changed the folder, even if the test was
  // started in the program's own folder.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(run("\"/tmp/some where/else.exe\" --flag"), 0);
  EXPECT_EQ(currentDir(), folder);
  EXPECT_STREQ(plat_getState()->commandLine, "\"/tmp/some where/else.exe\" --flag");
}

TEST(WorkingFolder, FolderOfAPath) {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/ember-wf-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string base = pattern;
  std::filesystem::create_directories(base + "/with blank/inner");
  // Kept by hand, since a plain TEST has no fixture to restore the folder for the tests after it.
  std::string cwd = currentDir();
  // The part after the last slash is dropped without having to exist: "inner/prog" gives "inner",
  // and "with blank/" gives "with blank". A folder that does not exist answers 0.
  const struct {
    std::string path;
    int ok;
    std::string want;
  } cases[] = {
      {base + "/with blank/inner/prog", 1, base + "/with blank/inner"},
      {base + "/with blank/", 1, base + "/with blank"},
      {base + "/missing/prog", 0, ""},
  };
  for (const auto& c : cases) {
    // Back to the root before each case, so that a folder set by the case before cannot pass for
    // this one's result.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(plat_setWorkingFolder(c.path.c_str()), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(currentDir(), c.want);
    }
  }
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  std::filesystem::remove_all(base);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
