// Animators: bone names, creation defaults, bone controls and their flags,
// scales, bone matrices, composed matrices, prefix maps and mapped copies.
#include "world/anim/animator.h"

#include <string>
#include <vector>

#include "shell/core/hash.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::chain;

// An animator over the given names (kept alive by the fixture's vector).
Animator* make(const std::vector<const char*>& names, const char* root = nullptr, uint32_t flags = 0) {
  return ANM_allocAnimator(static_cast<int32_t>(names.size()), names.data(), root, flags);
}

void expectIdentity(const MTX& m) {
  MTX id;
  MTX_identity(&id);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], id.m[r][c]) << r << "," << c;
}

TEST_F(AnimTest, CreationDefaults) {
  Animator* a = make({"hip", "knee", "foot"}, nullptr, ANM_AF_SECOND_SET | ANM_AF_TAKE_POSITION);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->boneCount, 3);
  EXPECT_NE(a->boneHash, nullptr);
  EXPECT_EQ(a->flags, ANM_AF_SECOND_SET | ANM_AF_TAKE_POSITION | ANM_AF_UNIT_SCALE | ANM_AF_IDENTITY_SCALE_MATRIX);
  EXPECT_EQ(a->scale.x, 1);
  EXPECT_EQ(a->scale.z, 1);
  expectIdentity(a->scaleMatrix);
  EXPECT_EQ(a->controlCapacity, 1);
  EXPECT_EQ(a->controlCount, 0);
  EXPECT_EQ(a->controls[0].bone, -1);
  EXPECT_EQ(a->root, nullptr);
  for (int i = 0; i < 3; ++i) {
    expectIdentity(a->matrices[i]);
    expectIdentity(a->second[i]);
    EXPECT_EQ(a->scales[i].y, 1);
    EXPECT_EQ(a->done[i], 0u);
    EXPECT_EQ(a->lastNotes[i].note, nullptr);
  }
  EXPECT_EQ(ANM_module.animators, nullptr);  // unlisted
  ANM_freeAnimator(a);

  // Without flag 0x20 there is no second set; a listed animator heads the list.
  const char* names[] = {"hip"};
  Animator* b = ANM_newAnimator(1, names, "hip", ANM_AF_TAKE_ROTATION | ANM_AF_NO_PARENTS);
  Animator* c = ANM_newAnimator(1, names, nullptr, 0);
  EXPECT_EQ(b->second, nullptr);
  EXPECT_EQ(ANM_module.animators, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->prev, c);
  // The root bone selected, its control taking the animator's control bits.
  EXPECT_EQ(b->controlCount, 1);
  EXPECT_EQ(b->controls[0].bone, 0);
  EXPECT_EQ(b->controls[0].flags, ANM_AF_TAKE_ROTATION);
  EXPECT_EQ(b->controls[0].rotation.w, 1);
  EXPECT_EQ(b->controls[0].scale.y, 1);
  ANM_freeAnimator(c);
  EXPECT_EQ(ANM_module.animators, b);
  EXPECT_EQ(b->prev, nullptr);
  ANM_freeAnimator(b);
  EXPECT_EQ(ANM_module.animators, nullptr);
  // Nothing to make of a negative count.
  EXPECT_EQ(ANM_allocAnimator(-1, names, nullptr, 0), nullptr);
}

TEST_F(AnimTest, BonesAreFoundByExactName) {
  // One bone: no hash table, names compared in order.
  Animator* one = make({"Hip"});
  EXPECT_EQ(one->boneHash, nullptr);
  Animator* many = make({"Hip", "hip", "HIP", "Hip"});
  ASSERT_NE(many->boneHash, nullptr);
  struct Case {
    Animator* a;
    const char* name;
    int32_t bone;
  } cases[] = {{one, "Hip", 0}, {one, "hip", -1}, {one, "Hip ", -1}, {one, "", -1},
               {many, "Hip", 0},  // a repeated name keeps its first bone
               {many, "hip", 1}, {many, "HIP", 2}, {many, "hIp", -1}};
  for (const Case& c : cases) EXPECT_EQ(ANM_findBone(c.a, c.name), c.bone) << c.name;
  EXPECT_EQ(ANM_findBone(one, nullptr), -1);
  ANM_freeAnimator(one);
  ANM_freeAnimator(many);

  // The names are copied.
  std::string name = "spine";
  const char* names[] = {name.c_str(), "neck"};
  Animator* a = ANM_allocAnimator(2, names, nullptr, 0);
  name = "xxxxx";
  EXPECT_EQ(ANM_findBone(a, "spine"), 0);
  EXPECT_STREQ(a->boneNames[0], "spine");
  ANM_freeAnimator(a);
}

