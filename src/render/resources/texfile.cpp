/*
 * Parses two image file layouts and builds managed device textures from them. Both parsers share
 * readHeader, which finds the format, size and level count and checks the level data against the
 * file's size; the loaders rely on those checks when they walk the pixels. hx_wimLoad handles flat
 * and cube images, palettes, dropped top levels and pixel conversion, while hx_wffLoad uploads one
 * flat image with all its levels. Each stored level goes through deviceLevel and copyLevel,
 * because the stored and the device sizes of small levels can differ.
 */
#include "render/resources/texfile.h"

#include <cstring>

#include "platform/gfx.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/resources/texture.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"

namespace {

// `number` is matched with the low 7 bits of the image header's first byte; the entry gives bytes
// per pixel and the device format.
struct FormatRow {
  uint32_t number;
  HxFormatEntry entry;
};
// Numbers 10 and 7 both lead to the same device format.
const FormatRow kFormats[] = {
    {2, {1, PF_GFX_FMT_P8}}, {3, {2, PF_GFX_FMT_R5G6B5}}, {10, {4, PF_GFX_FMT_A8R8G8B8}}, {7, {4, PF_GFX_FMT_A8R8G8B8}}};
// Matched with the 32-bit code at offset 20 of a compressed image's header. pixelsPerByte is 2
// where a pixel takes 4 bits and 1 where it takes 8.
struct CodeRow {
  uint32_t code, pixelsPerByte, format;
};
const CodeRow kCodes[] = {{0x44585431, 2, PF_GFX_FMT_DXT1}, {0x44585433, 1, PF_GFX_FMT_DXT3},
                          {0x44585435, 1, PF_GFX_FMT_DXT5}};

// Rounds up: 100 gives 128, 64 stays 64 and 0 gives 1. The callers pass 16-bit values, so the
// shift cannot run out of bits.
uint32_t nextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Reads the image header at `at`; the pixels follow it.
int readHeader(const uint8_t* data, uint32_t size, uint32_t at, HxWimInfo* out) {
  // Testing `at` first keeps the unsigned subtraction from wrapping around.
  if (at > size || size - at < 20) return 0;
  const uint8_t* h = data + at;
  out->compressed = (h[0] & 0x80) != 0;
  uint32_t headerBytes = 20;
  if (out->compressed) {
    if (size - at < 24) return 0;
    const uint32_t code = BYTES_getU32(h + 20);
    const CodeRow* row = nullptr;
    for (const CodeRow& r : kCodes)
      if (r.code == code) row = &r;
    if (!row) return 0;
    out->entry = {0, row->format};
    out->pixelsPerByte = row->pixelsPerByte;
    headerBytes = 24;
  } else {
    const FormatRow* row = nullptr;
    for (const FormatRow& r : kFormats)
      if (r.number == (h[0] & 0x7Fu)) row = &r;
    if (!row) return 0;
    out->entry = row->entry;
    out->pixelsPerByte = 1;
  }
  out->width = BYTES_getU16(h + 2);
  out->height = BYTES_getU16(h + 8);
  // Bit 0 of the second byte asks for power-of-two sizes. A stored size of 0 becomes 1 here, so
  // the zero test below refuses only images without this bit.
  if (h[1] & 1) {
    out->width = nextPow2(out->width);
    out->height = nextPow2(out->height);
  }
  if (out->width == 0 || out->height == 0) return 0;
  // The header stores the number of levels below the top one, so a byte of 0 means one level.
  out->levelCount = static_cast<uint32_t>(h[18]) + 1;
  // The sum is 64-bit because one level can pass 32 bits: 65536 x 65536 pixels of 4 bytes take
  // 2^34 bytes. Once it is known to fit in the file, narrowing it loses nothing.
  uint64_t total = 0;
  for (uint32_t i = 0; i < out->levelCount; i++) total += hx_wimLevelBytes(out, i);
  if (total > size - at - headerBytes) return 0;
  out->levelBytes = static_cast<uint32_t>(total);
  out->pixels[0] = h + headerBytes;
  return 1;
}

// Copies stored level bytes into a locked level: row by row (rows of blocks
// for a compressed format), the stored bytes first and zeros after them.
void copyLevel(const PfGfxLockedRect& lr, uint32_t rows, uint32_t rowBytes, const uint8_t* src, uint32_t n) {
  auto* dst = static_cast<uint8_t*>(lr.bits);
  for (uint32_t r = 0; r < rows; r++) {
    uint8_t* line = dst + static_cast<size_t>(r) * lr.pitch;
    // A level with too few stored bytes is filled up. A 2x2 DXT1 level stores 4 / 2 = 2 bytes but
    // the device holds a block of 8, so 2 bytes are copied and 6 are zeroed.
    const uint32_t take = n > rowBytes ? rowBytes : n;
    std::memcpy(line, src, take);
    std::memset(line + take, 0, rowBytes - take);
    src += take;
    n -= take;
  }
}

// For block-compressed formats a row is a row of 4x4 blocks, otherwise a row of pixels.
struct DeviceLevel {
  uint32_t rows, rowBytes;
};
// Partial blocks count as whole ones: 10x6 in DXT1 gives (6 + 3) / 4 = 2 rows of (10 + 3) / 4 = 3
// blocks, 24 bytes each.
DeviceLevel deviceLevel(uint32_t format, uint32_t bpp, uint32_t w, uint32_t h) {
  if (format == PF_GFX_FMT_DXT1 || format == PF_GFX_FMT_DXT3 || format == PF_GFX_FMT_DXT5)
    return {(h + 3) / 4, (w + 3) / 4 * (format == PF_GFX_FMT_DXT1 ? 8u : 16u)};
  return {h, w * bpp};
}

}  // namespace

