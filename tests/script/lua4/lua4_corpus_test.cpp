// The corpus of small Lua 4.0 scripts in tests/data/lua4, run as files
// through the script language (lua_dofile: translator, Lua 4.0 library,
// "%.8g" numbers). The first line of each script says what it gives:
// "-- result: " and its results joined by commas (nil as "nil"), or
// "-- error: " and the syntax error message _ERRORMESSAGE receives.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/luafile_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class Lua4CorpusTest : public luatest::ScriptFilesTest {
 protected:
  void SetUp() override {
    ScriptFilesTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(1, FILE_createDir("lua4"));
  }
};

std::string results(lua_State* L) {
  std::string out;
  for (int i = 1; i <= lua_gettop(L); ++i) {
    const char* s = lua_tostring(L, i);
    out += (i > 1 ? "," : "") + std::string(s ? s : "nil");
  }
  return out;
}

TEST_F(Lua4CorpusTest, ScriptsGiveTheirLua4Results) {
  std::vector<std::filesystem::path> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(EMBER_TEST_DATA "/lua4"))
    if (entry.path().extension() == ".lua") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
  ASSERT_GE(scripts.size(), 10u);
  for (const auto& script : scripts) {
    std::ifstream in(script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    std::string head = source.substr(0, source.find('\n'));
    std::string path = "lua4/" + script.filename().string();
    ASSERT_EQ(static_cast<int32_t>(source.size()),
              FILE_save(path.c_str(), source.data(), static_cast<int32_t>(source.size())));
    luatest::reports().clear();
    lua_settop(L, 0);
    int code = lua_dofile(L, path.c_str());
    const std::string result = "-- result: ";
    const std::string error = "-- error: ";
    if (head.rfind(result, 0) == 0) {
      EXPECT_EQ(0, code) << path << ": " << (luatest::reports().empty() ? "" : luatest::reports()[0]);
      EXPECT_EQ(head.substr(result.size()), results(L)) << path;
    } else {
      ASSERT_EQ(0u, head.rfind(error, 0)) << path << " says neither result nor error";
      EXPECT_EQ(LUA_ERRSYNTAX, code) << path;
      ASSERT_EQ(1u, luatest::reports().size()) << path;
      EXPECT_EQ(head.substr(error.size()), luatest::reports()[0]) << path;
    }
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