TEST_F(AnimTest, RootBoneSelection) {
  Animator* a = make({"root", "hip"}, "hip", ANM_AF_TAKE_POSITION | ANM_AF_DELTA);
  EXPECT_EQ(a->controls[0].bone, 1);
  EXPECT_EQ(a->controls[0].flags, ANM_AF_TAKE_POSITION | ANM_AF_DELTA);
  a->controls[0].position = {1, 2, 3};
  a->controls[0].scale = {2, 2, 2};
  // An absent name: no control, the values reset.
  EXPECT_EQ(ANM_setRootBone(a, "pelvis"), 0);
  EXPECT_EQ(a->controlCount, 0);
  EXPECT_EQ(a->controls[0].position.x, 0);
  EXPECT_EQ(a->controls[0].scale.x, 1);
  EXPECT_EQ(ANM_setRootBone(a, "root"), 1);
  EXPECT_EQ(a->controlCount, 1);
  EXPECT_EQ(a->controls[0].bone, 0);
  // None: no control and no bone.
  EXPECT_EQ(ANM_setRootBone(a, nullptr), 1);
  EXPECT_EQ(a->controlCount, 0);
  EXPECT_EQ(a->controls[0].bone, -1);
  // A root name the animator lacks at creation.
  Animator* b = make({"root"}, "hip");
  EXPECT_EQ(b->controlCount, 0);
  ANM_freeAnimator(a);
  ANM_freeAnimator(b);
}

TEST_F(AnimTest, BoneControlsStaySortedAndGrow) {
  std::vector<std::string> owned;
  std::vector<const char*> names;
  for (int i = 0; i < 12; ++i) owned.push_back("b" + std::to_string(i));
  for (const std::string& s : owned) names.push_back(s.c_str());
  Animator* a = make(names);
  EXPECT_EQ(ANM_addBoneControl(a, "b7"), 0);
  EXPECT_EQ(a->controlCapacity, 1);
  EXPECT_EQ(ANM_addBoneControl(a, "b3"), 0);
  EXPECT_EQ(a->controlCapacity, 8);
  EXPECT_EQ(ANM_addBoneControl(a, "b5"), 1);
  ASSERT_EQ(a->controlCount, 3);
  EXPECT_EQ(a->controls[0].bone, 3);
  EXPECT_EQ(a->controls[1].bone, 5);
  EXPECT_EQ(a->controls[2].bone, 7);
  const AnimBoneControl& c = a->controls[1];
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(c.scale.x, 1);
  EXPECT_EQ(c.scale.z, 1);
  EXPECT_EQ(c.rotation.w, 0);
  EXPECT_EQ(c.position.y, 0);
  EXPECT_EQ(ANM_addBoneControl(a, "b12"), -1);  // absent: nothing added
  EXPECT_EQ(a->controlCount, 3);
  for (const char* n : {"b0", "b1", "b2", "b4", "b6"}) ANM_addBoneControl(a, n);
  EXPECT_EQ(a->controlCount, 8);
  EXPECT_EQ(a->controlCapacity, 8);
  EXPECT_EQ(ANM_addBoneControl(a, "b11"), 8);  // the ninth
  EXPECT_EQ(a->controlCapacity, 16);
  for (int i = 0; i < a->controlCount; ++i) EXPECT_EQ(a->controls[i].bone, i == 8 ? 11 : i) << i;
  ANM_freeAnimator(a);
}

