// Fonts: loading from a ".wff" texture's block, the font list by name and
// id, unloading with the texture's reference, glyph lookup, and the blocks
// that are no font: missing, taken by a font before, or shorter than their
// glyph table.
#include "ui/text/font.h"

#include <gtest/gtest.h>

#include "font_writer.h"
#include "render/device/options.h"
#include "render/device_fixture.h"
#include "render/resources/database.h"
#include "render/resources/texfile.h"
#include "shell/core/hash.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/mem_fixture.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

// Writes small font files, loads them through FONT_load and checks the records, the font list and
// the texture references that result. A test describes a font, the fixture writes it as a ".wff"
// file, and the load copies the glyph table out of the texture's block and keeps one reference on
// the texture until FONT_unload. Other tests put damaged or missing blocks in the way and expect
// null with the counts unchanged. The last two need no device: they check a raw block's size and
// the text format the font files are written from.
FontwDesc sampleFont(const std::vector<FontwGlyph>& glyphs) {
  FontwDesc d;
  d.lineGap = 3;
  d.lineHeight = 12;
  d.glyphs = glyphs;
  d.atlasWidth = 16;
  d.atlasHeight = 8;
  return d;
}

FontwGlyph glyph(int32_t code, uint16_t x, int8_t advance) {
  FontwGlyph g;
  g.code = code;
  g.x = x;
  g.y = 1;
  g.width = 5;
  g.height = 7;
  // A negative value, so a load that lost the sign would fail the comparison.
  g.left = -1;
  g.top = 2;
  g.advance = advance;
  return g;
}

// Brings the font list up on a device. The helpers that write files answer the path without its
// extension, the form FONT_load is given.
class Fonts : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    FONT_init();
  }
  // Fonts a test leaves loaded are unloaded here while the font list and the device still exist.
  // The loop ends because each unload takes its font off the list.
  void TearDown() override {
    while (FontRecord* f = firstFont()) FONT_unload(f);
    FONT_shutdown();
    DeviceUp::TearDown();
  }
  // Any font left, whatever its id.
  FontRecord* firstFont() {
    // Only ids from -2 to 7 are searched, so a test that loads a font under another id must unload
    // it itself.
    for (int32_t id = -2; id < 8; ++id)
      if (FontRecord* f = FONT_find(id)) return f;
    return nullptr;
  }
  // Writes a font file and answers its name without the extension.
  std::string font(const std::string& name, const FontwDesc& desc) {
    writeFile(name + ".wff", FONTW_write(desc));
    return path(name);
  }
  // Two glyphs in a fixed order: the load test reads 'B' as record 1, with x 6 and advance 7.
  std::string standard(const std::string& name) {
    return font(name, sampleFont({glyph('A', 0, 6), glyph('B', 6, 7)}));
  }
  // A ".wim" texture: a texture without a block.
  std::string plainTexture(const std::string& name) {
    WimDesc d;
    d.width = d.height = 4;
    d.images.push_back(WIM_solid(d, 0xFF102030));
    writeFile(name + ".wim", WIM_write(d));
    return path(name);
  }
  // Looks the texture up by its expanded path without adding a reference, so tests can read
  // refCount through it; null once the texture is purged.
  HX_TEXTURE* texture(const std::string& name) {
    char expanded[FILE_PATH_SIZE];
    EXPECT_EQ(1, FILE_expandPath(name.c_str(), expanded));
    return hx_textureFind(expanded);
  }
};

TEST_F(Fonts, LoadCopiesHeaderAndGlyphsAndFreesTheTexturesBlock) {
  const std::string name = standard("font");
  FontRecord* f = FONT_load(name.c_str(), 3);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(3, f->id);
  EXPECT_EQ(2, f->glyphCount);
  EXPECT_EQ(3, f->lineGap);
  EXPECT_EQ(12, f->lineHeight);
  // The record has its own copy of the block's header, with the glyph count at offset 4, still
  // readable after the block is freed.
  EXPECT_EQ(2, BYTES_getU16(f->header + 4));
  char expanded[FILE_PATH_SIZE];
  FILE_expandPath(name.c_str(), expanded);
  // The hash is of the expanded path, not of the name as it was passed.
  EXPECT_EQ(HASH_string(expanded), f->nameHash);
  const FontGlyph& b = f->glyphs[1];
  EXPECT_EQ('B', b.code);
  EXPECT_EQ(6, b.x);
  EXPECT_EQ(1, b.y);
  EXPECT_EQ(5, b.width);
  EXPECT_EQ(7, b.height);
  EXPECT_EQ(-1, b.left);
  EXPECT_EQ(2, b.top);
  EXPECT_EQ(7, b.advance);
  ASSERT_NE(nullptr, f->texture);
  EXPECT_EQ(f->texture, texture(name));
  EXPECT_EQ(1, f->texture->refCount);
  // The texture stays but its block is gone, so no second font can be made from it.
  EXPECT_EQ(nullptr, f->texture->fileData);
  EXPECT_EQ(0u, f->texture->fileDataSize);
  EXPECT_EQ(16u, f->texture->width);
}

