#include "shell/sound/soundstream.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/sound.h"
#include "shell/sound/soundengine.h"

namespace {

struct SoundStream {
  PfSoundBuffer* buffer;
  uint32_t rate;
  uint32_t frameBytes;
  uint32_t ringFrames;
  uint64_t written;  // stream frames written (or played through as silence)
  uint64_t played;   // stream frames the device has played
  uint32_t lastPosition;  // ring frame of the play cursor at the last look
  uint64_t lastUs;        // platform time of the last look
};

SoundStream g_stream;

// Fills `frames` ring frames from stream position `at` with `samples`, or
// with silence when null.
void fill(uint64_t at, const int16_t* samples, uint32_t frames) {
  if (!frames) return;
  const uint32_t offset = static_cast<uint32_t>(at % g_stream.ringFrames) * g_stream.frameBytes;
  void *p1, *p2;
  uint32_t n1, n2;
  if (!PF_soundBufferLock(g_stream.buffer, offset, frames * g_stream.frameBytes, &p1, &n1, &p2, &n2)) return;
  if (samples) {
    std::memcpy(p1, samples, n1);
    if (p2) std::memcpy(p2, reinterpret_cast<const uint8_t*>(samples) + n1, n2);
  } else {
    std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
  }
  PF_soundBufferUnlock(g_stream.buffer);
}

// Brings the clock up to the play cursor and clears what was played.
void update() {
  uint32_t position = 0;
  if (!PF_soundBufferGetPlayPosition(g_stream.buffer, &position)) return;
  position /= g_stream.frameBytes;
  uint64_t delta = (position + g_stream.ringFrames - g_stream.lastPosition) % g_stream.ringFrames;
  g_stream.lastPosition = position;
  // The cursor only shows where it stands in the ring: whole rounds since
  // the last look are counted from the time that passed.
  const uint64_t now = PF_clockUs();
  const uint64_t elapsed = (now - g_stream.lastUs) * g_stream.rate / 1000000;
  g_stream.lastUs = now;
  if (elapsed > delta + g_stream.ringFrames / 2)
    delta += (elapsed - delta + g_stream.ringFrames / 2) / g_stream.ringFrames * g_stream.ringFrames;
  if (!delta) return;
  fill(g_stream.played, nullptr, static_cast<uint32_t>(delta < g_stream.ringFrames ? delta : g_stream.ringFrames));
  g_stream.played += delta;
  // Played past the end of what was written: that was silence, and writing
  // goes on from the cursor.
  if (g_stream.written < g_stream.played) g_stream.written = g_stream.played;
}

}  // namespace

uint32_t SOUND_streamDeviceRate() {
  return snd_engineRunning() && snd_engineHasDevice() ? PF_soundOutputRate() : 0;
}

int SOUND_streamOpen(uint32_t rate, uint32_t channels) {
  SOUND_streamClose();
  if (!SOUND_streamDeviceRate()) return 0;
  if (channels < 1 || channels > 2 || rate < PF_SOUND_RATE_MIN || rate > PF_SOUND_RATE_MAX) return 0;
  const PfSoundFormat format = {rate, 16, static_cast<uint16_t>(channels)};
  const uint32_t frameBytes = 2 * channels;
  const uint32_t ringFrames = rate / 2 > 0 ? rate / 2 : 1;
  PfSoundBuffer* buffer = PF_soundBufferCreate(&format, ringFrames * frameBytes, 0);
  if (!buffer) return 0;
  g_stream = SoundStream{buffer, rate, frameBytes, ringFrames, 0, 0, 0, PF_clockUs()};
  if (!PF_soundBufferPlay(buffer, 1)) {
    SOUND_streamClose();
    return 0;
  }
  return 1;
}

uint32_t SOUND_streamWrite(const int16_t* samples, uint32_t frames) {
  if (!g_stream.buffer || !samples) return 0;
  update();
  const uint64_t ahead = g_stream.written - g_stream.played;
  const uint32_t room = ahead >= g_stream.ringFrames ? 0 : g_stream.ringFrames - static_cast<uint32_t>(ahead);
  const uint32_t n = frames < room ? frames : room;
  fill(g_stream.written, samples, n);
  g_stream.written += n;
  return n;
}

uint64_t SOUND_streamPlayed() {
  if (!g_stream.buffer) return 0;
  update();
  return g_stream.played;
}

void SOUND_streamSetVolume(int32_t volume) {
  if (g_stream.buffer) PF_soundBufferSetVolume(g_stream.buffer, volume);
}

int32_t SOUND_streamGetVolume() {
  int32_t volume = 0;
  if (g_stream.buffer) PF_soundBufferGetVolume(g_stream.buffer, &volume);
  return volume;
}

void SOUND_streamClose() {
  if (g_stream.buffer) {
    PF_soundBufferStop(g_stream.buffer);
    PF_soundBufferRelease(g_stream.buffer);
  }
  g_stream = SoundStream{};
}

int SOUND_streamIsOpen() { return g_stream.buffer ? 1 : 0; }
uint32_t SOUND_streamRate() { return g_stream.buffer ? g_stream.rate : 0; }
