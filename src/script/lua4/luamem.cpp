#include "script/lua4/luamem.h"

#include <cstring>

#include "shell/core/blocklist.h"
#include "shell/core/memory.h"

const char LUAMEM_poolName[] = "Script MemPool";

const MemSizeClass LUAMEM_gameClasses[LUAMEM_GAME_CLASS_COUNT] = {
    {"LUA_MEM  1-16", 1, 16, 1700, 100, nullptr, {0, 0}},
    {"LUA_MEM 17-32", 17, 32, 4500, 500, nullptr, {0, 0}},
    {"LUA_MEM 33-64", 33, 64, 1650, 100, nullptr, {0, 0}},
    {"LUA_MEM 65-80", 65, 80, 850, 50, nullptr, {0, 0}},
    {"LUA_MEM 81-128", 81, 128, 120, 10, nullptr, {0, 0}},
    {"LUA_MEM 129-160", 129, 160, 1000, 30, nullptr, {0, 0}},
    {"LUA_MEM 161-320", 161, 320, 150, 10, nullptr, {0, 0}},
    {"LUA_MEM 321-496", 321, 496, 17, 10, nullptr, {0, 0}},
    {"LUA_MEM 497-512", 497, 512, 5, 5, nullptr, {0, 0}},
    {"LUA_MEM 513-624", 513, 624, 5, 5, nullptr, {0, 0}},
    {"LUA_MEM 625-640", 625, 640, 55, 10, nullptr, {0, 0}},
};

// Sizes up to this are looked up in a table of their rows.
constexpr size_t kTabledSizes = 1024;

static struct {
  MemSizeClass* rows;
  int count;
  void* poolBlock;  // the block of the current pool that holds the heap pool
  MemPool* pool;
  int16_t rowOfSize[kTabledSizes];  // classOfSize for the sizes below kTabledSizes
} g_luamem;

// The first row whose sizes enclose the request; -1 for 0 and for sizes above
// the last row.
static int searchRows(size_t size) {
  for (int i = 0; i < g_luamem.count; i++) {
    if (g_luamem.rows[i].minSize <= size && size <= g_luamem.rows[i].maxSize) return i;
  }
  return -1;
}

// The same from the table, which every allocation and free asks.
static int classOfSize(size_t size) { return size < kTabledSizes ? g_luamem.rowOfSize[size] : searchRows(size); }

// The row whose block list owns the block, -1 for a heap block. The state
// gives the size it asked for last, and the block lies in that size's class,
// unless a shrink kept a larger block (a larger class or the heap): only then
// are the larger classes asked. A block of more than the largest class's size
// is always a heap block, since every such request is served by the heap.
static int classOfBlock(const void* block, size_t oldSize) {
  if (!block) return -1;
  const int guess = classOfSize(oldSize);
  if (guess < 0) return -1;
  if (BLOCKLIST_owns(g_luamem.rows[guess].list, block)) return guess;
  for (int i = guess + 1; i < g_luamem.count; i++) {
    if (BLOCKLIST_owns(g_luamem.rows[i].list, block)) return i;
  }
  return -1;
}

static void destroyLists() {
  for (int i = 0; i < g_luamem.count; i++) {
    if (g_luamem.rows[i].list) BLOCKLIST_destroy(g_luamem.rows[i].list);
    g_luamem.rows[i].list = nullptr;
  }
}

