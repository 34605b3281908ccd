// Pickups: the thirteen pickup types with their fixed objects, each object
// free, being given or owned. Giving an object runs its type's give operation
// (the player's health slots, weapons, magics, items...) and carries it
// through the frame-sync table while its model shows on the owner; the
// collection then completes (owned, or free again when consumed). Also the
// "pup." commands, the name look-ups other modules use and the PUPS save
// packet. Main thread only.
#pragma once
#include <cstdint>

#include "script/se/command.h"

struct EntityRec;
struct SavePacketRecord;
struct SaveRestoreRecord;
struct VEC3;

enum : int32_t {
  PUP_TYPE_COUNT = 13,
  PUP_MAX_OBJECTS = 32,
  PUP_FRAME_SYNC_SLOTS = 48,
  PUP_COMMAND_COUNT = 11,
  PUP_STATE_FREE = 0,
  PUP_STATE_GIVING = 1,
  PUP_STATE_OWNED = 2,
};

// Type flags.
enum : uint32_t {
  PUP_TYPE_COLLECTED = 1u,   // an object of the type completed a collection
  PUP_TYPE_GIVE_ONCE = 2u,   // an owned object cannot be given again
};
// Object flags.
enum : uint32_t {
  PUP_OBJ_COLLECTED = 1u,  // collected before
  PUP_OBJ_KEEP = 2u,       // stays owned once collected (else consumed)
  PUP_OBJ_ABOVE = 4u,      // model shown above the owner
  PUP_OBJ_IN_HAND = 8u,    // model shown in the owner's hand
};

struct PickupObject {
  const char* name;
  uint32_t flags;
  const char* modelFile;  // under "$(GLOBAL)/objects/", null for none
  int32_t typeKey;
  int32_t index;
  // The carrier and the receiver, and the entity showing the model; each
  // kept with its serial, so an entity released since reads as none.
  EntityRec* dataEntity;
  uint32_t dataSerial;
  EntityRec* owner;
  uint32_t ownerSerial;
  EntityRec* display;
  uint32_t displaySerial;
};

struct PickupOwnership {
  int32_t typeKey;
  int32_t objectCount;
  uint8_t states[PUP_MAX_OBJECTS];  // low two bits: PUP_STATE_*
};

struct PickupType;
typedef int32_t (*PickupGiveFn)(PickupObject* object);
typedef int32_t (*PickupBusyFn)(PickupObject* object);
typedef void (*PickupRemoveFn)(PickupObject* object);
typedef int32_t (*PickupTakeFn)(PickupObject* object, EntityRec* entity);

struct PickupType {
  const char* name;
  int32_t key;
  int32_t objectCount;
  uint32_t flags;
  PickupGiveFn give;
  PickupBusyFn busy;
  PickupRemoveFn removeObject;
  PickupTakeFn takeAway;
  const char* shortName;
  PickupObject objects[PUP_MAX_OBJECTS];
  int32_t enumHandle;
  PickupOwnership* ownership;
};

// Start-up: the state cleared, the ownership records allocated, PUP_reset.
void PUP_create();
// Init stage: the commands and enumerations, the frame-sync handler.
void PUP_start();
// Shut-down: the frame-sync handler removed.
void PUP_stop();
// Last step of shut-down: the ownership records freed, the state cleared.
void PUP_free();
// Empties the frame-sync table (each object's display removed) and puts every
// type and object back to free and uncollected.
void PUP_reset();

// Gives an object: 1 when it entered the frame-sync table, else 0.
int32_t PUP_give(int32_t type, int32_t object, EntityRec* owner, EntityRec* data);
int32_t PUP_isOwned(int32_t type, int32_t object, EntityRec* entity);
int32_t PUP_countOwned(int32_t type, int32_t ignored);
// Takes an owned object away: 1 when it ends free.
int32_t PUP_removeOwned(int32_t type, int32_t object, EntityRec* entity);
// When the object shows a model: leaves the frame-sync table, display ended.
void PUP_removeFrameSyncObj(int32_t type, int32_t object);
// Shows the object's model on the owner (a new display of 6 seconds).
void PUP_showModel(PickupObject* object, EntityRec* owner);
// The frame-sync machine's work for one frame (SYSMSG_FRAMESYNC).
void PUP_frameSync();
// The particle burst of health and damage pickups; nothing without effects.
void PUP_playFx(const VEC3* position, int32_t type, int32_t object);

// "Pup#<short name>" (any case): the type key, 1; else 0.
int32_t PUP_parseTypeName(const char* text, int32_t* key);
// "<short name>#<object name>" (any case): the object's index, 1; else 0.
int32_t PUP_parseObjectName(const char* text, int32_t* index);
// text1 as for PUP_parseTypeName; text2 the type's short name, one separator
// character and an object name: key and index, 1; else 0.
int32_t PUP_parseTypeAndObject(const char* text1, const char* text2, int32_t* key, int32_t* index);
// The n-th object through the types in table order: 1 with its names.
int32_t PUP_objectByOrdinal(int32_t n, const char** shortName, const char** objectName);

// The type of that key, null for none; the object, null outside its type.
PickupType* PUP_type(int32_t key);
PickupObject* PUP_object(int32_t key, int32_t index);
// An object's state, 0 for none.
int32_t PUP_state(int32_t key, int32_t index);
// The object held by frame-sync entry i, null for none.
PickupObject* PUP_frameSyncEntry(int32_t i);

// The PUPS packet: a 4-byte head {H, E, N, 0} and N entries of E bytes
// {type key, owned mask}. The reader checks the head and every entry against
// the packet's size before it applies anything; it answers 2.
int PUP_packetWrite(SavePacketRecord* packet);
int PUP_packetRead(SaveRestoreRecord* packet);

// The command rows, under the prefix "pup.".
extern const SeCommandDef PUP_commands[PUP_COMMAND_COUNT];
