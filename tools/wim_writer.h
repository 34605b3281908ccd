// Writes the renderer's texture files and the images their tests read:
// ".wim" (two-dimensional and cube, P8 with palettes, R5G6B5, A8R8G8B8,
// DXT1/3/5), ".wff" (one image header at 32, its pixels at 52, or 56 when
// compressed), 32-bit TGA (plain or RLE), 24-bit BMP and ".hxx" cycle text.
//
// Pixel bytes are given as the file stores them, every level largest first:
// A8R8G8B8 as B, G, R, A; R5G6B5 as 16-bit little-endian words; P8 as
// palette indices; DXT as blocks, level i taking (w >> i) x (h >> i) / 2
// bytes for DXT1 and that pixel count for DXT3 and DXT5.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WimPalette {
  uint8_t kind = 0x61;           // 0x61: 4-byte entries stored A, B, G, R; else 3-byte entries B, G, R
  std::vector<uint32_t> colours;  // 0xAARRGGBB
};

struct WimDesc {
  uint32_t format = 21;       // device format: P8 (41), R5G6B5 (23), A8R8G8B8 (21), DXT1/3/5
  uint8_t formatNumber = 0;   // 0: the usual number for the format (2, 3, 10)
  uint32_t code = 0;          // 0: the code for a DXT format
  uint16_t width = 0, height = 0;
  uint32_t levels = 1;
  bool pow2Flag = false;      // sides raised to powers of two by the reader
  std::vector<std::vector<uint8_t>> images;  // one (2-D) or six (cube), every level
  std::vector<WimPalette> palettes;          // P8 only, chained in this order
};

// Bytes of level i of the description (after the power-of-two rounding).
uint32_t WIM_levelBytes(const WimDesc& desc, uint32_t level);
// Bytes of every level of one image.
uint32_t WIM_imageBytes(const WimDesc& desc);
// One image's bytes filled with a pattern that depends on `seed` and the offset.
std::vector<uint8_t> WIM_pattern(const WimDesc& desc, uint32_t seed);
// A8R8G8B8 levels (B, G, R, A) made from one colour.
std::vector<uint8_t> WIM_solid(const WimDesc& desc, uint32_t argb);
// A8R8G8B8 levels of a soft round splat in one colour: the colour, opaque
// (its alpha), in the middle, fading to clear white at a ragged rim inside
// the square, clear white in the corners; a decal's texture, whether the
// decal is blended by its alpha or multiplied onto the floor.
std::vector<uint8_t> WIM_splat(const WimDesc& desc, uint32_t argb);
// A8R8G8B8 levels of a soft round glow in one colour: the colour at its
// alpha in the middle, the alpha falling smoothly to clear at the circle
// touching the square's sides (a flash or a halo drawn by its alpha).
std::vector<uint8_t> WIM_glow(const WimDesc& desc, uint32_t argb);

std::vector<uint8_t> WIM_write(const WimDesc& desc);
// The same image as a ".wff" (the first image; no palettes). `records`
// (whole 12-byte records, a font's glyph table) go between the 32-byte
// header and the image header, and their count is the image index at 4.
std::vector<uint8_t> WFF_write(const WimDesc& desc, const std::vector<uint8_t>& records = {});

// Images: pixels 0xAARRGGBB, rows top to bottom.
std::vector<uint8_t> TGA_write32(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, bool rle);
std::vector<uint8_t> BMP_write24(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);

struct HxxFrame {
  std::string texture;
  float seconds;
};
// A cycle file with one TEXTURE_CYCLE block.
std::string HXX_write(const std::vector<HxxFrame>& frames);

// The renderer's base textures "white", "default" and "attenuation" as
// ".wim" files into a folder; answers the number written.
int WIM_writeBaseTextures(const std::string& folder);
