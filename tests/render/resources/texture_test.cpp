/*
 * Follows texture files from bytes to the device. The first part builds ".wim" and ".wff" files in
 * memory and runs the parsers on good and damaged copies. The second writes files into the
 * fixture's folder, gets textures by name and reads the device levels back. Options such as
 * compression, detail and palette variants are set before the get, because they take effect while
 * loading. A name that fails to load yields the default texture, so many tests tell success from
 * failure by the texture's name or size.
 */
#include "render/resources/texture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "render/device_fixture.h"
#include "render/resources/stream.h"
#include "render/resources/texfile.h"
#include "shell/core/bytes.h"
#include "shell/file/file.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr uint32_t kDxt1 = PF_GFX_FMT_DXT1, kDxt3 = PF_GFX_FMT_DXT3, kDxt5 = PF_GFX_FMT_DXT5;

// Format, size and level count are filled in before the patterns are made from them. A P8
// description gets 256 equal colours, so whatever index a pixel holds, it must come out as
// 0xFF102030.
WimDesc desc(uint32_t format, uint16_t w, uint16_t h, uint32_t levels, uint32_t images = 1) {
  WimDesc d;
  d.format = format;
  d.width = w;
  d.height = h;
  d.levels = levels;
  for (uint32_t i = 0; i < images; i++) d.images.push_back(WIM_pattern(d, i));
  if (format == PF_GFX_FMT_P8) d.palettes.push_back({0x61, std::vector<uint32_t>(256, 0xFF102030u)});
  return d;
}

// --- Reading and writing the files -----------------------------------------------

struct RoundTrip {
  const char* what;
  uint32_t format;
  uint16_t w, h;
  uint32_t levels, images;
  bool pow2;
  uint32_t bpp, ppb;
};

class WimFiles : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(WimFiles, WriterAndReaderAgree) {
  const RoundTrip& c = GetParam();
  WimDesc d;
  d.format = c.format;
  d.width = c.w;
  d.height = c.h;
  d.levels = c.levels;
  d.pow2Flag = c.pow2;
  for (uint32_t i = 0; i < c.images; i++) d.images.push_back(WIM_pattern(d, i + 1));
  if (c.format == PF_GFX_FMT_P8) {
    // Two palettes of different entry kinds: the first is stored with four bytes a colour, the
    // second with three, which drops the alpha.
    d.palettes.push_back({0x61, {0x11223344u, 0x55667788u}});
    d.palettes.push_back({0x33, {0x00ABCDEFu}});
  }
  const std::vector<uint8_t> file = WIM_write(d);
  HxWimInfo info;
  ASSERT_EQ(1, hx_wimParse(file.data(), static_cast<uint32_t>(file.size()), &info));
  EXPECT_EQ(c.images, info.imageCount);
  EXPECT_EQ(c.format, info.entry.format);
  EXPECT_EQ(c.bpp, info.entry.bytesPerPixel);
  EXPECT_EQ(c.ppb, info.pixelsPerByte);
  EXPECT_EQ(c.levels, info.levelCount);
  // With the power-of-two flag, 60 x 20 is reported as 64 x 32, the next powers of two.
  const uint32_t w = c.pow2 ? 64 : c.w, h = c.pow2 ? 32 : c.h;
  EXPECT_EQ(w, info.width);
  EXPECT_EQ(h, info.height);
  // levelBytes is the sum over the levels of one image. It is asserted because the comparisons
  // below read that many bytes from both sides.
  ASSERT_EQ(WIM_imageBytes(d), info.levelBytes);
  for (uint32_t i = 0; i < c.images; i++)
    EXPECT_EQ(0, std::memcmp(d.images[i].data(), info.pixels[i], info.levelBytes)) << "image " << i;
  if (c.format == PF_GFX_FMT_P8) {
    ASSERT_EQ(2u, info.paletteCount);
    EXPECT_EQ(0x61, info.palettes[0][0]);
    // A palette record holds its colour count at offset 2 and its first colour at offset 12.
    EXPECT_EQ(2, BYTES_getU16(info.palettes[0] + 2));
    // 4-byte entries are stored A, B, G, R; 3-byte entries B, G, R.
    const uint8_t first[4] = {0x11, 0x44, 0x33, 0x22};
    EXPECT_EQ(0, std::memcmp(first, info.palettes[0] + 12, 4));
    const uint8_t three[3] = {0xEF, 0xCD, 0xAB};
    EXPECT_EQ(0, std::memcmp(three, info.palettes[1] + 12, 3));
  }
  // The same image as a ".wff": header at 32, pixels at 52 (56 compressed).
  const std::vector<uint8_t> wff = WFF_write(d);
  // The comparison relies on the three compressed codes being larger numbers than the plain
  // formats in the table.
  EXPECT_EQ(32u + (c.ppb != 1 || c.format >= kDxt1 ? 24u : 20u) + WIM_imageBytes(d), wff.size());
  HxWimInfo one;
  ASSERT_EQ(1, hx_wffParse(wff.data(), static_cast<uint32_t>(wff.size()), &one));
  // The parsed pixels point into the given buffer and are not a copy, so the buffer must outlive
  // the info.
  EXPECT_EQ(wff.data() + (c.format >= kDxt1 ? 56 : 52), one.pixels[0]);
  EXPECT_EQ(0, std::memcmp(d.images[0].data(), one.pixels[0], one.levelBytes));
}

