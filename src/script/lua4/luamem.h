// The script allocator: every block of the script state comes from eleven
// size-class block lists (1 to 640 bytes) or, for larger blocks, from the
// heap pool "Script MemPool".
#pragma once
#include <cstddef>
#include <cstdint>

struct MemSizeClass;

enum : uint32_t {
  LUAMEM_POOL_BYTES = 0x80000,      // size of "Script MemPool"
  LUAMEM_POOL_FLAGS = 0x80003,      // 16-byte alignment, retried in the root pool when full
  LUAMEM_TOO_BIG = 0xFFFFFFFDu,     // requests of this size or more are refused
};
constexpr int LUAMEM_GAME_CLASS_COUNT = 11;

extern const char LUAMEM_poolName[];  // "Script MemPool"

// The game's eleven size classes ("LUA_MEM  1-16" to "LUA_MEM 625-640"), to
// be copied into the caller's own rows (the allocator keeps a pointer to them
// and fills their block lists).
extern const MemSizeClass LUAMEM_gameClasses[LUAMEM_GAME_CLASS_COUNT];

// Creates a block list per row (the row's initial count of elements of its
// largest size, separate in-use words, its grow count, first block kept, and
// the blocks it adds kept too once emptied: the collections empty them at
// every cycle, and the scripts' share of the root pool holds them) and
// the heap pool inside a block of the current pool. The rows must be in
// ascending size order and stay valid. Answers 1, or 0 when something could
// not be had (nothing is left behind then); a second call answers 1 and
// changes nothing.
int LUAMEM_init(MemSizeClass* rows, int count);
// Gives the block lists and the pool back. No script state may be open.
void LUAMEM_shutdown();
int LUAMEM_isReady();

// The script state's one allocation routine: allocates (no old block),
// resizes, and frees (new size 0, answers null). A request that cannot be met
// answers null and leaves the old block as it was; a shrink that cannot move
// to the smaller class keeps the old block.
void* LUAMEM_alloc(void* user, void* block, size_t oldSize, size_t newSize);
