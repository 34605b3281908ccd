#include "platform/gl/translate.h"

#include <cstdio>

int GL_translateShader(const uint32_t*, size_t, std::string*, GlShaderInfo*, char* error, size_t errorSize) {
  std::snprintf(error, errorSize, "not translated");
  return 0;
}
