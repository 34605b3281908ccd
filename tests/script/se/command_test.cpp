/*
 * Checks the command table of the scripted-event runtime: how a registration is stored, found
 * again and refused, and how a call hands arguments to a native function and brings its outcome
 * back. Handles are byte offsets into the table, and lookups go by lowercased name. For calls,
 * small native functions stand in for real commands: one copies what it can see into g_seen,
 * others set a result that SE_callCommand leaves in the SeCall. Fatal errors end the program, so
 * those cases run as death tests in a child process and leave the parent's table as it was.
 */
#include <string>

#include "script/se_fixture.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

// Adds nothing to SeTest but a suite name. Tests that expect the first handle to be 0 need the
// table to hold no commands when their body starts.
class SeCommandTest : public SeTest {};

TEST_F(SeCommandTest, RegistrationStoresLowerNameUpperLettersAndCallShape) {
  int32_t first = SE_addCommand("waitFrame", nullptr, noop, 0);
  int32_t second = SE_addCommand("ifStateGoto", "esil", noop, 0);
  int32_t third = SE_addCommand("cutScene.play", "S?", noop, SE_TYPE_LOOSE);
  EXPECT_EQ(first, 0);
  // The second handle is one record size, not 1, because handles count bytes.
  EXPECT_EQ(second, static_cast<int32_t>(sizeof(SeCommand)));
  EXPECT_EQ(third, 2 * static_cast<int32_t>(sizeof(SeCommand)));

  const SeCommand* c = SE_getCommand(first);
  EXPECT_STREQ(SE_dictText(c->name), "waitframe");
  EXPECT_EQ(c->letterCount, 0);
  // A command without letters has no dictionary text, so its letters handle is -1 and must not be
  // looked up.
  EXPECT_EQ(c->letters, -1);
  EXPECT_EQ(c->callShape, 0);
  c = SE_getCommand(second);
  EXPECT_STREQ(SE_dictText(c->name), "ifstategoto");
  EXPECT_STREQ(SE_dictText(c->letters), "ESIL");
  EXPECT_EQ(c->letterCount, 4);
  EXPECT_EQ(c->callShape, 15);
  EXPECT_EQ(c->flags, 0u);
  c = SE_getCommand(third);
  EXPECT_EQ(c->callShape, 3 + 0x7f);
  EXPECT_EQ(c->flags, SE_TYPE_LOOSE);
  EXPECT_EQ(c->func, noop);

  // Null comes back for a negative handle, for one just past the last record, and for one that
  // falls inside a record.
  EXPECT_EQ(SE_getCommand(-1), nullptr);
  EXPECT_EQ(SE_getCommand(3 * static_cast<int32_t>(sizeof(SeCommand))), nullptr);
  EXPECT_EQ(SE_getCommand(1), nullptr);
}

// An F counts 2 and another letter 1, weighted by position: 1, 2, 4 and so on from the first
// letter. So "IF" is 1 + 2*2 = 5, while "FI" is 2 + 1*2 = 4. SE_TYPE_LOOSE adds 0x7f unless there
// are no letters; six F give 126 at most, so type-loose shapes never meet plain ones.
TEST_F(SeCommandTest, CallShapeCodes) {
  const struct {
    const char* letters;
    uint32_t flags;
    int32_t shape;
  } cases[] = {
      {nullptr, 0, 0},   {"", SE_TYPE_LOOSE, 0}, {"F", 0, 2},          {"I", 0, 1},
      {"ESIL", 0, 15},   {"IF", 0, 5},           {"FI", 0, 4},         {"SI?", SE_TYPE_LOOSE, 7 + 0x7f},
      {"FFFFFF", SE_TYPE_LOOSE, 253},            {"ffffff", 0, 126},
  };
  for (const auto& k : cases) EXPECT_EQ(SE_callShape(k.letters, k.flags), k.shape) << (k.letters ? k.letters : "null");
}

