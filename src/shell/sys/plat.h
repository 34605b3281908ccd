// The shell's side of the platform: the hook table an engine installs, the
// display mode, the window with its procedure and message pump, the cursor and
// ending the process.
#pragma once
#include <cstdint>

struct PfWindow;

enum {
  PLAT_HOOK_VIDEO_INIT = 0,
  PLAT_HOOK_SHUTDOWN = 1,
  PLAT_HOOK_MODE_CHANGE = 2,
  PLAT_HOOK_DEBUG_TEXT = 3,
  PLAT_HOOK_DEBUG_BOXES = 4,
  PLAT_HOOK_RESERVED = 5,
  PLAT_HOOK_DEBUG_PANEL = 6,
  PLAT_HOOK_COUNT = 7,
};

typedef int (*PlatHookFn)(void* data);

struct PlatformHooks {
  uint32_t status;  // bit 0 initialised, bit 1 started, bit 2 hooks installed
  char engine[257];
  PlatHookFn slots[PLAT_HOOK_COUNT];
};

struct DisplayMode {
  int32_t x, y, width, height, depth, flags;  // flags bit 31: full screen
};
enum : uint32_t {
  DISPLAY_FULLSCREEN = 0x80000000u,
  DISPLAY_WINDOW_CHANGED = 0x10u,  // set on the request made when the render window changes
};

// Hooks and display mode: first pass clears them (status bit 0), second pass
// marks them started (bit 1), the shut-down clears them.
void plat_clearHooks();
void plat_clearDisplayMode();
void plat_startHooksAndDisplay();
void plat_shutdownHooks();
void plat_shutdownDisplayMode();
uint32_t plat_getHooksStatus();
uint32_t plat_getDisplayStatus();

int PLAT_installHooks(const char* engine, const PlatHookFn table[PLAT_HOOK_COUNT]);
int PLAT_callHook(int slot, void* data);

void PLAT_getDisplayMode(DisplayMode* out);
void PLAT_storeDisplayMode(const DisplayMode* mode);
int PLAT_changeDisplayMode(DisplayMode* mode);
void PLAT_requestDisplayMode(int32_t width, int32_t height, int32_t depth, int32_t flags);
void PLAT_requestScreenSize(int32_t width, int32_t height);
int32_t PLAT_getWidth();
int32_t PLAT_getHeight();
int32_t PLAT_getDepth();
int32_t PLAT_getDisplayFlags();

// Ends the process through the runtime's exit (exit handlers run).
[[noreturn]] void PLAT_exit(int code);

// ---------------------------------------------------------------------------
// The window.

// A message as the window procedure sees it: a window event of the platform
// (message = PF_WEV_* kind, its words in p[0..3]) or a registered message
// (its two parameters in p[0] and p[1]).
struct PlatMsg {
  void* window;
  uint32_t message;
  intptr_t p[4];
};

// A window hook sees every message before the window procedure, with the
// message's first two parameters; its result is ignored.
typedef void (*PlatWindowHook)(void* window, uint32_t message, intptr_t p1, intptr_t p2);
enum { PLAT_MAX_WINDOW_HOOKS = 16 };

// The window procedure of the game's window.
typedef intptr_t (*PlatWindowProc)(const PlatMsg* msg);

struct PlatWindowClass {
  const char* name;  // "BaseLibClass"
  int32_t extraBytes;
  PlatWindowProc proc;
  const char* icon;  // icon resource name, or null
};

struct PlatformState {
  void* renderWindow;  // the game's window, or a tool's after a connect
  void* instance;
  void* prevInstance;
  const char* commandLine;
  int32_t showCommand;
  PlatWindowClass windowClass;
  int32_t active;   // 1 while the window is active
  int32_t running;  // 1 from the renderer's acceptance of the window until the game main returned
  int32_t mouseX, mouseY, mouseValid;
  PlatWindowHook hooks[PLAT_MAX_WINDOW_HOOKS];
  uint32_t hookCount;
  PlatMsg lastMessage;  // last message the pump took from the queue
  const char* iconName;
  uint32_t msgGetAppInfo, msgConnect, msgDisconnect;
  PfWindow* window;       // the game's own window
  int32_t cursorState;    // last visibility asked for: -1 none, 0 hidden, 1 shown
};