uint64_t hx_wimLevelBytes(const HxWimInfo* info, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined, and the header's level count can reach
  // 256.
  if (level >= 32) return 0;
  // The sides are not held at 1 as they are for the device, so level 2 of an 8x2 image is 2 x 0
  // pixels and stores no bytes.
  const uint64_t pixels = static_cast<uint64_t>(info->width >> level) * (info->height >> level);
  if (info->compressed) return pixels / info->pixelsPerByte;
  return pixels * info->entry.bytesPerPixel;
}

// The image count is at offset 8: 1 for a flat image, 6 for a cube. From offset 16 each image has
// an 8-byte row that starts with its offset in the file. The first image's header decides format,
// size and levels for all the faces.
int hx_wimParse(const uint8_t* data, uint32_t size, HxWimInfo* out) {
  std::memset(out, 0, sizeof *out);
  if (!data || size < 16) return 0;
  out->imageCount = BYTES_getU32(data + 8);
  if (out->imageCount != 1 && out->imageCount != 6) return 0;
  if (size < 16 + 8 * out->imageCount) return 0;
  const uint32_t first = BYTES_getU32(data + 16);
  if (!readHeader(data, size, first, out)) return 0;
  const uint32_t headerBytes = out->compressed ? 24 : 20;
  for (uint32_t i = 1; i < out->imageCount; i++) {
    const uint32_t at = BYTES_getU32(data + 16 + 8 * i);
    // Later faces are only checked for room: their own headers are skipped unread, and they must
    // hold as many level bytes as the first.
    if (at > size || size - at < headerBytes || size - at - headerBytes < out->levelBytes) return 0;
    out->pixels[i] = data + at + headerBytes;
  }
  if (out->entry.format == PF_GFX_FMT_P8) {
    // The image header's offset 4 leads to the first palette, counted from the image's start. Each
    // palette gives at its own offset 4 the distance to the next one, counted from itself, with 0
    // ending the chain.
    const uint32_t rel = BYTES_getU32(data + first + 4);
    // 64-bit, so that adding a distance cannot wrap past the size test below.
    uint64_t at = static_cast<uint64_t>(first) + rel;
    for (;;) {
      if (out->paletteCount == HX_WIM_MAX_PALETTES) return 0;  // a chain this long loops
      if (at > size || size - at < 12) return 0;
      const uint8_t* p = data + at;
      const uint32_t count = BYTES_getU16(p + 2);
      if (count > 256) return 0;
      // After a 12-byte record header come `count` colours, of four bytes when the first byte is
      // 0x61 and of three otherwise.
      if (size - at - 12 < count * (p[0] == 0x61 ? 4u : 3u)) return 0;
      out->palettes[out->paletteCount++] = p;
      const uint32_t next = BYTES_getU32(p + 4);
      if (next == 0) break;
      at += next;
    }
  }
  return 1;
}

