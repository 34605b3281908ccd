// Animation nodes: creation from writer-made files, binding to an animator's
// bones, time and speed, operators, ramps and end notifications.
#include "world/anim/animnode.h"

#include <string>
#include <vector>

#include "shell/core/blocklist.h"
#include "world/anim/animator.h"
#include "world/anim/animtree.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::bone;
using animtest::chain;
using animtest::key;

// Each case edits a fresh two-bone chain through a lambda without captures and writes it to a file
// named after the case, so the cases do not share a cache entry. The node is asked for with
// ANM_NF_NO_HIERARCHY, which must survive next to the flags that the file's contents add.
TEST_F(AnimTest, NodeFlagsComeFromTheFile) {
  struct Case {
    const char* what;
    void (*change)(AnwAnim*);
    uint32_t flags;  // besides the fast-path flags of ANM_newNode
  } cases[] = {
      {"plain", [](AnwAnim*) {}, 0},
      {"loop", [](AnwAnim* a) { a->xflg = true, a->xflgBits = 1; }, ANM_NF_LOOP},
      {"xflg1", [](AnwAnim* a) { a->xflg = true, a->xflgBits = 2; }, ANM_NF_XFLG1},
      {"fzmx", [](AnwAnim* a) { a->frozen = true; }, ANM_NF_FZMX},
      {"obof", [](AnwAnim* a) { a->offsets = true; }, ANM_NF_BONE_OFFSETS},
      {"notes", [](AnwAnim* a) { a->bones[0].notes = {{3, "FOOT:Left"}}; }, ANM_NF_NOTES},
      {"roof", [](AnwAnim* a) { a->roof = true; }, ANM_NF_ROOF},
      {"coll", [](AnwAnim* a) { a->coll = {AnwColl{}}; }, ANM_NF_COLL},
      {"skmb", [](AnwAnim* a) { a->pre = {AnwPreMatrix{}}; }, ANM_NF_PRE_MATRICES},
      {"ik", [](AnwAnim* a) { a->ik = true, a->ikData = {1, 2, 3, 4}; }, 0},
  };
  for (const Case& c : cases) {
    AnwAnim a = chain(2);
    c.change(&a);
    const std::string name = std::string(c.what) + ".ANI";
    write(name.c_str(), a);
    AnimNode* n = ANM_newNode(name.c_str(), ANM_NF_NO_HIERARCHY, 15);
    ASSERT_NE(n, nullptr) << c.what;
    // The two fast-path flags are masked out because they depend on the bones' inherit words and
    // scale keys, not on the chunk under test. The "ik" case adds no flag; its data shows up in
    // the ik pointer checked below.
    EXPECT_EQ(n->flags & ~(ANM_NF_INHERIT_ALL | ANM_NF_UNIT_SCALE), c.flags | ANM_NF_NO_HIERARCHY) << c.what;
    EXPECT_EQ(n->key, ANM_nameHash(name.c_str()));
    EXPECT_EQ(n->speed, 15);
    // The same pointer, not an equal copy: the node reads the header that its cache entry holds,
    // so the entry has to outlive the node.
    EXPECT_EQ(n->header, ANM_cacheFindByKey(n->key)->header);
    EXPECT_EQ(n->ik != nullptr, std::string(c.what) == "ik") << c.what;
    EXPECT_EQ(n->boneOffsets != nullptr, std::string(c.what) == "obof") << c.what;
    // One operator: a sample.
    ASSERT_NE(n->ops, nullptr);
    EXPECT_EQ(n->ops->kind, ANM_OP_SAMPLE);
    EXPECT_EQ(n->ops->next, nullptr);
    EXPECT_EQ(n->ops->advance, nullptr);
    // Starts at -1 so that the 0 expected for files without collision data proves the call wrote
    // the count.
    int32_t count = -1;
    const AnimCollNode* coll = ANM_nodeGetCollision(n, &count);
    EXPECT_EQ(count, std::string(c.what) == "coll" ? 1 : 0) << c.what;
    EXPECT_EQ(coll != nullptr, count == 1);
    ANM_freeNode(n);
  }
}

