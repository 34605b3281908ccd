// Shared set-up for tests of the script language: memory, the script
// allocator with the game's size classes, and one state with the base,
// string and math libraries. Every text the state reports through
// _ERRORMESSAGE is kept in reports().
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/lua4/lua4.h"
#include "script/lua4/luamem.h"
#include "shell/mem_fixture.h"

namespace luatest {

inline std::vector<std::string>& reports() {
  static std::vector<std::string> texts;
  return texts;
}

inline int recordReport(lua_State* L) {
  const char* s = lua_tostring(L, 1);
  reports().push_back(s ? s : "(not a text)");
  return 0;
}

// Brings the script allocator up over the memory module (which must run).
struct ScriptMemory {
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  bool start() {
    std::memcpy(rows, LUAMEM_gameClasses, sizeof rows);
    return LUAMEM_init(rows, LUAMEM_GAME_CLASS_COUNT) == 1;
  }
  void stop() { LUAMEM_shutdown(); }
};

// Opens a state with the three libraries and the recording _ERRORMESSAGE.
inline lua_State* openState() {
  lua_State* L = lua_open(0);
  if (!L) return nullptr;
  lua_baselibopen(L);
  lua_strlibopen(L);
  lua_mathlibopen(L);
  lua_register(L, "_ERRORMESSAGE", recordReport);
  reports().clear();
  return L;
}

// Runs a chunk; answers its result code. Results stay on the stack.
inline int run(lua_State* L, const char* code) {
  return lua_dobuffer(L, code, std::strlen(code), "=test");
}

// The text of an expression's value through the script's tostring, or
// "error N" when it fails; the stack is left as it was.
inline std::string eval(lua_State* L, const std::string& expression) {
  int top = lua_gettop(L);
  std::string code = "return tostring(" + expression + ")";
  int status = run(L, code.c_str());
  std::string text = status ? "error " + std::to_string(status) : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
  lua_settop(L, top);
  return text;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memtest::startMemory();
    ASSERT_TRUE(memory_.start());
    L = openState();
    ASSERT_NE(nullptr, L);
  }
  void TearDown() override {
    if (L) lua_close(L);
    memory_.stop();
    memtest::stopMemory();
  }

  int run(const char* code) { return luatest::run(L, code); }
  std::string eval(const std::string& expression) { return luatest::eval(L, expression); }

  ScriptMemory memory_;
  lua_State* L = nullptr;
};

}  // namespace luatest
