/*
 * Creates and frees animation records tied to nodes from the hook table. Both creators register
 * hx_animNodeFreed with the record as its argument, so freeing a node sends its record to the
 * database for release. Masters own their file name; instances borrow it.
 */
#include "render/resources/anim.h"

#include "render/core/hooks.h"
#include "render/core/pool.h"
#include "render/resources/database.h"
#include "shell/core/memory.h"

namespace {
constexpr float kInstanceRate = 30.0f;
}

HX_ANIM* HX_animLoad(const char* path, uint32_t nodeFlags, float rate) {
  auto* a = static_cast<HX_ANIM*>(HX_alloc("HX_ANIM", sizeof(HX_ANIM), MEM_ZERO_FILL));
  if (!a) return nullptr;
  const HxHooks* h = HX_getHooks();
  a->node = h->newNode(path, nodeFlags, rate);
  a->fileName = HX_strdup("HX_ANIM filename", path, 0);
  a->master = 1;
  a->refCount = 0;
  // A null node still leaves a registered, returned record, just without a callback.
  if (a->node) h->nodeSetFreeCallback(a->node, hx_animNodeFreed, a);
  DB_addAnim(a);
  return a;
}

HX_ANIM* HX_animInstanceCreate(HX_ANIM* master, uint32_t nodeFlags) {
  auto* a = static_cast<HX_ANIM*>(HX_alloc("HX_ANIM instance", sizeof(HX_ANIM), MEM_ZERO_FILL));
  if (!a) return nullptr;
  // Counted only after the allocation succeeds, so a failed call leaves refCount unchanged.
  master->refCount++;
  a->master = 0;
  a->refCount = 0;
  a->masterAnim = master;
  a->fileName = master->fileName;
  a->next = nullptr;
  const HxHooks* h = HX_getHooks();
  a->node = h->newNode(a->fileName, nodeFlags, kInstanceRate);
  if (a->node) h->nodeSetFreeCallback(a->node, hx_animNodeFreed, a);
  return a;
}

void HX_animFree(HX_ANIM* anim, int releaseCache) {
  if (releaseCache && anim->cacheKey) {
    const HxHooks* h = HX_getHooks();
    // The record holds only a key, so an entry no longer found is skipped.
    if (AnimCacheEntry* entry = h->cacheFindByKey(anim->cacheKey)) h->cacheRelease(entry);
  }
  if (anim->master) MEM_free(anim->fileName);
  MEM_free(anim);
}

void hx_animNodeFreed(void* anim) { DB_releaseAni(static_cast<HX_ANIM*>(anim)); }