TEST_F(AnimTest, FlagsReachTheRootControlOnlyWhenItIsTheOnlyOne) {
  Animator* a = make({"hip", "knee"}, "hip");
  ANM_setFlags(a, ANM_AF_TAKE_POSITION | ANM_AF_NO_PARENTS);
  EXPECT_TRUE(a->flags & ANM_AF_TAKE_POSITION);
  EXPECT_EQ(a->controls[0].flags, ANM_AF_TAKE_POSITION);  // 0x8 is not a control bit
  ANM_clearFlags(a, ANM_AF_TAKE_POSITION);
  EXPECT_EQ(a->controls[0].flags, 0u);
  ASSERT_EQ(ANM_addBoneControl(a, "knee"), 1);
  ANM_setFlags(a, ANM_AF_TAKE_POSITION);
  EXPECT_TRUE(a->flags & ANM_AF_TAKE_POSITION);
  EXPECT_EQ(a->controls[0].flags, 0u);
  EXPECT_EQ(a->controls[1].flags, 0u);
  a->controls[0].flags = ANM_AF_TAKE_SCALE;
  ANM_clearFlags(a, ANM_AF_TAKE_SCALE);
  EXPECT_EQ(a->controls[0].flags, ANM_AF_TAKE_SCALE);

  // Control flags are masked to the control bits; a control the animator
  // lacks is left alone.
  ANM_setBoneControlFlags(a, 1, 0xff);
  EXPECT_EQ(a->controls[1].flags, 0x17u);
  ANM_clearBoneControlFlags(a, 1, ANM_AF_DELTA | 0x100);
  EXPECT_EQ(a->controls[1].flags, 0x7u);
  ANM_setBoneControlFlags(a, 2, 0x1);
  ANM_setBoneControlFlags(a, -1, 0x1);
  EXPECT_EQ(a->controls[0].flags, ANM_AF_TAKE_SCALE);
  ANM_freeAnimator(a);
}

TEST_F(AnimTest, ScaleFlags) {
  Animator* a = make({"hip"});
  struct Case {
    VEC3 scale;
    bool unit;
  } cases[] = {{{2, 2, 2}, false}, {{1, 1, 1}, true}, {{1, 1, 1.0001f}, false}, {{1, 0.9999f, 1}, false}, {{1, 1, 1}, true}};
  for (const Case& c : cases) {
    ANM_setScale(a, &c.scale);
    EXPECT_EQ((a->flags & ANM_AF_UNIT_SCALE) != 0, c.unit) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    EXPECT_EQ(a->scale.z, c.scale.z);
  }
  // Value 1 makes the scale vector apply; anything else does not.
  for (int v : {1, 0, 1, 2}) {
    ANM_setUnitScale(a, v);
    EXPECT_EQ((a->flags & ANM_AF_UNIT_SCALE) != 0, v != 1) << v;
  }
  // Any element away from the identity clears 0x40.
  for (int e = 0; e < 16; ++e) {
    MTX m;
    MTX_identity(&m);
    m.m[e / 4][e % 4] += 0.5f;
    ANM_setScaleMatrix(a, &m);
    EXPECT_FALSE(a->flags & ANM_AF_IDENTITY_SCALE_MATRIX) << e;
    EXPECT_EQ(a->scaleMatrix.m[e / 4][e % 4], m.m[e / 4][e % 4]);
    MTX_identity(&m);
    ANM_setScaleMatrix(a, &m);
    EXPECT_TRUE(a->flags & ANM_AF_IDENTITY_SCALE_MATRIX) << e;
  }
  ANM_freeAnimator(a);
}