TEST_F(SeCommandTest, LookupIgnoresCase) {
  int32_t h = SE_addCommand("waitTime", "F", noop, 0);
  EXPECT_EQ(SE_findCommand("waittime"), h);
  EXPECT_EQ(SE_findCommand("WAITTIME"), h);
  EXPECT_EQ(SE_findCommand("waitTim"), -1);
  // A name longer than any that can be registered is simply not found; lookup does not end the
  // program as registration does.
  EXPECT_EQ(SE_findCommand(std::string(300, 'a').c_str()), -1);
}

TEST_F(SeCommandTest, ReRegistration) {
  int32_t h = SE_addCommand("waitTime", "F", noop, 0);
  int32_t bare = SE_addCommand("waitFrame", "", noop, 0);
  // Same letters in any case and the same function: the first handle.
  EXPECT_EQ(SE_addCommand("waitTime", "f", noop, 0), h);
  EXPECT_EQ(SE_addCommand("WAITTIME", "F", noop, 0), h);
  // A command registered without letters is not compared by letters.
  EXPECT_EQ(SE_addCommand("waitFrame", "I", noop, 0), bare);
  EXPECT_EQ(SE_getCommand(bare)->letterCount, 0);

  EXPECT_EXIT(SE_addCommand("waitTime", "I", noop, 0), testing::ExitedWithCode(1),
              rx("SE FATAL: Trying to add command 'waittime' again with different parameters (F != I)\n"));
  // The exemption goes one way only: empty letters against a command stored with letters still
  // count as different.
  EXPECT_EXIT(SE_addCommand("waitTime", "", noop, 0), testing::ExitedWithCode(1),
              rx("SE FATAL: Trying to add command 'waittime' again with different parameters (F != )\n"));
  EXPECT_EXIT(SE_addCommand("waitTime", "F", other, 0), testing::ExitedWithCode(1),
              rx("SE FATAL: Trying to add command 'waittime' again with different function address\n"));
}

TEST_F(SeCommandTest, TablesRegisterUnderPrefix) {
  const SeCommandDef rows[] = {
      {"enablePEgroup", "SI", noop, 0},
      {"disablePEgroup", "S", noop, 0},
  };
  SE_addCommands("gfx.", 2, rows);
  int32_t h = SE_findCommand("GFX.EnablePEGroup");
  ASSERT_GE(h, 0);
  EXPECT_STREQ(SE_dictText(SE_getCommand(h)->name), "gfx.enablepegroup");
  EXPECT_GE(SE_findCommand("gfx.disablepegroup"), 0);
  EXPECT_EQ(SE_findCommand("enablepegroup"), -1);

  const SeCommandDef bare[] = {{"chalStart", "", noop, 0}};
  SE_addCommands(nullptr, 1, bare);
  EXPECT_GE(SE_findCommand("chalstart"), 0);
}

TEST_F(SeCommandTest, NamesUpTo255Characters) {
  // Prefix and name are measured together: 200 + 55 is exactly the 255 allowed, and one more
  // character is fatal.
  std::string prefix(200, 'p');
  std::string fits(55, 'n');
  const SeCommandDef rows[] = {{fits.c_str(), "", noop, 0}};
  SE_addCommands(prefix.c_str(), 1, rows);
  EXPECT_GE(SE_findCommand((prefix + fits).c_str()), 0);

  std::string over(56, 'n');
  const SeCommandDef tooLong[] = {{over.c_str(), "", noop, 0}};
  EXPECT_EXIT(SE_addCommands(prefix.c_str(), 1, tooLong), testing::ExitedWithCode(1),
              rx("SE FATAL: Command name '" + prefix + over + "' is longer than 255 characters\n"));
  EXPECT_EXIT(SE_addCommand("seven", "IIIIIII", noop, 0), testing::ExitedWithCode(1),
              rx("SE FATAL: Command 'seven' has more than 6 argument letters (IIIIIII)\n"));
}

TEST_F(SeCommandTest, TableAndHashGrowKeepingHandles) {
  // Starts from tiny sizes so that 40 registrations force growth; handles given out earlier must
  // still find their commands afterwards.
  SE_commandInit(2, 1, 2);
  int32_t handles[40];
  for (int i = 0; i < 40; ++i) handles[i] = SE_addCommand(("cmd" + std::to_string(i)).c_str(), "I", noop, 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(handles[i], i * static_cast<int32_t>(sizeof(SeCommand)));
    EXPECT_EQ(SE_findCommand(("CMD" + std::to_string(i)).c_str()), handles[i]);
    EXPECT_STREQ(SE_dictText(SE_getCommand(handles[i])->name), ("cmd" + std::to_string(i)).c_str());
  }
}

