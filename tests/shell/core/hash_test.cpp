#include "shell/core/hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "shell/mem_fixture.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

// ---------------------------------------------------------------------------
// Reference lookup2, written from the published description: golden-ratio
// start for a and b, the initial value for c, twelve bytes per mix, the
// length added to c before the tail. `signedBytes` selects this system's
// variant, where every byte is sign-extended before it is shifted into place.

void refMix(uint32_t& a, uint32_t& b, uint32_t& c) {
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

uint32_t refLookup2(const std::string& key, uint32_t initial, bool signedBytes) {
  auto byteAt = [&](size_t i) -> uint32_t {
    const uint8_t u = static_cast<uint8_t>(key[i]);
    return signedBytes ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(u))) : u;
  };
  uint32_t a = 0x9e3779b9u, b = 0x9e3779b9u, c = initial;
  size_t at = 0;
  size_t left = key.size();
  for (; left >= 12; left -= 12, at += 12) {
    a += byteAt(at) + (byteAt(at + 1) << 8) + (byteAt(at + 2) << 16) + (byteAt(at + 3) << 24);
    b += byteAt(at + 4) + (byteAt(at + 5) << 8) + (byteAt(at + 6) << 16) + (byteAt(at + 7) << 24);
    c += byteAt(at + 8) + (byteAt(at + 9) << 8) + (byteAt(at + 10) << 16) + (byteAt(at + 11) << 24);
    refMix(a, b, c);
  }
  c += static_cast<uint32_t>(key.size());
  // Tail byte i goes to word i / 4 at shift 8 x (i % 4); c's lowest byte is the length.
  for (size_t i = 0; i < left; ++i) {
    const uint32_t v = byteAt(at + i);
    if (i < 4) a += v << (8 * i);
    else if (i < 8) b += v << (8 * (i - 4));
    else c += v << (8 * (i - 7));
  }
  refMix(a, b, c);
  return c;
}

std::string upperAscii(std::string s) {
  for (char& ch : s) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return s;
}

class HashTest : public memtest::MemFixture {
 protected:
  void TearDown() override {
    for (HashTable* t : tables_) HASH_destroy(t);
    memtest::MemFixture::TearDown();
  }
  HashTable* keep(HashTable* t) {
    tables_.push_back(t);
    return t;
  }
  HashTable* create(int32_t n, uint32_t flags = 0) { return keep(HASH_createFlags(n, flags)); }
  // Replaces a kept table by its rebuilt successor.
  HashTable* resize(HashTable* t, int32_t n) {
    HashTable* fresh = HASH_resize(t, n);
    if (fresh) {
      for (HashTable*& k : tables_) {
        if (k == t) k = fresh;
      }
    }
    return fresh;
  }

  // Keys "key<i>" kept alive for the test (tables keep keys by pointer).
  const char* key(int i) {
    while (static_cast<int>(keys_.size()) <= i) keys_.push_back("key" + std::to_string(keys_.size()));
    return keys_[i].c_str();
  }

  // Two distinct keys whose probes start at the same slot of a table of mask `mask`.
  std::pair<const char*, const char*> collidingKeys(uint32_t mask) {
    std::vector<int> firstBySlot(mask + 1, -1);
    for (int i = 0;; ++i) {
      const uint32_t slot = HASH_string(key(i)) & mask;
      if (firstBySlot[slot] < 0) {
        firstBySlot[slot] = i;
      } else {
        return {key(firstBySlot[slot]), key(i)};
      }
    }
  }

  std::vector<HashTable*> tables_;
  std::vector<std::string> keys_;  // reserve so pointers stay valid
  HashTest() { keys_.reserve(100000); }
};

// ---------------------------------------------------------------------------
// The hash function

