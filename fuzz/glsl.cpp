// Feeds shader token streams to the GLSL translator (no GL context): the
// first byte picks the version word so that most inputs reach the
// instructions, the rest are the words that follow. Streams the validator
// accepts are translated; a text must keep its brackets balanced and every
// constant register number it names inside its array.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/gfx_shader.h"
#include "platform/gl/translate.h"

namespace {

const uint32_t kVersions[] = {PF_gfxVsVersion(1, 1), PF_gfxVsVersion(2, 0), PF_gfxPsVersion(1, 1),
                              PF_gfxPsVersion(1, 2), PF_gfxPsVersion(1, 3), PF_gfxPsVersion(1, 4),
                              PF_gfxPsVersion(2, 0)};

void check(const std::string& t) {
  int round = 0, square = 0, curly = 0;
  for (char c : t) {
    round += c == '(' ? 1 : c == ')' ? -1 : 0;
    square += c == '[' ? 1 : c == ']' ? -1 : 0;
    curly += c == '{' ? 1 : c == '}' ? -1 : 0;
    if (round < 0 || square < 0 || curly < 0) __builtin_trap();
  }
  if (round || square || curly) __builtin_trap();
  // Literal constant numbers: c[n] below 256, pc[n] below 32.
  for (size_t at = t.find("c["); at != std::string::npos; at = t.find("c[", at + 2)) {
    if (!std::isdigit(static_cast<unsigned char>(t[at + 2]))) continue;
    long n = std::strtol(t.c_str() + at + 2, nullptr, 10);
    bool pixel = at > 0 && t[at - 1] == 'p';
    size_t name = pixel ? at - 1 : at;
    if (name > 0 && std::isalnum(static_cast<unsigned char>(t[name - 1]))) continue;  // another array's name
    // The declaration names the size; every read is below it.
    bool declaration = name >= 5 && t.compare(name - 5, 5, "vec4 ") == 0;
    long size = pixel ? 32 : 256;
    if (n < 0 || n > size || (n == size && !declaration)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint32_t> words(1 + (size - 1) / 4);
  words[0] = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
  if (words.size() > 1) std::memcpy(words.data() + 1, data + 1, (words.size() - 1) * 4);
  PfGfxShaderProgram p;
  char error[160];
  if (!PF_gfxShaderParse(words.data(), words.size(), &p, error, sizeof error)) return 0;
  bool valid = PF_gfxShaderValidate(&p, error, sizeof error);
  PF_gfxShaderFree(&p);
  std::string text;
  GlShaderInfo info;
  int translated = GL_translateShader(words.data(), words.size(), &text, &info, error, sizeof error);
  // Only what the validator accepts is translated.
  if (translated && !valid) __builtin_trap();
  if (translated) check(text);
  return 0;
}
