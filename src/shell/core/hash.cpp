#include "shell/core/hash.h"

#include <cstring>

#include "shell/core/memory.h"

namespace {

inline uint32_t hash_upper(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// One byte of the key as lookup2 adds it: taken as a signed 8-bit value, so a
// byte of 0x80 or more is sign-extended to 32 bits (the archive directories
// and every stored name hash depend on this).
template <bool Upper>
inline uint32_t hash_byte(const uint8_t* k, uint32_t i) {
  uint32_t c = k[i];
  if (Upper) c = hash_upper(c);
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(c))));
}

// Upper-cases the ASCII letters of four 7-bit bytes at once: a byte gets its
// top bit from the first sum when it is 'a' or above and from the second when
// it is above 'z' (no sum carries into the next byte for 7-bit bytes).
inline uint32_t hash_upperWord(uint32_t w) {
  const uint32_t atLeastA = w + 0x01010101u * (0x80 - 'a');
  const uint32_t aboveZ = w + 0x01010101u * (0x80 - 'z' - 1);
  return w ^ (((atLeastA & ~aboveZ) & 0x80808080u) >> 2);
}

// Four bytes as lookup2 combines them. When no byte has its top bit set the
// signed and unsigned readings agree and the word is one little-endian load.
template <bool Upper>
inline uint32_t hash_word(const uint8_t* k) {
  uint32_t w;
  std::memcpy(&w, k, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if ((w & 0x80808080u) == 0) return Upper ? hash_upperWord(w) : w;
#endif
  return hash_byte<Upper>(k, 0) + (hash_byte<Upper>(k, 1) << 8) + (hash_byte<Upper>(k, 2) << 16) +
         (hash_byte<Upper>(k, 3) << 24);
}

inline void hash_mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

template <bool Upper>
uint32_t hash_lookup2(const uint8_t* k, uint32_t length, uint32_t initial) {
  uint32_t a = 0x9e3779b9u;
  uint32_t b = 0x9e3779b9u;
  uint32_t c = initial;
  uint32_t len = length;
  while (len >= 12) {
    a += hash_word<Upper>(k);
    b += hash_word<Upper>(k + 4);
    c += hash_word<Upper>(k + 8);
    hash_mix(a, b, c);
    k += 12;
    len -= 12;
  }
  c += length;
  // The lowest byte of c holds the length, so the tail's bytes 8 to 10 go one
  // byte higher.
  switch (len) {
    case 11: c += hash_byte<Upper>(k, 10) << 24; [[fallthrough]];
    case 10: c += hash_byte<Upper>(k, 9) << 16; [[fallthrough]];
    case 9: c += hash_byte<Upper>(k, 8) << 8; [[fallthrough]];
    case 8: b += hash_byte<Upper>(k, 7) << 24; [[fallthrough]];
    case 7: b += hash_byte<Upper>(k, 6) << 16; [[fallthrough]];
    case 6: b += hash_byte<Upper>(k, 5) << 8; [[fallthrough]];
    case 5: b += hash_byte<Upper>(k, 4); [[fallthrough]];
    case 4: a += hash_byte<Upper>(k, 3) << 24; [[fallthrough]];
    case 3: a += hash_byte<Upper>(k, 2) << 16; [[fallthrough]];
    case 2: a += hash_byte<Upper>(k, 1) << 8; [[fallthrough]];
    case 1: a += hash_byte<Upper>(k, 0); [[fallthrough]];
    default: break;
  }
  hash_mix(a, b, c);
  return c;
}

inline bool hash_isLive(const HashEntry* e) { return e->key != nullptr && e->key != HASH_DELETED_KEY; }

// ASCII case-insensitive equality, independent of the C locale.
bool hash_equalNoCase(const char* x, const char* y) {
  for (;; ++x, ++y) {
    uint32_t cx = hash_upper(static_cast<uint8_t>(*x));
    uint32_t cy = hash_upper(static_cast<uint8_t>(*y));
    if (cx != cy) return false;
    if (cx == 0) return true;
  }
}

inline bool hash_equal(const HashTable* t, const char* x, const char* y) {
  if (x == y) return true;
  // Keys are usually spelt alike, so the fast exact compare comes first.
  if (std::strcmp(x, y) == 0) return true;
  return (t->flags & HASH_CASE_INSENSITIVE) && hash_equalNoCase(x, y);
}

// Hash of a key, or of a pair when subkey is not null: the subkey's hash
// continues from the key's.
uint32_t hash_key(const HashTable* t, const char* key, const char* subkey) {
  const uint32_t flags = (t->flags & HASH_CASE_INSENSITIVE) ? HASH_DATA_UPPER : 0u;
  uint32_t h = HASH_data(key, static_cast<uint32_t>(std::strlen(key)), 0, flags);
  if (subkey) h = HASH_data(subkey, static_cast<uint32_t>(std::strlen(subkey)), h, flags);
  return h;
}

// Whether a live slot holds exactly this key (pair). A single-key search never
// matches a slot that carries a subkey, and a pair never matches a single key.
inline bool hash_matches(const HashTable* t, const HashEntry* e, uint32_t h, const char* key,
                         const char* subkey) {
  if (e->hash != h) return false;
  if ((e->subkey == nullptr) != (subkey == nullptr)) return false;
  if (!hash_equal(t, e->key, key)) return false;
  return subkey == nullptr || hash_equal(t, e->subkey, subkey);
}

// Entries at which the table is full: an add answers full when the count
// before it exceeds 0.9 x mask + 1 (done in integers: 10 count > 9 mask + 10).
inline bool hash_isFull(const HashTable* t) {
  return 10ull * static_cast<uint32_t>(t->count) > 9ull * t->mask + 10ull;
}

// Adds under a computed hash. The probe runs on to the first empty slot so that
// a key sitting beyond a deleted slot is still found (answer 3); the entry
// then goes into the first deleted slot passed, else into the empty slot.
int hash_insert(HashTable* t, const char* key, const char* subkey, uintptr_t value, uint32_t h) {
  if (hash_isFull(t)) return t->lastResult = HASH_FULL;
  HashEntry* target = nullptr;
  HashEntry* firstDeleted = nullptr;
  uint32_t index = h & t->mask;
  for (uint32_t n = 0; n <= t->mask; ++n, index = (index + 1) & t->mask) {
    HashEntry* e = &t->slots[index];
    if (e->key == nullptr) {
      target = e;
      break;
    }
    if (e->key == HASH_DELETED_KEY) {
      if (!firstDeleted) firstDeleted = e;
      continue;
    }
    if (hash_matches(t, e, h, key, subkey)) return t->lastResult = HASH_EXISTS;
  }
  if (firstDeleted) {
    target = firstDeleted;
    t->deleted--;
  }
  if (!target) return t->lastResult = HASH_FULL;  // every slot live: cannot happen below capacity
  target->key = key;
  target->subkey = subkey;
  target->value = value;
  target->hash = h;
  t->count++;
  return t->lastResult = HASH_OK;
}

HashEntry* hash_find(HashTable* t, const char* key, const char* subkey, uint32_t h) {
  uint32_t index = h & t->mask;
  for (uint32_t n = 0; n <= t->mask; ++n, index = (index + 1) & t->mask) {
    HashEntry* e = &t->slots[index];
    if (e->key == nullptr) return nullptr;
    if (e->key != HASH_DELETED_KEY && hash_matches(t, e, h, key, subkey)) return e;
  }
  t->lastResult = HASH_REBUILD_ADVISED;
  return nullptr;
}

// Marks a live slot deleted. Rebuilding is advised when the slots still free
// were fewer than twice the deleted ones plus two (both before the removal).
int hash_markDeleted(HashTable* t, HashEntry* e) {
  const int64_t freeSlots = static_cast<int64_t>(t->mask) + 1 - t->count;
  const int result = freeSlots < 2 * static_cast<int64_t>(t->deleted) + 2 ? HASH_REBUILD_ADVISED : HASH_OK;
  e->key = HASH_DELETED_KEY;
  e->subkey = nullptr;
  e->value = 0;
  e->hash = 0;
  t->count--;
  t->deleted++;
  return t->lastResult = result;
}

int hash_remove(HashTable* t, const char* key, const char* subkey) {
  HashEntry* e = hash_find(t, key, subkey, hash_key(t, key, subkey));
  if (!e) return t->lastResult = HASH_ENTRY_NOT_FOUND;
  return hash_markDeleted(t, e);
}

HashTable* hash_layout(void* memory, uint32_t slots, int32_t owns, uint32_t flags) {
  HashTable* t = static_cast<HashTable*>(memory);
  t->count = 0;
  t->deleted = 0;
  t->mask = slots - 1;
  t->slots = reinterpret_cast<HashEntry*>(t + 1);
  t->ownsMemory = owns;
  t->lastResult = HASH_OK;
  t->flags = flags;
  return t;
}

// Slots for n entries: the smallest power of two not below floor(1.1 x n) + 1,
// with 1.1 taken as the 32-bit float (widened exactly before multiplying).
uint32_t hash_slotsFor(int32_t n) {
  if (n < 2) n = 2;
  const uint64_t want = static_cast<uint64_t>(static_cast<double>(n) * static_cast<double>(1.1f)) + 1;
  uint64_t slots = 1;
  while (slots < want) slots <<= 1;
  return static_cast<uint32_t>(slots);
}

}  // namespace

