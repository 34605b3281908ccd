/*
 * Checks what the game sets up before its window opens, what waits for the first frame, and the
 * guard against a second copy. The PreWindow fixture puts recording functions into the render,
 * level and front hooks, runs IV_preWindowInit and compares the recorded calls and the global
 * state with fixed values. Options are not loaded by that call but by the first SYS_frameSync
 * after it. The guard test forks real processes, and the last test reads the settings that
 * IV_appInfo supplies during the shell's own start.
 */
#include "game/main/prewindow.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "game/main/gamestate.h"
#include "game/main/keymouse.h"
#include "game/main/renderseam.h"
#include "game/main/settings.h"
#include "mfs_writer.h"
#include "platform/thread.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/file/mfs.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/appinfo.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"
#include "streamfile.h"

// The sanitizers' report channel, where a sanitizer runtime is linked.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace EMBER_TEST_FILE {

namespace {

struct Library {
  uint32_t poolSize = 0;
  MemSizeClass* classes = nullptr;
  int32_t count = 0;
} g_library;
// Keeps the pointer to the class table, so a test can check that the game's own table was passed
// and not a copy.
void recordLibrary(uint32_t poolSize, MemSizeClass* classes, int32_t count) { g_library = {poolSize, classes, count}; }

GameShadowDefaults g_shadow;
void recordShadow(const GameShadowDefaults* d) { g_shadow = *d; }

// The range is checked before the shift, because shifting by a negative count or by the full width
// of the type is undefined. Thirteen indices are valid, 0 to 12.
int maskHasIndex(int32_t mask, int32_t index) { return index >= 0 && index < 13 && ((mask >> index) & 1); }

class PreWindow : public GameUp {
 protected:
  // The base set-up comes first, then the records are emptied and the hooks put in. They must be
  // in place before a test calls IV_preWindowInit, which is why that call is left to the tests.
  void SetUp() override {
    GameUp::SetUp();
    g_library = Library();
    g_shadow = GameShadowDefaults();
    IV_renderSeam.HXLib_register = recordLibrary;
    GameLevelHooks level;
    level.GAMENT_setShadowDefaults = recordShadow;
    GAME_setLevelHooks(&level);
    GameFrontHooks front;
    front.UTIL_maskHasIndex = maskHasIndex;
    GAME_setFrontHooks(&front);
  }
  void TearDown() override {
    IV_renderSeam = GameRenderSeam{saved_};
    GameUp::TearDown();
  }
  // Makes the folders above the file and then a file of one byte. The tests that use it need the
  // file to be present; its contents do not matter.
  static void touch(const char* path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path).put('\0');
  }
  // Taken when the fixture object is built, so before SetUp replaces HXLib_register. TearDown
  // writes it back, which keeps the recorder out of later tests.
  GameRenderSeam saved_ = IV_renderSeam;
};

TEST_F(PreWindow, SetsTheGameUp) {
  // These values are the opposite of what the set-up should leave, so the checks below cannot pass
  // on state that was already right.
  IV_mainState.running = 0;
  IV_mainState.selectedLevel = 9;
  IV_mainState.initStageDone[4] = 1;
  IV_preWindowInit();
  EXPECT_EQ(g_library.poolSize, 0x1400000u);
  EXPECT_EQ(g_library.classes, IV_renderBlockLists);
  EXPECT_EQ(g_library.count, 9);
  EXPECT_EQ(IV_mainState.running, 1);
  EXPECT_EQ(IV_mainState.selectedLevel, 0);
  for (int32_t done : IV_mainState.initStageDone) EXPECT_EQ(done, 0);
  EXPECT_EQ(g_shadow.attenuationNear, 1.0f);
  EXPECT_EQ(g_shadow.attenuationFar, 7.0f);
  // 0.6 has no exact binary form and is compared with a tolerance; 1, 7 and 0 are exact.
  EXPECT_FLOAT_EQ(g_shadow.intensity, 0.6f);
  EXPECT_EQ(g_shadow.distance, 0.0f);
  AppInfo info;
  SYS_getAppInfo(&info);
  EXPECT_STREQ(info.title, "Vextarion: Cinder Oath");
  EXPECT_STREQ(info.shortName, "VextarionCdo");
  EXPECT_STREQ(info.buildDate, "Jul 14 2004");
}

