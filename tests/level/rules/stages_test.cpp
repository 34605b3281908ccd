// Challenges: authored challenge events run stage by stage against spawn
// point managers of the fixture's Swordman class, with the HUD timer, the
// info and result screens, the special camera and the arena's location
// messages recorded. The arena "activates" when the test calls the hook that
// chalGo handed over.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/player/player.h"
#include "game/player/update.h"
#include "level/helpers/cameras.h"
#include "level/rules/challenge.h"
#include "level/spawn/spawn_fixture.h"
#include "render/scene/camera.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "script/se_fixture.h"
#include "shell/msg/msg.h"
#include "world/camera/camera.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

// Runs authored challenge events against live spawn managers and checks how each stage starts, is
// decided and cleans up. The hooks and message handlers installed by the Challenges fixture write
// what the rules ask for into this record, reached through g_chalRec because captureless functions
// cannot hold the fixture. A test starts an event, then steps it with frame(), which updates the
// processes and the clock and afterwards calls any arena hook that was handed over. Results are
// read from CHAL_getWinText, CHAL_getResults and the record. Some tests skip the event and call
// single commands through call().
struct ChalRecord {
  std::vector<std::string> log;
  // Callback of the latest activation hook message, waiting for frame() to take it, clear it and
  // call it.
  BeHookCallback hook = nullptr;
  int timerShown = 0;
  // Negative until the rules first set a time, so a test can tell an untouched timer from one at
  // zero.
  float time = -1.0f;
  int passive = 0;
  void* current = nullptr;  // what UI_getCurrentScreen answers
  std::map<int32_t, std::u16string> texts;
  std::vector<std::u16string> lines;
  std::vector<std::u16string> modifiers;
  void (*special)() = nullptr;
  // Null until a test creates one; TearDown frees it.
  HX_CAMERA* camera = nullptr;
};
ChalRecord* g_chalRec = nullptr;

// Screens are the addresses of their names' first characters.
void* chalScreen(const char* name) {
  // Static, so a name gives the same address on each call. What UI_gotoScreen returned can then be
  // compared with what UI_getCurrentScreen answers. An unknown name gives null.
  static const char* kNames[] = {"CHALINFO", "chalfailed", "chalsuccess"};
  for (const char* n : kNames)
    if (std::strcmp(n, name) == 0) return const_cast<char*>(n);
  return nullptr;
}

// Cuts each UTF-16 unit down to one char, which is right for the plain ASCII texts used in these
// tests.
std::string chalText(const std::u16string& s) { return std::string(s.begin(), s.end()); }

int chalOnHook(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  // The hook is kept and not called here, so the arena becomes active at the end of the frame and
  // not in the middle of the sending command.
  g_chalRec->hook = reinterpret_cast<BeHookCallback>(args[0]);
  g_chalRec->log.push_back("hook " + std::string(static_cast<const char*>(MSG_argPtr(args, 3))));
  return 0;
}
int chalOnPush(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_chalRec->log.push_back("push " + std::string(static_cast<const char*>(MSG_argPtr(args, 2))) + " " +
                           static_cast<const char*>(MSG_argPtr(args, 3)));
  return 0;
}
int chalOnPop(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_chalRec->log.push_back("pop");
  return 0;
}
int chalOnCamera(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  std::string t = "camera " + std::string(static_cast<const char*>(MSG_argPtr(args, 0)));
  // The second argument is read for the special camera alone; the other forms are logged by their
  // first word.
  if (t == "camera special") t += " " + std::string(static_cast<const char*>(MSG_argPtr(args, 1)));
  g_chalRec->log.push_back(t);
  return 0;
}

// One table drives declaring, adding and removing, so the set-up and the tear-down cannot drift
// apart.
const struct {
  const char* name;
  MsgHandlerFn fn;
} kChalMessages[] = {{BE_HOOK_ACTIVATE, chalOnHook}, {BE_LOC_PUSH, chalOnPush}, {BE_LOC_POP, chalOnPop}, {"camera", chalOnCamera}};

