/*
 * Creates, binds, times and destroys animation nodes and their operators. A node starts from a
 * cache entry, whose flags decide which of the header's tables it refers to, and gets bone maps
 * when it is bound to an animator. ANM_module holds what all nodes share: the live list, the frame
 * time and the operator pool, which must exist before a node can be made. Operators sit in a list
 * on the node; their advance functions step ramps and run callbacks, and a callback may destroy
 * the very node being advanced.
 */
#include "world/anim/animnode.h"

#include <cmath>
#include <cstring>

#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animtree.h"

namespace {

const float kStreamRate = 30.0f;

// The advance and evaluate functions of each operator kind.
struct OpKind {
  AnimOpAdvanceFn advance;
  AnimOpEvaluateFn evaluate;
};
// Indexed by operator kind, so the rows must stay in the order of the ANM_OP_ values. A null entry
// means the kind has nothing to do in that phase.
const OpKind kOpKinds[ANM_OP_KINDS] = {
    {nullptr, ANM_opEvaluateSample},                  // sample
    {ANM_opAdvanceRamp, ANM_opEvaluateSlerp},         // slerp blend
    {ANM_opAdvanceRamp, ANM_opEvaluateBlend},         // blend by bone weights
    {ANM_opAdvanceEndNotify, ANM_opEvaluateAdd},      // add
    {ANM_opAdvanceEndNotify, ANM_opEvaluateSubtract}, // subtract
    {nullptr, ANM_opEvaluateSwap},                    // swap buffers
    {nullptr, ANM_opEvaluateSelect},                  // select buffer
    {nullptr, nullptr},                               // none
};

// Both maps lie in one block that starts at boneMap, so reverseMap is only cleared and must not be
// freed by itself.
void freeMaps(AnimNode* n) {
  if (n->boneMap) MEM_free(n->boneMap);
  n->boneMap = n->reverseMap = nullptr;
  n->mappedBones = 0;
}

// The old maps go first, so each early return leaves the node unmapped, and ANM_nodeFileBone then
// answers -1 for every bone. With 3 file bones and 5 animator bones the block holds 8 integers,
// and reverseMap starts at the fourth.
void bindOne(const Animator* a, AnimNode* n) {
  freeMaps(n);
  const AnimHeader* h = n->header;
  if (!a || a->boneCount <= 0 || !a->boneNames || !h || h->boneCount <= 0) return;
  // Added up in 64 bits, so that two large bone counts cannot wrap round before the size is
  // tested.
  const uint64_t words = static_cast<uint64_t>(h->boneCount) + static_cast<uint64_t>(a->boneCount);
  if (words * sizeof(int32_t) > 0x7fffffffu) return;
  auto* block = static_cast<int32_t*>(MEM_alloc(static_cast<uint32_t>(words * sizeof(int32_t)), 0));
  if (!block) return;
  n->boneMap = block;
  n->reverseMap = block + h->boneCount;
  n->mappedBones = a->boneCount;
  for (int32_t b = 0; b < a->boneCount; ++b) n->reverseMap[b] = -1;
  for (int32_t i = 0; i < h->boneCount; ++i) {
    const int32_t b = ANM_findBone(a, h->names[i]);
    n->boneMap[i] = b;
    // When two file bones find the same animator bone, the later one wins here, while both keep
    // their entry in boneMap.
    if (b >= 0) n->reverseMap[b] = i;
  }
}

void linkLive(AnimNode* n) {
  n->livePrev = nullptr;
  n->liveNext = ANM_module.nodes;
  if (n->liveNext) n->liveNext->livePrev = n;
  ANM_module.nodes = n;
}

// A node that was never linked has no neighbours and is not the list head, so the list stays as it
// is. ANM_freeNode relies on this for nodes that come straight from ANM_allocNode.
void unlinkLive(AnimNode* n) {
  if (n->livePrev)
    n->livePrev->liveNext = n->liveNext;
  else if (ANM_module.nodes == n)
    ANM_module.nodes = n->liveNext;
  if (n->liveNext) n->liveNext->livePrev = n->livePrev;
  n->livePrev = n->liveNext = nullptr;
}

// One block: a reference per variable, then the values (one float for a
// scalar, three for a vector). Null when memory is short.
float** makeVars(const AnimHeader* h) {
  // A scalar and a vector, for example, take two references followed by 1 + 3 floats. The
  // references come first, so the floats behind them are aligned as well. ANM_freeNode releases
  // everything with a single free.
  const int32_t count = h->varCount;
  uint64_t bytes = static_cast<uint64_t>(count) * sizeof(float*);
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t kind = h->vars[k].kind;
    if (kind > 1) DEBUG_ABORT("Unknown anim var type '%d'", kind);
    bytes += (kind == 0 ? 1 : 3) * sizeof(float);
  }
  if (bytes > 0x7fffffffu) return nullptr;
  auto* vars = static_cast<float**>(MEM_alloc(static_cast<uint32_t>(bytes), MEM_ZERO_FILL));
  if (!vars) return nullptr;
  float* value = reinterpret_cast<float*>(vars + count);
  for (int32_t k = 0; k < count; ++k) {
    vars[k] = value;
    value += h->vars[k].kind == 0 ? 1 : 3;
  }
  return vars;
}

}  // namespace

