/*
 * Turns encoded image files and existing surfaces into 32-bit A8R8G8B8 pixels in memory, then
 * writes those pixels into textures or surfaces as A8R8G8B8 or DXT5. A8R8G8B8 is the common form
 * in the middle: files reach it through stb_image and a red/blue swap, surfaces through a
 * per-format reader, and a single writer takes it to the destination. The working pixels sit in a
 * bitmap that frees them when it goes out of scope, so early returns need no cleanup of their own.
 * Each lock that succeeds must be paired with an unlock before the function returns.
 */
#include "platform/gfx_image.h"

#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A pixel stored R, G, B, A, read as a little-endian word, made A8R8G8B8:
// red and blue change places.
uint32_t rgbaToArgb(uint32_t v) { return (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16; }

// Widens 5 and 6 bit channels to 8 by copying their top bits into the freed low bits, so that full
// intensity stays full: 31 becomes 248 | 7 = 255, and 0 stays 0. A plain shift would stop at 248.
// Alpha is set opaque.
uint32_t from565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  r = (r << 3) | (r >> 2);
  g = (g << 2) | (g >> 4);
  b = (b << 3) | (b >> 2);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Weighted mean of the three colour channels, rounded down; alpha is always opaque. The weights
// must add up to div, or a channel could pass 255 and spill into its neighbour. With weights 2 and
// 1 over 3, channels 255 and 0 give 510 / 3 = 170.
uint32_t mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
  uint32_t out = 0xFF000000u;
  for (int s = 0; s < 24; s += 8) out |= ((channel(a, s) * wa + channel(b, s) * wb) / div) << s;
  return out;
}

// The colour half of a block (8 bytes); `fourColour` forces the four-colour
// mode that DXT3 and DXT5 always use.
void decodeColour(const uint8_t* b, bool fourColour, uint32_t* out) {
  // The endpoints are put together byte by byte, low byte first, so the block needs no alignment.
  const uint16_t c0 = static_cast<uint16_t>(b[0] | b[1] << 8), c1 = static_cast<uint16_t>(b[2] | b[3] << 8);
  uint32_t palette[4] = {from565(c0), from565(c1), 0, 0};
  // The order of the raw 565 values selects the mode, so they are compared before widening. Equal
  // endpoints fall into the three-colour mode unless fourColour is set.
  if (fourColour || c0 > c1) {
    palette[2] = mix(palette[0], palette[1], 2, 1, 3);
    palette[3] = mix(palette[0], palette[1], 1, 2, 3);
  } else {
    palette[2] = mix(palette[0], palette[1], 1, 1, 2);
    palette[3] = 0;  // transparent black
  }
  // Sixteen 2-bit palette indices, the first pixel in the lowest bits, running row by row. A first
  // index byte of 0xE4 (binary 11 10 01 00) gives the top row entries 0, 1, 2, 3.
  const uint32_t bits = static_cast<uint32_t>(b[4]) | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
  for (int i = 0; i < 16; i++) out[i] = palette[(bits >> (2 * i)) & 3];
}

// Replaces only the top byte. The alpha must already lie in 0 to 255, as nothing masks it here.
void setAlpha(uint32_t* px, uint32_t alpha) { *px = (*px & 0x00FFFFFFu) | alpha << 24; }

// Pixels held by the bitmap itself; a decoded image is adopted as it is, so
// that a large image is not copied once more.
struct Bitmap {
  // Holds either allocate's calloc block or an adopted stb_image buffer. Releasing both with
  // std::free relies on stb_image using its default malloc-based allocator.
  std::unique_ptr<uint32_t, void (*)(void*)> own{nullptr, std::free};
  // Plain view of the buffer in own; whoever resets own must set this too. Null means there are no
  // pixels.
  uint32_t* pixels = nullptr;
  int allocate(size_t n) {
    // Asking for at least one element keeps a null result meaning out of memory, since calloc may
    // return null for a zero count.
    own.reset(static_cast<uint32_t*>(std::calloc(n ? n : 1, 4)));
    pixels = own.get();
    return pixels != nullptr;
  }
  uint32_t width = 0, height = 0;
};

