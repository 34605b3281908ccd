// Transform links: a local matrix relative to a parent link and a world
// matrix computed from it. Links form trees by four pointers; the children
// of a parent are a doubly linked list starting at its first child, newest
// first. World matrices are recomputed only by HX_mtxLinkUpdate, down the
// subtree of the link it is given.
//
// Invariants: a link with a parent is in that parent's child list exactly
// once; a root has no siblings; a first child has no previous sibling. An
// attach that would put a link under itself or one of its descendants is
// refused, so the trees never hold a cycle.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

enum : uint32_t {
  HX_MTXLINK_INIT_FLAGS = 4,     // flags after HX_mtxLinkInit
  HX_MTXLINK_FROM_ARRAY = 2,     // made by HX_mtxLinkArrayCreate
};

struct HX_MTXLINK {
  uint32_t flags;  // HX_MTXLINK_FROM_ARRAY; the other bits belong to the owner
  HX_MTXLINK* parent;
  HX_MTXLINK* firstChild;
  HX_MTXLINK* prevSibling;
  HX_MTXLINK* nextSibling;
  MTX local;  // placement relative to the parent
  MTX world;  // local x parent's world (local at a root), as of the last update
};

// Flags 4, no links, identity matrices.
void HX_mtxLinkInit(HX_MTXLINK* link);
// `count` initialised links in one block of the renderer pool, each marked
// HX_MTXLINK_FROM_ARRAY; null when the allocation failed.
HX_MTXLINK* HX_mtxLinkArrayCreate(uint32_t count);
// Dissolves the subtrees of the array's links' children, takes each link out
// of its parent's list, then frees the block.
void HX_mtxLinkArrayFree(HX_MTXLINK* array, uint32_t count);

// Makes child the first child of parent. A child already under parent keeps
// its place; a null parent detaches the child. Refused (nothing changes, a
// debug line says so) when parent is child or one of its descendants.
void HX_mtxLinkAttach(HX_MTXLINK* child, HX_MTXLINK* parent);
// As HX_mtxLinkAttach, except that a child already under parent moves to the
// front of the list. parent must not be null.
void HX_mtxLinkAddChild(HX_MTXLINK* parent, HX_MTXLINK* child);
// Copies the world matrix into the local one and makes the link a root that
// stays where it was. Answers the link.
HX_MTXLINK* HX_mtxLinkDetachKeepWorld(HX_MTXLINK* link);
// Takes the link out of its parent's list and makes each direct child a root
// that keeps its own subtree. Local matrices are not changed.
void HX_mtxLinkUnlink(HX_MTXLINK* link);
// Dissolves the whole subtree (every descendant a lone root), then takes the
// link out of its parent's list.
void HX_mtxLinkDetachAll(HX_MTXLINK* link);
// The recursive step of the two above: dissolves the subtrees of the link's
// children, then takes the link out and clears its four pointers. The second
// argument is not used.
void hx_mtxLinkDetachTree(HX_MTXLINK* link, HX_MTXLINK* root);

// Recomputes the world matrices of the link and its whole subtree; the
// parent's world matrix is taken as it is.
void HX_mtxLinkUpdate(HX_MTXLINK* link);
// The recursive step of HX_mtxLinkUpdate.
void hx_mtxLinkUpdateTree(HX_MTXLINK* link);
