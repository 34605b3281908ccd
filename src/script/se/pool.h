// The scripted-event system's own memory pool, and the hash tables kept in it.
//
// Every table, record block, text and hash of the scripted-event system lives
// in the pool "MEMPOOL:ScriptedEvents", so that loading and ending events never
// fragments the engine's other pools. The pool itself is made by the system's
// start-up before any module of the system is started.
#pragma once
#include <cstdint>

struct HashTable;

#define SE_POOL_NAME "MEMPOOL:ScriptedEvents"
// Blocks of the pool are 16-byte aligned: its records hold native pointers.
enum : uint32_t { SE_POOL_FLAGS = 3 };

// Takes `size` bytes from the current pool and makes the scripted-event pool
// in them; fatal when memory is short.
void se_poolCreate(uint32_t size);
// Destroys the pool and gives its memory back.
void se_poolDestroy();

// A zero-filled block from the scripted-event pool; fatal when the pool is full.
void* se_alloc(uint32_t size);
// The same, null when the pool has no room for it.
void* se_tryAlloc(uint32_t size);
void se_free(void* p);

// A table of fixed-size records in the pool, each addressed by its byte offset
// (its handle). The table grows by moving to a larger block, so handles stay
// valid while record pointers do not.
struct SeTable {
  char* records;
  int32_t count;
  int32_t capacity;
  int32_t growth;
  uint32_t recordSize;
};

// An empty table with room for `initial` records, growing by `growth`.
void se_tableInit(SeTable* table, uint32_t recordSize, int32_t initial, int32_t growth);
void se_tableFree(SeTable* table);
// Appends a zero-filled record, growing the table when full; returns its
// handle. Fatal when the pool has no room for the larger table.
int32_t se_tableAppend(SeTable* table);
// The same, -1 (the table as it was) when the pool has no room for it.
int32_t se_tableTryAppend(SeTable* table);
// The record of a handle, null when the handle names no record.
void* se_tableRecord(const SeTable* table, int32_t handle);

// A case-sensitive hash table for about n entries, made inside the pool.
HashTable* se_hashCreate(int32_t n);
// Adds key -> value; a full table is rebuilt at twice its capacity inside the
// pool and the add retried. `what` names the kind of key in the fatal message
// for a key that is present already ("Command", "Dictionary item", ...).
void se_hashAdd(HashTable** table, const char* key, int32_t value, const char* what);
// The value stored under key, or -1.
int32_t se_hashFind(HashTable* table, const char* key);
