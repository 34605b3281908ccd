// Vertex-modifier kinds: records that change how the batches of a material
// pass are drawn. Each kind's record begins with these fields; the kind's own
// data follows.
#pragma once
#include <cstdint>

struct HX_MODIFIER;
struct HX_MATERIAL;
struct PBATCH;
typedef void (*HxModifierFn)(HX_MODIFIER* modifier);

struct HX_MODIFIER {
  const char* name;
  HX_MODIFIER* next;      // the database's list of kinds
  HxModifierFn init;      // run once after every kind is created, or null
  HxModifierFn shutdown;  // run before the record is freed, or null
  // Optional callbacks (null: none). A pass whose modifier makes pass data
  // gets no fixed-function vertex shader of its own.
  void (*createPassData)(HX_MODIFIER* modifier, HX_MATERIAL* material, int32_t pass);
  void (*freePassData)(HX_MODIFIER* modifier, HX_MATERIAL* material, int32_t pass);
  void (*attachBatch)(HX_MODIFIER* modifier, PBATCH* batch);
  void (*detachBatch)(HX_MODIFIER* modifier, PBATCH* batch);
  void (*message)(HX_MODIFIER* modifier, PBATCH* batch, int32_t code, uint32_t value);
};

// A kind's creator: builds its record and puts it at the head of the list
// (DB_addModifier).
typedef void (*HxModifierCreator)();
