// The renderer's hook record, filled by the animation module: the headless
// resource database loads a writer-made animation through it, and a model
// instance gets a real animator over its link names with the animation's
// node as root.
#include "world/anim/animhooks.h"

#include <string>

#include "anim_writer.h"
#include "render/render_fixture.h"
#include "render/resources/anim.h"
#include "render/resources/model.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// The model file loader stands in for the real one: every model has one
// object and the bones "hip" and "knee".
char g_body[] = "body", g_hip[] = "hip", g_knee[] = "knee";
char* g_bones[] = {g_hip, g_knee};
char* g_links[] = {g_body, g_hip, g_knee};

int loadModel(HXDInfo* e) {
  if (e->createModel) {
    e->model = MODEL_create(e->name);
    e->model->boneCount = 2;
    e->model->boneNames = g_bones;
    DB_addModel(e->model);
  }
  e->complete = 1;
  return 1;
}

class AnimHooks : public RenderUp {
 protected:
  void SetUp() override {
    RenderUp::SetUp();
    if (HasFatalFailure()) return;
    HxdLoader loader = {loadModel, nullptr, nullptr, nullptr};
    DB_setHxdLoader(&loader);
    ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
  }
  void TearDown() override {
    ANM_shutdown();
    RenderUp::TearDown();
  }
};

TEST_F(AnimHooks, TheModuleFillsAndEmptiesTheAnimationSlots) {
  const HxHooks* h = HX_getHooks();
  EXPECT_EQ(h->newNode, ANM_newNode);
  EXPECT_EQ(h->freeNode, ANM_freeNode);
  EXPECT_EQ(h->nodeSetFreeCallback, ANM_nodeSetFreeCallback);
  EXPECT_EQ(h->cacheFindByKey, ANM_cacheFindByKey);
  EXPECT_EQ(h->cacheRelease, ANM_cacheRelease);
  EXPECT_EQ(h->newAnimator, ANM_newAnimator);
  EXPECT_EQ(h->freeAnimator, ANM_freeAnimator);
  EXPECT_EQ(h->setRootNode, ANM_setRootNode);
  // The camera slots are not the animation module's.
  EXPECT_EQ(h->cameraList(), nullptr);
  ANM_shutdown();
  EXPECT_EQ(h->newNode("walk.ANI", 0, 30), nullptr);
  EXPECT_EQ(h->newAnimator(0, nullptr, nullptr, 0), nullptr);
  ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
  EXPECT_EQ(h->newNode, ANM_newNode);
}

TEST_F(AnimHooks, AModelInstanceGetsAnAnimatorOverItsLinks) {
  AnwAnim walk = animtest::chain(0, 30);
  walk.bones = {animtest::bone("hip"), animtest::bone("knee", 0), animtest::bone("toe", 1)};
  ASSERT_EQ(ANW_writeFile("walk.ANI", ANW_build(walk, AnwOptions())), 1);

  // The database loads the animation once through the hooks and keeps its
  // cache key, not its node.
  ASSERT_EQ(DB_loadAni("walk", 0, 30), 1);
  HX_ANIM* master = DB_findAni("walk");
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->cacheKey, ANM_nameHash(master->fileName));
  AnimCacheEntry* entry = ANM_cacheFindByKey(master->cacheKey);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->refCount, 0);
  EXPECT_EQ(ANM_liveNodeCount(), 0);

  ASSERT_EQ(DB_loadHxd("hero", 1), 1);
  HX_MODEL* model = DB_instanceModel("hero");
  ASSERT_NE(model, nullptr);
  HX_ANIM* anim = DB_instanceAni("walk", 0);
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(anim->node, nullptr);
  EXPECT_EQ(master->refCount, 1);

  // The binding: the instance's link names (objects, then bones) become the
  // animator's bones, the animation's node its root.
  const HxHooks* h = HX_getHooks();
  EXPECT_EQ(h->nodeCacheKey(anim->node), master->cacheKey);
  ASSERT_EQ(h->nodeBoneCount(anim->node), 3);
  EXPECT_STREQ(h->nodeBoneNames(anim->node)[2], "toe");
  model->animator = h->newAnimator(3, g_links, nullptr, 0);
  ASSERT_NE(model->animator, nullptr);
  h->setRootNode(model->animator, anim->node);
  Animator* a = model->animator;
  EXPECT_EQ(a->boneCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(a->boneNames[i], g_links[i]);
  EXPECT_EQ(a->root, anim->node);
  EXPECT_EQ(anim->node->boneMap[0], 1);  // hip
  EXPECT_EQ(anim->node->boneMap[1], 2);  // knee
  EXPECT_EQ(anim->node->boneMap[2], -1);  // the model has no toe
  EXPECT_EQ(ANM_nodeFileBone(anim->node, 0), -1);  // nor does the animation a body
  EXPECT_EQ(entry->refCount, 1);

  // The renderer's matrix readers.
  a->matrices[2].m[3][0] = 8;
  EXPECT_EQ(h->getBoneMatrix(a, 2, 0), &a->matrices[2]);
  EXPECT_EQ(h->getBoneMatrix(a, 3, 0)->m[0][0], 1);  // a link the animator lacks: the identity
  MTX out;
  h->getBoneModelMatrix(a, 2, &out);
  EXPECT_EQ(out.m[3][0], 8);
  h->getBoneModelMatrix(a, 0, &out);
  EXPECT_EQ(out.m[3][0], 0);

  // Evaluated, the readers give the pose: the hip at its key, the knee at
  // its key from the hip. (There is no MODEL_applyAnimation yet to copy them
  // into the instance's links.)
  ANM_evaluate(a);
  const MTX* knee = h->getBoneMatrix(a, 2, 0);
  EXPECT_EQ(knee->m[3][0], 2);
  EXPECT_EQ(knee->m[3][1], 4);
  EXPECT_EQ(knee->m[3][2], 6);
  h->getBoneModelMatrix(a, 1, &out);
  EXPECT_EQ(out.m[3][2], 3);

  // Releasing the instance frees its animator, whose tree's node gives the
  // instance animation back through its free callback.
  DB_releaseModel(model);
  EXPECT_EQ(master->refCount, 0);
  EXPECT_EQ(ANM_liveNodeCount(), 0);
  EXPECT_EQ(ANM_cacheFindByKey(master->cacheKey)->refCount, 0);
  EXPECT_EQ(ANM_module.animators, nullptr);
  // Purging the animations releases the cache entry.
  const uint32_t key = master->cacheKey;
  DB_purgeAnims();
  EXPECT_EQ(DB_findAni("walk"), nullptr);
  EXPECT_EQ(ANM_cacheFindByKey(key), nullptr);
  EXPECT_EQ(ANM_module.cacheCount, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