int LUAMEM_init(MemSizeClass* rows, int count) {
  if (g_luamem.pool) return 1;
  std::memset(&g_luamem, 0, sizeof g_luamem);
  g_luamem.rows = rows;
  g_luamem.count = count;
  for (size_t size = 0; size < kTabledSizes; size++) g_luamem.rowOfSize[size] = static_cast<int16_t>(searchRows(size));
  for (int i = 0; i < count; i++) {
    rows[i].list = BLOCKLIST_createNamed(nullptr, rows[i].count, rows[i].maxSize, 0, rows[i].grow,
                                         BLOCKLIST_KEEP_FIRST | BLOCKLIST_NEVER_RELEASE, rows[i].name);
    if (!rows[i].list) {
      destroyLists();
      std::memset(&g_luamem, 0, sizeof g_luamem);
      return 0;
    }
  }
  g_luamem.poolBlock = MEM_alloc(LUAMEM_POOL_BYTES, MEM_ZERO_FILL | 3);
  if (g_luamem.poolBlock)
    g_luamem.pool = MEM_poolCreate(g_luamem.poolBlock, LUAMEM_POOL_BYTES, static_cast<uint32_t>(LUAMEM_POOL_FLAGS) | static_cast<uint32_t>(MEM_POOL_ZEROED),
                                   LUAMEM_poolName);
  if (!g_luamem.pool) {
    MEM_free(g_luamem.poolBlock);
    destroyLists();
    std::memset(&g_luamem, 0, sizeof g_luamem);
    return 0;
  }
  return 1;
}

void LUAMEM_shutdown() {
  if (!g_luamem.pool) return;
  MEM_poolDestroy(LUAMEM_poolName);
  MEM_free(g_luamem.poolBlock);
  destroyLists();
  std::memset(&g_luamem, 0, sizeof g_luamem);
}

int LUAMEM_isReady() { return g_luamem.pool != nullptr; }

static void* allocHeap(size_t size) {
  return MEM_allocMemory(static_cast<uint32_t>(size), 0, g_luamem.pool, -1);
}

void* LUAMEM_alloc(void*, void* block, size_t oldSize, size_t newSize) {
  if (!g_luamem.pool) return nullptr;
  int oldClass = classOfBlock(block, oldSize);
  if (newSize == 0) {
    if (block) {
      if (oldClass >= 0)
        BLOCKLIST_free(g_luamem.rows[oldClass].list, block);
      else
        MEM_free(block);
    }
    return nullptr;
  }
  // The script state treats null as its memory error; a shrink must succeed,
  // so where no smaller block can be had the old one is kept.
  if (newSize >= LUAMEM_TOO_BIG) return nullptr;
  int newClass = classOfSize(newSize);
  if (!block) return newClass >= 0 ? BLOCKLIST_alloc(g_luamem.rows[newClass].list) : allocHeap(newSize);
  bool shrink = newSize <= oldSize;
  if (oldClass >= 0 && newClass >= 0) {
    if (oldClass == newClass) return block;
    void* fresh = BLOCKLIST_alloc(g_luamem.rows[newClass].list);
    if (!fresh) return shrink ? block : nullptr;
    uint32_t oldMax = g_luamem.rows[oldClass].maxSize;
    uint32_t newMax = g_luamem.rows[newClass].maxSize;
    std::memcpy(fresh, block, oldMax < newMax ? oldMax : newMax);
    BLOCKLIST_free(g_luamem.rows[oldClass].list, block);
    return fresh;
  }
  if (oldClass >= 0) {
    void* fresh = allocHeap(newSize);
    if (!fresh) return nullptr;
    uint32_t oldMax = g_luamem.rows[oldClass].maxSize;
    std::memcpy(fresh, block, newSize < oldMax ? newSize : oldMax);
    BLOCKLIST_free(g_luamem.rows[oldClass].list, block);
    return fresh;
  }
  if (newClass >= 0) {
    // A heap block holds more than the largest class, so the whole element
    // is filled; the block's own size bounds the copy all the same.
    void* fresh = BLOCKLIST_alloc(g_luamem.rows[newClass].list);
    if (!fresh) return shrink ? block : nullptr;
    uint32_t newMax = g_luamem.rows[newClass].maxSize;
    uint32_t have = MEM_getSize(block);
    std::memcpy(fresh, block, have < newMax ? have : newMax);
    MEM_free(block);
    return fresh;
  }
  void* fresh = MEM_realloc(block, static_cast<uint32_t>(newSize));
  if (!fresh) return shrink ? block : nullptr;
  return fresh;
}
