/*
 * Keeps one record of the device's render state and calls the device only when a wanted value
 * differs from the recorded one. Simple setters compare, store and send. The translating ones turn
 * small mode numbers into several device states, often through those simple setters. To force a
 * send, the whole-cache operations first write a stale marker into the record, then call the
 * ordinary setter. Fog hangs on the blend mode and the current camera, and some texture transforms
 * on the matrices and the bound texture, so those have to be in place first.
 */
#include <cmath>
#include <cstring>

#include "render/device/device.h"
#include "render/device/options.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/core/viewport.h"
#include "render/resources/material.h"
#include "render/resources/surface.h"
#include "render/resources/texcycle.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "shell/core/debug.h"
#include "shell/sys/plat.h"

HX_RENDERSTATE hx_renderState;
// Borrowed pointers, not copies: hx_rsSetTexTransform reads the view and projection through them
// later, so a matrix must outlive its time as the current one.
const MTX* hx_rsWorld = nullptr;
const MTX* hx_rsView = nullptr;
const MTX* hx_rsProjection = nullptr;
MTX hx_worldViewProj;
HX_CAMERA* hx_rsCurrentCamera = nullptr;
int32_t hx_materialPassMarker = 0;
int32_t hx_presentMarker = 0;
const MTX hx_rsIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

namespace {

// Another name for the global record, so every write here is at once visible to code that reads
// hx_renderState.
HX_RENDERSTATE& rs = hx_renderState;

// Latch for g_border: 0 until hx_shadowMapBorder has filled the vertices, then 1 until
// hx_renderStateInit clears it.
int g_borderSet = 0;
float g_border[8][4];

// Makes a marker pointer that no real object is expected to equal, so the next comparing setter
// sees a difference. It must not be dereferenced; code that might meet one tests for it first, as
// usable and hx_rsSetViewport do.
template <typename T>
T* stale(uintptr_t marker) {
  return reinterpret_cast<T*>(marker);
}

// This and the two helpers below send straight to the device without looking at the record;
// comparing and storing is the caller's job.
void setRS(uint32_t state, uint32_t value) { PF_gfxSetRenderState(hx_d3dDevice, state, value); }
void setTSS(uint32_t stage, uint32_t type, uint32_t value) {
  PF_gfxSetTextureStageState(hx_d3dDevice, stage, type, value);
}
void setSamp(uint32_t stage, uint32_t type, uint32_t value) { PF_gfxSetSamplerState(hx_d3dDevice, stage, type, value); }

// A stage argument, or -1 for one outside the four stages (nothing is done).
int32_t stageOf(uint32_t stage) {
  // Only the low byte counts: 0x101 becomes stage 1, while 5 gives -1 and the calling setter
  // returns without touching record or device.
  stage &= 0xFF;
  return stage < HX_RS_STAGES ? static_cast<int32_t>(stage) : -1;
}

// A matrix pointer that is stale or unset reads as the identity.
const MTX* usable(const MTX* m) {
  // Needed because the pointers are null after hx_renderStateInit and stale after hx_rsInvalidate,
  // and a texture transform may be set before any new matrix arrives.
  return m && reinterpret_cast<uintptr_t>(m) != HX_RS_STALE_POINTER ? m : &hx_rsIdentity;
}

// Blend table: operation, source, destination and the fog colour rule.
enum { FOG_CAMERA, FOG_WHITE, FOG_BLACK, FOG_NONE };
// One row per blend mode. op, src and dst are sent only for modes other than 0; an unsupported row
// makes hx_rsSetBlendMode abort.
struct BlendRow {
  uint32_t op, src, dst;
  int fog;
  bool supported;
};
// The fog colour is picked so that full fog leaves the picture behind alone. Mode 1 multiplies
// source by destination, so white fog gives 1 x dst. Mode 6 adds the two, so black fog gives 0 +
// dst.
const BlendRow kBlend[17] = {
    {0, 0, 0, FOG_CAMERA, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTCOLOR, PF_GFX_BLEND_ZERO, FOG_WHITE, true},
    {0, 0, 0, FOG_NONE, false},
    {0, 0, 0, FOG_NONE, false},
    {0, 0, 0, FOG_NONE, false},
    {0, 0, 0, FOG_NONE, false},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_ONE, PF_GFX_BLEND_ONE, FOG_BLACK, true},
    {PF_GFX_BLENDOP_REVSUBTRACT, PF_GFX_BLEND_ONE, PF_GFX_BLEND_ONE, FOG_BLACK, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_INVSRCALPHA, FOG_CAMERA, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_INVSRCALPHA, PF_GFX_BLEND_SRCALPHA, FOG_NONE, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTCOLOR, PF_GFX_BLEND_ONE, FOG_BLACK, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_ONE, FOG_BLACK, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCCOLOR, PF_GFX_BLEND_INVSRCCOLOR, FOG_BLACK, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCCOLOR, PF_GFX_BLEND_INVSRCALPHA, FOG_BLACK, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTALPHA, PF_GFX_BLEND_ONE, FOG_BLACK, true},
    {PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_ZERO, FOG_WHITE, true},
    {PF_GFX_BLENDOP_REVSUBTRACT, PF_GFX_BLEND_DESTALPHA, PF_GFX_BLEND_ONE, FOG_BLACK, true},
};

// Works out the fog from the record, the blend mode's rule and the current camera. It runs from
// hx_rsSetBlendMode alone, so rs.fog, rs.blendMode and hx_rsCurrentCamera must be up to date
// before that call.
void applyFog() {
  const HX_CAMERA* cam = hx_rsCurrentCamera;
  // No camera means no fog: hx_rsSetRenderTarget and hx_rsSetViewport pass a null camera to
  // hx_rsSetTarget, so the next blend change after them switches fog off.
  if (!rs.fog || !cam || !cam->fogOn) {
    setRS(PF_GFX_RS_FOGENABLE, 0);
    return;
  }
  uint32_t colour = 0;
  switch (kBlend[rs.blendMode].fog) {
    case FOG_CAMERA:
      // Packs alpha, red, green, blue from the high byte down. A fog colour of red 1, green 0.5,
      // blue 0 and alpha 1 gives 0xFFFF7F00, since 0.5 x 255 = 127.5 is cut to 127.
      colour = hx_channelByte(cam->fogColour[3]) << 24 | hx_channelByte(cam->fogColour[0]) << 16 |
               hx_channelByte(cam->fogColour[1]) << 8 | hx_channelByte(cam->fogColour[2]);
      break;
    case FOG_WHITE: colour = 0xFFFFFFFFu; break;
    case FOG_BLACK: colour = 0xFF000000u; break;
    default: DEBUG_ABORT("[HX] The fog colour modifier has not been implemented for this blend mode!");
  }
  if (HX_getFogEnabled()) {
    setRS(PF_GFX_RS_FOGENABLE, 1);
    setRS(PF_GFX_RS_FOGCOLOR, colour);
    // The device takes every render state as a 32-bit integer, so the distances travel as the raw
    // bits of their floats.
    setRS(PF_GFX_RS_FOGSTART, hx_floatWord(cam->fogStart));
    setRS(PF_GFX_RS_FOGEND, hx_floatWord(cam->fogEnd));
  } else {
    setRS(PF_GFX_RS_FOGENABLE, 0);
  }
  setRS(PF_GFX_RS_FOGTABLEMODE, PF_GFX_FOG_LINEAR);
  setRS(PF_GFX_RS_RANGEFOGENABLE, 0);
}

