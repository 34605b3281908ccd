// Feeds arbitrary bytes to the options-file reader as "config.dat", with fake
// renderer and sound calls and the game's bindings in the shell. Whatever the
// bytes, the load must apply and write the file again with every key (896
// bytes), and the bindings must keep their control ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_setup.h"
#include "game/main/options.h"
#include "game/main/prewindow.h"
#include "render/device/device.h"
#include "shell/file/file.h"
#include "shell/input/input.h"
#include "shell/sys/plat.h"
#include "standalone.h"
#include "streamfile.h"

namespace {

// The fake setters add their arguments here so that the values handed over are really read.
uint64_t g_sink;

float getGamma() { return 0.5f; }
// Adds 1 for a number and 0 for NaN. Converting v itself would be undefined for a float outside
// the integer's range.
void setGamma(float v) { g_sink += static_cast<uint64_t>(v == v); }
int32_t getFlag() { return 1; }
void setFlag(int32_t v) { g_sink += static_cast<uint32_t>(v); }
int32_t getWidth() { return 640; }
int32_t getHeight() { return 480; }
void getMode(DisplayMode* out) {
  *out = {};
  out->width = 640;
  out->height = 480;
}
// Writes no more than max rows and returns how many it wrote: a max of 2 gives the first two
// modes, 0 gives none.
int32_t enumModes(HX_DISPLAYMODE* out, int32_t max) {
  const HX_DISPLAYMODE modes[] = {{640, 480, 32, 0, 0}, {800, 600, 32, 0, 1}, {1024, 768, 32, 0, 2}};
  int32_t n = 0;
  for (const HX_DISPLAYMODE& m : modes)
    if (n < max) out[n++] = m;
  return n;
}
int32_t setMode(HX_DISPLAYMODE* list, int32_t index) {
  // Three is the number of modes enumModes offers, so a mode index taken from the file must have
  // been checked before it gets here. Keep the two in step.
  if (index < 0 || index >= 3) __builtin_trap();
  g_sink += static_cast<uint64_t>(list[index].width);
  return 1;
}
int32_t getVolume() { return 50; }
void setVolume(int32_t v) { g_sink += static_cast<uint32_t>(v); }

void bringUp() {
  static bool up = false;
  if (up) return;
  fuzzsetup::startFiles("ember-fuzz-config", 8u << 20);
  GameOptionModules m = {};
  m.getGamma = getGamma;
  m.setGamma = setGamma;
  for (int i = 0; i < OPTION_RENDER_ROWS - 1; ++i) {
    m.getFlag[i] = getFlag;
    m.setFlag[i] = setFlag;
  }
  m.getWidth = getWidth;
  m.getHeight = getHeight;
  m.getDisplayMode = getMode;
  m.enumDisplayModes = enumModes;
  m.setDisplayMode = setMode;
  m.getMusicVolume = m.getFxVolume = getVolume;
  m.setMusicVolume = m.setFxVolume = setVolume;
  IV_setOptionModules(&m);
  up = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > 0x10000) return 0;
  // The load can change the bindings, so each input starts again from the defaults; the comparison
  // at the end relies on that.
  INPUT_setBindings(IV_getDefaultBindings());
  if (!TOOLS_writeFile("config.dat", std::vector<uint8_t>(data, data + size))) std::abort();
  if (IV_loadConfig() != 1) __builtin_trap();
  // The file was just written with the input's own length, so this size shows that the load
  // replaced it, even for an empty input.
  if (FILE_getPathSize("config.dat") != 896) __builtin_trap();
  // Compared position by position, so a reordering fails too. The ids skip 15 and 16, and the
  // seventeenth entry is 0.
  const int32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 0};
  const ControlBinding* b = INPUT_getBindings();
  for (int i = 0; i < 17; ++i)
    if (b[i].id != ids[i]) __builtin_trap();
  return 0;
}
