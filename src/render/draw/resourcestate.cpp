// Cached vertex- and pixel-shader selection: the record is compared, its
// device shader (or none) is set.
#include "render/device/device.h"
#include "render/draw/renderstate.h"
#include "render/resources/shader.h"

void hx_rsSetVertexShader(HX_VSHADER* shader) {
  if (hx_renderState.vertexShader == shader) return;
  hx_renderState.vertexShader = shader;
  PF_gfxSetVertexShader(hx_d3dDevice, shader ? shader->shader : nullptr);
}

void hx_rsSetPixelShader(HX_PSHADER* shader) {
  if (hx_renderState.pixelShader == shader) return;
  hx_renderState.pixelShader = shader;
  PF_gfxSetPixelShader(hx_d3dDevice, shader ? shader->shader : nullptr);
}
