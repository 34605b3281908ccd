// Spawn-manager command lists: authored .spm files parsed into entries and
// run by a manager frame by frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "level/spawn/spawn_fixture.h"
#include "level/spawn/spmlist.h"

namespace EMBER_TEST_FILE {

namespace {

class SpmLists : public SpawnUp {
 protected:
  // The fixture file copied into the working folder; its path there.
  std::string fixture(const char* name) {
    const std::string to = path(name);
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/level/spm/" + name, to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
  }
  SpmList* load(const char* name) {
    SpmList* list = SPM_loadList(fixture(name).c_str());
    lists_.push_back(list);
    return list;
  }
  void TearDown() override {
    for (SpmList* list : lists_) SPM_freeList(list);
    SpawnUp::TearDown();
  }
  // An active manager running the fixture file.
  EntityRec* running(const char* name, const char* file) {
    EntityRec* m = manager(name);
    SPM_setScriptFile(m, fixture(file).c_str());
    EXPECT_NE(SPM_manager(m)->list, nullptr);
    SPM_setActive(m, 1);
    return m;
  }
  static SpmList* listOf(EntityRec* m) { return SPM_manager(m)->list; }
  static std::string commandOf(const SpmEntry& e) { return e.command ? e.command->name : "<script>"; }

  std::vector<SpmList*> lists_;
};

TEST_F(SpmLists, LinesParseIntoTypedEntries) {
  SpmList* nopWait = load("nopwait.spm");
  ASSERT_NE(nopWait, nullptr);
  ASSERT_EQ(nopWait->count, 2);
  EXPECT_EQ(commandOf(nopWait->entries[0]), "nop");
  EXPECT_EQ(commandOf(nopWait->entries[1]), "wait");
  EXPECT_FLOAT_EQ(nopWait->entries[1].args[0].f, 2.0f);

  // Parentheses, quotes and commas separate words as blanks do.
  SpmList* separators = load("separators.spm");
  ASSERT_NE(separators, nullptr);
  ASSERT_EQ(separators->count, 2);
  for (const SpmEntry& e : {separators->entries[0], separators->entries[1]}) {
    EXPECT_EQ(commandOf(e), "spawn");
    EXPECT_STREQ(e.args[0].s, "C");
    EXPECT_EQ(e.args[1].i, 3);
    EXPECT_FLOAT_EQ(e.args[2].f, 0.0f);
    EXPECT_FLOAT_EQ(e.args[3].f, 2.0f);
  }

  SpmList* comments = load("comments.spm");
  ASSERT_NE(comments, nullptr);
  ASSERT_EQ(comments->count, 4);
  const char* names[] = {"//", "--", "nop", "nop"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(commandOf(comments->entries[i]), names[i]) << i;

  // A word that is no number whole is never read as one (12, or 0): the
  // line does nothing (NumbersOutsideWhatALineCanMeanDropItWithItsLine).
  SpmList* numbers = load("numbers.spm");
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(commandOf(numbers->entries[0]), "nop");
  EXPECT_EQ(commandOf(numbers->entries[1]), "nop");

  // A word longer than any fixed buffer is read whole.
  SpmList* longWord = load("longword.spm");
  ASSERT_NE(longWord, nullptr);
  EXPECT_EQ(std::string(longWord->entries[0].args[0].s), std::string(100, 'K'));
  EXPECT_EQ(longWord->entries[0].args[1].i, 2);
  EXPECT_FLOAT_EQ(longWord->entries[0].args[3].f, 1.5f);

  SpmList* script = load("scriptline.spm");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->entries[0].command, nullptr);
  EXPECT_STREQ(script->entries[0].text, "!spmMark = (spmMark or 0) + 1");

  EXPECT_EQ(SPM_loadList(path("missing.spm").c_str()), nullptr);
  std::ofstream(path("blank.spm")) << " \t\r\n\n";
  EXPECT_EQ(SPM_loadList(path("blank.spm").c_str()), nullptr);
}

// A list the manager goes without is named in one line, with why.
TEST_F(SpmLists, AListThatCannotBeLoadedIsNamedInOneLine) {
  std::ofstream(path("empty.spm"));
  std::ofstream(path("blank.spm")) << " \t\r\n\n";
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"missing.spm", "spawn list \"[^\"]*missing\\.spm\" not loaded: the file is missing\n"},
      {"empty.spm", "spawn list \"[^\"]*empty\\.spm\" not loaded: the file is empty\n"},
      {"blank.spm", "spawn list \"[^\"]*blank\\.spm\" not loaded: it holds no line\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SPM_loadList(path(c.file).c_str()), nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::ContainsRegex(c.says));
  }
}

// A manager's command source that cannot be opened, a list file or a
// script, is named too; the manager goes on without a list.
TEST_F(SpmLists, AManagersMissingSourceIsNamed) {
  for (const char* file : {"gone.spm", "gone.lua"}) {
    SCOPED_TRACE(file);
    EntityRec* m = manager(file);
    testing::internal::CaptureStderr();
    SPM_setScriptFile(m, path(file).c_str());
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::ContainsRegex(std::string("spawn list \"(.*/)?") + file + "\" not loaded: the file is missing\n"));
    EXPECT_EQ(listOf(m), nullptr);
  }
}

