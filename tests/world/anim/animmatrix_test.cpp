// Bone matrices: the three paths, inherit flags, pivots, pre-matrices, the
// second set, the per-bone callback, bones the root's file lacks, the bind
// sets and the bind step.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::key;

const float kH = 0.70710678f;

// A bone with one key per track.
AnwBone bone(const char* name, int32_t parent, VEC3 p, QUAT q = {0, 0, 0, 1}, VEC3 s = {1, 1, 1}) {
  AnwBone b;
  b.name = name;
  b.parent = parent;
  b.pos = {key(0, p.x, p.y, p.z)};
  b.rot = {key(0, q.x, q.y, q.z, q.w)};
  b.scale = {key(0, s.x, s.y, s.z)};
  return b;
}

// Four bones: a root, two children in a row and a branch off the root, with
// turns and moves on each.
AnwAnim skeleton() {
  AnwAnim a;
  a.length = 30;
  a.bones = {bone("root", -1, {1, 2, 3}, {0, 0, kH, kH}), bone("spine", 0, {0, 0, 2}, {kH, 0, 0, kH}),
             bone("head", 1, {0, 1, 0}, {0, 0.6f, 0, 0.8f}), bone("arm", 0, {1, 0, 0}, {0, 0, 0, 1})};
  return a;
}

void expectNear(const MTX& a, const MTX& b, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << ", " << c;
}

MTX translationMatrix(float x, float y, float z) {
  MTX m;
  MTX_translation(x, y, z, &m);
  return m;
}

class Matrices : public AnimTest {
 protected:
  void TearDown() override {
    if (animator_) ANM_freeAnimator(animator_);
    AnimTest::TearDown();
  }
  // An animator over the file's bone names (plus `extra`), its root node a
  // new node of the file.
  AnimNode* play(const char* file, const AnwAnim& anim, uint32_t animatorFlags = 0,
                 const std::vector<std::string>& extra = {}) {
    write(file, anim);
    AnimNode* n = ANM_newNode(file, 0, 1);
    EXPECT_NE(n, nullptr);
    std::vector<std::string> names;
    for (const auto& b : anim.bones) names.push_back(b.name);
    for (const auto& e : extra) names.push_back(e);
    std::vector<const char*> p;
    for (const auto& s : names) p.push_back(s.c_str());
    animator_ = ANM_allocAnimator(static_cast<int32_t>(p.size()), p.data(), nullptr, animatorFlags);
    ANM_setRootNode(animator_, n);
    return n;
  }
  std::vector<MTX> matrices() const { return std::vector<MTX>(animator_->matrices, animator_->matrices + animator_->boneCount); }
  VEC3 translation(int32_t b) const {
    const MTX& m = animator_->matrices[b];
    return VEC3{m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  Animator* animator_ = nullptr;
};

// --- Paths ---------------------------------------------------------------------------

TEST_F(Matrices, TheThreePathsAgreeOnASkeletonThatQualifiesForAll) {
  AnimNode* n = play("body.ANI", skeleton());
  ASSERT_EQ(n->flags & (ANM_NF_INHERIT_ALL | ANM_NF_UNIT_SCALE), ANM_NF_INHERIT_ALL | ANM_NF_UNIT_SCALE);
  EXPECT_EQ(ANM_matrixPath(animator_, n), ANM_PATH_FAST);
  ANM_evaluate(animator_);
  const std::vector<MTX> fast = matrices();
  // The root at its key; the spine moved 2 along the root's turned z.
  EXPECT_NEAR(translation(0).x, 1, 1e-6f);
  EXPECT_NEAR(translation(1).z, 5, 1e-5f);
  struct Case {
    const char* what;
    uint32_t clearNode;
    uint32_t clearAnimator;
    AnimMatrixPath path;
  } cases[] = {
      {"scaled: scale keys not known to be 1", ANM_NF_UNIT_SCALE, 0, ANM_PATH_SCALED},
      {"scaled: the animator's scale vector may apply", 0, ANM_AF_UNIT_SCALE, ANM_PATH_SCALED},
      {"general: not every bone inherits everything", ANM_NF_INHERIT_ALL, 0, ANM_PATH_GENERAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t nodeFlags = n->flags, animatorFlags = animator_->flags;
    n->flags &= ~c.clearNode;
    animator_->flags &= ~c.clearAnimator;
    EXPECT_EQ(ANM_matrixPath(animator_, n), c.path);
    ANM_evaluate(animator_);
    for (int32_t b = 0; b < 4; ++b) expectNear(animator_->matrices[b], fast[b]);
    n->flags = nodeFlags;
    animator_->flags = animatorFlags;
  }
}

TEST_F(Matrices, ScaleKeysAndTheAnimatorScaleReachTheBones) {
  AnwAnim a = skeleton();
  a.bones[1].scale = {key(0, 2, 2, 2)};
  AnimNode* n = play("body.ANI", a);
  EXPECT_EQ(ANM_matrixPath(animator_, n), ANM_PATH_SCALED);
  const VEC3 half = {0.5f, 0.5f, 0.5f};
  ANM_setScale(animator_, &half);
  ANM_evaluate(animator_);
  // Roots take the animator's scale; children multiply their parent's.
  EXPECT_NEAR(animator_->scales[0].x, 0.5f, 1e-6f);
  EXPECT_NEAR(animator_->scales[1].x, 1.0f, 1e-6f);
  EXPECT_NEAR(animator_->scales[2].x, 1.0f, 1e-6f);
  EXPECT_NEAR(animator_->scales[3].x, 0.5f, 1e-6f);
  // The spine's axes are twice as long as the root's.
  const MTX& m = animator_->matrices[1];
  EXPECT_NEAR(std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]), 2, 1e-5f);
  // The general path agrees.
  const std::vector<MTX> scaled = matrices();
  n->flags &= ~ANM_NF_INHERIT_ALL;
  ANM_evaluate(animator_);
  for (int32_t b = 0; b < 4; ++b) expectNear(animator_->matrices[b], scaled[b]);
}

// --- Inherit flags ----------------------------------------------------------------------

// A parent at (5, 0, 0) turned 90 degrees about z and scaled 2, and a child
// at (1, 0, 0) of it with the given inherit word.
AnwAnim parentAndChild(uint32_t inherit, VEC3 parentScale = {2, 2, 2}) {
  AnwAnim a;
  a.length = 30;
  a.bones = {bone("parent", -1, {5, 0, 0}, {0, 0, kH, kH}, parentScale), bone("child", 0, {1, 0, 0})};
  a.bones[1].inherit = inherit;
  return a;
}

// The child's expected matrix: local = its turn c with rows scaled by s and
// translation `move`, times the parent's matrix.
MTX childOf(QUAT c, float s, VEC3 move) {
  MTX parent, local, out;
  const QUAT q = {0, 0, kH, kH};
  QUAT_toMatrix(&q, &parent);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) parent.m[r][k] *= 2;
  parent.m[3][0] = 5;
  QUAT_toMatrix(&c, &local);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) local.m[r][k] *= s;
  local.m[3][0] = move.x;
  local.m[3][1] = move.y;
  local.m[3][2] = move.z;
  MTX_multiply(&local, &parent, &out);
  return out;
}

