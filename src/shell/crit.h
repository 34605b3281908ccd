// The pool of re-entrant critical sections every lock of the system comes from.
#pragma once
#include <cstdint>

struct PfLock;

// A pool element: the in-use word (bit 31) and the system lock.
struct CritSection {
  uint32_t inUse;
  PfLock* lock;
};

void CRIT_init();
void CRIT_shutdown();
CritSection* CRIT_create();
void CRIT_destroy(CritSection* section);
void CRIT_enter(CritSection* section);
void CRIT_leave(CritSection* section);
