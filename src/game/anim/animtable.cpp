/*
 * Turns table entries into animation nodes and places them in an entity's animator.
 * ANIMTAB_makeNode gives a node only for an entry whose loaded bit is set, so the table is
 * preloaded first; ANIMTAB_load then makes that node the root and chains its blend partners below.
 * ANIMTAB_update advances and evaluates the tree, and ANIMTAB_rootMotion carries the root bone's
 * motion over to the model. The functions for finished blends reshape the tree and keep the node
 * used for collision in step with it.
 */
#include "game/anim/animtable.h"

#include <cstring>

#include "game/combat/volumes.h"
#include "game/main/gameentity.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "script/core/scriptmsg.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animnotes.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"

namespace {

enum { kPathChars = 256 };

Animator* animatorOf(EntityRec* entity) {
  HX_MODEL* model = entity ? GAME_ext(entity)->model : nullptr;
  return model ? model->animator : nullptr;
}

void entryPath(const AnimTable* table, const AnimTableEntry* e, char* out) {
  STR_printfN(out, kPathChars, "%s/%s", table->basePath ? table->basePath : "", e->name ? e->name : "");
}

// An entry whose file is missing stays unloaded: it makes no node.
void loadEntry(AnimTable* table, AnimTableEntry* e, int32_t keep) {
  char path[kPathChars];
  entryPath(table, e, path);
  if (DB_loadAniEx(path, e->flags, e->rate, keep)) e->state |= ANIMTAB_LOADED;
}

// Speed of a partner that takes as long per loop as the node it blends
// under; a length of 0 (a single pose) leaves the speed as it was.
void matchSpeed(AnimNode* partner, const AnimNode* node) {
  // At equal speeds of 30, a node of length 20 and a partner of length 40 take the partner to 60.
  // The old speed is multiplied, so a second call without a reset scales it again.
  const float length = node->header ? node->header->length : 0.0f;
  if (length == 0.0f || !partner->header) return;
  partner->speed = partner->speed * (partner->header->length / length);
}


void footNote(Animator*, int32_t, const char* text, void* owner) {
  if (!owner) return;
  // The note's text lives in a buffer the next note reuses: the message
  // carries a copy of its own, freed after delivery.
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(n), 0));
  if (!copy) return;
  std::memcpy(copy, text, n);
  MsgWord args[4] = {MSG_ptrWord(owner), MSG_ptrWord(copy), MSG_floatWord(0.0f), 0};
  MSG_sendArgs(MESSAGE_FOOT_NOTE, args);
}

}  // namespace

// Makes the node's first operation one of the given kind, adding it if there is none. Null comes
// back only when that allocation fails.
AnimOp* ANIMTAB_firstOp(AnimNode* node, int32_t kind) {
  AnimOp* op = node->ops;
  if (!op) {
    op = ANM_allocOp();
    if (!op) return nullptr;
    ANM_opInit(op, kind);
    ANM_nodeAddOp(node, op);
    return op;
  }
  // Saved across ANM_opInit so that the operations behind this one stay linked.
  AnimOp* next = op->next;
  ANM_opInit(op, kind);
  op->next = next;
  return op;
}

AnimTableEntry* ANIMTAB_find(AnimTable* table, int32_t id) {
  for (int32_t i = 0; table && i < table->count; ++i)
    if (table->entries[i].id == id) return &table->entries[i];
  return nullptr;
}

int32_t ANIMTAB_preload(AnimTable* table, int32_t keep) {
  // A bind key of 0 means the animation set is not bound yet. ANIMTAB_makeNode builds bind
  // matrices against this key, and the instance is kept until ANIMTAB_unloadAll frees its node.
  if (table->animSet && table->bindKey == 0) {
    DB_loadAniEx(table->animSet, 0, 0.0f, 0);
    if (HX_ANIM* instance = DB_instanceAni(table->animSet, 0)) {
      if (instance->node) {
        table->bindKey = instance->node->key;
        table->animSetInstance = instance;
      } else {
        DB_releaseAni(instance);
      }
    }
  }
  for (int32_t i = 0; i < table->count; ++i)
    if (!(table->entries[i].state & ANIMTAB_LOADED)) loadEntry(table, &table->entries[i], keep);
  // The number of entries, whether or not their files loaded.
  return table->count;
}

