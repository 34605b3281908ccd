// What the game reaches of the engine effects: particle groups, weapon trails
// and the special-effects library.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "shell/core/maths.h"

// Only pointers to this type appear in the slots, so the name is enough here and code that
// includes the header does not pull in the collision headers. Code that looks inside a shape must
// include its definition itself.
struct CollShape;
// Needed by PART_removeModelLink alone. Links are added with untyped model, data and user pointers
// but removed by entity.
struct EntityRec;

// One X entry per slot: return type, name, parameter list. The inner parentheses make a list with
// commas one macro argument. The list is expanded twice below, so a new slot is added here and
// nowhere else in this header. Notes inside it must be block comments, since the joined lines
// would let a line comment swallow the entries after it. Groups, trails, bolts, emitters and
// collider lists are all void pointers, so the compiler does not notice when one is passed for
// another. Neutral answers leave output parameters unwritten: VEC_normalize then returns 0 with
// its output vector untouched, and PART_getGroupStatusById does not set its result.
#define GAME_FX_SLOTS(X)                                                                                         \
  X(void, PART_HX_init, ())                                                                                      \
  X(void, PART_HX_render, ())                                                                                    \
  X(void, PART_HX_shutdown, ())                                                                                  \
  X(void, PART_pause, (int32_t paused))                                                                          \
  X(void*, PART_findGroup, (const char* name))                                                                   \
  X(void, PART_setGroupStatus, (void* group, int32_t on))                                                        \
  X(void, SFX_pauseAll, (int32_t paused))                                                                        \
  X(void, SFX_registerScriptLib, ())                                                                             \
  X(void, SFX_shutdown, ())                                                                                      \
  X(void*, PART_addRefMatrix, (void* group, const MTX* matrix))                                                  \
  X(void, PART_removeRefMatrix, (const MTX* matrix))                                                             \
  X(int32_t, PART_getGroupStatusById, (int32_t id, int32_t * out))                                               \
  X(void, PART_addCollider, (void* colliders, CollShape* shape, float a, float b, float c, float bounce))        \
  X(int32_t, PART_getColliderHits, (void* colliders, CollShape* shape))                                          \
  X(int32_t, PART_addModelLink, (void* model, void* data, void* user))                                           \
  X(void, PART_removeModelLink, (EntityRec * entity))                                                            \
  X(void, PART_setEntityLink, (void* emitter, void* link, float a, float b, float c, float d, float e, float f)) \
  X(void*, SFX_findTrail, (const char* name))                                                                    \
  X(void, SFX_trailAddPoint, (void* trail, const MTX* bone, int32_t interpolate))                                \
  X(void, SFX_trailRelease, (void* trail))                                                                       \
  X(int32_t, SFX_trailTestFlag, (void* trail, uint32_t flags))                                                   \
  X(float, VEC_normalize, (const VEC3* in, VEC3* out))                                                           \
  X(void*, LIGHTNING_find, (const char* name))                                                                   \
  X(void, LIGHTNING_swapEnds, (void* a, void* b))                                                                \
  X(void, LIGHTNING_setSpeed, (void* bolt, float speed))                                                         \
  X(void, SFX_trailSetOffsets, (void* trail, const VEC3* a, const VEC3* b))                                      \
  X(int32_t, PART_removeCollider, (void* colliders, CollShape* shape))                                           \
  X(int32_t, PART_clearEntityLink, (void* emitter, void* link))                                                  \
  /* Boss effects: the collider list of a library group (its first system). */                                   \
  X(void*, PART_groupColliders, (void* group))                                                                   \
  /* Effect helpers. */                                                                                          \
  X(void, SFX_trailSetColour, (void* trail, int32_t kind))

// Each entry becomes a function pointer member of the same name, so PART_findGroup is a member
// taking a name and returning a pointer, null while neutral. The members are plain pointers, so
// the record can be copied by assignment.
struct GameFxHooks {
  GAME_FX_SLOTS(HOOK_SLOT_NEUTRAL)
};
// Goes over the same list again with one row per slot, so record and table cannot drift apart. It
// names the record type and therefore stays below it.
HOOK_TABLE(GameFxHooks, GAME_FX_SLOTS(HOOK_ROW))
