/*
 * Turns a text description of a bitmap font into a glyph list with a packed atlas, and serialises
 * such a description to bytes. The text reader first collects each glyph with its rows, then
 * places the images, and draws them once the atlas size is known. The writer takes any
 * description, whether it came from the reader or was filled in by hand.
 */
#include "font_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "wim_writer.h"

namespace {

constexpr uint32_t kSet = 0xFFFFFFFFu, kClear = 0x00FFFFFFu;
constexpr uint32_t kAtlasWidth = 128;

// The smallest power of two not below v, and at least 8: 3 gives 8, 18 gives 32.
uint16_t pow2(uint32_t v) {
  uint32_t p = 8;
  while (p < v) p <<= 1;
  return static_cast<uint16_t>(p);
}

struct TextGlyph {
  FontwGlyph glyph;
  std::vector<std::string> rows;
};

// Base 0 lets strtol take decimal, 0x hex and leading-zero octal, so "010" is 8. The whole word
// must be used up, and `out` is left alone on failure.
bool number(const std::string& word, long lo, long hi, long* out) {
  char* stop = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &stop, 0);
  if (word.empty() || *stop || errno || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

std::vector<uint8_t> FONTW_glyphRecords(const std::vector<FontwGlyph>& glyphs) {
  std::vector<uint8_t> out;
  for (const FontwGlyph& g : glyphs) {
    // Keeps the low 16 bits, so a code of -1 is stored as the bytes FF FF.
    const uint16_t code = static_cast<uint16_t>(g.code);
    out.insert(out.end(), {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(g.x),
                           static_cast<uint8_t>(g.x >> 8), static_cast<uint8_t>(g.y), static_cast<uint8_t>(g.y >> 8),
                           g.width, g.height, 0, static_cast<uint8_t>(g.left), static_cast<uint8_t>(g.top),
                           static_cast<uint8_t>(g.advance)});
  }
  return out;
}

std::vector<uint8_t> FONTW_write(const FontwDesc& d) {
  WimDesc image;
  image.format = 21;  // A8R8G8B8
  image.width = d.atlasWidth;
  image.height = d.atlasHeight;
  std::vector<uint8_t> pixels;
  const size_t n = static_cast<size_t>(d.atlasWidth) * d.atlasHeight;
  for (size_t i = 0; i < n; ++i) {
    // An atlas shorter than width times height is padded with clear texels. Each texel is stored
    // low byte first: blue, green, red, alpha.
    const uint32_t c = i < d.atlas.size() ? d.atlas[i] : kClear;
    pixels.insert(pixels.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                                 static_cast<uint8_t>(c >> 24)});
  }
  image.images.push_back(pixels);
  std::vector<uint8_t> out = WFF_write(image, FONTW_glyphRecords(d.glyphs));
  // The gap and the height go straight into the finished header, so this has to follow WFF_write.
  out[8] = d.lineGap;
  out[9] = d.lineHeight;
  return out;
}

int FONTW_fromText(const std::string& text, FontwDesc* out, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  *out = FontwDesc();
  // Glyphs gather here, not in `out`, so a failed read leaves `out` at its defaults.
  std::vector<TextGlyph> glyphs;
  long height = -1, gap = 0;
  std::istringstream in(text);
  std::string line;
  for (int number_ = 1; std::getline(in, line); ++number_) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = "line " + std::to_string(number_) + ": ";
    if (line.empty()) continue;
    // Must come before the comment test, as a row such as "##.." also starts with "#". Blank lines
    // are already gone; they would match here too.
    if (line.find_first_not_of("#.") == std::string::npos) {
      if (glyphs.empty()) {
        *error = where + "an image row before any glyph";
        return 0;
      }
      TextGlyph& g = glyphs.back();
      if (!g.rows.empty() && g.rows[0].size() != line.size()) {
        *error = where + "rows of different widths";
        return 0;
      }
      // Tested before the row is added, so row 255 is accepted and row 256 refused. The limits let
      // an image fit one atlas row and its sizes fit a byte.
      if (line.size() > kAtlasWidth || g.rows.size() == 255) {
        *error = where + "an image wider than 128 or taller than 255 texels";
        return 0;
      }
      g.rows.push_back(line);
      continue;
    }
    if (line[0] == '#') continue;
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    long v[4] = {};
    // The ranges make the later narrowing casts lossless, except that a code may be given as
    // signed or unsigned 16 bits. A repeated height or gap replaces the earlier one.
    if ((keyword == "height" || keyword == "gap") && args.size() == 1 && number(args[0], 0, 255, &v[0])) {
      (keyword == "height" ? height : gap) = v[0];
    } else if (keyword == "glyph" && args.size() == 4 && number(args[0], -32768, 65535, &v[0]) &&
               number(args[1], -128, 127, &v[1]) && number(args[2], -128, 127, &v[2]) &&
               number(args[3], -128, 127, &v[3])) {
      TextGlyph g;
      g.glyph.code = static_cast<int32_t>(v[0]);
      g.glyph.advance = static_cast<int8_t>(v[1]);
      g.glyph.left = static_cast<int8_t>(v[2]);
      g.glyph.top = static_cast<int8_t>(v[3]);
      glyphs.push_back(g);
    } else {
      *error = where + "cannot read \"" + line + "\"";
      return 0;
    }
  }
  // Rows of images, left to right, one clear texel between them.
  uint32_t x = 0, y = 0, rowHeight = 0, tallest = 0;
  for (TextGlyph& g : glyphs) {
    const uint32_t w = g.rows.empty() ? 0 : static_cast<uint32_t>(g.rows[0].size());
    const uint32_t h = static_cast<uint32_t>(g.rows.size());
    // After an image 100 wide x is 101, so one of 27 still fits (128) but one of 28 starts a new
    // row, below the tallest image of this row and a clear line.
    if (x + w > kAtlasWidth) {
      x = 0;
      y += rowHeight + 1;
      rowHeight = 0;
    }
    g.glyph.x = static_cast<uint16_t>(x);
    g.glyph.y = static_cast<uint16_t>(y);
    g.glyph.width = static_cast<uint8_t>(w);
    g.glyph.height = static_cast<uint8_t>(h);
    // A glyph without an image takes no room, not even the gap.
    if (w) x += w + 1;
    rowHeight = std::max(rowHeight, h);
    tallest = std::max(tallest, h);
  }
  out->atlasWidth = pow2(kAtlasWidth);
  // Rows 10 and 7 high put y at 11 and the bottom at 18, giving an atlas 32 high.
  out->atlasHeight = pow2(y + rowHeight);
  out->atlas.assign(static_cast<size_t>(out->atlasWidth) * out->atlasHeight, kClear);
  for (const TextGlyph& g : glyphs) {
    for (size_t r = 0; r < g.rows.size(); ++r)
      for (size_t c = 0; c < g.rows[r].size(); ++c)
        if (g.rows[r][c] == '#') out->atlas[(g.glyph.y + r) * out->atlasWidth + g.glyph.x + c] = kSet;
    out->glyphs.push_back(g.glyph);
  }
  // The height starts at -1 so that an explicit "height 0" is kept and not replaced by the tallest
  // image.
  out->lineHeight = static_cast<uint8_t>(height >= 0 ? height : std::min<uint32_t>(tallest, 255));
  out->lineGap = static_cast<uint8_t>(gap);
  return 1;
}
