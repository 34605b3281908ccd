// The records through which the lower areas call upward, walked in the whole
// program once its real start has reached the title (in-process, headless,
// on the demo tree, on the manual clock): the game's records of the
// enemies, level, effects, interface and front end, the enemy core's steps,
// the shell's start-up hooks, the script clock's hooks, the renderer's
// animation and camera hooks, the scripted events' world and interface
// hooks, the combat collision's hooks, the callbacks of the location layer's
// and the save system's configurations and the save flow's hooks into the
// later screens. Every slot then holds a body of the area that owns it,
// except the few listed below, which keep the do-nothing answer on purpose.
// The records whose owners hold the game's answers themselves (the
// breakables' effect calls, the magic's services, the emitters' effect
// calls, the options' module calls, the front end's utilities, start-up,
// briefing, level select and in-game audio calls) are read as the start
// left them, not through a fill, and each slot must hold its owner's answer:
// a record the start did not install, or one holding other bodies, fails.
// (The save flow's calls are put in when the flow is first cleared, after
// the title: they are walked given empty only.) Each record is walked
// through the list of slots it is declared from, so a slot that an
// installer forgets fails here by name.
//
// The same records given with empty slots: each slot holds its owner's
// answer, or the neutral one where the owner has none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "enemies/core/steps.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/chalinfo.h"
#include "frontend/screens/ingame.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/startup.h"
#include "frontend/screens/title.h"
#include "frontend/util/util.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/player/magic.h"
#include "level/entities/breakables.h"
#include "level/entities/kinds.h"
#include "game/main/gamestate.h"
#include "game/main/options.h"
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

std::string slotName(const std::string& prefix, const char* name, int32_t index) {
  return prefix + name + (index >= 0 ? "[" + std::to_string(index) + "]" : "");
}

// Names the slots of `rec` that are empty or hold the neutral answer.
template <typename Rec>
void neutralIn(const Rec& rec, const std::string& prefix, Names* out) {
  HOOK_visit(rec, [&](const char* name, int32_t index, auto slot) {
    if (HOOK_isNeutral(slot)) out->push_back(slotName(prefix, name, index));
  });
}
// Names the slots of `rec` that are empty or hold the answer of `defaults`.
template <typename Rec>
void defaultIn(const Rec& rec, const Rec& defaults, const std::string& prefix, Names* out) {
  HOOK_visitWith(rec, defaults, [&](const char* name, int32_t index, auto slot, auto fallback) {
    if (!slot || slot == fallback) out->push_back(slotName(prefix, name, index));
  });
}
// Names the slots of `rec` that do not hold the answer of `answers`, or
// where that is empty or neutral.
template <typename Rec>
void otherThanIn(const Rec& rec, const Rec& answers, const std::string& prefix, Names* out) {
  HOOK_visitWith(rec, answers, [&](const char* name, int32_t index, auto slot, auto answer) {
    if (HOOK_isNeutral(answer) || slot != answer) out->push_back(slotName(prefix, name, index));
  });
}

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

// The records whose owners hold the game's answers, and the setters that
// install them (null: the owner's answers).
struct Owned {
  BrkEffectOps brk;
  MagicServices magic;
  EmitterFx emitter;
  GameOptionModules options;
  UtilOps util;
  StartupOps startup;
  ChalInfoOps chalInfo;
  LevelSelectSaveOps levelSelect;
  IngameAudioOps ingameAudio;
};

Owned ownedNow() {
  return {*BRK_effectOps(),     *MAGIC_services(),    *EMITTER_fx(),
          *IV_getOptionModules(), util_ops(),         *SCREEN_startupOps(),
          *SCREEN_chalInfoOps(), *SCREEN_levelSelectSaveOps(), screen_audio()};
}

void installOwned(const Owned* o) {
  BRK_setEffectOps(o ? &o->brk : nullptr);
  MAGIC_setServices(o ? &o->magic : nullptr);
  EMITTER_setFx(o ? &o->emitter : nullptr);
  IV_setOptionModules(o ? &o->options : nullptr);
  UTIL_setOps(o ? &o->util : nullptr);
  SCREEN_setStartupOps(o ? &o->startup : nullptr);
  SCREEN_setChalInfoOps(o ? &o->chalInfo : nullptr);
  SCREEN_setLevelSelectSaveOps(o ? &o->levelSelect : nullptr);
  SCREEN_setIngameAudioOps(o ? &o->ingameAudio : nullptr);
}

// The owners' answers, taken by installing null records; the records in use
// are put back.
Owned ownersAnswers() {
  const Owned inUse = ownedNow();
  installOwned(nullptr);
  const Owned answers = ownedNow();
  installOwned(&inUse);
  return answers;
}

