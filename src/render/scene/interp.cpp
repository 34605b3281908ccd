/*
 * Moves values in the caller's memory from a start to an end over time, using a fixed set of slots
 * and no allocation per start. HX_interpStartEx moves a slot from the free to the active list, or
 * reuses the one already running on that target. HX_interpUpdate then steps the active slots, and
 * a slot that reaches its end writes the final value, runs its callback and goes back to the free
 * list. HX_interpInit must run first, and a target has to stay valid until its interpolation ends
 * or is stopped.
 */
#include "render/scene/interp.h"

#include <cmath>
#include <cstring>

#include "render/core/pool.h"
#include "shell/core/memory.h"
#include "shell/msg/sysmsg.h"
#include "shell/msg/timer.h"

namespace {

struct InterpState {
  Interpolator slots[HX_INTERP_COUNT];
  Interpolator* active;  // newest first
  Interpolator* free;
  int32_t started;
  // The update pass each slot was last stepped (or started) in, so that a
  // walk resumed after a callback steps no slot twice and none that a
  // callback started.
  uint32_t pass;
  uint32_t seen[HX_INTERP_COUNT];
  int32_t updating;
};
InterpState g_interp;

// Relies on the float kinds being numbered from 0, so that kind 2 has three components.
int components(int32_t kind) { return kind <= HX_INTERP_FLOAT4 ? kind + 1 : 1; }

uint32_t clockNow(int32_t clock) {
  if (clock == HX_INTERP_CLOCK_GAME) return TIME_getGameMs();
  if (clock == HX_INTERP_CLOCK_PAUSE) return TIME_getPauseMs();
  // Any other clock value falls back to the plain millisecond clock.
  return TIME_getMs();
}

// The three clocks as one update sees them: each read once, when first
// needed, so that every interpolator of a frame steps to the same time.
struct UpdateClocks {
  uint32_t ms[3];
  bool read[3];

