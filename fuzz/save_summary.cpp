// Reads the summary of a save slot's user block from arbitrary bytes. The
// input is taken as a slot file: the user block follows the 84-byte header,
// and the header's user size word says how long it is (bounded by the bytes
// present), as the save screens find it; the whole input is read as a block
// too. Whatever the bytes, the play time and the options that are handed on
// stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frontend/save/summary.h"
#include "fuzz_setup.h"
#include "shell/core/bytes.h"
#include "world/save/save.h"

namespace {

void readChecked(const uint8_t* block, int32_t size) {
  SaveSlotSummary s;
  int32_t valid = 0;
  const int32_t ok = SAVEUI_readSummary(block, size, &s, &valid);
  if (ok != (size >= IV_SAVE_SUMMARY_SIZE ? 1 : 0)) std::abort();
  if (s.hours > 99 || s.minutes > 59 || s.seconds > 59) std::abort();
  if (SAVEUI_summarySeconds(&s) > SAVEUI_MAX_PLAY_SECONDS) std::abort();
  if (valid && (s.options.musicVolume < 0 || s.options.musicVolume > 100 || s.options.fxVolume < 0 ||
                s.options.fxVolume > 100 || !s.markA || !s.markB))
    std::abort();
  if (!ok && valid) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::defaultFlags(argc, argv, {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readChecked(data, size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size));
  if (size < SAVE_SLOT_HEADER_SIZE) return 0;
  const uint32_t stated = BYTES_getU32(data + 76);  // the header's user size
  const size_t present = size - SAVE_SLOT_HEADER_SIZE;
  const size_t blockSize = stated < present ? stated : present;
  readChecked(data + SAVE_SLOT_HEADER_SIZE, static_cast<int32_t>(blockSize > 0x7fffffff ? 0x7fffffff : blockSize));
  return 0;
}