uint32_t HASH_data(const void* bytes, uint32_t length, uint32_t initial, uint32_t flags) {
  const uint8_t* k = static_cast<const uint8_t*>(bytes);
  return (flags & HASH_DATA_UPPER) ? hash_lookup2<true>(k, length, initial)
                                   : hash_lookup2<false>(k, length, initial);
}

uint32_t HASH_string(const char* text) {
  return hash_lookup2<false>(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)), 0);
}

HashTable* HASH_createFlags(int32_t n, uint32_t flags) {
  const uint32_t slots = hash_slotsFor(n);
  const uint64_t bytes = sizeof(HashTable) + static_cast<uint64_t>(slots) * sizeof(HashEntry);
  if (bytes > UINT32_MAX) return nullptr;
  void* memory = MEM_alloc(static_cast<uint32_t>(bytes), MEM_ZERO_FILL);
  if (!memory) return nullptr;
  return hash_layout(memory, slots, 1, flags);
}

HashTable* HASH_create(int32_t n) { return HASH_createFlags(n, 0); }

HashTable* HASH_init(uint32_t byteSize, void* memory) {
  if (!memory || byteSize < HASH_memorySize(2)) return nullptr;
  const uint32_t fit = static_cast<uint32_t>((byteSize - sizeof(HashTable)) / sizeof(HashEntry));
  uint32_t slots = 1;
  while (slots * 2 <= fit) slots *= 2;
  std::memset(memory, 0, HASH_memorySize(slots));
  return hash_layout(memory, slots, 0, 0);
}

