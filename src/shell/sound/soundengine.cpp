/*
 * Plays cues on a fixed set of channels, each sounding through a platform buffer that is refilled
 * in halves. snd_playCue picks a sound and reserves a channel per track, snd_startChannel makes a
 * channel audible, and the audio thread's snd_engineCycle then refills, ends and fades channels
 * until freeChannel reports the end through a hook. Shared state sits in g_eng behind one lock,
 * which nested calls take again, so it must allow that. The engine has to be started before wave
 * banks are listed, since starting empties the list, and a cue's wave banks must be listed before
 * it is played.
 */
#include "shell/sound/soundengine.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "shell/core/crit.h"
#include "shell/file/file.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/sys/thread.h"

namespace {

// The hash is kept beside the pointer so that a lookup need not visit the banks themselves.
struct WaveBankSlot {
  uint32_t hash;
  WaveBank* bank;
};

// Engine state. The atomics are read by the pacing timer outside the lock.
struct Engine {
  int32_t running;
  int32_t hasDevice;
  // Channels 0 to count2D - 1 are 2-D and the rest, up to total - 1, are 3-D. With 128 and 32 the
  // 3-D ones are 128 to 159.
  int32_t count2D, count3D, total;
  SoundChannel* channels;
  WaveBankSlot* waveBanks;  // newest last
  int32_t waveBankCount, waveBankCapacity;
  SoundCategory categories[SND_CATEGORIES];
  SndEngineHooks hooks;
  CritSection* lock;
  ThreadRecord* thread;
  int32_t manual;           // paced by the manual clock
  PfEvent* wake;            // real clock: cuts the 16 ms sleep short at stop
  PfEvent* tick;            // manual clock: one cycle is due
  PfEvent* done;            // manual clock: the cycle has run
  PfEvent* ended;           // the thread function is returning
  std::atomic<int32_t> stopRequested;
  // Id of the armed manual tick, 0 when there is none left to cancel.
  std::atomic<uint32_t> timer;
};

Engine g_eng;

uint32_t halfOf(const SoundChannel* ch, uint32_t position) { return position < ch->halfSize[0] ? 0 : 1; }

// Frees a channel and tells its voice. The buffer stays until the channel is
// set up again or the engine stops. Lock held.
void freeChannel(int32_t index) {
  SoundChannel* ch = &g_eng.channels[index];
  if (ch->buffer) PF_soundBufferStop(ch->buffer);
  // Kept aside so the hook can run last, when the channel is already free. A voice of -1 means
  // that nobody is told.
  int32_t voice = ch->voice;
  ch->state = SND_FREE;
  ch->paused = 0;
  ch->fadeStep = 0;
  ch->fadeOut = 0;
  ch->refill = 0;
  ch->voice = -1;
  ch->emitter = nullptr;
  ch->bank = nullptr;
  ch->soundBank = nullptr;
  ch->sound = nullptr;
  ch->track = nullptr;
  ch->file = nullptr;
  if (voice >= 0 && g_eng.hooks.voiceEnded) g_eng.hooks.voiceEnded(voice, index);
}

// Both parts are hundredths of a decibel, so they add: a channel at -600 in a category at -1000
// plays at -1600. ch->volume never includes the category, which lets fades and category changes
// overlap.
void applyVolume(SoundChannel* ch) {
  if (ch->buffer) PF_soundBufferSetVolume(ch->buffer, ch->volume + snd_categoryLevel(ch->category));
}

// Copies `n` wave bytes from the read position to `dst`. A streamed read
// that delivers less leaves silence in the rest. Lock held.
void readWave(SoundChannel* ch, uint8_t* dst, uint32_t n) {
  if (n == 0) return;
  if (!ch->streamed) {
    std::memcpy(dst, ch->bank->data + ch->readPos, n);
    return;
  }
  int32_t got = 0;
  // readPos counts from the start of the file. The seek is repeated for each read because channels
  // playing from the same bank share one file and move its position; the lock keeps seek and read
  // together.
  if (FILE_seek(ch->file, static_cast<int32_t>(ch->readPos), FILE_SEEK_SET) == static_cast<int32_t>(ch->readPos))
    got = FILE_read(ch->file, dst, static_cast<int32_t>(n));
  if (got < 0) got = 0;
  if (static_cast<uint32_t>(got) < n) std::memset(dst + got, ch->silence, n - static_cast<uint32_t>(got));
}

// Fills half h of the channel's buffer from its wave. Lock held.
void fillHalf(SoundChannel* ch, int32_t h) {
  const uint32_t offset = h == 0 ? 0 : ch->halfSize[0];
  const uint32_t n = ch->halfSize[h];
  void *p1, *p2;
  uint32_t n1, n2;
  if (!PF_soundBufferLock(ch->buffer, offset, n, &p1, &n1, &p2, &n2)) {
    // Counted as empty, so refillCheck ends the channel once play is in this half and no refill is
    // due.
    ch->halfBytes[h] = 0;
    return;
  }
  uint8_t* dst = static_cast<uint8_t*>(p1);
  if (ch->readPos >= ch->dataEnd) {
    std::memset(dst, ch->silence, n);
    ch->halfBytes[h] = 0;
  } else if (ch->dataEnd - ch->readPos < n) {
    // The wave ends inside the half.
    uint32_t copied = ch->dataEnd - ch->readPos;
    readWave(ch, dst, copied);
    ch->readPos = ch->dataEnd;
    if (ch->looping) {
      // Start over at the data's first byte as often as the half needs.
      const uint32_t length = ch->dataEnd - ch->dataStart;
      ch->readPos = ch->dataStart;
      // With a half of 100 bytes, 30 left and a wave of 40, this copies 30, then 40, then 30, and
      // leaves readPos 30 bytes into the wave. The length cannot be zero here, as bytes were still
      // left to read.
      while (copied < n) {
        uint32_t take = n - copied < length ? n - copied : length;
        readWave(ch, dst + copied, take);
        copied += take;
        ch->readPos += take;
        if (ch->readPos >= ch->dataEnd) ch->readPos = ch->dataStart;
      }
    } else {
      std::memset(dst + copied, ch->silence, n - copied);
    }
    // Wave bytes only, not the silence behind them: a wave that ends after 30 bytes of the half
    // leaves 30 here.
    ch->halfBytes[h] = copied;
  } else {
    readWave(ch, dst, n);
    ch->readPos += n;
    // The wave may end exactly with the half. A looping one rewinds now; otherwise readPos stays
    // at the end and the next fill yields 0 bytes, which is what ends the channel.
    if (ch->readPos >= ch->dataEnd && ch->looping) ch->readPos = ch->dataStart;
    ch->halfBytes[h] = n;
  }
  PF_soundBufferUnlock(ch->buffer);
}

// Refills the half just played, or ends a wave whose playing half is empty.
// Answers 0 when the channel was freed. Lock held.
int refillCheck(int32_t index) {
  // nextHalf is the half to fill as soon as play is in the other one. With halves of 500 bytes and
  // nextHalf 1, position 120 fills half 1, position 510 then fills half 0, and position 20 after
  // the wrap fills half 1 again. In the cycles between nothing is due, and only then is the
  // playing half tested for being empty.
  SoundChannel* ch = &g_eng.channels[index];
  uint32_t position = 0;
  // With no position known the channel is kept and tried again in the next cycle.
  if (!PF_soundBufferGetPlayPosition(ch->buffer, &position)) return 1;
  uint32_t playing = halfOf(ch, position);
  if (ch->nextHalf == 1 && playing == 0) {
    fillHalf(ch, 1);
    ch->nextHalf = 0;
  } else if (ch->nextHalf == 0 && playing == 1) {
    fillHalf(ch, 0);
    ch->nextHalf = 1;
  } else if (ch->halfBytes[playing] == 0) {
    freeChannel(index);
    return 0;
  }
  return 1;
}

// Moves each running fade one tick; the caller holds the lock. A step of 0 means no fade, and a
// paused channel keeps its remaining ticks.
void runFades() {
  for (int32_t i = 0; i < g_eng.total; ++i) {
    SoundChannel* ch = &g_eng.channels[i];
    if (ch->state != SND_PLAYING || ch->paused || ch->fadeStep == 0) continue;
    int32_t next = ch->volume + ch->fadeStep;
    --ch->fadeTicks;
    if (ch->fadeOut) {
      // A finished fade-out frees the channel, which also reports its end to the voice. The tick
      // count bounds the fade, because the rounded step may not reach the target in time.
      if (next <= ch->fadeTarget || ch->fadeTicks <= 0) {
        freeChannel(i);
        continue;
      }
      ch->volume = next;
    } else {
      // The target may lie on either side of the starting volume, so the test follows the sign of
      // the step.
      bool reached = ch->fadeStep > 0 ? next >= ch->fadeTarget : next <= ch->fadeTarget;
      if (reached || ch->fadeTicks <= 0) {
        // Set to the target itself, so that rounding in the step leaves no error behind.
        ch->volume = ch->fadeTarget;
        ch->fadeStep = 0;
      } else {
        ch->volume = next;
      }
    }
    applyVolume(ch);
  }
}

// Fade ticks of a time in milliseconds: at least 1.
int32_t ticksOf(uint32_t ms) {
  uint64_t ticks = uint64_t(ms) * SND_TICKS_PER_SECOND / 1000;
  return ticks < 1 ? 1 : (ticks > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(ticks));
}

// ---- Pacing and the thread -------------------------------------------------

void onManualTick(void*);

void armManualTick() {
  if (g_eng.stopRequested.load()) return;
  g_eng.timer.store(PF_timerArm(SND_CYCLE_MS, onManualTick, nullptr));
}

// Runs on the thread that advances the manual clock: wakes the audio thread
// for one cycle and waits until it has run, then arms the next tick.
void onManualTick(void*) {
  if (g_eng.stopRequested.load()) return;
  PF_eventSet(g_eng.tick);
  // Holds the clock's thread until the cycle is over, so manual time cannot run ahead of the
  // sound.
  PF_eventWait(g_eng.done, -1);
  armManualTick();
}

int audioThread(void*) {
  for (;;) {
    if (g_eng.manual)
      PF_eventWait(g_eng.tick, -1);
    else
      PF_eventWait(g_eng.wake, SND_CYCLE_MS);
    // Tested after the wait and before the cycle, because snd_engineStop sets the events only to
    // get the thread here.
    if (g_eng.stopRequested.load()) break;
    snd_engineCycle();
    if (g_eng.manual) PF_eventSet(g_eng.done);
  }
  // A tick may be waiting for its cycle: let it go.
  PF_eventSet(g_eng.done);
  // The thread's last use of g_eng: snd_engineStop destroys the events and tables once this is
  // set.
  PF_eventSet(g_eng.ended);
  return 0;
}

void destroyEvents() {
  PfEvent** events[] = {&g_eng.wake, &g_eng.tick, &g_eng.done, &g_eng.ended};
  for (PfEvent** e : events) {
    PF_eventDestroy(*e);
    *e = nullptr;
  }
}

// Frees the buffers, the channels and the list of slots, but not the wave banks that the slots
// point to.
void releaseTables() {
  if (g_eng.channels) {
    for (int32_t i = 0; i < g_eng.total; ++i)
      if (g_eng.channels[i].buffer) PF_soundBufferRelease(g_eng.channels[i].buffer);
    MEM_free(g_eng.channels);
  }
  if (g_eng.waveBanks) MEM_free(g_eng.waveBanks);
  g_eng.channels = nullptr;
  g_eng.waveBanks = nullptr;
}

// Called with the lock held. The list grows from 16 to 32 to 64 slots, and the old one is freed
// only after the new one is filled, so a failed allocation leaves it as it was.
int addWaveBank(WaveBank* bank) {
  if (g_eng.waveBankCount == g_eng.waveBankCapacity) {
    int32_t capacity = g_eng.waveBankCapacity ? g_eng.waveBankCapacity * 2 : 16;
    void* grown = MEM_allocPool(sizeof(WaveBankSlot) * capacity, 3, SOUND_POOL_NAME);
    if (!grown) return 0;
    if (g_eng.waveBanks) {
      std::memcpy(grown, g_eng.waveBanks, sizeof(WaveBankSlot) * g_eng.waveBankCount);
      MEM_free(g_eng.waveBanks);
    }
    g_eng.waveBanks = static_cast<WaveBankSlot*>(grown);
    g_eng.waveBankCapacity = capacity;
  }
  g_eng.waveBanks[g_eng.waveBankCount++] = {bank->hash, bank};
  return 1;
}

// Adds a parsed bank to the list; frees it and answers null when the list
// cannot grow.
WaveBank* listBank(WaveBank* bank, char* error) {
  // From here on other threads can find the bank, so its data or file must be set before it is
  // listed.
  snd_lock();
  int added = addWaveBank(bank);
  snd_unlock();
  if (added) return bank;
  std::snprintf(error, SND_ERROR_SIZE, "out of memory for the wave bank list");
  MEM_free(bank);
  return nullptr;
}

// Sets a free channel up for one wave. Answers the channel or -1. Lock held.
int32_t setUpChannel(const SoundBankInfo* info, const SoundRecord* sound, const SoundTrack* track, int32_t voice) {
  // A wave is drawn at random for each play. The parser refuses tracks with no waves, so the
  // remainder has a divisor.
  const SoundWaveRef& ref = track->waves[RAND_next() % track->waveCount];
  WaveBank* bank = snd_findWaveBank(ref.bankHash);
  // The sound bank names waves by bank hash and index only, so this is the first place where the
  // index can be held against the real wave count.
  if (!bank || ref.index >= static_cast<uint32_t>(bank->waveCount)) return -1;
  const WaveEntry& wave = bank->entries[ref.index];
  int32_t first = sound->is3D ? g_eng.count2D : 0;
  int32_t last = sound->is3D ? g_eng.total : g_eng.count2D;
  int32_t index = -1;
  for (int32_t i = first; i < last && index < 0; ++i)
    if (g_eng.channels[i].state == SND_FREE && !g_eng.channels[i].paused) index = i;
  if (index < 0) return -1;
  SoundChannel* ch = &g_eng.channels[index];
  if (ch->buffer) PF_soundBufferRelease(ch->buffer);
  ch->buffer = nullptr;
  // Half a second of the wave's format, in two halves of whole frames.
  const uint32_t block = wave.bits / 8u * wave.channels;
  // Dividing and multiplying by two blocks makes both halves equal and whole. At 22050 Hz, 16-bit
  // mono, 22050 bytes are cut to 22048, two halves of 11024.
  const uint32_t size = wave.rate * block / 2 / (2 * block) * (2 * block);
  PfSoundFormat format = {wave.rate, wave.bits, wave.channels};
  ch->buffer = PF_soundBufferCreate(&format, size, ch->is3D ? PF_SOUND_BUFFER_3D : 0u);
  // The state is still SND_FREE, so the channel stays available for another try.
  if (!ch->buffer) return -1;
  if (ch->is3D) PF_soundBufferSetHeadRelative(ch->buffer, sound->mode3D == 1);
  ch->bank = bank;
  ch->streamed = bank->streamed;
  ch->file = bank->streamed ? bank->file : nullptr;
  // Positions count from the start of the wave bank file, for resident and streamed banks alike.
  ch->readPos = ch->dataStart = wave.dataOffset;
  ch->dataEnd = wave.dataOffset + wave.length;
  // The wave's own loop length is not used: the track decides.
  ch->looping = track->loop != 0;
  ch->halfSize[0] = size / 2;
  ch->halfSize[1] = size - size / 2;
  // 8-bit samples are unsigned with their middle at 0x80, while 16-bit samples are signed around
  // 0.
  ch->silence = wave.bits == 8 ? 0x80 : 0;
  ch->refill = 1;
  // Needs the positions, sizes, looping flag and silence set above. Only half 0 is filled now; the
  // first cycle after the start sees play in it and fills half 1.
  fillHalf(ch, 0);
  ch->nextHalf = 1;
  ch->track = track;
  ch->soundBank = info;
  ch->sound = sound;
  ch->category = sound->category;
  ch->voice = voice;
  // A sound at -200 without fullLevel is lowered by 600 and plays at -800. The amount is kept
  // because snd_startChannel works the volume out again.
  ch->attenuation = sound->fullLevel ? 0 : SND_QUIET_LEVEL;
  ch->volume = sound->volume - ch->attenuation;
  ch->fadeStep = 0;
  ch->fadeOut = 0;
  ch->paused = 0;
  ch->emitter = nullptr;
  ch->state = SND_SET_UP;
  return index;
}

}  // namespace

