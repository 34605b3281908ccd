/*
 * Plays cues from pairs of wave and sound banks on a fixed array of voices. loadBank reads a pair
 * into one SoundBank record and caches it by name hash; startVoice claims a free voice, has the
 * engine assign channels and answers a key, by which eachVoice finds the voice again for later
 * calls. The engine reports back through two hooks: one frees a voice when its last channel ends,
 * the other moves voices that follow a caller's position. Playing, stopping and key lookups take
 * the audio lock around the voice array, and the hooks run with it held.
 */
#include "shell/sound/sound.h"

#include <cstdio>
#include <cstring>

#include "shell/core/debug.h"
#include "shell/file/file.h"
#include "shell/core/hash.h"
#include "shell/core/maths.h"
#include "shell/core/memory.h"
#include "shell/sound/soundstream.h"

namespace {

// Category levels by volume / 10; a volume gives (entry - 64) x 100.
const int32_t kVolumeTable[11] = {0, 38, 43, 47, 52, 55, 58, 60, 62, 63, 64};

// A null bank marks a free entry. The hash alone identifies a bank; names are not compared.
struct CacheEntry {
  uint32_t hash;
  SoundBank* bank;
};

struct SoundModule {
  int32_t started;
  uint32_t poolSize;
  SoundVoice* voices;
  CacheEntry cache[SOUND_CACHE];
  uint32_t loadedBytes;
  int32_t musicVolume;
  int32_t fxVolume;
  int32_t nextKey;
  char lastError[static_cast<int>(FILE_PATH_SIZE) + static_cast<int>(SND_ERROR_SIZE) + 32];
};

SoundModule g_snd;
// Set from the settings before start-up; outside the record SOUND_init clears.
int32_t g_enabled = 1;

// Turning sound off after the start makes the calls guarded by this do nothing, but does not stop
// the engine.
bool active() { return g_enabled && g_snd.started; }

void fileNamePart(const char* name, char* out) {
  char part[FILE_PATH_SIZE];
  FILE_getFileName(name, part);
  size_t n = std::strlen(part);
  if (n > SOUND_NAME_SIZE - 1) n = SOUND_NAME_SIZE - 1;
  std::memcpy(out, part, n);
  out[n] = 0;
}

// Hashes only what FILE_getFileName leaves, so two names that reduce to the same part count as the
// same bank.
uint32_t cacheHash(const char* name) {
  char part[FILE_PATH_SIZE];
  FILE_getFileName(name, part);
  return HASH_string(part);
}

SoundBank* findCached(uint32_t hash) {
  for (const CacheEntry& e : g_snd.cache)
    if (e.bank && e.hash == hash) return e.bank;
  return nullptr;
}

void refuse(const char* name, const char* what, const char* why) {
  std::snprintf(g_snd.lastError, sizeof g_snd.lastError, "%s %s: %s", what, name, why);
  DEBUG_print(0, 0, "SOUND: %s\n", g_snd.lastError);
  // The game goes on without the bank: one line names the file.
  FILE_reportNotLoaded(what, name, "%s", why);
}

int32_t newKey() {
  int32_t key = g_snd.nextKey;
  // Wraps from 0x7fffffff to the first key instead of overflowing, which keeps new keys in the
  // range that liveKey accepts.
  g_snd.nextKey = g_snd.nextKey == 0x7fffffff ? SOUND_FIRST_KEY : g_snd.nextKey + 1;
  return key;
}

// Whether a key names a live voice key (never 0, -1, -2).
bool liveKey(int32_t key) { return key >= SOUND_FIRST_KEY; }

// SOUND_ALL also matches a voice whose key SOUND_stop has set to 0 while its channels are still
// ending.
bool matches(const SoundVoice& v, int32_t key) { return v.inUse && (key == SOUND_ALL || (liveKey(key) && v.key == key)); }

// Every engine channel that plays the voice, lowest first, into out.
int32_t channelsOf(int32_t voice, int32_t* out) {
  int32_t n = 0;
  for (int32_t i = 0; i < snd_channelCount() && n < SOUND_MAX_TRACKS; ++i) {
    const SoundChannel* ch = snd_getChannel(i);
    if (ch->state != SND_FREE && ch->voice == voice) out[n++] = i;
  }
  return n;
}

// Calls fn(voice, its channels, their count) for every voice in use that the
// key names, under the audio lock.
template <typename Fn>
void eachVoice(int32_t key, Fn fn) {
  snd_lock();
  for (int32_t i = 0; i < SOUND_VOICES; ++i) {
    SoundVoice& v = g_snd.voices[i];
    if (!matches(v, key)) continue;
    int32_t channels[SOUND_MAX_TRACKS];
    // The channels are looked up anew from the engine, because a voice stores only its first
    // channel and a count.
    int32_t n = channelsOf(i, channels);
    fn(v, channels, n);
  }
  snd_unlock();
}

// Engine hook: a channel of the voice ended. Audio lock held.
void voiceEnded(int32_t voice, int32_t channel) {
  if (!g_snd.voices || voice < 0 || voice >= SOUND_VOICES) return;
  SoundVoice& v = g_snd.voices[voice];
  if (v.emitter.channel == channel) v.emitter.channel = -1;
  // A voice with two channels goes from 2 to 1 on the first end and is freed on the second. The
  // test for a positive count ignores a report that arrives after SOUND_stopNow has set it to 0.
  if (v.channels > 0 && --v.channels == 0) {
    v.inUse = 0;
    v.pauseState = SOUND_RUNNING;
    v.follow = 0;
    v.position = nullptr;
  }
}

// Engine hook, once per audio cycle: moves the 3-D voices that follow their
// caller's position by more than one unit. Audio lock held.
void followVoices() {
  bool moved = false;
  for (int32_t i = 0; i < SOUND_VOICES_3D; ++i) {
    SoundVoice& v = g_snd.voices[i];
    if (!v.inUse || !v.follow || !v.position) continue;
    // Reads the caller's own memory in this hook, so the position must stay valid for as long as
    // the voice follows it.
    float x = v.position[0], y = v.position[1], z = v.position[2];
    // The distance is taken per axis from the last position sent, not from the last cycle, so slow
    // movement adds up: at 0.4 units a cycle the third cycle reaches 1.2 and moves the emitter.
    if (x - v.lastX > 1.0f || v.lastX - x > 1.0f || y - v.lastY > 1.0f || v.lastY - y > 1.0f || z - v.lastZ > 1.0f ||
        v.lastZ - z > 1.0f) {
      v.lastX = x;
      v.lastY = y;
      v.lastZ = z;
      snd_setEmitter(&v.emitter, x, y, z);
      moved = true;
    }
  }
  // One commit covers the voices moved in this cycle.
  if (moved) snd_listenerCommit();
}

#ifndef NDEBUG
// Debug builds: memory that a voice still follows must not be freed.
void checkFreedPosition(const void* block, uint32_t size) {
  const uint8_t* lo = static_cast<const uint8_t*>(block);
  snd_lock();
  for (int32_t i = 0; g_snd.voices && i < SOUND_VOICES_3D; ++i) {
    const SoundVoice& v = g_snd.voices[i];
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v.position);
    // Tests whether the 12 bytes of the position overlap the block. For a block at 100 of size 16,
    // a position at 90 overlaps, since it ends at 102, while one at 116 does not.
    if (v.inUse && v.follow && p && p + 3 * sizeof(float) > lo && p < lo + size)
      DEBUG_ABORT("SOUND_play3D(): the position followed by voice key %d was freed while the voice plays\n", v.key);
  }
  snd_unlock();
}
#endif

