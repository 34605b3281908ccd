// Hook records declared from a list of their slots: the one way a record of
// functions through which a lower area calls up is written. A record's list
// is a macro taking X and giving X(ret, name, params) for each slot; the
// record and its table of slots both expand it, so a slot cannot be declared
// twice or missed by the table. The table (HOOK_TABLE) holds each slot's name
// and member pointer; filling empty slots and walking a record are plain
// templates over it:
//
//   #define MY_HOOK_SLOTS(X) X(int, count, (void* of)) X(void, clear, ())
//   struct MyHooks { MY_HOOK_SLOTS(HOOK_SLOT) };
//   HOOK_TABLE(MyHooks, MY_HOOK_SLOTS(HOOK_ROW))
//
//   HOOK_fill(rec, kDefaults);  // each empty slot of rec from kDefaults
//   HOOK_fillNeutral(rec);      // each empty slot does nothing
//   HOOK_visit(rec, [](const char* name, int32_t index, auto slot) { ... });
//   HOOK_visitWith(rec, other, [](const char* name, int32_t index, auto slot, auto otherSlot) { ... });
//
// HOOK_TABLE stands at global scope, outside every namespace (the record
// itself may be in one, named with its namespace): it specialises the
// global template HookSlots, which a namespace cannot.
//
// A slot that is an array of functions gives its bounds after its
// parameters, X(ret, name, params, [N]), with HOOK_SLOT and
// HOOK_SLOT_NEUTRAL alike; it is filled and walked element by element
// (index 0 to N-1; -1 for a slot that is not an array).
//
// A record holding data fields between its slots, in an order that is kept,
// is written from a list taking a second macro D for its data fields,
// D(type, name, bounds) (bounds empty, or an array's); its table passes them
// over:
//
//   #define MY_CONFIG_FIELDS(X, D) D(int32_t, size, ) X(void, done, ())
//   struct MyConfig { MY_CONFIG_FIELDS(HOOK_SLOT, HOOK_FIELD) };
//   HOOK_TABLE(MyConfig, MY_CONFIG_FIELDS(HOOK_ROW, HOOK_FIELD_SKIP))
//
// A slot starts empty (HOOK_SLOT) where the record's owner has answers of its
// own to put in it, or holding the neutral answer (HOOK_SLOT_NEUTRAL: nothing
// done, none or 0) where doing nothing is the answer; an array of slots
// declared neutral holds it in every element.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The neutral answer of a slot's function type.
template <typename F>
struct HookNeutral;
template <typename R, typename... A>
struct HookNeutral<R (*)(A...)> {
  static R call(A...) { return R(); }
};
// Slots of printf-style functions.
template <typename R, typename... A>
struct HookNeutral<R (*)(A..., ...)> {
  static R call(A..., ...) { return R(); }
};

// An array of slots each holding the neutral answer from the start, read
// and written by element as an array of slots is (a C array member cannot
// be given N copies of one value by its declaration).
template <typename F, size_t N>
struct HookNeutralSlots {
  F at[N];
  constexpr HookNeutralSlots() : at{} {
    for (F& f : at) f = HookNeutral<F>::call;
  }
  constexpr F& operator[](size_t i) { return at[i]; }
  constexpr const F& operator[](size_t i) const { return at[i]; }
};

// What HOOK_SLOT_NEUTRAL declares for a slot's type: the function pointer
// holding the neutral answer, or for an array the neutral array.
template <typename S>
struct HookNeutralSlot {
  using type = S;
  static constexpr S neutral() { return HookNeutral<S>::call; }
};
template <typename F, size_t N>
struct HookNeutralSlot<F[N]> {
  using type = HookNeutralSlots<F, N>;
  static constexpr type neutral() { return type(); }
};

