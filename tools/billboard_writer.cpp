/*
 * Flattens a billboard block into bytes: both flag words go out as given, then the defaults and
 * the records pass through one flag-driven routine, with no record count stored.
 */
#include "billboard_writer.h"

#include <cstring>

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putF(std::vector<uint8_t>& out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  putU32(out, u);
}

// Fields are packed without padding, so a reader must test the bits in this order. With bits 1 and
// 4 set, a record takes 3 position floats, 1 push and 2 sizes: 24 bytes.
void putValues(std::vector<uint8_t>& out, uint32_t flags, bool noNormal, const BillboardValues& v) {
  if (flags & (1u << 1)) putF(out, v.push);
  if ((flags & (1u << 2)) && !noNormal)
    for (float f : v.normal) putF(out, f);
  if (flags & (1u << 3)) putU32(out, v.colour);
  if (flags & (1u << 4))
    for (float f : v.size) putF(out, f);
  if (flags & (1u << 5))
    for (float f : v.size2) putF(out, f);
  if (flags & (1u << 6)) putF(out, v.spin);
  if (flags & (1u << 7)) putF(out, v.angle);
  if (flags & (1u << 8))
    for (float f : v.origin) putF(out, f);
  if (flags & (1u << 9))
    for (float f : v.extent) putF(out, f);
}

}  // namespace

std::vector<uint8_t> BB_write(const BillboardBlock& block) {
  std::vector<uint8_t> out;
  putU32(out, block.defaultFlags);
  putU32(out, block.ownFlags);
  // The defaults keep their normal even when recordsWithoutNormal is set; only the records drop
  // it.
  putValues(out, block.defaultFlags, false, block.defaults);
  for (const BillboardRecord& r : block.records) {
    for (float f : r.position) putF(out, f);
    putValues(out, block.ownFlags, block.recordsWithoutNormal, r.values);
  }
  return out;
}
