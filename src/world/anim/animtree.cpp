#include "world/anim/animtree.h"

#include "world/anim/animator.h"
#include "world/anim/animnode.h"

namespace {

// One node being advanced: the advance path runs from the innermost frame
// outwards. Destroying a node marks its frames, so an advance never touches a
// node that a callback freed, even when a new node took its address.
struct Frame {
  const Animator* animator;
  const AnimNode* node;
  int dead;
  Frame* outer;
};
Frame* g_top = nullptr;
uint32_t g_callbacks = 0;  // callbacks run so far

bool contains(const AnimNode* n, const AnimNode* target) {
  for (; n; n = n->next) {
    if (n == target) return true;
    if (n->chainChild && contains(n->chainChild, target)) return true;
  }
  return false;
}

bool gone(const Frame* f) { return f->dead || !ANM_hasNode(f->animator, f->node); }

AnimNode* findId(AnimNode* n, int32_t id) {
  for (; n; n = n->next) {
    if (n->id == id) return n;
    if (n->chainChild)
      if (AnimNode* found = findId(n->chainChild, id)) return found;
  }
  return nullptr;
}

void visit(Animator* a, AnimNode* n, AnimVisitFn fn, void* context) {
  if (n->chainChild) visit(a, n->chainChild, fn, context);
  if (n->next) visit(a, n->next, fn, context);
  fn(a, n, context);
}

void pauseTree(AnimNode* n, bool pause) {
  for (; n; n = n->next) {
    if (pause)
      ANM_nodePause(n);
    else
      ANM_nodeResume(n);
    if (n->chainChild) pauseTree(n->chainChild, pause);
  }
}

enum Walk { WALK_ON, WALK_STOP };

// Runs the operators from the last back to `op`. After a callback, a node
// that left the tree ends the walk: an emptied tree with the callback's
// result, otherwise with 0.
Walk runOps(Frame* f, AnimNode* n, AnimOp* op, int* result) {
  if (op->next && runOps(f, n, op->next, result) == WALK_STOP) return WALK_STOP;
  if (!op->advance) return WALK_ON;
  const uint32_t before = g_callbacks;
  const int r = op->advance(n, op, n->speed);
  if (g_callbacks == before) return WALK_ON;
  *result = r;
  if (!gone(f)) return WALK_ON;
  if (f->animator->root) *result = 0;
  return WALK_STOP;
}

int advanceNode(Animator* a, AnimNode* n);

// Steps 1 to 5 of a node's advance.
int advanceBody(Frame* f, Animator* a, AnimNode* n) {
  n->prevTime = n->time;
  n->time += ANM_nodeStep(n);
  ANM_nodeWrapTime(n);
  if (n->window) ANM_nodeStreamCheck(n);

  // The chain, then the siblings; the sibling link is read after the chain's
  // advance, whose callbacks may have changed it.
  int result = 0;
  for (int step = 0; step < 2; ++step) {
    AnimNode* next = step == 0 ? n->chainChild : n->next;
    if (!next) continue;
    const uint32_t before = g_callbacks;
    const int r = advanceNode(a, next);
    if (g_callbacks != before) result = r;
    if (!a->root) return r;
    if (gone(f)) return 0;
  }
  if (n->ops) runOps(f, n, n->ops, &result);
  return result;
}

int advanceNode(Animator* a, AnimNode* n) {
  Frame f = {a, n, 0, g_top};
  g_top = &f;
  const int result = advanceBody(&f, a, n);
  g_top = f.outer;
  return result;
}

}  // namespace

// --- Editing --------------------------------------------------------------------

void ANM_setRootNode(Animator* a, AnimNode* node) {
  if (node) ANM_bindNodes(a, node);
  a->root = node;
}

void ANM_pushNode(Animator* a, AnimNode* node) {
  node->prev = nullptr;
  node->next = a->root;
  if (a->root) a->root->prev = node;
  a->root = node;
  ANM_bindNodes(a, node);
}

void ANM_insertAfter(Animator* a, AnimNode* node, AnimNode* newNode) {
  newNode->prev = node;
  newNode->next = node->next;
  if (node->next) node->next->prev = newNode;
  node->next = newNode;
  ANM_bindNodes(a, newNode);
}

void ANM_chainAppend(Animator* a, AnimNode* node, AnimNode* newNode) {
  AnimNode* last = node;
  while (last->chainChild) last = last->chainChild;
  last->chainChild = newNode;
  newNode->chainParent = last;
  ANM_bindNodes(a, newNode);
}

void ANM_removeNode(Animator* a, AnimNode* node) {
  if (a->root == node) a->root = node->next;
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  node->prev = node->next = nullptr;
  ANM_unbindNodes(node);
}

void ANM_chainRemove(AnimNode* node) {
  if (node->chainParent && node->chainParent->chainChild == node) node->chainParent->chainChild = nullptr;
  node->chainParent = nullptr;
  ANM_unbindNodes(node);
}

AnimNode* ANM_detachRoot(Animator* a) {
  AnimNode* root = a->root;
  a->root = nullptr;
  if (root) ANM_unbindNodes(root);
  return root;
}

void ANM_clearTree(Animator* a) {
  AnimNode* root = a->root;
  a->root = nullptr;
  ANM_freeNode(root);
}

// --- Walking --------------------------------------------------------------------

void ANM_visitNodes(Animator* a, AnimVisitFn fn, void* context) {
  if (a->root) visit(a, a->root, fn, context);
}

AnimNode* ANM_lastNode(AnimNode* n) {
  for (;;) {
    if (n->next)
      n = n->next;
    else if (n->chainChild)
      n = n->chainChild;
    else
      return n;
  }
}

AnimNode* ANM_firstNode(AnimNode* n) {
  for (;;) {
    if (n->chainParent)
      n = n->chainParent;
    else if (n->prev)
      n = n->prev;
    else
      return n;
  }
}

int ANM_hasNode(const Animator* a, const AnimNode* node) { return node && contains(a->root, node) ? 1 : 0; }

AnimNode* ANM_findNodeById(Animator* a, int32_t id) { return findId(a->root, id); }

void ANM_setSpeedAll(Animator* a, float speed) {
  for (AnimNode* n = a->root; n; n = n->next)
    for (AnimNode* c = n; c; c = c->chainChild) c->speed = speed;
}

void ANM_pauseAll(Animator* a) { pauseTree(a->root, true); }
void ANM_resumeAll(Animator* a) { pauseTree(a->root, false); }

// --- Advancing ------------------------------------------------------------------

int ANM_advance(Animator* a) { return a->root ? advanceNode(a, a->root) : 0; }

void anm_callbackRuns() { ++g_callbacks; }

int anm_nodeLeftTree(const AnimNode* node) {
  for (const Frame* f = g_top; f; f = f->outer)
    if (f->node == node) return gone(f) ? 1 : 0;
  return 0;
}

void anm_nodeDestroyed(const AnimNode* node) {
  for (Frame* f = g_top; f; f = f->outer)
    if (f->node == node) f->dead = 1;
}
