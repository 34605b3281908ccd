// Writes the billboard information block a billboard batch carries: the
// default-value flags, the per-billboard flags, the default values, then one
// record per billboard (position, then its own values), every value a
// little-endian 32-bit word or float in the order of the flag bits.
#pragma once
#include <cstdint>
#include <vector>

struct BillboardValues {
  float push = 0;
  float normal[3] = {0, 0, 1};
  uint32_t colour = 0xFFFFFFFFu;
  float size[2] = {1, 1};
  float size2[2] = {1, 1};
  float spin = 0;
  float angle = 0;
  float origin[2] = {0, 0};
  float extent[2] = {1, 1};
};

struct BillboardRecord {
  float position[3] = {0, 0, 0};
  BillboardValues values;  // written where the per-billboard flags say
};

struct BillboardBlock {
  uint32_t defaultFlags = 0;
  uint32_t ownFlags = 0;
  BillboardValues defaults;
  std::vector<BillboardRecord> records;
  bool recordsWithoutNormal = false;  // the batch's facing mode is 0
};

std::vector<uint8_t> BB_write(const BillboardBlock& block);
