// The program's entry point: reads the platform layer's options, chooses the
// window backend and starts the system: the game's own start-up hooks
// (single-instance guard, configuration, pre-window set-up) and, until the
// game main exists, the stand-in game (game/standin.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/main/prewindow.h"
#include "game/standin.h"
#include "platform/window.h"
#include "shell/sys/startup.h"

namespace {

// Without a window to close, the game ends after this many frames.
const int32_t kHeadlessFrames = 300;

void usage() {
  std::fprintf(stderr, "usage: ember [--headless] [--frames N]\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  int32_t frameLimit = -1;  // -1: until the window closes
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
      frameLimit = static_cast<int32_t>(n);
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
    if (frameLimit < 0) frameLimit = kHeadlessFrames;
  }

  STANDIN_setFrameLimit(frameLimit);
  SysGameHooks game = {};
  STANDIN_fillHooks(&game);
  game.disableTaskKeys = IV_disableTaskKeys;
  game.singleInstance = IV_singleInstance;
  SYS_setGameHooks(&game);

  int result = WinMain(nullptr, nullptr, commandLine.c_str(), 1);
  PF_windowClose();
  return result;
}