// ANM_newNode does two things more than ANM_allocNode: it works out the fast-path flags and links
// the node at the head of the live list. Both take a reference on the cache entry.
TEST_F(AnimTest, NewNodesTakeTheFastPathFlagsAndAreLive) {
  AnwAnim fast = chain(2);
  write("fast.ANI", fast);
  AnwAnim slow = chain(2);
  // Bit 15 clear on one bone is enough to lose ANM_NF_INHERIT_ALL, and one scale component of 2 on
  // the other bone is enough to lose ANM_NF_UNIT_SCALE.
  slow.bones[1].inherit = 0x7fff;
  slow.bones[0].scale[0].v[0] = 2;
  write("slow.ANI", slow);
  AnimNode* f = ANM_newNode("fast.ANI", 0, 30);
  AnimNode* s = ANM_newNode("slow.ANI", 0, 30);
  AnimNode* alone = ANM_allocNode("fast.ANI", 0, 30);
  ASSERT_TRUE(f && s && alone);
  EXPECT_EQ(f->flags, ANM_NF_INHERIT_ALL | ANM_NF_UNIT_SCALE);
  EXPECT_EQ(s->flags, 0u);
  EXPECT_EQ(alone->flags, 0u);
  EXPECT_EQ(ANM_module.nodes, s);
  EXPECT_EQ(s->liveNext, f);
  // Three nodes exist but two are counted, as the one from ANM_allocNode is not on the live list.
  // It does count in the reference total of 2 for fast.ANI, together with f.
  EXPECT_EQ(ANM_liveNodeCount(), 2);
  EXPECT_EQ(ANM_cacheFindByName("fast.ANI")->refCount, 2);
  ANM_freeNode(s);
  // Freeing the head must move the list head on and clear the new head's back link, or f would
  // still point at freed memory.
  EXPECT_EQ(ANM_module.nodes, f);
  EXPECT_EQ(f->livePrev, nullptr);
  ANM_freeNode(alone);
  ANM_freeNode(f);
  EXPECT_EQ(ANM_liveNodeCount(), 0);
  // The entry stays in the cache at reference count 0; freeing the last node does not drop it.
  EXPECT_EQ(ANM_cacheFindByName("fast.ANI")->refCount, 0);
  // A file that cannot be had gives no node and no entry.
  EXPECT_EQ(ANM_newNode("missing.ANI", 0, 30), nullptr);
  EXPECT_EQ(ANM_liveNodeCount(), 0);
}

// The node shares the entry's TCB tables by pointer but gets variable values of its own, in one
// block: a table of pointers, then the floats they point to. One free of the block therefore
// releases both.
TEST_F(AnimTest, NodesHoldTheTcbTablesAndTheVariableValues) {
  AnwAnim a = chain(3);
  // Position format 1 with three keys is what gives this file a position table; the assertion on
  // TCB_POSITION below guards against comparing nothing but null pointers.
  a.bones[1].posFormat = 1;
  a.bones[1].pos = {key(0, 0), key(10, 1), key(20, 2)};
  AnwVar scalar, vector, other;
  scalar.bone = 0, scalar.id = 7, scalar.keys = {{0, 1, 0, 0}};
  vector.bone = 1, vector.id = 2, vector.kind = 1, vector.keys = {{0, 1, 2, 3}};
  other.bone = 2, other.id = 1, other.keys = {{0, 5, 0, 0}};
  a.vars = {scalar, vector, other};
  write("vars.ANI", a);
  AnimNode* n = ANM_newNode("vars.ANI", 0, 30);
  ASSERT_NE(n, nullptr);
  const AnimCacheEntry* e = ANM_cacheFindByKey(n->key);
  ASSERT_NE(e->tcb[TCB_POSITION], nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(n->tcb[k], e->tcb[k]) << k;
  EXPECT_TRUE(n->flags & ANM_NF_VARS);
  ASSERT_EQ(n->varCount, 3);
  // One float for a scalar, three for a vector, in the file's order.
  EXPECT_EQ(n->vars[1] - n->vars[0], 1);
  EXPECT_EQ(n->vars[2] - n->vars[1], 3);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(n->vars[0]), reinterpret_cast<uint8_t*>(n->vars + 3));
  // These writes hit the vector's last component and the final float of the block, so a block
  // allocated too short would be overrun here.
  n->vars[1][2] = 1;
  n->vars[2][0] = 1;
  // Three pointers, then 1 + 3 + 1 = 5 floats for the scalar, the vector and the other scalar.
  EXPECT_EQ(MEM_getSize(n->vars), 3 * sizeof(float*) + 5 * sizeof(float));
  ANM_freeNode(n);
}

