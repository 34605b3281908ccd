// Pose evaluation: key sampling (linear with the looping seams, TCB),
// operators combining nodes, the order in which a tree is evaluated and
// root motion taken out in delta mode.
#include "world/anim/animeval.h"

#include <cmath>
#include <string>
#include <vector>

#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::key;

// One bone "b0" with the given position keys and no other tracks.
AnwAnim positions(float length, const std::vector<AnwKey>& keys) {
  AnwAnim a;
  a.length = length;
  AnwBone b;
  b.name = "b0";
  b.pos = keys;
  a.bones.push_back(b);
  return a;
}

class Eval : public AnimTest {
 protected:
  void TearDown() override {
    if (animator_) ANM_freeAnimator(animator_);
    for (AnimNode* n : loose_) ANM_freeNode(n);
    AnimTest::TearDown();
  }
  AnimNode* node(const char* file, uint32_t flags = 0) {
    AnimNode* n = ANM_newNode(file, flags, 1);
    EXPECT_NE(n, nullptr);
    return n;
  }
  AnimNode* loose(const char* file, uint32_t flags = 0) {
    AnimNode* n = node(file, flags);
    loose_.push_back(n);
    return n;
  }
  // An animator over the given bone names with `root` as its root node.
  Animator* animate(const std::vector<std::string>& names, AnimNode* root, const char* rootBone = nullptr,
                    uint32_t flags = 0) {
    std::vector<const char*> p;
    for (const auto& s : names) p.push_back(s.c_str());
    animator_ = ANM_allocAnimator(static_cast<int32_t>(p.size()), p.data(), rootBone, flags);
    ANM_setRootNode(animator_, root);
    return animator_;
  }
  // Appends an operator of `kind` with `value` to the node's list.
  static AnimOp* appendOp(AnimNode* n, int32_t kind, float value = 0) {
    AnimOp* op = ANM_allocOp();
    ANM_opInit(op, kind);
    op->value = value;
    ANM_nodeAppendOp(n, op);
    return op;
  }
  VEC3 translation(int32_t bone) const {
    const MTX& m = animator_->matrices[bone];
    return VEC3{m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  Animator* animator_ = nullptr;
  std::vector<AnimNode*> loose_;
};

// --- Linear sampling ------------------------------------------------------------

struct SpanCase {
  const char* what;
  float length;
  std::vector<AnwKey> keys;
  bool loop;
  float t;
  float x;
};

TEST_F(Eval, LinearSamplingWithTheLoopingSeams) {
  const SpanCase cases[] = {
      {"looping past the last key: towards the first, gap 10", 40, {key(0, 0), key(30, 30)}, true, 35, 15},
      {"not looping past the last key: held", 40, {key(0, 0), key(30, 30)}, false, 35, 30},
      {"between two keys", 40, {key(0, 0), key(30, 30)}, false, 12, 12},
      {"not looping before the first key: the first key", 40, {key(5, 5), key(30, 30)}, false, 2, 5},
      // From the key at 30 at 42 across the seam of gap 5 + 10: 0.8 of the way.
      {"looping before the first key: across the seam", 40, {key(5, 5), key(30, 30)}, true, 2, 10},
      {"one key", 40, {key(12, 7)}, true, 35, 7},
      {"two keys at the same time, sampled there", 20, {key(0, 0), key(10, 1), key(10, 2), key(20, 3)}, false, 10, 1},
      {"two keys at the same time only, after them", 20, {key(10, 1), key(10, 2)}, false, 15, 2},
      {"looping seam with keys at 0 and at the length", 20, {key(0, 0), key(20, 20)}, true, 19.5f, 19.5f},
  };
  int index = 0;
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "span" + std::to_string(index++) + ".ANI";
    write(name.c_str(), positions(c.length, c.keys));
    AnimNode* n = loose(name.c_str(), c.loop ? uint32_t{ANM_NF_LOOP} : 0u);
    ANM_nodeSetTimeRaw(n, c.t);
    VEC3 s, p;
    QUAT q;
    uint32_t has = 0;
    ANM_sampleBone(n, 0, n->time, &s, &q, &p, &has);
    EXPECT_TRUE(std::isfinite(p.x));
    EXPECT_NEAR(p.x, c.x, 1e-5f);
    // The tracks without keys give the defaults.
    EXPECT_EQ(has, 4u);
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(q.w, 1.0f);
  }
}

TEST_F(Eval, RotationsAreSlerpedAndTcbTracksUseTheirCurves) {
  AnwAnim a = positions(40, {key(0, 0), key(10, 10), key(20, 0), key(30, 10)});
  const float h = std::sqrt(0.5f);
  a.bones[0].rot = {key(0, 0, 0, 0, 1), key(10, 0, 0, h, h)};
  a.bones[0].posFormat = 1;  // TCB
  write("tcb.ANI", a);
  AnimNode* n = loose("tcb.ANI");
  ANM_nodeSetTimeRaw(n, 5);
  VEC3 s, p;
  QUAT q;
  uint32_t has = 0;
  ANM_sampleBone(n, 0, 5, &s, &q, &p, &has);
  EXPECT_EQ(has, 6u);
  // 45 degrees about z.
  EXPECT_NEAR(q.z, std::sin(3.14159265f / 8), 1e-5f);
  EXPECT_NEAR(q.w, std::cos(3.14159265f / 8), 1e-5f);
  // The spline passes through its keys and leaves the straight line between.
  ASSERT_NE(n->tcb[TCB_POSITION], nullptr);
  ANM_sampleBone(n, 0, 10, &s, &q, &p, &has);
  EXPECT_NEAR(p.x, 10, 1e-4f);
  VEC3 spline;
  ANM_sampleBone(n, 0, 7, &s, &q, &spline, &has);
  n->flags |= ANM_NF_LINEAR;
  VEC3 straight;
  ANM_sampleBone(n, 0, 7, &s, &q, &straight, &has);
  EXPECT_NEAR(straight.x, 7, 1e-5f);
  EXPECT_GT(std::fabs(spline.x - straight.x), 1e-3f);
}

// --- Operators ------------------------------------------------------------------

// Two files over the bones "b0" and "b1": under.ANI puts b0 at x = 10 and b1
// at y = 4; over.ANI puts b0 at x = 20 and lacks b1.
class Ops : public Eval {
 protected:
  void SetUp() override {
    Eval::SetUp();
    AnwAnim under = positions(30, {key(0, 10)});
    AnwBone b1;
    b1.name = "b1";
    b1.pos = {key(0, 0, 4)};
    b1.scale = {key(0, 2, 2, 2)};
    under.bones.push_back(b1);
    under.bones[0].scale = {key(0, 2, 2, 2)};
    write("under.ANI", under);
    AnwAnim over = positions(30, {key(0, 20)});
    over.bones[0].scale = {key(0, 4, 4, 4)};
    write("over.ANI", over);
  }
  // The root plays over.ANI with an operator of `kind` as its first; its
  // chain plays under.ANI.
  AnimNode* blendTree(int32_t kind, float value) {
    AnimNode* root = node("over.ANI");
    ANM_opInit(root->ops, kind);
    root->ops->value = value;
    AnimNode* under = node("under.ANI");
    animate({"b0", "b1"}, root);
    ANM_chainAppend(animator_, root, under);
    return root;
  }
};

TEST_F(Ops, OperatorsCombineTheSampleWithThePreviousPose) {
  struct Case {
    int32_t kind;
    float value;
    float x;      // b0
    float scale;  // b0
  } cases[] = {
      {ANM_OP_SAMPLE, 0, 20, 4},  {ANM_OP_SLERP, 0, 10, 2},  {ANM_OP_SLERP, 1, 20, 4},
      {ANM_OP_SLERP, 0.25f, 12.5f, 2.5f}, {ANM_OP_BLEND, 0.5f, 15, 3}, {ANM_OP_ADD, 0, 30, 8},
      {ANM_OP_SUBTRACT, 0, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
    blendTree(c.kind, c.value);
    ANM_evaluate(animator_);
    EXPECT_NEAR(translation(0).x, c.x, 1e-5f);
    EXPECT_NEAR(animator_->scales[0].x, c.scale, 1e-5f);
    // b1 is not in over.ANI: under kinds 1 to 4 it keeps the chain's pose.
    // Its matrix is not rebuilt: the root's file lacks it.
    if (c.kind != ANM_OP_SAMPLE) {
      EXPECT_NEAR(ANM_module.current[1].position.y, 4, 1e-5f);
      EXPECT_NEAR(ANM_module.current[1].scale.y, 2, 1e-5f);
    }
    ANM_freeAnimator(animator_);
    animator_ = nullptr;
  }
}

TEST_F(Ops, BoneWeightsScaleTheBlendPerBone) {
  AnimNode* root = blendTree(ANM_OP_BLEND, 1);
  float weights[2] = {0.5f, 1};
  root->ops->boneWeights = weights;
  ANM_evaluate(animator_);
  EXPECT_NEAR(translation(0).x, 15, 1e-5f);
}

TEST_F(Ops, EmptyTracksLeaveTheirPartsUnchanged) {
  // over.ANI's bone b0 has no rotation keys: the chain's rotation stays.
  AnwAnim turned = positions(30, {key(0, 10)});
  const float h = std::sqrt(0.5f);
  turned.bones[0].rot = {key(0, 0, 0, h, h)};
  write("under.ANI", turned);
  blendTree(ANM_OP_SLERP, 1);
  ANM_evaluate(animator_);
  EXPECT_NEAR(ANM_module.current[0].rotation.z, h, 1e-5f);
  EXPECT_NEAR(ANM_module.current[0].rotation.w, h, 1e-5f);
  EXPECT_NEAR(translation(0).x, 20, 1e-5f);
}

TEST_F(Ops, SwapAndSelectKeepTwoPosesApart) {
  // The chain samples under.ANI into buffer 0; the root swaps to buffer 1,
  // samples over.ANI there, selects buffer 0 as the previous one and blends
  // half-way between the two.
  AnimNode* root = blendTree(ANM_OP_SWAP, 0);
  appendOp(root, ANM_OP_SAMPLE);
  appendOp(root, ANM_OP_SELECT);
  appendOp(root, ANM_OP_SLERP, 0.5f);
  ANM_evaluate(animator_);
  EXPECT_NEAR(translation(0).x, 15, 1e-5f);
  EXPECT_EQ(ANM_module.currentIndex, 1);
}

// The channel buffers are shared by every animator. One animator leaves a
// full pose in both of them (b0 at x = 10 with scale 2, b1 at y = 4); a
// second one then combines over bones no node of its own wrote. What it
// combines with must be the rest pose (scale 1, no turn, no move), never
// what the first one left.
struct RestCase {
  const char* what;
  std::vector<int32_t> ops;  // the root's operators; blends weigh 0.5
  const char* chain;         // the root's chain node, or none
  float x;                   // b0, as the root control takes it out
  float scale;               // b0
  float b1;                  // b1's channel position y
  int32_t b1Written;
};

TEST_F(Ops, AnEvaluationCombinesOverTheRestPoseNotAnotherAnimatorsPose) {
  AnwAnim side;
  side.length = 30;
  AnwBone b1;
  b1.name = "b1";
  b1.pos = {key(0, 0, 7)};
  side.bones.push_back(b1);
  write("side.ANI", side);
  const RestCase cases[] = {
      {"slerp over an empty chain", {ANM_OP_SLERP}, nullptr, 10, 2.5f, 0, 0},
      {"slerp over a chain that lacks the bone", {ANM_OP_SLERP}, "side.ANI", 10, 2.5f, 7, 1},
      {"blend over an empty chain", {ANM_OP_BLEND}, nullptr, 10, 2.5f, 0, 0},
      {"add over an empty chain", {ANM_OP_ADD}, nullptr, 20, 4, 0, 0},
      {"subtract over an empty chain", {ANM_OP_SUBTRACT}, nullptr, 20, 4, 0, 0},
      {"slerp into the swapped buffer", {ANM_OP_SWAP, ANM_OP_SLERP}, nullptr, 10, 2.5f, 0, 0},
      {"slerp over the selected other buffer", {ANM_OP_SELECT, ANM_OP_SLERP}, nullptr, 10, 2.5f, 0, 0},
  };
  const std::vector<std::string> names = {"b0", "b1"};
  std::vector<const char*> p;
  for (const auto& s : names) p.push_back(s.c_str());
  for (const RestCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The first animator samples under.ANI into buffer 0, swaps and samples
    // it again into buffer 1.
    AnimNode* full = node("under.ANI");
    appendOp(full, ANM_OP_SWAP);
    appendOp(full, ANM_OP_SAMPLE);
    Animator* first = ANM_allocAnimator(2, p.data(), nullptr, 0);
    ANM_setRootNode(first, full);
    ANM_evaluate(first);
    ASSERT_EQ(ANM_module.channels[0][1].position.y, 4.0f);
    ASSERT_EQ(ANM_module.channels[1][0].position.x, 10.0f);
    // The second plays over.ANI (b0 at x = 20 with scale 4, no b1).
    AnimNode* root = node("over.ANI");
    ANM_opInit(root->ops, c.ops[0]);
    root->ops->value = 0.5f;
    for (size_t i = 1; i < c.ops.size(); ++i) appendOp(root, c.ops[i], 0.5f);
    animate(names, root, "b0", ANM_AF_TAKE_POSITION);
    if (c.chain) ANM_chainAppend(animator_, root, node(c.chain));
    ANM_evaluate(animator_);
    EXPECT_NEAR(animator_->controls[0].position.x, c.x, 1e-5f);
    EXPECT_NEAR(animator_->scales[0].x, c.scale, 1e-5f);
    EXPECT_EQ(translation(0).x, 0.0f);
    const AnimChannel& other = ANM_module.current[1];
    EXPECT_NEAR(other.position.y, c.b1, 1e-5f);
    EXPECT_EQ(other.scale.y, 1.0f);
    EXPECT_EQ(other.rotation.w, 1.0f);
    EXPECT_EQ(other.written, c.b1Written);
    ANM_freeAnimator(first);
    ANM_freeAnimator(animator_);
    animator_ = nullptr;
  }
}

// --- Order of a tree ---------------------------------------------------------------

std::vector<std::string> g_order;
void recordNode(AnimNode*, void* user) { g_order.push_back(static_cast<const char*>(user)); }

TEST_F(Eval, AChainEvaluatesItsLastNodeFirstAndTheRootLast) {
  write("a.ANI", positions(30, {key(0, 10)}));
  write("b.ANI", positions(30, {key(0, 20)}));
  write("c.ANI", positions(30, {key(0, 40)}));
  AnimNode* r = node("a.ANI");
  AnimNode* c1 = node("b.ANI");
  AnimNode* c2 = node("c.ANI");
  AnimNode* sibling = node("c.ANI");
  animate({"b0"}, r);
  ANM_chainAppend(animator_, r, c1);
  ANM_chainAppend(animator_, c1, c2);
  ANM_insertAfter(animator_, r, sibling);
  char rn[] = "root", c1n[] = "chain 1", c2n[] = "chain 2", sn[] = "sibling";
  r->postEvaluate = recordNode;
  r->postUser = rn;
  c1->postEvaluate = recordNode;
  c1->postUser = c1n;
  c2->postEvaluate = recordNode;
  c2->postUser = c2n;
  sibling->postEvaluate = recordNode;
  sibling->postUser = sn;
  // The root fades its own pose in over the chain's: a quarter of the way
  // from chain 1's pose (which replaced chain 2's) to its own.
  ANM_opInit(r->ops, ANM_OP_SLERP);
  r->ops->value = 0.25f;
  g_order.clear();
  ANM_evaluate(animator_);
  EXPECT_EQ(g_order, (std::vector<std::string>{"sibling", "chain 2", "chain 1", "root"}));
  EXPECT_NEAR(translation(0).x, 20 + (10 - 20) * 0.25f, 1e-5f);
}

int g_pre, g_post;
void preEvaluate(Animator*, void*) { ++g_pre; }
int postEvaluate(Animator*, void* user) {
  ++g_post;
  return *static_cast<int*>(user);
}

TEST_F(Eval, EvaluationCallsItsCallbacksAndResetsDoneFlagsAndScales) {
  AnwAnim a = positions(30, {key(0, 1)});
  a.bones.push_back(AnwBone());
  a.bones[1].name = "absent";
  write("a.ANI", a);
  animate({"b0", "extra"}, node("a.ANI"));
  EXPECT_EQ(ANM_evaluate(animator_), 0);  // no post-evaluate callback
  EXPECT_EQ(animator_->done[0], 1u);
  EXPECT_EQ(animator_->done[1], 0u);
  animator_->scales[1] = VEC3{5, 5, 5};
  int result = 7;
  g_pre = g_post = 0;
  animator_->preEvaluate = preEvaluate;
  animator_->postEvaluate = postEvaluate;
  animator_->postUser = &result;
  EXPECT_EQ(ANM_evaluate(animator_), 7);
  EXPECT_EQ(g_pre, 1);
  EXPECT_EQ(g_post, 1);
  EXPECT_EQ(animator_->scales[1].x, 1.0f);
  // Without a root node nothing runs.
  AnimNode* root = ANM_detachRoot(animator_);
  EXPECT_EQ(ANM_evaluate(animator_), 0);
  EXPECT_EQ(g_pre, 1);
  ANM_freeNode(root);
}

TEST_F(Eval, TheLinearShortcutSamplesTheTreeLinearlyForOneEvaluation) {
  AnwAnim a = positions(40, {key(0, 0), key(10, 10), key(20, 0), key(30, 10)});
  a.bones[0].posFormat = 1;
  write("tcb.ANI", a);
  // Flag 0x20 is set only around the evaluations: a node freed with it
  // would not give its cache reference back.
  AnimNode* n = node("tcb.ANI");
  animate({"b0"}, n);
  ANM_nodeSetTimeRaw(n, 7);
  ANM_evaluate(animator_);
  const float spline = translation(0).x;
  n->flags |= ANM_NF_NO_REFERENCE;
  ANM_evaluate(animator_);
  EXPECT_NEAR(translation(0).x, 7, 1e-5f);
  EXPECT_FALSE(n->flags & ANM_NF_LINEAR);
  EXPECT_GT(std::fabs(spline - 7), 1e-3f);
  // Level 2 and above turn the shortcut off.
  n->level = 2;
  ANM_evaluate(animator_);
  EXPECT_NEAR(translation(0).x, spline, 1e-6f);
  n->flags &= ~ANM_NF_NO_REFERENCE;
}

// --- Root motion ---------------------------------------------------------------------

TEST_F(Eval, RootMotionInDeltaModeStaysContinuousAcrossLoopWraps) {
  AnwAnim a = positions(30, {key(0, 0), key(30, 30)});
  a.roof = true;
  a.rootOffset[0] = 30;
  write("walk.ANI", a);
  AnimNode* n = node("walk.ANI", ANM_NF_LOOP);
  ASSERT_TRUE(n->flags & ANM_NF_ROOF);
  animate({"b0"}, n, "b0", ANM_AF_TAKE_POSITION | ANM_AF_DELTA);
  ANM_setFrameTime(1);
  float sum = 0;
  for (int frame = 0; frame < 90; ++frame) {
    ANM_advance(animator_);
    ANM_evaluate(animator_);
    EXPECT_NEAR(animator_->controls[0].position.x, 1, 1e-4f) << "frame " << frame;
    sum += animator_->controls[0].position.x;
    // The root's own position is taken out.
    EXPECT_EQ(translation(0).x, 0.0f);
  }
  EXPECT_NEAR(sum, 3 * 30, 1e-4f);
  // Backwards the offset is taken off at the wrap.
  ANM_nodeSetSpeed(n, -1);
  float back = 0;
  for (int frame = 0; frame < 60; ++frame) {
    ANM_advance(animator_);
    ANM_evaluate(animator_);
    back += animator_->controls[0].position.x;
  }
  EXPECT_NEAR(back, -60, 1e-3f);
}

// A tree emptied (its clip could not be made) leaves no motion behind: the
// delta control takes no change since the last frame, where the last node's
// step would otherwise move its owner every frame; an absolute control keeps
// the place it was given.
struct EmptiedCase {
  const char* what;
  uint32_t flags;
  bool kept;  // the control keeps its last position, else it holds none
};

class Emptied : public Eval, public ::testing::WithParamInterface<EmptiedCase> {};

TEST_P(Emptied, AnEmptiedTreeLeavesNoMotionInTheRootControl) {
  AnwAnim a = positions(30, {key(0, 0), key(30, 30)});
  a.roof = true;
  a.rootOffset[0] = 30;
  write("walk.ANI", a);
  animate({"b0"}, node("walk.ANI", ANM_NF_LOOP), "b0", GetParam().flags);
  ANM_setFrameTime(1);
  for (int frame = 0; frame < 5; ++frame) {
    ANM_advance(animator_);
    ANM_evaluate(animator_);
  }
  const float last = animator_->controls[0].position.x;
  ASSERT_GT(last, 0.5f);
  ANM_clearTree(animator_);
  for (int frame = 0; frame < 3; ++frame) {
    ANM_advance(animator_);
    EXPECT_EQ(ANM_evaluate(animator_), 0);
    const AnimBoneControl& c = animator_->controls[0];
    EXPECT_EQ(c.position.x, GetParam().kept ? last : 0.0f) << "frame " << frame;
    EXPECT_EQ(c.position.y, 0.0f);
    EXPECT_EQ(c.rotation.w, 1.0f);
    EXPECT_EQ(c.scale.x, 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RootMotion, Emptied,
    ::testing::Values(EmptiedCase{"Delta", ANM_AF_TAKE_POSITION | ANM_AF_DELTA, false},
                      EmptiedCase{"Absolute", ANM_AF_TAKE_POSITION, true}),
    [](const ::testing::TestParamInfo<EmptiedCase>& info) { return std::string(info.param.what); });

TEST_F(Eval, DeltaRotationIsTheTurnSinceThePreviousTime) {
  AnwAnim a = positions(40, {key(0, 0)});
  const float h = std::sqrt(0.5f);
  a.bones[0].rot = {key(0, 0, 0, 0, 1), key(10, 0, 0, h, h)};
  a.roof = true;
  write("turn.ANI", a);
  AnimNode* n = node("turn.ANI");
  animate({"b0"}, n, "b0", ANM_AF_TAKE_ROTATION | ANM_AF_DELTA);
  ANM_nodeSetTimeRaw(n, 4);
  n->time = 5;
  ANM_evaluate(animator_);
  // 9 degrees about z, and the bone itself is left unturned.
  const QUAT& q = animator_->controls[0].rotation;
  EXPECT_NEAR(q.z, std::sin(3.14159265f / 40), 1e-4f);
  EXPECT_NEAR(animator_->matrices[0].m[0][0], 1, 1e-6f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
