// The renderer pool "HX POOL" with its memory group "HX GROUP": every
// renderer record is allocated from it.
#pragma once
#include <cstdint>

struct MemSizeClass;

// The renderer's memory configuration: the pool size in bytes and the size
// classes to attach to the pool.
struct HX_LIBCONFIG {
  uint32_t poolSize;
  MemSizeClass* blockLists;
  uint32_t blockListCount;
};

// Stores the three values; a null configuration means size 0 and no table.
void hx_setLibConfig(const HX_LIBCONFIG* config);
const HX_LIBCONFIG* hx_getLibConfig();

// Takes the configured range from the current pool, creates "HX POOL" inside
// it (creation flags 3), attaches the size classes and declares "HX GROUP".
// Answers 1, or 0 when the range or the pool cannot be had.
int HX_poolCreate();
// Destroys the group and the pool and frees the range.
void HX_poolDestroy();

// `size` bytes with the allocation flags of the memory module from
// "HX POOL", with "HX GROUP" current around the call; the tag is descriptive
// only. Null when the pool is exhausted. Blocks are freed with MEM_free.
void* HX_alloc(const char* tag, uint32_t size, uint32_t flags);
// A copy of the text, terminator included, allocated like HX_alloc.
char* HX_strdup(const char* tag, const char* text, uint32_t flags);

// Makes "HX POOL" and "HX GROUP" current for allocations made by other
// modules on the renderer's behalf (hash tables, block lists); pair with
// hx_poolPop.
void hx_poolPush();
void hx_poolPop();
