/*
 * Edits trees of transform links in place and multiplies matrices down them. The edits rest on
 * takeOut, which mends the neighbours, and pushFront, which inserts at the head of a list. takeOut
 * leaves the parent pointer alone, so its callers set it afterwards. No edit recomputes a world
 * matrix; that waits for HX_mtxLinkUpdate.
 */
#include "render/scene/mtxlink.h"

#include "render/core/pool.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

// Takes the link out of its parent's child list.
void takeOut(HX_MTXLINK* link) {
  // A link without a previous sibling is its parent's first child, so the parent's head moves on
  // instead.
  if (link->prevSibling)
    link->prevSibling->nextSibling = link->nextSibling;
  else if (link->parent)
    link->parent->firstChild = link->nextSibling;
  if (link->nextSibling) link->nextSibling->prevSibling = link->prevSibling;
  link->prevSibling = nullptr;
  link->nextSibling = nullptr;
}

void pushFront(HX_MTXLINK* child, HX_MTXLINK* parent) {
  child->prevSibling = nullptr;
  child->nextSibling = parent->firstChild;
  if (parent->firstChild) parent->firstChild->prevSibling = child;
  parent->firstChild = child;
}

// True when `link` is `ancestor` or lies below it.
bool isWithin(const HX_MTXLINK* link, const HX_MTXLINK* ancestor) {
  for (; link; link = link->parent)
    if (link == ancestor) return true;
  return false;
}

// Moves child under parent (null: makes it a root). `keepPlace`: a child
// already under parent stays where it is.
void attach(HX_MTXLINK* child, HX_MTXLINK* parent, bool keepPlace) {
  // A link that is already a root needs no work, even when keepPlace is false.
  if (child->parent == parent && (keepPlace || !parent)) return;
  if (parent && isWithin(parent, child)) {
    DEBUG_developerNotice("[HX] A transform link cannot be attached under itself or its own descendant\n");
    return;
  }
  // Must run before parent is overwritten, because takeOut finds the old list head through it.
  takeOut(child);
  child->parent = parent;
  if (parent) pushFront(child, parent);
}

// Each call takes the current first child out, so firstChild advances until the list is empty.
void dissolveChildren(HX_MTXLINK* link) {
  while (HX_MTXLINK* c = link->firstChild) hx_mtxLinkDetachTree(c, link);
}

void updateOne(HX_MTXLINK* link) {
  if (link->parent)
    MTX_multiply(&link->local, &link->parent->world, &link->world);
  else
    link->world = link->local;
}

}  // namespace

void HX_mtxLinkInit(HX_MTXLINK* link) {
  link->flags = HX_MTXLINK_INIT_FLAGS;
  link->parent = nullptr;
  link->firstChild = nullptr;
  link->prevSibling = nullptr;
  link->nextSibling = nullptr;
  MTX_identity(&link->local);
  MTX_identity(&link->world);
}

HX_MTXLINK* HX_mtxLinkArrayCreate(uint32_t count) {
  auto* array = static_cast<HX_MTXLINK*>(HX_alloc("HX_MTXLINK array", count * sizeof(HX_MTXLINK), 1));
  if (!array) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    HX_mtxLinkInit(&array[i]);
    array[i].flags |= HX_MTXLINK_FROM_ARRAY;
  }
  return array;
}

// Links outside the block can be parents or children of links inside it; both ties are cut before
// the memory goes, so none of them is left pointing into it.
void HX_mtxLinkArrayFree(HX_MTXLINK* array, uint32_t count) {
  if (!array) return;
  for (uint32_t i = 0; i < count; ++i) {
    HX_MTXLINK* link = &array[i];
    dissolveChildren(link);
    takeOut(link);
    link->parent = nullptr;
    link->firstChild = nullptr;
  }
  MEM_free(array);
}

void HX_mtxLinkAttach(HX_MTXLINK* child, HX_MTXLINK* parent) { attach(child, parent, true); }

void HX_mtxLinkAddChild(HX_MTXLINK* parent, HX_MTXLINK* child) { attach(child, parent, false); }

HX_MTXLINK* HX_mtxLinkDetachKeepWorld(HX_MTXLINK* link) {
  // At a root the next update copies local into world, so this copy keeps the placement, as of the
  // last update.
  link->local = link->world;
  takeOut(link);
  link->parent = nullptr;
  return link;
}

void HX_mtxLinkUnlink(HX_MTXLINK* link) {
  takeOut(link);
  link->parent = nullptr;
  HX_MTXLINK* c = link->firstChild;
  while (c) {
    // Read first, because the child's sibling pointers are cleared below.
    HX_MTXLINK* next = c->nextSibling;
    c->parent = nullptr;
    c->prevSibling = nullptr;
    c->nextSibling = nullptr;
    c = next;
  }
  link->firstChild = nullptr;
}

void HX_mtxLinkDetachAll(HX_MTXLINK* link) {
  dissolveChildren(link);
  takeOut(link);
  link->parent = nullptr;
  link->firstChild = nullptr;
}

void hx_mtxLinkDetachTree(HX_MTXLINK* link, HX_MTXLINK*) {
  dissolveChildren(link);
  takeOut(link);
  link->parent = nullptr;
  link->firstChild = nullptr;
}

void HX_mtxLinkUpdate(HX_MTXLINK* link) { hx_mtxLinkUpdateTree(link); }

void hx_mtxLinkUpdateTree(HX_MTXLINK* link) {
  // The link goes before its children, whose products read its world matrix.
  updateOne(link);
  for (HX_MTXLINK* c = link->firstChild; c; c = c->nextSibling) hx_mtxLinkUpdateTree(c);
}