  uint32_t now(int32_t clock) {
    // The game and pause constants index the arrays directly, so they must stay 0 and 1; index 2
    // serves all other clocks.
    const int i = (clock == HX_INTERP_CLOCK_GAME || clock == HX_INTERP_CLOCK_PAUSE) ? clock : 2;
    if (!read[i]) {
      ms[i] = clockNow(clock);
      read[i] = true;
    }
    return ms[i];
  }
};

// Reads one value of the kind, integers widened with the kind's signedness
// (kind 4 read as signed 32-bit, which is the same word).
void readValue(int32_t kind, const void* from, InterpolatorValue* out) {
  // The copies go through memcpy, so the source needs no alignment. An unknown kind leaves `out`
  // untouched, which is 0 as the caller clears it first.
  switch (kind) {
    case HX_INTERP_FLOAT1:
    case HX_INTERP_FLOAT2:
    case HX_INTERP_FLOAT3:
    case HX_INTERP_FLOAT4:
      std::memcpy(out->f, from, sizeof(float) * components(kind));
      break;
    case HX_INTERP_U32:
    case HX_INTERP_S32:
      std::memcpy(&out->u[0], from, 4);
      break;
    case HX_INTERP_U16: {
      uint16_t v;
      std::memcpy(&v, from, 2);
      out->u[0] = v;
      break;
    }
    case HX_INTERP_S16: {
      int16_t v;
      std::memcpy(&v, from, 2);
      // Sign-extended to 32 bits, so -5 stays -5 in the arithmetic that follows.
      out->i[0] = v;
      break;
    }
    case HX_INTERP_U8:
      out->u[0] = *static_cast<const uint8_t*>(from);
      break;
    case HX_INTERP_S8:
      out->i[0] = *static_cast<const int8_t*>(from);
      break;
    default:
      break;
  }
}

// end - start in the kind's width.
void computeDelta(Interpolator* it) {
  const int32_t k = it->kind;
  if (k <= HX_INTERP_FLOAT4 && k >= 0) {
    for (int c = 0; c < components(k); ++c) it->delta.f[c] = it->end.f[c] - it->start.f[c];
    return;
  }
  // Subtracts modulo 2^32 and then cuts the result to the kind's width, which brings the sign back
  // for signed kinds. From 10 to -10 as S16, d is 0xFFFFFFEC and the delta -20.
  const uint32_t d = it->end.u[0] - it->start.u[0];
  switch (k) {
    case HX_INTERP_U32:
    case HX_INTERP_S32:
      it->delta.u[0] = d;
      break;
    case HX_INTERP_U16:
      it->delta.u[0] = static_cast<uint16_t>(d);
      break;
    case HX_INTERP_S16:
      it->delta.i[0] = static_cast<int16_t>(d);
      break;
    case HX_INTERP_U8:
      it->delta.u[0] = static_cast<uint8_t>(d);
      break;
    case HX_INTERP_S8:
      it->delta.i[0] = static_cast<int8_t>(d);
      break;
    default:
      break;
  }
}

// A float made an integer by truncation toward zero; values beyond 64 bits
// (and NaN) give 0 instead of undefined behaviour.
int64_t truncate(float v) {
  // Written as a negated "less than" because a NaN fails each comparison and so lands here too.
  // The limit lies just under 2^63, where the cast would stop being defined.
  if (!(std::fabs(v) < 9.2e18f)) return 0;
  return static_cast<int64_t>(v);
}

// Keeps the low bits, which are the same for signed and unsigned kinds of one width: 300 stored as
// U8 is 44.
void storeInteger(int32_t kind, void* target, uint32_t v) {
  switch (kind) {
    case HX_INTERP_U32:
    case HX_INTERP_S32:
      std::memcpy(target, &v, 4);
      break;
    case HX_INTERP_U16:
    case HX_INTERP_S16: {
      const uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(target, &w, 2);
      break;
    }
    case HX_INTERP_U8:
    case HX_INTERP_S8:
      *static_cast<uint8_t*>(target) = static_cast<uint8_t>(v);
      break;
    default:
      break;
  }
}

// Depends on the unsigned kinds being numbered side by side from U32 to U8, with no signed kind
// between them.
bool unsignedKind(int32_t kind) { return kind >= HX_INTERP_U32 && kind <= HX_INTERP_U8; }

// Writes start + t x delta.
void writeRunning(const Interpolator* it, float t) {
  const int32_t k = it->kind;
  if (k >= 0 && k <= HX_INTERP_FLOAT4) {
    float* out = static_cast<float*>(it->target);
    for (int c = 0; c < components(k); ++c) {
      const float v = it->start.f[c] + t * it->delta.f[c];
      std::memcpy(out + c, &v, sizeof v);
    }
    return;
  }
  const float d = unsignedKind(k) ? static_cast<float>(it->delta.u[0]) : static_cast<float>(it->delta.i[0]);
  // The change is truncated before it is added, so integers lag on the side of the start. From 10
  // to -10 at t = 0.49 the change is -9.8, cut to -9, and 1 is written. A negative change works
  // through unsigned wrap-around.
  const uint32_t sum = it->start.u[0] + static_cast<uint32_t>(truncate(t * d));
  storeInteger(k, it->target, sum);
}

// Writes e x end value.
void writeEnd(const Interpolator* it, float e) {
  const int32_t k = it->kind;
  if (k >= 0 && k <= HX_INTERP_FLOAT4) {
    float* out = static_cast<float*>(it->target);
    for (int c = 0; c < components(k); ++c) {
      const float v = e * it->end.f[c];
      std::memcpy(out + c, &v, sizeof v);
    }
    return;
  }
  // Scales the end value itself and takes no account of the start: with an end of 80, e = 0.5
  // writes 40 and e = 1 writes 80.
  const float v = unsignedKind(k) ? static_cast<float>(it->end.u[0]) : static_cast<float>(it->end.i[0]);
  storeInteger(k, it->target, static_cast<uint32_t>(truncate(e * v)));
}

// Leaves the slot's own links as they are; pushFree overwrites them next.
void unlinkActive(Interpolator* it) {
  if (it->prev)
    it->prev->next = it->next;
  else
    g_interp.active = it->next;
  if (it->next) it->next->prev = it->prev;
}

void pushFree(Interpolator* it) {
  it->prev = nullptr;
  it->next = g_interp.free;
  if (g_interp.free) g_interp.free->prev = it;
  g_interp.free = it;
}

void stopTarget(void* target) {
  Interpolator* it = g_interp.active;
  while (it) {
    // Saved first, because pushFree points `next` into the free list and the walk would go astray.
    Interpolator* next = it->next;
    if (it->target == target) {
      unlinkActive(it);
      pushFree(it);
    }
    it = next;
  }
}

bool isActive(const Interpolator* it) {
  for (const Interpolator* a = g_interp.active; a; a = a->next)
    if (a == it) return true;
  return false;
}

// Only valid for pointers into the slot array, which both lists hold exclusively.
size_t slotOf(const Interpolator* it) { return static_cast<size_t>(it - g_interp.slots); }

// One step of one interpolator; true when it ended (and ran its callback).
bool step(Interpolator* it, UpdateClocks* clocks) {
  const uint32_t now = clocks->now(it->clock);
  // Not due yet: the target is left alone and the slot stays active.
  if (now < it->startTime) return false;
  const float d = static_cast<float>(now - it->startTime);
  bool running = false;
  float t = 0.0f;
  // A zero duration has no time inside a cycle: it ends at its first step.
  if (it->duration > 0.0f) {
    // Splits the elapsed time into whole cycles and the rest. With duration 200 and 2 cycles, 250
    // ms gives 1 whole cycle, h = 50 and t = 0.25; at 400 ms the ratio is 2, no longer below 2,
    // and it ends. A negative count never ends, while 0 ends at the first step.
    const float done = std::trunc(d * it->invDuration);
    const float h = d - done * it->duration;
    running = (d / it->duration < static_cast<float>(it->cycles) && h < it->duration) || it->cycles < 0;
    t = h * it->invDuration;
  }
  if (running) {
    // The table reshapes t by linear interpolation between evenly spaced entries. With entries 0,
    // 0.1, 0.4, 0.8, 1 and t = 0.6, x is 2.4, so the result is 0.4 + 0.4 x 0.4 = 0.56. The count
    // must be at least 1, since n - 1 is unsigned.
    if (const InterpolatorTable* tab = it->table) {
      const uint32_t n = tab->count;
      const float x = t * static_cast<float>(n - 1);
      uint32_t i = static_cast<uint32_t>(x);
      // Rounding may bring t up to 1, so both indices are held to the last entry.
      if (i > n - 1) i = n - 1;
      const uint32_t j = i + 1 < n ? i + 1 : n - 1;
      t = tab->entries[i] + (tab->entries[j] - tab->entries[i]) * (x - static_cast<float>(i));
    }
    writeRunning(it, t);
    return false;
  }
  const float e = it->table ? it->table->entries[it->table->count - 1] : 1.0f;
  writeEnd(it, e);
  // Kept in a local, because the callback may stop this slot or let another target take it.
  void* target = it->target;
  // Runs after the final value is written and while the slot is still active. The stop below goes
  // by target, so an interpolation the callback starts on this same target ends with it; other
  // targets are unaffected.
  if (it->callback) it->callback(target, it->callbackData);
  stopTarget(target);
  return true;
}

}  // namespace