TEST(HashFunction, MatchesPublishedValues) {
  // Published lookup2 (unsigned bytes), initial value 0, computed outside this code base.
  struct Case {
    const char* text;
    uint32_t published;
  };
  const Case cases[] = {
      {"", 0xbd49d10du},
      {"a", 0x29eec818u},
      {"SOUND", 0x9b7eb41fu},
      {"hello world!", 0x1eccb293u},
      {"DATA\\LEVELS\\HUB\\HUB.SMD", 0x41e1412eu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(refLookup2(c.text, 0, false), c.published);
    EXPECT_EQ(HASH_string(c.text), c.published);
  }
}

TEST(HashFunction, BytesOfHighValueAreSignExtended) {
  // 0xff and 0x80 sit at shifts 0 and 8 of the first word, where sign extension
  // carries into the higher bytes; the published function differs there.
  const std::string high = "\xff\x80" "abcdefghijklmnop";
  EXPECT_EQ(refLookup2(high, 0, false), 0x3c3bf45cu);
  EXPECT_EQ(refLookup2(high, 0, true), 0xe2fb0f60u);
  EXPECT_EQ(HASH_string(high.c_str()), 0xe2fb0f60u);

  // Every length through two full blocks, a high byte at every position.
  for (size_t len = 1; len <= 30; ++len) {
    for (size_t at = 0; at < len; ++at) {
      std::string text(len, 'q');
      text[at] = static_cast<char>(0x80 + at);
      SCOPED_TRACE(testing::Message() << "length " << len << " high byte at " << at);
      EXPECT_EQ(HASH_data(text.data(), static_cast<uint32_t>(len), 7, 0), refLookup2(text, 7, true));
    }
  }
  // At the top byte of a word sign extension changes nothing: Latin-1 "café".
  EXPECT_EQ(HASH_string("caf\xe9"), refLookup2("caf\xe9", 0, false));
}

TEST(HashFunction, DataContinuesFromInitialValueAndUpperCases) {
  const std::string text = "Levels/Hub/hub_a.smd with some length";
  EXPECT_EQ(HASH_data(text.data(), static_cast<uint32_t>(text.size()), 0x12345678u, 0),
            refLookup2(text, 0x12345678u, true));
  EXPECT_EQ(HASH_data(text.data(), static_cast<uint32_t>(text.size()), 0, HASH_DATA_UPPER),
            HASH_string(upperAscii(text).c_str()));
  // Only ASCII letters are upper-cased: every byte value, at every offset in a word.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  for (size_t offset = 0; offset < 4; ++offset) {
    const std::string text = std::string(offset, '-') + all;
    EXPECT_EQ(HASH_data(text.data(), static_cast<uint32_t>(text.size()), 0, HASH_DATA_UPPER),
              refLookup2(upperAscii(text), 0, true))
        << offset;
  }
}

// ---------------------------------------------------------------------------
// Sizing and capacity

TEST_F(HashTest, CreateSizesSlotsAndCapacity) {
  struct Case {
    int32_t n;
    uint32_t slots;
    int32_t capacity;
  };
  const Case cases[] = {
      {-5, 4, 4},     // below 2 counts as 2: floor(2.2) + 1 = 3 -> 4
      {1, 4, 4},
      {2, 4, 4},
      {10, 16, 15},   // floor(11.0) + 1 = 12 -> 16
      {14, 16, 15},   // floor(15.4) + 1 = 16
      {15, 32, 29},   // floor(16.5) + 1 = 17 -> 32
      {50, 64, 58},
      {100, 128, 116},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    HashTable* t = create(c.n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mask + 1, c.slots);
    EXPECT_EQ(HASH_getCapacity(t), c.capacity);
    EXPECT_EQ(t->slots, reinterpret_cast<HashEntry*>(t + 1));
    EXPECT_EQ(t->ownsMemory, 1);
    EXPECT_EQ(t->count, 0);
  }
}

TEST_F(HashTest, AddAnswersFullAtCapacity) {
  HashTable* t = create(10);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(HASH_addEntry(t, key(i), i), HASH_OK) << i;
  EXPECT_EQ(HASH_addEntry(t, key(15), 15), HASH_FULL);
  EXPECT_EQ(t->lastResult, HASH_FULL);
  EXPECT_EQ(t->count, 15);
  EXPECT_EQ(HASH_findEntry(t, key(15)), nullptr);
  // Full is answered before a duplicate is looked for.
  EXPECT_EQ(HASH_addEntry(t, key(3), 3), HASH_FULL);
}

