// Images for the graphics device: textures made from image files held in
// memory (TGA and BMP), DXT block encoding and decoding, and surface copies
// between formats. Pixels of A8R8G8B8 are 32-bit words 0xAARRGGBB, stored
// little-endian (bytes B, G, R, A).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gfx.h"

// Decodes a TGA or BMP file held in memory into A8R8G8B8 pixels, rows top to
// bottom (free with PF_gfxImageFree). Null for anything else, a damaged file
// or a side above 8192.
uint32_t* PF_gfxImageDecode(const void* data, uint32_t size, int32_t* width, int32_t* height);
void PF_gfxImageFree(uint32_t* pixels);

// A managed A8R8G8B8 texture of the file's size with its whole chain of
// levels, each a 2x2 box filter of the one above.
int32_t PF_gfxCreateTextureFromFileInMemory(PfGfxDevice* device, const void* data, uint32_t size,
                                            PfGfxTexture** out);
// A texture of the file's size and one level in `format` (A8R8G8B8 or DXT5)
// and `pool`. A compressed texture is made of whole 4x4 blocks: a side that is
// not a multiple of 4 is raised to one, the last row and column repeated.
int32_t PF_gfxCreateTextureFromFileInMemoryEx(PfGfxDevice* device, const void* data, uint32_t size,
                                              uint32_t format, uint32_t pool, PfGfxTexture** out);

// Copies a surface into one of the same size in another format. Sources:
// R5G6B5, X8R8G8B8, A8R8G8B8, DXT1, DXT3, DXT5; destinations: A8R8G8B8,
// DXT5. PF_GFX_INVALIDCALL for other formats or sizes.
int32_t PF_gfxLoadSurfaceFromSurface(PfGfxSurface* dest, PfGfxSurface* source);

// One 4x4 block of DXT1, DXT3 or DXT5 into 16 A8R8G8B8 pixels, row by row.
void PF_gfxDecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t* out);
// 16 A8R8G8B8 pixels, row by row, into one 16-byte DXT5 block.
void PF_gfxEncodeDxt5Block(const uint32_t* pixels, uint8_t* out);
// The same for a block read in place: four rows of four A8R8G8B8 words,
// `pitch` bytes apart. The bytes are those of the stb encoder's normal mode.
void PF_gfxEncodeDxt5Rows(const uint8_t* rows, size_t pitch, uint8_t* out);
