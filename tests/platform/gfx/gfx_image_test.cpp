/*
 * Checks the path from an image file's bytes to texture memory: decoding files to A8R8G8B8 pixels,
 * coding DXT blocks, loading textures from memory and copying between surfaces. The writers from
 * wim_writer.h turn known pixels into TGA or BMP bytes, so expected results come from the same
 * pixels that went in. The DXT5 encoder is held to the exact bytes of the stb encoder, and the
 * texture tests reuse that comparison. Tests that need a device derive from GfxTest, whose
 * tear-down also fails on leftover refusals and live objects, so textures go through keep() and
 * surfaces are released on the spot.
 */
#include "platform/gfx_image.h"

#include <gtest/gtest.h>
#include <stb_dxt.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "gfx_fixture.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

// Alpha and red follow the column, green the row, and blue is constant, so a flipped, mirrored or
// channel-swapped picture shows up. At x=4, y=2 the pixel is 0x44402033. Both sides must stay at
// 16 or less: x=16 would make x * 16 equal 256 and spill red into alpha.
std::vector<uint32_t> gradient(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) px[y * w + x] = (0x40u + x) << 24 | (x * 16) << 16 | (y * 16) << 8 | 0x33;
  return px;
}

// One file writer and what survives it. With keepsAlpha false the file carries no alpha, and the
// decoder is expected to answer 0xFF there.
struct Encoded {
  const char* what;
  std::vector<uint8_t> (*write)(uint32_t w, uint32_t h, const std::vector<uint32_t>& px);
  bool keepsAlpha;
};

