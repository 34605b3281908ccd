/*
 * Runs the program from entry to exit: WinMain fills the platform state, has SYS_init bring the
 * shell up, makes the window, runs the game's main hook and then shuts down. The game's part comes
 * in through the hook record g_game, and g_trace is told step names as they are reached. Shut-down
 * travels as a message: SYS_shutdownShell sends it, systemHandler closes the services during the
 * delivery, and shutdownCore removes the rest afterwards.
 */
#include "shell/sys/startup.h"

#include <cstring>

#include "platform/system.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "shell/sys/appinfo.h"
#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/input/input.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/thread.h"
#include "shell/msg/timer.h"

namespace {

SysGameHooks g_game = {};
SysTraceFn g_trace = nullptr;
// Set on entry to SYS_init and cleared by shutdownCore, so the shell can start again after a full
// shut-down.
bool g_initDone = false;

const char kWinRegMessHandler[] = "WIN_REGMESS_HANDLER";

void trace(const char* step) {
  if (g_trace) g_trace(step);
}

void callHook(void (*hook)(), const char* step) {
  trace(step);
  hook();
}

// Tears the shell down in order, up to what the delivery of SYSMSG_SHUTDOWN
// itself still needs.
void shutdownServices(void* arg) {
  trace("platform");
  trace("ENV_close");
  ENV_close();
  trace("INPUT_shutdown");
  INPUT_shutdown();
  trace("sysfile_shutdown");
  sysfile_shutdown();
  trace("hook shutdown");
  // Must come before plat_shutdownHooks, which clears the hooks.
  PLAT_callHook(PLAT_HOOK_SHUTDOWN, arg);
  trace("hooks cleared");
  plat_shutdownHooks();
  trace("display mode cleared");
  plat_shutdownDisplayMode();
  trace("application info cleared");
  sys_appInfoClear();
  trace("FILE_shutdown");
  FILE_shutdown();
  trace("EVENT_shutdown");
  EVENT_shutdown();
  trace("TIMER_shutdown");
  TIMER_shutdown();
  trace("settings cleared");
  sys_shutdownSettings();
}

// What remains once the delivery has returned. The thread registry is not
// torn down, only set aside: its lock was one of the critical sections.
void shutdownCore() {
  trace("MSG_shutdown");
  MSG_shutdown();
  trace("DEBUG_shutdown");
  DEBUG_shutdown();
  trace("memory cleared");
  mem_shutdown();
  trace("CRIT_shutdown");
  // The locks go after the other modules, just as CRIT_init comes first in the second pass.
  CRIT_shutdown();
  thread_forgetRegistry();
  g_initDone = false;
}

// Set once systemHandler has closed the services; if the message never reaches it,
// SYS_shutdownShell leaves the core standing.
bool g_shutdownPending = false;

int systemHandler(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
  switch (message->userId) {
    case SYSMSG_ID_VIDEO_INIT:
      // The hook answers 1 for success, while a handler answers 0; any other hook result becomes 1
      // here and makes WinMain give up.
      return PLAT_callHook(PLAT_HOOK_VIDEO_INIT, MSG_argPtr(args, 0)) == 1 ? 0 : 1;
    case SYSMSG_ID_VIDEO_RESIZE: {
      const int32_t* rect = static_cast<const int32_t*>(MSG_argPtr(args, 0));
      DisplayMode mode;
      PLAT_getDisplayMode(&mode);
      // The rectangle is x, y, width, height, not two corners: {10, 20, 640, 480} gives a 640 by
      // 480 mode at 10, 20. The other fields keep their current values.
      mode.x = rect[0];
      mode.y = rect[1];
      mode.width = rect[2];
      mode.height = rect[3];
      PLAT_changeDisplayMode(&mode);
      return 0;
    }
    case SYSMSG_ID_VIDEO_HWNDCHANGED: {
      DisplayMode mode;
      PLAT_getDisplayMode(&mode);
      // Only the position is reset; the size read above is passed back unchanged.
      mode.x = mode.y = 0;
      mode.flags |= DISPLAY_WINDOW_CHANGED;
      PLAT_changeDisplayMode(&mode);
      return 0;
    }
    case SYSMSG_ID_SHUTDOWN:
      shutdownServices(MSG_argPtr(args, 0));
      g_shutdownPending = true;
      return 0;
    default:
      return 0;
  }
}

int winRegMessHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  return plat_addWindowHook(reinterpret_cast<PlatWindowHook>(MSG_argPtr(args, 0)));
}

// Runs on SYSMSG_FRAMESYNC, and its result is ORed into the answer of that send.
int pumpHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return plat_pumpMessages(); }

}  // namespace

void SYS_setGameHooks(const SysGameHooks* hooks) {
  g_game = hooks ? *hooks : SysGameHooks{};
  // callHook calls a slot without a null test, so empty slots must be filled after every copy.
  HOOK_fillNeutral(g_game);
}

const SysGameHooks* SYS_getGameHooks() { return &g_game; }
// WinMain also calls this after gameMain returns, so the hook can run twice when a close request
// came first.
void sys_stopRunning() { callHook(g_game.stopRunning, "stopRunning"); }
void SYS_setTrace(SysTraceFn fn) { g_trace = fn; }

int sys_sendMessage(const char* name, void* arg) { return MSG_send(name, arg); }

