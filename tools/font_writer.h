// Writes bitmap fonts: a ".wff" whose first 32 bytes are the font header
// (glyph count u16 at 4, line gap u8 at 8, line height u8 at 9) followed by
// the glyph records (12 bytes: code, x, y, width, height, one unused byte,
// left, top, advance) and the A8R8G8B8 atlas image (WFF_write).
//
// Text source (FONTW_fromText), one statement a line; a line of nothing but
// "#" and "." is an image row, any other line starting with "#" a comment:
//   height <n>                        the line height (default: the tallest glyph)
//   gap <n>                           the line gap (default 0)
//   glyph <code> <advance> <left> <top>
//                                     a glyph (code decimal or 0x hex, a UTF-16
//                                     unit), followed by its image: rows of "#"
//                                     (set) and "." (clear), all of one width;
//                                     a glyph without rows has no image
// The images are packed in rows into a power-of-two atlas, one clear texel
// between them; set texels are opaque white, clear ones transparent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FontwGlyph {
  int32_t code = 0;
  uint16_t x = 0, y = 0;
  uint8_t width = 0, height = 0;
  int8_t left = 0, top = 0, advance = 0;
};

struct FontwDesc {
  uint8_t lineGap = 0;
  uint8_t lineHeight = 0;
  std::vector<FontwGlyph> glyphs;  // file order
  uint16_t atlasWidth = 8, atlasHeight = 8;
  std::vector<uint32_t> atlas;     // 0xAARRGGBB, rows top to bottom; empty: all clear
};

std::vector<uint8_t> FONTW_write(const FontwDesc& desc);
// The glyph records alone, as they follow the 32-byte header.
std::vector<uint8_t> FONTW_glyphRecords(const std::vector<FontwGlyph>& glyphs);

// Reads the text source; 0 with the line and the reason in `error`.
int FONTW_fromText(const std::string& text, FontwDesc* out, std::string* error);
