// The script language's interface: values crossing the native boundary,
// numbers and their text, protected calls, result codes and error reports,
// loading of chunks and the Lua 4.0 library names.
#include "script/lua4_fixture.h"

#include <cmath>

namespace EMBER_TEST_FILE {

namespace {

using luatest::reports;
using luatest::ScriptTest;

// --- Values at the native boundary -----------------------------------------

TEST_F(ScriptTest, TypeCodesAreThoseOfLua4) {
  // Comparisons and `not` must arrive as a number or nil, since Lua 4.0 has no boolean type. The
  // dostring row checks this for a value that also passes out of a nested chunk.
  struct Case {
    const char* expression;
    int type;
  } cases[] = {
      {"nil", LUA_TNIL},        {"1.5", LUA_TNUMBER},         {"'text'", LUA_TSTRING},
      {"{}", LUA_TTABLE},       {"print", LUA_TFUNCTION},     {"dostring('return 1 < 2')", LUA_TNUMBER},
      {"1 > 2", LUA_TNIL},      {"not nil", LUA_TNUMBER},
  };
  for (const Case& c : cases) {
    std::string code = std::string("return ") + c.expression;
    // run leaves the chunk's result on the stack, where lua_type reads it at -1.
    ASSERT_EQ(0, run(code.c_str())) << c.expression;
    EXPECT_EQ(c.type, lua_type(L, -1)) << c.expression;
    lua_settop(L, 0);
  }
  // The address serves just as a pointer value; nothing reads through it.
  lua_pushuserdata(L, &cases);
  EXPECT_EQ(LUA_TUSERDATA, lua_type(L, -1));
  // One value is on the stack, so index 5 is past the top and gives LUA_TNONE, which is distinct
  // from the LUA_TNIL of a nil that is present.
  EXPECT_EQ(LUA_TNONE, lua_type(L, 5));
  EXPECT_STREQ("userdata", lua_typename(L, LUA_TUSERDATA));
  EXPECT_STREQ("function", lua_typename(L, LUA_TFUNCTION));
  EXPECT_STREQ("no value", lua_typename(L, LUA_TNONE));
}

TEST_F(ScriptTest, TrueIsOneAndFalseIsNilForNativeCode) {
  ASSERT_EQ(0, run("return 1 < 2, 2 < 1"));
  EXPECT_FLOAT_EQ(1.0f, lua_tonumber(L, 1));
  EXPECT_STREQ("1", lua_tostring(L, 1));
  EXPECT_TRUE(lua_isnil(L, 2));
  // A nil has no text: native callers get a null pointer and must check for it, whereas eval
  // writes "nil".
  EXPECT_EQ(nullptr, lua_tostring(L, 2));
  EXPECT_EQ("1", eval("1 < 2"));
  EXPECT_EQ("nil", eval("2 < 1"));
}

TEST_F(ScriptTest, NumbersCrossTheBoundaryAsFloats) {
  // 0.1f widened to a double is exactly the long constant below, so the comparison holds only if
  // no digit is lost on the way in.
  lua_pushnumber(L, 0.1f);
  lua_setglobal(L, "x");
  // The script holds exactly the float it was given.
  EXPECT_EQ("1", eval("x == 0.100000001490116119384765625"));
  // 16777217 is 2^24 + 1 and falls to the nearest float, 16777216; 1e300 is beyond the float range
  // and arrives as infinity.
  ASSERT_EQ(0, run("return 0.1, 16777217, 1e300"));
  EXPECT_EQ(0.1f, lua_tonumber(L, 1));
  EXPECT_EQ(16777216.0f, lua_tonumber(L, 2));
  EXPECT_TRUE(std::isinf(lua_tonumber(L, 3)));
}

// Text has eight significant digits wherever a number is used as a string: 1/3 becomes
// "0.33333333", which is ten characters long and has eight 3s for gsub to replace.
TEST_F(ScriptTest, NumbersBecomeTextWithEightDigits) {
  struct Case {
    const char* expression;
    const char* text;
  } cases[] = {
      {"tostring(0.1)", "0.1"},
      {"tostring(1/3)", "0.33333333"},
      {"tostring(100)", "100"},
      {"tostring(1e20)", "1e+20"},
      {"format('%s', 2/3)", "0.66666667"},
      {"strlen(1/3)", "10"},
      {"strsub(1/3, 1, 4)", "0.33"},
      {"gsub(1/3, '3', 'x')", "0.xxxxxxxx"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, eval(c.expression)) << c.expression;

  // Native code reads numbers as text the same way, converting in place.
  ASSERT_EQ(0, run("return 1/3"));
  // This call changes the stack slot itself, which is why the type read on the next line is a
  // string and no longer a number.
  EXPECT_STREQ("0.33333333", lua_tostring(L, -1));
  EXPECT_EQ(LUA_TSTRING, lua_type(L, -1));
  EXPECT_EQ(10u, lua_strlen(L, -1));
  lua_pushnumber(L, 2.5f);
  lua_pushstring(L, "|");
  // The division is done in float here, giving about 0.33333334327, so the eighth digit is 4; the
  // script's own 1/3 above ends in 3.
  lua_pushnumber(L, 1.0f / 3.0f);
  lua_concat(L, 3);
  EXPECT_STREQ("2.5|0.33333334", lua_tostring(L, -1));
}

TEST_F(ScriptTest, NativeClosuresGetTheirUpvaluesAfterTheArguments) {
  auto fn = [](lua_State* L) -> int {
    // arguments 1 and 2, upvalues 3 and 4
    lua_pushnumber(L, lua_tonumber(L, 1) * 1000 + lua_tonumber(L, 2) * 100 + lua_tonumber(L, 3) * 10 +
                          lua_tonumber(L, 4));
    return 1;
  };
  // The order of pushing is the order of the upvalues: 3 becomes the first, 4 the second.
  lua_pushnumber(L, 3);
  lua_pushnumber(L, 4);
  // Takes the two values off the stack into the closure.
  lua_pushcclosure(L, fn, 2);
  // The pointer that comes back is the one that was given, so native code can compare functions by
  // address.
  EXPECT_EQ(static_cast<lua_CFunction>(fn), lua_tocfunction(L, -1));
  EXPECT_TRUE(lua_iscfunction(L, -1));
  lua_setglobal(L, "f");
  // The call passes exactly two arguments, which is what puts the upvalues at 3 and 4 in the
  // function.
  EXPECT_EQ("1234", eval("f(1, 2)"));
  lua_getglobal(L, "print");
  EXPECT_EQ(nullptr, lua_tocfunction(L, -1));  // a library function, not a native of the engine
}

// Identity depends on the pair of pointer and tag: the same pair pushed twice compares equal,
// while a change in either one gives a different object.
TEST_F(ScriptTest, TaggedUserdataOfOnePointerAndTagIsOneObject) {
  int tag = lua_newtag(L);
  int other = lua_newtag(L);
  static int a, b;
  // After these pushes index 1 and 2 hold a with tag, 3 holds a with other, 4 holds b with tag,
  // and 5 holds a without a tag of its own.
  lua_pushusertag(L, &a, tag);
  lua_pushusertag(L, &a, tag);
  lua_pushusertag(L, &a, other);
  lua_pushusertag(L, &b, tag);
  lua_pushuserdata(L, &a);
  EXPECT_TRUE(lua_equal(L, 1, 2));
  EXPECT_FALSE(lua_equal(L, 1, 3));
  EXPECT_FALSE(lua_equal(L, 1, 4));
  EXPECT_FALSE(lua_equal(L, 1, 5));
  EXPECT_EQ(&a, lua_touserdata(L, 3));
  EXPECT_EQ(tag, lua_tag(L, 1));
  EXPECT_EQ(other, lua_tag(L, 3));
  // Userdata pushed without a tag reports the type code LUA_TUSERDATA as its tag.
  EXPECT_EQ(LUA_TUSERDATA, lua_tag(L, 5));

  // Changing the tag makes it the userdata of the new pair.
  lua_pushvalue(L, 5);
  // lua_settag acts on the value at the top, which is the copy of index 5 pushed just before.
  lua_settag(L, other + 0);
  // Drops the copy, so that index 3 and the next push are the two values compared.
  lua_settop(L, 5);
  lua_pushusertag(L, &a, other);
  EXPECT_TRUE(lua_equal(L, 3, -1));  // the pair already had its userdata

  // Block userdata carry their own memory.
  int* block = static_cast<int*>(lua_newuserdata(L, sizeof(int) * 4));
  // Writes the last of the four ints, the far end of the memory that was asked for.
  block[3] = 7;
  EXPECT_EQ(block, lua_touserdata(L, -1));
  EXPECT_EQ(LUA_TUSERDATA, lua_tag(L, -1));
}

// --- Errors and result codes -------------------------------------------------

TEST_F(ScriptTest, ResultCodesAndReports) {
  struct Case {
    const char* code;
    int result;
    // Compared as a whole list, so an extra report fails a row just as a missing one does.
    std::vector<std::string> reported;
  } cases[] = {
      {"x = 1", 0, {}},
      {"error('plain text')", LUA_ERRRUN, {"plain text"}},
      {"error()", LUA_ERRRUN, {}},
      {"x = = 1", LUA_ERRSYNTAX, {"[string \"x = = 1\"]:1: unexpected symbol near '='"}},
      {"assert(nil, 'why')", LUA_ERRRUN, {"assertion failed!  why"}},
      {"call(error, {'inner'}, 'x')", 0, {"inner"}},
      {"call(error, {'inner'})", LUA_ERRRUN, {"inner"}},
      {"call(error, {'inner'}, 'x', function(m) seen = m end) return seen", 0, {}},
  };
  for (const Case& c : cases) {
    // The list outlives each call, so reports from the row before must go first.
    reports().clear();
    EXPECT_EQ(c.result, lua_dostring(L, c.code)) << c.code;
    EXPECT_EQ(c.reported, reports()) << c.code;
    lua_settop(L, 0);
  }
}

// An error raised by _ERRORMESSAGE while it handles another one gives LUA_ERRERR, not the
// LUA_ERRRUN of the first error.
TEST_F(ScriptTest, ErrorInTheHandlerGivesFive) {
  EXPECT_EQ(LUA_ERRERR, run("_ERRORMESSAGE = function(m) error('again') end error('first')"));
}

TEST_F(ScriptTest, RunTimeErrorsReachTheHandlerWithTheStackIntact) {
  // The handler runs while the failing chunk is still on the stack.
  ASSERT_EQ(0, run("function _ERRORMESSAGE(m) line = failingLine() seen = m end"));
  // Registered after the handler is defined, which works because the handler looks the global up
  // when it runs.
  lua_register(L, "failingLine", [](lua_State* L) -> int {
    lua_Debug ar;
    // Level 0 is failingLine itself, so the walk starts at its caller and goes outward until it
    // meets the main chunk.
    for (int level = 1; lua_getstack(L, level, &ar); level++) {
      lua_getinfo(L, "Sl", &ar);
      if (std::strcmp(ar.what, "main") == 0) {
        lua_pushnumber(L, static_cast<lua_Number>(ar.currentline));
        return 1;
      }
    }
    // Reached if the failing chunk is no longer on the stack; `line` would then be nil and the
    // last check would fail.
    return 0;
  });
  // The nil is indexed on the second line, so both the message and the line found by the stack
  // walk must say 2.
  EXPECT_EQ(LUA_ERRRUN, run("local t = nil\nlocal v = t.field"));
  EXPECT_EQ("test:2: attempt to index local 't' (a nil value)", eval("seen"));
  EXPECT_EQ("2", eval("line"));
}

using ScriptDeathTest = ScriptTest;

// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program. It
// checks the exit code and matches the text against standard error.
TEST_F(ScriptDeathTest, AnErrorOutsideEveryProtectedCallIsFatal) {
  EXPECT_EXIT(lua_error(L, "nowhere to go"), testing::ExitedWithCode(1), "Unprotected script error: nowhere to go\n");
}

// A failed call removes the function and its arguments and pushes no results, not even nils for
// the two asked for, so "below" is alone again. The successful call then adds its one result,
// making two values.
TEST_F(ScriptTest, ProtectedCallCutsTheStackBackOnError) {
  lua_pushstring(L, "below");
  lua_getglobal(L, "error");
  lua_pushstring(L, "boom");
  EXPECT_EQ(LUA_ERRRUN, lua_call(L, 1, 2));
  EXPECT_EQ(1, lua_gettop(L));
  lua_getglobal(L, "strrep");
  lua_pushstring(L, "ab");
  lua_pushnumber(L, 2);
  EXPECT_EQ(0, lua_call(L, 2, 1));
  EXPECT_EQ(2, lua_gettop(L));
  EXPECT_STREQ("abab", lua_tostring(L, -1));
}

// A message, formatted or not, reaches the handler; a null message still stops the chunk with
// LUA_ERRRUN but leaves the report list empty.
TEST_F(ScriptTest, NativeErrorsWithAndWithoutText) {
  lua_register(L, "fail", [](lua_State* L) -> int {
    // luaL_verror does not return, so the lambda needs no return statement after it.
    luaL_verror(L, "native %s %d", "failure", 7);
  });
  lua_register(L, "quiet", [](lua_State* L) -> int { lua_error(L, nullptr); });
  EXPECT_EQ(LUA_ERRRUN, run("fail()"));
  EXPECT_EQ(std::vector<std::string>{"native failure 7"}, reports());
  reports().clear();
  EXPECT_EQ(LUA_ERRRUN, run("quiet()"));
  EXPECT_TRUE(reports().empty());
}

TEST_F(ScriptTest, ArgumentChecksOfTheAuxiliaryFunctions) {
  lua_register(L, "need", [](lua_State* L) -> int {
    int sum = luaL_check_int(L, 1) + luaL_opt_int(L, 2, 10);
    const char* text = luaL_opt_string(L, 3, "default");
    lua_pushnumber(L, static_cast<lua_Number>(sum));
    lua_pushstring(L, text);
    return 2;
  });
  EXPECT_EQ("12", eval("need(2)"));
  EXPECT_EQ("-2", eval("need(-2.7, 0)"));
  // The value is held at 2147483647, which has no float form and rounds up to 2147483648, that is
  // 2^31.
  EXPECT_EQ("1", eval("need(1e20, 0) == 2^31"));  // held to the int range, then a float
  ASSERT_EQ(0, run("a, b = need(1) c, d = need(1, 2, 'given')"));
  EXPECT_EQ("default given", eval("b .. ' ' .. d"));
  // eval shows a failing expression as "error" and the result code; the message itself goes to
  // reports().
  EXPECT_EQ("error 1", eval("need('x')"));
  EXPECT_EQ(std::vector<std::string>{"test:1: bad argument #1 to 'need' (number expected, got string)"},
            reports());
}

// --- Loading -------------------------------------------------------------------

TEST_F(ScriptTest, ChunksLeaveTheirResultsOnTheStack) {
  // A trailing nil is a result like the others and counts, so the stack holds three values.
  EXPECT_EQ(0, lua_dostring(L, "return 1, 'two', nil"));
  EXPECT_EQ(3, lua_gettop(L));
  EXPECT_STREQ("two", lua_tostring(L, 2));
  lua_settop(L, 0);
  // The length 5 passed below covers just "a = 1"; the zero byte and the text after it are never
  // read as script.
  const char chunk[] = "a = 1\0 ignored";
  EXPECT_EQ(0, lua_dobuffer(L, chunk, 5, "buffer"));
  EXPECT_EQ("1", eval("a"));
}

TEST_F(ScriptTest, PrecompiledChunksAreRefused) {
  // Begins with the signature of a compiled Lua chunk, an escape byte and "Lua", which is not
  // valid script text.
  const char chunk[] = "\x1bLua\x51\x00 anything";
  // sizeof less 1 leaves out the literal's closing zero but keeps the zero byte inside it.
  EXPECT_EQ(LUA_ERRSYNTAX, lua_dobuffer(L, chunk, sizeof chunk - 1, "bytes"));
  EXPECT_EQ(std::vector<std::string>{"bytes: precompiled chunks cannot be run"}, reports());
  EXPECT_EQ(0, lua_gettop(L));
  // Pushed by length, since a push that stops at a zero byte would cut the chunk short.
  lua_pushlstring(L, chunk, sizeof chunk - 1);
  lua_setglobal(L, "code");
  // In a script the refusal is raised as an error. Plain bad syntax behaves differently: dostring
  // then returns nil and "syntax error", as BaseFunctions checks.
  EXPECT_EQ("error 1", eval("dostring(code)"));
}

// --- The Lua 4.0 library -----------------------------------------------------------

TEST_F(ScriptTest, OnlyTheLua4LibraryIsReachable) {
  // Names from Lua 5.1 that a Lua 4.0 script must be free to see as unset globals; each one has to
  // evaluate to nil, not raise an error.
  const char* absent[] = {"io", "os", "debug", "package", "coroutine", "string", "math", "table",
                          "require", "loadstring", "pcall", "setmetatable", "getmetatable", "pairs",
                          "ipairs", "unpack", "_G", "dofile", "loadfile", "module", "getfenv"};
  for (const char* name : absent) EXPECT_EQ("nil", eval(name)) << name;
  const char* present[] = {
      "call",     "dostring", "foreach",   "foreachi",     "getn",         "tinsert",        "tremove",
      "sort",     "rawget",   "rawset",    "next",         "tag",          "settag",         "newtag",
      "settagmethod", "gettagmethod", "copytagmethods", "globals", "tonumber", "tostring", "type",
      "assert",   "error",    "print",     "collectgarbage", "gcinfo",     "_ALERT",         "strlen",
      "strsub",   "strlower", "strupper",  "strchar",      "strrep",       "strbyte",        "format",
      "strfind",  "gsub",     "sin",       "cos",          "tan",          "asin",           "acos",
      "atan",     "atan2",    "abs",       "ceil",         "floor",        "mod",            "frexp",
      "ldexp",    "sqrt",     "min",       "max",          "log",          "log10",          "exp",
      "deg",      "rad",      "random",    "randomseed", "getglobal",    "setglobal",      "rawgettable",
      "rawsettable", "ascii"};
  // Asks for the type, because the text of a function itself holds an address that changes between
  // runs.
  for (const char* name : present) EXPECT_EQ("function", eval(std::string("type(") + name + ")")) << name;
  EXPECT_EQ("Lua 4.0.1", eval("_VERSION"));
  ASSERT_EQ(0, run("s = ''"));
  // Lua 5.1 would find len through the metatable shared by strings; here the method call has to
  // fail.
  EXPECT_EQ("error 1", eval("s:len()"));  // strings have no methods
}

// Angles go in and come out in degrees. The rows written with == are stricter than the others:
// sin(30) worked out through radians can land just below 0.5, which eight digits of text would
// hide but the comparison would not.
TEST_F(ScriptTest, MathWorksInDegrees) {
  struct Case {
    const char* expression;
    const char* text;
  } cases[] = {
      {"sin(90) == 1", "1"},   {"cos(180)", "-1"},      {"sin(30) == 0.5", "1"},  {"tan(45)", "1"},
      {"asin(1)", "90"},       {"acos(0)", "90"},       {"atan(1)", "45"},        {"atan2(1, 0)", "90"},
      {"deg(PI)", "180"},      {"rad(180) == PI", "1"}, {"abs(-2)", "2"},         {"ceil(1.2)", "2"},
      {"floor(-1.2)", "-2"},   {"mod(7, 3)", "1"},      {"sqrt(16)", "4"},        {"min(3, 1, 2)", "1"},
      {"max(3, 1, 2)", "3"},   {"2 ^ 10", "1024"},      {"log10(1000)", "3"},     {"exp(0)", "1"},
      {"ldexp(1, 4)", "16"},   {"PI", "3.1415927"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, eval(c.expression)) << c.expression;
  // frexp returns two values and eval shows one, so both go into globals first; 8 is 0.5 * 2^4.
  ASSERT_EQ(0, run("m, e = frexp(8)"));
  EXPECT_EQ("0.5 4", eval("m .. ' ' .. e"));
  // The checks that follow test ranges and not particular numbers, so they hold for whatever
  // sequence the seed starts. random(3) includes both 1 and 3, while random() stays below 1.
  ASSERT_EQ(0, run("randomseed(5) a = random(3) b = random(10, 12) c = random()"));
  EXPECT_EQ("1", eval("a >= 1 and a <= 3 and a == floor(a)"));
  EXPECT_EQ("1", eval("b >= 10 and b <= 12"));
  EXPECT_EQ("1", eval("c >= 0 and c < 1"));
  // From 1 to 0 is an empty range, which is an error.
  EXPECT_EQ("error 1", eval("random(0)"));
}

// Negative positions count from the end: -3 to -2 of 'hello' is "ll". Positions outside the string
// are clipped, and a start after the end gives an empty string. A fourth argument to strfind turns
// patterns off, so '.' finds the real dot at 2. Swapping the two captures in 'hello' changes
// nothing, as both are l.
TEST_F(ScriptTest, StringFunctions) {
  struct Case {
    const char* expression;
    const char* text;
  } cases[] = {
      {"strlen('hello')", "5"},
      {"strsub('hello', 2)", "ello"},
      {"strsub('hello', -3, -2)", "ll"},
      {"strsub('hello', 0, 100)", "hello"},
      {"strsub('hello', 4, 2)", ""},
      {"strlower('MiXeD')", "mixed"},
      {"strupper('MiXeD')", "MIXED"},
      {"strchar(72, 105)", "Hi"},
      {"strrep('ab', 3)", "ababab"},
      {"strrep('ab', 0)", ""},
      {"strbyte('A')", "65"},
      {"strbyte('ABC', -1)", "67"},
      {"format('%d|%5.2f|%x|%s|%q', 3.9, 2.5, 255, 'x', 'a\"b\\n')", "3| 2.50|ff|x|\"a\\\"b\\\n\""},
      {"format('%c%c', 79, 75)", "OK"},
      {"format('%%')", "%"},
      {"strfind('hello world', 'o w')", "5"},
      {"strfind('hello', 'l+')", "3"},
      {"strfind('a.b', '.', 1, 1)", "2"},
      {"strfind('abc', 'x')", "nil"},
      {"gsub('hello', 'l', 'L')", "heLLo"},
      {"gsub('abc', '%w', function(c) return c .. c end)", "aabbcc"},
      {"gsub('hello', '(l)(l)', '%2%1')", "hello"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, eval(c.expression)) << c.expression;
  // The fourth argument limits the replacements to two, so the last 'a' stays and the count is 2.
  ASSERT_EQ(0, run("s, n = gsub('aaa', 'a', 'b', 2)"));
  EXPECT_EQ("bba 2", eval("s .. ' ' .. n"));
  // Unlike strsub, strbyte does not clip: a position past the end is an error.
  EXPECT_EQ("error 1", eval("strbyte('abc', 4)"));
  EXPECT_EQ("error 1", eval("strchar(256)"));
  EXPECT_EQ("error 1", eval("format('%y', 1)"));
  // A width of three digits is refused.
  EXPECT_EQ("error 1", eval("format('%123d', 1)"));
  EXPECT_EQ("error 1", eval("gsub('a', 'a', {})"));
  // A string argument without a precision must come back whole, however long it is.
  std::string longText(150, 'z');
  EXPECT_EQ(longText, eval("format('%s', strrep('z', 150))"));
}

// The field n, when present, is the size: {1, 2, 3; n = 2} has size 2. Without it the size is the
// largest numeric key, so keys 1, 2.5 and 5 give 5. tinsert and tremove write the new size back to
// n: with n = 5, an insert fills slot 6 and sets n to 6. foreachi stops at the first call that
// returns a value and returns it.
TEST_F(ScriptTest, TableFunctionsKeepTheFieldN) {
  struct Case {
    const char* code;
    const char* expression;
    const char* text;
  } cases[] = {
      {"t = {1, 2, 3}", "getn(t)", "3"},
      {"t = {1, 2, 3; n = 2}", "getn(t)", "2"},
      {"t = {[1] = 'a', [5] = 'b', [2.5] = 'c', x = 1}", "getn(t)", "5"},
      {"t = {}", "getn(t)", "0"},
      {"t = {n = 5} tinsert(t, 'a')", "t.n .. t[6]", "6a"},
      {"t = {'a', 'c'} tinsert(t, 2, 'b')", "t[1] .. t[2] .. t[3] .. t.n", "abc3"},
      {"t = {'a', 'b', 'c'} r = tremove(t)", "r .. t.n .. getn(t)", "c22"},
      {"t = {'a', 'b', 'c'} r = tremove(t, 1)", "r .. t[1] .. t[2] .. t.n", "abc2"},
      {"t = {n = 0} r = tremove(t)", "r", "nil"},
      {"t = {5, 2, 8, 1} sort(t)", "t[1] .. t[2] .. t[3] .. t[4]", "1258"},
      {"t = {5, 2, 8, 1} sort(t, function(a, b) return a > b end)", "t[1] .. t[2] .. t[3] .. t[4]", "8521"},
      {"t = {'b', 'a', 'c'; n = 2} sort(t)", "t[1] .. t[2] .. t[3]", "abc"},
      {"s = '' foreachi({'x', 'y'}, function(i, v) s = s .. i .. v end)", "s", "1x2y"},
      {"r = foreachi({'x', 'y'}, function(i, v) if v == 'y' then return i end end)", "r", "2"},
      {"n = 0 foreach({a = 1, b = 2; 3}, function(k, v) n = n + v end)", "n", "6"},
      {"k, v = next({10})", "k .. v", "110"},
      {"t = {} r = rawset(t, 'a', 1)", "r == t and rawget(t, 'a')", "1"},
  };
  for (const Case& c : cases) {
    // The code and the expression run as separate chunks, so they share values through globals.
    ASSERT_EQ(0, run(c.code)) << c.code;
    EXPECT_EQ(c.text, eval(c.expression)) << c.code;
  }
  // Sorting many values with an order function answers a sorted table.
  ASSERT_EQ(0, run("t = {} for i = 1, 200 do t[i] = mod(i * 37, 101) end sort(t) "
                   "ok = 1 for i = 2, 200 do if t[i - 1] > t[i] then ok = nil end end"));
  // `ok` was set to nil if some neighbours were out of order. The 200 values are remainders of
  // 101, so the list has repeats and equal values are sorted too.
  EXPECT_EQ("1", eval("ok"));
  // An order function that claims every pair is in order contradicts itself; sort must notice this
  // and raise an error instead of running past the table.
  EXPECT_EQ("error 1", eval("sort({3, 1, 2}, function(a, b) return 1 end)"));
}

// A digit that the base lacks makes the whole text no number, so '8' in base 8 is nil. dostring
// returns a userdata when the chunk gives no results, which lets a script tell success from the
// nil of a failure.
TEST_F(ScriptTest, BaseFunctions) {
  struct Case {
    const char* expression;
    const char* text;
  } cases[] = {
      {"type(nil)", "nil"},
      {"type(1)", "number"},
      {"type('')", "string"},
      {"type({})", "table"},
      {"type(print)", "function"},
      {"tonumber(' 10 ')", "10"},
      {"tonumber('z')", "nil"},
      {"tonumber('ff', 16)", "255"},
      {"tonumber('777', 8)", "511"},
      {"tonumber('8', 8)", "nil"},
      {"tostring(nil)", "nil"},
      {"strsub(tostring({}), 1, 7)", "table: "},
      {"strsub(tostring(print), 1, 10)", "function: "},
      {"dostring('return 1 + 1')", "2"},
      {"type(dostring('x = 1'))", "userdata"},
      {"call(strrep, {'a', 3})", "aaa"},
      {"globals().tostring == tostring", "1"},
      {"gcinfo() > 0", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, eval(c.expression)) << c.expression;
  // The second result of the failed dostring is the fixed text "syntax error"; the full message is
  // not part of the results.
  ASSERT_EQ(0, run("a, b = dostring('x = = 1')"));
  EXPECT_EQ("nil syntax error", eval("tostring(a) .. ' ' .. b"));
  ASSERT_EQ(0, run("collectgarbage()"));
}

// The assignment to `old` happens after the switch, so `old` becomes a global of the new table.
// The former table has no x, but both share the same tostring function.
TEST_F(ScriptTest, GlobalsCanBeReplaced) {
  ASSERT_EQ(0, run("old = globals({tostring = tostring, x = 'new'})"));
  EXPECT_EQ("new", eval("x"));
  EXPECT_EQ("nil", eval("old.x"));
  EXPECT_EQ("1", eval("old.tostring == tostring"));
  // Native code must see the new table as well, not the one that was current when the state was
  // set up.
  lua_getglobals(L);
  lua_pushstring(L, "x");
  // The key on top is replaced by its value; the table lies just below it, at -2.
  lua_rawget(L, -2);
  EXPECT_STREQ("new", lua_tostring(L, -1));
}

TEST_F(ScriptTest, GarbageThresholdCollectsWhenReached) {
  // Setting t to nil leaves some 2000 small tables unreachable, so that a collection has plenty to
  // free.
  ASSERT_EQ(0, run("t = {} for i = 1, 2000 do t[i] = {i} end t = nil"));
  int before = lua_getgccount(L);
  // A threshold of 0 is already exceeded, so the collection runs within this call and not at some
  // later allocation.
  lua_setgcthreshold(L, 0);
  EXPECT_LT(lua_getgccount(L), before);
  // After a collection the threshold moves to twice the memory still in use. The two reads agree
  // because nothing allocates between them.
  EXPECT_EQ(2 * lua_getgccount(L), lua_getgcthreshold(L));
}

// A native function can find its own name at level 0 and the calling chunk's source and line at
// level 1. The source keeps the leading "=" of the chunk name, which error messages leave out.
TEST_F(ScriptTest, DebugInterfaceNamesTheCaller) {
  lua_register(L, "whoami", [](lua_State* L) -> int {
    lua_Debug ar;
    // lua_getstack must fill ar for a level before lua_getinfo can read that level's details.
    if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "nSl", &ar)) return 0;
    lua_pushstring(L, ar.name ? ar.name : "?");
    lua_pushstring(L, ar.what);
    // Uses ar again, so the name and the kind were pushed as strings before this line overwrites
    // them.
    if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "Sl", &ar)) return 2;
    lua_pushstring(L, ar.source);
    lua_pushnumber(L, static_cast<lua_Number>(ar.currentline));
    return 4;
  });
  ASSERT_EQ(0, run("\na, b, c, d = whoami()"));
  EXPECT_EQ("whoami C =test 2", eval("a .. ' ' .. b .. ' ' .. c .. ' ' .. d"));
  lua_Debug ar;
  // Called from outside a script there is not even a level 0.
  EXPECT_EQ(0, lua_getstack(L, 0, &ar));  // nothing runs
}

}  // namespace

}  // namespace EMBER_TEST_FILE
