// The sound concern of the platform layer: one output device with secondary
// buffers and a 3-D listener, mixed by our own software mixer.
//
// A buffer holds PCM of 1 or 2 channels, 8 bits (unsigned) or 16 bits (signed,
// little-endian), at any rate. A playing buffer is a ring: the mixer reads it
// from its play cursor, resamples it linearly to the output rate and advances
// the cursor, wrapping at the end when it loops and stopping there otherwise.
// Its volume is in hundredths of a decibel (0 full level, -10000 silent),
// giving a gain of 10^(volume / 2000).
//
// A 3-D buffer is heard at a position: it is attenuated by inverse distance
// (full level up to its minimum distance, min / distance beyond it, no further
// attenuation past its maximum distance) and panned from the position's side
// in the listener's space (right = top x front). A head-relative buffer's
// position is already in the listener's space. Every 3-D setting, of buffers
// and of the listener, is deferred: it takes effect at the next
// PF_soundListenerCommit.
//
// The output is 16-bit stereo at the driver's rate. Each backend fills one
// driver record: "headless" mixes on demand as the platform clock advances
// (and can keep what it mixed for tests), "sdl" feeds an SDL audio device.
// Every function is safe to call from any thread; all fail quietly (null or 0)
// while no device is open.
#pragma once
#include <cstdint>

struct PfSoundBuffer;

struct PfSoundFormat {
  uint32_t rate;      // frames per second
  uint16_t bits;      // 8 or 16
  uint16_t channels;  // 1 or 2
};

// PF_soundBufferCreate flags.
enum : uint32_t { PF_SOUND_BUFFER_3D = 1 };
// PF_soundBufferGetStatus bits.
enum : uint32_t { PF_SOUND_PLAYING = 1, PF_SOUND_LOOPING = 4 };
enum : int32_t { PF_SOUND_VOLUME_MIN = -10000, PF_SOUND_VOLUME_MAX = 0 };
enum : uint32_t { PF_SOUND_RATE_MIN = 100, PF_SOUND_RATE_MAX = 200000 };

// The committed 3-D settings of a buffer.
struct PfSound3D {
  float x, y, z;
  float minDistance, maxDistance;
  int32_t headRelative;
};

struct PfSoundListener {
  float position[3];
  float velocity[3];  // kept for the caller; the mixer makes no Doppler shift
  float front[3];
  float top[3];
};

// An output driver.
struct PfSoundDriver {
  const char* name;
  // Starts the output and fills its rate in frames per second; 0 when no
  // output can be had. Output frames are asked for through PF_soundMixOutput.
  int (*open)(uint32_t* rate);
  // Stops the output; no PF_soundMixOutput call runs after it has returned.
  void (*close)();
  // Called under the device lock before every operation, so that a driver
  // that mixes on demand can catch up first. May be null.
  void (*update)();
};

extern const PfSoundDriver PF_headlessSound;
#if defined(EMBER_HAVE_SDL)
extern const PfSoundDriver PF_sdlSound;
#endif

// While on, the device opens with the headless driver whatever the window
// backend is: the output is mixed as the platform clock advances, so that a
// program drawing through a real window on the manual clock hears (and
// times what follows the sound, a movie's pictures) on that clock alone.
// Set before the device opens.
void PF_soundUseHeadlessDevice(int on);

// Opens the device with the driver of the current backend (PF_backendName),
// or the headless one (PF_soundUseHeadlessDevice); answers 1, or 0 when the
// output cannot be started. Opening an open device answers 1 and changes
// nothing.
int PF_soundOpen();
// Stops the output and releases every buffer still alive.
void PF_soundClose();
int PF_soundIsOpen();
// Output frames per second; 0 while closed.
uint32_t PF_soundOutputRate();

// A stopped buffer of `bytes` bytes (rounded down to whole frames) filled
// with silence, its volume 0 and, for a 3-D buffer, at the origin with
// distances 1 and 1e9. Null when the device is closed, the format is not
// one of those above, the size holds no frame or memory is short.
PfSoundBuffer* PF_soundBufferCreate(const PfSoundFormat* format, uint32_t bytes, uint32_t flags);
void PF_soundBufferRelease(PfSoundBuffer* buffer);
uint32_t PF_soundBufferGetSize(const PfSoundBuffer* buffer);

// Locks `bytes` bytes from `offset` for writing: the region comes back in two
// parts, the second (null, 0 bytes) unless the region wraps round the end of
// the ring. The parts hold the buffer's bytes as they are; what is written
// there is heard only after PF_soundBufferUnlock. One lock at a time per
// buffer. Answers 1, or 0 for a bad region or a buffer already locked.
int PF_soundBufferLock(PfSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                       void** part2, uint32_t* bytes2);
int PF_soundBufferUnlock(PfSoundBuffer* buffer);

// Plays from the play cursor; `looping` nonzero wraps at the end of the ring.
int PF_soundBufferPlay(PfSoundBuffer* buffer, int looping);
// Stops, keeping the play cursor.
int PF_soundBufferStop(PfSoundBuffer* buffer);
// PF_SOUND_* bits; 0 for a stopped buffer or a null one.
uint32_t PF_soundBufferGetStatus(PfSoundBuffer* buffer);
// The byte offset of the frame the mixer reads next.
int PF_soundBufferGetPlayPosition(PfSoundBuffer* buffer, uint32_t* position);
// Volume in hundredths of a decibel, clamped to [-10000, 0].
int PF_soundBufferSetVolume(PfSoundBuffer* buffer, int32_t volume);
int PF_soundBufferGetVolume(PfSoundBuffer* buffer, int32_t* volume);

// Deferred 3-D settings of a 3-D buffer (0 for a 2-D one).
int PF_soundBufferSet3DPosition(PfSoundBuffer* buffer, float x, float y, float z);
int PF_soundBufferSetDistances(PfSoundBuffer* buffer, float minDistance, float maxDistance);
int PF_soundBufferSetHeadRelative(PfSoundBuffer* buffer, int headRelative);
// The committed 3-D settings.
int PF_soundBufferGet3D(PfSoundBuffer* buffer, PfSound3D* out);

// Deferred listener settings. The listener starts at the origin with front
// (0, 0, 1), top (0, 1, 0) and no velocity.
void PF_soundListenerSetPosition(float x, float y, float z);
void PF_soundListenerSetVelocity(float x, float y, float z);
void PF_soundListenerSetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ);
// Commits every deferred 3-D setting, the buffers' and the listener's.
void PF_soundListenerCommit();
// The committed listener.
void PF_soundListenerGet(PfSoundListener* out);

// For drivers: the device lock (re-entrant). Entering brings an on-demand
// driver up to date first, as every operation above does.
void PF_soundEnterDevice();
void PF_soundLeaveDevice();
// For drivers: mixes `frames` stereo frames of every playing buffer into
// `out` (interleaved left, right), advancing the play cursors. Silence while
// closed.
void PF_soundMixOutput(int16_t* out, uint32_t frames);