// Starts a cue on the first free voice of [first, last). Answers the key or -1.
int32_t startVoice(SoundBank* bank, int32_t cue, int32_t first, int32_t last, const float* position, int follow,
                   bool start) {
  if (!active() || !bank || !bank->soundBank || cue < 0 || cue >= bank->soundBank->cueCount) return -1;
  snd_lock();
  int32_t index = -1;
  // No playing voice is displaced: when the range is full the cue is not started and the answer is
  // -1.
  for (int32_t i = first; i < last && index < 0; ++i)
    if (!g_snd.voices[i].inUse) index = i;
  if (index < 0) {
    snd_unlock();
    return -1;
  }
  SoundVoice& v = g_snd.voices[index];
  v.bank = bank;
  v.position = position;
  // Without the follow flag the position is read once, for the start; later movement of the
  // caller's object has no effect.
  v.follow = position && follow ? 1 : 0;
  v.lastX = position ? position[0] : 0.0f;
  v.lastY = position ? position[1] : 0.0f;
  v.lastZ = position ? position[2] : 0.0f;
  v.emitter.x = v.lastX;
  v.emitter.y = v.lastY;
  v.emitter.z = v.lastZ;
  v.emitter.channel = -1;
  v.pauseState = SOUND_RUNNING;
  v.cue = cue;
  int32_t channels[SOUND_MAX_TRACKS];
  // The voice index goes to the engine because channelsOf and voiceEnded tie channels to voices by
  // that number.
  int32_t n = snd_playCue(bank->soundBank, cue, index, channels, SOUND_MAX_TRACKS);
  // No channel was given. inUse has not been set yet, so the voice is still free and only the
  // caller's pointer and the follow flag need undoing.
  if (n == 0) {
    v.position = nullptr;
    v.follow = 0;
    snd_unlock();
    return -1;
  }
  v.channel = channels[0];
  v.channels = n;
  v.inUse = 1;
  v.key = newKey();
  // A prepared cue keeps its voice and channels but stays silent until SOUND_startPrepared is
  // called with its key.
  if (start)
    for (int32_t k = 0; k < n; ++k) snd_startChannel(&v.emitter, channels[k]);
  // Copied while the lock is held: once it is released the voice may end and be claimed by another
  // cue.
  int32_t key = v.key;
  snd_unlock();
  return key;
}

