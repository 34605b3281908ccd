/*
 * Sends commands to a world context and checks the slots, lights, decals and draw calls that
 * result. Scenes are written to disk by a helper and named by path in the commands; loaded asks
 * for a scene's state, and pump drives pending asynchronous work until that state is 1. Several
 * tests compare counts before and after, so that an unload has to undo what the load added. The
 * last ones render whole frames and read the draws from the graphics trace.
 */
#include "render/world/worldcontext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/headless/gfx.h"
#include "render/core/frameclock.h"
#include "render/device/options.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/world_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class WorldContext : public WorldUp {
 protected:
  void SetUp() override {
    WorldUp::SetUp();
    if (HasFatalFailure()) return;
    world();
  }
  // Writes the small scene (floor, three boxes, a light) under the name.
  std::string scene(const std::string& name = "yard") {
    const SmdScene s = SMD_scene(10, 8, 3);
    writeScene(name, s.model, s.tree);
    return path(name);
  }
  // What the pointer means depends on the kind: a path, a record to read or fill in, or a plain
  // number cast to a pointer.
  static void* command(int32_t kind, const void* data) { return HX_contextCommand(kind, const_cast<void*>(data)); }
  static int32_t loaded(const std::string& name) {
    // The -7 is a marker: a query for a path without a slot leaves it in place, so the results are
    // 1 for loaded, 0 for pending and -7 for unknown.
    HX_WORLD_SCENE_QUERY q = {name.c_str(), -7};
    command(HXW_QUERY_SCENE, &q);
    return q.loaded;
  }
  static HX_CONTEXT* ctx() { return HX_contextGetCurrent(); }
  static uint32_t count(PointerSet* set) { return SET_count(set); }
  // Pumps streamed files and asynchronous loads until the scene is loaded.
  static void pump(const std::string& name) {
    // Gives up quietly after 2000 rounds of about a millisecond, so callers check the state
    // themselves. Both queues are served because the model and the scene file arrive by different
    // routes.
    for (int i = 0; i < 2000 && loaded(name) != 1; ++i) {
      HX_streamPoll();
      DB_hxdAsyncPump();
      PF_sleepMs(1);
    }
  }
};

TEST_F(WorldContext, CommandsOutsideTheTableChangeNothing) {
  const std::string yard = scene();
  command(HXW_LOAD_SCENE, yard.c_str());
  std::vector<uint8_t> before(sizeof(HX_WORLD_DATA));
  std::memcpy(before.data(), data(), before.size());
  for (int32_t kind : {0, 18, 19, 20, 21, 28, -1, 1000}) {
    EXPECT_EQ(nullptr, command(kind, yard.c_str()));
    EXPECT_EQ(0, std::memcmp(before.data(), data(), before.size())) << kind;
  }
  // Commands naming no slot are ignored too.
  for (int32_t kind : {HXW_UNLOAD_SCENE, HXW_SHOW_SCENE, HXW_HIDE_SCENE, HXW_PAUSE_SCENE, HXW_RESUME_SCENE,
                       HXW_CANCEL_SCENE})
    command(kind, "nowhere");
  command(HXW_HXD_LOADED, reinterpret_cast<void*>(intptr_t{99}));
  command(HXW_SCENE_STREAMED, "nowhere.smd");
  EXPECT_EQ(0, std::memcmp(before.data(), data(), before.size()));
}

TEST_F(WorldContext, TheBudgetIsTheValueItself) {
  // 0x19000 is 102400 and travels in the pointer itself, not in memory it points to.
  command(HXW_SET_DECAL_BUDGET, reinterpret_cast<void*>(uintptr_t{0x19000}));
  EXPECT_EQ(102400u, data()->lists.budget);
}