// Reads a whole surface into A8R8G8B8 pixels; 0 for a format we do not read.
int readSurface(PfGfxSurface* s, const PfGfxSurfaceDesc& d, Bitmap* out) {
  PfGfxLockedRect lr;
  if (PF_gfxSurfaceLockRect(s, &lr, nullptr, PF_GFX_LOCK_READONLY) != PF_GFX_OK) return 0;
  out->width = d.width;
  out->height = d.height;
  // From here on the surface is locked, so this failure has to unlock before it leaves.
  if (!out->allocate(static_cast<size_t>(d.width) * d.height)) {
    PF_gfxSurfaceUnlockRect(s);
    return 0;
  }
  const auto* bits = static_cast<const uint8_t*>(lr.bits);
  int ok = 1;
  switch (d.format) {
    case PF_GFX_FMT_R5G6B5:
    case PF_GFX_FMT_X8R8G8B8:
    case PF_GFX_FMT_A8R8G8B8:
      for (uint32_t y = 0; y < d.height; y++) {
        // Rows are stepped by the pitch, in bytes, because a locked row may be longer than its
        // pixels.
        const uint8_t* row = bits + static_cast<size_t>(y) * lr.pitch;
        for (uint32_t x = 0; x < d.width; x++) {
          uint32_t v;
          if (d.format == PF_GFX_FMT_R5G6B5) {
            v = from565(static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8));
          } else {
            std::memcpy(&v, row + 4 * x, 4);
            // The X byte carries no defined alpha, so it is forced opaque.
            if (d.format == PF_GFX_FMT_X8R8G8B8) v |= 0xFF000000u;
          }
          out->pixels[static_cast<size_t>(y) * d.width + x] = v;
        }
      }
      break;
    case PF_GFX_FMT_DXT1:
    case PF_GFX_FMT_DXT3:
    case PF_GFX_FMT_DXT5: {
      const uint32_t blockBytes = d.format == PF_GFX_FMT_DXT1 ? 8 : 16;
      // For block formats the pitch spans one row of blocks. Counts round up: a width of 5 takes
      // (5 + 3) / 4 = 2 blocks.
      for (uint32_t by = 0; by < (d.height + 3) / 4; by++)
        for (uint32_t bx = 0; bx < (d.width + 3) / 4; bx++) {
          uint32_t block[16];
          PF_gfxDecodeDxtBlock(d.format, bits + static_cast<size_t>(by) * lr.pitch + bx * blockBytes, block);
          for (uint32_t i = 0; i < 16; i++) {
            const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
            // Edge blocks still decode to 16 pixels; those outside the surface are dropped so they
            // don't land in the next row or past the buffer.
            if (x < d.width && y < d.height) out->pixels[static_cast<size_t>(y) * d.width + x] = block[i];
          }
        }
      break;
    }
    default:
      ok = 0;
  }
  PF_gfxSurfaceUnlockRect(s);
  return ok;
}

// Writes A8R8G8B8 pixels into a locked level of A8R8G8B8 or DXT5; a block
// reaching past the pixels repeats the last row and column.
void writePixels(const Bitmap& src, uint32_t format, const PfGfxLockedRect& lr, uint32_t width, uint32_t height) {
  auto* bits = static_cast<uint8_t*>(lr.bits);
  // Any format other than A8R8G8B8 is written as DXT5 below, so callers check the format first.
  // This branch also needs width and height no larger than the source, as only the block path
  // clamps.
  if (format == PF_GFX_FMT_A8R8G8B8) {
    for (uint32_t y = 0; y < height; y++)
      std::memcpy(bits + static_cast<size_t>(y) * lr.pitch, &src.pixels[static_cast<size_t>(y) * src.width],
                  static_cast<size_t>(width) * 4);
    return;
  }
  // Whole blocks are encoded from the pixels' own rows; only a block that
  // reaches past them is gathered first.
  for (uint32_t by = 0; by < (height + 3) / 4; by++)
    for (uint32_t bx = 0; bx < (width + 3) / 4; bx++) {
      uint8_t* out = bits + static_cast<size_t>(by) * lr.pitch + bx * 16;
      // With a source 6 wide and a target 8 wide, block 1 covers columns 4 to 7; 4 + 4 is more
      // than 6, so it is gathered below and columns 6 and 7 both read column 5.
      if (bx * 4 + 4 <= src.width && by * 4 + 4 <= src.height) {
        const uint32_t* corner = &src.pixels[static_cast<size_t>(by) * 4 * src.width + bx * 4];
        PF_gfxEncodeDxt5Rows(reinterpret_cast<const uint8_t*>(corner), static_cast<size_t>(src.width) * 4, out);
        continue;
      }
      uint32_t block[16];
      for (uint32_t i = 0; i < 16; i++) {
        uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
        if (x >= src.width) x = src.width - 1;
        if (y >= src.height) y = src.height - 1;
        block[i] = src.pixels[static_cast<size_t>(y) * src.width + x];
      }
      PF_gfxEncodeDxt5Block(block, out);
    }
}