// ---- Engine life ---------------------------------------------------------------

int snd_engineStart(int32_t count2D, int32_t count3D, const SndEngineHooks* hooks) {
  // A second start changes nothing: the new counts and hooks are ignored.
  if (g_eng.running) return 1;
  g_eng.count2D = count2D < 1 ? 8 : count2D;
  g_eng.count3D = count3D < 1 ? 8 : count3D;
  g_eng.total = g_eng.count2D + g_eng.count3D;
  g_eng.waveBanks = nullptr;
  g_eng.waveBankCount = g_eng.waveBankCapacity = 0;
  std::memset(g_eng.categories, 0, sizeof g_eng.categories);
  // Copied, so the caller's structure need not outlive this call.
  g_eng.hooks = hooks ? *hooks : SndEngineHooks{nullptr, nullptr};
  g_eng.stopRequested.store(0);
  g_eng.timer.store(0);
  g_eng.channels = static_cast<SoundChannel*>(
      MEM_allocPool(sizeof(SoundChannel) * g_eng.total, MEM_ZERO_FILL | 3, SOUND_POOL_NAME));
  if (!g_eng.channels) return 0;
  for (int32_t i = 0; i < g_eng.total; ++i) {
    g_eng.channels[i].is3D = i >= g_eng.count2D;
    g_eng.channels[i].voice = -1;
  }
  // A failed open does not stop the start; the result is only kept for snd_engineHasDevice.
  g_eng.hasDevice = PF_soundOpen();
  g_eng.lock = CRIT_create();
  g_eng.wake = PF_eventCreate();
  g_eng.tick = PF_eventCreate();
  g_eng.done = PF_eventCreate();
  g_eng.ended = PF_eventCreate();
  g_eng.manual = PF_clockIsManual();
  // Running before the thread starts: its cycles check this.
  g_eng.running = 1;
  if (g_eng.lock && g_eng.wake && g_eng.tick && g_eng.done && g_eng.ended)
    g_eng.thread = THREAD_create(audioThread, 0, 0, nullptr, "XACT Audio PC");
  // The thread is also null when the lock or an event could not be made, so this one branch undoes
  // each kind of failure.
  if (!g_eng.thread) {
    g_eng.running = 0;
    destroyEvents();
    if (g_eng.lock) CRIT_destroy(g_eng.lock);
    g_eng.lock = nullptr;
    releaseTables();
    PF_soundClose();
    g_eng.hasDevice = 0;
    return 0;
  }
  THREAD_setPriority(g_eng.thread, SND_PRIORITY);
  // Armed only once the thread exists, because a tick waits for the thread to answer.
  if (g_eng.manual) armManualTick();
  return 1;
}

