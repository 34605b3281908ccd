// Overlays registered from writer-made layouts, on a manual clock with a
// scripted pad word and the headless keyboard: timed notices, two-item menus,
// confirm and cancel, the lock, the order of the result function, the
// return to a remembered overlay, modal input, a menu's highlight afresh at
// each showing, and the game's overlay table.
#include "ui/layout/overlay.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "game/hooks/hooks.h"
#include "platform/clock.h"
#include "platform/headless/input.h"
#include "render/scene/interp.h"
#include "shell/input/input.h"
#include "shell/msg/sysmsg.h"
#include "slf_writer.h"
#include "ui/objects/list.h"
#include "ui/objects/objects_fixture.h"
#include "ui/ui.h"

namespace EMBER_TEST_FILE {

namespace {

// The pad word the menu input reads in the next frame passes.
uint32_t g_ovPad = 0;
uint32_t ovPad() { return g_ovPad; }

// What the result functions saw, in order.
std::vector<std::string> g_ovLog;
// Run by ovResultA after logging (shows a follow-up overlay).
void (*g_ovThen)() = nullptr;

void ovNote(const char* who, int32_t result) {
  const UiOverlaySlots* s = ui_overlaySlots();
  g_ovLog.push_back(std::string(who) + " " + std::to_string(result) + (s->locked ? " locked" : " unlocked") +
                    (s->shown ? std::string(" over ") + s->shown->name : std::string(" over none")));
}
void ovResultA(int32_t result) {
  ovNote("A", result);
  if (g_ovThen) g_ovThen();
}
void ovResultB(int32_t result) { ovNote("B", result); }

enum : int32_t { kOvScanEscape = 1 };
enum : uint32_t { kOvConfirm = 512, kOvLeft = 1, kOvRight = 2, kOvSingle = 16 };

class UiOverlays : public UiObjects {
 protected:
  void SetUp() override {
    PF_headlessInputReset();
    wasManual_ = PF_clockIsManual();
    if (!wasManual_) PF_clockSetManual(1);
    UiObjects::SetUp();
    if (HasFatalFailure()) return;
    SYS_frameSync();  // opens the devices
    INPUT_update();
    g_ovPad = 0;
    g_ovLog.clear();
    g_ovThen = nullptr;
    UI_setInputFunc(ovPad);
  }
  void TearDown() override {
    UI_setInputFunc(nullptr);
    g_ovPad = 0;
    g_ovThen = nullptr;
    UiObjects::TearDown();
    if (!wasManual_) PF_clockSetManual(0);
    PF_headlessInputReset();
  }
  // A layout file of a back shape and, as asked, the items '0001' and '0002'.
  std::string layout(const std::string& name, bool first, bool second) {
    SlfLayout l;
    l.sections.push_back(SLF_object("object1", "back", "RECTANGLE"));
    if (first) l.sections.push_back(SLF_object("object2", "0001", "RECTANGLE"));
    if (second) l.sections.push_back(SLF_object("object3", "0002", "RECTANGLE"));
    writeText(name, SLF_write(l));
    return path(name);
  }
  // Registers an overlay over a layout with both items; the description
  // lives as long as the test.
  UiScreen* overlay(const char* name, int32_t kind, int32_t seconds = 0, int32_t returnFlag = 0) {
    files_.push_back(layout(std::string(name) + ".slf", true, true));
    descs_.push_back(UiOverlayDesc{nullptr, kind, seconds, returnFlag, 0, nullptr});
    descs_.back().layout = files_.back().c_str();
    return UI_registerOverlay(name, &descs_.back());
  }
  // One frame pass with the pad word held.
  static void frame(uint32_t pad = 0) {
    g_ovPad = pad;
    pass();
    g_ovPad = 0;
  }
  static UiScreen* shown() { return ui_overlaySlots()->shown; }
  static UiObject* menuOf(UiScreen* s) { return UI_findObject(UI_objectId("menu"), s); }

