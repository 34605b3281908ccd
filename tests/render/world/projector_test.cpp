/*
 * Checks how projector lights reach the materials that accept them. The receivers helper registers
 * modifiers whose message callback appends to one shared log, scene loads a single cube whose pass
 * names the first of them, and projector adds a light aimed at the cube or away from it. A call to
 * frame gathers and finishes one frame without drawing the scene, after which the tests read the
 * log or the graphics trace.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/gfx.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/scene/stdcontext.h"
#include "render/world_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

struct Message {
  HX_MODIFIER* modifier;
  PBATCH* item;
  int32_t code;
  uintptr_t value;
};
// The callback has no user data to carry a test object, so the log is static; it outlives each
// test and SetUp must empty it.
std::vector<Message>& messages() {
  static std::vector<Message> m;
  return m;
}
void record(HX_MODIFIER* m, PBATCH* item, int32_t code, uintptr_t value) {
  messages().push_back({m, item, code, value});
}

class Projector : public WorldUp {
 protected:
  void SetUp() override {
    WorldUp::SetUp();
    if (HasFatalFailure()) return;
    messages().clear();
  }
  void TearDown() override {
    // The context goes first, since it still refers to the light and the loaded model that are
    // freed after it.
    HX_contextShutdown();
    if (light_) HX_lightFree(light_);
    HXD_releaseAll();
    hx_modifiersFree();
    WorldUp::TearDown();
  }
  void receivers(int count) {
    static const char* const kNames[3] = {"PROJRCVR_0_D3D", "PROJRCVR_1_D3D", "PROJRCVR_2_D3D"};
    for (int i = 0; i < count; ++i) {
      auto* m = static_cast<HX_MODIFIER*>(HX_alloc("test modifier", sizeof(HX_MODIFIER), MEM_ZERO_FILL));
      m->name = kNames[i];
      m->message = record;
      DB_addModifier(m);
    }
  }
  // A world context with a camera at the origin and one object in front of
  // it whose material pass takes projections.
  void scene() {
    world();
    HxdDesc d = cubes({{-1, -1, 10, 1, 1, 12}});
    d.materials[0].passes[0].modifier = "PROJRCVR_0_D3D";
    SmdDesc t;
    t.root = worldNode(0, {-1, -1, 10, 1, 1, 12});
    writeScene("room", d, t);
    HX_contextCommand(HXW_LOAD_SCENE, const_cast<char*>(path("room").c_str()));
    HX_contextAddCamera(camera());
    model_ = DB_findModel(path("room").c_str());
  }
  // A projector light at the origin shining along +Z (or away, along -Z).
  HX_LIGHT* projector(int32_t receiverWord, bool away = false) {
    light_ = HX_lightCreate();
    light_->projector = 1;
    light_->type = HX_LIGHT_SPOT;
    light_->sceneProjection = 1;
    light_->receiver = receiverWord;
    // A light shines along its own negative Z axis, so -1 turns it towards +Z, where the cube lies
    // at 10 to 12, inside the range of 1 to 50.
    light_->link.world.m[2][2] = away ? 1.0f : -1.0f;
    light_->nearRange = 1;
    light_->farRange = 50;
    HX_lightSetPerspectiveProjector(light_, 1.0f, 1.0f);
    HX_contextAddLight(light_);
    return light_;
  }
  void frame() {
    HX_CONTEXT* c = HX_contextGetCurrent();
    c->gather(c);
    HX_contextFinish(c);
  }
  int count(int32_t code) {
    int n = 0;
    for (const Message& m : messages()) n += m.code == code;
    return n;
  }
  static uint64_t device() { return reinterpret_cast<uintptr_t>(hx_d3dDevice); }
  HX_LIGHT* light_ = nullptr;
  HX_MODEL* model_ = nullptr;
};

TEST_F(Projector, NothingIsSentWithoutAllThreeReceiverKinds) {
  receivers(2);
  scene();
  projector(0);
  // Two of the three kinds are registered, and that silences even the new-frame messages.
  frame();
  EXPECT_TRUE(messages().empty());
}

TEST_F(Projector, TheReceiverWordChoosesTheMessage) {
  receivers(3);
  scene();
  ASSERT_NE(nullptr, model_);
  PBATCH* item = model_->objects[0]->batches[0];
  for (int32_t word : {0, 1}) {
    messages().clear();
    if (light_) HX_lightFree(light_);
    HX_LIGHT* l = projector(word);
    frame();
    // Each of the three receivers hears of the new frame first, with no item; the fourth message
    // names the pass's batch and carries the light's address as its value.
    ASSERT_EQ(4u, messages().size()) << word;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(HX_MODMSG_NEW_FRAME, messages()[i].code);
      EXPECT_EQ(nullptr, messages()[i].item);
    }
    const Message& m = messages()[3];
    EXPECT_EQ(word ? HX_MODMSG_PROJECTOR_A : HX_MODMSG_PROJECTOR_S, m.code);
    EXPECT_EQ(item, m.item);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(l), m.value);
  }
  // A light that is off, or not a projector, falls on nothing.
  light_->on = 0;
  messages().clear();
  frame();
  EXPECT_EQ(0, count(HX_MODMSG_PROJECTOR_S) + count(HX_MODMSG_PROJECTOR_A));
  EXPECT_EQ(3, count(HX_MODMSG_NEW_FRAME));
}

TEST_F(Projector, ALightWithAMaterialRendersItIntoItsSurface) {
  receivers(3);
  scene();
  HX_LIGHT* l = projector(0, true);  // facing away: it overlaps nothing
  frame();
  EXPECT_EQ(0, count(HX_MODMSG_PROJECTOR_S));
  HX_MATERIAL* material = DB_getMaterial(path("room").c_str(), "crate");
  ASSERT_NE(nullptr, material);
  HX_lightSetProjectorMap(l, material, 64, 32);
  ASSERT_NE(nullptr, l->projectorSurface);
  // Tracing starts after the map is set, and frame does not draw the scene, so the strips counted
  // here come from filling the light's surface, even though the light still falls on nothing.
  PF_gfxTraceEnable(1);
  frame();
  // One strip of two triangles per pass of the material.
  EXPECT_EQ(static_cast<uint32_t>(material->passCount),
            PF_gfxTraceCountOf(PF_GFXCALL_DrawPrimitive, {device(), PF_GFX_PT_TRIANGLESTRIP}));
  EXPECT_LE(1u, PF_gfxTraceCountOf(PF_GFXCALL_SetRenderTarget,
                                   {device(), 0, reinterpret_cast<uintptr_t>(l->projectorSurface->colourSurface)}));
  PF_gfxTraceEnable(0);
}

TEST_F(Projector, TheFxContextRunsTheProjectorProcess) {
  receivers(3);
  const int32_t id = HX_contextCreate("FX");
  HX_contextSelect(id);
  // The type is set before HX_contextCreateAll, and the context is selected again so that frame
  // works on it. With no light or scene, just the three new-frame messages appear.
  HX_fxContextSetType();
  HX_contextCreateAll();
  HX_contextSelect(id);
  frame();
  EXPECT_EQ(3, count(HX_MODMSG_NEW_FRAME));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
