// Scripted events: compiled ".se" files held in the event table under their
// names, loaded with the events they start by name, started as processes with
// parameters, and freed when nobody references them, no process runs them and
// they are not resident.
//
// An event's name is its path with path variables and the device prefix
// resolved, its extension cut off, lower-cased and ".se" appended.
#pragma once
#include <cstdint>

#include "script/se/command.h"
#include "script/se/compiler.h"

struct LocationBlock;

// Event flags.
enum : uint32_t {
  SE_EVENT_IN_USE = 1,
  SE_EVENT_RESIDENT = 4,  // never freed
  SE_EVENT_SCRIPT = 8,    // loaded by the script library's runEvent
};

enum { SE_EVENT_NAME_MAX = 259 };

// The bit of an instruction's once-byte that its command's own fault takes
// (SE_reportAtCommand); bits 0 to 6 are its arguments'.
enum { SE_ONCE_COMMAND_BIT = 7 };

// A name said for one argument of one instruction: its line slot, the
// argument, and a 64-bit hash of the name.
struct SeNamedName {
  uint64_t hash;
  int32_t slot;
  int32_t which;
};

// A dependency whose reference an event holds: the event's handle and name.
struct SeEventDep {
  int32_t handle;
  int32_t name;
};

// A record of the event table; its handle is the record's byte offset.
struct SeEvent {
  uint32_t flags;
  int32_t running;   // processes running the event
  int32_t freeLink;  // next free record while free, -1 ends the list
  int32_t name;      // dictionary offset
  int32_t codeSize;  // bytes
  uint32_t* code;    // null when the size is 0
  // The line of each instruction, at its code offset / 8 (codeSize / 8
  // entries), then the file as it was named when loaded, for messages; one
  // block from the general heap (never from the system's pool), null when
  // the heap had no room for it (an event without code has the file alone).
  uint16_t* lines;
  const char* file;
  // One byte per line slot, in the same block: bit n set once argument n of
  // the instruction there was named as finding nothing, bit
  // SE_ONCE_COMMAND_BIT once its command named a fault (SE_reportOnceAt);
  // null with `lines`.
  uint8_t* named;
  // The names said through a parameter or a global, which may differ from
  // one run of the line to the next (SE_reportOnceForName): namedNameCount
  // of namedNameRoom records from the general heap, null for none.
  struct SeNamedName* namedNames;
  int32_t namedNameCount;
  int32_t namedNameRoom;
  SeEventDecl decl;  // parameters and labels
  LocationBlock* location;  // current when the event was loaded
  int32_t refCount;
  // The events this one starts by name and took a reference of when it
  // loaded (a block of depCount, null for none); exactly these are released
  // with it.
  int32_t depCount;
  SeEventDep* deps;
};

// Starts the table with `initialCount` records growing by `growth` and the name
// hash for `hashEntries` names (zero takes 64, 64 and 128). Needs the
// dictionary.
void SE_eventInit(int32_t initialCount, int32_t growth, int32_t hashEntries);
// Frees every event; processes must be gone.
void SE_eventShutdown();

// Forms the event name of a path into `out` (SE_EVENT_NAME_MAX + 1 bytes);
// 0 when the path cannot be expanded or the name would be too long.
int SE_eventName(const char* path, char* out);

// Loads the event (or takes one more reference of the loaded one) and the
// events it starts by name; its handle, or -1 when the file is missing or
// empty, its code passes the compiler's limit, or its text, its code or the
// references it takes do not fit the system's pool (each named on the debug
// output; what it took is let go).
int32_t SE_loadEvent(const char* path);
// As SE_loadEvent; the event and every event loaded by the same call become
// resident.
int32_t SE_loadResidentEvent(const char* path);
// The handle of the loaded event, or -1.
int32_t SE_findEvent(const char* path);
// Releases one reference: 1 when the event was freed, 0 when it is not
// loaded or stays loaded.
int32_t SE_unloadEvent(const char* path);
// Releases one reference by handle: 1 when the event was freed. A running or
// resident event keeps its last reference and stays loaded.
int32_t SE_releaseEvent(int32_t handle);

// Starts the named loaded event with the parameters (values with their actual
// letters, F as doubles); the process handle, or -1 when the path is null or
// names no loaded event, when a running process starts an event that
// starts itself without end (SE_mayStartFromChain), or when the
// scripted-event pool has no room for the process or its parameters. That
// last is named: at the running command's line (once for each line and
// event), or, for a start by the game, once for each event.
int32_t SE_runEvent(const char* path, const SeArg* params, int32_t count);

// What se_startEvent answers when the pool has no room for the process.
enum { SE_START_NO_ROOM = -2 };

// Starts the loaded event of that handle as SE_runEvent does, naming
// nothing: -1 for any other handle or a start refused, SE_START_NO_ROOM
// when the pool has no room.
int32_t se_startEvent(int32_t handle, const SeArg* params, int32_t count);

// Calls back (name, user) for every loaded event in table order until the
// callback answers 1; the table is read again after each call, so the
// callback may load and unload events.
void SE_forEachEvent(int (*callback)(const char* name, void* user), void* user);

// The record of a loaded event, null for any other handle. The table moves
// when it grows: do not keep the pointer across loads.
SeEvent* SE_getEvent(int32_t handle);
// The loaded event's name text, null for any other handle.
const char* SE_getEventName(int32_t handle);
// The loaded event's file as a player would type it from the program's
// folder (its name when it has no file), for messages; "" for any other
// handle. `out` holds FILE_PATH_SIZE bytes.
void SE_eventUserPath(int32_t handle, char* out);
// Names the event's file and the line of the instruction at code offset
// `position` on the debug output: `SE ERROR: <file>:<line>: <message>`.
void SE_reportAtInstruction(const SeEvent* event, int32_t position, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// As SE_reportAtInstruction, once for each instruction and `which` (0 to 7):
// a process that runs the line again, or another process of the event, says
// nothing more. Without the event's line table it says it every time.
void SE_reportOnceAt(SeEvent* event, int32_t position, int32_t which, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// As SE_reportOnceAt, once for each instruction, `which` and `name` (a name
// held by a parameter or a global, which may be another one each time the
// line runs): each name is said once. Without the event's line table, or
// without memory to remember the name, it says it every time.
void SE_reportOnceForName(SeEvent* event, int32_t position, int32_t which, const char* name, const char* format,
                          ...) __attribute__((format(printf, 5, 6)));
// The running command's event file and the line of its instruction, for a
// value a command keeps (a global, to name its place later): 1 with both,
// 0 when no process runs the command or its event has no line table.
int SE_getCommandPlace(const char** file, int32_t* line);
// For command functions while they run: names the running command's event
// file and line the same way, once for each instruction (`SE ERROR:
// <message>`, every time, when the command was not called by a process,
// which has no line).
void SE_reportAtCommand(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As SE_reportAtCommand, once for each instruction and `name` (a path or a
// name the command was given, which may differ each time the line runs).
void SE_reportAtCommandForName(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
