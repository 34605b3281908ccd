// Cached shader selection and texture-coordinate programs. No shader or
// program record carries device data yet, so only "none" can be asked for.
#include "render/draw/renderstate.h"
#include "render/resources/surface.h"
#include "render/device/device.h"

void HX_texProgEval(HxTexMatrix* out, const HX_TEXPROG*) { hx_texMatrixIdentity(out); }

void hx_rsSetVertexShader(HX_VSHADER* shader) {
  if (hx_renderState.vertexShader == shader) return;
  hx_renderState.vertexShader = shader;
  PF_gfxSetVertexShader(hx_d3dDevice, nullptr);
}

void hx_rsSetPixelShader(HX_PSHADER* shader) {
  if (hx_renderState.pixelShader == shader) return;
  hx_renderState.pixelShader = shader;
  PF_gfxSetPixelShader(hx_d3dDevice, nullptr);
}
