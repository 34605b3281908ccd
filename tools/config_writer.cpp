/*
 * Value helpers turn one setting into little-endian bytes through putU32, and CONFIG_build strings
 * finished records together, so a caller makes each value first and puts it in a ConfigRecord.
 */
#include "config_writer.h"

#include <cstring>

#include "shell/input/input.h"

namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> CONFIG_word(uint32_t v) {
  std::vector<uint8_t> out;
  putU32(out, v);
  return out;
}

std::vector<uint8_t> CONFIG_float(float v) {
  uint32_t w;
  std::memcpy(&w, &v, sizeof w);
  return CONFIG_word(w);
}

std::vector<uint8_t> CONFIG_screenSize(uint16_t width, uint16_t height) {
  // Width takes the low half, so 640 by 480 gives 0x01E00280, stored as the bytes 80 02 E0 01.
  return CONFIG_word(static_cast<uint32_t>(width) | (static_cast<uint32_t>(height) << 16));
}

std::vector<uint8_t> CONFIG_binding(const ControlBindingData& b) {
  std::vector<uint8_t> out;
  for (int32_t w : {b.padOn, b.padMask, b.padButton, b.keyOn, b.keyMask, b.keyCode, b.mouseOn, b.mouseMask,
                    b.mouseButton})
    putU32(out, static_cast<uint32_t>(w));
  return out;
}

std::vector<uint8_t> CONFIG_build(const std::vector<ConfigRecord>& records, int64_t truncateAt) {
  std::vector<uint8_t> out;
  for (const ConfigRecord& r : records) {
    uint8_t key[8] = {};
    // A key of 8 characters fills the field and leaves no zero byte after it.
    std::memcpy(key, r.key.data(), r.key.size() < 8 ? r.key.size() : 8);
    out.insert(out.end(), key, key + 8);
    putU32(out, static_cast<uint32_t>(r.length >= 0 ? r.length : static_cast<int64_t>(r.value.size())));
    out.insert(out.end(), r.value.begin(), r.value.end());
  }
  // The cut may fall inside a record; a truncateAt past the end adds no padding.
  if (truncateAt >= 0 && static_cast<uint64_t>(truncateAt) < out.size()) out.resize(static_cast<size_t>(truncateAt));
  return out;
}
