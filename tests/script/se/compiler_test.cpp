#include <cstdio>
#include <string>
#include <vector>

#include "script/se_fixture.h"
#include "shell/core/debug.h"
#include "shell/sys/plat.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

using Words = std::vector<uint32_t>;

class SeCompilerTest : public SeTest {
 protected:
  void SetUp() override {
    SeTest::SetUp();
    addTestCommands();
  }
  // Writes the text as "$(SE)/<name>" and compiles that file; what stderr
  // said meanwhile.
  std::string compileWritten(const char* name, const std::string& text, Compiled* compiled) {
    std::FILE* f = std::fopen((folder_ + "/se/" + name).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    testing::internal::CaptureStderr();
    *compiled = compileFixture(name);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(SeCompilerTest, ParameterLineDeclaresTypedParametersAndLeavesOutBadOnes) {
  Compiled c = compileFixture("params.se");
  ASSERT_EQ(c.decl.paramCount, 3);
  EXPECT_STREQ(SE_dictText(c.decl.paramTypes), "EFI");
  EXPECT_STREQ(SE_dictText(c.decl.paramNames[0]), "target");
  EXPECT_STREQ(SE_dictText(c.decl.paramNames[1]), "delay");
  EXPECT_STREQ(SE_dictText(c.decl.paramNames[2]), "count");
  EXPECT_EQ(c.decl.paramNames[3], -1);
  EXPECT_EQ(c.code, (Words{0, u(waitTime), 3, 1,                                   //
                           0, u(setState), 3, 0, 5, text("open"), 3, 2}));
}

TEST_F(SeCompilerTest, DeclarationTypesAreLeadingPartsOfTypeNames) {
  Compiled c = compile("[Params]\ta:i,b:FLOAT c:p d:Str e:ent f:m g:VEC h: i:x j:integer k:a:b :i\n");
  EXPECT_EQ(c.decl.paramCount, 8);
  EXPECT_STREQ(SE_dictText(c.decl.paramTypes), "IFUSEMVI");
  EXPECT_STREQ(SE_dictText(c.decl.paramNames[7]), "h");
}

TEST_F(SeCompilerTest, WithoutParameterLineTheWholeTextIsTheBody) {
  Compiled c = compile("waitFrame\n  [params] a:i\nwaitFrame\n");
  // The parameter line may come anywhere; the lines before it are ignored.
  EXPECT_EQ(c.decl.paramCount, 1);
  EXPECT_EQ(c.code, (Words{0, u(waitFrame)}));
  Compiled plain = compile("waitFrame\nwaitFrame");
  EXPECT_EQ(plain.decl.paramCount, 0);
  EXPECT_EQ(plain.decl.paramTypes, -1);
  EXPECT_EQ(plain.code, (Words{0, u(waitFrame), 0, u(waitFrame)}));
}

TEST_F(SeCompilerTest, ParameterLineAtTheEndOfTheTextStopsAtItsEnd) {
  // Nothing follows the seven characters; the text's terminator must not be
  // skipped over.
  for (const char* text : {"[PARAMS", "waitFrame\n[params", "  [PARAMS\r"}) {
    Compiled c = compile(text);
    EXPECT_EQ(c.decl.paramCount, 0) << text;
    EXPECT_TRUE(c.code.empty()) << text;
  }
  Compiled c = compile("[PARAMS\nwaitFrame\n");
  EXPECT_EQ(c.code, (Words{0, u(waitFrame)}));
}

// "2.5;x" is no number (a comment sign glued to a token is part of it): the
// line is named and passed over, never read as a wait of 0.
TEST_F(SeCompilerTest, NumbersAndCommentsInFloatArguments) {
  DEBUG_init();
  testing::internal::CaptureStderr();
  Compiled c = compileFixture("comments.se");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: se/comments.se:2: argument 1 \"2.5;x\" of \"waitTime\": a word where a float is wanted; the "
            "line is passed over\n");
  EXPECT_EQ(c.code, (Words{0, u(waitTime), 4, bits(2.5f),  //
                           0, u(waitTime), 4, bits(1.0f),  //
                           0, u(waitTime), 4, bits(-3.0f)}));
}

TEST_F(SeCompilerTest, LabelsStandForTheOffsetOfTheNextInstruction) {
  Compiled c = compileFixture("labels.se");
  ASSERT_EQ(c.decl.labelCount, 2);
  EXPECT_STREQ(SE_dictText(c.decl.labelNames[0]), "loop");
  EXPECT_STREQ(SE_dictText(c.decl.labelNames[1]), "start");
  EXPECT_EQ(c.decl.labelOffsets[0], 8);
  // "start: waitFrame" defines the label and compiles nothing else, and
  // "waitFrame 1" has too many arguments.
  EXPECT_EQ(c.decl.labelOffsets[1], 40);
  EXPECT_EQ(c.code, (Words{0, u(waitFrame),                 //
                           0, u(waitTime), 4, bits(0.5f),   //
                           0, u(goTo), 2, 0,                //
                           0, u(goTo), 2, 1}));
}

TEST_F(SeCompilerTest, LabelWithColonFirstDefinesNothing) {
  Compiled c = compile(":odd\nwaitFrame\ngoto odd\n");
  EXPECT_EQ(c.decl.labelCount, 0);
  EXPECT_EQ(c.code, (Words{0, u(waitFrame)}));
}

TEST_F(SeCompilerTest, GlobalsCompileTypeLooseWithActualLetters) {
  Compiled c = compileFixture("globals.se");
  int32_t type;
  uint32_t count = u(findGlobal("count", &type));
  EXPECT_EQ(c.code, (Words{1, u(setNumber), text("GI"), u(3 + 0x7f), 10, count, 4, 5,  //
                           1, u(setNumber), text("GF"), u(3 + 2 + 0x7f), 10, count, 4, bits(2.5f)}));
}

// An entry the enumeration lacks is never read as 0 (a flag or a state
// nobody asked for): its line is named and passed over.
TEST_F(SeCompilerTest, EnumerationEntriesGiveTheirValueAndMissingOnesDropTheLine) {
  DEBUG_init();
  int32_t takeInt = SE_addCommand("takeInt", "I", noop, 0);
  int32_t takeFloat = SE_addCommand("takeFloat", "F", noop, 0);
  int32_t weapons = SE_createEnum("Weapons", 4);
  SE_addEnumEntry(weapons, "Axe", 7);
  testing::internal::CaptureStderr();
  Compiled c = compileFixture("enums.se");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: se/enums.se:2: argument 1 \"weapons#bow\" of \"takeInt\": the enumeration \"weapons\" has no "
            "entry \"bow\"; the line is passed over\n");
  EXPECT_EQ(c.code, (Words{0, u(takeInt), 4, 7,                       //
                           0, u(takeFloat), 4, bits(7.0f),            //
                           1, u(luaCall), text("I"), u(1 + 0x7f), 4, 7}));
}

TEST_F(SeCompilerTest, RunEventWithTextFillsTheDependencyListAndParametersDoNot) {
  Compiled c = compileFixture("deps.se");
  const int32_t* deps = SE_getDependencies();
  EXPECT_STREQ(SE_dictText(deps[0]), "$(SE)/door");
  EXPECT_STREQ(SE_dictText(deps[1]), "$(SE)/open");
  EXPECT_EQ(deps[2], -1);
  EXPECT_EQ(c.code, (Words{1, u(runEvent), text("S"), u(1 + 0x7f), 5, text("$(SE)/door"),  //
                           1, u(runEvent), text("S"), u(1 + 0x7f), 3, 0,                    //
                           1, u(runEventWait), text("SIF"), u(7 + 4 + 0x7f), 5, text("$(SE)/open"), 4, 1, 4,
                           bits(2.5f)}));
  SE_clearDependencies();
  EXPECT_EQ(SE_getDependencies()[0], -1);
}

TEST_F(SeCompilerTest, RunEventWithGlobalEntersNoDependency) {
  Compiled c = compile("runEvent global.title\n");
  int32_t type;
  EXPECT_EQ(c.code, (Words{1, u(runEvent), text("S"), u(1 + 0x7f), 8, u(findGlobal("title", &type))}));
  EXPECT_EQ(SE_getDependencies()[0], -1);
}

// Ordinary tokens by the command's letter.
TEST_F(SeCompilerTest, OrdinaryTokensByLetter) {
  SE_addCommand("takeI", "I", noop, 0);
  SE_addCommand("takeF", "F", noop, 0);
  SE_addCommand("takeS", "S", noop, 0);
  SE_addCommand("takeE", "E", noop, 0);
  SE_addCommand("takeM", "M", noop, 0);
  SE_addCommand("takeV", "V", noop, 0);
  SE_addCommand("takeU", "U", noop, 0);
  SE_addCommand("takeAny", "?", noop, SE_TYPE_LOOSE);
  struct Case {
    const char* line;
    bool compiled;
    uint32_t kind;
    const char* textValue;  // expected dictionary text, or null
    uint32_t value;
    const char* actual;     // actual letters of a type-loose call, or null
  };
  const Case cases[] = {
      {"takeI 42", true, 4, nullptr, 42, nullptr},
      {"takeI -2.9", true, 4, nullptr, u(-2), nullptr},
      {"takeI +7f", true, 4, nullptr, 7, nullptr},
      {"takeI 99999999999", true, 4, nullptr, u(INT32_MAX), nullptr},
      {"takeI word", false, 0, nullptr, 0, nullptr},
      {"takeI 1.2.3", false, 0, nullptr, 0, nullptr},
      {"takeF .5", true, 4, nullptr, bits(0.5f), nullptr},
      {"takeF 3", true, 4, nullptr, bits(3.0f), nullptr},
      {"takeF 1e5", false, 0, nullptr, 0, nullptr},
      {"takeF -", false, 0, nullptr, 0, nullptr},
      {"takeS \"two words, one token\"", true, 5, "two words, one token", 0, nullptr},
      {"takeS 'say \"hi\"'", true, 5, "say \"hi\"", 0, nullptr},
      {"takeS \"open to the end", true, 5, "open to the end", 0, nullptr},
      {"takeS 12", true, 5, "12", 0, nullptr},
      {"takeE Door01", true, 6, "Door01", 0, nullptr},
      {"takeM cam", true, 6, "cam", 0, nullptr},
      {"takeV spot", true, 6, "spot", 0, nullptr},
      {"takeE 12", false, 0, nullptr, 0, nullptr},
      {"takeV 1.5", false, 0, nullptr, 0, nullptr},
      {"takeU thing", false, 0, nullptr, 0, nullptr},
      {"takeU 0", false, 0, nullptr, 0, nullptr},
      {"takeAny 3", true, 4, nullptr, 3, "I"},
      {"takeAny 3.", true, 4, nullptr, bits(3.0f), "F"},
      {"takeAny 3F", true, 4, nullptr, bits(3.0f), "F"},
      {"takeAny three", true, 5, "three", 0, "S"},
      {"TAKEany", true, 0, nullptr, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    Compiled c = compile(k.line);
    if (!k.compiled) {
      EXPECT_TRUE(c.code.empty());
      continue;
    }
    bool loose = k.actual != nullptr;
    ASSERT_EQ(c.code.size(), (loose ? 4u : 2u) + (k.kind ? 2u : 0u));
    EXPECT_EQ(c.code[0], loose ? 1u : 0u);
    if (loose) {
      EXPECT_STREQ(SE_dictText(static_cast<int32_t>(c.code[2])), k.actual);
      EXPECT_EQ(c.code[3], u(SE_callShape(k.actual, SE_TYPE_LOOSE)));
    }
    if (!k.kind) continue;
    EXPECT_EQ(c.code[loose ? 4 : 2], k.kind);
    uint32_t value = c.code[loose ? 5 : 3];
    if (k.textValue)
      EXPECT_STREQ(SE_dictText(static_cast<int32_t>(value)), k.textValue);
    else
      EXPECT_EQ(value, k.value);
  }
}

// Parameters and globals by the command's letter and their declared type.
TEST_F(SeCompilerTest, ParametersAndGlobalsByLetterAndType) {
  const char* letters = "?IFSUEMV";
  for (const char* l = letters; *l; ++l) {
    std::string name = std::string("use") + *l;
    std::string ls(1, *l);
    SE_addCommand(name.c_str(), ls.c_str(), noop, *l == '?' ? SE_TYPE_LOOSE : 0u);
  }
  const char* header = "[params] i:i f:f s:s u:p e:e m:m v:v\n";
  // Declared type (parameter index) and global of that type.
  const struct {
    char type;
    int index;
    const char* global;
  } types[] = {{'I', 0, "count"}, {'F', 1, "ratio"}, {'S', 2, "title"}, {'U', 3, "data"},
               {'E', 4, "hero"},  {'M', 5, "pose"},  {'V', 6, "spot"}};
  // For each command letter, the kind per declared type in the order above:
  // 0 drops the line, 'p' is a plain reference (3 or 8), 'e' an entity
  // reference (7 or 9).
  const struct {
    char letter;
    const char* kinds;  // one per type: I F S U E M V
  } table[] = {
      {'?', "ppppppp"}, {'I', "p000000"}, {'F', "0p00000"}, {'S', "00pp000"},
      {'U', "000pppp"}, {'E', "00e0p00"}, {'M', "00epep0"}, {'V', "00epe0p"},
  };
  for (const auto& row : table) {
    for (int t = 0; t < 7; ++t) {
      for (int global = 0; global < 2; ++global) {
        std::string arg = global ? std::string("GLOBAL.") + types[t].global : std::string("%") + "IFSUEMV"[t];
        std::string line = header + std::string("use") + row.letter + " " + arg + "\n";
        SCOPED_TRACE(line);
        Compiled c = compile(line);
        char want = row.kinds[t];
        if (want == '0') {
          EXPECT_TRUE(c.code.empty());
          continue;
        }
        bool loose = row.letter == '?';
        ASSERT_EQ(c.code.size(), loose ? 6u : 4u);
        uint32_t kind = c.code[loose ? 4 : 2], value = c.code[loose ? 5 : 3];
        uint32_t plain = global ? 8 : 3, entity = global ? 9 : 7;
        EXPECT_EQ(kind, want == 'p' ? plain : entity);
        int32_t type;
        EXPECT_EQ(value, global ? u(findGlobal(types[t].global, &type)) : u(types[t].index));
        if (loose) {
          EXPECT_STREQ(SE_dictText(static_cast<int32_t>(c.code[2])), std::string(1, types[t].type).c_str());
        }
      }
    }
  }
}

TEST_F(SeCompilerTest, UnknownParametersAndGlobalsDropTheLine) {
  Compiled c = compile("[params] a:i\nsetState door, open, %b\nsetState door open global.nothing\nsetState %a open 1\n");
  EXPECT_TRUE(c.code.empty());
  SE_setGlobalFinder(nullptr);
  EXPECT_TRUE(compile("setNumber global.count 1").code.empty());
}

TEST_F(SeCompilerTest, AnyTypeGlobalKeepsItsOwnLetter) {
  Compiled c = compile("luaCall global.odd\n");
  int32_t type;
  EXPECT_EQ(c.code, (Words{1, u(luaCall), text("X"), u(1 + 0x7f), 8, u(findGlobal("odd", &type))}));
}

TEST_F(SeCompilerTest, EnumerationEntriesForOtherLettersDropTheLine) {
  SE_addEnumEntry(SE_createEnum("weapons", 4), "axe", 7);
  SE_addCommand("takeS", "S", noop, 0);
  EXPECT_TRUE(compile("takeS weapons#axe").code.empty());
  EXPECT_TRUE(compile("setState weapons#axe open 1").code.empty());
  // Not an entry token: the number sign first or last, or names too long.
  Compiled c = compile("takeS #axe\ntakeS weapons#\n");
  EXPECT_EQ(c.code.size(), 8u);
  std::string longName(128, 'w');
  SE_addEnumEntry(SE_createEnum(longName.c_str(), 4), "axe", 9);
  EXPECT_EQ(compile("takeS " + longName + "#axe").code.size(), 4u);
}

TEST_F(SeCompilerTest, ArgumentCountsOutsideTheLettersDropTheLine) {
  Compiled c = compile(
      "waitTime\n"
      "waitTime 1 2\n"
      "setNumber\n"
      "runEvent\n"
      "runEvent a 1 2 3 4 5 6\n"
      "luaCall 1 2 3 4 5 6\n"
      "unknownCommand 1\n");
  EXPECT_EQ(c.code, (Words{1, u(luaCall), text("IIIIII"), u(63 + 0x7f), 4, 1, 4, 2, 4, 3, 4, 4, 4, 5, 4, 6}));
}

// A line the command cannot take (too few or too many arguments, or an
// argument of the wrong kind) is passed over as ever, but named with the
// file, its line and why; the lines around it compile as before.
TEST_F(SeCompilerTest, ALineItsCommandCannotTakeIsNamedWithItsLine) {
  DEBUG_init();
  SE_addEnumEntry(SE_createEnum("weapons", 4), "axe", 7);
  SE_addCommand("takeS", "S", noop, 0);
  SE_addCommand("takeU", "U", noop, 0);
  SE_addCommand("takeM", "M", noop, 0);
  SE_addCommand("takeG", "G", noop, 0);
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      // A global wanted and a word, a number or a parameter given; a label
      // wanted and a parameter or a global given.
      {"setNumber count 1",
       "argument 1 \"count\" of \"setNumber\": a word where a global is wanted (written global.<name>)"},
      {"takeG 5", "argument 1 \"5\" of \"takeG\": a number where a global is wanted (written global.<name>)"},
      {"takeG %a", "argument 1 \"%a\" of \"takeG\": a parameter of type I where a global is wanted"},
      {"goto %a", "argument 1 \"%a\" of \"goto\": a parameter of type I where a label is wanted"},
      {"goto global.count", "argument 1 \"global.count\" of \"goto\": a global of type I where a label is wanted"},
      // A word or an entry the enumeration lacks where a number is wanted.
      {"setState door open opne", "argument 3 \"opne\" of \"setState\": a word where an integer is wanted"},
      {"waitTime soon", "argument 1 \"soon\" of \"waitTime\": a word where a float is wanted"},
      {"setState door open weapons#axx",
       "argument 3 \"weapons#axx\" of \"setState\": the enumeration \"weapons\" has no entry \"axx\""},
      {"setState door open wepons#axe",
       "argument 3 \"wepons#axe\" of \"setState\": there is no enumeration \"wepons\""},
      {"luaCall 1 weapons#Axx", "argument 2 \"weapons#Axx\" of \"luaCall\": the enumeration \"weapons\" has no entry "
                                "\"Axx\""},
      {"waitTime 1 2", "\"waitTime\" takes 1 argument, 2 given"},
      {"WAITTIME", "\"WAITTIME\" takes 1 argument, 0 given"},
      {"waitFrame 1", "\"waitFrame\" takes 0 arguments, 1 given"},
      {"setState door 1", "\"setState\" takes 3 arguments, 2 given"},
      {"setState door open 1 1", "\"setState\" takes 3 arguments, 4 given"},
      {"runEvent", "\"runEvent\" takes 1 to 6 arguments, 0 given"},
      {"runEvent a 1 2 3 4 5 6", "\"runEvent\" takes 1 to 6 arguments, 7 given"},
      {"setState 12 open 1", "argument 1 \"12\" of \"setState\": a number where an entity is wanted"},
      {"takeM 1.5", "argument 1 \"1.5\" of \"takeM\": a number where a matrix is wanted"},
      {"setState %a open 1", "argument 1 \"%a\" of \"setState\": a parameter of type I where an entity is wanted"},
      {"setState door open %b", "argument 3 \"%b\" of \"setState\": the event declares no parameter of that name"},
      {"setState door open global.nothing",
       "argument 3 \"global.nothing\" of \"setState\": no global of that name"},
      {"setState global.ratio open 1",
       "argument 1 \"global.ratio\" of \"setState\": a global of type F where an entity is wanted"},
      {"takeS weapons#axe", "argument 1 \"weapons#axe\" of \"takeS\": an enumeration entry where a text is wanted"},
      {"takeU thing", "argument 1 \"thing\" of \"takeU\": a pointer cannot be written in a script"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    testing::internal::CaptureStderr();
    Compiled c = compile(std::string("[params] a:i\nwaitFrame\n") + k.line + "\nwaitFrame\n", "arena.se");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("SE ERROR: arena.se:3: ") + k.says + "; the line is passed over\n");
    EXPECT_EQ(c.code, (Words{0, u(waitFrame), 0, u(waitFrame)}));
  }
  // Lines that fit say nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(compile("[params] a:i\nwaitTime 1\nsetState door open %a\nrunEvent a 1 2 3 4 5\n").code.size(), 28u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SeCompilerTest, LabelArgumentNamingNoLabelDropsTheWholeLineWithAReport) {
  DEBUG_init();
  int32_t ifGoto = SE_addCommand("ifStateGoto", "ESIL", noop, 0);
  testing::internal::CaptureStderr();
  Compiled c = compile("here:\nifStateGoto door open 1 nowhere\nifStateGoto door open 1 HERE\n", "door.se");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: door.se:2: unknown label \"nowhere\"; the line is passed over\n");
  EXPECT_EQ(c.code, (Words{0, u(ifGoto), 6, text("door"), 5, text("open"), 4, 1, 2, 0}));
}

