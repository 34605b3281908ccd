/*
 * Connects the shell to the platform layer: engine hooks, the display mode, the game window and
 * its messages. The display mode is the shared source for window size and full-screen state, and
 * plat_createWindow may shrink it to fit. Events reach plat_windowProc from the queue through
 * plat_pumpMessages, or directly through dispatch for the create, destroy and registered messages.
 * The procedure passes each one to the window hooks, then acts on it: input goes through the
 * registered input hooks, size and activation changes go out as system messages. plat_clearState
 * drops the window hooks, so those are added after it.
 */
#include "shell/sys/plat.h"

#include <cstddef>
#include <cstring>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/core/memory.h"
#include "shell/sys/startup.h"

// ---------------------------------------------------------------------------
// Platform hooks and display mode

static PlatformHooks g_hooks;

static struct {
  uint32_t status;
  DisplayMode mode;
} g_display;

static const DisplayMode kDefaultMode = {0, 0, 640, 480, 16, 4};

// Also drops hooks already installed, so PLAT_installHooks has to come later.
void plat_clearHooks() {
  std::memset(&g_hooks, 0, sizeof g_hooks);
  g_hooks.status = 1;
}

void plat_shutdownHooks() { std::memset(&g_hooks, 0, sizeof g_hooks); }
uint32_t plat_getHooksStatus() { return g_hooks.status; }

int PLAT_installHooks(const char* engine, const PlatHookFn table[PLAT_HOOK_COUNT]) {
  std::memset(g_hooks.engine, 0, sizeof g_hooks.engine);
  // The array has 257 bytes and was zeroed above, so a name cut at 256 characters still ends in a
  // zero.
  if (engine) std::strncpy(g_hooks.engine, engine, 256);
  for (int i = 0; i < PLAT_HOOK_COUNT; ++i) g_hooks.slots[i] = table ? table[i] : nullptr;
  g_hooks.status |= 4;
  return 1;
}

// Answers 0 when there is no hook to call, which a caller cannot tell from a hook that answered 0.
int PLAT_callHook(int slot, void* data) {
  if (!(g_hooks.status & 4) || slot < 0 || slot >= PLAT_HOOK_COUNT || !g_hooks.slots[slot]) return 0;
  return g_hooks.slots[slot](data);
}

void plat_clearDisplayMode() {
  g_display.status = 1;
  g_display.mode = kDefaultMode;
}

void plat_shutdownDisplayMode() { std::memset(&g_display, 0, sizeof g_display); }
uint32_t plat_getDisplayStatus() { return g_display.status; }

void plat_startHooksAndDisplay() {
  g_hooks.status |= 2;
  g_display.status |= 2;
}

static const DisplayMode& currentMode() {
  // Before the first pass runs the defaults apply.
  if (!(g_display.status & 1)) plat_clearDisplayMode();
  return g_display.mode;
}

void PLAT_getDisplayMode(DisplayMode* out) { *out = currentMode(); }

void PLAT_storeDisplayMode(const DisplayMode* mode) {
  // Called for its side effect: it sets status bit 0. Without that, the first later read would put
  // the defaults over the mode stored here.
  currentMode();
  g_display.mode = *mode;
}

int PLAT_changeDisplayMode(DisplayMode* mode) {
  // Stored before the call so the hook can read the new mode from the getters, and again after it
  // because the hook may have adjusted the record. When the hook is absent or answers 0, the first
  // store stands.
  PLAT_storeDisplayMode(mode);
  int r = PLAT_callHook(PLAT_HOOK_MODE_CHANGE, mode);
  if (r) PLAT_storeDisplayMode(mode);
  return r;
}

void PLAT_requestDisplayMode(int32_t width, int32_t height, int32_t depth, int32_t flags) {
  DisplayMode m = {0, 0, width, height, depth, flags};
  PLAT_storeDisplayMode(&m);
}

void PLAT_requestScreenSize(int32_t width, int32_t height) {
  const DisplayMode& c = currentMode();
  DisplayMode m = {0, 0, width, height, c.depth, c.flags};
  PLAT_storeDisplayMode(&m);
}

int32_t PLAT_getWidth() { return currentMode().width; }
int32_t PLAT_getHeight() { return currentMode().height; }
int32_t PLAT_getDepth() { return currentMode().depth; }
int32_t PLAT_getDisplayFlags() { return currentMode().flags; }

void PLAT_exit(int code) { PF_exit(code); }

// ---------------------------------------------------------------------------
// Platform state

static PlatformState g_plat = {};
static PlatInputHooks g_input = {};
// Close requests and quit messages taken since the program started.
static uint32_t g_closeRequests = 0;
// Stands for the program's module when no instance was given.
static const char kProgramModule = 0;

