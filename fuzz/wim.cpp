// Feeds arbitrary bytes to the ".wim" reader's checks. A file it accepts must
// hold every level of every image and every palette record inside the bytes
// given; all of them are read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/resources/texfile.h"
#include "shell/core/bytes.h"

namespace {
uint64_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  HxWimInfo info;
  if (!hx_wimParse(data, static_cast<uint32_t>(size), &info)) return 0;
  for (uint32_t i = 0; i < info.imageCount; i++) {
    if (info.pixels[i] < data || info.pixels[i] + info.levelBytes > data + size) abort();
    for (uint32_t b = 0; b < info.levelBytes; b++) g_sink += info.pixels[i][b];
  }
  for (uint32_t p = 0; p < info.paletteCount; p++) {
    const uint8_t* rec = info.palettes[p];
    const uint32_t bytes = 12 + BYTES_getU16(rec + 2) * (rec[0] == 0x61 ? 4u : 3u);
    if (rec < data || rec + bytes > data + size) abort();
    for (uint32_t b = 0; b < bytes; b++) g_sink += rec[b];
  }
  return 0;
}
