// Feeds arbitrary text to the enemy tuning text reader. A text it accepts is
// written back and read again: the second reading must succeed and give the
// same rows, the gib rows with their names too, and a refused text must say
// on which line it failed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "enemy_tuning.h"

namespace {

template <typename Row>
bool sameFuzzRows(const std::vector<Row>& a, const std::vector<Row>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Row)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<EtuneType> types;
  std::string error;
  if (!ETUNE_parse(text, &types, &error)) {
    if (error.compare(0, 5, "line ") != 0 || !types.empty()) abort();
    return 0;
  }
  std::vector<EtuneType> back;
  if (!ETUNE_parse(ETUNE_write(types), &back, &error)) abort();
  if (back.size() != types.size()) abort();
  for (size_t i = 0; i < types.size(); ++i) {
    // A float NaN cannot be read, so equal bits are what a round trip keeps.
    if (back[i].name != types[i].name || !sameFuzzRows(back[i].levels, types[i].levels) ||
        !sameFuzzRows(back[i].defs, types[i].defs) || !sameFuzzRows(back[i].sequences, types[i].sequences) ||
        !sameFuzzRows(back[i].reactions, types[i].reactions) || !sameFuzzRows(back[i].taunts, types[i].taunts) ||
        !ETUNE_sameGibs(back[i].gibs, types[i].gibs) ||
        !ETUNE_sameKillMoves(back[i].killingMoves, types[i].killingMoves))
      abort();
  }
  return 0;
}
