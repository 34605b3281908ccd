// The interface system on the headless device: a "uiScreens" context, the
// interpolators, UI_init and UI_start. Screens made here log their enter,
// exit and update calls, and objects of the recording type log their draw
// and destroy calls by id, in one ordered log.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "render/frame_fixture.h"
#include "render/scene/interp.h"
#include "shell/core/memory.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"

namespace uitest {

inline std::vector<std::string>& log() {
  static std::vector<std::string> entries;
  return entries;
}
// What a screen's update does besides logging, by screen name.
inline std::map<std::string, std::function<void(UiScreen*)>>& onUpdate() {
  static std::map<std::string, std::function<void(UiScreen*)>> actions;
  return actions;
}
// What an object's draw does besides logging, by id text.
inline std::map<std::string, std::function<void()>>& onDraw() {
  static std::map<std::string, std::function<void()>> actions;
  return actions;
}

inline std::string idText(UiObjectId id) {
  return std::string{static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
                     static_cast<char>(id)};
}

// The recording type's data.
struct Recorder {
  UiObjectId id;
};

inline void drawRecorder(void* data) {
  const std::string id = idText(static_cast<Recorder*>(data)->id);
  log().push_back("draw " + id);
  auto it = onDraw().find(id);
  if (it != onDraw().end()) it->second();
}
inline void destroyRecorder(void* data) { log().push_back("destroy " + idText(static_cast<Recorder*>(data)->id)); }

inline void enterScreen(UiScreen* s) { log().push_back(std::string("enter ") + s->name); }
inline void exitScreen(UiScreen* s) { log().push_back(std::string("exit ") + s->name); }
inline void updateScreen(UiScreen* s, int32_t) {
  log().push_back(std::string("update ") + s->name);
  auto it = onUpdate().find(s->name);
  if (it != onUpdate().end()) it->second(s);
}

}  // namespace uitest

class UiTest : public FrameUp {
 protected:
  void SetUp() override {
    FrameUp::SetUp();
    if (HasFatalFailure()) return;
    scene_ = HX_contextCreate("uiScreens");
    HX_interpInit();
    UI_init(scene_, nullptr);
    UI_start();
    uitest::log().clear();
    uitest::onUpdate().clear();
    uitest::onDraw().clear();
  }
  void TearDown() override {
    UI_shutdown();
    HX_interpShutdown();
    uitest::onUpdate().clear();
    uitest::onDraw().clear();
    FrameUp::TearDown();
  }

  static UiScreen* screen(const char* name) {
    return UI_registerScreen(name, uitest::enterScreen, uitest::exitScreen, uitest::updateScreen);
  }
  // A visible object of the recording type on the screen.
  static UiObject* object(UiScreen* screen, const char (&id)[5], int32_t temporary) {
    UiObject* o = UI_createObject(UI_objectId(id));
    auto* r = static_cast<uitest::Recorder*>(MEM_alloc(sizeof(uitest::Recorder), 0));
    r->id = o->id;
    o->data = r;
    o->draw = uitest::drawRecorder;
    o->destroy = uitest::destroyRecorder;
    o->visible = 1;
    UI_addObject(screen, o, temporary);
    return o;
  }
  // One frame pass; answers its log.
  static std::vector<std::string> pass() {
    uitest::log().clear();
    UI_frameUpdate();
    return uitest::log();
  }
  using Log = std::vector<std::string>;

  int32_t scene_ = -1;
};
