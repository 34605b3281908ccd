// The graphics front end's states: their numbers, ranges and defaults, the
// setters and getters, vertex input and shaders, and the draws with every
// check a draw makes before the backend sees it.
#include <cstdlib>
#include <cstring>

#include "platform/gfx_local.h"

namespace {

// ---------------------------------------------------------------------------
// State tables.

// Value ranges of the render states that take a numbered mode; other known
// states take any value.
struct RsRule {
  // Stays 0 in the zero-initialised table for a number that buildTables gives no rule, so gaps in
  // the numbering are refused by the setter and the getter alike.
  uint8_t known;
  // Both bounds are inclusive and compared unsigned, so a negative value cast to uint32_t lands
  // above a small `hi` and is refused.
  uint32_t lo, hi;
};
// Indexed directly by state number. Until buildTables has run, each entry is unknown and
// PF_gfxSetRenderState refuses every state.
RsRule g_rsRules[PF_GFX_RS_COUNT];
// Has the shape of PfGfxState::renderState, since defaultStateOf copies it over in one memcpy of
// that array's size.
uint32_t g_rsDefault[PF_GFX_RS_COUNT];

// Float-valued states travel in the same 32-bit slots as the integer ones, so their defaults are
// stored as raw bits: 1.0f becomes 0x3F800000, not 1. The memcpy avoids the aliasing trouble of
// reading a float through an integer pointer.
uint32_t fbits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Leaving out `lo` and `hi` gives the full 32-bit range, which means no check. That suits flags,
// colours, masks and float bit patterns; a state with numbered modes needs its bounds spelled out
// here to be checked.
void rs(uint32_t state, uint32_t def, uint32_t lo = 0, uint32_t hi = 0xFFFFFFFFu) {
  g_rsRules[state] = {1, lo, hi};
  g_rsDefault[state] = def;
}

// Has to run before defaultStateOf copies g_rsDefault and before a render state is set or read.
// Repeated calls return at once, so each new device may ask for it.
void buildTables() {
  static int built = 0;
  if (built) return;
  built = 1;
  // This default is a placeholder for the table: defaultStateOf overwrites it according to whether
  // the device has an automatic depth surface.
  rs(PF_GFX_RS_ZENABLE, PF_GFX_ZB_FALSE, 0, 2);
  rs(PF_GFX_RS_FILLMODE, PF_GFX_FILL_SOLID, 1, 3);
  rs(PF_GFX_RS_SHADEMODE, PF_GFX_SHADE_GOURAUD, 1, 3);
  rs(PF_GFX_RS_ZWRITEENABLE, 1);
  rs(PF_GFX_RS_ALPHATESTENABLE, 0);
  rs(PF_GFX_RS_LASTPIXEL, 1);
  rs(PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_ONE, 1, 15);
  rs(PF_GFX_RS_DESTBLEND, PF_GFX_BLEND_ZERO, 1, 15);
  rs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_CCW, 1, 3);
  rs(PF_GFX_RS_ZFUNC, PF_GFX_CMP_LESSEQUAL, 1, 8);
  rs(PF_GFX_RS_ALPHAREF, 0, 0, 255);
  rs(PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_ALWAYS, 1, 8);
  rs(PF_GFX_RS_DITHERENABLE, 0);
  rs(PF_GFX_RS_ALPHABLENDENABLE, 0);
  rs(PF_GFX_RS_FOGENABLE, 0);
  rs(PF_GFX_RS_SPECULARENABLE, 0);
  rs(PF_GFX_RS_FOGCOLOR, 0);
  rs(PF_GFX_RS_FOGTABLEMODE, PF_GFX_FOG_NONE, 0, 3);
  rs(PF_GFX_RS_FOGSTART, fbits(0.0f));
  rs(PF_GFX_RS_FOGEND, fbits(1.0f));
  rs(PF_GFX_RS_FOGDENSITY, fbits(1.0f));
  rs(PF_GFX_RS_RANGEFOGENABLE, 0);
  rs(PF_GFX_RS_STENCILENABLE, 0);
  rs(PF_GFX_RS_STENCILFAIL, PF_GFX_STENCILOP_KEEP, 1, 8);
  rs(PF_GFX_RS_STENCILZFAIL, PF_GFX_STENCILOP_KEEP, 1, 8);
  rs(PF_GFX_RS_STENCILPASS, PF_GFX_STENCILOP_KEEP, 1, 8);
  rs(PF_GFX_RS_STENCILFUNC, PF_GFX_CMP_ALWAYS, 1, 8);
  rs(PF_GFX_RS_STENCILREF, 0);
  rs(PF_GFX_RS_STENCILMASK, 0xFFFFFFFFu);
  rs(PF_GFX_RS_STENCILWRITEMASK, 0xFFFFFFFFu);
  rs(PF_GFX_RS_TEXTUREFACTOR, 0xFFFFFFFFu);
  // The wrap states form two separate runs of eight, and the loop relies on the numbers within
  // each run being consecutive. Each takes a four-bit value, hence 0 to 15.
  for (uint32_t i = 0; i < 8; i++) {
    rs(PF_GFX_RS_WRAP0 + i, 0, 0, 15);
    rs(PF_GFX_RS_WRAP8 + i, 0, 0, 15);
  }
  rs(PF_GFX_RS_CLIPPING, 1);
  rs(PF_GFX_RS_LIGHTING, 1);
  rs(PF_GFX_RS_AMBIENT, 0);
  rs(PF_GFX_RS_FOGVERTEXMODE, PF_GFX_FOG_NONE, 0, 3);
  rs(PF_GFX_RS_COLORVERTEX, 1);
  rs(PF_GFX_RS_LOCALVIEWER, 1);
  rs(PF_GFX_RS_NORMALIZENORMALS, 0);
  rs(PF_GFX_RS_DIFFUSEMATERIALSOURCE, PF_GFX_MCS_COLOR1, 0, 2);
  rs(PF_GFX_RS_SPECULARMATERIALSOURCE, PF_GFX_MCS_COLOR2, 0, 2);
  rs(PF_GFX_RS_AMBIENTMATERIALSOURCE, PF_GFX_MCS_MATERIAL, 0, 2);
  rs(PF_GFX_RS_EMISSIVEMATERIALSOURCE, PF_GFX_MCS_MATERIAL, 0, 2);
  rs(PF_GFX_RS_VERTEXBLEND, 0, 0, 3);
  rs(PF_GFX_RS_CLIPPLANEENABLE, 0);
  rs(PF_GFX_RS_POINTSIZE, fbits(1.0f));
  rs(PF_GFX_RS_POINTSIZE_MIN, fbits(1.0f));
  rs(PF_GFX_RS_POINTSPRITEENABLE, 0);
  rs(PF_GFX_RS_POINTSCALEENABLE, 0);
  rs(PF_GFX_RS_POINTSCALE_A, fbits(1.0f));
  rs(PF_GFX_RS_POINTSCALE_B, fbits(0.0f));
  rs(PF_GFX_RS_POINTSCALE_C, fbits(0.0f));
  rs(PF_GFX_RS_MULTISAMPLEANTIALIAS, 1);
  rs(PF_GFX_RS_MULTISAMPLEMASK, 0xFFFFFFFFu);
  rs(PF_GFX_RS_PATCHEDGESTYLE, 0, 0, 1);
  rs(PF_GFX_RS_DEBUGMONITORTOKEN, 0);
  rs(PF_GFX_RS_POINTSIZE_MAX, fbits(64.0f));
  rs(PF_GFX_RS_INDEXEDVERTEXBLENDENABLE, 0);
  // A four-bit write mask, so 0 to 15 covers each combination and the default 0xF has all four
  // bits on.
  rs(PF_GFX_RS_COLORWRITEENABLE, 0xF, 0, 0xF);
  rs(PF_GFX_RS_TWEENFACTOR, fbits(0.0f));
  rs(PF_GFX_RS_BLENDOP, PF_GFX_BLENDOP_ADD, 1, 5);
  rs(PF_GFX_RS_POSITIONDEGREE, 3, 1, 5);
  rs(PF_GFX_RS_NORMALDEGREE, 1, 1, 5);
  rs(PF_GFX_RS_SCISSORTESTENABLE, 0);
  rs(PF_GFX_RS_SLOPESCALEDEPTHBIAS, fbits(0.0f));
  rs(PF_GFX_RS_ANTIALIASEDLINEENABLE, 0);
  rs(PF_GFX_RS_MINTESSELLATIONLEVEL, fbits(1.0f));
  rs(PF_GFX_RS_MAXTESSELLATIONLEVEL, fbits(1.0f));
  rs(PF_GFX_RS_ADAPTIVETESS_X, fbits(0.0f));
  rs(PF_GFX_RS_ADAPTIVETESS_Y, fbits(0.0f));
  rs(PF_GFX_RS_ADAPTIVETESS_Z, fbits(1.0f));
  rs(PF_GFX_RS_ADAPTIVETESS_W, fbits(0.0f));
  rs(PF_GFX_RS_ENABLEADAPTIVETESSELLATION, 0);
  rs(PF_GFX_RS_TWOSIDEDSTENCILMODE, 0);
  rs(PF_GFX_RS_CCW_STENCILFAIL, PF_GFX_STENCILOP_KEEP, 1, 8);
  rs(PF_GFX_RS_CCW_STENCILZFAIL, PF_GFX_STENCILOP_KEEP, 1, 8);
  rs(PF_GFX_RS_CCW_STENCILPASS, PF_GFX_STENCILOP_KEEP, 1, 8);
  rs(PF_GFX_RS_CCW_STENCILFUNC, PF_GFX_CMP_ALWAYS, 1, 8);
  rs(PF_GFX_RS_COLORWRITEENABLE1, 0xF, 0, 0xF);
  rs(PF_GFX_RS_COLORWRITEENABLE2, 0xF, 0, 0xF);
  rs(PF_GFX_RS_COLORWRITEENABLE3, 0xF, 0, 0xF);
  rs(PF_GFX_RS_BLENDFACTOR, 0xFFFFFFFFu);
  rs(PF_GFX_RS_SRGBWRITEENABLE, 0);
  rs(PF_GFX_RS_DEPTHBIAS, fbits(0.0f));
  rs(PF_GFX_RS_SEPARATEALPHABLENDENABLE, 0);
  rs(PF_GFX_RS_SRCBLENDALPHA, PF_GFX_BLEND_ONE, 1, 15);
  rs(PF_GFX_RS_DESTBLENDALPHA, PF_GFX_BLEND_ZERO, 1, 15);
  rs(PF_GFX_RS_BLENDOPALPHA, PF_GFX_BLENDOP_ADD, 1, 5);
}

