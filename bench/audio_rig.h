// The start of the game audio benchmarks: a temporary working folder, the
// headless back end on the manual clock with sound at 8000 Hz, the shell up
// with 32 MB, $(AUDIO) naming the folder; then the sound engine and game
// audio's table. The audio thread's cycle runs outside the timing.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "frontend/audio/banks.h"
#include "frontend/audio/slots.h"
#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "platform/window.h"
#include "shell/file/env.h"
#include "shell/sound/sound.h"
#include "shell/sound/soundengine.h"
#include "shell/sys/settings.h"
#include "shell/sys/startup.h"
#include "sound_bank_writer.h"

inline void audioRigMemory() { SYS_setMemoryConfig(0, 32u << 20, 0); }

// The shell up in "/tmp/ember-bench-<name>-XXXXXX".
inline void audioRigShell(const char* name) {
  std::string pattern = std::string("/tmp/ember-bench-") + name + "-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  PF_selectBackend("headless");
  PF_clockSetManual(1);
  PF_headlessSoundSetRate(8000);
  SysGameHooks game = {};
  game.appInfo = audioRigMemory;
  SYS_setGameHooks(&game);
  SYS_init();
  ENV_set("AUDIO", ".");
}

// A bank written from its text into the working folder.
inline void audioRigBank(const char* name, const std::string& text) {
  std::string error;
  if (!SBW_writeTextBank(text, name, &error)) std::abort();
}

// The sound engine on and game audio's table and slot pools.
inline void audioRigSound() {
  SOUND_setEnabled(1);
  SOUND_init(8u << 20);
  AUDIO_banksReset();
  AUDIO_createSlotPools();
}

inline void audioRigNextCycle(benchmark::State& state) {
  state.PauseTiming();
  PF_clockAdvance(SND_CYCLE_MS);
  state.ResumeTiming();
}
