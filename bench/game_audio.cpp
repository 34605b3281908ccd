// Game audio's frame: 40 animation-frame sound slots played and stopped and
// 10 bank look-ups by name (a reference taken and dropped), against the same
// 40 plays and stops made directly on the sound engine with a bank held, in
// the same run. Between frames the audio thread runs one cycle (outside the
// timing), so that the stopped voices end and free their records. The engine
// has 32 3-D voices: on both sides 32 of the 40 plays find one ("played").
#include "audio_rig.h"
#include "ratio.h"
#include "shell/core/maths.h"

namespace {

constexpr int kSlots = 40;
constexpr int kLookUps = 10;

struct Rig {
  SoundSlot slots[kSlots] = {};
  MTX at[kSlots] = {};
  SoundBank* held = nullptr;
  int32_t cue = -1;

  Rig() {
    audioRigShell("audio");
    audioRigBank("Weapons", "cue Step tone 300 50\ncue Swing tone 500 120\n");
    audioRigSound();
    held = AUDIO_bankLoadByIndex(AUDIO_ROW_RESIDENT_FIRST);
    if (!held) std::abort();
    cue = SOUND_findCue(held, "Step");
    for (int i = 0; i < kSlots; ++i) {
      AUDIO_slotInit(&slots[i]);
      AUDIO_slotSetBank(&slots[i], "Weapons");
      AUDIO_slotSetSound(&slots[i], "Step");
      if (slots[i].cue < 0) std::abort();
      for (int k = 0; k < 4; ++k) at[i].m[k][k] = 1.0f;
      at[i].m[3][0] = static_cast<float>(i);
    }
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_GameAudioFrame(benchmark::State& state) {
  Rig& r = rig();
  double played = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSlots; ++i) AUDIO_slotPlay3D(&r.at[i], &r.slots[i]);
    for (int i = 0; i < kSlots; ++i) played += r.slots[i].voice != 0;
    for (int i = 0; i < kSlots; ++i) AUDIO_slotStop(&r.slots[i]);
    for (int i = 0; i < kLookUps; ++i) AUDIO_bankRelease(AUDIO_bankGet("weapons"));
    audioRigNextCycle(state);
  }
  state.counters["played"] = benchmark::Counter(played / kSlots, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GameAudioFrame)->Unit(benchmark::kMicrosecond);

void BM_DirectSoundFrame(benchmark::State& state) {
  Rig& r = rig();
  int32_t keys[kSlots];
  double played = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSlots; ++i) keys[i] = SOUND_play3D(r.held, r.cue, &r.at[i].m[3][0], 0);
    for (int i = 0; i < kSlots; ++i) played += keys[i] > 0;
    for (int i = 0; i < kSlots; ++i) SOUND_stop(keys[i]);
    audioRigNextCycle(state);
  }
  state.counters["played"] = benchmark::Counter(played / kSlots, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DirectSoundFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_GameAudioFrame", "BM_DirectSoundFrame"}});
  benchmark::Shutdown();
  return 0;
}