// The valid numbers have gaps: 12 to 21, 25 and 29 to 31 are refused, as is 0. Both stage state
// functions test this before using `type` as an array index.
bool tssKnown(uint32_t type) {
  return (type >= 1 && type <= 11) || (type >= 22 && type <= 24) || (type >= 26 && type <= 28) || type == 32;
}

// Two conditions hold together: the selector part must not exceed PF_GFX_TA_CONSTANT, and no bit
// above bit 5 may be set. So 0x40 is refused whatever its selector, while bits 0 to 5 outside the
// select mask pass unexamined.
bool argValid(uint32_t v) { return (v & PF_GFX_TA_SELECTMASK) <= PF_GFX_TA_CONSTANT && (v & ~0x3Fu) == 0; }

// Whether a stage state value is in its range; the reason otherwise.
const char* tssValueProblem(uint32_t type, uint32_t v) {
  // The returned word completes the caller's message "not a ...", so a new case should answer a
  // noun phrase. Types without a case fall through to null and take any value.
  switch (type) {
    case PF_GFX_TSS_COLOROP:
    case PF_GFX_TSS_ALPHAOP:
      return v >= PF_GFX_TOP_DISABLE && v <= PF_GFX_TOP_LERP ? nullptr : "operation";
    case PF_GFX_TSS_COLORARG0:
    case PF_GFX_TSS_COLORARG1:
    case PF_GFX_TSS_COLORARG2:
    case PF_GFX_TSS_ALPHAARG0:
    case PF_GFX_TSS_ALPHAARG1:
    case PF_GFX_TSS_ALPHAARG2:
      return argValid(v) ? nullptr : "argument";
    case PF_GFX_TSS_RESULTARG:
      return v == PF_GFX_TA_CURRENT || v == PF_GFX_TA_TEMP ? nullptr : "result argument";
    case PF_GFX_TSS_TEXCOORDINDEX:
      // The two halves are judged apart: the low 16 bits must be below 8 and the high 16 bits at
      // most 4. 0x00020003 passes with 3 and 2; 0x00050000 fails on its high half and 0x00000008
      // on its low half.
      return (v & 0xFFFF) < 8 && (v >> 16) <= 4 ? nullptr : "coordinate index";
    case PF_GFX_TSS_TEXTURETRANSFORMFLAGS:
      // Bits 0 to 2 and bit 8 may be set, and the low three bits may not exceed 4. 0x102 passes;
      // 0x105 fails because its low part is 5, and 0x008 because bit 3 is outside the mask.
      return (v & ~0x107u) == 0 && (v & 7) <= 4 ? nullptr : "transform flags";
  }
  return nullptr;
}