int ANIMTAB_unload(AnimTable* table, int32_t index) {
  AnimTableEntry* e = &table->entries[index];
  if (!(e->state & ANIMTAB_LOADED)) return 0;
  e->state &= ~ANIMTAB_LOADED;
  char path[kPathChars];
  entryPath(table, e, path);
  return ANIMTAB_unloadFile(path);
}

// Returns 0 only while the cached clip is still referenced; a clip that is not cached counts as
// unloaded. The cache is searched by expanded file name, the database by the path without
// extension.
int ANIMTAB_unloadFile(const char* path) {
  char file[kPathChars], expanded[kPathChars];
  STR_printfN(file, kPathChars, "%s.ANI", path);
  FILE_expandPath(file, expanded);
  AnimCacheEntry* entry = ANM_cacheFindByName(expanded);
  if (!entry) return 1;
  if (entry->refCount > 0) return 0;
  ANM_cacheRelease(entry);
  while (HX_ANIM* anim = DB_findAni(path)) DB_releaseAni(anim);
  return 1;
}

void ANIMTAB_unloadAll(AnimTable* table) {
  for (int32_t i = 0; i < table->count; ++i) ANIMTAB_unload(table, i);
  // The animation-set instance goes with the files: its node holds the
  // set's cache entry.
  if (auto* instance = static_cast<HX_ANIM*>(table->animSetInstance)) {
    // Cleared together with the key so that the next ANIMTAB_preload binds the set again.
    table->animSetInstance = nullptr;
    table->bindKey = 0;
    ANM_freeNode(instance->node);
  }
}

void ANIMTAB_setEntryName(AnimTable* table, int32_t index, const char* name, int32_t keep) {
  AnimTableEntry* e = &table->entries[index];
  // While the old clip is still referenced, the entry keeps its old name.
  if ((e->state & ANIMTAB_LOADED) && !ANIMTAB_unload(table, index)) return;
  // Only a name marked as owned, like the copy made below, is a heap block to free.
  if (e->state & ANIMTAB_OWNED) MEM_free(const_cast<char*>(e->name));
  e->state &= ~ANIMTAB_OWNED;
  e->name = nullptr;
  if (!name) return;
  const size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(n), 0));
  if (!copy) return;
  std::memcpy(copy, name, n);
  e->name = copy;
  e->state |= ANIMTAB_OWNED;
  if (!(e->state & ANIMTAB_LOADED)) loadEntry(table, e, keep);
}

// Returns null for an unknown id, an entry that is not loaded or an instance without a node.
// Otherwise the caller has to hang the node in a tree or free it.
AnimNode* ANIMTAB_makeNode(AnimTable* table, int32_t id) {
  AnimTableEntry* e = ANIMTAB_find(table, id);
  if (!e) return nullptr;
  char path[kPathChars];
  entryPath(table, e, path);
  if (!(e->state & ANIMTAB_LOADED)) {
    // A table may name clips the data does not hold: said when one is asked for.
    char file[kPathChars];
    STR_printfN(file, sizeof file, "%s.ANI", path);
    FILE_reportUnreadable("clip", file);
    return nullptr;
  }
  HX_ANIM* instance = DB_instanceAni(path, e->flags);
  if (!instance) return nullptr;
  AnimNode* node = instance->node;
  if (!node) {
    DB_releaseAni(instance);
    return nullptr;
  }
  if (table->bindKey) ANM_nodeBuildBindMatrices(node, ANM_cacheFindByKey(node->key), ANM_cacheFindByKey(table->bindKey));
  ANM_nodeSetSpeed(node, e->rate);
  ANM_nodeSetId(node, id);
  return node;
}

// Hangs each partner under the one before: entry 5 with partner 6, whose own partner is 0, gives
// root 5 with 6 below it. The partner ids have to end in 0 or in an entry that makes no node. A
// partner that fails only shortens the chain, and the result is still 1.
int ANIMTAB_load(AnimTable* table, int32_t id, EntityRec* entity) {
  Animator* animator = animatorOf(entity);
  const AnimTableEntry* e = ANIMTAB_find(table, id);
  if (!e || !animator) return 0;
  AnimNode* node = ANIMTAB_makeNode(table, id);
  if (!node) return 0;
  ANM_setRootNode(animator, node);
  ECOLL_buildVolumes(entity, node);
  AnimNode* s = node;
  for (int32_t p = e->partner; p != 0;) {
    AnimNode* b = ANIMTAB_makeNode(table, p);
    if (!b) break;
    matchSpeed(b, s);
    AnimOp* op = ANIMTAB_firstOp(s, ANM_OP_SLERP);
    if (!op) {
      // The partner is not in the tree yet, so freeing the tree would miss it.
      ANM_freeNode(b);
      break;
    }
    ANM_chainAppend(animator, s, b);
    ANM_opSetBlend(s, op, 0, 0.0f, 0.0f, 0.0f);
    s = b;
    const AnimTableEntry* pe = ANIMTAB_find(table, p);
    p = pe ? pe->partner : 0;
  }
  return 1;
}