TEST_F(AnimTest, BoneMatricesAndScales) {
  Animator* a = make({"hip", "knee"}, nullptr, ANM_AF_SECOND_SET);
  a->matrices[1].m[3][0] = 5;
  a->second[1].m[3][0] = 6;
  EXPECT_EQ(ANM_getBoneMatrix(a, 1, 0), &a->matrices[1]);
  EXPECT_EQ(ANM_getBoneMatrix(a, 1, 1), &a->second[1]);
  EXPECT_EQ(ANM_getBoneScale(a, 1, 0), &a->scales[1]);
  for (int32_t bad : {-1, 2, 1000}) {
    EXPECT_EQ(ANM_getBoneMatrix(a, bad, 0), nullptr) << bad;
    EXPECT_EQ(ANM_getBoneScale(a, bad, 0), nullptr) << bad;
    MTX out;
    out.m[0][0] = 9;
    EXPECT_EQ(ANM_getBoneModelMatrix(a, bad, &out), 0) << bad;
    expectIdentity(out);
  }
  // With a second set the model matrix is the second-set matrix.
  MTX out;
  EXPECT_EQ(ANM_getBoneModelMatrix(a, 1, &out), 1);
  EXPECT_EQ(out.m[3][0], 6);
  ANM_freeAnimator(a);

  // Without a root node: the bone matrix.
  Animator* b = make({"hip", "knee"});
  EXPECT_EQ(ANM_getBoneMatrix(b, 0, 1), &b->matrices[0]);  // no second set kept
  b->matrices[0].m[3][2] = 4;
  EXPECT_EQ(ANM_getBoneModelMatrix(b, 0, &out), 1);
  EXPECT_EQ(out.m[3][2], 4);
  ANM_freeAnimator(b);
}

TEST_F(AnimTest, BoneModelMatrixTakesTheFrozenMatrixOut) {
  AnwAnim frozen = chain(2);
  frozen.frozen = true;
  frozen.bones[1].frozen[12] = 10;  // a translation of 10 along x
  write("frozen.ANI", frozen);
  write("plain.ANI", chain(2));
  // Animator bones: bone1, bone0 and one the files lack.
  Animator* a = make({"bone1", "bone0", "tail"});
  a->matrices[0].m[3][0] = 15;
  a->matrices[1].m[3][1] = 3;
  struct Case {
    const char* file;
    int32_t bone;
    int result;
    float x, y;
  } cases[] = {{"frozen.ANI", 0, 1, 5, 0},  // inverse (translation 10) x matrix
               {"frozen.ANI", 1, 1, 0, 3}, {"frozen.ANI", 2, 0, 0, 0}, {"plain.ANI", 0, 1, 15, 0}};
  for (const Case& c : cases) {
    AnimNode* n = ANM_newNode(c.file, 0, 30);
    ASSERT_NE(n, nullptr) << c.file;
    EXPECT_EQ((n->flags & ANM_NF_FZMX) != 0, std::string(c.file) == "frozen.ANI");
    ANM_setRootNode(a, n);
    MTX out;
    EXPECT_EQ(ANM_getBoneModelMatrix(a, c.bone, &out), c.result) << c.file << " " << c.bone;
    EXPECT_FLOAT_EQ(out.m[3][0], c.x) << c.file << " " << c.bone;
    EXPECT_FLOAT_EQ(out.m[3][1], c.y) << c.file << " " << c.bone;
    ANM_clearTree(a);
  }
  // With bind sets (they take the place of the frozen matrices): out = second
  // bind matrix x inverse (first bind matrix) x matrix.
  MTX bind0[2], bind1[2];
  for (int i = 0; i < 2; ++i) {
    MTX_translation(0, 0, 100.0f * i, &bind0[i]);
    MTX_translation(0.5f, 0, 0, &bind1[i]);
  }
  AnimNode* n = ANM_newNode("frozen.ANI", 0, 30);
  ANM_setRootNode(a, n);
  n->bind[0] = bind0;
  MTX out;
  EXPECT_EQ(ANM_getBoneModelMatrix(a, 0, &out), 1);  // file bone 1
  EXPECT_FLOAT_EQ(out.m[3][0], 15);
  EXPECT_FLOAT_EQ(out.m[3][2], -100);
  n->bind[1] = bind1;
  EXPECT_EQ(ANM_getBoneModelMatrix(a, 0, &out), 1);
  EXPECT_FLOAT_EQ(out.m[3][0], 15.5f);
  ANM_freeAnimator(a);
}

TEST_F(AnimTest, ALargeAnimatorGrowsTheSharedBuffers) {
  std::vector<std::string> owned;
  std::vector<const char*> names;
  for (int i = 0; i < 301; ++i) owned.push_back("b" + std::to_string(i));
  for (const std::string& s : owned) names.push_back(s.c_str());
  Animator* a = make(names);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ANM_module.boneCapacity, 351);
  EXPECT_EQ(ANM_findBone(a, "b300"), 300);
  ANM_freeAnimator(a);
}

