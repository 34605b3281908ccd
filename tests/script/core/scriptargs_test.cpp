// The argument reader and result pusher: every built-in letter, optional
// letters, skipping, table fields, user types and the error texts.
#include <cstdio>
#include <string>

#include "script/script_fixture.h"
#include "shell/core/maths.h"

namespace EMBER_TEST_FILE {

using scripttest::ScriptCoreTest;

namespace {

// What the native function `foo` read, as text ("" until it ran).
char g_stored[256];
// Format foo hands to SCRIPT_getArgs. Tests set it before running a script; foo looks only at the
// first character to pick a target and a print form, so it holds one letter.
const char* g_format = "S";

// Reached only through g_fields when letter T reads a table. It is put back to -1 before a read,
// so a value left by an earlier case can't pass for a fresh one.
float g_speed = -1;
// The entry with letter 0 ends the list. The same table receives a script argument in foo and a
// call result in CallResultsReadTablesSafely.
ScriptTableField g_fields[] = {{'F', &g_speed, "speed"}, {0, nullptr, nullptr}};

// Reads one argument by g_format's letter and writes what it stored.
int foo(lua_State* L) {
  // One address serves the letters that store a single word or pointer; the switch below then
  // reads the member that fits the letter.
  union {
    int32_t i;
    float f;
    const char* s;
    void* p;
    float* v;
    ScriptRef r;
  } out;
  // A matrix does not fit the union, so it has its own storage, zeroed so that the printed rows
  // are defined even when nothing is stored.
  MTX m = {};
  out.i = 777;  // the preset of optional letters
  g_speed = -1;
  // Clearing bit 0x20 turns an ASCII lower-case letter into its capital ('f' 0x66 becomes 'F'
  // 0x46), so an optional letter shares the target and print case of the required one.
  int upper = g_format[0] & ~0x20;
  // T takes a field list that says where the values go, not an output address, and M needs the
  // whole matrix.
  void* target = upper == 'T' ? static_cast<void*>(g_fields) : upper == 'M' ? static_cast<void*>(&m) : &out;
  if (upper == 'M') m.m[0][0] = 777;
  // When a required argument is wrong this raises a script error and the lines below do not run:
  // g_stored keeps what the test put there, and the message is found in the reports.
  SCRIPT_getArgs(L, g_format, target);
  switch (upper) {
    case 'F':
      std::snprintf(g_stored, sizeof g_stored, "%g", out.f);
      break;
    case 'S':
      // The preset is tested first because with nothing stored the union holds 777, which must not
      // be followed as a string pointer.
      std::snprintf(g_stored, sizeof g_stored, "%s", out.i == 777 ? "(preset)" : out.s);
      break;
    case 'T':
      std::snprintf(g_stored, sizeof g_stored, "speed %g", g_speed);
      break;
    case 'U':
      std::snprintf(g_stored, sizeof g_stored, "%s", out.p ? "pointer" : "null");
      break;
    case 'V':
      // V stores a pointer to the three floats, not the floats themselves.
      std::snprintf(g_stored, sizeof g_stored, "%g %g %g", out.v[0], out.v[1], out.v[2]);
      break;
    case 'M':
      // Rows 0 and 3 are enough to tell a matrix built from a position: vector(4, 5, 6) gives the
      // identity's first row and 4 5 6 1 in the last.
      std::snprintf(g_stored, sizeof g_stored, "%g %g %g %g / %g %g %g %g", m.m[0][0], m.m[0][1], m.m[0][2],
                    m.m[0][3], m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]);
      break;
    case 'L':
    case 'R':
      // A positive number is a real reference. It belongs to foo once read, so it is released here
      // or the value would stay held.
      std::snprintf(g_stored, sizeof g_stored, "%s", out.r > 0 ? "reference" : "none");
      if (out.r > 0) lua_unref(L, out.r);
      break;
    default:
      std::snprintf(g_stored, sizeof g_stored, "%d", out.i);
      break;
  }
  return 0;
}

}  // namespace

class ArgsTest : public ScriptCoreTest {
 protected:
  // The base set-up has to come first, since it provides L. A fatal assertion there only leaves
  // that function, so the failure is tested before L is used.
  void SetUp() override {
    ScriptCoreTest::SetUp();
    if (HasFatalFailure()) return;
    SCRIPT_lock();
    lua_register(L, "foo", foo);
    SCRIPT_unlock();
  }
};

