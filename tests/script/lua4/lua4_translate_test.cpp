// The Lua 4.0 translator on a plain Lua 5.1 state with the default helpers:
// Lua 4.0 texts and the results Lua 4.0 gave, syntax errors with their
// lines, lines kept for run-time errors, numbers as 32-bit floats, and the
// helpers' contracts.
#include <lua.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "script/lua4/lua4_load.h"
#include "script/lua4/lua4_translate.h"

namespace EMBER_TEST_FILE {

namespace {

// Shows a result: booleans stay visible, so one leaking out of a
// translation shows up; numbers with 14 digits.
std::string show(lua_State* L, int i) {
  switch (lua_type(L, i)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, i) ? "true" : "false";
    case LUA_TNUMBER: {
      char buf[32];
      // Fourteen digits are enough to tell a float from a double: 0.1f doubled shows as
      // 0.20000000298023 and not as 0.2.
      std::snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, i));
      return buf;
    }
    // Read as a C string, so a result with a zero byte in it would show only up to that byte.
    case LUA_TSTRING: return lua_tostring(L, i);
    default: return luaL_typename(L, i);
  }
}

// Each test gets a fresh plain Lua 5.1 state with its standard libraries, so a script here calls
// string.len or setmetatable directly. run loads and executes a text and shows its results, while
// translate gives the produced Lua 5.1 text, which tests compare or print next to a failure.
class Lua4TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override { lua_close(L); }

  // Loads and runs Lua 4.0 text; its results joined by ",", or "error: "
  // and the message.
  std::string run(const std::string& text, const char* chunkname = "=t") {
    // Results are counted from this height, and the stack is cut back to it at the end, so calls
    // to run leave nothing behind.
    int top = lua_gettop(L);
    int status = LUA4_loadBuffer(L, text.data(), text.size(), chunkname);
    // Runs only if loading succeeded; the loaded function is on top with no arguments, and all its
    // results are kept.
    if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    std::string out;
    // Loading and running both leave their message on top, so one branch serves syntax and
    // run-time errors.
    if (status) {
      out = std::string("error: ") + show(L, -1);
    } else {
      for (int i = top + 1; i <= lua_gettop(L); ++i) out += (i > top + 1 ? "," : "") + show(L, i);
    }
    lua_settop(L, top);
    return out;
  }

  // The translation of a text, or its error message.
  static std::string translate(const std::string& text, const char* chunkname = "=t", int* result = nullptr) {
    // Cleared first, so that text is null if the translator does not set it.
    Lua4Text out{};
    int r = LUA4_translate(text.data(), text.size(), chunkname, &out);
    if (result) *result = r;
    // On failure the same field holds the error message. The text is copied by length and must be
    // copied before it is freed below; a null text gives an empty string.
    std::string s = out.text ? std::string(out.text, out.length) : std::string();
    LUA4_freeText(&out);
    return s;
  }

  lua_State* L = nullptr;
};

// `what` labels the row in a failure, and `results` is what run must return: the shown values
// joined by commas, without spaces.
struct Case {
  const char* what;
  const char* text;
  const char* results;
};

