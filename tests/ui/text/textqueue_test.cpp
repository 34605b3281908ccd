// The timed queue: fades and display time on the game clock, a paused clock,
// the style around each entry, '%' in queued text, wrapped lines queued one
// by one, purges, and the font of a queued entry unloaded.
#include "ui/text/textqueue.h"

#include <gtest/gtest.h>

#include "ui/text/text_fixture.h"

namespace EMBER_TEST_FILE {

using texttest::Batch;

namespace {

// Copies the texts from the oldest entry to the newest, so a whole queue can be compared in one
// check.
std::vector<std::u16string> queuedTexts() {
  std::vector<std::u16string> out;
  for (const TextQueued* e = text_queueFirst(); e; e = e->next) out.push_back(e->text);
  return out;
}

TEST_F(TextTest, AQueuedTextFadesInStaysFadesOutAndGoes) {
  // 15 units of fade-in, 30 of display and 15 of fade-out give 60 drawn frames; the 61st finds the
  // entry gone.
  TEXT_setFrames(30);
  TEXT_setFade(15, 15);
  TEXT_setBorderState(1);
  TEXT_setBorderColour(0, 0, 0, 1);
  TEXT_print(100, 100, u"AB");
  // With a display time set, printing only queues; nothing is drawn until the frame update.
  EXPECT_TRUE(batches().empty());
  ASSERT_EQ(1, text_queueCount());
  for (int k = 1; k <= 61; ++k) {
    SCOPED_TRACE(k);
    nextFrame();
    TEXT_frameUpdate();
    const std::vector<Batch> all = batches();
    if (k == 61) {
      EXPECT_TRUE(all.empty());
      EXPECT_EQ(0, text_queueCount());
      break;
    }
    ASSERT_EQ(2u, all.size());
    // An entry is drawn before its time is taken off, so frame 1 has alpha 0 and frame 16 is the
    // first at full. Frame 46 still shows 15/15, and frame 60 shows 1/15.
    const float expected = k <= 15 ? (k - 1) / 15.0f : k <= 45 ? 1.0f : (61 - k) / 15.0f;
    // The tolerance is one step of an 8-bit alpha. The border is the first batch, beneath the
    // glyphs.
    EXPECT_NEAR(expected, all[1].alpha(), 1.0f / 255);
    EXPECT_NEAR(expected, all[0].alpha(), 1.0f / 255);  // the border fades alike
    EXPECT_EQ(u"AB", codes(all[1]));
  }
}

TEST_F(TextTest, APausedGameClockHoldsTheQueue) {
  TEXT_setFrames(30);
  TEXT_setFade(15, 15);
  TEXT_print(100, 100, u"AB");
  // Five updates take the fade-in from 15 to 10, so the next draw has alpha (15 - 10) / 15 = 5/15.
  for (int k = 0; k < 5; ++k) update();
  const float left = text_queueFirst()->fadeInLeft;
  CLOCK_pause(1);
  CLOCK_update(nullptr);
  for (int k = 0; k < 20; ++k) {
    // A held entry is still drawn each frame, at the alpha it had reached.
    const std::vector<Batch> drawn = update();
    ASSERT_EQ(1u, drawn.size());
    EXPECT_NEAR(5 / 15.0f, drawn[0].alpha(), 1.0f / 255);
  }
  EXPECT_EQ(left, text_queueFirst()->fadeInLeft);
  // Display time does not start to run until the fade-in is over.
  EXPECT_EQ(30.0f, text_queueFirst()->displayLeft);
  CLOCK_pause(0);
  CLOCK_setRate(30);
  // At this rate one update takes exactly one unit off.
  update();
  EXPECT_EQ(left - 1.0f, text_queueFirst()->fadeInLeft);
}

TEST_F(TextTest, DisplayTimeZeroDrawsInThisFrameOnly) {
  // No display time is set, so the text is drawn at once and never enters the queue.
  TEXT_print(100, 100, u"AB");
  EXPECT_EQ(1u, glyphBatches().size());
  EXPECT_EQ(0, text_queueCount());
  EXPECT_TRUE(update().empty());
}

TEST_F(TextTest, TheCurrentStyleIsRestoredAfterEachEntry) {
  TEXT_setFrames(10);
  TEXT_setPriority(50);
  TEXT_print(0, 0, u"A");
  // The entry keeps the style it was printed with: setting the time to 0 now neither removes it
  // nor stops it being drawn.
  TEXT_setFrames(0);
  TEXT_setColour(1, 0, 0, 1);
  TEXT_setPriority(90);
  const std::vector<Batch> drawn = update();
  ASSERT_EQ(1u, drawn.size());
  EXPECT_EQ(50, drawn[0].key);  // drawn in its own style
  EXPECT_EQ(0.0f, TEXT_getStyle()->displayTime);
  EXPECT_EQ(0.0f, TEXT_getStyle()->colour[1]);
  EXPECT_EQ(90, TEXT_getStyle()->priority);
}

TEST_F(TextTest, APercentSignSurvivesTheQueue) {
  TEXT_setFrames(3);
  // Formatting happens once, at the print, and gives "A%sB%". A second pass at draw time would
  // take the "%s" from the argument for a conversion with nothing to fill it.
  TEXT_print(0, 0, u"%s%%", u"A%sB");
  ASSERT_EQ(1, text_queueCount());
  EXPECT_EQ(u"A%sB%", queuedTexts()[0]);
  for (int k = 0; k < 3; ++k) {
    const std::vector<Batch> drawn = update();
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(u"A%B%", codes(drawn[0]));  // 's' has no glyph
  }
}

TEST_F(TextTest, WrappedLinesAreQueuedOneByOne) {
  TEXT_setBox(1);
  TEXT_setWordWrap(1);
  // The 32-wide box holds either word but not both, so the text breaks at the space, which goes
  // into neither line.
  TEXT_setBoxValues(0, 0, 32, 100);
  TEXT_setFrames(5);
  TEXT_print(10, 20, u"HELLO WORLD");
  ASSERT_EQ((std::vector<std::u16string>{u"HELLO", u"WORLD"}), queuedTexts());
  EXPECT_EQ(20.0f, text_queueFirst()->y);
  // Each entry stores its own position; the second line is one line height plus the gap further
  // down.
  EXPECT_EQ(20.0f + texttest::kLineHeight + texttest::kLineGap, text_queueFirst()->next->y);
  EXPECT_EQ(2u, update().size());
}

TEST_F(TextTest, PurgesTakeTheOldestTheNewestOrAll) {
  TEXT_setFrames(10);
  for (const char16_t* t : {u"A", u"B", u"C"}) TEXT_print(0, 0, t);
  TEXT_purgeFirst();
  EXPECT_EQ((std::vector<std::u16string>{u"B", u"C"}), queuedTexts());
  TEXT_purgeLast();
  EXPECT_EQ((std::vector<std::u16string>{u"B"}), queuedTexts());
  // Purging the newest must leave B as the end of the list, or D would not be linked behind it.
  TEXT_print(0, 0, u"D");  // appended after a purge of the newest
  EXPECT_EQ((std::vector<std::u16string>{u"B", u"D"}), queuedTexts());
  TEXT_purgeLast();
  TEXT_purgeLast();
  TEXT_purgeLast();  // on an empty queue
  TEXT_purgeFirst();
  EXPECT_EQ(0, text_queueCount());
  for (const char16_t* t : {u"A", u"B", u"C"}) TEXT_print(0, 0, t);
  TEXT_purgeAll();
  EXPECT_EQ(0, text_queueCount());
  EXPECT_EQ(nullptr, text_queueFirst());
  // An emptied queue must take a new entry as both its first and its last.
  TEXT_print(0, 0, u"E");
  EXPECT_EQ((std::vector<std::u16string>{u"E"}), queuedTexts());
}

// The language changes while a subtitle is queued: its font is unloaded.
TEST_F(TextTest, UnloadingTheFontOfAQueuedEntryDrawsNothing) {
  TEXT_setFrames(10);
  TEXT_print(0, 0, u"AB");
  FontRecord* other = loadFont("other", 1);
  TEXT_setFont(other);
  TEXT_print(0, 20, u"C");
  // Unloading clears the font in the queued style that used it. The current style already has the
  // other font and keeps it.
  unloadFont(font_);
  font_ = other;  // the fixture's glyph lookups
  EXPECT_EQ(nullptr, text_queueFirst()->style.font);
  EXPECT_EQ(other, TEXT_getStyle()->font);
  // The entry without a font is passed over and does not hold up the one behind it.
  const std::vector<Batch> drawn = update();
  ASSERT_EQ(1u, drawn.size());
  EXPECT_EQ(u"C", codes(drawn[0]));
  EXPECT_EQ(2, text_queueCount());  // its time still runs
}

}  // namespace

}  // namespace EMBER_TEST_FILE
