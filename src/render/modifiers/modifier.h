// Vertex-modifier kinds: records that change how the batches of a material
// pass are drawn. Each kind's record begins with these fields; the kind's own
// data follows.
#pragma once

struct HX_MODIFIER;
typedef void (*HxModifierFn)(HX_MODIFIER* modifier);

struct HX_MODIFIER {
  const char* name;
  HX_MODIFIER* next;      // the database's list of kinds
  HxModifierFn init;      // run once after every kind is created, or null
  HxModifierFn shutdown;  // run before the record is freed, or null
};

// A kind's creator: builds its record and puts it at the head of the list
// (DB_addModifier).
typedef void (*HxModifierCreator)();
