// The whole shell up as the start-up brings it (window, manual clock,
// headless input devices), with the script core started on top. Texts
// reported through _ERRORMESSAGE are kept in luatest::reports().
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "script/lib/inputlib.h"
#include "script/script_fixture.h"
#include "shell/input_fixture.h"

class ShellScriptTest : public InputUp {
 protected:
  void SetUp() override {
    InputUp::SetUp();
    if (HasFatalFailure()) return;
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
  }

  void TearDown() override {
    SCRIPT_closeInputLib();
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    InputUp::TearDown();
  }

  int run(const std::string& code) { return SCRIPT_runString(code.c_str(), "=test"); }
  std::string eval(const std::string& expression) { return scripttest::evalLocked(L, expression); }
  float number(const std::string& expression) { return scripttest::numberLocked(L, expression); }
  static std::string lastReport() {
    return luatest::reports().empty() ? std::string() : luatest::reports().back();
  }

  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
};
