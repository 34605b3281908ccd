// Animation nodes: one playing animation each, with its time, speed, flags,
// bone maps onto its animator and its list of operators.
//
// A node takes a reference on its file's cache entry at creation and gives
// it back when it is destroyed. Nodes made by ANM_newNode (and streams) are
// linked in the module's live node list.
#pragma once
#include <cstdint>

#include "render/core/hooks.h"
#include "shell/core/maths.h"
#include "world/anim/animcache.h"

struct Animator;

// Node flags.
enum : uint32_t {
  ANM_NF_LOOP = 0x1,
  ANM_NF_NO_HIERARCHY = 0x8,
  ANM_NF_LINEAR = 0x10,
  ANM_NF_NO_REFERENCE = 0x20,  // holds no cache reference and owns no bind matrices
  ANM_NF_VARS = 0x40,
  ANM_NF_NOTES = 0x80,
  ANM_NF_NO_PARENTS = 0x100,
  ANM_NF_ROOF = 0x200,
  ANM_NF_LINEAR_ONLY = ANM_NODE_LINEAR_ONLY,
  ANM_NF_WRAPPED = 0x800,       // the last advance wrapped forward past the length
  ANM_NF_WRAPPED_BACK = 0x1000, // the last advance wrapped backward below 0
  ANM_NF_COLL = 0x2000,
  ANM_NF_PRE_MATRICES = 0x4000,
  ANM_NF_BONE_OFFSETS = 0x8000,
  ANM_NF_FZMX = 0x10000,
  ANM_NF_STREAMED = ANM_NODE_STREAMED,
  ANM_NF_PAUSED = 0x40000,
  ANM_NF_XFLG1 = 0x80000,
  ANM_NF_INHERIT_ALL = 0x100000,
  ANM_NF_UNIT_SCALE = 0x200000,
};

// Operator kinds.
enum : int32_t {
  ANM_OP_SAMPLE = 0,
  ANM_OP_SLERP = 1,
  ANM_OP_BLEND = 2,
  ANM_OP_ADD = 3,
  ANM_OP_SUBTRACT = 4,
  ANM_OP_SWAP = 5,
  ANM_OP_SELECT = 6,
  ANM_OP_NONE = 7,
  ANM_OP_KINDS = 8,
};

// Operator flags.
enum : uint32_t {
  ANM_OPF_RUNNING = 0x1,     // ramp running
  ANM_OPF_SPEED_RATIO = 0x4, // the ramp steps by |node speed / operator speed|
  ANM_OPF_KEEP_SPEED = 0x8,  // keep the node speed the completion callback set
};

typedef void (*AnimNodePostFn)(AnimNode* node, void* user);

struct AnimNode {
  AnimNode* livePrev;  // the module's live node list
  AnimNode* liveNext;
  uint32_t key;        // name hash of the animation: its cache entry
  AnimNode* prev;      // siblings
  AnimNode* next;
  uint32_t flags;      // ANM_NF_*
  float time;          // frames
  float speed;         // frames per second
  float prevTime;      // the time before the last advance
  AnimHeader* header;
  // One block: per file bone the animator bone (-1), then per animator bone
  // the file bone (-1). Made when the node is bound to an animator.
  int32_t* boneMap;
  int32_t* reverseMap;
  int32_t mappedBones;  // animator bones the reverse map covers
  AnimNode* chainParent;
  AnimNode* chainChild;
  AnimOp* ops;
  const MTX* bind[2];  // the bind sets of the cache entry, when built
  const uint8_t* ik;
  AnimNodePostFn postEvaluate;
  void* postUser;
  int32_t level;
  int32_t varCount;
  float** vars;        // per variable its value: one float, or three for a vector
  AnimNodeFreeFn freeCallback;
  void* freeUser;
  TcbBoneEntry* tcb[3];  // position, rotation and scale tables of the entry
  int32_t id;
  uint32_t streamKey;
  uint8_t* window;       // the stream window it plays from (owned by the entry)
  const uint8_t* boneOffsetFlags;
  const AnimBoneOffset* boneOffsets;
};

// Creation and destruction.
AnimNode* ANM_allocNode(const char* name, uint32_t flags, float speed);
AnimNode* ANM_newNode(const char* name, uint32_t flags, float speed);
// A live node of a streamed animation ("AnimStream:%08x" of the key, 30
// frames per second) from the header block and its first data window, both
// taken over (freed when the stream is refused); null when refused.
AnimNode* ANM_openStream(void* headerBlock, void* firstWindow, uint32_t streamKey);
// Destroys the node, every sibling after it and its blend chain.
void ANM_freeNode(AnimNode* node);
void ANM_nodeSetFreeCallback(AnimNode* node, AnimNodeFreeFn callback, void* user);
void ANM_nodeSetId(AnimNode* node, int32_t id);
// Nodes in the live node list.
int32_t ANM_liveNodeCount();

// Binding: the node, its siblings and its chain get bone maps onto the
// animator's bones (their old maps freed); unbinding frees them.
void ANM_bindNodes(Animator* animator, AnimNode* node);
void ANM_unbindNodes(AnimNode* node);
// The file bone of an animator bone, -1 when the node does not animate it.
int32_t ANM_nodeFileBone(const AnimNode* node, int32_t animatorBone);

// Time and speed.
void ANM_nodeSetSpeed(AnimNode* node, float speed);
void ANM_nodeSetTime(AnimNode* node, float time);
void ANM_nodeSetTimeRaw(AnimNode* node, float time);
// Wraps (looping) or clamps the time into the length, with the wrap flags.
void ANM_nodeWrapTime(AnimNode* node);
float ANM_nodeStep(const AnimNode* node);
float ANM_nodeNextTime(AnimNode* node);
int ANM_nodeWillEnd(const AnimNode* node);
int ANM_nodeCrossesTime(const AnimNode* node, float t);
void ANM_nodePause(AnimNode* node);
void ANM_nodeResume(AnimNode* node);
void ANM_chainPause(AnimNode* node);
const AnimCollNode* ANM_nodeGetCollision(const AnimNode* node, int32_t* count);
// A streamed node whose time has left its window, inside the length, gets
// the reader's next window (asked once); without one it holds no window and
// asks no more.
void ANM_nodeStreamCheck(AnimNode* node);

// Operators.
AnimOp* ANM_allocOp();
void ANM_opInit(AnimOp* op, int32_t kind);
void ANM_nodeAddOp(AnimNode* node, AnimOp* op);
void ANM_nodeAppendOp(AnimNode* node, AnimOp* op);
void ANM_opSetBlend(AnimNode* node, AnimOp* op, uint32_t flags, float start, float end, float duration);
void ANM_opSetCallback(AnimOp* op, AnimNodeCallback callback, void* user);
void ANM_opSetEndCallback(AnimOp* op, AnimNodeCallback callback, void* user);
// The advance functions of the ramp kinds (1, 2) and the end notify (3, 4).
int ANM_opAdvanceRamp(AnimNode* node, AnimOp* op, float speed);
int ANM_opAdvanceEndNotify(AnimNode* node, AnimOp* op, float speed);
