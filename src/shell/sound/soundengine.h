// The sound engine below the voices: a fixed set of channels over the sound
// device, the list of parsed wave banks, the category levels and the audio
// thread.
//
// Each channel plays one wave through a device buffer holding half a second,
// in two halves. The audio thread ("XACT Audio PC", every 16 ms) refills the
// half that has just been played, from memory (resident wave banks) or from
// the open wave bank file (streamed ones); the same mechanism loops and ends
// waves. The thread also runs the volume fades, in ticks counted as 60 per
// second with -3500 as the silent end, and lets the voice layer move the 3-D
// sounds that follow a position.
//
// Volumes are in hundredths of a decibel. A channel's device volume is its
// channel volume (sound volume less its attenuation, or the fade's current
// value) plus its category's level.
//
// Concurrency: one audio lock guards the channels and (for the voice layer)
// the voices. The thread holds it for each cycle; every call here that
// touches a channel, the wave bank list or a category takes it. Parsing and
// file reading of banks stay outside it.
//
// Pacing: on the real clock the thread sleeps 16 ms between cycles. On the
// manual clock every 16 ms of the clock wakes it for exactly one cycle and
// PF_clockAdvance waits for that cycle, so tests are exact.
#pragma once
#include <cstdint>

#include "shell/sound/soundbank.h"

struct PfSoundBuffer;

enum {
  SND_CHANNELS_2D = 128,
  SND_CHANNELS_3D = 32,
  SND_CATEGORIES = 16,
  SND_CYCLE_MS = 16,
  SND_TICKS_PER_SECOND = 60,
  SND_SILENT = -3500,        // the silent end of every fade
  SND_QUIET_LEVEL = 600,     // attenuation of a sound without its full-level flag
  SND_PRIORITY = 3,          // the audio thread's priority kind
};

// Channel states.
enum { SND_FREE = 0, SND_SET_UP = 1, SND_PLAYING = 2 };

// Emitter kinds.
enum { SND_EMITTER_2D = 2, SND_EMITTER_3D = 3 };

// A voice's position for its channels.
struct SoundEmitter {
  float x, y, z;
  int32_t kind;     // SND_EMITTER_*
  int32_t channel;  // the first channel it drives, -1 none
};

struct SoundChannel {
  int32_t state;  // SND_FREE, SND_SET_UP, SND_PLAYING
  int32_t is3D;   // from its place in the table
  WaveBank* bank;
  PfSoundBuffer* buffer;
  const SoundBankInfo* soundBank;
  const SoundRecord* sound;
  int32_t nextHalf;       // the half to fill next
  uint32_t halfSize[2];
  uint32_t readPos;       // offsets into the wave bank (file offsets when streamed)
  uint32_t dataStart;
  uint32_t dataEnd;
  int32_t looping;
  int32_t refill;         // 1 for every channel set up
  int32_t streamed;
  FileRecord* file;
  uint32_t halfBytes[2];  // bytes of wave data in each half
  uint8_t silence;        // the format's silent byte
  const SoundTrack* track;
  uint32_t category;
  int32_t volume;         // channel volume, without the category level
  int32_t attenuation;    // SND_QUIET_LEVEL or 0
  int32_t fadeStep;       // per tick, 0 when not fading
  int32_t fadeTarget;
  int32_t fadeTicks;      // ticks left of the fade
  int32_t fadeOut;        // the fade ends the channel
  int32_t paused;
  int32_t voice;          // owning voice, -1 none
  SoundEmitter* emitter;  // the emitter that moves it (3-D channels)
};

struct SoundCategory {
  uint32_t hash;  // 0: empty
  int32_t level;
};

// What the engine calls in the voice layer, under the audio lock.
struct SndEngineHooks {
  // A channel of the voice has ended (freed): the voice layer frees the voice
  // when it was the voice's last channel.
  void (*voiceEnded)(int32_t voice, int32_t channel);
  // Once per cycle, after the fades: move the sounds that follow a position.
  void (*follow)();
};

