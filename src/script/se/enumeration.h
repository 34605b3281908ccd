// Scripted-event enumerations: named lists of {name, integer value} entries
// whose values scripts may write as enum#entry in numeric arguments. The values
// are fixed into an event's code when it compiles, so entries added later reach
// only events compiled later.
#pragma once
#include <cstdint>

struct SeEnumEntry {
  int32_t name;  // dictionary offset, lower-cased
  int32_t value;
};

// An enumeration; its handle is the byte offset of the record in the table.
struct SeEnum {
  int32_t name;  // dictionary offset, lower-cased
  int32_t count;
  int32_t capacity;
  SeEnumEntry* entries;
};

// Starts the table with `initialCount` records growing by `growth` (zero takes
// 8 for both). Needs the dictionary.
void SE_enumInit(int32_t initialCount, int32_t growth);
void SE_enumShutdown();

// The enumeration of that name, created with the capacity clamped to 4..512
// when there is none; -1 for a null name.
int32_t SE_createEnum(const char* name, int32_t capacity);
// Adds {name, value}; a name already present keeps its old value. A full entry
// array grows by 8. Nothing for an invalid handle or a null name.
void SE_addEnumEntry(int32_t handle, const char* name, int32_t value);
// 1 when an enumeration of that name (any case) exists, else 0.
int SE_hasEnum(const char* enumName);
// Looks the entry up in the first enumeration of that name (any case): 1 and
// the value in *value when found, else 0.
int SE_findEnumEntry(const char* enumName, const char* entryName, int32_t* value);
// The record of a handle, null for an invalid one. The table moves as it grows.
const SeEnum* SE_getEnum(int32_t handle);