// A file that cannot be compiled is passed over with one line that names it
// as the user would type it; the callers go on without the event.
TEST_F(SeCompilerTest, MissingEmptyOrOversizedFilesCompileNothingAndSaySo) {
  // One line longer than the whole pool: the compiler would take it in one block.
  {
    std::FILE* f = std::fopen((folder_ + "/se/huge.se").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string line(kPoolBytes + 16, 'w');
    ASSERT_EQ(std::fwrite(line.data(), 1, line.size(), f), line.size());
    std::fclose(f);
  }
  struct Case {
    const char* path;
    const char* line;
  } const cases[] = {
      {"$(SE)/nothing.se", "scripted event \"se/nothing.se\" not loaded: the file is missing\n"},
      {"$(SE)/empty.se", "scripted event \"se/empty.se\" not loaded: the file is empty\n"},
      {"$(SE)/huge.se", "scripted event \"se/huge.se\" not loaded: its 1048592 bytes do not fit in "
                        "MEMPOOL:ScriptedEvents\n"},
  };
  DEBUG_init();
  for (const Case& c : cases) {
    SeEventDecl decl;
    std::vector<uint32_t> code(SE_CODE_BYTES / 4);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SE_compileFile(c.path, &decl, code.data()), -1) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  // The pool is as it was: the next file compiles.
  EXPECT_FALSE(compileFixture("labels.se").code.empty());
}

// A text cut short (its last line has no line end) or holding a NUL byte is
// said with the file as the user would type it and the line; what can be
// compiled still is: up to the NUL, and the cut line as it stands. A
// byte-order mark before the first line is no part of it: the line's
// command or parameter line is read, and later lines keep their numbers.
TEST_F(SeCompilerTest, CutTextsAndNulBytesAreSaidWithTheirLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* line;  // what stderr says; "" for nothing
    Words code;
    int32_t params = 0;
  } const cases[] = {
      {"mark.se", "\xEF\xBB\xBFwaitFrame\nwaitTime 2\n", "", {0, u(waitFrame), 0, u(waitTime), 4, bits(2.0f)}},
      {"markparams.se", "\xEF\xBB\xBF[PARAMS] who:e\r\nwaitFrame\r\nwaitTime 2", "SE ERROR: se/markparams.se:3: the "
       "text ends inside this line; the file may be cut short\n", {0, u(waitFrame), 0, u(waitTime), 4, bits(2.0f)}, 1},
      {"whole.se", "waitFrame\nwaitTime 2\n", "", {0, u(waitFrame), 0, u(waitTime), 4, bits(2.0f)}},
      {"crlf.se", "waitFrame\r\nwaitFrame\r", "", {0, u(waitFrame), 0, u(waitFrame)}},
      {"cut.se", "waitFrame\r\n-- a comment\nwaitTime 2", "SE ERROR: se/cut.se:3: the text ends inside this line; "
       "the file may be cut short\n", {0, u(waitFrame), 0, u(waitTime), 4, bits(2.0f)}},
      {"quote.se", "waitFrame\nwaitTime \"2", "SE ERROR: se/quote.se:2: the text ends inside this line; "
       "the file may be cut short\n", {0, u(waitFrame), 0, u(waitTime), 4, bits(2.0f)}},
      {"nul.se", std::string("waitFrame\rwaitTime 1\nwait") + '\0' + "Frame\nwaitFrame\n",
       "SE ERROR: se/nul.se:3: a NUL byte; nothing from there on is compiled\n"
       // What is left of the line before the NUL names no command.
       "SE ERROR: se/nul.se:3: unknown command \"wait\"\n",
       {0, u(waitFrame), 0, u(waitTime), 4, bits(1.0f)}},
  };
  DEBUG_init();
  for (const Case& c : cases) {
    Compiled compiled;
    EXPECT_EQ(compileWritten(c.name, c.text, &compiled), c.line) << c.name;
    EXPECT_EQ(compiled.code, c.code) << c.name;
    EXPECT_EQ(compiled.decl.paramCount, c.params) << c.name;
  }
}

