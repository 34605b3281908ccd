/*
 * Turns microsecond time stamps into a frame rate, step lengths and a running play time, all held
 * in one static record. CLOCK_start sets the first time stamp and hands the script library and the
 * se hooks their functions; after that each CLOCK_update measures from the stamp the previous one
 * left. Other modules see a new rate or step in g_clockTiming only once publish has copied it
 * there.
 */
#include "world/clock/gameclock.h"

#include "script/lib/clocklib.h"
#include "script/se/hooks.h"
#include "shell/msg/timer.h"

GameClockTiming g_clockTiming = {};

namespace {

GameClock g_clock = {};

void publish() { g_clockTiming = GameClockTiming{g_clock.rate, g_clock.step, g_clock.step30, g_clock.step60}; }

void setSteps() {
  // At a rate of 60 the step is 1/60 second, step30 is 0.5 and step60 is 1. A rate of 0 gives
  // steps of 0 instead of a division by zero.
  g_clock.step = g_clock.rate != 0.0f ? 1.0f / g_clock.rate : 0.0f;
  g_clock.step30 = g_clock.step * 30.0f;
  g_clock.step60 = g_clock.step * 60.0f;
}

int32_t getSeconds() { return static_cast<int32_t>(g_clock.seconds); }
int32_t getMinutes() { return static_cast<int32_t>(g_clock.minutes); }
int32_t getHours() { return static_cast<int32_t>(g_clock.hours); }
int32_t getDays() { return static_cast<int32_t>(g_clock.days); }
// Script values below 0 count as 0.
uint32_t fromScript(int32_t n) { return n < 0 ? 0u : static_cast<uint32_t>(n); }
void setSecondsScript(int32_t n) { CLOCK_setSeconds(fromScript(n)); }
void setMinutesScript(int32_t n) { CLOCK_setMinutes(fromScript(n)); }
void setHoursScript(int32_t n) { CLOCK_setHours(fromScript(n)); }
void setDaysScript(int32_t n) { CLOCK_setDays(fromScript(n)); }

float seStep() { return g_clock.step; }

}  // namespace

void CLOCK_reset() {
  g_clock = GameClock{};
  g_clock.flags = GAMECLOCK_RESET;
}

void CLOCK_clear() { g_clock = GameClock{}; }

void CLOCK_start() {
  g_clock.flags |= GAMECLOCK_STARTED;
  g_clock.accumulatorUs = 0;
  g_clock.lastUs = TIME_getUs();
  // Static, so the pointer handed over stays valid after this function returns.
  static const ScriptClockHooks hooks = {getSeconds,       getMinutes,       getHours,        getDays,
                                         setSecondsScript, setMinutesScript, setHoursScript,  setDaysScript,
                                         CLOCK_pause};
  SCRIPT_openClockLib(&hooks);
  // Starts from the hooks now in place, so that only clockStep changes and the others are kept.
  SeHooks se = *SE_getHooks();
  se.clockStep = seStep;
  SE_setHooks(&se);
}

void CLOCK_update(void (*callback)()) {
  const uint64_t now = TIME_getUs();
  if (g_clock.paused) {
    g_clock.rate = g_clock.step = g_clock.step30 = g_clock.step60 = 0.0f;
    // The stamp moves on during a pause, so the paused time is not counted on resuming.
    g_clock.lastUs = now;
    publish();
    return;
  }
  ++g_clock.frames;
  g_clock.rate = 120.0f;
  uint64_t difference = 0;
  // A stamp that stands still, runs backwards or jumps by 2^31 microseconds (about 36 minutes) or
  // more adds no play time and leaves the rate at 120.
  if (now > g_clock.lastUs && now - g_clock.lastUs < (uint64_t{1} << 31)) {
    difference = now - g_clock.lastUs;
    // Works out as 1,000,000 / difference: 16,667 microseconds give about 60.
    g_clock.rate = static_cast<float>(60000.0 / (static_cast<double>(difference) * 0.06000002473592758));
  }
  g_clock.lastUs = now;
  if (g_clock.rate < 20.0f) g_clock.rate = 20.0f;
  if (g_clock.rate > 120.0f) g_clock.rate = 120.0f;
  // Runs before the steps are derived, so a CLOCK_setRate made in the callback decides this
  // frame's steps.
  if (callback) callback();
  setSteps();
  g_clock.accumulatorUs += difference;
  if (g_clock.accumulatorUs >= 1000000) {
    g_clock.accumulatorUs = 0;
    ++g_clock.seconds;
  }
  // Going from seconds up to days lets one update carry 23:59:59 through to the next day.
  if (g_clock.seconds >= 60) {
    g_clock.seconds = 0;
    ++g_clock.minutes;
  }
  if (g_clock.minutes >= 60) {
    g_clock.minutes = 0;
    ++g_clock.hours;
  }
  if (g_clock.hours >= 24) {
    g_clock.hours = 0;
    ++g_clock.days;
  }
  publish();
}

void CLOCK_pause(int32_t paused) { g_clock.paused = paused; }

void CLOCK_setRate(float rate) {
  // Written as a negation so that NaN also becomes 20.
  if (!(rate >= 20.0f)) rate = 20.0f;
  if (rate > 120.0f) rate = 120.0f;
  g_clock.rate = rate;
  setSteps();
  publish();
}

uint32_t CLOCK_getSeconds() { return g_clock.seconds; }
uint32_t CLOCK_getMinutes() { return g_clock.minutes; }
uint32_t CLOCK_getHours() { return g_clock.hours; }
uint32_t CLOCK_getDays() { return g_clock.days; }

void CLOCK_setSeconds(uint32_t n) {
  // The carry is added to the minutes already there while the seconds are replaced: 125 adds 2
  // minutes and leaves 5 seconds.
  g_clock.minutes += n / 60;
  g_clock.seconds = n % 60;
}

void CLOCK_setMinutes(uint32_t n) {
  g_clock.hours += n / 60;
  g_clock.minutes = n % 60;
}

void CLOCK_setHours(uint32_t n) {
  g_clock.days += n / 24;
  g_clock.hours = n % 24;
}

void CLOCK_setDays(uint32_t n) { g_clock.days = n; }

const GameClock* CLOCK_get() { return &g_clock; }
