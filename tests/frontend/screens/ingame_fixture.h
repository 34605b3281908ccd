// The in-game screens on the headless interface: the screens registered
// from the game's table, a feedback that finishes its fades at once (or
// holds them) and notes whether they run on the real clock, audio calls and
// the HUD messages noted in one log, and a menu input the test sets per
// frame.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/screens/ingame.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/screentable.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "screens_fixture.h"
#include "shell/msg/msg.h"
#include "ui/cutscene/csm.h"
#include "ui/objects/list.h"
#include "ui/objects/textobj.h"

namespace ingametest {

struct Record {
  std::vector<std::string> log;
  uint32_t pad = 0;          // the menu input of the next frame
  bool holdFades = false;    // fades end only when the test finishes them (finishFade)
  void (*heldDone)(void*) = nullptr;
  void* heldUser = nullptr;
};
inline Record g_rec;

inline void note(const std::string& what) { g_rec.log.push_back(what); }

inline void* fakeFeedback(int32_t key, void* done, void* user) {
  static int32_t scene;
  note("feedback " + std::to_string(key) + (csm_realTimeStart() ? " real" : ""));
  auto fn = reinterpret_cast<void (*)(void*)>(done);
  if (g_rec.holdFades) {
    if (fn) {  // a fade without a done function leaves the held one
      g_rec.heldDone = fn;
      g_rec.heldUser = user;
    }
  } else if (fn) {
    fn(user);
  }
  return &scene;
}
inline uint32_t fakePad() { return g_rec.pad; }
inline int recordHud(MsgHandle message, MsgHandlerHandle, MsgWord*) {
  note(message->name);
  return 0;
}

const char* const kHudMessages[] = {"HUD_ENABLE", "HUD_UNLOCK"};

inline IngameAudioOps recordingAudio() {
  IngameAudioOps a = {};
  a.resumeVoices = [] { note("resume voices"); };
  a.stopVoices = [] { note("stop voices"); };
  a.playMusic = [](const char* cue) { note(std::string("music ") + (cue ? cue : "(none)")); };
  a.stopAmbience = [] { note("stop ambience"); };
  a.playPauseSound = [](const char* cue) { note(std::string("pause sound ") + cue); };
  a.stopPauseSound = [] { note("stop pause sound"); };
  a.resumeVo = [] { note("resume vo"); };
  a.stopVo = [] { note("stop vo"); };
  return a;
}

}  // namespace ingametest

class InGameScreens : public ScreensUp {
 protected:
  void SetUp() override {
    ScreensUp::SetUp();
    if (HasFatalFailure()) return;
    ingametest::g_rec = ingametest::Record();
    savedHooks_ = g_gameHooks;
    g_gameHooks.ui.FEEDBACK_run = ingametest::fakeFeedback;
    UI_setInputFunc(ingametest::fakePad);
    const IngameAudioOps audio = ingametest::recordingAudio();
    SCREEN_setIngameAudioOps(&audio);
    UtilOps util = {};
    util.pauseAudio = [] { ingametest::note("pause audio"); };
    util.resumeAudio = [] { ingametest::note("resume audio"); };
    UTIL_setOps(&util);
    for (const char* name : ingametest::kHudMessages) {
      MSG_declare(name, nullptr, 0, MSG_IMMEDIATE);
      MSG_addHandler(ingametest::recordHud, name, 0);
    }
    IV_mainState.frozen = 0;
    IV_mainState.inGameMenuUp = 0;
    IV_mainState.nextScreenRequested = 0;
    IV_mainState.hubReturnRequested = 0;
    IV_mainState.pictureHeld = 0;
    IV_mainState.pictureRelease = 0;
    IV_mainState.saveInProgress = 0;
  }
  void TearDown() override {
    leaveScreens();
    for (const char* name : ingametest::kHudMessages) MSG_undeclare(name);
    UTIL_setOps(nullptr);
    SCREEN_setIngameAudioOps(nullptr);
    UI_setInputFunc(nullptr);
    g_gameHooks = savedHooks_;
    ScreensUp::TearDown();
  }

  // Leaves the current screen (its exit runs), once.
  void leaveScreens() {
    if (left_) return;
    left_ = true;
    UI_gotoScreen(nullptr);
    UI_frameUpdate();
  }
  // One frame pass with the menu input (0 none).
  static void frame(uint32_t pad = 0) {
    ingametest::g_rec.pad = pad;
    UI_frameUpdate();
    ingametest::g_rec.pad = 0;
  }
  // Registers the table's row and makes its screen current.
  static void enter(int32_t row, const char* name) {
    SCREEN_register(row);
    UI_gotoScreen(name);
    frame();
  }
  static UiObject* find(const char* id) { return UI_findObject(UI_layoutId(id), UI_getCurrentScreen()); }
  static std::string current() { return UI_getCurrentScreen() ? UI_getCurrentScreen()->name : "(none)"; }
  static std::vector<std::string>& log() { return ingametest::g_rec.log; }
  // Ends the fade held last.
  static void finishFade() {
    auto done = ingametest::g_rec.heldDone;
    ingametest::g_rec.heldDone = nullptr;
    if (done) done(ingametest::g_rec.heldUser);
  }
  // The text of the current screen's text object as ASCII, "(none)" without
  // one.
  static std::string textOf(const char* id) {
    UiObject* o = find(id);
    if (!o || o->type != 1) return "(none)";
    std::string out;
    for (const char16_t* c = UI_getText(static_cast<UiTextData*>(o->data)); c && *c; ++c) out += static_cast<char>(*c);
    return out;
  }
  static bool logged(const std::string& what) {
    for (const std::string& l : log())
      if (l == what) return true;
    return false;
  }

  // A layout of text objects (their texts from string 1) and rectangles of
  // 40 x 20 at (x, y) given by name.
  struct Rect {
    const char* id;
    float x, y;
  };
  void layout(const std::string& file, std::initializer_list<const char*> texts,
              std::initializer_list<Rect> rects = {}) {
    SlfLayout l;
    addTexts(&l, texts);
    for (const Rect& r : rects) {
      SlfSection s = SLF_object("object" + std::to_string(l.sections.size() + 1), r.id, "RECTANGLE");
      SLF_key(&s, "xposition", {std::to_string(r.x)});
      SLF_key(&s, "yposition", {std::to_string(r.y)});
      SLF_key(&s, "width", {"40"});
      SLF_key(&s, "height", {"20"});
      l.sections.push_back(s);
    }
    writeText("newui/layouts/" + file, SLF_write(l));
  }

  GameHooks savedHooks_;
  bool left_ = false;
};
