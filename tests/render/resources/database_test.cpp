/*
 * Checks how the resource database loads files once by name, counts references, purges, and drives
 * streamed loads from DB_hxdAsyncPump. The Database fixture puts fake loader functions in place
 * after the base set-up has cleared the loader; they log into the FakeLoader behind g_fake, and
 * finished streamed loads land in g_done through recordDone. Models and lights enter the lists
 * through that loader, while materials, objects, textures, shaders and modifiers are made by hand.
 * The tests then compare pointers, counts and the order of the logs.
 */
#include "render/resources/database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_fixture.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "render/resources/texture.h"
#include "mfs_writer.h"
#include "shell/core/memory.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/file/mfs.h"

namespace EMBER_TEST_FILE {

namespace {

// A model-file loader that builds a model for each file: a synchronous load
// in one call, an asynchronous one in three (the first only sets step 1).
// Names holding "bad" fail; names holding "lit" bring two lights.
struct FakeLoader {
  std::vector<std::string> loads;  // entry name per call
  std::vector<std::string> locks, unlocks, unloads;
};
FakeLoader* g_fake = nullptr;

// Completes a load, either from fakeLoad at its last step or called straight from a test on a
// listed entry. The model is given the entry's expanded name, so a later lookup by file name can
// find it.
void finish(HXDInfo* e) {
  if (e->createModel) {
    e->model = MODEL_create(e->name);
    DB_addModel(e->model);
  }
  if (std::string(e->name).find("lit") != std::string::npos) {
    for (int i = 0; i < 2; ++i) {
      // Zero filling leaves the count at 0 and next null, so a light nobody fetches goes with the
      // next purge.
      auto* l = static_cast<HX_LIGHT*>(HX_alloc("HX_LIGHT", sizeof(HX_LIGHT), MEM_ZERO_FILL));
      l->name = HX_strdup("light", i ? "lamp1" : "lamp0", 0);
      l->fileName = HX_strdup("light", e->name, 0);
      l->index = i;
      DB_addLight(l);
      // The entry's own count is raised with each light added: DB_getHxdLightCount gives 2 for
      // lit_room, and 1 once a purge has taken one of them.
      e->lightCount++;
    }
  }
  e->complete = 1;
}

// The file part of an expanded name (the base folder goes in front).
std::string leaf(const char* expanded) {
  const std::string n = expanded;
  const size_t at = n.find_last_of('\\');
  return at == std::string::npos ? n : n.substr(at + 1);
}

// A name as the database expands it.
std::string expanded(const char* name) {
  char out[FILE_PATH_SIZE];
  FILE_expandPath(name, out);
  return out;
}

int fakeLoad(HXDInfo* e) {
  // Logged before the failure check, so failed tries count in loads too.
  g_fake->loads.push_back(leaf(e->name));
  if (std::string(e->name).find("bad") != std::string::npos) return 0;
  if (!e->async) {
    finish(e);
    return 1;
  }
  // The request itself makes the first call, which moves step from 0 to 1. The first pump makes it
  // 2, the second makes it 3 and finishes, so stepCount ends at 2 and loads holds the name three
  // times.
  if (e->step == 0) {
    e->step = 1;
    return 1;
  }
  e->stepCount++;
  if (++e->step == 3) finish(e);
  return 1;
}
void fakeLock(HXDInfo* e) { g_fake->locks.push_back(leaf(e->name)); }
void fakeUnlock(HXDInfo* e) { g_fake->unlocks.push_back(leaf(e->name)); }
void fakeUnload(HXDInfo* e) { g_fake->unloads.push_back(leaf(e->name)); }

// Completions in the order they were called back. The vector is global, so SetUp empties it
// between tests.
std::vector<HxdCompletion> g_done;
void recordDone(HxdCompletion r) { g_done.push_back(r); }

class Database : public RenderUp {
 protected:
  void SetUp() override {
    RenderUp::SetUp();
    if (HasFatalFailure()) return;
    g_fake = &fake_;
    g_done.clear();
    HxdLoader loader = {fakeLoad, fakeLock, fakeUnlock, fakeUnload};
    DB_setHxdLoader(&loader);
  }
  void TearDown() override {
    g_fake = nullptr;
    RenderUp::TearDown();
  }
  FakeLoader fake_;
};

TEST_F(Database, InitSetsAllocateNewAndEmptyLists) {
  EXPECT_EQ(1, DB_getAllocateNew());
  DB_setAllocateNew(0);
  EXPECT_EQ(0, DB_getAllocateNew());
  for (int k = 0; k < DB_KIND_COUNT; ++k) EXPECT_EQ(nullptr, *DB_getList(k)) << k;
  DB_walkLists();
}

TEST_F(Database, AFileLoadsOnceAndALaterAsyncRequestNeverCallsBack) {
  EXPECT_EQ(1, DB_loadHxd("models/crate", 1));
  EXPECT_EQ(1, DB_loadHxd("MODELS/Crate", 1));
  EXPECT_EQ(1u, fake_.loads.size());
  int32_t id = -7;
  // The file is already loaded, so the request answers 1 but leaves id at -7 and never reaches
  // recordDone. A caller that waits for the callback here would wait forever.
  EXPECT_EQ(1, DB_loadHxdAsync("models/crate", 1, &id, recordDone, nullptr));
  EXPECT_EQ(-7, id);
  for (int i = 0; i < 5; ++i) DB_hxdAsyncPump();
  EXPECT_TRUE(g_done.empty());
  EXPECT_EQ(1u, fake_.loads.size());
  HX_MODEL* m = DB_findModel("models/CRATE");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0, m->refCount);
  EXPECT_EQ(1, m->master);
}

TEST_F(Database, AFailedLoadLeavesNoEntry) {
  EXPECT_EQ(0, DB_loadHxd("bad", 1));
  EXPECT_EQ(nullptr, DB_findHxd("bad"));
  // A failure is not remembered: the second try calls the loader again.
  EXPECT_EQ(0, DB_loadHxd("bad", 1));
  EXPECT_EQ(2u, fake_.loads.size());
}

// Reference sequences on one master: whether it is still loaded at the end,
// and its count.
enum RefOp { GET, FIND, RELEASE, INSTANCE, RELEASE_INSTANCE, PURGE };
struct RefCase {
  const char* name;
  std::vector<RefOp> ops;
  bool loaded;
  int16_t count;
};

class References : public Database, public ::testing::WithParamInterface<RefCase> {};

// Runs a table row's operations on the one master, then looks whether the model and its file entry
// are still there. Both lookups must agree, as an unloaded model takes its entry along.
TEST_P(References, DecideWhatStaysLoaded) {
  ASSERT_EQ(1, DB_loadHxd("crate", 1));
  HX_MODEL* master = DB_findModel("crate");
  std::vector<HX_MODEL*> instances;
  for (RefOp op : GetParam().ops) {
    switch (op) {
      case GET: ASSERT_EQ(master, DB_getModel("crate")); break;
      case FIND: ASSERT_EQ(master, DB_findModel("crate")); break;
      case RELEASE: DB_releaseModel(master); break;
      case INSTANCE: {
        HX_MODEL* i = DB_instanceModel("crate");
        ASSERT_NE(nullptr, i);
        EXPECT_EQ(0, i->master);
        EXPECT_EQ(master, i->masterModel);
        instances.push_back(i);
        break;
      }
      case RELEASE_INSTANCE:
        DB_releaseModel(instances.back());
        instances.pop_back();
        break;
      case PURGE: DB_purgeModels(); break;
    }
  }
  EXPECT_EQ(GetParam().loaded, DB_findModel("crate") != nullptr);
  EXPECT_EQ(GetParam().loaded, DB_findHxd("crate") != nullptr);
  // After an unload master no longer points to a live model, so its count is read just while it is
  // loaded.
  if (GetParam().loaded) {
    EXPECT_EQ(GetParam().count, master->refCount);
  }
  // Instances a row leaves open, as InstanceHoldsAReference does, are given back before the
  // database shuts down.
  for (HX_MODEL* i : instances) DB_releaseModel(i);
}

// A release lowers a count above 0 and unloads at 0: with GET, RELEASE, RELEASE the count goes 1,
// 0, then the model is gone. Releasing an instance differs: with INSTANCE, RELEASE,
// RELEASE_INSTANCE the count goes 1, 0 and stays 0, and the master stays loaded.
INSTANTIATE_TEST_SUITE_P(
    Tables, References,
    ::testing::Values(RefCase{"NeverFetchedIsPurged", {PURGE}, false, 0},
                      RefCase{"FindAddsNoReference", {FIND, PURGE}, false, 0},
                      RefCase{"FetchedAndReleasedStaysLoaded", {GET, RELEASE}, true, 0},
                      RefCase{"FetchedSurvivesAPurge", {GET, PURGE}, true, 1},
                      RefCase{"ReleaseAtZeroUnloads", {GET, RELEASE, RELEASE}, false, 0},
                      RefCase{"InstanceHoldsAReference", {INSTANCE, PURGE}, true, 1},
                      RefCase{"InstanceReleaseNeverUnloadsItsMaster", {INSTANCE, RELEASE_INSTANCE}, true, 0},
                      RefCase{"InstanceReleaseAtZeroMasterStillLeavesIt",
                              {INSTANCE, RELEASE, RELEASE_INSTANCE},
                              true, 0}),
    [](const testing::TestParamInfo<RefCase>& info) { return std::string(info.param.name); });

TEST_F(Database, AReleasedFileCanBeLoadedAgain) {
  DB_loadHxd("crate", 1);
  // The purge takes the file entry with the model; an entry left behind would make the next load
  // answer without calling the loader.
  DB_purgeModels();
  EXPECT_EQ(1, DB_loadHxd("crate", 1));
  EXPECT_EQ(2u, fake_.loads.size());
  EXPECT_NE(nullptr, DB_findModel("crate"));
}

TEST_F(Database, PumpServesTheNewestLoadAndAPausedOneHoldsBackOnlyOlderOnes) {
  int32_t a = -1, b = -1, c = -1;
  DB_loadHxdAsync("a", 1, &a, recordDone, nullptr);
  DB_loadHxdAsync("b", 1, &b, recordDone, nullptr);
  DB_loadHxdAsync("c", 1, &c, recordDone, nullptr);
  EXPECT_EQ(0, a);
  EXPECT_EQ(1, b);
  EXPECT_EQ(2, c);
  // Drops the three first calls made by the requests, so what follows shows pumped steps alone.
  fake_.loads.clear();
  DB_hxdAsyncPause(b);
  for (int i = 0; i < 5; ++i) DB_hxdAsyncPump();
  // c (newest) steps twice and completes; then b is suspended every frame.
  EXPECT_EQ((std::vector<std::string>{"c", "c"}), fake_.loads);
  // Five pumps less the two that c needed: b is locked again in each of the remaining three.
  EXPECT_EQ(3u, fake_.locks.size());
  // a is older than b and gets no turn while b is paused, so it is still at step 1.
  EXPECT_FALSE(DB_findHxd("a")->step > 1);
  // An unload request on the paused load is dropped by the next pump.
  DB_hxdAsyncUnload(b);
  DB_hxdAsyncPump();
  EXPECT_TRUE(fake_.unloads.empty());
  ASSERT_NE(nullptr, DB_findHxd("b"));
  EXPECT_EQ(0, DB_findHxd("b")->unloadRequest);
  EXPECT_EQ(1, DB_findHxd("b")->pauseRequest);
  // A resume is honoured and clears all three requests.
  DB_hxdAsyncResume(b);
  // This pump unlocks b but does not step it: b still needs both of its steps afterwards.
  DB_hxdAsyncPump();
  EXPECT_EQ(1u, fake_.unlocks.size());
  const HXDInfo* eb = DB_findHxd("b");
  EXPECT_EQ(0, eb->pauseRequest + eb->resumeRequest + eb->unloadRequest);
  fake_.loads.clear();
  // Two pumps for b, two for a, and the fifth to report a.
  for (int i = 0; i < 5; ++i) DB_hxdAsyncPump();
  EXPECT_EQ((std::vector<std::string>{"b", "b", "a", "a"}), fake_.loads);
  std::vector<int32_t> ids;
  for (const auto& r : g_done) ids.push_back(r.loadId);
  EXPECT_EQ((std::vector<int32_t>{2, 1, 0}), ids);
}

TEST_F(Database, UnloadRemovesTheEntryAndARequestForAnUnknownIdDoesNothing) {
  int32_t a = -1;
  DB_loadHxdAsync("a", 1, &a, recordDone, nullptr);
  DB_hxdAsyncUnload(a + 5);
  DB_hxdAsyncPause(a + 5);
  DB_hxdAsyncPump();
  // The request's first call plus one pumped step: the pause and unload for id a + 5 held nothing
  // back.
  EXPECT_EQ(2u, fake_.loads.size());
  DB_hxdAsyncUnload(a);
  DB_hxdAsyncPump();
  EXPECT_EQ((std::vector<std::string>{"a"}), fake_.unloads);
  EXPECT_EQ(nullptr, DB_findHxd("a"));
  for (int i = 0; i < 3; ++i) DB_hxdAsyncPump();
  EXPECT_TRUE(g_done.empty());
  // The same file can be requested again, with the next id.
  int32_t again = -1;
  DB_loadHxdAsync("a", 1, &again, recordDone, nullptr);
  // Ids go on counting; the id of the unloaded request is not handed out again.
  EXPECT_EQ(a + 1, again);
}

TEST_F(Database, EachCompletionCallsBackOnceWithTheFiveWordRecord) {
  int userA = 0, userB = 0;
  int32_t a = -1, b = -1;
  DB_loadHxdAsync("a", 1, &a, recordDone, &userA);
  DB_loadHxdAsync("b", 1, &b, recordDone, &userB);
  // b (newest) completes in two frames, a in the next two; each completion
  // is reported by the pump of the frame after.
  for (int i = 0; i < 4; ++i) DB_hxdAsyncPump();
  ASSERT_EQ(1u, g_done.size());  // b's callback ran while a was still loading
  g_done.clear();
  DB_hxdAsyncPump();
  ASSERT_EQ(1u, g_done.size());
  EXPECT_EQ(a, g_done[0].loadId);
  // The first call, made inside the request, is not counted as a step.
  EXPECT_EQ(2, g_done[0].stepCount);
  EXPECT_EQ(0, g_done[0].unused);
  EXPECT_EQ(1, g_done[0].complete);
  EXPECT_EQ(&userA, g_done[0].userData);
}

TEST_F(Database, TwoCallbacksRunInOneFrame) {
  std::vector<int32_t> ids(3, -1);
  DB_loadHxdAsync("a", 1, &ids[0], recordDone, nullptr);
  DB_loadHxdAsync("b", 1, &ids[1], recordDone, nullptr);
  DB_loadHxdAsync("c", 1, &ids[2], nullptr, nullptr);  // no callback
  // Finish every load without pumping: the loader completes them directly.
  for (const char* n : {"a", "b", "c"}) finish(DB_findHxd(n));
  DB_hxdAsyncPump();
  ASSERT_EQ(2u, g_done.size());
  // Newest first: b before a, while c, which has no callback, is passed over.
  EXPECT_EQ(ids[1], g_done[0].loadId);
  EXPECT_EQ(ids[0], g_done[1].loadId);
  DB_hxdAsyncPump();
  EXPECT_EQ(2u, g_done.size());
  EXPECT_TRUE(fake_.loads.size() == 3u);  // only the first calls
}

// A material whose parent name is the expanded file name, as the loader
// gives it.
HX_MATERIAL* makeMaterial(const char* name, const char* file) {
  auto* m = static_cast<HX_MATERIAL*>(HX_alloc("HX_MATERIAL", sizeof(HX_MATERIAL), MEM_ZERO_FILL));
  m->name = HX_strdup("name", name, 0);
  // Without a file the parent name stays null, and the material is found when no file is asked
  // for.
  m->parentName = file ? HX_strdup("parent", expanded(file).c_str(), 0) : nullptr;
  return m;
}

TEST_F(Database, OneMaterialNameFromTwoFilesGivesTwoMaterials) {
  HX_MATERIAL* a = makeMaterial("stone", "levels\\one");
  HX_MATERIAL* b = makeMaterial("stone", "levels\\two");
  HX_MATERIAL* loose = makeMaterial("glow", nullptr);
  DB_addMaterial(a);
  DB_addMaterial(b);
  DB_addMaterial(loose);
  DB_addMaterial(makeMaterial("STONE", "LEVELS\\ONE"));  // already there: ignored (and left to the pool)
  EXPECT_EQ(a, DB_getMaterial("levels\\one", "Stone"));
  EXPECT_EQ(b, DB_getMaterial("levels\\TWO", "stone"));
  EXPECT_EQ(nullptr, DB_getMaterial("levels\\three", "stone"));
  EXPECT_EQ(loose, DB_getMaterial(nullptr, "GLOW"));
  EXPECT_EQ(loose, DB_getMaterial("", "glow"));
  EXPECT_EQ(nullptr, DB_getMaterial("levels\\one", "glow"));
  // One lookup has found a so far; the failed lookups and the ignored duplicate added nothing to
  // its count.
  EXPECT_EQ(1, a->refCount);
  // Released to zero and released again: gone, the other stays.
  DB_releaseMaterial(a);
  DB_releaseMaterial(a);
  EXPECT_EQ(nullptr, DB_getMaterial("levels\\one", "stone"));
  EXPECT_EQ(b, DB_getMaterial("levels\\two", "stone"));
}

TEST_F(Database, NameTablesGrowPastTheirFirstSizeAndShrinkBack) {
  std::vector<HX_MATERIAL*> all;
  for (int i = 0; i < 400; ++i) {
    const std::string n = "mat" + std::to_string(i);
    all.push_back(makeMaterial(n.c_str(), "file"));
    DB_addMaterial(all.back());
  }
  for (int i = 0; i < 400; ++i) ASSERT_EQ(all[i], DB_getMaterial("file", ("MAT" + std::to_string(i)).c_str())) << i;
  // The lookups above raised the counts, which would hold the materials through the purge.
  for (HX_MATERIAL* m : all) m->refCount = 0;
  DB_purgeMaterials();
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_MATERIAL));
  EXPECT_EQ(nullptr, DB_getMaterial("file", "mat7"));
  DB_addMaterial(makeMaterial("again", "file"));
  EXPECT_NE(nullptr, DB_getMaterial("file", "again"));
}

