// References: numbering, strong and weak references across collections, the
// nil and registry references, releases.
#include "script/lua4_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using luatest::ScriptTest;

TEST_F(ScriptTest, ReferencesAcrossACollection) {
  struct Case {
    const char* value;  // an expression
    int lock;
    int alive;  // lua_getref after a full collection
  } cases[] = {
      {"{}", 1, 1},
      {"{}", 0, 0},
      {"function() end", 0, 0},
      {"function() end", 1, 1},
      {"kept", 0, 1},  // still referenced by a global
  };
  ASSERT_EQ(0, run("kept = {}"));
  for (const Case& c : cases) {
    std::string code = std::string("return ") + c.value;
    ASSERT_EQ(0, run(code.c_str()));
    // lua_ref pops the value, so from here only a lock of 1, or the global kept, protects it from
    // the collector.
    int ref = lua_ref(L, c.lock);
    EXPECT_GE(ref, 1);
    EXPECT_EQ(0, lua_gettop(L));
    // A threshold of 0 lies below the memory in use, so this call runs a full collection at once.
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(c.alive, lua_getref(L, ref)) << c.value << " lock " << c.lock;
    EXPECT_EQ(c.alive, lua_gettop(L)) << "a failed lookup pushes nothing";
    if (c.alive) {
      // LUA_TFUNCTION is LUA_TTABLE plus one, so the expression's first letter picks the type:
      // "function() end" adds 1, while "{}" and "kept" add 0.
      EXPECT_EQ(LUA_TTABLE + (c.value[0] == 'f'), lua_type(L, -1));
    }
    lua_settop(L, 0);
    lua_unref(L, ref);
    EXPECT_EQ(0, lua_getref(L, ref));
  }
}

TEST_F(ScriptTest, NilAndTheRegistryHaveFixedReferences) {
  lua_pushnil(L);
  EXPECT_EQ(LUA_REFNIL, lua_ref(L, 1));
  EXPECT_EQ(1, lua_getref(L, LUA_REFNIL));
  EXPECT_TRUE(lua_isnil(L, -1));
  EXPECT_EQ(1, lua_getref(L, LUA_REFREGISTRY));
  EXPECT_TRUE(lua_istable(L, -1));
  lua_getregistry(L);
  EXPECT_TRUE(lua_equal(L, -1, -2));
  EXPECT_EQ(0, lua_getref(L, -2));
  EXPECT_EQ(0, lua_getref(L, 1000));
  lua_unref(L, LUA_REFNIL);  // negative references are ignored
  lua_unref(L, -7);
  lua_unref(L, 1000);
}

TEST_F(ScriptTest, ReferencesCountFromOneAndAreReused) {
  lua_pushstring(L, "a");
  int a = lua_ref(L, 1);
  lua_pushstring(L, "b");
  int b = lua_ref(L, 0);
  EXPECT_EQ(1, a);
  EXPECT_EQ(2, b);
  // Releasing twice is ignored: the number is handed out once again.
  lua_unref(L, a);
  // Were the number freed twice, c and d would both receive 1 and the lookup of c would answer
  // "d".
  lua_unref(L, a);
  lua_pushstring(L, "c");
  int c = lua_ref(L, 1);
  lua_pushstring(L, "d");
  int d = lua_ref(L, 1);
  EXPECT_EQ(a, c);
  EXPECT_NE(c, d);
  ASSERT_EQ(1, lua_getref(L, c));
  EXPECT_STREQ("c", lua_tostring(L, -1));
  ASSERT_EQ(1, lua_getref(L, d));
  EXPECT_STREQ("d", lua_tostring(L, -1));
  ASSERT_EQ(1, lua_getref(L, b));
  EXPECT_STREQ("b", lua_tostring(L, -1));
}

TEST_F(ScriptTest, ManyReferences) {
  for (int i = 0; i < 1000; i++) {
    lua_pushnumber(L, static_cast<lua_Number>(i));
    // Even values get weak references and odd ones strong. Numbers are not collected, so the weak
    // ones cannot lapse.
    ASSERT_EQ(i + 1, lua_ref(L, i % 2));
  }
  // The step is odd, so the samples 0, 97, 194 and so on alternate between weak and strong
  // references.
  for (int i = 0; i < 1000; i += 97) {
    ASSERT_EQ(1, lua_getref(L, i + 1));
    EXPECT_FLOAT_EQ(static_cast<lua_Number>(i), lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
}

using ScriptDeathTest = ScriptTest;

// EXPECT_EXIT runs the release in a child process, so the exit with code 1 does not end the test
// program.
TEST_F(ScriptDeathTest, ReleasingTheRegistryIsFatal) {
  EXPECT_EXIT(lua_unref(L, 0), testing::ExitedWithCode(1),
              "ABORT in file lapi at line 447\n\n  LUA UNREF of index 0!!!!!!!!! Tell Bix!!!!!!!\n");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
