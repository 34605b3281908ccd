/*
 * Measures and breaks text one character at a time, taking each glyph from the style's font.
 * Wrapping compares summed drawn widths with the box width, while the count without wrap moves a
 * pen from a given x against the box edges. The results are counts and index ranges into the
 * caller's characters; no text is copied, so a range has meaning only beside that same text.
 */
#include "ui/text/textwrap.h"

#include "ui/text/font.h"
#include "ui/text/text.h"

namespace {

float drawnWidth(const TextStyle* style, const FontGlyph* g) {
  return g ? static_cast<float>(g->advance - g->left) * style->scale : 0.0f;
}

// Break points that stay on the line they end.
bool staysOnLine(char16_t c) {
  return c == u',' || c == u'-' || c == u'.' || c == u':' || c == u';' || c == u'?';
}

}  // namespace

const FontGlyph* text_glyph(const TextStyle* style, char16_t c) { return FONT_findGlyph(c, style->font); }

float text_drawnWidth(const TextStyle* style, const char16_t* text, int32_t length) {
  float width = 0.0f;
  for (int32_t i = 0; i < length; ++i) width += drawnWidth(style, text_glyph(style, text[i]));
  return width;
}

int32_t text_fitCount(const TextStyle* style, const char16_t* text, int32_t length, float x) {
  const float left = style->boxX;
  const float right = style->boxX + style->boxWidth;
  float pen = x;
  float half = 0.0f;
  for (int32_t i = 0; i < length; ++i) {
    const FontGlyph* g = text_glyph(style, text[i]);
    if (!g) continue;
    const float step = static_cast<float>(g->advance) + 1.0f;
    switch (style->justify) {
      case TEXT_JUSTIFY_RIGHT:
        pen -= step;
        if (pen < left) return i;
        break;
      case TEXT_JUSTIFY_CENTRE:
        // With x 100, a box from 88 to 112 and steps of 10, half grows 5, 10, 15; the third
        // character would reach 85, so the answer is 2.
        half += step * 0.5f;
        if (x - half < left || x + half > right) return i;
        break;
      default:
        pen += step;
        if (pen > right) return i;
        break;
    }
  }
  return length;
}

int32_t text_wrapLines(const TextStyle* style, const char16_t* text, int32_t length, TextLine* lines) {
  int32_t count = 0;
  int32_t start = 0;
  while (start < length && count < TEXT_MAX_LINES) {
    float width = 0.0f;
    int32_t end = length, next = length;  // this line's end, the next line's start
    int32_t breakEnd = -1, breakNext = -1;
    for (int32_t i = start; i < length; ++i) {
      const char16_t c = text[i];
      // A space ends the line before it; the next line starts after it.
      if (c == u' ') {
        breakEnd = i;
        breakNext = i + 1;
      }
      width += drawnWidth(style, text_glyph(style, c));
      // For "ab cd" at 10 per character and a box of 35, c brings the width to 40. The space had
      // set breakEnd 2 and breakNext 3, so the line is "ab" and the next one starts at c.
      if (width > style->boxWidth) {
        if (breakEnd >= 0) {
          end = breakEnd;
          next = breakNext;
        } else {
          end = next = i;  // nothing fits before it: an empty line when i is the start
        }
        break;
      }
      // Recorded after the width test, so a mark that itself overflows is no break point for this
      // line.
      if (staysOnLine(c)) breakEnd = breakNext = i + 1;
    }
    lines[count].start = start;
    lines[count].length = end - start;
    ++count;
    start = next;
  }
  return count;
}