TEST_F(SeCompilerTest, LabelLineLimits) {
  std::string text;
  for (int i = 0; i < 13; ++i) text += "l" + std::to_string(i) + ":\nwaitFrame\n";
  text += "goto l11\ngoto l12\ngoto l0\n";
  Compiled c = compile(text);
  ASSERT_EQ(c.decl.labelCount, 12);
  EXPECT_EQ(c.decl.labelOffsets[11], 88);
  // The thirteenth label is not recorded, so a goto to it is dropped.
  ASSERT_EQ(c.code.size(), 13 * 2 + 8u);
  EXPECT_EQ((Words(c.code.end() - 8, c.code.end())), (Words{0, u(goTo), 2, 11, 0, u(goTo), 2, 0}));
  // A label named twice keeps its first place in the list.
  Compiled twice = compile("a:\nwaitFrame\nA:\ngoto a\n");
  EXPECT_EQ(twice.decl.labelCount, 1);
}

TEST_F(SeCompilerTest, SixteenParametersAtMost) {
  std::string text = "[params]";
  for (int i = 0; i < 17; ++i) text += " p" + std::to_string(i) + ":i";
  text += "\nsetState door open %p15\nsetState door open %p16\n";
  Compiled c = compile(text);
  EXPECT_EQ(c.decl.paramCount, 16);
  EXPECT_EQ(c.code.size(), 8u);
  EXPECT_EQ(c.code[7], 15u);
}