TEST_F(Fonts, OneNameGivesOneRecordAndTwoFilesUnderOneIdKeepBoth) {
  const std::string first = standard("first"), second = standard("second");
  FontRecord* a = FONT_load(first.c_str(), 0);
  ASSERT_NE(nullptr, a);
  // The name decides, not the id: the load answers the existing record, ignores id 5 and takes no
  // further texture reference.
  EXPECT_EQ(a, FONT_load(first.c_str(), 5));  // the font loaded before, its id unchanged
  EXPECT_EQ(0, a->id);
  EXPECT_EQ(1, a->texture->refCount);
  FontRecord* b = FONT_load(second.c_str(), 0);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);
  // Both fonts are listed under id 0 and the lookup answers the one loaded first.
  EXPECT_EQ(a, FONT_find(0));
  EXPECT_EQ(nullptr, FONT_find(5));
}

TEST_F(Fonts, UnloadUnlistsTheFontAndDropsOneTextureReference) {
  const std::string name = standard("font");
  FontRecord* f = FONT_load(name.c_str(), 0);
  ASSERT_NE(nullptr, f);
  HX_TEXTURE* t = HX_textureGet(name.c_str());  // a second holder of the texture
  ASSERT_EQ(f->texture, t);
  ASSERT_EQ(2, t->refCount);
  EXPECT_EQ(1, FONT_unload(f));
  EXPECT_EQ(nullptr, FONT_find(0));
  EXPECT_EQ(1, t->refCount);
  EXPECT_EQ(t, texture(name));  // still held, so not purged
  HX_textureRelease(t);
  // The list still takes a new font under the id that was just freed.
  FontRecord* again = FONT_load(standard("other").c_str(), 0);
  EXPECT_EQ(again, FONT_find(0));
}

TEST_F(Fonts, UnloadOfTheLastHolderPurgesTheTexture) {
  const std::string name = standard("font");
  FontRecord* f = FONT_load(name.c_str(), 0);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(1, FONT_unload(f));
  EXPECT_EQ(nullptr, texture(name));
  // A record that was never loaded is refused with 0, and so is null.
  FontRecord stranger = {};
  EXPECT_EQ(0, FONT_unload(&stranger));
  EXPECT_EQ(0, FONT_unload(nullptr));
}

