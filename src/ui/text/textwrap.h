// Text layout in a style's font and scale: drawn widths, the characters that
// fit in the box without wrap, and the lines of a word-wrapped text.
//
// A character's drawn width is (advance - left offset) x scale; the box test
// without wrap uses advance + 1, unscaled. Characters without a glyph have
// no width and move no pen.
#pragma once
#include <cstdint>

struct FontGlyph;
struct TextStyle;

struct TextLine {
  int32_t start;   // first character
  int32_t length;  // characters drawn
};

// The glyph of a character in the style's font, null when none.
const FontGlyph* text_glyph(const TextStyle* style, char16_t c);
// The drawn width of the first `length` characters.
float text_drawnWidth(const TextStyle* style, const char16_t* text, int32_t length);
// The characters that fit in the box, counted from the pen at x by the
// justification: left, the pen moves right by advance + 1 and counting stops
// at the first character that takes it past box x + width; right, it moves
// left and stops at the first that takes it left of box x; centre, it moves
// by half of advance + 1 to both sides and stops at the first that takes
// either side out of the box. 0 when not even the first one fits.
int32_t text_fitCount(const TextStyle* style, const char16_t* text, int32_t length, float x);
// Splits a text into at most TEXT_MAX_LINES lines no wider than the box. A
// line ends where the next character would take it past the box width: at
// the last break point (a space, dropped, or one of , - . : ; ? which stays
// on the line), else before that character. A box narrower than a line's
// first character gives an empty line that does not advance; the scan ends
// at the text's end or the line cap. Answers the count of lines.
int32_t text_wrapLines(const TextStyle* style, const char16_t* text, int32_t length, TextLine* lines);