TEST_F(WorldContext, ALoadedSceneHandsItsObjectsToItsOctree) {
  const std::string yard = scene();
  const uint32_t before = count(&ctx()->processors);
  command(HXW_LOAD_SCENE, yard.c_str());
  EXPECT_EQ(1, loaded(yard));
  EXPECT_EQ(-7, loaded(path("other")));  // no slot: the record is left alone
  const HX_WORLD_SCENE& s = data()->scenes[0];
  EXPECT_EQ(1u, data()->sceneCount);
  ASSERT_NE(nullptr, s.processor);
  EXPECT_EQ(1, s.processor->loaded);
  EXPECT_EQ(before + 1, count(&ctx()->processors));
  EXPECT_EQ(0u, count(&ctx()->objects));  // all four taken by the tree
  ASSERT_EQ(1u, s.lightCount);
  EXPECT_TRUE(SET_contains(&ctx()->lights, s.lights[0]));
  EXPECT_GT(data()->lists.highest + data()->lists.surfaces[0].inUse, 0u);
  command(HXW_UNLOAD_SCENE, yard.c_str());
  EXPECT_EQ(0u, data()->sceneCount);
  EXPECT_EQ(before, count(&ctx()->processors));
  EXPECT_EQ(0u, count(&ctx()->lights));
  EXPECT_EQ(0, data()->lists.surfaces[0].inUse);
}

TEST_F(WorldContext, UnloadingRemovesTheObjectsTheTreeDidNotTake) {
  SmdScene s = SMD_scene(10, 8, 3);
  // The root and its one child take two of the four objects. The other two stay in the context's
  // own set, and unloading must remove those as well.
  s.tree.root.children.resize(1);  // the tree names the floor and one box
  writeScene("part", s.model, s.tree);
  command(HXW_LOAD_SCENE, path("part").c_str());
  EXPECT_EQ(2u, count(&ctx()->objects));
  command(HXW_UNLOAD_SCENE, path("part").c_str());
  EXPECT_EQ(0u, count(&ctx()->objects));
}

TEST_F(WorldContext, HideRemembersTheLightsAndShowRestoresThem) {
  SmdScene s = SMD_scene(10, 8, 1);
  // The second light is a copy of the first with its own name and index, switched off in the file,
  // so that restoring can be told apart from simply switching on.
  s.model.lights.push_back(s.model.lights[0]);
  s.model.lights[1].name = "dark";
  s.model.lights[1].index = 1;
  s.model.lights[1].on = 0;
  writeScene("yard", s.model, s.tree);
  const std::string yard = path("yard");
  command(HXW_LOAD_SCENE, yard.c_str());
  HX_WORLD_SCENE& slot = data()->scenes[0];
  ASSERT_EQ(2u, slot.lightCount);
  HX_LIGHT* lamp = slot.lights[0];
  HX_LIGHT* dark = slot.lights[1];
  ASSERT_EQ(1, lamp->on);
  ASSERT_EQ(0, dark->on);
  command(HXW_SHOW_SCENE, yard.c_str());  // shown already: nothing
  EXPECT_EQ(1, slot.processor->enabled);
  // Hiding twice is the delicate case: at the second call the lamp is already off, and storing
  // that state again would lose the 1 that showing later restores.
  for (int twice = 0; twice < 2; ++twice) {
    command(HXW_HIDE_SCENE, yard.c_str());
    EXPECT_EQ(0, slot.processor->enabled);
    EXPECT_EQ(0, lamp->on);
    EXPECT_EQ(1, lamp->rememberedOn);
    EXPECT_EQ(0, dark->rememberedOn);
    EXPECT_EQ(0, data()->lists.surfaces[0].inUse);
  }
  for (int twice = 0; twice < 2; ++twice) {
    command(HXW_SHOW_SCENE, yard.c_str());
    EXPECT_EQ(1, slot.processor->enabled);
    EXPECT_EQ(1, lamp->on);
    EXPECT_EQ(0, dark->on);
    EXPECT_EQ(1, data()->lists.surfaces[0].inUse);
  }
}