void HASH_destroy(HashTable* table) {
  if (!table) return;
  if (table->ownsMemory) {
    MEM_free(table);
  } else {
    std::memset(static_cast<void*>(table), 0, HASH_memorySize(table->mask + 1));
  }
}

int32_t HASH_getCapacity(const HashTable* table) {
  return static_cast<int32_t>((9ull * table->mask) / 10 + 2);
}

HashTable* HASH_resize(HashTable* table, int32_t n) {
  HashTable* fresh = HASH_createFlags(n, table->flags);
  if (!fresh) return nullptr;
  for (uint32_t i = 0; i <= table->mask; ++i) {
    const HashEntry* e = &table->slots[i];
    if (!hash_isLive(e)) continue;
    if (hash_insert(fresh, e->key, e->subkey, e->value, hash_key(fresh, e->key, e->subkey)) != HASH_OK) {
      // Too small for the live entries (or duplicates in the old table): keep the old one.
      HASH_destroy(fresh);
      return nullptr;
    }
  }
  HASH_destroy(table);
  return fresh;
}

int HASH_addEntry(HashTable* table, const char* key, uintptr_t value) {
  return hash_insert(table, key, nullptr, value, hash_key(table, key, nullptr));
}

int HASH_addPair(HashTable* table, const char* key, const char* subkey, uintptr_t value) {
  return hash_insert(table, key, subkey, value, hash_key(table, key, subkey));
}

HashEntry* HASH_findEntry(HashTable* table, const char* key) {
  return hash_find(table, key, nullptr, hash_key(table, key, nullptr));
}

HashEntry* HASH_findPair(HashTable* table, const char* key, const char* subkey) {
  return hash_find(table, key, subkey, hash_key(table, key, subkey));
}

int HASH_removeEntry(HashTable* table, const char* key) { return hash_remove(table, key, nullptr); }

int HASH_removePair(HashTable* table, const char* key, const char* subkey) {
  return hash_remove(table, key, subkey);
}

int HASH_deleteEntry(HashTable* table, HashEntry* slot) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(table->slots);
  if (!slot || offset % sizeof(HashEntry) != 0 || offset / sizeof(HashEntry) > table->mask || !hash_isLive(slot)) {
    return table->lastResult = HASH_ENTRY_NOT_FOUND;
  }
  return hash_markDeleted(table, slot);
}

HashEntry* HASH_nextEntry(HashTable* table, HashEntry* slot) {
  HashEntry* end = table->slots + table->mask + 1;
  for (HashEntry* e = slot ? slot + 1 : table->slots; e < end; ++e) {
    if (hash_isLive(e)) return e;
  }
  return nullptr;
}
