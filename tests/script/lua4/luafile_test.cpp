// Running script files through the file layer: path variables, the chunk's
// name, missing files, syntax errors, precompiled chunks and long files.
#include <string>

#include "script/luafile_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using luatest::reports;

class ScriptFileTest : public luatest::ScriptFilesTest {
 protected:
  void SetUp() override {
    ScriptFilesTest::SetUp();
    if (HasFatalFailure()) return;
    lua_register(L, "source", [](lua_State* L) -> int {
      lua_Debug ar;
      if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "S", &ar)) return 0;
      lua_pushstring(L, ar.source);
      return 1;
    });
    ASSERT_EQ(1, FILE_createDir("scripts"));
    ASSERT_EQ(ENV_OK, ENV_set("SCRIPTS", "scripts"));
  }
  void write(const char* path, const std::string& text) {
    ASSERT_EQ(static_cast<int32_t>(text.size()), FILE_save(path, text.data(), static_cast<int32_t>(text.size())));
  }
};

TEST_F(ScriptFileTest, OpensTheExpandedPathAndNamesTheChunkAsGiven) {
  write("scripts/x.lua", "where = source()\nreturn 1, 'two'\n");
  EXPECT_EQ(0, lua_dofile(L, "$(SCRIPTS)/x.lua"));
  ASSERT_EQ(2, lua_gettop(L));
  EXPECT_STREQ("two", lua_tostring(L, 2));
  EXPECT_EQ("@$(SCRIPTS)/x.lua", luatest::eval(L, "where"));
}

// Each error also goes to the debug output (stderr) once, as "file:line:
// text" with the file named from the working folder with forward slashes:
// the language's own position is rewritten, an error without one gets the
// running function's.
TEST_F(ScriptFileTest, ResultCodesOfFiles) {
  write("scripts/bad.lua", "x = = 1\n");
  write("scripts/fails.lua", "local a = 1\nerror('from the file')\n");
  write("scripts/calls.lua", "\n\nnothingHere()\n");
  write("scripts/empty.lua", "");
  struct Case {
    const char* path;
    int result;
    std::vector<std::string> reported;
    std::string written;  // on stderr
  } cases[] = {
      {"$(SCRIPTS)/missing.lua", LUA_ERRFILE, {}, ""},
      {"$(SCRIPTS)/bad.lua", LUA_ERRSYNTAX, {"$(SCRIPTS)/bad.lua:1: unexpected symbol near '='"},
       "scripts/bad.lua:1: unexpected symbol near '='\n"},
      {"$(SCRIPTS)\\fails.lua", LUA_ERRRUN, {"from the file"}, "scripts/fails.lua:2: from the file\n"},
      {"$(SCRIPTS)/calls.lua", LUA_ERRRUN, {"$(SCRIPTS)/calls.lua:3: attempt to call global 'nothingHere' (a nil value)"},
       "scripts/calls.lua:3: attempt to call global 'nothingHere' (a nil value)\n"},
      {"$(SCRIPTS)/empty.lua", 0, {}, ""},
  };
  for (const Case& c : cases) {
    reports().clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.result, lua_dofile(L, c.path)) << c.path;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.path;
    EXPECT_EQ(c.reported, reports()) << c.path;
    EXPECT_EQ(0, lua_gettop(L)) << c.path;
    if (!c.written.empty()) {
      EXPECT_EQ(c.written, std::string(lua_lasterror()) + "\n") << c.path;
    }
  }
}

TEST_F(ScriptFileTest, PrecompiledFilesAreRefused) {
  write("scripts/compiled.lua", std::string("\x1bLua\x51\x00\x01\x04", 8) + "ran = 1");
  EXPECT_EQ(LUA_ERRSYNTAX, lua_dofile(L, "$(SCRIPTS)/compiled.lua"));
  EXPECT_EQ(std::vector<std::string>{"$(SCRIPTS)/compiled.lua: precompiled chunks cannot be run"}, reports());
  EXPECT_EQ("nil", luatest::eval(L, "ran"));
}

TEST_F(ScriptFileTest, LongFilesAreReadInManyFills) {
  std::string text = "total = 0\n";
  for (int i = 1; i <= 400; i++) text += "total = total + " + std::to_string(i) + "  -- adding up, line by line\n";
  text += "last = 'end of a long file'\n";
  ASSERT_GT(text.size(), 20u * 256u);
  write("scripts/long.lua", text);
  EXPECT_EQ(0, lua_dofile(L, "$(SCRIPTS)/long.lua"));
  EXPECT_EQ("80200 end of a long file", luatest::eval(L, "total .. ' ' .. last"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
