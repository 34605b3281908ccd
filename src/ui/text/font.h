// Bitmap fonts: one texture holds every glyph image, and the data block the
// texture loader keeps with a ".wff" file holds the font header and the
// glyph table. Fonts are registered under a small integer id (0: the font of
// the current language) in a list in load order. Main thread only.
//
// Font block (little-endian): glyph count u16 at 4, line gap u8 at 8 (added
// to the line height between wrapped lines), line height u8 at 9, the rest
// of the first 32 bytes unread; glyph records of 12 bytes from 32: code int16
// (a UTF-16 unit), x u16, y u16 (texels), width u8, height u8, one unread
// byte, left offset int8, top offset int8, advance int8.
#pragma once
#include <cstdint>

struct HX_TEXTURE;

enum { FONT_HEADER_BYTES = 32, FONT_GLYPH_BYTES = 12 };

struct FontGlyph {
  int16_t code;
  uint16_t x, y;
  uint8_t width, height;
  uint8_t unused;
  int8_t left;     // the image starts this far left of the pen
  int8_t top;      // the image starts this far above the text's y
  int8_t advance;  // from the image's left edge to the next pen position
};

struct FontRecord {
  uint32_t nameHash;                  // HASH_string of the expanded file name
  uint8_t header[FONT_HEADER_BYTES];  // the block's first 32 bytes
  uint16_t glyphCount;
  uint8_t lineGap;
  uint8_t lineHeight;
  FontGlyph* glyphs;                  // glyphCount records, file order
  HX_TEXTURE* texture;                // one reference held
  int32_t id;
  FontRecord* next;                   // load order
};

// Empties the font list.
void FONT_init();
// Registers the script library FONT.
void FONT_start();
// Clears the state; the fonts loaded are not freed.
void FONT_shutdown();

// Loads the font file under an id; a name loaded before gives its font again
// (its id unchanged). Null when the texture has no data block or the block
// is shorter than its header or glyph table; the texture's reference is then
// released and nothing is kept. The texture's block is freed once the header
// and glyphs are copied.
FontRecord* FONT_load(const char* name, int32_t id);
// Unlinks and frees a font, releases its texture and purges the materials
// and textures no longer referenced. 1 when the font was in the list.
int32_t FONT_unload(FontRecord* font);
// The first font in load order with the id, null when none.
FontRecord* FONT_find(int32_t id);
// The first glyph record of the code (compared as 16-bit values), null when
// the font has none.
const FontGlyph* FONT_findGlyph(int32_t code, const FontRecord* font);

// Called by FONT_unload with a font before it is freed, so that the text
// module drops it from its styles; null for none. Kept apart from the font
// list: FONT_init and FONT_shutdown leave it as it is.
void font_setUnloadHook(void (*hook)(const FontRecord* font));

// The glyph count of a font block of `size` bytes, or -1 when the block is
// shorter than its header or its glyph table.
int32_t FONT_checkBlock(const uint8_t* block, uint32_t size);
// Reads glyph i of a checked block.
FontGlyph FONT_readGlyph(const uint8_t* block, int32_t i);