void snd_engineStop() {
  if (!g_eng.running) return;
  snd_lock();
  g_eng.stopRequested.store(1);
  snd_unlock();
  // A tick being fired on another thread is waited for; one it armed is
  // cancelled in turn.
  for (uint32_t id; (id = g_eng.timer.exchange(0)) != 0;) PF_timerCancel(id);
  // The thread waits on one of these two, depending on the clock, so both are set.
  PF_eventSet(g_eng.wake);
  PF_eventSet(g_eng.tick);
  PF_eventWait(g_eng.ended, -1);
  while (!THREAD_release(g_eng.thread)) THREAD_sleepMs(1);
  g_eng.thread = nullptr;
  destroyEvents();
  // Comes after the thread has ended, since its cycles use the channels and their buffers.
  releaseTables();
  CRIT_destroy(g_eng.lock);
  g_eng.lock = nullptr;
  PF_soundClose();
  g_eng.hasDevice = 0;
  g_eng.running = 0;
}

int snd_engineRunning() { return g_eng.running; }
int snd_engineHasDevice() { return g_eng.running && g_eng.hasDevice; }

// Does nothing while there is no lock, so calls made outside the engine's life pass through.
void snd_lock() {
  if (g_eng.lock) CRIT_enter(g_eng.lock);
}
void snd_unlock() {
  if (g_eng.lock) CRIT_leave(g_eng.lock);
}

