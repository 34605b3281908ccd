/*
 * Mixes playing sample buffers into one stereo 16-bit stream for whichever output driver is picked
 * at open. Callers change buffers and listener under the device lock; the driver pulls audio
 * through PF_soundMixOutput, which takes the same lock, so a mix sees each change whole or not at
 * all. Position and orientation changes collect in pending copies and reach the mix only at
 * PF_soundListenerCommit. Sample data is written through a staging copy that unlock moves into the
 * ring. The device must be open before buffers can be made, and closing it frees the ones still in
 * its list.
 */
#include "platform/sound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/thread.h"
#include "platform/window.h"

// One sound in the device's list, which owns it until release or close. The playback fields are
// shared with the mixer, so they are touched only under the device lock once the buffer is in the
// list.
struct PfSoundBuffer {
  PfSoundBuffer* next;
  PfSoundFormat format;
  uint32_t blockAlign;
  uint32_t size;    // bytes, whole frames
  uint32_t frames;
  uint8_t* data;     // the ring the mixer reads
  uint8_t* staging;  // what a lock hands out; copied into the ring at unlock
  uint32_t flags;
  int32_t locked;
  uint32_t lockOffset, lockBytes;
  int32_t playing;
  int32_t looping;
  uint64_t cursor;  // frames, 32.32 fixed point
  int32_t volume;
  // Setters write pending and the mixer reads current; the commit copies one to the other.
  PfSound3D pending;
  PfSound3D current;
};

