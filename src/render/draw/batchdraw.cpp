/*
 * Draws batches pass by pass and turns material passes into render state. hx_drawItem picks the
 * path by batch type: ordinary geometry goes through its vertex declaration to the shared stream
 * code, while billboards are written into a vertex buffer and drawn as quads. A pass's material
 * state is set separately, either straight through the hx_rs calls or through the HX_state calls.
 * The draw functions do not apply it themselves, so it must be in place before they run.
 */
#include "render/draw/batchdraw.h"

#include <algorithm>

#include "render/core/frameclock.h"
#include "render/device/device.h"
#include "render/draw/billboard.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "render/scene/camera.h"
#include "shell/core/debug.h"

namespace {

// Streams, indices and the draw call of one pass; `indexedAlways` sets the
// batch's index buffer for plain batches too.
void drawStreams(PBATCH* b, int32_t passIndex, bool indexedAlways) {
  const HX_RPASS& p = b->material->passes[passIndex];
  for (uint32_t i = 0; i < p.streamCount && i < HX_RS_STREAMS; i++) {
    // Without a mapping table, slot i takes stream i. A mapped number beyond the batch's streams
    // leaves that slot as it was.
    const uint32_t source = p.streamValues ? p.streamValues[i] : i;
    if (source < b->streamCount) hx_rsSetStream(i, b->streams[source].buffer, b->streams[source].vertexSize);
  }
  // A pass with 2 streams gives 3, or 4 when skinned, capped at the number of slots.
  hx_rsSetStreamCount(std::min<uint32_t>(p.streamCount + (b->skinned ? 2 : 1), HX_RS_STREAMS));
  const uint32_t pt = b->primitiveType;
  switch (b->type) {
    case HX_PRIMITIVETYPE_D3DPT:
      if (pt != PF_GFX_PT_TRIANGLELIST && pt != PF_GFX_PT_TRIANGLESTRIP)
        DEBUG_ABORT("Unsupported HX_PRIMITIVETYPE_D3DPT primitive subtype!");
      // Plain batches do not draw through indices; only hx_drawBatchDeclared still binds the
      // batch's buffer here, while hx_drawPbatch clears it.
      hx_rsSetIndices(indexedAlways ? b->indices : nullptr, 0);
      // An empty batch still sets its streams and indices but issues no draw call.
      if (b->primitiveCount) PF_gfxDrawPrimitive(hx_d3dDevice, pt, 0, b->primitiveCount);
      break;
    case HX_PRIMITIVETYPE_D3DPT_INDEX16:
      if (pt != PF_GFX_PT_TRIANGLELIST && pt != PF_GFX_PT_TRIANGLESTRIP)
        DEBUG_ABORT("Unsupported HX_PRIMITIVETYPE_D3DPT_INDEX16 primitive subtype!");
      hx_rsSetIndices(b->indices, 0);
      if (b->primitiveCount)
        PF_gfxDrawIndexedPrimitive(hx_d3dDevice, pt, 0, 0, b->vertexCount, 0, b->primitiveCount);
      break;
    default: DEBUG_ABORT("Unsupported Primitive Type!");
  }
}

}  // namespace

// The texture frame is set before the type is looked at, so even a type 0 batch, which draws
// nothing, changes it.
void hx_drawItem(PBATCH* b, int32_t pass) {
  hx_rsSetTextureFrame(b->frameParam);
  switch (b->type) {
    case 0: return;
    case HX_PRIMITIVETYPE_D3DPT:
    case HX_PRIMITIVETYPE_D3DPT_INDEX16: hx_drawBatchDeclared(b, pass); return;
    case HX_PRIMITIVETYPE_BILLBOARD: hx_drawBillboards(b, pass); return;
    default: DEBUG_ABORT("[HX] Tried to render unsupported primitive type! (id=0x%08x)", b->type);
  }
}

// Sets neither vertex declaration nor vertex shader, so the caller must have chosen them.
// Billboard batches abort here; they have to go through hx_drawItem.
void hx_drawPbatch(PBATCH* b, int32_t pass) {
  hx_rsSetTextureFrame(b->frameParam);
  drawStreams(b, pass, false);
}

