// Hook records declared from a list of their slots. A record's list is a
// macro taking X and giving X(ret, name, params) for each slot; the record,
// the filling of its empty slots and the tests that walk it all expand the
// same list, so a slot cannot be declared twice or missed by one of them.
#pragma once

// Declares a slot: a pointer to a function.
#define HOOK_SLOT(ret, name, params) ret(*name) params;
// Puts the answer of the record `defaults` into an empty slot of `rec`.
#define HOOK_SLOT_DEFAULT(ret, name, params) \
  if (!rec.name) rec.name = defaults.name;
