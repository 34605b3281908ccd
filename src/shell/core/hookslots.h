// Hook records declared from a list of their slots: the one way a record of
// functions through which a lower area calls up is written. A record's list
// is a macro taking X and any further arguments, and giving
// X(ret, name, params, arguments...) for each slot; the record, the filling
// of its empty slots and the tests that walk it all expand the same list, so
// a slot cannot be declared twice or missed by one of them. What a macro
// works on (the record, the one it is filled from) is handed to it through
// the list's further arguments, never assumed by name:
//
//   #define MY_HOOK_SLOTS(X, ...) X(int, count, (void* of), __VA_ARGS__) X(void, clear, (), __VA_ARGS__)
//   struct MyHooks { MY_HOOK_SLOTS(HOOK_SLOT) };
//   MY_HOOK_SLOTS(HOOK_SLOT_FILL, rec, kDefaults)
//
// A record holding data fields between its slots, in an order that is kept,
// is written from a list taking a second macro D for its data fields,
// D(type, name, bounds, arguments...) (bounds empty, or an array's); the
// list of its slots alone, of the form above, passes the data fields over:
//
//   #define MY_CONFIG_FIELDS(X, D, ...) D(int32_t, size, , __VA_ARGS__) X(void, done, (), __VA_ARGS__)
//   #define MY_CONFIG_SLOTS(X, ...) MY_CONFIG_FIELDS(X, HOOK_FIELD_SKIP, __VA_ARGS__)
//   struct MyConfig { MY_CONFIG_FIELDS(HOOK_SLOT, HOOK_FIELD) };
//
// A slot starts empty (HOOK_SLOT) where the record's owner has answers of its
// own to put in it, or holding the neutral answer (HOOK_SLOT_NEUTRAL: nothing
// done, none or 0) where doing nothing is the answer.
#pragma once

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

// Declares a slot, empty (null) until filled.
#define HOOK_SLOT(ret, name, params, ...) ret(*name) params;
// Declares a slot holding the neutral answer from the start.
#define HOOK_SLOT_NEUTRAL(ret, name, params, ...) ret(*name) params = HookNeutral<ret(*) params>::call;
// Declares a data field of a record whose list holds data fields too.
#define HOOK_FIELD(type, name, bounds, ...) type name bounds;
// Passes a data field over (the fill and visit macros work on slots).
#define HOOK_FIELD_SKIP(...)
// Puts the slot of the record `from` into an empty slot of the record `rec`.
#define HOOK_SLOT_FILL(ret, name, params, rec, from) \
  if (!(rec).name) (rec).name = (from).name;
// Puts the neutral answer into an empty slot of the record `rec`.
#define HOOK_SLOT_FILL_NEUTRAL(ret, name, params, rec) \
  if (!(rec).name) (rec).name = HookNeutral<ret(*) params>::call;
// Whether the slot of the record `rec` holds the neutral answer (or none):
// `each` (a function or lambda) is called with the slot's name and that.
#define HOOK_SLOT_VISIT_NEUTRAL(ret, name, params, rec, each) \
  each(#name, !(rec).name || (rec).name == HookNeutral<ret(*) params>::call);
// Whether the slot of the record `rec` is empty or holds the answer of the
// record `from`: `each` is called with the slot's name and that.
#define HOOK_SLOT_VISIT_SAME(ret, name, params, rec, from, each) \
  each(#name, !(rec).name || (rec).name == (from).name);
