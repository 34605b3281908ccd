// The game clock: the game's own frame rate and the player's play time.
// Once per frame CLOCK_update measures the frame on the microsecond clock,
// clamps the rate to 20..120 frames per second and publishes the step
// (seconds per frame) and the step scaled to 30 and 60 frames per second in
// GameClockTiming, which other modules read directly. While paused the
// steps read 0 and the play time stands still. Main thread only.
#pragma once
#include <cstdint>

struct GameClock {
  uint32_t flags;  // GAMECLOCK_RESET, GAMECLOCK_STARTED
  uint32_t seconds;
  uint32_t minutes;
  uint32_t hours;
  uint32_t days;
  uint64_t accumulatorUs;  // time added since the last whole second
  int32_t paused;
  uint32_t frames;  // frames stepped while not paused
  float rate;
  float step;
  float step30;
  float step60;
  uint64_t lastUs;
};

enum : uint32_t {
  GAMECLOCK_RESET = 1,
  GAMECLOCK_STARTED = 2,
};

// The values published after each update.
struct GameClockTiming {
  float rate;
  float step;
  float step30;
  float step60;
};

extern GameClockTiming g_clockTiming;

void CLOCK_reset();
void CLOCK_clear();
// Marks the clock started, takes the time stamp and registers the script
// library CLOCK.
void CLOCK_start();
// The per-frame step; the callback (none: null) runs after the rate is
// measured.
void CLOCK_update(void (*callback)());
void CLOCK_pause(int32_t paused);
// The rate clamped to 20..120 and the steps that follow from it.
void CLOCK_setRate(float rate);

uint32_t CLOCK_getSeconds();
uint32_t CLOCK_getMinutes();
uint32_t CLOCK_getHours();
uint32_t CLOCK_getDays();
// Whole minutes, hours and days carry into the next field.
void CLOCK_setSeconds(uint32_t n);
void CLOCK_setMinutes(uint32_t n);
void CLOCK_setHours(uint32_t n);
void CLOCK_setDays(uint32_t n);

// The clock record (tests).
const GameClock* CLOCK_get();
