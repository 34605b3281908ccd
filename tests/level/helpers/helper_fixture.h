// The helpers' tests: the level objects' fixture with the helper base and
// its families started (HELPER_init), shut down and cleared after each test.
#pragma once
#include "level/helpers/helper.h"
#include "level/level_fixture.h"

class HelperUp : public LevelUp {
 protected:
  HelperUp() { playerPlaneClass_ = false; }
  void SetUp() override {
    LevelUp::SetUp();
    if (HasFatalFailure()) return;
    HELPER_init();
  }
  void TearDown() override {
    HELPER_shutdown();
    HELPER_clear();
    LevelUp::TearDown();
  }
  void run(const std::string& text) { ASSERT_EQ(0, SCRIPT_runString(text.c_str(), "=helpers")); }
  // A script global as a number; -1 for nil.
  double number(const char* global) {
    lua_State* L = SCRIPT_lock();
    lua_getglobal(L, global);
    const double v = lua_isnil(L, -1) ? -1.0 : lua_tonumber(L, -1);
    lua_pop(L, 1);
    SCRIPT_unlock();
    return v;
  }
};