// Common body of the six matrix setters. Without force only the pointer is compared, so a matrix
// edited in place at the same address is not noticed and needs a Force setter. The pointer must
// not be null, because the matrix is copied from it.
void setMatrix(const MTX*& cached, uint32_t state, const MTX* m, bool force) {
  if (!force && cached == m) return;
  cached = m;
  PfGfxMatrix d;
  std::memcpy(&d, m, sizeof d);
  PF_gfxSetTransform(hx_d3dDevice, state, &d);
  PfGfxMatrix w, v, p;
  // All three matrices are read back from the device instead of through the cached pointers, since
  // the other two pointers may be null or stale at this moment.
  PF_gfxGetTransform(hx_d3dDevice, PF_GFX_TS_WORLD, &w);
  PF_gfxGetTransform(hx_d3dDevice, PF_GFX_TS_VIEW, &v);
  PF_gfxGetTransform(hx_d3dDevice, PF_GFX_TS_PROJECTION, &p);
  MTX mw, mv, mp, wv, wvp;
  std::memcpy(&mw, &w, sizeof mw);
  std::memcpy(&mv, &v, sizeof mv);
  std::memcpy(&mp, &p, sizeof mp);
  // World comes first and projection last, the order for row vectors; the product is transposed
  // only at the end.
  MTX_multiply(&mw, &mv, &wv);
  MTX_multiply(&wv, &mp, &wvp);
  MTX_transpose(&wvp, &hx_worldViewProj);
}

// Sends a stage's texture matrix every time; no copy of it is kept in the record to compare with.
void setTextureMatrix(int32_t stage, const MTX& m) {
  PfGfxMatrix d;
  std::memcpy(&d, &m, sizeof d);
  PF_gfxSetTransform(hx_d3dDevice, PF_GFX_TS_TEXTURE0 + static_cast<uint32_t>(stage), &d);
}

// Cached stage-state setter.
void stageState(uint32_t stage, uint32_t HX_RSSTAGE::*field, uint32_t type, uint32_t value) {
  const int32_t s = stageOf(stage);
  if (s < 0) return;
  // The member pointer picks which field of the stage is compared, so one body serves the flags,
  // the result argument and all colour and alpha operations and arguments.
  uint32_t& cached = rs.stages[s].*field;
  if (cached == value) return;
  cached = value;
  setTSS(static_cast<uint32_t>(s), type, value);
}

// The 8-bit alpha reference has no value a setter is never asked for: the
// whole-cache operations send it unconditionally.
void forceAlphaRef(uint8_t ref) {
  // The stale-marker trick fails here because all 256 values of the byte are legal references, so
  // the value is stored and sent without a comparison.
  rs.alphaRef = ref;
  setRS(PF_GFX_RS_ALPHAREF, ref);
}

// Sends the states both whole-cache operations begin with: depth test and
// write on, the alpha test as given, alpha reference 0, no culling, record
// fog off, blending off and lighting off.
void forceDrawStates(int32_t alphaTest) {
  // -1 is neither on nor off, so the setter that follows cannot return early and the device is
  // certain to get the state. The same pattern repeats for each state below.
  rs.zTest = -1;
  hx_rsZTestOn();
  rs.zWrite = -1;
  hx_rsZWriteOn();
  rs.alphaTest = -1;
  hx_rsSetAlphaTest(alphaTest);
  forceAlphaRef(0);
  rs.cullMode = -1;
  hx_rsSetCullMode(0);
  // Must come before the blend mode is set: hx_rsSetBlendMode ends in applyFog, which reads this
  // field and then switches device fog off.
  rs.fog = 0;
  rs.blendMode = -1;
  hx_rsSetBlendMode(0);
  rs.lighting = -1;
  hx_rsLightingOff();
}

}  // namespace

uint32_t hx_channelByte(float channel) {
  const float v = channel * 255.0f;
  // Written as a negated range test so that a NaN, which fails both comparisons, also gives 0.
  // Converting a float outside the int range would be undefined behaviour.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  // Keeps the low byte instead of clamping: 1.5 gives 382, which becomes 126. Callers that want
  // saturation must clamp first.
  return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu;
}

uint32_t hx_floatWord(float f) {
  uint32_t u;
  // Copies the bits instead of converting the value: 1.0f becomes 0x3F800000, not 1.
  std::memcpy(&u, &f, sizeof u);
  return u;
}

void hx_renderStateInit() {
  // Touches the record only, not the device. The zeroes claim that depth test, lighting and so on
  // are off, which need not be true until hx_rsResetAll has forced both sides to agree.
  std::memset(&rs, 0, sizeof rs);
  rs.cameraSlot = -1;
  hx_rsWorld = hx_rsView = hx_rsProjection = nullptr;
  std::memset(&hx_worldViewProj, 0, sizeof hx_worldViewProj);
  hx_rsCurrentCamera = nullptr;
  hx_materialPassMarker = 0;
  hx_presentMarker = 0;
  g_borderSet = 0;
  std::memset(g_border, 0, sizeof g_border);
}

// ---- Simple cached setters --------------------------------------------------

int32_t HX_getOffscreenEnabled() { return hx_offscreenEnabled; }
// Nothing is rebound here; hx_rsSetTexture reads the flag when it next resolves the front-buffer
// texture.
void HX_setOffscreenEnabled(int32_t on) { hx_offscreenEnabled = on; }

void hx_rsWireframeOn() {
  if (rs.wireframe == 1) return;
  rs.wireframe = 1;
  setRS(PF_GFX_RS_FILLMODE, PF_GFX_FILL_WIREFRAME);
}

void hx_rsWireframeOff() {
  if (rs.wireframe == 0) return;
  rs.wireframe = 0;
  setRS(PF_GFX_RS_FILLMODE, PF_GFX_FILL_SOLID);
}