// Rows lean on places where plain Lua 5.1 would answer otherwise. `1 or 2 and nil` is nil because
// it groups as (1 or 2) and nil. An until condition sees the outer local r, so that loop ends
// after one pass. A call whose parentheses start on the next line is accepted.
TEST_F(Lua4TranslateTest, ChunksRunWithLua4Meaning) {
  // Some results worked out: the two-level upvalues give b = 2, c = 2 + 10 = 12, and 12 + 100 =
  // 112; the method with an upvalue gives 2 * 5 + 3 = 13, as k was 3 when the method was made; the
  // numeric for adds 1, 4, 7 and 10 to get 22.
  const Case cases[] = {
      // Comparisons and `not` give 1 or nil where their value is used.
      {"comparison values", "return 1 < 2, 2 < 1, 1 == 1, 1 ~= 1, 2 >= 2, 1 > 2", "1,nil,1,nil,1,nil"},
      {"not", "return not nil, not 1, not not 5", "1,nil,1"},
      {"comparison in arithmetic", "return (1 < 2) + 1", "2"},
      {"comparison of a comparison", "return 1 < 2 == 1, 2 < 1 == nil", "1,1"},
      {"concatenation before comparison", "if 'a' .. 1 == 'a1' then return 'yes' end", "yes"},
      {"comparisons in a table", "local t = {1 < 2; x = 3 > 4} return t[1], t.x", "1,nil"},
      {"comparison as an argument", "return tostring(1 == 1)", "1"},
      {"test positions keep working",
       "local r = 0 if 1 < 2 then r = r + 1 end while r < 3 do r = r + 1 end "
       "repeat r = r + 1 until not (r < 10) return r",
       "10"},
      // and/or share one level, grouped to the left.
      {"or then and", "return 1 or 2 and nil", "nil"},
      {"and then or", "return nil and 1 or 2", "2"},
      {"and/or values", "return 1 < 2 and 5, 1 > 2 and 5, 1 > 2 or 7, nil or 1 < 2", "5,nil,7,1"},
      {"parenthesised test compared", "if (1 > 2 and 1) == nil then return 'yes' end return 'no'", "yes"},
      {"parenthesised test", "if (1 > 2) then return 'yes' end return 'no'", "no"},
      {"not of a parenthesised test", "if not (1 > 2) then return 'yes' end return 'no'", "yes"},
      // %name upvalues are the values at closure creation.
      {"local upvalue", "local a = 1 local f = function() return %a end a = 2 return f(), a", "1,2"},
      {"global upvalue", "g = 5 local f = function() return %g end g = 6 return f()", "5"},
      {"upvalue table contents", "local t = {v = 1} local f = function() %t.v = %t.v + 1 end f() f() return t.v", "3"},
      {"upvalues two levels",
       "function outer(a) local b = a * 2 return function(x) local c = %b + x "
       "return function(y) return %c + y end end end return outer(1)(10)(100)",
       "112"},
      {"method with upvalue",
       "local k = 3 t = {v = 2} function t:m(a) return self.v * a + %k end k = 100 return t:m(5)", "13"},
      {"upvalue named true", "local true = 4 local f = function() return %true end return f()", "4"},
      // for k, v in t walks the table raw; for i = a, b, c as in Lua 4.0.
      {"for in", "local t = {10, 20; x = 5} local s = 0 for k, v in t do s = s + v end return s", "35"},
      {"for in keys",
       "local t = {a = 1} local keys = '' for k, v in t do keys = keys .. k .. v end return keys", "a1"},
      {"for in raw",
       "local t = setmetatable({}, {__index = function() return 9 end}) t.a = 1 "
       "local n = 0 for k, v in t do n = n + v end return n",
       "1"},
      {"numeric for", "local s = 0 for i = 1, 10, 3 do s = s + i end return s", "22"},
      {"numeric for down", "local s = '' for i = 3, 1, -1 do s = s .. i end return s", "321"},
      {"break", "local i = 0 while 1 do i = i + 1 if i == 3 then break end end return i", "3"},
      // true, false and in are plain names.
      {"true and false as globals", "true = 1 false = 2 return true, false", "1,2"},
      {"in as a local", "local in = 3 return in", "3"},
      {"fields named true", "t = {true = 4; 5} t.in = 6 return t.true, t['true'], t['in'], t[1]", "4,4,6,5"},
      {"method named in", "t = {v = 1} function t:in(x) return self.v + x end return t:in(1), t:in(2)", "2,3"},
      {"method named true with other arguments",
       "t = {} function t:true(x) return type(x) end return t:true'a', t:true{}, t:true()", "string,table,nil"},
      {"prefix names keep apart", "_L4_concat = 5 _L4_true = 1 true = 2 return 'a' .. _L4_concat, _L4_true, true",
       "a5,1,2"},
      // Strings.
      {"nested long string", "return [[a[[b]]c]]", "a[[b]]c"},
      {"long string keeps its first line end", "return [[\nx\ny]], string.len([[\nab]])", "\nx\ny,3"},
      {"escapes", "return '\\65\\066\\0677', 'a\\\nb', \"q\\\"\\'\\\\\", '\\z'", "ABC7,a\nb,q\"'\\,z"},
      {"bytes", "return string.byte('\\200\\0\\255', 1, 3)", "200,0,255"},
      // Concatenation: numbers as "%.8g".
      {"concat numbers", "return 1 .. '', 0.1 .. '', 1 / 3 .. '', 'x' .. 2 .. 3, 100000000 .. ''",
       "1,0.1,0.33333333,x23,1e+08"},
      {"concat strings", "local a = 'a' return a .. 'b' .. a", "aba"},
      {"concat metamethod",
       "local t = setmetatable({}, {__concat = function(a, b) return 'M' end}) return 'x' .. t, t .. 1", "M,M"},
      {"concat groups right", "return 1 .. 2 + 3 .. 4", "154"},
      // Calls, results and other grammar.
      {"call on the next line", "f = function(x) return x * 2 end\nr = f\n(21)\nreturn r", "42"},
      {"parenthesised call keeps results", "function f() return 1, 2 end return (f())", "1,2"},
      {"list item gives one value", "function f() return 1, 2 end local t = {f()} return t[1], t[2]", "1,nil"},
      {"constructor parts", "local t = {1, 2; a = 3} local u = {b = 1; 5} return t[2], t.a, u.b, u[1]", "2,3,1,5"},
      {"empty constructor parts", "local t = {;} local u = {; x = 1} local v = {1,;} return u.x, v[1]", "1,1"},
      {"vararg arg table", "function f(...) return arg.n, arg[2] end return f(5, 6, 7)", "3,6"},
      {"method definition", "t = {v = 4} function t:get() return self.v end return t:get()", "4"},
      {"dotted definition", "t = {} function t.add(a, b) return a + b end return t.add(2, 3)", "5"},
      {"string and table arguments", "function f(x) return type(x) end return f'x', f{}, f[[y]]",
       "string,table,string"},
      {"multiple assignment", "local a, b = 1 a, b = b, a return a, b", "nil,1"},
      {"numbers are floats", "return 0.1 == 0.10000000149011612, 16777217, 1e39", "1,16777216,inf"},
      {"repeat condition sees outer locals",
       "local r = 'outer' local n = 0 repeat local r = nil n = n + 1 until r return n", "1"},
      {"first line with #", "#!/bin/lua4\nreturn 1", "1"},
      {"semicolons", "local a = 1; local b = 2; return a + b;", "3"},
      {"return without values before a semicolon", "function f() return; end return f(), 1", "nil,1"},
  };
  // A failure also prints the translation, so one can see whether the text or the helpers went
  // wrong.
  for (const Case& c : cases) EXPECT_EQ(c.results, run(c.text)) << c.what << "\n" << translate(c.text);
}

