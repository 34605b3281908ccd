// Places where Lua 4.0 differs from Lua 5.1 in meaning, run through
// lua_dostring on the script language: long strings, `return;`, numbers
// made from text, gsub's replacement function, patterns, the base library's
// names, and `^` through the pow tag method.
#include "script/lua4_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using luatest::reports;
using luatest::ScriptTest;

// Rows run in order on one Lua state, so what an earlier row's code sets stays in place for the
// later ones. The last power row, for example, sets a method on the tag T that the row before it
// made.
struct DialectCase {
  const char* code;        // run first with lua_dostring
  const char* expression;  // then evaluated
  // Compared with the text eval gives, so a nil value is written here as "nil" and a number in its
  // "%.8g" form.
  const char* expected;
};

class DialectTest : public ScriptTest {
 protected:
  // ASSERT_EQ inside a helper returns from the helper alone: a row whose code fails skips the
  // remaining rows, but the calling test goes on after check.
  void check(const DialectCase* cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
      const DialectCase& c = cases[i];
      // Names the row's code in each failure below, since the table gives all rows the same source
      // line.
      SCOPED_TRACE(c.code);
      ASSERT_EQ(0, lua_dostring(L, c.code)) << (reports().empty() ? "" : reports()[0]);
      // lua_dostring leaves a chunk's results on the stack; they are dropped so that the
      // expression starts from an empty one.
      lua_settop(L, 0);
      EXPECT_EQ(c.expected, eval(c.expression));
    }
  }
};

// The line end right after the opening brackets counts as a character: "[[\nab]]" has length 3,
// and its first byte is 10, which joined with "ab" gives "10ab".
TEST_F(DialectTest, LongStringsKeepTheLineEndAfterTheirBrackets) {
  const DialectCase cases[] = {
      {"local s = [[\nab]] n = strlen(s)", "n", "3"},
      {"s = [[\nab]]", "strbyte(s, 1) .. strsub(s, 2)", "10ab"},
      {"s = [[\n\nx]]", "strlen(s)", "3"},
      {"s = [[ab\n]]", "strlen(s)", "3"},
      {"s = [[\n]]", "strlen(s)", "1"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
  // Lines after the string still count from the script's own lines.
  EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, "s = [[\nx]]\nlocal y = nil + 1"));
  EXPECT_NE(std::string::npos, reports().back().find(":3:")) << reports().back();
}