// An unchanged declaration answers PF_GFX_OK without asking the device.
int32_t hx_rsSetVertexDecl(PfGfxVertexDecl* decl) {
  if (rs.vertexDecl == decl) return PF_GFX_OK;
  rs.vertexDecl = decl;
  // A declaration and a vertex format replace each other on the device. Forgetting the format
  // makes a later hx_rsSetFvf with the earlier value reach the device again; hx_rsSetFvf does the
  // same to the declaration.
  rs.fvf = 0;
  return PF_gfxSetVertexDeclaration(hx_d3dDevice, decl);
}

void hx_rsSetFvf(uint32_t fvf) {
  if (rs.fvf == fvf) return;
  rs.fvf = fvf;
  rs.vertexDecl = nullptr;
  PF_gfxSetFVF(hx_d3dDevice, fvf);
}

void hx_rsSetIndices(PfGfxIndexBuffer* indices, uintptr_t base) {
  if (rs.indices == indices && rs.indexBase == base) return;
  rs.indices = indices;
  // The device call takes no base, so the base is only kept in the record; a change of base alone
  // still sends the buffer again.
  rs.indexBase = base;
  PF_gfxSetIndices(hx_d3dDevice, indices);
}

void hx_rsSetStream(uint32_t stream, PfGfxVertexBuffer* buffer, uint32_t stride) {
  if (stream >= HX_RS_STREAMS) return;
  // Done before the comparison so that the count also covers a buffer that is already recorded.
  // Setting a null buffer never raises the count.
  if (buffer && stream >= rs.streamCount) rs.streamCount = stream + 1;
  if (rs.streams[stream] == buffer && rs.strides[stream] == stride) return;
  rs.streams[stream] = buffer;
  rs.strides[stream] = stride;
  PF_gfxSetStreamSource(hx_d3dDevice, stream, buffer, 0, stride);
}

void hx_rsSetStreamCount(uint32_t n) {
  // Streams already null are skipped, so only real bindings cost a device call. If n is above the
  // current count the loop does not run and the count simply grows.
  for (uint32_t i = n; i < rs.streamCount && i < HX_RS_STREAMS; i++)
    if (rs.streams[i]) {
      rs.streams[i] = nullptr;
      rs.strides[i] = 0;
      PF_gfxSetStreamSource(hx_d3dDevice, i, nullptr, 0, 0);
    }
  rs.streamCount = n;
}

void hx_rsZTestOn() {
  if (rs.zTest == 1) return;
  rs.zTest = 1;
  setRS(PF_GFX_RS_ZENABLE, PF_GFX_ZB_TRUE);
  // The compare function goes along with each switch-on, so equal depth passes and a surface can
  // be drawn again over itself.
  setRS(PF_GFX_RS_ZFUNC, PF_GFX_CMP_LESSEQUAL);
}

void hx_rsZTestOff() {
  if (rs.zTest == 0) return;
  rs.zTest = 0;
  setRS(PF_GFX_RS_ZENABLE, PF_GFX_ZB_FALSE);
}

void hx_rsZWriteOn() {
  if (rs.zWrite == 1) return;
  rs.zWrite = 1;
  setRS(PF_GFX_RS_ZWRITEENABLE, 1);
}

void hx_rsZWriteOff() {
  if (rs.zWrite == 0) return;
  rs.zWrite = 0;
  setRS(PF_GFX_RS_ZWRITEENABLE, 0);
}

void hx_rsSetAlphaTest(int32_t on) {
  if (rs.alphaTest == on) return;
  rs.alphaTest = on;
  setRS(PF_GFX_RS_ALPHATESTENABLE, on ? 1u : 0u);
  // A pixel passes when its alpha is at or above the reference, so with the reference 0 that the
  // whole-cache operations set, every pixel passes.
  if (on == 1) setRS(PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_GREATEREQUAL);
}

void hx_rsAlphaTestOn() { hx_rsSetAlphaTest(1); }

void hx_rsSetAlphaRef(uint8_t ref) {
  if (rs.alphaRef == ref) return;
  rs.alphaRef = ref;
  setRS(PF_GFX_RS_ALPHAREF, ref);
}

void hx_rsSetCullMode(int32_t mode) {
  if (rs.cullMode == mode) return;
  rs.cullMode = mode;
  static const uint32_t kCull[3] = {PF_GFX_CULL_NONE, PF_GFX_CULL_CCW, PF_GFX_CULL_CW};
  if (mode >= 0 && mode <= 2) setRS(PF_GFX_RS_CULLMODE, kCull[mode]);
}

void hx_rsLightingOn() {
  if (rs.lighting == 1) return;
  rs.lighting = 1;
  setRS(PF_GFX_RS_LIGHTING, 1);
}

void hx_rsLightingOff() {
  if (rs.lighting == 0) return;
  rs.lighting = 0;
  setRS(PF_GFX_RS_LIGHTING, 0);
}

void hx_rsColourWriteApply() {
  // The device holds one mask for the four recorded channels, so a change to one channel sends all
  // of them: red and alpha alone give 1 | 8 = 9.
  const uint32_t mask = (rs.colourWrite[0] ? 1u : 0u) | (rs.colourWrite[1] ? 2u : 0u) |
                        (rs.colourWrite[2] ? 4u : 0u) | (rs.colourWrite[3] ? 8u : 0u);
  setRS(PF_GFX_RS_COLORWRITEENABLE, mask);
}

namespace {
void colourWrite(int index, int32_t on) {
  if (rs.colourWrite[index] == on) return;
  rs.colourWrite[index] = on;
  hx_rsColourWriteApply();
}
}  // namespace

void hx_rsColourWriteRed(int32_t on) { colourWrite(0, on); }
void hx_rsColourWriteGreen(int32_t on) { colourWrite(1, on); }
void hx_rsColourWriteBlue(int32_t on) { colourWrite(2, on); }
void hx_rsColourWriteAlpha(int32_t on) { colourWrite(3, on); }

void hx_rsSetTexCoordIndex(uint32_t stage, uint32_t index) {
  const int32_t s = stageOf(stage);
  if (s < 0) return;
  HX_RSSTAGE& st = rs.stages[s];
  const auto i = static_cast<uint8_t>(index);
  if (st.texCoordIndex == i) return;
  st.texCoordIndex = i;
  // The other transform kinds use this same device state to select generated coordinates, and
  // sending a set number would end that. The index is still recorded, and hx_rsSetTexTransform
  // sends it when the stage returns to kind 0.
  if (st.texTransformKind == 0) setTSS(static_cast<uint32_t>(s), PF_GFX_TSS_TEXCOORDINDEX, i);
}

void hx_rsSetTexTransformFlags(uint32_t stage, uint32_t flags) {
  stageState(stage, &HX_RSSTAGE::texTransformFlags, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, flags);
}

uint32_t hx_rsGetTexTransformFlags(uint32_t stage) {
  const int32_t s = stageOf(stage);
  // Answers from the record without asking the device; a stage outside the four reads as 0.
  return s < 0 ? 0 : rs.stages[s].texTransformFlags;
}

