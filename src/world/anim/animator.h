// Animators: the skeleton evaluator of one model instance.
//
// An animator knows its bones by name (case-sensitive, through a hash table
// when it has more than one bone), owns one matrix and one scale per bone,
// holds the tree of playing nodes and the bone controls through which the
// game takes the root motion out of an animation and reads it back.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "world/anim/animfile.h"

struct AnimNode;
struct HashTable;

// Animator flags.
enum : uint32_t {
  ANM_AF_TAKE_SCALE = 0x1,     // the root-bone control takes the scale out
  ANM_AF_TAKE_ROTATION = 0x2,  // ... the rotation
  ANM_AF_TAKE_POSITION = 0x4,  // ... the position
  ANM_AF_NO_PARENTS = 0x8,     // inherit-flag path: every bone placed as if it had no parent
  ANM_AF_DELTA = 0x10,         // the root-bone control takes out changes since the last advance
  ANM_AF_SECOND_SET = 0x20,    // keep the second matrix set
  ANM_AF_IDENTITY_SCALE_MATRIX = 0x40,
  ANM_AF_UNIT_SCALE = 0x80,    // the scale vector is not applied to root bones
  ANM_AF_CONTROL_BITS = 0x17,  // shared with the root-bone control
};

// A bone control: what was taken out of one bone's motion.
struct AnimBoneControl {
  uint32_t flags;  // ANM_AF_CONTROL_BITS
  int32_t bone;    // -1 none
  VEC3 scale;
  QUAT rotation;
  VEC3 position;
};

// The last note fired for a bone, and its time.
struct AnimLastNote {
  const AnimNote* note;
  float time;
};

struct Animator;
typedef void (*AnimatorFn)(Animator* animator, void* user);
typedef int (*AnimatorResultFn)(Animator* animator, void* user);
typedef void (*AnimBoneFn)(Animator* animator, int32_t bone, void* user);

struct Animator {
  Animator* prev;  // the module's animator list
  Animator* next;
  int32_t boneCount;
  HashTable* boneHash;     // name to bone index; only with more than one bone
  const char** boneNames;  // one block: a reference per bone, then the packed names
  uint32_t flags;          // ANM_AF_*
  VEC3 scale;
  MTX scaleMatrix;
  int32_t controlCapacity;
  int32_t controlCount;
  AnimBoneControl* controls;  // sorted by bone; the first is the root-bone control
  AnimNode* root;
  MTX* matrices;
  VEC3* scales;
  AnimatorFn preEvaluate;  // before the tree is evaluated
  void* preUser;
  uint32_t* done;          // per bone 1 once its matrix was computed in this evaluation
  AnimatorResultFn postEvaluate;  // called last; its result is the evaluation's
  void* postUser;
  MTX* second;             // the second matrix set, with ANM_AF_SECOND_SET
  AnimBoneFn boneCallback;  // after each bone's matrix is computed
  void* boneUser;
  AnimatorFn bonePass;      // at the start of each pass that computes bone matrices
  void* bonePassUser;
  AnimLastNote* lastNotes;
  void* owner;              // handed to note handlers
};

// A new unlisted animator of n bones named `names` (copied), its root bone
// selected by name when given; null when memory is short.
Animator* ANM_allocAnimator(int32_t n, const char* const* names, const char* rootBone, uint32_t flags);
// The same, linked at the front of the module's animator list.
Animator* ANM_newAnimator(int32_t n, const char* const* names, const char* rootBone, uint32_t flags);
// An unlisted animator with the bones of the node's file and no root bone.
Animator* ANM_allocAnimatorForNode(AnimNode* node, uint32_t flags);
// Destroys the node tree, then the animator.
void ANM_freeAnimator(Animator* animator);

// Bone index by exact name, -1 when absent.
int32_t ANM_findBone(const Animator* animator, const char* name);
int ANM_setRootBone(Animator* animator, const char* name);
int32_t ANM_addBoneControl(Animator* animator, const char* name);
void ANM_setBoneControlFlags(Animator* animator, int32_t control, uint32_t flags);
void ANM_clearBoneControlFlags(Animator* animator, int32_t control, uint32_t flags);
void ANM_setFlags(Animator* animator, uint32_t flags);
void ANM_clearFlags(Animator* animator, uint32_t flags);

void ANM_setScale(Animator* animator, const VEC3* scale);
void ANM_setUnitScale(Animator* animator, int value);
void ANM_setScaleMatrix(Animator* animator, const MTX* matrix);

// The bone's matrix (set 0) or second-set matrix (set 1, when kept); null for
// a bone the animator does not have.
MTX* ANM_getBoneMatrix(Animator* animator, int32_t bone, int32_t set);
VEC3* ANM_getBoneScale(Animator* animator, int32_t bone, int32_t set);
// The bone's matrix without its bind offset; 0 (out the identity) when the
// root node does not animate the bone, else 1.
int ANM_getBoneModelMatrix(const Animator* animator, int32_t bone, MTX* out);
// out = scale x rotation, with the position as translation; each may be null.
void ANM_composeMatrix(MTX* out, const VEC3* position, const QUAT* rotation, const VEC3* scale);

void ANM_setBoneCallback(Animator* animator, AnimBoneFn callback, void* user);
void ANM_setBonePassCallback(Animator* animator, AnimatorFn callback, void* user);
void ANM_setOwner(Animator* animator, void* owner);

// Per source bone the target bone named prefix + its name, -1 when absent
// (or when the two together exceed ANM_PREFIXED_NAME_MAX characters). A new
// block (MEM_free it), or null when memory is short.
enum { ANM_PREFIXED_NAME_MAX = 255 };
int32_t* ANM_mapBonesByPrefix(const Animator* target, const char* prefix, const Animator* source);
// For every target bone k with map[k] = m of 0 or more, copies source bone
// m's matrix and scale (and second-set matrix when both keep one) into bone
// k, and the values of m's bone control into the control of k.
void ANM_copyMappedBones(const Animator* source, const int32_t* map, Animator* target);
