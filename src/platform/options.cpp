/*
 * Takes the arguments from left to right and stops at the first one it cannot accept; out then
 * keeps the defaults and whatever earlier options set.
 */
#include "platform/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char PF_OPTIONS_USAGE[] = "usage: ember [--headless] [--frames N]\n";

int PF_parseOptions(int argc, const char* const* argv, PfOptions* out) {
  *out = PfOptions{0, -1};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      out->headless = 1;
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      // strtol reports overflow through errno but does not clear it on success, so a stale value
      // would refuse a good count.
      errno = 0;
      const long n = std::strtol(text, &end, 10);
      // A count of 0 would never be reached: the frame counter starts at 1.
      if (errno || end == text || *end || n < 1 || n > 0x7fffffff) return 0;
      out->frames = static_cast<int32_t>(n);
    } else {
      return 0;
    }
  }
  return 1;
}