TEST_F(Fonts, GlyphLookupTakesTheFirstRecordOfACodeAsSixteenBits) {
  const std::string name = font("font", sampleFont({glyph('A', 0, 6), glyph(0xE9, 6, 7), glyph('A', 12, 9),
                                                     glyph(0xFFFF, 18, 4)}));
  FontRecord* f = FONT_load(name.c_str(), 0);
  ASSERT_NE(nullptr, f);
  struct Case {
    int32_t code;
    int32_t index;  // of the record found, -1 none
  };
  const Case cases[] = {
      {'A', 0},      // the second 'A' is never returned
      {0xE9, 1},     // a Latin-1 letter
      {0xFFFF, 3},   // stored as int16 -1
      {-1, 3},       // the same 16 bits
      {0x100E9, 1},  // only the low 16 bits count
      {'Z', -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const FontGlyph* g = FONT_findGlyph(c.code, f);
    // Comparing addresses rather than codes tells the first 'A', record 0, from the second, record
    // 2.
    EXPECT_EQ(c.index < 0 ? nullptr : &f->glyphs[c.index], g);
  }
  EXPECT_EQ(nullptr, FONT_findGlyph('A', nullptr));
}

TEST_F(Fonts, GlyphCountZeroLoadsAndFindsNothing) {
  FontRecord* f = FONT_load(font("empty", sampleFont({})).c_str(), 1);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(0, f->glyphCount);
  EXPECT_EQ(nullptr, FONT_findGlyph('A', f));
  // Code 0 is asked for as well, since an empty table must not match a zero value.
  EXPECT_EQ(nullptr, FONT_findGlyph(0, f));
}

// Textures whose block is no font: null, the texture's reference given back,
// no font kept.
TEST_F(Fonts, ATextureWithoutABlockIsNoFont) {
  const std::string name = plainTexture("plain");
  EXPECT_EQ(nullptr, FONT_load(name.c_str(), 0));
  EXPECT_EQ(nullptr, FONT_find(0));
  ASSERT_NE(nullptr, texture(name));
  // The failed load gave its reference back but did not purge: the texture is still found, with a
  // count of 0.
  EXPECT_EQ(0, texture(name)->refCount);
}

TEST_F(Fonts, ABlockShorterThanItsHeaderOrGlyphTableIsNoFont) {
  struct Case {
    uint32_t size;
    uint16_t count;
  };
  // The header takes 32 bytes and each glyph 12. The first two sizes are below the header, 40
  // leaves 8 bytes for five glyphs, and the last is 32 + 48 + 11 = 91, one byte short of the 92
  // needed.
  const Case cases[] = {{20, 0}, {31, 0}, {40, 5}, {32 + 12 * 4 + 11, 5}};
  const std::string name = plainTexture("plain");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Holding a reference keeps the texture in place while a block is attached to it by hand.
    HX_TEXTURE* t = HX_textureGet(name.c_str());
    // A block of that size as the loader would keep it, its count at 4.
    auto* block = static_cast<uint8_t*>(MEM_alloc(c.size, MEM_ZERO_FILL));
    BYTES_putU16(block + 4, c.count);
    t->fileData = block;
    t->fileDataSize = c.size;
    const int16_t count = t->refCount;
    EXPECT_EQ(nullptr, FONT_load(name.c_str(), 0));
    EXPECT_EQ(nullptr, FONT_find(0));
    EXPECT_EQ(count, t->refCount);
    EXPECT_EQ(block, t->fileData);  // nothing taken
    // The refused block still belongs to the test. The texture's pointer and size are cleared
    // before the release, so it is not left pointing at freed memory.
    MEM_free(block);
    t->fileData = nullptr;
    t->fileDataSize = 0;
    HX_textureRelease(t);
  }
}

TEST_F(Fonts, ASecondNameOfATextureWhoseBlockWasTakenIsNoFont) {
  const std::string name = standard("font");
  FontRecord* f = FONT_load(name.c_str(), 0);
  ASSERT_NE(nullptr, f);
  // Another spelling: another name hash, the same texture (names are found
  // without regard to case).
  const std::string other = path("FONT");
  ASSERT_EQ(f->texture, texture(other));
  // The new hash matches no loaded font, so the load goes on to the texture, finds its block taken
  // and gives the reference back, leaving only the first font's.
  EXPECT_EQ(nullptr, FONT_load(other.c_str(), 1));
  EXPECT_EQ(nullptr, FONT_find(1));
  EXPECT_EQ(1, f->texture->refCount);
}

TEST_F(Fonts, ABlockADeviceResetReloadsIsFreedWithTheTexture) {
  // Taken before the font is loaded, so that the count at the end shows whether the reloaded block
  // was given back.
  const MemPoolInfo before = memtest::poolInfo("HX POOL");
  const std::string name = standard("font");
  FontRecord* f = FONT_load(name.c_str(), 0);
  ASSERT_NE(nullptr, f);
  HX_TEXTURE* t = f->texture;
  hx_texturesUnloadForReset(HX_UNLOAD_ALL);
  hx_texturesReloadAfterReset();
  ASSERT_EQ(t, texture(name));
  EXPECT_NE(nullptr, t->fileData);  // the reload keeps the file's bytes again
  // The size is that of the whole file, image included, so writing the same description again
  // gives the number to expect.
  EXPECT_EQ(FONTW_write(sampleFont({glyph('A', 0, 6), glyph('B', 6, 7)})).size(), t->fileDataSize);
  EXPECT_EQ(1, t->refCount);
  EXPECT_EQ(1, FONT_unload(f));
  EXPECT_EQ(nullptr, texture(name));
  EXPECT_EQ(before.usedCount, memtest::poolInfo("HX POOL").usedCount);
}

