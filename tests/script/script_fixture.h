// Shared set-up of the script core tests: the shell's memory, file layer,
// path variables and message registry in a temporary working folder, then
// SCRIPT_init with the game's size classes. Every text reported through
// _ERRORMESSAGE after start-up is kept in luatest::reports().
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/lua4_fixture.h"
#include "script/lua4/luamem.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptmsg.h"
#include "script/core/scriptvector.h"
#include "shell/file_fixture.h"
#include "shell/msg/msg.h"

namespace scripttest {

// SCRIPT_init with the game's size classes (copied into `rows`), then the
// recorder in place of the outer table's _ERRORMESSAGE; answers the state.
inline lua_State* startScript(MemSizeClass* rows) {
  std::memcpy(rows, LUAMEM_gameClasses, sizeof(MemSizeClass) * LUAMEM_GAME_CLASS_COUNT);
  SCRIPT_init(rows, LUAMEM_GAME_CLASS_COUNT);
  lua_State* L = SCRIPT_lock();
  if (L) {
    lua_getglobals(L);
    lua_pushstring(L, "_ERRORMESSAGE");
    lua_pushcfunction(L, luatest::recordReport);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  SCRIPT_unlock();
  luatest::reports().clear();
  return L;
}

// The text of an expression's value through tostring, or "error N".
inline std::string evalLocked(lua_State* L, const std::string& expression) {
  SCRIPT_lock();
  std::string text = luatest::eval(L, expression);
  SCRIPT_unlock();
  return text;
}

// The number an expression gives as native code reads it; NaN on an error.
inline float numberLocked(lua_State* L, const std::string& expression) {
  SCRIPT_lock();
  int top = lua_gettop(L);
  std::string code = "return " + expression;
  float n = luatest::run(L, code.c_str()) == 0 ? lua_tonumber(L, -1) : NAN;
  lua_settop(L, top);
  SCRIPT_unlock();
  return n;
}

class ScriptCoreTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    if (HasFatalFailure()) return;
    msg_clear();
    MSG_init();
    beforeInit();
    L = startScript(rows_);
    ASSERT_NE(nullptr, L);
  }

  void TearDown() override {
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    MSG_shutdown();
    FileLayerTest::TearDown();
  }

  // Runs before SCRIPT_init (files, path variables).
  virtual void beforeInit() {}

  static void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::ofstream(path, std::ios::binary) << text;
  }

  int run(const char* code) { return SCRIPT_runString(code, "=test"); }

  // The text of an expression's value through tostring, or "error N".
  std::string eval(const std::string& expression) { return evalLocked(L, expression); }

  static std::vector<std::string>& reports() { return luatest::reports(); }
  static std::string lastReport() { return reports().empty() ? std::string() : reports().back(); }

  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
};

}  // namespace scripttest