TEST_F(DialectTest, ReturnWithoutValuesTakesASemicolon) {
  // Capture has to start before the chunk runs, because print writes to standard output.
  testing::internal::CaptureStdout();
  ASSERT_EQ(0, lua_dostring(L, "function f() return; end print(\"ok\")"));
  EXPECT_EQ("ok\n", testing::internal::GetCapturedStdout());
  const DialectCase cases[] = {
      {"function f() if 1 then return; end return 2 end r = f()", "r", "nil"},
      {"function g() return 1; end r = g()", "r", "1"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
  // The semicolon does not lift the rule that return ends its block; a statement after it is still
  // a syntax error.
  EXPECT_EQ(LUA_ERRSYNTAX, lua_dostring(L, "function f() return; x = 1 end"));
}

// Text must be rounded to a 32-bit float just as constants are, or '0.1' and 0.1 would differ and
// t[tonumber('0.1')] would miss its key. 16777217 is 2^24 + 1, which no float holds, so it reads
// as 16777216; 1e39 is past the float range and becomes infinity. In the last row + binds tighter
// than the concatenation, so '1' is joined to 5.
TEST_F(DialectTest, NumbersFromTextAreTheFloatsOfTheirConstants) {
  const DialectCase cases[] = {
      {"", "tonumber('0.1') == 0.1", "1"},
      {"", "'0.1' + 0 == 0.1", "1"},
      {"", "0 + '0.1' == 0.1", "1"},
      {"", "-'0.1' == -0.1", "1"},
      {"", "'2' * '0.1' == 0.2", "1"},
      {"t = {} t[0.1] = 'found'", "t[tonumber('0.1')]", "found"},
      {"", "tonumber(format('%.1f', 0.1)) == 0.1", "1"},
      {"", "tonumber(' 16777217 ')", "16777216"},
      {"", "tonumber('ff', 16) .. ' ' .. tonumber('10', 2)", "255 2"},
      {"", "tonumber('1e39')", "inf"},
      {"", "tostring(tonumber('0.1x'))", "nil"},
      // A string that does not read as a number stays a string.
      {"", "call(function() return 'x' + 1 end, {}, 'x', function() end)", "nil"},
      {"", "'1' .. 2 + 3", "15"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
}

// A nil or table result removes the match but still counts: 'a b c' becomes "aa", two spaces and
// "cc" with a count of 3. The comparison 2 < 3 yields 1, so 'b' is replaced by "1" while 'a' and
// 'c', whose calls return nothing, vanish.
TEST_F(DialectTest, GsubReplacesByTheFunctionsTextOrWithNothing) {
  const DialectCase cases[] = {
      {"r, n = gsub('a b c', '(%w)', function (c) if c == 'b' then return nil end return c .. c end)",
       "r .. '|' .. n", "aa  cc|3"},
      {"r = gsub('ab', 'b', function() return {} end)", "r", "a"},
      {"r = gsub('ab', 'b', function() return 1 / 3 end)", "r", "a0.33333333"},
      {"r = gsub('abc', '%w', function(c) if c == 'b' then return 2 < 3 end end)", "r", "1"},
      {"r = gsub('ab', '(a)(b)', '%2%1')", "r", "ba"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
  EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, "gsub('ab', 'b', function() error('inner') end)"));
  // The error leaves gsub with its text unchanged, with no position or prefix added.
  EXPECT_EQ("inner", reports().back());
}

// An empty `()` captures an empty string rather than a position, and `%f` is a plain letter f. In
// 'of fox' the f at 2 is followed by a space, so '%f%a+' matches from 4 to 6.
TEST_F(DialectTest, PatternsAreLua4s) {
  const DialectCase cases[] = {
      {"a, b, c, d = strfind('abc123', '()%d+()')", "a .. ',' .. b .. ',[' .. c .. '][' .. d .. ']'", "4,6,[][]"},
      {"a, b = strfind('of fox', '%f%a+')", "a .. ',' .. b", "4,6"},
      {"r, n = gsub('f1f', '%f', 'x')", "r .. n", "x1x2"},
      {"a = strfind('xf', '[%f]')", "a", "2"},
      {"a, b = strfind('a()b', '()', 1, 1)", "a .. ',' .. b", "2,3"},
      {"r = gsub('ab', '()', '<%1>')", "r", "<>a<>b<>"},
      {"a, b = strfind('x]y', '[]]')", "a .. ',' .. b", "2,2"},
      {"a, b = strfind('(x)', '%(x%)')", "a .. ',' .. b", "1,3"},
      {"a, b, c = strfind('key = val', '(%w+) =')", "a .. b .. c", "15key"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
  // Malformed patterns raise an error instead of counting as no match.
  EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, "strfind('a', '[a')"));
  EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, "strfind('a', 'a%')"));
}

// The methods set on nil's tag stay for the rows after them. `log` gets a string before the
// setglobal method is installed, so the assignment inside the method is to a variable that is not
// nil. The method stands in for the store, which is why 'fresh' itself stays nil.
TEST_F(DialectTest, BaseLibraryNamesOfLua4) {
  const DialectCase cases[] = {
      {"", "getglobal('strlen') == strlen", "1"},
      {"setglobal('g', 5)", "g", "5"},
      {"t = {a = 1} rawsettable(t, 'b', 2)", "rawgettable(t, 'a') + t.b", "3"},
      {"", "ascii('A') .. ascii('AB', 2)", "6566"},
      // They go through the getglobal and setglobal methods.
      {"settagmethod(tag(nil), 'getglobal', function(n) return 'method ' .. n end)", "getglobal('nope')",
       "method nope"},
      {"log = '' settagmethod(tag(nil), 'setglobal', function(n, old, new) log = n .. new end) "
       "setglobal('fresh', 7)",
       "log .. tostring(rawget(globals(), 'fresh'))", "fresh7nil"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
  EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, "setglobal('x')"));
  EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, "getglobal()"));
}

// `^` groups to the right and binds tighter than minus: 2 ^ 3 ^ 2 is 2 ^ 9 = 512 and -2 ^ 2 is -4.
// The method receives the event name as its third argument, and %old keeps the earlier method, so
// the chained result is 8 + 1 = 9.
TEST_F(DialectTest, PowerGoesThroughThePowTagMethod) {
  const DialectCase cases[] = {
      {"", "2 ^ 3 .. ' ' .. 2 ^ 3 ^ 2 .. ' ' .. -2 ^ 2 .. ' ' .. '2' ^ 2", "8 512 -4 4"},
      {"", "type(gettagmethod(tag(1), 'pow'))", "function"},
      // A script that chains the math library's method.
      {"old = gettagmethod(tag(1), 'pow') "
       "settagmethod(tag(1), 'pow', function(a, b, e) return %old(a, b, e) + 1 end)",
       "2 ^ 3", "9"},
      {"settagmethod(tag(1), 'pow', function(a, b, e) return e end)", "2 ^ 3", "pow"},
      {"T = copytagmethods(newtag(), tag(1))", "gettagmethod(T, 'pow') == gettagmethod(tag(1), 'pow')", "1"},
      {"settagmethod(T, 'pow', function(a, b) return 'table' end) t = settag({}, T)", "t ^ 2", "table"},
  };
  check(cases, sizeof cases / sizeof cases[0]);
  // With the method removed, `^` on two numbers has nothing to fall back on and is a run-time
  // error.
  ASSERT_EQ(0, lua_dostring(L, "settagmethod(tag(1), 'pow', nil)"));
  EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, "x = 2 ^ 3"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
