// Open-addressing hash tables from text keys (optionally with a second text
// key) to a value word, and the shell's text hash. The value is pointer-sized:
// owners such as the message registry keep record pointers in it.
//
// A table has a fixed power-of-two number of slots. It never grows by itself:
// when an add answers HASH_FULL the owner rebuilds it larger with HASH_resize
// and adds again; when a remove answers HASH_REBUILD the owner may rebuild it
// at the same size to drop the deleted slots.
//
// Key texts are kept by pointer, never copied: the caller keeps them alive
// while the entry exists. Tables have no lock; each belongs to one thread or
// to its owner's lock. Case-insensitive keys are upper-cased while they are
// hashed, without any shared buffer, so such tables may be used from any
// thread that owns them.
#pragma once
#include <cstddef>
#include <cstdint>

// One slot. An empty slot has a null key, a deleted slot the all-ones key.
struct HashEntry {
  const char* key;
  const char* subkey;  // null for a single-key entry
  uintptr_t value;
  uint32_t hash;       // hash of the key (and subkey) as the table computes it
};

// Table header, followed directly by its slots.
struct HashTable {
  int32_t count;       // live entries
  int32_t deleted;     // slots marked deleted
  uint32_t mask;       // slot count - 1
  HashEntry* slots;    // the first slot, right after this header
  int32_t ownsMemory;  // 1 when the table allocated itself, 0 in caller memory
  int32_t lastResult;  // result of the last add or remove, or 4 after a search went round the table
  uint32_t flags;      // HASH_CASE_INSENSITIVE
};

// Table flags.
enum : uint32_t {
  HASH_CASE_INSENSITIVE = 1,
};

// HASH_data flags.
enum : uint32_t {
  HASH_DATA_UPPER = 1,  // hash the text as if upper-cased (ASCII)
};

// Results of adding and removing.
enum {
  HASH_OK = 0,                // added or removed
  HASH_FULL = 1,              // rebuild the table larger and add again
  HASH_ENTRY_NOT_FOUND = 2,
  HASH_EXISTS = 3,            // the key (pair) is already in the table; its value is unchanged
  HASH_REBUILD_ADVISED = 4,   // deleted slots are piling up, or a search went round the whole table
};

// The deleted-slot marker.
#define HASH_DELETED_KEY (reinterpret_cast<const char*>(~static_cast<uintptr_t>(0)))

// Bytes of memory that a table of `slots` slots occupies (for HASH_init).
constexpr uint32_t HASH_memorySize(uint32_t slots) {
  return static_cast<uint32_t>(sizeof(HashTable) + slots * sizeof(HashEntry));
}

// A table for about n entries (n below 2 counts as 2): the slot count is the
// smallest power of two not below floor(1.1 x n) + 1, with 1.1 as a 32-bit
// float. Zero-filled from the current pool; null when memory is short.
HashTable* HASH_create(int32_t n);
HashTable* HASH_createFlags(int32_t n, uint32_t flags);
// A case-sensitive table laid out in caller memory (pointer-aligned) of
// `byteSize` bytes: as many slots as the largest power of two that fits.
// Null when fewer than two slots fit.
HashTable* HASH_init(uint32_t byteSize, void* memory);
// Frees a table that owns its memory; a table in caller memory is cleared.
void HASH_destroy(HashTable* table);
// Number of entries at which adding starts to answer HASH_FULL:
// floor(mask x 0.9) + 2.
int32_t HASH_getCapacity(const HashTable* table);
// A new table for n entries with the same flags holding every live entry of the
// old one, which is then destroyed; the caller replaces its pointer. Null, with
// the old table untouched, when memory is short or n is too small to hold the
// entries.
HashTable* HASH_resize(HashTable* table, int32_t n);

// HASH_OK, HASH_FULL or HASH_EXISTS.
int HASH_addEntry(HashTable* table, const char* key, uintptr_t value);
int HASH_addPair(HashTable* table, const char* key, const char* subkey, uintptr_t value);
// The slot of the single-key entry, null when absent.
HashEntry* HASH_findEntry(HashTable* table, const char* key);
// The slot of the pair (a null subkey finds a single-key entry), null when absent.
HashEntry* HASH_findPair(HashTable* table, const char* key, const char* subkey);
// HASH_OK, HASH_ENTRY_NOT_FOUND or HASH_REBUILD_ADVISED (removed, but rebuild).
int HASH_removeEntry(HashTable* table, const char* key);
int HASH_removePair(HashTable* table, const char* key, const char* subkey);
// Marks a live slot found before as deleted: HASH_OK or HASH_REBUILD_ADVISED;
// HASH_ENTRY_NOT_FOUND when the slot is not a live slot of this table.
int HASH_deleteEntry(HashTable* table, HashEntry* slot);
// The next live slot after `slot` in slot order (from the first when null),
// null at the end.
HashEntry* HASH_nextEntry(HashTable* table, HashEntry* slot);

// 32-bit hash of the text as it is (initial value 0).
uint32_t HASH_string(const char* text);
// 32-bit hash of a byte range continuing from an initial value; with
// HASH_DATA_UPPER the bytes are hashed as if upper-cased (ASCII).
// The hash is lookup2 with every byte taken as a signed 8-bit value.
uint32_t HASH_data(const void* bytes, uint32_t length, uint32_t initial, uint32_t flags);