// What the last call saw.
struct Seen {
  int32_t count;
  SeArg args[SE_MAX_ARGS];
  const char* types;
  const char* event;
  void* scratch;
} g_seen;

// Reads the process accessors while the call runs, since they answer null once it has returned.
// Text and scratch pointers are kept, not copied, so they are good only while the test's own data
// lives.
void record(const SeArg* args, int32_t count) {
  g_seen.count = count;
  for (int32_t i = 0; i < count; ++i) g_seen.args[i] = args[i];
  g_seen.types = SE_getArgTypes();
  g_seen.event = SE_getCurrentEventName();
  g_seen.scratch = SE_getProcessScratch();
}

// A jump takes two steps: the target is stored, and the result tells the caller to use it.
void jumps(const SeArg* args, int32_t) {
  SE_setJumpTarget(args[0].v.i);
  SE_setResult(SE_RESULT_JUMP);
}

void goesGlobal(const SeArg*, int32_t) {
  SE_setProcessGlobal();
  SE_setResult(SE_RESULT_YIELD);
}

void badResult(const SeArg*, int32_t) { SE_setResult(5); }

TEST_F(SeCommandTest, CallPassesArgumentsAndTheRunningProcess) {
  int32_t h = SE_addCommand("luaCall", "??????", record, SE_TYPE_LOOSE);
  char scratch[8] = {};
  SeCall call = {"SFI", "levels/door.se", scratch, 9, 0, 0};
  SeArg args[3];
  args[0].letter = 'S';
  args[0].v.s = "hello";
  args[1].letter = 'F';
  // A type-loose command receives its F argument as a double, hence v.d.
  args[1].v.d = 2.5;
  args[2].letter = 'I';
  args[2].v.i = -4;
  // The recorder sets no result, so this also shows that a call gives SE_RESULT_NEXT by default.
  EXPECT_EQ(SE_callCommand(h, args, 3, &call), SE_RESULT_NEXT);
  EXPECT_EQ(call.result, SE_RESULT_NEXT);
  EXPECT_EQ(g_seen.count, 3);
  EXPECT_STREQ(g_seen.args[0].v.s, "hello");
  EXPECT_EQ(g_seen.args[1].v.d, 2.5);
  EXPECT_EQ(g_seen.args[2].v.i, -4);
  EXPECT_STREQ(g_seen.types, "SFI");
  EXPECT_STREQ(g_seen.event, "levels/door.se");
  EXPECT_EQ(g_seen.scratch, scratch);
  // Outside a call nothing runs.
  EXPECT_EQ(SE_getArgTypes(), nullptr);
  EXPECT_EQ(SE_getCurrentEventName(), nullptr);
  EXPECT_EQ(SE_getProcessScratch(), nullptr);
}

TEST_F(SeCommandTest, ResultJumpTargetAndGlobalComeBack) {
  int32_t jump = SE_addCommand("goto", "L", jumps, 0);
  int32_t global = SE_addCommand("globalEvent", "", goesGlobal, 0);
  SeCall call = {"L", "e.se", nullptr, 0, 0, 0};
  SeArg target;
  target.letter = 'L';
  target.v.i = 48;
  EXPECT_EQ(SE_callCommand(jump, &target, 1, &call), SE_RESULT_JUMP);
  EXPECT_EQ(call.jumpTarget, 48);
  EXPECT_EQ(SE_callCommand(global, nullptr, 0, &call), SE_RESULT_YIELD);
  EXPECT_EQ(call.makeGlobal, 1);
}

TEST_F(SeCommandTest, UnknownResultIsFatal) {
  int32_t h = SE_addCommand("broken", "", badResult, 0);
  SeCall call = {"", "e.se", nullptr, 0, 0, 0};
  EXPECT_EXIT(SE_callCommand(h, nullptr, 0, &call), testing::ExitedWithCode(1),
              rx("SE ERROR: Unknown return value from command 'broken'\n"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
