// Printing and drawing: justification, glyph cells and their pixels, the
// border quad, the
// box without wrap, wrapped lines on the screen, the default style, long
// texts in several batches, batches that cannot be opened, and fonts that
// go away.
#include "ui/text/text.h"

#include <gtest/gtest.h>

#include "ui/text/text_fixture.h"
#include "ui/text/textwrap.h"

namespace EMBER_TEST_FILE {

using texttest::Batch;

namespace {

TEST_F(TextTest, JustificationPlacesTheDrawnWidth) {
  struct Case {
    int32_t justify;
    float scale, x;
  };
  const Case cases[] = {{TEXT_JUSTIFY_LEFT, 1, 100},   {TEXT_JUSTIFY_RIGHT, 1, 600}, {TEXT_JUSTIFY_CENTRE, 1, 320},
                        {TEXT_JUSTIFY_RIGHT, 2, 600}, {TEXT_JUSTIFY_CENTRE, 2, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "justify " << c.justify << " scale " << c.scale);
    nextFrame();
    TEXT_setJustify(c.justify);
    TEXT_setScale(c.scale);
    TEXT_print(c.x, 50, u"ABC");
    const std::vector<Batch> drawn = glyphBatches();
    ASSERT_EQ(1u, drawn.size());
    ASSERT_EQ(3u, drawn[0].cells());
    // The drawn width runs from the first pen to the last cell's advance.
    const float start = drawn[0].topLeft(0).x + glyph(u'A').left * c.scale;
    const float end = drawn[0].topLeft(2).x + glyph(u'C').advance * c.scale;
    EXPECT_NEAR((6 + 6 + 9) * c.scale, end - start, 1e-3);
    switch (c.justify) {
      case TEXT_JUSTIFY_LEFT:
        EXPECT_NEAR(c.x, start, 1e-3);
        break;
      case TEXT_JUSTIFY_RIGHT:
        EXPECT_NEAR(c.x, end, 1e-3);
        break;
      default:
        EXPECT_NEAR(c.x, (start + end) / 2, 1e-3);
    }
  }
}

TEST_F(TextTest, GlyphCellsFollowOffsetsScaleAndTheFontsTexture) {
  TEXT_setScale(2.0f);
  TEXT_setColour(1.0f, 0.5f, 0.0f, 1.0f);
  TEXT_setPriority(321);
  TEXT_print(100, 50, u"GZG");
  const std::vector<Batch> all = batches();
  ASSERT_EQ(1u, all.size());
  const Batch& b = all[0];
  EXPECT_EQ(HX_IMM_TRIANGLES, b.kind);
  EXPECT_EQ(321, b.key);
  EXPECT_EQ(scene_, b.context);
  EXPECT_EQ(8, b.blend);
  EXPECT_EQ(0, b.cull);
  EXPECT_EQ(font_->texture, b.texture);
  // The vertex colour modulates the font's texture (mode 1): a glyph shows
  // the style's colour, not the texture's own.
  EXPECT_EQ(1, b.stageOp);
  // 'Z' has no glyph: two cells, the second where the pen left the first.
  ASSERT_EQ(12u, b.v.size());
  const FontGlyph& g = glyph(u'G');
  const float tw = static_cast<float>(font_->texture->width), th = static_cast<float>(font_->texture->height);
  for (size_t cell = 0; cell < 2; ++cell) {
    SCOPED_TRACE(cell);
    const float pen = 100.0f + cell * (g.advance - g.left) * 2.0f;
    const texttest::Vertex& tl = b.topLeft(cell);
    const texttest::Vertex& br = b.bottomRight(cell);
    EXPECT_NEAR(pen - 4.0f, tl.x, 1e-3);  // left offset 2 at scale 2
    EXPECT_NEAR(50.0f - 18.0f, tl.y, 1e-3);  // top offset 9 at scale 2
    EXPECT_NEAR(tl.x + 6.0f, br.x, 1e-3);  // 3 x 4 texels, doubled
    EXPECT_NEAR(tl.y + 8.0f, br.y, 1e-3);
    EXPECT_FLOAT_EQ(g.x / tw, tl.u);
    EXPECT_FLOAT_EQ(g.y / th, tl.v);
    EXPECT_FLOAT_EQ((g.x + g.width) / tw, br.u);
    EXPECT_FLOAT_EQ((g.y + g.height) / th, br.v);
    // (top-left, top-right, bottom-left), (bottom-left, top-right, bottom-right)
    const texttest::Vertex* v = &b.v[cell * 6];
    EXPECT_FLOAT_EQ(br.x, v[1].x);
    EXPECT_FLOAT_EQ(tl.y, v[1].y);
    EXPECT_FLOAT_EQ(tl.x, v[2].x);
    EXPECT_FLOAT_EQ(br.y, v[2].y);
    EXPECT_FLOAT_EQ(v[2].x, v[3].x);
    EXPECT_FLOAT_EQ(v[1].x, v[4].x);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(0xFFFF7F00u, v[i].colour);
  }
}

// Glyph cells lie half a pixel of the frame target up and left of where the
// layout puts them, whatever the target's size: pixel centres are at whole
// pixel coordinates, so drawn one texel to a pixel (640 x 480) each pixel
// centre meets a texel centre and the filter reads that texel alone. The
// border quad, untextured, stays where the layout puts it.
TEST_F(TextTest, GlyphCellsLieHalfAPixelUpAndLeftSoTexelCentresMeetPixelCentres) {
  const int32_t savedWidth = PLAT_getWidth(), savedHeight = PLAT_getHeight();
  const FontGlyph& a = glyph(u'A');  // 5 x 8, top offset 8
  const struct {
    int32_t width, height;
  } targets[] = {{640, 480}, {800, 600}, {1280, 960}, {1024, 768}};
  for (const auto& t : targets) {
    SCOPED_TRACE(std::to_string(t.width) + " x " + std::to_string(t.height));
    PLAT_requestScreenSize(t.width, t.height);
    nextFrame();
    TEXT_setBorderState(1);
    TEXT_print(100, 50, u"A");
    const std::vector<Batch> all = batches();
    ASSERT_EQ(2u, all.size());
    const float sx = static_cast<float>(t.width) / 640.0f, sy = static_cast<float>(t.height) / 480.0f;
    // Pixel coordinates of the cell's corners.
    const texttest::Vertex& tl = all[1].topLeft(0);
    const texttest::Vertex& br = all[1].bottomRight(0);
    EXPECT_NEAR(100.0f * sx - 0.5f, (tl.clipX + 1.0f) * 0.5f * static_cast<float>(t.width), 1e-2);
    EXPECT_NEAR((50.0f - a.top) * sy - 0.5f, (1.0f - tl.clipY) * 0.5f * static_cast<float>(t.height), 1e-2);
    EXPECT_NEAR((100.0f + a.width) * sx - 0.5f, (br.clipX + 1.0f) * 0.5f * static_cast<float>(t.width), 1e-2);
    EXPECT_NEAR((50.0f - a.top + a.height) * sy - 0.5f, (1.0f - br.clipY) * 0.5f * static_cast<float>(t.height),
                1e-2);
    const texttest::Vertex& border = all[0].v[0];
    EXPECT_NEAR(100.0f * sx, (border.clipX + 1.0f) * 0.5f * static_cast<float>(t.width), 1e-2);
    EXPECT_NEAR(50.0f * sy, (1.0f - border.clipY) * 0.5f * static_cast<float>(t.height), 1e-2);
  }
  PLAT_requestScreenSize(savedWidth, savedHeight);
}

TEST_F(TextTest, ABorderQuadSpansTheDrawnLineBehindIt) {
  TEXT_setBorderState(1);
  TEXT_setBorderColour(0.0f, 0.0f, 1.0f, 0.5f);
  TEXT_setJustify(TEXT_JUSTIFY_RIGHT);
  TEXT_setScale(2.0f);
  TEXT_print(600, 40, u"AB");
  const std::vector<Batch> all = batches();
  ASSERT_EQ(2u, all.size());
  const Batch& border = all[0];
  EXPECT_EQ(HX_IMM_TRISTRIP, border.kind);
  EXPECT_EQ(TEXT_DEFAULT_PRIORITY - 1, border.key);
  EXPECT_EQ(nullptr, border.texture);
  EXPECT_EQ(8, border.blend);
  ASSERT_EQ(4u, border.v.size());
  const float width = (6 + 6) * 2.0f;
  const float corners[4][2] = {{600 - width, 40}, {600, 40}, {600 - width, 40 + 10}, {600, 40 + 10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners[i][0], border.v[i].x, 1e-3) << i;
    EXPECT_NEAR(corners[i][1], border.v[i].y, 1e-3) << i;  // the line height unscaled
    EXPECT_EQ(0x7F0000FFu, border.v[i].colour);
  }
  EXPECT_EQ(TEXT_DEFAULT_PRIORITY, all[1].key);
}

TEST_F(TextTest, TheBoxWithoutWrapCutsAtTheFirstCharacterPastItsEdge) {
  TEXT_setBox(1);
  struct Case {
    int32_t justify;
    float boxX, boxWidth, x;
    const char16_t* text;
    const char16_t* drawn;  // empty: nothing
  };
  // 'A' moves the pen by its advance + 1 = 7; 'Z' has no glyph and does not move it.
  const Case cases[] = {
      {TEXT_JUSTIFY_LEFT, 0, 20, 0, u"AAAAA", u"AA"},      // 7, 14, 21 > 20
      {TEXT_JUSTIFY_LEFT, 0, 21, 0, u"AAAAA", u"AAA"},     // 21 is not past 21
      {TEXT_JUSTIFY_LEFT, 0, 20, 0, u"AZAZA", u"AA"},      // cut before the third 'A'
      {TEXT_JUSTIFY_LEFT, 0, 5, 0, u"AAAAA", u""},         // not even the first fits
      {TEXT_JUSTIFY_RIGHT, 0, 20, 20, u"AAAAA", u"AA"},    // 13, 6, -1 < 0
      {TEXT_JUSTIFY_CENTRE, 0, 20, 10, u"AAAAA", u"AA"},   // halves 3.5, 7, 10.5 > 10
      {TEXT_JUSTIFY_LEFT, 0, 100, 0, u"ABC", u"ABC"},      // all fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    nextFrame();
    TEXT_setJustify(c.justify);
    TEXT_setBoxValues(c.boxX, 0, c.boxWidth, 100);
    TEXT_print(c.x, 30, u"%s", c.text);
    const std::vector<Batch> drawn = glyphBatches();
    if (!*c.drawn) {
      EXPECT_TRUE(batches().empty());
      continue;
    }
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(std::u16string(c.drawn), codes(drawn[0]));
  }
}

TEST_F(TextTest, WrappedLinesGoDownByLineHeightAndGapTimesScale) {
  TEXT_setBox(1);
  TEXT_setWordWrap(1);
  struct Case {
    float scale, boxWidth;
    const char16_t* text;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {1, 32, u"HELLO WORLD", {u"HELLO", u"WORLD"}},  // the space is dropped
      {1, 17, u"AB,CD", {u"AB,", u"CD"}},             // the comma stays on line 1
      {1, 20, u"AAAAAAA", {u"AAA", u"AAA", u"A"}},    // a word wider than the box
      {2, 64, u"HELLO WORLD", {u"HELLO", u"WORLD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    nextFrame();
    TEXT_setScale(c.scale);
    TEXT_setBoxValues(0, 0, c.boxWidth, 200);
    TEXT_print(10, 100, u"%s", c.text);
    const std::vector<Batch> drawn = glyphBatches();
    ASSERT_EQ(c.lines.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(c.lines[i], codes(drawn[i])) << i;
      // Every line starts at x and y + n x (line height + gap) x scale.
      const FontGlyph& first = glyph(codeOf(drawn[i], 0));
      const float y = 100.0f + i * (texttest::kLineHeight + texttest::kLineGap) * c.scale;
      EXPECT_NEAR(y - first.top * c.scale, drawn[i].topLeft(0).y, 1e-3);
      EXPECT_NEAR(10.0f - first.left * c.scale, drawn[i].topLeft(0).x, 1e-3);
    }
  }
}

TEST_F(TextTest, WrapKeepsFortyLinesAndABoxNarrowerThanAnyGlyphDrawsNothing) {
  TEXT_setBox(1);
  TEXT_setWordWrap(1);
  TEXT_setBoxValues(0, 0, 8, 480);
  std::u16string many = u"A";
  for (int i = 1; i < 45; ++i) many += u" A";
  TEXT_print(0, 0, u"%s", many.c_str());
  const std::vector<Batch> drawn = glyphBatches();
  ASSERT_EQ(40u, drawn.size());
  EXPECT_NEAR(39 * 12.0f - 8.0f, drawn.back().topLeft(0).y, 1e-3);

  nextFrame();
  TEXT_setBoxValues(0, 0, 1, 480);
  TEXT_print(0, 0, u"AB");
  EXPECT_TRUE(batches().empty());
}

// The scan ends at the line cap even where no line advances through the text.
TEST_F(TextTest, WrapInABoxNarrowerThanTheFirstCharacterGivesFortyEmptyLines) {
  TextStyle s = *TEXT_getStyle();
  s.boxWidth = 5;
  TextLine lines[TEXT_MAX_LINES];
  ASSERT_EQ(40, text_wrapLines(&s, u"AB", 2, lines));
  for (const TextLine& l : lines) {
    EXPECT_EQ(0, l.start);
    EXPECT_EQ(0, l.length);
  }
  // A first line that fits, then a character wider than the box.
  s.boxWidth = 7;
  ASSERT_EQ(40, text_wrapLines(&s, u"A C", 3, lines));
  EXPECT_EQ(1, lines[0].length);
  EXPECT_EQ(2, lines[1].start);
  EXPECT_EQ(0, lines[39].length);
  EXPECT_EQ(0, text_wrapLines(&s, u"", 0, lines));
}

// Each break character ends its line after itself; any other character
// without a glyph is no break. A box of 17 holds "A" and one more 6 wide.
TEST_F(TextTest, EachBreakCharacterStaysOnTheLineItEnds) {
  TextStyle s = *TEXT_getStyle();
  s.boxWidth = 17;
  struct Case {
    const char16_t* text;
    int32_t firstLength;
  };
  const Case cases[] = {
      {u"A,BC", 2}, {u"A-BC", 2}, {u"A.BC", 2}, {u"A:BC", 2}, {u"A;BC", 2}, {u"A?BC", 2},
      {u"A!BC", 3}, {u"A'BC", 3},  // no break: the line ends before the character that overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + 4));
    TextLine lines[TEXT_MAX_LINES];
    ASSERT_EQ(2, text_wrapLines(&s, c.text, 4, lines));
    EXPECT_EQ(0, lines[0].start);
    EXPECT_EQ(c.firstLength, lines[0].length);
    EXPECT_EQ(c.firstLength, lines[1].start);
    EXPECT_EQ(4 - c.firstLength, lines[1].length);
  }
}

TEST_F(TextTest, InitStatesGivesTheDefaultStyleBack) {
  FontRecord* other = loadFont("other", 1);
  ASSERT_NE(nullptr, other);
  TEXT_setColour(1, 0, 0, 1);
  TEXT_setJustify(TEXT_JUSTIFY_RIGHT);
  TEXT_setFont(other);
  TEXT_setFrames(30);
  TEXT_setFade(5, 6);
  TEXT_setBox(1);
  TEXT_setWordWrap(1);
  TEXT_setScale(3);
  TEXT_setBorderState(1);
  TEXT_setPriority(7);
  TEXT_initStates();
  const TextStyle* s = TEXT_getStyle();
  EXPECT_EQ(font_, s->font);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(1.0f, s->colour[i]);
  EXPECT_EQ(TEXT_JUSTIFY_LEFT, s->justify);
  EXPECT_EQ(0.0f, s->displayTime);
  EXPECT_EQ(0.0f, s->fadeIn);
  EXPECT_EQ(0.0f, s->fadeOut);
  EXPECT_EQ(0, s->box);
  EXPECT_EQ(0, s->wordWrap);
  EXPECT_EQ(1.0f, s->scale);
  EXPECT_EQ(0, s->border);
  EXPECT_EQ(TEXT_DEFAULT_PRIORITY, s->priority);
  EXPECT_EQ(scene_, s->scene);
}

TEST_F(TextTest, StylesAreCopiedAndSetWhole) {
  TEXT_setColour(0.25f, 0.5f, 0.75f, 1.0f);
  TEXT_setBorderExtents(3, 4);
  TextStyle* copy = TEXT_copyStyle();
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(TEXT_getStyle(), copy);
  TEXT_initStates();
  EXPECT_EQ(1.0f, TEXT_getStyle()->colour[0]);
  TEXT_setStyle(copy);
  EXPECT_EQ(0.25f, TEXT_getStyle()->colour[0]);
  EXPECT_EQ(3.0f, TEXT_getStyle()->borderExtentX);
  EXPECT_EQ(4.0f, TEXT_getStyle()->borderExtentY);
  MEM_free(copy);
}

// A long text through "%s" is drawn whole, in batches of at most 256 glyphs.
TEST_F(TextTest, ALongTextThroughAFormatIsDrawnWholeInBatches) {
  const std::u16string text(2000, u'A');
  TEXT_print(0, 100, u"%s", text.c_str());
  const std::vector<Batch> drawn = glyphBatches();
  ASSERT_EQ(8u, drawn.size());
  size_t vertices = 0;
  for (const Batch& b : drawn) {
    EXPECT_LE(b.cells(), 256u);
    vertices += b.v.size();
  }
  EXPECT_EQ(6u * 2000, vertices);
  // The pen runs on from one batch to the next.
  EXPECT_NEAR(256 * 6.0f, drawn[1].topLeft(0).x, 1e-3);
}

TEST_F(TextTest, ABatchThatCannotBeOpenedDrawsNothingMore) {
  // Use up all but two of this frame's temporary batches.
  while (hx_immTemporaryCount(0) < 94) ASSERT_NE(nullptr, batch(HX_IMM_POINTS, 1, 1));
  const std::u16string text(1000, u'A');
  TEXT_print(0, 100, u"%s", text.c_str());
  EXPECT_EQ(96u, hx_immTemporaryCount(0));
  const std::vector<Batch> drawn = glyphBatches();
  ASSERT_EQ(2u, drawn.size());
  EXPECT_EQ(256u, drawn[1].cells());
  // None left at all: nothing drawn, nothing written.
  TEXT_print(0, 100, u"ABC");
  EXPECT_EQ(2u, glyphBatches().size());
}

TEST_F(TextTest, ANullFontDrawsAndQueuesNothing) {
  TEXT_setFont(nullptr);
  TEXT_print(0, 0, u"ABC");
  TEXT_setFrames(10);
  TEXT_print(0, 0, u"ABC");
  EXPECT_TRUE(batches().empty());
  EXPECT_EQ(0, text_queueCount());
}

TEST_F(TextTest, UnloadingTheTextFontTakesItOutOfTheStyle) {
  unloadFont(font_);
  EXPECT_EQ(nullptr, TEXT_getStyle()->font);
  TEXT_print(0, 0, u"ABC");
  EXPECT_TRUE(batches().empty());
  // Another font under id 0 is what TEXT_initStates takes.
  FontRecord* next = loadFont("next", 0);
  TEXT_initStates();
  EXPECT_EQ(next, TEXT_getStyle()->font);
}

TEST_F(TextTest, ThePreviousRenderContextIsSelectedAgain) {
  const int32_t game = HX_contextCreate("game");
  for (int32_t previous : {game, -1}) {
    HX_contextSelect(previous);
    TEXT_print(0, 0, u"A");
    EXPECT_EQ(previous, HX_contextGetCurrentId());
  }
  for (const Batch& b : batches()) EXPECT_EQ(scene_, b.context);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
