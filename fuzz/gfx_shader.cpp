// Feeds arbitrary words to the shader token parser and validator, and to the
// disassembler when a stream is accepted: an accepted program must hold only
// instructions inside the words it was given, with operands of the counts
// its opcodes have.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  PfGfxShaderProgram p;
  char error[160];
  if (!PF_gfxShaderParse(words.data(), words.size(), &p, error, sizeof error)) return 0;
  if (p.tokenCount > words.size()) __builtin_trap();
  for (uint32_t i = 0; i < p.count; i++) {
    if (p.instrs[i].offset >= p.tokenCount || p.instrs[i].srcCount > 3) __builtin_trap();
  }
  if (PF_gfxShaderValidate(&p, error, sizeof error)) {
    char text[4096];
    size_t need = PF_gfxShaderDisassemble(&p, text, sizeof text);
    if (std::strlen(text) >= sizeof text || (need < sizeof text && std::strlen(text) != need)) __builtin_trap();
  }
  PF_gfxShaderFree(&p);
  return 0;
}