// --- Creation and destruction ---------------------------------------------------

AnimNode* ANM_allocNode(const char* name, uint32_t flags, float speed) {
  AnimCacheEntry* e = ANM_cacheAcquire(name, flags);
  if (!e) return nullptr;
  const uint32_t hash = e->hash;
  auto* n = static_cast<AnimNode*>(MEM_alloc(sizeof(AnimNode), MEM_ZERO_FILL));
  AnimOp* op = n ? ANM_allocOp() : nullptr;
  AnimHeader* h = e->header;
  float** vars = nullptr;
  // When the variable block cannot be made, the operator goes back to the pool and op becomes
  // null, which leads into the common failure path below. That path also gives back the cache
  // reference taken at the top.
  if (op && (e->flags & ANM_CF_VARS) && h->varCount > 0 && !(vars = makeVars(h))) {
    BLOCKLIST_free(ANM_module.ops, op);
    op = nullptr;
  }
  if (!op) {
    if (n) MEM_free(n);
    ANM_cacheDrop(hash);
    return nullptr;
  }
  n->key = hash;
  n->flags = flags;
  if (e->flags & ANM_CF_LOOP) n->flags |= ANM_NF_LOOP;
  if (e->flags & ANM_CF_XFLG1) n->flags |= ANM_NF_XFLG1;
  ANM_opInit(op, ANM_OP_SAMPLE);
  n->ops = op;
  n->speed = speed;
  n->header = h;
  if (e->flags & ANM_CF_FZMX) n->flags |= ANM_NF_FZMX;
  if (e->flags & ANM_CF_OBOF) {
    n->flags |= ANM_NF_BONE_OFFSETS;
    n->boneOffsets = h->boneOffsets;
    n->boneOffsetFlags = h->boneOffsetFlags;
    n->bind[0] = e->bind[0];
    n->bind[1] = e->bind[1];
  }
  if (e->flags & ANM_CF_IK) n->ik = h->ik;
  if (vars) {
    n->flags |= ANM_NF_VARS;
    n->varCount = h->varCount;
    n->vars = vars;
  }
  if (e->flags & ANM_CF_NOTES) n->flags |= ANM_NF_NOTES;
  if (e->flags & ANM_CF_ROOF) n->flags |= ANM_NF_ROOF;
  if (e->flags & ANM_CF_COLL) n->flags |= ANM_NF_COLL;
  if (e->flags & ANM_CF_SKMB) n->flags |= ANM_NF_PRE_MATRICES;
  for (int k = 0; k < 3; ++k) n->tcb[k] = e->tcb[k];
  if (flags & ANM_NF_STREAMED) n->window = e->window;
  return n;
}

AnimNode* ANM_newNode(const char* name, uint32_t flags, float speed) {
  AnimNode* n = ANM_allocNode(name, flags, speed);
  if (!n) return nullptr;
  // The entry is there to be found because the new node holds a reference on it.
  const AnimCacheEntry* e = ANM_cacheFindByKey(n->key);
  if (e->flags & ANM_CF_INHERIT_ALL) n->flags |= ANM_NF_INHERIT_ALL;
  if (e->flags & ANM_CF_UNIT_SCALE) n->flags |= ANM_NF_UNIT_SCALE;
  linkLive(n);
  return n;
}