void snd_engineCycle() {
  if (!g_eng.running) return;
  snd_lock();
  for (int32_t i = 0; i < g_eng.total; ++i) {
    SoundChannel* ch = &g_eng.channels[i];
    // A paused channel must be skipped: its buffer is stopped, and the status test below would
    // take it for finished.
    if (ch->state != SND_PLAYING || ch->paused) continue;
    if (ch->refill && !refillCheck(i)) continue;
    if (!(PF_soundBufferGetStatus(ch->buffer) & PF_SOUND_PLAYING)) freeChannel(i);
  }
  runFades();
  // Runs last and under the lock, so channels that ended in this cycle have already been reported.
  if (g_eng.hooks.follow) g_eng.hooks.follow();
  snd_unlock();
}

// ---- Wave banks -----------------------------------------------------------------

WaveBank* snd_parseResidentWaveBank(const uint8_t* data, uint32_t size, char* error) {
  // The whole file is in memory, so its size serves as both lengths. The bank keeps a pointer to
  // the bytes, and the caller must hold them until the bank is released.
  WaveBank* bank = snd_parseWaveBankHeader(data, size, size, error);
  if (!bank) return nullptr;
  if (bank->streamingOnly) {
    std::snprintf(error, SND_ERROR_SIZE, "wave bank \"%s\" is for streaming only", bank->name);
    MEM_free(bank);
    return nullptr;
  }
  bank->data = data;
  return listBank(bank, error);
}