class Challenges : public SpawnUp {
 protected:
  void SetUp() override {
    SpawnUp::SetUp();
    if (HasFatalFailure()) return;
    // Must come before the hooks are installed and CHAL_init runs: CHAL_init registers the spin
    // camera through a hook that writes into this record.
    g_chalRec = &rec_;
    GameFrontHooks front = g_gameHooks.front;
    front.HUD_showChalTimer = [](int32_t show) { g_chalRec->timerShown = show; };
    front.HUD_setChalTime = [](float seconds) { g_chalRec->time = seconds; };
    front.SCREEN_setChalInfoTextFn = [](void (*)()) { g_chalRec->log.push_back("textFn"); };
    front.SCREEN_chalInfoSetTitle = [](int32_t a, int32_t b) {
      g_chalRec->log.push_back("title " + std::to_string(a) + " " + std::to_string(b));
    };
    front.SCREEN_chalInfoAddLine = [](const char16_t* t) { g_chalRec->lines.push_back(t); };
    front.SCREEN_chalInfoAddModifier = [](const char16_t* t) { g_chalRec->modifiers.push_back(t); };
    front.SCREEN_chalInfoAddEnemy = [](int32_t type, int32_t look) {
      g_chalRec->log.push_back("enemy " + std::to_string(type) + " " + std::to_string(look));
    };
    front.GCAM_addSpecialCamera = [](const char* name, void (*fn)()) {
      g_chalRec->log.push_back(std::string("special ") + name);
      g_chalRec->special = fn;
    };
    front.GCAM_getRenderCamera = []() { return g_chalRec->camera; };
    GAME_setFrontHooks(&front);
    GameUiHooks ui = g_gameHooks.ui;
    ui.UI_gotoScreen = [](const char* name) -> void* {
      g_chalRec->log.push_back(std::string("screen ") + name);
      return chalScreen(name);
    };
    ui.UI_getCurrentScreen = []() { return g_chalRec->current; };
    ui.CSM_isPassiveAnimationActive = []() { return g_chalRec->passive; };
    ui.LANG_getString = [](int32_t id) -> const char16_t* {
      auto it = g_chalRec->texts.find(id);
      return it == g_chalRec->texts.end() ? nullptr : it->second.c_str();
    };
    GAME_setUiHooks(&ui);
    for (const auto& m : kChalMessages) {
      // A handler added before the message's declaration leaves a
      // placeholder without arguments: declare it with them then too.
      MsgHandle existing = MSG_find(m.name);
      // A declaration that already has parameters is left alone; redeclaring it would replace what
      // another module set up.
      if (!existing || MSG_getParamCount(existing) == 0) {
        // Four pointer parameters, because the handlers read arguments up to index 3.
        MSG_declare(m.name, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER),
                    MSG_IMMEDIATE);
        // Remembered so that TearDown undeclares just the messages that this fixture declared.
        declared_.push_back(m.name);
      }
      MSG_addHandler(m.fn, m.name, MSG_HANDLER_RAW);
    }
    for (const char* file : {"chal_all.se", "chal_count.se", "chal_alive.se", "chal_timed.se", "chal_empty.se",
                             "chal_info.se", "chal_other.se", "chal_result.se", "chal_herc.se",
                             "chal_guard.se"})
      std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/level/se/" + file, path(file),
                                 std::filesystem::copy_options::overwrite_existing);
    CHAL_init();
    player_ = spawn();
    ASSERT_NE(player_, nullptr);
    // With a maximum of 100, a health modifier's percentage equals the health points it should
    // give.
    GAME_ext(player_)->maxHealth = 100.0f;
    GAME_ext(player_)->health = 100.0f;
  }
  void TearDown() override {
    // The challenge and its processes end before the module shuts down, so no process runs a
    // challenge command afterwards. The handlers go before g_chalRec is cleared because they write
    // through it.
    CHAL_reset();
    SE_killAllProcesses();
    CHAL_shutdown();
    for (const auto& m : kChalMessages) MSG_removeHandler(m.fn, m.name);
    for (const char* name : declared_) MSG_undeclare(name);
    if (rec_.camera) HX_cameraFree(rec_.camera);
    g_chalRec = nullptr;
    SpawnUp::TearDown();
  }

  // Starts an authored challenge event; its process.
  int32_t startEvent(const char* file, std::vector<SeArg> params = {}) {
    // An event is known by its full path and loaded once; starting it again in the same test uses
    // the loaded one.
    if (SE_findEvent(path(file).c_str()) < 0) {
      EXPECT_GE(SE_loadEvent(path(file).c_str()), 0) << file;
    }
    const int32_t process = SE_runEvent(path(file).c_str(), params.data(), static_cast<int32_t>(params.size()));
    EXPECT_GE(process, 0) << file;
    return process;
  }
  // One frame: the processes, the clock and the managers; the arena
  // activates as soon as its hook is there.
  void frame() {
    SE_update();
    tick();
    if (rec_.hook) {
      // The member is cleared before the call, so each hook fires once and a new hook set during
      // the call is not wiped out.
      BeHookCallback hook = rec_.hook;
      rec_.hook = nullptr;
      hook(nullptr, nullptr);
    }
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Runs frames until the process ends (at most n); the frames run.
  int runUntilEnded(int32_t process, int n) {
    // The process is checked before each frame, so one that has already ended returns 0. A result
    // of n means that the end was not seen within the limit, which is why callers expect less than
    // n.
    for (int i = 0; i < n; ++i) {
      if (!SE_getProcess(process)) return i;
      frame();
    }
    return n;
  }
  // A manager over one point running the authored list, with the group
  // "mgroup" or none.
  EntityRec* arenaManager(const char* list, bool grouped = true) {
    EntityRec* p = point("p", 0, 0, "self:setLimit(-1)");
    EntityRec* m = nullptr;
    if (grouped) {
      make("mgroup", "Group");
      m = manager("m", {"group", "mgroup"});
    } else {
      m = manager("m");
    }
    // The point joins the manager through the script, under the global names given to point() and
    // manager().
    run("Global.m:addItem(Global.p)");
    const std::string to = path(list);
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/level/spm/" + list, to,
                               std::filesystem::copy_options::overwrite_existing);
    SPM_setScriptFile(m, to.c_str());
    (void)p;
    return m;
  }
  // The group "tgroup" with one live enemy: a stage that must destroy it
  // runs on.
  void guardGroup() {
    EntityRec* group = make("tgroup", "Group");
    EntityRec* at = point("gp", 20, 0, "self:setLimit(-1)");
    // Spawned directly from the point without a manager, so the enemy lives until a test kills it.
    ASSERT_NE(SPM_spawnEnemy(at, at, group), nullptr);
  }
  void killEnemies(int n) {
    // Kills at most n, in the order of the list; asking for more than are alive kills them all.
    for (EntityRec* e : enemies())
      if (n-- > 0) ENEMY_kill(e, 0);
  }
  // Runs one command outside any process and returns its result code. The type string is built
  // from the arguments' letters and must outlive the call, since the call record only points at
  // it.
  static int32_t call(const char* name, std::vector<SeArg> args = {}) {
    std::string letters;
    for (const SeArg& a : args) letters += static_cast<char>(a.letter);
    SeCall c = {};
    c.argTypes = letters.c_str();
    return SE_callCommand(SE_findCommand(name), args.data(), static_cast<int32_t>(args.size()), &c);
  }
  static SeArg intArg(int32_t v) { return SeArg{'I', {.i = v}}; }
  static SeArg textArg(const char* v) { return SeArg{'S', {.s = v}}; }
  bool logged(const std::string& line) const {
    for (const std::string& l : rec_.log)
      if (l == line) return true;
    return false;
  }
  // Gives -1 when no stage has failed, so a test can check for a failure and its code in one
  // comparison.
  static int32_t failCode() {
    int32_t code = -1;
    ChallengeItem item;
    return CHAL_getResults(&code, &item) ? code : -1;
  }

  ChalRecord rec_;
  std::vector<const char*> declared_;
  EntityRec* player_ = nullptr;
};