HX_OBJECT* makeObject(const char* file, const char* name, uintptr_t key) {
  auto* o = static_cast<HX_OBJECT*>(HX_alloc("HX_OBJECT", sizeof(HX_OBJECT), MEM_ZERO_FILL));
  o->flags = HX_OBJECT_MASTER;
  if (name) {
    o->flags |= HX_OBJECT_NAMED;
    o->name = HX_strdup("name", name, 0);
  } else {
    o->key = key;
  }
  // The file name is borrowed, not copied, so the caller's string must stay alive while the object
  // is looked up.
  o->fileName = file;
  return o;
}

TEST_F(Database, NamedAndUnnamedObjectLookupsNeverCross) {
  // Objects share their file entry's expanded name.
  const std::string file = expanded("props"), upper = expanded("PROPS");
  HX_OBJECT* named = makeObject(file.c_str(), "door", 0);
  HX_OBJECT* numbered = makeObject(file.c_str(), nullptr, 3);
  DB_addObject(named);
  DB_addObject(numbered);
  DB_addObject(makeObject(upper.c_str(), "DOOR", 0));  // same object again: ignored
  EXPECT_EQ(named, DB_getNamedObject("props", "Door"));
  EXPECT_EQ(numbered, DB_getObject("Props", 3));
  // A named object's name pointer is never matched as a key, nor a key as a name.
  EXPECT_EQ(nullptr, DB_getObject("props", named->key));
  EXPECT_EQ(nullptr, DB_getNamedObject("props", "3"));
  EXPECT_EQ(nullptr, DB_getObject("other", 3));
  EXPECT_EQ(1, named->refCount);
  EXPECT_EQ(1, numbered->refCount);
  // Objects of no model go with the model purge once their count is 0.
  DB_releaseObject(named);
  DB_purgeModels();
  EXPECT_EQ(nullptr, DB_getNamedObject("props", "door"));
  EXPECT_EQ(numbered, DB_getObject("props", 3));
}

