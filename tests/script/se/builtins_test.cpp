#include <cstring>
#include <string>
#include <vector>

#include "script/se/enumeration.h"
#include "script/se_runtime_fixture.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

class SeBuiltinsTest : public SeRuntimeTest {
 protected:
  void SetUp() override {
    SeRuntimeTest::SetUp();
    SE_addCommand("scratchSet", "I", scratchSet, 0);
    SE_addCommand("scratchNote", "", scratchNote, 0);
  }
  static void scratchSet(const SeArg* args, int32_t) {
    std::memcpy(SE_getProcessScratch(), &args[0].v.i, sizeof(int32_t));
  }
  static void scratchNote(const SeArg*, int32_t) {
    int32_t v;
    std::memcpy(&v, SE_getProcessScratch(), sizeof v);
    g_notes.push_back(std::to_string(v));
  }
  // Starts the event and runs updates until no process is left (at most n).
  static void runToEnd(const std::string& name, int n = 10) {
    start(name);
    for (int i = 0; i < n && SE_getProcessCount() > 0; ++i) update();
  }
};

TEST_F(SeBuiltinsTest, AllTwentySevenAreRegisteredWithTheirLetters) {
  struct Row {
    const char* name;
    const char* letters;
    uint32_t flags;
  } rows[] = {
      {"waitFrame", "", 0},           {"waitTime", "F", 0},          {"goto", "L", 0},
      {"luaCall", "??????", 0x7f},    {"stop", "", 0},               {"send", "S????", 0x7f},
      {"runEvent", "S?????", 0x7f},   {"waitState", "ES", 0},        {"setState", "ESI", 0},
      {"ifStateGoto", "ESIL", 0},     {"ifStateStop", "ESI", 0},     {"runEventWait", "S?????", 0x7f},
      {"addEvent", "S", 0},           {"luaSet", "ESF", 0},          {"cutScene.play", "S?", 0x7f},
      {"cutScene.playWait", "S?", 0x7f}, {"cutScene.setEntity", "IE", 0}, {"cutScene.disable", "I", 0},
      {"jumpToEvent", "S?????", 0x7f}, {"globalEvent", "I", 0},       {"setNumber", "G?", 0x7f},
      {"ifNumberStop", "G?", 0x7f},   {"addGlobal", "SI?", 0x7f},    {"setGlobal", "G?", 0x7f},
      {"createEnum", "SI", 0},        {"addEnumEntry", "SI", 0},     {"ifZeroGoto", "L?", 0x7f},
  };
  for (const Row& r : rows) {
    const SeCommand* c = SE_getCommand(SE_findCommand(r.name));
    ASSERT_NE(c, nullptr) << r.name;
    EXPECT_STREQ(c->letterCount ? SE_dictText(c->letters) : "", r.letters) << r.name;
    EXPECT_EQ(c->flags, r.flags) << r.name;
  }
  EXPECT_EQ(SE_findCommand("waitFrame"), 0) << "registered before any module's table";
}

TEST_F(SeBuiltinsTest, IfZeroGotoJumpsOnZeroNumbersOnlyAndNeverOnAText) {
  runToEnd("ifzero");
  EXPECT_EQ(notes(), (Notes{"text", "omitted", "one"}));
}

TEST_F(SeBuiltinsTest, GotoStopAndAddEvent) {
  runToEnd("flow");
  EXPECT_EQ(notes(), Notes{"landed"});
}

TEST_F(SeBuiltinsTest, EntityStatesThroughTheWorld) {
  int32_t p = start("states");
  update(3);
  EXPECT_EQ(notes(), (Notes{"opened", "lit clear"}));
  EXPECT_EQ(g_world.entities[0].states, 0u);
  EXPECT_NE(SE_getProcess(p)->timer, -1.0f);
  g_world.step = 0.5f;
  update();
  EXPECT_EQ(SE_getProcess(p)->timer, 0.5f) << "the wait counts the time";
  g_world.entities[0].states = 2;  // lit
  update();
  EXPECT_EQ(notes(), Notes{"lit"});
  EXPECT_EQ(SE_getProcess(p)->timer, 0.0f) << "a finished wait resets the timer";
  EXPECT_TRUE(SE_getProcess(p)->flags & SE_PROC_ENDED);
}