TEST_F(AnimTest, ComposedMatrix) {
  const VEC3 position = {1, 2, 3}, scale = {2, 3, 4};
  QUAT quarter;  // a quarter turn about z
  QUAT_fromAxisAngle(&quarter, 1.5707964f, 0, 0, 1);
  MTX m;
  ANM_composeMatrix(&m, &position, &quarter, &scale);
  // Row vectors: the scale applies first, so each axis row of the rotation
  // is scaled by its own factor (a rotation applied first would scale its
  // columns instead).
  MTX r;
  QUAT_toMatrix(&quarter, &r);
  const float factor[3] = {2, 3, 4};
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[row][c], factor[row] * r.m[row][c], 1e-6f) << row << "," << c;
  EXPECT_NE(r.m[0][1], 0);  // a turn indeed
  const float last[4] = {1, 2, 3, 1};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[3][c], last[c]);
  ANM_composeMatrix(&m, nullptr, nullptr, nullptr);
  expectIdentity(m);
  ANM_composeMatrix(&m, &position, nullptr, nullptr);
  EXPECT_EQ(m.m[3][1], 2);
  EXPECT_EQ(m.m[0][0], 1);
}

TEST_F(AnimTest, PrefixMapsAndMappedCopies) {
  // The weapon animator knows its bones with a prefix, and lacks one of them.
  Animator* weapon = make({"W_grip", "W_blade"}, nullptr, ANM_AF_SECOND_SET);
  Animator* hand = make({"grip", "guard", "blade"}, nullptr, ANM_AF_SECOND_SET);
  int32_t* map = ANM_mapBonesByPrefix(weapon, "W_", hand);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], -1);
  EXPECT_EQ(map[2], 1);

  for (int b = 0; b < 2; ++b) {
    weapon->matrices[b].m[3][0] = 10.0f + b;
    weapon->second[b].m[3][1] = 20.0f + b;
    weapon->scales[b] = {3.0f + b, 1, 1};
  }
  hand->matrices[1].m[3][0] = -1;
  hand->scales[1] = {7, 7, 7};
  // Controls on the weapon's blade and the hand's blade and guard.
  ASSERT_EQ(ANM_addBoneControl(weapon, "W_blade"), 0);
  weapon->controls[0].position = {1, 2, 3};
  weapon->controls[0].rotation = {0, 0, 1, 0};
  weapon->controls[0].scale = {2, 2, 2};
  ASSERT_EQ(ANM_addBoneControl(hand, "guard"), 0);
  ASSERT_EQ(ANM_addBoneControl(hand, "blade"), 1);
  hand->controls[0].position = {9, 9, 9};

  ANM_copyMappedBones(weapon, map, hand);
  EXPECT_EQ(hand->matrices[0].m[3][0], 10);
  EXPECT_EQ(hand->matrices[2].m[3][0], 11);
  EXPECT_EQ(hand->second[2].m[3][1], 21);
  EXPECT_EQ(hand->scales[0].x, 3);
  EXPECT_EQ(hand->scales[2].x, 4);
  // The unmapped guard is left alone, with its control.
  EXPECT_EQ(hand->matrices[1].m[3][0], -1);
  EXPECT_EQ(hand->scales[1].x, 7);
  EXPECT_EQ(hand->controls[0].position.x, 9);
  // The blade's control takes the weapon's control values.
  EXPECT_EQ(hand->controls[1].position.y, 2);
  EXPECT_EQ(hand->controls[1].rotation.z, 1);
  EXPECT_EQ(hand->controls[1].scale.x, 2);
  MEM_free(map);

  // A map entry past the source's bones copies nothing.
  int32_t wild[3] = {5, -1, 1};
  hand->matrices[0].m[3][0] = 0;
  ANM_copyMappedBones(weapon, wild, hand);
  EXPECT_EQ(hand->matrices[0].m[3][0], 0);
  EXPECT_EQ(hand->matrices[2].m[3][0], 11);
  ANM_freeAnimator(weapon);
  ANM_freeAnimator(hand);
}

