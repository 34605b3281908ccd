/*
 * Turns a master model record into instances that can be posed on their own, and connects an
 * animation's bones to an instance's transform links. An instance starts as a plain copy of the
 * master's record. Names, bone text and frame-0 matrices stay shared, while links, object
 * instances and binding data are its own. Binding builds one numbering of links (objects, bones,
 * extra links) that the animator, the name list, the link table and lookup by index all rely on.
 * After a bind, each call that applies the animation copies the animator's matrices into those
 * links. A bind or a free puts a new serial on the model, so holders of a link pointer can tell it
 * may be stale.
 */
#include "render/resources/model.h"

#include <cstring>
#include <strings.h>

#include "render/core/hooks.h"
#include "render/core/pool.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/object.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"

namespace {

// Incremented before each use, so the first model gets 1 and a holder can start from 0 as "no
// serial yet".
uint32_t g_linkSerial = 0;

// Drops what a bind made, except the animator. Both callers free the animator first, because it
// was created from linkNameList. Pointers and count are reset, since a new bind counts
// extraLinkCount up from 0.
void freeBinding(HX_MODEL* m) {
  m->linkSerial = ++g_linkSerial;
  if (m->extraLinks) HX_mtxLinkArrayFree(m->extraLinks, m->extraLinkCount);
  MEM_free(m->extraLinkNames);
  m->extraLinks = nullptr;
  m->extraLinkNames = nullptr;
  m->extraLinkCount = 0;
  if (m->linkTable) HASH_destroy(m->linkTable);
  m->linkTable = nullptr;
  MEM_free(m->linkNameList);
  m->linkNameList = nullptr;
}

// Whether the name is (case-insensitively) an object or bone name of the model.
bool isModelName(const HX_MODEL* m, const char* name) {
  // Reads every object's name, so the objects must be named ones: an unnamed object carries a
  // numeric key instead. MODEL_bindAnimator checks this before it calls here.
  for (uint32_t i = 0; i < m->objectCount; ++i)
    if (strcasecmp(m->objects[i]->name, name) == 0) return true;
  for (uint32_t i = 0; i < m->boneCount; ++i)
    if (strcasecmp(m->boneNames[i], name) == 0) return true;
  return false;
}

}  // namespace

HX_MODEL* MODEL_create(const char* name) {
  auto* m = static_cast<HX_MODEL*>(HX_alloc("HX_MODEL", sizeof(HX_MODEL), MEM_ZERO_FILL));
  if (!m) DEBUG_ABORT("[HX] Out of memory for a model");
  m->name = HX_strdup("HX_MODEL:name", name, 0);
  m->master = 1;
  m->linkSerial = ++g_linkSerial;
  // Counts the record and the name with its terminator: "crate" adds 6 bytes.
  m->size = static_cast<uint32_t>(sizeof(HX_MODEL) + std::strlen(name) + 1);
  HX_mtxLinkInit(&m->root);
  return m;
}

// Copies the whole master record, then replaces each field the instance must own. What is left
// pointing at the master's memory (name, bone names, bone text, frame-0 matrices) is freed only by
// the master, so the master has to outlive its instances.
HX_MODEL* MODEL_createInstance(HX_MODEL* master) {
  auto* m = static_cast<HX_MODEL*>(HX_alloc("HX_MODEL instance", sizeof(HX_MODEL), 0));
  if (!m) DEBUG_ABORT("[HX] Out of memory for a model instance");
  // Raised before the copy, so the copy carries the master's count too and is set back to 0 below.
  master->refCount++;
  *m = *master;
  m->size = static_cast<uint32_t>(sizeof(HX_MODEL) + 8 * master->objectCount);
  m->master = 0;
  m->next = nullptr;
  m->refCount = 0;
  m->masterModel = master;
  m->linkSerial = ++g_linkSerial;
  // The copy left these pointing at the master's arrays. They are cleared so that MODEL_free on
  // the instance cannot free them a second time.
  m->objects = nullptr;
  m->boneLinks = nullptr;
  m->extraLinkCount = 0;
  m->extraLinkNames = nullptr;
  m->extraLinks = nullptr;
  m->animator = nullptr;
  m->linkTable = nullptr;
  m->linkNameList = nullptr;
  HX_mtxLinkInit(&m->root);
  if (m->objectCount) {
    m->objects = static_cast<HX_OBJECT**>(
        HX_alloc("HX_MODEL object pointers", 8 * m->objectCount, MEM_ZERO_FILL));
    if (!m->objects) DEBUG_ABORT("[HX] Out of memory for a model instance");
  }
  if (m->boneCount) {
    m->boneLinks = HX_mtxLinkArrayCreate(m->boneCount);
    if (!m->boneLinks) DEBUG_ABORT("[HX] Out of memory for bone links");
    // Bone links all hang directly from the root, not from a parent bone, because the animator
    // delivers model-space matrices. Chaining them would apply the parents' motion twice.
    for (uint32_t i = 0; i < m->boneCount; ++i) HX_mtxLinkAttach(&m->boneLinks[i], &m->root);
  }
  for (uint32_t i = 0; i < m->objectCount; ++i) {
    HX_OBJECT* o = HX_instanceCreate(master->objects[i]);
    // HX_instanceCreate initialises the link of dynamic objects only, so a static object's link is
    // not attached.
    if (o->flags & HX_OBJECT_DYNAMIC) HX_mtxLinkAttach(&o->link, &m->root);
    o->model = m;
    m->objects[i] = o;
  }
  return m;
}

