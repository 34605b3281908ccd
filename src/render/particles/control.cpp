// Loading effects and driving systems and groups by their 16-bit ids. Every
// search starts at the root group and takes the first match in tree order:
// a group's own systems, then its later siblings' trees, then its children's.
#include <strings.h>

#include "render/particles/opdata.h"

namespace {

// Finds groups and systems in the engine's tree by id or by name, then changes their flags, links
// or lifetime. The tree walkers loop down through first children and recurse into later siblings,
// while the public finders treat the root separately. Nearly every other entry point looks its
// target up afresh by id and does nothing when the id is unknown, so callers may keep ids rather
// than pointers. Those that return an id use 0 for failure.
HxPeGroup* groupFindTree(HxPeGroup* g, uint16_t id) {
  for (; g; g = g->firstChild) {
    if (g->id == id) return g;
    if (g->next)
      if (HxPeGroup* f = groupFindTree(g->next, id)) return f;
  }
  return nullptr;
}

// Ids that do not fit in 16 bits are passed over. Without the second test a system with id 0x10005
// would be cut to 5 and answer for that id.
HxPeSystem* systemIn(HxPeGroup* g, uint16_t id) {
  for (HxPeSystem* s = g->firstSystem; s; s = s->next)
    if (static_cast<uint16_t>(s->id) == id && s->id <= 0xffff) return s;
  return nullptr;
}

// For a group with sibling B and child C, its own systems are tried first, then all of B's tree,
// then C. Duplicate ids therefore resolve to the earliest in that order.
HxPeSystem* systemFindTree(HxPeGroup* g, uint16_t id) {
  for (; g; g = g->firstChild) {
    if (HxPeSystem* s = systemIn(g, id)) return s;
    if (g->next)
      if (HxPeSystem* s = systemFindTree(g->next, id)) return s;
  }
  return nullptr;
}

// Takes the same path as groupFindTree but ignores case, so names differing only in case count as
// duplicates and the first one wins.
HxPeGroup* groupFindNameTree(HxPeGroup* g, const char* name) {
  for (; g; g = g->firstChild) {
    if (strcasecmp(g->name, name) == 0) return g;
    if (g->next)
      if (HxPeGroup* f = groupFindNameTree(g->next, name)) return f;
  }
  return nullptr;
}

HxPeSystem* systemNameIn(HxPeGroup* g, const char* name) {
  for (HxPeSystem* s = g->firstSystem; s; s = s->next)
    if (strcasecmp(s->name, name) == 0) return s;
  return nullptr;
}

HxPeSystem* systemFindNameTree(HxPeGroup* g, const char* name) {
  for (; g; g = g->firstChild) {
    if (HxPeSystem* s = systemNameIn(g, name)) return s;
    if (g->next)
      if (HxPeSystem* s = systemFindNameTree(g->next, name)) return s;
  }
  return nullptr;
}

// Attaching one system and attaching a whole group both come through here, so the matrix flags and
// the link change together.
void attach(HxPeSystem* s, HX_MTXLINK* link) {
  s->matrixUnset = 0;
  s->matrixFlag = 1;
  HX_mtxLinkAttach(&s->link, link);
}

// Covers g, its later siblings and everything below them. Callers pass a first child to restart
// what lies under a group without touching that group's own siblings. The groups' enabled flags
// are left alone.
void restartTree(HxPeGroup* g) {
  for (; g; g = g->next) {
    for (HxPeSystem* s = g->firstSystem; s; s = s->next) {
      s->active = 1;
      s->endRequested = 0;
      s->restart = 1;
    }
    if (g->firstChild) restartTree(g->firstChild);
  }
}

// Changes only the first operator with the key; an unknown system or key is ignored.
void setOp(HxPeEngine* e, uint16_t id, uint16_t key, int32_t enabled) {
  if (HxPeOp* op = HX_PE_systemFindOp(e, id, key)) op->enabled = enabled;
}

}  // namespace

HxPeGroup* HX_PE_loadEffect(HxPeEngine* engine, const char* path) { return HX_PE_fileParse(engine, path); }