TEST_F(Database, PurgeAllReleasesLightsTexturesAndShadersAtZero) {
  ASSERT_EQ(1, DB_loadHxd("lit_room", 1));
  EXPECT_EQ(2u, DB_getHxdLightCount("LIT_ROOM"));
  EXPECT_EQ(0u, DB_getHxdLightCount("nothing"));
  // Holds the model, and its file entry with it, through the purge, so the light count can still
  // be asked afterwards.
  HX_MODEL* m = DB_getModel("lit_room");
  // lamp1 is fetched and lamp0 never is, so the purge takes lamp0 alone.
  HX_LIGHT* kept = DB_findLight("lit_room", "lamp1");
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(kept, DB_getLight("lit_room", 1));
  auto* tex = static_cast<HX_TEXTURE*>(HX_alloc("HX_TEXTURE", sizeof(HX_TEXTURE), MEM_ZERO_FILL));
  tex->name = HX_strdup("t", "white", 0);
  *DB_getList(DB_KIND_TEXTURE) = tex;
  auto* vs = static_cast<HX_VSHADER*>(HX_alloc("HX_VSHADER", sizeof(HX_VSHADER), MEM_ZERO_FILL));
  *DB_getList(DB_KIND_VSHADER) = vs;
  // On the stack, so nothing may free it. The purge leaves the pixel shader list as it is, unlike
  // the vertex shader list, and the test empties the list itself at the end.
  HX_PSHADER ps = {};
  *DB_getList(DB_KIND_PSHADER) = &ps;
  DB_purgeAll();
  EXPECT_EQ(m, DB_findModel("lit_room"));
  EXPECT_EQ(1u, DB_getHxdLightCount("lit_room"));
  EXPECT_EQ(kept, *DB_getList(DB_KIND_LIGHT));
  EXPECT_EQ(nullptr, kept->next);
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_TEXTURE));
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_VSHADER));
  EXPECT_EQ(&ps, *DB_getList(DB_KIND_PSHADER));
  *DB_getList(DB_KIND_PSHADER) = nullptr;
}