// Takes a parsed bank into a record and the cache. Answers the record or null.
SoundBank* keepBank(const char* name, SoundBank* bank) {
  // On null nothing has been taken over, and loadBank still owns the parts and drops them.
  SoundBank* rec = static_cast<SoundBank*>(MEM_allocPool(sizeof(SoundBank), MEM_ZERO_FILL | 3, SOUND_POOL_NAME));
  if (!rec) return nullptr;
  *rec = *bank;
  // Must follow the structure copy, which would otherwise overwrite the name.
  fileNamePart(name, rec->name);
  g_snd.loadedBytes += rec->waveSize + rec->soundSize;
  uint32_t hash = cacheHash(name);
  // Takes the first free entry. With the cache full the record is still answered, but a lookup by
  // name does not find it.
  for (CacheEntry& e : g_snd.cache) {
    if (!e.bank) {
      e.hash = hash;
      e.bank = rec;
      break;
    }
  }
  g_snd.lastError[0] = 0;
  return rec;
}

// Frees what a bank took, whether or not it got as far as a record.
void dropParts(SoundBank* b) {
  // Users go before what they use: the wave bank before its file and data, the parsed sound bank
  // and its channels before the raw data. Parts not yet taken are null, because loadBank zeroes
  // the record first.
  if (b->waveBank) snd_releaseWaveBank(b->waveBank);
  if (b->waveFile) FILE_close(b->waveFile);
  if (b->soundBank) {
    snd_releaseSoundBankChannels(b->soundBank);
    snd_freeSoundBank(b->soundBank);
  }
  MEM_free(b->waveData);
  MEM_free(b->soundBankData);
}

// Loads "%s.wsb" whole and parses it into the bank. 1 on success.
int loadSoundBank(const char* name, SoundBank* b) {
  char path[FILE_PATH_SIZE];
  // snprintf answers the length it needed, so a result at or above the buffer size means the path
  // was cut.
  if (std::snprintf(path, sizeof path, "%s.wsb", name) >= static_cast<int>(sizeof path)) {
    refuse(name, "sound bank", "the name is too long");
    return 0;
  }
  // Stored in the bank at once, so that a parse failure below leaves the block for dropParts to
  // free.
  b->soundBankData = static_cast<uint8_t*>(FILE_loadToPool(path, 3, nullptr, SOUND_POOL_NAME));
  if (!b->soundBankData) {
    refuse(path, "sound bank", FILE_whyUnreadable(path, FILE_CANNOT_BE_READ));
    return 0;
  }
  b->soundSize = MEM_getSize(b->soundBankData);
  char why[SND_ERROR_SIZE];
  b->soundBank = snd_parseSoundBank(b->soundBankData, b->soundSize, why);
  if (!b->soundBank) {
    refuse(path, "sound bank", why);
    return 0;
  }
  return 1;
}

