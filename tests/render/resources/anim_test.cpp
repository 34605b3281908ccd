/*
 * Checks the database's animation records against a fake animation system. AnimResources installs
 * plain functions as the renderer's hooks; they hand out heap nodes with rising keys and log what
 * they are asked into the FakeAnim behind g_anim. The tests load, fetch, instance, release and
 * purge through the DB_ calls, then read the record's fields beside that log, so both sides of a
 * call are seen. The hooks have to go in after the base set-up, which clears them.
 */
#include "render/resources/anim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "render/render_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// A fake animation system: nodes carry a cache key and a free callback;
// cache entries are named by their key.
struct FakeNode {
  uint32_t key;
  AnimNodeFreeFn callback;
  void* user;
};
struct FakeAnim {
  // Keys count up with each new node, for loads and instances alike: in the purge test walk takes
  // 100, run 101 and the reloaded walk 102.
  uint32_t nextKey = 100;
  std::vector<std::string> paths;  // per new node
  std::vector<float> rates;
  std::vector<uint32_t> freedKeys;     // nodes freed
  std::vector<uint32_t> releasedKeys;  // cache entries released
  int callbacksRun = 0;
};
// The hooks get no context argument, so they reach the running test's log through this pointer.
// SetUp points it at the fixture's fake_ and TearDown clears it.
FakeAnim* g_anim = nullptr;

AnimNode* newNode(const char* path, uint32_t, float rate) {
  g_anim->paths.push_back(path);
  g_anim->rates.push_back(rate);
  return reinterpret_cast<AnimNode*>(new FakeNode{g_anim->nextKey++, nullptr, nullptr});
}
void freeNode(AnimNode* node) {
  auto* n = reinterpret_cast<FakeNode*>(node);
  // The key is logged and the callback run while the node still exists; the delete comes last.
  g_anim->freedKeys.push_back(n->key);
  if (n->callback) {
    g_anim->callbacksRun++;
    n->callback(n->user);
  }
  delete n;
}
void setFreeCallback(AnimNode* node, AnimNodeFreeFn cb, void* user) {
  auto* n = reinterpret_cast<FakeNode*>(node);
  n->callback = cb;
  n->user = user;
}
// The entry is the key itself cast to a pointer, not an object to read. cacheRelease casts it
// back, which is how releasedKeys gets 100 for the first node.
AnimCacheEntry* cacheFind(uint32_t key) { return reinterpret_cast<AnimCacheEntry*>(static_cast<uintptr_t>(key)); }
void cacheRelease(AnimCacheEntry* e) {
  g_anim->releasedKeys.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e)));
}
uint32_t nodeKey(const AnimNode* node) { return reinterpret_cast<const FakeNode*>(node)->key; }

class AnimResources : public RenderUp {
 protected:
  void SetUp() override {
    RenderUp::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before anything is built on it.
    if (HasFatalFailure()) return;
    g_anim = &fake_;
    HxHooks h = {};
    h.newNode = newNode;
    h.freeNode = freeNode;
    h.nodeSetFreeCallback = setFreeCallback;
    h.cacheFindByKey = cacheFind;
    h.cacheRelease = cacheRelease;
    h.nodeCacheKey = nodeKey;
    HX_setHooks(&h);
    for (const char* n : {"walk", "run"}) file(n);
  }
  void TearDown() override {
    g_anim = nullptr;
    RenderUp::TearDown();
  }
  // An animation file in the working folder.
  static void file(const std::string& name) { std::ofstream(name + ".ANI") << "anim"; }
  FakeAnim fake_;
};

TEST_F(AnimResources, LoadKeepsTheCacheKeyAndNoNode) {
  EXPECT_EQ(1, DB_loadAni("walk", 0, 15.0f));
  ASSERT_EQ(1u, fake_.paths.size());
  EXPECT_NE(std::string::npos, fake_.paths[0].find("walk.ANI"));
  EXPECT_EQ(15.0f, fake_.rates[0]);
  HX_ANIM* a = DB_findAni("WALK");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(1, a->master);
  EXPECT_EQ(0, a->refCount);
  EXPECT_EQ(100u, a->cacheKey);
  EXPECT_EQ(nullptr, a->node);
  // The loading node was freed with its callback cleared.
  EXPECT_EQ((std::vector<uint32_t>{100}), fake_.freedKeys);
  EXPECT_EQ(0, fake_.callbacksRun);
  EXPECT_EQ(1, DB_getAniNameCount());
  EXPECT_STREQ(a->fileName, DB_getAniName(0));
  // Loaded once.
  EXPECT_EQ(1, DB_loadAni("Walk", 0, 15.0f));
  EXPECT_EQ(1u, fake_.paths.size());
}

TEST_F(AnimResources, AMissingFileIsNotLoaded) {
  EXPECT_EQ(0, DB_loadAni("limp", 0, 30.0f));
  EXPECT_EQ(nullptr, DB_findAni("limp"));
  // No node was asked for, so the missing file is noticed before the hook is called.
  EXPECT_TRUE(fake_.paths.empty());
  EXPECT_EQ(0, DB_getAniNameCount());
}