PlatformState* plat_getState() { return &g_plat; }

void plat_clearState() {
  PlatMsg last = g_plat.lastMessage;
  const char* icon = g_plat.iconName;
  uint32_t ids[3] = {g_plat.msgGetAppInfo, g_plat.msgConnect, g_plat.msgDisconnect};
  std::memset(&g_plat, 0, sizeof g_plat);
  g_plat.lastMessage = last;
  g_plat.iconName = icon;
  g_plat.msgGetAppInfo = ids[0];
  g_plat.msgConnect = ids[1];
  g_plat.msgDisconnect = ids[2];
  // Zero would mean hidden, and the first request to hide the cursor would be taken for a repeat
  // and dropped.
  g_plat.cursorState = -1;
}

void plat_start() { g_plat.active = 1; }

void PLAT_setInputHooks(const PlatInputHooks* hooks) {
  if (hooks)
    g_input = *hooks;
  else
    g_input = PlatInputHooks{};
}

void plat_mouseSetPosition(int32_t x, int32_t y) {
  if (g_input.mouseSetPosition) g_input.mouseSetPosition(x, y);
}

void* PLAT_getWindow() { return g_plat.renderWindow; }

void* PLAT_getInstance() {
  return g_plat.instance ? g_plat.instance : const_cast<char*>(&kProgramModule);
}

void PLAT_setIconName(const char* name) { g_plat.iconName = name; }

static bool fullScreen() { return (static_cast<uint32_t>(PLAT_getDisplayFlags()) & DISPLAY_FULLSCREEN) != 0; }

// ---------------------------------------------------------------------------
// Working folder

int plat_setWorkingFolder(const char* programPath) {
  char path[4096];
  if (programPath) {
    size_t n = std::strlen(programPath);
    if (n >= sizeof path) return 0;
    std::memcpy(path, programPath, n + 1);
  } else if (!PF_getProgramPath(path, sizeof path)) {
    return 0;
  }
  // The folder keeps its trailing separator.
  char* slash = std::strrchr(path, '/');
  // For example /opt/game/run becomes /opt/game/.
  if (slash) slash[1] = 0;
  return PF_setCurrentDir(path);
}

// ---------------------------------------------------------------------------
// The window

static const char kCaption[] = "Ember";

// Calls the procedure directly, past the queue, so the message has been handled when this returns
// and lastMessage is not set from it.
static intptr_t dispatch(PfWindow* window, uint32_t message, intptr_t p0, intptr_t p1, intptr_t p2 = 0,
                         intptr_t p3 = 0) {
  PlatMsg m = {window, message, {p0, p1, p2, p3}};
  return plat_windowProc(&m);
}

PfWindow* plat_createWindow(const char* caption) {
  int32_t width = PLAT_getWidth();
  int32_t height = PLAT_getHeight();
  if (!fullScreen()) {
    PfRect work;
    PF_getWorkArea(&work);
    int32_t captionHeight = PF_getCaptionHeight();
    bool cut = false;
    if (width > work.right) {
      width = work.right;
      cut = true;
    }
    // The caption has to fit in the work area as well: with a bottom edge of 1040 and a caption of
    // 30, a height of 1080 becomes 1010.
    if (height > work.bottom - captionHeight) {
      height = work.bottom - captionHeight;
      cut = true;
    }
    // Stored so the getters, and the size limits set later from them, agree with the real window.
    if (cut) PLAT_requestScreenSize(width, height);
  }
  PfRect outer = {0, 0, width, height};
  PF_adjustWindowRect(&outer);
  int32_t screenW, screenH;
  PF_getScreenSize(&screenW, &screenH);
  int32_t outerW = outer.right - outer.left;
  int32_t outerH = outer.bottom - outer.top;
  // Centred by the outer size but created by the inner one. A 640 by 480 window with an outer size
  // of 656 by 519 on a 1920 by 1080 screen goes to (632, 280).
  PfWindow* window = PF_windowCreate(caption ? caption : kCaption, (screenW - outerW) / 2, (screenH - outerH) / 2,
                                     width, height);
  if (!window) return nullptr;
  // Set before the create step, because the window hooks run during it and may ask for the window.
  g_plat.window = window;
  g_plat.renderWindow = window;
  dispatch(window, PF_WEV_CREATE, 0, 0);
  return window;
}

void plat_destroyWindow() {
  PfWindow* window = g_plat.window;
  if (!window) return;
  // Sent while the window still exists. The procedure responds by posting a quit message, which
  // plat_pumpMessages counts as a close request when it takes it.
  dispatch(window, PF_WEV_DESTROY, 0, 0);
  PF_windowDestroy(window);
  g_plat.window = nullptr;
  if (g_plat.renderWindow == window) g_plat.renderWindow = nullptr;
}