SoundBank* loadBank(const char* name, bool streamed) {
  if (!active() || !name) return nullptr;
  // A repeated load answers the same record, whichever of the two kinds was asked for. No
  // references are counted, so a single SOUND_releaseBank ends it for all holders.
  if (SoundBank* cached = findCached(cacheHash(name))) return cached;
  SoundBank b;
  std::memset(&b, 0, sizeof b);
  b.streamed = streamed;
  char path[FILE_PATH_SIZE];
  if (std::snprintf(path, sizeof path, "%s.wwb", name) >= static_cast<int>(sizeof path)) {
    refuse(name, "wave bank", "the name is too long");
    return nullptr;
  }
  char why[SND_ERROR_SIZE];
  bool ok = false;
  if (streamed) {
    b.waveFile = FILE_open(path, FILE_MODE_READ);
    if (!b.waveFile) {
      refuse(path, "wave bank", FILE_whyUnreadable(path, FILE_CANNOT_BE_READ));
    } else {
      b.waveBank = snd_openStreamedWaveBank(b.waveFile, why);
      // For a streamed bank only the header counts as loaded; a resident bank counts its whole
      // file.
      if (!b.waveBank) refuse(path, "wave bank", why);
      else b.waveSize = static_cast<uint32_t>(snd_waveBankHeaderBytes(b.waveBank->waveCount));
      ok = b.waveBank != nullptr;
    }
  } else {
    b.waveData = static_cast<uint8_t*>(FILE_loadToPool(path, 3, nullptr, SOUND_POOL_NAME));
    if (!b.waveData) {
      refuse(path, "wave bank", FILE_whyUnreadable(path, FILE_CANNOT_BE_READ));
    } else {
      b.waveSize = MEM_getSize(b.waveData);
      b.waveBank = snd_parseResidentWaveBank(b.waveData, b.waveSize, why);
      if (!b.waveBank) refuse(path, "wave bank", why);
      ok = b.waveBank != nullptr;
    }
  }
  if (ok) ok = loadSoundBank(name, &b);
  SoundBank* rec = ok ? keepBank(name, &b) : nullptr;
  // After success the record owns the parts through the copied pointers, so dropping them here is
  // for failure only.
  if (!rec) dropParts(&b);
  return rec;
}

}  // namespace

// ---- Start and stop ------------------------------------------------------------

void SOUND_setEnabled(int enabled) { g_enabled = enabled ? 1 : 0; }

int SOUND_isActive() { return active() ? 1 : 0; }

void SOUND_init(uint32_t poolSize) {
  if (!g_enabled || g_snd.started) return;
  // Resets the whole record, so the volumes and the first key are set again after it.
  std::memset(&g_snd, 0, sizeof g_snd);
  g_snd.musicVolume = 100;
  g_snd.fxVolume = 100;
  g_snd.nextKey = SOUND_FIRST_KEY;
  g_snd.poolSize = poolSize;
  // SOUND_shutdown leaves the pool in place, so a restart finds it here and poolSize then creates
  // nothing.
  if (!MEM_poolFind(SOUND_POOL_NAME)) {
    // A zero-filled block from untouched memory costs nothing to clear and
    // the pool then leaves it alone.
    void* block = MEM_alloc(poolSize, MEM_ZERO_FILL | 3);
    if (!block || !MEM_poolCreate(block, poolSize, MEM_POOL_ZEROED, SOUND_POOL_NAME)) {
      MEM_free(block);
      return;
    }
  }
  g_snd.voices =
      static_cast<SoundVoice*>(MEM_allocPool(sizeof(SoundVoice) * SOUND_VOICES, MEM_ZERO_FILL | 3, SOUND_POOL_NAME));
  if (!g_snd.voices) return;
  // The low indices are 3-D voices and the rest 2-D. The index ranges passed to startVoice and the
  // loop in followVoices rely on this split.
  for (int32_t i = 0; i < SOUND_VOICES; ++i) {
    g_snd.voices[i].key = SOUND_FREE_KEY;
    g_snd.voices[i].channel = -1;
    g_snd.voices[i].emitter.kind = i < SOUND_VOICES_3D ? SND_EMITTER_3D : SND_EMITTER_2D;
    g_snd.voices[i].emitter.channel = -1;
  }
  const SndEngineHooks hooks = {voiceEnded, followVoices};
  // The voice array has to be ready by now, because from here on the engine may call the hooks
  // that use it.
  if (!snd_engineStart(SND_CHANNELS_2D, SND_CHANNELS_3D, &hooks)) {
    MEM_free(g_snd.voices);
    g_snd.voices = nullptr;
    return;
  }
  const float front[3] = {0.0f, 1.0f, 0.0f}, top[3] = {0.0f, 0.0f, -1.0f};
  snd_listenerSetPosition(0.0f, 0.0f, 0.0f);
  snd_listenerSetOrientation(front, top);
  snd_listenerCommit();
#ifndef NDEBUG
  MEM_setFreeWatch(checkFreedPosition);
#endif
  // Set last: the early returns above leave it 0, so after a failed start the guarded calls do
  // nothing and SOUND_init can be tried again.
  g_snd.started = 1;
}