// Script constants equal native 32-bit floats.
TEST_F(Lua4TranslateTest, NumbersMatchNativeFloats) {
  // The plain state stores doubles, so the float is widened by hand, as a native value would be.
  lua_pushnumber(L, static_cast<double>(0.1f));
  lua_setglobal(L, "native");
  EXPECT_EQ("1", run("return 0.1 == native"));
  EXPECT_EQ("1", run("return 1.1 * 1 == 1.1"));
  // A constant is written with seventeen digits, enough for Lua 5.1 to read back exactly the
  // widened float.
  EXPECT_NE(std::string::npos, translate("x = 0.1").find("0.10000000149011612"));
  // 3e38 still fits in a float but 1e39 does not; it is written as 1e9999, which Lua 5.1 reads as
  // infinity.
  EXPECT_NE(std::string::npos, translate("x = 3e38 + 1e39").find("1e9999"));
  // String constants that arithmetic reads as numbers are those numbers.
  struct {
    // Only a string used by arithmetic changes. '0.1' .. 1 keeps its text and gives 0.11, and
    // '0.1' == 0.1 stays nil since a string never equals a number. The signed '-0.1' keeps its
    // double value, so it differs from the float constant -0.1.
    const char* text;
    const char* results;
  } strings[] = {
      {"return '0.1' + 0 == 0.1, 0 - ' 0.1 ' == -0.1, -'0.1' == -0.1, '0.1' * 2", "1,1,1,0.20000000298023"},
      {"return '0.1' .. 1, '0.1' == 0.1, type('1' .. 2 + 3)", "0.11,nil,string"},
      {"return '-0.1' + 0 == -0.1, 'x' .. 1", "nil,x1"},
  };
  for (const auto& c : strings) EXPECT_EQ(c.results, run(c.text)) << c.text << "\n" << translate(c.text);
  // The same literal must become a float number next to + but stay a quoted string next to the
  // concatenation in the line below.
  EXPECT_NE(std::string::npos, translate("x = '0.1' + y").find("0.10000000149011612"));
  EXPECT_NE(std::string::npos, translate("x = '0.1' .. y").find("\"0.1\""));
}

