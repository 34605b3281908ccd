// Tags and tag methods: which calls each event makes and with which
// arguments, read-only tables, methods that arrive after their values, the
// globals' getglobal and setglobal methods, and userdata collection.
#include "script/lua4_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using luatest::reports;
using luatest::ScriptTest;

// Records the calls of tag methods in the global log as "(arg,arg,...)";
// the object under test shows as "obj".
const char* const kRecorder = R"lua(
log = ""
function show(v)
  if v == nil then return "nil" end
  if v == rawget(globals(), "obj") then return "obj" end
  local t = type(v)
  if t == "table" or t == "userdata" or t == "function" then return t end
  return tostring(v)
end
function rec(...)
  local s = ""
  local i = 1
  while i <= arg.n do
    if i > 1 then s = s .. "," end
    s = s .. show(arg[i])
    i = i + 1
  end
  log = log .. "(" .. s .. ")"
  return 42
end
)lua";

// Called from Lua as newud(tag, which), where which is 0 or 1. The array is static so that the
// addresses outlive the call; two different addresses give two distinct userdata, which the
// comparison cases need for obj and other.
int pushTagged(lua_State* L) {
  static int objects[2];
  int which = luaL_check_int(L, 2);
  lua_pushusertag(L, &objects[which], luaL_check_int(L, 1));
  return 1;
}

class TagTest : public ScriptTest {
 protected:
  // The base fixture goes first because the registration and the recorder need its state. The
  // recorder's show fetches obj with rawget: in the getglobal case a plain read of obj would call
  // the method again, without end.
  void SetUp() override {
    ScriptTest::SetUp();
    lua_register(L, "newud", pushTagged);
    ASSERT_EQ(0, run(kRecorder));
  }
  std::string log() { return eval("log"); }
};

TEST_F(TagTest, EventsCallTheirMethodsWithLua4Arguments) {
  // In log, # stands for the target's type name, since other is shown by type. Lua 4 has only the
  // lt event: a > b is run as b < a, and a <= b as not (b < a). The recorder's 42 counts as true,
  // so obj < other gives 1 and obj <= other gives nil.
  struct Case {
    const char* event;
    const char* trigger;
    const char* log;
    const char* result;  // the trigger's value r
  } cases[] = {
      {"gettable", "r = obj.x", "(obj,x)", "42"},
      {"settable", "obj.x = 5", "(obj,x,5)", "nil"},
      {"add", "r = obj + 2", "(obj,2,add)", "42"},
      {"add", "r = 2 + obj", "(2,obj,add)", "42"},
      {"sub", "r = obj - 2", "(obj,2,sub)", "42"},
      {"mul", "r = 2 * obj", "(2,obj,mul)", "42"},
      {"div", "r = obj / 2", "(obj,2,div)", "42"},
      {"pow", "r = obj ^ 2", "(obj,2,pow)", "42"},
      {"unm", "r = -obj", "(obj,nil,unm)", "42"},
      {"lt", "r = obj < other", "(obj,#,lt)", "1"},
      {"lt", "r = obj > other", "(#,obj,lt)", "1"},
      {"lt", "r = obj <= other", "(#,obj,lt)", "nil"},
      {"concat", "r = obj .. 's'", "(obj,s,concat)", "42"},
      {"concat", "r = 's' .. obj", "(s,obj,concat)", "42"},
      {"function", "r = obj(1, 'a')", "(obj,1,a)", "42"},
      {"getglobal", "r = G", "(G,obj)", "42"},
      {"setglobal", "G = 3", "(G,obj,3)", "nil"},
  };
  const char* targets[] = {"table", "userdata"};
  for (const char* target : targets) {
    for (const Case& c : cases) {
      // G receives obj before the method is set, so the setup itself logs nothing. The wrapper
      // hands its whole arg table to rec, and arg.n keeps nil arguments counted, as in
      // "(obj,nil,unm)".
      std::string setup = std::string("T = newtag() r = nil log = '' G = nil ") +
                          (std::strcmp(target, "table") == 0
                               ? "obj = settag({x = 1}, T) other = settag({}, T) "
                               : "obj = newud(T, 0) other = newud(T, 1) ") +
                          "G = obj settagmethod(T, '" + c.event + "', function(...) return call(rec, arg) end)";
      ASSERT_EQ(0, run(setup.c_str())) << c.event << " on a " << target;
      ASSERT_EQ(0, run(c.trigger)) << c.trigger << " on a " << target << ": " << (reports().empty() ? "" : reports().back());
      std::string expected = c.log;
      // For a table target "(obj,#,lt)" becomes "(obj,table,lt)". No expected log holds more than
      // one #, so a single replacement is enough.
      size_t hash = expected.find('#');
      if (hash != std::string::npos) expected.replace(hash, 1, target);
      EXPECT_EQ(expected, log()) << c.trigger << " on a " << target;
      EXPECT_EQ(c.result, eval("r")) << c.trigger << " on a " << target;
      // The recorded G = 3 stores nothing, so G still holds the tagged obj. With the method left
      // in place, the next setup's G = nil would call it after log was emptied and add an entry to
      // the next case.
      std::string clear = std::string("settagmethod(T, '") + c.event + "', nil)";
      ASSERT_EQ(0, run(clear.c_str()));
    }
  }
}

