// The sound engine's public layer: sound banks, cues and voices.
//
// A bank is a pair of files: a sound bank (".wsb", loaded whole) describing
// cues, sounds and tracks, and a wave bank (".wwb") holding the waves, loaded
// whole (resident) or kept open and read while playing (streamed). The game
// loads banks by name, finds a cue's index by its name once, and plays cues
// as 3-D voices at a world position (optionally following a moving position)
// or as 2-D voices. A play answers a voice key with which the game stops,
// pauses, resumes or tests the voice; keys count up from 100, -1 is failure
// and 0 is never a live key.
//
// Every call does nothing (answering -1, 0 or null) while audio is switched
// off or before SOUND_init.
#pragma once
#include <cstdint>

#include "shell/sound/soundengine.h"

struct MTX;

enum {
  SOUND_VOICES = 64,
  SOUND_VOICES_3D = 32,  // voices 0 to 31 are 3-D, 32 to 63 2-D
  SOUND_CACHE = 50,
  SOUND_NAME_SIZE = 32,
  SOUND_FIRST_KEY = 100,
  SOUND_FREE_KEY = 99,   // the key of a voice never used
  SOUND_ALL = -2,        // SOUND_stop and SOUND_stopNow: every voice
  SOUND_MAX_TRACKS = 16, // channels one voice may play at once
};

// Pause states of a voice.
enum { SOUND_RUNNING = 0, SOUND_PAUSED = 1, SOUND_PAUSED_ALL = 2 };

struct SoundBank {
  uint8_t* waveData;   // a resident wave bank's bytes, or null
  int32_t streamed;
  SoundBankInfo* soundBank;
  WaveBank* waveBank;
  uint8_t* soundBankData;
  FileRecord* waveFile;  // a streamed wave bank's open file
  uint32_t waveSize;     // bytes read of the wave bank
  uint32_t soundSize;
  char name[SOUND_NAME_SIZE];  // the file-name part it was loaded by
};

struct SoundVoice {
  int32_t inUse;
  SoundBank* bank;
  int32_t key;           // SOUND_FREE_KEY when never used, 0 once stopped
  float lastX, lastY, lastZ;
  const float* position; // the caller's, followed while `follow` is set
  int32_t follow;
  int32_t channel;       // the first engine channel playing it
  SoundEmitter emitter;
  int32_t pauseState;    // SOUND_RUNNING, SOUND_PAUSED, SOUND_PAUSED_ALL
  int32_t cue;
  int32_t channels;      // engine channels still playing it
};

// Switches audio on or off (from the settings, before start-up); while off
// every other call is a no-op, except that SOUND_shutdown still takes down
// what SOUND_init started.
void SOUND_setEnabled(int enabled);
// 1 while sound is switched on and started.
int SOUND_isActive();
// Starts sound with a "sound_pool" of `poolSize` bytes (made on first need),
// 64 free voices and the engine with 128 2-D and 32 3-D channels; the
// listener at the origin facing (0, 1, 0) with the top (0, 0, -1).
void SOUND_init(uint32_t poolSize);
// Stops every voice at once, releases every cached bank, stops the engine.
void SOUND_shutdown();
void SOUND_free(void* block);

// Banks: the cached bank for the name's file-name part, or the name's
// ".wwb" and ".wsb" loaded and parsed (null on any failure, with the reason
// kept for sound_lastError). A bank that finds the cache full is returned but
// not cached: the caller releases it.
SoundBank* SOUND_loadResidentBank(const char* name);
SoundBank* SOUND_loadStreamedBank(const char* name);
SoundBank* SOUND_loadBank(const char* name);
SoundBank* SOUND_findBank(const char* name);
// Stops every channel playing from the bank, then frees it.
void SOUND_releaseBank(SoundBank* bank);
// The cue's index in the bank, -1 when absent.
int32_t SOUND_findCue(SoundBank* bank, const char* cueName);

// Plays a cue on a free 3-D voice at `position` (three floats). With
// `follow` nonzero the audio thread keeps moving the sound with the
// position, reading it while the voice plays: the position's owner must
// stop the voice (SOUND_stopNow, or SOUND_stop and wait until it has ended)
// before it frees or reuses that memory. Debug builds abort when memory of
// the memory pools holding a followed position is freed while its voice is
// in use.
int32_t SOUND_play3D(SoundBank* bank, int32_t cue, const float* position, int follow);
// Plays a cue on a free 2-D voice.
int32_t SOUND_play(SoundBank* bank, int32_t cue);
int32_t SOUND_play2D(SoundBank* bank, int32_t cue);
// Sets a cue up on a 2-D voice without starting it; the voice stays reserved
// until started or stopped.
int32_t SOUND_prepare(SoundBank* bank, int32_t cue);
void SOUND_startPrepared(int32_t key);
// Ends the voice (SOUND_ALL: every voice) with its tracks' fade-out; its key
// is no longer playing at once.
void SOUND_stop(int32_t key);
// Stops the voice (SOUND_ALL: every voice) at once and frees it.
void SOUND_stopNow(int32_t key);
int SOUND_isPlaying(int32_t key);
void SOUND_pause(int32_t key);
void SOUND_resume(int32_t key);
void SOUND_pauseAll();
void SOUND_resumeAll();
// Listener position = row 3, front = row 2, top (0, 0, -1), no velocity;
// committed at once.
void SOUND_setListener(const MTX* matrix);
// 0 to 100 (clamped), applied to the categories "Music" and "fx" through the
// 11-entry level table.
void SOUND_setMusicVolume(int32_t volume);
void SOUND_setFxVolume(int32_t volume);
int32_t SOUND_getMusicVolume();
int32_t SOUND_getFxVolume();

// The category level of a volume 0 to 100 (clamped), hundredths of a decibel.
int32_t sound_levelOfVolume(int32_t volume);
// Why the last bank load failed ("" after a success).
const char* sound_lastError();
// A voice record (tests and debugging), null out of range or before init.
const SoundVoice* sound_getVoice(int32_t index);
// Total bytes of loaded bank files.
uint32_t sound_loadedBytes();