// An unclosed construct is reported at the line where the text ends, with the opening line named
// in the message. Upvalues reach exactly one function out: `%d` two levels below the local d is
// refused, even though d is visible further out.
TEST_F(Lua4TranslateTest, SyntaxErrorsNameTheLine) {
  // Both the bare translator and the loader have to give this same message for the text.
  struct ErrorCase {
    const char* text;
    const char* message;
  } cases[] = {
      // Lua 5.1 syntax that Lua 4.0 did not have.
      {"x = 1\ny = #x", "x.lua:2: unexpected symbol near '#'"},
      {"x = 5 % 2", "x.lua:1: '<name>' expected near '2'"},
      {"function f(...)\n  return ...\nend", "x.lua:2: unexpected symbol near '...'"},
      {"\nlocal function f() end", "x.lua:2: '<name>' expected near 'function'"},
      {"x = [=[a]=]", "x.lua:1: unexpected symbol near '['"},
      {"function a.b.c() end", "x.lua:1: '(' expected near '.'"},
      {"x = {1, 2, a = 3}", "x.lua:1: '}' expected near '='"},
      {"x = {1; 2}", "x.lua:1: invalid constructor syntax near '}'"},
      {"x = (f)(1)", "x.lua:1: unexpected symbol near '('"},
      {"x = ('a'):len()", "x.lua:1: unexpected symbol near ':'"},
      {"for k in t do end", "x.lua:1: '=' or ',' expected near 'in'"},
      {"for k, v on t do end", "x.lua:1: 'in' expected near 'on'"},
      {"return; x = 1", "x.lua:1: '<eof>' expected near 'x'"},
      {"if x then return 1 print(2) end", "x.lua:1: 'end' expected near 'print'"},
      {"break", "x.lua:1: no loop to break near 'break'"},
      {"f() = 1", "x.lua:1: unexpected symbol near '='"},
      // Upvalues and outer locals.
      {"local a = 1\nfunction f()\n  return a\nend", "x.lua:3: cannot access a variable in outer scope near 'a'"},
      {"x = 1\ny = %x", "x.lua:2: cannot access upvalue in main near 'x'"},
      {"local a = 1\nx = %a", "x.lua:2: upvalue must be global or local to immediately outer scope near 'a'"},
      {"function f()\n  local b = 1\n  return %b\nend",
       "x.lua:3: upvalue must be global or local to immediately outer scope near 'b'"},
      {"local d = 1\nfunction f()\n  return function() return %d end\nend",
       "x.lua:3: upvalue must be global or local to immediately outer scope near 'd'"},
      {"function f() %a = 1 end", "x.lua:1: syntax error near '='"},
      {"t.x:true()", "x.lua:1: method name needs a plain variable before ':' near 'true'"},
      {"function f(...) return function() return arg end end",
       "x.lua:1: cannot access a variable in outer scope near 'arg'"},
      // Unclosed constructs name the opening line.
      {"while 1 do\n  x = 1\n", "x.lua:3: 'end' expected (to close 'while' at line 1) near '<eof>'"},
      {"f(\n1,\n2", "x.lua:3: ')' expected (to close '(' at line 1) near '<eof>'"},
      {"t = {\n1", "x.lua:2: '}' expected (to close '{' at line 1) near '<eof>'"},
      // Lexical errors.
      {"x = 1\ny = \"abc\nz = 1", "x.lua:2: unfinished string near '\"abc'"},
      {"x = [[abc\n\ny = 1", "x.lua:3: unfinished long string near '<eof>'"},
      {"x = 1..2", "x.lua:1: ambiguous syntax (decimal point x string concatenation) near '1..'"},
      {"x = 3e", "x.lua:1: malformed number near '3e'"},
      {"x = \"\\300\"", "x.lua:1: escape sequence too large near '\"\\300'"},
      {"x = 1\n\x01", "x.lua:2: invalid control char near 'char(1)'"},
      // A parse error before a lexical error is the one reported.
      {"x = = \"abc", "x.lua:1: unexpected symbol near '='"},
  };
  for (const auto& c : cases) {
    int result = 0;
    // The leading "@" marks a file name, so messages start with x.lua and not with a quoted piece
    // of the text.
    std::string message = translate(c.text, "@x.lua", &result);
    EXPECT_EQ(LUA4_TRANSLATE_ERRSYNTAX, result) << c.text;
    EXPECT_EQ(c.message, message) << c.text;
    // The loader gives the same text with Lua's syntax error status.
    int top = lua_gettop(L);
    // strlen is enough here, as none of the rows contains a zero byte.
    EXPECT_EQ(LUA_ERRSYNTAX, LUA4_loadBuffer(L, c.text, std::strlen(c.text), "@x.lua"));
    EXPECT_STREQ(c.message, lua_tostring(L, -1));
    lua_settop(L, top);
  }
}