TEST_F(SeBuiltinsTest, RunEventPassesItsArgumentsByTheirActualLetters) {
  // starter runs params.se with "door" for the entity and the integer 1 for
  // the float delay: the name reaches the entity through the world, and the
  // integer is converted.
  g_world.step = 0.4f;
  start("starter");
  update(3);
  EXPECT_EQ(g_world.entities[0].states, 0u);
  update();
  EXPECT_EQ(g_world.entities[0].states, 1u) << "setState %target open %count ran after 1.0 s";
}

TEST_F(SeBuiltinsTest, JumpToEventCarriesTheScratchBlockOver) {
  load("landing");
  int32_t jumper = start("jumper");
  update();
  EXPECT_TRUE(SE_getProcess(jumper)->flags & SE_PROC_ENDED);
  update();
  EXPECT_EQ(notes(), Notes{"42"});
  int32_t dead = start("deadend");
  update();
  EXPECT_TRUE(SE_getProcess(dead)->flags & SE_PROC_ENDED) << "ends also when nothing was started";
  EXPECT_EQ(notes(), Notes{});
}

TEST_F(SeBuiltinsTest, CutScenesThroughTheInterface) {
  int32_t p = start("scenes");
  update();
  EXPECT_EQ(notes(), (Notes{"play float", "play int"}));
  EXPECT_EQ(g_world.scene, "outro");
  EXPECT_EQ(g_world.skippable, 1);
  EXPECT_EQ(g_world.scenesStarted, 3);
  EXPECT_EQ(g_world.slot, 3);
  EXPECT_EQ(g_world.slotName, "door");
  EXPECT_EQ(SE_getProcess(p)->scene, &g_world.scene);
  update(2);
  EXPECT_EQ(notes(), Notes{}) << "waits while the scene runs";
  EXPECT_EQ(g_world.scenesStarted, 3);
  g_world.sceneRunning = 0;
  update();
  EXPECT_EQ(notes(), (Notes{"after", "disabled"}));
  EXPECT_EQ(g_world.disabled, 1);
  EXPECT_EQ(SE_getProcess(p)->scene, nullptr);
}

TEST_F(SeBuiltinsTest, CutScenePlayWithAFloatPassesZeroAsSkippable) {
  writeEvent("floatplay.se", "cutScene.play intro 1.0\n");
  runToEnd("floatplay");
  EXPECT_EQ(g_world.scene, "intro");
  EXPECT_EQ(g_world.skippable, 0);
}

TEST_F(SeBuiltinsTest, NumberGlobalsConvertAndCompareByTheirType) {
  SeArg zero = SE_argInt(0);
  SE_addGlobal("ratio", 'F', &zero);
  SE_addGlobal("count", 'I', &zero);
  SE_addGlobal("title", 'S', nullptr);
  int32_t p = start("numbers");
  update();
  EXPECT_EQ(notes(), (Notes{"3f", "2", "-2", "(null)", "still running"}));
  EXPECT_TRUE(SE_getProcess(p)->flags & SE_PROC_ENDED);
}

