#include "render/core/hooks.h"

#include "shell/core/maths.h"

namespace {

MTX g_identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

AnimNode* noNode(const char*, uint32_t, float) { return nullptr; }
void noFreeNode(AnimNode*) {}
void noSetFreeCallback(AnimNode*, AnimNodeFreeFn, void*) {}
AnimCacheEntry* noCacheEntry(uint32_t) { return nullptr; }
void noCacheRelease(AnimCacheEntry*) {}
Animator* noAnimator(int32_t, const char* const*, const char*, uint32_t) { return nullptr; }
void noFreeAnimator(Animator*) {}
void noSetRoot(Animator*, AnimNode*) {}
void identityBone(Animator*, int32_t, MTX* out) { MTX_identity(out); }
const MTX* identityMatrix(Animator*, int32_t, int32_t) { return &g_identity; }
uint32_t noKey(const AnimNode*) { return 0; }
int32_t noBones(const AnimNode*) { return 0; }
const char* const* noBoneNames(const AnimNode*) { return nullptr; }
Camera* noCamera() { return nullptr; }
HX_CAMERA* noRenderCamera(Camera*) { return nullptr; }

const HxHooks kDefaults = {noNode,       noFreeNode,    noSetFreeCallback, noCacheEntry, noCacheRelease,
                           noAnimator,   noFreeAnimator, noSetRoot,        identityBone, identityMatrix,
                           noKey,        noBones,       noBoneNames,       noCamera,     noRenderCamera};

HxHooks g_hooks = kDefaults;

template <class F>
void fill(F* slot, F given, F fallback) {
  *slot = given ? given : fallback;
}

}  // namespace

void HX_setHooks(const HxHooks* hooks) {
  const HxHooks& h = hooks ? *hooks : kDefaults;
  fill(&g_hooks.newNode, h.newNode, kDefaults.newNode);
  fill(&g_hooks.freeNode, h.freeNode, kDefaults.freeNode);
  fill(&g_hooks.nodeSetFreeCallback, h.nodeSetFreeCallback, kDefaults.nodeSetFreeCallback);
  fill(&g_hooks.cacheFindByKey, h.cacheFindByKey, kDefaults.cacheFindByKey);
  fill(&g_hooks.cacheRelease, h.cacheRelease, kDefaults.cacheRelease);
  fill(&g_hooks.newAnimator, h.newAnimator, kDefaults.newAnimator);
  fill(&g_hooks.freeAnimator, h.freeAnimator, kDefaults.freeAnimator);
  fill(&g_hooks.setRootNode, h.setRootNode, kDefaults.setRootNode);
  fill(&g_hooks.getBoneModelMatrix, h.getBoneModelMatrix, kDefaults.getBoneModelMatrix);
  fill(&g_hooks.getBoneMatrix, h.getBoneMatrix, kDefaults.getBoneMatrix);
  fill(&g_hooks.nodeCacheKey, h.nodeCacheKey, kDefaults.nodeCacheKey);
  fill(&g_hooks.nodeBoneCount, h.nodeBoneCount, kDefaults.nodeBoneCount);
  fill(&g_hooks.nodeBoneNames, h.nodeBoneNames, kDefaults.nodeBoneNames);
  fill(&g_hooks.cameraList, h.cameraList, kDefaults.cameraList);
  fill(&g_hooks.cameraRenderCamera, h.cameraRenderCamera, kDefaults.cameraRenderCamera);
}

const HxHooks* HX_getHooks() { return &g_hooks; }
