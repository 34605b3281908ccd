// The shell, the renderer's device (headless), the input devices and the
// sound engine up on the manual clock, for movie playback; a scripted movie
// driver that tests set up frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/input.h"
#include "platform/headless/sound.h"
#include "platform/movie.h"
#include "render/device_fixture.h"
#include "shell/input/input.h"
#include "shell/input/keyboard.h"
#include "shell/input/pad.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "shell/sound/soundstream.h"
#include "ui/media/moviedraw.h"
#include "ui/media/video.h"

namespace movietest {

// A movie of `frames` pictures of 4 x 2 pixels, each filled with its index,
// one period apart; what the player asked of it is counted.
struct Script {
  int32_t frames = 10;
  uint32_t periodUs = 33333;
  uint32_t audioRate = 0;
  int failOpen = 0;
  int32_t farFrame = -1;  // the picture stamped 100 s after the start
  int32_t pastFrame = -1;  // the picture stamped at the earliest time there is
  // Answers: next picture index, opens, closes, rewinds, pictures handed out.
  int32_t next = 0;
  int opens = 0, closes = 0, rewinds = 0, handed = 0;
  uint32_t outputRate = 0;
  uint32_t pixels[8] = {};
};

inline Script& script() {
  static Script s;
  return s;
}

inline PfMovie* scriptOpen(const PfMovieIo*, uint32_t outputRate, PfMovieInfo* info) {
  Script& s = script();
  ++s.opens;
  s.outputRate = outputRate;
  if (s.failOpen) return nullptr;
  *info = PfMovieInfo{4, 2, s.periodUs, s.audioRate, s.audioRate ? 2u : 0u};
  s.next = 0;
  return reinterpret_cast<PfMovie*>(&s);
}
inline int32_t scriptNext(PfMovie*, const uint8_t** pixels, int32_t* pitch, int64_t* timeUs) {
  Script& s = script();
  if (s.next >= s.frames) return PF_MOVIE_END;
  for (uint32_t& p : s.pixels) p = 0xFF000000u | static_cast<uint32_t>(s.next);
  *pixels = reinterpret_cast<const uint8_t*>(s.pixels);
  *pitch = 16;
  *timeUs = s.next == s.farFrame    ? 100000000
            : s.next == s.pastFrame ? INT64_MIN
                                    : static_cast<int64_t>(s.next) * s.periodUs;
  ++s.next;
  ++s.handed;
  return PF_MOVIE_FRAME;
}
inline uint32_t scriptAudio(PfMovie*, int16_t* out, uint32_t frames) {
  for (uint32_t i = 0; i < frames * 2; i++) out[i] = 0;
  return script().audioRate ? frames : 0;
}
inline int scriptRewind(PfMovie*) {
  ++script().rewinds;
  script().next = 0;
  return 1;
}
inline void scriptClose(PfMovie*) { ++script().closes; }

inline const PfMovieDriver kScripted = {"scripted", scriptOpen, scriptNext, scriptAudio, scriptRewind, scriptClose};

// Scan codes of the skip keys.
enum { SCAN_ESCAPE = 1, SCAN_ENTER = 28, SCAN_SPACE = 57, SCAN_A = 30 };

// Presses are made from a timer that falls due while the movie waits.
struct Press {
  int pad;  // -1: a key
  int code; // the key's scan code or the pad's button
  uint32_t uploadsAt;
};
inline Press g_press;
inline void pressNow(void*) {
  g_press.uploadsAt = MOVIEDRAW_get()->uploads;
  if (g_press.pad < 0)
    PF_headlessKey(g_press.code, 1);
  else
    PF_headlessPadSetButton(g_press.pad, g_press.code, 1);
}

// Pad buttons 1 and 2 give two bits of the pad state.
inline ControlBinding g_bindings[] = {
    {1, {1, 512, 1, 0, 0, 0, 0, 0, 0}},
    {2, {1, 1024, 2, 0, 0, 0, 0, 0, 0}},
    {0, {}},
};

}  // namespace movietest

class MovieUp : public DeviceUp {
 protected:
  void SetUp() override {
    // A close or quit an earlier test left posted would end the movie at once.
    PF_windowClearPosted();
    PF_headlessInputReset();
    PF_headlessSoundSetRate(44100);
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    movietest::script() = movietest::Script{};
    PF_movieSetDriver(nullptr);
    INPUT_setBindings(movietest::g_bindings);
    PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
    for (int i = 0; i < 2; i++) PF_headlessPadAttach(&info, 0);
    SOUND_init(2 << 20);
    // The first frame sync with the window opens the input devices.
    SYS_frameSync();
    INPUT_update();
  }

  void TearDown() override {
    VIDEO_close();
    PF_movieSetDriver(nullptr);
    SOUND_shutdown();
    INPUT_setBindings(nullptr);
    DeviceUp::TearDown();
    // The window's end posted a quit message: not for the next test.
    PF_windowClearPosted();
    PF_headlessInputReset();
  }

  void useScript() { PF_movieSetDriver(&movietest::kScripted); }
  // A file the player opens (the scripted driver reads none of it).
  void putMovie(const std::string& name, const std::vector<uint8_t>& bytes = {'m'}) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Arms a press after `ms` milliseconds of the manual clock.
  static void pressAfter(uint32_t ms, int pad, int code) {
    movietest::g_press = movietest::Press{pad, code, 0};
    PF_timerArm(ms, movietest::pressNow, nullptr);
  }
};