// ---- Binding ------------------------------------------------------------------

TEST_F(AnimTest, BindingMapsTheFileBonesOntoTheAnimator) {
  write("walk.ANI", chain(3));  // bone0, bone1, bone2
  // "Bone1" differs from the file's "bone1" in case alone and must not match; "hat" has no
  // counterpart in the file.
  const char* names[] = {"bone2", "Bone1", "bone0", "hat"};
  Animator* a = ANM_allocAnimator(4, names, nullptr, 0);
  AnimNode* n = ANM_newNode("walk.ANI", 0, 30);
  EXPECT_EQ(n->boneMap, nullptr);
  ANM_setRootNode(a, n);
  ASSERT_NE(n->boneMap, nullptr);
  // The first map goes from file bone to animator bone, the reverse map from animator bone to file
  // bone, with -1 for no partner. File bone 0 is the animator's bone 2, so map[0] is 2 and
  // reverse[2] is 0. The reverse map has one element per animator bone, hence its fourth entry.
  const int32_t map[] = {2, -1, 0}, reverse[] = {2, -1, 0, -1};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(n->boneMap[i], map[i]) << i;
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(n->reverseMap[b], reverse[b]) << b;
    EXPECT_EQ(ANM_nodeFileBone(n, b), reverse[b]) << b;
  }
  // Indices outside the animator's bones, above or below, answer -1 like an unmatched bone.
  EXPECT_EQ(ANM_nodeFileBone(n, 4), -1);
  EXPECT_EQ(ANM_nodeFileBone(n, -1), -1);
  // An animator without bones gives no maps.
  Animator* none = ANM_allocAnimator(0, nullptr, nullptr, 0);
  // Detaching hands the node back without freeing it, so it can become the root of another
  // animator. Binding there replaces the old maps, and freeing that animator frees the node too.
  ANM_detachRoot(a);
  ANM_setRootNode(none, n);
  EXPECT_EQ(n->boneMap, nullptr);
  EXPECT_EQ(ANM_nodeFileBone(n, 0), -1);
  ANM_freeAnimator(none);
  ANM_freeAnimator(a);
}

// ---- Time ---------------------------------------------------------------------

class NodeTime : public AnimTest {
 protected:
  // The animator has no bones because these tests look at time alone. The two files have lengths
  // 40 and 0.
  void SetUp() override {
    AnimTest::SetUp();
    write("forty.ANI", chain(1, 40));
    write("still.ANI", chain(1, 0));
    animator_ = ANM_allocAnimator(0, nullptr, nullptr, 0);
    ANM_setFrameTime(1);  // a step is the speed
  }
  void TearDown() override {
    ANM_freeAnimator(animator_);
    AnimTest::TearDown();
  }
  // Starts each case from an empty tree. Clearing frees the earlier nodes, so a pointer from a
  // previous call is dead afterwards. The time is set raw to keep values past the end, such as 5
  // in a file of length 0, from being wrapped or flagged before the first advance.
  AnimNode* play(const char* file, uint32_t flags, float time, float step) {
    ANM_clearTree(animator_);
    AnimNode* n = ANM_newNode(file, flags, step);
    ANM_nodeSetTimeRaw(n, time);
    ANM_setRootNode(animator_, n);
    return n;
  }
  Animator* animator_ = nullptr;
};

