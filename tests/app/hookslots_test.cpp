// The records through which the lower areas call upward, walked in the whole
// program once its real start has reached the title (in-process, headless,
// on the demo tree, on the manual clock): the game's records of the
// enemies, level, effects, interface and front end, the enemy core's steps,
// the shell's start-up hooks, the script clock's hooks, the breakables'
// effect calls, the magic's services, the renderer's animation and camera
// hooks, the scripted events' world and interface hooks, the combat
// collision's hooks and the callbacks of the location layer's and the save
// system's configurations. Every slot then holds a
// body of the area that owns it, except the few listed below, which keep
// the do-nothing answer on purpose. Each record is walked through the list
// of slots it is declared from, so a slot that an installer forgets fails
// here by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "enemies/core/steps.h"
#include "frontend/screens/title.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/player/magic.h"
#include "level/entities/breakables.h"
#include "game/main/gamestate.h"
#include "game/mainroad/whole_run.h"
#include "render/core/hooks.h"
#include "script/lib/clocklib.h"
#include "script/se/hooks.h"
#include "shell/sys/startup.h"
#include "ui/core/uisystem.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace EMBER_TEST_FILE {

namespace {
namespace hookslots {

// The slots that stay at the do-nothing answer in the started game on
// purpose, each with why that is the game's answer.
const std::map<std::string, std::string> kNeutralOnPurpose = {
    {"ecoll-world.findGlobal", "the default is the entity layer's own lookup of a global entity"},
    {"sys.singleInstance",
     "the run in a test process takes no single-instance guard; the program's own record, walked as \"start.\", "
     "fills it"},
    {"be.step1Activate",
     "a world step has nothing of the game to set up when its table is activated: its levels and segments do"},
    {"ecoll.reanimate",
     "the game frames no player (nothing sets GAMEFLAG_FRAMED), so the framing test never pulls one back into view"},
};

using Names = std::vector<std::string>;

// Names the slots of `rec` that are empty or hold the neutral answer.
template <typename Rec>
struct Unfilled {
  const std::string& prefix;
  Names* out;
  void operator()(const char* name, bool unfilled) const {
    if (unfilled) out->push_back(prefix + name);
  }
};
#define NEUTRAL_IN(Rec, LIST)                                                \
  void neutralIn(const Rec& rec, const std::string& prefix, Names* out) {    \
    const Unfilled<Rec> each{prefix, out};                                   \
    LIST(HOOK_SLOT_VISIT_NEUTRAL, rec, each)                                 \
  }
// Names the slots of `rec` that are empty or hold the answer of `defaults`.
#define DEFAULT_IN(Rec, LIST)                                                                       \
  void defaultIn(const Rec& rec, const Rec& defaults, const std::string& prefix, Names* out) {      \
    const Unfilled<Rec> each{prefix, out};                                                          \
    LIST(HOOK_SLOT_VISIT_SAME, rec, defaults, each)                                                 \
  }

// The game's records, the enemy steps and the records whose empty slots do
// nothing: a slot still doing nothing is one no area filled.
NEUTRAL_IN(GameEnemyHooks, GAME_ENEMY_SLOTS)
NEUTRAL_IN(GameLevelHooks, GAME_LEVEL_SLOTS)
NEUTRAL_IN(GameFxHooks, GAME_FX_SLOTS)
NEUTRAL_IN(GameUiHooks, GAME_UI_SLOTS)
NEUTRAL_IN(GameFrontHooks, GAME_FRONT_SLOTS)
NEUTRAL_IN(EnemySteps, ENEMY_STEP_SLOTS)
NEUTRAL_IN(SysGameHooks, SYS_GAME_SLOTS)
NEUTRAL_IN(ScriptClockHooks, SCRIPT_CLOCK_SLOTS)
NEUTRAL_IN(SaveConfig, SAVE_CONFIG_SLOTS)
// The records whose owners answer for the slots left empty: every slot holds
// an answer, the owner's or the game's.
NEUTRAL_IN(BrkEffectOps, BRK_EFFECT_SLOTS)
NEUTRAL_IN(MagicServices, MAGIC_SERVICE_SLOTS)

// The default answers of the records that keep their own, as a null record
// installs them.
struct Defaults {
  HxHooks render;
  SeHooks se;
  EcollHooks ecoll;
  EcollWorldHooks ecollWorld;
  BeConfig be;
};

Defaults takeDefaults() {
  HX_setHooks(nullptr);
  SE_setHooks(nullptr);
  ECOLL_setHooks(nullptr);
  ECOLL_setWorldHooks(nullptr);
  BeConfig be = {};
  BE_fillCallbacks(&be);
  return {*HX_getHooks(), *SE_getHooks(), *ECOLL_getHooks(), *ECOLL_getWorldHooks(), be};
}

// The records that keep their own defaults: a slot still holding the
// default is one the game did not fill.
DEFAULT_IN(HxHooks, HX_HOOK_SLOTS)
DEFAULT_IN(SeHooks, SE_HOOK_SLOTS)
DEFAULT_IN(EcollHooks, ECOLL_HOOK_SLOTS)
DEFAULT_IN(EcollWorldHooks, ECOLL_WORLD_HOOK_SLOTS)
DEFAULT_IN(BeConfig, BE_CONFIG_SLOTS)

// Every slot of every record that holds the do-nothing answer now.
Names unfilledSlots(const Defaults& d) {
  Names out;
  neutralIn(g_gameHooks.enemies, "enemies.", &out);
  neutralIn(g_gameHooks.level, "level.", &out);
  neutralIn(g_gameHooks.fx, "fx.", &out);
  neutralIn(g_gameHooks.ui, "ui.", &out);
  neutralIn(g_gameHooks.front, "front.", &out);
  neutralIn(g_enemySteps, "step.", &out);
  neutralIn(*SYS_getGameHooks(), "sys.", &out);
  neutralIn(APP_gameStartHooks(), "start.", &out);
  neutralIn(*SCRIPT_clockHooks(), "clock.", &out);
  neutralIn(*BRK_effectOps(), "brk.", &out);
  neutralIn(*MAGIC_services(), "magic.", &out);
  neutralIn(*SAVE_getConfig(), "save.", &out);
  defaultIn(*HX_getHooks(), d.render, "render.", &out);
  defaultIn(*SE_getHooks(), d.se, "se.", &out);
  defaultIn(*ECOLL_getHooks(), d.ecoll, "ecoll.", &out);
  defaultIn(*ECOLL_getWorldHooks(), d.ecollWorld, "ecoll-world.", &out);
  defaultIn(*BE_getConfig(), d.be, "be.", &out);
  return out;
}

const uint32_t kFrameMs = 33;
const int32_t kFrameLimit = 2000;  // a run that does not reach the title ends here, and fails

struct WalkRun {
  Defaults defaults = {};
  int32_t frames = 0;
  bool walked = false;
  Names unfilled;
};
WalkRun g_walk;

int onWalkFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  WalkRun& r = g_walk;
  if (++r.frames >= kFrameLimit) IV_stopRunning();
  const UiScreen* screen = UI_getCurrentScreen();
  if (r.walked || !screen || std::string(screen->name) != "TITLE") return 0;
  r.unfilled = unfilledSlots(r.defaults);
  r.walked = true;
  SCREEN_titleQuitResult(1);  // the quit question answered with its first item
  return 0;
}

void startAndWalk() {
  g_walk = WalkRun();
  g_walk.defaults = takeDefaults();
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onWalkFrame, IV_gameMain, kFrameMs * 1000), 0);
  std::string failures;
  if (WinMain(nullptr, nullptr, "ember --headless", 1) != 0) failures += "the run ended with a failure\n";
  if (!g_walk.walked) failures += "the title was not reached\n";
  std::string unfilled;
  for (const std::string& name : g_walk.unfilled)
    if (!kNeutralOnPurpose.count(name)) unfilled += "  " + name + "\n";
  if (!unfilled.empty()) failures += "slots left at the do-nothing answer:\n" + unfilled;
  // A slot listed as neutral on purpose that the game now fills goes from
  // the list.
  for (const auto& [name, why] : kNeutralOnPurpose) {
    bool neutral = false;
    for (const std::string& n : g_walk.unfilled) neutral = neutral || n == name;
    if (!neutral) failures += "filled, but listed as neutral on purpose: " + name + "\n";
  }
  if (failures.empty()) std::fputs("every slot walked\n", stderr);
  wholerun::endRun(failures);
}

class InstalledHooks : public WholeRun {};

TEST_F(InstalledHooks, AfterTheRealStartEverySlotCalledUpwardHasItsAreasBody) {
  EXPECT_EXIT(startAndWalk(), testing::ExitedWithCode(0), "every slot walked");
}

}  // namespace hookslots
}  // namespace

#undef NEUTRAL_IN
#undef DEFAULT_IN

}  // namespace EMBER_TEST_FILE