void SYS_init() {
  if (g_initDone) return;
  // Set before the first hook runs, so a hook that calls SYS_init itself returns at once.
  g_initDone = true;
  callHook(g_game.singleInstance, "singleInstance");
  trace("frame clock cleared");
  sys_clearFrameClock();

  // First pass: every module clears its record and takes its defaults; the
  // game's configuration hook may then change them.
  trace("DEBUG_init");
  DEBUG_init();
  trace("settings cleared");
  sys_clearSettings();
  trace("application info defaults");
  sys_appInfoInit();
  trace("timer slots cleared");
  timer_clear();
  trace("message registry cleared");
  msg_clear();
  trace("memory cleared");
  mem_clear();
  trace("FILE_configure");
  FILE_configure();
  trace("hooks cleared");
  plat_clearHooks();
  trace("display mode defaults");
  plat_clearDisplayMode();
  trace("sysfile_configure");
  sysfile_configure();
  trace("INPUT_configure");
  INPUT_configure();
  trace("ENV_init");
  ENV_init();
  trace("root allocator");
  MEM_setZeroedAllocator(PF_allocRoot);
  // Placed between the passes: earlier, sys_clearSettings would wipe what the hook stores; later,
  // services would already have started without it.
  callHook(g_game.appInfo, "appInfo");

  // Second pass: the services start.
  trace("CRIT_init");
  CRIT_init();
  trace("MSG_init");
  MSG_init();
  trace("SYS_declareMessages");
  SYS_declareMessages(systemHandler);
  trace("DEBUG_start");
  DEBUG_start();
  trace("FILE_init");
  FILE_init();
  trace("application info preset");
  sys_appInfoStart();
  trace("settings started");
  sys_startSettings();
  trace("TIMER_init");
  TIMER_init();
  trace("EVENT_init");
  // Needed before THREAD_init, which gives the main thread's record two events; without the pool
  // EVENT_create answers null.
  EVENT_init();
  trace("THREAD_init");
  THREAD_init();
  trace("MEM_init");
  MEM_init();
  trace("thread contexts reset");
  // THREAD_init set up the main thread's contexts before MEM_init ran, so they are set up again
  // here.
  thread_resetContexts();
  trace("hooks and display mode started");
  plat_startHooksAndDisplay();
  trace("sysfile_init");
  sysfile_init();
  trace("INPUT_init");
  INPUT_init();
  trace("ENV_open");
  ENV_open();
  trace("window active");
  plat_start();
  callHook(g_game.preWindowInit, "preWindowInit");
}

void SYS_shutdownShell(void* arg) {
  g_shutdownPending = false;
  trace("SYSMSG_SHUTDOWN");
  sys_sendMessage(SYSMSG_SHUTDOWN, arg);
  if (g_shutdownPending) shutdownCore();
  g_shutdownPending = false;
}

int WinMain(void* instance, void* prevInstance, const char* commandLine, int showCommand) {
  // Runs before SYS_init, so this hook cannot rely on any shell service.
  callHook(g_game.disableTaskKeys, "disableTaskKeys");

  // Clearing comes first, as it would otherwise wipe the entry arguments stored below.
  plat_clearState();
  PF_windowClearPosted();
  PlatformState* st = plat_getState();
  st->instance = instance;
  st->prevInstance = prevInstance;
  st->commandLine = commandLine;
  st->showCommand = showCommand;

  // The program's own folder becomes the working folder. It comes from the
  // system's record of the running program, never from the command line,
  // whose text whoever starts the process chooses. A failure is ignored.
  trace("working folder");
  plat_setWorkingFolder(nullptr);

  SYS_init();

  trace("window class");
  st->windowClass = PlatWindowClass{"BaseLibClass", 4, plat_windowProc, st->iconName};

  trace("window");
  if (!plat_createWindow(nullptr)) return 1;
  trace("registered messages");
  plat_registerMessages();
  PF_comInit();
  trace("WIN_REGMESS_HANDLER");
  // Declared before SYSMSG_VIDEO_INIT is sent, so the video hook can already register window hooks
  // through it.
  MSG_declare(kWinRegMessHandler, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
  MSG_addHandler(winRegMessHandler, kWinRegMessHandler, 0);

  trace("SYSMSG_VIDEO_INIT");
  if (sys_sendMessage(SYSMSG_VIDEO_INIT, PLAT_getWindow()) != 0) {
    // The shell stays up; the process is to end with a failure.
    PF_comRelease();
    trace("window destroyed");
    plat_destroyWindow();
    return 1;
  }

  trace("window shown");
  st->running = 1;
  PF_showCursor(0);
  plat_showWindow();
  // Full screen only: at 800 by 600 the pointer goes to 400, 300; in a window it is left where it
  // is.
  if (static_cast<uint32_t>(PLAT_getDisplayFlags()) & DISPLAY_FULLSCREEN)
    plat_mouseSetPosition(PLAT_getWidth() / 2, PLAT_getHeight() / 2);
  trace("pump attached");
  MSG_addHandler(pumpHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);

  callHook(g_game.gameMain, "gameMain");
  sys_stopRunning();

  st->running = 0;
  SYS_shutdownShell(nullptr);
  trace("window destroyed");
  // The window outlasts the shell, so it still exists while the services and their shutdown hook
  // run.
  plat_destroyWindow();
  PF_comRelease();
  return 0;
}
