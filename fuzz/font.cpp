// Feeds arbitrary bytes to the ".wff" reader and the font block checks: a
// file the texture reader accepts is a block the font check accepts (its
// image header lies behind the glyph table), and every glyph the check
// allows lies inside the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/resources/texfile.h"
#include "ui/text/font.h"

namespace {
uint64_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  HxWimInfo info;
  const int texture = hx_wffParse(data, static_cast<uint32_t>(size), &info);
  const int32_t count = FONT_checkBlock(data, static_cast<uint32_t>(size));
  if (texture && count < 0) std::abort();
  if (count < 0) return 0;
  if (FONT_HEADER_BYTES + static_cast<uint64_t>(FONT_GLYPH_BYTES) * count > size) std::abort();
  for (int32_t i = 0; i < count; ++i) {
    const FontGlyph g = FONT_readGlyph(data, i);
    g_sink += static_cast<uint16_t>(g.code) + g.x + g.y + g.width + g.height + g.advance;
  }
  return 0;
}