class ImageDecode : public ::testing::TestWithParam<Encoded> {};
TEST_P(ImageDecode, GivesThePixelsTopRowFirst) {
  const std::vector<uint32_t> px = gradient(5, 3);
  // The width of 5 is odd on purpose for BMP: 15 bytes of 24-bit pixels are padded to 16 per row,
  // so a reader that ignores padding drifts from the second row on.
  const std::vector<uint8_t> file = GetParam().write(5, 3, px);
  int32_t w = 0, h = 0;
  uint32_t* out = PF_gfxImageDecode(file.data(), static_cast<uint32_t>(file.size()), &w, &h);
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(5, w);
  EXPECT_EQ(3, h);
  for (size_t i = 0; i < px.size(); i++)
    EXPECT_EQ(GetParam().keepsAlpha ? px[i] : (px[i] | 0xFF000000u), out[i]) << i;
  PF_gfxImageFree(out);
}
// The field what becomes the test's name suffix, so it must be unique and hold just letters,
// digits or underscores. The TGA lambdas capture nothing, which lets them convert to the plain
// function pointer while fixing the run-length flag.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageDecode,
    ::testing::Values(Encoded{"tga", [](uint32_t w, uint32_t h, const std::vector<uint32_t>& p) { return TGA_write32(w, h, p, false); }, true},
                      Encoded{"tgaRle", [](uint32_t w, uint32_t h, const std::vector<uint32_t>& p) { return TGA_write32(w, h, p, true); }, true},
                      Encoded{"bmp", BMP_write24, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ImageDecodeRefusal, DamagedOrOversizedFilesGiveNothing) {
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> junk = {'P', 'K', 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(nullptr, PF_gfxImageDecode(junk.data(), static_cast<uint32_t>(junk.size()), &w, &h));
  EXPECT_EQ(nullptr, PF_gfxImageDecode(nullptr, 0, &w, &h));
  std::vector<uint8_t> cut = BMP_write24(4, 4, gradient(4, 4));
  // 40 bytes end inside the headers, which take 14 + 40 = 54 bytes in the common BMP layout, so
  // not even the header can be read whole.
  cut.resize(40);
  EXPECT_EQ(nullptr, PF_gfxImageDecode(cut.data(), static_cast<uint32_t>(cut.size()), &w, &h));
  std::vector<uint8_t> flat = BMP_write24(2, 2, gradient(2, 2));
  // Offset 22 is the low byte of the little-endian height. The height was 2, so its other bytes
  // are already 0 and clearing this one makes the whole field 0.
  flat[22] = 0;  // height 0: no pixels at all
  EXPECT_EQ(nullptr, PF_gfxImageDecode(flat.data(), static_cast<uint32_t>(flat.size()), &w, &h));
  std::vector<uint8_t> huge = TGA_write32(1, 1, {0xFFFFFFFFu}, false);
  // The width is stored low byte first: 0x01 + 0x20 * 256 = 8193. The file still holds the data of
  // a single pixel.
  huge[12] = 0x01;  // 8193 wide
  huge[13] = 0x20;
  EXPECT_EQ(nullptr, PF_gfxImageDecode(huge.data(), static_cast<uint32_t>(huge.size()), &w, &h));
}

TEST(DxtBlocks, DecodeEachKind) {
  uint32_t out[16];
  // DXT1 with c0 <= c1: three colours and transparent black at index 3.
  const uint8_t dxt1[8] = {0x00, 0x00, 0xFF, 0xFF, 0b11100100, 0, 0, 0};
  // Indices are read from the low bits up, so 0b11100100 gives pixels 0 to 3 the indices 0, 1, 2,
  // 3. c0 is black and c1 white; index 2 is their midpoint, 255 / 2 = 127 = 0x7F.
  PF_gfxDecodeDxtBlock(PF_GFX_FMT_DXT1, dxt1, out);
  EXPECT_EQ(0xFF000000u, out[0]);
  EXPECT_EQ(0xFFFFFFFFu, out[1]);
  EXPECT_EQ(0xFF7F7F7Fu, out[2]);
  EXPECT_EQ(0x00000000u, out[3]);
  // DXT3: explicit 4-bit alpha.
  uint8_t dxt3[16] = {0x1F, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  // The low nibble comes first: 0x1F gives pixel 0 alpha 15 and pixel 1 alpha 1, each scaled by
  // 17. The colour half starts at byte 8, and its zero index bytes select c0 for all pixels.
  PF_gfxDecodeDxtBlock(PF_GFX_FMT_DXT3, dxt3, out);
  EXPECT_EQ(0xFFFFFFFFu, out[0]);  // alpha 15 -> 255, colour c0 white
  EXPECT_EQ(0x11FFFFFFu, out[1]);  // alpha 1 -> 17
  EXPECT_EQ(0x00FFFFFFu, out[2]);
  // DXT5: a0 > a1 interpolates six values; a0 <= a1 has 0 and 255 at 6 and 7.
  uint8_t dxt5[16] = {200, 100, 0b00001010, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  // Alpha indices are 3 bits wide, low bits first: 0b00001010 holds 010 = 2 for pixel 0 and 001 =
  // 1 for pixel 1. Index 2 gives (1200 + 100) / 7 = 185, rounded down.
  PF_gfxDecodeDxtBlock(PF_GFX_FMT_DXT5, dxt5, out);
  EXPECT_EQ(static_cast<uint32_t>((6 * 200 + 1 * 100) / 7) << 24 | 0xFF0000u, out[0]);  // index 2
  EXPECT_EQ(100u << 24 | 0xFF0000u, out[1]);                                            // index 1
  dxt5[0] = 10;
  dxt5[1] = 20;
  dxt5[2] = 0b00111110;  // pixels 0 and 1: indices 6 and 7
  PF_gfxDecodeDxtBlock(PF_GFX_FMT_DXT5, dxt5, out);
  EXPECT_EQ(0x00FF0000u, out[0]);
  EXPECT_EQ(0xFFFF0000u, out[1]);
}

TEST(DxtBlocks, EncodeThenDecodeKeepsSolidColours) {
  uint32_t in[16], out[16];
  // Full red and full blue fit 5-6-5 exactly, and alpha 255 and 0 can be the two alpha end points,
  // so the round trip can be compared for equality in spite of the lossy format.
  for (uint32_t i = 0; i < 16; i++) in[i] = i < 8 ? 0xFFFF0000u : 0x000000FFu;
  uint8_t block[16];
  PF_gfxEncodeDxt5Block(in, block);
  PF_gfxDecodeDxtBlock(PF_GFX_FMT_DXT5, block, out);
  for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(in[i], out[i]) << i;
}

// The block the stb encoder makes of 16 A8R8G8B8 pixels in its normal mode.
std::vector<uint8_t> stbBlock(const uint32_t* px) {
  unsigned char rgba[64];
  for (int i = 0; i < 16; i++) {
    // stb reads bytes in the order R, G, B, A, whereas the pixel is one word with alpha in the top
    // byte, so channels are picked by shifts.
    rgba[4 * i] = static_cast<unsigned char>(px[i] >> 16);
    rgba[4 * i + 1] = static_cast<unsigned char>(px[i] >> 8);
    rgba[4 * i + 2] = static_cast<unsigned char>(px[i]);
    rgba[4 * i + 3] = static_cast<unsigned char>(px[i] >> 24);
  }
  std::vector<uint8_t> out(16);
  // The argument 1 asks for an alpha block as well, making the output 16 bytes: 8 of alpha, then 8
  // of colour. Without it stb would write 8.
  stb_compress_dxt_block(out.data(), rgba, 1, STB_DXT_NORMAL);
  return out;
}

// Kinds of block that take the encoder's different paths: one colour (and
// one colour with noisy alpha), two colours, near-flat, a few levels per
// channel, full noise, and colours with channels at their limits.
struct BlockKind {
  // pixel is called for i = 0 to 15 in order, with one base shared by the block; it may draw from
  // rng, so the order of calls decides the block.
  const char* what;
  uint32_t (*pixel)(std::mt19937& rng, uint32_t base, int i);
};
// For "few levels", each byte is masked to 0..3 and multiplied by 85, giving 0, 85, 170 or 255.
// Since 3 * 85 = 255, no channel carries into the next. In "gradient" such carries can happen and
// simply make further colours.
const BlockKind kBlockKinds[] = {
    {"solid", [](std::mt19937&, uint32_t base, int) { return base; }},
    {"solid colour, noisy alpha", [](std::mt19937& rng, uint32_t base, int) -> uint32_t { return (base & 0xFFFFFFu) | (rng() & 0xFF000000u); }},
    {"two colours", [](std::mt19937& rng, uint32_t base, int) -> uint32_t { return (rng() & 1) ? base : ~base; }},
    {"halves", [](std::mt19937&, uint32_t base, int i) { return i < 8 ? base : base >> 4; }},
    {"near flat", [](std::mt19937& rng, uint32_t base, int) -> uint32_t { return base ^ (rng() & 0x03030303u); }},
    {"few levels", [](std::mt19937& rng, uint32_t, int) -> uint32_t { return (rng() & 0x03030303u) * 85; }},
    {"noise", [](std::mt19937& rng, uint32_t, int) -> uint32_t { return static_cast<uint32_t>(rng()); }},
    {"limits", [](std::mt19937& rng, uint32_t base, int) -> uint32_t {
       // Drawn once per pixel and kept, so the three outcomes share one draw and a block mixes
       // opaque white, all-zero and base pixels.
       const uint32_t r = rng() % 3;
       return r == 0 ? 0xFFFFFFFFu : r == 1 ? 0u : base;
     }},
    {"gradient", [](std::mt19937&, uint32_t base, int i) { return base + static_cast<uint32_t>(i) * 0x01030507u; }},
};

TEST(DxtBlocks, EncoderGivesTheStbEncodersBytes) {
  for (const BlockKind& kind : kBlockKinds) {
    // Seeded anew for each kind, so a kind's blocks do not depend on the table's order, and a
    // reported block number can be made again.
    std::mt19937 rng(7);
    int differ = 0;
    for (int n = 0; n < 5000; n++) {
      const uint32_t base = static_cast<uint32_t>(rng());
      uint32_t px[16];
      for (int i = 0; i < 16; i++) px[i] = kind.pixel(rng, base, i);
      std::vector<uint8_t> ours(16);
      PF_gfxEncodeDxt5Block(px, ours.data());
      // differ rises on a mismatch alone, because the && stops first on equal blocks. Three
      // mismatches are listed per kind; the total is checked after the loop.
      if (ours != stbBlock(px) && ++differ <= 3) ADD_FAILURE() << kind.what << ", block " << n;
    }
    EXPECT_EQ(0, differ) << kind.what;
  }
}

TEST(DxtBlocks, EncoderReadsRowsInPlace) {
  // An 8x8 picture of four different blocks, encoded where it lies.
  std::mt19937 rng(3);
  std::vector<uint32_t> image(64);
  for (uint32_t& p : image) p = static_cast<uint32_t>(rng());
  for (int b = 0; b < 4; b++) {
    // A block row is 4 rows of 8 pixels, hence 32 pixels. Block 3 starts at 32 + 4 = 36, which is
    // row 4, column 4.
    const uint32_t* corner = &image[(b / 2) * 32 + (b % 2) * 4];
    uint32_t gathered[16];
    for (int i = 0; i < 16; i++) gathered[i] = corner[(i / 4) * 8 + i % 4];
    std::vector<uint8_t> inPlace(16);
    // The stride is in bytes, 8 pixels * 4 = 32, and happens to equal the pixel offset above.
    PF_gfxEncodeDxt5Rows(reinterpret_cast<const uint8_t*>(corner), 32, inPlace.data());
    EXPECT_EQ(stbBlock(gathered), inPlace) << b;
  }
}

class ImageTextures : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    makeDevice();
  }
  // The surface reference is dropped before the pointer is used, so the bytes are reached through
  // storage the texture keeps: hold the texture while reading. The pitch is not handed back, so
  // callers work out offsets themselves.
  static const uint8_t* level(PfGfxTexture* t, uint32_t i) {
    PfGfxSurface* s = nullptr;
    EXPECT_EQ(PF_GFX_OK, PF_gfxTextureGetSurfaceLevel(t, i, &s));
    int32_t pitch;
    const uint8_t* bytes = PF_gfxSurfaceBytes(s, &pitch);
    PF_gfxRelease(s);
    return bytes;
  }
};

TEST_F(ImageTextures, PlainLoadMakesTheWholeChainBoxFiltered) {
  std::vector<uint32_t> px = {0xFF000000u, 0xFF040404u, 0xFF080808u, 0xFF0C0C0Cu,
                              0xFF101010u, 0xFF141414u, 0xFF181818u, 0xFF1C1C1Cu};
  const std::vector<uint8_t> file = TGA_write32(4, 2, px, false);
  PfGfxTexture* t = nullptr;
  ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTextureFromFileInMemory(device, file.data(), static_cast<uint32_t>(file.size()), &t));
  keep(t);
  EXPECT_EQ(3u, PF_gfxTextureGetLevelCount(t));
  PfGfxSurfaceDesc d;
  PF_gfxTextureGetLevelDesc(t, 0, &d);
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, d.format);
  EXPECT_EQ(PF_GFX_POOL_MANAGED, d.pool);
  uint32_t l1[2], l2;
  // Level 1 of a 4x2 picture is 2x1, so 8 bytes are its two pixels; level 2 is a single pixel.
  std::memcpy(l1, level(t, 1), 8);
  std::memcpy(&l2, level(t, 2), 4);
  EXPECT_EQ(0xFF0A0A0Au, l1[0]);  // (0 + 4 + 16 + 20) / 4
  EXPECT_EQ(0xFF121212u, l1[1]);
  // The height is already 1 here, so two pixels are averaged: (10 + 18) / 2 = 14 = 0x0E.
  EXPECT_EQ(0xFF0E0E0Eu, l2);
}