TEST_F(HashTest, OwnerRebuildsOnFullAndAddsAgain) {
  HashTable* t = create(10, HASH_CASE_INSENSITIVE);
  for (int i = 0; i < 40; ++i) {
    int r = HASH_addEntry(t, key(i), static_cast<uint32_t>(i * 3));
    if (r == HASH_FULL) {
      t = resize(t, HASH_getCapacity(t) + 64);
      ASSERT_NE(t, nullptr);
      r = HASH_addEntry(t, key(i), static_cast<uint32_t>(i * 3));
    }
    ASSERT_EQ(r, HASH_OK);
  }
  EXPECT_EQ(t->flags, HASH_CASE_INSENSITIVE);
  EXPECT_EQ(t->count, 40);
  for (int i = 0; i < 40; ++i) {
    const HashEntry* e = HASH_findEntry(t, upperAscii(key(i)).c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, static_cast<uint32_t>(i * 3));
    EXPECT_EQ(e->key, key(i));  // the caller's text, not a copy
  }
}

TEST_F(HashTest, ResizeRefusesTooSmallAndKeepsOldTable) {
  HashTable* t = create(10);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(HASH_addEntry(t, key(i), i), HASH_OK);
  EXPECT_EQ(HASH_resize(t, 2), nullptr);
  EXPECT_EQ(t->count, 10);
  ASSERT_NE(HASH_findEntry(t, key(9)), nullptr);
}

TEST_F(HashTest, InitLaysTableOutInCallerMemory) {
  alignas(8) static unsigned char memory[HASH_memorySize(64) + sizeof(HashEntry) * 10];
  std::memset(memory, 0x5a, sizeof memory);
  HashTable* t = HASH_init(sizeof memory, memory);
  ASSERT_EQ(static_cast<void*>(t), static_cast<void*>(memory));
  EXPECT_EQ(t->mask + 1, 64u);
  EXPECT_EQ(t->ownsMemory, 0);
  EXPECT_EQ(t->flags, 0u);
  for (int i = 0; i < 58; ++i) ASSERT_EQ(HASH_addEntry(t, key(i), i), HASH_OK) << i;
  EXPECT_EQ(HASH_addEntry(t, key(58), 58), HASH_FULL);

  // Rebuilding moves the entries into an allocated table and clears the memory.
  HashTable* grown = keep(HASH_resize(t, 200));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->count, 58);
  EXPECT_EQ(HASH_addEntry(grown, key(58), 58), HASH_OK);
  for (size_t i = 0; i < HASH_memorySize(64); ++i) ASSERT_EQ(memory[i], 0) << i;
}

TEST_F(HashTest, InitNeedsRoomForTwoSlots) {
  alignas(8) unsigned char memory[HASH_memorySize(4)];
  EXPECT_EQ(HASH_init(HASH_memorySize(2) - 1, memory), nullptr);
  EXPECT_EQ(HASH_init(sizeof memory, nullptr), nullptr);
  HashTable* t = HASH_init(HASH_memorySize(2), memory);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->mask, 1u);
  HashTable* t3 = HASH_init(HASH_memorySize(3), memory);
  ASSERT_NE(t3, nullptr);
  EXPECT_EQ(t3->mask, 1u);  // the largest power of two that fits
  HASH_destroy(t3);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(HashTest, CaseOfKeys) {
  struct Case {
    uint32_t flags;
    int secondAdd;
    bool mixedFinds;
  };
  const Case cases[] = {
      {HASH_CASE_INSENSITIVE, HASH_EXISTS, true},
      {0, HASH_OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    HashTable* t = create(8, c.flags);
    EXPECT_EQ(HASH_addEntry(t, "Sound", 1), HASH_OK);
    EXPECT_EQ(HASH_addEntry(t, "SOUND", 2), c.secondAdd);
    EXPECT_EQ(HASH_findEntry(t, "sOuNd") != nullptr, c.mixedFinds);
    const HashEntry* e = HASH_findEntry(t, "Sound");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, 1u);  // a duplicate add keeps the old value
  }
  // A case-insensitive table stores the hash of the upper-cased key.
  HashTable* t = create(8, HASH_CASE_INSENSITIVE);
  ASSERT_EQ(HASH_addEntry(t, "music/Menu", 9), HASH_OK);
  EXPECT_EQ(HASH_findEntry(t, "MUSIC/MENU")->hash, HASH_string("MUSIC/MENU"));
}