TEST_F(Database, NamesAreCutAt255CharactersBeforeLookup) {
  const std::string base(255, 'n');
  // Both names are 300 characters long and differ from the 256th on, so cut to 255 they name the
  // same file and the second load finds the first.
  const std::string one = base + std::string(45, 'x');
  const std::string two = base + std::string(45, 'y');
  ASSERT_EQ(1, DB_loadHxd(one.c_str(), 1));
  EXPECT_EQ(1, DB_loadHxd(two.c_str(), 1));
  EXPECT_EQ(1u, fake_.loads.size());
  const HXDInfo* e = DB_findHxd(base.c_str());
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(DB_findHxd(two.c_str()), e);
  EXPECT_LE(std::string(e->name).size(), 255u + 2);  // the base folder, when any, stays in front
  EXPECT_NE(nullptr, DB_findModel(two.c_str()));
}

// Fake modifier kinds: two creators, records in the renderer pool.
std::vector<std::string> g_modLog;
void modInit(HX_MODIFIER* m) { g_modLog.push_back(std::string("init ") + m->name); }
void modDown(HX_MODIFIER* m) { g_modLog.push_back(std::string("down ") + m->name); }
void createKind(const char* name, bool withInit) {
  auto* m = static_cast<HX_MODIFIER*>(HX_alloc("modifier", sizeof(HX_MODIFIER), MEM_ZERO_FILL));
  m->name = name;
  // A kind may have no init: OVERLAY_D3D registers without a log line, yet its shutdown still runs
  // when the kinds are freed.
  m->init = withInit ? modInit : nullptr;
  m->shutdown = modDown;
  DB_addModifier(m);
}
void createSkin() { createKind("SKIN_D3D", true); }
void createOverlay() { createKind("OVERLAY_D3D", false); }

