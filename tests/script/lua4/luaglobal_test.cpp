// Globals read and written through a table of the globals table
// (lua_throughglobals): the same meaning whether the global table reads the
// through table directly or every access is dispatched to the methods.
#include "script/lua4_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using luatest::reports;
using luatest::ScriptTest;

// The split the script core makes: an outer table holding _ERRORMESSAGE and
// Global (the former globals, with a tag whose setglobal method counts the
// assignments to Global), a read-only tag, and the through methods.
const char* const kSplit = R"lua(
RO = newtag()
settagmethod(RO, "setglobal", function(n) error("read-only " .. n) end)
GT = newtag()
resets = 0
settagmethod(GT, "setglobal", function(n, old, new) resets = resets + 1 end)
)lua";

class ThroughTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_EQ(0, run(kSplit));
    lua_getglobals(L);
    int old = lua_gettop(L);
    lua_newtable(L);
    lua_pushstring(L, "_ERRORMESSAGE");
    lua_pushstring(L, "_ERRORMESSAGE");
    lua_rawget(L, old);
    lua_rawset(L, -3);
    lua_pushstring(L, "Global");
    lua_pushvalue(L, old);
    lua_rawset(L, -3);
    lua_pushvalue(L, old);
    lua_getglobal(L, "GT");
    int tag = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    lua_settag(L, tag);
    lua_pop(L, 1);
    lua_setglobals(L);
    lua_settop(L, 0);
    lua_throughglobals(L, "Global");
  }
  // Replaces the getglobal method on nil with a script function of the same
  // meaning, so that every global read is dispatched.
  void dispatch() {
    ASSERT_EQ(0, run("local rg, gl = rawget, globals "
                     "settagmethod(tag(nil), 'getglobal', function(n) "
                     "local t = %rg(%gl(), 'Global') if t then return %rg(t, n) end end)"));
  }
};

struct ThroughCase {
  const char* code;
  const char* expression;
  const char* expected;
};

const ThroughCase kCases[] = {
    // New names land in Global, not in the outer table.
    {"x = 5", "x .. rawget(Global, 'x') .. tostring(rawget(globals(), 'x'))", "55nil"},
    {"x = 5 x = x + 1", "rawget(Global, 'x')", "6"},
    {"x = 5 x = nil", "tostring(x) .. tostring(rawget(Global, 'x'))", "nilnil"},
    {"function f(a) return a * 2 end", "f(strlen('abc'))", "6"},
    {"Global.y = 'field'", "y", "field"},
    {"setglobal('w', 2)", "getglobal('w') .. rawget(Global, 'w')", "22"},
    // Names the outer table holds are written there.
    {"_ERRORMESSAGE = print", "tostring(rawget(globals(), '_ERRORMESSAGE') == print) .. "
                              "tostring(rawget(Global, '_ERRORMESSAGE') == print)",
     "1nil"},
    {"rawset(globals(), 'y', 7) y = 8", "y .. tostring(rawget(globals(), 'y')) .. tostring(rawget(Global, 'y'))",
     "88nil"},
    {"globals().y = 7", "y .. tostring(rawget(Global, 'y'))", "7nil"},
    // Assigning to Global runs its tag's method and changes nothing.
    {"Global = 1", "resets .. tostring(type(Global))", "1table"},
    {"Global.Global = 3 Global = 4", "resets .. rawget(Global, 'Global') .. type(Global)", "13table"},
    // The outer table as scripts see it.
    {"n = 0 for k, v in globals() do n = n + 1 end", "n", "2"},
    {"n = 0 local k = next(globals(), nil) while k do n = n + 1 k = next(globals(), k) end", "n", "2"},
    {"", "tostring(rawget(globals(), 'Global') == Global) .. tostring(globals().strlen)", "1nil"},
    {"", "tag(globals()) .. ' ' .. tostring(tag(Global) == GT)", "4 1"},
    // A value with a setglobal method in the outer table keeps its method.
    {"rawset(globals(), 'lib', settag({}, RO)) ok = call(function() lib = 1 end, {}, 'x', function() end)",
     "tostring(ok)", "nil"},
    // Another through table; a tag on Global; no through table at all.
    {"rawset(globals(), 'Global', {x = 'other', tostring = tostring})", "x", "other"},
    {"settag(Global, newtag()) z = 'still'", "z .. rawget(Global, 'z')", "stillstill"},
    {"rawset(globals(), 'tostring', tostring) rawset(globals(), 'Global', nil) z = 1", "tostring(strlen) .. z",
     "nil1"},
};

TEST_F(ThroughTest, ThroughTableAndDispatchedMethodsMeanTheSame) {
  for (bool dispatched : {false, true}) {
    for (const ThroughCase& c : kCases) {
      TearDown();
      SetUp();
      if (dispatched) dispatch();
      SCOPED_TRACE(std::string(dispatched ? "dispatched: " : "through: ") + c.code);
      ASSERT_EQ(0, run(c.code));
      EXPECT_EQ(c.expected, eval(c.expression));
      EXPECT_TRUE(reports().empty());
    }
  }
}

TEST_F(ThroughTest, ScriptMethodsOnNilTakeOverAndTheThroughMethodsComeBack) {
  ASSERT_EQ(0, run("x = 1 local G, rg = Global, rawget "
                   "settagmethod(tag(nil), 'getglobal', function(n) "
                   "if n == 'y' then return 'method y' end return %rg(%G, n) end)"));
  EXPECT_EQ("method y", eval("y"));
  EXPECT_EQ("1", eval("x"));
  lua_throughglobals(L, "Global");
  EXPECT_EQ("nil", eval("y"));
  EXPECT_EQ("1", eval("x"));
  // A getglobal method of another tag is chosen by the outer table's value.
  ASSERT_EQ(0, run("settagmethod(GT, 'getglobal', function(n, v) return 'seen' end)"));
  EXPECT_EQ("seen", eval("Global"));
  EXPECT_EQ("1", eval("x"));
}

TEST_F(ThroughTest, NativeAccessSeesTheOuterTable) {
  ASSERT_EQ(0, run("x = 3"));
  lua_getglobals(L);
  lua_pushstring(L, "Global");
  lua_rawget(L, 1);
  ASSERT_TRUE(lua_istable(L, -1));
  lua_pushstring(L, "x");
  lua_rawget(L, -2);
  EXPECT_FLOAT_EQ(3.0f, lua_tonumber(L, -1));
  lua_settop(L, 1);
  lua_pushstring(L, "x");
  lua_rawget(L, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_settop(L, 0);
  lua_getglobal(L, "x");
  EXPECT_FLOAT_EQ(3.0f, lua_tonumber(L, -1));
  lua_pushnumber(L, 4);
  lua_setglobal(L, "x");
  EXPECT_EQ("4", eval("rawget(Global, 'x')"));
  lua_settop(L, 0);
  EXPECT_EQ(LUA_ERRRUN, run("error('reported')"));
  EXPECT_EQ(std::vector<std::string>{"reported"}, reports());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
