#include "script/se/dictionary.h"

#include <cstring>

#include "script/se/pool.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"

namespace {

const uint32_t kDefaultInitialBytes = 4096;
const uint32_t kDefaultGrowBytes = 4096;
const int32_t kDefaultHashEntries = 1600;
// Each chunk spans a whole number of slots of this many bytes, so an offset
// maps to its text through the slot table with one division.
const uint32_t kMinSlotBytes = 256;

struct DictSlot {
  char* base;       // the slot's first byte
  uint32_t starts;  // 1 when the slot begins an allocated chunk
};

struct DictState {
  uint32_t status;
  uint32_t slotBytes;
  DictSlot* slots;
  uint32_t slotCount;
  uint32_t slotCapacity;
  uint32_t used;  // next free offset
  HashTable* hash;
} g_dict;

// Copies `text` folded by the mode into `out` (SE_NAME_MAX + 1 bytes) and
// returns it; mode 0 returns the text itself.
const char* foldText(const char* text, int mode, char* out) {
  if (mode == SE_DICT_AS_GIVEN) return text;
  if (mode != SE_DICT_LOWER && mode != SE_DICT_UPPER) DEBUG_ABORT("Unknown add token mode\n");
  int i = 0;
  for (; i < SE_NAME_MAX && text[i]; ++i) {
    char c = text[i];
    if (mode == SE_DICT_LOWER && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (mode == SE_DICT_UPPER && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out[i] = c;
  }
  out[i] = 0;
  return out;
}

// Adds a chunk of `count` slots after the last one.
void addChunk(uint32_t count) {
  if (g_dict.slotCount + count > g_dict.slotCapacity) {
    uint32_t capacity = g_dict.slotCapacity ? g_dict.slotCapacity * 2 : 16;
    while (capacity < g_dict.slotCount + count) capacity *= 2;
    DictSlot* slots = static_cast<DictSlot*>(se_alloc(capacity * sizeof(DictSlot)));
    if (g_dict.slots) {
      std::memcpy(slots, g_dict.slots, g_dict.slotCount * sizeof(DictSlot));
      se_free(g_dict.slots);
    }
    g_dict.slots = slots;
    g_dict.slotCapacity = capacity;
  }
  if (static_cast<uint64_t>(g_dict.slotCount + count) * g_dict.slotBytes > 0x7fffffffu)
    DEBUG_ABORT("SE ERROR: Dictionary is full\n");
  char* base = static_cast<char*>(se_alloc(count * g_dict.slotBytes));
  for (uint32_t i = 0; i < count; ++i) {
    g_dict.slots[g_dict.slotCount + i].base = base + i * g_dict.slotBytes;
    g_dict.slots[g_dict.slotCount + i].starts = i == 0;
  }
  g_dict.used = g_dict.slotCount * g_dict.slotBytes;
  g_dict.slotCount += count;
}

}  // namespace

void SE_dictInit(uint32_t initialBytes, uint32_t growBytes, int32_t hashEntries) {
  if (g_dict.status) SE_dictShutdown();
  std::memset(&g_dict, 0, sizeof g_dict);
  if (!initialBytes) initialBytes = kDefaultInitialBytes;
  if (!growBytes) growBytes = kDefaultGrowBytes;
  if (hashEntries <= 0) hashEntries = kDefaultHashEntries;
  g_dict.slotBytes = growBytes < kMinSlotBytes ? kMinSlotBytes : growBytes;
  g_dict.hash = se_hashCreate(hashEntries);
  addChunk((initialBytes + g_dict.slotBytes - 1) / g_dict.slotBytes);
  g_dict.used = 0;
  g_dict.status = 1;
}

void SE_dictShutdown() {
  for (uint32_t i = 0; i < g_dict.slotCount; ++i)
    if (g_dict.slots[i].starts) se_free(g_dict.slots[i].base);
  se_free(g_dict.slots);
  if (g_dict.hash) HASH_destroy(g_dict.hash);
  std::memset(&g_dict, 0, sizeof g_dict);
}

int32_t SE_dictAdd(const char* text, int mode) {
  char folded[SE_NAME_MAX + 1];
  const char* key = foldText(text, mode, folded);
  int32_t found = se_hashFind(g_dict.hash, key);
  if (found >= 0) return found;

  uint32_t length = static_cast<uint32_t>(std::strlen(key)) + 1;
  uint32_t end = g_dict.slotCount * g_dict.slotBytes;
  // A text never spans two chunks: the rest of the last chunk is left unused
  // when the text does not fit in it.
  if (length > end - g_dict.used) addChunk((length + g_dict.slotBytes - 1) / g_dict.slotBytes);
  int32_t offset = static_cast<int32_t>(g_dict.used);
  char* stored = g_dict.slots[g_dict.used / g_dict.slotBytes].base + g_dict.used % g_dict.slotBytes;
  std::memcpy(stored, key, length);
  g_dict.used += length;
  se_hashAdd(&g_dict.hash, stored, offset, "Dictionary item");
  return offset;
}

int32_t SE_dictAddText(const char* text) { return text ? SE_dictAdd(text, SE_DICT_AS_GIVEN) : -1; }

int32_t SE_dictFind(const char* text, int mode) {
  char folded[SE_NAME_MAX + 1];
  return se_hashFind(g_dict.hash, foldText(text, mode, folded));
}

const char* SE_dictText(int32_t offset) {
  if (offset < 0 || static_cast<uint32_t>(offset) >= g_dict.used) return nullptr;
  uint32_t off = static_cast<uint32_t>(offset);
  return g_dict.slots[off / g_dict.slotBytes].base + off % g_dict.slotBytes;
}

uint32_t SE_dictUsed() { return g_dict.used; }