TEST_F(TagTest, GettableAndSettableRunForExistingKeysToo) {
  // The methods finish with rawget and rawset because an ordinary access to t would call them
  // again.
  ASSERT_EQ(0, run("T = newtag() obj = settag({x = 1}, T) "
                   "settagmethod(T, 'gettable', function(t, k) rec(t, k) return rawget(t, k) end) "
                   "settagmethod(T, 'settable', function(t, k, v) rec(t, k, v) rawset(t, k, v) end)"));
  ASSERT_EQ(0, run("a = obj.x obj.x = 2 b = obj.x obj.y = 3"));
  EXPECT_EQ("(obj,x)(obj,x,2)(obj,x)(obj,y,3)", log());
  // y is read raw so that the check does not go through the gettable method.
  EXPECT_EQ("1 2 3", eval("a .. ' ' .. b .. ' ' .. rawget(obj, 'y')"));
}

TEST_F(TagTest, IndexRunsOnlyForAbsentKeys) {
  // x is present and answers 1 without a call; only the absent key reaches the method, whose 42
  // becomes the value of b.
  ASSERT_EQ(0, run("T = newtag() obj = settag({x = 1}, T) "
                   "settagmethod(T, 'index', function(...) return call(rec, arg) end) "
                   "a = obj.x b = obj.missing"));
  EXPECT_EQ("(obj,missing)", log());
  EXPECT_EQ("1 42", eval("a .. ' ' .. b"));
}

TEST_F(TagTest, MethodsSetAfterTheTableWasTaggedStillRun) {
  // The table holds its contents when the gettable method arrives; they move
  // to its backing table and stay reachable raw.
  ASSERT_EQ(0, run("T = newtag() obj = settag({10, 20; x = 1}, T) plain = settag({y = 2}, T) "
                   "settagmethod(T, 'gettable', function(t, k) rec(t, k) return 'm' end) "
                   "a = obj.x b = plain.y"));
  // plain appears as "table" because show names only the value held in the global obj.
  EXPECT_EQ("(obj,x)(table,y)", log());
  EXPECT_EQ("m m", eval("a .. ' ' .. b"));
  EXPECT_EQ("1 2 2", eval("rawget(obj, 'x') .. ' ' .. rawget(plain, 'y') .. ' ' .. getn(obj)"));
  // The three visits are the keys 1, 2 and x, so iteration too sees the contents and not the
  // method's 'm'.
  ASSERT_EQ(0, run("n = 0 foreach(obj, function(k, v) n = n + 1 end)"));
  EXPECT_EQ("3", eval("n"));
  // Back to a tag without those methods: the contents come home.
  ASSERT_EQ(0, run("U = newtag() settag(obj, U) c = obj.x"));
  EXPECT_EQ("1", eval("c"));
}

