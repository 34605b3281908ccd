/*
 * Keeps named lists of integer constants in one growable table, each record owning a separately
 * allocated entry array. Names are folded to lower case and turned into dictionary offsets, so
 * comparing two names is an integer comparison. Creation and adding store new names in the
 * dictionary, while lookups only search it. The dictionary must therefore be running before
 * enumerations are created or searched.
 */
#include "script/se/enumeration.h"

#include <cstring>

#include "script/se/dictionary.h"
#include "script/se/pool.h"

namespace {

const int32_t kDefaultCount = 8;
const int32_t kDefaultGrowth = 8;
const int32_t kMinCapacity = 4;
const int32_t kMaxCapacity = 512;
const int32_t kEntryGrowth = 8;

struct EnumState {
  uint32_t status;
  SeTable table;  // SeEnum records
} g_enum;

SeEnum* recordOf(int32_t handle) { return static_cast<SeEnum*>(se_tableRecord(&g_enum.table, handle)); }

SeEnum* records() { return reinterpret_cast<SeEnum*>(g_enum.table.records); }

// Index of the first enumeration whose name is the dictionary offset, or -1.
int32_t findByName(int32_t name) {
  // SE_dictFind gives -1 for a text that was never stored, so such a name ends here without a
  // scan.
  if (name < 0) return -1;
  for (int32_t i = 0; i < g_enum.table.count; ++i)
    if (records()[i].name == name) return i;
  return -1;
}

}  // namespace

void SE_enumInit(int32_t initialCount, int32_t growth) {
  if (g_enum.status) SE_enumShutdown();
  std::memset(&g_enum, 0, sizeof g_enum);
  se_tableInit(&g_enum.table, sizeof(SeEnum), initialCount > 0 ? initialCount : kDefaultCount,
               growth > 0 ? growth : kDefaultGrowth);
  g_enum.status = 1;
}

void SE_enumShutdown() {
  // The entry arrays are reachable only through the records, so they go before the table.
  for (int32_t i = 0; i < g_enum.table.count; ++i) se_free(records()[i].entries);
  se_tableFree(&g_enum.table);
  std::memset(&g_enum, 0, sizeof g_enum);
}

int32_t SE_createEnum(const char* name, int32_t capacity) {
  if (!name) return -1;
  int32_t offset = SE_dictAdd(name, SE_DICT_LOWER);
  int32_t index = findByName(offset);
  // A handle is a byte offset: the third record (index 2) has handle 2 * sizeof(SeEnum). The
  // requested capacity is ignored for an existing enumeration.
  if (index >= 0) return index * static_cast<int32_t>(sizeof(SeEnum));

  if (capacity < kMinCapacity) capacity = kMinCapacity;
  if (capacity > kMaxCapacity) capacity = kMaxCapacity;
  int32_t handle = se_tableAppend(&g_enum.table);
  SeEnum* e = recordOf(handle);
  e->name = offset;
  e->capacity = capacity;
  e->entries = static_cast<SeEnumEntry*>(se_alloc(capacity * static_cast<uint32_t>(sizeof(SeEnumEntry))));
  return handle;
}

void SE_addEnumEntry(int32_t handle, const char* name, int32_t value) {
  SeEnum* e = recordOf(handle);
  if (!e || !name) return;
  int32_t offset = SE_dictAdd(name, SE_DICT_LOWER);
  for (int32_t i = 0; i < e->count; ++i)
    if (e->entries[i].name == offset) return;
  // The 512 limit applies only at creation. An enumeration created with capacity 1 gets 4 slots,
  // and its fifth distinct entry moves it to 12.
  if (e->count == e->capacity) {
    int32_t capacity = e->capacity + kEntryGrowth;
    SeEnumEntry* entries =
        static_cast<SeEnumEntry*>(se_alloc(capacity * static_cast<uint32_t>(sizeof(SeEnumEntry))));
    std::memcpy(entries, e->entries, e->count * sizeof(SeEnumEntry));
    se_free(e->entries);
    e->entries = entries;
    e->capacity = capacity;
  }
  e->entries[e->count].name = offset;
  e->entries[e->count].value = value;
  e->count++;
}

int SE_hasEnum(const char* enumName) { return findByName(SE_dictFind(enumName, SE_DICT_LOWER)) >= 0; }

int SE_findEnumEntry(const char* enumName, const char* entryName, int32_t* value) {
  int32_t index = findByName(SE_dictFind(enumName, SE_DICT_LOWER));
  if (index < 0) return 0;
  // An entry name absent from the dictionary cannot be in any enumeration; *value stays untouched
  // on every failure.
  int32_t entry = SE_dictFind(entryName, SE_DICT_LOWER);
  if (entry < 0) return 0;
  const SeEnum* e = &records()[index];
  for (int32_t i = 0; i < e->count; ++i) {
    if (e->entries[i].name == entry) {
      *value = e->entries[i].value;
      return 1;
    }
  }
  return 0;
}

const SeEnum* SE_getEnum(int32_t handle) { return recordOf(handle); }
