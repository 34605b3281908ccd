/*
 * Checks the display options and the texture conversion behind them. Setters are judged by their
 * result: the gamma ramp is read back from the device, and a changed texture option has to reload
 * textures under records whose address, name and reference count stay the same. The palette tests
 * fill an HxTextureLoad by hand and call the converter directly, or go through
 * hx_textureFormatCheck, which decides from the device's format support whether to convert at all.
 */
#include "render/device/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "render/device_fixture.h"
#include "shell/file/file.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

class DisplayOptions : public DeviceUp {
 protected:  void writeWim(const std::string& name, uint32_t format, uint32_t palettes = 0) {
    WimDesc d;
    d.format = format;
    d.width = d.height = 8;
    // Two levels, so that a texture detail of 1 still has the 4 x 4 one to load.
    d.levels = 2;
    d.images.push_back(WIM_pattern(d, 1));
    for (uint32_t p = 0; p < palettes; p++) d.palettes.push_back({0x61, std::vector<uint32_t>(256, 0xFF000000u + p)});
    writeFile(name + ".wim", WIM_write(d));
  }
};

TEST_F(DisplayOptions, DefaultsFollowTheDevice) {
  EXPECT_FLOAT_EQ(0.5f, HX_getGamma());
  EXPECT_EQ(1, HX_getBloomEnabled());  // off-screen allowed and pixel shaders 2.0
  EXPECT_EQ(1, HX_getFeedbackEnabled());
  EXPECT_EQ(1, HX_getDistortionEnabled());
  EXPECT_EQ(1, HX_getFogEnabled());
  EXPECT_EQ(1, HX_getPaletteVariantsEnabled());
  EXPECT_EQ(1, HX_getDecalsEnabled());
  EXPECT_EQ(1, HX_getShadowsEnabled());
  EXPECT_EQ(0, HX_getTextureDetail());
  EXPECT_EQ(0, HX_getTextureConvert());
  EXPECT_EQ(1, HX_getTextureCompression());
  const char* keys[] = {"GAMMA", "BLOOM", "FEEDBCK", "DISTORT", "FOG", "BLOOD",
                        "SPLAT", "SHADOW", "TDETAIL", "TLEVEL", "TCOMP"};
  for (int i = 0; i < 11; i++) EXPECT_STREQ(keys[i], HX_OPTION_KEYS[i]);
}

struct Gamma {
  float g;
  // Gives the expected ramp value for index i. Multiplying by 257 spreads a byte over 16 bits, so
  // 255 becomes 65535. Gamma 1 adds 128 and stops at 255, gamma 0 takes 128 off and stops at 0:
  // index 200 gives 72 * 257 = 18504 there.
  uint32_t (*entry)(uint32_t i);
};
class GammaRamp : public DisplayOptions, public ::testing::WithParamInterface<Gamma> {};
TEST_P(GammaRamp, IsSetOnTheDevice) {
  HX_setGamma(GetParam().g);
  EXPECT_FLOAT_EQ(GetParam().g, HX_getGamma());
  PfGfxGammaRamp ramp;
  PF_gfxGetGammaRamp(hx_d3dDevice, 0, &ramp);
  for (uint32_t i = 0; i < 256; i++) {
    ASSERT_EQ(GetParam().entry(i), ramp.red[i]) << i;
    ASSERT_EQ(ramp.red[i], ramp.green[i]);
    ASSERT_EQ(ramp.red[i], ramp.blue[i]);
  }
}
INSTANTIATE_TEST_SUITE_P(Values, GammaRamp,
                         ::testing::Values(Gamma{0.5f, [](uint32_t i) { return i * 257; }},
                                           Gamma{1.0f, [](uint32_t i) { return std::min(i + 128, 255u) * 257; }},
                                           Gamma{0.0f, [](uint32_t i) { return (i < 128 ? 0 : i - 128) * 257; }}));

