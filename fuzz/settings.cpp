// Feeds arbitrary text to the settings reader as "settings.ini". Every field
// must hold a value its key can give: -1 (or its default), 0 or 1 for the
// switches, a known code for country, language and territory, and only known
// bits in the language mask.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_setup.h"
#include "game/main/settings.h"
#include "platform/window.h"
#include "standalone.h"
#include "streamfile.h"

namespace {

void bringUp() {
  static bool up = false;
  if (up) return;
  fuzzsetup::startFiles("ember-fuzz-settings", 8u << 20);
  PF_selectBackend("headless");
  up = true;
}

bool inRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > 0x10000) return 0;
  if (!TOOLS_writeFile("settings.ini", std::vector<uint8_t>(data, data + size))) std::abort();
  IV_readSettings();
  const GameSettings& s = IV_settings;
  for (int32_t v : {s.hud, s.screenText, s.camButtons, s.showCurrLoc, s.smartbomb, s.instagib, s.weakDorran,
                    s.showFMV, s.fmvMusic, s.audio, s.music, s.disableStateCams, s.triggerBoxes})
    if (!inRange(v, -1, 1)) __builtin_trap();
  if (!inRange(s.country, -1, 8) || !inRange(s.territory, -1, 4)) __builtin_trap();
  if (!inRange(s.language, -1, 8) && s.language != 12) __builtin_trap();
  if (s.languageMask != -1 && (s.languageMask & ~0x11ff)) __builtin_trap();
  if (s.reserved != 0 || s.sectionHandler) __builtin_trap();
  return 0;
}