// Reads the fixed header first to learn the wave count, then the entries. The file stays in use
// for as long as the bank plays and is not closed here or in snd_releaseWaveBank, so closing it is
// up to the caller.
WaveBank* snd_openStreamedWaveBank(FileRecord* file, char* error) {
  uint32_t fileSize = FILE_getSize(file);
  uint8_t header[SND_WWB_HEADER];
  FILE_seek(file, 0, FILE_SEEK_SET);
  if (fileSize < SND_WWB_HEADER || FILE_read(file, header, SND_WWB_HEADER) != SND_WWB_HEADER) {
    std::snprintf(error, SND_ERROR_SIZE, "%u bytes: shorter than the header", fileSize);
    return nullptr;
  }
  uint64_t bytes = snd_waveBankHeaderBytes(header[32] | header[33] << 8 | header[34] << 16 | uint32_t(header[35]) << 24);
  // Tested before allocating, so a damaged count cannot ask for more memory than the file has
  // bytes, and the size fits 32 bits.
  if (bytes > fileSize) {
    std::snprintf(error, SND_ERROR_SIZE, "the wave entries reach past the end");
    return nullptr;
  }
  uint8_t* all = static_cast<uint8_t*>(MEM_allocPool(static_cast<uint32_t>(bytes), 0, SOUND_POOL_NAME));
  if (!all) {
    std::snprintf(error, SND_ERROR_SIZE, "out of memory (%llu bytes)", (unsigned long long)bytes);
    return nullptr;
  }
  std::memcpy(all, header, SND_WWB_HEADER);
  int32_t rest = static_cast<int32_t>(bytes - SND_WWB_HEADER);
  WaveBank* bank = nullptr;
  if (FILE_read(file, all + SND_WWB_HEADER, rest) == rest)
    bank = snd_parseWaveBankHeader(all, static_cast<uint32_t>(bytes), fileSize, error);
  else
    std::snprintf(error, SND_ERROR_SIZE, "the wave entries could not be read");
  // Only a working copy: the parsed bank holds values and no pointer into these bytes.
  MEM_free(all);
  if (!bank) return nullptr;
  bank->streamed = 1;
  bank->file = file;
  return listBank(bank, error);
}

