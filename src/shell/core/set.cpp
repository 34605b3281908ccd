/*
 * Keeps each set as a doubly linked list, newest pointer first, with nodes taken from one block
 * list that all sets share. Lookup, add and remove walk the list from its head. A live count ties
 * the shared list to the sets, so every SET_init needs exactly one SET_destroy.
 */
#include "shell/core/set.h"

#include "shell/core/blocklist.h"
#include "shell/core/rand.h"

namespace {

const uint32_t kNodeCount = 660;
const uint32_t kNodeGrow = 64;

// The node list shared by every set: made by the first SET_init, destroyed
// with the last set.
struct {
  BLOCKLIST* nodes;
  int32_t live;
} g_set;

SetNode* findNode(PointerSet* set, void* p) {
  for (SetNode* n = set->first; n; n = n->next)
    if (n->value == p) return n;
  return nullptr;
}

void unlinkNode(PointerSet* set, SetNode* n) {
  if (n->prev)
    n->prev->next = n->next;
  else
    set->first = n->next;
  if (n->next) n->next->prev = n->prev;
  set->count--;
  BLOCKLIST_free(g_set.nodes, n);
}

}  // namespace

void SET_init(PointerSet* set) {
  set->first = nullptr;
  set->count = 0;
  // Made again on demand after the last set has destroyed it.
  if (!g_set.nodes) g_set.nodes = BLOCKLIST_createNamed(nullptr, kNodeCount, sizeof(SetNode), 1, kNodeGrow, 0, "SET");
  g_set.live++;
}

// The nodes go back one by one, since other sets may still use the shared list.
void SET_destroy(PointerSet* set) {
  while (set->first) unlinkNode(set, set->first);
  set->count = 0;
  if (g_set.live > 0 && --g_set.live == 0) {
    BLOCKLIST_destroy(g_set.nodes);
    g_set.nodes = nullptr;
  }
}

void SET_add(PointerSet* set, void* p) {
  if (findNode(set, p)) return;
  SetNode* n = static_cast<SetNode*>(BLOCKLIST_alloc(g_set.nodes));
  // When no node is available the pointer is silently not added.
  if (!n) return;
  n->value = p;
  n->prev = nullptr;
  n->next = set->first;
  if (set->first) set->first->prev = n;
  set->first = n;
  set->count++;
}

int SET_contains(PointerSet* set, void* p) { return findNode(set, p) ? 1 : 0; }

void SET_remove(PointerSet* set, void* p) {
  SetNode* n = findNode(set, p);
  if (n) unlinkNode(set, n);
}

int32_t SET_count(PointerSet* set) { return set->count; }

// A null node starts the walk. Fetch the next node before removing the current one.
SetNode* SET_next(PointerSet* set, SetNode* node) { return node ? node->next : set->first; }

void* SET_nodeValue(SetNode* node) { return node ? node->value : nullptr; }

void SET_shuffle(PointerSet* set) {
  if (set->count <= 0) return;
  uint32_t count = static_cast<uint32_t>(set->count);
  SetNode* node = set->first;
  for (uint32_t i = 0; i < count && node; ++i, node = node->next) {
    // Each position swaps with a uniformly drawn position of the whole set.
    uint32_t k = RAND_next() % count;
    SetNode* other = set->first;
    for (uint32_t j = 0; j < k && other; ++j) other = other->next;
    if (!other) continue;
    // Only the values move, so a held SetNode keeps its place but may hold another pointer.
    void* v = node->value;
    node->value = other->value;
    other->value = v;
  }
}
