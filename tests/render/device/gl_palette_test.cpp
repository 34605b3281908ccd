// A palette texture converted for a device without P8, drawn on the OpenGL
// backend: each pixel shows its palette entry.
#include "platform/gl_fixture.h"
#include "render/device/options.h"

namespace EMBER_TEST_FILE {

namespace {

using gltest::Rgba;

TEST_F(GlTest, APaletteTextureConvertedForTheDeviceDrawsItsEntries) {
  // A four-channel palette of two entries, stored as the files hold it
  // (kind 0x61, count at byte 2, colours from byte 12).
  uint8_t palette[20] = {0x61, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x80, 0xC0, 0xFF, 0x10, 0x20, 0x30, 0xFF};
  hx_paletteToDeviceOrder(palette);
  const uint8_t indices[4] = {0, 1, 1, 0};
  HxTextureLoad load = {};
  load.width = load.height = 2;
  load.levelCount = 1;
  load.pixels = indices;
  load.pixelBytes = sizeof indices;
  load.palette = palette;
  std::vector<uint32_t> argb(4);
  hx_convertP8ToA8R8G8B8(&load, argb.data());
  PfGfxTexture* t = texture(2, 2, argb);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  showTexture(t);
  quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  // An entry's bytes are alpha, blue, green, red: entry 0 is red 0xFF, green
  // 0xC0, blue 0x80; entry 1 red 0xFF, green 0x30, blue 0x20.
  const Rgba e0 = {0xFF, 0xC0, 0x80, 0x40}, e1 = {0xFF, 0x30, 0x20, 0x10};
  EXPECT_TRUE(near(pixel(8, 8), e0, 0));
  EXPECT_TRUE(near(pixel(kWidth - 8, 8), e1, 0));
  EXPECT_TRUE(near(pixel(8, kHeight - 8), e1, 0));
  EXPECT_TRUE(near(pixel(kWidth - 8, kHeight - 8), e0, 0));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
