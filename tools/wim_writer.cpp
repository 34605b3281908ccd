/*
 * Builds texture and image files as byte vectors in memory; only WIM_writeBaseTextures puts any on
 * disk. A WimDesc describes the picture: its size, format and level count fix how many bytes the
 * pattern and colour makers produce, and the caller places those bytes in its images. WIM_write
 * and WFF_write then lay out headers and copy the images in as given, so each image must already
 * hold the levels the description promises. Offsets known only later are patched into bytes
 * already written, which is why the helpers come in two kinds, one writing at a position and one
 * appending. The TGA, BMP and cycle text writers stand apart and share only the byte helpers.
 */
#include "wim_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kP8 = 41, kR5G6B5 = 23, kA8R8G8B8 = 21;
// The four characters of the code packed low byte first: 0x31545844 stored little-endian gives the
// bytes D, X, T, 1.
constexpr uint32_t kDxt1 = 0x31545844, kDxt3 = 0x33545844, kDxt5 = 0x35545844;

bool compressed(const WimDesc& d) { return d.format == kDxt1 || d.format == kDxt3 || d.format == kDxt5; }

// Smallest power of two not below v: 100 gives 128, 64 stays 64, and 0 gives 1.
uint32_t pow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// Overwrites bytes that must already exist, low byte first; the append functions below grow the
// vector instead.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// A compressed image has four more bytes in its header, for the DXT code at offset 20.
uint32_t headerBytes(const WimDesc& d) { return compressed(d) ? 24 : 20; }

// Appends one image header at the end of `out`. The resize fills it with zeros first, so the
// fields not set here stay 0. Both callers pass 0 as the palette offset; WIM_write patches the
// first header once it knows where the palettes land.
void appendHeader(std::vector<uint8_t>& out, const WimDesc& d, uint32_t paletteOffset) {
  const size_t at = out.size();
  out.resize(at + headerBytes(d), 0);
  uint8_t number = d.formatNumber;
  // A number given in the description wins over the usual one, but it reaches the file only for
  // uncompressed formats, since compressed ones store 0x80 here.
  if (!number) number = d.format == kP8 ? 2 : d.format == kR5G6B5 ? 3 : 10;
  out[at] = compressed(d) ? 0x80 : number;
  out[at + 1] = d.pow2Flag ? 1 : 0;
  put16(out, at + 2, d.width);
  put32(out, at + 4, paletteOffset);
  put16(out, at + 8, d.height);
  // Stored as the number of levels after the first, so `levels` must be at least 1: a single level
  // gives 0.
  out[at + 18] = static_cast<uint8_t>(d.levels - 1);
  // The default codes hold the same four characters as the device format but in the opposite byte
  // order.
  if (compressed(d)) put32(out, at + 20, d.code ? d.code : (d.format == kDxt1 ? 0x44585431u : d.format == kDxt3 ? 0x44585433u : 0x44585435u));
}

}  // namespace

// Rounds the sides up before shifting them down, so a 100 x 100 picture with pow2Flag has 128 x
// 128 at level 0 and 64 x 64 at level 1. As DXT1 that level 1 takes 64 * 64 / 2 = 2048 bytes, as
// R5G6B5 8192.
uint32_t WIM_levelBytes(const WimDesc& d, uint32_t level) {
  uint32_t w = d.width, h = d.height;
  if (d.pow2Flag) {
    w = pow2(w);
    h = pow2(h);
  }
  // Widened to 64 bits before the product, as two 16-bit sides rounded up can reach 65536 x 65536.
  const uint64_t pixels = static_cast<uint64_t>(w >> level) * (h >> level);
  if (d.format == kDxt1) return static_cast<uint32_t>(pixels / 2);
  if (compressed(d)) return static_cast<uint32_t>(pixels);
  const uint32_t bpp = d.format == kP8 ? 1 : d.format == kR5G6B5 ? 2 : 4;
  return static_cast<uint32_t>(pixels * bpp);
}

uint32_t WIM_imageBytes(const WimDesc& d) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < d.levels; i++) n += WIM_levelBytes(d, i);
  return n;
}