void SOUND_shutdown() {
  if (!g_snd.started) return;
  // The stream's buffer goes with the device.
  SOUND_streamClose();
  int32_t enabled = g_enabled;
  // SOUND_stopNow and SOUND_releaseBank return early when sound is disabled. Forcing it on lets
  // them clean up after sound was switched off during play; the caller's setting is put back
  // afterwards.
  g_enabled = 1;
  // Voices stop before their banks are released.
  SOUND_stopNow(SOUND_ALL);
  for (CacheEntry& e : g_snd.cache)
    if (e.bank) SOUND_releaseBank(e.bank);
  g_enabled = enabled;
#ifndef NDEBUG
  // The watch reads the voice array, so it is removed before that array is freed.
  MEM_setFreeWatch(nullptr);
#endif
  // The engine stops before the array is freed, because its hooks write to the voices.
  snd_engineStop();
  MEM_free(g_snd.voices);
  std::memset(&g_snd, 0, sizeof g_snd);
}

void SOUND_free(void* block) { MEM_free(block); }

// ---- Banks ------------------------------------------------------------------------

SoundBank* SOUND_loadResidentBank(const char* name) { return loadBank(name, false); }
SoundBank* SOUND_loadStreamedBank(const char* name) { return loadBank(name, true); }
SoundBank* SOUND_loadBank(const char* name) { return loadBank(name, false); }

SoundBank* SOUND_findBank(const char* name) {
  if (!active() || !name) return nullptr;
  return findCached(cacheHash(name));
}

void SOUND_releaseBank(SoundBank* bank) {
  if (!active() || !bank) return;
  dropParts(bank);
  // Needs the record's sizes, so it comes before the record itself is freed. It takes off exactly
  // what keepBank added.
  g_snd.loadedBytes -= bank->waveSize + bank->soundSize;
  for (CacheEntry& e : g_snd.cache)
    if (e.bank == bank) e = CacheEntry{0, nullptr};
  MEM_free(bank);
}

int32_t SOUND_findCue(SoundBank* bank, const char* cueName) {
  if (!active() || !bank) return -1;
  return snd_findCue(bank->soundBank, cueName);
}

// ---- Voices -------------------------------------------------------------------------

int32_t SOUND_play3D(SoundBank* bank, int32_t cue, const float* position, int follow) {
  if (!position) return -1;
  return startVoice(bank, cue, 0, SOUND_VOICES_3D, position, follow, true);
}

int32_t SOUND_play(SoundBank* bank, int32_t cue) { return startVoice(bank, cue, SOUND_VOICES_3D, SOUND_VOICES, nullptr, 0, true); }
int32_t SOUND_play2D(SoundBank* bank, int32_t cue) { return SOUND_play(bank, cue); }
int32_t SOUND_prepare(SoundBank* bank, int32_t cue) {
  return startVoice(bank, cue, SOUND_VOICES_3D, SOUND_VOICES, nullptr, 0, false);
}

void SOUND_startPrepared(int32_t key) {
  // SOUND_ALL is refused here; only a single key can start a prepared cue.
  if (!active() || !liveKey(key)) return;
  eachVoice(key, [](SoundVoice& v, const int32_t* channels, int32_t n) {
    for (int32_t k = 0; k < n; ++k) snd_startChannel(&v.emitter, channels[k]);
  });
}

void SOUND_stop(int32_t key) {
  if (!active()) return;
  eachVoice(key, [](SoundVoice& v, const int32_t* channels, int32_t n) {
    // The key stops naming the voice at once, so SOUND_isPlaying answers 0 from here on. The voice
    // stays in use until voiceEnded has counted its channels down, and cannot be claimed before
    // that.
    v.key = 0;
    for (int32_t k = 0; k < n; ++k) snd_stopChannel(channels[k]);
  });
}

