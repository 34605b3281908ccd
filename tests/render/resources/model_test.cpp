/*
 * Checks how an instanced model numbers its links, binds them to an animator and gives both back
 * on release. The engine's animation system is replaced by hooks onto two fake structs, cast to
 * and from the opaque AnimNode and Animator, so that a test can read back what a bind passed on. A
 * test writes and loads a master, instances it, binds a made-up bone list and compares link
 * indices on both sides. The hooks must be set before a bind, and the instances released before
 * the live animators are counted.
 */
#include "render/resources/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/core/hooks.h"
#include "render/hxd_fixture.h"
#include "render/resources/anim.h"

namespace EMBER_TEST_FILE {

namespace {

// A fake animation system: a node is a list of bone names; an animator
// remembers the link names it was made for.
struct FakeModelNode {
  std::vector<std::string> names;
  // These point into the strings of `names`, so `names` must not change once they are filled: a
  // reallocation would leave them dangling.
  std::vector<const char*> pointers;
};
struct FakeAnimator {
  std::vector<std::string> links;
  std::string root;
  AnimNode* node = nullptr;
};
// Raised by newAnimator and lowered by freeAnimator; TearDown expects it back at 0, so an animator
// leaked by a test fails that test.
int g_animatorsAlive = 0;

int32_t nodeBoneCount(const AnimNode* n) {
  return static_cast<int32_t>(reinterpret_cast<const FakeModelNode*>(n)->pointers.size());
}
const char* const* nodeBoneNames(const AnimNode* n) { return reinterpret_cast<const FakeModelNode*>(n)->pointers.data(); }
Animator* newAnimator(int32_t count, const char* const* names, const char* root, uint32_t) {
  auto* a = new FakeAnimator;
  // The names are copied, so a test can compare them after the bind whatever the caller did with
  // its array.
  for (int32_t i = 0; i < count; ++i) a->links.push_back(names[i]);
  a->root = root ? root : "";
  g_animatorsAlive++;
  return reinterpret_cast<Animator*>(a);
}
void freeAnimator(Animator* a) {
  delete reinterpret_cast<FakeAnimator*>(a);
  g_animatorsAlive--;
}
void setRootNode(Animator* a, AnimNode* n) { reinterpret_cast<FakeAnimator*>(a)->node = n; }
void boneMatrix(Animator*, int32_t bone, MTX* out) {
  MTX_identity(out);
  // Puts the bone index in the x translation, so that an applied matrix tells which index its link
  // was bound to: link 4 ends up with 4.0.
  out->m[3][0] = static_cast<float>(bone);
}

FakeAnimator* fake(HX_MODEL* m) { return reinterpret_cast<FakeAnimator*>(m->animator); }

class Instance : public HxdUp {
 protected:
  void SetUp() override {
    HxdUp::SetUp();
    HxHooks h{};
    h.nodeBoneCount = nodeBoneCount;
    h.nodeBoneNames = nodeBoneNames;
    h.newAnimator = newAnimator;
    h.freeAnimator = freeAnimator;
    h.setRootNode = setRootNode;
    h.getBoneModelMatrix = boneMatrix;
    HX_setHooks(&h);
    g_animatorsAlive = 0;
  }
  void TearDown() override {
    // Releasing the instances is what frees their animators, so it has to come before the count
    // below and before the base class shuts down.
    for (HX_MODEL* i : instances_) DB_releaseModel(i);
    EXPECT_EQ(0, g_animatorsAlive);
    HxdUp::TearDown();
  }