TEST_F(HashTest, PairsAndSingleKeysCoexist) {
  HashTable* t = create(16);
  ASSERT_EQ(HASH_addPair(t, "a", "b", 1), HASH_OK);
  EXPECT_EQ(HASH_findEntry(t, "a"), nullptr);  // a single-key search ignores pairs
  ASSERT_EQ(HASH_addEntry(t, "a", 2), HASH_OK);
  EXPECT_EQ(HASH_addPair(t, "a", "b", 3), HASH_EXISTS);
  EXPECT_EQ(HASH_addPair(t, "a", "c", 4), HASH_OK);
  EXPECT_EQ(HASH_addPair(t, "a", nullptr, 5), HASH_EXISTS);  // same as the single key

  EXPECT_EQ(HASH_findEntry(t, "a")->value, 2u);
  EXPECT_EQ(HASH_findPair(t, "a", nullptr)->value, 2u);
  EXPECT_EQ(HASH_findPair(t, "a", "b")->value, 1u);
  EXPECT_EQ(HASH_findPair(t, "a", "c")->value, 4u);
  EXPECT_EQ(HASH_findPair(t, "a", "d"), nullptr);
  // The pair's hash continues from the key's hash.
  EXPECT_EQ(HASH_findPair(t, "a", "b")->hash, HASH_data("b", 1, HASH_string("a"), 0));

  EXPECT_EQ(HASH_removeEntry(t, "a"), HASH_OK);
  EXPECT_EQ(HASH_findEntry(t, "a"), nullptr);
  EXPECT_NE(HASH_findPair(t, "a", "b"), nullptr);
  EXPECT_EQ(HASH_removePair(t, "a", "b"), HASH_OK);
  EXPECT_EQ(HASH_removePair(t, "a", "b"), HASH_ENTRY_NOT_FOUND);
  EXPECT_EQ(HASH_findPair(t, "a", "c")->value, 4u);
}

TEST_F(HashTest, CaseInsensitivePairs) {
  HashTable* t = create(16, HASH_CASE_INSENSITIVE);
  ASSERT_EQ(HASH_addPair(t, "Anim", "Walk", 7), HASH_OK);
  EXPECT_EQ(HASH_addPair(t, "ANIM", "walk", 8), HASH_EXISTS);
  ASSERT_NE(HASH_findPair(t, "anim", "WALK"), nullptr);
  EXPECT_EQ(HASH_findPair(t, "anim", "WALK")->value, 7u);
}

// ---------------------------------------------------------------------------
// Removing

TEST_F(HashTest, RemoveResultsAndRebuildAdvice) {
  // 4 slots. Advice when the free slots before a removal (4 - count) are fewer
  // than 2 x deleted + 2.
  HashTable* t = create(2);
  ASSERT_EQ(t->mask, 3u);
  struct Step {
    bool add;
    const char* key;
    int result;
    int32_t count, deleted;
  };
  const Step steps[] = {
      {false, "never", HASH_ENTRY_NOT_FOUND, 0, 0},
      {true, "a", HASH_OK, 1, 0},
      {true, "b", HASH_OK, 2, 0},
      {false, "a", HASH_OK, 1, 1},                  // free 2, 2 x 0 + 2 = 2: no advice
      {false, "a", HASH_ENTRY_NOT_FOUND, 1, 1},     // the second time
      {false, "b", HASH_REBUILD_ADVISED, 0, 2},     // free 3 < 2 x 1 + 2
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.add ? "add " : "remove ") << s.key);
    const int r = s.add ? HASH_addEntry(t, s.key, 1) : HASH_removeEntry(t, s.key);
    EXPECT_EQ(r, s.result);
    EXPECT_EQ(t->lastResult, s.result);
    EXPECT_EQ(t->count, s.count);
    EXPECT_EQ(t->deleted, s.deleted);
  }
  // A rebuild at the same size drops the deleted slots.
  t = resize(t, 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->deleted, 0);
}