TEST_F(TagTest, ReadOnlyTableRefusesWritesButNotRawSets) {
  // A setglobal method is chosen by the tag of the global's old value. lib is still nil when the
  // last statement assigns it, so that write passes; the later lib = 3 finds the RO table there
  // and is refused.
  ASSERT_EQ(0, run("RO = newtag() "
                   "settagmethod(RO, 'settable', function(t, k, v) error('Attempt to set ' .. k .. ' in a read-only table.') end) "
                   "settagmethod(RO, 'setglobal', function(n, old, new) error('Attempt to write to ' .. n .. ' (read-only).') end) "
                   "lib = settag({}, RO)"));
  // Native code fills it with raw sets.
  lua_getglobal(L, "lib");
  lua_pushstring(L, "a");
  lua_pushnumber(L, 1);
  lua_rawset(L, -3);
  // lua_rawset popped the key and value, so the table is on top again and lies at -2 once 7 is
  // pushed.
  lua_pushnumber(L, 7);
  lua_rawseti(L, -2, 1);
  lua_settop(L, 0);

  EXPECT_EQ(LUA_ERRRUN, run("lib.a = 2"));
  EXPECT_EQ(LUA_ERRRUN, run("lib.b = 3"));
  EXPECT_EQ(LUA_ERRRUN, run("lib = 3"));
  EXPECT_EQ((std::vector<std::string>{"Attempt to set a in a read-only table.", "Attempt to set b in a read-only table.",
                                      "Attempt to write to lib (read-only)."}),
            reports());
  // Reads are ordinary, as RO has no gettable or index method. The values also show that both
  // refused writes left the table alone: a is still 1 and b is absent.
  EXPECT_EQ("1 nil 7", eval("lib.a .. ' ' .. tostring(lib.b) .. ' ' .. lib[1]"));
  ASSERT_EQ(0, run("rawset(lib, 'a', 5)"));
  EXPECT_EQ("5", eval("lib.a"));

  // Native writes through lua_settable meet the method too.
  lua_getglobal(L, "lib");
  // The write happens inside a C function so that lua_call can catch the error and return
  // LUA_ERRRUN; made directly from the test, it would have no protected call to unwind to.
  lua_pushcfunction(L, [](lua_State* L) -> int {
    lua_pushstring(L, "a");
    lua_pushnumber(L, 9);
    lua_settable(L, 1);
    return 0;
  });
  // The call consumes this copy, and the table at index 1 remains for the raw read below.
  lua_pushvalue(L, 1);
  EXPECT_EQ(LUA_ERRRUN, lua_call(L, 1, 0));
  lua_pushstring(L, "a");
  lua_rawget(L, 1);
  EXPECT_FLOAT_EQ(5.0f, lua_tonumber(L, -1));
}

TEST_F(TagTest, BasicTagsTakeTheirValidEvents) {
  // Each of these tags is the default one of its type, so a single method serves plain values such
  // as 5 or 'str'. Without the methods, indexing a number or calling nil would be an error.
  ASSERT_EQ(0, run("settagmethod(tag(1), 'gettable', function(...) return call(rec, arg) end) "
                   "settagmethod(tag(''), 'settable', function(...) return call(rec, arg) end) "
                   "settagmethod(tag(print), 'add', function(...) return call(rec, arg) end) "
                   "settagmethod(tag(nil), 'function', function(...) return call(rec, arg) end) "
                   "local n, s, f, z = 5, 'str', print, nil "
                   "a = n.x s.y = 1 b = f + 1 c = z(3)"));
  EXPECT_EQ("(5,x)(str,y,1)(function,1,add)(nil,3)", log());
}

