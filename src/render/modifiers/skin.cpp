// "SKIN_D3D": skinned batches drawn through programmable vertex shaders. Each
// pass loads, when its material loads, eight shaders (one, two, three or four
// bone weights, unlit or lit by light 0); drawing selects one by index and
// loads the constants the shaders read:
//   c0 (4, 4, 4, 4)                c1 ambient colour (white while shadow maps are drawn)
//   c3 light 0 direction (object)  c4 light 0 diffuse colour
//   c6-c9 transposed world x view  c10-c25 transposed texture matrices of stages 0 to 3
//   c26-c29 texture-coordinate source selectors of stages 0 to 3
//   c30-c33 transposed world x view x projection
//   c34 + 4i transposed skin matrix of palette entry i
#include <cstdio>

#include "render/core/pool.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modcommon.h"
#include "render/modifiers/skin.h"
#include "render/resources/database.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

// State shared by all skinned passes: the modifier's own record, looked up on demand, and the flag
// that the shadow messages switch.
struct SkinState {
  HX_MODIFIER* self;
  int32_t shadow;
};
SkinState g_skin;

// Looks the modifier up once and remembers it; a failed search is repeated on the next call.
// skinInit clears the memory, so a new start searches again.
HX_MODIFIER* self() {
  if (!g_skin.self) g_skin.self = HX_modifierFind("SKIN_D3D");
  return g_skin.self;
}

void skinInit(HX_MODIFIER*) { g_skin = SkinState{}; }

// Fills the table that skinItemDraw picks from. Returns 0 as soon as one shader can't be had,
// leaving the later entries null.
int skinCreatePassData(HX_MODIFIER*, HX_MATERIAL* material, int32_t passIndex) {
  HX_RPASS* pass = &material->passes[passIndex];
  PfGfxVertexElement* fixed = hx_vshaderFixedDecl(pass);
  pass->vshader = HX_vshaderGet(nullptr, fixed);
  MEM_free(fixed);
  auto* shaders = static_cast<HX_VSHADER**>(
      HX_alloc("Skinning modifier data", HX_SKIN_SHADERS * sizeof(HX_VSHADER*), MEM_ZERO_FILL));
  if (!shaders) DEBUG_ABORT("[HX] Out of memory for the skinning modifier data");
  // Attached before the checks that can fail, so skinFreePassData can release a partly filled
  // table.
  pass->modifierData = shaders;
  if (!pass->vshader) return 0;
  char name[512];
  for (uint32_t bones = 1; bones <= 4; ++bones)
    for (uint32_t lit = 0; lit <= 1; ++lit) {
      PfGfxVertexElement* skinned = hx_vshaderSkinDecl(pass, bones);
      hx_skinShaderName(name, sizeof name, pass, bones, lit);
      HX_VSHADER* shader = HX_vshaderGet(name, skinned);
      MEM_free(skinned);
      if (!shader) return 0;
      // Same order as hx_skinShaderIndex, and both must change together: three bones, lit, is 2 *
      // 2 + 1 = 5.
      shaders[2 * (bones - 1) + lit] = shader;
    }
  return 1;
}

// Copes with a partly built pass: the pass's own shader, the table and its entries are each tested
// before release, and the cleared pointers make a repeated call harmless.
void skinFreePassData(HX_MODIFIER*, HX_MATERIAL* material, int32_t passIndex) {
  HX_RPASS* pass = &material->passes[passIndex];
  if (pass->vshader) HX_vshaderRelease(pass->vshader);
  pass->vshader = nullptr;
  auto* shaders = static_cast<HX_VSHADER**>(pass->modifierData);
  if (!shaders) return;
  for (int i = 0; i < HX_SKIN_SHADERS; ++i)
    if (shaders[i]) HX_vshaderRelease(shaders[i]);
  MEM_free(shaders);
  pass->modifierData = nullptr;
}

// Takes this modifier off the passes of batches without bone weights. The draw code relies on it,
// since a weight count of 0 would give shader index -2 or -1.
void skinAttach(HX_MODIFIER*, PBATCH* batch) {
  if (batch->skinned || !batch->modifiers) return;
  for (int32_t i = 0; i < batch->material->passCount; ++i)
    if (batch->modifiers[i] == self()) batch->modifiers[i] = nullptr;
}