// A line naming no command stays in the list as a nop, and is named with
// its file and line number, as is a last line without its end (a file cut
// short); a list of known commands says nothing.
TEST_F(SpmLists, ALineNamingNoCommandIsNamedWithItsLine) {
  const struct {
    const char* file;
    const char* says;  // null: nothing said
  } cases[] = {
      {"comments.spm", "comments\\.spm:3: \"frobnicate\" is no command; the line does nothing\n"},
      {"nopwait.spm", nullptr},
      {"scriptline.spm", nullptr},
      // Its last line lost its end: said as well.
      {"cut.spm", "cut\\.spm:3: the text ends inside this line; the file may be cut short\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    ASSERT_NE(load(c.file), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.says)
      EXPECT_THAT(said, testing::ContainsRegex(std::string("spawn list: (.*/)?") + c.says));
    else
      EXPECT_EQ(said, "");
  }
}

// A number a spawn line cannot mean (a count past SPM_MAX_SPAWN_COUNT or
// below 0, a negative time or none at all, a word that is no number, a
// count to wait below that no group goes below) or an argument its command
// needs and does not have drops the line: it does nothing, as a line naming
// no command does (a wait ends at once), and is named with its file and
// line. The numbers at the ends of the ranges are taken, and so are lines
// without the arguments that have a meaning when left out.
TEST_F(SpmLists, NumbersOutsideWhatALineCanMeanDropItWithItsLine) {
  const struct {
    const char* line;
    const char* says;  // null: taken
  } cases[] = {
      {"spawn SwordmanClass 2147483647 0 0.1", "the count 2147483647 is outside 0 to 1000"},
      {"spawn SwordmanClass 99999999999 0 0.1", "the count 99999999999 is outside 0 to 1000"},
      {"spawnfrompoint SwordmanClass -1 0 0", "the count -1 is outside 0 to 1000"},
      {"spawn SwordmanClass 2 -1 0.1", "the time -1 is negative"},
      {"spawn SwordmanClass 2 0 -0.5", "the time -0.5 is negative"},
      {"wait -3", "the time -3 is negative"},
      {"wait nan", "the time nan is no time"},
      {"spawn SwordmanClass two 0 0.1", "the count \"two\" is no number"},
      {"spawn SwordmanClass 2.5 0 0.1", "the count \"2.5\" is no number"},
      {"spawnfrompoint north 2 soon", "the time \"soon\" is no number"},
      {"grouplevel 12abc", "\"12abc\" is no number"},
      {"spawn SwordmanClass 2 0.5x", "the time \"0.5x\" is no number"},
      {"spawn SwordmanClass +2 1e-1 .5f", nullptr},
      {"spawn SwordmanClass 1000 0 0.1", nullptr},
      {"spawn SwordmanClass 0 0 0", nullptr},
      {"spawnfrompoint SwordmanClass 2 1.5 0.25", nullptr},
      {"wait 0", nullptr},
      // A group of 0 or fewer is always full: no enemy would come.
      {"grouplimit 0", "the group limit 0 lets no enemy come \\(the least is 1\\)"},
      {"grouplimit -1", "the group limit -1 lets no enemy come \\(the least is 1\\)"},
      {"grouplimit 1", nullptr},
      // A wait for the group to go below a count it cannot go below.
      {"waitgrouplessthan -1", "the count -1 is one no group goes below \\(the least is 1\\)"},
      {"waitgrouplessthan 0", "the count 0 is one no group goes below \\(the least is 1\\)"},
      {"waitgrouplessthan 1", nullptr},
      {"waitgroupmorethan -1", nullptr},
      // An argument forgotten would read as 0 or as no word.
      {"waitgrouplessthan", "the count is missing"},
      {"waitgroupmorethan", "the number is missing"},
      {"wait", "the time is missing"},
      {"spawn", "the name is missing"},
      {"spawnfrompoint ()", "the name is missing"},
      {"setactive", "the number is missing"},
      {"grouplimit", "the group limit is missing"},
      {"setvar health", "the number is missing"},
      {"pickup Health", "the name is missing"},
      {"spawn SwordmanClass", nullptr},  // one, at once
      {"groupdiff", nullptr},            // the difficulty is left
      {"restart", nullptr},              // the group is kept
      {"manageractivate", nullptr},
  };
  std::string text, expected;
  int line = 0;
  for (const auto& c : cases) {
    text += std::string(c.line) + "\n";
    ++line;
    if (c.says)
      expected += "spawn list: (.*/)?range\\.spm:" + std::to_string(line) + ": " + c.says + "; the line does nothing\n";
  }
  std::ofstream(path("range.spm")) << text;
  testing::internal::CaptureStderr();
  SpmList* list = SPM_loadList(path("range.spm").c_str());
  lists_.push_back(list);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::MatchesRegex(expected));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, line);
  for (int i = 0; i < line; ++i) {
    SCOPED_TRACE(cases[i].line);
    std::string word;
    SPM_nextToken(word, cases[i].line);
    EXPECT_EQ(commandOf(list->entries[i]), cases[i].says ? std::string("nop") : word);
  }
}

