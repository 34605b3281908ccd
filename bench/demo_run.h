// The whole program headless on the demo tree, for the benchmarks that
// measure its frames: the tree written into a temporary folder that the game
// reads, a handler at every frame sync, and one run of the game.
#pragma once
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/gamestart.h"
#include "bloom_shaders.h"
#include "demo_writer.h"
#include "modifier_shaders.h"
#include "wim_writer.h"
#include "game/main/gamemain.h"
#include "game/main/prewindow.h"
#include "platform/headless/input.h"
#include "platform/headless/window.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"

namespace demorun {

// The folder holding the run's "data" tree, and the run's frame handler.
inline std::string g_treeFolder;
inline MsgHandlerFn g_onFrame = nullptr;

// The shell makes the program's folder the working folder before it asks for
// the application information, and the file layer takes the working folder
// as its base after that: the game reads the tree of the run's folder.
inline void appInfo() {
  if (chdir(g_treeFolder.c_str()) != 0) std::fprintf(stderr, "cannot enter %s\n", g_treeFolder.c_str());
  IV_appInfo();
}

// The pre-window set-up, then the run's handler at every frame sync.
inline void preWindow() {
  IV_preWindowInit();
  MSG_addHandler(g_onFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

// Writes the tree into a temporary folder and runs the game once in it with
// pad 0 attached and `onFrame` at every frame sync; `installed` runs once
// the game's hooks are in, before the game starts (to wrap its steps or set
// the pad). `passingStart` as APP_installGame takes it. `backend` is the
// window backend: "headless", or "sdl" on SDL's offscreen video driver (the
// frames drawn through OpenGL), with pad 0 a virtual pad all the same. The
// folder is removed afterwards.
inline void run(MsgHandlerFn onFrame, void (*installed)(), int32_t passingStart = 0,
                const char* backend = "headless") {
  const bool sdl = std::strcmp(backend, "sdl") == 0;
  if (sdl) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!PF_selectBackend("sdl")) {
      std::fprintf(stderr, "no SDL backend in this build\n");
      return;
    }
  } else {
    PF_selectBackend("headless");
    PF_headlessReset(nullptr);
  }
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return;
  char pattern[] = "/tmp/ember-bench-XXXXXX";
  if (!mkdtemp(pattern)) return;
  std::error_code ec;
  std::string error;
  const std::string data = std::string(pattern) + "/data";
  // The tree as the build puts it beside the program: the demo's files, the
  // renderer's base textures, the bloom's pixel shaders and the vertex-shader
  // archive.
  std::filesystem::create_directories(data + "/global/HX", ec);
  std::filesystem::create_directories(data + "/global/pixel shaders", ec);
  if (!DEMO_write(EMBER_DATA_DIR, data, &error) || WIM_writeBaseTextures(data + "/global/HX") != 3 ||
      BLOOM_writeShaders(data + "/global/pixel shaders") != 2 || MODS_writeArchive(data + "/vertex shaders.mfs") == 0) {
    std::fprintf(stderr, "demo tree: %s\n", error.empty() ? "the build's files not written" : error.c_str());
    std::filesystem::remove_all(pattern, ec);
    return;
  }
  g_treeFolder = pattern;
  g_onFrame = onFrame;
  PF_inputUseHeadlessDevices(sdl);
  PF_headlessInputReset();
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  if (!PF_windowOpen()) {
    std::fprintf(stderr, "the %s window backend did not open\n", backend);
    PF_inputUseHeadlessDevices(0);
    std::filesystem::remove_all(pattern, ec);
    return;
  }
  SysGameHooks game = APP_gameStartHooks();
  game.appInfo = appInfo;
  game.preWindowInit = preWindow;
  // One run in this process, whatever other copies of the game run.
  game.singleInstance = nullptr;
  APP_installGame(game, passingStart);
  if (installed) installed();
  WinMain(nullptr, nullptr, "ember --headless", 1);
  PF_windowClose();
  PF_headlessInputReset();
  PF_inputUseHeadlessDevices(0);
  IV_resetMainSteps();
  if (chdir(cwd) != 0) return;
  std::filesystem::remove_all(pattern, ec);
}

}  // namespace demorun