TEST_F(WorldContext, LoadsAreRefusedForATakenNameOrWithoutAFreeSlot) {
  // Nine scenes are written for eight slots: s0 takes one, the pending s1 the second, s2 to s7 the
  // other six, and s8 is turned away by both kinds of load.
  for (int i = 0; i < 9; ++i) scene("s" + std::to_string(i));
  command(HXW_LOAD_SCENE, path("s0").c_str());
  command(HXW_LOAD_SCENE, path("s0").c_str());
  EXPECT_EQ(1u, data()->sceneCount);
  command(HXW_LOAD_SCENE_ASYNC, path("s0").c_str());
  EXPECT_EQ(1u, data()->sceneCount);
  // A pending asynchronous load holds its slot.
  command(HXW_LOAD_SCENE_ASYNC, path("s1").c_str());
  EXPECT_EQ(2u, data()->sceneCount);
  EXPECT_EQ(1, data()->scenes[1].used);
  for (int i = 2; i < 8; ++i) command(HXW_LOAD_SCENE, path("s" + std::to_string(i)).c_str());
  EXPECT_EQ(8u, data()->sceneCount);
  EXPECT_STRNE(path("s1").c_str(), data()->scenes[2].name);
  command(HXW_LOAD_SCENE, path("s8").c_str());
  command(HXW_LOAD_SCENE_ASYNC, path("s8").c_str());
  EXPECT_EQ(8u, data()->sceneCount);
  EXPECT_EQ(-7, loaded(path("s8")));
  pump(path("s1"));
  EXPECT_EQ(1, loaded(path("s1")));
}

TEST_F(WorldContext, AnAsynchronousLoadEndsLoaded) {
  const std::string yard = scene();
  command(HXW_LOAD_SCENE_ASYNC, yard.c_str());
  // Between the command and the first pump the slot exists but is pending, which reads as 0 and
  // not as -7.
  EXPECT_EQ(0, loaded(yard));
  EXPECT_GE(data()->scenes[0].loadId, 0);
  pump(yard);
  ASSERT_EQ(1, loaded(yard));
  const HX_WORLD_SCENE& s = data()->scenes[0];
  ASSERT_NE(nullptr, s.processor);
  EXPECT_EQ(1, s.processor->loaded);
  EXPECT_EQ(0u, count(&ctx()->objects));
  EXPECT_EQ(1u, count(&ctx()->lights));
  EXPECT_EQ(0, hx_streamExists(data()->scenes[0].name));
}

TEST_F(WorldContext, AnAsynchronousLoadOfALoadedModelGoesOnAtOnce) {
  const std::string yard = scene();
  ASSERT_EQ(1, DB_loadHxd(yard.c_str(), 1));
  command(HXW_LOAD_SCENE_ASYNC, yard.c_str());
  // With the model already in memory the slot gets it within the command itself; the scene file
  // still has to stream, hence the pump.
  EXPECT_NE(nullptr, data()->scenes[0].model);
  pump(yard);
  EXPECT_EQ(1, loaded(yard));
}

TEST_F(WorldContext, CancellingAFinishedLoadUnloadsIt) {
  const std::string yard = scene();
  const uint32_t processors = count(&ctx()->processors);
  command(HXW_LOAD_SCENE, yard.c_str());
  command(HXW_CANCEL_SCENE, yard.c_str());
  EXPECT_EQ(0u, data()->sceneCount);
  EXPECT_EQ(processors, count(&ctx()->processors));
  EXPECT_EQ(0u, count(&ctx()->lights));
  // Cancelling a pending one frees its slot.
  command(HXW_LOAD_SCENE_ASYNC, yard.c_str());
  command(HXW_CANCEL_SCENE, yard.c_str());
  EXPECT_EQ(0u, data()->sceneCount);
  EXPECT_EQ(0, data()->scenes[0].used);
}

TEST_F(WorldContext, ACompletionAfterItsContextWasDestroyedIsIgnored) {
  const std::string yard = scene();
  const std::string other = scene("other");
  // The two loads are caught at different stages: yard still waits for its model, while other has
  // its model and waits for the scene file.
  command(HXW_LOAD_SCENE_ASYNC, yard.c_str());
  ASSERT_EQ(1, DB_loadHxd(other.c_str(), 1));
  command(HXW_LOAD_SCENE_ASYNC, other.c_str());  // its scene file is streaming
  HX_contextDestroy();
  // A fixed number of rounds replaces pump, as there is no context left to ask. Both completions
  // arrive with nowhere to go, and getting through the loop is the main test.
  for (int i = 0; i < 200; ++i) {
    HX_streamPoll();
    DB_hxdAsyncPump();
    PF_sleepMs(1);
  }
  EXPECT_EQ(nullptr, HX_contextGetCurrent());
}