TEST_F(Challenges, InitRegistersTheCommandsTheVictoryValuesAndTheSpinCamera) {
  EXPECT_GE(SE_findCommand("chalStart"), 0);
  EXPECT_GE(SE_findCommand("chalVictory"), 0);
  int32_t value = -1;
  EXPECT_EQ(SE_findEnumEntry("victory", "pickup", &value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(logged("special ChalSpin"));
  EXPECT_EQ(CHAL_getWinText(), -1);
  // Before any stage there is neither a win text nor a failure, and both read as -1.
  EXPECT_EQ(failCode(), -1);
}

// The three spawns of the list; how many of them die before the spawners are
// done decides an "all" objective on the frame the spawners-done flag is set.
struct ChalAllCase {
  // How many of the three spawns are killed before the spawners are done.
  int kill;
  int32_t winText;
  // The failure code expected from failCode(), or -1 when the stage succeeds.
  int32_t code;
};
class ChalAllDead : public Challenges, public ::testing::WithParamInterface<ChalAllCase> {};

TEST_P(ChalAllDead, IsDecidedWhenTheSpawnersAreDone) {
  const ChalAllCase& c = GetParam();
  // Without a group the spawners are done once the list ends.
  arenaManager("three.spm", false);
  const int32_t process = startEvent("chal_all.se");
  frames(3);
  EXPECT_TRUE(logged("hook Arena"));
  EXPECT_TRUE(logged("push Arena TP0"));
  // The spawns come two seconds apart; the list ends with the third.
  for (int i = 0; i < 200 && count() < 3; ++i) frame();
  // Fatal, because the kills below mean nothing unless all three spawns stand.
  ASSERT_EQ(count(), 3);
  EXPECT_EQ(failCode(), -1);
  killEnemies(c.kill);
  // Less than the limit proves that the process ended by itself and the loop did not just run out.
  EXPECT_LT(runUntilEnded(process, 200), 200);
  EXPECT_EQ(CHAL_getWinText(), c.winText);
  EXPECT_EQ(failCode(), c.code);
}
// Three kills of three meet the objective and give win text 1. Two leave one enemy alive, so the
// stage fails and the event branches to win text 2.
INSTANTIATE_TEST_SUITE_P(Outcomes, ChalAllDead,
                         ::testing::Values(ChalAllCase{3, 1, -1}, ChalAllCase{2, 2, CHAL_FAIL_OBJECTIVE}));

TEST_F(Challenges, AskingForMoreDeathsThanSpawnsFailsWhenTheSpawnersAreDone) {
  arenaManager("three.spm");
  // Five deaths are asked for and the list makes three, so the objective can never be met. The
  // stage may still only fail once no more spawns can come.
  const int32_t process = startEvent("chal_count.se", {intArg(5)});
  for (int i = 0; i < 200 && count() < 3; ++i) frame();
  killEnemies(3);
  // Not failed before the spawners are done: four frames of the test.
  frame();
  frame();
  EXPECT_EQ(failCode(), -1);
  runUntilEnded(process, 200);
  EXPECT_EQ(failCode(), CHAL_FAIL_OBJECTIVE);
  EXPECT_EQ(CHAL_getWinText(), 2);
}

TEST_F(Challenges, DeathsOfEnemiesFromBeforeTheStageNeverKeepAnAliveObjective) {
  EntityRec* old = point("old", 0, 0, "self:setLimit(-1)");
  // Spawned without a group and before the event starts, so this enemy is not one of the stage's
  // own.
  ASSERT_NE(SPM_spawnEnemy(old, old, nullptr), nullptr);
  ASSERT_EQ(count(), 1);
  const int32_t process = startEvent("chal_alive.se");
  frame();
  // The killed enemy predates the stage, so its death must not hold the objective; the stage has
  // to fail.
  killEnemies(1);
  runUntilEnded(process, 100);
  EXPECT_EQ(CHAL_getWinText(), 2);
  EXPECT_EQ(failCode(), CHAL_FAIL_OBJECTIVE);
}

// A stage without objectives completes on its first running frame and is
// finished one second (20 frames) into the over phase; the axe it took comes
// back at the clean-up; the victory spins the camera for ten seconds.
TEST_F(Challenges, AnEmptyStageCompletesAtOnceAndTheVictorySpinsTheCamera) {
  // Gives the player the weapon that the event takes away, so both the loss and the return can be
  // seen.
  PLAYER_setWeaponOwned(player_, 2, 1);
  const int32_t process = startEvent("chal_empty.se");
  frame();  // pushed, arena entered at the end of the frame
  frame();  // prepared, no info text: started
  EXPECT_EQ(PLAYER_ownsWeapon(player_, 2), 0);
  int over = 0;
  // Stops at the win text or after 100 frames, so a stage that never completes fails the range
  // check instead of hanging.
  while (CHAL_getWinText() == -1 && over < 100) {
    frame();
    ++over;
  }
  EXPECT_GE(over, 20);
  // Twenty frames make the one second of the over phase; the three spare frames allow for the
  // steps into and out of it.
  EXPECT_LE(over, 23);
  EXPECT_EQ(CHAL_getWinText(), 3);  // completed, cleaned up
  EXPECT_EQ(PLAYER_ownsWeapon(player_, 2), 1);
  EXPECT_TRUE(logged("camera special ChalSpin"));
  // Created only now, so until this line the render camera hook has answered null.
  rec_.camera = HX_cameraCreate(1.0f, 1.0f, 0.1f, 1000.0f, 0);
  ASSERT_NE(rec_.special, nullptr);
  rec_.special();
  // A reference into the camera, so the values compared after the second call are the updated ones
  // without reading the matrix again.
  const MTX& w = rec_.camera->world;
  const MTX* at = GAMENT_matrix(player_);
  ASSERT_NE(at, nullptr);
  // The spin starts 10 units from the player along x and 5 above.
  EXPECT_NEAR(w.m[3][0] - at->m[3][0], 10.0f, 1e-4f);
  EXPECT_NEAR(w.m[3][1] - at->m[3][1], 0.0f, 1e-4f);
  EXPECT_NEAR(w.m[3][2] - at->m[3][2], 5.0f, 1e-4f);
  // A second call moves the camera on along its circle: the distance in the plane stays 10 while y
  // turns positive.
  rec_.special();
  EXPECT_NEAR(std::hypot(w.m[3][0] - at->m[3][0], w.m[3][1] - at->m[3][1]), 10.0f, 1e-4f);
  EXPECT_GT(w.m[3][1] - at->m[3][1], 0.0f);
  // Ten seconds of spin, then the script camera and the arena left.
  int spin = 0;
  while (!logged("camera script") && spin < 400) {
    frame();
    ++spin;
  }
  // Ten seconds at 20 frames a second are 200 frames, give or take 2 for the steps around them.
  EXPECT_NEAR(spin, 200, 2);
  runUntilEnded(process, 10);
  EXPECT_TRUE(logged("pop"));
  EXPECT_EQ(SE_getProcess(process), nullptr);
  EXPECT_EQ(CHAL_itemCount(), 0);
}

// Paused or under a passive cut-scene, a 60 s limit stands still; running,
// it counts down.
struct ChalTimeCase {
  bool pause;
  // What the passive cut-scene hook answers; any value but 0 should hold the timer.
  int passive;
  bool moves;
};
class ChalTimeLimit : public Challenges, public ::testing::WithParamInterface<ChalTimeCase> {};

TEST_P(ChalTimeLimit, StandsStillWhilePausedOrUnderAPassiveCutScene) {
  const ChalTimeCase& c = GetParam();
  guardGroup();
  startEvent("chal_timed.se");
  frames(3);
  // Paused after three frames, when the stage is already running, so the hold is tested on a live
  // countdown.
  if (c.pause) call("chalPauseTimer");
  rec_.passive = c.passive;
  frame();
  const float at = rec_.time;
  // Four frames of 0.05 s have run in all, so a 60 s limit should have lost less than 0.2 s.
  EXPECT_GT(at, 59.8f);
  // Forty frames are two seconds, the amount that the running case must lose and the held cases
  // must not.
  frames(40);
  EXPECT_EQ(rec_.timerShown, 1);
  if (c.moves)
    EXPECT_NEAR(rec_.time, at - 2.0f, 0.01f);
  else
    EXPECT_FLOAT_EQ(rec_.time, at);
  EXPECT_EQ(failCode(), -1);
}
INSTANTIATE_TEST_SUITE_P(Holds, ChalTimeLimit,
                         ::testing::Values(ChalTimeCase{false, 0, true}, ChalTimeCase{true, 0, false},
                                           ChalTimeCase{false, 1, false}));

struct ChalLineCase {
  const char16_t* text;
  const char* line;
};
class ChalTimeLine : public Challenges, public ::testing::WithParamInterface<ChalLineCase> {};

TEST_P(ChalTimeLine, TakesOneIntegerConversionAndShowsAnyOtherTextAsItStands) {
  // Text 311 is the format of the time limit line. One %d takes the seconds, so "%d seconds"
  // becomes "30 seconds". A text with any other conversion, or with two, is shown unformatted and
  // so never reads an argument that is not there.
  rec_.texts[311] = GetParam().text;
  guardGroup();
  startEvent("chal_info.se");
  frames(3);
  EXPECT_TRUE(logged("screen CHALINFO"));
  EXPECT_TRUE(logged("textFn"));
  // Called by hand because the text function hook only logs that it was given a function; no real
  // screen calls it back.
  CHAL_fillInfoScreen();
  ASSERT_EQ(rec_.lines.size(), 1u);
  EXPECT_EQ(chalText(rec_.lines[0]), GetParam().line);
  EXPECT_TRUE(logged("title 104 0"));
}
INSTANTIATE_TEST_SUITE_P(Texts, ChalTimeLine,
                         ::testing::Values(ChalLineCase{u"%d seconds", "30 seconds"},
                                           ChalLineCase{u"%s seconds", "%s seconds"},
                                           ChalLineCase{u"%d of %d", "%d of %d"}, ChalLineCase{u"", ""}));

TEST_F(Challenges, TheInfoScreenWaitGivesUpWhenTheScreenStaysCurrent) {
  guardGroup();
  // The info screen is reported as current for good, as if it never closed, so only the time limit
  // on the wait can let the stage start.
  rec_.current = chalScreen("CHALINFO");
  startEvent("chal_info.se");
  // The limit is bracketed: after 300 frames the stage is still held, and after 610 in all it has
  // started. The timer being shown marks the start.
  frames(300);
  EXPECT_EQ(rec_.timerShown, 0);  // the stage has not started
  frames(310);
  EXPECT_EQ(rec_.timerShown, 1);
}

TEST_F(Challenges, ASegmentLeaveEndsTheStartingEventAndLaterCommandsEndTheirProcess) {
  guardGroup();
  const int32_t process = startEvent("chal_timed.se");
  frames(3);
  ASSERT_NE(SE_getProcess(process), nullptr);
  CHAL_reset();
  // The reset does not end the process on the spot as far as this test relies on it; one update is
  // run before looking.
  frame();
  EXPECT_EQ(SE_getProcess(process), nullptr);
  EXPECT_EQ(rec_.timerShown, 0);
  EXPECT_EQ(CHAL_itemCount(), 0);
  const int32_t other = startEvent("chal_other.se");
  frames(2);
  // An event started after the reset finds no challenge to belong to, so its commands end the
  // process and add no item.
  EXPECT_EQ(SE_getProcess(other), nullptr);
  EXPECT_EQ(CHAL_itemCount(), 0);
  EXPECT_NE(CHAL_getWinText(), 5);
}

TEST_F(Challenges, CleanUpOfADormantManagersGroupEnds) {
  EntityRec* m = arenaManager("three.spm");
  startEvent("chal_all.se");
  // Stops at two of the three spawns, so the manager is still in the middle of its list when its
  // group goes dormant.
  for (int i = 0; i < 200 && count() < 2; ++i) frame();
  ASSERT_EQ(count(), 2);
  EntityRec* group = ENTITY_findGlobal("mgroup");
  ASSERT_NE(group, nullptr);
  MSG_send(ET_DORMANT, group);
  // The command must come back and leave no live member even though the group is dormant.
  call("chalCleanupStage");
  EXPECT_EQ(HELPER_groupLive(group), 0);
  (void)m;
}

// Not started, completed, failed on time, failed by the player's death.
struct ChalOutcomeCase {
  // Null starts no event at all, which gives the row without a challenge.
  const char* file;
  // Frames on top of the 33 that each row runs.
  int32_t extraFrames;
  float health;
  int32_t code;
  int32_t winText;
};
class ChalOutcomes : public Challenges, public ::testing::WithParamInterface<ChalOutcomeCase> {};

TEST_P(ChalOutcomes, GiveTheirResultsAndWinText) {
  const ChalOutcomeCase& c = GetParam();
  guardGroup();
  if (c.file) startEvent(c.file);
  frames(3);
  GAME_ext(player_)->health = c.health;
  // Zero health alone is not the whole set-up: the bit marks the death animation as finished, and
  // both are set before the stage is asked for its result.
  if (c.health <= 0.0f) PLAYER_setStateBit(player_, PSB_ANIM_FINISHED, 1);
  frames(30 + c.extraFrames);
  int32_t code = -1;
  ChallengeItem item = {};
  EXPECT_EQ(CHAL_getResults(&code, &item), c.code >= 0 ? 1 : 0);
  if (c.code >= 0) {
    EXPECT_EQ(code, c.code);
  }
  EXPECT_EQ(CHAL_getWinText(), c.winText);
}
// The time row runs 3 + 30 + 1200 = 1233 frames, a little over 61 s at 20 frames a second, so the
// 60 s limit has passed. The empty stage needs about 20 frames for its over phase, so 33 are
// enough.
INSTANTIATE_TEST_SUITE_P(Table, ChalOutcomes,
                         ::testing::Values(ChalOutcomeCase{nullptr, 0, 100.0f, -1, -1},
                                           ChalOutcomeCase{"chal_empty.se", 0, 100.0f, -1, 3},
                                           ChalOutcomeCase{"chal_timed.se", 1200, 100.0f, CHAL_FAIL_TIME, -1},
                                           ChalOutcomeCase{"chal_timed.se", 0, 0.0f, CHAL_FAIL_PLAYER_DIED, -1}));

TEST_F(Challenges, ResetLeavesNoItemOrProcess) {
  // Taken before the event starts, so the final count is compared with the fixture's own level and
  // not with zero.
  const int32_t processes = SE_getProcessCount();
  arenaManager("three.spm");
  startEvent("chal_all.se");
  frames(5);
  EXPECT_GT(CHAL_itemCount(), 0);
  CHAL_reset();
  frame();
  EXPECT_EQ(CHAL_itemCount(), 0);
  EXPECT_EQ(SE_getProcessCount(), processes);
}

TEST_F(Challenges, AFailedStageShowsTheFailedScreenUntilItClosesThenBranches) {
  // The failed screen counts as current from the start, so when the event goes there the wait
  // finds it open and holds.
  rec_.current = chalScreen("chalfailed");
  const int32_t process = startEvent("chal_result.se");
  int ran = 0;
  for (; ran < 200 && !logged("screen chalfailed"); ++ran) frame();
  EXPECT_LT(ran, 40);
  frames(5);
  EXPECT_EQ(failCode(), CHAL_FAIL_OBJECTIVE);
  EXPECT_TRUE(logged("screen chalfailed")) << ::testing::PrintToString(rec_.log);
  EXPECT_EQ(CHAL_getWinText(), -1);  // still waiting on the screen
  // No current screen means that the player closed it, which lets the event go on to its branch.
  rec_.current = nullptr;
  runUntilEnded(process, 10);
  // The second result call of the challenge shows no screen.
  int shown = 0;
  for (const std::string& l : rec_.log) shown += l == "screen chalfailed" ? 1 : 0;
  // Counted and not just searched for, because a second showing would leave the same line in the
  // log twice.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(CHAL_getWinText(), 8);
}

// The info screen's modifier lines by the weapon and health modifiers.
struct ChalModCase {
  std::vector<std::pair<int32_t, const char*>> weapons;  // kind, state
  std::vector<std::string> lines;
};
class ChalInfoMods : public Challenges, public ::testing::WithParamInterface<ChalModCase> {};

TEST_P(ChalInfoMods, NameTheWeaponsLeft) {
  // Texts for health and the three weapons; kinds 1, 2 and 3 name sword, axe and gauntlets.
  rec_.texts = {{327, u"health"}, {328, u"sword"}, {329, u"axe"}, {330, u"gauntlets"}};
  // The challenge must be started first, as the modifiers attach to it; its number 7 returns in
  // the title.
  call("chalStart", {intArg(7)});
  for (const auto& w : GetParam().weapons) call("chalMod", {textArg("Weapon"), intArg(w.first), textArg(w.second)});
  CHAL_fillInfoScreen();
  std::vector<std::string> lines;
  for (const std::u16string& l : rec_.modifiers) lines.push_back(chalText(l));
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_TRUE(logged("title 7 0"));
}
// Turning one weapon on names it. Turning one off leaves two, so a general line is shown instead
// of a name. With 1 and 3 off, the axe is left and named; with all three off there is no line. The
// states are read without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Weapons, ChalInfoMods,
    ::testing::Values(ChalModCase{{}, {}}, ChalModCase{{{2, "ON"}}, {"axe"}},
                      ChalModCase{{{2, "off"}}, {"Single Weapon Disabled"}},
                      ChalModCase{{{1, "off"}, {3, "Off"}}, {"axe"}},
                      ChalModCase{{{1, "off"}, {2, "off"}, {3, "off"}}, {}}));

TEST_F(Challenges, TheHealthModifierAndTheClassObjectiveReachTheInfoScreen) {
  rec_.texts = {{327, u"health"}};
  call("chalStart", {intArg(7)});
  const struct {
    double percent;
    float health;
  } cases[] = {{50.0, 50.0f}, {0.5, 1.0f}, {100.0, 100.0f}};
  // The percentage is of the maximum and not of the current health: after the second case leaves 1
  // point, 100 still gives 100. The second case would give 0.5 and is raised to 1, so a modifier
  // cannot kill the player.
  for (const auto& c : cases) {
    call("chalMod", {textArg("Health"), SeArg{'F', {.d = c.percent}}});
    EXPECT_FLOAT_EQ(GAME_ext(player_)->health, c.health) << c.percent;
  }
  call("chalObj", {textArg("Class"), textArg("SwordmanClass"), textArg("all"), textArg("dead"), textArg("Fire")});
  CHAL_fillInfoScreen();
  // One line for each of the three health calls; the class objective shows as an enemy and not as
  // a modifier.
  EXPECT_EQ(rec_.modifiers.size(), 3u);
  EXPECT_TRUE(logged("enemy " + std::to_string(ENEMY_typeFromClassName("SwordmanClass")) + " 4"));
}

// A setting the commands do not have, as a modder may misspell it, is named
// and changes nothing.
TEST_F(Challenges, AnUnknownSettingIsNamedAndDoesNothing) {
  rec_.texts = {{327, u"health"}};
  call("chalStart", {intArg(7)});
  const float health = GAME_ext(player_)->health;
  const struct {
    const char* command;
    const char* setting;
  } rows[] = {{"chalMod", "Helth"}, {"chalObj", "Clas"}};
  for (const auto& r : rows) {
    // The message goes to stderr, so it is captured around the single call and nothing else gets
    // into the comparison.
    testing::internal::CaptureStderr();
    call(r.command, {textArg(r.setting), SeArg{'F', {.d = 50.0}}});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::string("SE ERROR: ") + r.command + ": there is no setting \"" + r.setting +
                        "\"; the command does nothing\n"),
              std::string::npos)
        << said;
  }
  // Neither the misspelt modifier nor the misspelt objective may touch the player or add a line to
  // the info screen.
  EXPECT_FLOAT_EQ(GAME_ext(player_)->health, health);
  CHAL_fillInfoScreen();
  EXPECT_TRUE(rec_.modifiers.empty());
}