void snd_releaseWaveBank(WaveBank* bank) {
  if (!bank) return;
  // Unlisting the bank and freeing its channels happen under one lock, so no new play can pick it
  // up in between. Only then is its memory freed.
  snd_lock();
  for (int32_t i = 0; i < g_eng.waveBankCount; ++i) {
    if (g_eng.waveBanks[i].bank != bank) continue;
    // Closes the gap and keeps the order: taking slot 1 out of 4 moves 2 slots down.
    std::memmove(&g_eng.waveBanks[i], &g_eng.waveBanks[i + 1], sizeof(WaveBankSlot) * (g_eng.waveBankCount - i - 1));
    --g_eng.waveBankCount;
    break;
  }
  // Channels only set up read from the bank too once started.
  for (int32_t i = 0; i < g_eng.total && g_eng.channels; ++i)
    if (g_eng.channels[i].state != SND_FREE && g_eng.channels[i].bank == bank) freeChannel(i);
  snd_unlock();
  MEM_free(bank);
}

// The oldest bank listed under a hash wins. The pointer holds only while the bank stays listed, so
// setUpChannel calls this with the lock already taken.
WaveBank* snd_findWaveBank(uint32_t hash) {
  WaveBank* found = nullptr;
  snd_lock();
  for (int32_t i = 0; i < g_eng.waveBankCount && !found; ++i)
    if (g_eng.waveBanks[i].hash == hash) found = g_eng.waveBanks[i].bank;
  snd_unlock();
  return found;
}

void snd_releaseSoundBankChannels(const SoundBankInfo* info) {
  snd_lock();
  for (int32_t i = 0; i < g_eng.total && g_eng.channels; ++i)
    if (g_eng.channels[i].state != SND_FREE && g_eng.channels[i].soundBank == info) freeChannel(i);
  snd_unlock();
}

// ---- Channels -----------------------------------------------------------------

