// The vertex modifiers' per-item work on the headless device: the skinning
// modifier's item set-up of a batch with a 15-entry palette, beside loading
// the same 15 matrices as one block of constants; and tagging 2,000 receiving
// draw items with a projector (a frame's links reset, one message each).
#include <benchmark/benchmark.h>

#include <vector>

#include "headless_device.h"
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

void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  standalone::startFilesInTempFolder("ember-bench-shadows", 256u << 20);
  standalone::startHeadlessRenderer(128u << 20);
  hx_modifiersUseStandard();
  hx_modifiersRegister();
}

// A skinned batch of a model with kPalette frame-0 bones and no animator.
struct SkinnedItem {
  std::vector<MTX> bones = std::vector<MTX>(kPalette);
  std::vector<int32_t> palette = std::vector<int32_t>(kPalette);
  HX_MODEL model{};
  HX_OBJECT object{};
  PBATCH batch{};
  SkinnedItem() {
    for (uint32_t i = 0; i < kPalette; ++i) {
      MTX_rotationXYZ(0.1f * static_cast<float>(i), 0.2f, 0.3f, &bones[i]);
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
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkinItemSetup15);

// The reference: the 15 transposed matrices loaded in one call.
void BM_PaletteAsOneBlock(benchmark::State& state) {
  bringUp();
  SkinnedItem item;
  std::vector<MTX> block(kPalette);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kPalette; ++i) MTX_transpose(&item.bones[i], &block[i]);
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
  std::vector<HX_MODIFIER*> modifiers(kReceivers, receiver);
  for (int i = 0; i < kReceivers; ++i) {
    items[i].material = &material;
    items[i].modifiers = &modifiers[i];
    items[i].modifierData = &data[i];
  }
  int light = 0;
  for (auto _ : state) {
    receiver->message(receiver, nullptr, HX_MODMSG_NEW_FRAME, 0);
    for (int i = 0; i < kReceivers; ++i) {
      data[i] = nullptr;
      receiver->message(receiver, &items[i], HX_MODMSG_PROJECTOR_S, reinterpret_cast<uintptr_t>(&light));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_ReceiverTagging2000);

}  // namespace