// What the input modules do with the window's keyboard and mouse messages.
// Until they register, those messages are dropped.
struct PlatInputHooks {
  int (*keybIsDIKeyboard)();
  void (*keybOnWindowMessage)(uint32_t message, intptr_t param);
  int (*mouseIsDIMouse)();
  void (*mouseSetPosition)(int32_t x, int32_t y);
  // Posts an input event: kind 4 move (x, y, dx, dy), 2/0 left/right down
  // (shift, control, x, y), 3/1 left/right up.
  void (*inputPost)(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d);
};
void PLAT_setInputHooks(const PlatInputHooks* hooks);
// Puts the mouse at (x, y) through the mouse module, when it has registered.
void plat_mouseSetPosition(int32_t x, int32_t y);

PlatformState* plat_getState();
// Clears the state except the last pumped message, the icon name and the
// registered message numbers.
void plat_clearState();
// Window marked active (end of the start-up).
void plat_start();

void* PLAT_getWindow();
void* PLAT_getInstance();
void PLAT_setIconName(const char* name);

// Working folder from the program's real path: the folder of `programPath`
// (cut after its last '/'; a path with none is used whole) becomes the working
// folder. Answers 1 on success. Null takes the running program's path.
int plat_setWorkingFolder(const char* programPath);

// Window size and place for the current display mode (shrinking a windowed
// mode to the work area first and storing the shrunken size), then the window
// itself, centred, and the procedure's create step. Null on failure.
PfWindow* plat_createWindow(const char* caption);
// The procedure's destroy step, then the window goes.
void plat_destroyWindow();
// Shows the window maximised and sets its size limits.
void plat_showWindow();

// The window procedure: window hooks first, then the message's case.
intptr_t plat_windowProc(const PlatMsg* msg);
// Empties the message queue: a quit message ends the loop, anything else goes
// to the window procedure. A frame-sync handler; answers the messages taken.
int plat_pumpMessages();
// How many close requests (the window's close, the queue's quit message) the
// pump has taken since the program started: a loop that pumps by itself
// (a movie) sees a close arrive by the count moving.
uint32_t PLAT_getCloseRequests();
// The "WIN_REGMESS_HANDLER" handler: appends a window hook; a 17th is dropped.
int plat_addWindowHook(PlatWindowHook hook);
// Registers "UWM_GET_APP_INFO", "UWM_CONNECT" and "UWM_DISCONNECT".
void plat_registerMessages();

// Cursor: shows or hides only when the state asked for differs from the last.
void PLAT_showCursor(int show);
// Puts the cursor at (x, y + caption height) on the screen.
void PLAT_setCursorPos(int32_t x, int32_t y);

// The registered messages are in-process only: no other process can reach the
// window. These send them to the game's window procedure, as a tool would.
struct PlatCopyData {
  uintptr_t dataWord;  // 0x80672
  uint32_t size;       // bytes of the header and the path
  const void* data;    // a PlatAppInfoBlock
};
struct PlatAppInfoBlock {
  void* window;    // current render window
  void* instance;  // instance handle
  uint32_t zero;
  uint32_t pathLength;  // bytes of the program's full path (at most 260)
  char path[1];         // the path; a terminator follows, outside the stated size
};
// The asking side of "UWM_GET_APP_INFO": the answer is handed to `receive`
// before the request returns; the block is freed afterwards.
struct PlatAppInfoAsker {
  void (*receive)(PlatAppInfoAsker* self, void* fromWindow, const PlatCopyData* answer);
};
intptr_t PLAT_requestAppInfo(PlatAppInfoAsker* asker);
intptr_t PLAT_connect(void* window);
intptr_t PLAT_disconnect();
