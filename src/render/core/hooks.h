// The services of the animation system and the camera base that the renderer
// calls: live animation nodes and the animation cache, animators with their
// bone matrices, and the current game camera.
//
// Those services are built above the render area, so the renderer reaches
// them through this record: the world area fills it at start-up, tests fill
// it with small fakes. A slot left null answers as if no animation system or
// camera existed (no node, no animator, identity matrices, no camera).
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct AnimNode;        // a live node of the animation system, opaque here
struct Animator;        // a skeleton evaluator, opaque here
struct AnimCacheEntry;  // an entry of the animation cache, opaque here
struct Camera;          // a camera of the camera base, opaque here
struct HX_CAMERA;       // the renderer's camera
struct MTX;

// Called with the node's user data when the node is destroyed.
typedef void (*AnimNodeFreeFn)(void* user);

#define HX_HOOK_SLOTS(X)                                                                                     \
  /* A live node for the animation file (loaded into the cache on first use);                                \
     null when no node can be had. */                                                                        \
  X(AnimNode*, newNode, (const char* path, uint32_t flags, float rate))                                      \
  /* Destroys the node with its siblings and blend chain; its free callback                                  \
     runs first, with the node's user data; the cache reference is released. */                              \
  X(void, freeNode, (AnimNode * node))                                                                       \
  /* Stores the function called with `user` when the node is destroyed. */                                   \
  X(void, nodeSetFreeCallback, (AnimNode * node, AnimNodeFreeFn callback, void* user))                       \
  /* The cache entry of that key, or null. */                                                                \
  X(AnimCacheEntry*, cacheFindByKey, (uint32_t key))                                                         \
  /* Frees the entry's data and removes it when its count is zero. */                                        \
  X(void, cacheRelease, (AnimCacheEntry * entry))                                                            \
  /* A skeleton evaluator for `count` named links; null when none can be had. */                             \
  X(Animator*, newAnimator, (int32_t count, const char* const* names, const char* rootBone, uint32_t flags)) \
  /* Destroys the animator with its node tree (each node's free callback runs). */                           \
  X(void, freeAnimator, (Animator * animator))                                                               \
  /* Makes the node the animator's root, binding its bones by name. */                                       \
  X(void, setRootNode, (Animator * animator, AnimNode* node))                                                \
  /* The model-space matrix of a bone, in the animator's link order. */                                      \
  X(void, getBoneModelMatrix, (Animator * animator, int32_t bone, MTX* out))                                 \
  /* The matrix of that index in the animator's matrix array of the given set. */                            \
  X(const MTX*, getBoneMatrix, (Animator * animator, int32_t index, int32_t set))                            \
  /* The node fields the renderer reads: the animation-cache key, and the bone                               \
     count and bone names of the parsed animation header. */                                                 \
  X(uint32_t, nodeCacheKey, (const AnimNode* node))                                                          \
  X(int32_t, nodeBoneCount, (const AnimNode* node))                                                          \
  X(const char* const*, nodeBoneNames, (const AnimNode* node))                                               \
  /* The current camera (head of the camera base's list), null when none. */                                 \
  X(Camera*, cameraList, ())                                                                                 \
  /* The camera's first function: its renderer camera. */                                                    \
  X(HX_CAMERA*, cameraRenderCamera, (Camera * camera))

struct HxHooks {
  HX_HOOK_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(HxHooks, HX_HOOK_SLOTS(HOOK_ROW))

// Installs the services; null slots, or a null record, take the do-nothing
// answers. The record is copied.
void HX_setHooks(const HxHooks* hooks);
// The installed services, every slot filled.
const HxHooks* HX_getHooks();