namespace {

constexpr uint32_t kChunkFrames = 1024;

// State of the one output device, guarded by its lock member's counterpart from deviceLock(). The
// rate and the buffer list mean something only while open is set.
struct Device {
  PfLock* lock;
  const PfSoundDriver* driver;
  int32_t open;
  uint32_t rate;
  PfSoundBuffer* buffers;
  PfSoundListener pendingListener;
  PfSoundListener listener;
  // Room for one chunk of interleaved stereo, which is why mixChunk must not be given more than
  // kChunkFrames.
  float mix[kChunkFrames * 2];
};

Device g_dev;

// The device lock exists from the first use on and is never destroyed, so
// that a driver's mixing thread can always take it.
PfLock* deviceLock() {
  static PfLock* lock = PF_lockCreate();
  return lock;
}

// Takes the lock and gives the driver its update call before the caller reads or changes anything.
// A driver may have no update, as the SDL one does. Each call needs a matching leave().
void enter() {
  PF_lockEnter(deviceLock());
  if (g_dev.open && g_dev.driver->update) g_dev.driver->update();
}
void leave() { PF_lockLeave(deviceLock()); }

// Looks along +z with +y up, which makes +x the right-hand side in gainsOf.
void defaultListener(PfSoundListener* l) {
  std::memset(l, 0, sizeof *l);
  l->front[2] = 1.0f;
  l->top[1] = 1.0f;
}

// Read when a device is opened; changing it does not affect one already open.
int g_headlessDevice = 0;

const PfSoundDriver* driverForBackend() {
#if defined(EMBER_HAVE_SDL)
  if (!g_headlessDevice && std::strcmp(PF_backendName(), PF_sdlSound.name) == 0) return &PF_sdlSound;
#endif
  return &PF_headlessSound;
}

// Compares addresses without looking into b, so a null or released pointer simply gives false. The
// caller holds the lock, and must keep it for as long as it relies on the answer.
bool isLive(const PfSoundBuffer* b) {
  if (!g_dev.open || !b) return false;
  for (const PfSoundBuffer* p = g_dev.buffers; p; p = p->next)
    if (p == b) return true;
  return false;
}

// Also takes a half-built buffer, since free accepts null. One that is in the list must be
// unlinked first.
void freeBuffer(PfSoundBuffer* b) {
  std::free(b->data);
  std::free(b->staging);
  delete b;
}

// Volume counts hundredths of a decibel: 0 gives 1.0, -600 about 0.5 and -2000 gives 0.1.
float gainOf(int32_t volume) { return std::pow(10.0f, static_cast<float>(volume) / 2000.0f); }

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
// Returns false and leaves v as it was when it is too short to have a direction. The negated test
// also turns away a NaN length.
bool normalise(float* v) {
  float len = std::sqrt(dot(v, v));
  if (!(len > 1e-12f)) return false;
  v[0] /= len;
  v[1] /= len;
  v[2] /= len;
  return true;
}

// Left and right gains of a buffer for the coming mix.
void gainsOf(const PfSoundBuffer* b, float* left, float* right) {
  float g = gainOf(b->volume);
  if (!(b->flags & PF_SOUND_BUFFER_3D)) {
    *left = *right = g;
    return;
  }
  // The committed values, so a position still pending is not heard.
  const PfSound3D& s = b->current;
  float rel[3] = {s.x, s.y, s.z};
  // A head-relative position is already in the listener's axes; others are moved and turned into
  // them here.
  if (!s.headRelative) {
    const PfSoundListener& l = g_dev.listener;
    float d[3] = {s.x - l.position[0], s.y - l.position[1], s.z - l.position[2]};
    float f[3] = {l.front[0], l.front[1], l.front[2]};
    float r[3];
    // Right is top × front: the default (0,1,0) × (0,0,1) gives (1,0,0).
    cross(l.top, f, r);
    float u[3];
    if (normalise(f) && normalise(r)) {
      // Up is worked out afresh from front and right, so the three axes are perpendicular even
      // when the given top leans towards front.
      cross(f, r, u);
    } else {
      // A degenerate orientation leaves the world axes as they are.
      f[0] = 0, f[1] = 0, f[2] = 1;
      r[0] = 1, r[1] = 0, r[2] = 0;
      u[0] = 0, u[1] = 1, u[2] = 0;
    }
    rel[0] = dot(d, r);
    rel[1] = dot(d, u);
    rel[2] = dot(d, f);
  }
  float dist = std::sqrt(dot(rel, rel));
  // The floor keeps the minimum distance above zero, and the maximum is never taken as less than
  // the minimum.
  float minD = s.minDistance > 1e-6f ? s.minDistance : 1e-6f;
  float maxD = s.maxDistance > minD ? s.maxDistance : minD;
  float att = 1.0f;
  // Full gain up to the minimum distance, then falling as minimum over distance until the maximum.
  // With 1 and 10, a sound at 4 gets 0.25, and one at 50 stays at 0.1.
  if (dist > minD) att = minD / (dist < maxD ? dist : maxD);
  // Runs from -1 (fully left) to 1 (fully right). A sound exactly at the listener has no direction
  // and is centred.
  float pan = dist > 0.0f ? rel[0] / dist : 0.0f;
  // The nearer side is capped at full gain and only the far side drops: pan 0.5 gives left 0.5 and
  // right 1.0, pan 0 gives 1.0 on both.
  float l = 1.0f - pan, r = 1.0f + pan;
  *left = g * att * (l < 1.0f ? l : 1.0f);
  *right = g * att * (r < 1.0f ? r : 1.0f);
}

// One frame of the buffer as (left, right) in 16-bit units.
template <int Bits, int Channels>
inline void readFrame(const uint8_t* data, uint32_t frame, float* l, float* r) {
  // 16-bit samples are signed with the low byte first. 8-bit samples are unsigned around 128, so 0
  // becomes -32768 and 255 becomes 32512. A mono sample goes to both sides.
  if constexpr (Bits == 16) {
    const uint8_t* p = data + frame * 2u * Channels;
    *l = static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8)));
    *r = Channels == 2 ? static_cast<float>(static_cast<int16_t>(p[2] | (p[3] << 8))) : *l;
  } else {
    const uint8_t* p = data + frame * Channels;
    *l = static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
    *r = Channels == 2 ? static_cast<float>((static_cast<int>(p[1]) - 128) * 256) : *l;
  }
}