TEST_F(SeBuiltinsTest, SetGlobalAndAddGlobalFromScripts) {
  SeArg zero = SE_argInt(0);
  float spot[3] = {1, 2, 3};
  SeArg spotArg = SE_argPointer('V', spot);
  SE_addGlobal("ratio", 'F', &zero);
  SE_addGlobal("count", 'I', &zero);
  SE_addGlobal("title", 'S', nullptr);
  SE_addGlobal("spot", 'V', &spotArg);
  runToEnd("setglobals");
  EXPECT_EQ(notes(), Notes{"a text 0.25f 7"});
  SeArg out;
  SE_getGlobal("spot", &out);
  EXPECT_EQ(out.v.p, spot) << "a number is no vector";
  SE_getGlobal("fresh", &out);
  EXPECT_EQ(out.letter, 'I');
  EXPECT_EQ(out.v.i, 12);
  SE_getGlobal("count", &out);
  EXPECT_EQ(out.v.i, 7) << "adding an existing name changes nothing";
  SE_getGlobal("word", &out);
  EXPECT_STREQ(out.v.s, "hello");
  SE_getGlobal("bare", &out);
  EXPECT_EQ(out.letter, 'I');
  EXPECT_EQ(out.v.i, 0);
}

// A global made by an event's addGlobal keeps that event's file and line, so
// that what reads it later names its place; a name added again keeps the
// place of the first, and a global made by native code has none.
TEST_F(SeBuiltinsTest, AGlobalKeepsTheLineOfTheAddGlobalThatMadeIt) {
  SeArg zero = SE_argInt(0);
  SE_addGlobal("native", 'I', &zero);
  writeEvent("places.se", "-- the globals\naddGlobal deathEvent 84 \"$(SE)/Death.se\"\naddGlobal native 73 4\n");
  writeEvent("again.se", "addGlobal deathEvent 83 \"$(SE)/Other.se\"\n");
  runToEnd("places");
  runToEnd("again");
  const char* file = nullptr;
  int32_t line = 0;
  ASSERT_EQ(SE_getGlobalPlace("DeathEvent", &file, &line), 1);
  char named[FILE_PATH_SIZE];
  FILE_userPath(file, named, sizeof named);
  EXPECT_STREQ(named, "se/places.se");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(SE_getGlobalPlace("native", &file, &line), 0);
  EXPECT_EQ(SE_getGlobalPlace("nothing", &file, &line), 0);
}

// The place moves with the value: an event's setGlobal, native code (no
// place); a value that does not suit the global's type changes neither.
TEST_F(SeBuiltinsTest, AGlobalKeepsThePlaceThatSetItsValueLast) {
  writeEvent("made.se", "addGlobal deathEvent 83 \"$(SE)/Death.se\"\naddGlobal count 73 1\n");
  writeEvent("set.se", "-- the death\nsetGlobal global.deathEvent \"$(SE)/Deth.se\"\nsetGlobal global.count global.deathEvent\n");
  runToEnd("made");
  const char* file = nullptr;
  int32_t line = 0;
  char named[FILE_PATH_SIZE];
  struct Case {
    const char* step;
    const char* global;
    const char* file;  // null: no place
    int32_t line;
  } cases[] = {
      {"made", "deathEvent", "se/made.se", 1},
      {"event", "deathEvent", "se/set.se", 2},
      {"event", "count", "se/made.se", 2},  // a text does not suit an integer
      {"native", "deathEvent", nullptr, 0},
  };
  for (const Case& c : cases) {
    if (!std::strcmp(c.step, "event")) runToEnd("set");
    if (!std::strcmp(c.step, "native")) {
      const SeArg text = SE_argText("$(SE)/Death.se");
      SE_setGlobal("deathEvent", &text);
    }
    if (!c.file) {
      EXPECT_EQ(SE_getGlobalPlace(c.global, &file, &line), 0) << c.step;
      continue;
    }
    ASSERT_EQ(SE_getGlobalPlace(c.global, &file, &line), 1) << c.step << " " << c.global;
    FILE_userPath(file, named, sizeof named);
    EXPECT_STREQ(named, c.file) << c.step << " " << c.global;
    EXPECT_EQ(line, c.line) << c.step << " " << c.global;
  }
}

