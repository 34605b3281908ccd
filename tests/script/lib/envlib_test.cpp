// The path variables as the script table Environment.
#include "script/lib/envlib.h"

#include <string>

#include "script/script_fixture.h"
#include "script/core/script.h"
#include "shell/file/env.h"

namespace EMBER_TEST_FILE {

using scripttest::ScriptCoreTest;

namespace {

// Checks that scripts and C code see the same path variables: what a script assigns is read back
// with ENV_get, and what ENV_set stored is read through Environment. Two variables are set in
// beforeInit, and the tests that count or fill the table depend on that number. Refused operations
// are checked by their exact report, while a doubtful path gives only a message on stderr.
class EnvLib : public ScriptCoreTest {
 protected:
  void beforeInit() override {
    ASSERT_EQ(ENV_OK, ENV_set("GLOBAL", "data/global"));
    // The mixed-case name lets the tests show that lookups ignore case and that makeTable gives
    // names in capitals.
    ASSERT_EQ(ENV_OK, ENV_set("Root", "data"));
  }
};

struct ErrorCase {
  const char* code;
  const char* text;
};

}  // namespace

TEST_F(EnvLib, ReadsVariablesWithoutRegardToCase) {
  EXPECT_EQ("data/global", eval("Environment.GLOBAL"));
  EXPECT_EQ("data/global", eval("Environment.global"));
  EXPECT_EQ("1", eval("Environment.GLOBAL == Environment.global"));
  EXPECT_EQ("data", eval("Environment.ROOT"));
  EXPECT_EQ("nil", eval("Environment.MISSING"));
  // Environment is a userdata, so a script that wants to walk the variables with foreach needs the
  // table made by makeTable.
  EXPECT_EQ("userdata", eval("type(Global.Environment)"));
}

TEST_F(EnvLib, WritesAndRemovesVariables) {
  ASSERT_EQ(0, run("Environment.se = \"data/se\""));
  EXPECT_STREQ("data/se", ENV_get("SE"));
  ASSERT_EQ(0, run("Environment.SE = 42"));  // a number is taken as its text
  EXPECT_STREQ("42", ENV_get("SE"));
  // The three spellings se, SE and Se reach one variable, so assigning nil to the last removes
  // what the first created.
  ASSERT_EQ(0, run("Environment.Se = nil"));
  EXPECT_EQ(nullptr, ENV_get("SE"));
  EXPECT_EQ("nil", eval("Environment.SE"));
}

// A path a script gives a variable that names nothing on disk is named once
// at the script's line (the line run again says nothing more); a folder or
// a file, in any letter case, a value that is no path, and a removal name
// nothing, and the variable takes the value all the same.
TEST_F(EnvLib, APathThatNamesNothingIsNamedOnceAtTheLineThatSetIt) {
  writeFile("data/Rome/SoR/CX00/CX00.lua", "");
  writeFile("setenv.lua", "");
  // The case that sets ROOT to "elsewhere" puts "data" back in the same line, because later cases
  // expand $(ROOT). Only the last case expects a message, and it shows both the text as written
  // and its expansion.
  const struct {
    const char* line;
    std::string said;
  } cases[] = {
      {"Environment.LEVEL = \"$(ROOT)/Rome/SoR\"", ""},
      {"Environment.LEVEL = \"$(ROOT)/rome/sor\"", ""},
      {"Environment.HERE = \"data\\\\Rome\\\\SoR\\\\CX00\"", ""},
      {"Environment.MAP = \"$(ROOT)/Rome/SoR/CX00/CX00.lua\"", ""},
      {"Environment.ROOT = \"elsewhere\" Environment.ROOT = \"data\"", ""},
      {"Environment.OLD = \"$(ROOT)/Rome\" Environment.OLD = nil", ""},
      {"Environment.LEVEL = \"$(ROOT)/Rome/SoRR\"",
       "Environment: setenv.lua:2: LEVEL is set to \"$(ROOT)/Rome/SoRR\" (\"data/Rome/SoRR\"), which names no "
       "folder or file; files named through $(LEVEL) are not found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    writeFile("setenv.lua", std::string("-- the level's folders\n") + c.line + "\n");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(0, SCRIPT_runFile("setenv.lua"));
    // The second run is inside the same capture, so a repeated message would make the text differ
    // from the single one expected.
    ASSERT_EQ(0, SCRIPT_runFile("setenv.lua"));
    EXPECT_EQ(c.said, ::testing::internal::GetCapturedStderr());
  }
  // The value is stored as the script wrote it, with $(ROOT) unexpanded, and in spite of the
  // message.
  EXPECT_STREQ("$(ROOT)/Rome/SoRR", ENV_get("LEVEL"));
}

TEST_F(EnvLib, MakeTableCopiesEveryVariable) {
  ASSERT_EQ(0, run("t = Environment.makeTable()"));
  EXPECT_EQ("data/global", eval("t.GLOBAL"));
  EXPECT_EQ("data", eval("t.ROOT"));
  EXPECT_EQ("nil", eval("t.Root"));  // names in capitals
  ASSERT_EQ(0, run("n = 0 foreach(t, function(k, v) n = n + 1 end)"));
  // Just the two variables from beforeInit are counted, so makeTable itself is not among the
  // entries.
  EXPECT_EQ("2", eval("n"));
  ASSERT_EQ(0, run("t.ROOT = \"elsewhere\""));  // a copy
  EXPECT_STREQ("data", ENV_get("ROOT"));
}

TEST_F(EnvLib, RefusalsRaiseTheirTexts) {
  // Both lengths are refused ones: a value of 128 characters and a name of 32.
  const std::string longValue(128, 'v');
  const std::string longName(32, 'N');
  // Wrong index types have one text for reading and another for writing. Removing a variable that
  // does not exist raises an error too, unlike reading one, which gives nil. The texts are
  // compared whole, including the spelling "indeces".
  const ErrorCase cases[] = {
      {"Environment.SE = nil", "error 'ENVERROR_CANT_FIND_VAR', deleting value."},
      {"Environment.SE = {}", "Environment: only string values are supported."},
      {"Environment[1] = \"x\"", "Environment: only string indeces are supported."},
      {"Environment.makeTable = \"x\"", "Environment.makeTable is reserved.  Use another name."},
      {"x = Environment[{}]", "String index expected for Environment."},
      {"x = Environment[7]", "String index expected for Environment."},
      {"Environment[\"\"] = \"x\"", "error 'ENVERROR_VAR_NAME_ZERO', adding value."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(LUA_ERRRUN, run(c.code));
    EXPECT_EQ(c.text, lastReport());
  }
  EXPECT_EQ(LUA_ERRRUN, run(("Environment.LONG = \"" + longValue + "\"").c_str()));
  EXPECT_EQ("error 'ENVERROR_VALUE_TOO_LONG', adding value.", lastReport());
  EXPECT_EQ(LUA_ERRRUN, run(("Environment." + longName + " = \"x\"").c_str()));
  EXPECT_EQ("error 'ENVERROR_VAR_NAME_TOO_LONG', adding value.", lastReport());
  // No variable has this name, yet the length is what gets reported, so the length check comes
  // before the lookup.
  EXPECT_EQ(LUA_ERRRUN, run(("Environment." + longName + " = nil").c_str()));
  EXPECT_EQ("error 'ENVERROR_VAR_NAME_TOO_LONG', deleting value.", lastReport());
  EXPECT_STREQ("data/global", ENV_get("GLOBAL"));
}

TEST_F(EnvLib, FullTableIsRefused) {
  // Counting starts at 2 because beforeInit has used two places. The loop adds ENV_MAX_VARS - 2
  // more, each of which must succeed, so the table is exactly full when ONEMORE is tried.
  for (int i = 2; i < ENV_MAX_VARS; i++) ASSERT_EQ(ENV_OK, ENV_set(("V" + std::to_string(i)).c_str(), "x"));
  EXPECT_EQ(LUA_ERRRUN, run("Environment.ONEMORE = \"x\""));
  EXPECT_EQ("error 'ENVERROR_TABLE_FULL', adding value.", lastReport());
}

}  // namespace EMBER_TEST_FILE