TEST_F(AnimTest, PrefixedNamesLongerThanANameMapToNone) {
  const std::string prefix(200, 'p');
  const std::string fits(55, 'n'), tooLong(56, 'n');
  // The target holds the whole names and the 255-character cut of the long one.
  const std::string fitsFull = prefix + fits, longFull = prefix + tooLong, longCut = longFull.substr(0, 255);
  Animator* target = make({fitsFull.c_str(), longFull.c_str(), longCut.c_str()});
  Animator* source = make({fits.c_str(), tooLong.c_str()});
  int32_t* map = ANM_mapBonesByPrefix(target, prefix.c_str(), source);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0], 0);   // 255 characters
  EXPECT_EQ(map[1], -1);  // 256: not looked up, not cut
  MEM_free(map);
  // No prefix is the empty one.
  map = ANM_mapBonesByPrefix(source, nullptr, source);
  EXPECT_EQ(map[1], 1);
  MEM_free(map);
  ANM_freeAnimator(target);
  ANM_freeAnimator(source);
}

TEST_F(AnimTest, AnAnimatorForANodeHasTheFilesBones) {
  write("walk.ANI", chain(3));
  AnimNode* n = ANM_newNode("walk.ANI", 0, 30);
  ASSERT_NE(n, nullptr);
  Animator* a = ANM_allocAnimatorForNode(n, ANM_AF_TAKE_SCALE);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->boneCount, 3);
  EXPECT_EQ(ANM_findBone(a, "bone2"), 2);
  EXPECT_EQ(a->controlCount, 0);
  EXPECT_EQ(ANM_module.animators, nullptr);
  // Freeing the animator frees its tree.
  ANM_setRootNode(a, n);
  ANM_freeAnimator(a);
  EXPECT_EQ(ANM_liveNodeCount(), 0);
  EXPECT_EQ(ANM_cacheFindByName("walk.ANI")->refCount, 0);
}

// ---- Fatal bone buffers -------------------------------------------------------

// Pushes a pool in which about `bytes` are free, for every allocation that
// follows.
void leaveFree(uint32_t bytes) {
  const uint32_t size = bytes + 65536;
  void* block = MEM_alloc(size, 0);
  if (!block || !MEM_poolCreate(block, size, 0, "TIGHT")) abort();
  MemPoolInfo info;
  MEM_getPoolInfo("TIGHT", &info);
  if (!MEM_allocPool(info.freeBytes - bytes, 0, "TIGHT") || !MEM_pushPool("TIGHT")) abort();
}

TEST_F(AnimTest, BoneBuffersThatCannotBeHadAreFatal) {
  // 1000 bones: the name block, a hash table of 2048 slots, one control, then
  // 64000 bytes of matrices, 12000 of scales and 4000 of done flags.
  std::vector<std::string> owned;
  std::vector<const char*> names;
  for (int i = 0; i < 1000; ++i) owned.push_back("b" + std::to_string(i));
  for (const std::string& s : owned) names.push_back(s.c_str());
  uint32_t fixed = sizeof(Animator) + sizeof(AnimBoneControl) + HASH_memorySize(2048) + 1000 * sizeof(char*);
  for (const std::string& s : owned) fixed += static_cast<uint32_t>(s.size() + 1);
  struct Case {
    uint32_t room;
    const char* message;
  } cases[] = {{fixed + 30000, "Could not allocate memory for bone matrices"},
               {fixed + 64000 + 6000, "Could not allocate memory for bone scales"},
               {fixed + 64000 + 12000 + 2000, "Could not allocate memory for DoneBoneMtx"}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          ANM_shutdown();  // no shared buffers to grow
          leaveFree(c.room);
          make(names);
        },
        testing::ExitedWithCode(1), c.message);
  }
  // With room for everything it is made.
  ANM_shutdown();
  leaveFree(fixed + 64000 + 12000 + 4000 + 16000 + 4096);
  Animator* a = make(names);
  EXPECT_NE(a, nullptr);
  ANM_freeAnimator(a);
  MEM_popPool();
  ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
