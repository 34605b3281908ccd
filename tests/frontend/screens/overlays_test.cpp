// The game's overlays on the interface system, over layouts written into the
// test folder as "$(UI)": every overlay registered with its kind, seconds and
// return flag, the registration texts set as the strings themselves, the
// empty "OVERLAY" screen, the interface particle engine, and a help panel's
// four seconds on the manual clock.
#include "frontend/screens/overlays.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/save/saveflow.h"
#include "game/main/gamestate.h"
#include "platform/clock.h"
#include "slf_writer.h"
#include "screens_fixture.h"
#include "tdb_writer.h"
#include "ui/layout/overlay.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"

namespace EMBER_TEST_FILE {

namespace {

class GameOverlays : public ScreensUp {};

TEST_F(GameOverlays, EveryOverlayIsRegisteredWithItsKindSecondsAndReturnFlag) {
  int engine = 0;
  IV_mainState.uiParticleEngine = &engine;
  SCREEN_registerBootOverlays();
  EXPECT_EQ(ui_effectEngine(), static_cast<void*>(&engine));
  SCREEN_registerOverlay();
  EXPECT_NE(UI_findScreen("OVERLAY"), nullptr);
  SCREEN_registerOverlays();
  struct Row {
    const char* name;
    const char* layout;
    int32_t kind, seconds, returnFlag;
  } const rows[] = {
      {"controlBoot", "messageControl.slf", 6, 3, 1},
      {"bio", "messageBio.slf", 0, 2, 0},
      {"returnDeroriz", "returnPC.slf", 4, 3, 0},
      {"quit", "quitPC.slf", 4, 3, 0},
      {"quitWindows", "quitWin.slf", 4, 3, 0},
      {"helpJump", "helpoverlayJumpPC.slf", 1, 4, 0},
      {"chal", "helpoverlayPCChal.slf", 1, 4, 0},
      {"magic", "helpoverlayPCmagic.slf", 1, 4, 0},
      {"control1", "messageControl.slf", 6, 3, 0},
      {"control2", "messageControl.slf", 0, 3, 0},
      {"control3", "messageControl.slf", 0, 3, 0},
      {"helpSlide", "helpoverlayPC.slf", 1, 4, 0},
      {"helpLever", "helpoverlayPC.slf", 1, 4, 0},
      {"helpExecution", "helpoverlayPC.slf", 1, 4, 0},
      {"helpRollEvade", "helpoverlayLongPC.slf", 1, 4, 0},
      {"helpCycleWeapons", "helpoverlayPC.slf", 1, 4, 0},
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
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_NE(UI_findOverlay(r.name), nullptr);
    const UiOverlayDesc* d = SCREEN_overlayDesc(r.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->layout), std::string("$(UI)/newui/layouts/") + r.layout);
    EXPECT_EQ(d->kind, r.kind);
    EXPECT_EQ(d->seconds, r.seconds);
    EXPECT_EQ(d->returnFlag, r.returnFlag);
  }
  // "cardselect" is only named by the save flow.
  EXPECT_EQ(UI_findOverlay("cardselect"), nullptr);
  EXPECT_EQ(SCREEN_overlayDesc("hudmessage"), nullptr);
}

TEST_F(GameOverlays, RegistrationTextsAreTheStringsThemselvesNeverFormats) {
  const std::vector<TdbEntry> strings = {{1, u"layout"}, {11, u"%s%s%n"}, {139, u"slide %d"}, {740, u"pad"}};
  writeFile("strings.tdb", TDB_write(strings));
  ASSERT_NE(LANG_loadDatabase(path("strings.tdb").c_str(), 1), nullptr);
  textLayout("helpoverlay3.slf", {"ACTI", "TEXT"});
  textLayout("helpoverlayPC.slf", {"TEXT"});
  textLayout("messageControl.slf", {"TEXT"});
  SCREEN_registerOverlays();
  EXPECT_EQ(textOf("helpHold", "ACTI"), "%s%s%n");
  EXPECT_EQ(textOf("helpLock", "ACTI"), "layout");  // no text of its own
  EXPECT_EQ(textOf("helpSlide", "TEXT"), "slide %d");
  EXPECT_EQ(textOf("control3", "TEXT"), "pad");
  EXPECT_EQ(textOf("control2", "TEXT"), "layout");
}

TEST_F(GameOverlays, AHelpPanelIsShownForFourSeconds) {
  textLayout("helpoverlay3.slf", {"TEXT"});
  SCREEN_registerOverlays();
  UI_showOverlay("helpLock", nullptr, 0);
  pass();
  ASSERT_NE(ui_overlaySlots()->shown, nullptr);
  EXPECT_STREQ(ui_overlaySlots()->shown->name, "HELPLOCK");
  PF_clockAdvance(3900);
  pass();
  EXPECT_NE(ui_overlaySlots()->shown, nullptr);
  PF_clockAdvance(200);
  pass();
  pass();
  EXPECT_EQ(ui_overlaySlots()->shown, nullptr);
}

// The demo tree's layouts of the overlays, the save flow's notices and the
// button bars hold every object the game looks up in them: the question,
// the two answers of a menu, the texts set at registration, the bars'
// buttons.
TEST_F(GameOverlays, TheDemoLayoutsHoldTheObjectsTheGameLooksUp) {
  struct Case {
    const char* file;
    std::vector<const char*> ids;
  } const cases[] = {
      {"quitPC.slf", {"TEXT", "0001", "0002"}},
      {"returnPC.slf", {"TEXT", "0001", "0002"}},
      {"quitWin.slf", {"TEXT", "0001", "0002"}},
      {"messagePCokcancel.slf", {"TEXT", "0001", "0002"}},
      {"messageXBOXcontinue.slf", {"TEXT", "0001", "0002"}},
      {"messagePCok.slf", {"TEXT", "0001"}},
      {"messageXBoxOkSuccess.slf", {"TEXT", "0001"}},
      {"messageControl.slf", {"TEXT", "0001"}},
      {"messageBio.slf", {"TEXT", "0002"}},
      {"message.slf", {"TEXT"}},
      {"autosave.slf", {"TEXT"}},
      {"helpoverlayPC.slf", {"TEXT"}},
      {"helpoverlayJumpPC.slf", {"TEXT"}},
      {"helpoverlayPCChal.slf", {"TEXT"}},
      {"helpoverlayPCmagic.slf", {"TEXT"}},
      {"helpoverlayLongPC.slf", {"TEXT"}},
      {"helpoverlay2PC.slf", {"TEXT"}},
      {"helpoverlay3.slf", {"TEXT", "ACTI"}},
      {"pcBitsOK.slf", {"OKOK"}},
      {"pcBitsOKCANCEL.slf", {"OKOK", "CANC"}},
      {"pcBitsLoadSave.slf", {"OKOK", "CANC", "BUTX"}},
      {"pausePC_GERMAN.slf", {"RESU", "OPTS", "CONT", "RES1", "QUIT", "QWIN", "BUTX", "BUTT"}},
  };
  for (const Case& c : cases) expectDemoLayoutHolds(c.file, c.ids);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