TEST_F(AnimResources, APurgeReleasesTheCacheEntryUnlessKept) {
  DB_loadAniEx("walk", 0, 30.0f, 0);
  // The last argument 1 keeps run through the purges though nobody fetched it; walk, loaded with
  // 0, goes.
  DB_loadAniEx("run", 0, 30.0f, 1);
  HX_ANIM* run = DB_findAni("run");
  DB_purgeAnims();
  EXPECT_EQ(nullptr, DB_findAni("walk"));
  EXPECT_EQ(run, DB_findAni("run"));
  EXPECT_EQ((std::vector<uint32_t>{100}), fake_.releasedKeys);
  ASSERT_EQ(1, DB_getAniNameCount());
  EXPECT_STREQ(run->fileName, DB_getAniName(0));
  // A fetched master survives too, and is released at count 0 afterwards.
  DB_loadAni("walk", 0, 30.0f);
  HX_ANIM* walk = DB_getAni("walk");
  ASSERT_NE(nullptr, walk);
  DB_purgeAll();
  EXPECT_EQ(walk, DB_findAni("walk"));
  // The fetch made the count 1. This release brings it to 0 and walk stays; the next one, at 0,
  // unloads it.
  DB_releaseAni(walk);
  EXPECT_EQ(walk, DB_findAni("walk"));
  DB_releaseAni(walk);
  EXPECT_EQ(nullptr, DB_findAni("walk"));
  // 101 is absent: run came through DB_purgeAll as well.
  EXPECT_EQ((std::vector<uint32_t>{100, 102}), fake_.releasedKeys);
}

TEST_F(AnimResources, FreeingAnInstancesNodeFreesItAndLowersTheMastersCount) {
  DB_loadAni("walk", 0, 30.0f);
  HX_ANIM* master = DB_findAni("walk");
  HX_ANIM* inst = DB_instanceAni("walk", 4);
  ASSERT_NE(nullptr, inst);
  EXPECT_EQ(0, inst->master);
  EXPECT_EQ(master, inst->masterAnim);
  // Compares the pointers: the instance shares its master's name string instead of holding a copy.
  EXPECT_EQ(master->fileName, inst->fileName);
  EXPECT_EQ(30.0f, fake_.rates.back());
  ASSERT_NE(nullptr, inst->node);
  EXPECT_EQ(1, master->refCount);
  // The animation system frees the node (as when the animator goes).
  freeNode(inst->node);
  EXPECT_EQ(1, fake_.callbacksRun);
  // The callback gave back the reference that DB_instanceAni took on the master, 1 to 0. The test
  // does not read inst after it.
  EXPECT_EQ(0, master->refCount);
  EXPECT_TRUE(fake_.releasedKeys.empty());  // an instance never touches the cache
  EXPECT_EQ(master, DB_findAni("walk"));
  EXPECT_EQ(nullptr, DB_instanceAni("limp", 0));
}

TEST_F(AnimResources, WithoutAnAnimationSystemThereIsNoNodeAndNoKey) {
  HX_setHooks(nullptr);
  EXPECT_EQ(1, DB_loadAni("walk", 0, 30.0f));
  HX_ANIM* a = DB_findAni("walk");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(0u, a->cacheKey);
  HX_ANIM* inst = DB_instanceAni("walk", 0);
  ASSERT_NE(nullptr, inst);
  EXPECT_EQ(nullptr, inst->node);
  // With no node there is no free callback to end the instance, so it is released by hand.
  DB_releaseAni(inst);
  EXPECT_EQ(0, a->refCount);
  DB_purgeAnims();
  EXPECT_EQ(nullptr, DB_findAni("walk"));
  EXPECT_TRUE(fake_.releasedKeys.empty());
}

TEST_F(AnimResources, LoadsPastTheNameTableStillLoadWithoutARecordedName) {
  for (int i = 0; i <= DB_ANI_NAME_COUNT; ++i) file("a" + std::to_string(i));
  for (int i = 0; i < DB_ANI_NAME_COUNT; ++i) ASSERT_EQ(1, DB_loadAni(("a" + std::to_string(i)).c_str(), 0, 30.0f));
  EXPECT_EQ(DB_ANI_NAME_COUNT, DB_getAniNameCount());
  const std::string last = "a" + std::to_string(DB_ANI_NAME_COUNT);
  EXPECT_EQ(1, DB_loadAni(last.c_str(), 0, 30.0f));
  EXPECT_NE(nullptr, DB_findAni(last.c_str()));
  EXPECT_EQ(DB_ANI_NAME_COUNT, DB_getAniNameCount());
  // Its release has no name to remove; the others stay recorded.
  DB_releaseAni(DB_findAni(last.c_str()));
  EXPECT_EQ(DB_ANI_NAME_COUNT, DB_getAniNameCount());
  // Never fetched, a0 has count 0, so one release unloads it and takes its name out.
  DB_releaseAni(DB_findAni("a0"));
  EXPECT_EQ(DB_ANI_NAME_COUNT - 1, DB_getAniNameCount());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