TEST_F(TagTest, SettingMethodsChecksEventsAndTags) {
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"settagmethod(T, 'foo', f)", "`foo' is not a valid event name"},
      {"settagmethod(T, 'le', f)", "event `le' is deprecated"},
      {"settagmethod(999, 'add', f)", "999 is not a valid tag"},
      {"settagmethod(tag({}), 'gettable', f)", "cannot change `gettable' tag method for type `table' with default tag"},
      {"settagmethod(tag(1), 'add', f)", "cannot change `add' tag method for type `number'"},
      {"settagmethod(T, 'gc', f)", "deprecated use: cannot set the `gc' tag method from Lua"},
      {"gettagmethod(T, 'gc')", "deprecated use: cannot get the `gc' tag method from Lua"},
      {"settagmethod(T, 'add', 1)", "test:1: bad argument #3 to 'settagmethod' (function or nil expected)"},
      {"settag({}, tag({}))", "tag 4 was not created by `newtag'"},
      {"settag({}, 99)", "tag 99 was not created by `newtag'"},
  };
  ASSERT_EQ(0, run("T = newtag() function f() end"));
  for (const Case& c : cases) {
    // Emptied for each case so that the comparison sees exactly one message.
    reports().clear();
    EXPECT_EQ(LUA_ERRRUN, run(c.code)) << c.code;
    EXPECT_EQ(std::vector<std::string>{c.message}, reports()) << c.code;
  }
  lua_pushnumber(L, 1);
  // lua_settag works on the top of the stack, and within the call that is the argument itself. The
  // number is thus both the tag and the value to be tagged; the tag comes from lua_newtag and is
  // valid, so the refusal concerns the value's type.
  lua_pushcfunction(L, [](lua_State* L) -> int {
    lua_settag(L, static_cast<int>(lua_tonumber(L, 1)));
    return 0;
  });
  lua_pushnumber(L, static_cast<lua_Number>(lua_newtag(L)));
  reports().clear();
  EXPECT_EQ(LUA_ERRRUN, lua_call(L, 1, 0));
  EXPECT_EQ(std::vector<std::string>{"cannot change the tag of a number"}, reports());
}

TEST_F(TagTest, SettagmethodAnswersTheOldMethodAndCopiesCarryThem) {
  // copytagmethods returns its first argument, so U is the new tag with T's current methods. T's
  // add method is g by then, and the addition on a table tagged U yields 'g'.
  ASSERT_EQ(0, run("T = newtag() function f(a, b) return 'f' end function g(a, b) return 'g' end "
                   "first = settagmethod(T, 'add', f) second = settagmethod(T, 'add', g) "
                   "U = copytagmethods(newtag(), T) r = settag({}, U) + 1"));
  EXPECT_EQ("nil 1 1 g", eval("tostring(first) .. ' ' .. tostring(second == f) .. ' ' .. "
                              "tostring(gettagmethod(U, 'add') == g) .. ' ' .. r"));
  ASSERT_EQ(0, run("settagmethod(T, 'add', nil)"));
  EXPECT_EQ("nil", eval("gettagmethod(T, 'add')"));
  // With its method removed, adding to a table tagged T is a plain arithmetic error again.
  EXPECT_EQ(LUA_ERRRUN, run("r = settag({}, T) + 1"));
}

TEST_F(TagTest, GlobalsReadAndWriteThroughMethodsOnNil) {
  // The split the script core makes: a small outer table whose absent names
  // are read from and written to the table Global.
  auto readThrough = [](lua_State* L) -> int {  // (name, value)
    // Both functions reach Global through raw gets on the globals table; reading it by name would
    // go through the global access that they themselves serve.
    lua_getglobals(L);
    lua_pushstring(L, "Global");
    lua_rawget(L, -2);
    // Returning no results makes the name read as nil.
    if (!lua_istable(L, -1)) return 0;
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    return 1;
  };
  auto writeThrough = [](lua_State* L) -> int {  // (name, old, new)
    lua_getglobals(L);
    lua_pushstring(L, "Global");
    lua_rawget(L, -2);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
    return 0;
  };
  lua_getglobals(L);
  // outer is the stack slot of the original globals table, which becomes Global. The new table
  // made below takes its place as the globals.
  int outer = lua_gettop(L);
  lua_pushvalue(L, outer);
  lua_settag(L, lua_newtag(L));
  lua_newtable(L);
  // The error handler is copied into the new globals so that the error raised at the end still
  // arrives in reports().
  lua_pushstring(L, "_ERRORMESSAGE");
  lua_pushstring(L, "_ERRORMESSAGE");
  lua_rawget(L, outer);
  lua_rawset(L, -3);
  lua_pushstring(L, "Global");
  lua_pushvalue(L, outer);
  lua_rawset(L, -3);
  lua_setglobals(L);
  lua_pushcfunction(L, readThrough);
  // An absent global has the value nil, so methods on nil's tag catch each read of one and each
  // first write. Because the write lands in Global, the name stays absent outside and later
  // accesses are caught as well.
  lua_settagmethod(L, LUA_TNIL, "getglobal");
  lua_pushcfunction(L, writeThrough);
  lua_settagmethod(L, LUA_TNIL, "setglobal");
  lua_settop(L, 0);

  // strrep itself is found through the read method, as is x when it is passed as the argument.
  ASSERT_EQ(0, run("x = 5 y = strrep('a', x) Global.z = 'direct'"));
  EXPECT_EQ("5 aaaaa direct", eval("x .. ' ' .. y .. ' ' .. z"));
  // The names landed in Global; the outer table holds only its two.
  lua_getglobals(L);
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    count++;
    // Only the value is popped; lua_next needs the key to find the next entry, and removes it when
    // the traversal ends.
    lua_pop(L, 1);
  }
  EXPECT_EQ(2, count);
  lua_pushstring(L, "Global");
  lua_rawget(L, 1);
  lua_pushstring(L, "x");
  lua_rawget(L, -2);
  EXPECT_FLOAT_EQ(5.0f, lua_tonumber(L, -1));
  lua_settop(L, 0);
  // The outer x is still nil, so this assignment also goes to the write method, which clears the
  // entry in Global.
  ASSERT_EQ(0, run("x = nil"));
  EXPECT_EQ("nil", eval("x"));
  EXPECT_EQ(LUA_ERRRUN, run("error('still reported')"));
  EXPECT_EQ(std::vector<std::string>{"still reported"}, reports());
}