// A looping node wraps by whole lengths: 39 + 82 = 121 is three lengths of 40 plus 1, so it lands
// on 1 with a single wrap flag. Backwards, 0.5 - 1 = -0.5 becomes 39.5. Without the loop flag the
// time stops at 40 or 0 and no flag is set. A file of length 0 stays at 0 and reports no wrap,
// even when it loops.
TEST_F(NodeTime, AdvancingWrapsOrClamps) {
  const uint32_t wrapBits = ANM_NF_WRAPPED | ANM_NF_WRAPPED_BACK;
  struct Case {
    const char* what;
    const char* file;
    uint32_t flags;
    float time, step;
    int advances;
    float end;
    uint32_t wraps;
  } cases[] = {
      {"loop past the end", "forty.ANI", ANM_NF_LOOP, 39, 2, 1, 1, ANM_NF_WRAPPED},
      {"loop, then inside again", "forty.ANI", ANM_NF_LOOP, 39, 2, 2, 3, 0},
      {"loop, many lengths", "forty.ANI", ANM_NF_LOOP, 39, 82, 1, 1, ANM_NF_WRAPPED},
      {"once to the end", "forty.ANI", 0, 39, 2, 1, 40, 0},
      {"once, stays at the end", "forty.ANI", 0, 39, 2, 3, 40, 0},
      {"loop backwards", "forty.ANI", ANM_NF_LOOP, 0.5f, -1, 1, 39.5f, ANM_NF_WRAPPED_BACK},
      {"once backwards", "forty.ANI", 0, 0.5f, -1, 1, 0, 0},
      {"length 0", "still.ANI", ANM_NF_LOOP, 5, 2, 1, 0, 0},
      {"length 0, once", "still.ANI", 0, 0, 3, 2, 0, 0},
      {"paused", "forty.ANI", ANM_NF_LOOP | ANM_NF_PAUSED, 39, 2, 3, 39, 0},
  };
  for (const Case& c : cases) {
    AnimNode* n = play(c.file, c.flags, c.time, c.step);
    for (int i = 0; i < c.advances; ++i) ANM_advance(animator_);
    EXPECT_FLOAT_EQ(n->time, c.end) << c.what;
    // The flags tell about the latest advance of a looping node: in the second case the first
    // advance wraps to 1, the next goes to 3 and clears the flag.
    EXPECT_EQ(n->flags & wrapBits, c.wraps) << c.what;
  }
  // The previous time is the time before the last advance.
  AnimNode* n = play("forty.ANI", ANM_NF_LOOP, 10, 2);
  ANM_advance(animator_);
  EXPECT_EQ(n->prevTime, 10);
  EXPECT_EQ(n->time, 12);
  // A non-looping node keeps its wrap flags when it clamps.
  n = play("forty.ANI", ANM_NF_LOOP, 39, 2);
  ANM_advance(animator_);
  n->flags &= ~ANM_NF_LOOP;
  // The raw set leaves the flag of the earlier wrap alone as well, which the last check relies on.
  ANM_nodeSetTimeRaw(n, 39);
  ANM_advance(animator_);
  EXPECT_EQ(n->time, 40);
  EXPECT_TRUE(n->flags & ANM_NF_WRAPPED);
}