// Tabs part words as blanks do. Words past the last argument a command
// takes are named with the file and line, and the line is kept without them;
// the hint about commas comes only where a comma stood before the first of
// them (a time written with a decimal comma leaves one). A word opening with
// "//" or "--" begins a note that runs to the line's end, and the words of a
// note say nothing.
TEST_F(SpmLists, TabsPartWordsAndWordsPastTheLastArgumentAreNamed) {
  const struct {
    const char* line;
    const char* says;  // null: nothing
    const char* command;
    int32_t count;
    float interval;
  } cases[] = {
      {"spawn\tSwordmanClass\t2\t0\t0.1", nullptr, "spawn", 2, 0.1f},
      {"spawn \t SwordmanClass\t\t2 0 0.1\t", nullptr, "spawn", 2, 0.1f},
      {"spawn SwordmanClass 2 0 0,1",
       "spawn takes 4 words after its name: \"1\" and what follows are not read \\(a comma parts words as a blank "
       "does\\)",
       "spawn", 2, 0.0f},
      {"waitgroupdead 1", "waitgroupdead takes no word after its name: \"1\" and what follows are not read",
       "waitgroupdead", 0, 0.0f},
      {"wait 5 seconds", "wait takes 1 word after its name: \"seconds\" and what follows are not read", "wait", 0,
       0.0f},
      {"spawn SwordmanClass 2 0 0.1 ,two",
       "spawn takes 4 words after its name: \"two\" and what follows are not read \\(a comma parts words as a blank "
       "does\\)",
       "spawn", 2, 0.1f},
      // Notes after the arguments, or in place of those left out.
      {"spawn SwordmanClass 2 0 0.1 // two swordmen", nullptr, "spawn", 2, 0.1f},
      {"wait 5 -- five seconds", nullptr, "wait", 0, 0.0f},
      {"waitgroupdead // all of them, 0,5", nullptr, "waitgroupdead", 0, 0.0f},
      {"spawn SwordmanClass 2 //0 1", nullptr, "spawn", 2, 0.0f},
      {"spawn(\"C\",3,0,2)--three", nullptr, "spawn", 3, 2.0f},
      {"//two swordmen", nullptr, "nop", 0, 0.0f},
      {"wait 0,5 seconds",
       "wait takes 1 word after its name: \"5\" and what follows are not read \\(a comma parts words as a blank "
       "does\\)",
       "wait", 0, 0.0f},
      {"// spawn SwordmanClass 2 0 0.1", nullptr, "//", 0, 0.0f},
      {"nop for now", nullptr, "nop", 0, 0.0f},
      {"spawn(\"C\",3,0,2)", nullptr, "spawn", 3, 2.0f},
  };
  std::string text, expected;
  int line = 0;
  for (const auto& c : cases) {
    text += std::string(c.line) + "\n";
    ++line;
    if (c.says) expected += "spawn list: (.*/)?words\\.spm:" + std::to_string(line) + ": " + c.says + "\n";
  }
  std::ofstream(path("words.spm")) << text;
  testing::internal::CaptureStderr();
  SpmList* list = SPM_loadList(path("words.spm").c_str());
  lists_.push_back(list);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::MatchesRegex(expected));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, line);
  for (int i = 0; i < line; ++i) {
    SCOPED_TRACE(cases[i].line);
    const SpmEntry& e = list->entries[i];
    EXPECT_EQ(commandOf(e), cases[i].command);
    if (commandOf(e) != "spawn") continue;
    EXPECT_EQ(e.args[1].i, cases[i].count);
    EXPECT_FLOAT_EQ(e.args[3].f, cases[i].interval);
  }
  EXPECT_STREQ(list->entries[0].args[0].s, "SwordmanClass");
}