TEST_F(Challenges, SavedPlayersGetTheirHealthAndWeaponsBack) {
  GAME_ext(player_)->health = 40.0f;
  PlayerDataBlock* d = PLAYER_data(player_);
  ASSERT_NE(d, nullptr);
  const uint32_t owned = d->ownedWeapons;
  call("chalSavePlayer");
  // Saving also refills the health, from 40 to the maximum of 100.
  EXPECT_FLOAT_EQ(GAME_ext(player_)->health, 100.0f);
  call("chalSavePlayer");  // the same item again
  GAME_ext(player_)->health = 10.0f;
  d->ownedWeapons = 0;
  call("chalRestorePlayer");
  // The second save took the health when it was already 100 and replaced the first one's 40, so
  // the restore gives 100.
  EXPECT_FLOAT_EQ(GAME_ext(player_)->health, 100.0f);
  EXPECT_EQ(d->ownedWeapons, owned);
  // Two saves and a restore leave one item, so saving again updates the item in place.
  EXPECT_EQ(CHAL_itemCount(), 1);
}

// Kind 1 ends at once, kind 0 with "default" spins, any other kind waits
// the countdown out with the camera left alone.
TEST_F(Challenges, TheVictoryKinds) {
  const struct {
    int32_t kind;
    const char* camera;
    int32_t first;
    const char* logged;
  } cases[] = {{1, "default", SE_RESULT_NEXT, "camera script"},
               {0, "DEFAULT", SE_RESULT_REPEAT, "camera special ChalSpin"},
               {0, "nocamera", SE_RESULT_REPEAT, ""},
               {3, "default", SE_RESULT_REPEAT, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // A new stage before each case, so no countdown or camera state from the case before carries
    // over.
    call("chalStage", {intArg(1)});
    // Cleared after the stage is set, so the log holds what the victory alone did.
    rec_.log.clear();
    EXPECT_EQ(call("chalVictory", {intArg(c.kind), textArg(c.camera)}), c.first);
    if (c.logged[0])
      EXPECT_TRUE(logged(c.logged));
    else
      EXPECT_TRUE(rec_.log.empty());
  }
}

// Kind 0 naming a camera helper cuts the current camera to it; a name of no
// entity, or of an entity that is no camera helper, leaves the camera alone.
TEST_F(Challenges, TheVictoryCutsToTheNamedCameraHelper) {
  EntityRec* helper = make("vcam", "StaticCamera");
  ASSERT_NE(helper, nullptr);
  ASSERT_NE(CAMHELPER_target(helper), nullptr);
  ASSERT_NE(make("vplain", "HelperClass"), nullptr);
  CameraTarget start = {};
  // The camera starts on a local target, so any cut away from it shows as a changed pointer.
  Camera* camera = CAM_new(nullptr, CAMHELPER_target, CAMHELPER_TYPE_CODE, &start);
  ASSERT_NE(camera, nullptr);
  const struct {
    const char* name;
    CameraTarget* expected;
  } cases[] = {{"vcam", CAMHELPER_target(helper)}, {"nocamera", &start}, {"vplain", &start}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings the camera back after the case that cut to the helper; otherwise the next rows would
    // find the wrong target.
    CAM_cutTo(camera, &start);
    call("chalStage", {intArg(1)});
    rec_.log.clear();
    EXPECT_EQ(call("chalVictory", {intArg(0), textArg(c.name)}), SE_RESULT_REPEAT);
    EXPECT_EQ(camera->target, c.expected);
    EXPECT_FALSE(logged("camera special ChalSpin"));
  }
  // The camera points at the local start target, so it has to be freed before this function
  // returns.
  CAM_freeAll();
}

TEST_F(Challenges, AProtectedGroupLosingAMemberFailsWithItsCode) {
  // Keeps the stage's own objective open, so the protected group is what decides the result.
  guardGroup();
  EntityRec* kept = make("pgroup", "Group");
  EntityRec* at = point("pp", 30, 0, "self:setLimit(-1)");
  EntityRec* member = SPM_spawnEnemy(at, at, kept);
  ASSERT_NE(member, nullptr);
  startEvent("chal_guard.se");
  frames(10);
  // Both outputs may be null when a caller only wants to know whether the stage has failed.
  EXPECT_EQ(CHAL_getResults(nullptr, nullptr), 0);
  ENEMY_kill(member, 0);
  frames(2);
  int32_t code = -1;
  ChallengeItem item = {};
  // Fatal, because the code and the item are filled in only when there is a failure to report.
  ASSERT_EQ(CHAL_getResults(&code, &item), 1);
  EXPECT_EQ(code, CHAL_FAIL_PROTECTED_DIED);
  EXPECT_EQ(item.type, CHAL_ITEM_GROUP_OBJ);
  // The reported item names the group that lost its member, so a caller can tell which objective
  // failed.
  EXPECT_STREQ(item.name, "pgroup");
}

// A death counts for the magic the killer had active.
struct ChalMagicCase {
  int32_t magic;
  int32_t winText;
};
class ChalMagicDeaths : public Challenges, public ::testing::WithParamInterface<ChalMagicCase> {};

TEST_P(ChalMagicDeaths, CountByTheKillersMagic) {
  EntityRec* old = point("old", 0, 0, "self:setLimit(-1)");
  EntityRec* e = SPM_spawnEnemy(old, old, nullptr);
  ASSERT_NE(e, nullptr);
  const int32_t process = startEvent("chal_herc.se");
  frame();
  ENEMY_data(e)->attackerMagicKind = GetParam().magic;
  ENEMY_kill(e, 0);
  // Set again so that the stage, which looks at the death on later frames, reads this kind even if
  // the kill changed the field.
  ENEMY_data(e)->attackerMagicKind = GetParam().magic;
  runUntilEnded(process, 100);
  EXPECT_EQ(CHAL_getWinText(), GetParam().winText);
}
// Only kind 1 satisfies this event and gives win text 1; no magic and another kind both end in win
// text 2.
INSTANTIATE_TEST_SUITE_P(Magic, ChalMagicDeaths,
                         ::testing::Values(ChalMagicCase{1, 1}, ChalMagicCase{0, 2}, ChalMagicCase{2, 2}));

using ChallengesDeath = Challenges;

TEST_F(ChallengesDeath, ArgumentsOfTheWrongKindAreFatal) {
  // An entity argument is of a kind that these commands do not take; its null pointer is enough,
  // since the letter decides.
  const SeArg entity = {'E', {.p = nullptr}};
  const struct {
    const char* command;
    std::vector<SeArg> args;
    const char* text;
  } cases[] = {
      {"chalStartNum", {intArg(1), textArg("x")}, "Unsupported type for 2nd arg of _chalStartNum"},
      {"chalSPM", {textArg("m"), intArg(1)}, "Unsupported type for 2nd arg of chalSPM"},
      {"chalObj", {textArg("Class"), textArg("SwordmanClass"), textArg("three"), textArg("Dead")},
       "Challenge Objective: Class - argument 1 is the wrong type"},
      {"chalObj", {textArg("Group"), textArg("g"), intArg(1), textArg("Asleep")},
       "Challenge Objective: Unrecognised state 'Asleep'"},
      {"chalObj", {textArg("Time"), entity}, "Unsupported challenge objective argument type 'E' arg 0"},
      {"chalMod", {textArg("Weapon"), intArg(2), textArg("maybe")}, "_chalModWeapon(): Unrecognised state 'maybe'"},
      {"chalMod", {textArg("Pickup"), textArg("x"), textArg("yes")}, "_chalModPickup(): Unrecognised state 'yes'"},
      {"chalMod", {textArg("Magic"), textArg("x"), textArg("yes")}, "_chalModMagic(): Unrecognised state 'yes'"},
      {"chalMod", {textArg("Health"), entity}, "Unsupported challenge modifier argument type 'E' arg 0"},
      {"chalVictory", {intArg(0), entity}, "Unsupported challenge objective argument type 'E' arg 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The command runs in a child process that must exit with code 1 and print the text to stderr,
    // so a fatal error does not end the test run and later rows still run.
    EXPECT_EXIT(call(c.command, c.args), testing::ExitedWithCode(1), setest::rx(c.text));
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
