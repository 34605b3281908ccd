// The script libraries LANGUAGE and FONT as scripts call them: results,
// handles and the errors of wrong argument counts.
#include <gtest/gtest.h>

#include "font_writer.h"
#include "render/device_fixture.h"
#include "script/lua4/luamem.h"
#include "script/script_fixture.h"
#include "streamfile.h"
#include "tdb_writer.h"
#include "ui/text/font.h"
#include "ui/text/lang.h"

namespace EMBER_TEST_FILE {

namespace {

// Script core with the language module started and two tables written to the working folder.
// Neither is loaded here, so each test begins with no current or loaded table.
class LanguageLib : public scripttest::ScriptCoreTest {
 protected:
  void SetUp() override {
    ScriptCoreTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // for before building on it.
    if (HasFatalFailure()) return;
    LANG_start();
    LANG_initFallback();
    ASSERT_EQ(1, TOOLS_writeFile((folder_ + "/t.tdb").c_str(), TDB_write({{5, u"five"}, {6, u"six"}})));
    ASSERT_EQ(1, TOOLS_writeFile((folder_ + "/u.tdb").c_str(), TDB_write({{7, u"seven"}})));
  }
  void TearDown() override {
    // Taken down in reverse order: the language module was started on top of the script core.
    LANG_shutdown();
    ScriptCoreTest::TearDown();
  }
  // The pointer a script value holds as userdata (null when it is none).
  void* userdata(const char* expression) {
    void* p = nullptr;
    EXPECT_EQ(0, SCRIPT_evaluate(&p, 'U', expression)) << expression;
    return p;
  }
};

TEST_F(LanguageLib, LoadDatabaseGivesSmallHandlesAndGetStringTheTablesText) {
  ASSERT_EQ(0, run("h1 = LANGUAGE.loadDatabase('t.tdb', 1) h2 = LANGUAGE.loadDatabase('u.tdb', 0)"));
  EXPECT_EQ("1", eval("h1"));
  EXPECT_EQ("2", eval("h2"));
  EXPECT_EQ(1, LANG_getCurrent()->handle);
  EXPECT_EQ(2, LANG_getLoaded()->handle);
  // A failed load reaches the script as handle 0, so real handles count from 1.
  EXPECT_EQ("0", eval("LANGUAGE.loadDatabase('missing.tdb', 0)"));
  ASSERT_EQ(0, run("s = LANGUAGE.getString(5) n = LANGUAGE.getString(99)"));
  // Equal pointers: the script holds the address of the table's own text, not a copy.
  EXPECT_EQ(LANG_getString(5), userdata("s"));
  EXPECT_EQ(u"five", std::u16string(static_cast<const char16_t*>(userdata("s"))));
  EXPECT_EQ(u"Error: String not Found", std::u16string(static_cast<const char16_t*>(userdata("n"))));
}

TEST_F(LanguageLib, WrongArgumentCountsRaiseScriptErrors) {
  struct Case {
    const char* code;
    const char* message;
  };
  // One argument too few and one too many for each function: loadDatabase takes two, getString
  // one.
  const Case cases[] = {
      {"LANGUAGE.loadDatabase('x')", "Incorrect parameter count for function LANGUAGE.loadDatabase"},
      {"LANGUAGE.loadDatabase('t.tdb', 1, 2)", "Incorrect parameter count for function LANGUAGE.loadDatabase"},
      {"LANGUAGE.getString()", "Incorrect parameter count for function LANGUAGE.getString"},
      {"LANGUAGE.getString(5, 6)", "Incorrect parameter count for function LANGUAGE.getString"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Cleared for each case, so that a message left by the case before cannot satisfy the check.
    reports().clear();
    EXPECT_NE(0, run(c.code));
    EXPECT_NE(std::string::npos, lastReport().find(c.message)) << lastReport();
  }
  // 't.tdb' exists, so the call with three arguments would have left a table here had it loaded
  // before raising its error.
  EXPECT_EQ(nullptr, LANG_getCurrent());
  EXPECT_EQ(nullptr, LANG_getLoaded());
}

class FontLib : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    FONT_init();
    FONT_start();
  }
  void TearDown() override {
    // The font goes before its module; the lookup gives null when a test stopped before loading id
    // 2.
    if (FontRecord* f = FONT_find(2)) FONT_unload(f);
    FONT_shutdown();
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    DeviceUp::TearDown();
  }
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
};

TEST_F(FontLib, LoadFontAndFindFontHandTheRecordToScripts) {
  FontwDesc d;
  d.glyphs.resize(1);
  writeFile("font.wff", FONTW_write(d));
  SCRIPT_runString(("f = FONT.loadFont('" + path("font") + "', 2) g = FONT.findFont(2) n = FONT.findFont(3)").c_str(),
                   "=test");
  void* f = nullptr;
  void* g = nullptr;
  // The script run's own result is not looked at; a failed load shows up in these checks.
  ASSERT_EQ(0, SCRIPT_evaluate(&f, 'U', "f"));
  ASSERT_EQ(0, SCRIPT_evaluate(&g, 'U', "g"));
  ASSERT_NE(nullptr, FONT_find(2));
  EXPECT_EQ(FONT_find(2), f);
  EXPECT_EQ(f, g);
  // No font has id 3, and the script sees nil rather than a null userdata.
  EXPECT_EQ("nil", scripttest::evalLocked(L, "n"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