AnimNode* ANM_openStream(void* headerBlock, void* firstWindow, uint32_t streamKey) {
  // Must come before ANM_allocNode, which is given only the stream's name and not its blocks.
  ANM_setPendingStream(headerBlock, firstWindow);
  char name[20];
  ANM_streamName(streamKey, name);
  // Not through ANM_newNode: later windows may bring other scale keys, so
  // the unit-scale shortcut of the first window does not hold for a stream.
  AnimNode* n = ANM_allocNode(name, ANM_NF_STREAMED, kStreamRate);
  if (!n) return nullptr;
  n->streamKey = streamKey;
  linkLive(n);
  return n;
}

// Recursion frees the later siblings and the chain first, and each of them clears the link that
// led to it. Freeing B in the list A, B, C therefore frees C, then B, and leaves A without a next
// sibling. To destroy one node alone, its caller has to take it out of the sibling list
// beforehand.
void ANM_freeNode(AnimNode* n) {
  if (!n) return;
  if (n->next) ANM_freeNode(n->next);
  if (n->chainChild) ANM_freeNode(n->chainChild);
  anm_nodeDestroyed(n);
  if (n->prev) n->prev->next = n->next;
  if (n->next) n->next->prev = n->prev;
  if (n->chainParent && n->chainParent->chainChild == n) n->chainParent->chainChild = nullptr;
  unlinkLive(n);
  freeMaps(n);
  if (n->vars) MEM_free(n->vars);
  if (!(n->flags & ANM_NF_NO_REFERENCE)) n->bind[0] = n->bind[1] = nullptr;
  for (AnimOp* op = n->ops; op;) {
    // Read before the operator goes back to the pool, after which its fields may no longer be
    // used.
    AnimOp* next = op->next;
    if (ANM_module.ops) BLOCKLIST_free(ANM_module.ops, op);
    op = next;
  }
  if (!(n->flags & ANM_NF_NO_REFERENCE)) ANM_cacheDrop(n->key);
  // The window belongs to the stream's cache entry, which goes with its
  // last node.
  n->window = nullptr;
  // Runs last and receives only the user pointer: the node's maps, variables and operators are
  // already gone.
  if (n->freeCallback) n->freeCallback(n->freeUser);
  MEM_free(n);
}

void ANM_nodeSetFreeCallback(AnimNode* n, AnimNodeFreeFn callback, void* user) {
  n->freeCallback = callback;
  n->freeUser = user;
}

void ANM_nodeSetId(AnimNode* n, int32_t id) { n->id = id; }

int32_t ANM_liveNodeCount() {
  int32_t count = 0;
  for (const AnimNode* n = ANM_module.nodes; n; n = n->liveNext) ++count;
  return count;
}

// --- Binding --------------------------------------------------------------------

void ANM_bindNodes(Animator* a, AnimNode* node) {
  for (AnimNode* n = node; n; n = n->next) {
    bindOne(a, n);
    if (n->chainChild) ANM_bindNodes(a, n->chainChild);
  }
}

void ANM_unbindNodes(AnimNode* node) {
  for (AnimNode* n = node; n; n = n->next) {
    freeMaps(n);
    if (n->chainChild) ANM_unbindNodes(n->chainChild);
  }
}

int32_t ANM_nodeFileBone(const AnimNode* n, int32_t bone) {
  // The bone is checked against the count the maps were built for at binding, not against the
  // animator's present count. An unmapped bone's -1 passes the comparison below unchanged.
  if (!n->reverseMap || bone < 0 || bone >= n->mappedBones) return -1;
  const int32_t f = n->reverseMap[bone];
  return f < n->header->boneCount ? f : -1;
}

// --- Time and speed -------------------------------------------------------------

void ANM_nodeSetSpeed(AnimNode* n, float speed) { n->speed = speed; }

void ANM_nodeSetTime(AnimNode* n, float time) {
  n->time = n->prevTime = time;
  ANM_nodeWrapTime(n);
}

// Skips the wrap, so the time may lie outside the length and the wrap flags stay as they were.
void ANM_nodeSetTimeRaw(AnimNode* n, float time) { n->time = n->prevTime = time; }

