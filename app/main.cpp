// The program's entry point: reads the platform layer's options, chooses the
// window backend and starts the system with the game's hooks (single-instance
// guard, configuration, pre-window set-up, the game main). The game reads its
// data relative to the working folder, so the program works from its own.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/gamestart.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "platform/headless/window.h"
#include "platform/options.h"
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

// SIGTERM and SIGINT wait while the backend is chosen: the SDL backend
// catches them itself when it starts, the headless one when told to.
void holdStopSignals(int how) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(how, &stop, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 0; i < argc; ++i) {
    if (i) commandLine += ' ';
    commandLine += argv[i];
  }
  PfOptions options;
  if (!PF_parseOptions(argc, argv, &options)) {
    std::fputs(PF_OPTIONS_USAGE, stderr);
    return 2;
  }
  bool headless = options.headless != 0;
  int32_t frameLimit = options.frames;  // -1: until the window closes

  holdStopSignals(SIG_BLOCK);
  if (!headless && !(PF_selectBackend("sdl") && PF_windowOpen())) {
    std::fprintf(stderr, "ember: no display available, running headless\n");
    headless = true;
  }
  if (headless) {
    PF_selectBackend("headless");
    PF_windowOpen();
    // Without a window to close, the signals ask the game to end in order.
    PF_headlessCatchStopSignals();
    if (frameLimit < 0) frameLimit = kHeadlessFrames;
  }
  holdStopSignals(SIG_UNBLOCK);

  g_frameLimit = frameLimit;
  enterProgramFolder();
  SysGameHooks game = APP_gameStartHooks();
  game.preWindowInit = preWindow;
  // The real start: the language selection (when the settings offer one),
  // the splashes and the title.
  APP_installGame(game, 0);

  int result = WinMain(nullptr, nullptr, commandLine.c_str(), 1);
  PF_windowClose();
  return result;
}