TEST_F(ImageTextures, ExtendedLoadCompressesToWholeBlocks) {
  const std::vector<uint8_t> file = BMP_write24(6, 5, std::vector<uint32_t>(30, 0xFF00FF00u));
  PfGfxTexture* t = nullptr;
  ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTextureFromFileInMemoryEx(device, file.data(), static_cast<uint32_t>(file.size()),
                                                             PF_GFX_FMT_DXT5, PF_GFX_POOL_MANAGED, &t));
  keep(t);
  EXPECT_EQ(1u, PF_gfxTextureGetLevelCount(t));
  PfGfxSurfaceDesc d;
  PF_gfxTextureGetLevelDesc(t, 0, &d);
  EXPECT_EQ(PF_GFX_FMT_DXT5, d.format);
  EXPECT_EQ(8u, d.width);
  EXPECT_EQ(8u, d.height);
  uint32_t px[16];
  // 6x5 is padded to 8x8. A DXT5 block takes 16 bytes, so +16 is the second block, columns 4 to 7;
  // its pixel 15 is column 7, row 3, beyond the picture's last column 5.
  PF_gfxDecodeDxtBlock(PF_GFX_FMT_DXT5, level(t, 0) + 16, px);
  EXPECT_EQ(0xFF00FF00u, px[15]);  // the edge repeated into the padding
  // Overwriting t loses nothing, as the first texture is already held. The refusal list is not
  // cleared here, so this failure must not be recorded as a refusal, or tear-down would report it.
  EXPECT_EQ(PF_GFX_INVALIDCALL, PF_gfxCreateTextureFromFileInMemoryEx(device, file.data(), 4, PF_GFX_FMT_DXT5,
                                                                      PF_GFX_POOL_MANAGED, &t));
  EXPECT_EQ(nullptr, t);
}

