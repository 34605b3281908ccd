// The title screen on the headless device, from the demo tree's title
// layout and leaves effect, for the benchmarks that time its frames: the
// interface pass (press-start list pulsing), the four root effect objects'
// particle systems stepped and drawn, and the leaf layer stepped on the frame
// time while the game is frozen. A screen "plain" has the same layout and no
// effects.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/screens/title.h"
#include "game/main/gamestate.h"
#include "render/draw/imm.h"
#include "pe_count.h"
#include "render/particles/particles.h"
#include "render/resources/light.h"
#include "render/scene/interp.h"
#include "shell/file/env.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "standalone.h"
#include "text_rig.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/text/lang.h"

namespace titlerig {

// Frames run before measuring, so that every system has reached its
// steady number of particles (the longest lifespan is 600 steps).
constexpr int kWarmUpFrames = 700;

inline void plainEnter(UiScreen* screen) { UI_loadLayout(screen, "$(UI)/newUI/layouts/title.slf", 1); }
inline void plainUpdate(UiScreen*, int32_t) {}

struct Rig {
  HxPeEngine* engine = nullptr;

  Rig() {
    int32_t scene = 0;
    const std::string dir = bench::startTextRig("/tmp/ember-bench-title-XXXXXX", &scene);
    standalone::startMessages();
    const std::string ui = std::string(EMBER_DATA_DIR) + "/global/UI/newUI";
    std::filesystem::create_directories(dir + "/newUI/layouts");
    std::filesystem::create_directories(dir + "/newUI/PEA");
    std::filesystem::copy_file(ui + "/layouts/title.slf", dir + "/newUI/layouts/title.slf");
    std::filesystem::copy_file(ui + "/PEA/leaves.pea", dir + "/newUI/PEA/leaves.pea");
    ENV_set("UI", dir.c_str());
    HX_lightsInit();
    HX_interpInit();
    LANG_start();
    LANG_initFallback();
    TEXT_init(scene);
    UI_init(scene, nullptr);
    UI_start();
    engine = HX_PE_engineCreate();
    if (!engine) std::abort();
    IV_mainState.uiParticleEngine = engine;
    UI_setEffectEngine(engine);
    SCREEN_registerTitle();
    UI_registerScreen("plain", plainEnter, nullptr, plainUpdate);
  }
};

// The rig, made at the first call (once a process).
inline Rig& rig() {
  static Rig r;
  return r;
}

// One frame as the front end runs it.
inline void frame(HxPeEngine* engine) {
  HX_immSwapBuffers();
  HX_interpUpdate();
  MSG_send(SYSMSG_FRAMESYNC);
  engine->step = 1.0f;
  HX_PE_update(engine);
}

// Enters the title with its leaves falling, the game frozen as behind the
// title, and runs the warm-up frames.
inline void enterTitle(HxPeEngine* engine) {
  UI_gotoScreen("Title");
  frame(engine);
  IV_mainState.frozen = 1;
  SYS_frameTiming.frameTime30 = 1.0f;
  SCREEN_titleLeafStart();
  for (int i = 0; i < kWarmUpFrames; ++i) frame(engine);
}

// Leaves the title for the plain screen and removes its effects.
inline void leaveTitle(HxPeEngine* engine) {
  SCREEN_titleLeafStop();
  IV_mainState.frozen = 0;
  UI_gotoScreen("plain");
  frame(engine);
  SCREEN_titleRemoveEffects();
}

}  // namespace titlerig
