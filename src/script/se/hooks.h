// The services of the world and interface layers that the scripted-event
// system calls: the current location, entities found by name with their
// states, script objects and matrices, the game clock's step, and the
// cut-scene manager.
//
// Those layers are built above the script area, so the system reaches them
// through this record: they fill it at start-up, tests fill it with small
// fakes. A slot left null answers as an empty world would (no location, no
// entity, a step of 0, no scene).
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct EntityRec;      // an entity of the world layer, opaque here
struct LocationBlock;  // a location of the world layer, opaque here
struct MTX;

#define SE_HOOK_SLOTS(X)                                                                      \
  /* World layer. */                                                                          \
  /* The location being played; processes and events are tagged with it. */                   \
  X(LocationBlock*, currentLocation, ())                                                      \
  /* The entity whose script object is the field of that name in `Global` or                  \
     in the current object list; null when there is none. */                                  \
  X(EntityRec*, findEntity, (const char* name))                                               \
  /* The entity's field "name", null when its script object is gone. */                       \
  X(const char*, entityName, (EntityRec * entity))                                            \
  /* 1 when the entity's state of that name (any case) is set, else 0. */                     \
  X(int, getEntityState, (EntityRec * entity, const char* state))                             \
  /* Sets (nonzero) or clears the named state; an unknown name changes nothing. */            \
  X(void, setEntityState, (EntityRec * entity, const char* state, int flag))                  \
  /* The script reference of the entity's script object, 0 or less for none. */               \
  X(int32_t, entityScriptRef, (EntityRec * entity))                                           \
  /* The entity's world matrix, null when it has none. */                                     \
  X(MTX*, entityMatrix, (EntityRec * entity))                                                 \
  /* The game clock's seconds per frame, 0 while it is paused. */                             \
  X(float, clockStep, ())                                                                     \
  /* Interface layer. */                                                                      \
  /* Starts a cut-scene script; its handle, or null when cut-scenes are off or                \
     the file cannot be read. */                                                              \
  X(void*, runScene, (const char* file, void (*done)(void* user), void* user, int skippable)) \
  /* 1 while the scene is running, else 0. */                                                 \
  X(int, isSceneRunning, (void* scene))                                                       \
  /* Stores a copy of the name in the cut-scene manager's numbered slot. */                   \
  X(void, setSceneEntityName, (int32_t slot, const char* name))                               \
  /* Switches cut-scenes and feedback off (nonzero) or on. */                                 \
  X(void, setScenesDisabled, (int flag))

struct SeHooks {
  SE_HOOK_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(SeHooks, SE_HOOK_SLOTS(HOOK_ROW))

// Installs the services; null slots, or a null record, take the do-nothing
// answers. The record is copied.
void SE_setHooks(const SeHooks* hooks);
// The installed services, every slot filled.
const SeHooks* SE_getHooks();