TEST_F(PreWindow, PathVariables) {
  IV_preWindowInit();
  // The values are compared as stored: $(GLOBAL) stays in the text and is not expanded by ENV_get.
  const char* const expected[][2] = {
      {"ROOT", "."},
      {"GLOBAL", "data/global"},
      {"RENDER", "."},
      {"AUDIO", "data/audio"},
      {"MUSIC", "data/music"},
      {"HX", "$(GLOBAL)/HX"},
      {"SCRIPTS", "$(GLOBAL)/scripts"},
      {"EDITOR", "$(GLOBAL)/editor"},
      {"FX", "$(GLOBAL)/FX"},
      {"SE", "$(GLOBAL)/ScriptedEvents"},
      {"CUTSCENES", "$(GLOBAL)/cutscenesEng"},
      {"UI", "$(GLOBAL)/UI"},
      {"TEXT", "$(GLOBAL)/TEXT"},
  };
  for (const auto& v : expected) {
    SCOPED_TRACE(v[0]);
    ASSERT_NE(ENV_get(v[0]), nullptr);
    EXPECT_STREQ(ENV_get(v[0]), v[1]);
  }
}

struct LanguageCase {
  const char* title;
  const char* settings;                 // a file of tests/data/game/settings, or null
  std::vector<const char*> voiceBanks;  // files present under data/audio
  int32_t systemLanguage;               // before the set-up
  // For country and territory, -2 means that the value set before the call, 7 or 3, must still be
  // there. Neither number is an expected result of another case, so an unchanged value cannot be
  // mistaken for a chosen one.
  int32_t language, country, territory;
};

TEST_F(PreWindow, TerritoryCountryAndLanguage) {
  // The rows show an order of precedence: a voice bank beats the settings file, and German beats
  // French when both banks exist. With the Italian mask, system language 0 is allowed and stays,
  // while 4 is not and becomes 3; the country becomes 3 in both cases.
  const LanguageCase cases[] = {
      {"nothing given: the system's values stay", nullptr, {}, 3, 3, -2, -2},
      {"a French voice bank", nullptr, {"VOfre_a.wsb"}, 0, 1, 1, 0},
      {"French and German voice banks: German wins", nullptr, {"VOfre_a.wsb", "VOger_a.wsb"}, 0, 2, 2, 0},
      {"a voice bank over the settings", "lang_italy.ini", {"VOger_a.wsb"}, 0, 2, 2, 0},
      {"German with a mask that allows the system's language", "lang_germany_mask.ini", {}, 0, 2, 2, -2},
      {"a mask that allows the system's language keeps it", "lang_italy_mask.ini", {}, 0, 0, 3, 1},
      {"a mask without the system's language", "lang_italy_mask.ini", {}, 4, 3, 3, 1},
      {"no mask: the settings' language", "lang_italy.ini", {}, 4, 3, 3, -2},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Files of the previous case must go, since a voice bank left behind would override the
    // settings of the next one.
    std::filesystem::remove_all("data");
    std::filesystem::remove("settings.ini");
    if (c.settings) placeData(std::string("settings/") + c.settings, "settings.ini");
    for (const char* bank : c.voiceBanks) touch((std::string("data/audio/") + bank).c_str());
    SYS_setLanguage(c.systemLanguage);
    SYS_setCountry(7);
    SYS_setTerritory(3);
    IV_globals.killingMovesAllowed = 0;
    IV_preWindowInit();
    EXPECT_EQ(SYS_getLanguage(), c.language);
    // This set-up allows killing moves whatever the country.
    EXPECT_EQ(IV_globals.killingMovesAllowed, 1);
    EXPECT_EQ(SYS_getCountry(), c.country == -2 ? 7 : c.country);
    EXPECT_EQ(SYS_getTerritory(), c.territory == -2 ? 3 : c.territory);
    AppInfo info;
    SYS_getAppInfo(&info);
    EXPECT_EQ(info.language, c.language);  // the description follows
  }
}

