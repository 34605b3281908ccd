// The game's screens on the headless interface (ui_fixture) with the manual
// clock, "$(UI)" naming the test folder (layouts go into its
// "newui/layouts"), the string tables started with their fallback, and the
// game main's state restored afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/main/gamestate.h"
#include "platform/clock.h"
#include "shell/file/env.h"
#include "slf_writer.h"
#include "ui/core/ui_fixture.h"
#include "ui/layout/layout.h"
#include "ui/layout/overlay.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"

class ScreensUp : public UiTest {
 protected:
  void SetUp() override {
    wasManual_ = PF_clockIsManual();
    if (!wasManual_) PF_clockSetManual(1);
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(path("newui/layouts"));
    ENV_set("UI", dir_.c_str());
    savedState_ = IV_mainState;
    LANG_start();
    LANG_initFallback();
  }
  void TearDown() override {
    LANG_shutdown();
    IV_mainState = savedState_;
    UiTest::TearDown();
    if (!wasManual_) PF_clockSetManual(0);
  }

  // The demo tree's layout of that name copied into the test folder and
  // loaded into a screen of its own: every id it must hold is found there.
  void expectDemoLayoutHolds(const char* file, const std::vector<const char*>& ids) {
    SCOPED_TRACE(file);
    const std::string demo = std::string(EMBER_TEST_DATA) + "/../../data/global/UI/newUI/layouts/";
    std::filesystem::copy_file(demo + file, path(std::string("newui/layouts/") + file),
                               std::filesystem::copy_options::overwrite_existing);
    UiScreen* s = UI_registerScreen((std::string("DEMO ") + file).c_str(), nullptr, nullptr, nullptr);
    UI_loadLayout(s, (std::string("$(UI)/newUI/layouts/") + file).c_str(), 1);
    for (const char* id : ids) EXPECT_NE(UI_findObject(UI_layoutId(id), s), nullptr) << id;
  }

  // A layout with a text object of each id (their texts from string 1).
  void textLayout(const std::string& file, std::initializer_list<const char*> ids) {
    SlfLayout l;
    addTexts(&l, ids);
    writeText("newui/layouts/" + file, SLF_write(l));
  }
  // Appends a text object of each id (its text from string 1).
  template <typename Ids>
  static void addTexts(SlfLayout* l, const Ids& ids) {
    for (const char* id : ids) {
      SlfSection s = SLF_object("object" + std::to_string(l->sections.size() + 1), id, "TEXT");
      SLF_key(&s, "text", {"1"});
      l->sections.push_back(s);
    }
  }
  // The text of an overlay's text object, "(none)" without one.
  static std::string textOf(const char* overlay, const char* id) {
    UiScreen* s = UI_findOverlay(overlay);
    UiObject* o = s ? UI_findObject(UI_layoutId(id), s) : nullptr;
    if (!o || o->type != 1) return "(none)";
    std::string out;
    for (const char16_t* c = UI_getText(static_cast<UiTextData*>(o->data)); c && *c; ++c) out += static_cast<char>(*c);
    return out;
  }

  bool wasManual_ = false;
  GameMainState savedState_ = {};
};
