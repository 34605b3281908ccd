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
// PART_memInit for a block that stands in for memory a script did not set
// up: once it is taken, running out names it as the stand-in.
uint32_t PART_memInitStandIn(uint32_t size);
// Gives the block back and forgets everything (program end and tests).
void PART_memShutdown();
// Names the file that sizes the memory (the effects' start-up script), for
// the fatal message when the memory runs out or was never set up.
void PART_memSetSizedBy(const char* file);
// The fatal end of a request for `bytes` that the memory cannot give.
[[noreturn]] void part_memOutOfMemory(uint64_t bytes);

// The fill point and the bytes free past it. Taking is inline: the loader
// takes thousands of small records a file.
struct PartMemFill {
  uint8_t* at;  // null before PART_memInit
  uint32_t free;
};
extern PartMemFill part_memFill;

// The request size as the allocator counts it.
inline uint64_t part_memRoundWide(uint64_t size) { return (size + (PART_MEM_ALIGN - 1)) & ~uint64_t(PART_MEM_ALIGN - 1); }
inline uint32_t PART_memRound(uint32_t size) { return static_cast<uint32_t>(part_memRoundWide(size)); }

// part_memTake the long way: with AddressSanitizer's marks, and fatal when
// fewer bytes are free.
void* part_memTakeChecked(uint32_t size);

// As PART_memAlloc without the zero-fill, for records whose every field the
// caller writes at once (the loader's curve points and frames).
inline void* part_memTake(uint32_t size) {
#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
  return part_memTakeChecked(size);
#else
  const uint64_t n = part_memRoundWide(size);
  if (!part_memFill.at || n > part_memFill.free) return part_memTakeChecked(size);
  uint8_t* p = part_memFill.at;
  part_memFill.at += n;
  part_memFill.free -= static_cast<uint32_t>(n);
  return p;
#endif
}

// Gives back the last `size` bytes taken (rounded up to 16) when nothing
// was taken after them: a record found to be needed no more.
void part_memGiveBack(uint32_t size);

// The next `size` bytes (rounded up to 16), zero-filled; fatal with
// "PART_HX_MEMPOOL out of memory, how many effects?????" when fewer are free.
void* PART_memAlloc(uint32_t size);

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
// Whether `bytes` more would fit (in rounded units), without dying.
inline int PART_memFits(uint64_t bytes) { return part_memFill.at && bytes <= part_memFill.free; }
