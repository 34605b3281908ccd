// The display options (gamma, bloom, feedback, distortion, fog, palette
// variants, decals, shadows, texture detail, conversion and compression),
// the reloading of the texture database two of the setters need, and the
// texture-format check the image loaders run before making a device texture,
// with the conversion of palette images to 32-bit colour.
#pragma once
#include <cstdint>

// The bytes per pixel and the device format of a file format.
struct HxFormatEntry {
  uint8_t bytesPerPixel;
  uint32_t format;
};

// What the check reads and writes about an image being loaded.
struct HX_TEXTURE;
struct HxTextureLoad {
  HX_TEXTURE* texture;
  uint32_t sourceFormat;
  uint32_t targetFormat;
  int32_t width, height;  // level 0 as stored
  int32_t levelCount;     // levels stored
  int32_t levelsUsed;
  int32_t skip;
  HxFormatEntry* formatEntry;
  const uint8_t* pixels;   // every stored level from level 0
  uint32_t pixelBytes;     // bytes of `pixels` that may be read
  const uint8_t* palette;  // a palette record (kind, count at 2, colours from 12), or null
  uint8_t* converted;      // written by the check
};

// The options-file keys.
extern const char* const HX_OPTION_KEYS[11];

float HX_getGamma();
void HX_setGamma(float gamma);
int32_t HX_getBloomEnabled();
void HX_setBloomEnabled(int32_t on);
int32_t HX_getFeedbackEnabled();
void HX_setFeedbackEnabled(int32_t on);
int32_t HX_getDistortionEnabled();
void HX_setDistortionEnabled(int32_t on);
int32_t HX_getFogEnabled();
void HX_setFogEnabled(int32_t on);
int32_t HX_getPaletteVariantsEnabled();
void HX_setPaletteVariantsEnabled(int32_t on);
int32_t HX_getDecalsEnabled();
void HX_setDecalsEnabled(int32_t on);
int32_t HX_getShadowsEnabled();
void HX_setShadowsEnabled(int32_t on);
int32_t HX_getTextureDetail();
void HX_setTextureDetail(int32_t detail);
int32_t HX_getTextureConvert();
void HX_setTextureConvert(int32_t on);
int32_t HX_getTextureCompression();
void HX_setTextureCompression(int32_t on);

// The defaults of the device start (device-dependent ones off).
void hx_optionsDefaults();

// Which textures hx_texturesUnloadForReset unloads.
enum { HX_UNLOAD_ALL = 0, HX_UNLOAD_PALETTED = 1, HX_UNLOAD_DEVICE_POOL = 2 };
// Unloads the file textures (all, only those with palettes, or only those
// whose level 0 is not in the managed pool, which survive a device reset;
// never texture cycles): each gives up its device data and leaves the
// database list, its record kept with a copy of its name and its count.
void hx_texturesUnloadForReset(int32_t which);
// Loads each unloaded texture again into its own record under the current
// options and puts it back with exactly its saved count. Answers 1.
int32_t hx_texturesReloadAfterReset();

// The format check on the device object: converted pixels or null.
uint8_t* hx_textureFormatCheck(HxTextureLoad* load);
// Whether the device takes the format as a texture.
int32_t hx_textureFormatSupported(uint32_t format);

// The pieces of the P8 conversion.
uint32_t hx_convertPixelCount(int32_t width, int32_t height, int32_t levels);
void hx_paletteToDeviceOrder(uint8_t* palette);
void hx_convertP8ToA8R8G8B8(const HxTextureLoad* load, uint32_t* out);