TEST(PaletteConversion, CountsThePixelsOfEveryLevel) {
  // Both sides halve by whole division and are not held at 1, so the fourth level is 1 x 0 and
  // adds nothing. For 1 x 1 the levels after the first are empty.
  EXPECT_EQ(42u, hx_convertPixelCount(8, 4, 4));  // 32 + 8 + 2 + 0
  EXPECT_EQ(1u, hx_convertPixelCount(1, 1, 3));
}

TEST(PaletteConversion, PutsEntriesInDeviceOrder) {
  uint8_t four[16] = {0x61, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x30, 0x20, 0x10};
  uint8_t three[15] = {0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20, 0x30};
  const uint8_t index = 0;
  uint32_t out = 0;
  for (uint8_t* pal : {four, three}) {
    // Works in place and must run before the conversion, which reads the reordered entries. Kind
    // 0x61 stores alpha, blue, green, red, so 40 30 20 10 becomes 0x40102030; the other has three
    // bytes an entry, blue first, and gets alpha 0xFF.
    hx_paletteToDeviceOrder(pal);
    HxTextureLoad load = {};
    load.width = load.height = 1;
    load.levelCount = 1;
    load.pixels = &index;
    load.pixelBytes = 1;
    load.palette = pal;
    hx_convertP8ToA8R8G8B8(&load, &out);
    EXPECT_EQ(pal == four ? 0x40102030u : 0xFF302010u, out);
  }
}

TEST_F(DisplayOptions, AnIndexPastThePaletteGivesTransparentBlack) {
  uint8_t pal[16] = {0x61, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  // The palette holds one entry. Index 7 would be read at byte 12 + 7 * 4 = 40, past the end of
  // the 16-byte array.
  const uint8_t index[2] = {0, 7};
  uint32_t out[2] = {};
  HxTextureLoad load = {};
  load.width = 2;
  load.height = 1;
  load.levelCount = 1;
  load.pixels = index;
  load.pixelBytes = 2;
  load.palette = pal;
  hx_convertP8ToA8R8G8B8(&load, out);
  EXPECT_EQ(0u, out[1]);
}

int32_t takesNothing(HXDevice*, uint32_t) { return 0; }

struct Check {
  const char* profile;
  bool refuseAll;
  bool converted;
};
class FormatCheck : public DisplayOptions, public ::testing::WithParamInterface<Check> {
 protected:
  const char* profile() const override { return GetParam().profile; }
};
TEST_P(FormatCheck, ConvertsP8OnlyWhenTheDeviceNeedsIt) {
  // The operations table is reached through a const pointer, so a changed copy is put in its
  // place. The copy lives on this stack frame, so the saved pointer goes back before the first
  // check that can leave the test.
  HXDeviceOps ops = *hx_device.ops;
  const HXDeviceOps* saved = hx_device.ops;
  if (GetParam().refuseAll) {
    ops.isTextureFormatSupported = takesNothing;
    hx_device.ops = &ops;
  }
  uint8_t pal[12 + 8] = {0x61, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2};
  uint8_t pixels[8 * 4 + 4 * 2 + 2 + 0] = {};
  pixels[1] = 1;
  HxFormatEntry entry = {1, PF_GFX_FMT_P8};
  HxTextureLoad load = {};
  load.sourceFormat = PF_GFX_FMT_P8;
  load.width = 8;
  load.height = 4;
  load.levelCount = 4;
  load.formatEntry = &entry;
  load.pixels = pixels;
  load.pixelBytes = sizeof pixels;
  load.palette = pal;
  uint8_t* out = hx_textureFormatCheck(&load);
  hx_device.ops = saved;
  // There is no conversion in two cases: the device takes P8 itself, or it refuses A8R8G8B8 as
  // well and there is nothing to convert to. The result is then null and the entry's format stays
  // P8.
  if (!GetParam().converted) {
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(PF_GFX_FMT_P8, entry.format);
    return;
  }
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(42u * 4, MEM_getSize(out));
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, entry.format);
  EXPECT_EQ(4, entry.bytesPerPixel);
  uint32_t px[2];
  std::memcpy(px, out, 8);
  EXPECT_EQ(0x09060708u, px[0]);  // stored 9 8 7 6: A 9, then R 6, G 7, B 8
  EXPECT_EQ(0x05020304u, px[1]);
  MEM_free(out);
}
INSTANTIATE_TEST_SUITE_P(Devices, FormatCheck,
                         ::testing::Values(Check{"gl-default", false, true}, Check{"p8-ok", false, false},
                                           Check{"gl-default", true, false}),
                         [](const auto& info) {
                           return std::string(info.param.refuseAll ? "neither" : info.param.converted ? "convert" : "p8");
                         });

