// Pose evaluation: key sampling, the operators that combine a node's sample
// with the pose accumulated in the module's channel buffers, the bone
// matrices built from the root node's buffer, and the bind offsets.
//
// ANM_evaluate resets every bone's done flag and scale and both channel
// buffers to the rest pose, runs the root's tree (each node evaluates its
// next sibling and its chain before its own operators), builds the bone
// matrices when the root is reached, dispatches the root's notes and applies
// its bind offsets. Without a root node it only clears the delta root
// controls (no motion). Nothing is allocated on the
// way: the buffers and the matrix scratch are the module's.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "world/anim/animcache.h"

struct Animator;
struct AnimNode;
struct AnimBoneControl;

// The post-evaluate callback's result; 0 without one or without a root node.
int ANM_evaluate(Animator* animator);

// The evaluate functions of the operator kinds (sample, slerp blend, blend
// by bone weights, add, subtract, swap buffers, select buffer).
void ANM_opEvaluateSample(AnimNode* node, AnimOp* op, AnimBoneControl* controls, int32_t controlCount);
void ANM_opEvaluateSlerp(AnimNode* node, AnimOp* op, AnimBoneControl* controls, int32_t controlCount);
void ANM_opEvaluateBlend(AnimNode* node, AnimOp* op, AnimBoneControl* controls, int32_t controlCount);
void ANM_opEvaluateAdd(AnimNode* node, AnimOp* op, AnimBoneControl* controls, int32_t controlCount);
void ANM_opEvaluateSubtract(AnimNode* node, AnimOp* op, AnimBoneControl* controls, int32_t controlCount);
void ANM_opEvaluateSwap(AnimNode* node, AnimOp* op, AnimBoneControl* controls, int32_t controlCount);
void ANM_opEvaluateSelect(AnimNode* node, AnimOp* op, AnimBoneControl* controls, int32_t controlCount);

// Linear sampling of a track of `count` keys (key k's time from `timeAt`):
// the key found at or before t and the key after it with the fraction
// between them; b = a and u = 0 when the value is key a's alone.
void ANM_findKeySpan(int32_t count, float t, float length, int loop, float (*timeAt)(const void*, int32_t),
                     const void* keys, int32_t* a, int32_t* b, float* u);

// One bone of a node sampled at a time (linear or TCB). Parts the file has
// no keys for take the defaults: scale (1, 1, 1), the identity rotation,
// position (0, 0, 0); `has` gets bit 0 for a scale track, bit 1 rotation,
// bit 2 position.
void ANM_sampleBone(const AnimNode* node, int32_t fileBone, float time, VEC3* scale, QUAT* rotation,
                    VEC3* position, uint32_t* has);

// The bone matrix paths of the root node.
enum AnimMatrixPath { ANM_PATH_FAST = 0, ANM_PATH_SCALED = 1, ANM_PATH_GENERAL = 2 };
AnimMatrixPath ANM_matrixPath(const Animator* animator, const AnimNode* root);
// Builds the bone matrices from the current channel buffer by a given path.
void ANM_buildBoneMatrices(Animator* animator, AnimNode* root, AnimMatrixPath path);

// Gives the node the bind sets of `other` (with its bone offsets) when
// given, else those of its own entry, built there on first need.
void ANM_nodeBuildBindMatrices(AnimNode* node, AnimCacheEntry* entry, AnimCacheEntry* other);
