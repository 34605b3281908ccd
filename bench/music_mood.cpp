// The crowd, music and voice-over on the frame: one frame sync with the
// mood's update (crowd on, a high forced mood: its loop and one-shots), the
// music's frame handler (music playing) and the voice-over's frame work (a
// line queued behind a playing one), against a frame sync with three empty handlers, in
// the same run. Between frames the audio thread runs one cycle (outside the
// timing), so that ended voices free their records.
#include "audio_rig.h"
#include "frontend/audio/mood.h"
#include "frontend/audio/music.h"
#include "frontend/audio/vo.h"
#include "game/main/gamestate.h"
#include "ratio.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"

namespace {

struct Rig {
  Rig() {
    audioRigShell("music");
    audioRigBank("Music", "cue TitleMusic tone 220 3000 loop\ncue StreetsOfRome tone 220 3000 loop\n");
    audioRigBank("EnvStreams", "cue Caves tone 200 3000 loop\n");
    std::string crowd = "cue Boo tone 200 3000 loop\ncue General tone 200 3000 loop\ncue Cheer tone 200 3000 loop\n";
    for (const char* s : {"Surge", "Dorran1", "Dorran2", "Chant1", "Chant2"}) crowd += std::string("cue ") + s + " tone 600 300\n";
    audioRigBank("Crowds", crowd);
    std::string lines;
    for (int32_t id = 1; id < VO_MARKER; ++id)
      if ((id >= 71 && id <= 95) || id <= 2) lines += std::string("cue ") + vo_idName(id) + " tone 400 500\n";
    audioRigBank("VOeng_a", lines);
    audioRigBank("VOeng_b", "cue DORRANV1 tone 400 500\n");
    audioRigSound();
    AUDIO_loadVoBanks();
    IV_mainState.inGameLoop = 1;
    g_clockTiming.step = 1.0f / 30.0f;
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

int voFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  VO_frame();
  return 0;
}
int empty1(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int empty2(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int empty3(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }

void BM_MusicMoodFrame(benchmark::State& state) {
  rig();
  MUSIC_init();
  MOOD_init();
  MSG_addHandler(voFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  MUSIC_playMusic("StreetsOfRome");
  MUSIC_playAmbience(nullptr);  // the crowd in place of an ambience
  MOOD_setForced(0.8f);
  double lines = 0;
  for (auto _ : state) {
    if (!VO_isPlaying()) VO_play(nullptr, 1, 0, 0);
    VO_play(nullptr, 2, 1, 0);
    SYS_frameSync();
    lines += VO_isPlaying();
    audioRigNextCycle(state);
  }
  state.counters["line"] = benchmark::Counter(lines, benchmark::Counter::kAvgIterations);
  MSG_removeHandler(voFrame, SYSMSG_FRAMESYNC);
  MOOD_shutdown();
  music_clear();
  SOUND_stopNow(SOUND_ALL);
}
BENCHMARK(BM_MusicMoodFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyHandlersFrame(benchmark::State& state) {
  rig();
  for (MsgHandlerFn fn : {empty1, empty2, empty3}) MSG_addHandler(fn, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  for (auto _ : state) {
    SYS_frameSync();
    audioRigNextCycle(state);
  }
  for (MsgHandlerFn fn : {empty1, empty2, empty3}) MSG_removeHandler(fn, SYSMSG_FRAMESYNC);
}
BENCHMARK(BM_EmptyHandlersFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_MusicMoodFrame", "BM_EmptyHandlersFrame"}});
  benchmark::Shutdown();
  return 0;
}