TEST_F(DisplayOptions, SettingTheDetailReloadsEveryFileTextureWithItsCount) {
  writeWim("a", PF_GFX_FMT_A8R8G8B8);
  writeWim("b", PF_GFX_FMT_R5G6B5);
  HX_TEXTURE* a = get("a");
  get("a");
  get("a");
  HX_TEXTURE* b = get("b");
  HX_textureRelease(b);  // count 0, kept
  void* aTexture = a->deviceTexture;
  void* bTexture = b->deviceTexture;
  HX_setTextureDetail(0);  // the value it has: still reloads
  EXPECT_NE(aTexture, a->deviceTexture);
  EXPECT_NE(bTexture, b->deviceTexture);
  EXPECT_EQ(3, a->refCount);
  EXPECT_EQ(0, b->refCount);
  char expanded[FILE_PATH_SIZE];
  // Records are found by expanded path, so the name has to be expanded the same way before the
  // lookup.
  FILE_expandPath(path("b").c_str(), expanded);
  EXPECT_EQ(b, hx_textureFind(expanded));
  HX_setTextureDetail(1);
  EXPECT_EQ(4u, a->width);
  EXPECT_EQ(3, a->refCount);
}

TEST_F(DisplayOptions, PaletteReloadLeavesPlainImagesAndCyclesAlone) {
  writeWim("plain", PF_GFX_FMT_A8R8G8B8);
  writeWim("blood", PF_GFX_FMT_P8, 2);
  writeText("anim.hxx", HXX_write({{"plain", 0.5f}}));
  HX_TEXTURE* plain = get("plain");
  HX_TEXTURE* blood = get("blood");
  HX_TEXTURE* cycle = get("anim.hxx");
  ASSERT_EQ(HX_TEXTYPE_CYCLE, cycle->type);
  void* plainTexture = plain->deviceTexture;
  void* bloodTexture = blood->deviceTexture;
  HX_TEXCYCLE* cycleData = cycle->cycle;
  // Only the texture with palettes is loaded again, with one palette left of its two. Unchanged
  // pointers show that the plain image and the cycle were not touched.
  HX_setPaletteVariantsEnabled(0);
  EXPECT_EQ(plainTexture, plain->deviceTexture);
  EXPECT_EQ(cycleData, cycle->cycle);
  EXPECT_NE(bloodTexture, blood->deviceTexture);
  EXPECT_EQ(1u, blood->paletteCount);
  EXPECT_EQ(1, blood->refCount);
}

TEST_F(DisplayOptions, ATextureWhoseFileWentKeepsItsRecordWithTheDefault) {
  writeWim("gone", PF_GFX_FMT_A8R8G8B8);
  HX_TEXTURE* t = get("gone");
  get("gone");
  std::remove(path("gone.wim").c_str());
  HX_setTextureDetail(0);
  EXPECT_NE(nullptr, t->deviceTexture);  // the default's data, made in memory here
  // The file was 8 wide, so a width of 2 shows that the default took its place.
  EXPECT_EQ(2u, t->width);
  EXPECT_EQ(2, t->refCount);
  char expanded[FILE_PATH_SIZE];
  FILE_expandPath(path("gone").c_str(), expanded);
  EXPECT_EQ(t, hx_textureFind(expanded));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