// Works like tssValueProblem: null means acceptable, and a sampler state without a case, such as
// the anisotropy limit, takes any value.
const char* sampValueProblem(uint32_t type, uint32_t v) {
  switch (type) {
    case PF_GFX_SAMP_ADDRESSU:
    case PF_GFX_SAMP_ADDRESSV:
    case PF_GFX_SAMP_ADDRESSW:
      return v >= PF_GFX_TADDRESS_WRAP && v <= PF_GFX_TADDRESS_MIRRORONCE ? nullptr : "address mode";
    case PF_GFX_SAMP_MAGFILTER:
    case PF_GFX_SAMP_MINFILTER:
      // The accepted numbers are not one run: 0 to 3, 6 and 7 pass, while 4 and 5 are refused.
      return v <= 7 && v != 4 && v != 5 ? nullptr : "filter";
    case PF_GFX_SAMP_MIPFILTER:
      return v <= PF_GFX_TEXF_LINEAR ? nullptr : "filter";
  }
  return nullptr;
}

// Clears first because only the diagonal is written afterwards; the memset supplies the twelve
// zeros.
void identity(PfGfxMatrix* m) {
  std::memset(m, 0, sizeof *m);
  for (int i = 0; i < 4; i++) m->m[i][i] = 1.0f;
}

// Covers the current render target from its top left corner with depth 0 to 1. Without a target
// the size is 0 by 0. It reads the bound target, so it must run after the target has been changed.
void wholeViewportOf(PfGfxDevice* d) {
  PfGfxSurface* rt = d->state.renderTarget;
  d->state.viewport = {0, 0, rt ? rt->desc.width : 0, rt ? rt->desc.height : 0, 0.0f, 1.0f};
}

// The states of a new or reset device.
void defaultStateOf(PfGfxDevice* d) {
  // Starts from all zeros, which unbinds textures, streams, shaders, indices and the declaration
  // and marks all lights as unset and off. The old pointers are simply overwritten; nothing is
  // released here.
  PfGfxState& s = d->state;
  std::memset(&s, 0, sizeof s);
  std::memcpy(s.renderState, g_rsDefault, sizeof s.renderState);
  // Must follow the memcpy, which has just put the table's own default in this slot.
  s.renderState[PF_GFX_RS_ZENABLE] = d->params.enableAutoDepthStencil ? PF_GFX_ZB_TRUE : PF_GFX_ZB_FALSE;
  for (uint32_t i = 0; i < PF_GFX_MAX_STAGES; i++) {
    uint32_t* t = s.stageState[i];
    // With stage 0 alone switched on, a draw without a pixel shader looks at texture 0 and no
    // other until the caller enables more stages.
    t[PF_GFX_TSS_COLOROP] = i == 0 ? PF_GFX_TOP_MODULATE : PF_GFX_TOP_DISABLE;
    t[PF_GFX_TSS_COLORARG1] = PF_GFX_TA_TEXTURE;
    t[PF_GFX_TSS_COLORARG2] = PF_GFX_TA_CURRENT;
    t[PF_GFX_TSS_ALPHAOP] = i == 0 ? PF_GFX_TOP_SELECTARG1 : PF_GFX_TOP_DISABLE;
    t[PF_GFX_TSS_ALPHAARG1] = PF_GFX_TA_TEXTURE;
    t[PF_GFX_TSS_ALPHAARG2] = PF_GFX_TA_CURRENT;
    // Each stage starts out reading the coordinate set of its own number.
    t[PF_GFX_TSS_TEXCOORDINDEX] = i;
    t[PF_GFX_TSS_COLORARG0] = PF_GFX_TA_CURRENT;
    t[PF_GFX_TSS_ALPHAARG0] = PF_GFX_TA_CURRENT;
    t[PF_GFX_TSS_RESULTARG] = PF_GFX_TA_CURRENT;
  }
  // Fills all samplers, including those above samplerLimit that the setter refuses, so
  // PF_gfxGetSamplerState can still answer defaults for them.
  for (uint32_t i = 0; i < PF_GFX_MAX_SAMPLERS; i++) {
    uint32_t* t = s.samplerState[i];
    t[PF_GFX_SAMP_ADDRESSU] = t[PF_GFX_SAMP_ADDRESSV] = t[PF_GFX_SAMP_ADDRESSW] = PF_GFX_TADDRESS_WRAP;
    t[PF_GFX_SAMP_MAGFILTER] = t[PF_GFX_SAMP_MINFILTER] = PF_GFX_TEXF_POINT;
    t[PF_GFX_SAMP_MIPFILTER] = PF_GFX_TEXF_NONE;
    t[PF_GFX_SAMP_MAXANISOTROPY] = 1;
  }
  // The memset left these as zero matrices, which would collapse every vertex to the origin if a
  // transform were used before being set.
  for (PfGfxMatrix& m : s.transform) identity(&m);
  s.material.diffuse = {1, 1, 1, 0};  // the default material is white, not shiny
  // The target has to be in place before wholeViewportOf below reads its size.
  s.renderTarget = d->backBuffer;
  s.depthStencil = d->autoDepth;
  wholeViewportOf(d);
}

// Converts a primitive count to the vertices or indices it consumes: 10 triangles take 30 as a
// list but 12 as a strip or fan, and 10 lines take 20 as a list but 11 as a strip. The default
// case serves strips and fans, which holds because checkDraw has already refused types outside the
// known range.
uint32_t verticesFor(uint32_t type, uint32_t count) {
  switch (type) {
    case PF_GFX_PT_POINTLIST: return count;
    case PF_GFX_PT_LINELIST: return 2 * count;
    case PF_GFX_PT_LINESTRIP: return count + 1;
    case PF_GFX_PT_TRIANGLELIST: return 3 * count;
    default: return count + 2;
  }
}

// Depends on what the device supports, not on the shader now bound: from pixel shader 2.0 on, the
// full sampler array; below that, the number of textures it can use at once.
uint32_t samplerLimit(const PfGfxDevice* d) {
  return d->caps.pixelShaderVersion >= PF_gfxPsVersion(2, 0) ? static_cast<uint32_t>(PF_GFX_MAX_SAMPLERS)
                                                              : d->caps.maxSimultaneousTextures;
}

}  // namespace

