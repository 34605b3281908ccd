/*
 * Stores the pending render state that HX_immEnd copies into a batch as it closes. The setters
 * write through `rs` into the shared hx_renderState instead of calling the device, so a change
 * reaches the batches closed after it and leaves earlier copies alone. HX_cameraApply writes the
 * target and viewport of the same record. Setters that take a stage go through stage(), which
 * makes an out-of-range stage a silent no-op.
 */
#include "render/draw/renderstate.h"
#include "render/resources/texcycle.h"
#include "render/resources/texture.h"

namespace {

HX_RENDERSTATE& rs = hx_renderState;

// The stage of a stage argument, or null outside the four stages.
HX_RSSTAGE* stage(uint32_t s) {
  // Only the low byte counts, so 0x101 selects stage 1. A low byte of HX_RS_STAGES or more gives
  // null.
  s &= 0xFF;
  return s < HX_RS_STAGES ? &rs.stages[s] : nullptr;
}

}  // namespace

// Does not touch cameraSlot or wireframe, which keep their values across a reset.
void HX_stateReset() {
  hx_rsWorld = hx_rsView = hx_rsProjection = &hx_rsIdentity;
  rs.pixelShader = nullptr;
  rs.zTest = 1;
  rs.zWrite = 1;
  rs.alphaTest = 0;
  rs.alphaRef = 0;
  rs.fog = 0;
  rs.cullMode = 0;
  rs.blendMode = 0;
  rs.lighting = 0;
  rs.viewport = nullptr;
  rs.target = nullptr;
  rs.clockNumber = 0;
  for (uint32_t i = 0; i < HX_RS_STAGES; i++) {
    HX_RSSTAGE& st = rs.stages[i];
    st.texture = nullptr;
    st.texTransformKind = 0;
    // Each stage starts on the coordinate set with its own number: stage 2 reads set 2 until told
    // otherwise.
    st.texCoordIndex = static_cast<uint8_t>(i);
    st.addressU = st.addressV = 0;
    st.minFilter = 2;
    st.magFilter = 1;
    st.stageOp = 0;
    st.texProg = nullptr;
    st.texTransformFlags = 0;
    st.resultArg = 1;
  }
}

void HX_stateSetPixelShader(HX_PSHADER* shader) { rs.pixelShader = shader; }
void hx_rsSetCameraSlot(int32_t slotBit) { rs.cameraSlot = slotBit; }
void HX_stateZTestOn() { rs.zTest = 1; }
void HX_stateZTestOff() { rs.zTest = 0; }
void HX_stateZWriteOn() { rs.zWrite = 1; }
void HX_stateZWriteOff() { rs.zWrite = 0; }
void HX_stateAlphaTestOn() { rs.alphaTest = 1; }
void HX_stateAlphaTestOff() { rs.alphaTest = 0; }
void HX_stateSetAlphaRef(uint8_t ref) { rs.alphaRef = ref; }
void HX_stateSetCullMode(int32_t mode) { rs.cullMode = mode; }
void HX_stateSetFog(int32_t on) { rs.fog = on; }
void HX_stateFogOn() { rs.fog = 1; }
void HX_stateFogOff() { rs.fog = 0; }
void HX_stateSetBlendMode(int32_t mode) { rs.blendMode = mode; }
void HX_stateLightingOn() { rs.lighting = 1; }
void HX_stateLightingOff() { rs.lighting = 0; }

void HX_stateSetTexture(uint32_t s, HX_TEXTURE* texture) {
  if (HX_RSSTAGE* st = stage(s)) {
    // Resolved to a single frame here, so a batch keeps the frame that was current when the
    // texture was set, not when it is drawn.
    if (texture && texture->type == HX_TEXTYPE_CYCLE) texture = HX_textureCurrentFrame(texture);
    st->texture = texture;
  }
}

void HX_stateSetTexTransform(uint32_t s, int32_t kind, const HX_TEXPROG* program) {
  if (HX_RSSTAGE* st = stage(s)) {
    st->texTransformKind = kind;
    st->texProg = program;
  }
}

void HX_stateSetTexCoordIndex(uint32_t s, uint32_t index) {
  if (HX_RSSTAGE* st = stage(s)) st->texCoordIndex = static_cast<uint8_t>(index);
}
void HX_stateSetAddressU(uint32_t s, int32_t mode) {
  if (HX_RSSTAGE* st = stage(s)) st->addressU = mode;
}
void HX_stateSetAddressV(uint32_t s, int32_t mode) {
  if (HX_RSSTAGE* st = stage(s)) st->addressV = mode;
}
void HX_stateSetMinFilter(uint32_t s, int32_t filter) {
  if (HX_RSSTAGE* st = stage(s)) st->minFilter = filter;
}
void HX_stateSetMagFilter(uint32_t s, int32_t filter) {
  if (HX_RSSTAGE* st = stage(s)) st->magFilter = filter;
}
void HX_stateSetStageOp(uint32_t s, int32_t mode) {
  if (HX_RSSTAGE* st = stage(s)) st->stageOp = mode;
}
void HX_stateSetTexTransformFlags(uint32_t s, uint32_t flags) {
  if (HX_RSSTAGE* st = stage(s)) st->texTransformFlags = flags;
}