void hx_rsSetResultArg(uint32_t stage, uint32_t arg) {
  stageState(stage, &HX_RSSTAGE::resultArg, PF_GFX_TSS_RESULTARG, arg);
}
void hx_rsSetColourOp(uint32_t stage, uint32_t v) { stageState(stage, &HX_RSSTAGE::colourOp, PF_GFX_TSS_COLOROP, v); }
void hx_rsSetColourArg0(uint32_t stage, uint32_t v) {
  stageState(stage, &HX_RSSTAGE::colourArg0, PF_GFX_TSS_COLORARG0, v);
}
void hx_rsSetColourArg1(uint32_t stage, uint32_t v) {
  stageState(stage, &HX_RSSTAGE::colourArg1, PF_GFX_TSS_COLORARG1, v);
}
void hx_rsSetColourArg2(uint32_t stage, uint32_t v) {
  stageState(stage, &HX_RSSTAGE::colourArg2, PF_GFX_TSS_COLORARG2, v);
}
void hx_rsSetAlphaOp(uint32_t stage, uint32_t v) { stageState(stage, &HX_RSSTAGE::alphaOp, PF_GFX_TSS_ALPHAOP, v); }
void hx_rsSetAlphaArg0(uint32_t stage, uint32_t v) {
  stageState(stage, &HX_RSSTAGE::alphaArg0, PF_GFX_TSS_ALPHAARG0, v);
}
void hx_rsSetAlphaArg1(uint32_t stage, uint32_t v) {
  stageState(stage, &HX_RSSTAGE::alphaArg1, PF_GFX_TSS_ALPHAARG1, v);
}
void hx_rsSetAlphaArg2(uint32_t stage, uint32_t v) {
  stageState(stage, &HX_RSSTAGE::alphaArg2, PF_GFX_TSS_ALPHAARG2, v);
}

// ---- Translating setters ----------------------------------------------------

void hx_rsSetBlendMode(int32_t mode) {
  if (mode == rs.blendMode) return;
  if (mode < 0 || mode > 16 || !kBlend[mode].supported) DEBUG_ABORT("[HX] Unrecognized blend mode!");
  // Stored before applyFog runs, because that function looks up the fog rule with rs.blendMode.
  rs.blendMode = mode;
  if (mode == 0) {
    // With blending off the operation and factors have no effect, so the old ones stay on the
    // device; any later non-zero mode sends its own.
    setRS(PF_GFX_RS_ALPHABLENDENABLE, 0);
  } else {
    setRS(PF_GFX_RS_ALPHABLENDENABLE, 1);
    setRS(PF_GFX_RS_BLENDOP, kBlend[mode].op);
    setRS(PF_GFX_RS_SRCBLEND, kBlend[mode].src);
    setRS(PF_GFX_RS_DESTBLEND, kBlend[mode].dst);
  }
  // Fog is refreshed only when the blend mode really changes, as an equal mode has already
  // returned above.
  applyFog();
}

// Turns one combine mode into the stage's operations and arguments, each through its cached
// setter, so moving between similar modes sends only the differences.
void hx_rsSetStageOp(uint32_t stage, int32_t mode) {
  const int32_t si = stageOf(stage);
  if (si < 0) return;
  const auto s = static_cast<uint32_t>(si);
  // Keeps the mode as it was asked for; 10 and 11 are folded into 8 and 9 only afterwards, for the
  // table lookup.
  rs.stages[si].stageOp = mode;
  hx_rsSetAlphaArg1(s, PF_GFX_TA_TEXTURE);
  hx_rsSetAlphaArg2(s, PF_GFX_TA_CURRENT);
  // Every call puts the result argument back to the current register, so a caller that wants
  // another must set it after the mode, as hx_rsApplyState does.
  hx_rsSetResultArg(s, PF_GFX_TA_CURRENT);
  if (mode == 10) mode = 8;
  if (mode == 11) mode = 9;
  struct Row {
    uint32_t colour, alpha;
  };
  static const Row kOps[17] = {
      {PF_GFX_TOP_DISABLE, PF_GFX_TOP_DISABLE},          // -1
      {PF_GFX_TOP_SELECTARG1, PF_GFX_TOP_SELECTARG1},    // 0
      {PF_GFX_TOP_MODULATE, PF_GFX_TOP_MODULATE},        // 1
      {PF_GFX_TOP_ADD, PF_GFX_TOP_MODULATE},             // 2
      {PF_GFX_TOP_SUBTRACT, PF_GFX_TOP_MODULATE},        // 3
      {PF_GFX_TOP_BLENDTEXTUREALPHA, PF_GFX_TOP_ADD},    // 4
      {PF_GFX_TOP_MULTIPLYADD, PF_GFX_TOP_MODULATE},     // 5
      {PF_GFX_TOP_MODULATE, PF_GFX_TOP_MODULATE},        // 6
      {PF_GFX_TOP_SELECTARG1, PF_GFX_TOP_SELECTARG2},    // 7
      {PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_SELECTARG1},    // 8
      {PF_GFX_TOP_MODULATE, PF_GFX_TOP_SELECTARG2},      // 9
      {0, 0},                                            // 10 (as 8)
      {0, 0},                                            // 11 (as 9)
      {PF_GFX_TOP_MULTIPLYADD, PF_GFX_TOP_SELECTARG2},   // 12
      {PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_SELECTARG2},    // 13
      {PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_MODULATE},      // 14
      {PF_GFX_TOP_ADD, PF_GFX_TOP_SELECTARG2},           // 15
  };
  if (mode < -1 || mode > 15) return;
  // The table starts at mode -1, hence the shift by one: -1 reads row 0 and 15 reads row 16.
  const Row& r = kOps[mode + 1];
  hx_rsSetColourOp(s, r.colour);
  // Only the colour arguments that the operation reads are sent. The others keep their recorded
  // values, which still match whatever was sent last.
  switch (r.colour) {
    case PF_GFX_TOP_DISABLE: break;
    case PF_GFX_TOP_SELECTARG1: hx_rsSetColourArg1(s, PF_GFX_TA_TEXTURE); break;
    case PF_GFX_TOP_SELECTARG2: hx_rsSetColourArg2(s, PF_GFX_TA_CURRENT); break;
    // Computes argument 0 + argument 1 x argument 2, here current + texture x current.
    case PF_GFX_TOP_MULTIPLYADD:
      hx_rsSetColourArg0(s, PF_GFX_TA_CURRENT);
      hx_rsSetColourArg1(s, PF_GFX_TA_TEXTURE);
      hx_rsSetColourArg2(s, PF_GFX_TA_CURRENT);
      break;
    default:
      hx_rsSetColourArg1(s, PF_GFX_TA_TEXTURE);
      hx_rsSetColourArg2(s, PF_GFX_TA_CURRENT);
  }
  if (mode == 6) hx_rsSetAlphaArg0(s, PF_GFX_TA_CURRENT);
  hx_rsSetAlphaOp(s, r.alpha);
}

