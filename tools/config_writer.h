// Writes options files ("config.dat"): a run of records, each an 8-byte key
// padded with zero bytes, a 32-bit little-endian value length and the value.
// No header, count or end mark.
//
// The writer writes what it is given: the length written may differ from the
// value's bytes (ConfigRecord::length), and the file may be cut anywhere
// (CONFIG_build's truncateAt), so broken files can be made too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ControlBindingData;

struct ConfigRecord {
  std::string key;             // up to 8 characters; longer keys are cut
  std::vector<uint8_t> value;
  int64_t length = -1;         // written in place of value.size() when >= 0
};

// Value helpers: a 32-bit word, a float, the two 16-bit halves of a screen
// size, and the nine words of a control binding, all little-endian.
std::vector<uint8_t> CONFIG_word(uint32_t v);
std::vector<uint8_t> CONFIG_float(float v);
std::vector<uint8_t> CONFIG_screenSize(uint16_t width, uint16_t height);
std::vector<uint8_t> CONFIG_binding(const ControlBindingData& binding);

// The file's bytes; cut to `truncateAt` bytes when that is >= 0 and shorter.
std::vector<uint8_t> CONFIG_build(const std::vector<ConfigRecord>& records, int64_t truncateAt = -1);
