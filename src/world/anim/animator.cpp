/*
 * Creates and frees animators and edits the state they carry: bone names and their lookup table,
 * matrices, scales, flags and bone controls. Allocation copies the names first, then builds the
 * table, because choosing a root bone already needs the lookup. Controls sit in an array sorted by
 * bone, of which controlCount entries are in use, and adding one may move the array and shift
 * later entries. Changes to scale or flags keep the derived flag bits in step. Two animators are
 * connected through an index map made from prefixed bone names, which then drives the copying of
 * bones.
 */
#include "world/anim/animator.h"

#include <cstring>

#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"

namespace {

const uint32_t kFirstControls = 8;  // the first growth of the control array
// Capacity goes from 1 to 8, then 16, 24 and so on.
const uint32_t kControlGrowth = 8;

// Leaves flags and bone as they are; the callers set those themselves.
void resetControl(AnimBoneControl* c) {
  c->scale = {1, 1, 1};
  QUAT_identity(&c->rotation);
  c->position = {0, 0, 0};
}

bool sameBone(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Copies the names into one block: a reference per bone, then the packed
// names. Null when memory is short.
const char** copyNames(int32_t n, const char* const* names) {
  // Sized in 64 bits so that the sum can't wrap before the limit test. With 8-byte pointers, "hip"
  // and "head" need 2 x 8 + 4 + 5 = 25 bytes. A null name is stored as an empty string, so table
  // entries are never null.
  uint64_t bytes = static_cast<uint64_t>(n) * sizeof(char*);
  for (int32_t i = 0; i < n; ++i) bytes += std::strlen(names[i] ? names[i] : "") + 1;
  if (bytes > 0x7fffffffu) return nullptr;
  auto* table = static_cast<const char**>(MEM_alloc(static_cast<uint32_t>(bytes), 0));
  if (!table) return nullptr;
  char* text = reinterpret_cast<char*>(table + n);
  for (int32_t i = 0; i < n; ++i) {
    const char* name = names[i] ? names[i] : "";
    const size_t length = std::strlen(name) + 1;
    std::memcpy(text, name, length);
    table[i] = text;
    text += length;
  }
  return table;
}

// A bone buffer of n elements; running out of memory here is fatal.
void* boneBuffer(int32_t n, uint32_t elementBytes, const char* what) {
  // At least one element is requested, so a skeleton without bones still gets a real buffer. A
  // size over the limit takes the same fatal path as a failed allocation.
  const uint64_t bytes = static_cast<uint64_t>(n > 0 ? n : 1) * elementBytes;
  void* p = bytes <= 0x7fffffffu ? MEM_alloc(static_cast<uint32_t>(bytes), MEM_ZERO_FILL) : nullptr;
  if (!p) DEBUG_ABORT("Could not allocate memory for %s", what);
  return p;
}

// Frees the parts that can exist before the bone buffers are made, then the animator itself. The
// tests for null rely on the zero-filled allocation, so it works at any early failure and as the
// last step of ANM_freeAnimator.
void freeParts(Animator* a) {
  if (a->boneHash) HASH_destroy(a->boneHash);
  if (a->boneNames) MEM_free(a->boneNames);
  if (a->controls) MEM_free(a->controls);
  MEM_free(a);
}

// The bone's control, or null.
const AnimBoneControl* controlOf(const Animator* a, int32_t bone) {
  for (int32_t i = 0; i < a->controlCount; ++i)
    if (a->controls[i].bone == bone) return &a->controls[i];
  return nullptr;
}

}  // namespace

// Failures up to the control array undo everything and answer null; a failure of the three bone
// buffers after that is fatal. The second matrix set and the last notes may stay null without
// failing the call, so their users must test the pointers.
Animator* ANM_allocAnimator(int32_t n, const char* const* names, const char* rootBone, uint32_t flags) {
  if (n < 0 || (n > 0 && !names)) return nullptr;
  // The channel and scratch buffers are shared by the module and must hold the largest skeleton.
  if (ANM_module.flags & ANM_MF_STARTED) ANM_growBuffers(n);
  auto* a = static_cast<Animator*>(MEM_alloc(sizeof(Animator), MEM_ZERO_FILL));
  if (!a) return nullptr;
  a->boneCount = n;
  if (n > 0 && !(a->boneNames = copyNames(n, names))) {
    freeParts(a);
    return nullptr;
  }
  // A single bone gets no table; ANM_findBone then compares the name directly.
  if (n > 1) {
    a->boneHash = HASH_create(n);
    for (int32_t i = 0; a->boneHash && i < n; ++i) {
      // A repeated name keeps its first bone, as the search in order does.
      const int r = HASH_addEntry(a->boneHash, a->boneNames[i], static_cast<uintptr_t>(i));
      if (r != HASH_OK && r != HASH_EXISTS) {
        // Clearing the pointer both ends the loop and leads to the failure branch below.
        HASH_destroy(a->boneHash);
        a->boneHash = nullptr;
      }
    }
    if (!a->boneHash) {
      freeParts(a);
      return nullptr;
    }
  }
  // One control exists even without a root bone, because ANM_setRootBone writes to the first slot
  // without testing for it.
  a->controls = static_cast<AnimBoneControl*>(MEM_alloc(sizeof(AnimBoneControl), MEM_ZERO_FILL));
  if (!a->controls) {
    freeParts(a);
    return nullptr;
  }
  a->controlCapacity = 1;
  a->scale = {1, 1, 1};
  // The two added bits describe the unit scale and identity matrix set beside this line; the
  // setters keep them true later.
  a->flags = flags | ANM_AF_UNIT_SCALE | ANM_AF_IDENTITY_SCALE_MATRIX;
  MTX_identity(&a->scaleMatrix);
  if (rootBone) {
    // The result is not tested: an unknown root name still gives a working animator, with no
    // control in use.
    ANM_setRootBone(a, rootBone);
  } else {
    resetControl(&a->controls[0]);
    a->controls[0].bone = -1;
  }

  a->matrices = static_cast<MTX*>(boneBuffer(n, sizeof(MTX), "bone matrices"));
  a->scales = static_cast<VEC3*>(boneBuffer(n, sizeof(VEC3), "bone scales"));
  a->done = static_cast<uint32_t*>(boneBuffer(n, sizeof(uint32_t), "DoneBoneMtx"));
  for (int32_t i = 0; i < n; ++i) {
    MTX_identity(&a->matrices[i]);
    a->scales[i] = {1, 1, 1};
  }
  // Later code tests the pointer and not the flag, so a failed allocation here acts as if no
  // second set had been asked for.
  if (flags & ANM_AF_SECOND_SET) {
    a->second = static_cast<MTX*>(MEM_alloc(static_cast<uint32_t>((n > 0 ? n : 1) * sizeof(MTX)), 0));
    for (int32_t i = 0; a->second && i < n; ++i) MTX_identity(&a->second[i]);
  }
  a->lastNotes = static_cast<AnimLastNote*>(MEM_alloc(static_cast<uint32_t>((n > 0 ? n : 1) * sizeof(AnimLastNote)), MEM_ZERO_FILL));
  return a;
}

Animator* ANM_newAnimator(int32_t n, const char* const* names, const char* rootBone, uint32_t flags) {
  Animator* a = ANM_allocAnimator(n, names, rootBone, flags);
  if (!a) return nullptr;
  // The new animator's prev is already null from the zero fill, as the head of the list needs.
  a->next = ANM_module.animators;
  if (a->next) a->next->prev = a;
  ANM_module.animators = a;
  return a;
}

Animator* ANM_allocAnimatorForNode(AnimNode* node, uint32_t flags) {
  // The node lends only its file's bone names; it is not attached, and the new animator's root
  // stays null.
  if (!node || !node->header) return nullptr;
  return ANM_allocAnimator(node->header->boneCount, node->header->names, nullptr, flags);
}

void ANM_freeAnimator(Animator* a) {
  if (!a) return;
  // The link is cleared before the tree goes, so the animator never refers to nodes that are being
  // destroyed.
  if (AnimNode* root = a->root) {
    a->root = nullptr;
    ANM_freeNode(root);
  }
  // An unlisted animator has no prev and is not the head, so neither branch touches the module's
  // list.
  if (a->prev)
    a->prev->next = a->next;
  else if (ANM_module.animators == a)
    ANM_module.animators = a->next;
  if (a->next) a->next->prev = a->prev;
  MEM_free(a->matrices);
  MEM_free(a->scales);
  MEM_free(a->done);
  if (a->second) MEM_free(a->second);
  if (a->lastNotes) MEM_free(a->lastNotes);
  freeParts(a);
}

int32_t ANM_findBone(const Animator* a, const char* name) {
  if (!a || !name || a->boneCount <= 0) return -1;
  // The table's values are the bone indices themselves. Absence of a table means a single bone,
  // since creation fails when a larger skeleton can't get one.
  if (a->boneHash) {
    const HashEntry* e = HASH_findEntry(a->boneHash, name);
    return e ? static_cast<int32_t>(e->value) : -1;
  }
  for (int32_t i = 0; i < a->boneCount; ++i)
    if (sameBone(a->boneNames[i], name)) return i;
  return -1;
}

// Makes the first slot the sole control, or leaves none: the count becomes 0 or 1, so controls
// added earlier are dropped. A null name is a valid way to clear and answers 1; an unknown name
// also clears but answers 0.
int ANM_setRootBone(Animator* a, const char* name) {
  AnimBoneControl* c = &a->controls[0];
  resetControl(c);
  if (!name) {
    a->controlCount = 0;
    c->bone = -1;
    return 1;
  }
  const int32_t bone = ANM_findBone(a, name);
  if (bone < 0) {
    a->controlCount = 0;
    return 0;
  }
  c->bone = bone;
  c->flags |= a->flags & ANM_AF_CONTROL_BITS;
  a->controlCount = 1;
  return 1;
}

// Inserts in bone order and answers the index. With controls on bones 2, 5 and 9, adding bone 7
// gives index 2 and moves bone 9 to index 3, so indices and pointers kept from before may no
// longer fit.
int32_t ANM_addBoneControl(Animator* a, const char* name) {
  const int32_t bone = ANM_findBone(a, name);
  if (bone < 0) return -1;
  if (a->controlCount >= a->controlCapacity) {
    const uint32_t capacity = a->controlCapacity <= 1 ? kFirstControls : static_cast<uint32_t>(a->controlCapacity) + kControlGrowth;
    auto* grown = static_cast<AnimBoneControl*>(MEM_alloc(capacity * sizeof(AnimBoneControl), MEM_ZERO_FILL));
    // The old array is still in place here, so running out of memory loses no control.
    if (!grown) return -1;
    std::memcpy(grown, a->controls, static_cast<size_t>(a->controlCount) * sizeof(AnimBoneControl));
    MEM_free(a->controls);
    a->controls = grown;
    a->controlCapacity = static_cast<int32_t>(capacity);
  }
  int32_t at = 0;
  while (at < a->controlCount && a->controls[at].bone < bone) ++at;
  // The growth above guarantees room for one more entry; source and destination overlap, hence
  // memmove.
  std::memmove(&a->controls[at + 1], &a->controls[at], static_cast<size_t>(a->controlCount - at) * sizeof(AnimBoneControl));
  ++a->controlCount;
  AnimBoneControl* c = &a->controls[at];
  std::memset(c, 0, sizeof *c);
  c->scale = {1, 1, 1};
  c->bone = bone;
  return at;
}

void ANM_setBoneControlFlags(Animator* a, int32_t control, uint32_t flags) {
  // An index out of range is ignored, and bits outside the control mask are dropped.
  if (control >= 0 && control < a->controlCount) a->controls[control].flags |= flags & ANM_AF_CONTROL_BITS;
}

void ANM_clearBoneControlFlags(Animator* a, int32_t control, uint32_t flags) {
  if (control >= 0 && control < a->controlCount) a->controls[control].flags &= ~(flags & ANM_AF_CONTROL_BITS);
}

void ANM_setFlags(Animator* a, uint32_t flags) {
  a->flags |= flags;
  // A lone control is treated as the root-bone control and follows the animator's bits. With more
  // than one, controls change just through the per-control functions.
  if (a->controlCount == 1) a->controls[0].flags |= flags & ANM_AF_CONTROL_BITS;
}

void ANM_clearFlags(Animator* a, uint32_t flags) {
  a->flags &= ~flags;
  if (a->controlCount == 1) a->controls[0].flags &= ~(flags & ANM_AF_CONTROL_BITS);
}

void ANM_setScale(Animator* a, const VEC3* scale) {
  a->scale = *scale;
  // The comparison is exact: 1.0001 in one component clears the flag.
  if (scale->x == 1.0f && scale->y == 1.0f && scale->z == 1.0f)
    a->flags |= ANM_AF_UNIT_SCALE;
  else
    a->flags &= ~ANM_AF_UNIT_SCALE;
}

void ANM_setUnitScale(Animator* a, int value) {
  // A value of 1 clears the flag and any other sets it. The stored scale is not touched, and the
  // next ANM_setScale decides the flag afresh.
  if (value == 1)
    a->flags &= ~ANM_AF_UNIT_SCALE;
  else
    a->flags |= ANM_AF_UNIT_SCALE;
}

void ANM_setScaleMatrix(Animator* a, const MTX* matrix) {
  a->scaleMatrix = *matrix;
  if (MTX_isIdentity(matrix))
    a->flags |= ANM_AF_IDENTITY_SCALE_MATRIX;
  else
    a->flags &= ~ANM_AF_IDENTITY_SCALE_MATRIX;
}

MTX* ANM_getBoneMatrix(Animator* a, int32_t bone, int32_t set) {
  if (!a || bone < 0 || bone >= a->boneCount) return nullptr;
  // Without a second set, a request for set 1 gets the ordinary matrix. The pointer leads into the
  // animator's own buffer and ends with it.
  return set == 1 && a->second ? &a->second[bone] : &a->matrices[bone];
}

VEC3* ANM_getBoneScale(Animator* a, int32_t bone, int32_t) {
  if (!a || bone < 0 || bone >= a->boneCount) return nullptr;
  // There is one scale array, so the set number has no effect.
  return &a->scales[bone];
}

// Takes the first source that applies: the second set as it stands, the plain matrix when nothing
// plays, else the matrix with the root node's bind offset undone.
int ANM_getBoneModelMatrix(const Animator* a, int32_t bone, MTX* out) {
  if (!a || bone < 0 || bone >= a->boneCount) {
    MTX_identity(out);
    return 0;
  }
  if (a->second) {
    *out = a->second[bone];
    return 1;
  }
  const AnimNode* root = a->root;
  if (!root) {
    *out = a->matrices[bone];
    return 1;
  }
  // Bind and frozen matrices are indexed by the file's bone order, which can differ from the
  // animator's.
  const int32_t fileBone = ANM_nodeFileBone(root, bone);
  if (fileBone < 0) {
    MTX_identity(out);
    return 0;
  }
  MTX inverse;
  MTX_identity(&inverse);
  if (root->bind[0]) {
    MTX_inverse(&root->bind[0][fileBone], &inverse);
    // The inverse on the left cancels the offset: a bind translation of (0, 5, 0) and a bone at
    // (0, 7, 0) leave (0, 2, 0).
    MTX_multiply(&inverse, &a->matrices[bone], out);
    // Operand and result are the same matrix, so MTX_multiply must keep supporting that.
    if (root->bind[1]) MTX_multiply(&root->bind[1][fileBone], out, out);
  } else if (root->header->frozenMatrices) {
    MTX_inverse(&root->header->frozenMatrices[fileBone], &inverse);
    MTX_multiply(&inverse, &a->matrices[bone], out);
  } else {
    *out = a->matrices[bone];
  }
  return 1;
}

void ANM_composeMatrix(MTX* out, const VEC3* position, const QUAT* rotation, const VEC3* scale) {
  MTX m;
  if (scale)
    MTX_scaling(scale->x, scale->y, scale->z, &m);
  else
    MTX_identity(&m);
  if (rotation) {
    MTX r;
    QUAT_toMatrix(rotation, &r);
    MTX_multiply(&m, &r, &m);
  }
  if (position) {
    // Written straight into the translation row after scale and rotation, so neither affects it:
    // with scale 2 and position (10, 0, 0), the point (1, 0, 0) lands at (12, 0, 0).
    m.m[3][0] = position->x;
    m.m[3][1] = position->y;
    m.m[3][2] = position->z;
  }
  *out = m;
}

void ANM_setBoneCallback(Animator* a, AnimBoneFn callback, void* user) {
  a->boneCallback = callback;
  a->boneUser = user;
}

void ANM_setBonePassCallback(Animator* a, AnimatorFn callback, void* user) {
  a->bonePass = callback;
  a->bonePassUser = user;
}

void ANM_setOwner(Animator* a, void* owner) { a->owner = owner; }

int32_t* ANM_mapBonesByPrefix(const Animator* target, const char* prefix, const Animator* source) {
  const int32_t n = source->boneCount > 0 ? source->boneCount : 0;
  auto* map = static_cast<int32_t*>(MEM_alloc(static_cast<uint32_t>((n > 0 ? n : 1) * sizeof(int32_t)), 0));
  if (!map) return nullptr;
  if (!prefix) prefix = "";
  const size_t prefixLength = std::strlen(prefix);
  char name[ANM_PREFIXED_NAME_MAX + 1];
  for (int32_t i = 0; i < n; ++i) {
    const size_t length = std::strlen(source->boneNames[i]);
    // The buffer holds 255 characters and the terminator: a prefix of 2 with a name of 253 just
    // fits, one of 254 does not.
    if (prefixLength + length > ANM_PREFIXED_NAME_MAX) {
      // Too long for a name: no cut name is looked up.
      map[i] = -1;
      continue;
    }
    std::memcpy(name, prefix, prefixLength);
    std::memcpy(name + prefixLength, source->boneNames[i], length + 1);
    map[i] = ANM_findBone(target, name);
  }
  return map;
}

// The map is indexed by the target's bones and holds source bones, so it needs target->boneCount
// entries. ANM_mapBonesByPrefix indexes by its source argument; a map for this call therefore
// comes from passing it the two animators in swapped roles.
void ANM_copyMappedBones(const Animator* source, const int32_t* map, Animator* target) {
  // The target's controls are sorted by bone: a cursor keeps the next one.
  int32_t next = 0;
  for (int32_t k = 0; k < target->boneCount; ++k) {
    const int32_t m = map[k];
    if (m < 0 || m >= source->boneCount) continue;
    target->matrices[k] = source->matrices[m];
    target->scales[k] = source->scales[m];
    if (source->second && target->second) target->second[k] = source->second[m];
    while (next < target->controlCount && target->controls[next].bone < k) ++next;
    if (next < target->controlCount && target->controls[next].bone == k) {
      // Flags and bone of the target's control stay its own. When the source has no control on
      // that bone, the target's values are left as they were.
      if (const AnimBoneControl* from = controlOf(source, m)) {
        AnimBoneControl* to = &target->controls[next];
        to->position = from->position;
        to->rotation = from->rotation;
        to->scale = from->scale;
      }
    }
  }
}