// The largest size is the display size (what the window may be maximised to);
// in full-screen mode it is also the smallest.
static void setSizeLimits() {
  int32_t w = PLAT_getWidth(), h = PLAT_getHeight();
  PF_windowSetSizeLimits(g_plat.window, w, h, fullScreen() ? w : 0, fullScreen() ? h : 0);
}

void plat_showWindow() {
  if (!g_plat.window) return;
  setSizeLimits();
  PF_windowShow(g_plat.window, 1);
}

void PLAT_showCursor(int show) {
  int32_t want = show ? 1 : 0;
  if (g_plat.cursorState == want) return;
  g_plat.cursorState = want;
  PF_showCursor(want);
}

void PLAT_setCursorPos(int32_t x, int32_t y) { PF_warpCursor(x, y + PF_getCaptionHeight()); }

int plat_addWindowHook(PlatWindowHook hook) {
  if (hook && g_plat.hookCount < PLAT_MAX_WINDOW_HOOKS) g_plat.hooks[g_plat.hookCount++] = hook;
  return 0;
}

void plat_registerMessages() {
  g_plat.msgGetAppInfo = PF_registerWindowMessage("UWM_GET_APP_INFO");
  g_plat.msgConnect = PF_registerWindowMessage("UWM_CONNECT");
  g_plat.msgDisconnect = PF_registerWindowMessage("UWM_DISCONNECT");
}

// Answers a tool's request for the application information with the window,
// the instance and the program's path.
static void answerAppInfo(PlatAppInfoAsker* asker) {
  if (!asker || !asker->receive) return;
  char path[261];
  uint32_t length = PF_getProgramPath(path, sizeof path);
  // The header ends where the path begins, so struct padding does not count. With 8-byte pointers
  // it is 24 bytes, and a path of 30 gives a block of 55, its last byte the zero terminator, and a
  // stated size of 54.
  uint32_t header = static_cast<uint32_t>(offsetof(PlatAppInfoBlock, path));
  PlatAppInfoBlock* block = static_cast<PlatAppInfoBlock*>(MEM_alloc(header + length + 1, MEM_ZERO_FILL));
  if (!block) return;
  block->window = g_plat.renderWindow;
  block->instance = PLAT_getInstance();
  block->zero = 0;
  block->pathLength = length;
  std::memcpy(block->path, path, length);
  PlatCopyData answer = {0x80672, header + length, block};
  // The block is freed right after this call, so the receiver must copy what it wants to keep.
  asker->receive(asker, g_plat.window, &answer);
  MEM_free(block);
}

static void renderWindowChanged(void* window) {
  g_plat.renderWindow = window;
  if (g_plat.running) sys_sendMessage("SYSMSG_VIDEO_HWNDCHANGED", nullptr);
}

static void onMouseMove(const PlatMsg* m) {
  if (g_input.mouseIsDIMouse && g_input.mouseIsDIMouse()) return;
  // While the game is inactive, moves over its own window are ignored, but those reported for
  // another window still pass.
  if (!g_plat.active && m->window == g_plat.window) return;
  int32_t x = static_cast<int16_t>(m->p[0]);
  int32_t y = static_cast<int16_t>(m->p[1]);
  // The first move has no earlier position to compare with, so it is only recorded. After that a
  // move from (100, 50) to (103, 48) posts the differences 3 and -2.
  if (g_plat.mouseValid) {
    if (g_input.inputPost) g_input.inputPost(4, x, y, x - g_plat.mouseX, y - g_plat.mouseY);
  } else {
    g_plat.mouseValid = 1;
  }
  g_plat.mouseX = x;
  g_plat.mouseY = y;
}

static void onButton(const PlatMsg* m, bool down) {
  if (g_input.mouseIsDIMouse && g_input.mouseIsDIMouse()) return;
  bool left = m->p[0] == PF_BUTTON_LEFT;
  if (!left && m->p[0] != PF_BUTTON_RIGHT) return;
  if (!g_input.inputPost) return;
  if (down) {
    int32_t mods = static_cast<int32_t>(m->p[1]);
    g_input.inputPost(left ? 2 : 0, (mods & PF_MOD_SHIFT) ? 1 : 0, (mods & PF_MOD_CTRL) ? 1 : 0,
                      static_cast<int32_t>(m->p[2]), static_cast<int32_t>(m->p[3]));
  } else {
    g_input.inputPost(left ? 3 : 1, 0, 0, 0, 0);
  }
}