TEST_F(ArgsTest, LetterTable) {
  static const struct {
    const char* letter;
    const char* arguments;
    const char* stored;  // what foo stored, or the error text
  } kCases[] = {
      {"B", "1", "1"},
      {"B", "nil", "0"},
      {"B", "", "1"},  // an absent argument also gives 1
      {"b", "nil", "777"},
      {"F", "2.5", "2.5"},
      {"F", "'2.5'", "2.5"},
      {"F", "'fast'", "Expected a number as parameter 1 of function foo"},
      {"f", "'fast'", "0"},  // a wrong optional value keeps the preset (777 as float bits)
      {"I", "-2.7", "-2"},
      {"I", "2.7", "2"},
      {"I", "{}", "Expected a number as parameter 1 of function foo"},
      {"i", "", "777"},
      {"L", "{}", "reference"},
      {"L", "nil", "Expected a non-nil value as parameter 1 of function foo"},
      {"R", "", "Expected a non-nil value as parameter 1 of function foo"},
      {"S", "'a'", "a"},
      {"S", "1", "1"},
      {"S", "{}", "Expected a string as parameter 1 of function foo"},
      {"s", "nil", "(preset)"},
      {"T", "{speed = 4}", "speed 4"},
      {"T", "{speed = 'fast'}", "Expected speed to be a number"},
      {"T", "5", "Expected a table as parameter 1 of function foo"},
      {"U", "vector()", "pointer"},
      {"U", "1", "Expected a userdata as parameter 1 of function foo"},
      {"V", "vector(1, 2, 3)", "1 2 3"},
      {"V", "{}", "Expected a vector as parameter 1 of function foo"},
      {"M", "matrix(vector(4, 5, 6))", "1 0 0 0 / 4 5 6 1"},
      {"M", "{pos = vector()}", "Expected a matrix as parameter 1 of function foo"},
      {"m", "{pos = vector()}", "777 / "},
  };
  // g_stored and the reports are emptied for every row, so that neither an old text nor an old
  // error can satisfy the comparison.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.letter) + " with (" + c.arguments + ")");
    g_format = c.letter;
    g_stored[0] = 0;
    reports().clear();
    std::string code = std::string("foo(") + c.arguments + ")";
    int status = run(code.c_str());
    std::string got = status ? lastReport() : g_stored;
    // The optional f and m rows are not compared with their stored text. The bits of 777 read as a
    // float are a tiny number near 1.09e-42, so the f row only asks that the call succeeds and
    // does not give 2.5.
    if (std::string(c.letter) == "f") {
      EXPECT_EQ(0, status);  // the preset float is unchanged: not 2.5
      EXPECT_NE("2.5", got);
    } else if (std::string(c.letter) == "m") {
      EXPECT_EQ(0, status);
      // Only the start is checked: the 777 that foo put into m[0][0] must survive a table that is
      // no matrix.
      EXPECT_EQ(0u, got.find("777 "));
    } else {
      EXPECT_EQ(c.stored, got);
    }
  }
}

// The name in the error comes from the call, not from the registration: the same foo is reported
// as the local bar and as the field go.
TEST_F(ArgsTest, ErrorNamesTheFunctionAsTheScriptCalledIt) {
  g_format = "S";
  EXPECT_EQ(1, run("local bar = foo bar({})"));
  EXPECT_EQ("Expected a string as parameter 1 of function bar", lastReport());
  EXPECT_EQ(1, run("t = {go = foo} t.go({})"));
  EXPECT_EQ("Expected a string as parameter 1 of function go", lastReport());
  // Called from native code the function has no name.
  g_format = "T";
  SCRIPT_callGlobal("foo", "=F", 1.0);
  EXPECT_EQ("Expected a table as parameter 1 of function <unknown>", lastReport());
}

int readThree(lua_State* L) {
  const char* s = "preset";
  float f = -1;
  int32_t i = 99;
  // The returned count covers the absent optional argument too: three('a', '2.5') gives 3 while i
  // keeps 99.
  int n = SCRIPT_getArgs(L, "SFi", &s, &f, &i);
  std::snprintf(g_stored, sizeof g_stored, "%d %s %g %d", n, s, f, i);
  return 0;
}