// These three give the other source files a way to the helpers above, which have internal linkage
// in the unnamed namespace.
void gfx_buildStateTables() { buildTables(); }
void gfx_defaultState(PfGfxDevice* d) { defaultStateOf(d); }
void gfx_wholeViewport(PfGfxDevice* d) { wholeViewportOf(d); }

// ---------------------------------------------------------------------------
// States.

int32_t PF_gfxSetRenderState(PfGfxDevice* device, uint32_t state, uint32_t value) {
  // The macro supplies `c`, the call record that gfx_refuse and gfx_done need, so it has to stand
  // first in each entry point.
  DEVICE_CHECK(SetRenderState, state, value);
  // The bound is tested before the table is indexed; swapping the two would read past g_rsRules
  // for a large state number.
  if (state >= PF_GFX_RS_COUNT || !g_rsRules[state].known)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "unknown render state %u", state);
  const RsRule& rule = g_rsRules[state];
  if (value < rule.lo || value > rule.hi)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "render state %u given %u, outside %u to %u", state, value, rule.lo, rule.hi);
  // Setters change the front end's copy alone. The backend learns of it at the next draw, when
  // finishDraw hands over a pointer to the whole state. A refused call leaves the former value in
  // force.
  device->state.renderState[state] = value;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetRenderState(PfGfxDevice* device, uint32_t state, uint32_t* out) {
  DEVICE_CHECK(GetRenderState, state, PF_gfxArg(out));
  // A null `out` is refused under the same message as an unknown state, and on refusal nothing is
  // written through it.
  if (!out || state >= PF_GFX_RS_COUNT || !g_rsRules[state].known)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "unknown render state %u", state);
  *out = device->state.renderState[state];
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetTextureStageState(PfGfxDevice* device, uint32_t stage, uint32_t type, uint32_t value) {
  DEVICE_CHECK(SetTextureStageState, stage, type, value);
  // Two limits apply: what the device supports, and the size of the state array, which must hold
  // even if a device reports more stages than that.
  if (stage >= device->caps.maxTextureBlendStages || stage >= PF_GFX_MAX_STAGES)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stage %u of %u", stage, device->caps.maxTextureBlendStages);
  if (!tssKnown(type)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "unknown stage state %u", type);
  const char* problem = tssValueProblem(type, value);
  if (problem) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stage state %u given %u, not a %s", type, value, problem);
  device->state.stageState[stage][type] = value;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetTextureStageState(PfGfxDevice* device, uint32_t stage, uint32_t type, uint32_t* out) {
  DEVICE_CHECK(GetTextureStageState, stage, type, PF_gfxArg(out));
  // Bounded by the array rather than by the device's stage count, so stages the device cannot use
  // may still be read and show their defaults.
  if (!out || stage >= PF_GFX_MAX_STAGES || !tssKnown(type))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stage %u state %u", stage, type);
  *out = device->state.stageState[stage][type];
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetSamplerState(PfGfxDevice* device, uint32_t sampler, uint32_t type, uint32_t value) {
  DEVICE_CHECK(SetSamplerState, sampler, type, value);
  // The limit is the one PF_gfxSetTexture uses, so a sampler that can be configured can also be
  // given a texture.
  if (sampler >= samplerLimit(device))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "sampler %u of %u", sampler, samplerLimit(device));
  if (type < 1 || type >= PF_GFX_SAMP_COUNT) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "unknown sampler state %u", type);
  const char* problem = sampValueProblem(type, value);
  if (problem) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "sampler state %u given %u, not a %s", type, value, problem);
  device->state.samplerState[sampler][type] = value;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetSamplerState(PfGfxDevice* device, uint32_t sampler, uint32_t type, uint32_t* out) {
  DEVICE_CHECK(GetSamplerState, sampler, type, PF_gfxArg(out));
  // Type 0 is no sampler state, so the range starts at 1 here as it does in the setter.
  if (!out || sampler >= PF_GFX_MAX_SAMPLERS || type < 1 || type >= PF_GFX_SAMP_COUNT)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "sampler %u state %u", sampler, type);
  *out = device->state.samplerState[sampler][type];
  return gfx_done(&c, PF_GFX_OK);
}