// Each text an event starts by name is one dependency however often it is
// written, in the order of its first line, and the list holds every
// distinct one: past the 64 it once held (70 lines of one event, then
// another), and as many as the longest code that fits can name.
TEST_F(SeCompilerTest, EveryDistinctEventNamedIsADependencyOnce) {
  const auto listed = []() {
    std::vector<std::string> names;
    const int32_t* deps = SE_getDependencies();
    for (int32_t i = 0; i < SE_getDependencyCount(); ++i) names.push_back(SE_dictText(deps[i]));
    EXPECT_EQ(SE_getDependencyCount() < SE_MAX_DEPENDENCIES ? deps[SE_getDependencyCount()] : -1, -1);
    return names;
  };
  std::string blinks;
  for (int i = 0; i < 70; ++i) blinks += "runEvent $(SE)/blink.se\n";
  std::vector<std::string> many;
  std::string distinct;
  for (int i = 0; i < 100; ++i) {
    many.push_back("e" + std::to_string(i));
    distinct += (i % 2 ? "runEvent " : "runEventWait ") + many.back() + "\n";
  }
  // The most runEvent lines of distinct names that the code holds.
  std::string full;
  std::vector<std::string> fullNames;
  for (int i = 0; i < SE_CODE_BYTES / 24; ++i) {
    fullNames.push_back("f" + std::to_string(i));
    full += "runEvent " + fullNames.back() + "\n";
  }
  std::vector<std::string> blinkThenDie = {"$(SE)/blink.se", "$(SE)/dielate.se"};
  std::vector<std::string> blinkThenMany = {"$(SE)/blink.se"};
  blinkThenMany.insert(blinkThenMany.end(), many.begin(), many.end());
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> dependencies;
  } cases[] = {
      {"SeventyOfOneThenAnother", blinks + "runEvent $(SE)/dielate.se\n", blinkThenDie},
      {"RepeatsBetweenOthers", blinks + distinct + blinks, blinkThenMany},
      {"AsManyAsTheCodeHolds", full, fullNames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    Compiled compiled = compile(c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GE(compiled.size, 0);
    EXPECT_EQ(listed(), c.dependencies);
    SE_clearDependencies();
    EXPECT_EQ(SE_getDependencyCount(), 0);
    EXPECT_EQ(SE_getDependencies()[0], -1);
  }
}

TEST_F(SeCompilerTest, LinesAreReadUpTo1023Characters) {
  // The argument's last character at column 1023 is read; at column 1024 it is not.
  std::string head = "waitTime";
  std::string fits = head + std::string(1022 - head.size(), ' ') + "7";
  std::string cut = head + std::string(1023 - head.size(), ' ') + "7";
  ASSERT_EQ(fits.size(), 1023u);
  Compiled c = compile(fits + "\n" + cut + "\r\n" + "waitFrame");
  EXPECT_EQ(c.code, (Words{0, u(waitTime), 4, bits(7.0f), 0, u(waitFrame)}));
  // A label on a long line is found in both passes alike.
  Compiled l = compile("far:" + std::string(2000, ' ') + "x\nwaitFrame\ngoto far\n");
  EXPECT_EQ(l.code, (Words{0, u(waitFrame), 0, u(goTo), 2, 0}));
}

TEST_F(SeCompilerTest, ThirtyTwoTokensPerLine) {
  // Tokens beyond the 32nd are not read: the line still has too many
  // arguments for any command and is dropped whole.
  std::string line = "luaCall";
  for (int i = 0; i < 100; ++i) line += " " + std::to_string(i);
  Compiled c = compile(line + "\n");
  EXPECT_TRUE(c.code.empty());
  // A comment after the 32nd token is never seen.
  std::string labelLine = "top:";
  for (int i = 0; i < 40; ++i) labelLine += " x";
  EXPECT_EQ(compile(labelLine + "\ngoto top").code, (Words{0, u(goTo), 2, 0}));
}

TEST_F(SeCompilerTest, CodeOfExactly16384BytesFits) {
  std::string text;
  for (int i = 0; i < SE_CODE_BYTES / 8; ++i) text += "waitFrame\n";
  Compiled c = compile(text);
  EXPECT_EQ(c.code.size() * 4, static_cast<size_t>(SE_CODE_BYTES));
}

// An event whose code passes the limit is refused as a missing one is,
// named by its file as the user would type it and the line where the code
// passed the limit; nothing past the code buffer is written.
TEST_F(SeCompilerTest, CodeBeyond16384BytesRefusesTheEventWithItsLine) {
  DEBUG_init();
  std::string text = "[params] a:i\n";
  for (int i = 0; i < SE_CODE_BYTES / 8; ++i) text += "waitFrame\n";
  text += "-- one more\nwaitTime 1\nwaitFrame\n";
  std::FILE* f = std::fopen((folder_ + "/se/big.se").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  std::fclose(f);
  testing::internal::CaptureStderr();
  std::vector<uint32_t> code(SE_CODE_BYTES / 4);
  SeEventDecl decl;
  EXPECT_EQ(SE_compileFile("$(SE)/big.se", &decl, code.data()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "scripted event \"se/big.se\" not loaded: its code passes 16384 bytes at line 2051\n");
  // The same text as the event's name gives it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(compile(text, "levels/big.se").size, -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "scripted event \"levels/big.se\" not loaded: its code passes 16384 bytes at line 2051\n");
}

// A command registered with a letter the system does not know is the
// program's own fault, not a script's: it stays fatal.
TEST_F(SeCompilerTest, UnknownCommandLetterIsFatal) {
  SE_addCommand("takeX", "X", noop, 0);
  EXPECT_EXIT(compile("takeX thing\n"), testing::ExitedWithCode(1), rx("Unknown argument type 'X'\n"));
}

// A label written twice is named at its second place with the line of its
// first; jumps go to the last place, as before.
TEST_F(SeCompilerTest, ALabelWrittenTwiceIsNamedWithBothLines) {
  DEBUG_init();
  testing::internal::CaptureStderr();
  Compiled c = compile("[params] box:e\ngoto go\ngo:\nwaitFrame\nGO: again\nwaitTime 1\n", "arena.se");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: arena.se:5: the label \"GO\" is written again (first at line 3); jumps to it go to the last "
            "place it is written\n");
  ASSERT_EQ(c.decl.labelCount, 1);
  EXPECT_EQ(c.decl.labelOffsets[0], 24);
  EXPECT_EQ(c.code, (Words{0, u(goTo), 2, 0, 0, u(waitFrame), 0, u(waitTime), 4, bits(1.0f)}));
}

TEST_F(SeCompilerTest, CommandNamesAnyCaseAndUnknownCommandsDropped) {
  Compiled c = compile("WAITframe\nwaitframes\nWaitTime 1\n");
  EXPECT_EQ(c.code, (Words{0, u(waitFrame), 0, u(waitTime), 4, bits(1.0f)}));
}

// A line whose first word names no command is passed over, as ever, but
// named with the file and its line; the rest compiles as before. Empty,
// blank and comment lines, labels and the parameter line say nothing.
TEST_F(SeCompilerTest, ALineNamingNoCommandIsNamedWithItsLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* says;  // "" for nothing
    Words code;
  } const cases[] = {
      {"garbage.se", "waitFrame\nprobe = = ( } ] {{\nwaitTime 2\n",
       "SE ERROR: se/garbage.se:2: unknown command \"probe\"\n", {0, u(waitFrame), 0, u(waitTime), 4, bits(2.0f)}},
      // One byte of a command's name damaged, after a parameter line that
      // comes after comments: the lines are counted from the file's start.
      {"flipped.se", "-- an event\r\n\r\n[PARAMS] who:e\nwaitFrame\nwa\x92tTime 2\n",
       "SE ERROR: se/flipped.se:5: unknown command \"wa\x92tTime\"\n", {0, u(waitFrame)}},
      {"two.se", "nothing\rwaitFrame\rnothing either 1 2\r",
       "SE ERROR: se/two.se:1: unknown command \"nothing\"\n"
       "SE ERROR: se/two.se:3: unknown command \"nothing\"\n",
       {0, u(waitFrame)}},
      // A jump to a label spelt otherwise: the jump is passed over.
      {"misspelt.se", "goto skip\nwaitFrame\nskpi:\nwaitFrame\n",
       "SE ERROR: se/misspelt.se:1: unknown label \"skip\"; the line is passed over\n",
       {0, u(waitFrame), 0, u(waitFrame)}},
      {"quiet.se",
       "[params] p:i\n\n   \t\n-- a comment\n// another\n; and another\nhere:\nwaitFrame -- said after\n"
       "\"waitFrame\"\n:\ngoto here\n",
       "", {0, u(waitFrame), 0, u(waitFrame), 0, u(goTo), 2, 0}},
  };
  DEBUG_init();
  for (const Case& c : cases) {
    Compiled compiled;
    EXPECT_EQ(compileWritten(c.name, c.text, &compiled), c.says) << c.name;
    EXPECT_EQ(compiled.code, c.code) << c.name;
  }
}

TEST_F(SeCompilerTest, LineEndsOfEveryKind) {
  Compiled c = compile("waitFrame\rwaitTime 1\r\nwaitFrame\n\n\r\rwaitFrame");
  EXPECT_EQ(c.code, (Words{0, u(waitFrame), 0, u(waitTime), 4, bits(1.0f), 0, u(waitFrame), 0, u(waitFrame)}));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
