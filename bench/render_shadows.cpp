// The vertex modifiers' per-item work on the headless device: the skinning
// modifier's item set-up of a batch with a 15-entry palette, beside loading
// the same 15 matrices as one block of constants; tagging 2,000 receiving
// draw items with a projector (a frame's links reset, one message each); and
// the shadow pass of 16 visible light sets of 4 caster instances (2 batches
// each) on the rotating schedule.
#include <benchmark/benchmark.h>

#include <vector>

#include <string>

#include "headless_device.h"
#include "hxd_writer.h"
#include "render/device/options.h"
#include "render/draw/present.h"
#include "render/resources/hxd.h"
#include "render/resources/light.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/worldlights.h"
#include "shell/file/env.h"
#include "wim_writer.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modifier.h"
#include "render/resources/database.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "standalone.h"

namespace {

constexpr uint32_t kPalette = 15;
constexpr int kReceivers = 2000;

std::string g_dir;

// Runs once per process, however often the benchmarks are entered. The modifiers are registered
// here because the benchmarks look them up by name with HX_modifierFind.
void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  g_dir = standalone::startFilesIn("/tmp/ember-bench-shadows-XXXXXX", 512u << 20);
  if (g_dir.empty()) std::abort();
  standalone::startHeadlessRenderer(256u << 20);
  ENV_set("HX", g_dir.c_str());
  ENV_set("RENDER", g_dir.c_str());
  WIM_writeBaseTextures(g_dir);
  hx_modifiersUseStandard();
  hx_modifiersRegister();
  HX_lightsInit();
  HX_contextInit();
  HX_frontBuffersInit();
  hx_frameTargetsBegin();
}

// A skinned batch of a model with kPalette frame-0 bones and no animator.
struct SkinnedItem {
  // Model, object and batch hold raw pointers to these vectors and to each other, so an item must
  // stay where it was built: in a copy, object.model would still point to the first item's model.
  std::vector<MTX> bones = std::vector<MTX>(kPalette);
  std::vector<int32_t> palette = std::vector<int32_t>(kPalette);
  HX_MODEL model{};
  HX_OBJECT object{};
  PBATCH batch{};
  SkinnedItem() {
    for (uint32_t i = 0; i < kPalette; ++i) {
      MTX_rotationXYZ(0.1f * static_cast<float>(i), 0.2f, 0.3f, &bones[i]);
      // An identity palette: slot i uses bone i, so all 15 bones are needed and none twice.
      palette[i] = static_cast<int32_t>(i);
    }
    model.frame0Bones = bones.data();
    model.boneCount = kPalette;
    object.model = &model;
    batch.object = &object;
    batch.skinned = 2;
    batch.paletteCount = kPalette;
    batch.palette = palette.data();
  }
};