TEST_F(NodeTime, SettingTheTime) {
  AnimNode* n = play("forty.ANI", ANM_NF_LOOP, 0, 2);
  ANM_nodeSetTime(n, 41);
  EXPECT_EQ(n->time, 1);
  // The previous time is the requested value before wrapping, 41, and not the 0 where the node
  // stood.
  EXPECT_EQ(n->prevTime, 41);
  EXPECT_TRUE(n->flags & ANM_NF_WRAPPED);
  ANM_nodeSetTime(n, -2);
  EXPECT_EQ(n->time, 38);
  // A wrap backwards after one forwards keeps only its own flag: the
  // forward flag would add the root offset to a backward step.
  EXPECT_EQ(n->flags & (ANM_NF_WRAPPED | ANM_NF_WRAPPED_BACK), ANM_NF_WRAPPED_BACK);
  ANM_nodeSetTime(n, 3);
  EXPECT_EQ(n->flags & (ANM_NF_WRAPPED | ANM_NF_WRAPPED_BACK), 0u);
  ANM_nodeSetTimeRaw(n, 41);
  // The raw set neither wraps nor clamps: 41 stays although the length is 40, and both times take
  // it.
  EXPECT_EQ(n->time, 41);
  EXPECT_EQ(n->prevTime, 41);
  ANM_nodeSetSpeed(n, 3);
  EXPECT_EQ(ANM_nodeStep(n), 3);
  ANM_setFrameTime(0.5f);
  // The step is speed times frame time, 3 * 0.5. Pausing makes the step 0 but leaves the speed
  // stored, so resuming gives 1.5 again.
  EXPECT_EQ(ANM_nodeStep(n), 1.5f);
  ANM_nodePause(n);
  EXPECT_EQ(ANM_nodeStep(n), 0);
  ANM_nodeResume(n);
  EXPECT_EQ(ANM_nodeStep(n), 1.5f);
}

TEST_F(NodeTime, LookingAhead) {
  AnimNode* n = play("forty.ANI", ANM_NF_LOOP, 39, 2);
  // The next time, the node unchanged.
  EXPECT_EQ(ANM_nodeNextTime(n), 1);
  EXPECT_EQ(n->time, 39);
  EXPECT_EQ(n->flags & ANM_NF_WRAPPED, 0u);

  struct End {
    float time;
    bool paused;
    int willEnd;
  } ends[] = {{37.9f, false, 0}, {38, false, 1}, {39, false, 1}, {38, true, 0}, {40, true, 1}};
  // The test is time plus step against the length, with equality counting: 37.9 + 2 falls short of
  // 40, 38 + 2 reaches it. A paused node steps by 0, so it answers 1 just when it already stands
  // at the end. Looping does not change the answer.
  for (const End& e : ends) {
    ANM_nodeSetTimeRaw(n, e.time);
    if (e.paused)
      ANM_nodePause(n);
    else
      ANM_nodeResume(n);
    EXPECT_EQ(ANM_nodeWillEnd(n), e.willEnd) << e.time << " " << e.paused;
  }

  n = play("forty.ANI", 0, 10, 1);
  struct Cross {
    float t;
    bool paused;
    int crosses;
  } crosses[] = {{10, false, 0}, {10.5f, false, 1}, {11, false, 1}, {11.5f, false, 0}, {9, false, 0}, {11, true, 0}};
  // The step from 10 to 11 covers times after 10 up to and including 11. Leaving out the start
  // keeps two steps in a row from both reporting a time on their border. Paused, the range is
  // empty.
  for (const Cross& c : crosses) {
    if (c.paused)
      ANM_nodePause(n);
    else
      ANM_nodeResume(n);
    EXPECT_EQ(ANM_nodeCrossesTime(n, c.t), c.crosses) << c.t << " " << c.paused;
  }
}