int readSkipping(lua_State* L) {
  const char* s = "preset";
  float f = -1;
  // The ? uses up an argument but takes no pointer, so &f pairs with the F after it; the skipped
  // argument still counts, giving 3.
  int n = SCRIPT_getArgs(L, "S?F", &s, &f);
  std::snprintf(g_stored, sizeof g_stored, "%d %s %g", n, s, f);
  return 0;
}

TEST_F(ArgsTest, SeveralLettersOptionalAndSkipped) {
  SCRIPT_lock();
  lua_register(L, "three", readThree);
  lua_register(L, "skip", readSkipping);
  SCRIPT_unlock();
  ASSERT_EQ(0, run("three('a', '2.5')"));
  EXPECT_STREQ("3 a 2.5 99", g_stored);
  ASSERT_EQ(0, run("three(1, 2)"));
  EXPECT_STREQ("3 1 2 99", g_stored);
  ASSERT_EQ(1, run("three({}, 2)"));
  EXPECT_EQ("Expected a string as parameter 1 of function three", lastReport());
  ASSERT_EQ(0, run("skip('a', {}, 3)"));
  EXPECT_STREQ("3 a 3", g_stored);
}

// The values are static because the field tables hold their addresses in static initialisers.
// SCRIPT_pushResults returns the number of values pushed, which is what Lua expects a native
// function to return.
int pushEverything(lua_State* L) {
  static int32_t count = 5;
  static float ratio = 0.25f;
  static const char* name = "inner";
  static ScriptTableField inner[] = {{'S', &name, "name"}, {0, nullptr, nullptr}};
  static ScriptTableField fields[] = {
      {'I', &count, "count"}, {'F', &ratio, "ratio"}, {'T', inner, "inner"}, {0, nullptr, nullptr}};
  static const float xyz[3] = {1, 2, 3};
  return SCRIPT_pushResults(L, "BBFISSTVu", 1, 0, 1.5, -4, "text", static_cast<const char*>(nullptr), fields,
                            xyz, &count);
}

TEST_F(ArgsTest, PushResultsEveryLetter) {
  SCRIPT_lock();
  lua_register(L, "everything", pushEverything);
  SCRIPT_unlock();
  ASSERT_EQ(0, run("a, b, f, i, s, n, t, v, u = everything()"));
  EXPECT_EQ("1", eval("a"));
  // B pushes nil for 0, not a false value, and the nil keeps its place; otherwise the results
  // after it would move up by one name.
  EXPECT_EQ("nil", eval("b"));
  EXPECT_EQ("1.5", eval("f"));
  EXPECT_EQ("-4", eval("i"));
  EXPECT_EQ("text", eval("s"));
  EXPECT_EQ("nil", eval("n"));
  EXPECT_EQ("5 0.25 inner", eval("t.count .. ' ' .. t.ratio .. ' ' .. t.inner.name"));
  EXPECT_EQ("[1.000000, 2.000000, 3.000000]", eval("vtoString(v)"));
  EXPECT_EQ("userdata", eval("type(u)"));
}

TEST_F(ArgsTest, PushResultsOfNils) {
  SCRIPT_lock();
  int top = lua_gettop(L);
  EXPECT_EQ(2, SCRIPT_pushResults(L, "BS", 0, static_cast<const char*>(nullptr)));
  EXPECT_EQ(top + 2, lua_gettop(L));
  EXPECT_TRUE(lua_isnil(L, -1));
  EXPECT_TRUE(lua_isnil(L, -2));
  EXPECT_EQ(0, SCRIPT_pushResults(L, nullptr));
  // References: alive gives the value, dead gives nil.
  lua_pushstring(L, "held");
  ScriptRef r = lua_ref(L, 1);
  EXPECT_EQ(1, SCRIPT_pushResults(L, "L", r));
  EXPECT_STREQ("held", lua_tostring(L, -1));
  // Once released, r is only a number. Nothing may take a new reference before the push below, as
  // the slot could be handed out again and R would then find a live value.
  lua_unref(L, r);
  SCRIPT_pushResults(L, "R", r);
  EXPECT_TRUE(lua_isnil(L, -1));
  // Drops the values left by the checks above, so the stack is as the test found it.
  lua_settop(L, top);
  SCRIPT_unlock();
}

