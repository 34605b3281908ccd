#include "platform/headless/sound.h"

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/sound.h"

namespace {

constexpr uint32_t kDefaultRate = 44100;
constexpr uint32_t kScratchFrames = 4096;

// Plain fields only: the driver's state is touched under the device lock.
struct Headless {
  uint32_t nextRate;
  int32_t failOpen;
  int32_t open;
  uint32_t rate;
  uint64_t openUs;       // clock time at open
  uint64_t clockFrames;  // frames the clock has owed and been given
  uint64_t mixed;        // frames mixed in all
  int32_t capturing;
  int16_t* capture;      // kept frames, interleaved
  uint32_t captureFrames;
  uint32_t captureCapacity;
  int16_t scratch[kScratchFrames * 2];
};

Headless g_hl = {kDefaultRate, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, {}};

void keep(const int16_t* frames, uint32_t n) {
  if (!g_hl.capturing || n == 0) return;
  if (g_hl.captureFrames + n > g_hl.captureCapacity) {
    uint32_t cap = g_hl.captureCapacity ? g_hl.captureCapacity : 65536;
    while (cap < g_hl.captureFrames + n) cap *= 2;
    void* grown = std::realloc(g_hl.capture, sizeof(int16_t) * 2 * cap);
    if (!grown) return;
    g_hl.capture = static_cast<int16_t*>(grown);
    g_hl.captureCapacity = cap;
  }
  std::memcpy(g_hl.capture + 2 * g_hl.captureFrames, frames, sizeof(int16_t) * 2 * n);
  g_hl.captureFrames += n;
}

// Mixes n frames (called under the device lock).
void mixFrames(uint64_t n) {
  while (n) {
    uint32_t step = n < kScratchFrames ? static_cast<uint32_t>(n) : kScratchFrames;
    PF_soundMixOutput(g_hl.scratch, step);
    keep(g_hl.scratch, step);
    g_hl.mixed += step;
    n -= step;
  }
}

int hl_open(uint32_t* rate) {
  if (g_hl.failOpen) return 0;
  g_hl.open = 1;
  g_hl.rate = g_hl.nextRate;
  g_hl.openUs = PF_clockUs();
  g_hl.clockFrames = 0;
  g_hl.mixed = 0;
  *rate = g_hl.rate;
  return 1;
}

void hl_close() { g_hl.open = 0; }

// Catches up with the clock. Under the real clock at most one second is made
// up at a time, as a real device drops what nobody waited for.
void hl_update() {
  if (!g_hl.open) return;
  uint64_t now = PF_clockUs();
  uint64_t owed = now > g_hl.openUs ? (now - g_hl.openUs) * g_hl.rate / 1000000u : 0;
  if (owed <= g_hl.clockFrames) return;
  uint64_t n = owed - g_hl.clockFrames;
  g_hl.clockFrames = owed;
  if (!PF_clockIsManual() && n > g_hl.rate) n = g_hl.rate;
  mixFrames(n);
}

}  // namespace

const PfSoundDriver PF_headlessSound = {"headless", hl_open, hl_close, hl_update};

void PF_headlessSoundSetRate(uint32_t rate) {
  PF_soundEnterDevice();
  g_hl.nextRate = rate ? rate : kDefaultRate;
  PF_soundLeaveDevice();
}

void PF_headlessSoundFailOpen(int fail) {
  PF_soundEnterDevice();
  g_hl.failOpen = fail;
  PF_soundLeaveDevice();
}

void PF_headlessSoundMix(uint32_t frames) {
  PF_soundEnterDevice();
  if (g_hl.open) mixFrames(frames);
  PF_soundLeaveDevice();
}

void PF_headlessSoundCapture(int on) {
  PF_soundEnterDevice();
  g_hl.capturing = on ? 1 : 0;
  g_hl.captureFrames = 0;
  if (!on) {
    std::free(g_hl.capture);
    g_hl.capture = nullptr;
    g_hl.captureCapacity = 0;
  }
  PF_soundLeaveDevice();
}

uint32_t PF_headlessSoundCaptureFrames() {
  PF_soundEnterDevice();
  uint32_t n = g_hl.captureFrames;
  PF_soundLeaveDevice();
  return n;
}

uint32_t PF_headlessSoundReadCapture(uint32_t first, int16_t* out, uint32_t frames) {
  PF_soundEnterDevice();
  uint32_t n = 0;
  if (first < g_hl.captureFrames) {
    n = g_hl.captureFrames - first < frames ? g_hl.captureFrames - first : frames;
    std::memcpy(out, g_hl.capture + 2 * first, sizeof(int16_t) * 2 * n);
  }
  PF_soundLeaveDevice();
  return n;
}

uint64_t PF_headlessSoundMixedFrames() {
  PF_soundEnterDevice();
  uint64_t n = g_hl.mixed;
  PF_soundLeaveDevice();
  return n;
}