namespace {
void address(uint32_t stage, int32_t HX_RSSTAGE::*field, uint32_t type, int32_t mode) {
  const int32_t s = stageOf(stage);
  if (s < 0) return;
  int32_t& cached = rs.stages[s].*field;
  if (cached == mode) return;
  cached = mode;
  static const uint32_t kAddress[3] = {PF_GFX_TADDRESS_WRAP, PF_GFX_TADDRESS_CLAMP, PF_GFX_TADDRESS_MIRROR};
  // Mode 3 falls back to clamping on a device without border addressing. The record still says 3,
  // and hx_shadowMapBorder draws the black edge that clamping then repeats outwards.
  if (mode >= 0 && mode <= 2)
    setSamp(static_cast<uint32_t>(s), type, kAddress[mode]);
  else if (mode == 3)
    setSamp(static_cast<uint32_t>(s), type, hx_borderAddressing ? PF_GFX_TADDRESS_BORDER : PF_GFX_TADDRESS_CLAMP);
}
}  // namespace

void hx_rsSetAddressU(uint32_t stage, int32_t mode) { address(stage, &HX_RSSTAGE::addressU, PF_GFX_SAMP_ADDRESSU, mode); }
void hx_rsSetAddressV(uint32_t stage, int32_t mode) { address(stage, &HX_RSSTAGE::addressV, PF_GFX_SAMP_ADDRESSV, mode); }

void hx_rsSetMinFilter(uint32_t stage, int32_t filter) {
  const int32_t s = stageOf(stage);
  if (s < 0 || rs.stages[s].minFilter == filter) return;
  rs.stages[s].minFilter = filter;
  // Each row pairs the minifying filter with the mip-map filter: filter 0 ignores mip-maps, 1
  // takes the nearest level, and 2 and 3 blend between levels.
  static const uint32_t kMin[4][2] = {{PF_GFX_TEXF_POINT, PF_GFX_TEXF_NONE},
                                      {PF_GFX_TEXF_POINT, PF_GFX_TEXF_POINT},
                                      {PF_GFX_TEXF_LINEAR, PF_GFX_TEXF_LINEAR},
                                      {PF_GFX_TEXF_ANISOTROPIC, PF_GFX_TEXF_LINEAR}};
  if (filter < 0 || filter > 3) return;
  setSamp(static_cast<uint32_t>(s), PF_GFX_SAMP_MINFILTER, kMin[filter][0]);
  setSamp(static_cast<uint32_t>(s), PF_GFX_SAMP_MIPFILTER, kMin[filter][1]);
}

void hx_rsSetMagFilter(uint32_t stage, int32_t filter) {
  const int32_t s = stageOf(stage);
  if (s < 0 || rs.stages[s].magFilter == filter) return;
  rs.stages[s].magFilter = filter;
  if (filter == 0 || filter == 1)
    setSamp(static_cast<uint32_t>(s), PF_GFX_SAMP_MAGFILTER, filter ? PF_GFX_TEXF_LINEAR : PF_GFX_TEXF_POINT);
}

void hx_rsSetTexture(uint32_t stage, HX_TEXTURE* texture) {
  const int32_t si = stageOf(stage);
  if (si < 0) return;
  const auto s = static_cast<uint32_t>(si);
  HX_RSSTAGE& st = rs.stages[si];
  // The texture is resolved to the one really bound before the comparison. A cycle that has moved
  // to a new frame therefore differs from the record and is sent, although the caller passed the
  // same pointer.
  if (texture && texture->type == HX_TEXTYPE_CYCLE) texture = HX_textureCurrentFrame(texture);
  // Materials name the previous picture by the stand-in texture.
  if (texture == &hx_prevFrameTexture) texture = hx_frontBufferTexture;
  // In off-screen mode the two front buffers alternate, so during a material pass the texture of
  // the one not being drawn is bound; otherwise the stage would read the picture it is drawing
  // into.
  if (texture && texture == hx_frontBufferTexture && hx_offscreenEnabled && hx_materialPassMarker)
    texture = hx_frontBufferPrevious();
  if (texture == st.texture) return;
  st.texture = texture;
  if (!texture) {
    PF_gfxSetTexture(hx_d3dDevice, s, nullptr);
  } else if (texture->converted && texture->paletteCount && texture->paletteTable) {
    st.frame = static_cast<uint16_t>(texture->paletteIndex);
    PF_gfxSetTexture(hx_d3dDevice, s, texture->paletteTable[texture->paletteIndex]);
  } else {
    PF_gfxSetTexture(hx_d3dDevice, s, texture->deviceTexture);
  }
  // A stage that no longer holds a palette texture forgets its palette, so the next such texture
  // loads its entries again even if they are the same ones.
  if ((!texture || !texture->paletteCount) && st.paletteEntry) {
    PF_gfxSetCurrentTexturePalette(hx_d3dDevice, 0);
    st.paletteEntry = nullptr;
  }
}

// Switches palettes in one of two ways. An unconverted texture has its palette entries loaded into
// the device, a converted one has another of its ready-made device textures bound.
void hx_rsSetTextureFrame(uint32_t n) {
  for (uint32_t s = 0; s < HX_RS_STAGES; s++) {
    HX_RSSTAGE& st = rs.stages[s];
    HX_TEXTURE* t = st.texture;
    if (!t || t->paletteCount == 0 || !t->paletteTable) continue;
    if (n >= t->paletteCount) n = 0;
    if (!t->converted) {
      const void* entry = t->paletteTable[n];
      // Entries are compared by address, so editing a palette in place does not cause it to be
      // loaded again.
      if (entry != st.paletteEntry) {
        PF_gfxSetPaletteEntries(hx_d3dDevice, 0, static_cast<const PfGfxPaletteEntry*>(entry));
        PF_gfxSetCurrentTexturePalette(hx_d3dDevice, 0);
        st.paletteEntry = entry;
      }
    } else if (n != st.frame) {
      // The texture pointer stays the same when only its frame changes, so the record is cleared
      // first; otherwise hx_rsSetTexture would return early and the old frame would stay bound.
      st.texture = nullptr;
      t->paletteIndex = static_cast<int32_t>(n);
      hx_rsSetTexture(s, t);
    }
  }
}

