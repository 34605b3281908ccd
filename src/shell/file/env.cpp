/*
 * Keeps a limited set of named text variables and replaces $(NAME) markers in paths by their
 * values. The texts sit in one block of equal slots, and a hash table maps each capitalised name
 * to its slot number, so both must change together under the lock. ENV_open makes the block, the
 * hash table and the lock; ENV_close gives them back and clears the state. A slot whose name is
 * empty is free.
 */
#include "shell/file/env.h"

#include <cstring>

#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"

static EnvTable g_env;

namespace {

const int kSlotSize = ENV_NAME_SIZE + ENV_VALUE_SIZE;

char* slotName(int index) { return g_env.strings + index * kSlotSize; }
char* slotValue(int index) { return slotName(index) + ENV_NAME_SIZE; }

// Flag 1 means ENV_init has set the limits, flag 2 that ENV_open has made the storage.
bool isOpen() { return (g_env.flags & 2) != 0; }

void lock() {
  if (g_env.lock) CRIT_enter(g_env.lock);
}
void unlock() {
  if (g_env.lock) CRIT_leave(g_env.lock);
}

// Copies a name of fewer than ENV_NAME_SIZE characters in capitals; the
// caller has checked its length.
void upperName(const char* name, char* out) {
  std::strcpy(out, name);
  STR_upper(out);
}

// The slot of a variable, -1 when there is none. Called under the lock.
int findSlot(const char* name) {
  // The length test keeps the copy within `key`; the capitals let "path" find "PATH".
  if (!name || std::strlen(name) >= ENV_NAME_SIZE || !isOpen()) return -1;
  char key[ENV_NAME_SIZE];
  upperName(name, key);
  HashEntry* entry = HASH_findEntry(g_env.hash, key);
  return entry ? static_cast<int>(entry->value) : -1;
}

// Drops the deleted slots that removals leave behind once the table advises it.
void rebuildWhenAdvised(int result) {
  if (result != HASH_REBUILD_ADVISED) return;
  // When no new table can be had, the present one stays in use.
  HashTable* rebuilt = HASH_resize(g_env.hash, g_env.maxVars);
  if (rebuilt) g_env.hash = rebuilt;
}

int setLocked(const char* name, const char* value) {
  // A replacement needs a free slot too, since the new text is written before the old slot is
  // given up; a full table refuses both.
  if (g_env.count >= g_env.maxVars) return ENVERROR_TABLE_FULL;
  if (!name || !name[0]) return ENVERROR_VAR_NAME_ZERO;
  if (std::strlen(name) >= ENV_NAME_SIZE) return ENVERROR_VAR_NAME_TOO_LONG;
  if (value && std::strlen(value) >= ENV_VALUE_SIZE) return ENVERROR_VALUE_TOO_LONG;
  if (!isOpen()) return ENVERROR_CANT_FIND_VAR;

  int slot = -1;
  for (int i = 0; i < g_env.maxVars; ++i) {
    if (!slotName(i)[0]) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return ENVERROR_TABLE_FULL;
  upperName(name, slotName(slot));
  std::strcpy(slotValue(slot), value ? value : "");

  int r = HASH_addEntry(g_env.hash, slotName(slot), static_cast<uint32_t>(slot));
  if (r == HASH_OK) {
    ++g_env.count;
    return ENV_OK;
  }
  if (r == HASH_FULL) {
    // Clearing the name gives the slot back, as the search above takes the first one with an empty
    // name.
    slotName(slot)[0] = 0;
    return ENVERROR_TABLE_FULL;
  }
  if (r != HASH_EXISTS) {
    slotName(slot)[0] = 0;
    return ENVERROR_UNKNOWN;
  }
  // Replacing: the new slot takes the place of the old one.
  HashEntry* old = HASH_findEntry(g_env.hash, slotName(slot));
  int oldSlot = old ? static_cast<int>(old->value) : -1;
  int removed = old ? HASH_removeEntry(g_env.hash, slotName(slot)) : HASH_ENTRY_NOT_FOUND;
  if (removed != HASH_OK && removed != HASH_REBUILD_ADVISED) {
    slotName(slot)[0] = 0;
    return ENVERROR_ALREADY_EXISTS;
  }
  // With the old text in slot 0 and the new one in slot 3, slot 0 becomes free here and the name
  // is added again with the value 3. The count stays as it is.
  slotName(oldSlot)[0] = 0;
  // This may swap the hash table, so it comes before the add.
  rebuildWhenAdvised(removed);
  if (HASH_addEntry(g_env.hash, slotName(slot), static_cast<uint32_t>(slot)) == HASH_OK) return ENV_OK;
  // The old value is gone and the new one could not be added.
  slotName(slot)[0] = 0;
  // The replaced variable was still counted.
  --g_env.count;
  return ENVERROR_UNKNOWN;
}

}  // namespace

void ENV_init() {
  std::memset(&g_env, 0, sizeof g_env);
  g_env.maxVars = ENV_MAX_VARS;
  g_env.nameSize = ENV_NAME_SIZE;
  g_env.valueSize = ENV_VALUE_SIZE;
  g_env.flags = 1;
}

void ENV_open() {
  if (isOpen()) return;
  // ENV_close clears this flag as well, so opening again sets the limits anew.
  if (!(g_env.flags & 1)) ENV_init();
  g_env.stringsSize = static_cast<uint32_t>(g_env.maxVars * kSlotSize);
  g_env.strings = static_cast<char*>(MEM_alloc(g_env.stringsSize, MEM_ZERO_FILL));
  if (!g_env.strings)
    DEBUG_ABORT("ENV_open(): Unable to alloc %d bytes of memory for the string table\n",
                static_cast<int>(g_env.stringsSize));
  g_env.hash = HASH_create(g_env.maxVars);
  if (!g_env.hash)
    DEBUG_ABORT("ENV_open(): Unable to alloc %d bytes of memory for the hash table\n",
                static_cast<int>(HASH_memorySize(64)));
  g_env.lock = CRIT_create();
  g_env.count = 0;
  g_env.flags |= 2;
}

void ENV_close() {
  if (g_env.strings) MEM_free(g_env.strings);
  if (g_env.hash) HASH_destroy(g_env.hash);
  if (g_env.lock) CRIT_destroy(g_env.lock);
  std::memset(&g_env, 0, sizeof g_env);
}

int ENV_set(const char* name, const char* value) {
  lock();
  int r = setLocked(name, value);
  unlock();
  return r;
}

int ENV_remove(const char* name) {
  if (name && std::strlen(name) >= ENV_NAME_SIZE) return ENVERROR_VAR_NAME_TOO_LONG;
  if (!isOpen() || !name) return ENVERROR_CANT_FIND_VAR;
  lock();
  int slot = findSlot(name);
  int r = ENVERROR_CANT_FIND_VAR;
  if (slot >= 0) {
    // The slot's own name is the key here, so the entry goes before the name is cleared.
    int removed = HASH_removeEntry(g_env.hash, slotName(slot));
    slotName(slot)[0] = 0;
    --g_env.count;
    rebuildWhenAdvised(removed);
    r = ENV_OK;
  }
  unlock();
  return r;
}

// The answer points into the slot itself: the text can change once the variable is removed or
// replaced and its slot reused, and it ends with ENV_close.
const char* ENV_get(const char* name) {
  if (!isOpen()) return nullptr;
  lock();
  int slot = findSlot(name);
  unlock();
  return slot >= 0 ? slotValue(slot) : nullptr;
}

HashEntry* ENV_next(HashEntry* iterator, const char** name, const char** value) {
  if (!isOpen()) return nullptr;
  lock();
  HashEntry* entry = HASH_nextEntry(g_env.hash, iterator);
  if (entry) {
    if (name) *name = slotName(static_cast<int>(entry->value));
    if (value) *value = slotValue(static_cast<int>(entry->value));
  }
  unlock();
  return entry;
}

// Replaces markers in one pass and answers 1 when it met any; values are not searched, so markers
// inside them need another pass. `in` and `out` must be separate, as a value longer than its
// marker would overwrite unread input, and `out` needs ENV_PATH_SIZE characters. With A set to
// "data", "$(A)/x" has its ")" at index 3, reading goes on at 4, and the result is "data/x".
int env_expandPass(const char* in, char* out, int* overflow) {
  const size_t kLimit = ENV_PATH_SIZE - 1;  // characters the output may hold
  size_t o = 0;
  size_t i = 0;
  int met = 0;
  int cut = 0;
  while (i < ENV_PATH_SIZE && in[i]) {
    if (in[i] == '$' && in[i + 1] == '(') {
      size_t j = i + 2;
      while (j < ENV_PATH_SIZE && in[j] && in[j] != ')') ++j;
      if (j >= ENV_PATH_SIZE || in[j] != ')') {
        // A marker without its ")": the rest stays as it is and the pass ends.
        for (; i < ENV_PATH_SIZE && in[i]; ++i) {
          if (o < kLimit)
            out[o++] = in[i];
          else
            cut = 1;
        }
        // An unclosed marker makes the answer 0 even when earlier ones were replaced.
        met = 0;
        break;
      }
      met = 1;
      char name[ENV_NAME_SIZE];
      char value[ENV_VALUE_SIZE];
      size_t len = j - (i + 2);
      value[0] = 0;
      // Unknown and overlong names leave `value` empty, so their marker vanishes from the output.
      if (len < ENV_NAME_SIZE) {
        std::memcpy(name, in + i + 2, len);
        name[len] = 0;
        lock();
        int slot = findSlot(name);
        if (slot >= 0) std::strcpy(value, slotValue(slot));
        unlock();
      }
      size_t vlen = std::strlen(value);
      // A value goes in whole or not at all; shorter text after it may still fit.
      if (o + vlen <= kLimit) {
        std::memcpy(out + o, value, vlen);
        o += vlen;
      } else {
        cut = 1;
      }
      i = j + 1;
      continue;
    }
    if (o < kLimit)
      out[o++] = in[i];
    else
      cut = 1;
    ++i;
  }
  if (i >= ENV_PATH_SIZE) cut = 1;  // the input itself did not fit
  out[o] = 0;
  if (overflow) *overflow = cut;
  return met;
}

int ENV_expand(const char* in, char* out) { return env_expandPass(in, out, nullptr); }