void BM_SkinItemSetup15(benchmark::State& state) {
  bringUp();
  HX_MODIFIER* skin = HX_modifierFind("SKIN_D3D");
  SkinnedItem item;
  hx_rsResetAll();
  for (auto _ : state) {
    skin->itemSetup(skin, &item.batch);
    benchmark::ClobberMemory();
  }
  // One iteration is one item here, and one whole palette in the reference below, so the two rates
  // compare directly.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkinItemSetup15);

// The reference: the 15 transposed matrices loaded in one call.
void BM_PaletteAsOneBlock(benchmark::State& state) {
  bringUp();
  SkinnedItem item;
  std::vector<MTX> block(kPalette);
  for (auto _ : state) {
    // Transposing is part of the timed work, and is repeated although the bones do not change.
    for (uint32_t i = 0; i < kPalette; ++i) MTX_transpose(&item.bones[i], &block[i]);
    // Each matrix fills four constants of four floats, so 15 matrices take 60 constants, registers
    // 34 to 93.
    PF_gfxSetVertexShaderConstantF(hx_d3dDevice, 34, &block[0].m[0][0], 4 * kPalette);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaletteAsOneBlock);

void BM_ReceiverTagging2000(benchmark::State& state) {
  bringUp();
  HX_MODIFIER* receiver = HX_modifierFind("PROJRCVR_2_D3D");
  HX_MATERIAL material{};
  material.passCount = 1;
  material.passes[0].modifier = receiver;
  std::vector<PBATCH> items(kReceivers);
  std::vector<void*> data(kReceivers);
  // Each item points to its own entry here and in data. The vectors have their full size from the
  // start, so these pointers stay valid through the run.
  std::vector<HX_MODIFIER*> modifiers(kReceivers, receiver);
  for (int i = 0; i < kReceivers; ++i) {
    items[i].material = &material;
    items[i].modifiers = &modifiers[i];
    items[i].modifierData = &data[i];
  }
  // Its address alone is passed as the message's argument.
  int light = 0;
  for (auto _ : state) {
    // The new-frame message must come before the tagging, since it resets the links that the
    // messages below hand out again.
    receiver->message(receiver, nullptr, HX_MODMSG_NEW_FRAME, 0);
    for (int i = 0; i < kReceivers; ++i) {
      // Without this an item would still carry its link from the previous iteration, and tagging
      // would not start from an untagged item.
      data[i] = nullptr;
      receiver->message(receiver, &items[i], HX_MODMSG_PROJECTOR_S, reinterpret_cast<uintptr_t>(&light));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_ReceiverTagging2000);

void BM_ShadowPass16Sets(benchmark::State& state) {
  bringUp();
  // A caster model: one named dynamic object of two small batches.
  HxdDesc d;
  d.textures = {"white"};
  d.materials = {HXD_simpleMaterial("bark", 0)};
  d.objectsPresent = true;
  HxdObject o;
  o.name = "body";
  // One level with two batches: 16 sets of 4 instances come to 64 casters and 128 batches.
  o.levels = {{HXD_triangleBatch("bark", 30, 10), HXD_triangleBatch("bark", 30, 10)}};
  d.objects = {o};
  const std::vector<uint8_t> file = HXD_write(d);
  FILE* f = std::fopen((g_dir + "/caster.hxd").c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  const std::string name = g_dir + "/caster";
  if (DB_loadHxd(name.c_str(), 1) != 1) std::abort();

  // Static storage starts zeroed and lasts between entries of this function, so each
  // hx_worldCreateData is paired with the hx_worldFreeData at the end.
  static HX_WORLD_LIGHTS lights;
  // Built by hand and not by HX_contextCreate: only the processor set is initialised, and only
  // that set is destroyed at the end.
  HX_CONTEXT context{};
  SET_init(&context.processors);
  hx_worldCreateData(&context, &lights);
  HX_CAMERA* view = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 500.0f, 1);
  // Sets the whole world matrix, so it has to come before the updates that derive the view and the
  // frustum from it.
  MTX_translation(0, 0, -60, &view->world);
  HX_cameraUpdateProjection(view);
  HX_cameraUpdateView(view);
  HX_cameraUpdateFrustum(view);
  HX_cameraUpdateFrustumCorners(view);
  // Taken once for all iterations and returned after the loop, unlike in a real frame, where
  // elements are taken anew.
  context.frameList = hx_contextElementTake(view);
  std::vector<HX_MODEL*> instances;
  for (int set = 0; set < 16; ++set) {
    HX_LIGHTSET_DESC desc{};
    for (int c = 0; c < 4; ++c) {
      instances.push_back(DB_instanceModel(name.c_str()));
      // desc starts zeroed, so the count serves as the next free index and ends at 4.
      desc.casters.instances[desc.casters.instanceCount++] = instances.back();
    }
    desc.size = 2;
    // Lays the sets out as a 4 x 4 grid with positions -9, -3, 3 and 9 on both axes: set 6 is at x
    // = 2 * 6 - 9 = 3 and y = 1 * 6 - 9 = -3.
    desc.position[0] = static_cast<float>(set % 4) * 6.0f - 9.0f;
    desc.position[1] = static_cast<float>(set / 4) * 6.0f - 9.0f;
    desc.shade = 0.5f;
    desc.distance = 10;
    desc.nearRange = 1;
    desc.farRange = 30;
    hx_worldAddLightSet(&lights, &desc);
  }
  HX_LIGHT* sun = HX_lightCreate();
  sun->type = HX_LIGHT_DIRECTIONAL;
  sun->link.world.m[2][2] = -1;
  sun->link.world.m[2][1] = 0.3f;
  hx_worldSetLightTarget(&lights, sun);
  HX_setShadowsEnabled(1);
  // Done outside the loop so that the timed calls measure the rotating schedule and not this
  // first, heavier pass.
  hx_worldRender(&lights);  // every set newly visible: all 16 maps once
  int visible = 0;
  for (uint32_t k = 0; k < lights.count; ++k) visible += lights.sets[k].visible;
  for (auto _ : state) {
    hx_worldRender(&lights);
    benchmark::ClobberMemory();
  }
  state.counters["visible_sets"] = visible;
  state.counters["period"] = lights.period;
  // The element goes before its camera, and the world data before the light it was given as
  // target, so nothing is freed while something still refers to it.
  hx_contextElementReturn(context.frameList);
  for (HX_MODEL* i : instances) DB_releaseModel(i);
  hx_worldFreeData(&lights);
  HX_lightFree(sun);
  HX_cameraFree(view);
  SET_destroy(&context.processors);
}
BENCHMARK(BM_ShadowPass16Sets)->Unit(benchmark::kMicrosecond);

}  // namespace