  // A master of `objects` named dynamic objects ("obj0", ...) and `bones`
  // bones ("bone0", ...).
  void writeMaster(const std::string& name, int objects, int bones, uint32_t objectFlags = 3) {
    writeTexture("wood.wim");
    HxdDesc d;
    d.textures = {"wood"};
    d.materials = {HXD_simpleMaterial("bark", 0)};
    // With 0 bones the file is described as having no bone section at all, not an empty one.
    d.bones = bones > 0;
    for (int i = 0; i < bones; ++i) d.boneNames.push_back("bone" + std::to_string(i));
    d.objectsPresent = true;
    d.objectFlags = objectFlags;
    for (int i = 0; i < objects; ++i) {
      HxdObject o;
      o.name = "obj" + std::to_string(i);
      o.levels = {{HXD_triangleBatch("bark", 3, 1)}};
      d.objects.push_back(o);
    }
    writeHxd(name, d);
    loadSync(name);
  }
  HX_MODEL* instance(const std::string& name) {
    HX_MODEL* i = DB_instanceModel(path(name).c_str());
    // Whatever is noted here is released by TearDown. A test that releases its instance itself
    // must call DB_instanceModel directly, or it would be released twice.
    if (i) instances_.push_back(i);
    return i;
  }
  // An animation instance whose node names these bones.
  HX_ANIM* anim(std::vector<std::string> names) {
    nodes_.emplace_back(new FakeModelNode);
    FakeModelNode* n = nodes_.back().get();
    n->names = std::move(names);
    // Taken after the move into the node, since short strings are stored inside the string object
    // and would change address with it.
    for (const auto& s : n->names) n->pointers.push_back(s.c_str());
    anims_.emplace_back(new HX_ANIM{});
    anims_.back()->node = reinterpret_cast<AnimNode*>(n);
    return anims_.back().get();
  }
  std::vector<HX_MODEL*> instances_;
  // Held by pointer so that nodes and animations keep their addresses when the vectors grow; a
  // bound model may refer to them until TearDown has released it.
  std::vector<std::unique_ptr<FakeModelNode>> nodes_;
  std::vector<std::unique_ptr<HX_ANIM>> anims_;
};

std::vector<std::string> bones(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("bone" + std::to_string(i));
  return v;
}

// With 3 objects and 20 bones, links 0 to 2 are the objects, 3 to 22 the bones, and 23 is the
// first index without a link.
TEST_F(Instance, LinksAreNumberedObjectsThenBones) {
  writeMaster("hero", 3, 20);
  HX_MODEL* master = DB_findModel(path("hero").c_str());
  HX_MODEL* m = instance("hero");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(1, master->refCount);
  EXPECT_EQ(master, m->masterModel);
  EXPECT_EQ(0, m->master);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(&m->objects[i]->link, MODEL_getLink(m, i)) << i;
  for (uint32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(&m->boneLinks[i], MODEL_getLink(m, 3 + i)) << i;
    EXPECT_EQ(&m->root, m->boneLinks[i].parent);
  }
  EXPECT_EQ(nullptr, MODEL_getLink(m, 23));
  EXPECT_EQ(nullptr, MODEL_findLink(m, "bone0"));  // before binding
  EXPECT_EQ(&m->root, MODEL_getRootLink(m));
  EXPECT_EQ(master->boneNames, m->boneNames);  // shared
}

TEST_F(Instance, BindingAddsExtraLinksForTheAnimationsOtherBones) {
  writeMaster("hero", 3, 20);
  HX_MODEL* m = instance("hero");
  std::vector<std::string> names = bones(20);
  // Placed in the middle of the node's list to show that extra links are numbered after the
  // model's own, not by their place in the node: "sword" is sixth in the list but becomes link 23,
  // "shield" 24.
  names.insert(names.begin() + 5, "sword");
  names.push_back("shield");
  names.push_back("OBJ1");  // an object's name in another case: no extra link
  MODEL_bindAnimator(m, anim(names), 0, "wraithPivot");
  ASSERT_NE(nullptr, m->animator);
  ASSERT_EQ(2u, m->extraLinkCount);
  EXPECT_EQ(MODEL_getLink(m, 23), MODEL_findLink(m, "sword"));
  EXPECT_EQ(MODEL_getLink(m, 24), MODEL_findLink(m, "shield"));
  EXPECT_EQ(nullptr, MODEL_getLink(m, 25));
  EXPECT_EQ(&m->root, MODEL_findLink(m, "shield")->parent);
  EXPECT_EQ(MODEL_getLink(m, 1), MODEL_findLink(m, "obj1"));
  // The bind matched "OBJ1" to obj1 without regard to case, but the lookup is exact: it finds the
  // model's own spelling and not the animation's.
  EXPECT_EQ(nullptr, MODEL_findLink(m, "OBJ1"));
  EXPECT_EQ(MODEL_getLink(m, 7), MODEL_findLink(m, "bone4"));
  const FakeAnimator* a = fake(m);
  // 3 objects, 20 bones and 2 extra links, handed to the animator in link order.
  ASSERT_EQ(25u, a->links.size());
  EXPECT_EQ("obj0", a->links[0]);
  EXPECT_EQ("bone0", a->links[3]);
  EXPECT_EQ("sword", a->links[23]);
  EXPECT_EQ("wraithPivot", a->root);
  EXPECT_EQ(reinterpret_cast<AnimNode*>(nodes_.back().get()), a->node);
  MODEL_applyAnimation(m);
  // The fake matrix carries the link index: bone 1 is link 3 + 1 = 4, the second extra is 3 + 20 +
  // 1 = 24, and object 2 is link 2.
  EXPECT_EQ(4.0f, m->boneLinks[1].local.m[3][0]);
  EXPECT_EQ(24.0f, m->extraLinks[1].local.m[3][0]);
  EXPECT_EQ(2.0f, m->objects[2]->link.local.m[3][0]);
}

TEST_F(Instance, RebindingReplacesTheExtraLinks) {
  writeMaster("hero", 1, 2);
  HX_MODEL* m = instance("hero");
  MODEL_bindAnimator(m, anim({"bone0", "a", "b"}), 0, nullptr);
  EXPECT_NE(nullptr, MODEL_findLink(m, "a"));
  MODEL_bindAnimator(m, anim({"c"}), 0, nullptr);
  EXPECT_EQ(1u, m->extraLinkCount);
  EXPECT_EQ(nullptr, MODEL_findLink(m, "a"));
  // One object and two bones take links 0 to 2, so the new extra starts again at 3, the index "a"
  // had before.
  EXPECT_EQ(MODEL_getLink(m, 3), MODEL_findLink(m, "c"));
  // One animator left after two binds means the second bind freed the first one's.
  EXPECT_EQ(1, g_animatorsAlive);
}

TEST_F(Instance, AStaticObjectPreventsBinding) {
  writeMaster("statue", 2, 1, HXD_OBJECTS_NAMED);
  HX_MODEL* m = instance("statue");
  EXPECT_EQ(nullptr, MODEL_getLink(m, 0));  // static objects have no link
  // "bone0" does exist in the model, so it is the objects without links that stop the bind, not a
  // lack of matching names.
  MODEL_bindAnimator(m, anim({"bone0", "x"}), 0, nullptr);
  EXPECT_EQ(nullptr, m->animator);
  EXPECT_EQ(0u, m->extraLinkCount);
  EXPECT_EQ(nullptr, MODEL_findLink(m, "bone0"));
  MODEL_applyAnimation(m);  // nothing to apply
}

TEST_F(Instance, FreeingAnInstanceKeepsTheMastersBones) {
  writeMaster("hero", 2, 3);
  HX_MODEL* master = DB_findModel(path("hero").c_str());
  // Not through instance(), because this test does the release itself.
  HX_MODEL* m = DB_instanceModel(path("hero").c_str());
  MODEL_bindAnimator(m, anim({"bone0", "extra"}), 0, nullptr);
  // Measured after the bind, so the release has to return pool memory for the count to fall below
  // it.
  const uint32_t pool = poolUsed();
  DB_releaseModel(m);
  EXPECT_LT(poolUsed(), pool);
  EXPECT_EQ(0, master->refCount);
  EXPECT_STREQ("bone2", master->boneNames[2]);
  EXPECT_EQ(1.0f, master->frame0Bones[2].m[3][3]);
  EXPECT_EQ(0, master->objects[0]->refCount);
}

TEST_F(Instance, TwoHundredLinksBind) {
  writeMaster("crowd", 3, 20);
  HX_MODEL* m = instance("crowd");
  std::vector<std::string> names;
  // 3 objects and 20 bones leave 177 extras to reach 200 links; "extra176" is therefore link 23 +
  // 176 = 199.
  for (int i = 0; i < 177; ++i) names.push_back("extra" + std::to_string(i));
  MODEL_bindAnimator(m, anim(names), 0, nullptr);
  ASSERT_NE(nullptr, m->animator);
  EXPECT_EQ(200u, fake(m)->links.size());
  EXPECT_EQ(MODEL_getLink(m, 199), MODEL_findLink(m, "extra176"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