// Adds `frames` output frames of one buffer to the accumulator.
template <int Bits, int Channels>
void mixBuffer(PfSoundBuffer* b, float* acc, uint32_t frames, float gl, float gr, bool mono) {
  // Source frames per output frame in 32.32 fixed point: a 22050 Hz buffer on a 44100 Hz device
  // moves half a frame each time.
  const uint64_t step = (static_cast<uint64_t>(b->format.rate) << 32) / g_dev.rate;
  const uint64_t end = static_cast<uint64_t>(b->frames) << 32;
  const uint32_t last = b->frames - 1;
  uint64_t cursor = b->cursor;
  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t idx = static_cast<uint32_t>(cursor >> 32);
    float frac = static_cast<float>(static_cast<uint32_t>(cursor)) * (1.0f / 4294967296.0f);
    // The last frame blends into the first when looping, so the seam is smooth; otherwise it
    // blends with itself, so nothing past the data is read.
    uint32_t nxt = idx < last ? idx + 1 : (b->looping ? 0 : idx);
    float l0, r0, l1, r1;
    readFrame<Bits, Channels>(b->data, idx, &l0, &r0);
    readFrame<Bits, Channels>(b->data, nxt, &l1, &r1);
    float l = l0 + (l1 - l0) * frac;
    float r = r0 + (r1 - r0) * frac;
    // A positioned stereo buffer is folded to one signal first, so that panning acts on a single
    // source.
    if (mono) l = r = (l + r) * 0.5f;
    acc[2 * i] += l * gl;
    acc[2 * i + 1] += r * gr;
    cursor += step;
    if (cursor >= end) {
      if (b->looping) {
        // The remainder keeps the fraction, so loops do not drift: in a 4-frame buffer, 4.25
        // becomes 0.25. It also copes with a step longer than the whole buffer.
        cursor %= end;
      } else {
        // A finished one-shot is rewound, so the next play starts at its beginning. What it has
        // already added to the accumulator stays.
        b->playing = 0;
        cursor = 0;
        break;
      }
    }
  }
  b->cursor = cursor;
}

// Mixes at most kChunkFrames frames. The caller holds the lock and has checked that the device is
// open.
void mixChunk(int16_t* out, uint32_t frames) {
  bool anyPlaying = false;
  for (const PfSoundBuffer* b = g_dev.buffers; b && !anyPlaying; b = b->next) anyPlaying = b->playing;
  // Nothing playing: silence, without the mix (a headless device under the
  // manual clock makes up every frame of the time it is moved on).
  if (!anyPlaying) {
    std::memset(out, 0, sizeof(int16_t) * 2 * frames);
    return;
  }
  float* acc = g_dev.mix;
  std::memset(acc, 0, sizeof(float) * 2 * frames);
  for (PfSoundBuffer* b = g_dev.buffers; b; b = b->next) {
    if (!b->playing) continue;
    float gl, gr;
    gainsOf(b, &gl, &gr);
    bool mono = (b->flags & PF_SOUND_BUFFER_3D) && b->format.channels == 2;
    // Format is picked once per buffer, so the sample loops carry no format test.
    if (b->format.bits == 16) {
      if (b->format.channels == 2)
        mixBuffer<16, 2>(b, acc, frames, gl, gr, mono);
      else
        mixBuffer<16, 1>(b, acc, frames, gl, gr, mono);
    } else {
      if (b->format.channels == 2)
        mixBuffer<8, 2>(b, acc, frames, gl, gr, mono);
      else
        mixBuffer<8, 1>(b, acc, frames, gl, gr, mono);
    }
  }
  // Clipping waits until all buffers are summed, so loud parts that cancel out survive. A sum of
  // 40000 is written as 32767.
  for (uint32_t i = 0; i < 2 * frames; ++i) {
    float v = std::nearbyint(acc[i]);
    out[i] = static_cast<int16_t>(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
  }
}

}  // namespace

void PF_soundUseHeadlessDevice(int on) { g_headlessDevice = on != 0; }