// Every slot of every record that holds the do-nothing answer now, or, in
// a record whose owner holds the game's answers, another.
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
  neutralIn(*SAVE_getConfig(), "save.", &out);
  neutralIn(saveui_hooks(), "saveui.", &out);
  defaultIn(*HX_getHooks(), d.render, "render.", &out);
  defaultIn(*SE_getHooks(), d.se, "se.", &out);
  defaultIn(*ECOLL_getHooks(), d.ecoll, "ecoll.", &out);
  defaultIn(*ECOLL_getWorldHooks(), d.ecollWorld, "ecoll-world.", &out);
  defaultIn(*BE_getConfig(), d.be, "be.", &out);
  const Owned now = ownedNow();
  const Owned answers = ownersAnswers();
  otherThanIn(now.brk, answers.brk, "brk.", &out);
  otherThanIn(now.magic, answers.magic, "magic.", &out);
  otherThanIn(now.emitter, answers.emitter, "emitter.", &out);
  otherThanIn(now.options, answers.options, "options.", &out);
  otherThanIn(now.util, answers.util, "util.", &out);
  otherThanIn(now.startup, answers.startup, "startup.", &out);
  otherThanIn(now.chalInfo, answers.chalInfo, "chalinfo.", &out);
  otherThanIn(now.levelSelect, answers.levelSelect, "levelselect.", &out);
  otherThanIn(now.ingameAudio, answers.ingameAudio, "ingame-audio.", &out);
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
  if (!unfilled.empty()) failures += "slots left at the do-nothing answer, or not holding their owner's answer:\n" + unfilled;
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

// Installs a record with every slot empty through `set` and names each slot
// that then holds another answer than its owner's (`ownerAnswers`), or than
// the neutral one; the owner's record is put back.
template <typename Rec, typename Set, typename Get>
Names givenEmpty(Set set, Get get, bool ownerAnswers) {
  set(nullptr);
  const Rec answers = get();
  const Rec empty = {};
  set(&empty);
  const Rec now = get();
  set(nullptr);
  Names out;
  if (ownerAnswers) {
    otherThanIn(now, answers, "", &out);
  } else {
    HOOK_visit(now, [&](const char* name, int32_t index, auto slot) {
      if (slot != HookNeutral<decltype(slot)>::call) out.push_back(slotName("", name, index));
    });
  }
  return out;
}

struct EmptyCase {
  const char* record;
  Names (*run)();
};
const EmptyCase kEmptyCases[] = {
    {"BrkEffectOps",
     [] { return givenEmpty<BrkEffectOps>(BRK_setEffectOps, [] { return *BRK_effectOps(); }, true); }},
    {"MagicServices",
     [] { return givenEmpty<MagicServices>(MAGIC_setServices, [] { return *MAGIC_services(); }, true); }},
    {"EmitterFx", [] { return givenEmpty<EmitterFx>(EMITTER_setFx, [] { return *EMITTER_fx(); }, true); }},
    {"GameOptionModules",
     [] {
       return givenEmpty<GameOptionModules>(IV_setOptionModules, [] { return *IV_getOptionModules(); }, true);
     }},
    {"StartupOps",
     [] { return givenEmpty<StartupOps>(SCREEN_setStartupOps, [] { return *SCREEN_startupOps(); }, true); }},
    {"ChalInfoOps",
     [] { return givenEmpty<ChalInfoOps>(SCREEN_setChalInfoOps, [] { return *SCREEN_chalInfoOps(); }, true); }},
    {"LevelSelectSaveOps",
     [] {
       return givenEmpty<LevelSelectSaveOps>(SCREEN_setLevelSelectSaveOps,
                                             [] { return *SCREEN_levelSelectSaveOps(); }, true);
     }},
    {"IngameAudioOps",
     [] { return givenEmpty<IngameAudioOps>(SCREEN_setIngameAudioOps, [] { return screen_audio(); }, true); }},
    {"SaveUiCalls", [] { return givenEmpty<SaveUiCalls>(SAVEUI_setCalls, [] { return saveui_calls(); }, true); }},
    // The utilities' empty slots do nothing (tests give the few they
    // watch), and the save flow has no answers of its own for the screens.
    {"UtilOps", [] { return givenEmpty<UtilOps>(UTIL_setOps, [] { return util_ops(); }, false); }},
    {"SaveUiHooks", [] { return givenEmpty<SaveUiHooks>(SAVEUI_setHooks, [] { return saveui_hooks(); }, false); }},
};

TEST(RecordsGivenWithEmptySlots, EachSlotHoldsItsOwnersAnswerOrDoesNothing) {
  for (const EmptyCase& c : kEmptyCases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(c.run(), Names{}) << "slots left empty or holding another answer";
  }
}

}  // namespace hookslots
}  // namespace

}  // namespace EMBER_TEST_FILE
