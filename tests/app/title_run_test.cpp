// The start-up screens and the title in the whole program: in-process,
// headless, on the demo tree with a settings file that offers two
// languages, on the manual clock moved a thirtieth of a second per frame.
// One confirm on the language selection; the run goes through the logo,
// the legal notice and the pre-loading picture to the title by frame 900,
// whose quit answer then ends the game in order with status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "frontend/screens/title.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "game/mainroad/whole_run.h"
#include "platform/clock.h"
#include "platform/headless/input.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/objects/effectobj.h"

namespace EMBER_TEST_FILE {

namespace {

const int32_t kTitleBy = 900;  // frames
const uint32_t kFrameMs = 33;
const int kScanEnter = 28;

struct TitleRun {
  int32_t frames = 0;
  std::vector<std::string> screens;  // each screen shown, in order
  int32_t confirmAt = 0;             // the frame of the confirm
  int32_t titleAt = 0;
  bool titleEffects = false;  // the title's leaves have their particle system
  bool ended = false;
  std::string poolDifferences;
};
TitleRun g_titleRun;

void titleGameMain() {
  const auto start = pooltest::snapshot();
  IV_gameMain();
  g_titleRun.ended = true;
  g_titleRun.poolDifferences = wholerun::poolChanges(start, pooltest::snapshot());
}

int onTitleRunFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  TitleRun& r = g_titleRun;
  ++r.frames;
  if (r.confirmAt && r.frames == r.confirmAt + 2) PF_headlessKey(kScanEnter, 0);
  const UiScreen* screen = UI_getCurrentScreen();
  const std::string name = screen ? screen->name : "";
  if (name.empty() || (!r.screens.empty() && r.screens.back() == name)) return 0;
  r.screens.push_back(name);
  if (name == "LANGSELECT" && !r.confirmAt) {
    r.confirmAt = r.frames;
    PF_headlessKey(kScanEnter, 1);
  } else if (name == "TITLE" && !r.titleAt) {
    r.titleAt = r.frames;
    const UiObject* leaves = UI_findObject(UI_objectId("LEAV"), UI_getRootScreen());
    r.titleEffects = leaves && static_cast<const UiEffectData*>(leaves->data)->id != 0;
    SCREEN_titleQuitResult(1);  // the quit question answered with its first item
  }
  return 0;
}

void runToTitle() {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onTitleRunFrame, titleGameMain, kFrameMs * 1000), 0);

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  const TitleRun& r = g_titleRun;
  std::string shown;
  for (const std::string& s : r.screens) shown += s + " ";
  check(r.screens == std::vector<std::string>{"LANGSELECT", "LOGO", "LEGAL", "PRELOADING", "TITLE"},
        "screens: " + shown);
  check(r.confirmAt > 0, "no language selection");
  check(r.titleAt > 0 && r.titleAt <= kTitleBy, "the title at frame " + std::to_string(r.titleAt));
  check(r.titleEffects, "the title's leaves without their particle system");
  check(r.ended, "the game main did not end");
  check(r.poolDifferences.empty(), "pools: " + r.poolDifferences);
  std::fputs(failures.empty() ? "title run checked\n" : failures.c_str(), stderr);
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  std::exit(failures.empty() ? 0 : 3);
}

class TitleRunTest : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_titleRun = TitleRun();
    std::ofstream(dir_ + "/settings.ini") << "[options]\nlanguagemask = uk, germany\n";
  }
};

TEST_F(TitleRunTest, TheStartUpScreensReachTheTitleWhoseQuitEndsTheGame) {
  EXPECT_EXIT(runToTitle(), testing::ExitedWithCode(0), "title run checked");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