void hx_drawBatchDeclared(PBATCH* b, int32_t pass) {
  HX_VSHADER* vs = b->material->passes[pass].vshader;
  // A pass without a shader record keeps the current declaration and shader. A record without a
  // device shader still supplies its declaration, but draws with the shader set to null.
  if (vs) {
    if (hx_rsSetVertexDecl(vs->declaration) < 0) DEBUG_ABORT("Error Setting Vertex Declaration ");
    hx_rsSetVertexShader(vs->shader ? vs : nullptr);
  }
  drawStreams(b, pass, true);
}

// The pass number plays no part. Missing buffers, an empty batch or a failed lock end the call
// before any state changes.
void hx_drawBillboards(PBATCH* b, int32_t) {
  if (!b->billboardBuffer || !b->billboardInfo || !b->primitiveCount) return;
  uint8_t* bytes = nullptr;
  if (PF_gfxVertexBufferLock(b->billboardBuffer, 0, HX_BB_QUAD_BYTES * b->primitiveCount,
                             reinterpret_cast<void**>(&bytes), 0) != PF_GFX_OK)
    return;
  const HX_CAMERA* camera = hx_rsCurrentCamera;
  MTX orientation;
  // Without a current camera the quads are oriented by the identity matrix.
  const MTX* cameraWorld = camera ? &camera->world : &hx_rsIdentity;
  uint32_t n = 0;
  if (hx_billboardOrientation(b->primitiveType, cameraWorld, &orientation)) {
    const int32_t clock = hx_renderState.clockNumber;
    // A clock number out of range falls back to clock 0.
    const HxClockTime& t = HX_FRAMECLOCK.clocks[clock >= 0 && clock < HX_CLOCK_COUNT ? clock : 0];
    const HxBillboardView view = {&orientation,
                                  {cameraWorld->m[3][0], cameraWorld->m[3][1], cameraWorld->m[3][2]},
                                  static_cast<float>(t.seconds) + t.fraction,
                                  hx_renderState.cullMode == 0};
    n = hx_billboardWrite(static_cast<const uint8_t*>(b->billboardInfo), b->primitiveCount, b->primitiveType, &view,
                          bytes);
  }
  // The unlock comes before the test for an empty result, so a successful lock is released even
  // when no orientation was found.
  PF_gfxVertexBufferUnlock(b->billboardBuffer);
  if (!n) return;
  // The vertices are described by an FVF code for the fixed pipeline, so any vertex shader left by
  // an earlier batch is removed.
  hx_rsSetVertexShader(nullptr);
  hx_rsSetFvf(PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1);
  hx_rsSetStream(0, b->billboardBuffer, HX_BB_VERTEX_SIZE);
  hx_rsSetStreamCount(1);
  hx_rsSetIndices(hx_quadIndices, 0);
  // The shared index buffer strips up to hx_quadCount quads: longer batches
  // draw in runs, each from its own first vertex.
  const uint32_t run = hx_quadCount ? hx_quadCount : 256;
  // One strip quad is 2 triangles, and each further quad adds 6, of which 4 are degenerate joins,
  // hence 6 * m - 4. With 600 quads and runs of 256, the runs start at vertices 0, 1024 and 2048,
  // and the last draws 88 quads as 524 triangles.
  for (uint32_t first = 0; first < n; first += run) {
    const uint32_t m = std::min(run, n - first);
    PF_gfxDrawIndexedPrimitive(hx_d3dDevice, PF_GFX_PT_TRIANGLESTRIP, static_cast<int32_t>(4 * first), 0, 4 * m, 0,
                               6 * m - 4);
  }
}

