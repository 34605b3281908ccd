#include "platform/sdl/api.h"

#include "platform/sound.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRate = 44100;

// The ALSA library writes its own error lines to stderr when it finds no
// sound card (a dozen of them as SDL tries its devices). Its error handler
// is process-wide: set here to one that says nothing, through the library
// SDL then finds already loaded under the same name. Nothing is linked: the
// library is only opened when it is installed, and stays open for the
// handler's sake.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
void alsaSaysNothing(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  auto setHandler = reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler) setHandler(alsaSaysNothing);
}

int noDevice() {
  std::fprintf(stderr, "sound: no output device, playing silent\n");
  std::fflush(stderr);
  return 0;
}

SDL_AudioDeviceID g_device = 0;

void SDLCALL feed(void*, Uint8* stream, int len) {
  PF_soundMixOutput(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4u);
}

int sdl_open(uint32_t* rate) {
  quietAlsa();
  if (pf_sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return noDevice();
  SDL_AudioSpec want;
  std::memset(&want, 0, sizeof want);
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = feed;
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to whatever the hardware takes.
  g_device = pf_sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_device == 0) {
    pf_sdl.QuitSubSystem(SDL_INIT_AUDIO);
    return noDevice();
  }
  *rate = static_cast<uint32_t>(have.freq);
  pf_sdl.PauseAudioDevice(g_device, 0);
  return 1;
}

void sdl_close() {
  if (g_device == 0) return;
  pf_sdl.CloseAudioDevice(g_device);
  g_device = 0;
  pf_sdl.QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

const PfSoundDriver PF_sdlSound = {"sdl", sdl_open, sdl_close, nullptr};
