// The script library TEXT as scripts call it, and the game's text.* command
// rows with the interface's slots filled.
#include "ui/text/textlib.h"

#include <gtest/gtest.h>

#include "game/hooks/hooks.h"
#include "game/main/secommands.h"
#include "script/lua4/luamem.h"
#include "script/script_fixture.h"
#include "streamfile.h"
#include "tdb_writer.h"
#include "ui/text/lang.h"
#include "ui/text/text_fixture.h"
#include "ui/ui.h"

namespace EMBER_TEST_FILE {

using texttest::Batch;

namespace {

// Fixture for driving the text code from outside. It keeps a live script state, a three-entry text
// database and the game hooks installed, so a test can reach the same style and queue through a
// script string (run) or a command row (command) and then look at the result directly.
class TextLib : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be checked here before more is built on it.
    if (HasFatalFailure()) return;
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    FONT_start();
    TEXT_start();
    LANG_start();
    LANG_initFallback();
    // Ids 5 and 6 hold percent signs on purpose: text used as a format string anywhere on its way
    // to the screen would come out changed. Id 0 is plain text for the position checks.
    ASSERT_EQ(1, TOOLS_writeFile((dir_ + "/t.tdb").c_str(),
                                 TDB_write({{0, u"AB"}, {5, u"A%0%%B"}, {6, u"100% %s"}})));
    ASSERT_NE(nullptr, LANG_loadDatabase(path("t.tdb").c_str(), 1));
    // Cleared first, so that the hooks in place are the ones the interface installs. The text.*
    // rows are tested through them.
    GAME_clearHooks();
    UI_installGameHooks();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: hooks, language, script state, script memory, and
    // the base fixture last.
    GAME_clearHooks();
    LANG_shutdown();
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    TextTest::TearDown();
  }
  // Returns the script's status, which the tests expect to be 0. The leading '=' makes Lua show
  // the chunk name as it is in error messages.
  int run(const std::string& code) { return SCRIPT_runString(code.c_str(), "=test"); }

  // Calls a row of the game's command table by name.
  static void command(const char* name, std::vector<SeArg> args) {
    // The first row with the name is called. An unknown name is a non-fatal failure, so the test
    // goes on and its later checks still report.
    for (const SeCommandDef& row : IV_seCommands)
      if (std::strcmp(row.name, name) == 0) {
        row.func(args.data(), static_cast<int32_t>(args.size()));
        return;
      }
    ADD_FAILURE() << "no row " << name;
  }
  // The letter tells which member of v holds the value, so the two are set together; the rest of
  // the argument is zeroed.
  static SeArg intArg(int32_t i) {
    SeArg a{};
    a.letter = 'I';
    a.v.i = i;
    return a;
  }
  static SeArg floatArg(float f) {
    SeArg a{};
    a.letter = 'F';
    a.v.f = f;
    return a;
  }

  // A member rather than a local of SetUp, so the rows outlive the script state that was started
  // with them.
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
};

TEST_F(TextLib, RenderShowsTheTextAsItStands) {
  // Formatting would fold "%%" into one '%'; all six characters must be drawn.
  ASSERT_EQ(0, run("TEXT.render(LANGUAGE.getString(5), 100, 50)"));
  const std::vector<Batch> drawn = glyphBatches();
  ASSERT_EQ(1u, drawn.size());
  EXPECT_EQ(u"A%0%%B", codes(drawn[0]));
  EXPECT_NEAR(100.0f, drawn[0].topLeft(0).x, 1e-3);
  // The y passed is not the image's upper edge: the glyph is placed its own top offset above it.
  EXPECT_NEAR(50.0f - glyph(u'A').top, drawn[0].topLeft(0).y, 1e-3);
  // Queued, it stays as it is.
  nextFrame();
  // A display time other than 0 sends the text through the queue, a second path on which it could
  // be formatted.
  ASSERT_EQ(0, run("TEXT.setFrames(2) TEXT.render(LANGUAGE.getString(5), 0, 0)"));
  const std::vector<Batch> again = update();
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ(u"A%0%%B", codes(again[0]));
}

TEST_F(TextLib, StyleFunctionsSetTheCurrentStyle) {
  FontRecord* other = loadFont("other", 1);
  // The values differ from one another, so a setter writing to the wrong field shows up.
  ASSERT_EQ(0, run("TEXT.setColour(1, 0.5, 0, 0.25) TEXT.setJustification(2) TEXT.setFrames(30) "
                   "TEXT.setFadeIn(4) TEXT.setFadeOut(6) TEXT.setScale(2) TEXT.setFont(FONT.findFont(1))"));
  // The pointer is to the live style, not a snapshot: the checks after the later scripts read
  // through it again.
  const TextStyle* s = TEXT_getStyle();
  EXPECT_EQ(0.5f, s->colour[1]);
  EXPECT_EQ(0.25f, s->colour[3]);
  EXPECT_EQ(TEXT_JUSTIFY_CENTRE, s->justify);
  EXPECT_EQ(30.0f, s->displayTime);
  EXPECT_EQ(4.0f, s->fadeIn);
  EXPECT_EQ(6.0f, s->fadeOut);
  EXPECT_EQ(2.0f, s->scale);
  EXPECT_EQ(other, s->font);
  ASSERT_EQ(0, run("TEXT.setFadeValues(7, 8)"));
  EXPECT_EQ(7.0f, s->fadeIn);
  EXPECT_EQ(8.0f, s->fadeOut);
  ASSERT_EQ(0, run("TEXT.initStates()"));
  EXPECT_EQ(font_, s->font);
  EXPECT_EQ(0.0f, s->displayTime);
}

