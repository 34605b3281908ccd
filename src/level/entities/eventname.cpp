/*
 * Keeps an owned copy of an event name in a slot and pairs the event's loading with its unloading.
 */
#include "level/entities/eventname.h"

#include <cstring>

#include "script/se/event.h"
#include "shell/core/memory.h"

void LEVEL_dropEventName(char** slot) {
  if (!*slot) return;
  SE_unloadEvent(*slot);
  MEM_free(*slot);
  *slot = nullptr;
}

char* LEVEL_copyName(const char* name) {
  if (!name || !name[0]) return nullptr;
  const size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(n), 0));
  if (copy) std::memcpy(copy, name, n);
  return copy;
}

void LEVEL_setEventName(char** slot, const char* name) {
  // The old copy is freed first, so name must not point into it.
  LEVEL_dropEventName(slot);
  *slot = LEVEL_copyName(name);
  if (*slot) SE_loadEvent(*slot);
}