TEST_F(Database, ModifierKindsRegisterFindInAnyCaseAndFree) {
  static const HxModifierCreator kCreators[] = {createSkin, createOverlay};
  hx_setModifierCreators(kCreators, 2);
  g_modLog.clear();
  hx_modifiersRegister();
  EXPECT_EQ((std::vector<std::string>{"init SKIN_D3D"}), g_modLog);
  auto* head = static_cast<HX_MODIFIER*>(*DB_getList(DB_KIND_MODIFIER));
  ASSERT_NE(nullptr, head);
  // New kinds go to the front, so the last creator's kind is the head. Freeing follows the list,
  // which shuts OVERLAY_D3D down before SKIN_D3D.
  EXPECT_STREQ("OVERLAY_D3D", head->name);
  HX_MODIFIER* skin = HX_modifierFind("skin_d3d");
  ASSERT_NE(nullptr, skin);
  EXPECT_STREQ("SKIN_D3D", skin->name);
  EXPECT_EQ(nullptr, HX_modifierFind("sunlight_1_d3d"));
  // Never purged.
  DB_purgeAll();
  EXPECT_EQ(skin, HX_modifierFind("SKIN_D3D"));
  g_modLog.clear();
  hx_modifiersFree();
  EXPECT_EQ((std::vector<std::string>{"down OVERLAY_D3D", "down SKIN_D3D"}), g_modLog);
  EXPECT_EQ(nullptr, HX_modifierFind("skin_d3d"));
  hx_setModifierCreators(nullptr, 0);
}

}  // namespace