// The first text of a case becomes its test name, so it is kept to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, WimFiles,
    ::testing::Values(RoundTrip{"p8", PF_GFX_FMT_P8, 16, 8, 3, 1, false, 1, 1},
                      RoundTrip{"r5g6b5", PF_GFX_FMT_R5G6B5, 16, 16, 2, 1, false, 2, 1},
                      RoundTrip{"a8r8g8b8", PF_GFX_FMT_A8R8G8B8, 8, 4, 4, 1, false, 4, 1},
                      RoundTrip{"pow2", PF_GFX_FMT_A8R8G8B8, 60, 20, 1, 1, true, 4, 1},
                      RoundTrip{"cube", PF_GFX_FMT_A8R8G8B8, 8, 8, 2, 6, false, 4, 1},
                      RoundTrip{"dxt1", kDxt1, 8, 8, 4, 1, false, 0, 2},
                      RoundTrip{"dxt3", kDxt3, 16, 8, 2, 1, false, 0, 1},
                      RoundTrip{"dxt5", kDxt5, 8, 8, 3, 1, false, 0, 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(WimFile, CompressedCodesAreWrittenAsTheirLetters) {
  const std::vector<uint8_t> file = WIM_write(desc(kDxt5, 4, 4, 1));
  const uint32_t image = BYTES_getU32(file.data() + 16);
  // 0x80 in the header's first byte marks a compressed image; the real format code follows at
  // offset 20.
  EXPECT_EQ(0x80, file[image]);
  // The letters are stored last one first: 5, T, X, D.
  const uint8_t code[4] = {0x35, 0x54, 0x58, 0x44};
  EXPECT_EQ(0, std::memcmp(code, file.data() + image + 20, 4));
}

TEST(WimFile, ThinDxtLevelsTakeTheirShareOfBytes) {
  // 8x8 DXT1 in four levels: 32, 8, 2 and 0 bytes.
  WimDesc d = desc(kDxt1, 8, 8, 4);
  // DXT1 takes half a byte per pixel: 64, 16, 4 and 1 pixels give 32, 8, 2 and, by whole-number
  // division, 0. The bytes are not rounded up to blocks of 8.
  EXPECT_EQ(32u, WIM_levelBytes(d, 0));
  EXPECT_EQ(8u, WIM_levelBytes(d, 1));
  EXPECT_EQ(2u, WIM_levelBytes(d, 2));
  EXPECT_EQ(0u, WIM_levelBytes(d, 3));
}

// Each damaged file is refused; every check reads only inside the file.
struct Damage {
  const char* what;
  void (*apply)(std::vector<uint8_t>& file);
};

// The image table starts at offset 16, and its first entry is the position of the first image
// header. The file must still hold at least 20 bytes when this is called.
uint32_t firstImage(const std::vector<uint8_t>& f) { return BYTES_getU32(f.data() + 16); }

// Each entry is applied to a fresh copy of the same valid file, so entries do not build on one
// another. Image counts of 1 and 6 are accepted elsewhere in these tests; 0 and 2 are not.
const Damage kDamages[] = {
    {"image count 2", [](std::vector<uint8_t>& f) { BYTES_putU32(f.data() + 8, 2); }},
    {"image count 0", [](std::vector<uint8_t>& f) { BYTES_putU32(f.data() + 8, 0); }},
    {"table past the end", [](std::vector<uint8_t>& f) { BYTES_putU32(f.data() + 8, 6); f.resize(40); }},
    {"image past the end", [](std::vector<uint8_t>& f) { BYTES_putU32(f.data() + 16, 0xFFFFFFF0u); }},
    {"header cut", [](std::vector<uint8_t>& f) { f.resize(firstImage(f) + 10); }},
    {"levels cut", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
    {"more levels than data", [](std::vector<uint8_t>& f) { f[firstImage(f) + 18] = 7; }},
    {"format number unknown", [](std::vector<uint8_t>& f) { f[firstImage(f)] = 5; }},
    {"compressed code unknown",
     [](std::vector<uint8_t>& f) {
       f[firstImage(f)] = 0x80;
       // 0x32 is the digit 2, so the code reads DXT2. Inserting it moves the pixels back, leaving
       // the file long enough, so the code itself is what is wrong.
       f.insert(f.begin() + firstImage(f) + 20, {0x32, 0x54, 0x58, 0x44});
     }},
    {"zero width", [](std::vector<uint8_t>& f) { BYTES_putU16(f.data() + firstImage(f) + 2, 0); }},
    // 32768 x 32768 pixels of four bytes in one level: 2^32 bytes, which a
    // sum in 32 bits takes for none.
    {"sides of 32768 in one level",
     [](std::vector<uint8_t>& f) {
       BYTES_putU16(f.data() + firstImage(f) + 2, 32768);
       BYTES_putU16(f.data() + firstImage(f) + 8, 32768);
       // The byte at offset 18 counts the levels after the first, so 0 means a single level.
       f[firstImage(f) + 18] = 0;
     }},
    {"file of 15 bytes", [](std::vector<uint8_t>& f) { f.resize(15); }},
};

class WimDamaged : public ::testing::TestWithParam<Damage> {};
TEST_P(WimDamaged, IsRefused) {
  // 8 x 8 and 4 x 4 pixels of four bytes are 320 bytes of levels, so even one byte less cuts into
  // the last level.
  std::vector<uint8_t> file = WIM_write(desc(PF_GFX_FMT_A8R8G8B8, 8, 8, 2));
  GetParam().apply(file);
  HxWimInfo info;
  EXPECT_EQ(0, hx_wimParse(file.data(), static_cast<uint32_t>(file.size()), &info));
}
INSTANTIATE_TEST_SUITE_P(Files, WimDamaged, ::testing::ValuesIn(kDamages), [](const auto& info) {
  std::string n = info.param.what;
  // Test names may hold letters, digits and underscores, so spaces in the description are
  // replaced. The cast is needed because isalnum is undefined for negative characters.
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

TEST(WimPalettes, ChainIsCheckedRecordByRecord) {
  WimDesc d = desc(PF_GFX_FMT_P8, 4, 4, 1);
  // The description already has one palette of 256 colours, so this makes a chain of two.
  d.palettes.push_back({0x61, {1, 2, 3}});
  const std::vector<uint8_t> good = WIM_write(d);
  HxWimInfo info;
  ASSERT_EQ(1, hx_wimParse(good.data(), static_cast<uint32_t>(good.size()), &info));
  EXPECT_EQ(2u, info.paletteCount);

  std::vector<uint8_t> cut = good;
  cut.resize(cut.size() - 1);  // the last record's colours run past the end
  EXPECT_EQ(0, hx_wimParse(cut.data(), static_cast<uint32_t>(cut.size()), &info));

  std::vector<uint8_t> far = good;
  // The palette position at offset 4 counts from the image header; this value points far beyond
  // the file.
  BYTES_putU32(far.data() + firstImage(far) + 4, 0x7FFFFFFFu);
  EXPECT_EQ(0, hx_wimParse(far.data(), static_cast<uint32_t>(far.size()), &info));

  std::vector<uint8_t> big = good;
  // Adds the header's position to the relative one to reach the first palette record.
  const uint32_t pal = firstImage(big) + BYTES_getU32(big.data() + firstImage(big) + 4);
  // 257 colours are one more than an 8-bit index can select.
  BYTES_putU16(big.data() + pal + 2, 257);
  EXPECT_EQ(0, hx_wimParse(big.data(), static_cast<uint32_t>(big.size()), &info));
}

TEST(WimPalettes, AChainOfMoreThan256RecordsIsRefused) {
  WimDesc d = desc(PF_GFX_FMT_P8, 4, 4, 1);
  // Replaces the palette the helper added, so there are exactly 256 records, the largest chain
  // accepted.
  d.palettes.assign(256, {0x61, {1}});
  std::vector<uint8_t> file = WIM_write(d);
  HxWimInfo info;
  ASSERT_EQ(1, hx_wimParse(file.data(), static_cast<uint32_t>(file.size()), &info));
  EXPECT_EQ(256u, info.paletteCount);
  d.palettes.push_back({0x61, {1}});
  file = WIM_write(d);
  EXPECT_EQ(0, hx_wimParse(file.data(), static_cast<uint32_t>(file.size()), &info));
}

TEST(WffFile, HeaderOrDataOutsideTheFileIsRefused) {
  std::vector<uint8_t> file = WFF_write(desc(PF_GFX_FMT_A8R8G8B8, 4, 4, 1));
  HxWimInfo info;
  std::vector<uint8_t> index = file;
  // Headers are chosen in steps of 12 bytes: 32 + 12 = 44. The pixels then start at 64 and need 64
  // bytes, up to 128, while the file has 116.
  BYTES_putU16(index.data() + 4, 1);  // header at 44: its pixels run past the end
  EXPECT_EQ(0, hx_wffParse(index.data(), static_cast<uint32_t>(index.size()), &info));
  // The largest index puts the header at 32 + 12 * 65535 = 786452, far outside the file.
  BYTES_putU16(index.data() + 4, 0xFFFF);
  EXPECT_EQ(0, hx_wffParse(index.data(), static_cast<uint32_t>(index.size()), &info));
  // 40 bytes cut through the header itself, which runs from 32 to 52.
  file.resize(40);
  EXPECT_EQ(0, hx_wffParse(file.data(), static_cast<uint32_t>(file.size()), &info));
}

// --- Loading -----------------------------------------------------------------------

class Textures : public DeviceUp {
 protected:  // The name as the texture list holds it: path-expanded.
  std::string expanded(const std::string& name) const {
    char out[FILE_PATH_SIZE];
    // EXPECT is used because ASSERT can stand only in functions that return nothing.
    EXPECT_EQ(1, FILE_expandPath((dir_ + "/" + name).c_str(), out));
    return out;
  }
  // Holds for 2D textures alone; the cube map test casts to the cube type itself.
  static PfGfxTexture* tex2d(HX_TEXTURE* t) { return static_cast<PfGfxTexture*>(t->deviceTexture); }
  static uint32_t format(HX_TEXTURE* t) {
    PfGfxSurfaceDesc d;
    EXPECT_EQ(PF_GFX_OK, PF_gfxTextureGetLevelDesc(tex2d(t), 0, &d));
    return d.format;
  }
  // Gives a pointer to one level's bytes. The surface is released before the return, so the
  // pointer is of use only while the texture is alive.
  static const uint8_t* levelBytes(HX_TEXTURE* t, uint32_t level, int32_t* pitch) {
    PfGfxSurface* s = nullptr;
    EXPECT_EQ(PF_GFX_OK, PF_gfxTextureGetSurfaceLevel(tex2d(t), level, &s));
    const uint8_t* bytes = PF_gfxSurfaceBytes(s, pitch);
    PF_gfxRelease(s);
    return bytes;
  }
  // The default written here is 4 x 4, while the one made in memory is 2 x 2, so the width tells
  // them apart.
  void writeDefault() {
    WimDesc d = desc(PF_GFX_FMT_A8R8G8B8, 4, 4, 1);
    d.images[0] = WIM_solid(d, 0xFF00FF00u);
    writeFile("default.wim", WIM_write(d));
  }
};

TEST_F(Textures, AWimLoadsWithItsLevelsAndCounts) {
  // Compression is off so that the device's bytes can be compared directly with the file's.
  HX_setTextureCompression(0);
  WimDesc d = desc(PF_GFX_FMT_A8R8G8B8, 16, 8, 3);
  writeFile("rock.wim", WIM_write(d));
  HX_TEXTURE* t = get("rock");
  ASSERT_NE(nullptr, t->deviceTexture);
  EXPECT_EQ(HX_TEXTYPE_2D, t->type);
  EXPECT_EQ(HX_TEXSRC_FILE, t->source);
  EXPECT_EQ(16u, t->width);
  EXPECT_EQ(8u, t->height);
  EXPECT_EQ(expanded("rock"), t->name);
  EXPECT_EQ(3u, PF_gfxTextureGetLevelCount(tex2d(t)));
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, format(t));
  int32_t pitch = 0;
  const uint8_t* level1 = levelBytes(t, 1, &pitch);
  // Level 1 starts after the 16 * 8 * 4 = 512 bytes of level 0. One row of 8 pixels is compared,
  // so row padding on the device does not matter.
  EXPECT_EQ(0, std::memcmp(level1, d.images[0].data() + WIM_levelBytes(d, 0), 8 * 4));
  EXPECT_EQ(1, t->refCount);
  EXPECT_EQ(t, get("ROCK"));  // names match in any case
  EXPECT_EQ(2, t->refCount);
  HX_textureRelease(t);
  EXPECT_EQ(1, t->refCount);
  HX_textureRelease(t);
  EXPECT_EQ(0, t->refCount);
  EXPECT_EQ(t, hx_textureFind(expanded("rock").c_str()));  // kept at count 0
  // A release at count 0 takes the texture out of the list, so unloading needs one release more
  // than there were gets. Tests that reload a name depend on this.
  HX_textureRelease(t);
  EXPECT_EQ(nullptr, hx_textureFind(expanded("rock").c_str()));
}

TEST_F(Textures, ReleasingATextureNotInTheListIsFatal) {
  HX_TEXTURE stray = {};
  char name[] = "stray";
  // The name member takes a writable string, which a literal is not.
  stray.name = name;
  EXPECT_EXIT(HX_textureRelease(&stray), ::testing::ExitedWithCode(1),
              "\\[HX\\] Could not delete the texture \"stray\" as it does not exist in the database!");
}

TEST_F(Textures, BmpIsTriedBeforeWim) {
  writeFile("both.wim", WIM_write(desc(PF_GFX_FMT_A8R8G8B8, 8, 8, 3)));
  // Both files exist under one name and differ in level count, which shows which of them was
  // loaded.
  writeFile("both.bmp", BMP_write24(8, 8, std::vector<uint32_t>(64, 0xFF336699u)));
  HX_TEXTURE* t = get("both");
  EXPECT_EQ(1u, PF_gfxTextureGetLevelCount(tex2d(t)));  // the image role's one level, not the wim's three
  EXPECT_EQ(PF_GFX_FMT_DXT5, format(t));
}

// One case: the stored size and level count, the detail setting, then the levels and width
// expected on the device and the stored level that becomes its top.
struct Detail {
  uint16_t size;
  uint32_t levels;
  int32_t detail;
  uint32_t wantLevels, wantSize, firstStoredLevel;
};
class TextureDetail : public Textures, public ::testing::WithParamInterface<Detail> {};
TEST_P(TextureDetail, DropsTopLevels) {
  const Detail& c = GetParam();
  HX_setTextureCompression(0);
  HX_setTextureDetail(c.detail);
  WimDesc d = desc(PF_GFX_FMT_A8R8G8B8, c.size, c.size, c.levels);
  writeFile("detail.wim", WIM_write(d));
  HX_TEXTURE* t = get("detail");
  EXPECT_EQ(c.wantLevels, PF_gfxTextureGetLevelCount(tex2d(t)));
  EXPECT_EQ(c.wantSize, t->width);
  uint32_t offset = 0;
  // Adds up the levels dropped from the top. At size 256 with detail 2 these are 262144 + 65536
  // bytes, and the 64 x 64 level follows.
  for (uint32_t i = 0; i < c.firstStoredLevel; i++) offset += WIM_levelBytes(d, i);
  int32_t pitch = 0;
  EXPECT_EQ(0, std::memcmp(levelBytes(t, 0, &pitch), d.images[0].data() + offset, c.wantSize * 4));
}
// Detail is held to the last stored level: 16 x 16 with three levels ends at 4 x 4, whether detail
// is 3 or 9.
INSTANTIATE_TEST_SUITE_P(Levels, TextureDetail,
                         ::testing::Values(Detail{256, 9, 2, 4, 64, 2},   // four levels at a quarter size
                                           Detail{16, 3, 3, 1, 4, 2},     // the smallest stored level
                                           Detail{16, 3, 9, 1, 4, 2},     // detail beyond the levels
                                           Detail{16, 5, 0, 4, 16, 0}));  // at most four levels

TEST_F(Textures, PaletteImagesKeepOnePaletteWithTheOptionOff) {
  WimDesc d = desc(PF_GFX_FMT_P8, 8, 8, 1);
  d.palettes.assign(3, {0x61, std::vector<uint32_t>(256, 0xFF112233u)});
  writeFile("blood.wim", WIM_write(d));
  HX_setPaletteVariantsEnabled(0);
  HX_TEXTURE* one = get("blood");
  EXPECT_EQ(1u, one->paletteCount);
  HX_textureRelease(one);
  // The second release drops the texture from the list. With one alone, the next get would return
  // the loaded texture, still with one palette, and the changed option would not show.
  HX_textureRelease(one);
  HX_setPaletteVariantsEnabled(1);
  HX_TEXTURE* three = get("blood");
  EXPECT_EQ(3u, three->paletteCount);
  EXPECT_EQ(1, three->converted);  // this device takes no P8: each palette has its own texture
  EXPECT_NE(three->paletteTable[0], three->paletteTable[2]);
  // After loading, the last palette's texture is the one in use.
  EXPECT_EQ(three->paletteTable[2], three->deviceTexture);
}

TEST_F(Textures, PaletteImagesWhoseSmallestLevelHasNoRowsConvertWithinTheirPixels) {
  // Under AddressSanitizer a read past the file's pixels or a write past the
  // converted levels stops the test. Every stored pixel takes palette colour.
  struct Case {
    const char* what;
    uint16_t w, h;
    uint32_t levels;
  };
  // Sides are halved without a minimum of 1: 8 x 2 becomes 4 x 1 and then 2 x 0, a level that
  // exists but stores no pixels.
  const Case cases[] = {
      {"8 x 2, then 4 x 1 and 2 x 0", 8, 2, 3},
      {"2 x 8, then 1 x 4 and 0 x 2", 2, 8, 3},
      {"4 x 1, then 2 x 0", 4, 1, 2},
  };
  // Both options are off so that the converted pixels stay in A8R8G8B8 and can be read back
  // exactly.
  HX_setTextureCompression(0);
  HX_setTextureConvert(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WimDesc d = desc(PF_GFX_FMT_P8, c.w, c.h, c.levels);
    writeFile("flat.wim", WIM_write(d));
    HX_TEXTURE* t = get("flat");
    ASSERT_NE(nullptr, t->deviceTexture);
    EXPECT_EQ(1, t->converted);
    EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, format(t));
    ASSERT_EQ(c.levels, PF_gfxTextureGetLevelCount(tex2d(t)));
    for (uint32_t level = 0; level < c.levels; level++) {
      // For a level without rows or columns the loops below do not run; it still counts as a level
      // above.
      const uint32_t w = c.w >> level, h = c.h >> level;
      int32_t pitch = 0;
      const uint8_t* bytes = levelBytes(t, level, &pitch);
      for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
          uint32_t px;
          // Copied out with memcpy, which needs no alignment. Rows are pitch bytes apart, which
          // need not equal the width times four.
          std::memcpy(&px, bytes + static_cast<size_t>(y) * pitch + x * 4, 4);
          EXPECT_EQ(0xFF102030u, px) << "level " << level << " at " << x << ", " << y;
        }
    }
    HX_textureRelease(t);
    // The next case uses the same file name, so this one has to leave the list or it would be
    // returned again.
    HX_textureRelease(t);
  }
}

class PaletteDevice : public Textures {
 protected:
  const char* profile() const override { return "p8-ok"; }
};
TEST_F(PaletteDevice, PaletteImagesStayPalettedWithTheirColours) {
  WimDesc d = desc(PF_GFX_FMT_P8, 8, 8, 1);
  d.palettes.assign(2, {0x61, {0x11223344u, 0x55667788u}});
  // Only the second palette's colour 1 changes, so the check below cannot pass by reading the
  // first palette.
  d.palettes[1].colours[1] = 0xAABBCCDDu;
  writeFile("pal.wim", WIM_write(d));
  HX_TEXTURE* t = get("pal");  // compression is on: palette indices cannot be compressed
  EXPECT_EQ(0, t->converted);
  EXPECT_EQ(PF_GFX_FMT_P8, format(t));
  ASSERT_EQ(2u, t->paletteCount);
  // Each palette's colours with the byte order reversed: R, G, B, A.
  const auto* second = static_cast<const uint8_t*>(t->paletteTable[1]);
  // 0xAABBCCDD has A AA, R BB, G CC and B DD; colour 1 starts at byte 4.
  const uint8_t want[4] = {0xBB, 0xCC, 0xDD, 0xAA};
  EXPECT_EQ(0, std::memcmp(want, second + 4, 4));
  int32_t pitch = 0;
  // One row of eight pixels is eight bytes, as the indices stay one byte each.
  EXPECT_EQ(0, std::memcmp(levelBytes(t, 0, &pitch), d.images[0].data(), 8));
}

TEST_F(Textures, ANameThatCannotLoadGetsTheDefault) {
  writeDefault();
  HX_TEXTURE* t = get("missing");
  EXPECT_EQ(expanded("default"), t->name);
  EXPECT_EQ(4u, t->width);
  HX_TEXTURE* again = get("also-missing");
  EXPECT_EQ(t, again);
  // The two missing names share a single default texture, which counts both gets.
  EXPECT_EQ(2, t->refCount);
}

// Sets a folder's times to `at`, or an hour back (a folder nobody changed
// for long).
void textureAgeFolder(const std::string& folder, const timespec* at = nullptr) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  if (at) times[0] = *at;
  times[1] = times[0];
  // An ASSERT here leaves this helper alone; the calling test goes on with the failure recorded.
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
}

// A name found with no file is found as soon as its file appears, written
// through the file layer or behind its back, in a folder changed just now or
// unchanged for long; until then every get answers the default.
TEST_F(Textures, AMissingNameIsFoundOnceItsFileAppears) {
  writeDefault();
  const struct {
    const char* what;
    bool aged, throughLayer;
  } cases[] = {
      {"a folder changed just now, written behind the layer's back", false, false},
      {"a folder unchanged for long, written behind the layer's back", true, false},
      {"a folder unchanged for long, written through the layer", true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new name for each case keeps a miss remembered in one from affecting the next.
    const std::string name = "late" + std::to_string(n++);
    // The folder is aged before the first get, because the miss is kept together with the folder's
    // state at that time.
    if (c.aged) textureAgeFolder(dir_);
    // The first get looks for the file and the second meets the remembered miss; both must answer
    // the default.
    for (int i = 0; i < 2; i++) {
      HX_TEXTURE* missing = get(name);
      EXPECT_EQ(expanded("default"), missing->name);
      HX_textureRelease(missing);
    }
    const std::vector<uint8_t> bytes = WIM_write(desc(PF_GFX_FMT_A8R8G8B8, 8, 8, 1));
    if (c.throughLayer)
      ASSERT_EQ(FILE_save(path(name + ".wim").c_str(), bytes.data(), static_cast<int32_t>(bytes.size())),
                static_cast<int32_t>(bytes.size()));
    else
      writeFile(name + ".wim", bytes);
    HX_TEXTURE* t = get(name);
    EXPECT_EQ(expanded(name), t->name);
    EXPECT_EQ(8u, t->width);
    HX_textureRelease(t);
  }
  // The miss is kept with the folder's state: a file slipped in behind the
  // layer's back with the folder's time put back is not looked for again.
  textureAgeFolder(dir_);
  // This get records the miss while the folder carries its old time.
  EXPECT_EQ(expanded("default"), get("slipped")->name);
  struct stat st;
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  // Taken before the write below, which changes the folder's time, so that the same value can be
  // put back.
  const timespec at = st.st_mtim;
  writeFile("slipped.wim", WIM_write(desc(PF_GFX_FMT_A8R8G8B8, 8, 8, 1)));
  textureAgeFolder(dir_, &at);
  EXPECT_EQ(expanded("default"), get("slipped")->name);
}

TEST_F(Textures, TheDefaultIsTriedOnceThenMadeInMemory) {
  // No default file was written in this test, so the texture comes from memory and is 2 wide.
  HX_TEXTURE* t = get("missing");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(expanded("default"), t->name);
  ASSERT_NE(nullptr, t->deviceTexture);
  EXPECT_EQ(2u, t->width);
  EXPECT_EQ(t, HX_textureGet(HX_DEFAULT_TEXTURE));
}

TEST_F(Textures, ANameTooLongForItsBufferGetsTheDefault) {
  writeDefault();
  writeFile("x.wim", WIM_write(desc(PF_GFX_FMT_A8R8G8B8, 4, 4, 1)));
  // Resolving the ".." would lead to x.wim, which exists, but the name is refused for its length
  // before that. Both images are 4 wide, so the name is what is compared.
  const std::string longName = dir_ + "/" + std::string(300, 'a') + "/../x";
  HX_TEXTURE* t = HX_textureGet(longName.c_str());
  EXPECT_EQ(expanded("default"), t->name);
}

TEST_F(Textures, DamagedFilesGetTheDefault) {
  writeDefault();
  std::vector<uint8_t> bad = WIM_write(desc(PF_GFX_FMT_A8R8G8B8, 8, 8, 2));
  // Four bytes are one pixel, so only the last level is incomplete.
  bad.resize(bad.size() - 4);
  writeFile("bad.wim", bad);
  // Three bytes are fewer than a TGA header's 18.
  writeFile("bad2.tga", {1, 2, 3});
  EXPECT_EQ(expanded("default"), get("bad")->name);
  EXPECT_EQ(expanded("default"), get("bad2")->name);
}

TEST_F(Textures, ArialIsLoadedUncompressedWithEveryLevel) {
  std::vector<uint32_t> px(16 * 8, 0x80FF0000u);
  writeFile("arial.tga", TGA_write32(16, 8, px, true));
  writeFile("other.tga", TGA_write32(16, 8, px, false));
  HX_TEXTURE* arial = get("arial");
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, format(arial));
  // A full chain from 16 x 8: widths 16, 8, 4, 2 and 1.
  EXPECT_EQ(5u, PF_gfxTextureGetLevelCount(tex2d(arial)));
  int32_t pitch = 0;
  uint32_t first;
  std::memcpy(&first, levelBytes(arial, 0, &pitch), 4);
  // The first pixel matches bit for bit, which lossy compression would not promise.
  EXPECT_EQ(0x80FF0000u, first);
  HX_TEXTURE* other = get("other");
  // The same pixels under another name follow the ordinary rules for images: compressed, with one
  // level.
  EXPECT_EQ(PF_GFX_FMT_DXT5, format(other));
  EXPECT_EQ(1u, PF_gfxTextureGetLevelCount(tex2d(other)));
  EXPECT_EQ(16u, other->width);
  EXPECT_EQ(8u, other->height);
}

TEST_F(Textures, ACubeMapHasSixFaces) {
  HX_setTextureCompression(0);
  WimDesc d = desc(PF_GFX_FMT_A8R8G8B8, 8, 8, 2, 6);
  writeFile("sky.wim", WIM_write(d));
  HX_TEXTURE* t = get("sky");
  EXPECT_EQ(HX_TEXTYPE_CUBE, t->type);
  auto* cube = static_cast<PfGfxCubeTexture*>(t->deviceTexture);
  EXPECT_EQ(2u, PF_gfxCubeTextureGetLevelCount(cube));
  PfGfxSurface* face = nullptr;
  ASSERT_EQ(PF_GFX_OK, PF_gfxCubeTextureGetCubeMapSurface(cube, PF_GFX_CUBE_NEGATIVE_Z, 0, &face));
  int32_t pitch = 0;
  // The sixth stored image is the negative Z face, the last in cube face order.
  EXPECT_EQ(0, std::memcmp(PF_gfxSurfaceBytes(face, &pitch), d.images[5].data(), 8 * 4));
  PF_gfxRelease(face);
}

TEST_F(Textures, AStreamedFileIsTakenFromTheStreamedData) {
  HX_setTextureCompression(0);
  WimDesc d = desc(PF_GFX_FMT_A8R8G8B8, 4, 4, 1);
  d.images[0] = WIM_solid(d, 0xFF0000FFu);
  writeFile("streamed.wim", WIM_write(d));
  const std::string file = expanded("streamed.wim");
  // Started under the expanded name with its extension, the name under which the load below finds
  // the data.
  ASSERT_NE(nullptr, HX_streamStart(file.c_str(), nullptr, nullptr));
  // Waits about two seconds at most. The loop also ends when the time runs out, so completion is
  // asserted after it.
  for (int i = 0; i < 2000 && !hx_streamIsDone(file.c_str()); i++) {
    HX_streamPoll();
    usleep(1000);
  }
  ASSERT_EQ(1, hx_streamIsDone(file.c_str()));
  // The file on disk changes: what loads is what was streamed.
  d.images[0] = WIM_solid(d, 0xFFFF0000u);
  writeFile("streamed.wim", WIM_write(d));
  HX_TEXTURE* t = get("streamed");
  int32_t pitch = 0;
  uint32_t first;
  std::memcpy(&first, levelBytes(t, 0, &pitch), 4);
  // Blue is what was streamed and red is what lies on disk now, so blue shows that the disk was
  // not read again.
  EXPECT_EQ(0xFF0000FFu, first);
  // Loading takes the entry out of the stream table.
  EXPECT_EQ(0, hx_streamExists(file.c_str()));
}

// The two options and the device format expected for an R5G6B5 file.
struct Conversion {
  int32_t convert, compression;
  uint32_t want;
};
class TextureConversion : public Textures, public ::testing::WithParamInterface<Conversion> {};
TEST_P(TextureConversion, FollowsTheOptions) {
  HX_setTextureConvert(GetParam().convert);
  HX_setTextureCompression(GetParam().compression);
  writeFile("conv.wim", WIM_write(desc(PF_GFX_FMT_R5G6B5, 8, 8, 2)));
  HX_TEXTURE* t = get("conv");
  EXPECT_EQ(GetParam().want, format(t));
  EXPECT_EQ(2u, PF_gfxTextureGetLevelCount(tex2d(t)));
}
// Conversion alone gives 32-bit pixels; with compression on the result is DXT5, whether conversion
// is on or not.
INSTANTIATE_TEST_SUITE_P(Options, TextureConversion,
                         ::testing::Values(Conversion{0, 0, PF_GFX_FMT_R5G6B5}, Conversion{1, 0, PF_GFX_FMT_A8R8G8B8},
                                           Conversion{0, 1, PF_GFX_FMT_DXT5}, Conversion{1, 1, PF_GFX_FMT_DXT5}));

TEST_F(Textures, ThinDxtLevelsArePaddedToWholeBlocks) {
  HX_setTextureCompression(0);
  WimDesc d = desc(kDxt1, 8, 8, 4);
  writeFile("thin.wim", WIM_write(d));
  HX_TEXTURE* t = get("thin");
  // The last level stores no bytes at all, yet it still exists on the device.
  ASSERT_EQ(4u, PF_gfxTextureGetLevelCount(tex2d(t)));
  int32_t pitch = 0;
  const uint8_t* level2 = levelBytes(t, 2, &pitch);  // 2x2: 2 bytes stored, one block of 8 on the device
  // Level 2 starts after 32 + 8 = 40 bytes of the file's data.
  EXPECT_EQ(0, std::memcmp(level2, d.images[0].data() + 40, 2));
  const uint8_t zeros[6] = {};
  // The six bytes that fill up the block must be zero, not whatever follows in the file.
  EXPECT_EQ(0, std::memcmp(level2 + 2, zeros, 6));
}

TEST_F(Textures, TheBaseTexturesLoad) {
  ASSERT_EQ(3, WIM_writeBaseTextures(dir_));
  for (const char* name : {"white", "default", "attenuation"}) {
    HX_TEXTURE* t = get(name);
    // A failed load would answer with the default's name, so this shows that the named file itself
    // was used.
    EXPECT_EQ(expanded(name), t->name);
    EXPECT_NE(nullptr, t->deviceTexture);
    // At least 8 wide rules out the 2 x 2 texture made in memory, which matters for "default",
    // where the name alone cannot tell.
    EXPECT_GE(t->width, 8u);
  }
}

TEST_F(Textures, WffKeepsItsFileData) {
  HX_setTextureCompression(0);
  WimDesc d = desc(PF_GFX_FMT_A8R8G8B8, 8, 4, 2);
  writeFile("font.wff", WFF_write(d));
  HX_TEXTURE* t = get("font");
  // The loaded texture keeps a pointer to its file data after the levels have gone to the device.
  EXPECT_NE(nullptr, t->fileData);
  EXPECT_EQ(2u, PF_gfxTextureGetLevelCount(tex2d(t)));
  int32_t pitch = 0;
  EXPECT_EQ(0, std::memcmp(levelBytes(t, 0, &pitch), d.images[0].data(), 8 * 4));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
