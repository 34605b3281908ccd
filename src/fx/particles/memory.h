// Particle memory: one block taken once from the shell's memory and handed
// out by a zero-filling bump allocator. Nothing is freed one by one: layers
// of effects are dropped by moving the fill back to the lower or upper
// reserve mark. Every request is rounded up to 16 bytes, so records that hold
// pointers stay aligned; the marks and the free count work in rounded bytes.
#pragma once
#include <cstdint>

enum : uint32_t { PART_MEM_ALIGN = 16 };

// Takes the block on the first successful call (tagged with the memory
// group "PARTICLE_MEMORY"); answers the total size, also on later calls,
// which take nothing; 0 when the block cannot be taken.
uint32_t PART_memInit(uint32_t size);
// Gives the block back and forgets everything (program end and tests).
void PART_memShutdown();
// The next `size` bytes (rounded up to 16), zero-filled; fatal with
// "PART_HX_MEMPOOL out of memory, how many effects?????" when fewer are free.
void* PART_memAlloc(uint32_t size);
// As PART_memAlloc without the zero-fill, for records whose every field the
// caller writes at once (the loader's curve points and frames).
void* part_memTake(uint32_t size);
void PART_memSetReserveLower();
void PART_memFreeToReserveLower();
void PART_memSetReserveUpper();
void PART_memFreeToReserveUpper();
void PART_memFreeAll();

// Where the fill goes back to when freeing to the lower or upper mark.
const void* PART_memLowerMark();
const void* PART_memUpperMark();
// 1 when the record lies in the block at or above `mark` (dropped by a free
// back to that mark).
int PART_memIsAbove(const void* record, const void* mark);

uint32_t PART_memFree();
uint32_t PART_memTotal();
// The request size as the allocator counts it.
inline uint32_t PART_memRound(uint32_t size) {
  return static_cast<uint32_t>((static_cast<uint64_t>(size) + (PART_MEM_ALIGN - 1)) & ~uint64_t(PART_MEM_ALIGN - 1));
}
// Whether `bytes` more would fit (in rounded units), without dying.
int PART_memFits(uint64_t bytes);