// A negative time, written or held by a parameter, is named with its line
// and waits no time; it gives no credit that would shorten the next wait.
TEST_F(SeBuiltinsTest, ANegativeWaitTimeIsNamedAndWaitsNoTime) {
  g_world.step = 0.5f;
  writeEvent("negative.se", "[PARAMS] t:f\nwaitTime -5\nwaitTime %t\nnote a\nwaitTime 1\nnote b\n");
  testing::internal::CaptureStderr();
  start("negative", {SE_argFloat(-2.0)});
  update();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: se/negative.se:2: waitTime: the time -5 is negative; the line waits no time\n"
            "SE ERROR: se/negative.se:3: waitTime: the time -2 is negative; the line waits no time\n");
  EXPECT_EQ(notes(), Notes{"a"}) << "the wait of 1 s after them waits";
  update();
  EXPECT_EQ(notes(), Notes{});
  update();
  EXPECT_EQ(notes(), Notes{"b"});
}

TEST_F(SeBuiltinsTest, EnumerationsFromScripts) {
  int32_t p = start("enumerate");
  update();
  int32_t value = 0;
  ASSERT_EQ(SE_findEnumEntry("weapons", "axe", &value), 1);
  EXPECT_EQ(value, 2);
  ASSERT_EQ(SE_findEnumEntry("weapons", "bow", &value), 1);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(SE_findEnumEntry("WEAPONS", "sword", &value), 1);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(SE_findEnumEntry("early", "early", &value), 0);
  EXPECT_EQ(SE_getEnum(SE_getProcess(p)->currentEnum)->count, 3);
}

// What the message handler received.
std::vector<std::string> g_messages;
int onMessage(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d %g %s", MSG_argInt(args, 0), static_cast<double>(MSG_argFloat(args, 1)),
                static_cast<const char*>(MSG_argPtr(args, 2)) ? static_cast<const char*>(MSG_argPtr(args, 2))
                                                             : "(null)");
  g_messages.push_back(buf);
  return 0;
}

TEST_F(SeBuiltinsTest, SendPassesItsArgumentsToTheMessageBySignature) {
  msg_clear();
  MSG_init();
  MSG_declare("seTest", nullptr, MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_FLOAT, MSG_PARAM_POINTER, 0), MSG_IMMEDIATE);
  MSG_addHandler(onMessage, "seTest", 0);
  g_messages.clear();
  runToEnd("send");
  EXPECT_EQ(g_messages, (std::vector<std::string>{"5 2.5 hello", "1 2 (null)"}));
  MSG_shutdown();
}

TEST_F(SeBuiltinsTest, ArgumentsResolvedFromNamesParametersAndGlobals) {
  SeArg who = SE_argText("door");
  SeArg hero = SE_argPointer('E', entityOf(&g_world.entities[0]));
  SE_addGlobal("who", 'S', &who);
  SE_addGlobal("hero", 'E', &hero);
  writeEvent("globalrefs.se", "takeE global.who\ntakeM global.who\ntakeV global.hero\nnote global.hero\n");
  float spot[3] = {4, 5, 6};
  MTX pose;
  MTX_translation(7, 8, 9, &pose);
  start("resolve", {SE_argText("door"), SE_argPointer('V', spot), SE_argPointer('M', &pose)});
  start("globalrefs");
  update();
  EXPECT_EQ(notes(), (Notes{"door", "[1,2,3]", "(1,2,3)", "door",                              // globalrefs
                            "door", "[1,2,3]", "(1,2,3)", "(no entity)", "(no matrix)", "(no vector)",  // by name
                            "door", "[1,2,3]", "(1,2,3)",                                        // %who
                            "door (4,5,6) [7,8,9]"}));
}