// Copes with a half-filled model: the object array may be null or hold null entries. Child links
// go before the record, since the root link they hang from lies inside it.
void MODEL_free(HX_MODEL* model) {
  for (uint32_t i = 0; model->objects && i < model->objectCount; ++i) {
    HX_OBJECT* o = model->objects[i];
    if (!o) continue;
    // The link is part of the object, so it must leave the root's list before the object can be
    // freed.
    if (!model->master && (o->flags & HX_OBJECT_DYNAMIC)) HX_mtxLinkUnlink(&o->link);
    // A master object that outlives the model belongs to no model any more,
    // so that a purge can take it.
    if (model->master && o->model == model && o->refCount > 0) o->model = nullptr;
    DB_releaseObject(o);
  }
  MEM_free(model->objects);
  if (model->animator) HX_getHooks()->freeAnimator(model->animator);
  freeBinding(model);
  if (model->boneLinks) HX_mtxLinkArrayFree(model->boneLinks, model->boneCount);
  // Instances hold copies of these pointers, so only the master frees them.
  if (model->master) {
    MEM_free(model->boneText);
    MEM_free(model->boneNames);
    MEM_free(model->frame0Bones);
    MEM_free(model->name);
  }
  MEM_free(model);
}

// Rebuilds the whole binding: collects the animation bones the model lacks, gives each an extra
// link, then names every link for the new animator. With a null animation the animator is still
// created over the model's own links, but gets no root node.
void MODEL_bindAnimator(HX_MODEL* m, HX_ANIM* animation, uint32_t flags, const char* rootBone) {
  const HxHooks* h = HX_getHooks();
  if (m->animator) {
    h->freeAnimator(m->animator);
    m->animator = nullptr;
  }
  // Each object becomes a bone of the animator, so it needs a name to match and a link to receive
  // the matrix. This return comes after the old animator is gone but before freeBinding, so an
  // earlier link table stays usable.
  for (uint32_t i = 0; i < m->objectCount; ++i) {
    const HX_OBJECT* o = m->objects[i];
    if (!(o->flags & HX_OBJECT_NAMED) || !o->name || !(o->flags & HX_OBJECT_DYNAMIC)) return;
  }
  freeBinding(m);
  AnimNode* node = animation ? animation->node : nullptr;
  const int32_t animBones = node ? h->nodeBoneCount(node) : 0;
  const char* const* animNames = node ? h->nodeBoneNames(node) : nullptr;
  uint32_t extra = 0;
  uint64_t textBytes = 0;
  // First pass: counts the extra bones and their text, so that pointers and names fit one block.
  // For "hand" and "tip" that is 2 * 8 + 5 + 4 = 25 bytes. The filling loop must use the same
  // test, or it would overrun the block.
  for (int32_t i = 0; i < animBones; ++i)
    if (animNames[i] && !isModelName(m, animNames[i])) {
      extra++;
      textBytes += std::strlen(animNames[i]) + 1;
    }
  if (extra) {
    m->extraLinkNames = static_cast<char**>(
        HX_alloc("extra link name pointers", static_cast<uint32_t>(8 * extra + textBytes), 0));
    m->extraLinks = HX_mtxLinkArrayCreate(extra);
    if (!m->extraLinkNames || !m->extraLinks) DEBUG_ABORT("[HX] Out of memory for extra links");
    char* text = reinterpret_cast<char*>(m->extraLinkNames + extra);
    for (int32_t i = 0; i < animBones; ++i)
      if (animNames[i] && !isModelName(m, animNames[i])) {
        const size_t n = std::strlen(animNames[i]) + 1;
        std::memcpy(text, animNames[i], n);
        m->extraLinkNames[m->extraLinkCount] = text;
        HX_mtxLinkAttach(&m->extraLinks[m->extraLinkCount], &m->root);
        m->extraLinkCount++;
        text += n;
      }
  }
  // The table and the name list hold every link: there is no limit on links.
  const uint32_t links = m->objectCount + m->boneCount + m->extraLinkCount;
  hx_poolPush();
  m->linkTable = HASH_createFlags(static_cast<int32_t>(links), 0);
  hx_poolPop();
  // Room for at least one pointer, so that null means failure even for a model without links.
  m->linkNameList = static_cast<const char**>(HX_alloc("link names", 8 * (links ? links : 1), 0));
  if (!m->linkTable || !m->linkNameList) DEBUG_ABORT("[HX] Out of memory for a link table");
  // n runs on through the three loops, which makes a name's place in the list its animator bone
  // number. With 2 objects, 3 bones and 1 extra link, the bones are 2 to 4 and the extra link is
  // 5.
  uint32_t n = 0;
  for (uint32_t i = 0; i < m->objectCount; ++i, ++n) {
    m->linkNameList[n] = m->objects[i]->name;
    // The table stores the link's address, not a copy, so an entry is good only while this object
    // or link array lives.
    HASH_addEntry(m->linkTable, m->objects[i]->name, reinterpret_cast<uintptr_t>(&m->objects[i]->link));
  }
  for (uint32_t i = 0; i < m->boneCount; ++i, ++n) {
    m->linkNameList[n] = m->boneNames[i];
    HASH_addEntry(m->linkTable, m->boneNames[i], reinterpret_cast<uintptr_t>(&m->boneLinks[i]));
  }
  for (uint32_t i = 0; i < m->extraLinkCount; ++i, ++n) {
    m->linkNameList[n] = m->extraLinkNames[i];
    HASH_addEntry(m->linkTable, m->extraLinkNames[i], reinterpret_cast<uintptr_t>(&m->extraLinks[i]));
  }
  m->animator = h->newAnimator(static_cast<int32_t>(links), m->linkNameList, rootBone, flags);
  if (m->animator && node) h->setRootNode(m->animator, node);
}