// Opens the sound device (a device that cannot be opened leaves the engine
// without one: every channel set-up then fails), allocates the channels from
// "sound_pool" (counts below 1 become 8), clears the categories and starts
// the audio thread at priority 3. Answers 1, or 0 when the pool is short or
// the thread cannot start (nothing is left running).
int snd_engineStart(int32_t count2D, int32_t count3D, const SndEngineHooks* hooks);
// Stops the audio thread and waits until it has ended, stops and releases
// every channel's buffer, frees the tables and closes the device.
void snd_engineStop();
int snd_engineRunning();
int snd_engineHasDevice();

// The audio lock (re-entrant).
void snd_lock();
void snd_unlock();

// One cycle of the audio thread (refills, fades, following), under the lock.
void snd_engineCycle();

// Adds a parsed resident wave bank (the whole file's `data`, `size` bytes) to
// the list; null (with the reason) when it is damaged or streaming-only.
WaveBank* snd_parseResidentWaveBank(const uint8_t* data, uint32_t size, char* error);
// Reads the header and entries of an open wave bank file, keeps the file and
// adds the bank to the list; null (with the reason) when damaged.
WaveBank* snd_openStreamedWaveBank(FileRecord* file, char* error);
// Takes the bank off the list, stops and frees every channel playing from it
// (notifying their voices) and frees the parsed bank; the file of a streamed
// bank is the caller's to close.
void snd_releaseWaveBank(WaveBank* bank);
// The first listed wave bank with the hash, or null.
WaveBank* snd_findWaveBank(uint32_t hash);
// Stops and frees every channel playing a sound of the sound bank (before
// the bank is freed), notifying their voices.
void snd_releaseSoundBankChannels(const SoundBankInfo* info);

// Sets channels up for the cue on behalf of a voice: one variation chosen at
// random, and for each of its sound's tracks one wave chosen at random, each
// on its own channel (3-D channels for a 3-D sound). Answers the number of
// channels set up, their indices in `channels` (room for `max`), or 0 when
// any track cannot get its wave bank, wave or channel (nothing stays set up).
int32_t snd_playCue(const SoundBankInfo* info, int32_t cue, int32_t voice, int32_t* channels, int32_t max);
// Starts a channel that is set up: with a 3-D emitter on a 3-D channel the
// emitter drives it (position, distances, committed at once); the start
// volume (fade-in or the sound's volume) is applied and the buffer plays.
void snd_startChannel(SoundEmitter* emitter, int32_t channel);
// Ends a channel with its track's fade-out, or at once when it is paused,
// only set up, or its track has none (the voice is then notified at once).
void snd_stopChannel(int32_t channel);
// Stops and frees a channel at once, notifying its voice.
void snd_stopChannelNow(int32_t channel);
void snd_pauseChannel(int32_t channel);
void snd_resumeChannel(int32_t channel);
// The channel record (for the voice layer and tests), null out of range.
SoundChannel* snd_getChannel(int32_t channel);
int32_t snd_channelCount();

// Stores a category's level (the first empty entry for a new category; with
// 16 in use a new one is ignored) and applies it to every playing channel of
// the category at once.
void sound_setCategoryVolume(uint32_t category, int32_t level);
// The stored level, 0 for a category without an entry.
int32_t snd_categoryLevel(uint32_t category);

// Stores the emitter's position and moves each 3-D channel it drives
// (deferred until the next commit).
void snd_setEmitter(SoundEmitter* emitter, float x, float y, float z);

// The index of the cue whose hash equals the name's hash, -1 when absent.
int32_t snd_findCue(const SoundBankInfo* info, const char* name);

// The listener (deferred settings, and the commit).
void snd_listenerSetPosition(float x, float y, float z);
void snd_listenerSetVelocity(float x, float y, float z);
void snd_listenerSetOrientation(const float front[3], const float top[3]);
void snd_listenerCommit();