// Chooses where a stage's coordinates come from and builds the matrix applied to them. Coordinate
// source and matrix are sent without comparison, and view, projection and texture size are read
// now, so they must be set first and a later change to them needs another call.
void hx_rsSetTexTransform(uint32_t stage, int32_t kind, const HX_TEXPROG* program) {
  const int32_t si = stageOf(stage);
  if (si < 0) return;
  const auto s = static_cast<uint32_t>(si);
  HX_RSSTAGE& st = rs.stages[si];
  st.texTransformKind = kind;
  st.texProg = program;
  MTX m;
  std::memset(&m, 0, sizeof m);
  const MTX& view = *usable(hx_rsView);
  switch (kind) {
    case 0:
      setTSS(s, PF_GFX_TSS_TEXCOORDINDEX, st.texCoordIndex);
      if (program) {
        HxTexMatrix t;
        HX_texProgEval(&t, program);
        m.m[0][0] = t.m[0][0];
        m.m[0][1] = t.m[0][1];
        m.m[1][0] = t.m[1][0];
        m.m[1][1] = t.m[1][1];
        // The translation moves from row 3 to row 2 because the device extends a two-component
        // coordinate with 1 in third place. A value of 0.25 in t.m[3][0] thus shifts u by 0.25.
        m.m[2][0] = t.m[3][0];
        m.m[2][1] = t.m[3][1];
        setTextureMatrix(si, m);
        hx_rsSetTexTransformFlags(s, PF_GFX_TTFF_COUNT2);
      } else if (st.texTransformFlags != 0) {
        hx_rsSetTexTransformFlags(s, PF_GFX_TTFF_DISABLE);
      }
      break;
    case 1:
      setTSS(s, PF_GFX_TSS_TEXCOORDINDEX, PF_GFX_TSS_TCI_CAMERASPACENORMAL);
      // Maps normal components from -1..1 to 0..1 with v pointing down: x = 1 gives u = 1, and y =
      // 1 gives v = 0. Generated normals have three components, so here the offset belongs in row
      // 3.
      m.m[0][0] = 0.5f;
      m.m[1][1] = -0.5f;
      m.m[3][0] = 0.5f;
      m.m[3][1] = 0.5f;
      setTextureMatrix(si, m);
      hx_rsSetTexTransformFlags(s, PF_GFX_TTFF_COUNT2);
      break;
    case 2: setTSS(s, PF_GFX_TSS_TEXCOORDINDEX, PF_GFX_TSS_TCI_CAMERASPACEREFLECTIONVECTOR); break;
    case 3:
      setTSS(s, PF_GFX_TSS_TEXCOORDINDEX, PF_GFX_TSS_TCI_CAMERASPACENORMAL);
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) m.m[r][c] = view.m[c][r];
      setTextureMatrix(si, m);
      hx_rsSetTexTransformFlags(s, PF_GFX_TTFF_COUNT3);
      break;
    case 4: {
      setTSS(s, PF_GFX_TSS_TEXCOORDINDEX, PF_GFX_TSS_TCI_CAMERASPACEPOSITION);
      // Projects the camera-space position as the camera does, then maps -1..1 to 0..1 with v
      // flipped, so that the texture lies over the screen.
      m = *usable(hx_rsProjection);
      m.m[0][0] = 0.5f * m.m[0][0];
      m.m[1][1] = -0.5f * m.m[1][1];
      // Half a texel of the bound texture; a stage without a texture has none.
      const float w = st.texture ? static_cast<float>(st.texture->width) : 0.0f;
      const float h = st.texture ? static_cast<float>(st.texture->height) : 0.0f;
      // The offset sits in the z row because a perspective projection divides by view depth, which
      // cancels the z factor and leaves a constant. For a texture 256 wide it is 0.5 + 0.5 / 256 =
      // 0.501953125.
      m.m[2][0] += 0.5f + (w > 0.0f ? 0.5f / w : 0.0f);
      m.m[2][1] += 0.5f + (h > 0.0f ? 0.5f / h : 0.0f);
      if (program) {
        HxTexMatrix t;
        HX_texProgEval(&t, program);
        // Applies the program's 2 x 2 part after the projection. Its translation is then added to
        // the z row as well, so that it too survives the divide as a constant.
        for (int r = 0; r < 3; r++) {
          const float x = m.m[r][0], y = m.m[r][1];
          m.m[r][0] = x * t.m[0][0] + y * t.m[1][0];
          m.m[r][1] = x * t.m[0][1] + y * t.m[1][1];
        }
        m.m[2][0] += t.m[3][0];
        m.m[2][1] += t.m[3][1];
      }
      setTextureMatrix(si, m);
      hx_rsSetTexTransformFlags(s, PF_GFX_TTFF_COUNT4 | PF_GFX_TTFF_PROJECTED);
      break;
    }
    case 6:
      setTSS(s, PF_GFX_TSS_TEXCOORDINDEX, PF_GFX_TSS_TCI_CAMERASPACENORMAL);
      for (int r = 0; r < 3; r++) {
        // Like kind 1 but for the world-space normal: the dot products with view rows 0 and 1 undo
        // the view rotation, and the halves map the result to 0..1.
        m.m[r][0] = 0.5f * view.m[0][r];
        m.m[r][1] = -0.5f * view.m[1][r];
      }
      m.m[3][0] = 0.5f;
      m.m[3][1] = 0.5f;
      setTextureMatrix(si, m);
      hx_rsSetTexTransformFlags(s, PF_GFX_TTFF_COUNT2);
      break;
    default: break;
  }
}

// ---- Matrices and targets -----------------------------------------------------

void hx_rsSetWorld(const MTX* m) { setMatrix(hx_rsWorld, PF_GFX_TS_WORLD, m, false); }
void hx_rsSetView(const MTX* m) { setMatrix(hx_rsView, PF_GFX_TS_VIEW, m, false); }
void hx_rsSetProjection(const MTX* m) { setMatrix(hx_rsProjection, PF_GFX_TS_PROJECTION, m, false); }
void hx_rsForceWorld(const MTX* m) { setMatrix(hx_rsWorld, PF_GFX_TS_WORLD, m, true); }
void hx_rsForceView(const MTX* m) { setMatrix(hx_rsView, PF_GFX_TS_VIEW, m, true); }
void hx_rsForceProjection(const MTX* m) { setMatrix(hx_rsProjection, PF_GFX_TS_PROJECTION, m, true); }