TEST_F(PreWindow, DefaultBindings) {
  IV_preWindowInit();
  const ControlBinding* b = INPUT_getBindings();
  // The ids are not a plain count: 15 and 16 are absent, and the row after 18 has id 0.
  const int32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 0};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(b[i].id, ids[i]);
  const struct {
    int row;
    ControlBindingData data;
  } rows[] = {
      {0, {1, 0x200, 2, 1, 0x80, 0x2c, 1, 0x80, 0}},
      {1, {1, 0x400, 3, 1, 0x200, 0x2e, 1, 0x200, 1}},
      {9, {1, 0x800, 0, 1, 0x400, 0x2f, 0, 0x400, 0}},
      {12, {0, 0, 0, 1, 0x80000, 0x4f, 0, 0x80000, 0}},
      {15, {1, 0x4000, 10, 1, 0x20000, 0x35, 0, 0x20000, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // Compares the nine words at once, so a change in any of them fails the row.
    EXPECT_EQ(std::memcmp(&b[r.row].data, &r.data, sizeof r.data), 0);
  }
}

TEST_F(PreWindow, ArchivesMountedWhenPresent) {
  IV_preWindowInit();
  EXPECT_EQ(MFS_isMounted(), 0);  // neither archive exists: skipped
  const char text[] = "-- in the archive\n";
  MfsWriterFile file = {"data/global/inside.lua", text, sizeof text - 1};
  std::filesystem::create_directories("data");
  ASSERT_EQ(MFSW_writeFile("data/CD-2.mfs", &file, 1, MfsWriterOptions()), 1);
  IV_pcInit();
  EXPECT_EQ(MFS_isMounted(), 1);
  EXPECT_EQ(FILE_exists("data/global/inside.lua"), 1);
}

TEST_F(PreWindow, FirstFrameLoadsOptionsAndInstallsInput) {
  IV_preWindowInit();
  EXPECT_EQ(FILE_exists("config.dat"), 0);
  // A value other than the default, so the 0 expected after the frame shows that the first frame
  // reset it.
  IV_getKeyMouseState()->angle = 1.25f;
  SYS_frameSync();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(TOOLS_readFile("config.dat", &bytes), 1);
  EXPECT_EQ(bytes.size(), 896u);
  EXPECT_EQ(IV_getKeyMouseState()->angle, 0.0f);  // the first-frame defaults
  // A nonzero argument is stored as 1, not as given, so readers of the flag see 0 or 1.
  IV_setInputLockFlag(5);
  EXPECT_EQ(*IV_getInputLockFlag(), 1);
  IV_setInputLockFlag(0);
  EXPECT_EQ(*IV_getInputLockFlag(), 0);
  // Later frames only pump: the file is not read or written again.
  std::remove("config.dat");
  SYS_frameSync();
  EXPECT_EQ(FILE_exists("config.dat"), 0);
}

// Asking again must not add a second handler. MSG_removeHandler answers 0 when it removed one and
// 1 when there was none, so the second removal shows that the three calls left a single handler.
TEST_F(PreWindow, SegmentEnterHookAddsItsHandlerOnce) {
  USER_hookSegmentEnter();
  USER_hookSegmentEnter();
  USER_hookSegmentEnter();
  SYS_frameSync();
  // One handler to remove (0), then none (1).
  EXPECT_EQ(MSG_removeHandler(USER_padPrint, SYSMSG_FRAMESYNC), 0);
  EXPECT_EQ(MSG_removeHandler(USER_padPrint, SYSMSG_FRAMESYNC), 1);
}

// A second copy of the game leaves at once with code 1, saying on stderr
// that another copy runs.
TEST(SingleInstance, ASecondCopyExitsAtOnce) {
  // A guard folder of the test's own, so that a copy of the game run by
  // another test at the same time holds a different guard.
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, because setenv may invalidate the pointer getenv returned.
  const std::string savedRuntime = oldRuntime ? oldRuntime : "";
  std::string folder = (std::filesystem::temp_directory_path() / "ember-guard-XXXXXX").string();
  // mkdtemp replaces the six X in the string itself, so folder holds the real name afterwards and
  // has to be writable.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  struct Restore {
    std::string folder, saved;
    bool had;
    // Runs on an early return from a failed ASSERT as well. An unset variable is removed and not
    // set to empty. The child processes leave through exit calls, which do not destroy local
    // objects, so they cannot delete the folder the parent still uses. The error code keeps
    // remove_all from throwing inside a destructor.
    ~Restore() {
      if (had) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
      } else {
        unsetenv("XDG_RUNTIME_DIR");
      }
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } restore{folder, savedRuntime, oldRuntime != nullptr};
  ASSERT_EQ(PF_singleInstance("Vextarion"), 1);
  IV_singleInstance();  // this copy holds the guard: it goes on
  // The parent keeps the guard until the child has ended; releasing it earlier would let the child
  // start as a first copy.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const std::string said = folder + "/stderr.txt";
  if (child == 0) {
    // A copy of its own: the guard this process inherited is not its.
    PF_singleInstanceRelease();
    // The sanitizers' own lines at the copy's exit (a thread of the parent
    // still ending when it forked is named in the leak check's warning)
    // stay on the test's stderr, out of the copy's words.
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(dup(2))));
    // The exit codes tell the outcomes apart: 4 if stderr could not be redirected, 3 if the guard
    // let the copy pass, 1 if it ended the copy as it should.
    if (!std::freopen(said.c_str(), "w", stderr)) _exit(4);
    IV_singleInstance();
    _exit(3);  // not reached when the guard works
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code has a meaning only if the child ended by itself and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(said);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "another copy of the game is running: this one ends\n");
  PF_singleInstanceRelease();
  // Released: another copy may start.
  child = fork();
  ASSERT_GE(child, 0);
  // Code 5 means that this child got the guard and 6 that it did not.
  if (child == 0) _exit(PF_singleInstance("Vextarion") == 1 ? 5 : 6);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

}  // namespace

