/*
 * Checks the platform layer in three parts: the engine's hook table and display mode, the window
 * inside a running shell, and the placement of a new window. The window tests run on the headless
 * platform: push() queues an event, plat_pumpMessages() delivers it, and the handlers write what
 * arrives into a Record. Hooks and handlers are plain functions, so they reach their logs through
 * globals, which the fixtures reset. The placement cases set up a screen, ask for a mode, create
 * the window and compare the size and position given to the platform.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/window.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/sys/plat.h"
#include "shell/msg/sysmsg.h"
#include "shell/shell_up.h"

namespace EMBER_TEST_FILE {

namespace {

// ---------------------------------------------------------------------------
// Platform hooks

std::vector<std::string> g_platHookCalls;

int videoHook(void* data) {
  g_platHookCalls.push_back("video");
  // The result depends on the data, so a caller can tell that its pointer came through.
  return data ? 1 : 0;
}
int modeHook(void* data) {
  DisplayMode* m = static_cast<DisplayMode*>(data);
  g_platHookCalls.push_back("mode " + std::to_string(m->width));
  m->depth = 32;  // the engine may change the mode it accepts
  return 1;
}

// Needs no shell: hooks and display mode are cleared directly before each test.
class PlatHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    g_platHookCalls.clear();
    plat_clearHooks();
    plat_clearDisplayMode();
  }
  void TearDown() override {
    plat_shutdownHooks();
    plat_shutdownDisplayMode();
  }
};

TEST_F(PlatHooks, CallHookWithoutHooksOrWithAnEmptySlotCallsNothing) {
  int data = 0;
  EXPECT_EQ(PLAT_callHook(PLAT_HOOK_VIDEO_INIT, &data), 0);
  // Only the first slot is filled; the rest of the array is null, which gives the empty slots
  // tested below.
  const PlatHookFn table[PLAT_HOOK_COUNT] = {videoHook};
  EXPECT_EQ(PLAT_installHooks("engine", table), 1);
  EXPECT_EQ(plat_getHooksStatus() & 4, 4u);
  EXPECT_EQ(PLAT_callHook(PLAT_HOOK_SHUTDOWN, &data), 0);  // null slot
  EXPECT_EQ(PLAT_callHook(-1, &data), 0);
  EXPECT_EQ(PLAT_callHook(PLAT_HOOK_COUNT, &data), 0);
  // Neither the calls without a table nor those with an empty slot or an index just outside the
  // range may reach the hook.
  EXPECT_TRUE(g_platHookCalls.empty());
  EXPECT_EQ(PLAT_callHook(PLAT_HOOK_VIDEO_INIT, &data), 1);
  EXPECT_EQ(g_platHookCalls, std::vector<std::string>{"video"});
}

TEST_F(PlatHooks, DisplayModeChangeGoesThroughTheHook) {
  DisplayMode m;
  PLAT_getDisplayMode(&m);
  EXPECT_EQ(m.width, 640);
  EXPECT_EQ(m.height, 480);
  EXPECT_EQ(m.depth, 16);
  EXPECT_EQ(m.flags, 4);
  DisplayMode want = {0, 0, 800, 600, 16, 0};
  // A result of 0 does not mean the mode was rejected: the width below has already changed to 800.
  EXPECT_EQ(PLAT_changeDisplayMode(&want), 0);  // no hooks: stored, not applied
  EXPECT_EQ(PLAT_getWidth(), 800);
  // modeHook sits in the third slot, the one that a mode change calls.
  const PlatHookFn table[PLAT_HOOK_COUNT] = {nullptr, nullptr, modeHook};
  PLAT_installHooks("engine", table);
  DisplayMode next = {0, 0, 1024, 768, 16, 0};
  EXPECT_EQ(PLAT_changeDisplayMode(&next), 1);
  EXPECT_EQ(PLAT_getDepth(), 32);  // stored again as the hook left it
  EXPECT_EQ(g_platHookCalls, std::vector<std::string>{"mode 1024"});
  PLAT_requestScreenSize(320, 200);
  // Only the size is replaced; the depth of 32 left by the hook stays.
  EXPECT_EQ(PLAT_getWidth(), 320);
  EXPECT_EQ(PLAT_getDepth(), 32);
}

// 300 characters are more than the stored name holds. The null table is accepted too and acts like
// one without hooks.
TEST_F(PlatHooks, LongEngineNamesAreCut) {
  std::string name(300, 'e');
  PLAT_installHooks(name.c_str(), nullptr);
  EXPECT_EQ(PLAT_callHook(PLAT_HOOK_VIDEO_INIT, nullptr), 0);
}

// ---------------------------------------------------------------------------
// The window, inside a running shell

struct Record {
  std::vector<std::string> events;
  int stops = 0;
  int cursorMoves = 0;
  std::vector<std::vector<int32_t>> posts;
};
// Points to the fixture's own record while a test runs. The handlers use it unchecked, so it must
// be set before any message can reach them.
Record* g_rec = nullptr;

int recordResize(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  // The argument is a pointer to four numbers: left, top, width and height.
  const int32_t* r = static_cast<const int32_t*>(MSG_argPtr(args, 0));
  g_rec->events.push_back("resize " + std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
                          std::to_string(r[2]) + " " + std::to_string(r[3]));
  return 0;
}
int recordActivate(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  // Here the pointer itself is the value, 0 or 1, and must not be followed.
  g_rec->events.push_back("activate " + std::to_string(reinterpret_cast<intptr_t>(MSG_argPtr(args, 0))));
  return 0;
}
int recordWindowChange(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_rec->events.push_back("window changed");
  return 0;
}
void recordStop() { ++g_rec->stops; }
void recordPost(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d) {
  g_rec->posts.push_back({kind, a, b, c, d});
}
// Lets a test switch the mouse between window messages and the input device.
int g_diMouse = 0;
int diMouse() { return g_diMouse; }

class PlatWindow : public ShellUp {
 protected:
  // Swaps in a counter for the game's stop call, so that closing the window can be observed.
  void adjustGame(SysGameHooks* game) override { game->stopRunning = recordStop; }
  void SetUp() override {
    ShellUp::SetUp();
    g_rec = &rec_;
    g_diMouse = 0;
    // A 1024 x 768 screen whose work area is 40 pixels lower, with a 20-pixel caption and a
    // 3-pixel border.
    PfHeadlessScreen screen = {1024, 768, {0, 0, 1024, 728}, 20, 3};
    PF_headlessReset(&screen);
    plat_clearState();
    plat_start();
    MSG_addHandler(recordResize, SYSMSG_VIDEO_RESIZE, 0);
    MSG_addHandler(recordActivate, SYSMSG_WIN_ACTIVATE, 0);
    MSG_addHandler(recordWindowChange, SYSMSG_VIDEO_HWNDCHANGED, 0);
    PlatInputHooks input = {};
    input.inputPost = recordPost;
    input.mouseIsDIMouse = diMouse;
    PLAT_setInputHooks(&input);
    // Created last, when handlers and input hooks are already in place.
    window_ = plat_createWindow(nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    plat_destroyWindow();
    // Destroying the window can leave a quit behind, which would end the first pump of a later
    // test.
    PF_windowClearPosted();
    PLAT_setInputHooks(nullptr);
    g_rec = nullptr;
    ShellUp::TearDown();
  }
  void push(int32_t kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    // The event only waits in the queue; nothing is handled before the next pump.
    ASSERT_EQ(PF_headlessPushEvent(kind, window_, a, b, c, d), 1);
  }
  Record rec_;
  PfWindow* window_ = nullptr;
};

TEST_F(PlatWindow, CreationMakesTheRenderWindowAndRefusesDroppedFiles) {
  EXPECT_EQ(PLAT_getWindow(), static_cast<void*>(window_));
  EXPECT_EQ(PF_headlessState()->acceptsFiles, 0);
  EXPECT_EQ(plat_getState()->active, 1);
}

TEST_F(PlatWindow, ResizeIsPassedOnOnlyWhileRunningAndNotMinimised) {
  push(PF_WEV_RESIZE, 320, 200, PF_SIZE_RESTORED);  // before running: nothing
  // Each stage is pumped before the flag changes, so its events are handled in the intended state.
  // Of the five sizes only 400 x 300 gets through.
  plat_pumpMessages();
  plat_getState()->running = 1;
  push(PF_WEV_RESIZE, 0, 0, PF_SIZE_MINIMISED);
  push(PF_WEV_RESIZE, 0, 0, PF_SIZE_HIDDEN);
  push(PF_WEV_RESIZE, 400, 300, PF_SIZE_RESTORED);
  plat_pumpMessages();
  plat_getState()->running = 0;
  push(PF_WEV_RESIZE, 500, 300, PF_SIZE_RESTORED);  // after the game main: nothing
  plat_pumpMessages();
  EXPECT_EQ(rec_.events, std::vector<std::string>{"resize 0 0 400 300"});
  // The system handler made it the current display mode.
  EXPECT_EQ(PLAT_getWidth(), 400);
  EXPECT_EQ(PLAT_getHeight(), 300);
}

TEST_F(PlatWindow, ActivationSetsTheFlagAndIsAnnounced) {
  push(PF_WEV_ACTIVATE, 0);
  plat_pumpMessages();
  EXPECT_EQ(plat_getState()->active, 0);
  // Losing the activation also lets go of the cursor clip.
  EXPECT_EQ(PF_headlessState()->clipReleases, 1);
  push(PF_WEV_ACTIVATE, 1);
  plat_pumpMessages();
  EXPECT_EQ(plat_getState()->active, 1);
  EXPECT_EQ(rec_.events, (std::vector<std::string>{"activate 0", "activate 1"}));
}

TEST_F(PlatWindow, CloseAsksTheGameToStop) {
  push(PF_WEV_CLOSE);
  plat_pumpMessages();
  EXPECT_EQ(rec_.stops, 1);
}

TEST_F(PlatWindow, DestroyPostsTheQuitThatEndsThePump) {
  push(PF_WEV_ACTIVATE, 1);
  PlatMsg destroy = {window_, PF_WEV_DESTROY, {0, 0, 0, 0}};
  // Called directly rather than queued, so that the quit is posted while the activation is still
  // waiting.
  plat_windowProc(&destroy);
  EXPECT_EQ(plat_pumpMessages(), 1);  // the quit comes first and ends the loop
  EXPECT_EQ(plat_getState()->lastMessage.message, static_cast<uint32_t>(PF_WEV_QUIT));
  EXPECT_TRUE(rec_.events.empty());
  EXPECT_EQ(plat_pumpMessages(), 1);  // the activation waited for the next pump
  EXPECT_EQ(rec_.events, std::vector<std::string>{"activate 1"});
}

// Each N makes a separate function with its own counter, so every registered hook can be told
// apart.
template <int N>
void countingHook(void*, uint32_t message, intptr_t, intptr_t);
// One element more than the limit, so that the surplus hook also has a counter to write to.
int g_hookSeen[PLAT_MAX_WINDOW_HOOKS + 1];
template <int N>
void countingHook(void*, uint32_t, intptr_t, intptr_t) {
  ++g_hookSeen[N];
}

// The comma fold registers the hooks in rising order, so the last one is the surplus one.
template <int... N>
void addHooks(std::integer_sequence<int, N...>) {
  (plat_addWindowHook(countingHook<N>), ...);
}

TEST_F(PlatWindow, SeventeenthWindowHookIsDropped) {
  std::memset(g_hookSeen, 0, sizeof g_hookSeen);
  addHooks(std::make_integer_sequence<int, PLAT_MAX_WINDOW_HOOKS + 1>());
  EXPECT_EQ(plat_getState()->hookCount, static_cast<uint32_t>(PLAT_MAX_WINDOW_HOOKS));
  push(PF_WEV_FOCUS);
  plat_pumpMessages();
  // The connect message gets its number here, so this has to come before PLAT_connect(). Together
  // with the focus event each kept hook then counts 2.
  plat_registerMessages();
  PLAT_connect(nullptr);  // registered messages are seen too
  for (int i = 0; i < PLAT_MAX_WINDOW_HOOKS; ++i) EXPECT_EQ(g_hookSeen[i], 2) << i;
  EXPECT_EQ(g_hookSeen[PLAT_MAX_WINDOW_HOOKS], 0);
}

TEST_F(PlatWindow, ConnectAndDisconnectMoveTheRenderWindow) {
  plat_registerMessages();
  // Only the address is used, standing for a foreign window.
  int toolWindow = 0;
  EXPECT_EQ(PLAT_connect(&toolWindow), static_cast<intptr_t>(plat_getState()->msgConnect));
  EXPECT_EQ(PLAT_getWindow(), &toolWindow);
  EXPECT_TRUE(rec_.events.empty());  // not running: no change announced
  plat_getState()->running = 1;
  // The own window becomes the render window again, and since the shell now counts as running, the
  // change is announced.
  EXPECT_EQ(PLAT_disconnect(), static_cast<intptr_t>(plat_getState()->msgDisconnect));
  EXPECT_EQ(PLAT_getWindow(), static_cast<void*>(window_));
  EXPECT_EQ(rec_.events, std::vector<std::string>{"window changed"});
  EXPECT_EQ(static_cast<uint32_t>(PLAT_getDisplayFlags()) & DISPLAY_WINDOW_CHANGED, DISPLAY_WINDOW_CHANGED);
  plat_getState()->running = 0;
}

struct Asker : PlatAppInfoAsker {
  void* from = nullptr;
  uintptr_t dataWord = 0;
  uint32_t size = 0;
  void* window = nullptr;
  // Starts at 1 so that the 0 in the answer is seen to have been written.
  uint32_t zero = 1;
  std::string path;
};

// Copies everything out during the call. The cast holds because the test passes an Asker as the
// asker.
void receiveAppInfo(PlatAppInfoAsker* self, void* from, const PlatCopyData* answer) {
  Asker* a = static_cast<Asker*>(self);
  const PlatAppInfoBlock* block = static_cast<const PlatAppInfoBlock*>(answer->data);
  a->from = from;
  a->dataWord = answer->dataWord;
  a->size = answer->size;
  a->window = block->window;
  a->zero = block->zero;
  a->path.assign(block->path, block->pathLength);
  EXPECT_EQ(block->path[block->pathLength], 0);
}

TEST_F(PlatWindow, AppInfoRequestAnswersWithTheWindowAndTheProgramPath) {
  plat_registerMessages();
  Asker asker;
  asker.receive = receiveAppInfo;
  EXPECT_EQ(PLAT_requestAppInfo(&asker), static_cast<intptr_t>(plat_getState()->msgGetAppInfo));
  char path[261];
  uint32_t n = PF_getProgramPath(path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(asker.path, std::string(path, n));
  EXPECT_EQ(asker.dataWord, 0x80672u);
  // The size covers the fixed part and the n characters of the path. The terminator follows the
  // path but is not counted.
  EXPECT_EQ(asker.size, offsetof(PlatAppInfoBlock, path) + n);
  EXPECT_EQ(asker.window, static_cast<void*>(window_));
  EXPECT_EQ(asker.from, static_cast<void*>(window_));
  EXPECT_EQ(asker.zero, 0u);
}

TEST_F(PlatWindow, CursorChangesOnlyWhenTheStateDiffers) {
  int calls = PF_headlessState()->cursorCalls;
  PLAT_showCursor(0);
  PLAT_showCursor(0);
  // The second request to hide finds the cursor hidden already and does not reach the platform.
  EXPECT_EQ(PF_headlessState()->cursorCalls, calls + 1);
  PLAT_showCursor(1);
  EXPECT_EQ(PF_headlessState()->cursorCalls, calls + 2);
  EXPECT_EQ(PF_headlessState()->cursorVisible, 1);
  PLAT_setCursorPos(10, 20);
  EXPECT_EQ(PF_headlessState()->cursorX, 10);
  // The position counts from the area under the caption: 20 + 20 = 40, while x gets no border
  // added.
  EXPECT_EQ(PF_headlessState()->cursorY, 40);  // below the caption
}

TEST_F(PlatWindow, MouseMessagesBecomeInputEvents) {
  push(PF_WEV_MOUSE_MOVE, 10, 10);  // only makes the position valid
  push(PF_WEV_MOUSE_MOVE, 15, 7);
  push(PF_WEV_BUTTON_DOWN, PF_BUTTON_LEFT, PF_MOD_SHIFT, 15, 7);
  push(PF_WEV_BUTTON_UP, PF_BUTTON_RIGHT);
  push(PF_WEV_ACTIVATE, 0);
  push(PF_WEV_MOUSE_MOVE, 30, 30);  // inactive own window: ignored
  // Handled before g_diMouse changes, because the hook is asked while a message is being
  // processed.
  plat_pumpMessages();
  g_diMouse = 1;
  // Makes the window active again, so that the next move is dropped because of the device and not
  // for lack of activation.
  push(PF_WEV_ACTIVATE, 1);
  push(PF_WEV_MOUSE_MOVE, 40, 40);  // read through the device: ignored
  plat_pumpMessages();
  // A move carries the position and the step since the last one: from 10, 10 to 15, 7 is 5, -3.
  std::vector<std::vector<int32_t>> want = {{4, 15, 7, 5, -3}, {2, 1, 0, 15, 7}, {1, 0, 0, 0, 0}};
  EXPECT_EQ(rec_.posts, want);
}

// Window size for the display mode, against the work area.
class PlatPlacement : public ShellUp {};

// The outer size adds 6 for the borders and 20 for the caption, so 640 x 480 becomes 646 x 506. In
// the second case the height is cut to 400 - 20 = 380 and the outer height is 406. Centring uses
// the whole screen, not the work area.
TEST_F(PlatPlacement, WorkAreaShrinksTheWindowAndItIsCentred) {
  const struct {
    int32_t modeW, modeH, flags;
    PfRect work;
    int32_t wantW, wantH, wantX, wantY;
  } cases[] = {
      // Fits: as asked, centred on the 1024 x 768 screen with a 3-pixel border
      // and a 20-pixel caption.
      {640, 480, 0, {0, 0, 1024, 728}, 640, 480, (1024 - 646) / 2, (768 - 506) / 2},
      // A small work area cuts both sides; the cut size is stored.
      {640, 480, 0, {0, 0, 600, 400}, 600, 380, (1024 - 606) / 2, (768 - 406) / 2},
      // Only the height.
      {640, 480, 0, {0, 0, 1024, 490}, 640, 470, (1024 - 646) / 2, (768 - 496) / 2},
      // Full screen is never cut.
      {640, 480, static_cast<int32_t>(DISPLAY_FULLSCREEN), {0, 0, 600, 400}, 640, 480, (1024 - 646) / 2,
       (768 - 506) / 2},
  };
  for (const auto& c : cases) {
    PfHeadlessScreen screen = {1024, 768, c.work, 20, 3};
    PF_headlessReset(&screen);
    plat_clearState();
    // Creating the window reads the stored mode, so the request must follow the clearing and
    // precede the creation.
    PLAT_requestDisplayMode(c.modeW, c.modeH, 32, c.flags);
    ASSERT_NE(plat_createWindow(nullptr), nullptr);
    const PfHeadlessState* s = PF_headlessState();
    EXPECT_EQ(s->lastWidth, c.wantW);
    EXPECT_EQ(s->lastHeight, c.wantH);
    EXPECT_EQ(s->lastX, c.wantX);
    EXPECT_EQ(s->lastY, c.wantY);
    // The cut size is written back as the display mode, so whoever asks for it gets the real
    // window size.
    EXPECT_EQ(PLAT_getWidth(), c.wantW);
    EXPECT_EQ(PLAT_getHeight(), c.wantH);
    plat_showWindow();
    EXPECT_EQ(s->maximised, 1);
    EXPECT_EQ(s->maxWidth, c.wantW);
    // Only the full-screen case sets a minimum, equal to the maximum, which fixes the size.
    EXPECT_EQ(s->minWidth, c.flags ? c.wantW : 0);
    plat_destroyWindow();
  }
  PF_windowClearPosted();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
