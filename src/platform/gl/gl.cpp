/*
 * Expands the function list into one lookup per entry and stops at the first null, so after a
 * failed load the later entries are never written.
 */
#include "platform/gl/gl.h"

int PF_glLoad(PfGl* gl, void* (*lookup)(const char* name), const char** missing) {
#define PF_GL_FIND(type, name)                                      \
  gl->name = reinterpret_cast<type>(lookup("gl" #name));            \
  if (!gl->name) {                                                  \
    if (missing) *missing = "gl" #name;                             \
    return 0;                                                       \
  }
  PF_GL_FUNCTIONS(PF_GL_FIND)
#undef PF_GL_FIND
  return 1;
}
