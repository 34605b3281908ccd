// Feeds arbitrary bytes to the image role's TGA and BMP decoding, and encodes
// what it accepts into DXT5 blocks and decodes them again.
//
// A header of a few bytes may declare up to 8192 x 8192 pixels, which the
// decoder fills whatever the data holds: tens of milliseconds an input. Images
// of more than 256 x 256 pixels (as the decoder reads the header) are left
// out; every path of the decoding is reached by smaller ones.
#include <stb_image.h>

#include <cstddef>
#include <cstdint>

#include "platform/gfx_image.h"

namespace {
uint64_t g_sink;
constexpr int64_t kMaxPixels = 256 * 256;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  int infoW = 0, infoH = 0, infoComp = 0;
  if (stbi_info_from_memory(data, static_cast<int>(size), &infoW, &infoH, &infoComp) &&
      static_cast<int64_t>(infoW) * infoH > kMaxPixels)
    return 0;
  int32_t w = 0, h = 0;
  uint32_t* px = PF_gfxImageDecode(data, static_cast<uint32_t>(size), &w, &h);
  if (!px) return 0;
  uint32_t block[16] = {};
  for (int32_t i = 0; i < 16 && i < w * h; i++) block[i] = px[i];
  uint8_t encoded[16];
  PF_gfxEncodeDxt5Block(block, encoded);
  PF_gfxDecodeDxtBlock(PF_GFX_FMT_DXT5, encoded, block);
  g_sink += block[0] + px[static_cast<size_t>(w) * h - 1];
  PF_gfxImageFree(px);
  return 0;
}
