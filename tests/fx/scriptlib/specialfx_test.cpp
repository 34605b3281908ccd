// The "SpecialFX" script library driven from Lua 4.0 text: its functions,
// group copies, flags, the group table, segment slots, reference matrices the
// library keeps for scripts, and raw arguments that are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fx/layers/layers.h"
#include "fx/lightning/lightning.h"
#include "fx/psy_fixture.h"
#include "fx/scriptlib/specialfx.h"
#include "fx/sfx/sfx.h"
#include "fx/sfx/trails.h"
#include "script/script_fixture.h"
#include "shell/file/env.h"
#include "shell/file/file.h"

namespace EMBER_TEST_FILE {

namespace {

class SpecialFx : public PsyUp {
 protected:
  void SetUp() override {
    PsyUp::SetUp();
    if (HasFatalFailure()) return;
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    SFX_registerScriptLib();
  }
  void TearDown() override {
    SFX_shutdown();
    sfx_trailPoolRelease();
    LIGHTNING_shutdown();
    PART_HX_shutdown();
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    PsyUp::TearDown();
  }
  int run(const std::string& code) { return SCRIPT_runString(code.c_str(), "=test"); }
  std::string eval(const std::string& expression) { return scripttest::evalLocked(L, expression); }
  // Writes a library of groups named g1, g2, ... each of `systems` systems.
  void writeGroups(const std::string& file, int32_t groups, int32_t systems) {
    PsyLibrary lib;
    lib.name = "test";
    for (int32_t g = 1; g <= groups; ++g) {
      PsyGroup group;
      group.name = "g" + std::to_string(g);
      for (int32_t s = 0; s < systems; ++s) group.systems.push_back(psySystem("s" + std::to_string(s), 2));
      lib.groups.push_back(group);
    }
    writeFile(file, PSY_build(lib));
  }
  static int32_t copiesOf(const PartGroup* g) {
    int32_t n = 0;
    for (const PartGroup* c = g ? g->copies : nullptr; c; c = c->next) ++n;
    return n;
  }
  static std::vector<std::string>& reportsOf() { return luatest::reports(); }
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
};

TEST_F(SpecialFx, EveryFunctionIsThereAndTheCheckedOnesReadTheirLetters) {
  // Functions whose arguments the reader checks raise its error when called
  // without them; raw ones and those without arguments are only looked at.
  struct Row {
    const char* name;
    const char* letters;  // "" none or raw
  } const rows[] = {
      {"memPoolInit", ""},
      {"memSetReserveLower", ""},
      {"memSetReserveUpper", ""},
      {"memFreeToReservedLower", ""},
      {"memFreeToReservedUpper", ""},
      {"memFreeAll", ""},
      {"trailInit", ""},
      {"lightningInit", ""},
      {"particleInit", ""},
      {"particleLoadGameFile", ""},
      {"particleLoadLevelFile", ""},
      {"particleRemoveLevelData", ""},
      {"particleLoadSegmentFile", "SS"},
      {"particleSetSegmentData", "S"},
      {"particleRemoveSegmentData", ""},
      {"particleCreateParticles", ""},
      {"particleCreateJustSegParticles", ""},
      {"particlePrintGroups", ""},
      {"particleSetGroupStatus", ""},
      {"particleGetGroupStatus", ""},
      {"particleAddRefMatrix", "SM"},
      {"particleAddRefMatrixAndActivate", "SM"},
      {"particleRemoveRefMatrix", "M"},
      {"particleMakeGroupCopies", ""},
      {"particleCombineGroups", "SS"},
      {"particleAddFlag", "SS"},
      {"particleAddModel", "SSS"},
      {"particleMakeGroupTable", ""},
      {"particlePause", ""},
      {"lightningSpecialSwapTC08", "SS"},
      {"lightningTC08Gate", ""},
  };
  EXPECT_EQ(31u, sizeof rows / sizeof rows[0]);
  int32_t count = 0;
  ASSERT_EQ(0, run("n = 0 for k, v in SpecialFX do n = n + 1 end"));
  EXPECT_EQ("31", eval("n"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ("function", eval(std::string("type(SpecialFX.") + r.name + ")"));
    ++count;
    const std::string args[] = {"", "\"g1\"", "\"g1\", \"s\""};
    const std::string letters = r.letters;
    // Each missing argument in turn: with the ones before it given, the call
    // fails on the one that is missing.
    for (size_t k = 0; k < letters.size() && k < 3; ++k) {
      const std::string call = std::string("SpecialFX.") + r.name + "(" + args[k] + ")";
      EXPECT_NE(0, run(call)) << call;
    }
  }
  EXPECT_EQ(31, count);
  // Read-only.
  EXPECT_NE(0, run("SpecialFX.memFreeAll = 1"));
}

TEST_F(SpecialFx, CopiesFlagsTableAndSegmentSlots) {
  writeGroups("game.psy", 4, 3);
  writeGroups("seg.psy", 1, 1);
  ASSERT_EQ(0, run("SpecialFX.particleLoadGameFile(\"game.psy\")"
                   " SpecialFX.memSetReserveLower() SpecialFX.memSetReserveUpper()"));
  PartGroup* g1 = PART_findGroup("g1");
  ASSERT_NE(nullptr, g1);
  ASSERT_EQ(0, run("SpecialFX.particleMakeGroupCopies(\"g1\", 3) SpecialFX.particleMakeGroupCopies(\"g2\", 200)"));
  EXPECT_EQ(3, copiesOf(g1));
  EXPECT_EQ(0, copiesOf(PART_findGroup("g2")));

  ASSERT_EQ(0, run("SpecialFX.particleAddFlag(\"g1\", \"FL_BOUNCE\") SpecialFX.particleAddFlag(\"g2\", \"fl_bounce\")"));
  int32_t systems = 0;
  for (PartSystem* s = g1->systems; s; s = s->next, ++systems) EXPECT_EQ(FL_BOUNCE, s->flags & FL_BOUNCE);
  EXPECT_EQ(3, systems);
  for (PartSystem* s = PART_findGroup("g2")->systems; s; s = s->next) EXPECT_EQ(0u, s->flags & FL_BOUNCE);

  ASSERT_EQ(0, run("t = SpecialFX.particleMakeGroupTable()"));
  EXPECT_EQ("4", eval("getn(t)"));
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ("g" + std::to_string(k), eval("t[" + std::to_string(k) + "]"));

  ASSERT_EQ(0, run("a = SpecialFX.particleLoadSegmentFile(\"seg.psy\", \"A\")"
                   " b = SpecialFX.particleLoadSegmentFile(\"seg.psy\", \"B\")"
                   " c = SpecialFX.particleLoadSegmentFile(\"seg.psy\", \"C\")"
                   " again = SpecialFX.particleLoadSegmentFile(\"seg.psy\", \"C\")"));
  EXPECT_EQ("2", eval("c"));
  EXPECT_EQ("2", eval("again"));
  ASSERT_EQ(0, run("first = SpecialFX.particleSetSegmentData(\"A\") second = SpecialFX.particleSetSegmentData(\"B\")"));
  EXPECT_EQ("0", eval("first"));
  EXPECT_EQ("1", eval("second"));  // A's groups were unlinked first
  EXPECT_EQ(1, PART_HX_layers()->segmentLinked);
}

// A segment name particleSetSegmentData is given that no library was loaded
// under is named once at the script's line (a name near a loaded one says
// which), and no segment's effects are linked; the names loaded link with
// nothing said.
TEST_F(SpecialFx, ASegmentNameNoLibraryWasLoadedUnderIsNamedOnceAtItsLine) {
  writeGroups("game.psy", 1, 1);
  writeGroups("seg.psy", 1, 1);
  ASSERT_EQ(0, run("SpecialFX.particleLoadGameFile(\"game.psy\") SpecialFX.memSetReserveLower()"
                   " SpecialFX.particleLoadSegmentFile(\"seg.psy\", \"CX0\")"
                   " SpecialFX.particleLoadSegmentFile(\"seg.psy\", \"CX01\") SpecialFX.memSetReserveUpper()"));
  std::ofstream("link.lua") << "function link(segment)\n  SpecialFX.particleSetSegmentData(segment)\nend\n";
  ASSERT_EQ(0, SCRIPT_runFile("link.lua"));
  char shown[FILE_PATH_SIZE];
  FILE_userPath("link.lua", shown, sizeof shown);
  const std::string at = std::string("particle effects: ") + shown + ":2: particleSetSegmentData: ";
  const struct {
    const char* segment;
    std::string said;
    int32_t linked;
  } cases[] = {
      {"CX01", "", 1},
      {"CX00",
       at + "no segment's particle library is loaded as \"CX00\", but one is as \"CX0\" (one of the two names is "
            "likely misspelt); the segment shows only the game's and the level's effects\n",
       0},
      {"EN00", at + "no segment's particle library is loaded as \"EN00\"; the segment shows only the game's and the "
                    "level's effects\n",
       0},
      {"CX0", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment);
    ::testing::internal::CaptureStderr();
    for (int k = 0; k < 3; ++k) ASSERT_EQ(0, run(std::string("link(\"") + c.segment + "\")"));
    EXPECT_EQ(c.said, ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(c.linked, PART_HX_layers()->segmentLinked);
    PART_HX_removeSegmentData();
    PART_HX_layers()->segmentLinked = 0;
  }
}

TEST_F(SpecialFx, AScriptMatrixOutlivesTheScriptsOwnValue) {
  writeGroups("game.psy", 1, 1);
  ASSERT_EQ(0, run("SpecialFX.particleLoadGameFile(\"game.psy\")"
                   " local m = matrix(vector(1, 2, 3))"
                   " SpecialFX.particleAddRefMatrixAndActivate(\"g1\", m)"
                   " m = nil"));
  SCRIPT_collectGarbage();
  ASSERT_EQ(0, run("for i = 1, 200 do local junk = matrix(vector(9, 9, 9)) end"));
  SCRIPT_collectGarbage();
  PartGroup* g = PART_findGroup("g1");
  ASSERT_NE(nullptr, g->matrices[0]);
  EXPECT_FLOAT_EQ(1.0f, g->matrices[0]->m[3][0]);
  EXPECT_FLOAT_EQ(3.0f, g->matrices[0]->m[3][2]);
  EXPECT_FLOAT_EQ(1.0f, g->matrices[0]->m[0][0]);
  EXPECT_EQ(1, g->status);
  EXPECT_EQ(1, sfx_scriptMatrixCount());
  ASSERT_EQ(0, run("other = SpecialFX.particleRemoveRefMatrix(matrix(vector(1, 2, 4)))"
                   " same = SpecialFX.particleRemoveRefMatrix(matrix(vector(1, 2, 3)))"
                   " again = SpecialFX.particleRemoveRefMatrix(matrix(vector(1, 2, 3)))"));
  EXPECT_EQ("0", eval("other"));
  EXPECT_EQ("1", eval("same"));
  EXPECT_EQ("0", eval("again"));
  EXPECT_EQ(nullptr, g->matrices[0]);
  EXPECT_EQ(0, sfx_scriptMatrixCount());
}

TEST_F(SpecialFx, MissingRawArgumentsDoNothing) {
  writeGroups("game.psy", 1, 1);
  ASSERT_EQ(0, run("SpecialFX.particleLoadGameFile(\"game.psy\")"));
  const char* calls[] = {
      "SpecialFX.particleLoadGameFile()",     "SpecialFX.particleLoadLevelFile()",
      "SpecialFX.particleSetGroupStatus()",   "SpecialFX.particleSetGroupStatus(nil, 1)",
      "SpecialFX.particleMakeGroupCopies()",  "SpecialFX.particleMakeGroupCopies(nil, 3)",
      "SpecialFX.lightningInit()",            "SpecialFX.particlePause()",
  };
  for (const char* c : calls) EXPECT_EQ(0, run(c)) << c;
  EXPECT_EQ(0, PART_findGroup("g1")->status);
  EXPECT_EQ(0, copiesOf(PART_findGroup("g1")));
  EXPECT_EQ(0, PART_isPaused());
  EXPECT_EQ(0, lightning_frameHandlerAdded());
  // A status with no group name answers nothing; with an unknown one 0.
  ASSERT_EQ(0, run("none = 5 none = SpecialFX.particleGetGroupStatus()"));
  EXPECT_EQ("nil", eval("none"));
  EXPECT_EQ("0", eval("SpecialFX.particleGetGroupStatus(\"none\")"));
  ASSERT_EQ(0, run("SpecialFX.particleSetGroupStatus(\"g1\", 1)"));
  EXPECT_EQ("1", eval("SpecialFX.particleGetGroupStatus(\"g1\")"));
}

TEST_F(SpecialFx, TrailsLightningAndTheGateFromScripts) {
  ASSERT_EQ(0, run("SpecialFX.trailInit() SpecialFX.lightningInit(\"lit008\", 123)"));
  EXPECT_NE(nullptr, SFX_findTrail("sword_blood_trail_2"));
  EXPECT_EQ(123, LIGHTNING_quadBudget());
  EXPECT_EQ(1, lightning_frameHandlerAdded());
  ASSERT_EQ(0, run("SpecialFX.lightningTC08Gate()"));
  LightningBolt* one = LIGHTNING_findByName("lightning1");
  LightningBolt* two = LIGHTNING_findByName("lightning2");
  ASSERT_TRUE(one && two);
  const float x1 = one->start->x, x2 = two->start->x;
  ASSERT_EQ(0, run("SpecialFX.lightningSpecialSwapTC08(\"lightning1\", \"lightning2\")"));
  EXPECT_FLOAT_EQ(x2, one->start->x);
  EXPECT_FLOAT_EQ(0.05f, one->branchiness);
  EXPECT_FLOAT_EQ(0.49f, two->spread);
  ASSERT_EQ(0, run("SpecialFX.lightningSpecialSwapTC08(\"lightning1\", \"lightning2\")"));
  EXPECT_FLOAT_EQ(x1, one->start->x);
  EXPECT_FLOAT_EQ(0.15f, one->branchiness);
  EXPECT_FLOAT_EQ(0.7f, two->spread);
  ASSERT_EQ(0, run("SpecialFX.lightningSpecialSwapTC08(\"lightning1\", \"none\")"));
  EXPECT_FLOAT_EQ(x1, one->start->x);
}

// The game's start-up: the library registered, then the particle layers'
// start runs the demo tree's "$(SCRIPTS)/SpecialFX.lua", which sets up the
// trails and lightning; without the file the start goes on and no effect is
// set up.
TEST_F(SpecialFx, TheStartUpScriptRunsAtTheLayersStart) {
  ENV_set("SCRIPTS", dir_.c_str());
  ENV_set("FX", dir_.c_str());
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    SFX_shutdown();
    LIGHTNING_shutdown();
    PART_HX_shutdown();
    if (present)
      std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/SpecialFX.lua",
                                 dir_ + "/SpecialFX.lua");
    PART_HX_init();
    EXPECT_EQ(present, SFX_findTrail("sword_trail_1") != nullptr);
    EXPECT_EQ(present ? 1 : 0, lightning_frameHandlerAdded());
    EXPECT_EQ(present ? 300 : 0, LIGHTNING_quadBudget());
  }
  EXPECT_TRUE(reportsOf().empty());
}

// A start-up script that is missing, empty, stopped at an error or leaves
// out what the effects need is named with what it did not give: particle
// memory is stood in for, so that a level's effects still load after it;
// the game library and the trails are left out.
TEST_F(SpecialFx, AStartUpScriptThatGivesLessIsNamedWithWhatItDidNotGive) {
  ENV_set("SCRIPTS", dir_.c_str());
  ENV_set("FX", dir_.c_str());
  writeGroups("IVext.psy", 2, 1);
  writeGroups("level.psy", 3, 1);
  std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/SpecialFX.lua");
  const std::string demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t trails = demo.find("SpecialFX.trailInit()");
  ASSERT_NE(std::string::npos, trails);
  const std::string memory = "no particle memory: 2097152 bytes stand in";
  const std::string library = "no game particle library: the game goes on without the interface's effects";
  const std::string noTrails = "no weapon trails: neither trails nor banners are drawn; no lightning: bolts are not "
                               "drawn until a location starts it";
  const struct {
    const char* name;
    const char* script;  // null: no file
    std::string said;    // after the script's name; empty: nothing
    uint32_t memory;
    size_t groups;  // after the level file
  } cases[] = {
      {"missing", nullptr, " not loaded: the file is missing; it gave " + memory + "; " + library + "; " + noTrails,
       2097152, 3},
      {"empty", "", " not loaded: the file is empty; it gave " + memory + "; " + library + "; " + noTrails, 2097152, 3},
      {"a syntax error", "x = = 1\n", " not loaded whole: it stopped at an error; it gave " + memory + "; " + library +
       "; " + noTrails, 2097152, 3},
      {"an error before the trails", nullptr, " not loaded whole: it stopped at an error; it gave " + noTrails,
       2097152, 5},
      {"whole without the game library", "SpecialFX.memPoolInit(65536)\nSpecialFX.trailInit()\n",
       " not loaded whole: it ran; it gave " + library + "; no lightning: bolts are not drawn until a location "
       "starts it", 65536, 3},
      {"the game's own", nullptr, "", 2097152, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SFX_shutdown();
    LIGHTNING_shutdown();
    PART_HX_shutdown();
    PART_memShutdown();
    std::filesystem::remove(dir_ + "/SpecialFX.lua");
    std::string text = c.script ? c.script : "";
    if (std::string(c.name) == "an error before the trails")
      text = demo.substr(0, trails) + "nothingHere()\n" + demo.substr(trails);
    if (std::string(c.name) == "the game's own") text = demo;
    if (c.script || !text.empty()) std::ofstream(dir_ + "/SpecialFX.lua", std::ios::binary) << text;
    testing::internal::CaptureStderr();
    PART_HX_init();
    PART_HX_loadLevelFile("level.psy");
    const std::string said = testing::internal::GetCapturedStderr();
    const size_t line = said.find("effects start-up script \"");
    if (c.said.empty()) {
      EXPECT_EQ(std::string::npos, line) << said;
    } else {
      ASSERT_NE(std::string::npos, line) << said;
      EXPECT_NE(std::string::npos, said.find("SpecialFX.lua\"" + c.said + "\n", line)) << said;
    }
    EXPECT_EQ(c.memory, PART_memTotal());
    EXPECT_EQ(c.groups, psytest::listOf(*PART_groupList()).size());
  }
}

// Particle memory a script asks for and cannot have (a size of 0 or below)
// is stood in for at once, named with the script's line, so that the
// library it loads next has memory; a size it can have says nothing.
TEST_F(SpecialFx, MemoryAScriptCannotHaveIsStoodInForAtOnce) {
  writeGroups("IVext.psy", 2, 1);
  const struct {
    const char* size;
    const char* said;  // after the script's place; empty: nothing
    uint32_t memory;
  } cases[] = {
      {"0", "memPoolInit sets up no particle memory of the size it is given; 2097152 bytes stand in\n", 2097152},
      {"-16", "memPoolInit sets up no particle memory of the size it is given; 2097152 bytes stand in\n", 2097152},
      {"65536", "", 65536},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    PART_HX_shutdown();
    PART_memShutdown();
    // A file each: the debug output writes a line it wrote last only once.
    const std::string file = "fx" + std::to_string(++n) + ".lua";
    std::ofstream(dir_ + "/" + file, std::ios::binary)
        << "\nSpecialFX.memPoolInit(" << c.size << ")\nSpecialFX.particleLoadGameFile(\"IVext.psy\")\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, SCRIPT_runFile((dir_ + "/" + file).c_str()));
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.said[0]) {
      EXPECT_EQ(0u, said.rfind("particle memory: ", 0)) << said;
      EXPECT_NE(std::string::npos, said.find(file + ":2: " + c.said)) << said;
      EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    } else {
      EXPECT_EQ("", said);
    }
    EXPECT_EQ(c.memory, PART_memTotal());
    EXPECT_EQ(2u, psytest::listOf(*PART_groupList()).size());
  }
  // From text of no file the call is named as one of a script.
  PART_HX_shutdown();
  PART_memShutdown();
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, run("SpecialFX.memPoolInit()"));
  EXPECT_EQ("particle memory: a script: memPoolInit sets up no particle memory of the size it is given; 2097152 bytes "
            "stand in\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ(2097152u, PART_memTotal());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
