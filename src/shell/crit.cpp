#include "shell/crit.h"

#include <cstring>
#include <new>

#include "platform/thread.h"
#include "shell/blocklist.h"

namespace {

const uint32_t kFirstCount = 32;
const uint32_t kGrow = 16;
const uint32_t kInUse = 0x80000000u;

// The first block lives in static memory so that locks can be had before the
// memory module exists; more sections come from the root pool.
alignas(16) unsigned char g_firstBlock[blocklist_bytesFor(kFirstCount, sizeof(CritSection))];

struct {
  BLOCKLIST* pool;
  // Guards the pool itself: sections are created and destroyed from any thread.
  PfLock* guard;
} g_crit;

}  // namespace

void CRIT_init() {
  if (g_crit.pool) CRIT_shutdown();
  std::memset(static_cast<void*>(&g_crit), 0, sizeof g_crit);
  std::memset(g_firstBlock, 0, sizeof g_firstBlock);
  g_crit.guard = PF_lockCreate();
  g_crit.pool = BLOCKLIST_createNamed(g_firstBlock, kFirstCount, sizeof(CritSection), kInUse, kGrow,
                                      BLOCKLIST_KEEP_FIRST, "CRITICAL SECTIONS");
}

void CRIT_shutdown() {
  // The locks hold no system resources; the pool's added blocks go back.
  if (g_crit.pool) BLOCKLIST_destroy(g_crit.pool);
  PF_lockDestroy(g_crit.guard);
  std::memset(static_cast<void*>(&g_crit), 0, sizeof g_crit);
}

CritSection* CRIT_create() {
  if (!g_crit.pool) return nullptr;
  PF_lockEnter(g_crit.guard);
  CritSection* section = static_cast<CritSection*>(BLOCKLIST_alloc(g_crit.pool));
  if (section) new (&section->lock) CritLock{{0}, {0}, 0};
  PF_lockLeave(g_crit.guard);
  return section;
}

void CRIT_destroy(CritSection* section) {
  if (!section || !g_crit.pool) return;
  PF_lockEnter(g_crit.guard);
  // A section of a pool that was shut down in between is no longer in use.
  if (BLOCKLIST_owns(g_crit.pool, section) && (section->inUse & kInUse)) BLOCKLIST_free(g_crit.pool, section);
  PF_lockLeave(g_crit.guard);
}

void crit_wait(CritLock* lock) {
  // Announce a waiter, then sleep until the holder lets go.
  uint32_t seen = lock->state.exchange(2, std::memory_order_acquire);
  while (seen != 0) {
    lock->state.wait(2, std::memory_order_relaxed);
    seen = lock->state.exchange(2, std::memory_order_acquire);
  }
}

void crit_wake(CritLock* lock) { lock->state.notify_one(); }
