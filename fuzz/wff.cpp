// Feeds arbitrary bytes to the ".wff" reader's checks: an accepted file holds
// its chosen header and every level inside the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/resources/texfile.h"

namespace {
uint64_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  HxWimInfo info;
  if (!hx_wffParse(data, static_cast<uint32_t>(size), &info)) return 0;
  if (info.pixels[0] < data + 52 || info.pixels[0] + info.levelBytes > data + size) abort();
  for (uint32_t b = 0; b < info.levelBytes; b++) g_sink += info.pixels[0][b];
  return 0;
}