intptr_t plat_windowProc(const PlatMsg* m) {
  for (uint32_t i = 0; i < g_plat.hookCount; ++i) g_plat.hooks[i](m->window, m->message, m->p[0], m->p[1]);

  // Numbers from 0xC000 up are registered messages. A handled one answers its own number, so a
  // sender can tell it from the 0 of an unknown message.
  if (m->message >= 0xC000) {
    if (m->message == g_plat.msgGetAppInfo) {
      answerAppInfo(reinterpret_cast<PlatAppInfoAsker*>(m->p[0]));
    } else if (m->message == g_plat.msgConnect) {
      renderWindowChanged(reinterpret_cast<void*>(m->p[0]));
    } else if (m->message == g_plat.msgDisconnect) {
      renderWindowChanged(g_plat.window);
    } else {
      return 0;
    }
    return static_cast<intptr_t>(m->message);
  }

  switch (m->message) {
    case PF_WEV_CREATE:
      PF_windowAcceptFiles(static_cast<PfWindow*>(m->window), 0);
      return 0;
    case PF_WEV_DESTROY: {
      PF_releaseCursorClip();
      PfWindowEvent quit = {PF_WEV_QUIT, nullptr, 0, 0, 0, 0};
      PF_windowPostEvent(&quit);
      return 0;
    }
    case PF_WEV_RESIZE: {
      if (m->p[2] == PF_SIZE_MINIMISED || m->p[2] == PF_SIZE_HIDDEN) return 0;
      if (g_plat.running) {
        int32_t rect[4] = {0, 0, static_cast<int32_t>(m->p[0]), static_cast<int32_t>(m->p[1])};
        sys_sendMessage("SYSMSG_VIDEO_RESIZE", rect);
      }
      return 0;
    }
    case PF_WEV_ACTIVATE:
      if (m->p[0] == 0) {
        PF_releaseCursorClip();
        // The flag changes before the message goes out, so its receivers already see the new
        // state.
        g_plat.active = 0;
        sys_sendMessage("SYSMSG_WIN_ACTIVATE", reinterpret_cast<void*>(intptr_t{0}));
      } else {
        g_plat.active = 1;
        sys_sendMessage("SYSMSG_WIN_ACTIVATE", reinterpret_cast<void*>(intptr_t{1}));
      }
      return 0;
    case PF_WEV_FOCUS:
      if (fullScreen()) plat_mouseSetPosition(g_plat.mouseX, g_plat.mouseY);
      return 0;
    case PF_WEV_CLOSE:
      // The window itself stays until plat_destroyWindow; here the request is only counted and the
      // run told to stop.
      ++g_closeRequests;
      sys_stopRunning();
      return 0;
    case PF_WEV_KEY_DOWN:
    case PF_WEV_KEY_UP:
    case PF_WEV_CHAR:
      if (!(g_input.keybIsDIKeyboard && g_input.keybIsDIKeyboard()) && g_input.keybOnWindowMessage)
        g_input.keybOnWindowMessage(m->message, m->p[0]);
      return 0;
    case PF_WEV_MOUSE_MOVE:
      onMouseMove(m);
      return 0;
    case PF_WEV_BUTTON_DOWN:
      onButton(m, true);
      return 0;
    case PF_WEV_BUTTON_UP:
      onButton(m, false);
      return 0;
    default:
      return 0;
  }
}

uint32_t PLAT_getCloseRequests() { return g_closeRequests; }

int plat_pumpMessages() {
  int taken = 0;
  PfWindowEvent e;
  while (PF_windowPollEvent(&e)) {
    ++taken;
    g_plat.lastMessage = PlatMsg{e.window, static_cast<uint32_t>(e.kind), {e.a, e.b, e.c, e.d}};
    if (e.kind == PF_WEV_QUIT) {
      ++g_closeRequests;
      // Events behind the quit message stay in the queue for a later call. The quit itself is
      // included in the number answered.
      break;
    }
    plat_windowProc(&g_plat.lastMessage);
  }
  return taken;
}

static intptr_t sendRegistered(uint32_t message, intptr_t p1) {
  // A number is 0 until plat_registerMessages has run; nothing is sent then, and the caller gets
  // 0.
  if (!message) return 0;
  return dispatch(g_plat.window, message, p1, 0);
}

intptr_t PLAT_requestAppInfo(PlatAppInfoAsker* asker) {
  return sendRegistered(g_plat.msgGetAppInfo, reinterpret_cast<intptr_t>(asker));
}
intptr_t PLAT_connect(void* window) { return sendRegistered(g_plat.msgConnect, reinterpret_cast<intptr_t>(window)); }
intptr_t PLAT_disconnect() { return sendRegistered(g_plat.msgDisconnect, 0); }