int32_t snd_playCue(const SoundBankInfo* info, int32_t cue, int32_t voice, int32_t* channels, int32_t max) {
  if (!g_eng.running || !info || cue < 0 || cue >= info->cueCount) return 0;
  const SoundCue& c = info->cues[cue];
  // Variations are drawn anew for each play, so one cue can give sounds with different track
  // counts.
  const SoundRecord* sound = &info->sounds[c.sounds[RAND_next() % c.variationCount]];
  if (sound->trackCount == 0 || sound->trackCount > static_cast<uint32_t>(max)) return 0;
  // Held over all the tracks, so that no other call takes a channel halfway through a cue.
  snd_lock();
  int32_t n = 0;
  for (uint32_t t = 0; t < sound->trackCount; ++t) {
    int32_t index = setUpChannel(info, sound, &sound->tracks[t], voice);
    if (index < 0) {
      // Nothing stays set up for a cue that cannot play whole.
      for (int32_t k = 0; k < n; ++k) {
        // Cleared first so that freeChannel does not report an end for a voice that never got its
        // cue.
        g_eng.channels[channels[k]].voice = -1;
        freeChannel(channels[k]);
      }
      n = 0;
      break;
    }
    channels[n++] = index;
  }
  snd_unlock();
  return n;
}

void snd_startChannel(SoundEmitter* emitter, int32_t channel) {
  SoundChannel* ch = snd_getChannel(channel);
  if (!ch) return;
  snd_lock();
  // Only a channel that is set up can start, so a repeated call or one for a channel since freed
  // does nothing.
  if (ch->state != SND_SET_UP) {
    snd_unlock();
    return;
  }
  const SoundRecord* sound = ch->sound;
  // The start volume: a fade-in from silence, or the sound's volume.
  const uint32_t fadeIn = ch->track->fadeInMs;
  if (fadeIn) {
    int32_t ticks = ticksOf(fadeIn);
    int32_t target = sound->volume - ch->attenuation;
    // A rise of 9000 over 60 ticks gives 150 a tick. A rise of 50 rounds to 0, which would mean no
    // fade, so 10 is used and the target is reached in 5 ticks.
    int32_t step = (target - SND_SILENT) / ticks;
    ch->fadeStep = step ? step : 10;
    ch->fadeTarget = target;
    ch->fadeTicks = ticks;
    ch->fadeOut = 0;
    ch->volume = SND_SILENT;
  } else {
    ch->volume = sound->volume - ch->attenuation;
  }
  // Applied before play begins, so that the first samples already have the right level.
  applyVolume(ch);
  if (emitter && emitter->kind == SND_EMITTER_3D && ch->is3D) {
    // The pointer is kept until the channel is freed, so the emitter has to live that long.
    // snd_setEmitter finds the channel by it.
    ch->emitter = emitter;
    // With several tracks the emitter keeps the first channel started for it.
    if (emitter->channel < 0) emitter->channel = channel;
    PF_soundBufferSet3DPosition(ch->buffer, emitter->x, emitter->y, emitter->z);
    PF_soundBufferSetDistances(ch->buffer, sound->scale * sound->minFactor, sound->scale * sound->maxFactor);
    PF_soundListenerCommit();
  }
  PF_soundBufferPlay(ch->buffer, 1);
  ch->state = SND_PLAYING;
  snd_unlock();
}

void snd_stopChannel(int32_t channel) {
  SoundChannel* ch = snd_getChannel(channel);
  if (!ch) return;
  snd_lock();
  // A paused channel is freed at once, because runFades skips it and the fade would never end. The
  // same goes for one that is only set up and has not sounded.
  if (ch->state == SND_PLAYING && !ch->paused && ch->track->fadeOutMs) {
    // Step the channel volume itself towards silence, whatever its category.
    int32_t ticks = ticksOf(ch->track->fadeOutMs);
    // Starts from the present volume, so stopping during a fade-in makes no jump. It replaces the
    // fade-in's step, target and ticks.
    int32_t step = (SND_SILENT - ch->volume) / ticks;
    ch->fadeStep = step ? step : -10;
    ch->fadeTarget = SND_SILENT;
    ch->fadeTicks = ticks;
    ch->fadeOut = 1;
  } else if (ch->state != SND_FREE) {
    freeChannel(channel);
  }
  snd_unlock();
}

