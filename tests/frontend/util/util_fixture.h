// The in-game utilities' tests: a recording table of the calls the
// utilities make out (movies, the player's set-up, pickups, flags, the save
// system and flow, quitting) and recording interface slots (screens and
// cut-scene skips). Fixtures: on the pads (shell, window, virtual pads,
// manual clock) and on the front end's render contexts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"
#include "frontend/util/activepad.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/settings.h"
#include "shell/input_fixture.h"
#include "world/clock/gameclock.h"

namespace utiltest {

inline std::vector<std::string> g_calls;
inline int32_t g_flowActivity = 0;       // what the fake flow's update answers
inline int32_t g_passiveCutscene = 0;
inline EntityRec* g_player = nullptr;     // the "player" global
inline int g_attackable = 1;
inline int32_t g_doneSoR = 1;
inline std::string g_flagsRead;

inline void call(const std::string& text) { g_calls.push_back(text); }

inline int32_t playMovie(const char* name, uint32_t flags) {
  call("movie " + std::string(name) + " " + std::to_string(flags));
  return 2;
}
inline void pauseAudio() { call("audio pause"); }
inline void resumeAudio() { call("audio resume"); }
inline void setWeaponOwned(EntityRec*, int32_t kind, int on) {
  call("weapon " + std::to_string(kind) + " " + std::to_string(on));
}
inline void setMagicOwned(EntityRec*, int32_t kind, int on) {
  call("magic " + std::to_string(kind) + " " + std::to_string(on));
}
inline void helmet(EntityRec*, int32_t on) { call("helmet " + std::to_string(on)); }
inline int32_t give(int32_t type, int32_t object, EntityRec*, EntityRec*) {
  call("give " + std::to_string(type) + "/" + std::to_string(object));
  return 1;
}
inline void setFlag(const char* name, int32_t on) { call("flag " + std::string(name) + " " + std::to_string(on)); }
inline int32_t flagValue(const char* name) { return std::string(name) == "doneSoR" ? g_doneSoR : 0; }
inline int attackable(EntityRec*) { return g_attackable; }
inline EntityRec* playerGlobal() { return g_player; }
inline int measure() {
  call("measure");
  return 0;
}
inline void saveEnable(int on) { call("enable " + std::to_string(on)); }
inline int requestLoad(int32_t device, int32_t slot, int32_t capture) {
  call("load " + std::to_string(device) + " " + std::to_string(slot) + " " + std::to_string(capture));
  return 1;
}
inline void flowEnter() { call("flow enter"); }
inline void flowStart(UiObject*) { call("flow autosave"); }
inline int32_t flowUpdate(UiScreen*, int32_t) { return g_flowActivity; }
inline void flowExit() { call("flow exit"); }
inline void stopSound() { call("sound stop"); }
inline void stopRunning() { call("stop running"); }

inline const UtilOps kOps = {
    .playMovie = playMovie,
    .pauseAudio = pauseAudio,
    .resumeAudio = resumeAudio,
    .setWeaponOwned = setWeaponOwned,
    .setMagicOwned = setMagicOwned,
    .helmet = helmet,
    .give = give,
    .setFlag = setFlag,
    .flagValue = flagValue,
    .isAttackablePlayer = attackable,
    .playerGlobal = playerGlobal,
    .measurePackets = measure,
    .releaseMeasure = nullptr,
    .loadUnderWay = nullptr,
    .playerDead = nullptr,
    .saveEnable = saveEnable,
    .requestLoad = requestLoad,
    .saveFlowEnter = flowEnter,
    .saveFlowStartAutoSave = flowStart,
    .saveFlowUpdate = flowUpdate,
    .saveFlowExit = flowExit,
    .saveFlowSkipWait = nullptr,
    .serveSaveQueue = nullptr,
    .stopSound = stopSound,
    .stopRunning = stopRunning,
};

inline void* gotoScreen(const char* name) {
  call("goto " + std::string(name));
  return nullptr;
}
inline int skip(int32_t force) {
  call("skip " + std::to_string(force));
  return 1;
}
inline int passive() { return g_passiveCutscene; }
inline uint32_t (*g_uiInput)() = nullptr;
inline void setInput(uint32_t (*fn)()) { g_uiInput = fn; }

// Back to the neutral state, with the recording slots and calls in place.
inline void reset() {
  g_calls.clear();
  g_flowActivity = 0;
  g_passiveCutscene = 0;
  g_player = nullptr;
  g_attackable = 1;
  g_doneSoR = 1;
  g_uiInput = nullptr;
  GAME_clearHooks();
  g_gameHooks.ui.UI_gotoScreen = gotoScreen;
  g_gameHooks.ui.CSM_skip = skip;
  g_gameHooks.ui.CSM_isPassiveAnimationActive = passive;
  g_gameHooks.ui.UI_setInputFunc = setInput;
  UTIL_setOps(&kOps);
}

// The recording slots and calls in place, the game main's flags kept, the
// utilities started; stop() ends that.
struct Started {
  GameMainState savedState = {};
  void start() {
    savedState = IV_mainState;
    reset();
    UTIL_init();
  }
  void stop() {
    UTIL_shutdown();
    UTIL_setOps(nullptr);
    GAME_clearHooks();
    IV_mainState = savedState;
  }
};

// The game main's flags as they stand in play, pausing allowed.
inline void inPlay() {
  IV_mainState.pictureHeld = 0;
  IV_mainState.segmentChanging = 0;
  IV_mainState.frozen = 0;
  IV_mainState.hubReturnRequested = 0;
  IV_mainState.inGameMenuUp = 0;
  IV_mainState.pauseAllowed = 1;
  IV_mainState.screenPhase = 2;
  UTIL_setLevelActive(1);
}

}  // namespace utiltest

// The shell with a window and virtual pads whose buttons 0, 1 and 2 give
// the pad bits 0x10 (start), 0x200 and 0x40.
class UtilPads : public InputUp {
 protected:
  void SetUp() override {
    InputUp::SetUp();
    if (HasFatalFailure()) return;
    savedClock_ = g_clockTiming;
    INPUT_setBindings(kBindings);
    started_.start();
  }
  void TearDown() override {
    started_.stop();
    INPUT_setBindings(nullptr);
    g_clockTiming = savedClock_;
    InputUp::TearDown();
  }
  // Attaches `count` pads and makes their devices.
  void pads(int count) {
    for (int i = 0; i < count; ++i) {
      PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
      ASSERT_EQ(PF_headlessPadAttach(&info, 1), i);
    }
    openDevices();
  }
  static void press(int pad, int button, int down) { PF_headlessPadSetButton(pad, button, down); }

  static inline ControlBinding kBindings[] = {
      {1, {1, 0x10, 0, 0, 0, 0, 0, 0, 0}},
      {2, {1, 0x200, 1, 0, 0, 0, 0, 0, 0}},
      {3, {1, 0x40, 2, 0, 0, 0, 0, 0, 0}},
      {0, {}},
  };
  utiltest::Started started_;
  GameClockTiming savedClock_ = {};
};

// The front end's fixture with the "FX" and "uiScreens" contexts as well
// and the utilities started.
class UtilFront : public FrontUp {
 protected:
  void SetUp() override {
    FrontUp::SetUp();
    if (HasFatalFailure()) return;
    IV_mainState.fxContext = HX_contextCreate("FX");
    IV_mainState.uiContext = HX_contextCreate("uiScreens");
    utiltest::reset();
    UTIL_init();
  }
  void TearDown() override {
    UTIL_shutdown();
    UTIL_setOps(nullptr);
    FrontUp::TearDown();
  }
};
