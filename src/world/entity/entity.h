// Entities: every live object of the game world is an EntityRec taken from
// the block list of one EntityList. A list keeps its records in one doubly
// linked chain sorted by priority (ascending; among equal priorities the
// older insertion first), so a pass over the chain visits entities in
// priority order. Each entity has a class (entityclass.h) whose callbacks
// the eight immediate ET_ messages run along the class chain, a script
// object (a table whose field `__entity` holds the record) and 32 state bits
// named by its class.
//
// Entities are removed lazily: killing clears the live bit and the per-frame
// upkeep ENTITY_updateList frees the record, applying pending priority
// changes in the same pass.
//
// Main thread only; every access to the script state is made under the
// script lock.
#pragma once
#include <cstdint>

#include "script/core/script.h"

struct BLOCKLIST;
struct EntityClassDef;
struct HX_MTXLINK;
struct LocationBlock;

// Record flags.
enum : uint32_t {
  ENTITY_LIVE = 0x1,
  ENTITY_DORMANT = 0x4,
  ENTITY_HIJACKED = 0x8,
  ENTITY_MORIBUND = 0x10,           // named for scripts; not set by this module
  ENTITY_PRIORITY_PENDING = 0x40,
  ENTITY_OBJECT_COLLECTED = 0x80,   // the script object was garbage-collected
  ENTITY_REMOVED_FROM_TABLE = 0x100,
  ENTITY_CREATED = 0x80000000u,
  ENTITY_NEW_FLAGS = 0x80000001u,
};

enum {
  ENTITY_NAME_CHARS = 64,         // name field, terminator included
  ENTITY_DEFAULT_PRIORITY = 1000,
  ENTITY_FIRST_SERIAL = 2678,
};

struct EntityRec {
  uint32_t flags;
  EntityRec* prev;
  EntityRec* next;
  int32_t priority;
  int32_t pendingPriority;
  uint32_t serial;
  EntityClassDef* cls;
  ScriptRef script;         // weak reference to the script object
  HX_MTXLINK* transform;    // null until ENTITY_setMatrix
  BLOCKLIST* blocks;        // the block list the record came from
  LocationBlock* location;
  char name[ENTITY_NAME_CHARS];
  uint32_t states;
  int32_t dormantCount;
  // The class data of the entity's kind follows the header in the same
  // element (ENTITY_classData).
};

struct EntityList {
  EntityRec* first;  // head of the priority chain
  BLOCKLIST* blocks;
  uint32_t recordSize;
  uint32_t initialCount;
};

// The data that follows the header of a record.
inline void* ENTITY_classData(EntityRec* e) { return e + 1; }

// The eight messages (immediate; every handler answers 0).
#define ET_NEW "ET_NEW"
#define ET_KILL "ET_KILL"
#define ET_DORMANT "ET_DORMANT"
#define ET_ACTIVATE "ET_ACTIVATE"
#define ET_SETPRIORITY "ET_SETPRIORITY"
#define ET_HIJACK "ET_HIJACK"
#define ET_RELEASE "ET_RELEASE"
#define ET_TELEPORT "ET_TELEPORT"

// Creates the class registry on first use (0 when that fails), declares the
// eight messages and adds their handlers. Answers 1.
int ENTITY_init(int32_t classCapacity);
// Removes the message handlers and the messages (the class registry stays,
// as it does for the process's lifetime; ENTITY_shutdownClasses ends it).
void ENTITY_shutdown();

// A list whose records are `recordSize` bytes (header included), with the
// class of the same name found or created for it. Null when memory is short.
EntityList* ENTITY_newList(uint32_t initialCount, uint32_t growCount, uint32_t recordSize, const char* name,
                           int32_t physicalIndex);
// Two upkeep passes, then frees the records' block list and the list.
void ENTITY_destroyList(EntityList* list);
// A new record of the class, in its root class's list; null when the class
// has no list or the list cannot grow.
EntityRec* ENTITY_create(EntityClassDef* cls);
// Called by a class's init callback when the entity cannot be made (what it
// needs could not be loaded): the entity is dead from its start, ET_NEW
// leaves its script object out of the table it names (so a script, or a
// caller looking the name up, finds no entity), and the list's next upkeep
// runs its free callbacks.
void ENTITY_refuse(EntityRec* e);
// The per-frame upkeep: pending priorities applied, dead entities removed
// from their script tables, freed and released.
void ENTITY_updateList(EntityList* list);
// Called with every record just before it is given back to its block list
// (released by the upkeep, or still in its list's chain when the list is
// destroyed), so that whoever keeps records by pointer lets go of it. One
// hook; null removes it.
void ENTITY_setReleaseHook(void (*hook)(EntityRec* e));

// Stored as pending (applied at the next upkeep) when it differs from the
// current priority; a request equal to the current one is ignored.
void ENTITY_setPriority(EntityRec* e, int32_t priority);
// Stores the link and gives the script object a read-only `matrix` table
// over the link's world matrix.
void ENTITY_setMatrix(EntityRec* e, HX_MTXLINK* link);

int ENTITY_getState(const EntityRec* e, int32_t i);
void ENTITY_setState(EntityRec* e, int32_t i, int value);
// The bit of the first state name of the class equal to `name` in any case;
// 0 when none is.
int ENTITY_getStateByName(const EntityRec* e, const char* name);
// Sets or clears every state of that name; answers the class's state count.
int32_t ENTITY_setStateByName(EntityRec* e, const char* name, int value);
int32_t ENTITY_stateIndex(const EntityClassDef* cls, const char* name);

// Searches from the head, or from the entity after `after`.
EntityRec* ENTITY_findByName(EntityList* list, EntityRec* after, const char* className);
EntityRec* ENTITY_findByType(EntityList* list, EntityRec* after, int32_t typeCode);
// The entity of a referenced script value, null when the reference is dead
// or the value is no entity.
EntityRec* ENTITY_fromRef(ScriptRef ref);
// The entity held by Global[name], else by Global.beGameInfo.currObjList[name].
EntityRec* ENTITY_findGlobal(const char* name);
// The script object's field `name`, null when the object is gone.
const char* ENTITY_getName(EntityRec* e);

// The location layer shows a location's chain in a global list through this.
void ENTITY_setListHead(EntityList* list, EntityRec* head);
// When the entity is in `from`'s chain: unlinked from it (only with
// `unlink`), inserted into the chain at `toHead` in priority order; 1 then.
int ENTITY_moveToList(EntityRec* e, EntityList* from, EntityRec** toHead, int unlink);
void entity_listSendDormant(EntityRec* head);
void entity_listSendActivate(EntityRec* head);

// Chain insertion in priority order (after equal priorities).
void entity_listInsert(EntityRec** head, EntityRec* e);
// A number that changes with every edit of any list's chain made here (an
// entity inserted, unlinked or moved, a head set, a list destroyed): whoever
// keeps a chain's order by pointer knows it still holds while the number
// stays. Chains are edited only through this module.
extern uint32_t g_entityChainStamp;
inline uint32_t ENTITY_chainStamp() { return g_entityChainStamp; }

// 1 when the pointer is a record in use in one of the lists alive.
int entity_isRecord(const void* p);
// 1 when the pointer is a record in use that still holds the entity of that
// serial: a record released since, or taken by another entity, answers 0.
// Reads the record only once it is known to be in use.
int ENTITY_isSameEntity(const EntityRec* e, uint32_t serial);

// Fills the entity slots of the scripted events' hook record.
void ENTITY_installSeHooks();

// The next serial number (tests).
uint32_t entity_nextSerial();
// Clears the module's state between tests.
void entity_clear();
