// The texture files of the renderer: ".wim" (two-dimensional textures and
// cube maps, with palettes, levels and compressed formats) and ".wff" (one
// image header chosen from the file). Every offset, size and count read from
// a file is checked against the file's size before it is used; a file that
// does not hold together is refused.
//
// ".wim": u32 image count at 8 (1 or 6), image table at 16 (8 bytes per
// image: u32 offset, u32 unused). Image header: format byte (bit 7: a
// compressed format), flags (bit 0: sides raised to powers of two), u16 width
// at 2, u32 first palette record at 4 (from the image), u16 height at 8,
// level count - 1 at 18, u32 compressed code at 20; pixels at 20 (24 when
// compressed), every level largest first. Palette record: kind (0x61: 4-byte
// colours, else 3-byte), u16 count at 2 (at most 256), u32 next record at 4
// (from this one, 0 for the last), colours from 12.
//
// ".wff": u16 image index at 4; the image header at 32 + 12 x index, laid out
// as a ".wim" image header, its pixels right behind it.
#pragma once
#include <cstdint>

#include "render/device/options.h"

struct HX_TEXTURE;

enum { HX_WIM_MAX_PALETTES = 256, HX_WFF_HEADER = 32 };

// The first image of a file, as read and checked.
struct HxWimInfo {
  uint32_t imageCount;          // 1 or 6
  const uint8_t* pixels[6];     // each image's pixel data
  HxFormatEntry entry;          // bytes per pixel (0 for a compressed format) and device format
  uint32_t pixelsPerByte;       // compressed formats
  int32_t compressed;
  uint32_t width, height;       // after the power-of-two rounding
  uint32_t levelCount;
  uint32_t levelBytes;          // of one image, every level
  const uint8_t* palettes[HX_WIM_MAX_PALETTES];
  uint32_t paletteCount;
};

// Bytes of stored level i, in 64 bits: a level of 65536 x 65536 pixels of
// four bytes does not fit 32.
uint64_t hx_wimLevelBytes(const HxWimInfo* info, uint32_t level);
// Checks and reads a ".wim" held in memory; 1 when it holds together.
int hx_wimParse(const uint8_t* data, uint32_t size, HxWimInfo* out);
// Checks and reads a ".wff" held in memory into the same description (one image).
int hx_wffParse(const uint8_t* data, uint32_t size, HxWimInfo* out);

// The readers: 1 when the texture was made.
int hx_wimLoad(HX_TEXTURE* texture, const char* fileName);
int hx_wffLoad(HX_TEXTURE* texture, const char* fileName);
