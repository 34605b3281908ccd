// Entity classes: a named record of callbacks with a parent. The registry
// maps class names (case-sensitive) to EntityClassDef records; each class has
// a twin class table on the script side (Global[name], made by the game
// scripts' `class` constructor). Script code creates entities by constructing
// objects of these tables: the root class's method `init` creates the record
// and binds it to the object through the field `__entity`.
//
// The script library ET (class registration, entity lookup, states, the
// flags table), the do-nothing library EditEnt, the entity tag with its
// garbage-collection method and the user type letter E ("entity") live here.
#pragma once
#include <cstdint>

#include "script/core/script.h"

struct EntityList;
struct EntityRec;
struct LocationBlock;

typedef void (*EntityCallback)(EntityRec* e);
typedef void (*EntityTeleportCallback)(EntityRec* e, LocationBlock* to);

enum {
  ENTITY_MAX_STATES = 32,
  ENTITY_FIRST_CLASS_ID = 7266,
  ENTITY_CLASS_HASH_SIZE = 128,
};

struct EntityClassDef {
  uint32_t flags;  // bit 31 at creation
  uint32_t id;
  const char* name;  // the caller's text, kept
  int32_t typeCode;
  ScriptRef scriptClass;
  int32_t physicalIndex;
  EntityClassDef* base;
  EntityList* list;  // only for the class created with a list
  EntityCallback init;
  EntityCallback free;
  EntityCallback dormant;
  EntityCallback activate;
  EntityCallback hijack;
  EntityCallback release;
  EntityTeleportCallback teleport;
  uintptr_t userData;  // the game's own word
  int32_t stateCount;
  const char* stateNames[ENTITY_MAX_STATES];
};

// Creates the registry: the block list "ENTITY_CLASS_LIST" of `capacity`
// classes per block and the name table. 0 when either fails.
int ENTITY_createClassList(int32_t capacity);
// Ends the registry (the program's shut-down; tests).
void ENTITY_shutdownClasses();
// Releases every class's script class before the script state closes (the
// classes stay; a list made for a class later makes its script class again).
void ENTITY_releaseClassScripts();
// A new class. With a base name, the base must be registered (else none, with
// a debug line); the class copies its type code, list index and state names.
// None without a registry.
EntityClassDef* ENTITY_newClass(const char* name, const char* baseName, int32_t physicalIndex);
// ENTITY_newClass (name, base, -1) with its script class table made.
EntityClassDef* ENTITY_registerClass(const char* name, const char* baseName);
EntityClassDef* ENTITY_findClass(const char* name);
// Appends a state name (kept by pointer); more than 32 are ignored.
void ENTITY_addState(EntityClassDef* cls, const char* stateName);
// The root of the class's base chain.
EntityClassDef* ENTITY_rootClass(EntityClassDef* cls);

// Makes the class table Global[name] through `class{...}` and answers a
// reference to it (weak); on the first call also registers ET, the entity
// tag and the user type E. Takes the script lock.
ScriptRef entity_makeScriptClass(EntityClassDef* cls);
// Sets native functions as fields of the class's script table (its methods),
// in their order; nothing when the class has no table. Takes the script lock.
void ENTITY_addMethods(EntityClassDef* cls, const ScriptLibEntry* methods, int count);
// Registers EditEnt: 29 functions that do nothing.
void ENTITY_registerEditLib();

// The entity tag (0 before the first class table was made).
int entity_tag();
// Pushes the entity's script object (nil for none or a dead reference).
void entity_pushObject(lua_State* L, EntityRec* e);
// The entity of the value at the index: a table whose `__entity` is entity
// user data, or entity user data; null otherwise. Lock held.
EntityRec* entity_fromValue(lua_State* L, int index);

// Runs the callbacks of one kind along the class chain, own class first.
void entity_runChain(EntityRec* e, EntityCallback EntityClassDef::* slot);

// 1 once the registry exists.
int entityclass_exists();
// A copy of the text that lives as long as the registry.
const char* entity_keepText(const char* text);
// Classes stop pointing at a list that is destroyed.
void entityclass_forgetList(EntityList* list);
// Forgets the registry's state between tests without freeing it (its memory
// went with the test's pools).
void entityclass_clear();
// Forgets the script side (tag, libraries, user type) when the script state
// closes.
void entityscript_clear();