TEST_F(NodeTime, PausesAndSpeedsOfTheTree) {
  // Root r with chain r1 -> r2; sibling s with chain s1.
  AnimNode* r = play("forty.ANI", 0, 0, 1);
  AnimNode* r1 = ANM_newNode("forty.ANI", 0, 1);
  AnimNode* r2 = ANM_newNode("forty.ANI", 0, 1);
  AnimNode* s = ANM_newNode("forty.ANI", 0, 1);
  AnimNode* s1 = ANM_newNode("forty.ANI", 0, 1);
  ANM_chainAppend(animator_, r, r1);
  // Appending goes to the end of the chain that starts at r, so r2 follows r1 although r is the
  // node passed.
  ANM_chainAppend(animator_, r, r2);
  ANM_insertAfter(animator_, r, s);
  ANM_chainAppend(animator_, s, s1);
  const std::vector<AnimNode*> all = {r, r1, r2, s, s1};

  // Pausing a chain starts at the node given and runs down from it: r before it and the sibling s
  // with its chain keep playing.
  ANM_chainPause(r1);
  std::vector<bool> paused;
  for (AnimNode* n : all) paused.push_back(n->flags & ANM_NF_PAUSED);
  EXPECT_EQ(paused, (std::vector<bool>{false, true, true, false, false}));
  ANM_pauseAll(animator_);
  for (AnimNode* n : all) EXPECT_TRUE(n->flags & ANM_NF_PAUSED);
  ANM_advance(animator_);
  for (AnimNode* n : all) EXPECT_EQ(n->time, 0);
  ANM_resumeAll(animator_);
  for (AnimNode* n : all) EXPECT_FALSE(n->flags & ANM_NF_PAUSED);

  ANM_setSpeedAll(animator_, 4);
  for (AnimNode* n : all) EXPECT_EQ(n->speed, 4);
  ANM_advance(animator_);
  for (AnimNode* n : all) EXPECT_EQ(n->time, 4);
}

// ---- Operators ----------------------------------------------------------------

struct Calls {
  int count = 0;
  // What the callback returns; ANM_advance hands it on to its caller.
  int answer = 0;
  float setSpeed = -1;  // the callback sets the node's speed when not -1
  std::vector<float> times;
};

// Notes the node's time as the callback sees it, already advanced. Setting the speed from inside
// lets a test see whether the ramp puts the old speed back afterwards.
int recordCall(AnimNode* n, void* user) {
  Calls* c = static_cast<Calls*>(user);
  ++c->count;
  c->times.push_back(n->time);
  if (c->setSpeed != -1) n->speed = c->setSpeed;
  return c->answer;
}

TEST_F(NodeTime, OperatorsAndTheirLists) {
  AnimNode* n = play("forty.ANI", 0, 0, 1);
  AnimOp* add = ANM_allocOp();
  ASSERT_NE(add, nullptr);
  // A leftover value, to show that ANM_opInit resets the operator.
  add->value = 3;
  ANM_opInit(add, ANM_OP_ADD);
  EXPECT_EQ(add->value, 0);
  EXPECT_EQ(add->advance, ANM_opAdvanceEndNotify);
  AnimOp* blend = ANM_allocOp();
  ANM_opInit(blend, ANM_OP_BLEND);
  EXPECT_EQ(blend->advance, ANM_opAdvanceRamp);
  AnimOp* swap = ANM_allocOp();
  ANM_opInit(swap, ANM_OP_SWAP);
  EXPECT_EQ(swap->advance, nullptr);
  AnimOp* unknown = ANM_allocOp();
  ANM_opInit(unknown, 99);  // no functions: it does nothing
  EXPECT_EQ(unknown->kind, 99);
  EXPECT_EQ(unknown->advance, nullptr);
  EXPECT_EQ(unknown->evaluate, nullptr);

  AnimOp* sample = n->ops;
  ANM_nodeAddOp(n, add);
  ANM_nodeAppendOp(n, blend);
  ANM_nodeAddOp(n, swap);
  ANM_nodeAppendOp(n, unknown);
  std::vector<int32_t> kinds;
  for (AnimOp* op = n->ops; op; op = op->next) kinds.push_back(op->kind);
  // ANM_nodeAddOp puts an operator in front and ANM_nodeAppendOp puts it at the end, so the sample
  // the node was created with ends up in the middle.
  EXPECT_EQ(kinds, (std::vector<int32_t>{ANM_OP_SWAP, ANM_OP_ADD, ANM_OP_SAMPLE, ANM_OP_BLEND, 99}));
  EXPECT_EQ(sample->next, blend);

  ANM_opSetBlend(n, blend, ANM_OPF_KEEP_SPEED, 1, 0, 4);
  EXPECT_EQ(blend->flags, ANM_OPF_KEEP_SPEED | ANM_OPF_RUNNING);
  EXPECT_EQ(blend->remaining, 4);
  EXPECT_EQ(blend->value, 1);
  // The rate is (to - from) / duration = (0 - 1) / 4. The operator also stores the node's speed at
  // this moment, to be restored or used as a ratio later.
  EXPECT_EQ(blend->rate, -0.25f);
  EXPECT_EQ(blend->speed, 1);
  // A duration of 0 or below gives rate 0 instead of a division by zero or a ramp running the
  // wrong way.
  ANM_opSetBlend(n, blend, 0, 1, 0, 0);
  EXPECT_EQ(blend->rate, 0);
  ANM_opSetBlend(n, blend, 0, 1, 0, -2);
  EXPECT_EQ(blend->rate, 0);
  // The list now holds operators whose advance function is null, so this also checks that they are
  // passed over.
  ANM_advance(animator_);
  EXPECT_EQ(blend->value, 1);
  // Freeing the node returns every operator to the pool.
  ANM_clearTree(animator_);
  EXPECT_EQ(ANM_module.ops->used, 0);
}