namespace {

int g_creatorRuns = 0;
void countCreator() { ++g_creatorRuns; }

TEST_F(Database, ShaderPathsMountTheArchiveKeepTheFoldersAndRegisterModifiers) {
  static const char kCode[] = "vs_1_1";
  const MfsWriterFile files[] = {{"vertex shaders/skin.vso", kCode, sizeof kCode}};
  ASSERT_EQ(1, MFSW_writeFile("shaders.mfs", files, 1, MfsWriterOptions()));
  ASSERT_EQ(ENV_OK, ENV_set("GLOBAL", "data\\global"));
  static const HxModifierCreator kCreators[] = {countCreator};
  hx_setModifierCreators(kCreators, 1);
  g_creatorRuns = 0;
  DB_setShaderPaths("shaders.mfs", "$(GLOBAL)/vertex shaders", "$(GLOBAL)/pixel shaders");
  EXPECT_EQ(1, MFS_isMounted());
  // Stored with a forward slash and found with a backslash; the test wrote the file into the
  // archive, not into a folder.
  EXPECT_EQ(1, FILE_exists("vertex shaders\\skin.vso"));
  EXPECT_EQ(std::string::npos, std::string(DB_getVertexShaderFolder()).find("$("));
  EXPECT_NE(std::string::npos, std::string(DB_getVertexShaderFolder()).find("global"));
  // The vertex shader folder comes back expanded, the pixel shader folder as it was given.
  EXPECT_STREQ("$(GLOBAL)/pixel shaders", DB_getPixelShaderFolder());
  EXPECT_EQ(1, g_creatorRuns);
  // A second call unmounts the first archive before mounting its own.
  DB_setShaderPaths("none.mfs", "vs", "ps");
  // The test never wrote none.mfs, so nothing takes the old archive's place. The creators run
  // again all the same.
  EXPECT_EQ(0, MFS_isMounted());
  EXPECT_EQ(2, g_creatorRuns);
  hx_setModifierCreators(nullptr, 0);
}

}  // namespace