TEST_F(TagTest, TheGlobalsTableIsReadRawEvenWhenTagged) {
  ASSERT_EQ(0, run("T = newtag() settagmethod(T, 'index', function(t, k) return 'from index' end) "
                   "settag(globals(), T) x = 1"));
  EXPECT_EQ("nil", eval("missing"));
  EXPECT_EQ("1", eval("x"));
  EXPECT_EQ("from index", eval("globals().missing"));  // an ordinary read of the table
}

TEST_F(TagTest, NativeClosuresServeAsTagMethods) {
  int tag = lua_newtag(L);
  lua_pushstring(L, "upvalue");
  // Lua 4 passes upvalues after the call's arguments. A gettable method receives two, so the
  // upvalue is at index 3, and the three strings joined for obj.key give "key=upvalue".
  lua_pushcclosure(L, [](lua_State* L) -> int {
    // (object, key, upvalue)
    lua_pushstring(L, lua_tostring(L, 2));
    lua_pushstring(L, "=");
    lua_pushvalue(L, 3);
    lua_concat(L, 3);
    return 1;
  }, 1);
  lua_settagmethod(L, tag, "gettable");
  lua_newtable(L);
  lua_settag(L, tag);
  lua_setglobal(L, "obj");
  EXPECT_EQ("key=upvalue", eval("obj.key"));
}

int g_collected = 0;
void* g_collectedPointer = nullptr;

int countCollection(lua_State* L) {
  g_collected++;
  g_collectedPointer = lua_touserdata(L, 1);
  return 0;
}

// The count is traced through the test: 0 while the global u holds the userdata, 1 after u is
// cleared, 2 for the second userdata, 3 when the state closes. The object is static and serves
// only as an address.
TEST_F(TagTest, GcMethodSetAfterTheUserdataExistsStillRuns) {
  static int object;
  g_collected = 0;
  int tag = lua_newtag(L);
  lua_pushusertag(L, &object, tag);
  lua_setglobal(L, "u");
  lua_pushcfunction(L, countCollection);
  lua_settagmethod(L, tag, "gc");
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(0, g_collected);  // still referenced
  ASSERT_EQ(0, run("u = nil"));
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(1, g_collected);
  EXPECT_EQ(&object, g_collectedPointer);
  // The pair makes a new userdata now, which is collected in its turn.
  lua_pushusertag(L, &object, tag);
  lua_pop(L, 1);
  lua_setgcthreshold(L, 0);
  // Two collections raise the count by just one, so the method runs once for a userdata and not
  // again in the next cycle.
  lua_setgcthreshold(L, 0);
  EXPECT_EQ(2, g_collected);
  // Userdata still alive when the state closes are collected then.
  lua_pushusertag(L, &object, tag);
  lua_setglobal(L, "kept");
  lua_close(L);
  // The state is gone after lua_close, so the fixture's pointer must not keep referring to it.
  L = nullptr;
  EXPECT_EQ(3, g_collected);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
