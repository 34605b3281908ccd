/*
 * Holds one process-wide record of service callbacks, which starts as a copy of the do-nothing
 * functions and is replaced whole by HX_setHooks. Callers of HX_getHooks therefore test a
 * service's answer, not the slot.
 */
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
// Hands out the one shared matrix, whatever the animator, index or set.
const MTX* identityMatrix(Animator*, int32_t, int32_t) { return &g_identity; }
uint32_t noKey(const AnimNode*) { return 0; }
int32_t noBones(const AnimNode*) { return 0; }
const char* const* noBoneNames(const AnimNode*) { return nullptr; }
Camera* noCamera() { return nullptr; }
HX_CAMERA* noRenderCamera(Camera*) { return nullptr; }

// Filled by position, so the order must follow HX_HOOK_SLOTS.
const HxHooks kDefaults = {noNode,       noFreeNode,    noSetFreeCallback, noCacheEntry, noCacheRelease,
                           noAnimator,   noFreeAnimator, noSetRoot,        identityBone, identityMatrix,
                           noKey,        noBones,       noBoneNames,       noCamera,     noRenderCamera};

HxHooks g_hooks = kDefaults;

}  // namespace

void HX_setHooks(const HxHooks* hooks) {
  // Nulls are filled in a local copy, so g_hooks never holds an empty slot.
  HxHooks rec = hooks ? *hooks : kDefaults;
  HOOK_fill(rec, kDefaults);
  g_hooks = rec;
}

// The address stays the same; a kept pointer sees later HX_setHooks calls.
const HxHooks* HX_getHooks() { return &g_hooks; }
