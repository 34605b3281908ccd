#include "fx/particles/memory.h"

#include <cstring>

#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"

#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
#include <sanitizer/asan_interface.h>
#define PART_POISONING 1
#endif

namespace {

// The fill point and free count are part_memFill.
struct PartMemory {
  uint8_t* start;
  uint8_t* end;
  uint8_t* lower;
  uint8_t* upper;
  uint32_t total;
  uint32_t usedAtLower;
  uint32_t usedAtUpper;
  int started;
  // The end of what has been unpoisoned since the last rewind below it: past
  // it the block is poisoned already, so a rewind poisons only up to here.
  uint8_t* touched;
} g_pm;

// The file that sizes the memory, named when it runs out. Kept apart from
// the block's record: it is named before the block is taken, and forgetting
// the block does not change who sizes it.
char g_sizedBy[FILE_PATH_SIZE];
// The block stands in for memory that file did not set up.
bool g_standIn;

// The space past the fill is poisoned for AddressSanitizer, so that a record
// read or written past its end is caught inside the block too.
void poison(uint8_t* from, uint8_t* to) {
#if PART_POISONING
  if (to > from) ASAN_POISON_MEMORY_REGION(from, static_cast<size_t>(to - from));
#else
  (void)from;
  (void)to;
#endif
}

void unpoison(uint8_t* from, size_t n) {
#if PART_POISONING
  if (n) ASAN_UNPOISON_MEMORY_REGION(from, n);
#else
  (void)from;
  (void)n;
#endif
}

void rewind(uint8_t* to, uint32_t used) {
  part_memFill.at = to;
  part_memFill.free = g_pm.total - used;
  if (g_pm.touched > to) {
    poison(to, g_pm.touched);
    g_pm.touched = to;
  }
}

}  // namespace

PartMemFill part_memFill;

uint32_t PART_memInit(uint32_t size) {
  if (g_pm.started) return g_pm.total;
  size &= ~(PART_MEM_ALIGN - 1);
  MEM_groupCreate("PARTICLE_MEMORY");
  MEM_pushNoGroup();
  MEM_setGroup("PARTICLE_MEMORY");
  // Alignment code 3: 16 bytes.
  void* block = size ? MEM_alloc(size, MEM_ZERO_FILL | 3) : nullptr;
  MEM_popGroup();
  if (!block) return 0;
  g_pm = PartMemory();
  g_pm.start = g_pm.lower = g_pm.upper = static_cast<uint8_t*>(block);
  g_pm.end = g_pm.start + size;
  g_pm.total = size;
  g_pm.started = 1;
  part_memFill = {g_pm.start, size};
  poison(g_pm.start, g_pm.end);
  g_pm.touched = g_pm.start;
  return size;
}

uint32_t PART_memInitStandIn(uint32_t size) {
  const bool taken = g_pm.started != 0;
  const uint32_t total = PART_memInit(size);
  if (!taken && total) g_standIn = true;
  return total;
}

void PART_memShutdown() {
  if (g_pm.started) {
    unpoison(g_pm.start, g_pm.total);
    MEM_free(g_pm.start);
  }
  g_pm = PartMemory();
  part_memFill = PartMemFill();
  g_sizedBy[0] = 0;
  g_standIn = false;
}

void PART_memSetSizedBy(const char* file) { STR_copyN(g_sizedBy, file ? file : "", sizeof g_sizedBy); }

void part_memOutOfMemory(uint64_t bytes) {
  // The file that sizes the memory leads: it is what to mend.
  char line[FILE_PATH_SIZE + 160];
  const auto asked = static_cast<unsigned long long>(bytes);
  if (g_sizedBy[0]) {
    char name[FILE_PATH_SIZE];
    FILE_userPath(g_sizedBy, name, sizeof name);
    if (g_pm.started && g_standIn)
      STR_printfN(line, sizeof line,
                  "%u bytes of particle memory stand in for what \"%s\" did not set up, %u of them free; %llu were "
                  "asked for",
                  g_pm.total, name, part_memFill.free, asked);
    else if (g_pm.started)
      STR_printfN(line, sizeof line, "\"%s\" set up %u bytes of particle memory, %u of them free; %llu were asked for",
                  name, g_pm.total, part_memFill.free, asked);
    else
      STR_printfN(line, sizeof line, "\"%s\" set up no particle memory; %llu bytes were asked for", name, asked);
  } else if (g_pm.started) {
    STR_printfN(line, sizeof line, "%u bytes of particle memory were set up, %u of them free; %llu were asked for",
                g_pm.total, part_memFill.free, asked);
  } else {
    STR_printfN(line, sizeof line, "no particle memory was set up; %llu bytes were asked for", asked);
  }
  DEBUG_abortFile = __FILE__;
  DEBUG_abortLine = __LINE__;
  DEBUG_abortPrintf("%s\nPART_HX_MEMPOOL out of memory, how many effects?????\n", line);
}

void* part_memTakeChecked(uint32_t size) {
  const uint64_t n = part_memRoundWide(size);
  if (!g_pm.started || n > part_memFill.free) part_memOutOfMemory(n);
  uint8_t* p = part_memFill.at;
  unpoison(p, n);
  if (p + n > g_pm.touched) g_pm.touched = p + n;
  part_memFill.at += n;
  part_memFill.free -= static_cast<uint32_t>(n);
  return p;
}

void* PART_memAlloc(uint32_t size) {
  void* p = part_memTake(size);
  std::memset(p, 0, PART_memRound(size));
  return p;
}

void part_memGiveBack(uint32_t size) {
  const uint32_t n = PART_memRound(size);
  part_memFill.at -= n;
  part_memFill.free += n;
  poison(part_memFill.at, part_memFill.at + n);
}

void PART_memSetReserveLower() {
  g_pm.lower = part_memFill.at;
  g_pm.usedAtLower = g_pm.total - part_memFill.free;
}

void PART_memFreeToReserveLower() { rewind(g_pm.lower, g_pm.usedAtLower); }

void PART_memSetReserveUpper() {
  g_pm.upper = part_memFill.at;
  g_pm.usedAtUpper = g_pm.total - part_memFill.free;
}

void PART_memFreeToReserveUpper() { rewind(g_pm.upper, g_pm.usedAtUpper); }

void PART_memFreeAll() {
  g_pm.lower = g_pm.upper = g_pm.start;
  g_pm.usedAtLower = g_pm.usedAtUpper = 0;
  rewind(g_pm.start, 0);
}

const void* PART_memLowerMark() { return g_pm.lower; }
const void* PART_memUpperMark() { return g_pm.upper; }

int PART_memIsAbove(const void* record, const void* mark) {
  const auto at = reinterpret_cast<uintptr_t>(record);
  return g_pm.started && record && at >= reinterpret_cast<uintptr_t>(mark) &&
         at < reinterpret_cast<uintptr_t>(g_pm.end);
}

uint32_t PART_memFree() { return part_memFill.free; }
uint32_t PART_memTotal() { return g_pm.total; }