TEST_F(TextLib, PurgesFromScripts) {
  TEXT_setFrames(10);
  // Four entries, so that B and C remain after one purge at each end. The display time set above
  // is what makes these prints queue.
  for (const char16_t* t : {u"A", u"B", u"C", u"D"}) TEXT_print(0, 0, t);
  ASSERT_EQ(0, run("TEXT.purgeFirst() TEXT.purgeLast()"));
  ASSERT_EQ(2, text_queueCount());
  EXPECT_EQ(std::u16string(u"B"), text_queueFirst()->text);
  ASSERT_EQ(0, run("TEXT.purgeAll()"));
  EXPECT_EQ(0, text_queueCount());
}

TEST_F(TextLib, TheGamesRenderRowPrintsOnTheVirtualScreen) {
  struct Case {
    float x, y;    // -1 .. 1, y upwards
    float atX, atY;
  };
  // The row maps x to (x + 1) * 320 and y to (1 - y) * 240, so (1, -1) lands on 640, 480 and (0,
  // 0) on 320, 240.
  const Case cases[] = {{1, -1, 640, 480}, {-1, 1, 0, 0}, {0, 0, 320, 240}};
  TEXT_setJustify(TEXT_JUSTIFY_RIGHT);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    nextFrame();
    command("text.render", {intArg(0), floatArg(c.x), floatArg(c.y)});
    const std::vector<Batch> drawn = glyphBatches();
    ASSERT_EQ(1u, drawn.size());
    ASSERT_EQ(u"AB", codes(drawn[0]));
    // Right-justified text ends at the given x: the left edge of the last glyph plus its advance
    // must meet it.
    EXPECT_NEAR(c.atX, drawn[0].topLeft(1).x + glyph(u'B').advance, 1e-3);
    EXPECT_NEAR(c.atY - glyph(u'A').top, drawn[0].topLeft(0).y, 1e-3);
  }
  // A table text with '%' is shown as it stands through the row too.
  nextFrame();
  TEXT_setJustify(TEXT_JUSTIFY_LEFT);
  command("text.render", {intArg(6), floatArg(0), floatArg(0)});
  const std::vector<Batch> drawn = glyphBatches();
  ASSERT_EQ(1u, drawn.size());
  EXPECT_EQ(u"100%%", codes(drawn[0]));  // ' ' has no image, 's' no glyph
}

TEST_F(TextLib, TheGamesTextRowsReachTheStyleAndTheQueue) {
  // Value 1 is right here, while the script test above gets centre from 2.
  command("text.justify", {intArg(1)});
  command("text.frames", {floatArg(12)});
  command("text.fade", {floatArg(3), floatArg(4)});
  command("text.scale", {floatArg(1.5f)});
  command("text.setBorderState", {intArg(1)});
  command("text.setBorderExtents", {floatArg(5), floatArg(6)});
  command("text.wordWrap", {intArg(1)});
  command("text.setBox", {intArg(1)});
  command("text.setBoxValues", {floatArg(1), floatArg(2), floatArg(300), floatArg(4)});
  command("text.setBorderColour", {floatArg(0.5f), floatArg(0), floatArg(0), floatArg(1)});
  command("text.colour", {floatArg(0), floatArg(1), floatArg(0), floatArg(1)});
  // Read after all the rows have run, so a row that overwrote another's field would be noticed.
  const TextStyle* s = TEXT_getStyle();
  EXPECT_EQ(TEXT_JUSTIFY_RIGHT, s->justify);
  EXPECT_EQ(12.0f, s->displayTime);
  EXPECT_EQ(3.0f, s->fadeIn);
  EXPECT_EQ(4.0f, s->fadeOut);
  EXPECT_EQ(1.5f, s->scale);
  EXPECT_EQ(1, s->border);
  EXPECT_EQ(5.0f, s->borderExtentX);
  EXPECT_EQ(6.0f, s->borderExtentY);
  EXPECT_EQ(1, s->wordWrap);
  EXPECT_EQ(1, s->box);
  EXPECT_EQ(300.0f, s->boxWidth);
  EXPECT_EQ(0.5f, s->borderColour[0]);
  EXPECT_EQ(1.0f, s->colour[1]);
  // Wrapping and the box are still on, but a single letter makes one line and so one entry: four
  // are queued and two purges leave two.
  for (const char16_t* t : {u"A", u"B", u"C", u"D"}) TEXT_print(600, 0, t);
  command("text.purgeFirst", {});
  command("text.purgeLast", {});
  EXPECT_EQ(2, text_queueCount());
  command("text.purgeAll", {});
  EXPECT_EQ(0, text_queueCount());
  command("text.initStates", {});
  // s still points to the current style, so the reset is visible through it.
  EXPECT_EQ(TEXT_JUSTIFY_LEFT, s->justify);
  EXPECT_EQ(0, s->box);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