int hx_wffParse(const uint8_t* data, uint32_t size, HxWimInfo* out) {
  std::memset(out, 0, sizeof *out);
  if (!data || size < 6) return 0;
  // The image header follows the fixed header and a table of 12-byte rows, whose count is the
  // 16-bit value at offset 4.
  const uint32_t at = HX_WFF_HEADER + 12u * BYTES_getU16(data + 4);
  if (!readHeader(data, size, at, out)) return 0;
  out->imageCount = 1;
  return 1;
}

// Type, source and size are written early, so after an answer of 0 those fields of the texture may
// already have changed.
int hx_wimLoad(HX_TEXTURE* texture, const char* fileName) {
  uint32_t size = 0;
  uint8_t* data = hx_textureFileData(fileName, &size);
  HxWimInfo info;
  if (!data || !hx_d3dDevice || !hx_wimParse(data, size, &info)) {
    hx_textureFileFree(fileName, data);
    return 0;
  }
  const bool cube = info.imageCount == 6;
  texture->type = cube ? HX_TEXTYPE_CUBE : HX_TEXTYPE_2D;
  texture->source = HX_TEXSRC_FILE;
  uint32_t palettes = info.paletteCount;
  // With variants switched off only the first palette of the chain is used.
  if (palettes > 1 && !HX_getPaletteVariantsEnabled()) palettes = 1;

  // Level selection: the texture-detail option drops top levels, at most 4 are used.
  const int32_t detail = HX_getTextureDetail();
  // With 10 levels and detail 1, levels 1 to 4 are used. With 3 levels and detail 5, skip is cut
  // to 3 and nothing would remain, so the smallest level alone is used: skip 2, used 1.
  uint32_t skip = detail < 0 ? 0 : static_cast<uint32_t>(detail);
  if (skip > info.levelCount) skip = info.levelCount;
  uint32_t used = info.levelCount - skip < 4 ? info.levelCount - skip : 4;
  if (used == 0) {
    skip = info.levelCount - 1;
    used = 1;
  }
  const uint32_t width = (info.width >> skip) ? info.width >> skip : 1;
  const uint32_t height = (info.height >> skip) ? info.height >> skip : 1;
  texture->width = width;
  texture->height = height;

  // One slot per palette: a device texture when the pixels are converted, else a pointer to that
  // palette's colours.
  void** table = nullptr;
  if (palettes) {
    table = static_cast<void**>(HX_alloc("paletteInfo", sizeof(void*) * palettes, MEM_ZERO_FILL));
    if (!table) {
      hx_textureFileFree(fileName, data);
      return 0;
    }
  }

  int ok = 1;
  void* created = nullptr;
  // Converted pixels need one device texture per palette, so the loop runs through them all.
  // Otherwise it ends after the first pass.
  for (uint32_t p = 0; p < (palettes ? palettes : 1) && ok; p++) {
    // A copy for each pass, handed over through load.formatEntry. The code after the check takes
    // the device format from it, while info.entry keeps the file's own.
    HxFormatEntry entry = info.entry;
    HxTextureLoad load = {};
    load.texture = texture;
    load.sourceFormat = info.entry.format;
    load.width = static_cast<int32_t>(info.width);
    load.height = static_cast<int32_t>(info.height);
    load.levelCount = static_cast<int32_t>(info.levelCount);
    load.levelsUsed = static_cast<int32_t>(used);
    load.skip = static_cast<int32_t>(skip);
    load.formatEntry = &entry;
    load.pixels = info.pixels[0];
    load.pixelBytes = info.levelBytes;
    load.palette = palettes ? info.palettes[p] : nullptr;
    // A non-null answer is a new buffer with the first image's converted pixels; null means the
    // file's pixels are uploaded as they are.
    uint8_t* converted = hx_textureFormatCheck(&load);
    const uint32_t faces = cube ? 6 : 1;
    uint8_t* faceData[6] = {};
    if (converted) {
      texture->converted = 1;
      faceData[0] = converted;
      const uint32_t faceBytes = hx_convertPixelCount(load.width, load.height, load.levelCount) * 4;
      // The check was given only face 0's pixels, so the other faces are converted here with the
      // same settings. A face whose buffer cannot be allocated is left out of the upload.
      for (uint32_t f = 1; f < faces; f++) {
        faceData[f] = static_cast<uint8_t*>(HX_alloc("Texture Conversion", faceBytes ? faceBytes : 4, MEM_ZERO_FILL));
        if (!faceData[f]) continue;
        HxTextureLoad face = load;
        face.pixels = info.pixels[f];
        hx_convertP8ToA8R8G8B8(&face, reinterpret_cast<uint32_t*>(faceData[f]));
      }
    }
    // Describes the bytes that `src` walks over. After conversion these are uncompressed pixels,
    // so the level sizes must follow the new entry and not the file's.
    HxWimInfo levels = info;
    levels.entry = entry;
    if (converted) levels.compressed = 0;

    void* tex = nullptr;
    int32_t hr;
    if (cube)
      hr = PF_gfxCreateCubeTexture(hx_d3dDevice, width, used, 0, entry.format, PF_GFX_POOL_MANAGED,
                                   reinterpret_cast<PfGfxCubeTexture**>(&tex));
    else
      hr = PF_gfxCreateTexture(hx_d3dDevice, width, height, used, 0, entry.format, PF_GFX_POOL_MANAGED,
                               reinterpret_cast<PfGfxTexture**>(&tex));
    if (hr != PF_GFX_OK) ok = 0;
    for (uint32_t f = 0; f < faces && ok; f++) {
      const uint8_t* src = converted ? faceData[f] : info.pixels[f];
      if (!src) continue;
      // Within the file's bytes (or their converted copy): the parse checked
      // every level against the file's size.
      for (uint32_t i = 0; i < skip; i++) src += hx_wimLevelBytes(&levels, i);
      for (uint32_t i = 0; i < used; i++) {
        const uint32_t level = skip + i;
        // `i` counts the device's levels and `level` the file's; with skip 2, device level 0 takes
        // file level 2.
        const uint32_t n = static_cast<uint32_t>(hx_wimLevelBytes(&levels, level));
        const uint32_t lw = (info.width >> level) ? info.width >> level : 1;
        const uint32_t lh = (info.height >> level) ? info.height >> level : 1;
        const DeviceLevel dl = deviceLevel(entry.format, entry.bytesPerPixel, lw, lh);
        PfGfxLockedRect lr;
        const int32_t locked =
            cube ? PF_gfxCubeTextureLockRect(static_cast<PfGfxCubeTexture*>(tex), f, i, &lr, nullptr, 0)
                 : PF_gfxTextureLockRect(static_cast<PfGfxTexture*>(tex), i, &lr, nullptr, 0);
        if (locked == PF_GFX_OK) {
          copyLevel(lr, dl.rows, dl.rowBytes, src, n);
          if (cube) PF_gfxCubeTextureUnlockRect(static_cast<PfGfxCubeTexture*>(tex), f, i);
          else PF_gfxTextureUnlockRect(static_cast<PfGfxTexture*>(tex), i);
        }
        // Advances by the stored size and not the device's, also when the lock failed, so that the
        // next level still starts at its own bytes.
        src += n;
      }
    }
    // Reached on a failed creation too, so the converted buffers are freed on both paths.
    for (uint32_t f = 0; f < faces; f++)
      if (faceData[f]) MEM_free(faceData[f]);
    if (!ok) break;
    // Compression wins when both options are on; cube textures keep their format. The call
    // receives the address of `tex`, so `created` and the table take the pointer only afterwards.
    if (!cube) {
      if (HX_getTextureCompression()) hx_textureConvert(&tex, used, PF_GFX_FMT_DXT5);
      else if (HX_getTextureConvert()) hx_textureConvert(&tex, used, PF_GFX_FMT_A8R8G8B8);
    }
    created = tex;
    if (converted) {
      table[p] = tex;
    } else {
      break;  // one device texture; the palettes' colours are kept below
    }
  }

  if (ok && palettes && !texture->converted) {
    // Every used palette's colours, byte order reversed, 256 per palette.
    auto* block = static_cast<uint8_t*>(HX_alloc("palette Data", 1024 * palettes, MEM_ZERO_FILL));
    if (!block) ok = 0;
    for (uint32_t p = 0; p < palettes && block; p++) {
      const uint8_t* rec = info.palettes[p];
      // The parse limits the count to 256, so four bytes per colour stay within this palette's
      // 1024.
      const uint32_t count = BYTES_getU16(rec + 2);
      uint8_t* out = block + 1024 * p;
      if (rec[0] == 0x61)
        for (uint32_t c = 0; c < count; c++)
          for (int b = 0; b < 4; b++) out[4 * c + b] = rec[12 + 4 * c + 3 - b];
      // All palettes share one block, so table[0] is its start and the others point inside it.
      table[p] = out;
    }
  }
  // Converted textures are all in the table, the one in `created` included, so `created` is
  // released on its own only when the table does not hold textures. This keeps the last texture
  // from being released twice.
  if (!ok) {
    if (table && texture->converted)
      for (uint32_t p = 0; p < palettes; p++)
        if (table[p]) PF_gfxRelease(table[p]);
    if (created && !(table && texture->converted)) PF_gfxRelease(created);
    if (table) MEM_free(table);
    texture->converted = 0;
    hx_textureFileFree(fileName, data);
    return 0;
  }
  // With several converted palettes this is the last palette's texture; the table gives access to
  // the rest.
  texture->deviceTexture = created;
  texture->paletteTable = table;
  texture->paletteCount = palettes;
  // Pixels and colours have been copied by now, so nothing kept in the texture points into the
  // file's bytes.
  hx_textureFileFree(fileName, data);
  return 1;
}