void MODEL_applyAnimation(HX_MODEL* m) {
  if (!m->animator) return;
  // Only local matrices are written. The index offsets must match the order in which the bind
  // filled linkNameList.
  const HxHooks* h = HX_getHooks();
  const int32_t bones = static_cast<int32_t>(m->objectCount);
  for (uint32_t i = 0; i < m->boneCount; ++i)
    h->getBoneModelMatrix(m->animator, bones + static_cast<int32_t>(i), &m->boneLinks[i].local);
  const int32_t extras = bones + static_cast<int32_t>(m->boneCount);
  for (uint32_t i = 0; i < m->extraLinkCount; ++i)
    h->getBoneModelMatrix(m->animator, extras + static_cast<int32_t>(i), &m->extraLinks[i].local);
  // Writing each object's link is valid because an animator exists only if the bind found every
  // object dynamic.
  for (uint32_t i = 0; i < m->objectCount; ++i)
    h->getBoneModelMatrix(m->animator, static_cast<int32_t>(i), &m->objects[i]->link.local);
}

uint32_t MODEL_setModifierParam(HX_MODEL* m, int32_t code, uintptr_t value) {
  for (uint32_t i = 0; i < m->objectCount; ++i) hx_objectSetModifierParam(m->objects[i], code, value);
  return m->objectCount;
}

HX_MTXLINK* MODEL_getRootLink(HX_MODEL* model) { return &model->root; }

HX_MTXLINK* MODEL_findLink(HX_MODEL* m, const char* name) {
  if (!m->linkTable || !name) return nullptr;
  HashEntry* e = HASH_findEntry(m->linkTable, name);
  return e ? reinterpret_cast<HX_MTXLINK*>(e->value) : nullptr;
}

// Works before a bind for objects and bones. Each subtraction follows a failed range test, so the
// unsigned index cannot wrap: with 2 objects and 3 bones, index 4 becomes 2, the third bone, and
// index 5 ends as extra link 0.
HX_MTXLINK* MODEL_getLink(HX_MODEL* m, uint32_t index) {
  if (index < m->objectCount) {
    HX_OBJECT* o = m->objects[index];
    // A static object still uses up its number but has no link to give.
    return (o->flags & HX_OBJECT_DYNAMIC) ? &o->link : nullptr;
  }
  index -= m->objectCount;
  // A record fresh from MODEL_create has no bone links, whatever its bone count becomes.
  if (index < m->boneCount) return m->boneLinks ? &m->boneLinks[index] : nullptr;
  index -= m->boneCount;
  if (index < m->extraLinkCount) return &m->extraLinks[index];
  return nullptr;
}