namespace {

// The configuration hook in the shell's first pass.
class ConfigurationHook : public GameUp {
 protected:
  // Puts the game's description hook into the shell's start, so the settings below come from that
  // start and no test here calls IV_preWindowInit.
  void adjustGame(SysGameHooks* game) override { game->appInfo = IV_appInfo; }
};

TEST_F(ConfigurationHook, MemoryDisplayAndDescription) {
  const StartupSettings* s = SYS_getStartupSettings();
  // The game's own 128 MiB and all the scripts may take beside it.
  EXPECT_EQ(s->rootSize, 0x8000000u + s->scriptMemory + s->scriptCallMemory);
  EXPECT_EQ(s->scriptCallMemory, 32u << 20);
  EXPECT_EQ(s->scriptMemory, 128u << 20);
  EXPECT_EQ(s->scriptCallMs, 1000u);
  EXPECT_EQ(s->rootFlags, 0x10400000u);
  EXPECT_EQ(s->rootClasses, IV_rootBlockLists);
  EXPECT_EQ(s->rootClassCount, 7);
  EXPECT_EQ(PLAT_getWidth(), 640);
  EXPECT_EQ(PLAT_getHeight(), 480);
  EXPECT_EQ(PLAT_getDepth(), 32);
  EXPECT_STREQ(SYS_getAppName(), "VextarionCdo");
  // Index 6 is the last of the seven root classes counted above, so its name also shows that the
  // table and the count agree.
  EXPECT_STREQ(IV_rootBlockLists[6].name, "IVBLIST 161-224");
  EXPECT_STREQ(IV_getScriptBlockLists()[0].name, "LUA_MEM  1-16");
  EXPECT_EQ(IV_getScriptBlockLists()[10].count, 55u);
  EXPECT_EQ(IV_renderBlockLists[8].grow, 5u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