// With length 40, a looping node at 45 goes to 5 and is marked as wrapped; at -3 it goes to 37 and
// is marked as wrapped back. The length itself counts as outside: a looping node at 40 goes to 0,
// while one that does not loop stays at 40.
void ANM_nodeWrapTime(AnimNode* n) {
  const float length = n->header->length;
  if (n->time >= 0 && n->time < length) {
    n->flags &= ~(ANM_NF_WRAPPED | ANM_NF_WRAPPED_BACK);
    return;
  }
  // A length below 0 is no length either: the time is pinned at 0.
  if (length <= 0) {
    n->time = 0;
    return;
  }
  if (!(n->flags & ANM_NF_LOOP)) {
    n->time = n->time < 0 ? 0 : length;
    return;
  }
  // The flags say which way the last wrap went: a wrap one way clears the
  // other's flag, which an earlier wrap may have left set.
  n->flags &= ~(ANM_NF_WRAPPED | ANM_NF_WRAPPED_BACK);
  n->flags |= n->time < 0 ? ANM_NF_WRAPPED_BACK : ANM_NF_WRAPPED;
  // fmod takes off any number of whole lengths at once, so 95 becomes 15 for length 40. It keeps
  // the sign of the time, which is why a negative rest is moved up by one length.
  n->time = std::fmod(n->time, length);
  if (n->time < 0) n->time += length;
}

// The step is in frames: speed 30 with a frame time of 0.02 gives 0.6. It is negative for a node
// playing backward.
float ANM_nodeStep(const AnimNode* n) { return n->flags & ANM_NF_PAUSED ? 0.0f : ANM_module.frameTime * n->speed; }

// Takes the step on the node itself, so the answer follows the same wrap rules as a real advance,
// then puts time and flags back.
float ANM_nodeNextTime(AnimNode* n) {
  const float time = n->time;
  const uint32_t flags = n->flags;
  n->time += ANM_nodeStep(n);
  ANM_nodeWrapTime(n);
  const float next = n->time;
  n->time = time;
  n->flags = flags;
  return next;
}

// The loop flag plays no part: a looping node also answers 1 for the step that would wrap it.
int ANM_nodeWillEnd(const AnimNode* n) { return n->time + ANM_nodeStep(n) >= n->header->length ? 1 : 0; }

int ANM_nodeCrossesTime(const AnimNode* n, float t) {
  if (n->flags & ANM_NF_PAUSED) return 0;
  // The start is left out and the end counts, so steps that follow one another report t once. For
  // t = 10, a step from 9.6 to 10.2 reports it and the one starting at 10.2 does not. Only a
  // forward step can cross.
  return n->time < t && t <= n->time + ANM_nodeStep(n) ? 1 : 0;
}

void ANM_nodePause(AnimNode* n) { n->flags |= ANM_NF_PAUSED; }
void ANM_nodeResume(AnimNode* n) { n->flags &= ~ANM_NF_PAUSED; }

// Follows the chain only; siblings of the nodes keep playing.
void ANM_chainPause(AnimNode* node) {
  for (AnimNode* n = node; n; n = n->chainChild) ANM_nodePause(n);
}

const AnimCollNode* ANM_nodeGetCollision(const AnimNode* n, int32_t* count) {
  if (!(n->flags & ANM_NF_COLL)) {
    *count = 0;
    return nullptr;
  }
  *count = n->header->collCount;
  return n->header->collNodes;
}

void ANM_nodeStreamCheck(AnimNode* n) {
  const AnimHeader* h = n->header;
  if (!n->window || n->time < h->windowStart + h->windowLength || n->time >= h->length) return;
  AnimCacheEntry* e = ANM_cacheFindByKey(n->key);
  // Without a next window the node's window becomes null, and the test above then ends every later
  // call at once.
  n->window = e && ANM_streamNextWindow(e, n->streamKey) ? e->window : nullptr;
  // The position, rotation and scale tables belong to the entry and can change with the window, so
  // the node takes its references again.
  if (e)
    for (int k = 0; k < 3; ++k) n->tcb[k] = e->tcb[k];
}

// --- Operators ------------------------------------------------------------------

