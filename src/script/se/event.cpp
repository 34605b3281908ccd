#include "script/se/event.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/se/command.h"
#include "script/se/dictionary.h"
#include "script/se/hooks.h"
#include "script/se/params.h"
#include "script/se/pool.h"
#include "script/se/process.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"
#include "shell/core/hash.h"

namespace {

const int32_t kDefaultCount = 64;
const int32_t kDefaultGrowth = 64;
const int32_t kDefaultHashEntries = 128;

// Set on a record while its dependencies are released, so that a cycle of
// events starting each other comes back to it without releasing it twice.
const uint32_t kReleasing = 0x80000000u;

struct EventState {
  uint32_t status;
  int32_t residentDepth;  // above 0 while SE_loadResidentEvent runs
  SeTable table;          // SeEvent records
  int32_t freeHead;       // first free record, -1 for none
  HashTable* hash;        // event name (dictionary text) -> handle
  uint32_t work[SE_CODE_BYTES / 4];  // code of the event being compiled
} g_event;

SeEvent* recordOf(int32_t handle) {
  SeEvent* event = static_cast<SeEvent*>(se_tableRecord(&g_event.table, handle));
  return event && (event->flags & SE_EVENT_IN_USE) ? event : nullptr;
}

int32_t findByName(const char* name) { return g_event.status ? se_hashFind(g_event.hash, name) : -1; }

// A record for a new event: the first free one, else a new one at the end.
int32_t takeRecord() {
  if (g_event.freeHead >= 0) {
    int32_t handle = g_event.freeHead;
    SeEvent* event = static_cast<SeEvent*>(se_tableRecord(&g_event.table, handle));
    g_event.freeHead = event->freeLink;
    std::memset(event, 0, sizeof *event);
    return handle;
  }
  return se_tableAppend(&g_event.table);
}

// The file of an event: the path expanded, its extension, whatever it is,
// replaced by ".se", in the letter case the path was given in (the file layer
// finds it in any case; messages name it as written). 0 when it is too long.
int eventFile(const char* path, char* out) {
  char expanded[FILE_PATH_SIZE];
  if (!path || !FILE_expandPath(path, expanded)) return 0;
  size_t length = std::strlen(expanded);
  // The extension of the last path component, whatever it is, is cut off.
  for (size_t i = length; i > 0; --i) {
    char c = expanded[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      length = i - 1;
      break;
    }
  }
  if (length + 3 > SE_EVENT_NAME_MAX) return 0;
  std::memcpy(out, expanded, length);
  std::memcpy(out + length, ".se", 4);
  return 1;
}

// An event's name: its file in small letters.
void lowerCase(char* text) {
  for (char* c = text; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

int32_t load(const char* path) {
  char file[SE_EVENT_NAME_MAX + 1];
  if (!g_event.status || !eventFile(path, file)) return -1;
  char name[SE_EVENT_NAME_MAX + 1];
  std::memcpy(name, file, std::strlen(file) + 1);
  lowerCase(name);
  int32_t existing = findByName(name);
  if (existing >= 0) {
    recordOf(existing)->refCount++;
    return existing;
  }

  SE_clearDependencies();
  SeEventDecl decl;
  int32_t size = SE_compileFile(file, &decl, g_event.work);
  if (size < 0) return -1;
  // The list is the compiler's, which the loads of the dependencies compile
  // into again: a copy of it, with room for the references taken, from the
  // general heap for the time of this load (a block per event being loaded,
  // however long the chain of events that load events is).
  const int32_t depTexts = SE_getDependencyCount();
  SeEventDep* taken = nullptr;
  int32_t* deps = nullptr;
  if (depTexts > 0) {
    const size_t bytes = static_cast<size_t>(depTexts) * (sizeof(SeEventDep) + sizeof(int32_t));
    taken = static_cast<SeEventDep*>(std::malloc(bytes));
    if (!taken) {
      SE_clearDependencies();
      FILE_reportNotLoaded("scripted event", file, "there is no memory for the list of the %d events it starts",
                           static_cast<int>(depTexts));
      return -1;
    }
    deps = reinterpret_cast<int32_t*>(taken + depTexts);
    std::memcpy(deps, SE_getDependencies(), static_cast<size_t>(depTexts) * sizeof(int32_t));
  }
  SE_clearDependencies();
  // The code, from the system's pool: an event the pool has no room for is
  // passed over as one whose text does not fit is, never ending the game.
  uint32_t* code = size > 0 ? static_cast<uint32_t*>(se_tryAlloc(static_cast<uint32_t>(size))) : nullptr;
  if (size > 0 && !code) {
    std::free(taken);
    FILE_reportNotLoaded("scripted event", file, "its %d bytes of code do not fit in %s", static_cast<int>(size),
                         SE_POOL_NAME);
    return -1;
  }

  int32_t handle = takeRecord();
  SeEvent* event = static_cast<SeEvent*>(se_tableRecord(&g_event.table, handle));
  event->flags = SE_EVENT_IN_USE | (g_event.residentDepth > 0 ? static_cast<uint32_t>(SE_EVENT_RESIDENT) : 0u);
  event->freeLink = -1;
  event->name = SE_dictAdd(name, SE_DICT_AS_GIVEN);
  event->decl = decl;
  event->codeSize = size;
  if (size > 0) {
    event->code = code;
    std::memcpy(event->code, g_event.work, static_cast<size_t>(size));
  }
  // Only for messages, so it comes from the general heap: taken from the
  // pool it would take room that the code of the dependencies loaded next
  // may need, and a load that fits the pool with its code alone would end
  // the game. Without memory for it the event still loads, and its messages
  // name line 0. An event without code keeps its file alone, so that it is
  // named as the file is written, not by its event name in small letters.
  const size_t slots = static_cast<size_t>(size / 8);
  const size_t lineBytes = slots * sizeof(uint16_t);
  const size_t fileBytes = std::strlen(file) + 1;
  event->lines = static_cast<uint16_t*>(std::malloc(lineBytes + slots + fileBytes));
  if (event->lines) {
    if (lineBytes) std::memcpy(event->lines, SE_getLines(), lineBytes);
    event->named = reinterpret_cast<uint8_t*>(event->lines) + lineBytes;
    std::memset(event->named, 0, slots);
    char* path = reinterpret_cast<char*>(event->named) + slots;
    std::memcpy(path, file, fileBytes);
    event->file = path;
  }
  event->location = SE_getHooks()->currentLocation();
  event->refCount = 1;
  se_hashAdd(&g_event.hash, SE_dictText(event->name), handle, "Scripted Event");

  // The events it starts by name, in the order of their first lines, one
  // reference of each distinct event (two texts may name one event); only
  // the references actually taken are recorded, and exactly those are
  // released with the event.
  int32_t count = 0;
  for (int32_t i = 0; i < depTexts; ++i) {
    const int32_t dep = load(SE_dictText(deps[i]));
    if (dep < 0) continue;
    bool again = false;
    for (int32_t j = 0; j < count && !again; ++j) again = taken[j].handle == dep;
    if (again) {
      SE_releaseEvent(dep);  // the one taken before stays
      continue;
    }
    taken[count].handle = dep;
    taken[count].name = recordOf(dep)->name;
    count++;
  }
  if (count > 0) {
    SeEventDep* block = static_cast<SeEventDep*>(se_tryAlloc(static_cast<uint32_t>(count * sizeof(SeEventDep))));
    if (!block) {
      // Without the block the references could never be let go: the event
      // is passed over, and the references it took are released with it.
      FILE_reportNotLoaded("scripted event", file, "the references of the %d events it starts do not fit in %s",
                           static_cast<int>(count), SE_POOL_NAME);
      for (int32_t i = 0; i < count; ++i) {
        const SeEvent* dep = recordOf(taken[i].handle);
        if (dep && dep->name == taken[i].name) SE_releaseEvent(taken[i].handle);
      }
      std::free(taken);
      if (SeEvent* self = recordOf(handle)) self->flags &= ~static_cast<uint32_t>(SE_EVENT_RESIDENT);
      SE_releaseEvent(handle);
      return -1;
    }
    std::memcpy(block, taken, count * sizeof(SeEventDep));
    event = recordOf(handle);
    event->deps = block;
    event->depCount = count;
  }
  std::free(taken);
  return handle;
}

}  // namespace

void SE_eventInit(int32_t initialCount, int32_t growth, int32_t hashEntries) {
  if (g_event.status) SE_eventShutdown();
  std::memset(&g_event, 0, sizeof g_event);
  se_tableInit(&g_event.table, sizeof(SeEvent), initialCount > 0 ? initialCount : kDefaultCount,
               growth > 0 ? growth : kDefaultGrowth);
  g_event.hash = se_hashCreate(hashEntries > 0 ? hashEntries : kDefaultHashEntries);
  g_event.freeHead = -1;
  g_event.status = 1;
}

void SE_eventShutdown() {
  for (int32_t i = 0; i < g_event.table.count; ++i) {
    SeEvent* event = reinterpret_cast<SeEvent*>(g_event.table.records) + i;
    if (event->flags & SE_EVENT_IN_USE) {
      se_free(event->code);
      std::free(event->lines);
      std::free(event->namedNames);
      se_free(event->deps);
    }
  }
  se_tableFree(&g_event.table);
  if (g_event.hash) HASH_destroy(g_event.hash);
  std::memset(&g_event, 0, sizeof g_event);
}

int SE_eventName(const char* path, char* out) {
  if (!eventFile(path, out)) return 0;
  lowerCase(out);
  return 1;
}

int32_t SE_loadEvent(const char* path) { return load(path); }

int32_t SE_loadResidentEvent(const char* path) {
  g_event.residentDepth++;
  int32_t handle = load(path);
  g_event.residentDepth--;
  return handle;
}

int32_t SE_findEvent(const char* path) {
  char name[SE_EVENT_NAME_MAX + 1];
  return SE_eventName(path, name) ? findByName(name) : -1;
}

int32_t SE_releaseEvent(int32_t handle) {
  SeEvent* event = recordOf(handle);
  if (!event || (event->flags & kReleasing)) return 0;
  if (event->refCount > 1) {
    event->refCount--;
    return 0;
  }
  if (event->running > 0 || (event->flags & SE_EVENT_RESIDENT)) {
    event->refCount = 1;
    return 0;
  }

  event->refCount = 0;
  event->flags |= kReleasing;
  // Releasing frees no record of the table and moves nothing, so the block
  // stays in place while its entries are released.
  const SeEventDep* deps = event->deps;
  int32_t depCount = event->depCount;
  for (int32_t i = 0; i < depCount; ++i) {
    // The record must still hold the event whose reference was taken.
    const SeEvent* dep = recordOf(deps[i].handle);
    if (dep && dep->name == deps[i].name) SE_releaseEvent(deps[i].handle);
  }

  event = recordOf(handle);
  HASH_removeEntry(g_event.hash, SE_dictText(event->name));
  se_free(event->code);
  std::free(event->lines);
  std::free(event->namedNames);
  se_free(event->deps);
  std::memset(event, 0, sizeof *event);
  event->freeLink = g_event.freeHead;
  g_event.freeHead = handle;
  return 1;
}

int32_t SE_unloadEvent(const char* path) {
  int32_t handle = SE_findEvent(path);
  return handle >= 0 ? SE_releaseEvent(handle) : 0;
}

int32_t se_startEvent(int32_t handle, const SeArg* params, int32_t count) {
  const SeEvent* event = recordOf(handle);
  if (!event || !SE_mayStartFromChain(handle)) return -1;
  SeParamBlock* block = nullptr;
  if (event->decl.paramCount > 0 && !(block = SE_buildParamBlock(event, params, count))) return SE_START_NO_ROOM;
  const int32_t started = SE_startProcess(handle, block);
  return started >= 0 ? started : SE_START_NO_ROOM;
}

int32_t SE_runEvent(const char* path, const SeArg* params, int32_t count) {
  if (!path) return -1;
  const int32_t handle = SE_findEvent(path);
  const int32_t started = se_startEvent(handle, params, count);
  if (started != SE_START_NO_ROOM) return started;
  // A start that finds the pool full (events started faster than they
  // end) is refused; the game goes on, and the copies running end.
  char file[FILE_PATH_SIZE];
  SE_eventUserPath(handle, file);
  // Once for each line and event (the debug output says a line once).
  if (SE_getCurrentEventName())
    SE_reportAtCommandForName(file, "the scripted-event pool has no room to start \"%s\"; it is not started", file);
  else
    DEBUG_output("SE ERROR: the scripted-event pool has no room to start \"%s\"; it is not started", file);
  return -1;
}

void SE_forEachEvent(int (*callback)(const char* name, void* user), void* user) {
  for (int32_t i = 0; i < g_event.table.count; ++i) {
    const SeEvent* event = reinterpret_cast<const SeEvent*>(g_event.table.records) + i;
    if (!(event->flags & SE_EVENT_IN_USE)) continue;
    if (callback(SE_dictText(event->name), user) == 1) return;
  }
}

SeEvent* SE_getEvent(int32_t handle) { return recordOf(handle); }

void SE_eventUserPath(int32_t handle, char* out) {
  const SeEvent* event = recordOf(handle);
  out[0] = 0;
  if (event) FILE_userPath(event->file ? event->file : SE_dictText(event->name), out, FILE_PATH_SIZE);
}

const char* SE_getEventName(int32_t handle) {
  const SeEvent* event = recordOf(handle);
  return event ? SE_dictText(event->name) : nullptr;
}

namespace {

// Whether the event has a line slot for the instruction at `position`.
bool hasSlot(const SeEvent* event, int32_t position) {
  return event->lines && position >= 0 && position / 8 < event->codeSize / 8;
}

uint64_t nameHash(const char* name) {
  uint64_t hash = 14695981039346656037ull;
  for (const char* c = name; *c; ++c) hash = (hash ^ static_cast<uint8_t>(*c)) * 1099511628211ull;
  return hash;
}

// Remembers the name for the slot and argument: true when it was said
// before. Without memory for it the name is said again next time.
bool nameSaidBefore(SeEvent* event, int32_t slot, int32_t which, const char* name) {
  const uint64_t hash = nameHash(name);
  for (int32_t i = 0; i < event->namedNameCount; ++i) {
    const SeNamedName& n = event->namedNames[i];
    if (n.slot == slot && n.which == which && n.hash == hash) return true;
  }
  if (event->namedNameCount == event->namedNameRoom) {
    const int32_t room = event->namedNameRoom ? 2 * event->namedNameRoom : 8;
    void* grown = std::realloc(event->namedNames, static_cast<size_t>(room) * sizeof(SeNamedName));
    if (!grown) return false;
    event->namedNames = static_cast<SeNamedName*>(grown);
    event->namedNameRoom = room;
  }
  event->namedNames[event->namedNameCount++] = SeNamedName{hash, slot, which};
  return false;
}

}  // namespace

void SE_reportAtInstruction(const SeEvent* event, int32_t position, const char* format, ...) {
  char message[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  const int32_t line = hasSlot(event, position) ? event->lines[position / 8] : 0;
  FILE_reportAtLine("SE ERROR", event->file ? event->file : SE_dictText(event->name), line, "%s", message);
}

void SE_reportOnceAt(SeEvent* event, int32_t position, int32_t which, const char* format, ...) {
  if (event->named && hasSlot(event, position) && which >= 0 && which <= SE_ONCE_COMMAND_BIT) {
    uint8_t& said = event->named[position / 8];
    if (said & (1u << which)) return;
    said = static_cast<uint8_t>(said | (1u << which));
  }
  char message[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  SE_reportAtInstruction(event, position, "%s", message);
}

void SE_reportOnceForName(SeEvent* event, int32_t position, int32_t which, const char* name, const char* format,
                          ...) {
  if (event->named && hasSlot(event, position) && name && nameSaidBefore(event, position / 8, which, name)) return;
  char message[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  SE_reportAtInstruction(event, position, "%s", message);
}

int SE_getCommandPlace(const char** file, int32_t* line) {
  const SeProcess* process = SE_getCurrentEventName() ? SE_getProcess(SE_getCurrentProcess()) : nullptr;
  const SeEvent* event = process ? SE_getEvent(process->event) : nullptr;
  if (!event || !event->file || !hasSlot(event, process->position)) return 0;
  *file = event->file;
  *line = event->lines[process->position / 8];
  return 1;
}

namespace {

// The running command's line, once (for a `name`, once per name), or the
// debug output when no event runs.
__attribute__((format(printf, 2, 0))) void reportAtCommandV(const char* name, const char* format, va_list ap) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, ap);
  const SeProcess* process = SE_getCurrentEventName() ? SE_getProcess(SE_getCurrentProcess()) : nullptr;
  SeEvent* event = process ? SE_getEvent(process->event) : nullptr;
  if (!event)
    DEBUG_output("SE ERROR: %s", message);
  else if (name)
    SE_reportOnceForName(event, process->position, SE_ONCE_COMMAND_BIT, name, "%s", message);
  else
    SE_reportOnceAt(event, process->position, SE_ONCE_COMMAND_BIT, "%s", message);
}

}  // namespace

void SE_reportAtCommand(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  reportAtCommandV(nullptr, format, ap);
  va_end(ap);
}

void SE_reportAtCommandForName(const char* name, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  reportAtCommandV(name, format, ap);
  va_end(ap);
}
