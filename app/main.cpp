// The program's entry point. At this stage it brings the memory system up as
// the start-up does and reports the pools.
#include <cstdio>

#include "platform/system.h"
#include "shell/crit.h"
#include "shell/debug.h"
#include "shell/memory.h"
#include "shell/settings.h"

namespace {

// The game's size classes for the root pool.
MemSizeClass g_rootClasses[] = {
    {"IVBLIST 1-16", 1, 16, 4000, 50, nullptr, {0, 0}},
    {"IVBLIST 17-32", 17, 32, 1000, 50, nullptr, {0, 0}},
    {"IVBLIST 33-64", 33, 64, 1000, 50, nullptr, {0, 0}},
    {"IVBLIST 65-96", 65, 96, 600, 50, nullptr, {0, 0}},
    {"IVBLIST 97-128", 97, 128, 500, 100, nullptr, {0, 0}},
    {"IVBLIST 129-160", 129, 160, 150, 50, nullptr, {0, 0}},
    {"IVBLIST 161-224", 161, 224, 200, 50, nullptr, {0, 0}},
};

void printPool(const char* label, const char* name) {
  MemPoolInfo info;
  if (!MEM_getPoolInfo(name, &info)) return;
  std::printf("%-20s size %10u free %10u used %10u (%u blocks) lent %10u free blocks %u peak %u\n", label,
              info.size, info.freeBytes, info.usedBlocks, info.usedCount, info.lentBlocks, info.freeCount,
              info.peakBlocks);
}

}  // namespace

int main() {
  // First pass: modules clear their records and take their defaults; the
  // game's configuration sets the memory sizes.
  sys_clearSettings();
  DEBUG_init();
  mem_clear();
  MEM_setAllocator(PF_allocRoot);
  SYS_setMemoryConfig(0, 0x8000000, 0x10400000);
  SYS_setRootBlockLists(g_rootClasses, static_cast<int32_t>(sizeof g_rootClasses / sizeof g_rootClasses[0]));

  // Second pass: locks first, then memory.
  CRIT_init();
  MEM_init();
  DEBUG_start();

  printPool("root", nullptr);
  MemTotals totals;
  MEM_getTotals(&totals);
  std::printf("pools %u groups %u total %u free %u used %u\n", totals.poolCount, totals.groupCount, totals.size,
              totals.freeBytes, totals.usedBlocks);

  DEBUG_shutdown();
  mem_shutdown();
  CRIT_shutdown();
  return 0;
}