std::vector<uint8_t> WIM_pattern(const WimDesc& d, uint32_t seed) {
  std::vector<uint8_t> out(WIM_imageBytes(d));
  // i * 31 alone repeats every 256 bytes, so i >> 8 is added to make neighbouring blocks differ:
  // with seed 1, byte 0 is 17 and byte 256 is 18.
  for (size_t i = 0; i < out.size(); i++) out[i] = static_cast<uint8_t>((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
  return out;
}

std::vector<uint8_t> WIM_solid(const WimDesc& d, uint32_t argb) {
  std::vector<uint8_t> out(WIM_imageBytes(d));
  // Low byte first turns 0xAARRGGBB into B, G, R, A. The bound stops before a last group of fewer
  // than four bytes, which would stay 0.
  for (size_t i = 0; i + 3 < out.size(); i += 4)
    for (int b = 0; b < 4; b++) out[i + b] = static_cast<uint8_t>(argb >> (8 * b));
  return out;
}

namespace {

// The levels of a square picture drawn texel by texel from the texel's place
// (x, y from -1 to 1 across the level, the middle at 0): `texel` appends
// its B, G, R and A.
template <typename Texel>
std::vector<uint8_t> radialLevels(const WimDesc& d, Texel texel) {
  std::vector<uint8_t> out;
  const uint32_t w0 = d.pow2Flag ? pow2(d.width) : d.width, h0 = d.pow2Flag ? pow2(d.height) : d.height;
  for (uint32_t level = 0; level < d.levels; ++level) {
    const uint32_t w = std::max(w0 >> level, 1u), h = std::max(h0 >> level, 1u);
    // The half added to x and y samples texel centres: in a level 4 wide, x runs -0.75, -0.25,
    // 0.25, 0.75, so every level shows the same picture centred alike.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        texel((static_cast<float>(x) + 0.5f) / static_cast<float>(w) * 2.0f - 1.0f,
              (static_cast<float>(y) + 0.5f) / static_cast<float>(h) * 2.0f - 1.0f, &out);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> WIM_splat(const WimDesc& d, uint32_t argb) {
  const float alpha = static_cast<float>(argb >> 24);
  return radialLevels(d, [&](float dx, float dy, std::vector<uint8_t>* out) {
    // Distance from the middle in half-sides, the rim made ragged by a few
    // lobes around the angle.
    const float angle = std::atan2(dy, dx);
    // The rim stays between 0.65 and 0.95, inside the square. The whole-number factors on the
    // angle make the lobes meet without a seam where atan2 jumps from pi to -pi.
    const float rim = 0.8f + 0.1f * std::sin(5.0f * angle) + 0.05f * std::sin(9.0f * angle + 1.0f);
    const float r = std::sqrt(dx * dx + dy * dy) / rim;
    // Full to half the rim, then a smooth fall to clear at the rim.
    const float t = std::clamp((r - 0.5f) / 0.5f, 0.0f, 1.0f);
    // Smoothstep turned over: t = 0 gives 1, t = 0.5 gives 0.5, t = 1 gives 0, with no visible
    // edge at either end.
    const float cover = 1.0f - t * t * (3.0f - 2.0f * t);
    // Outside the splat the colour is white, so that a decal drawn by
    // multiplying leaves the floor as it is there.
    for (int shift : {0, 8, 16}) {
      const float c = static_cast<float>(argb >> shift & 0xff);
      // Blends from white to the colour by cover: a channel of 55 at cover 0.5 becomes 255 - 200 *
      // 0.5 = 155.
      out->push_back(static_cast<uint8_t>(std::lround(255.0f + (c - 255.0f) * cover)));
    }
    out->push_back(static_cast<uint8_t>(std::lround(alpha * cover)));
  });
}

std::vector<uint8_t> WIM_glow(const WimDesc& d, uint32_t argb) {
  const float alpha = static_cast<float>(argb >> 24);
  return radialLevels(d, [&](float dx, float dy, std::vector<uint8_t>* out) {
    // Beyond distance 1 the difference goes negative, so the corners are held at 0.
    const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
    for (int shift : {0, 8, 16}) out->push_back(static_cast<uint8_t>(argb >> shift & 0xff));
    // Squaring softens the fall: at half the distance to the side an alpha of 255 becomes 64. The
    // colour bytes stay the same everywhere, unlike in WIM_splat.
    out->push_back(static_cast<uint8_t>(std::lround(alpha * fall * fall)));
  });
}

std::vector<uint8_t> WIM_write(const WimDesc& d) {
  const uint32_t count = static_cast<uint32_t>(d.images.size());
  // 16 bytes of file header, then 8 bytes per image, of which only the first four are set. With
  // one image the first header therefore starts at 24.
  std::vector<uint8_t> out(16 + 8 * count, 0);
  std::memcpy(out.data(), "WIMAGE\0\0", 8);
  put32(out, 8, count);
  size_t firstHeader = 0;
  for (uint32_t i = 0; i < count; i++) {
    // The table entry is an absolute file offset, taken before the header is appended.
    put32(out, 16 + 8 * i, static_cast<uint32_t>(out.size()));
    if (i == 0) firstHeader = out.size();
    appendHeader(out, d, 0);
    out.insert(out.end(), d.images[i].begin(), d.images[i].end());
  }
  if (!d.palettes.empty() && count) {
    size_t previous = 0;
    for (size_t p = 0; p < d.palettes.size(); p++) {
      const size_t at = out.size();
      // Palette offsets are relative, unlike those in the image table: the first counts from the
      // first image header, later ones from the palette record before. Both fields sit at +4 of
      // their owner. One 8 x 8 P8 level makes the first offset 20 + 64 = 84. The last record keeps
      // 0 and so ends the chain.
      if (p == 0) put32(out, firstHeader + 4, static_cast<uint32_t>(at - firstHeader));
      else put32(out, previous + 4, static_cast<uint32_t>(at - previous));
      const WimPalette& pal = d.palettes[p];
      out.push_back(pal.kind);
      out.push_back(0);
      append16(out, static_cast<uint32_t>(pal.colours.size()));
      append32(out, 0);  // next record, patched by the next one
      append32(out, 0);
      for (uint32_t c : pal.colours) {
        const uint8_t a = static_cast<uint8_t>(c >> 24), r = static_cast<uint8_t>(c >> 16),
                      g = static_cast<uint8_t>(c >> 8), b = static_cast<uint8_t>(c);
        if (pal.kind == 0x61) out.insert(out.end(), {a, b, g, r});
        else out.insert(out.end(), {b, g, r});
      }
      previous = at;
    }
  }
  return out;
}

std::vector<uint8_t> WFF_write(const WimDesc& d, const std::vector<uint8_t>& records) {
  // The 32-byte file header, then the records in place after it.
  std::vector<uint8_t> out(32 + records.size(), 0);
  std::memcpy(out.data(), "WFF\0", 4);
  // The image header follows the records: image index n puts it at 32 + 12n.
  put16(out, 4, static_cast<uint32_t>(records.size() / 12));
  std::copy(records.begin(), records.end(), out.begin() + 32);
  appendHeader(out, d, 0);
  if (!d.images.empty()) out.insert(out.end(), d.images[0].begin(), d.images[0].end());
  return out;
}

std::vector<uint8_t> TGA_write32(uint32_t width, uint32_t height, const std::vector<uint32_t>& px, bool rle) {
  std::vector<uint8_t> out(18, 0);
  // TGA image types: 2 is plain true colour, 10 is true colour with run-length packets.
  out[2] = rle ? 10 : 2;
  put16(out, 12, width);
  put16(out, 14, height);
  out[16] = 32;
  out[17] = 0x28;  // top-left origin, 8 alpha bits
  auto bgra = [&](uint32_t c) {
    out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                           static_cast<uint8_t>(c >> 24)});
  };
  for (uint32_t y = 0; y < height; y++) {
    // `px` must hold at least width * height pixels.
    const uint32_t* row = &px[static_cast<size_t>(y) * width];
    if (!rle) {
      for (uint32_t x = 0; x < width; x++) bgra(row[x]);
      continue;
    }
    // Packets never cross a row: runs of equal pixels, else raw stretches.
    uint32_t x = 0;
    while (x < width) {
      // A packet's low seven bits hold its length less one, hence the limit of 128. The row A A A
      // B gives 0x82 and A, then 0x00 and B.
      uint32_t run = 1;
      while (x + run < width && run < 128 && row[x + run] == row[x]) run++;
      if (run > 1) {
        out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
        bgra(row[x]);
        x += run;
        continue;
      }
      // A raw stretch stops just before two equal pixels, so that they start a run: A B C C gives
      // a raw packet of two, then a run of two.
      uint32_t raw = 1;
      while (x + raw < width && raw < 128 && (x + raw + 1 >= width || row[x + raw] != row[x + raw + 1])) raw++;
      out.push_back(static_cast<uint8_t>(raw - 1));
      for (uint32_t k = 0; k < raw; k++) bgra(row[x + k]);
      x += raw;
    }
  }
  return out;
}

std::vector<uint8_t> BMP_write24(uint32_t width, uint32_t height, const std::vector<uint32_t>& px) {
  // BMP rows are padded to a multiple of four bytes: width 3 needs 9 bytes and takes 12. The
  // padding stays 0.
  const uint32_t stride = (width * 3 + 3) & ~3u;
  std::vector<uint8_t> out(54 + static_cast<size_t>(stride) * height, 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<uint32_t>(out.size()));
  put32(out, 10, 54);
  put32(out, 14, 40);
  put32(out, 18, width);
  put32(out, 22, height);  // bottom-up rows
  put16(out, 26, 1);
  put16(out, 28, 24);
  put32(out, 34, stride * height);
  for (uint32_t y = 0; y < height; y++) {
    // Pixels come top row first while the file begins with the bottom row, so y = 0 goes to the
    // last row.
    uint8_t* row = &out[54 + static_cast<size_t>(height - 1 - y) * stride];
    for (uint32_t x = 0; x < width; x++) {
      const uint32_t c = px[static_cast<size_t>(y) * width + x];
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return out;
}

std::string HXX_write(const std::vector<HxxFrame>& frames) {
  std::string text = "[HXX:TEXTURE_CYCLE]\n";
  char line[512];
  int i = 0;
  for (const HxxFrame& f : frames) {
    // Frames are numbered from 0 in the order given: texture "a" for half a second gives "frame0 a
    // 0.5".
    std::snprintf(line, sizeof line, "frame%d %s %g\n", i++, f.texture.c_str(), static_cast<double>(f.seconds));
    text += line;
  }
  return text;
}

// Builds each texture in turn as a one-level A8R8G8B8 file through WIM_write. The folder must
// exist already, since fopen does not make it.
int WIM_writeBaseTextures(const std::string& folder) {
  struct Base {
    const char* name;
    uint16_t size;
  };
  int written = 0;
  for (const Base& b : {Base{"white", 8}, Base{"default", 32}, Base{"attenuation", 64}}) {
    WimDesc d;
    d.format = kA8R8G8B8;
    d.width = d.height = b.size;
    d.levels = 1;
    std::vector<uint8_t> px(static_cast<size_t>(b.size) * b.size * 4);
    for (uint32_t y = 0; y < b.size; y++)
      for (uint32_t x = 0; x < b.size; x++) {
        uint32_t c = 0xFFFFFFFFu;
        if (std::strcmp(b.name, "default") == 0) {
          c = ((x / 8 + y / 8) & 1) ? 0xFFFF00FFu : 0xFF202020u;  // a checker that shows up where a texture is missing
        } else if (std::strcmp(b.name, "attenuation") == 0) {
          const float dx = (static_cast<float>(x) + 0.5f) / b.size * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / b.size * 2 - 1;
          float v = 1.0f - std::sqrt(dx * dx + dy * dy);
          v = v < 0 ? 0 : v;
          const auto k = static_cast<uint32_t>(v * 255.0f + 0.5f);
          // One value goes into all four channels, so the falloff can be read from colour or alpha
          // alike. The texel just past the middle of the 64 x 64 picture gets 249, the corners 0.
          c = k << 24 | k << 16 | k << 8 | k;
        }
        for (int i = 0; i < 4; i++) px[(static_cast<size_t>(y) * b.size + x) * 4 + i] = static_cast<uint8_t>(c >> (8 * i));
      }
    d.images.push_back(px);
    const std::vector<uint8_t> file = WIM_write(d);
    const std::string path = folder + "/" + b.name + ".wim";
    FILE* f = std::fopen(path.c_str(), "wb");
    // A file that cannot be opened is skipped and the others are still tried; the caller sees the
    // failure only as a count below 3.
    if (!f) continue;
    if (std::fwrite(file.data(), 1, file.size(), f) == file.size()) written++;
    std::fclose(f);
  }
  return written;
}