// Clears first, so an id that cannot be played leaves the entity without its old blends.
int ANIMTAB_play(AnimTable* table, int32_t id, EntityRec* entity) {
  ANIMTAB_clearBlends(entity);
  return ANIMTAB_load(table, id, entity);
}

// Plays a clip without a table: it adds no partners, builds no bind matrices and does not clear
// the old blends itself.
int ANIMTAB_playRecord(const AnimPlayRecord* record, EntityRec* entity, int32_t id) {
  Animator* animator = animatorOf(entity);
  if (!animator) return 0;
  HX_ANIM* instance = DB_instanceAni(record->name, record->flags);
  if (!instance) return 0;
  AnimNode* node = instance->node;
  if (!node) {
    DB_releaseAni(instance);
    return 0;
  }
  ANM_nodeSetSpeed(node, record->rate);
  ANM_nodeSetId(node, id);
  ANM_setRootNode(animator, node);
  ECOLL_buildVolumes(entity, node);
  return 1;
}

void ANIMTAB_clearBlends(EntityRec* entity) {
  if (Animator* animator = animatorOf(entity)) ANM_clearTree(animator);
  // The pointer may name a node that went with the tree.
  GAME_ext(entity)->collisionAnim = nullptr;
}

void ANIMTAB_update(EntityRec* entity) {
  Animator* animator = animatorOf(entity);
  if (!animator) return;
  ANM_advance(animator);
  ANM_evaluate(animator);
}

// Sets a blend to a fraction from 0 to 1. Between speeds 30 and 60, a fraction of 0.25 gives speed
// 37.5 and a blend value of 0.75.
void ANIMTAB_crossFade(AnimNode* node, float fraction, float speedA, float speedB) {
  node->speed = speedA + (speedB - speedA) * fraction;
  if (AnimNode* partner = node->chainChild) {
    // Reset first, because matchSpeed multiplies what it finds and the ratio would pile up from
    // call to call.
    partner->speed = node->speed;
    matchSpeed(partner, node);
  }
  if (node->ops) node->ops->value = 1.0f - fraction;
}

// Removes one node from a blend chain and keeps what hangs below it. The node must have a chain
// child.
int ANIMTAB_unlinkBlend(AnimNode* node, EntityRec* entity) {
  Animator* animator = animatorOf(entity);
  AnimNode* child = node->chainChild;
  const bool wasRoot = animator && animator->root == node;
  AnimNode* parent = node->chainParent;
  // The child takes the node's place: its chain parent, its siblings and,
  // for the first top-level node, the root.
  node->chainChild = nullptr;
  child->chainParent = parent;
  if (parent) parent->chainChild = child;
  child->prev = node->prev;
  child->next = node->next;
  if (node->prev) node->prev->next = child;
  if (node->next) node->next->prev = child;
  // With its links cut, freeing the node does not take the child or the siblings along.
  node->prev = node->next = nullptr;
  node->chainParent = nullptr;
  if (wasRoot) animator->root = child;
  ANM_freeNode(node);
  GameEntityExt* ext = GAME_ext(entity);
  // Volumes built for the freed node are replaced by those of the current root.
  if (ext->collisionAnim == node && animator) ECOLL_buildVolumes(entity, animator->root);
  return 1;
}