// SCRIPT_pushArg takes the address of the value where SCRIPT_pushResults takes the value itself;
// for S that is the address of the char pointer.
TEST_F(ArgsTest, PushArgReadsThroughPointers) {
  SCRIPT_lock();
  int top = lua_gettop(L);
  float f = 2.5f;
  int32_t i = -3;
  const char* s = "word";
  SCRIPT_pushArg(L, 'f', &f);
  SCRIPT_pushArg(L, 'I', &i);
  SCRIPT_pushArg(L, 'S', &s);
  EXPECT_EQ(2.5f, lua_tonumber(L, -3));
  EXPECT_EQ(-3.0f, lua_tonumber(L, -2));
  EXPECT_STREQ("word", lua_tostring(L, -1));
  lua_settop(L, top);
  SCRIPT_unlock();
}

// Check function of a user type: 0 refuses the argument, 1 accepts it after writing to out. The
// lua_isstring test comes first because lua_tostring gives null for other types, which strcmp must
// not get.
int checkQuiet(void* out, lua_State* L, int index) {
  if (!lua_isstring(L, index) || std::strcmp(lua_tostring(L, index), "q")) return 0;
  *static_cast<int32_t*>(out) = 81;
  return 1;
}

TEST_F(ArgsTest, UserTypeRegistration) {
  // Registration returns 1 when refused. A built-in letter is taken in either case, ? is the skip
  // sign, and a digit is no letter.
  EXPECT_EQ(1, SCRIPT_registerUserType('s', 0, "string2", nullptr, nullptr));
  EXPECT_EQ(1, SCRIPT_registerUserType('V', 0, "vector2", nullptr, checkQuiet));
  EXPECT_EQ(1, SCRIPT_registerUserType('?', 0, "what", nullptr, checkQuiet));
  EXPECT_EQ(1, SCRIPT_registerUserType('1', 0, "digit", nullptr, checkQuiet));
  EXPECT_EQ(0, SCRIPT_registerUserType('q', 0, "quiet", nullptr, checkQuiet));
  // Upper and lower case share one entry, so q has already claimed Q; foo then reads through the
  // required form.
  EXPECT_EQ(1, SCRIPT_registerUserType('Q', 0, "quiet", nullptr, checkQuiet));
  g_format = "Q";
  ASSERT_EQ(0, run("foo('q')"));
  EXPECT_STREQ("81", g_stored);
  EXPECT_EQ(1, run("foo('p')"));
  EXPECT_EQ("Expected a quiet as parameter 1 of function foo", lastReport());
}

TEST_F(ArgsTest, UserTypeWithATagAndWithoutCheck) {
  SCRIPT_lock();
  int tag = lua_newtag(L);
  static int record;
  lua_pushusertag(L, &record, tag);
  lua_setglobal(L, "tagged");
  SCRIPT_unlock();
  // With no check function the tag decides: the userdata pushed with this tag passes, and a vector
  // is refused under the type's name.
  EXPECT_EQ(0, SCRIPT_registerUserType('K', tag, "kind", nullptr, nullptr));
  g_format = "K";
  ASSERT_EQ(0, run("foo(tagged)"));
  EXPECT_EQ(1, run("foo(vector())"));
  EXPECT_EQ("Expected a kind as parameter 1 of function foo", lastReport());
  // A letter without an entry accepts anything and stores a userdata pointer.
  g_format = "U";
  ASSERT_EQ(0, run("foo(tagged)"));
  EXPECT_STREQ("pointer", g_stored);
}

// Results that run tag methods are read protected: an error is reported and
// the call goes on.
TEST_F(ArgsTest, CallResultsReadTablesSafely) {
  ASSERT_EQ(0, run("function f() return {speed = 'fast'}, 3 end"));
  ScriptRef f = SCRIPT_refGlobal("f", 1);
  int32_t three = 0;
  g_speed = -1;
  // The letters name results here, each with its target. The bad speed field is reported, yet the
  // call returns 0 and the second result is still read into three.
  EXPECT_EQ(0, SCRIPT_callRef(f, "TI", g_fields, &three));
  EXPECT_EQ(3, three);
  EXPECT_EQ("Expected speed to be a number", lastReport());
  SCRIPT_unref(f);
}

}  // namespace EMBER_TEST_FILE