void HX_interpInit() {
  std::memset(&g_interp, 0, sizeof g_interp);
  // Chains the slots into the free list in array order. Whatever was running before is forgotten
  // without callbacks.
  for (int i = 0; i < HX_INTERP_COUNT; ++i) {
    g_interp.slots[i].prev = i ? &g_interp.slots[i - 1] : nullptr;
    g_interp.slots[i].next = i + 1 < HX_INTERP_COUNT ? &g_interp.slots[i + 1] : nullptr;
  }
  g_interp.free = &g_interp.slots[0];
  g_interp.started = 1;
}

void HX_interpShutdown() { g_interp.started = 0; }

Interpolator* HX_interpStartEx(void* target, int32_t kind, int32_t clock, uint32_t startTime, uint32_t endTime,
                               int32_t cycles, const void* startValue, const void* endValue,
                               InterpolatorTable* table, InterpolatorCallback callback, void* callbackData) {
  // An end before the start becomes a zero duration, which writes the end value at the first step
  // once the start time is reached.
  if (endTime < startTime) endTime = startTime;
  // A target has one interpolator at most. A restart takes over the running slot and keeps its
  // place in the list and its kind, so its values must be of the kind it began with.
  Interpolator* it = g_interp.active;
  while (it && it->target != target) it = it->next;
  if (!it) {
    it = g_interp.free;
    // All slots are busy: nothing starts and the target is not touched.
    if (!it) return nullptr;
    g_interp.free = it->next;
    if (g_interp.free) g_interp.free->prev = nullptr;
    it->prev = nullptr;
    it->next = g_interp.active;
    if (g_interp.active) g_interp.active->prev = it;
    g_interp.active = it;
    it->target = target;
    it->kind = kind;
    // Started by a callback during an update: not stepped in that update.
    if (g_interp.updating) g_interp.seen[slotOf(it)] = g_interp.pass;
  }
  // Without a start value the target's present content is used, read now and not when the start
  // time comes.
  if (!startValue) startValue = target;
  it->clock = clock;
  it->startTime = startTime;
  it->endTime = endTime;
  it->duration = static_cast<float>(endTime - startTime);
  // The inverse stays 0 for a zero duration, which avoids a division by zero.
  it->invDuration = it->duration > 0.0f ? 1.0f / it->duration : 0.0f;
  it->cycles = cycles;
  it->callback = callback;
  it->callbackData = callbackData;
  // Clears all components, so those the kind does not use are 0.
  std::memset(&it->start, 0, sizeof it->start);
  std::memset(&it->end, 0, sizeof it->end);
  std::memset(&it->delta, 0, sizeof it->delta);
  readValue(it->kind, startValue, &it->start);
  readValue(it->kind, endValue, &it->end);
  computeDelta(it);
  it->table = table;
  // The table is borrowed, not copied: it has to outlive the interpolation, and several may share
  // it.
  if (table) table->last = static_cast<float>(table->count - 1);
  return it;
}