// With frame time 1 a ramp of duration 10 ends on the tenth advance. That advance clears the
// running flag and calls the callback once; later advances find the ramp stopped and leave the
// value alone.
TEST_F(NodeTime, RampsRunForTheirDuration) {
  AnimNode* n = play("forty.ANI", ANM_NF_LOOP, 0, 1);
  AnimOp* op = ANM_allocOp();
  ANM_opInit(op, ANM_OP_SLERP);
  ANM_nodeAddOp(n, op);
  Calls calls;
  calls.answer = 5;
  ANM_opSetCallback(op, recordCall, &calls);
  ANM_opSetBlend(n, op, 0, 1, 0, 10);
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(ANM_advance(animator_), 0) << i;
    EXPECT_NEAR(op->value, 1 - 0.1f * i, 1e-5f) << i;
  }
  EXPECT_EQ(calls.count, 0);
  EXPECT_EQ(ANM_advance(animator_), 5);  // the callback's answer
  EXPECT_NEAR(op->value, 0, 1e-6f);
  EXPECT_FLOAT_EQ(op->remaining, 0);
  EXPECT_EQ(op->flags & ANM_OPF_RUNNING, 0u);
  EXPECT_EQ(calls.count, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ANM_advance(animator_), 0);
  EXPECT_EQ(calls.count, 1);
  EXPECT_NEAR(op->value, 0, 1e-6f);

  // The last step is cut to the time left.
  ANM_opSetBlend(n, op, 0, 0, 1, 2.5f);
  // The rate is 1 / 2.5 = 0.4, so the value goes to 0.4 and 0.8. The third step has 0.5 left and
  // adds 0.2, ending on 1 instead of overshooting to 1.2.
  ANM_advance(animator_);
  ANM_advance(animator_);
  ANM_advance(animator_);
  EXPECT_FLOAT_EQ(op->value, 1);
  // The callback set for the first ramp still applies, as starting a new ramp does not clear it.
  EXPECT_EQ(calls.count, 2);

  // Duration 0: the ramp never runs, the value stays and nothing is called.
  ANM_opSetBlend(n, op, 0, 0.75f, 0, 0);
  for (int i = 0; i < 3; ++i) ANM_advance(animator_);
  EXPECT_EQ(op->value, 0.75f);
  EXPECT_EQ(calls.count, 2);
}

