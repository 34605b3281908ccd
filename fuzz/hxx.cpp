// Feeds arbitrary text to the ".hxx" parser with the texture-cycle handler:
// frame textures are looked up (none exists, so each is the default), a
// block of more than 128 frames or of length 0 is refused, and what is built
// is checked and freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_setup.h"
#include "render/core/pool.h"
#include "render/resources/database.h"
#include "render/resources/texcycle.h"
#include "render/resources/texture.h"
#include "shell/core/memory.h"
#include "standalone.h"

namespace {

void bringUp() {
  static bool up = false;
  if (up) return;
  // Frame textures are looked up in a fresh folder of our own, removed when
  // the program ends.
  fuzzsetup::startFiles("ember-fuzz-hxx", 16u << 20);
  HX_LIBCONFIG config = {8u << 20, nullptr, 0};
  hx_setLibConfig(&config);
  if (!HX_poolCreate()) abort();
  DB_init();
  up = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  bringUp();
  auto* info = static_cast<HxCycleInfo*>(
      hx_hxxParseText(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), "TEXTURE_CYCLE"));
  if (info) {
    if (info->frameCount == 0 || info->frameCount > HX_CYCLE_MAX_FRAMES) abort();
    if (static_cast<int32_t>(info->length * 1000.0f) <= 0) abort();
    MEM_free(info);
  }
  hx_texturesFreeAll();
  return 0;
}