// Loads the constants shared by the items of a pass. The material's states go first, because the
// texture transform flags and matrices are read back further down.
void skinPassBegin(HX_MODIFIER*, HX_MATERIAL* material, int32_t passIndex) {
  hx_materialApplyPass(material, passIndex);
  const HX_RPASS* pass = &material->passes[passIndex];
  float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (!g_skin.shadow) hx_modAmbient(ambient);
  hx_modSetConstants(1, ambient, 1);
  for (int32_t k = 0; k < pass->stageCount && k < HX_MAX_STAGES; ++k) {
    const int32_t kind = pass->stages[k].transformKind;
    // At most one of the three switches is 1: x for kinds 1 and 6, y for 4, z for 3. Other kinds
    // load zeros.
    const float selector[4] = {kind == 1 || kind == 6 ? 1.0f : 0.0f, kind == 4 ? 1.0f : 0.0f,
                               kind == 3 ? 1.0f : 0.0f, 0.0f};
    hx_modSetConstants(26 + k, selector, 1);
  }
  for (uint32_t k = 0; k < 4; ++k)
    if (hx_rsGetTexTransformFlags(k)) {
      MTX m;
      hx_modTransform(PF_GFX_TS_TEXTURE0 + k, &m);
      hx_modSetMatrix(10 + 4 * k, &m);
    }
}

// Loads what changes with the item: its matrices, light 0 in its object space and its bone
// palette.
void skinItemSetup(HX_MODIFIER*, PBATCH* item) {
  hx_modSetConstants(30, &hx_worldViewProj.m[0][0], 4);
  MTX world, view, worldView;
  hx_modTransform(PF_GFX_TS_WORLD, &world);
  hx_modTransform(PF_GFX_TS_VIEW, &view);
  MTX_multiply(&world, &view, &worldView);
  hx_modSetMatrix(6, &worldView);
  float direction[4], diffuse[4];
  // While shadow maps are drawn the light isn't looked up at all, matching the white ambient of
  // skinPassBegin.
  if (!g_skin.shadow && hx_modLight0(direction, diffuse)) {
    hx_modSetConstants(3, direction, 1);
    hx_modSetConstants(4, diffuse, 1);
  }
  const float four[4] = {4.0f, 4.0f, 4.0f, 4.0f};
  hx_modSetConstants(0, four, 1);
  hx_modSkinPalette(item, 34);
}

// Relies on skinCreatePassData having succeeded, as neither the table nor the chosen shader is
// tested for null.
void skinItemDraw(HX_MODIFIER*, PBATCH* item, int32_t passIndex) {
  const HX_RPASS* pass = &item->material->passes[passIndex];
  hx_modSkinStream(pass, item);
  auto* shaders = static_cast<HX_VSHADER**>(pass->modifierData);
  HX_VSHADER* shader = shaders[hx_skinShaderIndex(pass, item)];
  hx_rsSetVertexShader(shader);
  // The declaration comes from the shader itself, because the layout differs with the number of
  // bone weights.
  if (hx_rsSetVertexDecl(shader->declaration) != PF_GFX_OK)
    DEBUG_ABORT("Error Setting Vertex Declaration ");
  hx_modPlainStages();
  hx_drawPbatch(item, passIndex);
}

void skinMessage(HX_MODIFIER*, PBATCH*, int32_t code, uintptr_t) {
  if (code == HX_MODMSG_SHADOW_BEGIN) g_skin.shadow = 1;
  if (code == HX_MODMSG_SHADOW_END) g_skin.shadow = 0;
}

}  // namespace

int32_t hx_skinStageTT(const HX_RPASS* pass, int32_t stage) {
  if (stage >= pass->stageCount) return 0;
  const HX_TEXSTAGE& s = pass->stages[stage];
  if (s.transformKind != 0) return 3;
  if (s.program) return 2;
  return 1;
}

// The digit after each TT is the stage number and the next one its value: two bones, lit, with one
// plain stage gives "_SKINNING_S2_L1_TT01_TT10_TT20_TT30_F1.vso".
void hx_skinShaderName(char* out, uint32_t size, const HX_RPASS* pass, uint32_t bones, uint32_t lit) {
  std::snprintf(out, size, "%s\\_SKINNING_S%ld_L%ld_TT0%ld_TT1%ld_TT2%ld_TT3%ld_F1.vso", DB_getVertexShaderFolder(),
                static_cast<long>(bones), static_cast<long>(lit), static_cast<long>(hx_skinStageTT(pass, 0)),
                static_cast<long>(hx_skinStageTT(pass, 1)), static_cast<long>(hx_skinStageTT(pass, 2)),
                static_cast<long>(hx_skinStageTT(pass, 3)));
}

// Needs a batch with 1 to 4 bone weights; the result is then 0 to 7.
int32_t hx_skinShaderIndex(const HX_RPASS* pass, const PBATCH* batch) {
  return (pass->unlit ? 0 : 1) + 2 * (static_cast<int32_t>(batch->skinned) - 1);
}

int32_t hx_modSkinShadowFlag() { return g_skin.shadow; }

void hx_modSkinCreate() {
  HX_MODIFIER* m = hx_modNew("SKIN_D3D");
  m->init = skinInit;
  m->createPassData = skinCreatePassData;
  m->freePassData = skinFreePassData;
  m->attachBatch = skinAttach;
  m->passBegin = skinPassBegin;
  m->itemSetup = skinItemSetup;
  m->itemDraw = skinItemDraw;
  m->message = skinMessage;
}
