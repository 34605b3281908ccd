/*
 * Fills a table of FFmpeg function pointers by opening each library in dependency order and
 * looking functions up by name; the first failure ends the attempt, and the process keeps that
 * outcome.
 */
#include "platform/ffmpeg/api.h"

#include <dlfcn.h>

#include <cstdio>

PfFfApi pf_ff;

namespace {

#define PF_FF_SONAME(library, major) "lib" library ".so." AV_STRINGIFY(major)
// The order must match PfFfLibrary, whose values index both this array and the opened handles.
const char* const kSonames[PF_FF_LIBRARIES] = {
    PF_FF_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),         PF_FF_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    PF_FF_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),       PF_FF_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    PF_FF_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef PF_FF_SONAME

int load() {
  std::string error;
  if (pf_ffLoadFrom(kSonames, &pf_ff, &error)) return 1;
  std::fprintf(stderr, "movie: FFmpeg cannot be loaded (%s): movies are not played\n", error.c_str());
  std::fflush(stderr);
  return 0;
}

}  // namespace

const char* const* pf_ffLibraryNames() { return kSonames; }

int pf_ffLoadFrom(const char* const names[PF_FF_LIBRARIES], PfFfApi* api, std::string* error) {
  void* libraries[PF_FF_LIBRARIES];
  for (int i = 0; i < PF_FF_LIBRARIES; i++) {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a movie.
    libraries[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
    if (!libraries[i]) {
      // Reading dlerror clears its message, so it is called once and kept.
      const char* reason = dlerror();
      *error = reason ? reason : names[i];
      return 0;
    }
  }
  // Filled aside and copied out only when complete, so a failure leaves the caller's table
  // untouched.
  PfFfApi found;
#define PF_FF_FIND(library, name)                                                                 \
  found.name = reinterpret_cast<decltype(found.name)>(dlsym(libraries[PF_FF_##library], #name)); \
  if (!found.name) {                                                                              \
    *error = std::string(names[PF_FF_##library]) + " lacks " #name;                               \
    return 0;                                                                                     \
  }
  PF_FF_FUNCTIONS(PF_FF_FIND)
#undef PF_FF_FIND
  *api = found;
  return 1;
}

int pf_ffLoad() {
  // The static's initialiser runs once, even with several threads calling, and a 0 is kept too.
  static const int loaded = load();
  return loaded;
}
