// The program's entry point: reads the platform layer's options, chooses the
// window backend and starts the system with the game's hooks (single-instance
// guard, configuration, pre-window set-up, the game main). The game reads its
// data relative to the working folder, so the program works from its own.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fx/hooks/gamehooks.h"
#include "game/hooks/defaults.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"

namespace {

// Without a window to close, the game ends after this many frames.
const int32_t kHeadlessFrames = 300;

int32_t g_frameLimit = -1;  // -1: until the window closes
int32_t g_frames = 0;

// Ends the game in order after the frame limit's frame syncs.
int countFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (++g_frames == g_frameLimit) IV_stopRunning();
  return 0;
}

void preWindow() {
  IV_preWindowInit();
  if (g_frameLimit >= 0) MSG_addHandler(countFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

// Into the program's folder, where the build puts the data tree.
void enterProgramFolder() {
  char path[1024];
  if (!PF_getProgramPath(path, sizeof path)) return;
  std::string folder = path;
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return;
  folder.resize(slash);
  if (chdir(folder.c_str()) != 0) std::fprintf(stderr, "ember: cannot enter %s\n", folder.c_str());
}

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

  g_frameLimit = frameLimit;
  enterProgramFolder();
  SysGameHooks game = {};
  game.appInfo = IV_appInfo;
  game.preWindowInit = preWindow;
  game.gameMain = IV_gameMain;
  game.stopRunning = IV_stopRunning;
  game.disableTaskKeys = IV_disableTaskKeys;
  game.singleInstance = IV_singleInstance;
  SYS_setGameHooks(&game);
  GAME_installDefaultHooks();
  FX_installGameHooks();

  int result = WinMain(nullptr, nullptr, commandLine.c_str(), 1);
  PF_windowClose();
  return result;
}