TEST(FontBlock, ChecksAgainstTheBlocksSize) {
  // Exactly room for three glyphs, 32 + 36 = 68 bytes; one byte less must fail.
  std::vector<uint8_t> block(32 + 12 * 3, 0);
  BYTES_putU16(block.data() + 4, 3);
  EXPECT_EQ(3, FONT_checkBlock(block.data(), static_cast<uint32_t>(block.size())));
  EXPECT_EQ(-1, FONT_checkBlock(block.data(), static_cast<uint32_t>(block.size() - 1)));
  EXPECT_EQ(-1, FONT_checkBlock(block.data(), 31));
  EXPECT_EQ(-1, FONT_checkBlock(nullptr, 100));
  BYTES_putU16(block.data() + 4, 0);
  // A count of 0 is a valid answer for a bare header, so failure is -1 and not 0.
  EXPECT_EQ(0, FONT_checkBlock(block.data(), 32));
}

TEST(FontText, GlyphsPackIntoAPowerOfTwoAtlas) {
  FontwDesc d;
  std::string error;
  // The rows under a glyph line are its image, '#' set and '.' clear. Code 65 is 3 by 2 from its
  // rows, and 0x20 has no rows and so a width of 0.
  ASSERT_EQ(1, FONTW_fromText("# a font\nheight 10\ngap 1\nglyph 65 4 0 -1\n#..\n.#.\nglyph 0x20 3 0 0\n"
                              "glyph 66 5 1 0\n##\n",
                              &d, &error))
      << error;
  ASSERT_EQ(3u, d.glyphs.size());
  EXPECT_EQ(10, d.lineHeight);
  EXPECT_EQ(1, d.lineGap);
  EXPECT_EQ(65, d.glyphs[0].code);
  EXPECT_EQ(3, d.glyphs[0].width);
  EXPECT_EQ(2, d.glyphs[0].height);
  EXPECT_EQ(-1, d.glyphs[0].top);
  EXPECT_EQ(0x20, d.glyphs[1].code);
  EXPECT_EQ(0, d.glyphs[1].width);
  // The first image is 3 wide, so 3 + 1 = 4; the empty glyph between them takes no room.
  EXPECT_EQ(4, d.glyphs[2].x);  // one clear texel after the first image
  // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8.
  EXPECT_EQ(0, d.atlasWidth & (d.atlasWidth - 1));
  EXPECT_EQ(0, d.atlasHeight & (d.atlasHeight - 1));
  EXPECT_EQ(0xFFFFFFFFu, d.atlas[0]);
  EXPECT_EQ(0x00FFFFFFu, d.atlas[1]);
  // Row 1, column 1 of the atlas, the '#' of the second row ".#.". A clear texel is white with
  // zero alpha, not black.
  EXPECT_EQ(0xFFFFFFFFu, d.atlas[d.atlasWidth + 1]);
  // The file: header fields, the records after it, then the image.
  const std::vector<uint8_t> file = FONTW_write(d);
  EXPECT_EQ(3, BYTES_getU16(file.data() + 4));
  EXPECT_EQ(1, file[8]);
  EXPECT_EQ(10, file[9]);
  // The third record starts two records of 12 bytes after the header, and its code comes first.
  EXPECT_EQ(66, BYTES_getU16(file.data() + 32 + 24));
  HxWimInfo info;
  ASSERT_EQ(1, hx_wffParse(file.data(), static_cast<uint32_t>(file.size()), &info));
  EXPECT_EQ(d.atlasWidth, info.width);
  // The pixels start 20 bytes after the glyph table, at 32 + 36 + 20 = 88. The pointer is into the
  // file's own bytes, so the vector must outlive info.
  EXPECT_EQ(file.data() + 32 + 36 + 20, info.pixels[0]);
  struct Bad {
    const char* text;
    const char* error;
  };
  // Lines count from 1 and the whole message is compared. In the second text the glyph line is 1,
  // "##" is 2, and the narrower "#" fails at 3.
  const Bad bad[] = {
      {"#.#\n", "line 1: an image row before any glyph"},
      {"glyph 65 1 0 0\n##\n#\n", "line 3: rows of different widths"},
      {"glyph 65 200 0 0\n", "line 1: cannot read \"glyph 65 200 0 0\""},
      {"size 3\n", "line 1: cannot read \"size 3\""},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    EXPECT_EQ(0, FONTW_fromText(b.text, &d, &error));
    EXPECT_EQ(b.error, error);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