void SOUND_stopNow(int32_t key) {
  if (!active()) return;
  eachVoice(key, [](SoundVoice& v, const int32_t* channels, int32_t n) {
    // The device stops a buffer at once: each channel has stopped playing
    // when this returns.
    for (int32_t k = 0; k < n; ++k) snd_stopChannelNow(channels[k]);
    // Frees the voice here instead of waiting for voiceEnded; with the count at 0, a later end
    // report changes nothing in the count or state.
    v.inUse = 0;
    v.channels = 0;
    v.follow = 0;
    v.position = nullptr;
    v.pauseState = SOUND_RUNNING;
  });
}

int SOUND_isPlaying(int32_t key) {
  if (!active() || !liveKey(key)) return 0;
  int playing = 0;
  snd_lock();
  for (int32_t i = 0; i < SOUND_VOICES && !playing; ++i)
    if (g_snd.voices[i].inUse && g_snd.voices[i].key == key) playing = 1;
  snd_unlock();
  return playing;
}

namespace {

// Pauses (or resumes) the voices matching `key` whose pause state is `from`,
// giving them the state `to`.
void changePause(int32_t key, int32_t from, int32_t to) {
  if (!active()) return;
  eachVoice(key, [from, to](SoundVoice& v, const int32_t* channels, int32_t n) {
    // Only voices in the expected state change, so a second pause or a resume of a running voice
    // has no effect.
    if (v.pauseState != from) return;
    for (int32_t k = 0; k < n; ++k) {
      if (to == SOUND_RUNNING)
        snd_resumeChannel(channels[k]);
      else
        snd_pauseChannel(channels[k]);
    }
    v.pauseState = to;
  });
}

}  // namespace

void SOUND_pause(int32_t key) {
  if (liveKey(key)) changePause(key, SOUND_RUNNING, SOUND_PAUSED);
}
void SOUND_resume(int32_t key) {
  if (liveKey(key)) changePause(key, SOUND_PAUSED, SOUND_RUNNING);
}
// Uses its own paused state, so SOUND_resumeAll wakes only the voices stopped here: one paused
// earlier by SOUND_pause stays paused until SOUND_resume is called with its key.
void SOUND_pauseAll() { changePause(SOUND_ALL, SOUND_RUNNING, SOUND_PAUSED_ALL); }
void SOUND_resumeAll() { changePause(SOUND_ALL, SOUND_PAUSED_ALL, SOUND_RUNNING); }

void SOUND_setListener(const MTX* matrix) {
  if (!active() || !matrix) return;
  const float top[3] = {0.0f, 0.0f, -1.0f};
  // The listener's place is row 3 of the matrix and its front is row 2; the top direction is fixed
  // and does not follow the matrix.
  snd_listenerSetPosition(matrix->m[3][0], matrix->m[3][1], matrix->m[3][2]);
  snd_listenerSetOrientation(matrix->m[2], top);
  snd_listenerSetVelocity(0.0f, 0.0f, 0.0f);
  snd_listenerCommit();
}

int32_t sound_levelOfVolume(int32_t volume) {
  volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
  // The division drops the units, so volumes move in steps of ten: 75 picks entry 7, which is 60,
  // and gives -400; 100 gives 0, and 0 to 9 give -6400.
  return (kVolumeTable[volume / 10] - 64) * 100;
}

void SOUND_setMusicVolume(int32_t volume) {
  if (!active()) return;
  // The clamped value is kept for SOUND_getMusicVolume, so setting 150 reads back as 100. The
  // level call below clamps the raw volume for itself.
  g_snd.musicVolume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
  sound_setCategoryVolume(HASH_string("Music"), sound_levelOfVolume(volume));
}

void SOUND_setFxVolume(int32_t volume) {
  if (!active()) return;
  g_snd.fxVolume = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
  sound_setCategoryVolume(HASH_string("fx"), sound_levelOfVolume(volume));
}

// Answers 0 while sound is inactive, whatever volume is stored.
int32_t SOUND_getMusicVolume() { return active() ? g_snd.musicVolume : 0; }
int32_t SOUND_getFxVolume() { return active() ? g_snd.fxVolume : 0; }

const char* sound_lastError() { return g_snd.lastError; }

const SoundVoice* sound_getVoice(int32_t index) {
  if (!g_snd.voices || index < 0 || index >= SOUND_VOICES) return nullptr;
  // Points into the live array, so the contents change as voices play and the pointer ends with
  // SOUND_shutdown.
  return &g_snd.voices[index];
}

uint32_t sound_loadedBytes() { return g_snd.loadedBytes; }
