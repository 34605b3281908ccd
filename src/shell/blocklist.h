// Fixed-size element pools kept in chained blocks.
#pragma once
#include <cstdint>

struct CritSection;
struct BLOCKLIST;

// Create flags.
enum : uint32_t {
  BLOCKLIST_KEEP_FIRST = 1,
  BLOCKLIST_NEVER_RELEASE = 2,
  BLOCKLIST_OWN_LOCK = 4,
};

BLOCKLIST* BLOCKLIST_createNamed(void* memory, uint32_t count, uint32_t elemSize, uint32_t inUseMask,
                                 uint32_t grow, uint32_t createFlags, const char* name);
BLOCKLIST* BLOCKLIST_create(void* memory, uint32_t count, uint32_t elemSize, uint32_t inUseMask,
                            uint32_t grow, uint32_t createFlags);
void* BLOCKLIST_alloc(BLOCKLIST* list);
void BLOCKLIST_free(BLOCKLIST* list, void* elem);
int BLOCKLIST_owns(BLOCKLIST* list, const void* p);
void* BLOCKLIST_getUsed(BLOCKLIST* list, int n);
typedef int (*BlocklistPredicate)(BLOCKLIST* list, void* elem, void* user);
void* BLOCKLIST_find(BLOCKLIST* list, BlocklistPredicate pred, void* user);
void BLOCKLIST_destroy(BLOCKLIST* list);