TEST_F(ImageTextures, ExtendedLoadEncodesEachBlockOfTheImage) {
  // 10x7: two whole blocks, and blocks cut by the right and bottom edges.
  std::mt19937 rng(5);
  std::vector<uint32_t> px(70);
  for (uint32_t& p : px) p = static_cast<uint32_t>(rng());
  const std::vector<uint8_t> file = TGA_write32(10, 7, px, false);
  PfGfxTexture* t = nullptr;
  ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTextureFromFileInMemoryEx(device, file.data(), static_cast<uint32_t>(file.size()),
                                                             PF_GFX_FMT_DXT5, PF_GFX_POOL_MANAGED, &t));
  keep(t);
  PfGfxSurface* s = nullptr;
  ASSERT_EQ(PF_GFX_OK, PF_gfxTextureGetSurfaceLevel(t, 0, &s));
  int32_t pitch = 0;
  const uint8_t* bits = PF_gfxSurfaceBytes(s, &pitch);
  PF_gfxRelease(s);
  for (uint32_t by = 0; by < 2; by++)
    for (uint32_t bx = 0; bx < 3; bx++) {
      uint32_t block[16];
      for (uint32_t i = 0; i < 16; i++) {
        // Clamping repeats the last column and row into the padding. For bx = 2 and i % 4 = 3, x
        // is 11 and becomes 9; for by = 1 and i / 4 = 3, y is 7 and becomes 6.
        const uint32_t x = std::min(bx * 4 + i % 4, 9u), y = std::min(by * 4 + i / 4, 6u);
        block[i] = px[y * 10 + x];
      }
      // For a compressed surface the pitch spans a row of blocks, not of pixels, so it is
      // multiplied by by directly.
      const uint8_t* got = bits + by * static_cast<uint32_t>(pitch) + bx * 16;
      EXPECT_EQ(stbBlock(block), std::vector<uint8_t>(got, got + 16)) << bx << "," << by;
    }
}

