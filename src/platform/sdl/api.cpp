/*
 * Looks up SDL's functions by name on the first `pf_sdlLoad` call and keeps the answer for later
 * ones; `pf_sdl` is filled only from a complete table, so a failed load leaves it null.
 */
#include "platform/sdl/api.h"

#include <dlfcn.h>

PfSdlApi pf_sdl;

namespace {

int load() {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return 0;
  PfSdlApi api;
  bool complete = true;
#define PF_SDL_FIND(name)                                                              \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, "SDL_" #name)); \
  complete = complete && api.name != nullptr;
  PF_SDL_FUNCTIONS(PF_SDL_FIND)
#undef PF_SDL_FIND
  if (!complete) return 0;  // the library stays open: it is never unloaded
  pf_sdl = api;
  return 1;
}

}  // namespace

int pf_sdlLoad() {
  static const int loaded = load();
  return loaded;
}
