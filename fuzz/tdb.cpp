// Feeds arbitrary bytes to the string-table reader's checks: in an accepted
// table every entry's text starts inside the pool and ends with a 0 unit
// before the end of the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/core/bytes.h"
#include "ui/text/lang.h"

namespace {
uint64_t g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  // The reader takes the file's image as the loader holds it: a block of its own.
  std::vector<uint8_t> image(data, data + size);
  TextDatabase table = {};
  uint32_t bad = 0;
  if (!LANG_parseDatabase(image.data(), static_cast<uint32_t>(size), &table, &bad)) {
    if (bad > size) std::abort();
    return 0;
  }
  const uint8_t* end = image.data() + size;
  for (int32_t i = 0; i < table.count; ++i) {
    const int32_t id = static_cast<int32_t>(BYTES_getU32(table.index + 8 * i));
    const char16_t* text = LANG_findInDatabase(&table, id);
    if (!text || reinterpret_cast<const uint8_t*>(text) < table.index) std::abort();
    for (const char16_t* p = text;; ++p) {
      if (reinterpret_cast<const uint8_t*>(p + 1) > end) std::abort();
      if (*p == 0) break;
      g_sink += *p;
    }
  }
  return 0;
}