TEST_F(WorldContext, LightSetsShadowLightAndDecalsGoThroughCommands) {
  HX_LIGHTSET_DESC set{};
  set.casters.objectCount = 1;
  // A made-up address serves as the caster's identity, which works as long as the set is stored
  // and compared without reading the object.
  set.casters.objects[0] = reinterpret_cast<HX_OBJECT*>(uintptr_t{16});
  set.size = 2;
  command(HXW_SET_LIGHTSET, &set);
  EXPECT_EQ(1u, data()->lights.count);
  command(HXW_REMOVE_LIGHTSET, &set);
  EXPECT_EQ(0u, data()->lights.count);
  command(HXW_SET_LIGHTSET, &set);
  command(HXW_CLEAR_LIGHTSETS, nullptr);
  EXPECT_EQ(0u, data()->lights.count);
  HX_LIGHT* sun = HX_lightCreate();
  command(HXW_SET_SHADOW_LIGHT, sun);
  EXPECT_EQ(sun, data()->lights.shadowLight);
  HX_lightFree(sun);  // a freed shadow light is forgotten
  EXPECT_EQ(nullptr, data()->lights.shadowLight);
  HX_DECAL_DESC decal{};
  // The owner is just a tag: the same value selects the request for locking, unlocking and
  // removal.
  decal.owner = reinterpret_cast<void*>(5);
  command(HXW_ADD_DECAL, &decal);
  ASSERT_EQ(1u, data()->lists.requestCount);
  command(HXW_LOCK_OWNER, decal.owner);
  EXPECT_EQ(1, data()->lists.requests[0].lock);
  command(HXW_UNLOCK_OWNER, decal.owner);
  EXPECT_EQ(0, data()->lists.requests[0].lock);
  command(HXW_REMOVE_OWNER, decal.owner);
  EXPECT_EQ(0u, data()->lists.requestCount);
  command(HXW_ADD_DECAL, &decal);
  command(HXW_CLEAR_DECALS, nullptr);
  EXPECT_EQ(0u, data()->lists.requestCount);
}

TEST_F(WorldContext, AFrameCullsBuildsDecalsAndDraws) {
  const std::string yard = scene();
  command(HXW_LOAD_SCENE, yard.c_str());
  command(HXW_SET_DECAL_BUDGET, reinterpret_cast<void*>(uintptr_t{0x19000}));
  HX_CAMERA* c = camera();
  c->world.m[3][1] = 5;
  c->world.m[3][2] = -30;  // behind the yard, looking at it
  HX_contextAddCamera(c);
  HX_DECAL_DESC d{};
  // A quarter turn about X: the rows are the axes, so local Y becomes world +Z and local Z points
  // straight down. The decal sits at (1, 5, 0), and its ray of 20 is longer than that height.
  MTX_identity(&d.matrix);
  d.matrix.m[1][1] = 0;
  d.matrix.m[1][2] = 1;
  d.matrix.m[2][1] = -1;
  d.matrix.m[2][2] = 0;
  d.matrix.m[3][1] = 5;
  d.matrix.m[3][0] = 1;
  d.width = d.height = 1;
  d.nearFade = d.farFade = 0.25f;
  d.rayLength = 20;
  command(HXW_ADD_DECAL, &d);
  HX_setDecalsEnabled(1);
  PF_gfxTraceEnable(1);
  const uint32_t mark = PF_gfxTraceMark();
  HX_contextRenderAll();
  EXPECT_EQ(1u, data()->lists.decalCount);
  // The four scene objects, and the decal's batch.
  EXPECT_EQ(4u, PF_gfxTraceCountOf(PF_GFXCALL_DrawIndexedPrimitive, {}, mark));
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_DrawPrimitive, {}, mark));
  PF_gfxTraceEnable(0);
  EXPECT_EQ(HX_CONTEXT_ELEMENTS, static_cast<int>(hx_contextElementsFree()));
}

// A cube object whose batch has 8 + extra vertices (told apart by the draw's
// vertex count) in the material.
HxdObject taggedCube(const std::string& material, float x, uint32_t extra) {
  HxdObject o = SMD_cubeObject(material, x, -1, 10, x + 1, 1, 12);
  HxdBatch& b = o.levels[0][0];
  b.vertexCount += extra;
  // The buffer has to grow with the count at 32 bytes a vertex, so 9 vertices need 288 bytes; the
  // added ones are zero.
  b.buffers[0].resize(size_t{b.vertexCount} * 32, 0);
  b.box = SMD_box(x, -1, 10, x + 1, 1, 12);
  return o;
}