// Sends target and depth surface on every call and leaves rs.target and rs.viewport alone; keeping
// those is up to hx_rsSetRenderTarget and hx_rsSetViewport.
int32_t hx_rsSetTarget(HX_CAMERA* camera, HX_SURFACE* surface, HX_VIEWPORT* viewport) {
  hx_rsCurrentCamera = camera;
  PfGfxSurface* colour;
  PfGfxSurface* depth;
  int32_t w, h;
  if (!surface) {
    colour = hx_frameSurface.colourSurface;
    depth = hx_presentMarker ? nullptr : hx_dev.depthSurface;
    w = PLAT_getWidth();
    h = PLAT_getHeight();
  } else {
    colour = surface->colourSurface;
    depth = surface->depthSurface;
    w = surface->width;
    h = surface->height;
  }
  PF_gfxSetRenderTarget(hx_d3dDevice, 0, colour);
  PF_gfxSetDepthStencilSurface(hx_d3dDevice, depth);
  if (viewport) {
    int32_t x = viewport->x, y = viewport->y, vw = viewport->width, vh = viewport->height;
    if (x < 0) {
      // Cuts the part left of the target off the width before moving x to 0: x = -10 with width
      // 100 becomes x = 0 with width 90. The right edge is tested afterwards, so on a 640-wide
      // target x = 600 with width 100 keeps 40.
      vw += x;
      x = 0;
    }
    if (x + vw > w) vw = w - x;
    if (y < 0) {
      vh += y;
      y = 0;
    }
    if (y + vh > h) vh = h - y;
    if (vw <= 0 || vh <= 0) {
      // Returns before the viewport and projection are sent, although the target has already
      // changed, so a caller must not draw after a 0.
      if (camera) camera->flags |= HX_CAMERA_VIEWPORT_EMPTY;
      return 0;
    }
    const PfGfxViewport v = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(vw),
                             static_cast<uint32_t>(vh), viewport->minZ, viewport->maxZ};
    PF_gfxSetViewport(hx_d3dDevice, &v);
  }
  if (!camera) {
    hx_rsSetProjection(&hx_rsIdentity);
  } else {
    // The projection is brought up to date before its address goes to the comparing setter.
    HX_cameraUpdateProjection(camera);
    hx_rsSetProjection(&camera->projection);
  }
  return 1;
}

void hx_rsSetRenderTarget(HX_SURFACE* surface) {
  // The frame target is recorded as null, so naming it directly or passing null counts as the same
  // target.
  if (surface == &hx_frameSurface) surface = nullptr;
  if (rs.target == surface) return;
  rs.target = surface;
  // Forgets the viewport, so that setting the same one again after a target change is clipped
  // against the new size and sent.
  rs.viewport = nullptr;
  hx_rsSetTarget(nullptr, surface, nullptr);
}

void hx_rsSetViewport(HX_VIEWPORT* viewport) {
  if (rs.viewport == viewport) return;
  rs.viewport = viewport;
  // hx_rsSetTarget reads the surface's fields, so a stale marker must not reach it; the frame
  // target is used instead.
  HX_SURFACE* target = reinterpret_cast<uintptr_t>(rs.target) == HX_RS_STALE_POINTER ? nullptr : rs.target;
  hx_rsSetTarget(nullptr, target, viewport);
}

// ---- Whole-cache operations ---------------------------------------------------

void hx_rsResetAll() {
  rs.cameraSlot = -1;
  rs.viewport = nullptr;
  rs.target = stale<HX_SURFACE>(HX_RS_STALE_POINTER);
  hx_rsSetRenderTarget(nullptr);
  hx_rsSetTarget(nullptr, nullptr, nullptr);
  rs.pixelShader = nullptr;
  PF_gfxSetPixelShader(hx_d3dDevice, nullptr);
  rs.indices = nullptr;
  rs.indexBase = 0;
  PF_gfxSetIndices(hx_d3dDevice, nullptr);
  for (uint32_t i = 0; i < HX_RS_STREAMS; i++) {
    rs.streams[i] = nullptr;
    rs.strides[i] = 0;
    PF_gfxSetStreamSource(hx_d3dDevice, i, nullptr, 0, 0);
  }
  // Counts all streams as in use, so the next hx_rsSetStreamCount walks every slot above its n.
  rs.streamCount = HX_RS_STREAMS;
  hx_rsForceWorld(&hx_rsIdentity);
  hx_rsForceView(&hx_rsIdentity);
  hx_rsForceProjection(&hx_rsIdentity);
  forceDrawStates(0);
  for (int i = 0; i < 4; i++) rs.colourWrite[i] = 1;
  hx_rsColourWriteApply();
  hx_rsDepthBiasLevel(0);
  for (uint32_t s = 0; s < HX_RS_STAGES; s++) {
    HX_RSSTAGE& st = rs.stages[s];
    // The marker lasts only until the next line replaces it with null. It must not stay, because
    // hx_rsSetTextureFrame dereferences the recorded texture.
    st.texture = stale<HX_TEXTURE>(HX_RS_STALE_POINTER);
    hx_rsSetTexture(s, nullptr);
    // A non-zero marker is needed here: kind 0 without a program sends the disable flag only when
    // the recorded flags are not 0.
    st.texTransformFlags = HX_RS_STALE_FLAGS;
    // Can be written directly, since the kind 0 transform on the next line sends the index without
    // comparing.
    st.texCoordIndex = static_cast<uint8_t>(s);
    hx_rsSetTexTransform(s, 0, nullptr);
    st.addressU = st.addressV = HX_RS_STALE_MODE;
    hx_rsSetAddressU(s, 0);
    hx_rsSetAddressV(s, 0);
    st.minFilter = st.magFilter = HX_RS_STALE_MODE;
    hx_rsSetMinFilter(s, 2);
    hx_rsSetMagFilter(s, 1);
    st.colourOp = st.alphaOp = st.alphaArg1 = st.alphaArg2 = HX_RS_STALE_FLAGS;
    // Mode -1 below disables the stage and sends no colour arguments, so these stay stale and the
    // first mode that needs them is certain to reach the device.
    st.colourArg0 = st.colourArg1 = st.colourArg2 = st.alphaArg0 = HX_RS_STALE_FLAGS;
    st.resultArg = HX_RS_STALE_FLAGS;
    hx_rsSetStageOp(s, -1);
    hx_rsSetTexTransformFlags(s, 0);
    hx_rsSetResultArg(s, PF_GFX_TA_CURRENT);
  }
}