struct SurfaceCopy {
  uint32_t from, to;
};
// ImageTextures already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class SurfaceLoad : public ImageTextures, public ::testing::WithParamInterface<SurfaceCopy> {};
TEST_P(SurfaceLoad, ConvertsBetweenFormats) {
  PfGfxTexture* a = nullptr;
  PfGfxTexture* b = nullptr;
  ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTexture(device, 4, 4, 1, 0, GetParam().from, PF_GFX_POOL_MANAGED, &a));
  keep(a);
  ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTexture(device, 4, 4, 1, 0, GetParam().to, PF_GFX_POOL_MANAGED, &b));
  keep(b);
  // Fill the source with pure red in its own format.
  PfGfxLockedRect lr;
  ASSERT_EQ(PF_GFX_OK, PF_gfxTextureLockRect(a, 0, &lr, nullptr, 0));
  auto* bits = static_cast<uint8_t*>(lr.bits);
  if (GetParam().from == PF_GFX_FMT_R5G6B5) {
    for (int i = 0; i < 16; i++) bits[(i / 4) * lr.pitch + (i % 4) * 2] = 0x00, bits[(i / 4) * lr.pitch + (i % 4) * 2 + 1] = 0xF8;
  } else if (GetParam().from == PF_GFX_FMT_A8R8G8B8 || GetParam().from == PF_GFX_FMT_X8R8G8B8) {
    for (int i = 0; i < 16; i++) {
      // The X8 source has 0 in its unused byte, yet the result must be 0xFFFF0000: the conversion
      // has to supply opaque alpha and not copy that byte.
      const uint32_t red = GetParam().from == PF_GFX_FMT_X8R8G8B8 ? 0x00FF0000u : 0xFFFF0000u;
      std::memcpy(bits + (i / 4) * lr.pitch + (i % 4) * 4, &red, 4);
    }
  } else {
    uint32_t in[16];
    for (uint32_t& p : in) p = 0xFFFF0000u;
    uint8_t block[16];
    PF_gfxEncodeDxt5Block(in, block);
    // The texture is one block, so no pitch is needed. The colour half of a DXT5 block has the
    // DXT1 layout and is reused from byte 8; for DXT3 it follows eight 0xFF bytes, which mean
    // alpha 15 for all 16 pixels.
    if (GetParam().from == PF_GFX_FMT_DXT1) std::memcpy(bits, block + 8, 8);
    else if (GetParam().from == PF_GFX_FMT_DXT3) std::memset(bits, 0xFF, 8), std::memcpy(bits + 8, block + 8, 8);
    else std::memcpy(bits, block, 16);
  }
  PF_gfxTextureUnlockRect(a, 0);
  PfGfxSurface* sa = nullptr;
  PfGfxSurface* sb = nullptr;
  PF_gfxTextureGetSurfaceLevel(a, 0, &sa);
  PF_gfxTextureGetSurfaceLevel(b, 0, &sb);
  EXPECT_EQ(PF_GFX_OK, PF_gfxLoadSurfaceFromSurface(sb, sa));
  PF_gfxRelease(sa);
  PF_gfxRelease(sb);
  uint32_t out[16];
  const uint8_t* got = level(b, 0);
  // Targets in the table are DXT5 or A8R8G8B8. The other branch assumes 4-byte pixels in packed
  // rows of 16 bytes, so a target of another layout needs its own reader.
  if (GetParam().to == PF_GFX_FMT_DXT5) PF_gfxDecodeDxtBlock(PF_GFX_FMT_DXT5, got, out);
  else
    for (int i = 0; i < 16; i++) std::memcpy(&out[i], got + (i / 4) * 16 + (i % 4) * 4, 4);
  for (uint32_t p : out) EXPECT_EQ(0xFFFF0000u, p);
}
INSTANTIATE_TEST_SUITE_P(
    Formats, SurfaceLoad,
    ::testing::Values(SurfaceCopy{PF_GFX_FMT_R5G6B5, PF_GFX_FMT_A8R8G8B8}, SurfaceCopy{PF_GFX_FMT_X8R8G8B8, PF_GFX_FMT_A8R8G8B8},
                      SurfaceCopy{PF_GFX_FMT_A8R8G8B8, PF_GFX_FMT_DXT5}, SurfaceCopy{PF_GFX_FMT_DXT1, PF_GFX_FMT_A8R8G8B8},
                      SurfaceCopy{PF_GFX_FMT_DXT3, PF_GFX_FMT_A8R8G8B8}, SurfaceCopy{PF_GFX_FMT_DXT5, PF_GFX_FMT_DXT5}));