TEST_F(HashTest, SearchRoundTheWholeTableAdvisesRebuild) {
  HashTable* t = create(2);  // 4 slots, capacity 4
  for (int i = 0; i < 4; ++i) ASSERT_EQ(HASH_addEntry(t, key(i), i), HASH_OK);
  t->lastResult = HASH_OK;
  EXPECT_EQ(HASH_findEntry(t, "absent"), nullptr);
  EXPECT_EQ(t->lastResult, HASH_REBUILD_ADVISED);
}

TEST_F(HashTest, DeleteEntryMarksAHeldSlot) {
  HashTable* t = create(10);
  ASSERT_EQ(HASH_addEntry(t, "x", 1), HASH_OK);
  HashEntry* e = HASH_findEntry(t, "x");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(HASH_deleteEntry(t, e), HASH_OK);
  EXPECT_EQ(e->key, HASH_DELETED_KEY);
  EXPECT_EQ(e->value, 0u);
  EXPECT_EQ(HASH_findEntry(t, "x"), nullptr);
  EXPECT_EQ(t->count, 0);
  EXPECT_EQ(t->deleted, 1);
  // A slot that is not live, or not of this table, is refused.
  EXPECT_EQ(HASH_deleteEntry(t, e), HASH_ENTRY_NOT_FOUND);
  HashEntry stranger{"x", nullptr, 1, 0};
  EXPECT_EQ(HASH_deleteEntry(t, &stranger), HASH_ENTRY_NOT_FOUND);
  EXPECT_EQ(t->deleted, 1);
}

TEST_F(HashTest, KeyBeyondADeletedSlotIsNotAddedTwice) {
  HashTable* t = create(10);
  auto [first, second] = collidingKeys(t->mask);
  ASSERT_EQ(HASH_addEntry(t, first, 1), HASH_OK);
  ASSERT_EQ(HASH_addEntry(t, second, 2), HASH_OK);  // one slot further on
  HashEntry* secondSlot = HASH_findEntry(t, second);
  ASSERT_EQ(HASH_removeEntry(t, first), HASH_OK);

  EXPECT_EQ(HASH_addEntry(t, second, 3), HASH_EXISTS);
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(HASH_findEntry(t, second)->value, 2u);
  int live = 0;
  for (HashEntry* e = HASH_nextEntry(t, nullptr); e; e = HASH_nextEntry(t, e)) ++live;
  EXPECT_EQ(live, 1);

  // A new key with the same start reuses the deleted slot.
  const char* third = nullptr;
  for (int i = 0; !third; ++i) {
    if (key(i) != first && key(i) != second && (HASH_string(key(i)) & t->mask) == (HASH_string(first) & t->mask)) {
      third = key(i);
    }
  }
  ASSERT_EQ(HASH_addEntry(t, third, 4), HASH_OK);
  EXPECT_EQ(t->deleted, 0);
  EXPECT_EQ(HASH_findEntry(t, third), t->slots + (HASH_string(first) & t->mask));
  EXPECT_EQ(HASH_findEntry(t, second), secondSlot);
}

TEST_F(HashTest, NextEntryVisitsEveryLiveSlotInOrder) {
  HashTable* t = create(100);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(HASH_addEntry(t, key(i), i), HASH_OK);
  for (int i = 0; i < 60; i += 3) ASSERT_NE(HASH_removeEntry(t, key(i)), HASH_ENTRY_NOT_FOUND);
  std::set<uint32_t> seen;
  ptrdiff_t previous = -1;
  for (HashEntry* e = HASH_nextEntry(t, nullptr); e; e = HASH_nextEntry(t, e)) {
    EXPECT_GT(e - t->slots, previous);
    EXPECT_NE(e->value % 3, 0u);
    EXPECT_TRUE(seen.insert(e->value).second);
    previous = e - t->slots;
  }
  EXPECT_EQ(seen.size(), 40u);
  HashTable* empty = create(4);
  EXPECT_EQ(HASH_nextEntry(empty, nullptr), nullptr);
}

TEST_F(HashTest, DestroyAcceptsNull) { HASH_destroy(nullptr); }

}  // namespace

}  // namespace EMBER_TEST_FILE