TEST_F(Matrices, InheritFlags) {
  const QUAT none = {0, 0, 0, 1};
  // The rotation cancel: the identity with the parent's z taken in,
  // normalised and conjugated.
  QUAT cancel = {0, 0, kH, 1};
  QUAT_normalise(&cancel);
  QUAT_conjugate(&cancel);
  const MTX plain = childOf(none, 1, {1, 0, 0});
  const MTX root = translationMatrix(1, 0, 0);
  struct Case {
    const char* what;
    uint32_t word;
    MTX expected;
    float childScale;
  } cases[] = {
      {"bit 15: plain", 0x8000, plain, 2},
      {"bit 15 with every other bit", 0x1ffff, plain, 2},
      {"bit 15 with bit 16", 0x8000 | 0x10000, plain, 2},
      {"every cancel turned off by bits 9 to 11", 0xe00, plain, 2},
      {"bits 0 to 8 set: nothing cancelled", 0x1ff, plain, 2},
      {"bit 16: placed as a root", 0x10000, root, 1},
      {"translation cancel in x only", 0xc00 | 0x1fe, childOf(none, 1, {1 - 5, 0, 0}), 2},
      {"rotation cancel, z taken in", 0xa00 | 0x1c7, childOf(cancel, 1, {1, 0, 0}), 2},
      {"rotation cancel, z not taken in", 0xa00 | 0x1e7, plain, 2},
      {"scale cancel of all three axes", 0x600 | 0x3f, childOf(none, 0.5f, {1, 0, 0}), 1},
      {"scale cancel in y only", 0x600 | 0x17f, childOf(none, 1, {1, 0, 0}), 2},
      {"all three cancels", 0, childOf(cancel, 0.5f, {1 - 5, 0, 0}), 1},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "inherit" + std::to_string(index++) + ".ANI";
    AnimNode* n = play(file.c_str(), parentAndChild(c.word));
    n->flags &= ~ANM_NF_INHERIT_ALL;  // the general path
    ANM_evaluate(animator_);
    if (c.word == (0x600 | 0x17f)) {
      // Only the y axis loses the inherited scale.
      EXPECT_NEAR(animator_->scales[1].x, 2, 1e-5f);
      EXPECT_NEAR(animator_->scales[1].y, 1, 1e-5f);
      const MTX expected = childOf(none, 1, {1, 0, 0});
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(animator_->matrices[1].m[1][k], expected.m[1][k] * 0.5f, 1e-5f);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(animator_->matrices[1].m[0][k], expected.m[0][k], 1e-5f);
    } else {
      expectNear(animator_->matrices[1], c.expected);
      EXPECT_NEAR(animator_->scales[1].x, c.childScale, 1e-5f);
    }
    ANM_freeAnimator(animator_);
    animator_ = nullptr;
  }
}