// No levels are dropped and no palettes are read. The failure paths give the file's bytes back,
// but success must not, because the texture then holds them.
int hx_wffLoad(HX_TEXTURE* texture, const char* fileName) {
  uint32_t size = 0;
  uint8_t* data = hx_textureFileData(fileName, &size);
  HxWimInfo info;
  if (!data || !hx_d3dDevice || !hx_wffParse(data, size, &info)) {
    hx_textureFileFree(fileName, data);
    return 0;
  }
  PfGfxTexture* tex = nullptr;
  if (PF_gfxCreateTexture(hx_d3dDevice, info.width, info.height, info.levelCount, 0, info.entry.format,
                          PF_GFX_POOL_MANAGED, &tex) != PF_GFX_OK) {
    hx_textureFileFree(fileName, data);
    return 0;
  }
  const uint8_t* src = info.pixels[0];
  for (uint32_t i = 0; i < info.levelCount; i++) {
    // The stored size moves `src` along, while the clamped sides below give the device's layout,
    // as in hx_wimLoad.
    const uint32_t n = static_cast<uint32_t>(hx_wimLevelBytes(&info, i));
    const uint32_t lw = (info.width >> i) ? info.width >> i : 1, lh = (info.height >> i) ? info.height >> i : 1;
    const DeviceLevel dl = deviceLevel(info.entry.format, info.entry.bytesPerPixel, lw, lh);
    PfGfxLockedRect lr;
    if (PF_gfxTextureLockRect(tex, i, &lr, nullptr, 0) == PF_GFX_OK) {
      copyLevel(lr, dl.rows, dl.rowBytes, src, n);
      PF_gfxTextureUnlockRect(tex, i);
    }
    src += n;
  }
  texture->deviceTexture = tex;
  texture->width = info.width;
  texture->height = info.height;
  texture->type = HX_TEXTYPE_2D;
  texture->source = HX_TEXSRC_FILE;
  texture->fileData = data;  // the texture keeps the file's bytes
  texture->fileDataSize = size;
  return 1;
}
