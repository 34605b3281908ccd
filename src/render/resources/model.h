// Models: a master read from a model file, or an instance that copies one.
// The resource database registers masters by name and counts references.
//
// An instance has its own root transform link, one object instance per
// master object, one transform link per bone and, once an animation is
// bound, an animator that drives them. Its links are numbered objects first,
// then bones, then the extra links (bones of the bound animation that are
// neither objects nor bones of the model); the animator uses the same
// numbering.
#pragma once
#include <cstdint>

#include "render/scene/mtxlink.h"

struct HX_OBJECT;
struct HX_ANIM;
struct Animator;
struct HashTable;

struct HX_MODEL {
  uint32_t size;   // bytes the model accounts for
  char* name;      // the expanded file name without extension
  int32_t master;  // 1 for a master read from a file, 0 for an instance
  HX_MODEL* next;  // database list
  int16_t refCount;
  HX_MODEL* masterModel;  // an instance's master, null for a master
  HX_MTXLINK root;
  uint32_t objectCount;
  HX_OBJECT** objects;
  uint32_t boneCount;
  char** boneNames;  // into boneText (shared by instances)
  char* boneText;
  MTX* frame0Bones;  // frame-0 skin bone matrices (shared by instances)
  HX_MTXLINK* boneLinks;
  uint32_t extraLinkCount;
  char** extraLinkNames;  // the pointers, then the names, in one block
  HX_MTXLINK* extraLinks;
  Animator* animator;
  HashTable* linkTable;         // link name to transform link, once bound
  const char** linkNameList;    // every link name in link order, once bound
  // A number given anew (from one counter, never twice) when the model is
  // made and whenever its links are bound or dropped: a link found on the
  // model while this number is unchanged is still its link.
  uint32_t linkSerial;
};

// A new master record named `name` (copied), count 0, no objects.
HX_MODEL* MODEL_create(const char* name);
// A new instance of the master: one more reference on the master, a copy of
// its record with its own root link, bone links and object instances.
HX_MODEL* MODEL_createInstance(HX_MODEL* master);
// Releases the model's objects and frees what it owns, then the record.
// Callers go through DB_releaseModel.
void MODEL_free(HX_MODEL* model);
// Binds the animation instance to the model instance; a model whose objects
// are not all named dynamic objects is left without an animator.
void MODEL_bindAnimator(HX_MODEL* instance, HX_ANIM* animation, uint32_t flags, const char* rootBone);
// Writes the animator's model-space matrix of every link into its local
// matrix: bones, then extra links, then objects.
void MODEL_applyAnimation(HX_MODEL* instance);
// Sends the parameter to every object instance; answers the object count.
uint32_t MODEL_setModifierParam(HX_MODEL* instance, int32_t code, uintptr_t value);
HX_MTXLINK* MODEL_getRootLink(HX_MODEL* model);
// The link of that object, bone or extra-link name (case-sensitive), or
// null; null before an animation is bound.
HX_MTXLINK* MODEL_findLink(HX_MODEL* instance, const char* name);
// The link of that number, or null past the end.
HX_MTXLINK* MODEL_getLink(HX_MODEL* instance, uint32_t index);