// An entity name that finds nothing when the command runs (written, held
// by a parameter or by a global) is named with the event's file and line,
// once for each instruction's argument however often it runs; the command
// runs without the entity as before.
TEST_F(SeBuiltinsTest, AnEntityNameThatFindsNothingIsNamedOnceWithItsLine) {
  DEBUG_init();
  SeArg ghost = SE_argText("phantom");
  SE_addGlobal("ghost", 'S', &ghost);
  writeEvent("ghost.se",
             "[PARAMS] who:s\n-- looks for what is not there\ntakeE door\ntop:\ntakeE ghost\ntakeV %who\n"
             "takeM global.ghost\nwaitFrame\ngoto top\n");
  testing::internal::CaptureStderr();
  start("ghost", {SE_argText("nobody")});
  start("ghost", {SE_argText("nobody")});
  update(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: se/ghost.se:5: argument 1 of \"takee\": there is no entity \"ghost\"; the command is given "
            "none\n"
            "SE ERROR: se/ghost.se:6: argument 1 of \"takev\": there is no entity \"nobody\"; the command is given "
            "none\n"
            "SE ERROR: se/ghost.se:7: argument 1 of \"takem\": there is no entity \"phantom\"; the command is given "
            "none\n");
  const Notes once = {"door", "(no entity)", "(no vector)", "(no matrix)"};
  const Notes notes = SeHelpers::notes();
  ASSERT_EQ(notes.size(), 20u);  // two processes: 4 lines, then 3 twice more
  EXPECT_EQ(Notes(notes.begin(), notes.begin() + 4), once);
}

// A line whose entity name comes from a parameter or a global may name
// another entity each time it runs: each name that finds nothing is named
// once for the line, the second as well as the first.
TEST_F(SeBuiltinsTest, EachNameThroughOneParameterOrGlobalLineIsNamedOnce) {
  DEBUG_init();
  SeArg ghost = SE_argText("phantom");
  SE_addGlobal("ghost", 'S', &ghost);
  writeEvent("twonames.se", "[PARAMS] who:s\ntakeE %who\ntakeV global.ghost\n");
  testing::internal::CaptureStderr();
  for (const char* who : {"nobody", "somebody", "nobody", "door"}) {
    start("twonames", {SE_argText(who)});
    update();
    ghost = SE_argText("spectre");
    SE_setGlobal("ghost", &ghost);
  }
  // DEBUG_output would hold back a line it wrote before: forget them, so
  // that only the line's own memory keeps a name from being said again.
  DEBUG_forgetOutput();
  start("twonames", {SE_argText("somebody")});
  update();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: se/twonames.se:2: argument 1 of \"takee\": there is no entity \"nobody\"; the command is given "
            "none\n"
            "SE ERROR: se/twonames.se:3: argument 1 of \"takev\": there is no entity \"phantom\"; the command is given "
            "none\n"
            "SE ERROR: se/twonames.se:2: argument 1 of \"takee\": there is no entity \"somebody\"; the command is "
            "given none\n"
            "SE ERROR: se/twonames.se:3: argument 1 of \"takev\": there is no entity \"spectre\"; the command is given "
            "none\n");
  EXPECT_EQ(notes(), (Notes{"(no entity)", "(no vector)", "(no entity)", "(no vector)", "(no entity)",
                            "(no vector)", "door", "(no vector)", "(no entity)", "(no vector)"}));
}

// An event path that names no loaded event (held by a parameter or a
// global, or written) starts nothing, as before, and is named with the
// command's line, once for each path; an empty path is no slip.
TEST_F(SeBuiltinsTest, AnEventPathThatNamesNoLoadedEventIsNamedOncePerPath) {
  DEBUG_init();
  SeArg next = SE_argText("$(SE)/nowhere.se");
  SE_addGlobal("next", 'S', &next);
  writeEvent("paths.se", "[PARAMS] ev:s\nrunEvent %ev\nrunEventWait global.next\nnote done\njumpToEvent %ev\n");
  testing::internal::CaptureStderr();
  for (const char* ev : {"$(SE)/gone.se", "$(SE)/lost.se", "$(SE)/gone.se", ""}) {
    start("paths", {SE_argText(ev)});
    update();
  }
  const auto named = [](const char* at, const char* path) {
    return std::string("SE ERROR: se/paths.se:") + at + ": there is no loaded scripted event \"" + path +
           "\"; nothing is started (an event is loaded with each loaded event that names it, as written, in a "
           "runEvent or runEventWait line, or by a level script: SE.runEvent, an entity's setActivationEvent or "
           "setBrokenEvent; a jumpToEvent line, or a path a parameter or a global holds, loads nothing)\n";
  };
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            named("2: runEvent", "$(SE)/gone.se") + named("3: runEventWait", "$(SE)/nowhere.se") +
                named("5: jumpToEvent", "$(SE)/gone.se") + named("2: runEvent", "$(SE)/lost.se") +
                named("5: jumpToEvent", "$(SE)/lost.se"));
  EXPECT_EQ(notes(), (Notes{"done", "done", "done", "done"}));
}