void snd_stopChannelNow(int32_t channel) {
  SoundChannel* ch = snd_getChannel(channel);
  if (!ch) return;
  snd_lock();
  if (ch->state != SND_FREE) freeChannel(channel);
  snd_unlock();
}

void snd_pauseChannel(int32_t channel) {
  SoundChannel* ch = snd_getChannel(channel);
  if (!ch) return;
  snd_lock();
  if (ch->state == SND_PLAYING && !ch->paused) {
    // Marks the stop as intended, so the cycle leaves the channel alone. Its halves, read position
    // and fade stay as they are for snd_resumeChannel.
    ch->paused = 1;
    PF_soundBufferStop(ch->buffer);
  }
  snd_unlock();
}

void snd_resumeChannel(int32_t channel) {
  SoundChannel* ch = snd_getChannel(channel);
  if (!ch) return;
  snd_lock();
  if (ch->state == SND_PLAYING && ch->paused) {
    ch->paused = 0;
    PF_soundBufferPlay(ch->buffer, 1);
  }
  snd_unlock();
}

// One null answer covers a stopped engine and a number out of range. No lock is taken, so callers
// lock before they look at the state.
SoundChannel* snd_getChannel(int32_t channel) {
  if (!g_eng.running || channel < 0 || channel >= g_eng.total) return nullptr;
  return &g_eng.channels[channel];
}

int32_t snd_channelCount() { return g_eng.running ? g_eng.total : 0; }

// ---- Categories, emitters, cues, listener ------------------------------------

void sound_setCategoryVolume(uint32_t category, int32_t level) {
  // A hash of 0 marks an unused slot and therefore cannot name a category.
  if (!g_eng.running || category == 0) return;
  snd_lock();
  SoundCategory* slot = nullptr;
  for (SoundCategory& c : g_eng.categories)
    if (c.hash == category) slot = &c;
  for (int32_t i = 0; i < SND_CATEGORIES && !slot; ++i)
    if (g_eng.categories[i].hash == 0) slot = &g_eng.categories[i];
  // No slot is left once SND_CATEGORIES different hashes are in use, and the call then changes
  // nothing.
  if (slot) {
    slot->hash = category;
    // Stored before the loop, because applyVolume reads the level back from the table. Channels
    // not yet playing pick it up when they start.
    slot->level = level;
    for (int32_t i = 0; i < g_eng.total; ++i)
      if (g_eng.channels[i].state == SND_PLAYING && g_eng.channels[i].category == category)
        applyVolume(&g_eng.channels[i]);
  }
  snd_unlock();
}

// An unknown category gives 0, which leaves the channel's own volume unchanged.
int32_t snd_categoryLevel(uint32_t category) {
  for (const SoundCategory& c : g_eng.categories)
    if (c.hash == category && category != 0) return c.level;
  return 0;
}

void snd_setEmitter(SoundEmitter* emitter, float x, float y, float z) {
  if (!emitter) return;
  snd_lock();
  // Stored even when no channel is attached yet, since snd_startChannel takes the position from
  // here.
  emitter->x = x;
  emitter->y = y;
  emitter->z = z;
  // Goes on through all the 3-D channels, because each track of a sound may have one attached to
  // the same emitter.
  for (int32_t i = g_eng.count2D; i < g_eng.total && g_eng.channels; ++i)
    if (g_eng.channels[i].state != SND_FREE && g_eng.channels[i].emitter == emitter)
      PF_soundBufferSet3DPosition(g_eng.channels[i].buffer, x, y, z);
  snd_unlock();
}

// Compares hashes only, so the first cue wins if two share one. The index stays valid for as long
// as the parsed bank lives.
int32_t snd_findCue(const SoundBankInfo* info, const char* name) {
  if (!info || !name) return -1;
  uint32_t hash = HASH_string(name);
  for (int32_t i = 0; i < info->cueCount; ++i)
    if (info->cues[i].hash == hash) return i;
  return -1;
}

// The listener calls go straight to the platform, without the engine's lock or a test that it is
// running.
void snd_listenerSetPosition(float x, float y, float z) { PF_soundListenerSetPosition(x, y, z); }
void snd_listenerSetVelocity(float x, float y, float z) { PF_soundListenerSetVelocity(x, y, z); }
void snd_listenerSetOrientation(const float front[3], const float top[3]) {
  PF_soundListenerSetOrientation(front[0], front[1], front[2], top[0], top[1], top[2]);
}
void snd_listenerCommit() { PF_soundListenerCommit(); }
