// One second of sound output with 64 playing voices, half of them 3-D:
// the time per iteration is the time it costs to make one second of audio
// (the fraction of one core is that time over one second).
//
// BM_SoundEngineSecond runs everything the engine does in that second on the
// headless device: 62 audio-thread cycles (refills, fades, following) and the
// mix at 44100 Hz. BM_MixerSecond mixes the same 64 buffers without the engine.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/sys/settings.h"
#include "shell/sound/sound.h"
#include "shell/sys/startup.h"
#include "sound_bank_writer.h"

namespace {

constexpr uint32_t kRate = 44100;

void bigMemory() { SYS_setMemoryConfig(0, 32u << 20, 0); }

// The shell up in a temporary folder with sound started and 64 voices playing.
struct Playing {
  std::string dir;
  std::vector<float> positions;

  Playing() {
    char pattern[] = "/tmp/ember-bench-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    dir = pattern;
    PF_selectBackend("headless");
    PF_clockSetManual(1);
    PF_headlessSoundSetRate(kRate);
    SysGameHooks game = {};
    game.appInfo = bigMemory;
    SYS_setGameHooks(&game);
    SYS_init();

    // Waves at other rates than the output's, so that every voice resamples.
    SbwWaveBank w;
    w.name = "benchwaves";
    w.waves = {SBW_tone(22050, 1, 22050, 330.0, 3000), SBW_tone(32000, 2, 48000, 520.0, 3000)};
    SbwSoundBank s;
    for (int is3D = 0; is3D < 2; ++is3D) {
      SbwSound sound;
      sound.is3D = is3D;
      sound.minFactor = 2.0f;
      sound.maxFactor = 200.0f;
      sound.tracks.resize(1);
      sound.tracks[0].waves = {{"benchwaves", 0}, {"benchwaves", 1}};
      sound.tracks[0].loop = 1;
      s.sounds.push_back(sound);
    }
    s.cues = {{"flat", {0}}, {"spatial", {1}}};
    std::vector<uint8_t> bytes;
    if (!SBW_buildWaveBank(w, &bytes) || !SBW_writeFile("bench.wwb", bytes)) std::abort();
    if (!SBW_buildSoundBank(s, &bytes) || !SBW_writeFile("bench.wsb", bytes)) std::abort();

    SOUND_init(8u << 20);
    SoundBank* bank = SOUND_loadBank("bench");
    if (!bank) std::abort();
    positions.resize(32 * 3);
    for (int i = 0; i < 32; ++i) {
      positions[3 * i] = static_cast<float>(i * 7 % 40) - 20.0f;
      positions[3 * i + 1] = static_cast<float>(i * 13 % 40);
      positions[3 * i + 2] = static_cast<float>(i % 5);
      if (SOUND_play3D(bank, 1, &positions[3 * i], 1) < 0) std::abort();
      if (SOUND_play(bank, 0) < 0) std::abort();
    }
  }

  ~Playing() {
    SOUND_shutdown();
    SYS_shutdownShell(nullptr);
    SYS_setGameHooks(nullptr);
    PF_headlessSoundSetRate(0);
    PF_clockSetManual(0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Playing& playing() {
  static Playing p;
  return p;
}

void BM_SoundEngineSecond(benchmark::State& state) {
  Playing& p = playing();
  int step = 0;
  for (auto _ : state) {
    // The followed positions move a little every second.
    for (size_t i = 0; i < p.positions.size(); i += 3) p.positions[i] += (step & 1) ? 1.5f : -1.5f;
    ++step;
    PF_clockAdvance(1000);
  }
  state.counters["core_fraction"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoundEngineSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MixerSecond(benchmark::State& state) {
  playing();
  for (auto _ : state) PF_headlessSoundMix(kRate);
  state.counters["core_fraction"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