TEST_F(SeBuiltinsTest, FloatsArePlainForPlainCommandsAndDoubleForTypeLooseOnes) {
  SeArg half = SE_argFloat(0.5);
  SE_addGlobal("half", 'F', &half);
  writeEvent("floats.se", "[PARAMS] f:f\ntakeF 1.25\ntakeF %f\ntakeF global.half\nnote 1.25 %f global.half\n");
  start("floats", {SE_argFloat(2.5)});
  update();
  EXPECT_EQ(notes(), (Notes{"1.25f", "2.5f", "0.5f", "1.25f 2.5f 0.5f"}));
}

// Death cases on code and blocks that the compiler never makes but that
// native code or damaged code could present.
TEST_F(SeBuiltinsTest, MalformedCodeAndBlocksStopTheProgram) {
  SE_addCommand("takeI", "I", [](const SeArg*, int32_t) {}, 0);
  writeEvent("held.se", "[PARAMS] who:s\ntakeE %who\n");
  struct Case {
    const char* name;
    const char* command;  // replaces the instruction's command, null keeps it
    int kind;             // replaces the argument's kind, -1 keeps it
    int header;           // replaces the instruction's header, -1 keeps it
    int32_t paramType;    // the block's type for the parameter
    int codeSize;         // -1 keeps it
    const char* message;
  } cases[] = {
      {"entity from int", nullptr, -1, -1, 'I', -1, "SE ERROR: Unknown parameter type passed to entity argument"},
      {"matrix from int", "takeM", -1, -1, 'I', -1, "SE ERROR: Unknown parameter type passed to matrix argument"},
      {"vector from float", "takeV", -1, -1, 'F', -1, "SE ERROR: Unknown parameter type passed to vector argument"},
      {"int from string", "takeI", -1, -1, 'S', -1, "SE ERROR: Unsupported type-loose argument (string)"},
      {"global for int", "takeI", 9, -1, 'S', -1, "SE ERROR: Unsupported type-loose global (UNKNOWN)"},
      {"kind 0", nullptr, 0, -1, 'S', -1, "SE ERROR: found command in parameter list!"},
      {"kind 11", nullptr, 11, -1, 'S', -1, "SE ERROR: Unknown identifier!"},
      {"short code", nullptr, -1, -1, 'S', 12, "SE ERROR: Instruction runs past the end of scripted event"},
      {"bad header", nullptr, -1, 5, 'S', -1, "SE ERROR: Unknown instruction 5 in scripted event"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          int32_t h = load("held");
          SeEvent* e = SE_getEvent(h);
          if (c.header >= 0) e->code[0] = static_cast<uint32_t>(c.header);
          if (c.command) e->code[1] = static_cast<uint32_t>(SE_findCommand(c.command));
          if (c.kind >= 0) e->code[2] = static_cast<uint32_t>(c.kind);
          if (c.codeSize >= 0) e->codeSize = c.codeSize;
          SeParamBlock* block = SE_newParamBlock();
          block->count = 1;
          block->params[0].type = c.paramType;
          block->params[0].value.s = "door";
          SE_startProcess(h, block);
          update();
        },
        testing::ExitedWithCode(1), rx(c.message))
        << c.name;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
