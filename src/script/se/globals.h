// Scripted-event globals: named, typed values shared by every event, read and
// written by commands, by native code and by scripts. A global keeps the type
// it was added with; its name is stored lower-cased.
#pragma once
#include <cstdint>

#include "script/se/command.h"
#include "script/se/params.h"

// A record of the global table; its handle is the record's byte offset.
struct SeGlobal {
  int32_t type;   // upper-cased letter
  SeValue value;  // a float for F, a dictionary offset for S (-1 for no text), else an integer or pointer
  int32_t name;   // dictionary offset of the lower-cased name
  // Where its value was given (an event's addGlobal or setGlobal, a
  // script's SE.setGlobal), so that a value that cannot be used is named at
  // its place: the dictionary offset of the event's or script's file, -1
  // for a value native code gave, and the line.
  int32_t file;
  int32_t line;
};

// Starts the table with `initialCount` records growing by `growth` and the name
// hash for `hashEntries` names (zero takes 32, 32 and 128), and lets the
// compiler find globals. Needs the dictionary.
void SE_globalInit(int32_t initialCount, int32_t growth, int32_t hashEntries);
void SE_globalShutdown();

// Adds a global of the type letter (any case) with the value (its actual
// letter decides how it is read; null gives zero, no text for S); a name that
// exists already returns its handle and keeps its type and value.
int32_t SE_addGlobal(const char* name, int32_t type, const SeArg* value);
// The handle of the global of that name (any case), or -1.
int32_t SE_findGlobal(const char* name);
// Sets the value by the global's own type, given by native code (the global
// has no place after it); an unknown name, or a value that does not suit the
// type, changes nothing.
void SE_setGlobal(const char* name, const SeArg* value);
// Writes the value with the global's type as its letter (a text global gives
// its text, null when it has none); an unknown name writes letter 0 and null.
void SE_getGlobal(const char* name, SeArg* out);
// The event file and line where the named global was made (SeGlobal::file):
// 1 with both, 0 for no such global or one whose value native code gave.
int SE_getGlobalPlace(const char* name, const char** file, int32_t* line);
// Notes where the global's value was given: a file and its line, or none
// (a null file: native code gave it).
void se_setGlobalPlace(SeGlobal* global, const char* file, int32_t line);
// Forgets every global (their texts stay in the dictionary).
void SE_clearGlobals();

// The record of a handle, null for an invalid one. The table moves as it grows.
SeGlobal* SE_getGlobalRecord(int32_t handle);
// Stores a value in a global by its own type, as SE_setGlobal does: 1 when
// it suited the type.
int se_storeGlobal(SeGlobal* global, const SeArg* value);
// A global's value as a call argument: its letter is the global's type, a
// text global gives its text (null when it has none).
SeArg se_globalValue(const SeGlobal* global);