  bool wasManual_ = false;
  // Stable places: the overlays keep pointers to their descriptions.
  std::deque<std::string> files_;
  std::deque<UiOverlayDesc> descs_;
};

}  // namespace

TEST_F(UiOverlays, TimedOverlayRunsOutAfterItsSecondsAndAgainWhenShownAgain) {
  UiScreen* help = overlay("help", UI_OVERLAY_TIMED, 4);
  ASSERT_NE(nullptr, help);
  UI_showOverlay("help", ovResultA, 0);
  PF_clockAdvance(4000);
  frame();
  EXPECT_TRUE(g_ovLog.empty()) << "not at 4000 ms";
  PF_clockAdvance(1);
  frame();
  EXPECT_EQ((std::vector<std::string>{"A 1 unlocked over HELP"}), g_ovLog);
  EXPECT_EQ(nullptr, shown());

  // Shown again after three seconds: the time restarts.
  g_ovLog.clear();
  UI_showOverlay("help", ovResultA, 0);
  PF_clockAdvance(3000);
  UI_showOverlay("help", ovResultA, 0);
  PF_clockAdvance(3001);
  frame();
  EXPECT_TRUE(g_ovLog.empty());
  PF_clockAdvance(1000);
  frame();
  EXPECT_EQ(1u, g_ovLog.size());

  // Expired: reports at the next update, in the same millisecond.
  g_ovLog.clear();
  UI_showOverlay("help", ovResultA, 0);
  frame();
  UI_expireOverlay();
  frame();
  EXPECT_EQ((std::vector<std::string>{"A 1 unlocked over HELP"}), g_ovLog);
}

TEST_F(UiOverlays, MenuOverlaysAnswerTheirCurrentItem) {
  overlay("second", UI_OVERLAY_MENU_SECOND);
  overlay("first", UI_OVERLAY_MENU_FIRST);
  struct Case {
    const char* name;
    std::vector<uint32_t> pads;  // one frame each
    int32_t result;
  };
  const Case cases[] = {
      {"second", {kOvConfirm}, 2},
      {"second", {kOvLeft, kOvConfirm}, 1},
      {"second", {kOvRight, kOvConfirm}, 1},  // wraps
      {"first", {kOvConfirm}, 1},
      {"first", {kOvRight, kOvConfirm}, 2},
  };
  for (const Case& c : cases) {
    g_ovLog.clear();
    UI_showOverlay(c.name, ovResultA, 1);
    frame();  // the menu highlights its starting item
    for (uint32_t pad : c.pads) frame(pad);
    ASSERT_EQ(1u, g_ovLog.size()) << c.name;
    EXPECT_EQ(c.result, std::stoi(g_ovLog[0].substr(2))) << c.name << " after " << c.pads.size() << " frames";
  }
}

// A question shown again highlights its current item as at its first
// showing: the pulse starts afresh, not where the one begun at the earlier
// showing has reached since.
TEST_F(UiOverlays, AMenuShownAgainPulsesItsCurrentItemAfresh) {
  UiScreen* question = overlay("question", UI_OVERLAY_MENU_SECOND);
  ASSERT_NE(nullptr, question);
  UiObject* no = UI_findObject(UI_objectId("0002"), question);
  ASSERT_NE(nullptr, no);
  UI_setObjectColour(no, 1, 1, 1, 1, UI_STATE_NORMAL, UI_CORNERS_ALL);  // the menu's highlight is blue
  // The shown colour of the current item 300 ms after the showing's first pass.
  const auto shownAfterShowing = [&] {
    UI_showOverlay("question", ovResultA, 1);
    frame();
    PF_clockAdvance(300);
    HX_interpUpdate();
    const float* c = no->colours[UI_COLOURS_SHOWN][0];
    return std::vector<float>{c[0], c[1], c[2], c[3]};
  };
  const std::vector<float> first = shownAfterShowing();
  EXPECT_EQ(UI_STATE_HIGHLIGHTED, no->state);
  EXPECT_GT(first[0], 0.1f);  // on its way from blue to white
  EXPECT_LT(first[0], 0.9f);
  UI_showOverlay(nullptr, nullptr, 0);
  frame();
  for (uint32_t ms : {450u, 100u, 1700u}) {  // closed for a while: half a pulse, a tenth, more than one
    SCOPED_TRACE(ms);
    PF_clockAdvance(ms);
    HX_interpUpdate();
    const std::vector<float> again = shownAfterShowing();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(first[k], again[k], 1e-4f) << k;
    UI_showOverlay(nullptr, nullptr, 0);
    frame();
  }
}

TEST_F(UiOverlays, ConfirmAndCancelByKind) {
  overlay("continue", UI_OVERLAY_CONFIRM_CANCEL);
  overlay("ok", UI_OVERLAY_CONFIRM);
  overlay("single", UI_OVERLAY_SINGLE);
  struct Case {
    const char* name;
    uint32_t pad;
    int32_t scan;  // a key pressed besides, 0 for none
    int32_t result;  // 0: no answer
  };
  const Case cases[] = {
      {"continue", 256, 0, 2}, {"continue", 32, 0, 2}, {"continue", 0, kOvScanEscape, 2},
      {"continue", 512, 0, 1}, {"continue", 16, 0, 1}, {"continue", 48, 0, 0},
      {"ok", 512, 0, 1},       {"ok", 256, 0, 0},      {"single", 16, 0, 1},
      {"single", 512, 0, 0},   {"single", 48, 0, 0},
  };
  for (const Case& c : cases) {
    g_ovLog.clear();
    UI_showOverlay(c.name, ovResultA, 1);
    if (c.scan) {
      PF_headlessKey(c.scan, 1);
      INPUT_update();
    }
    frame(c.pad);
    if (c.scan) {
      PF_headlessKey(c.scan, 0);
      INPUT_update();
    }
    SCOPED_TRACE(std::string(c.name) + " pad " + std::to_string(c.pad));
    if (c.result) {
      ASSERT_EQ(1u, g_ovLog.size());
      EXPECT_EQ(c.result, std::stoi(g_ovLog[0].substr(2)));
      EXPECT_EQ(nullptr, shown());
    } else {
      EXPECT_TRUE(g_ovLog.empty());
      EXPECT_NE(nullptr, shown());
    }
    UI_showOverlay(nullptr, nullptr, 0);
  }
}

TEST_F(UiOverlays, TheLockKeepsTheLatestRequest) {
  overlay("a", UI_OVERLAY_CONFIRM);
  UiScreen* b = overlay("b", UI_OVERLAY_CONFIRM);
  UiScreen* c = overlay("c", UI_OVERLAY_CONFIRM);
  UI_showOverlay("c", nullptr, 0);
  UI_lockOverlays();
  UI_showOverlay("a", ovResultA, 1);
  UI_showOverlay("b", ovResultB, 1);
  EXPECT_EQ(c, shown());
  UI_closeOverlay();
  EXPECT_EQ(1, UI_dismissOverlay());
  EXPECT_EQ(c, shown()) << "close and dismiss do nothing while locked";
  UI_unlockOverlays();
  UI_closeOverlay();
  EXPECT_EQ(b, shown());
  EXPECT_EQ(1, ui_overlaySlots()->modal);
  frame(kOvConfirm);
  EXPECT_EQ((std::vector<std::string>{"B 1 unlocked over B"}), g_ovLog);

  // An unknown name while locked drops the request.
  UI_lockOverlays();
  UI_showOverlay("a", ovResultA, 1);
  UI_showOverlay("none", nullptr, 0);
  UI_unlockOverlays();
  EXPECT_EQ(0, UI_dismissOverlay());
  EXPECT_EQ(nullptr, shown());
}

TEST_F(UiOverlays, TheResultFunctionRunsBeforeTheUnlockAndTheClose) {
  UiScreen* a = overlay("a", UI_OVERLAY_CONFIRM);
  UiScreen* next = overlay("next", UI_OVERLAY_CONFIRM);
  UI_showOverlay("a", ovResultA, 1);
  UI_lockOverlays();
  frame(kOvConfirm);
  EXPECT_EQ((std::vector<std::string>{"A 1 locked over A"}), g_ovLog);
  EXPECT_EQ(0, ui_overlaySlots()->locked);
  EXPECT_EQ(nullptr, shown());

  // Unlocked: the overlay the function shows is remembered by the close that
  // follows and comes back with the next close.
  g_ovThen = [] { UI_showOverlay("next", ovResultB, 1); };
  UI_showOverlay("a", ovResultA, 1);
  frame(kOvConfirm);
  EXPECT_EQ(nullptr, shown());
  EXPECT_EQ(next->overlay, ui_overlaySlots()->returnTo);
  UI_closeOverlay();
  EXPECT_EQ(next, shown());

  // Locked: its request is dropped by that close.
  UI_showOverlay(nullptr, nullptr, 0);
  UI_showOverlay("a", ovResultA, 1);
  UI_lockOverlays();
  frame(kOvConfirm);
  EXPECT_EQ(nullptr, shown());
  EXPECT_EQ(nullptr, ui_overlaySlots()->pending);
  UI_closeOverlay();
  EXPECT_EQ(a, shown());
}

TEST_F(UiOverlays, ASingleButtonOverlayReturnsByItsFlag) {
  UiScreen* a = overlay("a", UI_OVERLAY_CONFIRM);
  overlay("back", UI_OVERLAY_SINGLE, 3, 1);
  overlay("close", UI_OVERLAY_SINGLE, 3, 0);
  UI_showOverlay("a", ovResultA, 1);
  UI_showOverlay("back", ovResultB, 1);
  frame(kOvSingle);
  EXPECT_EQ(a, shown());
  frame(kOvConfirm);
  EXPECT_EQ((std::vector<std::string>{"B 1 unlocked over BACK", "A 1 unlocked over A"}), g_ovLog);

  g_ovLog.clear();
  UI_showOverlay("a", ovResultA, 1);
  UI_showOverlay("close", ovResultB, 1);
  frame(kOvSingle);
  EXPECT_EQ(nullptr, shown());
  EXPECT_EQ((std::vector<std::string>{"B 1 unlocked over CLOSE"}), g_ovLog);
}

TEST_F(UiOverlays, AModalOverlayTakesTheListInput) {
  UiScreen* game = screen("game");
  UiObject* items[2] = {make("it01"), make("it02")};
  for (UiObject* it : items) UI_showObject(it);
  UiObject* list = UI_createObject(UI_objectId("list"));
  ASSERT_NE(nullptr, UI_createList(list, nullptr, items, 2, 1));
  UI_addObject(game, list, 0);
  UI_setObjectState(list, UI_STATE_HIGHLIGHTED);
  UI_gotoScreen("game");
  UiScreen* quit = overlay("quit", UI_OVERLAY_MENU_SECOND);
  frame();
  UI_showOverlay("quit", ovResultA, 1);
  frame(kOvLeft);
  EXPECT_EQ(0, UI_getListValue(list)) << "the screen's list ignores the pad";
  EXPECT_EQ(0, UI_getListValue(menuOf(quit))) << "the overlay's menu moves";
  UI_showOverlay(nullptr, nullptr, 0);
  frame(kOvRight);
  EXPECT_EQ(1, UI_getListValue(list));
}

TEST_F(UiOverlays, MissingItemsAndNamesRegisteredTwice) {
  UiOverlayDesc half{nullptr, UI_OVERLAY_MENU_SECOND, 0, 0, 0, nullptr};
  const std::string file = layout("half.slf", true, false);
  half.layout = file.c_str();
  UiScreen* s = UI_registerOverlay("half", &half);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(nullptr, menuOf(s));
  EXPECT_EQ(0, half.itemCount);
  UI_showOverlay("half", ovResultA, 1);
  frame(kOvConfirm);
  EXPECT_EQ((std::vector<std::string>{"A 1 unlocked over HALF"}), g_ovLog);

  UiOverlayDesc other{file.c_str(), UI_OVERLAY_CONFIRM, 0, 0, 0, nullptr};
  EXPECT_EQ(s, UI_registerOverlay("HALF", &other));
  int32_t objects = 0;
  for (UiObject* o = s->objects; o; o = o->next) ++objects;
  EXPECT_EQ(2, objects) << "the layout is loaded once";
}

TEST_F(UiOverlays, TheGamesOverlaysRegisterAndAreFoundInAnyCase) {
  struct Row {
    const char* name;
    const char* layout;
    int32_t kind, seconds, returnFlag;
  };
  static const Row rows[] = {
      {"controlBoot", "messageControl.slf", 6, 3, 1},
      {"control1", "messageControl.slf", 6, 3, 0},
      {"control2", "messageControl.slf", 0, 3, 0},
      {"control3", "messageControl.slf", 0, 3, 0},
      {"bio", "messageBio.slf", 0, 2, 0},
      {"returnDeroriz", "returnPC.slf", 4, 3, 0},
      {"quit", "quitPC.slf", 4, 3, 0},
      {"quitWindows", "quitWin.slf", 4, 3, 0},
      {"helpJump", "helpoverlayJumpPC.slf", 1, 4, 0},
      {"chal", "helpoverlayPCChal.slf", 1, 4, 0},
      {"magic", "helpoverlayPCmagic.slf", 1, 4, 0},
      {"helpSlide", "helpoverlayPC.slf", 1, 4, 0},
      {"helpLever", "helpoverlayPC.slf", 1, 4, 0},
      {"helpExecution", "helpoverlayPC.slf", 1, 4, 0},
      {"helpCycleWeapons", "helpoverlayPC.slf", 1, 4, 0},
      {"helpRollEvade", "helpoverlayLongPC.slf", 1, 4, 0},
      {"helpAttack", "helpoverlay2PC.slf", 1, 4, 0},
      {"helpLock", "helpoverlay3.slf", 1, 4, 0},
      {"helpHold", "helpoverlay3.slf", 1, 4, 0},
      {"ok", "messagePCok.slf", 2, 0, 0},
      {"saveiconok", "messageXBoxOkSuccess.slf", 2, 0, 0},
      {"bool", "messagePCokcancel.slf", 4, 0, 0},
      {"continue", "messageXBOXcontinue.slf", 5, 0, 0},
      {"noinput", "message.slf", 0, 0, 0},
      {"firstsave", "message.slf", 0, 0, 0},
      {"autosave_overlay", "autosave.slf", 0, 0, 0},
      {"checkpoint", "autosave.slf", 0, 0, 0},
  };
  ASSERT_EQ(27u, sizeof rows / sizeof rows[0]);
  std::vector<UiScreen*> screens;
  for (const Row& r : rows) {
    files_.push_back(layout(r.layout, true, true));
    descs_.push_back(UiOverlayDesc{files_.back().c_str(), r.kind, r.seconds, r.returnFlag, 0, nullptr});
    screens.push_back(UI_registerOverlay(r.name, &descs_.back()));
    ASSERT_NE(nullptr, screens.back()) << r.name;
  }
  for (size_t i = 0; i < screens.size(); ++i) {
    std::string upper = rows[i].name, lower = rows[i].name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(screens[i], UI_findOverlay(upper.c_str())) << rows[i].name;
    EXPECT_EQ(screens[i], UI_findOverlay(lower.c_str())) << rows[i].name;
    const bool menu = rows[i].kind == 3 || rows[i].kind == 4;
    EXPECT_EQ(menu ? 2 : 0, descs_[i].itemCount) << rows[i].name;
    EXPECT_EQ(menu, menuOf(screens[i]) != nullptr) << rows[i].name;
  }
  EXPECT_EQ(nullptr, UI_findOverlay("nothing"));
  EXPECT_EQ(nullptr, UI_findOverlay(nullptr));
}

TEST_F(UiOverlays, TheGameSlotsReachTheOverlays) {
  UiScreen* help = overlay("helpJump", UI_OVERLAY_TIMED, 4);
  GAME_clearHooks();
  UI_installGameHooks();
  g_gameHooks.ui.UI_showOverlay("HELPJUMP", reinterpret_cast<void*>(ovResultA), 1);
  EXPECT_EQ(help, shown());
  EXPECT_EQ(1, ui_overlaySlots()->modal);
  UI_lockOverlays();
  g_gameHooks.ui.UI_unlockOverlays();
  EXPECT_EQ(0, ui_overlaySlots()->locked);
  g_gameHooks.ui.UI_expireOverlay();
  frame();
  EXPECT_EQ((std::vector<std::string>{"A 1 unlocked over HELPJUMP"}), g_ovLog);
  GAME_clearHooks();
}

// A screen that asks its question on confirm: the press that opened the
// question is not its answer as well.
TEST_F(UiOverlays, AnOverlayShownByAScreenTakesNoAnswerInThatFrame) {
  overlay("question", UI_OVERLAY_MENU_SECOND);
  UiScreen* asking = screen("ASKING");
  uitest::onUpdate()["ASKING"] = [](UiScreen*) {
    if (!shown() && UI_menuInput(0)) UI_showOverlay("question", ovResultA, 1);
  };
  UI_gotoScreen("ASKING");
  frame();
  ASSERT_EQ(UI_getCurrentScreen(), asking);
  frame(kOvConfirm);
  EXPECT_TRUE(g_ovLog.empty());
  EXPECT_EQ(shown(), UI_findOverlay("question"));
  frame(kOvLeft);
  frame(kOvConfirm);
  ASSERT_EQ(1u, g_ovLog.size());
  EXPECT_EQ(1, std::stoi(g_ovLog[0].substr(2)));
}

}  // namespace EMBER_TEST_FILE
