// "SUNLIGHT_1_D3D" and "SUNLIGHT_2_D3D": a sun or cloud texture, the
// projector texture of a light named by the pass parameters, multiplied into
// one- and two-texture materials. The two kinds differ by one stage: with
// first = 0 (SUNLIGHT_1) or 1 (SUNLIGHT_2), stage `first` keeps its result in
// the temporary register, stage first + 1 multiplies its texture by the
// specular colour (2x), and stage first + 2, which carries the light's
// texture, adds the temporary register to texture x current, with the
// temporary alpha.
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modcommon.h"
#include "render/modifiers/sunlight.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/shader.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

int32_t g_shadow[2];  // per kind: set between messages 0 and 1

int32_t kindOf(const HX_MODIFIER* m) { return m->name[9] == '1' ? 0 : 1; }

int createPassData(HX_MODIFIER* m, HX_MATERIAL* material, int32_t passIndex) {
  HX_RPASS* pass = &material->passes[passIndex];
  auto* data = static_cast<HX_SUNLIGHT_DATA*>(
      HX_alloc("Sunlight modifier data", sizeof(HX_SUNLIGHT_DATA), MEM_ZERO_FILL));
  if (!data) DEBUG_ABORT("[HX] Out of memory for the sunlight modifier data");
  pass->modifierData = data;
  if (!pass->vshader) {
    PfGfxVertexElement* fixed = hx_vshaderFixedDecl(pass);
    pass->vshader = HX_vshaderGet(nullptr, fixed);
    MEM_free(fixed);
    data->ownsShader = 1;
  }
  if (!pass->vshader) return 0;
  if (kindOf(m) == 0 && hx_d3dDevice &&
      PF_gfxCreateVertexDeclaration(hx_d3dDevice, pass->vshader->elements, &data->declaration) != PF_GFX_OK)
    DEBUG_ABORT("[HX] Couldn't create vertex shader declaration on 'sunLight 1'");
  return 1;
}

void freePassData(HX_MODIFIER*, HX_MATERIAL* material, int32_t passIndex) {
  HX_RPASS* pass = &material->passes[passIndex];
  auto* data = static_cast<HX_SUNLIGHT_DATA*>(pass->modifierData);
  if (!data) return;
  if (data->ownsShader && pass->vshader) {
    HX_vshaderRelease(pass->vshader);
    pass->vshader = nullptr;
  }
  if (data->declaration) PF_gfxRelease(data->declaration);
  MEM_free(data);
  pass->modifierData = nullptr;
}

void passBegin(HX_MODIFIER* m, HX_MATERIAL* material, int32_t passIndex) {
  const int32_t kind = kindOf(m);
  if (g_shadow[kind]) return;
  hx_materialApplyPass(material, passIndex);
  HX_RPASS* pass = &material->passes[passIndex];
  auto* data = static_cast<HX_SUNLIGHT_DATA*>(pass->modifierData);
  const auto first = static_cast<uint32_t>(kind);
  hx_rsSetResultArg(first, PF_GFX_TA_TEMP);
  if (data && !data->looked) {
    data->looked = 1;
    if (pass->modifierParams && material->parentName)
      data->light = DB_findLight(material->parentName, static_cast<const char*>(pass->modifierParams));
  }
  if (data && data->light) hx_rsSetTexture(first + 2, data->light->projectorTexture);
  hx_rsSetTexCoordIndex(first + 1, first + 1);
  hx_rsSetColourOp(first + 1, PF_GFX_TOP_MODULATE2X);
  hx_rsSetColourArg1(first + 1, PF_GFX_TA_TEXTURE);
  hx_rsSetColourArg2(first + 1, PF_GFX_TA_SPECULAR);
  hx_rsSetTexCoordIndex(first + 2, first + 2);
  hx_rsSetColourOp(first + 2, PF_GFX_TOP_MULTIPLYADD);
  hx_rsSetColourArg0(first + 2, PF_GFX_TA_TEMP);
  hx_rsSetColourArg1(first + 2, PF_GFX_TA_TEXTURE);
  hx_rsSetColourArg2(first + 2, PF_GFX_TA_CURRENT);
  hx_rsSetAlphaOp(first + 2, PF_GFX_TOP_SELECTARG1);
  hx_rsSetAlphaArg1(first + 2, PF_GFX_TA_TEMP);
}

void itemDraw(HX_MODIFIER*, PBATCH* item, int32_t pass) { hx_drawItem(item, pass); }

void message(HX_MODIFIER* m, PBATCH*, int32_t code, uintptr_t) {
  if (code == HX_MODMSG_SHADOW_BEGIN) g_shadow[kindOf(m)] = 1;
  if (code == HX_MODMSG_SHADOW_END) g_shadow[kindOf(m)] = 0;
}

void create(const char* name) {
  HX_MODIFIER* m = hx_modNew(name);
  m->createPassData = createPassData;
  m->freePassData = freePassData;
  m->passBegin = passBegin;
  m->itemDraw = itemDraw;
  m->message = message;
}

}  // namespace

void hx_modSunlight1Create() { create("SUNLIGHT_1_D3D"); }
void hx_modSunlight2Create() { create("SUNLIGHT_2_D3D"); }