// Returns 1 if a device is open afterwards, including one that was open already. The state is
// reset first, then the driver is started, and only then is the device marked open.
int PF_soundOpen() {
  PF_lockEnter(deviceLock());
  if (g_dev.open) {
    PF_lockLeave(deviceLock());
    return 1;
  }
  const PfSoundDriver* driver = driverForBackend();
  g_dev.driver = driver;
  g_dev.buffers = nullptr;
  defaultListener(&g_dev.listener);
  defaultListener(&g_dev.pendingListener);
  PF_lockLeave(deviceLock());
  // The driver is opened without the lock: its mixing thread takes the driver's
  // own lock and then ours, so holding ours here would invert that order. The
  // mixer writes silence until the device is marked open below.
  uint32_t rate = 0;
  int opened = driver->open(&rate);
  int ok = opened && rate >= PF_SOUND_RATE_MIN && rate <= PF_SOUND_RATE_MAX;
  if (ok) {
    PF_lockEnter(deviceLock());
    // Set in the same locked section as open, because mixBuffer divides by it.
    g_dev.rate = rate;
    g_dev.open = 1;
    PF_lockLeave(deviceLock());
  } else if (opened) {
    // The driver started but its rate is out of range, so it is stopped again and the device stays
    // closed.
    driver->close();
  }
  return ok ? 1 : 0;
}

// Marks the device closed and detaches the list under the lock, so later mixes write silence and
// buffer calls find nothing live. The buffers are freed once the driver has closed, and callers'
// pointers to them are dead from then on.
void PF_soundClose() {
  PF_lockEnter(deviceLock());
  if (!g_dev.open) {
    PF_lockLeave(deviceLock());
    return;
  }
  g_dev.open = 0;
  const PfSoundDriver* driver = g_dev.driver;
  PfSoundBuffer* buffers = g_dev.buffers;
  g_dev.buffers = nullptr;
  g_dev.rate = 0;
  PF_lockLeave(deviceLock());
  // The driver's mixing thread may be waiting for the lock: stop it outside.
  driver->close();
  while (buffers) {
    PfSoundBuffer* next = buffers->next;
    freeBuffer(buffers);
    buffers = next;
  }
}

int PF_soundIsOpen() {
  PF_lockEnter(deviceLock());
  int open = g_dev.open;
  PF_lockLeave(deviceLock());
  return open;
}

uint32_t PF_soundOutputRate() {
  PF_lockEnter(deviceLock());
  uint32_t rate = g_dev.rate;
  PF_lockLeave(deviceLock());
  return rate;
}

// Returns null for a format it does not take, for less than one frame, when memory runs out, or
// when no device is open. The buffer is built outside the lock and becomes visible to the mixer
// only when linked in.
PfSoundBuffer* PF_soundBufferCreate(const PfSoundFormat* format, uint32_t bytes, uint32_t flags) {
  if (!format || (format->bits != 8 && format->bits != 16) || (format->channels != 1 && format->channels != 2) ||
      format->rate < PF_SOUND_RATE_MIN || format->rate > PF_SOUND_RATE_MAX)
    return nullptr;
  uint32_t blockAlign = format->bits / 8u * format->channels;
  // Rounds down to whole frames: 1003 bytes of 16-bit stereo make 250 frames, 1000 bytes.
  uint32_t frames = bytes / blockAlign;
  if (frames == 0) return nullptr;
  uint32_t size = frames * blockAlign;
  // The parentheses zero the fields: stopped, unlocked, cursor at the start, and volume 0, which
  // is full gain.
  PfSoundBuffer* b = new (std::nothrow) PfSoundBuffer();
  if (!b) return nullptr;
  b->data = static_cast<uint8_t*>(std::malloc(size));
  b->staging = static_cast<uint8_t*>(std::malloc(size));
  if (!b->data || !b->staging) {
    freeBuffer(b);
    return nullptr;
  }
  // Silence is the midpoint 0x80 in unsigned 8-bit samples and 0 in 16-bit ones.
  std::memset(b->data, format->bits == 8 ? 0x80 : 0, size);
  b->format = *format;
  b->blockAlign = blockAlign;
  b->size = size;
  b->frames = frames;
  b->flags = flags & PF_SOUND_BUFFER_3D;
  b->pending.minDistance = 1.0f;
  b->pending.maxDistance = 1e9f;
  b->current = b->pending;
  enter();
  if (!g_dev.open) {
    leave();
    freeBuffer(b);
    return nullptr;
  }
  b->next = g_dev.buffers;
  g_dev.buffers = b;
  leave();
  return b;
}