AnimOp* ANM_allocOp() {
  if (!ANM_module.ops) return nullptr;
  auto* op = static_cast<AnimOp*>(BLOCKLIST_alloc(ANM_module.ops));
  if (op) std::memset(op, 0, sizeof *op);
  return op;
}

// Clears the whole operator, its link and callbacks included, so it has to run before the operator
// is linked or given a blend or callbacks.
void ANM_opInit(AnimOp* op, int32_t kind) {
  std::memset(op, 0, sizeof *op);
  op->kind = kind;
  // An unknown kind has no functions: it does nothing.
  if (kind >= 0 && kind < ANM_OP_KINDS) {
    op->advance = kOpKinds[kind].advance;
    op->evaluate = kOpKinds[kind].evaluate;
  }
}

// A new node already holds its sample operator. Operators added here come ahead of it in the list,
// those from ANM_nodeAppendOp behind it.
void ANM_nodeAddOp(AnimNode* n, AnimOp* op) {
  op->next = n->ops;
  n->ops = op;
}

void ANM_nodeAppendOp(AnimNode* n, AnimOp* op) {
  AnimOp** at = &n->ops;
  while (*at) at = &(*at)->next;
  op->next = nullptr;
  *at = op;
}

void ANM_opSetBlend(AnimNode* n, AnimOp* op, uint32_t flags, float start, float end, float duration) {
  op->flags = flags | ANM_OPF_RUNNING;
  op->remaining = duration;
  op->value = start;
  // Going from 0 to 1 in a duration of 0.5 gives a rate of 2. A duration of 0 or less gets rate 0
  // instead of a division by zero.
  op->rate = duration > 0 ? (end - start) / duration : 0.0f;
  // The node's speed at this moment serves twice: as the divisor of the speed ratio, and as the
  // speed restored when the ramp completes.
  op->speed = n->speed;
}

void ANM_opSetCallback(AnimOp* op, AnimNodeCallback callback, void* user) {
  op->done = callback;
  op->doneUser = user;
}

void ANM_opSetEndCallback(AnimOp* op, AnimNodeCallback callback, void* user) {
  op->endCallback = callback;
  op->endUser = user;
}

int ANM_opAdvanceRamp(AnimNode* n, AnimOp* op, float speed) {
  if (!(op->flags & ANM_OPF_RUNNING) || !(op->remaining > 0)) return 0;
  float step;
  // In ratio mode the frame time is not used: a node at speed 15 with an operator speed of 30 uses
  // up 0.5 of the duration per call.
  if (op->flags & ANM_OPF_SPEED_RATIO)
    step = op->speed != 0 ? std::fabs(n->speed / op->speed) : 0.0f;
  else
    step = ANM_module.frameTime * speed;
  // The last step is cut to what remains, so the value does not run past the end of the ramp.
  if (step > op->remaining) step = op->remaining;
  op->value += step * op->rate;
  op->remaining -= step;
  if (op->remaining > 0) return 0;
  // Cleared before the callback, which may start the ramp again with ANM_opSetBlend; clearing it
  // afterwards would stop the new ramp.
  op->flags &= ~ANM_OPF_RUNNING;
  if (!op->done) return 0;
  // Both values are copied now because the operator may be gone once the callback returns.
  const float speedBefore = op->speed;
  const bool keepSpeed = (op->flags & ANM_OPF_KEEP_SPEED) != 0;
  anm_callbackRuns();
  const int result = op->done(n, op->doneUser);
  // The callback may have freed the node (and this operator) or taken it
  // out of the tree: then neither is touched again.
  if (anm_nodeLeftTree(n)) return result;
  // A callback keeps the speed it set by answering 1 or through the operator's keep flag;
  // otherwise the node returns to the speed recorded when the blend was set.
  if (result != 1 && !keepSpeed) n->speed = speedBefore;
  return result;
}

int ANM_opAdvanceEndNotify(AnimNode* n, AnimOp* op, float speed) {
  const float step = n->flags & ANM_NF_PAUSED ? 0.0f : ANM_module.frameTime * speed;
  if (n->time + step < n->header->length || !op->endCallback) return 0;
  anm_callbackRuns();
  // The callback may free the node, so its answer is passed straight on and neither node nor
  // operator is touched afterwards.
  return op->endCallback(n, op->endUser);
}