// Used when the device may have lost its state. Objects and matrices are only marked stale, so the
// next set of each goes through, while the draw, colour and stage states are sent again at once.
void hx_rsInvalidate() {
  rs.indices = stale<PfGfxIndexBuffer>(HX_RS_STALE_STREAM);
  rs.indexBase = HX_RS_STALE_STREAM;
  for (uint32_t i = 0; i < HX_RS_STREAMS; i++) {
    rs.streams[i] = stale<PfGfxVertexBuffer>(HX_RS_STALE_STREAM);
    rs.strides[i] = HX_RS_STALE_STREAM;
  }
  hx_rsWorld = hx_rsView = hx_rsProjection = stale<const MTX>(HX_RS_STALE_POINTER);
  rs.pixelShader = stale<HX_PSHADER>(HX_RS_STALE_POINTER);
  // A reset leaves the device without vertex input or shader and with solid
  // filling; the records the cache holds may name re-created objects.
  rs.vertexShader = stale<HX_VSHADER>(HX_RS_STALE_POINTER);
  rs.vertexDecl = stale<PfGfxVertexDecl>(HX_RS_STALE_POINTER);
  // With both the declaration and the format stale, whichever kind of vertex input is set next
  // reaches the device.
  rs.fvf = static_cast<uint32_t>(HX_RS_STALE_POINTER);
  rs.wireframe = -1;
  forceDrawStates(1);
  rs.viewport = nullptr;
  rs.target = nullptr;
  for (int i = 0; i < 4; i++) rs.colourWrite[i] = 1;
  hx_rsColourWriteApply();
  for (uint32_t s = 0; s < HX_RS_STAGES; s++) {
    HX_RSSTAGE& st = rs.stages[s];
    st.texture = stale<HX_TEXTURE>(HX_RS_STALE_POINTER);
    hx_rsSetTexture(s, nullptr);
    st.texTransformFlags = HX_RS_STALE_FLAGS;
    st.texCoordIndex = 0;
    hx_rsSetTexTransform(s, 0, nullptr);
    st.addressU = st.addressV = HX_RS_STALE_MODE;
    hx_rsSetAddressU(s, 1);
    hx_rsSetAddressV(s, 1);
    st.minFilter = st.magFilter = HX_RS_STALE_MODE;
    hx_rsSetMinFilter(s, 0);
    hx_rsSetMagFilter(s, 1);
    st.colourOp = st.colourArg0 = st.colourArg1 = st.colourArg2 = HX_RS_STALE_FLAGS;
    st.alphaOp = st.alphaArg0 = st.alphaArg1 = st.alphaArg2 = HX_RS_STALE_FLAGS;
    hx_rsSetColourOp(s, PF_GFX_TOP_DISABLE);
    hx_rsSetColourArg0(s, PF_GFX_TA_DIFFUSE);
    hx_rsSetColourArg1(s, PF_GFX_TA_DIFFUSE);
    hx_rsSetColourArg2(s, PF_GFX_TA_DIFFUSE);
    hx_rsSetAlphaOp(s, PF_GFX_TOP_DISABLE);
    hx_rsSetAlphaArg0(s, PF_GFX_TA_DIFFUSE);
    hx_rsSetAlphaArg1(s, PF_GFX_TA_DIFFUSE);
    hx_rsSetAlphaArg2(s, PF_GFX_TA_DIFFUSE);
    hx_rsSetTexTransformFlags(s, 0);
    st.resultArg = HX_RS_STALE_FLAGS;
    // hx_rsSetStageOp never compares this field, so the marker only notes that no combine mode is
    // in force after the separate operations sent above.
    st.stageOp = HX_RS_STALE_MODE;
  }
}

// Plays a pending state, such as a closed batch's copy, through the cached setters. The snapshot's
// vertex input, target, viewport, colour mask and camera slot are not read.
void hx_rsApplyState(const HX_RENDERSTATE* snap) {
  hx_rsDepthBiasLevel(0);
  snap->zTest ? hx_rsZTestOn() : hx_rsZTestOff();
  snap->zWrite ? hx_rsZWriteOn() : hx_rsZWriteOff();
  hx_rsSetAlphaTest(snap->alphaTest);
  hx_rsSetAlphaRef(snap->alphaRef);
  hx_rsSetCullMode(snap->cullMode);
  // Stored before the blend mode, because applyFog reads it from there.
  rs.fog = snap->fog;
  hx_rsSetBlendMode(snap->blendMode);
  snap->lighting ? hx_rsLightingOn() : hx_rsLightingOff();
  hx_materialPassMarker = 1;
  hx_rsSetTextureFrame(0);
  for (uint32_t s = 0; s < HX_RS_STAGES; s++) {
    const HX_RSSTAGE& in = snap->stages[s];
    // The texture goes before the transform, since kind 4 takes its half-texel offset from the
    // size of the bound texture.
    hx_rsSetTexture(s, in.texture);
    hx_rsSetTexTransform(s, in.texTransformKind, in.texProg);
    // The transform above has just sent the index recorded earlier for kind 0; this corrects it
    // where the snapshot names another set.
    hx_rsSetTexCoordIndex(s, in.texCoordIndex);
    hx_rsSetAddressU(s, in.addressU);
    hx_rsSetAddressV(s, in.addressV);
    hx_rsSetMinFilter(s, in.minFilter);
    hx_rsSetMagFilter(s, in.magFilter);
    hx_rsSetStageOp(s, in.stageOp);
    // Must follow hx_rsSetStageOp, which resets the result argument.
    hx_rsSetResultArg(s, in.resultArg);
    // In the other cases the flags belong to the matrix that hx_rsSetTexTransform has just set,
    // and the snapshot's value would overwrite them.
    if (rs.stages[s].texTransformKind == 0 && !rs.stages[s].texProg)
      hx_rsSetTexTransformFlags(s, in.texTransformFlags);
  }
  hx_materialPassMarker = 0;
  hx_rsSetPixelShader(snap->pixelShader);
}

// ---- Shadow-map border ----------------------------------------------------------

void hx_shadowMapBorder(float size) {
  if (hx_borderAddressing) return;
  if (!g_borderSet) {
    // The square is made for the first size asked for and kept.
    g_borderSet = 1;
    // Texel positions run from 0 to size - 1: a 512 target gets lines at 0 and 511.
    const float m = size - 1.0f;
    // Goes once round the square and then back along three of its sides in the opposite direction,
    // as a single strip.
    const float xy[8][2] = {{0, 0}, {m, 0}, {m, m}, {0, m}, {0, 0}, {0, m}, {m, m}, {m, 0}};
    for (int i = 0; i < 8; i++) {
      g_border[i][0] = xy[i][0];
      g_border[i][1] = xy[i][1];
      g_border[i][2] = 1.0f;
      g_border[i][3] = 1.0f;
    }
  }
  hx_rsSetAddressU(0, 1);
  hx_rsSetAddressV(0, 1);
  hx_rsSetMinFilter(0, 0);
  hx_rsSetMagFilter(0, 0);
  hx_rsSetFvf(PF_GFX_FVF_XYZRHW);
  hx_rsFlatColour(0.0f, 0.0f, 0.0f);
  // Seven segments join the eight vertices; 16 is the stride of four floats. Stage 0 keeps the
  // clamped, point-filtered settings made above, and the record knows them.
  PF_gfxDrawPrimitiveUP(hx_d3dDevice, PF_GFX_PT_LINESTRIP, 7, g_border, 16);
}

// The vertices read as zeroes until hx_shadowMapBorder has first run on a device without border
// addressing.
const float (*hx_shadowMapBorderVertices())[4] { return g_border; }