// Chunk ids are made as Lua 5.1 makes them: compare with its own error for
// the same names.
TEST_F(Lua4TranslateTest, ChunkIdsMatchLua51) {
  // At 100 characters it is longer than the 60 bytes a stock Lua 5.1 gives a chunk id, so these
  // names exercise the shortening.
  const std::string longName(100, 'n');
  const std::string names[] = {"=game",          "@scripts/x.lua", "@" + longName + ".lua",
                               "x = = 1",        "x = = 1\nsecond line", "=" + longName,
                               "x = = 1 " + longName};
  for (const std::string& name : names) {
    // Both parsers word this error alike, so a difference between the messages can come only from
    // the chunk id.
    const char* bad = "x = = 1";
    ASSERT_NE(0, luaL_loadbuffer(L, bad, std::strlen(bad), name.c_str()));
    // Copied before the pop, since the pointer belongs to the value on the stack.
    std::string theirs = lua_tostring(L, -1);
    lua_pop(L, 1);
    std::string ours = translate(bad, name.c_str());
    EXPECT_EQ(theirs, ours) << name;
  }
}

TEST_F(Lua4TranslateTest, RuntimeErrorsPointAtTheScriptsLines) {
  struct LineCase {
    const char* text;
    const char* message;
  } cases[] = {
      {"-- a comment\ns = [[line2\nline3]]\nlocal t = nil\nreturn t.x", "error: t:5: attempt to index local 't' (a nil value)"},
      {"x = 'a\\\nb'\n\nreturn x + {}", "error: t:4: attempt to perform arithmetic on global 'x' (a string value)"},
      {"f = function()\n  return nil .. 1\nend\nreturn f()", "error: t:2: attempt to concatenate a nil value"},
      {"for k, v in nil do end", "error: t:1: 'for' table must be a table"},
      {"local f = function(a)\n  local b = %g\n  return b.x\nend\nreturn f()",
       "error: t:3: attempt to index local 'b' (a nil value)"},
      {"local a = 1\nlocal b = a <\n  nil\nreturn b", "error: t:3: attempt to compare number with nil"},
      {"f = nil\nr = f\n(1)", "error: t:2: attempt to call global 'f' (a nil value)"},
      {"local t = nil\r\n\r\nreturn t.x", "error: t:3: attempt to index local 't' (a nil value)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, run(c.text)) << c.text << "\n" << translate(c.text);
}

// Run-time errors carry the line numbers of the translated text, so they fit the script only if no
// token moves to another line. A definition turns into an assignment, "f =", and the semicolon in
// the constructor into a comma, both in place.
TEST_F(Lua4TranslateTest, OutputKeepsEveryTokenOnItsLine) {
  const char* text =
      "local a = 1\n"
      "function f(x)\n"
      "  return x < %a, [[two\nlines]]\n"
      "end\n"
      "t = {\n"
      "  1; x = 2\n"
      "}\n";
  std::string out = translate(text);
  // Line by line: the translation of line k holds the tokens of line k.
  // The long string is written on the line where it starts.
  const char* expected[] = {"local a = 1", "f =", "return", "", "end", "t = {", "1 , x = 2", "}"};
  size_t start = 0;
  for (const char* want : expected) {
    ASSERT_LE(start, out.size()) << out;
    size_t end = out.find('\n', start);
    // The last line has no line end after it, so it runs to the end of the output.
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    EXPECT_NE(std::string::npos, line.find(want)) << want << "\n" << out;
    // Searching for an empty text always succeeds, so the line that should be empty needs its own
    // check.
    if (!*want) {
      EXPECT_EQ("", line);
    }
    start = end + 1;
  }
  // After the last line, start is one past the end. Another value would mean extra lines or a
  // final line end in the output.
  EXPECT_EQ(out.size() + 1, start) << out;
}

TEST_F(Lua4TranslateTest, HelperContracts) {
  // The for-in helper set for later loads is the one their loops use.
  lua_pushcfunction(L, [](lua_State* L) -> int {
    // The helper gets the loop's table as argument 1 and returns what a generic for needs: the
    // step function, the table to walk and the first key. Here the walk goes to the "backing"
    // field instead of the table itself.
    lua_pushcfunction(L, LUA4_forInNext);
    lua_getfield(L, 1, "backing");
    lua_pushnil(L);
    return 3;
  });
  // Takes the function pushed just before it as the new helper.
  LUA4_setForInHelper(L);
  // The sum is 7 only through the replaced helper; a walk over t itself would try to add a table
  // to 0.
  EXPECT_EQ("7", run("local t = {backing = {a = 7}} local s = 0 for k, v in t do s = s + v end return s"));
  // Concatenation errors name the type; a table with no __concat fails.
  EXPECT_EQ("error: t:1: attempt to concatenate a table value", run("return 'a' .. {}"));
  // The left operand is a number, which concatenation accepts, so the message names the nil.
  EXPECT_EQ("error: t:1: attempt to concatenate a nil value", run("return 1 .. nil"));
  // The default pow helper: numbers and numeric strings are raised, other
  // values use __pow; a set helper takes every `^`.
  EXPECT_EQ("8,-4,512,9", run("return 2 ^ 3, -2 ^ 2, 2 ^ 3 ^ 2, '3' ^ 2"));
  EXPECT_EQ("P", run("return setmetatable({}, {__pow = function(a, b) return 'P' end}) ^ 2"));
  // A table without __pow fails with the message Lua 5.1 uses for arithmetic.
  EXPECT_EQ("error: t:1: attempt to perform arithmetic on a table value", run("return 2 ^ {}"));
  // Ignores both operands, so its fixed text shows that even a power of two numbers goes to the
  // helper.
  lua_pushcfunction(L, [](lua_State* L) -> int {
    lua_pushstring(L, "helper");
    return 1;
  });
  LUA4_setPowHelper(L);
  EXPECT_EQ("helper", run("local x = 2 return x ^ x"));
  // Chunks that use no helper load as plain Lua functions.
  ASSERT_EQ(0, LUA4_loadBuffer(L, "x = 1", 5, "=t"));
  // A Lua function here means that no wrapper stands between the caller and the chunk.
  EXPECT_FALSE(lua_iscfunction(L, -1));
  lua_pop(L, 1);
  ASSERT_EQ(0, LUA4_loadBuffer(L, "x = 'a' .. 1", 12, "=t"));
  // With a concatenation the loaded value is a native function instead, so callers should not
  // assume that a chunk is always a Lua function.
  EXPECT_TRUE(lua_iscfunction(L, -1));
  lua_pop(L, 1);
}

// Nesting has a limit that is reported as a normal syntax error, for expressions and for blocks
// alike; without one, 5000 levels of recursion could exhaust the native stack.
TEST_F(Lua4TranslateTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ("t:1: chunk has too many syntax levels near '('", translate(deep));
  std::string blocks;
  for (int i = 0; i < 5000; ++i) blocks += "do ";
  EXPECT_EQ("t:1: chunk has too many syntax levels near 'do'", translate(blocks));
  // Long but flat texts translate.
  std::string chain = "return 'a'";
  // The operator groups to the right, yet 150 of them must not count as too many levels: one
  // letter plus 150 more gives the 151 expected.
  for (int i = 0; i < 150; ++i) chain += " .. 'a'";
  EXPECT_EQ(std::string(151, 'a'), run(chain));
}

TEST_F(Lua4TranslateTest, EmptyAndCommentOnlyTextsTranslate) {
  // Starts at a value the call has to overwrite, so the check below sees what the translator
  // returned.
  int result = -1;
  EXPECT_EQ("", translate("", "=t", &result));
  EXPECT_EQ(LUA4_TRANSLATE_OK, result);
  // The second line opens "--[[" and never closes it, which is no error because the comment ends
  // with its line.
  EXPECT_EQ("", run("-- nothing but a comment\n--[[ and a Lua 4.0 line comment"));
  // A Lua 5.1 block comment is a line comment in Lua 4.0: the next line runs.
  EXPECT_EQ("2", run("--[[\nx = 2\n--]]\nreturn x"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