// Accepts a null engine or one with no groups and returns null. The root's later siblings are
// searched before its children, the same order the recursive walk uses.
HxPeGroup* HX_PE_groupFind(HxPeEngine* engine, uint16_t id) {
  HxPeGroup* root = engine ? engine->firstGroup : nullptr;
  if (!root) return nullptr;
  if (root->id == id) return root;
  if (root->next)
    if (HxPeGroup* g = groupFindTree(root->next, id)) return g;
  return root->firstChild ? groupFindTree(root->firstChild, id) : nullptr;
}

HxPeSystem* HX_PE_systemFind(HxPeEngine* engine, uint16_t id) {
  HxPeGroup* root = engine ? engine->firstGroup : nullptr;
  if (!root) return nullptr;
  if (HxPeSystem* s = systemIn(root, id)) return s;
  if (root->next)
    if (HxPeSystem* s = systemFindTree(root->next, id)) return s;
  return root->firstChild ? systemFindTree(root->firstChild, id) : nullptr;
}

// A startId of 0 means the root. The search also covers the start group's later siblings and their
// trees, not just what lies beneath it. Since 0 reports failure, a group whose id is 0 cannot be
// told from a miss.
uint16_t HX_PE_groupFindIdByName(HxPeEngine* engine, const char* name, uint16_t startId) {
  if (!engine || !engine->firstGroup || !name) return 0;
  HxPeGroup* start = startId ? HX_PE_groupFind(engine, startId) : engine->firstGroup;
  if (!start) return 0;
  if (strcasecmp(start->name, name) == 0) return start->id;
  HxPeGroup* g = start->next ? groupFindNameTree(start->next, name) : nullptr;
  if (!g && start->firstChild) g = groupFindNameTree(start->firstChild, name);
  return g ? g->id : 0;
}

// Looks in the group itself, then its later siblings' trees, then its children's; earlier siblings
// and parents are not searched.
uint16_t HX_PE_systemFindIdByName(HxPeGroup* group, const char* name) {
  if (!group || !name) return 0;
  HxPeSystem* s = systemNameIn(group, name);
  if (!s && group->next) s = systemFindNameTree(group->next, name);
  if (!s && group->firstChild) s = systemFindNameTree(group->firstChild, name);
  return s ? static_cast<uint16_t>(s->id) : 0;
}

// Keys need to be unique only within one system, as the search never leaves that system's chain.
HxPeOp* HX_PE_systemFindOp(HxPeEngine* engine, uint16_t id, uint16_t key) {
  HxPeSystem* s = HX_PE_systemFind(engine, id);
  if (!s) return nullptr;
  for (HxPeOp* op = s->firstOp; op; op = op->next)
    if (op->key == key) return op;
  return nullptr;
}

// The table's free hook tells which kinds begin with a link. Without that test, the data of a kind
// such as drag would be handed out as if it were one. The kind must be a valid table index.
HX_MTXLINK* HX_PE_opLink(HxPeOp* op) {
  if (!op || !op->data || HX_PE_OP_TABLE.free[op->kind] != hx_PE_opUnlinkData) return nullptr;
  return &static_cast<HxPeLinked*>(op->data)->link;
}

// Leaves the old parent before joining the new one. A null parent changes nothing, so this cannot
// be used to detach.
void HX_PE_opAttachById(HxPeEngine* engine, uint16_t id, uint16_t key, HX_MTXLINK* parent) {
  HX_MTXLINK* link = HX_PE_opLink(HX_PE_systemFindOp(engine, id, key));
  if (!link || !parent) return;
  HX_mtxLinkUnlink(link);
  HX_mtxLinkAttach(link, parent);
}

// Clearing endRequested matters: the emitters return early while it is set, so an ended system
// would otherwise run without producing particles.
void HX_PE_systemStartById(HxPeEngine* engine, uint16_t id) {
  if (HxPeSystem* s = HX_PE_systemFind(engine, id)) {
    s->active = 1;
    s->endRequested = 0;
    s->restart = 1;
  }
}

// Leaves endRequested and restart as they are. A stopped system is also passed over when another
// system's globalInclude names it.
void HX_PE_systemStopById(HxPeEngine* engine, uint16_t id) {
  if (HxPeSystem* s = HX_PE_systemFind(engine, id)) s->active = 0;
}

void HX_PE_systemEndById(HxPeEngine* engine, uint16_t id) {
  if (HxPeSystem* s = HX_PE_systemFind(engine, id)) HX_PE_systemEnd(s);
}

