/*
 * Loads bitmap fonts into a linked list and looks up fonts and glyphs in it. Loading takes the
 * data block kept with the texture, checks its size, decodes the glyph records and appends the
 * font. Unloading reverses this, telling the hook before the record is freed. Glyph pointers
 * handed out point into the font's table and end with the font.
 */
#include "ui/text/font.h"

#include <cstring>

#include "render/resources/database.h"
#include "render/resources/texture.h"
#include "shell/core/bytes.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "ui/text/fontlib.h"

namespace {

struct FontState {
  FontRecord* first;  // load order
};

FontState g_font;
void (*g_unloadHook)(const FontRecord* font) = nullptr;

bool unlinkFont(FontRecord* font) {
  // Walks the links rather than the records, so removing the first font needs no special case.
  for (FontRecord** at = &g_font.first; *at; at = &(*at)->next)
    if (*at == font) {
      *at = font->next;
      font->next = nullptr;
      return true;
    }
  return false;
}

void freeFont(FontRecord* font) {
  if (font->glyphs) MEM_free(font->glyphs);
  MEM_free(font);
}

}  // namespace

int32_t FONT_checkBlock(const uint8_t* block, uint32_t size) {
  if (!block || size < FONT_HEADER_BYTES) return -1;
  const uint32_t count = BYTES_getU16(block + 4);
  // Dividing avoids an overflowing product. A block of 56 bytes leaves 24 after the header, room
  // for 2 glyphs, so a count of 3 is refused.
  if ((size - FONT_HEADER_BYTES) / FONT_GLYPH_BYTES < count) return -1;
  return static_cast<int32_t>(count);
}

FontGlyph FONT_readGlyph(const uint8_t* block, int32_t i) {
  // Glyph 2 starts at 32 + 12 * 2 = 56. The index is not checked here.
  const uint8_t* p = block + FONT_HEADER_BYTES + FONT_GLYPH_BYTES * i;
  FontGlyph g;
  g.code = static_cast<int16_t>(BYTES_getU16(p));
  g.x = BYTES_getU16(p + 2);
  g.y = BYTES_getU16(p + 4);
  g.width = p[6];
  g.height = p[7];
  g.unused = p[8];
  // The offsets are signed: a byte of 254 reads as -2.
  g.left = static_cast<int8_t>(p[9]);
  g.top = static_cast<int8_t>(p[10]);
  g.advance = static_cast<int8_t>(p[11]);
  return g;
}

void font_setUnloadHook(void (*hook)(const FontRecord* font)) { g_unloadHook = hook; }

void FONT_init() { g_font = FontState(); }

void FONT_start() { FONT_registerScriptLib(); }

void FONT_shutdown() { g_font = FontState(); }

FontRecord* FONT_load(const char* name, int32_t id) {
  if (!name) return nullptr;
  char expanded[FILE_PATH_SIZE];
  if (!FILE_expandPath(name, expanded)) return nullptr;
  // Hashing the expanded path lets different spellings of one file find the same font.
  const uint32_t hash = HASH_string(expanded);
  for (FontRecord* f = g_font.first; f; f = f->next)
    if (f->nameHash == hash) return f;

  HX_TEXTURE* texture = HX_textureGet(name);
  // The block is gone when another font took it already: no font then.
  const auto* block = static_cast<const uint8_t*>(texture->fileData);
  // A missing block counts as size 0 and gives -1.
  const int32_t count = FONT_checkBlock(block, block ? texture->fileDataSize : 0);
  auto* font = count < 0 ? nullptr : static_cast<FontRecord*>(MEM_alloc(sizeof(FontRecord), MEM_ZERO_FILL));
  FontGlyph* glyphs = nullptr;
  // A count of 0 is accepted: the font then has a null glyph table.
  if (font && count > 0) {
    glyphs = static_cast<FontGlyph*>(MEM_alloc(sizeof(FontGlyph) * static_cast<uint32_t>(count), 0));
    if (!glyphs) {
      MEM_free(font);
      font = nullptr;
    }
  }
  if (!font) {
    HX_textureRelease(texture);
    return nullptr;
  }
  font->nameHash = hash;
  std::memcpy(font->header, block, FONT_HEADER_BYTES);
  font->glyphCount = static_cast<uint16_t>(count);
  font->lineGap = block[8];
  font->lineHeight = block[9];
  for (int32_t i = 0; i < count; ++i) glyphs[i] = FONT_readGlyph(block, i);
  font->glyphs = glyphs;
  font->texture = texture;
  font->id = id;
  // Must follow the last read of the block; clearing the fields keeps the texture from pointing at
  // freed memory.
  MEM_free(texture->fileData);
  texture->fileData = nullptr;
  texture->fileDataSize = 0;
  // Appending keeps load order, on which FONT_find relies when two fonts share an id.
  FontRecord** at = &g_font.first;
  while (*at) at = &(*at)->next;
  *at = font;
  return font;
}

int32_t FONT_unload(FontRecord* font) {
  if (!font || !unlinkFont(font)) return 0;
  // The font is already out of the list here, but its record is still whole for the hook to read.
  if (g_unloadHook) g_unloadHook(font);
  // Saved because the record is freed before the release; the purge comes last so that it can find
  // the texture unreferenced.
  HX_TEXTURE* texture = font->texture;
  freeFont(font);
  if (texture) HX_textureRelease(texture);
  DB_purgeMaterials();
  return 1;
}

FontRecord* FONT_find(int32_t id) {
  for (FontRecord* f = g_font.first; f; f = f->next)
    if (f->id == id) return f;
  return nullptr;
}

const FontGlyph* FONT_findGlyph(int32_t code, const FontRecord* font) {
  if (!font) return nullptr;
  // Both sides are compared unsigned, because codes from 32768 up are stored negative: 65281 is
  // held as -255 and still matches.
  const uint16_t wanted = static_cast<uint16_t>(code);
  for (uint16_t i = 0; i < font->glyphCount; ++i)
    if (static_cast<uint16_t>(font->glyphs[i].code) == wanted) return &font->glyphs[i];
  return nullptr;
}