TEST_F(Matrices, NoParentFlagsPlaceEveryBoneAsARoot) {
  const MTX alone = translationMatrix(1, 0, 0);
  struct Case {
    const char* what;
    uint32_t nodeFlags;
    uint32_t animatorFlags;
  } cases[] = {
      {"node flag 0x100", ANM_NF_NO_PARENTS, 0},
      {"animator flag 0x8", 0, ANM_AF_NO_PARENTS},
      {"no hierarchy (node flag 0x8)", ANM_NF_NO_HIERARCHY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnimNode* n = play("pc.ANI", parentAndChild(0x8000), c.animatorFlags);
    n->flags = (n->flags & ~ANM_NF_INHERIT_ALL) | c.nodeFlags;
    ANM_evaluate(animator_);
    expectNear(animator_->matrices[1], alone);
    ANM_freeAnimator(animator_);
    animator_ = nullptr;
  }
}

// --- Pivots, pre-matrices, second set, callback -------------------------------------------

TEST_F(Matrices, APivotStaysInPlaceUnderTheBonesScale) {
  AnwAnim a;
  a.length = 30;
  a.pivots = true;
  a.bones = {bone("b", -1, {0, 0, 0}, {0, 0, 0, 1}, {2, 3, 4})};
  a.bones[0].pivot[0] = 1;
  a.bones[0].pivot[1] = 1;
  play("pivot.ANI", a);
  ANM_evaluate(animator_);
  VEC3 q = {1, 1, 0}, moved;
  MTX_transformPoint(&q, &animator_->matrices[0], &moved);
  EXPECT_NEAR(moved.x, 1, 1e-5f);
  EXPECT_NEAR(moved.y, 1, 1e-5f);
  EXPECT_NEAR(animator_->matrices[0].m[0][0], 2, 1e-6f);
  EXPECT_NEAR(animator_->scales[0].z, 4, 1e-6f);
}

TEST_F(Matrices, APreMatrixGoesInFrontOfItsBone) {
  AnwAnim a = skeleton();
  AnwPreMatrix pre;
  pre.bone = 1;
  pre.m[14] = 7;  // translation z
  a.pre = {pre};
  AnimNode* n = play("pre.ANI", a);
  ASSERT_TRUE(n->flags & ANM_NF_PRE_MATRICES);
  ANM_evaluate(animator_);
  const std::vector<MTX> with = matrices();
  n->flags &= ~ANM_NF_PRE_MATRICES;
  ANM_evaluate(animator_);
  MTX expected;
  const MTX shift = translationMatrix(0, 0, 7);
  MTX_multiply(&shift, &animator_->matrices[1], &expected);
  expectNear(with[1], expected);
  expectNear(with[0], animator_->matrices[0]);
  // The child of the bone sees it through its parent.
  EXPECT_GT(std::fabs(with[2].m[3][2] - animator_->matrices[2].m[3][2]) +
                std::fabs(with[2].m[3][1] - animator_->matrices[2].m[3][1]) +
                std::fabs(with[2].m[3][0] - animator_->matrices[2].m[3][0]),
            1.0f);
}

TEST_F(Matrices, TheSecondSetTakesTheSecondBindSet) {
  AnwAnim a = skeleton();
  a.offsets = true;
  a.bones[0].offset[0] = 3;  // offset position x of the root
  a.bones[3].offset[0] = 5;  // the arm's offset, kept out by flag bit 5
  a.bones[3].offsetFlags = 0x20;
  AnimNode* n = play("second.ANI", a, ANM_AF_SECOND_SET);
  ASSERT_NE(animator_->second, nullptr);
  // Without bind sets the second set is the bone matrix.
  ANM_evaluate(animator_);
  const std::vector<MTX> plain = matrices();
  for (int32_t b = 0; b < 4; ++b) expectNear(animator_->second[b], plain[b]);
  ANM_nodeBuildBindMatrices(n, ANM_cacheFindByKey(n->key), nullptr);
  ASSERT_NE(n->bind[1], nullptr);
  ANM_evaluate(animator_);
  MTX expected;
  const MTX offset = translationMatrix(3, 0, 0);
  MTX_multiply(&offset, &plain[0], &expected);
  expectNear(animator_->second[0], expected);
  expectNear(animator_->second[3], plain[3]);
}

int g_matrixCalls;
void liftBone1(Animator*, int32_t bone, void*) {
  ++g_matrixCalls;
  if (bone == 1) ANM_module.scratch[1].m[3][2] += 10;
}
int g_passes;
void countPass(Animator*, void*) { ++g_passes; }

TEST_F(Matrices, APerBoneCallbackMovesItsBoneAndTheChildren) {
  play("body.ANI", skeleton());
  ANM_evaluate(animator_);
  const std::vector<MTX> before = matrices();
  g_matrixCalls = g_passes = 0;
  ANM_setBoneCallback(animator_, liftBone1, nullptr);
  ANM_setBonePassCallback(animator_, countPass, nullptr);
  ANM_evaluate(animator_);
  EXPECT_EQ(g_matrixCalls, 4);
  EXPECT_EQ(g_passes, 1);
  EXPECT_NEAR(animator_->matrices[1].m[3][2], before[1].m[3][2] + 10, 1e-5f);
  EXPECT_NEAR(animator_->matrices[2].m[3][2], before[2].m[3][2] + 10, 1e-5f);
  expectNear(animator_->matrices[0], before[0]);
  expectNear(animator_->matrices[3], before[3]);
}

TEST_F(Matrices, BonesTheRootsFileLacksKeepTheirLastMatrices) {
  AnimNode* n = play("body.ANI", skeleton());
  ANM_evaluate(animator_);
  const MTX arm = animator_->matrices[3];
  AnwAnim less = skeleton();
  less.bones.pop_back();
  less.bones[0].pos = {key(0, 9, 9, 9)};
  write("less.ANI", less);
  AnimNode* other = ANM_newNode("less.ANI", 0, 1);
  ANM_setRootNode(animator_, other);
  ANM_freeNode(n);
  animator_->scales[3] = VEC3{3, 3, 3};
  ANM_evaluate(animator_);
  expectNear(animator_->matrices[3], arm);
  EXPECT_EQ(animator_->scales[3].x, 1.0f);
  EXPECT_EQ(animator_->done[3], 0u);
  EXPECT_NEAR(translation(0).x, 9, 1e-6f);
}

// --- Bind sets and the bind step ---------------------------------------------------------

TEST_F(Matrices, TheBindStepAppliesTheFirstSetByTheFlagBytes) {
  AnwAnim a = skeleton();
  a.offsets = true;
  a.bones[0].offset[2] = 1;                // root: offset position z = 1
  a.bones[1].offset[2] = 2;                // spine: flag bit 6 keeps its matrix
  a.bones[1].offsetFlags = 0x40;
  a.bones[2].offset[7] = 2;                // head: offset scale (2, 3, 4), bit 2
  a.bones[2].offset[8] = 3;
  a.bones[2].offset[9] = 4;
  a.bones[2].offsetFlags = 0x4;
  AnimNode* n = play("bind.ANI", a);
  AnimCacheEntry* e = ANM_cacheFindByKey(n->key);
  const std::vector<uint8_t> file = ANW_build(a, AnwOptions());
  ANM_evaluate(animator_);
  const std::vector<MTX> plain = matrices();

  ANM_nodeBuildBindMatrices(n, e, nullptr);
  ASSERT_NE(e->bind[0], nullptr);
  EXPECT_EQ(n->bind[0], e->bind[0]);
  EXPECT_EQ(n->bind[1], e->bind[1]);
  // The identity marks went into the entry's copy of the flag bytes; the
  // file's bytes are untouched (and read-only).
  EXPECT_EQ(e->header->boneOffsetFlags[3], 0x60);
  EXPECT_EQ(e->header->boneOffsetFlags[0], 0x00);
  EXPECT_EQ(e->header->boneOffsetFlags[1], 0x40);
  ASSERT_EQ(e->size, file.size());
  EXPECT_EQ(std::memcmp(e->data, file.data(), file.size()), 0);

  ANM_evaluate(animator_);
  MTX expected;
  const MTX lift = translationMatrix(0, 0, 1);
  MTX_multiply(&lift, &plain[0], &expected);
  expectNear(animator_->matrices[0], expected);
  expectNear(animator_->matrices[1], plain[1]);
  EXPECT_NEAR(animator_->scales[2].x, 2, 1e-6f);
  EXPECT_NEAR(animator_->scales[2].y, 3, 1e-6f);
  EXPECT_NEAR(animator_->scales[2].z, 4, 1e-6f);
  EXPECT_NEAR(animator_->scales[0].x, 1, 1e-6f);
  // The model matrix is the bone's matrix without its bind offset.
  MTX model;
  ASSERT_EQ(ANM_getBoneModelMatrix(animator_, 0, &model), 1);
  MTX second;
  MTX_multiply(&e->bind[1][0], &plain[0], &second);
  expectNear(model, second);
}

TEST_F(Matrices, BindSetsAreBuiltOnceAndSharedOrBorrowed) {
  AnwAnim a = skeleton();
  a.offsets = true;
  a.frozen = true;
  a.bones[0].frozen[12] = 4;  // "FZMX" translation x of the root
  a.bones[0].offset[1] = 1;
  AnimNode* n = play("bind.ANI", a);
  AnimCacheEntry* e = ANM_cacheFindByKey(n->key);
  ASSERT_TRUE(n->flags & ANM_NF_FZMX);
  // Without bind sets the bind step puts "FZMX" in front.
  ANM_evaluate(animator_);
  MTX plainRoot, withFrozen;
  const QUAT turn = {0, 0, kH, kH};
  QUAT_toMatrix(&turn, &plainRoot);
  plainRoot.m[3][0] = 1;
  plainRoot.m[3][1] = 2;
  plainRoot.m[3][2] = 3;
  const MTX frozenRoot = translationMatrix(4, 0, 0);
  MTX_multiply(&frozenRoot, &plainRoot, &withFrozen);
  expectNear(animator_->matrices[0], withFrozen);

  ANM_nodeBuildBindMatrices(n, e, nullptr);
  // First set = "FZMX" x offset; second = offset.
  MTX expected;
  const MTX frozen = translationMatrix(4, 0, 0);
  const MTX offset = translationMatrix(0, 1, 0);
  MTX_multiply(&frozen, &offset, &expected);
  expectNear(e->bind[0][0], expected);
  expectNear(e->bind[1][0], offset);

  // A second node of the file shares the sets; building again reuses them.
  AnimNode* twin = ANM_newNode("bind.ANI", 0, 1);
  const MTX* first = e->bind[0];
  ANM_nodeBuildBindMatrices(twin, e, nullptr);
  EXPECT_EQ(twin->bind[0], first);
  EXPECT_EQ(e->bind[0], first);

  // A file of the same skeleton borrows them with their offsets.
  AnwAnim b = skeleton();
  write("borrower.ANI", b);
  AnimNode* borrower = ANM_newNode("borrower.ANI", 0, 1);
  ASSERT_EQ(borrower->bind[0], nullptr);
  ANM_nodeBuildBindMatrices(borrower, ANM_cacheFindByKey(borrower->key), e);
  EXPECT_EQ(borrower->bind[0], first);
  EXPECT_EQ(borrower->boneOffsets, e->header->boneOffsets);
  EXPECT_EQ(borrower->boneOffsetFlags, e->header->boneOffsetFlags);
  // A file without bone offsets builds nothing of its own.
  AnimNode* bare = ANM_newNode("borrower.ANI", 0, 1);
  ANM_nodeBuildBindMatrices(bare, ANM_cacheFindByKey(bare->key), nullptr);
  EXPECT_EQ(bare->bind[0], nullptr);
  ANM_freeNode(twin);
  ANM_freeNode(borrower);
  ANM_freeNode(bare);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
