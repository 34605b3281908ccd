#include "platform/sdl/api.h"

#include "platform/sound.h"

#include <cstring>

namespace {

constexpr int kRate = 44100;

SDL_AudioDeviceID g_device = 0;

void SDLCALL feed(void*, Uint8* stream, int len) {
  PF_soundMixOutput(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4u);
}

int sdl_open(uint32_t* rate) {
  if (pf_sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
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
    return 0;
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