// The draws since the mark: "item N" for N vertices, "imm K" for a batch of kind K.
std::vector<std::string> worldDrawOrder(uint32_t mark) {
  std::vector<std::string> out;
  for (uint32_t i = mark; i < PF_gfxTraceMark(); ++i) {
    const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
    // Argument 4 of an indexed draw is its vertex count and argument 1 of a plain draw its
    // primitive type; other calls are skipped.
    if (e->call == PF_GFXCALL_DrawIndexedPrimitive) out.push_back("item " + std::to_string(e->args[4]));
    if (e->call == PF_GFXCALL_DrawPrimitive) out.push_back("imm " + std::to_string(e->args[1]));
  }
  return out;
}

void immBatch(int32_t kind, uint32_t vertices, int32_t key) {
  // The assertion leaves just this helper, not the calling test. The vertex count is fixed at the
  // start, so the loop supplies exactly that many before the end call.
  ASSERT_NE(nullptr, HX_immBegin(kind, 0, vertices, 0, nullptr, key, 0, 0, __FILE__, __LINE__));
  for (uint32_t i = 0; i < vertices; ++i) {
    HX_immColour(1, 1, 1, 1);
    HX_immVertex(0, 0, 20);
  }
  HX_immEnd();
}

TEST_F(WorldContext, MaterialsDrawByKeyWithTheBatchesBetween) {
  HxdDesc d = cubes({});
  d.materials = {HXD_simpleMaterial("five", 0), HXD_simpleMaterial("low", 0), HXD_simpleMaterial("nine", 0)};
  d.materials[0].sortKey = 5;
  d.materials[1].sortKey = -3;
  d.materials[2].sortKey = 9;
  // The vertex counts become 9, 10, 11 and 12, which identifies each cube in the trace. The two of
  // key 5 are 9 and 12, first and last in the file.
  d.objects = {taggedCube("five", -4, 1), taggedCube("low", -2, 2), taggedCube("nine", 0, 3), taggedCube("five", 2, 4)};
  SmdDesc t;
  t.root = worldNode(-1, {-10, -10, 5, 10, 10, 20});
  for (int32_t k = 0; k < 4; ++k) SMD_addChild(t.root, static_cast<uint32_t>(k), worldNode(k, {-5, -2, 9, 5, 2, 13}));
  writeScene("order", d, t);
  command(HXW_LOAD_SCENE, path("order").c_str());
  // Two cameras take slots 0 and 1: the view's slot 2 has bits 4 and 5 in
  // the masks (not 2 and 3).
  camera();
  camera();
  // The loop value says whether the camera asks for a slot. The slotless camera comes second, when
  // the masks still hold the first one's bits, and must draw the same list.
  for (int32_t slot : {1, 0}) {
    HX_CAMERA* c = camera(slot);
    if (slot) {
      ASSERT_EQ(4, c->slotBit);
    }
    HX_contextAddCamera(c);
    HX_immSwapBuffers();
    immBatch(HX_IMM_POINTS, 1, 7);
    immBatch(HX_IMM_LINES, 2, 100);
    PF_gfxTraceEnable(1);
    HX_contextRenderAll();
    const std::vector<std::string> order = worldDrawOrder(0);
    PF_gfxTraceEnable(0);
    // Key -3, then the two items of key 5 in the reverse of their gathering
    // (the tree hands them over in file order, the last one in front), the
    // batch of key 7, key 9, and the batch past the last key. A camera
    // without a slot draws every item too.
    EXPECT_EQ((std::vector<std::string>{"item 10", "item 9", "item 12", "imm 1", "item 11", "imm 2"}), order)
        << "slot " << slot;
    if (slot) {
      const HX_MODEL* m = DB_findModel(path("order").c_str());
      for (uint32_t i = 0; i < m->objectCount; ++i) {
        EXPECT_EQ(1u << 4, m->objects[i]->batches[0]->cameraMask) << i;
        EXPECT_EQ(3u << 4, m->objects[i]->cameraMask) << i;
      }
    }
    // Otherwise the next round would render with two cameras and the expected list would no longer
    // match.
    HX_contextRemoveCamera(c);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