// Declares a slot, empty (null) until filled; an array of slots with bounds.
#define HOOK_SLOT(ret, name, params, ...) ret(*name __VA_ARGS__) params;
// Declares a slot holding the neutral answer from the start; an array of
// slots with bounds, each element holding it.
#define HOOK_SLOT_NEUTRAL(ret, name, params, ...)                         \
  typename HookNeutralSlot<ret(*__VA_ARGS__) params>::type name = \
      HookNeutralSlot<ret(*__VA_ARGS__) params>::neutral();
// Declares a data field of a record whose list holds data fields too.
#define HOOK_FIELD(type, name, bounds) type name bounds;
// Passes a data field over (the table holds slots only).
#define HOOK_FIELD_SKIP(type, name, bounds)

// The table of a record's slots: HookSlots<Rec>::each(f) calls f with each
// slot's name and member pointer, in the list's order.
template <typename Rec>
struct HookSlots;
#define HOOK_ROW(ret, name, params, ...) f(#name, &R::name);
#define HOOK_TABLE(Rec, ROWS)             \
  template <>                             \
  struct HookSlots<Rec> {                 \
    using R = Rec;                        \
    template <typename F>                 \
    static void each(F&& f) {             \
      ROWS                                \
    }                                     \
  };

// Whether a slot is empty or holds the neutral answer.
template <typename F>
bool HOOK_isNeutral(F slot) {
  return !slot || slot == HookNeutral<F>::call;
}

namespace hook_slots {
// Whether a slot is an array of slots, and its bounds.
template <typename S>
struct Array : std::false_type {};
template <typename F, size_t N>
struct Array<F[N]> : std::true_type {
  static constexpr size_t n = N;
};
template <typename F, size_t N>
struct Array<HookNeutralSlots<F, N>> : std::true_type {
  static constexpr size_t n = N;
};

// A slot, or each element of an array of slots.
template <typename S>
void fill(S& slot, const S& from) {
  if constexpr (Array<S>::value) {
    for (size_t i = 0; i < Array<S>::n; ++i) fill(slot[i], from[i]);
  } else if (!slot) {
    slot = from;
  }
}
template <typename S>
void fillNeutral(S& slot) {
  if constexpr (Array<S>::value) {
    for (size_t i = 0; i < Array<S>::n; ++i) fillNeutral(slot[i]);
  } else if (!slot) {
    slot = HookNeutral<S>::call;
  }
}
template <typename S, typename Each>
void visit(const char* name, const S& slot, const S& other, Each& each) {
  if constexpr (Array<S>::value) {
    for (size_t i = 0; i < Array<S>::n; ++i) each(name, static_cast<int32_t>(i), slot[i], other[i]);
  } else {
    each(name, int32_t(-1), slot, other);
  }
}
}  // namespace hook_slots

// Puts the slot of `from` into each empty slot of `rec`.
template <typename Rec>
void HOOK_fill(Rec& rec, const Rec& from) {
  HookSlots<Rec>::each([&](const char*, auto member) { hook_slots::fill(rec.*member, from.*member); });
}
// Puts the neutral answer into each empty slot of `rec`.
template <typename Rec>
void HOOK_fillNeutral(Rec& rec) {
  HookSlots<Rec>::each([&](const char*, auto member) { hook_slots::fillNeutral(rec.*member); });
}
// Calls each(name, index, slot) for each slot of `rec` (index -1, or the
// element of an array of slots).
template <typename Rec, typename Each>
void HOOK_visit(const Rec& rec, Each&& each) {
  auto one = [&](const char* name, int32_t index, auto slot, auto) { each(name, index, slot); };
  HookSlots<Rec>::each([&](const char* name, auto member) { hook_slots::visit(name, rec.*member, rec.*member, one); });
}
// Calls each(name, index, slot, otherSlot) for each slot of `rec` and the
// same slot of `other`.
template <typename Rec, typename Each>
void HOOK_visitWith(const Rec& rec, const Rec& other, Each&& each) {
  HookSlots<Rec>::each(
      [&](const char* name, auto member) { hook_slots::visit(name, rec.*member, other.*member, each); });
}