TEST_F(ImageTextures, SurfaceLoadRefusesOtherSizesAndFormats) {
  PfGfxTexture* a = nullptr;
  PfGfxTexture* b = nullptr;
  PfGfxTexture* c = nullptr;
  ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTexture(device, 4, 4, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &a));
  ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTexture(device, 8, 4, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &b));
  ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTexture(device, 4, 4, 1, 0, PF_GFX_FMT_R5G6B5, PF_GFX_POOL_MANAGED, &c));
  keep(a);
  keep(b);
  keep(c);
  PfGfxSurface *sa, *sb, *sc;
  PF_gfxTextureGetSurfaceLevel(a, 0, &sa);
  PF_gfxTextureGetSurfaceLevel(b, 0, &sb);
  PF_gfxTextureGetSurfaceLevel(c, 0, &sc);
  // The destination comes first. sb differs from the source in size alone and sc in format alone,
  // so each call isolates one reason.
  EXPECT_EQ(PF_GFX_INVALIDCALL, PF_gfxLoadSurfaceFromSurface(sb, sa));
  EXPECT_EQ(PF_GFX_INVALIDCALL, PF_gfxLoadSurfaceFromSurface(sc, sa));
  PF_gfxRelease(sa);
  PF_gfxRelease(sb);
  PF_gfxRelease(sc);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
