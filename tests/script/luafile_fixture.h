// Tests that run scripts from files: the file layer in a temporary working
// folder (FileLayerTest) with the script allocator and one state as
// lua4_fixture.h opens it.
#pragma once
#include "script/lua4_fixture.h"
#include "shell/file_fixture.h"

namespace luatest {

class ScriptFilesTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    ASSERT_TRUE(memory_.start());
    L = openState();
    ASSERT_NE(nullptr, L);
  }
  void TearDown() override {
    if (L) lua_close(L);
    memory_.stop();
    FileLayerTest::TearDown();
  }

  ScriptMemory memory_;
  lua_State* L = nullptr;
};

}  // namespace luatest
