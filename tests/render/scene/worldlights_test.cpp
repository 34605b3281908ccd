/*
 * Tests the block of shadow-casting light sets: adding, updating and removing sets, sharing out
 * the shadow maps, spreading the drawing over frames, and the full render pass. The first fixture
 * works on the block alone with made-up caster pointers. The second builds a view, a receiving
 * item and a spy modifier, then calls hx_worldRender and reads the messages the spy collected.
 * Sets are addressed by index and a map's owner is such an index, so a removal has to keep the two
 * in step.
 */
#include "render/scene/worldlights.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/device/options.h"
#include "render/frame_fixture.h"
#include "render/hxd_fixture.h"
#include "render/modifiers/modifier.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"

namespace EMBER_TEST_FILE {

namespace {

class WorldLights : public HxdUp {
 protected:
  void SetUp() override {
    HxdUp::SetUp();
    if (HasFatalFailure()) return;
    // The parentheses value-initialise the block before hx_worldCreateData fills it.
    lights_.reset(new HX_WORLD_LIGHTS());
    hx_worldCreateData(&context_, lights_.get());
  }
  void TearDown() override {
    hx_worldFreeData(lights_.get());
    lights_.reset();
    HxdUp::TearDown();
  }
  // A description whose caster lists are the given fake object pointers.
  static HX_LIGHTSET_DESC desc(std::initializer_list<uintptr_t> objects, float size = 1) {
    // The pointers are small numbers cast to addresses. They can be compared and copied but never
    // followed, so these descriptions suit only calls that do not draw the casters.
    HX_LIGHTSET_DESC d{};
    for (uintptr_t o : objects) d.casters.objects[d.casters.objectCount++] = reinterpret_cast<HX_OBJECT*>(o);
    d.size = size;
    return d;
  }
  HX_WORLD_LIGHTS& L() { return *lights_; }
  int context_ = 0;
  std::unique_ptr<HX_WORLD_LIGHTS> lights_;
};

TEST_F(WorldLights, ABlockStartsWithItsLightsAndMaps) {
  EXPECT_EQ(1u, L().period);
  EXPECT_EQ(0u, L().count);
  EXPECT_EQ(&context_, L().context);
  // Every slot has its light from the start, though count is 0; adding a set fills a slot and
  // creates no light.
  for (const HX_LIGHTSET& s : L().sets) {
    ASSERT_NE(nullptr, s.light);
    EXPECT_EQ(1, s.light->projector);
    EXPECT_EQ(1, s.light->borderAddress);
    EXPECT_EQ(HX_LIGHT_DIRECTIONAL, s.light->type);
    EXPECT_EQ(0, s.light->receiver);
  }
  for (const HX_SHADOWMAP& m : L().maps) {
    // An owner of -1 marks a map that no set holds.
    EXPECT_EQ(-1, m.owner);
    ASSERT_NE(nullptr, m.surface);
    EXPECT_EQ(HX_SHADOWMAP_SIZE, m.surface->width);
    ASSERT_NE(nullptr, m.texture);
    EXPECT_STREQ("Shadow map", m.texture->name);
  }
}

TEST_F(WorldLights, SetsAreKnownByTheirCasterLists) {
  HX_LIGHTSET_DESC a = desc({1, 2}, 3);
  ASSERT_EQ(1, hx_worldAddLightSet(&L(), &a));
  // State that belongs to the running set and not to the description; the update below must change
  // the size from 3 to 5 and leave these two alone.
  L().sets[0].visible = 1;
  L().sets[0].phase = 1;
  a.size = 5;
  ASSERT_EQ(1, hx_worldAddLightSet(&L(), &a));  // an update
  EXPECT_EQ(1u, L().count);
  EXPECT_EQ(5.0f, L().sets[0].size);
  EXPECT_EQ(1, L().sets[0].visible);
  EXPECT_EQ(1u, L().sets[0].phase);
  // The first caster is the same as before, so the whole list has to be compared to tell this set
  // from the first.
  HX_LIGHTSET_DESC b = desc({1, 3});  // new lists: a new set
  ASSERT_EQ(1, hx_worldAddLightSet(&L(), &b));
  EXPECT_EQ(2u, L().count);
  EXPECT_EQ(0, L().sets[1].visible);
  hx_worldClearLights(&L());
  EXPECT_EQ(0u, L().count);
}

TEST_F(WorldLights, OverflowsAreRefusedWithoutWriting) {
  HX_LIGHTSET_DESC tooMany = desc({});
  // The count alone is over the limit; the refusal has to come before anything is stored, which is
  // why count is still 0 afterwards.
  tooMany.casters.instanceCount = 17;
  EXPECT_EQ(0, hx_worldAddLightSet(&L(), &tooMany));
  EXPECT_EQ(0u, L().count);
  for (uintptr_t i = 0; i < HX_LIGHTSETS; ++i) {
    HX_LIGHTSET_DESC d = desc({i + 1});
    ASSERT_EQ(1, hx_worldAddLightSet(&L(), &d));
  }
  HX_LIGHTSET_DESC extra = desc({9999});
  EXPECT_EQ(0, hx_worldAddLightSet(&L(), &extra));
  EXPECT_EQ(static_cast<uint32_t>(HX_LIGHTSETS), L().count);
  // The list is full, but caster 1 already has set 0, so the lookup for an existing set has to
  // come before the check for space.
  HX_LIGHTSET_DESC again = desc({1}, 7);  // an update still goes through
  EXPECT_EQ(1, hx_worldAddLightSet(&L(), &again));
  EXPECT_EQ(7.0f, L().sets[0].size);
}

TEST_F(WorldLights, RemovingTheMiddleSetRenumbersTheMaps) {
  HX_LIGHTSET_DESC d[3] = {desc({1}), desc({2}), desc({3})};
  for (auto& x : d) ASSERT_EQ(1, hx_worldAddLightSet(&L(), &x));
  // Remembered to follow the light of the removed set: it must end up in the vacated last slot, or
  // the slots would share one light and lose another.
  HX_LIGHT* middle = L().sets[1].light;
  for (uint32_t k = 0; k < 3; ++k) {
    L().sets[k].visible = 1;
    EXPECT_EQ(static_cast<int32_t>(k), hx_worldChooseMap(&L(), k));
  }
  // Set 2 moves down to index 1. Its map 2 therefore changes owner from 2 to 1, map 1 becomes free
  // with -1, and map 0 is untouched.
  hx_worldRemoveLightSet(&L(), &d[1]);
  EXPECT_EQ(2u, L().count);
  EXPECT_EQ(0, L().maps[0].owner);
  EXPECT_EQ(-1, L().maps[1].owner);
  EXPECT_EQ(1, L().maps[2].owner);
  EXPECT_EQ(reinterpret_cast<HX_OBJECT*>(3), L().sets[1].casters.objects[0]);
  EXPECT_EQ(middle, L().sets[2].light);  // no light lost or doubled
  EXPECT_EQ(0, L().sets[2].visible);
  // The owners are already right after the removal, so checking them again must change nothing.
  hx_worldRevalidateMaps(&L());
  EXPECT_EQ(0, L().maps[0].owner);
  EXPECT_EQ(1, L().maps[2].owner);
  // The moved set gets map 2 again, although map 1 is free and comes earlier: a set keeps the map
  // it owns.
  EXPECT_EQ(1, hx_worldChooseMap(&L(), 1) == 2);
}

TEST_F(WorldLights, FiveVisibleSetsShareTwoFrames) {
  for (uintptr_t i = 0; i < 5; ++i) {
    HX_LIGHTSET_DESC d = desc({i + 1});
    ASSERT_EQ(1, hx_worldAddLightSet(&L(), &d));
    // The call also records the visibility, since nothing else here sets it before the schedule
    // counts the visible sets.
    EXPECT_EQ(1, hx_worldSetRenders(&L(), static_cast<uint32_t>(i), 1));  // newly visible: at once
  }
  // Four sets are drawn in a frame, so five need a period of 2: the first four get phase 0 and the
  // fifth phase 1. Frame 2 then draws four sets and frame 3 draws one.
  hx_worldSchedule(&L());
  EXPECT_EQ(2u, L().period);
  const uint32_t phases[5] = {0, 0, 0, 0, 1};
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(phases[k], L().sets[k].phase) << k;
  for (uint32_t frame : {2u, 3u}) {
    L().frame = frame;
    int rendered = 0;
    for (uint32_t k = 0; k < 5; ++k) rendered += hx_worldSetRenders(&L(), k, 1);
    EXPECT_EQ(frame % 2 == 0 ? 4 : 1, rendered) << frame;
  }
  EXPECT_EQ(0, hx_worldSetRenders(&L(), 0, 0));
}

TEST_F(WorldLights, TheSeventeenthSetDrawsIntoMapZeroWithoutTakingIt) {
  for (uintptr_t i = 0; i < 17; ++i) {
    HX_LIGHTSET_DESC d = desc({i + 1});
    ASSERT_EQ(1, hx_worldAddLightSet(&L(), &d));
    L().sets[i].visible = 1;
  }
  for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(static_cast<int32_t>(k), hx_worldChooseMap(&L(), k));
  // All sixteen maps are owned by now. Index 16 falls back to map 0, whose owner stays set 0, so
  // the borrowing leaves no trace in the ownership.
  EXPECT_EQ(0, hx_worldChooseMap(&L(), 16));
  EXPECT_EQ(0, L().maps[0].owner);
}

TEST(LightDirMatrix, Orientations) {
  HX_LIGHT point{};
  point.type = HX_LIGHT_POINT;
  MTX_translation(3, 4, 10, &point.link.world);
  const VEC3 below = {3, 4, 0};
  MTX m;
  // The direction is parallel to z here, so its cross product with z is zero and gives no x axis;
  // both vertical cases need an answer of their own.
  hx_lightDirMatrix(&m, &point, &below);  // straight above: the identity
  MTX identity;
  MTX_identity(&identity);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(identity.m[r][c], m.m[r][c]);

  const VEC3 above = {3, 4, 20};  // straight below: the third row turned round
  // The direction is now +z, and the third row is its negative, (0, 0, -1).
  hx_lightDirMatrix(&m, &point, &above);
  EXPECT_EQ(-1.0f, m.m[2][2]);

  HX_LIGHT sun{};
  sun.type = HX_LIGHT_DIRECTIONAL;
  MTX_identity(&sun.link.world);
  sun.link.world.m[2][0] = 0;
  sun.link.world.m[2][1] = 1;  // shining along +y
  sun.link.world.m[2][2] = 0;
  // A directional light takes its direction from the third row of its world matrix, so no target
  // point is needed.
  hx_lightDirMatrix(&m, &sun, nullptr);
  // x = d x z = (1, 0, 0); row 1 = d x x = (0, 0, -1); row 2 = -d.
  const float want[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(want[r][c], m.m[r][c]) << r << c;
}

}  // namespace

namespace {

// A spy modifier kind under a shadow-aware name: the messages it gets.
struct Heard {
  int32_t code;
  uintptr_t value;
  PBATCH* item;
};
// Global because the message callback has no user pointer; SetUp empties it so that one test does
// not see the messages of another.
std::vector<Heard> g_heard;
void spyMessage(HX_MODIFIER*, PBATCH* item, int32_t code, uintptr_t value) { g_heard.push_back({code, value, item}); }

// The items a fake scene processor (pass kind 0) puts under the camera.
HX_OBJECT* g_sceneObject = nullptr;
PBATCH* g_sceneItem = nullptr;
uint32_t g_passFlagsSeen = 0;
// Stands in for a scene processor: it notes the pass flags in force during the call, then puts one
// object with one item at the head of the camera's children. Both globals have to be set before a
// render that runs it.
void sceneCamera(HX_PROCESSOR* p, HX_CONTEXT*, HX_CONTEXT_ELEMENT* cameraElement) {
  g_passFlagsSeen = p->passFlags;
  HX_CONTEXT_ELEMENT* o = hx_contextElementTake(g_sceneObject);
  o->child = hx_contextElementTake(g_sceneItem);
  o->sibling = cameraElement->child;
  cameraElement->child = o;
}

class WorldRender : public FrameUp {
 protected:
  void SetUp() override {
    FrameUp::SetUp();
    if (HasFatalFailure()) return;
    HX_lightsInit();
    WIM_writeBaseTextures(dir_);
    // The database keeps the address of this fixture member, so TearDown has to empty the modifier
    // list before the fixture is destroyed.
    spy_ = HX_MODIFIER{};
    spy_.name = "PROJRCVR_2_D3D";
    spy_.message = spyMessage;
    DB_addModifier(&spy_);
    g_heard.clear();
    lights_.reset(new HX_WORLD_LIGHTS());
    context_ = HX_CONTEXT{};
    SET_init(&context_.processors);
    hx_worldCreateData(&context_, lights_.get());
    // The view: a camera with a slot at (0, 0, -20) looking at the origin.
    view_ = camera();
    MTX_translation(0, 0, -20, &view_->world);
    // The position was written straight into the world matrix, so what depends on it is computed
    // by hand: projection and view first, then the frustum and its corners.
    HX_cameraUpdateProjection(view_);
    HX_cameraUpdateView(view_);
    HX_cameraUpdateFrustum(view_);
    HX_cameraUpdateFrustumCorners(view_);
    viewElement_ = hx_contextElementTake(view_);
    context_.frameList = viewElement_;
    // A receiving item with the spy on its one pass, seen by the view.
    material_.passCount = 1;
    material_.passes[0].modifier = &spy_;
    item_.material = &material_;
    // Set by hand, because no real culling runs in these tests to record that the view sees the
    // item and its object.
    item_.cameraMask = 3u << view_->slotBit;
    object_.cameraMask = 3u << view_->slotBit;
    object_.flags = HX_OBJECT_DYNAMIC;
    items_[0] = &item_;
    object_.batches = items_;
    object_.batchCount = 1;
    HX_setShadowsEnabled(1);
  }
  // Undoes SetUp in reverse where it matters: the block and the sun still hold lights, so both go
  // before HX_lightsShutdown.
  void TearDown() override {
    hx_contextElementReturn(viewElement_);
    hx_worldFreeData(lights_.get());
    SET_destroy(&context_.processors);
    *DB_getList(DB_KIND_MODIFIER) = nullptr;
    if (sun_) HX_lightFree(sun_);
    HX_lightsShutdown();
    FrameUp::TearDown();
  }
  // The caster is the same on each call, so a second call in one test would update the set instead
  // of adding another.
  void addSet(float x) {
    HX_LIGHTSET_DESC d{};
    d.casters.objectCount = 1;
    d.casters.objects[0] = &caster_;
    d.size = 2;
    d.position[0] = x;
    d.shade = 0.5f;
    d.distance = 10;
    d.nearRange = 1;
    d.farRange = 30;
    ASSERT_EQ(1, hx_worldAddLightSet(lights_.get(), &d));
  }
  void setSun() {
    sun_ = HX_lightCreate();
    sun_->type = HX_LIGHT_DIRECTIONAL;
    sun_->link.world.m[2][0] = 0;
    sun_->link.world.m[2][1] = 0;
    sun_->link.world.m[2][2] = -1;  // shining straight down
    hx_worldSetLightTarget(lights_.get(), sun_);
  }
  HX_MODIFIER spy_{};
  HX_CONTEXT context_{};
  std::unique_ptr<HX_WORLD_LIGHTS> lights_;
  HX_CAMERA* view_ = nullptr;
  HX_CONTEXT_ELEMENT* viewElement_ = nullptr;
  HX_MATERIAL material_{};
  PBATCH item_{};
  PBATCH* items_[1] = {};
  HX_OBJECT object_{};
  HX_OBJECT caster_{};  // no batches: nothing to draw
  HX_LIGHT* sun_ = nullptr;
};

TEST_F(WorldRender, NothingWithoutShadowsOrShadowLight) {
  addSet(0);
  // Cleared after the setup, so that a mark of 0 below means neither render call reached the
  // graphics device.
  PF_gfxTraceClear();
  hx_worldRender(lights_.get());  // no shadow light
  setSun();
  HX_setShadowsEnabled(0);
  hx_worldRender(lights_.get());
  EXPECT_EQ(0u, PF_gfxTraceMark());
  EXPECT_TRUE(g_heard.empty());
  // The frame counter stands still too, so skipped renders do not advance the schedule of the
  // sets.
  EXPECT_EQ(0u, lights_->frame);
}

TEST_F(WorldRender, ReceiversOfTheSceneAndOfLightObjectsAreTold) {
  addSet(0);
  setSun();
  g_sceneObject = &object_;
  g_sceneItem = &item_;
  HX_PROCESSOR scene{};
  scene.loaded = scene.enabled = 1;
  scene.passKind = 0;
  scene.camera = sceneCamera;
  SET_add(&context_.processors, &scene);
  // The copy keeps the same callback, so running it as well would hang the object under the camera
  // a second time.
  HX_PROCESSOR culler = scene;  // pass kind 1: not run
  culler.passKind = 1;
  SET_add(&context_.processors, &culler);
  // A light object: a model instance whose one object holds the same item.
  HX_MODEL model{};
  HX_OBJECT* objects[1] = {&object_};
  model.objects = objects;
  model.objectCount = 1;
  hx_worldAddLightObject(lights_.get(), &model);
  const uint32_t freeBefore = hx_contextElementsFree();

  hx_worldRender(lights_.get());
  ASSERT_EQ(1, lights_->sets[0].visible);
  EXPECT_EQ(0, lights_->maps[0].owner);
  EXPECT_EQ(lights_->maps[0].texture, lights_->sets[0].light->projectorTexture);
  EXPECT_EQ(static_cast<uint32_t>(HX_MATERIAL_RECEIVER), g_passFlagsSeen & HX_MATERIAL_RECEIVER);
  // The receiver flag was seen inside the callback but is gone afterwards: the render adds it only
  // for its own pass and restores the processor.
  EXPECT_EQ(0u, scene.passFlags);
  const uintptr_t light = reinterpret_cast<uintptr_t>(lights_->sets[0].light);
  // One opening message 0, then a 4 with the set's light for the scene's item and another for the
  // same item reached through the model, then a closing 1.
  ASSERT_EQ(4u, g_heard.size());
  EXPECT_EQ(0, g_heard[0].code);
  EXPECT_EQ(4, g_heard[1].code);
  EXPECT_EQ(light, g_heard[1].value);
  EXPECT_EQ(&item_, g_heard[1].item);
  EXPECT_EQ(4, g_heard[2].code);  // the light object
  EXPECT_EQ(light, g_heard[2].value);
  EXPECT_EQ(1, g_heard[3].code);
  EXPECT_EQ(freeBefore, hx_contextElementsFree());
  // The map was drawn: a clear of the colour on the map's surface.
  EXPECT_LT(0u, PF_gfxTraceCountOf(PF_GFXCALL_Clear, {}));
  // The model lives on the stack and the lights block outlives it, so it is taken out before the
  // test returns.
  hx_worldRemoveLightObject(lights_.get(), &model);
}

TEST_F(WorldRender, AContextWithoutCameraSeesNoSet) {
  addSet(0);
  setSun();
  // Sets are judged against the camera in the frame list; without one the set stays invisible and
  // claims no map.
  context_.frameList = nullptr;
  hx_worldRender(lights_.get());
  EXPECT_EQ(0, lights_->sets[0].visible);
  EXPECT_EQ(-1, lights_->maps[0].owner);
  context_.frameList = viewElement_;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