// Reduces a finished blend to this node: the chain below and what follows it are freed, and its
// first operation becomes a plain sample. Here user is the entity; in ANIMTAB_handOverDone it is
// the animator.
int ANIMTAB_blendDone(AnimNode* node, void* user) {
  auto* entity = static_cast<EntityRec*>(user);
  if (node->chainChild) {
    AnimNode* chain = node->chainChild;
    ANM_chainRemove(chain);
    ANM_freeNode(chain);
  }
  if (AnimNode* after = node->next) {
    node->next = nullptr;
    after->prev = nullptr;
    ANM_freeNode(after);
  }
  ANIMTAB_firstOp(node, ANM_OP_SAMPLE);
  Animator* animator = animatorOf(entity);
  GameEntityExt* ext = GAME_ext(entity);
  // The node used for collision may just have been freed, so the root replaces one that is no
  // longer in the tree.
  if (animator && (!ext->collisionAnim || !ANM_hasNode(animator, ext->collisionAnim)))
    ext->collisionAnim = animator->root;
  return 0;
}

// Makes a follow-on node the root and frees the old tree. The next sibling is preferred, then the
// chain child, then the sibling after the chain parent; with none of them the tree stays as it is.
int ANIMTAB_handOverDone(AnimNode* node, void* user) {
  auto* animator = static_cast<Animator*>(user);
  AnimNode* next = node->next;
  if (!next) next = node->chainChild;
  if (!next && node->chainParent) next = node->chainParent->next;
  if (!next) return 1;
  // Take the new root out of the old tree, then free the rest.
  if (next->chainParent) ANM_chainRemove(next);
  if (next->prev) next->prev->next = next->next;
  if (next->next) next->next->prev = next->prev;
  next->prev = next->next = nullptr;
  AnimNode* old = ANM_detachRoot(animator);
  // The comparison keeps the new root alive if it was the old root itself.
  if (old && old != next) ANM_freeNode(old);
  ANM_setRootNode(animator, next);
  return 1;
}

void ANIMTAB_rootMotion(EntityRec* entity) {
  GameEntityExt* ext = GAME_ext(entity);
  Animator* animator = animatorOf(entity);
  if (!animator || animator->controlCount <= 0) return;
  const AnimBoneControl& c = animator->controls[0];
  MTX& link = MODEL_getRootLink(ext->model)->local;
  // Absolute motion replaces the root link and delta motion is multiplied onto it; with neither
  // flag the link stays untouched.
  if (ext->gameFlags & GAMEFLAG_MOVE_ABSOLUTE) {
    ANM_composeMatrix(&link, &c.position, &c.rotation, &c.scale);
  } else if (animator->flags & ANM_AF_DELTA) {
    const VEC3 position = {c.position.x * animator->scale.x, c.position.y * animator->scale.y,
                           c.position.z * animator->scale.z};
    MTX delta, moved;
    ANM_composeMatrix(&delta, &position, &c.rotation, &c.scale);
    MTX_multiply(&delta, &link, &moved);
    link = moved;
    if (ext->gameFlags & GAMEFLAG_FIGHTER) {  // forward drive along the heading
      MTX drive;
      // The factor 60 makes driveSpeed a distance per step of 1/60: a step of 1/30 moves twice as
      // far.
      MTX_translation(0.0f, g_clockTiming.step * 60.0f * ext->driveSpeed, 0.0f, &drive);
      MTX_multiply(&drive, &link, &moved);
      link = moved;
    }
  }
}

void ANIMTAB_setOwner(EntityRec* entity) {
  if (Animator* animator = animatorOf(entity)) ANM_setOwner(animator, entity);
}

// Loads the clip on first use. Unlike ANIMTAB_makeNode it sets no id and builds no bind matrices.
AnimNode* ANIMTAB_instanceByName(const char* name) {
  if (!DB_findAni(name) && !DB_loadAni(name, 0, 30.0f)) return nullptr;
  HX_ANIM* instance = DB_instanceAni(name, 0);
  if (!instance) return nullptr;
  if (!instance->node) {
    DB_releaseAni(instance);
    return nullptr;
  }
  ANM_nodeSetSpeed(instance->node, 30.0f);
  return instance->node;
}

void ANIMTAB_footNoteInit() {
  ANM_addNoteHandler("FOOT:", footNote);
  // Has to agree with the words footNote sends, in order: owner pointer, text block, float.
  MSG_declare(MESSAGE_FOOT_NOTE, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_BLOCK, MSG_PARAM_FLOAT, 0), 0);
  SCRIPT_setMessageFormat(MESSAGE_FOOT_NOTE, "=esf");
}

void ANIMTAB_footNoteShutdown() {
  MSG_undeclare(MESSAGE_FOOT_NOTE);
  ANM_removeNoteHandler("FOOT:");
}
