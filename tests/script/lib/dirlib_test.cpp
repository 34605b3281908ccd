// The library Dir: listing, joining paths, making and removing folders.
#include "script/lib/dirlib.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "script/script_fixture.h"

namespace EMBER_TEST_FILE {

using scripttest::ScriptCoreTest;

namespace {

// Exercises path joining both through the C function script_concatPath and through the script
// call, then listing, making, testing and removing folders on the real disk. The paths are
// relative, so fixtures and script calls meet in the current working directory. Script failures
// are checked twice, by the status that run returns and by the text of the last report.
struct JoinCase {
  const char* a;
  const char* b;
  const char* joined;
};

}  // namespace

TEST_F(ScriptCoreTest, ConcatpathCases) {
  // One separator at the end of the first text and one at each end of the second are dropped
  // before joining. Then "." components vanish and each ".." takes one component off the left
  // side: "data/levels" with "../x" loses "levels" and gives "data/x". When the left side runs
  // empty the separator is still written, so "data" with "../x" gives "/x", but an empty right
  // side adds none.
  const JoinCase cases[] = {
      {"data/levels/", "../x/", "data/x"},
      {"data", "../x", "/x"},
      {"a", "./b", "a/b"},
      {"a", "b", "a/b"},
      {"a/", "/b", "a/b"},
      {"a\\", "\\b\\", "a/b"},
      {"a//", "b", "a//b"},  // one separator of each side is dropped
      {"data\\levels\\one", "..\\..\\x", "data/x"},
      {"a/b/c", "../../../d", "/d"},
      {"a/b", "./../c", "a/c"},
      {"a", "", "a"},
      {"", "x", "/x"},
      {"", "", ""},
      {"a", ".", "a"},
      {"a", "..", ""},
      {"a", ".hidden", "a/hidden"},  // a leading dot is taken as a "." component
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    char out[SCRIPT_DIR_PATH_SIZE + 1];
    ASSERT_EQ(1, script_concatPath(c.a, c.b, out));
    EXPECT_STREQ(c.joined, out);
  }
  EXPECT_EQ("data/x", eval("Dir.concatpath(\"data/levels/\", \"../x/\")"));
  EXPECT_EQ(LUA_ERRRUN, run("Dir.concatpath(\"a\")"));
}

TEST_F(ScriptCoreTest, ConcatpathRefusesTextsOf260CharactersOrMore) {
  const std::string a(200, 'a');
  char out[SCRIPT_DIR_PATH_SIZE + 1];
  // The limit counts the two texts without the separator: 200 + 59 = 259 is accepted, although the
  // result is 260 characters long. The buffer therefore needs room for 261 with the terminator.
  ASSERT_EQ(1, script_concatPath(a.c_str(), std::string(59, 'b').c_str(), out));
  EXPECT_EQ(260u, std::strlen(out));  // 200 + "/" + 59
  // One character more, 200 + 60 = 260, is refused with 0, and the output becomes an empty text
  // instead of a cut-off path.
  EXPECT_EQ(0, script_concatPath(a.c_str(), std::string(60, 'b').c_str(), out));
  EXPECT_STREQ("", out);
  EXPECT_EQ(0, script_concatPath(std::string(5000, 'a').c_str(), "b", out));

  ASSERT_EQ(0, run(("a = \"" + a + "\"").c_str()));
  EXPECT_EQ(LUA_ERRRUN, run("x = Dir.concatpath(a, strrep(\"b\", 60))"));
  EXPECT_EQ("concatpath(): the paths are too long (260 characters together, at most 259)", lastReport());
  EXPECT_EQ(LUA_ERRRUN, run("x = Dir.concatpath(strrep(\"a\", 4000), strrep(\"b\", 4000))"));
  // Both failed calls stood on the right of "x =", so the error came before the assignment and x
  // was not set.
  EXPECT_EQ("nil", eval("x"));
}

TEST_F(ScriptCoreTest, ListReadsAFixtureFolder) {
  writeFile("fix/a.txt", "abc");
  writeFile("fix/empty.bin", "");
  writeFile("fix/sub/inner.txt", "x");
  std::filesystem::create_directories("fix/other");
  ASSERT_EQ(0, run("t = Dir.list(\"fix/\")"));
  EXPECT_EQ("fix", eval("t.path"));
  EXPECT_EQ("3", eval("t.files[\"a.txt\"].size"));
  EXPECT_EQ("0", eval("t.files[\"empty.bin\"].size"));
  EXPECT_EQ("table", eval("type(t.subdirs.sub)"));
  EXPECT_EQ("table", eval("type(t.subdirs.other)"));
  EXPECT_EQ("nil", eval("t.subdirs[\".\"]"));
  EXPECT_EQ("nil", eval("t.subdirs[\"..\"]"));
  EXPECT_EQ("nil", eval("t.files[\"inner.txt\"]"));  // not recursive
  ASSERT_EQ(0, run("n = 0 foreach(t.files, function(k, v) n = n + 1 end) "
                   "m = 0 foreach(t.subdirs, function(k, v) m = m + 1 end)"));
  // The exact counts show that no entry beyond the two files and two folders gets into the tables.
  EXPECT_EQ("2", eval("n"));
  EXPECT_EQ("2", eval("m"));
  // The path is kept as given, one trailing separator removed.
  ASSERT_EQ(0, run("u = Dir.list(\"fix\\\\sub\")"));
  EXPECT_EQ("fix\\sub", eval("u.path"));
  EXPECT_EQ("1", eval("u.files[\"inner.txt\"].size"));
}

TEST_F(ScriptCoreTest, ListGivesNilWhenNothingIsFound) {
  EXPECT_EQ("nil", eval("Dir.list(\"no/such/folder\")"));
  EXPECT_EQ("nil", eval("Dir.list({})"));  // searches "*.*/*.*"
  EXPECT_EQ("nil", eval("Dir.list(strrep(\"x\", 300))"));
  // Finding nothing is an ordinary answer here, not an error: nil comes back and no report is
  // made, even for a name of 300 characters.
  EXPECT_TRUE(reports().empty()) << lastReport();
}

TEST_F(ScriptCoreTest, MakeExistsRemove) {
  EXPECT_EQ("nil", eval("Dir.exists(\"made\")"));
  ASSERT_EQ(0, run("Dir.make(\"made\")"));
  EXPECT_TRUE(std::filesystem::is_directory("made"));
  // The answer is the path itself rather than a flag, and it is given for files as well as
  // folders.
  EXPECT_EQ("made", eval("Dir.exists(\"made\")"));
  writeFile("made/file.txt", "1");
  EXPECT_EQ("made/file.txt", eval("Dir.exists(\"made/file.txt\")"));
  // The file goes first so that Dir.remove meets an empty folder.
  std::filesystem::remove("made/file.txt");
  ASSERT_EQ(0, run("Dir.remove(\"made\")"));
  EXPECT_FALSE(std::filesystem::exists("made"));
  EXPECT_EQ("nil", eval("Dir.exists(\"made\")"));
}

TEST_F(ScriptCoreTest, MakeAndRemoveFailuresRaiseTheSystemsText) {
  std::filesystem::create_directories("here");
  struct Case {
    const char* call;
    // A std::string keeps its own copy, because strerror may reuse one buffer and the table calls
    // it twice.
    std::string text;
  };
  // The system's texts are asked from strerror, so the expectation follows the platform. The
  // argument errors name makedir(), removedir() and direxists(), not the names used in Dir.
  const Case cases[] = {
      {"Dir.make(\"here\")", std::strerror(EEXIST)},
      {"Dir.remove(\"missing\")", std::strerror(ENOENT)},
      {"Dir.make({})", "makedir() expects a string"},
      {"Dir.remove()", "removedir() expects a string"},
      {"Dir.exists(nil)", "direxists() expects a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(LUA_ERRRUN, run(c.call));
    EXPECT_EQ(c.text, lastReport());
  }
}

}  // namespace EMBER_TEST_FILE
