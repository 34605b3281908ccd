/*
 * Tests the culling of object instances for a camera, the choice of their detail level from
 * projected size, and the removal of a freed light from the contexts that list it. A test places
 * Instances by world position, adds them to the current context's object set and calls run, which
 * hands the processor a fresh element for the camera. Results are read from the element tree, the
 * batch list left in the object and the camera masks. HX_contextFinish follows a run before the
 * next one, so that its elements go back to the pool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/render_fixture.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/surface.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

// An object instance with two or three levels of batches, placed by its
// world matrix, with a unit bounding sphere at its origin.
struct Instance {
  HX_OBJECT object = {};
  HX_LODINFO levels[3] = {};
  PBATCH batches[3][2] = {};
  // These point into the same struct: levels and object.batches refer to lists, and lists to
  // batches. A copied or moved Instance would still point at the old one, so it has to stay where
  // it was built.
  PBATCH* lists[3][2] = {};

  Instance(float x, float y, float z, uint32_t levelCount, HX_MATERIAL* drawable, HX_MATERIAL* hidden) {
    object.flags = HX_OBJECT_DYNAMIC;
    MTX_translation(x, y, z, &object.link.world);
    object.sphere[3] = 1.0f;
    object.levelCount = levelCount;
    object.levelTable = levels;
    for (uint32_t l = 0; l < 3; l++) {
      for (uint32_t b = 0; b < 2; b++) {
        batches[l][b].material = b ? hidden : drawable;
        lists[l][b] = &batches[l][b];
      }
      levels[l] = {2, lists[l]};
    }
    object.batchCount = 2;
    object.batches = lists[0];
  }
  // Culling picks a level by switching object.batches, so the level is told by address; a pointer
  // that is neither of the first two lists reads as level 2.
  uint32_t level() const { return object.batches == lists[0] ? 0 : object.batches == lists[1] ? 1 : 2; }
};

class Tfc : public RenderUp {
 protected:
  void SetUp() override {
    RenderUp::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so without this check the rest
    // would run on a device that never came up.
    if (HasFatalFailure()) return;
    hx_cameraIdReset();
    HX_contextInit();
    HX_contextSelect(HX_contextCreate("test"));
    target_.width = 640;
    target_.height = 480;
    drawable_.flags = 1;
    hidden_.flags = 0;
    // A view of 90 degrees on a 640 x 480 target gives m11 = 4/3, and the range 1 to 100 gives m22
    // = 100/99; the sizes expected below rest on both.
    camera_ = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 1);
    HX_cameraSetPosition(camera_, 0, 0, 0);
    camera_->target = &target_;
    ready(camera_);
  }
  void TearDown() override {
    HX_contextShutdown();
    HX_cameraFree(camera_);
    RenderUp::TearDown();
  }
  static void ready(HX_CAMERA* c) {
    HX_cameraUpdateView(c);
    HX_cameraUpdateFrustum(c);
  }
  // Runs the processor for the camera; answers the camera element.
  HX_CONTEXT_ELEMENT* run(HX_PROCESSOR* p, HX_CAMERA* c) {
    HX_CONTEXT_ELEMENT* e = hx_contextElementTake(c);
    HX_contextGetCurrent()->frameList = e;
    p->camera(p, HX_contextGetCurrent(), e);
    return e;
  }
  static std::vector<void*> children(const HX_CONTEXT_ELEMENT* e) {
    std::vector<void*> out;
    for (const HX_CONTEXT_ELEMENT* c = e->child; c; c = c->sibling) out.push_back(c->item);
    return out;
  }

  HX_SURFACE target_ = {};
  HX_MATERIAL drawable_ = {}, hidden_ = {};
  HX_CAMERA* camera_ = nullptr;
};

TEST_F(Tfc, LevelOfDetailByProjectedSize) {
  // size = radius / (z x m22) x m11 with m11 = 4/3 and m22 = 100/99.
  const struct {
    float z;
    uint32_t levels, want;
  } cases[] = {{6.6f, 2, 1}, {6.6f, 3, 2}, {2.64f, 2, 0}, {4.5f, 3, 1}, {6.6f, 1, 0}};
  // With radius 1, z = 6.6 gives a size of 0.2, which picks the last of two or of three levels;
  // 4.5 gives about 0.29 and the middle of three; 2.64 gives 0.5 and keeps level 0. With a single
  // level there is nothing to switch to.
  for (const auto& c : cases) {
    Instance i(0, 0, c.z, c.levels, &drawable_, &hidden_);
    EXPECT_EQ(1, HX_instanceCullLod(&i.object, camera_)) << c.z;
    EXPECT_EQ(c.want, i.level()) << c.z << " " << c.levels;
  }
  Instance behind(0, 0, -20, 2, &drawable_, &hidden_);
  EXPECT_EQ(0, HX_instanceCullLod(&behind.object, camera_));
  // A half-extent camera keeps the levels.
  camera_->halfExtent = 1;
  ready(camera_);
  Instance near(0, 0, 6.6f, 2, &drawable_, &hidden_);
  EXPECT_EQ(1, HX_instanceCullLod(&near.object, camera_));
  EXPECT_EQ(0u, near.level());
}

TEST_F(Tfc, ProcessorHangsVisibleInstancesAndRecordsTheCameraMasks) {
  HX_PROCESSOR* p = HX_tfcCreate();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, p->passKind);
  EXPECT_EQ(1, p->loaded);
  EXPECT_EQ(1, p->enabled);
  p->maskUpdate = 1;
  Instance inside(0, 0, 20, 2, &drawable_, &hidden_);
  Instance outside(0, 0, -50, 2, &drawable_, &hidden_);
  // The sphere reaches from z = 0.5 to 2.5 and so crosses the near plane at 1; a partly visible
  // instance has to be kept.
  Instance straddling(0, 0, 1.5f, 2, &drawable_, &hidden_);
  Instance still(0, 0, 20, 2, &drawable_, &hidden_);
  still.object.flags = 0;  // static: left to other processors
  // Stale marks from an earlier frame: culling has to clear both bits of the camera's pair, not
  // merely leave them unset.
  outside.object.cameraMask = outside.batches[0][0].cameraMask = 0x3;
  for (Instance* i : {&inside, &outside, &straddling, &still}) SET_add(&HX_contextGetCurrent()->objects, &i->object);
  const HX_CONTEXT_ELEMENT* cam = run(p, camera_);
  std::vector<void*> got = children(cam);
  EXPECT_EQ(2u, got.size());
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), &inside.object));
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), &straddling.object));
  // Under an instance: the items whose material is drawable.
  for (const HX_CONTEXT_ELEMENT* e = cam->child; e; e = e->sibling) {
    const auto* o = static_cast<HX_OBJECT*>(e->item);
    // Read through object.batches, because at z = 20 the size is about 0.07 and culling has
    // already moved these distant instances to level 1.
    EXPECT_EQ(std::vector<void*>{o->batches[0]}, children(e));
  }
  const uint32_t b = static_cast<uint32_t>(camera_->slotBit);
  EXPECT_EQ(1u << b, inside.object.cameraMask);
  EXPECT_EQ(3u << b, inside.object.batches[0]->cameraMask);
  EXPECT_EQ(3u << b, inside.object.batches[1]->cameraMask);  // marked though not added
  EXPECT_EQ(0u, outside.object.cameraMask);
  EXPECT_EQ(0u, outside.batches[0][0].cameraMask);
  EXPECT_EQ(0u, still.object.cameraMask);
  HX_contextFinish(HX_contextGetCurrent());
  // A full pool shows that the finish returned the camera element and everything hung below it.
  EXPECT_EQ(static_cast<uint32_t>(HX_CONTEXT_ELEMENTS), hx_contextElementsFree());
  // Without the mask update nothing is recorded; a pass-flag filter keeps
  // only materials sharing a bit with it.
  p->maskUpdate = 0;
  p->passFlags = 2;
  inside.object.cameraMask = 0;
  // Flags 3 share bit 2 with the filter, so the drawable item stays; back at 1 they share nothing
  // and the instances hang without items.
  drawable_.flags = 1 | 2;
  cam = run(p, camera_);
  EXPECT_EQ(0u, inside.object.cameraMask);
  for (const HX_CONTEXT_ELEMENT* e = cam->child; e; e = e->sibling) EXPECT_EQ(1u, children(e).size());
  drawable_.flags = 1;
  HX_contextFinish(HX_contextGetCurrent());
  cam = run(p, camera_);
  for (const HX_CONTEXT_ELEMENT* e = cam->child; e; e = e->sibling) EXPECT_TRUE(children(e).empty());
  HX_contextFinish(HX_contextGetCurrent());
  MEM_free(p);
}

TEST_F(Tfc, ACameraWithoutASlotTouchesNoMask) {
  HX_CAMERA* loose = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 0);
  loose->target = &target_;
  ready(loose);
  HX_PROCESSOR* p = HX_tfcCreate();
  p->maskUpdate = 1;
  Instance inside(0, 0, 20, 2, &drawable_, &hidden_);
  Instance outside(0, 0, -50, 2, &drawable_, &hidden_);
  inside.object.cameraMask = 0xC0000000u;
  // Bits set beforehand at both ends of the word make a stray clear visible, which a mask of zero
  // would hide.
  outside.object.cameraMask = outside.batches[0][0].cameraMask = 0x80000001u;
  SET_add(&HX_contextGetCurrent()->objects, &inside.object);
  SET_add(&HX_contextGetCurrent()->objects, &outside.object);
  const HX_CONTEXT_ELEMENT* cam = run(p, loose);
  EXPECT_EQ(std::vector<void*>{&inside.object}, children(cam));
  EXPECT_EQ(0xC0000000u, inside.object.cameraMask);
  EXPECT_EQ(0u, inside.batches[0][0].cameraMask);
  EXPECT_EQ(0x80000001u, outside.object.cameraMask);
  EXPECT_EQ(0x80000001u, outside.batches[0][0].cameraMask);
  HX_contextFinish(HX_contextGetCurrent());
  MEM_free(p);
  HX_cameraFree(loose);
}

TEST_F(Tfc, AFreedLightLeavesEveryLightSet) {
  HX_lightsInit();
  HX_LIGHT* light = HX_lightCreate();
  HX_LIGHT* kept = HX_lightCreate();
  HX_contextAddLight(light);
  HX_contextAddLight(kept);
  HX_contextSelect(HX_contextCreate("other"));
  HX_contextAddLight(light);
  // The light is listed in both contexts while only the second is current, so freeing it has to
  // reach the sets of contexts that are not selected.
  HX_lightFree(light);
  EXPECT_EQ(0, SET_contains(&HX_contextGetCurrent()->lights, light));
  HX_contextSelect(0);
  EXPECT_EQ(0, SET_contains(&HX_contextGetCurrent()->lights, light));
  EXPECT_EQ(1, SET_contains(&HX_contextGetCurrent()->lights, kept));
  HX_lightFree(kept);
  HX_lightsShutdown();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