namespace {

TEST_F(Database, ATextureReleaseLowersTheCountThenLeavesTheList) {
  auto* a = static_cast<HX_TEXTURE*>(HX_alloc("HX_TEXTURE", sizeof(HX_TEXTURE), MEM_ZERO_FILL));
  auto* b = static_cast<HX_TEXTURE*>(HX_alloc("HX_TEXTURE", sizeof(HX_TEXTURE), MEM_ZERO_FILL));
  a->name = HX_strdup("t", "a", 0);
  b->name = HX_strdup("t", "b", 0);
  // The list runs b, then a, so taking a out has to mend b->next.
  b->next = a;
  *DB_getList(DB_KIND_TEXTURE) = b;
  a->refCount = 1;
  // Count 1 to 0: the texture stays linked. The second release, at 0, takes it out of the list.
  HX_textureRelease(a);
  EXPECT_EQ(0, a->refCount);
  EXPECT_EQ(a, b->next);
  HX_textureRelease(a);
  EXPECT_EQ(b, *DB_getList(DB_KIND_TEXTURE));
  EXPECT_EQ(nullptr, b->next);
  // In no list and with count 0, so the release tries to remove it, does not find it and ends the
  // process with code 1. EXPECT_EXIT runs that in a child process, and the backslashes in the
  // pattern keep the dollar sign and the brackets literal.
  HX_TEXTURE stray = {};
  stray.name = const_cast<char*>("$(HX)/stray");
  EXPECT_EXIT(HX_textureRelease(&stray), ::testing::ExitedWithCode(1),
              "Could not delete the texture \"\\$\\(HX\\)/stray\" as it does not exist in the database!");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