// Sends one pass through the hx_rs calls. hx_materialPassToState mirrors it step by step through
// the HX_state calls, so a change to one usually belongs in the other.
void hx_materialApplyPass(HX_MATERIAL* material, int32_t index) {
  const HX_RPASS& p = material->passes[index];
  hx_rsDepthBiasLevel(index);
  p.unlit ? hx_rsLightingOff() : hx_rsLightingOn();
  hx_rsSetCullMode(p.cullMode);
  HX_stateSetFog(p.fog);
  hx_rsSetBlendMode(p.blendMode);
  // Depth is written by pass 0 alone, even if a later pass asks for it; later passes draw over the
  // same surface.
  p.depthTest ? hx_rsZTestOn() : hx_rsZTestOff();
  (p.depthWrite && index == 0) ? hx_rsZWriteOn() : hx_rsZWriteOff();
  hx_rsSetAlphaTest(p.alphaTest ? 1 : 0);
  if (p.alphaTest) hx_rsSetAlphaRef(p.alphaRef);
  hx_rsSetPixelShader(nullptr);
  // A negative stage count becomes 0, and one above the limit is cut to it, which keeps the loops
  // within the device's stages.
  const uint32_t stages = static_cast<uint32_t>(std::clamp<int32_t>(p.stageCount, 0, HX_RS_STAGES));
  // The marker is up only while the pass's own stages are set, and must be down again before the
  // unused ones are cleared.
  hx_materialPassMarker = 1;
  for (uint32_t s = 0; s < stages; s++) {
    const HX_TEXSTAGE& st = p.stages[s];
    hx_rsSetTexture(s, st.texture);
    hx_rsSetAddressU(s, st.addressU);
    hx_rsSetAddressV(s, st.addressV);
    hx_rsSetMinFilter(s, st.minFilter);
    hx_rsSetMagFilter(s, st.magFilter);
    hx_rsSetStageOp(s, st.combine);
    hx_rsSetTexTransform(s, st.transformKind, st.program);
    // With a transform, or an index outside 0 to 3, the stage keeps the coordinate index it
    // already has.
    if (st.transformKind == 0 && st.texCoordIndex >= 0 && st.texCoordIndex <= 3)
      hx_rsSetTexCoordIndex(s, static_cast<uint32_t>(st.texCoordIndex));
  }
  hx_materialPassMarker = 0;
  // The unused stages are emptied, or textures of an earlier material would carry on into this
  // pass.
  for (uint32_t s = stages; s < HX_RS_STAGES; s++) {
    hx_rsSetTexture(s, nullptr);
    hx_rsSetStageOp(s, -1);
    hx_rsSetTexTransformFlags(s, 0);
  }
}

void hx_materialPassToState(HX_MATERIAL* material, int32_t index) {
  const HX_RPASS& p = material->passes[index];
  hx_rsDepthBiasLevel(index);
  p.unlit ? HX_stateLightingOff() : HX_stateLightingOn();
  HX_stateSetCullMode(p.cullMode);
  HX_stateSetFog(p.fog);
  HX_stateSetBlendMode(p.blendMode);
  p.depthTest ? HX_stateZTestOn() : HX_stateZTestOff();
  (p.depthWrite && index == 0) ? HX_stateZWriteOn() : HX_stateZWriteOff();
  // The reference value is passed on only when the test is on; otherwise the previous one stays.
  if (p.alphaTest) {
    HX_stateAlphaTestOn();
    HX_stateSetAlphaRef(p.alphaRef);
  } else {
    HX_stateAlphaTestOff();
  }
  HX_stateSetPixelShader(nullptr);
  const uint32_t stages = static_cast<uint32_t>(std::clamp<int32_t>(p.stageCount, 0, HX_RS_STAGES));
  for (uint32_t s = 0; s < stages; s++) {
    const HX_TEXSTAGE& st = p.stages[s];
    HX_stateSetTexture(s, st.texture);
    HX_stateSetAddressU(s, st.addressU);
    HX_stateSetAddressV(s, st.addressV);
    HX_stateSetMinFilter(s, st.minFilter);
    HX_stateSetMagFilter(s, st.magFilter);
    HX_stateSetStageOp(s, st.combine);
    HX_stateSetTexTransform(s, st.transformKind, st.program);
    if (st.transformKind == 0 && st.texCoordIndex >= 0 && st.texCoordIndex <= 3)
      HX_stateSetTexCoordIndex(s, static_cast<uint32_t>(st.texCoordIndex));
  }
  // Clears the leftover stages here too, so the recorded state holds nothing from an earlier pass.
  for (uint32_t s = stages; s < HX_RS_STAGES; s++) {
    HX_stateSetTexture(s, nullptr);
    HX_stateSetStageOp(s, -1);
    HX_stateSetTexTransformFlags(s, 0);
  }
}
