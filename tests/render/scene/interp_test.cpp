/*
 * Tests timed interpolators, which move a value from a start to an end as a clock advances. A test
 * starts one on a target address, advances the clock and calls the update, which writes the
 * target. The table of cases covers the numeric kinds, response tables and cycle counts; the tests
 * after it cover the choice of clock, restarting, the size of the pool, and callbacks that stop or
 * start interpolators during an update. Times are given relative to the game time taken in SetUp.
 */
#include "render/scene/interp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "render/render_fixture.h"
#include "shell/msg/sysmsg.h"
#include "shell/msg/timer.h"

namespace EMBER_TEST_FILE {

namespace {

class Interpolators : public RenderUp {
 protected:
  void SetUp() override {
    RenderUp::SetUp();
    HX_interpInit();
    t0_ = TIME_getGameMs();
  }
  void TearDown() override {
    HX_interpShutdown();
    RenderUp::TearDown();
  }
  // Moves the clocks to `ms` after the start, then steps once.
  void stepAt(uint32_t ms) {
    const uint32_t now = TIME_getGameMs() - t0_;
    // The clock moves forward only. A checkpoint at or before the present time just steps again,
    // which the cases with a point at 0 ms rely on.
    if (ms > now) PF_clockAdvance(ms - now);
    HX_interpUpdate();
  }
  // Copies the entries into a new table and remembers it for freeTables. The interpolator is
  // handed the table's address, so a test frees it after its last step.
  InterpolatorTable* table(std::vector<float> entries) {
    InterpolatorTable* t = HX_interpTableCreate(static_cast<uint32_t>(entries.size()));
    std::memcpy(t->entries, entries.data(), entries.size() * sizeof(float));
    tables_.push_back(t);
    return t;
  }
  void freeTables() {
    for (auto* t : tables_) HX_interpTableFree(t);
    tables_.clear();
  }
  uint32_t t0_ = 0;
  std::vector<InterpolatorTable*> tables_;
};

// One value over time: the target's bytes as a 32-bit word (floats as their
// value), read after a step at each checkpoint.
struct Point {
  uint32_t ms;
  double value;
};
struct Case {
  const char* name;
  int32_t kind;
  double start, end;
  uint32_t duration;
  // Number of passes from start to end; -1 repeats without end, unless the duration is zero.
  int32_t cycles;
  std::vector<float> table;  // empty: none
  std::vector<Point> points;
  bool endsAtLast;  // ended (freed) after the last point
};

double readTarget(int32_t kind, const void* p) {
  switch (kind) {
    case HX_INTERP_FLOAT1: return *static_cast<const float*>(p);
    case HX_INTERP_U32: return *static_cast<const uint32_t*>(p);
    case HX_INTERP_U16: return *static_cast<const uint16_t*>(p);
    case HX_INTERP_U8: return *static_cast<const uint8_t*>(p);
    case HX_INTERP_S32: return *static_cast<const int32_t*>(p);
    case HX_INTERP_S16: return *static_cast<const int16_t*>(p);
    case HX_INTERP_S8: return *static_cast<const int8_t*>(p);
  }
  // NaN compares false with everything, so a kind that is not handled above makes the EXPECT_NEAR
  // check fail instead of passing by chance.
  return NAN;
}

// The value has to fit the kind, since converting a double outside an integer type's range is
// undefined. The marker 77 used below fits all of them.
void writeValue(int32_t kind, double v, void* p) {
  switch (kind) {
    case HX_INTERP_FLOAT1: *static_cast<float*>(p) = static_cast<float>(v); break;
    case HX_INTERP_U32: *static_cast<uint32_t*>(p) = static_cast<uint32_t>(v); break;
    case HX_INTERP_U16: *static_cast<uint16_t*>(p) = static_cast<uint16_t>(v); break;
    case HX_INTERP_U8: *static_cast<uint8_t*>(p) = static_cast<uint8_t>(v); break;
    case HX_INTERP_S32: *static_cast<int32_t*>(p) = static_cast<int32_t>(v); break;
    case HX_INTERP_S16: *static_cast<int16_t*>(p) = static_cast<int16_t>(v); break;
    case HX_INTERP_S8: *static_cast<int8_t*>(p) = static_cast<int8_t>(v); break;
  }
}

class InterpCases : public Interpolators, public ::testing::WithParamInterface<Case> {};

TEST_P(InterpCases, WriteTheExpectedValues) {
  const Case& c = GetParam();
  alignas(8) unsigned char target[16] = {};
  alignas(8) unsigned char from[16] = {}, to[16] = {};
  writeValue(c.kind, c.start, from);
  writeValue(c.kind, c.end, to);
  InterpolatorTable* t = c.table.empty() ? nullptr : table(c.table);
  ASSERT_NE(nullptr, HX_interpStart(target, c.kind, HX_INTERP_CLOCK_GAME, t0_, t0_ + c.duration, c.cycles, from,
                                    to, t));
  // The table keeps the index of its last entry as a float, so three entries give 2.
  if (t) {
    EXPECT_FLOAT_EQ(static_cast<float>(c.table.size() - 1), t->last);
  }
  for (const Point& p : c.points) {
    stepAt(p.ms);
    EXPECT_NEAR(p.value, readTarget(c.kind, target), 1e-3) << "at " << p.ms << " ms";
  }
  // An ended interpolator writes nothing more.
  writeValue(c.kind, 77, target);
  // The 77 written just before is a marker. An ended interpolator leaves it alone, while a running
  // one replaces it: EndlessRepeat writes about 4.6 at 2260 ms.
  stepAt(c.points.back().ms + 10);
  if (c.endsAtLast) {
    EXPECT_EQ(77, readTarget(c.kind, target));
  } else {
    EXPECT_NE(77, readTarget(c.kind, target));
  }
  freeTables();
}

// With the table 0, 1, 0, a quarter of the time is position 0.25 * 2 = 0.5, halfway from 0 to 1,
// which gives 5; the last entry is 0, so the run ends on the start value. EndlessRepeat at 2250 ms
// is 250 ms into its third pass: 2 + 10 * 0.25 = 4.5. A falling U8 holds its start until the end
// time and then jumps, while a falling S8 passes through 50. Zero duration ends on the first step,
// with a table on its last entry: 200 * 0.5 = 100.
INSTANTIATE_TEST_SUITE_P(
    Tables, InterpCases,
    ::testing::Values(
        Case{"FloatHalfwayThenEnd", HX_INTERP_FLOAT1, 0, 10, 1000, 1, {}, {{0, 0}, {500, 5}, {1000, 10}}, true},
        Case{"ResponseTableRisesAndFalls",
             HX_INTERP_FLOAT1, 0, 10, 1000, 1, {0, 1, 0},
             {{250, 5}, {500, 10}, {750, 5}, {1000, 0}}, true},
        Case{"EndlessRepeat", HX_INTERP_FLOAT1, 2, 12, 1000, -1, {}, {{500, 7}, {1500, 7}, {2250, 4.5}}, false},
        Case{"TwoCycles", HX_INTERP_FLOAT1, 0, 10, 1000, 2, {}, {{1500, 5}, {2000, 10}}, true},
        Case{"U8DownThroughTheWrapKeepsStart", HX_INTERP_U8, 255, 0, 1000, 1, {}, {{500, 255}, {999, 255}, {1000, 0}},
             true},
        Case{"S8Halfway", HX_INTERP_S8, 100, 0, 1000, 1, {}, {{500, 50}, {1000, 0}}, true},
        Case{"S16Negative", HX_INTERP_S16, -100, 100, 1000, 1, {}, {{250, -50}, {1000, 100}}, true},
        Case{"U16Up", HX_INTERP_U16, 1000, 3000, 1000, 1, {}, {{500, 2000}, {1000, 3000}}, true},
        Case{"S32", HX_INTERP_S32, -1000, 1000, 1000, 1, {}, {{750, 500}, {1000, 1000}}, true},
        Case{"U32", HX_INTERP_U32, 0, 4000, 1000, 1, {}, {{250, 1000}, {1000, 4000}}, true},
        Case{"ZeroDurationEndsAtOnce", HX_INTERP_FLOAT1, 3, 9, 0, 1, {}, {{0, 9}}, true},
        Case{"ZeroDurationEndlessEndsToo", HX_INTERP_FLOAT1, 3, 9, 0, -1, {}, {{0, 9}}, true},
        Case{"ZeroDurationWithTableEndsOnLastEntry", HX_INTERP_U8, 0, 200, 0, 1, {1, 0.5f}, {{0, 100}}, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(Interpolators, NothingMovesBeforeTheStartTime) {
  float v = -1, from = 0, to = 10;
  HX_interpStart(&v, HX_INTERP_FLOAT1, HX_INTERP_CLOCK_GAME, t0_ + 100, t0_ + 1100, 1, &from, &to, nullptr);
  stepAt(50);
  EXPECT_EQ(-1, v);
  // The start lies at 100 ms, so 600 ms is 500 of 1000 ms into the move.
  stepAt(600);
  EXPECT_FLOAT_EQ(5, v);
}

// The end time lies 10 ms before the start. The move then completes in one step once the start
// time is reached.
TEST_F(Interpolators, EndBeforeStartBecomesZeroDuration) {
  float v = 0, to = 4;
  HX_interpStart(&v, HX_INTERP_FLOAT1, HX_INTERP_CLOCK_GAME, t0_ + 10, t0_, 1, nullptr, &to, nullptr);
  stepAt(10);
  EXPECT_FLOAT_EQ(4, v);
}

TEST_F(Interpolators, VectorKindsMoveEveryComponent) {
  float v[4] = {}, from[4] = {0, 10, 20, 30}, to[4] = {10, 0, 40, 30};
  HX_interpStart(v, HX_INTERP_FLOAT4, HX_INTERP_CLOCK_GAME, t0_, t0_ + 100, 1, from, to, nullptr);
  stepAt(50);
  EXPECT_FLOAT_EQ(5, v[0]);
  EXPECT_FLOAT_EQ(5, v[1]);
  EXPECT_FLOAT_EQ(30, v[2]);
  EXPECT_FLOAT_EQ(30, v[3]);
}

TEST_F(Interpolators, NullStartValueTakesTheTargetsValue) {
  float v = 4, to = 8;
  // With no start value given, the 4 in the target is the start, and halfway to 8 is 6.
  HX_interpStart(&v, HX_INTERP_FLOAT1, HX_INTERP_CLOCK_GAME, t0_, t0_ + 100, 1, nullptr, &to, nullptr);
  stepAt(50);
  EXPECT_FLOAT_EQ(6, v);
}

// An interpolator is identified by its target address, so starting on the same address replaces
// the timing and values instead of adding a second writer. The U8 asked for is ignored, which is
// why the new end value is passed as a float. At 1000 ms the new run is 500 of 1000 ms in: 50.
TEST_F(Interpolators, RestartReusesTheSlotWithNewTimingAndStopWritesNothing) {
  float v = 0, from = 0, to = 10, to2 = 100;
  Interpolator* a = HX_interpStart(&v, HX_INTERP_FLOAT1, HX_INTERP_CLOCK_GAME, t0_, t0_ + 1000, 1, &from, &to, nullptr);
  stepAt(500);
  EXPECT_FLOAT_EQ(5, v);
  // Restarted as a different kind: the slot keeps its float kind.
  Interpolator* b =
      HX_interpStart(&v, HX_INTERP_U8, HX_INTERP_CLOCK_GAME, t0_ + 500, t0_ + 1500, 1, &from, &to2, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(HX_INTERP_FLOAT1, b->kind);
  stepAt(1000);
  EXPECT_FLOAT_EQ(50, v);
  HX_interpStop(&v);
  v = -3;
  stepAt(2000);
  EXPECT_FLOAT_EQ(-3, v);
}

TEST_F(Interpolators, PauseClockStandsWhileTheGameRuns) {
  float v = 0, from = 0, to = 10;
  HX_interpStart(&v, HX_INTERP_FLOAT1, HX_INTERP_CLOCK_PAUSE, TIME_getPauseMs(), TIME_getPauseMs() + 1000, 1, &from,
                 &to, nullptr);
  stepAt(700);
  EXPECT_FLOAT_EQ(0, v);
  // The pause clock has not moved during the 700 ms of game time. Once paused, it advances by 500
  // of the 1000 ms, which gives 5.
  TIME_setPaused(1);
  PF_clockAdvance(500);
  HX_interpUpdate();
  EXPECT_FLOAT_EQ(5, v);
  // Lets the game clock run again, so the pause does not outlast the test.
  TIME_setPaused(0);
}

// Clock number 7 falls back to the system clock, which runs on during a pause: 250 of 1000 ms
// gives 2.5.
TEST_F(Interpolators, SystemClockForAnyOtherClockNumber) {
  float v = 0, from = 0, to = 10;
  const uint32_t now = TIME_getMs();
  HX_interpStart(&v, HX_INTERP_FLOAT1, 7, now, now + 1000, 1, &from, &to, nullptr);
  TIME_setPaused(1);  // the game clock stands, the system clock runs
  PF_clockAdvance(250);
  HX_interpUpdate();
  EXPECT_FLOAT_EQ(2.5f, v);
  TIME_setPaused(0);
}

TEST_F(Interpolators, The128thStartIsRefusedAndChangesNothing) {
  static float targets[HX_INTERP_COUNT + 1];
  float from = 0, to = 10;
  for (int i = 0; i < HX_INTERP_COUNT; ++i)
    ASSERT_NE(nullptr, HX_interpStart(&targets[i], HX_INTERP_FLOAT1, 0, t0_, t0_ + 1000, 1, &from, &to, nullptr));
  EXPECT_EQ(nullptr,
            HX_interpStart(&targets[HX_INTERP_COUNT], HX_INTERP_FLOAT1, 0, t0_, t0_ + 1000, 1, &from, &to, nullptr));
  // A restart of an active target still works when the pool is full.
  EXPECT_NE(nullptr, HX_interpStart(&targets[0], HX_INTERP_FLOAT1, 0, t0_, t0_ + 1000, 1, &from, &to, nullptr));
  // A marker for the refused target: the step below must leave it at -1 while the others reach 5.
  targets[HX_INTERP_COUNT] = -1;
  stepAt(500);
  for (int i = 0; i < HX_INTERP_COUNT; ++i) EXPECT_FLOAT_EQ(5, targets[i]) << i;
  EXPECT_FLOAT_EQ(-1, targets[HX_INTERP_COUNT]);
  // Stopping frees the slot at once; the start that follows succeeds with no update in between.
  HX_interpStop(&targets[3]);
  EXPECT_NE(nullptr,
            HX_interpStart(&targets[HX_INTERP_COUNT], HX_INTERP_FLOAT1, 0, t0_, t0_ + 1000, 1, &from, &to, nullptr));
}

// Callbacks: each records its call; one stops another target.
struct CallbackLog {
  std::vector<void*> calls;
  void* stopTarget = nullptr;
  void* startTarget = nullptr;
};

void logAndMaybeStop(void* target, void* data) {
  auto* log = static_cast<CallbackLog*>(data);
  log->calls.push_back(target);
  if (log->stopTarget) HX_interpStop(log->stopTarget);
  if (log->startTarget) {
    // Static, so the address stays valid after the callback returns. The start below uses start
    // and end time 0, so it is already due, and a null start value, so it begins from the target's
    // own value.
    static const float to = 50;
    HX_interpStart(log->startTarget, HX_INTERP_FLOAT1, 0, 0, 0, 1, nullptr, &to, nullptr);
  }
}

TEST_F(Interpolators, EndingCallsTheCallbackOnceAfterTheFinalWrite) {
  float v = 0, from = 0, to = 10;
  CallbackLog log;
  HX_interpStartEx(&v, HX_INTERP_FLOAT1, 0, t0_, t0_ + 100, 1, &from, &to, nullptr, logAndMaybeStop, &log);
  stepAt(50);
  EXPECT_TRUE(log.calls.empty());
  stepAt(100);
  ASSERT_EQ(1u, log.calls.size());
  EXPECT_EQ(&v, log.calls[0]);
  EXPECT_FLOAT_EQ(10, v);
  stepAt(200);
  EXPECT_EQ(1u, log.calls.size());
}

// Ending b calls the callback, which stops a, the very next one in the walk. An update that had
// fixed its next entry before running the callback would step a after it was stopped, or lose its
// way to c.
TEST_F(Interpolators, ACallbackThatStopsTheNextInterpolatorSkipsIt) {
  // Newest first: b is started last, so the walk meets b, then a, then c.
  float a = 0, b = 0, c = 0, from = 0, to = 10;
  CallbackLog log;
  log.stopTarget = &a;
  HX_interpStart(&c, HX_INTERP_FLOAT1, 0, t0_, t0_ + 1000, 1, &from, &to, nullptr);
  HX_interpStart(&a, HX_INTERP_FLOAT1, 0, t0_, t0_ + 1000, 1, &from, &to, nullptr);
  HX_interpStartEx(&b, HX_INTERP_FLOAT1, 0, t0_, t0_ + 100, 1, &from, &to, nullptr, logAndMaybeStop, &log);
  stepAt(500);
  EXPECT_FLOAT_EQ(10, b);
  EXPECT_FLOAT_EQ(0, a);  // stopped before its step, never written
  EXPECT_FLOAT_EQ(5, c);  // the walk went on past it
  stepAt(600);
  EXPECT_FLOAT_EQ(0, a);
  EXPECT_FLOAT_EQ(6, c);
}

// b is already due when the callback starts it, yet the running update leaves it at 0. The next
// update finishes it in one step and writes 50. Without this rule, a callback that keeps starting
// new interpolators could hold up a single update.
TEST_F(Interpolators, AnInterpolatorStartedByACallbackWaitsForTheNextUpdate) {
  float a = 0, b = 0, from = 0, to = 10;
  CallbackLog log;
  log.startTarget = &b;
  HX_interpStartEx(&a, HX_INTERP_FLOAT1, 0, t0_, t0_ + 100, 1, &from, &to, nullptr, logAndMaybeStop, &log);
  stepAt(200);
  EXPECT_FLOAT_EQ(0, b);
  log.startTarget = nullptr;
  HX_interpUpdate();
  EXPECT_FLOAT_EQ(50, b);
}

TEST_F(Interpolators, ParamsStartOnTheGameClockNow) {
  InterpolatorParams p;
  // Fills the struct with junk first, so a field that the init call leaves unset cannot pass the
  // checks below by happening to be zero.
  std::memset(&p, 0x5a, sizeof p);
  // The duration is in seconds: 1.5 puts the end 1500 ms after the present game time. Target, kind
  // and values are filled in by the caller afterwards, before the start.
  HX_interpParamsInit(&p, 1.5f);
  EXPECT_EQ(HX_INTERP_CLOCK_GAME, p.clock);
  EXPECT_EQ(t0_, p.startTime);
  EXPECT_EQ(t0_ + 1500, p.endTime);
  EXPECT_EQ(1, p.cycles);
  EXPECT_EQ(nullptr, p.table);
  EXPECT_EQ(nullptr, p.callback);
  float v = 0, from = 0, to = 3;
  p.target = &v;
  p.kind = HX_INTERP_FLOAT1;
  p.startValue = &from;
  p.endValue = &to;
  ASSERT_NE(nullptr, HX_interpStartParams(&p));
  stepAt(750);
  EXPECT_FLOAT_EQ(1.5f, v);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