// The next level of a chain: each pixel the mean of the 2x2 it covers (one
// row or column where the level above has only one).
Bitmap halve(const Bitmap& a) {
  Bitmap b;
  // Odd sizes round down, so 5 becomes 2 and the last column of the level above is not sampled. A
  // side never drops below 1.
  b.width = a.width > 1 ? a.width / 2 : 1;
  b.height = a.height > 1 ? a.height / 2 : 1;
  if (!b.allocate(static_cast<size_t>(b.width) * b.height)) return Bitmap();  // no memory: the chain stops
  for (uint32_t y = 0; y < b.height; y++)
    for (uint32_t x = 0; x < b.width; x++) {
      // On a side of length 1 both samples are the same pixel, counted twice, so dividing by 4
      // still gives the true mean.
      const uint32_t x0 = a.width > 1 ? 2 * x : 0, x1 = a.width > 1 ? 2 * x + 1 : 0;
      const uint32_t y0 = a.height > 1 ? 2 * y : 0, y1 = a.height > 1 ? 2 * y + 1 : 0;
      const uint32_t p[4] = {a.pixels[y0 * a.width + x0], a.pixels[y0 * a.width + x1], a.pixels[y1 * a.width + x0],
                             a.pixels[y1 * a.width + x1]};
      uint32_t v = 0;
      for (int s = 0; s < 32; s += 8) {
        uint32_t sum = 0;
        for (uint32_t q : p) sum += channel(q, s);
        // Adding 2 rounds to nearest: a sum of 6 gives 8 / 4 = 2 where truncation would give 1.
        // Alpha is averaged like the colours.
        v |= ((sum + 2) / 4) << s;
      }
      b.pixels[static_cast<size_t>(y) * b.width + x] = v;
    }
  return b;
}

// Decodes a file image and hands its buffer to the bitmap, which then frees it. On failure the
// bitmap is left untouched.
int decodeInto(const void* data, uint32_t size, Bitmap* out) {
  int32_t w = 0, h = 0;
  uint32_t* px = PF_gfxImageDecode(data, size, &w, &h);
  if (!px) return 0;
  out->width = static_cast<uint32_t>(w);
  out->height = static_cast<uint32_t>(h);
  out->own.reset(px);
  out->pixels = px;
  return 1;
}

}  // namespace

// The caller owns the returned buffer and releases it with PF_gfxImageFree. Width and height are
// written only on success. Sizes above 0x7FFFFFFF are refused because stb_image takes the length
// as an int.
uint32_t* PF_gfxImageDecode(const void* data, uint32_t size, int32_t* width, int32_t* height) {
  if (!data || size == 0 || size > 0x7FFFFFFFu) return nullptr;
  int w = 0, h = 0, comp = 0;
  // The final 4 asks for four channels whatever the file holds, which the 4-byte steps below
  // depend on.
  stbi_uc* rgba = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &comp, 4);
  if (!rgba) return nullptr;
  if (w <= 0 || h <= 0) {
    stbi_image_free(rgba);
    return nullptr;
  }
  // In place: each 4-byte pixel becomes a 32-bit A8R8G8B8 word (the
  // decoder's buffer is allocated, so aligned for words). The bound is a
  // local so that the loop runs on whole vectors.
  const size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; i++) {
    uint32_t v;
    std::memcpy(&v, rgba + 4 * i, 4);
    v = rgbaToArgb(v);
    std::memcpy(rgba + 4 * i, &v, 4);
  }
  auto* out = reinterpret_cast<uint32_t*>(rgba);
  *width = w;
  *height = h;
  return out;
}

void PF_gfxImageFree(uint32_t* pixels) { stbi_image_free(pixels); }

void PF_gfxDecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t* out) {
  if (format == PF_GFX_FMT_DXT1) {
    decodeColour(block, false, out);
    return;
  }
  // Colour comes second in the 16-byte block but is decoded first, because it writes whole words
  // and would overwrite alpha set earlier.
  decodeColour(block + 8, true, out);
  if (format == PF_GFX_FMT_DXT3) {
    for (int i = 0; i < 16; i++) {
      // Two pixels share a byte, the even one in the low half. Multiplying by 17 stretches 0..15
      // exactly over 0..255.
      const uint32_t a = (block[i / 2] >> (4 * (i & 1))) & 15;
      setAlpha(&out[i], a * 17);
    }
    return;
  }
  const uint32_t a0 = block[0], a1 = block[1];
  uint32_t alpha[8] = {a0, a1};
  // The endpoint order picks the ramp. For 255 and 0 there are six steps between, the first being
  // 6 * 255 / 7 = 218. For 0 and 100 there are four, 20, 40, 60 and 80, and the last two entries
  // are fixed at 0 and 255.
  if (a0 > a1) {
    for (uint32_t i = 1; i < 7; i++) alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (uint32_t i = 1; i < 5; i++) alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    alpha[6] = 0;
    alpha[7] = 255;
  }
  // Six bytes form 48 bits, 3 for each of the 16 pixels, lowest first; a 32-bit word could not
  // hold them.
  uint64_t bits = 0;
  for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; i++) setAlpha(&out[i], alpha[(bits >> (3 * i)) & 7]);
}

