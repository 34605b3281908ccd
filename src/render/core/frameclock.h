// The renderer's frame clock: a frame counter and the game, pause and system
// millisecond clocks read once per frame sync, so that every reader in a
// frame sees the same time.
#pragma once
#include <cstdint>

// Clock numbers, so that a reader can index the clocks.
enum { HX_CLOCK_GAME = 0, HX_CLOCK_PAUSE = 1, HX_CLOCK_SYSTEM = 2, HX_CLOCK_COUNT = 3 };

struct HxClockTime {
  uint32_t ms;       // milliseconds of the clock
  uint32_t seconds;  // ms / 1000
  float fraction;    // (ms mod 1000) x 0.001
};

struct HxFrameClock {
  uint32_t frame;  // 0 at start, +1 per frame sync
  HxClockTime clocks[HX_CLOCK_COUNT];
};

extern HxFrameClock HX_FRAMECLOCK;

// Frame counter 0 and the three clocks read now.
void hx_frameClockInit();
// Adds or removes HXLib_frameSync as a handler of "SYSMSG_FRAMESYNC", called
// without arguments.
void hx_frameClockStart();
void hx_frameClockStop();

// Every frame sync: the counter grows by one, the clocks are read, then the
// streamed files are polled and the asynchronous model loads pumped.
void HXLib_frameSync();