// Unlinks and frees under the lock, so the mixer is not reading the data meanwhile. A pointer not
// in the list, such as one kept past a close, is ignored.
void PF_soundBufferRelease(PfSoundBuffer* buffer) {
  if (!buffer) return;
  enter();
  for (PfSoundBuffer** p = &g_dev.buffers; *p; p = &(*p)->next) {
    if (*p == buffer) {
      *p = buffer->next;
      freeBuffer(buffer);
      break;
    }
  }
  leave();
}

uint32_t PF_soundBufferGetSize(const PfSoundBuffer* buffer) {
  enter();
  uint32_t size = isLive(buffer) ? buffer->size : 0;
  leave();
  return size;
}

// Hands out a range that may wrap past the end: with 1000 bytes, offset 900 and length 300, part
// one is 100 bytes at 900 and part two is 200 bytes at 0. On failure the out parameters are not
// written; a second lock before the unlock fails.
int PF_soundBufferLock(PfSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                       void** part2, uint32_t* bytes2) {
  enter();
  int ok = isLive(buffer) && !buffer->locked && bytes > 0 && bytes <= buffer->size && offset < buffer->size;
  if (ok) {
    uint32_t first = buffer->size - offset < bytes ? buffer->size - offset : bytes;
    // The staging area starts with the present contents, so bytes the caller leaves alone come
    // back unchanged at unlock.
    std::memcpy(buffer->staging + offset, buffer->data + offset, first);
    std::memcpy(buffer->staging, buffer->data, bytes - first);
    *part1 = buffer->staging + offset;
    *bytes1 = first;
    *part2 = bytes > first ? buffer->staging : nullptr;
    *bytes2 = bytes - first;
    buffer->locked = 1;
    buffer->lockOffset = offset;
    buffer->lockBytes = bytes;
  }
  leave();
  return ok;
}

// Copies back the range remembered by the lock, split the same way. Until then the mixer goes on
// playing the old data.
int PF_soundBufferUnlock(PfSoundBuffer* buffer) {
  enter();
  int ok = isLive(buffer) && buffer->locked;
  if (ok) {
    uint32_t offset = buffer->lockOffset, bytes = buffer->lockBytes;
    uint32_t first = buffer->size - offset < bytes ? buffer->size - offset : bytes;
    std::memcpy(buffer->data + offset, buffer->staging + offset, first);
    std::memcpy(buffer->data, buffer->staging, bytes - first);
    buffer->locked = 0;
  }
  leave();
  return ok;
}

// Leaves the cursor alone, so a stopped buffer resumes where it was, and one already playing only
// has its looping changed.
int PF_soundBufferPlay(PfSoundBuffer* buffer, int looping) {
  enter();
  int ok = isLive(buffer);
  if (ok) {
    buffer->playing = 1;
    buffer->looping = looping ? 1 : 0;
  }
  leave();
  return ok;
}

int PF_soundBufferStop(PfSoundBuffer* buffer) {
  enter();
  int ok = isLive(buffer);
  if (ok) buffer->playing = 0;
  leave();
  return ok;
}

uint32_t PF_soundBufferGetStatus(PfSoundBuffer* buffer) {
  enter();
  uint32_t status = 0;
  if (isLive(buffer) && buffer->playing) status = PF_SOUND_PLAYING | (buffer->looping ? PF_SOUND_LOOPING : 0u);
  leave();
  return status;
}

int PF_soundBufferGetPlayPosition(PfSoundBuffer* buffer, uint32_t* position) {
  enter();
  int ok = isLive(buffer) && position;
  // The fraction is dropped, so the offset falls on a frame: cursor 10.5 with 4-byte frames gives
  // 40.
  if (ok) *position = static_cast<uint32_t>(buffer->cursor >> 32) * buffer->blockAlign;
  leave();
  return ok;
}

int PF_soundBufferSetVolume(PfSoundBuffer* buffer, int32_t volume) {
  enter();
  int ok = isLive(buffer);
  if (ok) {
    const int32_t lo = PF_SOUND_VOLUME_MIN, hi = PF_SOUND_VOLUME_MAX;
    buffer->volume = volume < lo ? lo : (volume > hi ? hi : volume);
  }
  leave();
  return ok;
}

