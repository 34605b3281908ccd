/*
 * Connects the animation module to the renderer's hook record. Both public functions copy the
 * current record, let fill set or clear the animation slots in the copy, and hand the copy back,
 * so the slots that fill does not name keep their values. Small adapters fill the slots that need
 * an answer for a missing node, header or matrix.
 */
#include "world/anim/animhooks.h"

#include "render/core/hooks.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"

namespace {

const MTX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

void boneModelMatrix(Animator* a, int32_t bone, MTX* out) { ANM_getBoneModelMatrix(a, bone, out); }

// The renderer copies the matrix at once and never checks it: a bone the
// animator lacks reads as the identity.
const MTX* boneMatrix(Animator* a, int32_t index, int32_t set) {
  const MTX* m = ANM_getBoneMatrix(a, index, set);
  return m ? m : &kIdentity;
}

uint32_t nodeCacheKey(const AnimNode* n) { return n ? n->key : 0; }
int32_t nodeBoneCount(const AnimNode* n) { return n && n->header ? n->header->boneCount : 0; }
const char* const* nodeBoneNames(const AnimNode* n) { return n && n->header ? n->header->names : nullptr; }

// Installing and removing share this one list, so a slot added here is both set and cleared. A
// slot named in only one of them would go on pointing at the module after removal.
void fill(HxHooks* h, bool on) {
  h->newNode = on ? ANM_newNode : nullptr;
  h->freeNode = on ? ANM_freeNode : nullptr;
  h->nodeSetFreeCallback = on ? ANM_nodeSetFreeCallback : nullptr;
  h->cacheFindByKey = on ? ANM_cacheFindByKey : nullptr;
  h->cacheRelease = on ? ANM_cacheRelease : nullptr;
  h->newAnimator = on ? ANM_newAnimator : nullptr;
  h->freeAnimator = on ? ANM_freeAnimator : nullptr;
  h->setRootNode = on ? ANM_setRootNode : nullptr;
  h->getBoneModelMatrix = on ? boneModelMatrix : nullptr;
  h->getBoneMatrix = on ? boneMatrix : nullptr;
  h->nodeCacheKey = on ? nodeCacheKey : nullptr;
  h->nodeBoneCount = on ? nodeBoneCount : nullptr;
  h->nodeBoneNames = on ? nodeBoneNames : nullptr;
}

}  // namespace

void ANM_installRenderHooks() {
  HxHooks h = *HX_getHooks();
  fill(&h, true);
  HX_setHooks(&h);
}

void ANM_removeRenderHooks() {
  HxHooks h = *HX_getHooks();
  fill(&h, false);
  HX_setHooks(&h);
}
