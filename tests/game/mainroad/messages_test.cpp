// What the program says on damaged copies of its demo tree: the whole
// program, headless, in a child process of its own, as a user runs it. Each
// case damages one file of the tree DEMO_write makes (or holds the
// single-instance guard), then checks the exit status and stderr: the
// message names the file as the user would type it (relative to the
// program's folder, forward slashes) and never a folder of the build
// machine or the temporary folder the tree lies in.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app/gamestart.h"
#include "demo_writer.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "game/mainroad/whole_run.h"
#include "modifier_shaders.h"
#include "platform/headless/input.h"
#include "platform/headless/window.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"

namespace EMBER_TEST_FILE {

namespace {

// Enough frames for the start screens, the segment's activate (scene,
// collision, network) and the player with its clips.
const int32_t kMessageFrames = 40;
const char kTreePrefix[] = "/tmp/ember-messages-";

enum class Harm {
  kRemove,    // the file is gone
  kEmpty,     // the file is there with no bytes
  kCut,       // the first half of the file only
  kPrepend,   // `text` before the file's own
  kHoldGuard, // another copy holds the single-instance guard (no file)
  kWrite,     // `text` is the whole file, made where there is none
};

struct Case {
  const char* name;  // the test's name
  Harm harm;
  const char* file;  // in the tree's folder
  const char* text;  // for kPrepend
  int status;        // the program's exit status
  const char* says;  // a regular expression stderr must hold
};

const Case kCases[] = {
    // The game script: fatal, naming the script and the language's error.
    {"GameScriptMissing", Harm::kRemove, "data/game.lua", nullptr, 1,
     "ABORT in file data/game\\.lua at line 0\n\n  be_enterDefault\\(\\): error scanning script "
     "table beGameInfo \\(data/game\\.lua: the file is missing\\)"},
    {"GameScriptEmpty", Harm::kEmpty, "data/game.lua", nullptr, 1,
     "error scanning script table beGameInfo \\(data/game\\.lua: beGameInfo is not a table\\)"},
    {"GameScriptCut", Harm::kCut, "data/game.lua", nullptr, 1,
     "error scanning script table beGameInfo \\(data/game\\.lua:[0-9]+: .+ near .+\\)"},
    {"GameScriptSyntaxError", Harm::kPrepend, "data/game.lua", "x = = 1\n", 1,
     "ABORT in file data/game\\.lua at line 1\n\n  be_enterDefault\\(\\): error scanning script table beGameInfo "
     "\\(data/game\\.lua:1: unexpected symbol near '='\\)"},
    {"GameScriptRunTimeError", Harm::kPrepend, "data/game.lua", "nothingHere()\n", 1,
     "error scanning script table beGameInfo \\(data/game\\.lua:1: attempt to call global 'nothingHere' "
     "\\(a nil value\\)\\)"},
    // Location scripts and the class script: the game goes on; the error is
    // written once with its file and line.
    {"WorldScriptSyntaxError", Harm::kPrepend, "data/Rome/Rome.lua", "x = = 1\n", 0,
     "data/Rome/Rome\\.lua:1: unexpected symbol near '='\n"},
    {"LevelScriptRunTimeError", Harm::kPrepend, "data/Rome/SoR/SoR.lua", "nothingHere()\n", 0,
     "data/Rome/SoR/SoR\\.lua:1: attempt to call global 'nothingHere' \\(a nil value\\)\n"},
    {"SegmentScriptRunTimeError", Harm::kPrepend, "data/Rome/SoR/CX00/CX00.lua", "local a = nil + 1\n", 0,
     "data/Rome/SoR/CX00/CX00\\.lua:1: attempt to perform arithmetic on a nil value\n"},
    {"ClassScriptSyntaxError", Harm::kPrepend, "data/global/scripts/system.lua", "x = = 1\n", 0,
     "data/global/scripts/system\\.lua:1: unexpected symbol near '='\n"},
    // Data the game goes on without: one line each, naming the file and why.
    {"CollisionMeshMissing", Harm::kRemove, "data/Rome/SoR/CX00/CX00.wcd", nullptr, 0,
     "collision mesh \"data/Rome/SoR/CX00/CX00\\.wcd\" not loaded: the file is missing\n"},
    {"CollisionMeshEmpty", Harm::kEmpty, "data/Rome/SoR/CX00/CX00.wcd", nullptr, 0,
     "collision mesh \"data/Rome/SoR/CX00/CX00\\.wcd\" not loaded: the file is empty\n"},
    {"CollisionMeshCut", Harm::kCut, "data/Rome/SoR/CX00/CX00.wcd", nullptr, 0,
     "collision mesh \"data/Rome/SoR/CX00/CX00\\.wcd\" not loaded: it has no geometry chunk\n"},
    {"WaypointNetworkMissing", Harm::kRemove, "data/Rome/SoR/CX00/CX00.wnd", nullptr, 0,
     "waypoint network \"data/Rome/SoR/CX00/CX00\\.wnd\" not loaded: the file is missing\n"},
    {"WaypointNetworkCut", Harm::kCut, "data/Rome/SoR/CX00/CX00.wnd", nullptr, 0,
     "waypoint network \"data/Rome/SoR/CX00/CX00\\.wnd\" not loaded: the file ends before its data\n"},
    {"OctreeMissing", Harm::kRemove, "data/Rome/SoR/CX00/CX00.smd", nullptr, 0,
     "octree \"data/Rome/SoR/CX00/CX00\\.smd\" not loaded: the file is missing\n"},
    {"OctreeEmpty", Harm::kEmpty, "data/Rome/SoR/CX00/CX00.smd", nullptr, 0,
     "octree \"data/Rome/SoR/CX00/CX00\\.smd\" not loaded: the file is empty\n"},
    {"OctreeCut", Harm::kCut, "data/Rome/SoR/CX00/CX00.smd", nullptr, 0,
     "octree \"data/Rome/SoR/CX00/CX00\\.smd\" not loaded: its node records are malformed\n"},
    {"TextureMissing", Harm::kRemove, "data/Rome/SoR/CX00/cx00floor.wim", nullptr, 0,
     "texture \"data/Rome/SoR/CX00/cx00floor\" not loaded: no file of that name ends in \\.tga, \\.bmp, "
     "\\.wff or \\.wim\n"},
    {"TextureEmpty", Harm::kEmpty, "data/Rome/SoR/CX00/cx00floor.wim", nullptr, 0,
     "texture \"data/Rome/SoR/CX00/cx00floor\\.wim\" not loaded: the file is empty\n"},
    {"TextureCut", Harm::kCut, "data/Rome/SoR/CX00/cx00floor.wim", nullptr, 0,
     "texture \"data/Rome/SoR/CX00/cx00floor\\.wim\" not loaded: the file is damaged or of a format not read "
     "here\n"},
    {"ClipMissing", Harm::kRemove, "data/global/chars/dorran/idlestand.ANI", nullptr, 0,
     "clip \"data/global/chars/dorran/idlestand\\.ANI\" not loaded: the file is missing\n"},
    {"ClipEmpty", Harm::kEmpty, "data/global/chars/dorran/walk.ANI", nullptr, 0,
     "animation \"data/global/chars/dorran/walk\\.ANI\" not loaded: the file is empty\n"},
    {"ClipCut", Harm::kCut, "data/global/chars/dorran/walk.ANI", nullptr, 0,
     "animation \"data/global/chars/dorran/walk\\.ANI\" not loaded: .+\n"},
    // Without its skeleton or its figure no player can be made: the start
    // that passes the title ends in order.
    {"SkeletonMissing", Harm::kRemove, "data/global/chars/dorran/dorran.ANI", nullptr, 0,
     "skeleton \"data/global/chars/dorran/dorran\\.ANI\" not loaded: the file is missing\n(.|\n)*"
     "The player could not be loaded: the game ends\n"},
    {"SkeletonCut", Harm::kCut, "data/global/chars/dorran/dorran.ANI", nullptr, 0,
     "animation \"data/global/chars/dorran/dorran\\.ANI\" not loaded: .+\n(.|\n)*"
     "The player could not be loaded: the game ends\n"},
    {"PlayerModelMissing", Harm::kRemove, "data/global/chars/dorran/dorran.hxd", nullptr, 0,
     "model \"data/global/chars/dorran/dorran\\.hxd\" not loaded: the file is missing\n(.|\n)*"
     "The player could not be loaded: the game ends\n"},
    {"VertexShaderArchiveMissing", Harm::kRemove, "data/vertex shaders.mfs", nullptr, 0,
     "vertex-shader archive \"data/vertex shaders\\.mfs\" not loaded: the file is missing\n"},
    // The banks, string tables, layouts, feedback scripts and effect files
    // the game goes on without: one line each, naming the file and why.
    {"SoundBankMissing", Harm::kRemove, "data/audio/Misc.wsb", nullptr, 0,
     "sound bank \"data/audio/Misc\\.wsb\" not loaded: the file is missing\n"},
    {"SoundBankCut", Harm::kCut, "data/audio/Misc.wsb", nullptr, 0,
     "sound bank \"data/audio/Misc\\.wsb\" not loaded: .+\n"},
    {"WaveBankMissing", Harm::kRemove, "data/audio/Misc.wwb", nullptr, 0,
     "wave bank \"data/audio/Misc\\.wwb\" not loaded: the file is missing\n"},
    {"WaveBankCut", Harm::kCut, "data/audio/Misc.wwb", nullptr, 0,
     "wave bank \"data/audio/Misc\\.wwb\" not loaded: .+\n"},
    {"StringTableMissing", Harm::kRemove, "data/global/TEXT/GLOBAL_English.tdb", nullptr, 0,
     "string table \"data/global/TEXT/GLOBAL_[Ee]nglish\\.tdb\" not loaded: the file is missing\n"},
    {"StringTableCut", Harm::kCut, "data/global/TEXT/GLOBAL_English.tdb", nullptr, 0,
     "string table \"data/global/TEXT/GLOBAL_[Ee]nglish\\.tdb\" not loaded: damaged at offset [0-9]+\n"},
    {"LayoutMissing", Harm::kRemove, "data/global/UI/newUI/Hud/hud.slf", nullptr, 0,
     "layout \"data/global/UI/newUI/Hud/hud\\.slf\" not loaded: the file is missing\n"},
    {"LayoutEmpty", Harm::kEmpty, "data/global/UI/newUI/Hud/hud.slf", nullptr, 0,
     "layout \"data/global/UI/newUI/Hud/hud\\.slf\" not loaded: the file is empty\n"},
    {"FeedbackScriptMissing", Harm::kRemove, "data/global/Feedback/fadetoclear.fdb", nullptr, 0,
     "feedback script \"data/global/Feedback/fadetoclear\\.fdb\" not loaded: the file is missing\n"},
    {"FeedbackScriptEmpty", Harm::kEmpty, "data/global/Feedback/fadetoclear.fdb", nullptr, 0,
     "feedback script \"data/global/Feedback/fadetoclear\\.fdb\" not loaded: .+\n"},
    {"EffectFileMissing", Harm::kRemove, "data/global/UI/newUI/PEA/HUD.pea", nullptr, 0,
     "particle effect file \"data/global/UI/newUI/PEA/HUD\\.pea\" not loaded: the file is missing\n"},
    {"EffectFileEmpty", Harm::kEmpty, "data/global/UI/newUI/PEA/HUD.pea", nullptr, 0,
     "particle effect file \"data/global/UI/newUI/PEA/HUD\\.pea\" not loaded: the file is empty\n"},
    {"ParticleLibraryMissing", Harm::kRemove, "data/global/FX/SoR.psy", nullptr, 0,
     "particle library \"data/global/FX/SoR\\.psy\" not loaded: the file is missing\n"},
    {"ParticleLibraryEmpty", Harm::kEmpty, "data/global/FX/CX00.psy", nullptr, 0,
     "particle library \"data/global/FX/CX00\\.psy\" not loaded: the file is empty\n"},
    // The scripts that define the script classes and the breakables'
    // attackers: without the first no player can be made, and the game
    // (here a start that passes the title) ends in order; without the second
    // the breakables stay whole.
    {"SystemScriptMissing", Harm::kRemove, "data/global/scripts/system.lua", nullptr, 0,
     "script \"data/global/scripts/system\\.lua\" not loaded: the file is missing\n(.|\n)*"
     "The player could not be loaded: the game ends\n"},
    {"SystemScriptEmpty", Harm::kEmpty, "data/global/scripts/system.lua", nullptr, 0,
     "script \"data/global/scripts/system\\.lua\" not loaded: the file is empty\n(.|\n)*"
     "The player could not be loaded: the game ends\n"},
    {"BreakableScriptMissing", Harm::kRemove, "data/global/scripts/breakable_script.lua", nullptr, 0,
     "script \"data/global/scripts/breakable_script\\.lua\" not loaded: the file is missing: no breakable can be "
     "broken\n"},
    {"BreakableScriptEmpty", Harm::kEmpty, "data/global/scripts/breakable_script.lua", nullptr, 0,
     "script \"data/global/scripts/breakable_script\\.lua\" not loaded: the file is empty: no breakable can be "
     "broken\n"},
    // A scripted event cut short is compiled as far as it goes and named
    // with the line it ends in.
    {"ScriptedEventCut", Harm::kCut, "data/global/ScriptedEvents/flags.se", nullptr, 0,
     "SE ERROR: data/global/ScriptedEvents/flags\\.se:6: the text ends inside this line; the file may be cut "
     "short\n"},
    // Enemy and boss scripts, gib models and the clips of gibs,
    // wraiths, doors and breakables, spawn lists, the settings and the
    // options file: the game goes on without them (or with what it could
    // read), and one line names the file and why.
    {"EnemyScriptMissing", Harm::kRemove, "data/global/chars/SwordMan/SwordMan.lua", nullptr, 0,
     "enemy script \"data/global/[Cc]hars/SwordMan/SwordMan\\.lua\" not loaded: the file is missing\n"},
    {"EnemyScriptSyntaxError", Harm::kPrepend, "data/global/chars/SwordMan/SwordMan.lua", "x = = 1\n", 0,
     "data/global/[Cc]hars/SwordMan/SwordMan\\.lua:1: unexpected symbol near '='\n"},
    {"BossScriptMissing", Harm::kRemove, "data/global/chars/Diemos/Diemos.lua", nullptr, 0,
     "enemy script \"data/global/[Cc]hars/Diemos/Diemos\\.lua\" not loaded: the file is missing\n"},
    {"BossScriptRunTimeError", Harm::kPrepend, "data/global/chars/Phobos/Phobos.lua", "nothingHere()\n", 0,
     "data/global/[Cc]hars/Phobos/Phobos\\.lua:1: attempt to call global 'nothingHere' \\(a nil value\\)\n"},
    {"GibModelMissing", Harm::kRemove, "data/global/chars/giblets/gib_head.hxd", nullptr, 0,
     "model \"data/global/chars/giblets/gib_head\\.hxd\" not loaded: the file is missing\n"},
    {"GibClipMissing", Harm::kRemove, "data/global/chars/giblets/gib_leg.ANI", nullptr, 0,
     "gib clip \"data/global/chars/giblets/gib_leg\\.ANI\" not loaded: the file is missing\n"},
    {"GibClipCut", Harm::kCut, "data/global/chars/giblets/gib_leg.ANI", nullptr, 0,
     "animation \"data/global/chars/giblets/gib_leg\\.ANI\" not loaded: .+\n"},
    {"WraithClipMissing", Harm::kRemove, "data/global/FX/WRAITHS/spawn.ANI", nullptr, 0,
     "wraith clip \"data/global/FX/WRAITHS/spawn\\.ANI\" not loaded: the file is missing\n"},
    {"WraithClipCut", Harm::kCut, "data/global/FX/WRAITHS/kill.ANI", nullptr, 0,
     "animation \"data/global/FX/WRAITHS/kill\\.ANI\" not loaded: .+\n"},
    {"DoorClipMissing", Harm::kRemove, "data/Rome/SoR/CX00/door_open.ANI", nullptr, 0,
     "door clip \"data/Rome/SoR/CX00/door_open\\.ANI\" not loaded: the file is missing\n"},
    {"DoorClipCut", Harm::kCut, "data/Rome/SoR/CX00/door_close.ANI", nullptr, 0,
     "animation \"data/Rome/SoR/CX00/door_close\\.ANI\" not loaded: .+\n"},
    {"BreakableClipMissing", Harm::kRemove, "data/global/breakables/Lightswitch.ANI", nullptr, 0,
     "breakable clip \"data/global/breakables/Lightswitch\\.ANI\" not loaded: the file is missing\n"},
    {"BreakingClipMissing", Harm::kRemove, "data/global/breakables/Lightswitch_breaking.ANI", nullptr, 0,
     "breaking clip \"data/global/breakables/Lightswitch_breaking\\.ANI\" not loaded: the file is missing\n"},
    {"BreakingClipCut", Harm::kCut, "data/global/breakables/Lightswitch_breaking.ANI", nullptr, 0,
     "animation \"data/global/breakables/Lightswitch_breaking\\.ANI\" not loaded: .+\n"},
    {"SpawnListMissing", Harm::kRemove, "data/Rome/SoR/CX00/wave1.spm", nullptr, 0,
     "spawn list \"data/Rome/SoR/CX00/wave1\\.spm\" not loaded: the file is missing\n"},
    {"SpawnListEmpty", Harm::kEmpty, "data/Rome/SoR/CX00/wave1.spm", nullptr, 0,
     "spawn list \"data/Rome/SoR/CX00/wave1\\.spm\" not loaded: the file is empty\n"},
    {"SettingsBadValue", Harm::kWrite, "settings.ini", "[options]\naudio = loud\n", 0,
     "settings: settings\\.ini:2: \"audio = loud\" is not 0 or 1; it is taken as 0\n"},
    {"SettingsCut", Harm::kWrite, "settings.ini", "[options]\nHUD = 1\nshowF", 0,
     "settings: settings\\.ini:3: \"showF\" is no setting of \\[options\\]; the line is skipped\n"},
    {"OptionsFileCut", Harm::kWrite, "config.dat", "GAMMA", 0,
     "options file \"config\\.dat\" damaged at offset 0: the file ends inside a record; the options from there on "
     "keep the values in use, and the file is written anew\n"},
    // A model file cut short is refused by its loader, naming it with the
    // chunk and offset where it ends; without it no player can be made.
    {"PlayerModelCut", Harm::kCut, "data/global/chars/dorran/dorran.hxd", nullptr, 0,
     "model \"data/global/chars/dorran/dorran\\.hxd\" not loaded: chunk [A-Za-z_]+, offset [0-9]+: .+\n(.|\n)*"
     "The player could not be loaded: the game ends\n"},
    // A second copy leaves at once, saying why, with a failure status.
    {"SecondCopy", Harm::kHoldGuard, nullptr, nullptr, 1,
     "^another copy of the game is running: this one ends\n$"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string g_messageTree;
int32_t g_messageFrames = 0;

int onMessageFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  PF_clockAdvanceUs(wholerun::kFrameStepUs);
  if (++g_messageFrames == kMessageFrames) IV_stopRunning();
  return 0;
}

// The shell makes the program's folder the working folder first; the tree's
// folder stands in for it.
void enterMessageTree() {
  if (chdir(g_messageTree.c_str()) != 0) std::fprintf(stderr, "cannot enter the tree's folder\n");
  IV_appInfo();
}

void countMessageFrames() {
  IV_preWindowInit();
  MSG_addHandler(onMessageFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

// The program as app/main.cpp starts it headless, ending after kMessageFrames.
[[noreturn]] void runProgram() {
  SysGameHooks game = APP_gameStartHooks();
  game.appInfo = enterMessageTree;
  game.preWindowInit = countMessageFrames;
  PF_clockSetManual(1);
  APP_installGame(game, 1);
  const int status = WinMain(nullptr, nullptr, "ember --headless", 1);
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  std::exit(status);
}

void resize(const std::string& path, std::uintmax_t size) {
  std::error_code ec;
  std::filesystem::resize_file(path, size, ec);
  ASSERT_FALSE(ec) << path << ": " << ec.message();
}

// The variable that hands a case's damaged tree to the death test's child
// (the test program run again for the one case), which runs in it as it is.
const char kMessagesRunVariable[] = "EMBER_TEST_MESSAGES_RUN";

class Messages : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    if (const char* run = std::getenv(kMessagesRunVariable)) {
      dir_ = run;
    } else {
      std::string pattern = std::string(kTreePrefix) + "XXXXXX";
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      dir_ = pattern;
      runOwner_ = true;
      std::string error;
      ASSERT_TRUE(wholerun::writeDemoTree(dir_ + "/data", &error)) << error;
      // The build writes the vertex-shader archive beside the tree.
      ASSERT_GT(MODS_writeArchive(dir_ + "/data/vertex shaders.mfs"), 0);
      harm(GetParam());
      setenv(kMessagesRunVariable, dir_.c_str(), 1);
    }
    // A guard of the test's own: copies run by other tests hold others.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = runtime != nullptr;
    if (runtime) savedRuntime_ = runtime;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    g_messageTree = dir_;
    g_messageFrames = 0;
    PF_selectBackend("headless");
    PF_headlessReset(nullptr);
    PF_headlessInputReset();
    PF_windowOpen();
    GAME_clearHooks();
  }
  void TearDown() override {
    if (runOwner_) unsetenv(kMessagesRunVariable);
    if (guard_ >= 0) close(guard_);
    SYS_setGameHooks(nullptr);
    GAME_clearHooks();
    PF_windowClose();
    PF_headlessReset(nullptr);
    PF_headlessInputReset();
    if (hadRuntime_)
      setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    if (!runOwner_) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void harm(const Case& c) {
    const std::string path = c.file ? dir_ + "/" + c.file : "";
    if (c.file && c.harm != Harm::kWrite) {
      ASSERT_TRUE(std::filesystem::exists(path)) << c.file;
    }
    switch (c.harm) {
      case Harm::kRemove:
        ASSERT_TRUE(std::filesystem::remove(path));
        break;
      case Harm::kEmpty:
        resize(path, 0);
        break;
      case Harm::kCut:
        resize(path, std::filesystem::file_size(path) / 2);
        break;
      case Harm::kPrepend: {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text << text;
        break;
      }
      case Harm::kWrite:
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        break;
      case Harm::kHoldGuard:
        // Another copy's lock: an open file of its own on the guard's file.
        guard_ = open((dir_ + "/Vextarion.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(guard_, 0);
        ASSERT_EQ(flock(guard_, LOCK_EX | LOCK_NB), 0);
        break;
    }
  }

  std::string dir_, cwd_, savedRuntime_;
  bool runOwner_ = false;
  bool hadRuntime_ = false;
  int guard_ = -1;
};

TEST_P(Messages, NameTheFileFromTheProgramsFolder) {
  const Case& c = GetParam();
  // The source root, as the build machine has it.
  std::string sourceRoot = std::filesystem::weakly_canonical(std::string(EMBER_TEST_DATA) + "/../..").string();
  using ::testing::AllOf;
  using ::testing::ContainsRegex;
  using ::testing::HasSubstr;
  using ::testing::Not;
  EXPECT_EXIT(runProgram(), ::testing::ExitedWithCode(c.status),
              AllOf(ContainsRegex(c.says), Not(HasSubstr(sourceRoot + "/")), Not(HasSubstr(kTreePrefix)),
                    Not(HasSubstr("\\"))));
}

INSTANTIATE_TEST_SUITE_P(DamagedDemoTree, Messages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace EMBER_TEST_FILE