int PF_soundBufferGetVolume(PfSoundBuffer* buffer, int32_t* volume) {
  enter();
  int ok = isLive(buffer) && volume;
  if (ok) *volume = buffer->volume;
  leave();
  return ok;
}

// Takes effect at the next commit. Fails for a buffer made without the 3D flag.
int PF_soundBufferSet3DPosition(PfSoundBuffer* buffer, float x, float y, float z) {
  enter();
  int ok = isLive(buffer) && (buffer->flags & PF_SOUND_BUFFER_3D);
  if (ok) {
    buffer->pending.x = x;
    buffer->pending.y = y;
    buffer->pending.z = z;
  }
  leave();
  return ok;
}

int PF_soundBufferSetDistances(PfSoundBuffer* buffer, float minDistance, float maxDistance) {
  enter();
  int ok = isLive(buffer) && (buffer->flags & PF_SOUND_BUFFER_3D);
  if (ok) {
    buffer->pending.minDistance = minDistance;
    buffer->pending.maxDistance = maxDistance;
  }
  leave();
  return ok;
}

int PF_soundBufferSetHeadRelative(PfSoundBuffer* buffer, int headRelative) {
  enter();
  int ok = isLive(buffer) && (buffer->flags & PF_SOUND_BUFFER_3D);
  if (ok) buffer->pending.headRelative = headRelative ? 1 : 0;
  leave();
  return ok;
}

// Gives the committed settings, so values set since the last commit do not show yet.
int PF_soundBufferGet3D(PfSoundBuffer* buffer, PfSound3D* out) {
  enter();
  int ok = isLive(buffer) && (buffer->flags & PF_SOUND_BUFFER_3D) && out;
  if (ok) *out = buffer->current;
  leave();
  return ok;
}

void PF_soundListenerSetPosition(float x, float y, float z) {
  enter();
  g_dev.pendingListener.position[0] = x;
  g_dev.pendingListener.position[1] = y;
  g_dev.pendingListener.position[2] = z;
  leave();
}

void PF_soundListenerSetVelocity(float x, float y, float z) {
  enter();
  g_dev.pendingListener.velocity[0] = x;
  g_dev.pendingListener.velocity[1] = y;
  g_dev.pendingListener.velocity[2] = z;
  leave();
}

void PF_soundListenerSetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ) {
  enter();
  float* f = g_dev.pendingListener.front;
  float* t = g_dev.pendingListener.top;
  f[0] = frontX, f[1] = frontY, f[2] = frontZ;
  t[0] = topX, t[1] = topY, t[2] = topZ;
  leave();
}

// Applies the listener and the buffers' 3D settings in one locked step, so a mix never hears some
// moved and others not. Does nothing while the device is closed.
void PF_soundListenerCommit() {
  enter();
  if (g_dev.open) {
    g_dev.listener = g_dev.pendingListener;
    for (PfSoundBuffer* b = g_dev.buffers; b; b = b->next) b->current = b->pending;
  }
  leave();
}

void PF_soundListenerGet(PfSoundListener* out) {
  enter();
  *out = g_dev.listener;
  leave();
}

// Lets a caller hold the device lock over work of its own. Mixing waits meanwhile, so each enter
// needs its leave soon after.
void PF_soundEnterDevice() { enter(); }
void PF_soundLeaveDevice() { leave(); }

// Fills the driver's request in chunks that fit the accumulator: 2500 frames go as 1024, 1024 and
// 452. It takes the lock directly rather than through enter(), so the driver's update is not
// called from here.
void PF_soundMixOutput(int16_t* out, uint32_t frames) {
  PF_lockEnter(deviceLock());
  if (!g_dev.open) {
    std::memset(out, 0, sizeof(int16_t) * 2 * frames);
  } else {
    while (frames) {
      uint32_t n = frames < kChunkFrames ? frames : kChunkFrames;
      mixChunk(out, n);
      out += 2 * n;
      frames -= n;
    }
  }
  PF_lockLeave(deviceLock());
}