// The timer starts from 0 on each call, so asking again puts the countdown back to its start.
void HX_PE_systemSelfDestructById(HxPeEngine* engine, uint16_t id) {
  if (HxPeSystem* s = HX_PE_systemFind(engine, id)) {
    s->selfDestruct = 1;
    s->selfDestructTime = 0.0f;
  }
}

void HX_PE_systemResetById(HxPeEngine* engine, uint16_t id) {
  if (HxPeSystem* s = HX_PE_systemFind(engine, id)) HX_PE_systemFreeStreams(s);
}

void HX_PE_systemDestroyById(HxPeEngine* engine, uint16_t id) {
  if (HxPeSystem* s = HX_PE_systemFind(engine, id)) HX_PE_systemFree(engine, s);
}

// Returns 0 both for an unknown id and for a failed copy. Otherwise the new system's id is cut to
// the 16 bits these calls accept.
uint16_t HX_PE_systemDuplicateById(HxPeEngine* engine, uint16_t id) {
  HxPeSystem* s = HX_PE_systemFind(engine, id);
  if (!s) return 0;
  HxPeSystem* copy = HX_PE_systemDuplicate(engine, s);
  return copy ? static_cast<uint16_t>(copy->id) : 0;
}

void HX_PE_systemAttachById(HxPeEngine* engine, uint16_t id, HX_MTXLINK* link) {
  if (HxPeSystem* s = HX_PE_systemFind(engine, id)) attach(s, link);
}

void HX_PE_systemEnableOp(HxPeEngine* engine, uint16_t id, uint16_t key) { setOp(engine, id, key, 1); }
void HX_PE_systemDisableOp(HxPeEngine* engine, uint16_t id, uint16_t key) { setOp(engine, id, key, 0); }

void HX_PE_groupEnableById(HxPeEngine* engine, uint16_t id) {
  if (HxPeGroup* g = HX_PE_groupFind(engine, id)) g->enabled = 1;
}

void HX_PE_groupDisableById(HxPeEngine* engine, uint16_t id) {
  if (HxPeGroup* g = HX_PE_groupFind(engine, id)) g->enabled = 0;
}

// Enables the named group only, then passes its first child to restartTree, so its siblings are
// not restarted.
void HX_PE_groupRestartById(HxPeEngine* engine, uint16_t id) {
  HxPeGroup* g = HX_PE_groupFind(engine, id);
  if (!g) return;
  g->enabled = 1;
  for (HxPeSystem* s = g->firstSystem; s; s = s->next) {
    s->active = 1;
    s->endRequested = 0;
  }
  if (g->firstChild) restartTree(g->firstChild);
}

// Ends the systems held directly by this group; those in child groups carry on.
void HX_PE_groupEndById(HxPeEngine* engine, uint16_t id) {
  HxPeGroup* g = HX_PE_groupFind(engine, id);
  if (!g) return;
  for (HxPeSystem* s = g->firstSystem; s; s = s->next) HX_PE_systemEnd(s);
}

void HX_PE_groupResetById(HxPeEngine* engine, uint16_t id) {
  if (HxPeGroup* g = HX_PE_groupFind(engine, id)) HX_PE_groupReset(engine, g);
}

void HX_PE_groupDestroyById(HxPeEngine* engine, uint16_t id) {
  if (HxPeGroup* g = HX_PE_groupFind(engine, id)) HX_PE_groupFree(engine, g);
}

// The copy is made under the same parent as the original, and 0 means an unknown id or a failed
// copy.
uint16_t HX_PE_groupDuplicateById(HxPeEngine* engine, uint16_t id) {
  HxPeGroup* g = HX_PE_groupFind(engine, id);
  if (!g) return 0;
  HxPeGroup* copy = HX_PE_groupDuplicate(engine, g, g->parent);
  return copy ? copy->id : 0;
}

// Links only the group's own systems, each to the same link; child groups keep theirs.
void HX_PE_groupAttachById(HxPeEngine* engine, uint16_t id, HX_MTXLINK* link) {
  HxPeGroup* g = HX_PE_groupFind(engine, id);
  if (!g) return;
  for (HxPeSystem* s = g->firstSystem; s; s = s->next) attach(s, link);
}