// A wait for a count no group goes below, in place of the wave's wait for
// its group's end, ends at once: the list is over once its wave is out.
TEST_F(SpmLists, AWaitBelowACountNoGroupGoesBelowEndsAtOnce) {
  make("grp", "Group");
  EntityRec* p = point("sp");
  std::ofstream(path("below.spm")) << "spawn SwordmanClass 1 0 0\nwaitgrouplessthan -1\n";
  testing::internal::CaptureStderr();
  EntityRec* m = manager("m", {"group", "grp"});
  SPM_setScriptFile(m, path("below.spm").c_str());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::ContainsRegex("below\\.spm:2: the count -1 is one no group goes below"));
  SPM_setActive(m, 1);
  run("Global.m:addItem(Global.sp)");
  ASSERT_NE(p, nullptr);
  for (int frame = 0; frame < 10 && !listOf(m)->finished; ++frame) tick();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(HELPER_groupLive(ENTITY_findGlobal("grp")), 1);
  EXPECT_TRUE(listOf(m)->finished);
}

// A group limit of 0 before the wave, which would keep every enemy away and
// the arena from clearing, does nothing: the wave comes under the limit the
// manager had, and the list ends with its group's end.
TEST_F(SpmLists, AGroupLimitOfNoneDoesNothingAndTheWaveComes) {
  make("grp", "Group");
  EntityRec* p = point("sp");
  std::ofstream(path("limit.spm")) << "grouplimit 0\nspawn SwordmanClass 2 0 0 // two swordmen\nwaitgroupdead\n";
  testing::internal::CaptureStderr();
  EntityRec* m = manager("m", {"group", "grp"});
  SPM_setScriptFile(m, path("limit.spm").c_str());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("spawn list: (.*/)?limit\\.spm:1: the group limit 0 lets no enemy come \\(the "
                                    "least is 1\\); the line does nothing\n"));
  const int32_t limit = SPM_manager(m)->drive.groupLimit;
  SPM_setActive(m, 1);
  run("Global.m:addItem(Global.sp)");
  ASSERT_NE(p, nullptr);
  for (int frame = 0; frame < 20 && count() < 2; ++frame) tick();
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(SPM_manager(m)->drive.groupLimit, limit);
  EXPECT_GT(limit, 0);
}

TEST_F(SpmLists, ANopTakesAFrameAndAWaitOfTwoSecondsAboutForty) {
  EntityRec* m = running("m", "nopwait.spm");
  tick();
  EXPECT_EQ(listOf(m)->cursor, 1);
  int frames = 0;
  while (!listOf(m)->finished && frames < 100) {
    tick();
    ++frames;
  }
  EXPECT_NEAR(frames, 40, 1);
  EXPECT_EQ(SPM_isRunning(m), 0);
}

TEST_F(SpmLists, AScriptLineRunsWhenReachedInAFrameOfItsOwn) {
  EntityRec* m = running("m", "scriptline.spm");
  EXPECT_EQ(number("spmMark"), -1.0);
  tick();
  EXPECT_EQ(number("spmMark"), 1.0);
  EXPECT_EQ(listOf(m)->cursor, 1);
  EXPECT_EQ(listOf(m)->waitCount, 0);
  tick();
  EXPECT_EQ(number("spmMark"), 1.0);
  EXPECT_TRUE(listOf(m)->finished);
}

TEST_F(SpmLists, ASpawnLineStoresOnItsFirstFrameAndRunsOnIntoTheNextLineWhenDone) {
  EntityRec* p = point("sp");
  EntityRec* m = running("m", "spawnrunon.spm");
  run("Global.m:addItem(Global.sp)");
  ASSERT_NE(p, nullptr);
  tick();
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(listOf(m)->cursor, 0);
  tick();
  EXPECT_EQ(count(), 1);
  // The group setting ran in the same frame and ended the frame's run.
  EXPECT_EQ(SPM_manager(m)->drive.groupLimit, 4);
  EXPECT_EQ(listOf(m)->cursor, 2);
}

TEST_F(SpmLists, AListEndingInRestartLoopsAndItsFirstEntryRunsWithWaitCountOne) {
  EntityRec* m = running("m", "loop.spm");
  for (int round = 0; round < 3; ++round) {
    tick();  // setvar: run on into nop
    EXPECT_EQ(listOf(m)->cursor, 2) << round;
    tick();  // restart
    EXPECT_EQ(listOf(m)->cursor, 0) << round;
    EXPECT_EQ(listOf(m)->waitCount, 1) << round;
    EXPECT_FALSE(listOf(m)->finished);
  }
  EXPECT_EQ(SPM_isRunning(m), 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