Interpolator* HX_interpStart(void* target, int32_t kind, int32_t clock, uint32_t startTime, uint32_t endTime,
                             int32_t cycles, const void* startValue, const void* endValue,
                             InterpolatorTable* table) {
  return HX_interpStartEx(target, kind, clock, startTime, endTime, cycles, startValue, endValue, table, nullptr,
                          nullptr);
}

void HX_interpParamsInit(InterpolatorParams* params, float seconds) {
  std::memset(params, 0, sizeof *params);
  params->clock = HX_INTERP_CLOCK_GAME;
  params->startTime = TIME_getGameMs();
  params->cycles = 1;
  // 2.5 seconds become 2500 ms, and fractions of a millisecond are dropped. Target, kind and end
  // value are still for the caller to fill in.
  params->endTime = params->startTime + static_cast<uint32_t>(truncate(seconds * 1000.0f));
}

Interpolator* HX_interpStartParams(const InterpolatorParams* p) {
  return HX_interpStartEx(p->target, p->kind, p->clock, p->startTime, p->endTime, p->cycles, p->startValue,
                          p->endValue, p->table, p->callback, p->callbackData);
}

// Leaves the value last written in place: neither the end value nor the callback follows.
void HX_interpStop(void* target) { stopTarget(target); }

void HX_interpUpdate() {
  // The first pass is number 1, so a cleared `seen` entry never passes for one already stepped.
  const uint32_t pass = ++g_interp.pass;
  g_interp.updating = 1;
  UpdateClocks clocks = {};
  Interpolator* it = g_interp.active;
  while (it) {
    // Read before the step, which may move this slot to the free list and change its links.
    Interpolator* next = it->next;
    // Marked before the step, so that a walk sent back to the head of the list passes over it.
    g_interp.seen[slotOf(it)] = pass;
    if (step(it, &clocks)) {
      // The callback may have stopped or started others: go on with the
      // first active interpolator not yet seen in this pass, taken from
      // where the walk would have gone.
      if (next && !isActive(next)) next = g_interp.active;
      while (next && g_interp.seen[slotOf(next)] == pass) next = next->next;
    }
    it = next;
  }
  g_interp.updating = 0;
}

InterpolatorTable* HX_interpTableCreate(uint32_t count) {
  auto* table = static_cast<InterpolatorTable*>(HX_alloc("Interpolator table", sizeof(InterpolatorTable), 0));
  if (!table) return nullptr;
  table->count = count;
  // The entries are not filled in here; the caller has to write them before the table is used.
  table->entries = static_cast<float*>(HX_alloc("Interpolator table entries", count * sizeof(float), 0));
  table->last = static_cast<float>(count) - 1.0f;
  if (!table->entries) {
    // Frees the header when the entries could not be had, so the caller gets a whole table or
    // none.
    MEM_free(table);
    return nullptr;
  }
  return table;
}

void HX_interpTableFree(InterpolatorTable* table) {
  if (!table) return;
  // The entries go first, as their pointer sits in the table. Interpolators still using the table
  // must be stopped beforehand, because each step reads it.
  MEM_free(table->entries);
  MEM_free(table);
}
