// The program's entry point: reads the platform layer's options, chooses the
// window backend and starts the system.
//
// The game's own start-up hooks run (single-instance guard, configuration,
// pre-window set-up); until the renderer library registers itself, the
// program stands in for its video hook, and until the game main exists, the
// program runs frame syncs until the window is closed or the frame count is
// reached.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "game/main/renderseam.h"
#include "shell/core/memory.h"
#include "platform/window.h"
#include "shell/sys/appinfo.h"
#include "shell/core/memory.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"
#include "shell/sys/startup.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/thread.h"

namespace {

int32_t g_frameLimit = -1;  // -1: until the window closes
// Without a window to close, the game ends after this many frames.
const int32_t kHeadlessFrames = 300;

// Accepts the window as the renderer will, once it exists.
int acceptWindow(void* window) { return window ? 1 : 0; }

void standInLibrary(uint32_t, MemSizeClass*, int32_t) {
  static const PlatHookFn hooks[PLAT_HOOK_COUNT] = {acceptWindow};
  PLAT_installHooks("Ember start-up", hooks);
}

void appGameMain() {
  for (int32_t frame = 0; IV_mainState.running && (g_frameLimit < 0 || frame < g_frameLimit); ++frame) {
    SYS_frameSync();
    // The pause paces the next frame; after the last one there is none.
    if (g_frameLimit < 0 || frame + 1 < g_frameLimit) THREAD_sleepMs(16);
  }
}

void usage() {
  std::fprintf(stderr, "usage: ember [--headless] [--frames N]\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  std::string commandLine;
  for (int i = 0; i < argc; ++i) {
    if (i) commandLine += ' ';
    commandLine += argv[i];
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      long n = std::strtol(argv[++i], &end, 10);
      if (errno || !end || *end || n < 0 || n > 0x7fffffff) {
        usage();
        return 2;
      }
      g_frameLimit = static_cast<int32_t>(n);
    } else {
      usage();
      return 2;
    }
  }

  if (!headless && !(PF_selectBackend("sdl") && PF_windowOpen())) {
    std::fprintf(stderr, "ember: no display available, running headless\n");
    headless = true;
  }
  if (headless) {
    PF_selectBackend("headless");
    PF_windowOpen();
    if (g_frameLimit < 0) g_frameLimit = kHeadlessFrames;
  }

  IV_renderSeam.HXLib_register = standInLibrary;
  SysGameHooks game = {};
  game.disableTaskKeys = IV_disableTaskKeys;
  game.singleInstance = IV_singleInstance;
  game.appInfo = IV_appInfo;
  game.preWindowInit = IV_preWindowInit;
  game.gameMain = appGameMain;
  game.stopRunning = IV_stopRunning;
  SYS_setGameHooks(&game);

  int result = WinMain(nullptr, nullptr, commandLine.c_str(), 1);
  PF_windowClose();
  return result;
}