TEST_F(NodeTime, RampsStepBySpeedRatioWhenAsked) {
  AnimNode* n = play("forty.ANI", ANM_NF_LOOP, 0, 4);
  AnimOp* op = ANM_allocOp();
  ANM_opInit(op, ANM_OP_BLEND);
  ANM_nodeAddOp(n, op);
  ANM_opSetBlend(n, op, ANM_OPF_SPEED_RATIO, 0, 1, 4);  // operator speed 4
  // The step becomes the size of the node's speed over the operator's, 2 / 4 = 0.5, so a node
  // playing backwards still moves its ramp forward. That leaves 4 - 0.5 = 3.5 and a value of 0.5 *
  // 0.25 = 0.125.
  ANM_nodeSetSpeed(n, -2);
  ANM_setFrameTime(0.001f);  // not used by the ratio
  ANM_advance(animator_);
  EXPECT_FLOAT_EQ(op->remaining, 3.5f);
  EXPECT_FLOAT_EQ(op->value, 0.125f);
  op->speed = 0;  // no ratio: no step
  ANM_advance(animator_);
  EXPECT_FLOAT_EQ(op->remaining, 3.5f);
}

// Three speeds tell the outcomes apart: 2 is stored when the ramp starts, 3 is set while it runs
// and 9 by the callback. The stored 2 comes back after the callback, undoing its 9, unless the
// callback answers 1 or the ramp has ANM_OPF_KEEP_SPEED. Answer 7 shows that not just any nonzero
// value keeps the new speed.
TEST_F(NodeTime, TheSpeedIsPutBackAfterTheCompletionUnlessKept) {
  struct Case {
    uint32_t flags;
    int answer;
    float speed;
  } cases[] = {{0, 0, 2}, {0, 7, 2}, {0, 1, 9}, {ANM_OPF_KEEP_SPEED, 0, 9}};
  for (const Case& c : cases) {
    AnimNode* n = play("forty.ANI", ANM_NF_LOOP, 0, 2);  // speed 2 at the ramp's start
    AnimOp* op = ANM_allocOp();
    ANM_opInit(op, ANM_OP_SLERP);
    ANM_nodeAddOp(n, op);
    ANM_opSetBlend(n, op, c.flags, 0, 1, 1);
    n->speed = 3;  // changed while the ramp runs
    Calls calls;
    calls.answer = c.answer;
    calls.setSpeed = 9;
    ANM_opSetCallback(op, recordCall, &calls);
    EXPECT_EQ(ANM_advance(animator_), c.answer);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(n->speed, c.speed) << c.flags << " " << c.answer;
  }
}

// Unlike a ramp, this operator has no state that ends it: as long as the node sits at its end,
// each advance calls again, and the callback's answer is returned each time.
TEST_F(NodeTime, EndNotifyCallsOnEveryAdvanceThatReachesTheEnd) {
  for (int32_t kind : {ANM_OP_ADD, ANM_OP_SUBTRACT}) {
    AnimNode* n = play("forty.ANI", 0, 36, 1);
    AnimOp* op = ANM_allocOp();
    ANM_opInit(op, kind);
    ANM_nodeAppendOp(n, op);
    Calls calls;
    calls.answer = 4;
    std::vector<int> results;
    for (int i = 0; i < 4; ++i) results.push_back(ANM_advance(animator_));
    EXPECT_EQ(calls.count, 0);  // no callback set: nothing
    ANM_nodeSetTimeRaw(n, 36);
    ANM_opSetEndCallback(op, recordCall, &calls);
    results.clear();
    for (int i = 0; i < 5; ++i) results.push_back(ANM_advance(animator_));
    // Times after each advance: 37, 38, 39, 40, 40; the end is reached from 39 on.
    EXPECT_EQ(calls.times, (std::vector<float>{39, 40, 40})) << kind;
    EXPECT_EQ(results, (std::vector<int>{0, 0, 4, 4, 4})) << kind;
    // Paused: the time alone is compared.
    ANM_nodePause(n);
    // With the step at 0, 39.5 stays short of 40 and nothing is called; a running node would have
    // counted 39.5 + 1 as reaching the end.
    ANM_nodeSetTimeRaw(n, 39.5f);
    ANM_advance(animator_);
    EXPECT_EQ(calls.count, 3);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