// Takes 16 tightly packed pixels, hence a row stride of 4 * 4 = 16 bytes.
void PF_gfxEncodeDxt5Block(const uint32_t* pixels, uint8_t* out) {
  PF_gfxEncodeDxt5Rows(reinterpret_cast<const uint8_t*>(pixels), 16, out);
}

int32_t PF_gfxCreateTextureFromFileInMemory(PfGfxDevice* device, const void* data, uint32_t size,
                                            PfGfxTexture** out) {
  *out = nullptr;
  Bitmap level;
  if (!decodeInto(data, size, &level)) return PF_GFX_INVALIDCALL;
  uint32_t levels = 1;
  // Counts levels down to 1x1 with the same halving as halve, so each bitmap matches its texture
  // level. A 5x3 image goes 5x3, 2x1, 1x1: three levels.
  for (uint32_t w = level.width, h = level.height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    levels++;
  PfGfxTexture* tex = nullptr;
  const int32_t hr = PF_gfxCreateTexture(device, level.width, level.height, levels, 0, PF_GFX_FMT_A8R8G8B8,
                                         PF_GFX_POOL_MANAGED, &tex);
  if (hr != PF_GFX_OK) return hr;
  for (uint32_t i = 0; i < levels; i++) {
    // The new level is complete before the assignment frees the one it was read from.
    if (i > 0) level = halve(level);
    if (!level.pixels) break;
    PfGfxLockedRect lr;
    if (PF_gfxTextureLockRect(tex, i, &lr, nullptr, 0) != PF_GFX_OK) continue;
    writePixels(level, PF_GFX_FMT_A8R8G8B8, lr, level.width, level.height);
    PF_gfxTextureUnlockRect(tex, i);
  }
  *out = tex;
  return PF_GFX_OK;
}

int32_t PF_gfxCreateTextureFromFileInMemoryEx(PfGfxDevice* device, const void* data, uint32_t size,
                                              uint32_t format, uint32_t pool, PfGfxTexture** out) {
  *out = nullptr;
  // Checked before decoding, since writePixels would treat any other format as DXT5.
  if (format != PF_GFX_FMT_A8R8G8B8 && format != PF_GFX_FMT_DXT5) return PF_GFX_INVALIDCALL;
  Bitmap image;
  if (!decodeInto(data, size, &image)) return PF_GFX_INVALIDCALL;
  uint32_t w = image.width, h = image.height;
  if (format == PF_GFX_FMT_DXT5) {
    // Rounds up to whole blocks: 6 becomes 9 & ~3 = 8. The image keeps its own size, and
    // writePixels fills the added pixels from its edge.
    w = (w + 3) & ~3u;
    h = (h + 3) & ~3u;
  }
  PfGfxTexture* tex = nullptr;
  const int32_t hr = PF_gfxCreateTexture(device, w, h, 1, 0, format, pool, &tex);
  if (hr != PF_GFX_OK) return hr;
  PfGfxLockedRect lr;
  if (PF_gfxTextureLockRect(tex, 0, &lr, nullptr, 0) == PF_GFX_OK) {
    writePixels(image, format, lr, w, h);
    PF_gfxTextureUnlockRect(tex, 0);
  }
  *out = tex;
  return PF_GFX_OK;
}

int32_t PF_gfxLoadSurfaceFromSurface(PfGfxSurface* dest, PfGfxSurface* source) {
  PfGfxSurfaceDesc sd, dd;
  if (PF_gfxSurfaceGetDesc(source, &sd) != PF_GFX_OK || PF_gfxSurfaceGetDesc(dest, &dd) != PF_GFX_OK)
    return PF_GFX_INVALIDCALL;
  // There is no scaling, so the sizes must match exactly.
  if (sd.width != dd.width || sd.height != dd.height) return PF_GFX_INVALIDCALL;
  if (dd.format != PF_GFX_FMT_A8R8G8B8 && dd.format != PF_GFX_FMT_DXT5) return PF_GFX_INVALIDCALL;
  Bitmap image;
  // The source is copied out and unlocked before the destination is locked, so the two locks never
  // overlap.
  if (!readSurface(source, sd, &image)) return PF_GFX_INVALIDCALL;
  PfGfxLockedRect lr;
  const int32_t hr = PF_gfxSurfaceLockRect(dest, &lr, nullptr, 0);
  if (hr != PF_GFX_OK) return hr;
  writePixels(image, dd.format, lr, dd.width, dd.height);
  PF_gfxSurfaceUnlockRect(dest);
  return PF_GFX_OK;
}
