// "OVERLAY_D3D": up to four overlay textures per batch, set by message 8 on
// the stages the pass parameters flag (four 32-bit stage flags) and cleared
// by message 9. Skinned batches get the skinning constants (c0-c3 world x
// view x projection, c4 ambient, c5 light 0 direction, c6 its diffuse colour,
// c7 (4, 0, 0, 0), c8 + 4i the skin matrices), while the pass draws with its
// fixed-function vertex shader.
#include <cstring>

#include "render/core/pool.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modcommon.h"
#include "render/modifiers/overlay.h"
#include "render/resources/database.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

struct OverlayState {
  HX_MODIFIER* self;
};
OverlayState g_overlay;

// Looks the record up on first use and caches it; a failed lookup is tried again on the next call.
// The callbacks compare against it because the passes of one batch can have different modifiers.
HX_MODIFIER* self() {
  if (!g_overlay.self) g_overlay.self = HX_modifierFind("OVERLAY_D3D");
  return g_overlay.self;
}

// Drops the cached record, so the next self() searches the database again.
void overlayInit(HX_MODIFIER*) { g_overlay = OverlayState{}; }

int overlayCreatePassData(HX_MODIFIER*, HX_MATERIAL* material, int32_t passIndex) {
  HX_RPASS* pass = &material->passes[passIndex];
  PfGfxVertexElement* fixed = hx_vshaderFixedDecl(pass);
  pass->vshader = HX_vshaderGet(nullptr, fixed);
  // The declaration is only needed while the shader is being obtained, and this function owns it.
  MEM_free(fixed);
  // A 0 here makes the material be refused, after which overlayFreePassData runs and has to accept
  // a null shader.
  return pass->vshader != nullptr;
}

void overlayFreePassData(HX_MODIFIER*, HX_MATERIAL* material, int32_t passIndex) {
  HX_RPASS* pass = &material->passes[passIndex];
  if (pass->vshader) HX_vshaderRelease(pass->vshader);
  pass->vshader = nullptr;
}

// Each overlay pass of the batch gets its four texture pointers once.
void overlayAttach(HX_MODIFIER*, PBATCH* batch) {
  // Passes that already have data are skipped, so attaching again keeps the textures already set.
  // The zero fill means a new batch starts with no overlays.
  for (int32_t i = 0; i < batch->material->passCount; ++i)
    if (batch->modifiers[i] == self() && !batch->modifierData[i])
      batch->modifierData[i] =
          HX_alloc("Overlay modifier per-pbatch data", HX_OVERLAY_TEXTURES * sizeof(HX_TEXTURE*), MEM_ZERO_FILL);
}

void overlayDetach(HX_MODIFIER*, PBATCH* batch) {
  for (int32_t i = 0; i < batch->material->passCount; ++i)
    if (batch->modifiers[i] == self() && batch->modifierData[i]) {
      // Only the pointer array is freed; the textures in it are not released. Clearing the slot
      // lets a later attach allocate again.
      MEM_free(batch->modifierData[i]);
      batch->modifierData[i] = nullptr;
    }
}

void overlayItemSetup(HX_MODIFIER*, PBATCH* item) {
  if (!item->skinned) return;
  hx_modSetConstants(0, &hx_worldViewProj.m[0][0], 4);
  float ambient[4];
  hx_modAmbient(ambient);
  hx_modSetConstants(4, ambient, 1);
  float direction[4], diffuse[4];
  // With no light in slot 0 both arrays are still uninitialised, so nothing is loaded and c5 and
  // c6 keep their earlier contents.
  if (hx_modLight0(direction, diffuse)) {
    hx_modSetConstants(5, direction, 1);
    hx_modSetConstants(6, diffuse, 1);
  }
  const float four[4] = {4.0f, 0.0f, 0.0f, 0.0f};
  hx_modSetConstants(7, four, 1);
  // The palette starts right after c7, so entry 2 fills c16 to c19.
  hx_modSkinPalette(item, 8);
}

// Textures, extra stream and stage settings must all be in place before hx_drawPbatch issues the
// draw. A null overlay entry leaves that stage's texture as it was.
void overlayItemDraw(HX_MODIFIER*, PBATCH* item, int32_t passIndex) {
  const HX_RPASS* pass = &item->material->passes[passIndex];
  auto* const* textures = item->modifierData ? static_cast<HX_TEXTURE* const*>(item->modifierData[passIndex]) : nullptr;
  for (uint32_t k = 0; textures && k < HX_OVERLAY_TEXTURES; ++k)
    if (textures[k]) hx_rsSetTexture(k, textures[k]);
  hx_modSkinStream(pass, item);
  hx_modPlainStages();
  hx_drawPbatch(item, passIndex);
}

// Rewrites every stage of each overlay pass, so a set message replaces the previous one
// completely. With flags 1, 0, 1, 0 the texture goes to stages 0 and 2, while 1 and 3 become null.
// The pointer is stored without taking a reference here.
void overlayMessage(HX_MODIFIER*, PBATCH* batch, int32_t code, uintptr_t value) {
  if ((code != HX_MODMSG_OVERLAY_SET && code != HX_MODMSG_OVERLAY_CLEAR) || !batch->modifiers) return;
  for (int32_t i = 0; i < batch->material->passCount; ++i) {
    if (batch->modifiers[i] != self() || !batch->modifierData[i]) continue;
    auto* textures = static_cast<HX_TEXTURE**>(batch->modifierData[i]);
    const auto* flags = static_cast<const uint8_t*>(batch->material->passes[i].modifierParams);
    for (uint32_t k = 0; k < HX_OVERLAY_TEXTURES; ++k) {
      uint32_t flag = 0;
      // The parameters are raw bytes, so copying avoids an unaligned read; the block must hold
      // four bytes per stage. Without parameters every flag stays 0 and even a set message clears
      // the stages.
      if (flags) std::memcpy(&flag, flags + 4 * k, 4);
      textures[k] = code == HX_MODMSG_OVERLAY_SET && flag ? reinterpret_cast<HX_TEXTURE*>(value)
                                                          : nullptr;
    }
  }
}

}  // namespace

// Callbacks not assigned here stay null from the zero-filled record, so passes start with the
// default hx_materialApplyPass.
void hx_modOverlayCreate() {
  HX_MODIFIER* m = hx_modNew("OVERLAY_D3D");
  m->init = overlayInit;
  m->createPassData = overlayCreatePassData;
  m->freePassData = overlayFreePassData;
  m->attachBatch = overlayAttach;
  m->detachBatch = overlayDetach;
  m->itemSetup = overlayItemSetup;
  m->itemDraw = overlayItemDraw;
  m->message = overlayMessage;
}
