#include "render/core/pool.h"

#include <cstring>

#include "shell/core/memory.h"

namespace {

constexpr char kPoolName[] = "HX POOL";
constexpr char kGroupName[] = "HX GROUP";
// Creation flags of the pool: blocks aligned to 16 bytes unless asked.
constexpr uint32_t kPoolFlags = 3;
// Requests with an explicit alignment get at least pointer alignment, since
// the renderer's records hold native pointers.
constexpr uint32_t kPointerAlign = 2;

struct PoolState {
  HX_LIBCONFIG config;
  void* range;
};
PoolState g_pool;

uint32_t requestFlags(uint32_t flags) {
  const uint32_t align = flags & MEM_ALIGN_MASK;
  if (align && align < kPointerAlign) flags = (flags & ~MEM_ALIGN_MASK) | kPointerAlign;
  return flags;
}

}  // namespace

void hx_setLibConfig(const HX_LIBCONFIG* config) {
  if (config)
    g_pool.config = *config;
  else
    g_pool.config = HX_LIBCONFIG{0, nullptr, 0};
}

const HX_LIBCONFIG* hx_getLibConfig() { return &g_pool.config; }

int HX_poolCreate() {
  const HX_LIBCONFIG& c = g_pool.config;
  // A zero-filled block is cleared only where its memory was used before
  // (fresh memory from the root block is zero already), and the pool then
  // leaves it alone: its pages stay untouched until the renderer uses them.
  g_pool.range = MEM_alloc(c.poolSize, MEM_ZERO_FILL);
  if (!g_pool.range) return 0;
  if (!MEM_poolCreate(g_pool.range, c.poolSize, kPoolFlags | MEM_POOL_ZEROED, kPoolName)) {
    MEM_free(g_pool.range);
    g_pool.range = nullptr;
    return 0;
  }
  if (c.blockListCount) MEM_poolAddBlist(kPoolName, c.blockLists, static_cast<int>(c.blockListCount));
  MEM_groupCreate(kGroupName);
  return 1;
}

void HX_poolDestroy() {
  MEM_groupDestroy(kGroupName);
  MEM_poolDestroy(kPoolName);
  MEM_free(g_pool.range);
  g_pool.range = nullptr;
}

void* HX_alloc(const char*, uint32_t size, uint32_t flags) {
  MEM_pushGroup(kGroupName);
  void* p = MEM_allocPool(size, requestFlags(flags), kPoolName);
  MEM_popGroup();
  return p;
}

char* HX_strdup(const char* tag, const char* text, uint32_t flags) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(HX_alloc(tag, static_cast<uint32_t>(n), flags));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void hx_poolPush() {
  MEM_pushPool(kPoolName);
  MEM_pushGroup(kGroupName);
}

void hx_poolPop() {
  MEM_popGroup();
  MEM_popPool();
}
