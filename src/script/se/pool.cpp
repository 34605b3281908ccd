/*
 * Keeps the scripted-event system's memory in one named pool carved out of a single block. Plain
 * blocks, growable record tables and hash tables are all taken from it, so se_poolCreate must run
 * before the other functions allocate. Tables hand out byte offsets instead of pointers because
 * growing moves their records.
 */
#include "script/se/pool.h"

#include <cstring>

#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"

namespace {

struct PoolState {
  void* block;  // the memory the pool was made in
} g_pool;

}  // namespace

void se_poolCreate(uint32_t size) {
  // Making the pool again discards the old one, and with it every block and table still in it.
  if (g_pool.block) se_poolDestroy();
  g_pool.block = MEM_alloc(size, MEM_ZERO_FILL);
  if (!g_pool.block || !MEM_poolCreate(g_pool.block, size, static_cast<uint32_t>(SE_POOL_FLAGS) | static_cast<uint32_t>(MEM_POOL_ZEROED), SE_POOL_NAME))
    DEBUG_ABORT("SE ERROR: Could not make %s of %u bytes\n", SE_POOL_NAME, size);
}

void se_poolDestroy() {
  if (!g_pool.block) return;
  // The pool is taken down before the memory it lies in is freed.
  MEM_poolDestroy(SE_POOL_NAME);
  MEM_free(g_pool.block);
  g_pool.block = nullptr;
}

void* se_tryAlloc(uint32_t size) { return MEM_allocPool(size, MEM_ZERO_FILL, SE_POOL_NAME); }

void* se_alloc(uint32_t size) {
  void* p = se_tryAlloc(size);
  if (!p) DEBUG_ABORT("SE ERROR: Out of memory in %s (%u bytes)\n", SE_POOL_NAME, size);
  return p;
}

void se_free(void* p) {
  if (p) MEM_free(p);
}

void se_tableInit(SeTable* table, uint32_t recordSize, int32_t initial, int32_t growth) {
  table->recordSize = recordSize;
  table->count = 0;
  table->capacity = initial > 0 ? initial : 1;
  // At least 1, or a full table would "grow" to its old size and the next record would land past
  // its end.
  table->growth = growth > 0 ? growth : 1;
  table->records = static_cast<char*>(se_alloc(static_cast<uint32_t>(table->capacity) * recordSize));
}

void se_tableFree(SeTable* table) {
  se_free(table->records);
  std::memset(table, 0, sizeof *table);
}

int32_t se_tableAppend(SeTable* table) {
  const int32_t handle = se_tableTryAppend(table);
  if (handle < 0)
    DEBUG_ABORT("SE ERROR: Out of memory in %s (%u bytes)\n", SE_POOL_NAME,
                static_cast<uint32_t>(table->capacity + table->growth) * table->recordSize);
  return handle;
}

int32_t se_tableTryAppend(SeTable* table) {
  if (table->count == table->capacity) {
    int32_t capacity = table->capacity + table->growth;
    // Old and new blocks exist side by side until the copy is done, so the pool must hold both. On
    // failure nothing has changed yet and the table stays usable.
    char* records = static_cast<char*>(se_tryAlloc(static_cast<uint32_t>(capacity) * table->recordSize));
    if (!records) return -1;
    std::memcpy(records, table->records, static_cast<size_t>(table->count) * table->recordSize);
    se_free(table->records);
    table->records = records;
    table->capacity = capacity;
  }
  // With 24-byte records and 8 in use, the new handle is 192 and the count becomes 9.
  int32_t handle = table->count++ * static_cast<int32_t>(table->recordSize);
  std::memset(table->records + handle, 0, table->recordSize);
  return handle;
}

void* se_tableRecord(const SeTable* table, int32_t handle) {
  int32_t size = static_cast<int32_t>(table->recordSize);
  // The null test comes first for a reason: a freed table has a record size of 0, which the
  // remainder must not divide by. With 24-byte records, handle 48 is record 2, while 50 is
  // refused.
  if (!table->records || handle < 0 || handle % size != 0 || handle / size >= table->count) return nullptr;
  return table->records + handle;
}

HashTable* se_hashCreate(int32_t n) {
  // The hash call takes no pool argument, so the pool is made current around it and the previous
  // one restored before the result is checked.
  MEM_pushPool(SE_POOL_NAME);
  HashTable* table = HASH_createFlags(n, 0);
  MEM_popPool();
  if (!table) DEBUG_ABORT("SE ERROR: Out of memory in %s (hash of %d entries)\n", SE_POOL_NAME, n);
  return table;
}

void se_hashAdd(HashTable** table, const char* key, int32_t value, const char* what) {
  for (;;) {
    switch (HASH_addEntry(*table, key, static_cast<uint32_t>(value))) {
      case HASH_OK:
        return;
      case HASH_FULL: {
        // A resize replaces the table, which is why the caller's pointer is updated; the loop then
        // adds the same key again.
        int32_t n = HASH_getCapacity(*table) * 2;
        MEM_pushPool(SE_POOL_NAME);
        HashTable* bigger = HASH_resize(*table, n);
        MEM_popPool();
        if (!bigger) DEBUG_ABORT("SE ERROR: Out of memory in %s (hash of %d entries)\n", SE_POOL_NAME, n);
        *table = bigger;
        break;
      }
      case HASH_ENTRY_NOT_FOUND:
        DEBUG_ABORT("HASH_ENTRY_NOT_FOUND error from HASH_addEntry()\n");
      case HASH_EXISTS:
        DEBUG_ABORT("%s '%s' already in hash table!?!?\n", what, key);
      default:
        DEBUG_ABORT("Unknown error from HASH_addEntry()\n");
    }
  }
}

int32_t se_hashFind(HashTable* table, const char* key) {
  HashEntry* entry = HASH_findEntry(table, key);
  // A stored value of -1 cannot be told from a missing key.
  return entry ? static_cast<int32_t>(entry->value) : -1;
}
