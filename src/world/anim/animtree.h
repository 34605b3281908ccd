// An animator's node tree: a top-level sibling list whose first node is the
// root, and behind any node a blend chain of further nodes. Editing binds
// the nodes to the animator's bones; advancing moves every node's time and
// runs its operators' ramps and end notifications.
//
// Completion and end callbacks may reshape the tree while it is advanced
// (free their own node, a sibling, or the whole tree). After each step that
// may have run a callback, the advance checks that the node is still alive
// and in the animator's tree, and touches neither it nor its operators again
// when it is not.
#pragma once
#include <cstdint>

struct Animator;
struct AnimNode;

// The root; an earlier root is dropped from the animator without being freed.
void ANM_setRootNode(Animator* animator, AnimNode* node);
void ANM_pushNode(Animator* animator, AnimNode* node);
void ANM_insertAfter(Animator* animator, AnimNode* node, AnimNode* newNode);
void ANM_chainAppend(Animator* animator, AnimNode* node, AnimNode* newNode);
void ANM_removeNode(Animator* animator, AnimNode* node);
void ANM_chainRemove(AnimNode* node);
AnimNode* ANM_detachRoot(Animator* animator);
void ANM_clearTree(Animator* animator);

typedef void (*AnimVisitFn)(Animator* animator, AnimNode* node, void* context);
// Each node's chain first, then its siblings, then the node: the root last.
void ANM_visitNodes(Animator* animator, AnimVisitFn fn, void* context);
AnimNode* ANM_lastNode(AnimNode* node);
AnimNode* ANM_firstNode(AnimNode* node);
int ANM_hasNode(const Animator* animator, const AnimNode* node);
AnimNode* ANM_findNodeById(Animator* animator, int32_t id);

void ANM_setSpeedAll(Animator* animator, float speed);
void ANM_pauseAll(Animator* animator);
void ANM_resumeAll(Animator* animator);

// Advances the whole tree by one frame; the result of the last callback run,
// 0 when none ran or the tree is empty.
int ANM_advance(Animator* animator);

// For the operators' advance functions: counts a callback about to run, and
// answers 1 when the node being advanced has since been destroyed or left its
// animator's tree (0 outside an advance).
void anm_callbackRuns();
int anm_nodeLeftTree(const AnimNode* node);
// Called by node destruction: an advance of that node stops touching it.
void anm_nodeDestroyed(const AnimNode* node);