// Null unbinds the stage. The pointer is stored without a reference being taken here, and
// checkDraw runs gfx_check on it again when a draw would read it.
int32_t PF_gfxSetTexture(PfGfxDevice* device, uint32_t stage, void* texture) {
  DEVICE_CHECK(SetTexture, stage, PF_gfxArg(texture));
  if (stage >= samplerLimit(device)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stage %u of %u", stage, samplerLimit(device));
  if (texture) {
    // Kind 0 is passed because two kinds are acceptable and gfx_check takes a single one; the test
    // against GK_TEXTURE and GK_CUBE follows by hand.
    if (!gfx_check(&c, texture, 0)) return PF_GFX_INVALIDCALL;
    int32_t kind = static_cast<GfxObject*>(texture)->kind;
    if (kind != GK_TEXTURE && kind != GK_CUBE)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a %s is not a texture", gfx_kindName(kind));
    // The cast is valid for both kinds let through above, so it has to come after the kind test.
    if (static_cast<GfxTexture*>(texture)->pool == PF_GFX_POOL_SYSTEMMEM ||
        static_cast<GfxTexture*>(texture)->pool == PF_GFX_POOL_SCRATCH)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a texture of system memory cannot be drawn with");
  }
  device->state.texture[stage] = texture;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetTransform(PfGfxDevice* device, uint32_t state, const PfGfxMatrix* matrix) {
  DEVICE_CHECK(SetTransform, state, PF_gfxArg(matrix));
  // Transform numbers are not array indices; the slot lookup translates them and answers a
  // negative number for one it does not know.
  int32_t slot = PF_gfxTransformSlot(state);
  if (slot < 0 || !matrix) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "transform %u or no matrix", state);
  device->state.transform[slot] = *matrix;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetTransform(PfGfxDevice* device, uint32_t state, PfGfxMatrix* out) {
  DEVICE_CHECK(GetTransform, state, PF_gfxArg(out));
  int32_t slot = PF_gfxTransformSlot(state);
  if (slot < 0 || !out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "transform %u or no record", state);
  *out = device->state.transform[slot];
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetMaterial(PfGfxDevice* device, const PfGfxMaterial* material) {
  DEVICE_CHECK(SetMaterial, PF_gfxArg(material));
  if (!material) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no material");
  // Copied by value, so the caller may change or discard its record afterwards without affecting
  // later draws.
  device->state.material = *material;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetMaterial(PfGfxDevice* device, PfGfxMaterial* out) {
  DEVICE_CHECK(GetMaterial, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  *out = device->state.material;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetLight(PfGfxDevice* device, uint32_t index, const PfGfxLight* light) {
  DEVICE_CHECK(SetLight, index, PF_gfxArg(light));
  if (index >= PF_GFX_MAX_LIGHTS) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "light %u of %u", index, PF_GFX_MAX_LIGHTS);
  if (!light) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no light");
  if (light->type < PF_GFX_LIGHT_POINT || light->type > PF_GFX_LIGHT_DIRECTIONAL)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "light type %u", light->type);
  // Written as a negated comparison so that a NaN range is refused too, since NaN >= 0 is false. A
  // directional light's range is not looked at.
  if (light->type != PF_GFX_LIGHT_DIRECTIONAL && !(light->range >= 0.0f))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "negative light range");
  device->state.light[index] = *light;
  // Lets PF_gfxGetLight answer for this light and keeps PF_gfxLightEnable from replacing it with
  // the default one.
  device->state.lightSet[index] = 1;
  // Takes a new number on each accepted change, even if the light is identical, so that whoever
  // remembers the old number can tell its copy is stale.
  device->lightGeneration = gfx_nextGeneration();
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetLight(PfGfxDevice* device, uint32_t index, PfGfxLight* out) {
  DEVICE_CHECK(GetLight, index, PF_gfxArg(out));
  // A light counts as readable once it was set or enabled; before that its slot holds zeros, not a
  // real light.
  if (index >= PF_GFX_MAX_LIGHTS || !out || !device->state.lightSet[index])
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "light %u was never set", index);
  *out = device->state.light[index];
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxLightEnable(PfGfxDevice* device, uint32_t index, int32_t enable) {
  DEVICE_CHECK(LightEnable, index, static_cast<uint32_t>(enable));
  if (index >= PF_GFX_MAX_LIGHTS) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "light %u of %u", index, PF_GFX_MAX_LIGHTS);
  PfGfxState& s = device->state;
  // The limit concerns a light going from off to on. Enabling one that is already on, or switching
  // one off, skips the count and succeeds even when the device is full.
  if (enable && !s.lightEnabled[index]) {
    uint32_t on = 0;
    // Summing works as counting because the flags are stored as exactly 0 or 1. With 8 lights on
    // and a limit of 8, one more is refused as active light 9 of 8.
    for (uint8_t e : s.lightEnabled) on += e;
    if (on >= device->caps.maxActiveLights)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "light %u would be active light %u of %u", index, on + 1,
                        device->caps.maxActiveLights);
    // A light enabled before it was set is the default white directional light.
    if (!s.lightSet[index]) {
      // Fields not named below stay zero. The light shines along +z.
      PfGfxLight l = {};
      l.type = PF_GFX_LIGHT_DIRECTIONAL;
      l.diffuse = {1, 1, 1, 0};
      l.direction = {0, 0, 1};
      s.light[index] = l;
      // From here on it is an ordinary set light: PF_gfxGetLight answers it, and switching it off
      // and on again keeps it.
      s.lightSet[index] = 1;
    }
  }
  // Reduces any nonzero `enable` to 1, which the summing above depends on.
  s.lightEnabled[index] = enable ? 1 : 0;
  device->lightGeneration = gfx_nextGeneration();
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetPaletteEntries(PfGfxDevice* device, uint32_t palette, const PfGfxPaletteEntry* entries) {
  DEVICE_CHECK(SetPaletteEntries, palette, PF_gfxArg(entries));
  if (palette >= GFX_PALETTES || !entries)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "palette %u of %u or no entries", palette, GFX_PALETTES);
  // The size comes from the device's own palette row, so `entries` must point to a complete
  // palette; a shorter array would be read past its end.
  std::memcpy(device->palettes[palette], entries, sizeof device->palettes[palette]);
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetCurrentTexturePalette(PfGfxDevice* device, uint32_t palette) {
  DEVICE_CHECK(SetCurrentTexturePalette, palette);
  if (palette >= GFX_PALETTES) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "palette %u of %u", palette, GFX_PALETTES);
  // Keeps the number, not the colours, so the entries may be filled before or after the palette is
  // chosen.
  device->state.currentPalette = palette;
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// Vertex input and shaders.

int32_t PF_gfxSetVertexDeclaration(PfGfxDevice* device, PfGfxVertexDecl* decl) {
  DEVICE_CHECK(SetVertexDeclaration, PF_gfxArg(decl));
  if (!gfx_checkOrNull(&c, decl, GK_DECL)) return PF_GFX_INVALIDCALL;
  device->state.decl = decl;
  // A declaration and a vertex format replace each other. Clearing this makes PF_gfxGetFVF answer
  // 0 while an explicit declaration is bound. A null declaration is accepted here, but a draw then
  // refuses.
  device->state.fvf = 0;
  return gfx_done(&c, PF_GFX_OK);
}

// Turns a vertex format into a declaration so that draws have one kind of layout to check. The
// device keeps the declarations in fvfDecls and a format seen before is found again by its `fvf`,
// which spares making a new object on each switch between formats.
int32_t PF_gfxSetFVF(PfGfxDevice* device, uint32_t fvf) {
  DEVICE_CHECK(SetFVF, fvf);
  PfGfxState& s = device->state;
  if (fvf == 0) {
    s.fvf = 0;
    s.decl = nullptr;
    return gfx_done(&c, PF_GFX_OK);
  }
  // Declarations made for vertex formats are kept by the device, a few of them.
  PfGfxVertexDecl* decl = nullptr;
  // The slot count itself, one past the last index, stands for "no free slot found".
  uint32_t freeSlot = GFX_FVF_DECLS;
  for (uint32_t i = 0; i < GFX_FVF_DECLS; i++) {
    PfGfxVertexDecl* d = device->fvfDecls[i];
    // An empty slot is remembered but does not end the search, because a match may still lie
    // behind it.
    if (!d) {
      if (freeSlot == GFX_FVF_DECLS) freeSlot = i;
    } else if (d->fvf == fvf) {
      decl = d;
      break;
    }
  }
  if (!decl) {
    PfGfxVertexElement elements[PF_GFX_MAX_DECL_ELEMENTS];
    uint32_t count;
    // Built in a local array before any slot is touched, so a format that cannot be translated
    // costs no kept declaration and leaves the current binding alone.
    if (!gfx_declFromFvf(fvf, elements, &count)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "vertex format 0x%x", fvf);
    if (freeSlot == GFX_FVF_DECLS) {
      // Every slot taken: the oldest goes (it is bound nowhere but here).
      PfGfxVertexDecl* old = device->fvfDecls[0];
      // The state must not go on pointing at the object destroyed on the next line.
      if (s.decl == old) s.decl = nullptr;
      gfx_killObject(old);
      // Closing the gap keeps the slots in order of creation, with the oldest at 0 and the new one
      // going last. A hit does not move its slot, so age counts, not recent use. The ranges
      // overlap, hence memmove rather than memcpy.
      std::memmove(device->fvfDecls, device->fvfDecls + 1, (GFX_FVF_DECLS - 1) * sizeof(PfGfxVertexDecl*));
      freeSlot = GFX_FVF_DECLS - 1;
    }
    decl = static_cast<PfGfxVertexDecl*>(gfx_newRecord(device->factory, GK_DECL));
    if (!decl) return gfx_done(&c, PF_GFX_E_OUTOFMEMORY);
    gfx_initObject(decl, GK_DECL, device->factory, device, &c);
    // The pointer is not handed to the caller, so no outside reference exists; the fvfDecls table
    // is what holds the object.
    decl->refs = 0;
    decl->count = count;
    // The key the search above compares; without it the declaration would never be found again.
    decl->fvf = fvf;
    std::memcpy(decl->elements, elements, count * sizeof *elements);
    device->fvfDecls[freeSlot] = decl;
  }
  s.decl = decl;
  s.fvf = fvf;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetFVF(PfGfxDevice* device, uint32_t* out) {
  DEVICE_CHECK(GetFVF, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no result pointer");
  *out = device->state.fvf;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetStreamSource(PfGfxDevice* device, uint32_t stream, PfGfxVertexBuffer* buffer, uint32_t offset,
                              uint32_t stride) {
  DEVICE_CHECK(SetStreamSource, stream, PF_gfxArg(buffer), offset, stride);
  // Unbinding a stream the device does not have is let through (a renderer
  // that clears a fixed number of streams does no harm); binding one is not.
  if (stream >= PF_GFX_MAX_STREAMS || (buffer && stream >= device->caps.maxStreams))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stream %u of %u", stream, device->caps.maxStreams);
  // A null buffer passes as an unbind, while an object of another kind is refused.
  if (!gfx_checkOrNull(&c, buffer, GK_VERTEXBUFFER)) return PF_GFX_INVALIDCALL;
  // Offset and stride are judged just when a buffer is given, since an unbind discards both.
  if (buffer && (offset & 3)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "offset %u not a multiple of 4", offset);
  if (buffer && stride > device->caps.maxStreamStride)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stride %u above %u", stride, device->caps.maxStreamStride);
  // An unbound stream always has offset and stride 0, whatever the caller passed. A bound stream
  // may have stride 0 too, and then each vertex reads the same bytes.
  device->state.stream[stream] = {buffer, buffer ? offset : 0, buffer ? stride : 0};
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetIndices(PfGfxDevice* device, PfGfxIndexBuffer* buffer) {
  DEVICE_CHECK(SetIndices, PF_gfxArg(buffer));
  if (!gfx_checkOrNull(&c, buffer, GK_INDEXBUFFER)) return PF_GFX_INVALIDCALL;
  // The buffer's format, size and lock are examined when an indexed draw uses it, so nothing about
  // them is remembered here.
  device->state.indices = buffer;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetVertexShader(PfGfxDevice* device, PfGfxVertexShader* shader) {
  DEVICE_CHECK(SetVertexShader, PF_gfxArg(shader));
  if (!gfx_checkOrNull(&c, shader, GK_VERTEXSHADER)) return PF_GFX_INVALIDCALL;
  // Null returns to fixed-function vertex processing. Whether the declaration supplies the
  // shader's inputs is settled at the draw, so the two can be set in either order.
  device->state.vertexShader = shader;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetPixelShader(PfGfxDevice* device, PfGfxPixelShader* shader) {
  DEVICE_CHECK(SetPixelShader, PF_gfxArg(shader));
  if (!gfx_checkOrNull(&c, shader, GK_PIXELSHADER)) return PF_GFX_INVALIDCALL;
  // Null hands texturing back to the stage states, which also changes which textures checkDraw
  // looks at.
  device->state.pixelShader = shader;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetVertexShaderConstantF(PfGfxDevice* device, uint32_t start, const float* data, uint32_t count) {
  DEVICE_CHECK(SetVertexShaderConstantF, start, PF_gfxArg(data), count);
  // The smaller of the device's register count and the array's size, so the copy below stays
  // inside the array even for a device that reports more.
  uint32_t limit = device->caps.maxVertexShaderConst < PF_GFX_MAX_VS_CONSTS
                       ? device->caps.maxVertexShaderConst
                       : static_cast<uint32_t>(PF_GFX_MAX_VS_CONSTS);
  // The sum is made in 64 bits: start 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and pass
  // the test.
  if (!data || static_cast<uint64_t>(start) + count > limit)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "registers %u to %u of %u", start, start + count, limit);
  // A register is four floats, 16 bytes, so `data` must hold 4 * count of them. A count of 0
  // passes and copies nothing.
  std::memcpy(device->state.vsConst[start], data, count * 16);
  // Vertex and pixel constants share this number, so a change to either makes copies of both look
  // stale.
  device->constGeneration = gfx_nextGeneration();
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetPixelShaderConstantF(PfGfxDevice* device, uint32_t start, const float* data, uint32_t count) {
  DEVICE_CHECK(SetPixelShaderConstantF, start, PF_gfxArg(data), count);
  // The limit follows the device's pixel shader version, not the bound shader: 32 registers from
  // 2.0 on, 8 below.
  uint32_t limit = device->caps.pixelShaderVersion >= PF_gfxPsVersion(2, 0) ? 32u : 8u;
  if (!data || static_cast<uint64_t>(start) + count > limit)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "registers %u to %u of %u", start, start + count, limit);
  std::memcpy(device->state.psConst[start], data, count * 16);
  device->constGeneration = gfx_nextGeneration();
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// Draws.

namespace {

// What every draw checks: the scene, the primitive, the vertex layout and the
// shader's inputs, the textures the stages read and the targets. `streamBytes`
// is how far into each stream's buffer the draw reads (0: not checked here).
int32_t checkDraw(GfxCall* c, PfGfxDevice* d, uint32_t type, uint32_t count, int up) {
  // On failure the refusal has already been made with `c`, so callers return the result as it is.
  // `up` is nonzero for vertices taken from the caller's memory, in which case the bound streams
  // do not matter.
  PfGfxState& s = d->state;
  if (!d->scene) return gfx_refuse(c, PF_GFX_INVALIDCALL, "drawn outside a scene");
  // verticesFor relies on this range, as it treats anything it does not list as a strip or fan.
  if (type < PF_GFX_PT_POINTLIST || type > PF_GFX_PT_TRIANGLEFAN)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "primitive type %u", type);
  // Refusing zero primitives also guarantees that at least one vertex is drawn, which the
  // last-vertex sum in checkStreams needs.
  if (!count || count > d->caps.maxPrimitiveCount)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "%u primitives (at most %u)", count, d->caps.maxPrimitiveCount);
  if (!s.decl) return gfx_refuse(c, PF_GFX_INVALIDCALL, "neither a declaration nor a vertex format is set");
  if (!gfx_check(c, s.decl, GK_DECL)) return PF_GFX_INVALIDCALL;
  const PfGfxVertexDecl* decl = s.decl;
  if (s.vertexShader) {
    if (!gfx_check(c, s.vertexShader, GK_VERTEXSHADER)) return PF_GFX_INVALIDCALL;
    const GfxShader* vs = s.vertexShader;
    // Each input must find an element with the same usage and usage index. The element's data type
    // is not compared, and elements the shader does not read are allowed.
    for (uint32_t i = 0; i < vs->inputCount; i++) {
      bool found = false;
      // The last entry of a declaration closes the list and is no attribute, so the loops over
      // elements stop one short. Writing e + 1 < count also avoids the wrap that count - 1 would
      // give for 0.
      for (uint32_t e = 0; e + 1 < decl->count && !found; e++)
        found = decl->elements[e].usage == vs->inputUsage[i] && decl->elements[e].usageIndex == vs->inputIndex[i];
      if (!found)
        return gfx_refuse(c, PF_GFX_INVALIDCALL, "the vertex shader reads usage %u index %u, which the declaration lacks",
                          vs->inputUsage[i], vs->inputIndex[i]);
    }
  }
  for (uint32_t e = 0; e + 1 < decl->count; e++) {
    uint32_t st = decl->elements[e].stream;
    // Memory vertices arrive as a single block that stands in for stream 0, so no element may name
    // another stream.
    if (up) {
      if (st != 0) return gfx_refuse(c, PF_GFX_INVALIDCALL, "a draw from memory with a declaration using stream %u", st);
      continue;
    }
    // Walked by element, so a stream feeding several elements is looked at once for each, and
    // bound streams that the declaration does not name are ignored.
    const PfGfxStream& stream = s.stream[st];
    if (!stream.buffer) return gfx_refuse(c, PF_GFX_INVALIDCALL, "stream %u is not bound", st);
    if (!gfx_check(c, stream.buffer, GK_VERTEXBUFFER)) return PF_GFX_INVALIDCALL;
    if (stream.buffer->locked)
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "stream %u is locked (made by %s)", st, stream.buffer->origin);
  }
  if (s.pixelShader && !gfx_check(c, s.pixelShader, GK_PIXELSHADER)) return PF_GFX_INVALIDCALL;
  // Targets.
  if (!gfx_check(c, s.renderTarget, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  // A missing depth surface is fine. One that is larger than the target passes as well: 1024x768
  // serves an 800x600 target, while 1024x512 is refused for its height.
  if (s.depthStencil) {
    if (!gfx_check(c, s.depthStencil, GK_SURFACE)) return PF_GFX_INVALIDCALL;
    if (s.depthStencil->desc.width < s.renderTarget->desc.width ||
        s.depthStencil->desc.height < s.renderTarget->desc.height)
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "the depth surface (%ux%u) is smaller than the target (%ux%u)",
                        s.depthStencil->desc.width, s.depthStencil->desc.height, s.renderTarget->desc.width,
                        s.renderTarget->desc.height);
  }
  // The textures the stages read: with a pixel shader its samplers, else the
  // fixed-function stages up to the first that is switched off.
  uint32_t used = 0;
  if (s.pixelShader) {
    // All sixteen samplers become candidates, without asking which ones the shader reads. Those
    // with no texture drop out in the loop below.
    used = 0xFFFF;
  } else {
    uint32_t stages = d->caps.maxTextureBlendStages < PF_GFX_MAX_STAGES ? d->caps.maxTextureBlendStages
                                                                        : static_cast<uint32_t>(PF_GFX_MAX_STAGES);
    // The walk ends at the first disabled stage, and the colour operation alone decides that. With
    // stages 0, 1 and 3 on and 2 off, `used` becomes 3 and the texture of stage 3 is not examined.
    for (uint32_t i = 0; i < stages && s.stageState[i][PF_GFX_TSS_COLOROP] != PF_GFX_TOP_DISABLE; i++) used |= 1u << i;
  }
  // Null when the target is not part of a texture. The comparison below is against the whole
  // texture, so drawing into one of its surfaces while sampling the texture is refused whichever
  // level is involved.
  const GfxObject* target = s.renderTarget->container;
  for (uint32_t i = 0; i < PF_GFX_MAX_SAMPLERS; i++) {
    // The shift binds tighter than the &, so this picks out bit i.
    if (!(used >> i & 1) || !s.texture[i]) continue;
    if (!gfx_check(c, s.texture[i], 0)) return PF_GFX_INVALIDCALL;
    if (target && s.texture[i] == target)
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "stage %u reads the texture it draws into (made by %s)", i, target->origin);
  }
  return PF_GFX_OK;
}

// Checks that each stream holds the vertices [first, first + n).
int32_t checkStreams(GfxCall* c, PfGfxDevice* d, int64_t first, uint32_t n) {
  // Has to come after checkDraw, which has made sure that the declaration and each buffer it names
  // are there. `n` must be at least 1, or the last vertex would lie before the first.
  const PfGfxState& s = d->state;
  const PfGfxVertexDecl* decl = s.decl;
  // Reached when a negative base vertex outweighs the lowest index: base -10 with index 4 gives -6
  // and is refused, while base -10 with index 10 gives 0 and passes.
  if (first < 0) return gfx_refuse(c, PF_GFX_INVALIDCALL, "vertex %lld before the buffer", static_cast<long long>(first));
  for (uint32_t e = 0; e + 1 < decl->count; e++) {
    const PfGfxVertexElement& el = decl->elements[e];
    const PfGfxStream& st = s.stream[el.stream];
    // The last byte this element needs, in 64 bits so a large vertex number cannot wrap. With
    // stream offset 0, stride 32, first 10 and n 3, a 12-byte element at offset 12 ends at 12 * 32
    // + 12 + 12 = 408. The last vertex thus needs no padding up to its full stride.
    uint64_t end = st.offset + static_cast<uint64_t>(first + n - 1) * st.stride + el.offset + gfx_declTypeSize(el.type);
    if (end > st.buffer->size)
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "vertices %lld to %lld read stream %u past its %u bytes",
                        static_cast<long long>(first), static_cast<long long>(first + n - 1), el.stream, st.buffer->size);
  }
  return PF_GFX_OK;
}

// The common end of the draws. The call record borrows the declaration's elements and the device's
// state by pointer, so they are lent for the draw, not copied.
int32_t finishDraw(GfxCall* c, PfGfxDevice* d, PfGfxDrawCall* call) {
  call->elements = d->state.decl->elements;
  call->state = &d->state;
  // Starts empty so that the refusal below has a valid string even if the driver fails without
  // writing a reason.
  char error[512] = "";
  int32_t r = d->driver->draw(d->handle, call, error, sizeof error);
  // Traced before the result is looked at, so a draw the driver turned down is recorded too.
  gfx_traceDraw(c, d, call, d->state.decl->elements, d->state.decl->count);
  // What the device could not draw is its error, reported as any refusal is.
  if (r != PF_GFX_OK) return gfx_refuse(c, r, "%s", error);
  return gfx_done(c, PF_GFX_OK);
}

}  // namespace

int32_t PF_gfxDrawPrimitive(PfGfxDevice* device, uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
  DEVICE_CHECK(DrawPrimitive, type, startVertex, primitiveCount);
  int32_t r = checkDraw(&c, device, type, primitiveCount, 0);
  if (r != PF_GFX_OK) return r;
  // Without indices the vertices used are one run from startVertex: 4 triangles of a strip
  // starting at 100 need vertices 100 to 105.
  r = checkStreams(&c, device, startVertex, verticesFor(type, primitiveCount));
  if (r != PF_GFX_OK) return r;
  // Zeroing leaves `indexed` and `userVertices` at 0, which marks this as a plain draw from the
  // bound streams.
  PfGfxDrawCall call = {};
  call.primitiveType = type;
  call.primitiveCount = primitiveCount;
  call.startVertex = startVertex;
  return finishDraw(&c, device, &call);
}

int32_t PF_gfxDrawIndexedPrimitive(PfGfxDevice* device, uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                   uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
  DEVICE_CHECK(DrawIndexedPrimitive, type, static_cast<uint32_t>(baseVertex), minIndex, numVertices, startIndex,
               primitiveCount);
  int32_t r = checkDraw(&c, device, type, primitiveCount, 0);
  if (r != PF_GFX_OK) return r;
  // Looked at after checkDraw, so a missing scene or declaration is reported before a missing
  // index buffer.
  PfGfxIndexBuffer* ib = device->state.indices;
  if (!ib) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no index buffer is set");
  if (!gfx_check(&c, ib, GK_INDEXBUFFER)) return PF_GFX_INVALIDCALL;
  if (ib->locked) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "the index buffer is locked (made by %s)", ib->origin);
  // Must come before checkStreams, which subtracts 1 from the vertex count.
  if (!numVertices) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "0 vertices");
  uint32_t isize = ib->format == PF_GFX_FMT_INDEX32 ? 4 : 2;
  // Bytes up to the end of the last index, in 64 bits. Two triangles of a list from index 6 with
  // 16-bit indices give (6 + 6) * 2 = 24, and the refusal would name 24 / 2 - 1 = 11 as the last
  // index.
  uint64_t indexEnd = (static_cast<uint64_t>(startIndex) + verticesFor(type, primitiveCount)) * isize;
  if (indexEnd > ib->size)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "indices %u to %llu read past the buffer's %u bytes", startIndex,
                      static_cast<unsigned long long>(indexEnd / isize - 1), ib->size);
  // The range comes from the caller's minIndex and numVertices, not from reading the indices. The
  // base is widened first so that a negative one adds correctly.
  r = checkStreams(&c, device, static_cast<int64_t>(baseVertex) + minIndex, numVertices);
  if (r != PF_GFX_OK) return r;
  PfGfxDrawCall call = {};
  call.primitiveType = type;
  call.primitiveCount = primitiveCount;
  call.indexed = 1;
  call.baseVertex = baseVertex;
  call.minIndex = minIndex;
  call.numVertices = numVertices;
  call.startIndex = startIndex;
  return finishDraw(&c, device, &call);
}

int32_t PF_gfxDrawPrimitiveUP(PfGfxDevice* device, uint32_t type, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride) {
  DEVICE_CHECK(DrawPrimitiveUP, type, primitiveCount, PF_gfxArg(vertices), stride);
  // The 1 makes checkDraw skip the stream buffers and insist that the declaration uses stream 0
  // alone.
  int32_t r = checkDraw(&c, device, type, primitiveCount, 1);
  if (r != PF_GFX_OK) return r;
  if (!vertices || !stride) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no vertices or stride 0");
  const PfGfxVertexDecl* decl = device->state.decl;
  // Takes the place of checkStreams, as memory from the caller has no known size. Each element
  // must end within the stride: a 12-byte element at offset 12 needs at least 24. That `vertices`
  // holds enough whole vertices for the primitive count is up to the caller.
  for (uint32_t e = 0; e + 1 < decl->count; e++)
    if (decl->elements[e].offset + gfx_declTypeSize(decl->elements[e].type) > stride)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stride %u shorter than the vertex", stride);
  PfGfxDrawCall call = {};
  call.primitiveType = type;
  call.primitiveCount = primitiveCount;
  call.userVertices = vertices;
  call.userStride = stride;
  // The result is kept rather than returned, so that stream 0 is unbound even if the driver
  // refuses the draw. The earlier refusals return before this point and leave the stream as it
  // was.
  r = finishDraw(&c, device, &call);
  // A draw from memory leaves stream 0 unbound.
  device->state.stream[0] = {nullptr, 0, 0};
  // The next draw from buffers must set stream 0 again first, or checkDraw refuses it as not
  // bound.
  return r;
}

