// Interpolators: each moves one value in memory (a float, a vector, a colour,
// an integer of 8, 16 or 32 bits) from a start value to an end value over a
// time span on one of the shell's three millisecond clocks, optionally
// shaped by a response table, once, a given number of times or endlessly.
// When it ends it writes its end value, calls an optional callback and frees
// itself. 127 interpolators can be active at once; main thread only.
#pragma once
#include <cstdint>

enum { HX_INTERP_COUNT = 127 };

// Kinds of the value written.
enum {
  HX_INTERP_FLOAT1 = 0,
  HX_INTERP_FLOAT2 = 1,
  HX_INTERP_FLOAT3 = 2,
  HX_INTERP_FLOAT4 = 3,
  HX_INTERP_U32 = 4,
  HX_INTERP_U16 = 5,
  HX_INTERP_U8 = 6,
  HX_INTERP_S32 = 7,
  HX_INTERP_S16 = 8,
  HX_INTERP_S8 = 9,
};

// Clocks: 0 game milliseconds, 1 pause milliseconds, any other system
// milliseconds.
enum { HX_INTERP_CLOCK_GAME = 0, HX_INTERP_CLOCK_PAUSE = 1, HX_INTERP_CLOCK_SYSTEM = 2 };

// A response table: the entries map the time fraction 0..1 (first to last
// entry, evenly spaced) to a factor; the caller fills them.
struct InterpolatorTable {
  uint32_t count;
  float* entries;
  float last;  // count - 1, written by every start that uses the table
};

typedef void (*InterpolatorCallback)(void* target, void* data);

// Up to four words: one float per component, or one integer of the kind's
// width (sign- or zero-extended to 32 bits).
union InterpolatorValue {
  float f[4];
  uint32_t u[4];
  int32_t i[4];
};

struct Interpolator {
  void* target;
  int32_t kind;
  int32_t clock;
  uint32_t startTime;
  uint32_t endTime;
  float duration;     // end - start
  float invDuration;  // 1 / duration; 0 for a zero duration
  int32_t cycles;     // negative: repeat forever
  InterpolatorValue start;
  InterpolatorValue end;
  InterpolatorValue delta;  // end - start in the kind's own arithmetic
  InterpolatorTable* table;
  InterpolatorCallback callback;
  void* callbackData;
  Interpolator* prev;
  Interpolator* next;
};

// A caller's record for HX_interpStartParams.
struct InterpolatorParams {
  void* target;
  int32_t kind;
  int32_t clock;
  const void* startValue;
  const void* endValue;
  uint32_t startTime;
  uint32_t endTime;
  int32_t cycles;
  InterpolatorTable* table;
  InterpolatorCallback callback;
  void* callbackData;
};

// All slots free in table order, no active interpolator, started.
void HX_interpInit();
// Clears the started flag; the slots stay as they are.
void HX_interpShutdown();

// Starts the interpolator of target, or restarts the active one (whose kind
// stays). A null start value means the target's current value. Null, with
// nothing changed, when all slots are active.
Interpolator* HX_interpStartEx(void* target, int32_t kind, int32_t clock, uint32_t startTime, uint32_t endTime,
                               int32_t cycles, const void* startValue, const void* endValue,
                               InterpolatorTable* table, InterpolatorCallback callback, void* callbackData);
Interpolator* HX_interpStart(void* target, int32_t kind, int32_t clock, uint32_t startTime, uint32_t endTime,
                             int32_t cycles, const void* startValue, const void* endValue,
                             InterpolatorTable* table);
// Clears the record: game clock, start now, one cycle, end `seconds` later.
void HX_interpParamsInit(InterpolatorParams* params, float seconds);
Interpolator* HX_interpStartParams(const InterpolatorParams* params);
// Frees every active interpolator of target without writing a value.
void HX_interpStop(void* target);
// One step of every active interpolator; once per frame.
void HX_interpUpdate();

// A table of `count` entries (not initialised), or null.
InterpolatorTable* HX_interpTableCreate(uint32_t count);
void HX_interpTableFree(InterpolatorTable* table);
