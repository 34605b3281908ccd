// The graphics front end: the factory, the device, its states and draws.
// Every call is checked here, the same way under every backend, before the
// backend sees it.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gfx_local.h"

namespace {

const PfGfxDriver* driverForBackend() {
  // Until the OpenGL device exists, the SDL window backend draws with the
  // headless device too.
  return &PF_headlessGfx;
}

// ---------------------------------------------------------------------------
// State tables.

// Value ranges of the render states that take a numbered mode; other known
// states take any value.
struct RsRule {
  uint8_t known;
  uint32_t lo, hi;
};
RsRule g_rsRules[PF_GFX_RS_COUNT];
uint32_t g_rsDefault[PF_GFX_RS_COUNT];

uint32_t fbits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

void rs(uint32_t state, uint32_t def, uint32_t lo = 0, uint32_t hi = 0xFFFFFFFFu) {
  g_rsRules[state] = {1, lo, hi};
  g_rsDefault[state] = def;
}

void buildTables() {
  static int built = 0;
  if (built) return;
  built = 1;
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

bool tssKnown(uint32_t type) {
  return (type >= 1 && type <= 11) || (type >= 22 && type <= 24) || (type >= 26 && type <= 28) || type == 32;
}

bool argValid(uint32_t v) { return (v & PF_GFX_TA_SELECTMASK) <= PF_GFX_TA_CONSTANT && (v & ~0x3Fu) == 0; }

// Whether a stage state value is in its range; the reason otherwise.
const char* tssValueProblem(uint32_t type, uint32_t v) {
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
      return (v & 0xFFFF) < 8 && (v >> 16) <= 4 ? nullptr : "coordinate index";
    case PF_GFX_TSS_TEXTURETRANSFORMFLAGS:
      return (v & ~0x107u) == 0 && (v & 7) <= 4 ? nullptr : "transform flags";
  }
  return nullptr;
}

const char* sampValueProblem(uint32_t type, uint32_t v) {
  switch (type) {
    case PF_GFX_SAMP_ADDRESSU:
    case PF_GFX_SAMP_ADDRESSV:
    case PF_GFX_SAMP_ADDRESSW:
      return v >= PF_GFX_TADDRESS_WRAP && v <= PF_GFX_TADDRESS_MIRRORONCE ? nullptr : "address mode";
    case PF_GFX_SAMP_MAGFILTER:
    case PF_GFX_SAMP_MINFILTER:
      return v <= 7 && v != 4 && v != 5 ? nullptr : "filter";
    case PF_GFX_SAMP_MIPFILTER:
      return v <= PF_GFX_TEXF_LINEAR ? nullptr : "filter";
  }
  return nullptr;
}

void identity(PfGfxMatrix* m) {
  std::memset(m, 0, sizeof *m);
  for (int i = 0; i < 4; i++) m->m[i][i] = 1.0f;
}

void wholeViewport(PfGfxDevice* d) {
  PfGfxSurface* rt = d->state.renderTarget;
  d->state.viewport = {0, 0, rt ? rt->desc.width : 0, rt ? rt->desc.height : 0, 0.0f, 1.0f};
}

// The states of a new or reset device.
void defaultState(PfGfxDevice* d) {
  PfGfxState& s = d->state;
  std::memset(&s, 0, sizeof s);
  std::memcpy(s.renderState, g_rsDefault, sizeof s.renderState);
  s.renderState[PF_GFX_RS_ZENABLE] = d->params.enableAutoDepthStencil ? PF_GFX_ZB_TRUE : PF_GFX_ZB_FALSE;
  for (uint32_t i = 0; i < PF_GFX_MAX_STAGES; i++) {
    uint32_t* t = s.stageState[i];
    t[PF_GFX_TSS_COLOROP] = i == 0 ? PF_GFX_TOP_MODULATE : PF_GFX_TOP_DISABLE;
    t[PF_GFX_TSS_COLORARG1] = PF_GFX_TA_TEXTURE;
    t[PF_GFX_TSS_COLORARG2] = PF_GFX_TA_CURRENT;
    t[PF_GFX_TSS_ALPHAOP] = i == 0 ? PF_GFX_TOP_SELECTARG1 : PF_GFX_TOP_DISABLE;
    t[PF_GFX_TSS_ALPHAARG1] = PF_GFX_TA_TEXTURE;
    t[PF_GFX_TSS_ALPHAARG2] = PF_GFX_TA_CURRENT;
    t[PF_GFX_TSS_TEXCOORDINDEX] = i;
    t[PF_GFX_TSS_COLORARG0] = PF_GFX_TA_CURRENT;
    t[PF_GFX_TSS_ALPHAARG0] = PF_GFX_TA_CURRENT;
    t[PF_GFX_TSS_RESULTARG] = PF_GFX_TA_CURRENT;
  }
  for (uint32_t i = 0; i < PF_GFX_MAX_SAMPLERS; i++) {
    uint32_t* t = s.samplerState[i];
    t[PF_GFX_SAMP_ADDRESSU] = t[PF_GFX_SAMP_ADDRESSV] = t[PF_GFX_SAMP_ADDRESSW] = PF_GFX_TADDRESS_WRAP;
    t[PF_GFX_SAMP_MAGFILTER] = t[PF_GFX_SAMP_MINFILTER] = PF_GFX_TEXF_POINT;
    t[PF_GFX_SAMP_MIPFILTER] = PF_GFX_TEXF_NONE;
    t[PF_GFX_SAMP_MAXANISOTROPY] = 1;
  }
  for (PfGfxMatrix& m : s.transform) identity(&m);
  s.material.diffuse = {1, 1, 1, 0};  // the default material is white, not shiny
  s.renderTarget = d->backBuffer;
  s.depthStencil = d->autoDepth;
  wholeViewport(d);
}

// ---------------------------------------------------------------------------
// Object lifetime.

void killDevice(PfGfxDevice* d);

void releaseRef(GfxObject* o);

// An object whose count reached 0: its data and backend object go, the record
// stays dead; the references it held on its device (or factory) are given back.
void objectDied(GfxObject* o) {
  gfx_killObject(o);
  if (o->kind == GK_DEVICE) {
    killDevice(static_cast<PfGfxDevice*>(o));
    releaseRef(o->factory);
  } else if (o->kind == GK_FACTORY) {
    PfGfx* f = static_cast<PfGfx*>(o);
    const PfGfxDriver* driver = f->driver;
    GfxObject* p = f->nextAll;
    while (p) {
      GfxObject* next = p->nextAll;
      gfx_freeRecord(p);
      p = next;
    }
    gfx_freeRecord(f);
    if (driver->close) driver->close();
  } else if (o->device) {
    releaseRef(o->device);
  }
}

void releaseRef(GfxObject* o) {
  if (o->refs && --o->refs == 0 && !(o->kind == GK_SURFACE && static_cast<PfGfxSurface*>(o)->implicit)) objectDied(o);
}

void killDevice(PfGfxDevice* d) {
  // The surfaces and declarations the device made for itself.
  PfGfxSurface* own[2] = {d->backBuffer, d->autoDepth};
  for (PfGfxSurface* s : own)
    if (s && !s->dead) gfx_killObject(s);
  for (PfGfxVertexDecl*& decl : d->fvfDecls)
    if (decl && !decl->dead) gfx_killObject(decl);
  std::free(d->palettes);
  d->palettes = nullptr;
  if (d->handle) d->driver->destroyDevice(d->handle);
  d->handle = nullptr;
}

// The window's client size for a windowed back buffer of size 0, the
// desktop's format for an unknown one.
void completeParams(PfGfxDevice* d, PfGfxPresentParams* p, PfWindow* focus) {
  if (!p->deviceWindow) p->deviceWindow = focus;
  if (p->windowed) {
    if ((!p->backBufferWidth || !p->backBufferHeight) && p->deviceWindow) {
      int32_t w = 0, h = 0;
      PF_windowGetClientSize(p->deviceWindow, &w, &h);
      if (!p->backBufferWidth) p->backBufferWidth = w > 0 ? static_cast<uint32_t>(w) : 1;
      if (!p->backBufferHeight) p->backBufferHeight = h > 0 ? static_cast<uint32_t>(h) : 1;
    }
    if (p->backBufferFormat == PF_GFX_FMT_UNKNOWN) p->backBufferFormat = d->desktop.format;
  }
  if (!p->backBufferCount) p->backBufferCount = 1;
}

const char* paramsProblem(const PfGfxPresentParams* p) {
  if (!p->windowed && (!p->backBufferWidth || !p->backBufferHeight)) return "a full-screen back buffer of size 0";
  if (p->backBufferCount > 3) return "more than 3 back buffers";
  if (p->swapEffect < PF_GFX_SWAPEFFECT_DISCARD || p->swapEffect > PF_GFX_SWAPEFFECT_COPY)
    return "an unknown swap effect";
  if (p->swapEffect == PF_GFX_SWAPEFFECT_COPY && p->backBufferCount > 1) return "a copy swap with several back buffers";
  GfxFormatInfo fi;
  if (!gfx_formatInfo(p->backBufferFormat, &fi) || fi.depth || fi.block) return "a back-buffer format that is not a colour";
  if (p->enableAutoDepthStencil && (!gfx_formatInfo(p->autoDepthStencilFormat, &fi) || !fi.depth))
    return "an automatic depth format that is not a depth format";
  return nullptr;
}

// Makes (or makes again, after a reset) the back buffer and automatic depth surface.
int32_t makeOwnSurfaces(PfGfxDevice* d, const GfxCall* c) {
  const PfGfxPresentParams& p = d->params;
  d->backBuffer = gfx_makeSurface(d, c, p.backBufferWidth, p.backBufferHeight, p.backBufferFormat,
                                  PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
  if (!d->backBuffer) return PF_GFX_E_OUTOFMEMORY;
  d->backBuffer->implicit = 1;
  d->backBuffer->refs = 0;
  if (p.enableAutoDepthStencil) {
    d->autoDepth = gfx_makeSurface(d, c, p.backBufferWidth, p.backBufferHeight, p.autoDepthStencilFormat,
                                   PF_GFX_USAGE_DEPTHSTENCIL, PF_GFX_POOL_DEFAULT);
    if (!d->autoDepth) return PF_GFX_E_OUTOFMEMORY;
    d->autoDepth->implicit = 1;
    d->autoDepth->refs = 0;
  }
  return PF_GFX_OK;
}

uint32_t verticesFor(uint32_t type, uint32_t count) {
  switch (type) {
    case PF_GFX_PT_POINTLIST: return count;
    case PF_GFX_PT_LINELIST: return 2 * count;
    case PF_GFX_PT_LINESTRIP: return count + 1;
    case PF_GFX_PT_TRIANGLELIST: return 3 * count;
    default: return count + 2;
  }
}

uint32_t samplerLimit(const PfGfxDevice* d) {
  return d->caps.pixelShaderVersion >= PF_gfxPsVersion(2, 0) ? static_cast<uint32_t>(PF_GFX_MAX_SAMPLERS)
                                                              : d->caps.maxSimultaneousTextures;
}

}  // namespace

// ---------------------------------------------------------------------------
// References.

uint32_t PF_gfxAddRef(void* object) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_AddRef, PF_gfxArg(object));
  if (!gfx_check(&c, object, 0)) return 0;
  GfxObject* o = static_cast<GfxObject*>(object);
  if (o->container) o = o->container;
  uint32_t n = ++o->refs;
  gfx_done(&c, static_cast<int32_t>(n));
  return n;
}

uint32_t PF_gfxRelease(void* object) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_Release, PF_gfxArg(object));
  if (!gfx_check(&c, object, 0)) return 0;
  GfxObject* o = static_cast<GfxObject*>(object);
  if (o->container) o = o->container;
  if (o->refs == 0) {
    gfx_refuse(&c, 0, "a %s released more often than it was referenced", gfx_kindName(o->kind));
    return 0;
  }
  uint32_t n = o->refs - 1;
  gfx_done(&c, static_cast<int32_t>(n));
  releaseRef(o);
  return n;
}

int32_t PF_gfxTransformSlot(uint32_t state) {
  if (state == PF_GFX_TS_VIEW) return 0;
  if (state == PF_GFX_TS_PROJECTION) return 1;
  if (state >= PF_GFX_TS_TEXTURE0 && state < PF_GFX_TS_TEXTURE0 + 8) return 2 + static_cast<int32_t>(state - PF_GFX_TS_TEXTURE0);
  if (state >= PF_GFX_TS_WORLD && state < PF_GFX_TS_WORLD + 4) return 10 + static_cast<int32_t>(state - PF_GFX_TS_WORLD);
  return -1;
}

void* PF_gfxBackendHandle(const void* object) {
  const GfxObject* o = static_cast<const GfxObject*>(object);
  if (!o || o->magic != GFX_MAGIC) return nullptr;
  if (o->kind == GK_SURFACE && o->container) return o->container->handle;
  return o->handle;
}

// ---------------------------------------------------------------------------
// The factory.

float PF_gfxRuntimeVersion() { return driverForBackend()->runtimeVersion(); }

PfGfx* PF_gfxCreate(uint32_t sdkVersion) {
  buildTables();
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_Create, sdkVersion);
  if (sdkVersion != PF_GFX_SDK_VERSION) {
    gfx_refuse(&c, 0, "version %u, not %u", sdkVersion, static_cast<uint32_t>(PF_GFX_SDK_VERSION));
    return nullptr;
  }
  const PfGfxDriver* driver = driverForBackend();
  if (driver->open && !driver->open()) {
    gfx_done(&c, 0);
    return nullptr;
  }
  PfGfx* f = static_cast<PfGfx*>(std::calloc(1, sizeof(PfGfx)));
  if (!f) {
    if (driver->close) driver->close();
    return nullptr;
  }
  gfx_initObject(f, GK_FACTORY, nullptr, nullptr, &c);
  f->factory = f;
  f->driver = driver;
  f->thread = gfx_threadId();
  gfx_done(&c, 0);
  return f;
}

uint32_t PF_gfxGetAdapterCount(PfGfx* gfx) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_GetAdapterCount, PF_gfxArg(gfx));
  if (!gfx_check(&c, gfx, GK_FACTORY)) return 0;
  uint32_t n = gfx->driver->adapterCount();
  gfx_done(&c, static_cast<int32_t>(n));
  return n;
}

#define FACTORY_CHECK(call, ...)                                   \
  GfxCall c;                                                       \
  gfx_beginArgs(&c, PF_GFXCALL_##call, PF_gfxArg(gfx), __VA_ARGS__); \
  if (!gfx_check(&c, gfx, GK_FACTORY)) return PF_GFX_INVALIDCALL;  \
  if (adapter >= gfx->driver->adapterCount()) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no adapter %u", adapter)

int32_t PF_gfxGetAdapterIdentifier(PfGfx* gfx, uint32_t adapter, uint32_t flags, PfGfxAdapterIdentifier* out) {
  FACTORY_CHECK(GetAdapterIdentifier, adapter, flags, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  std::memset(out, 0, sizeof *out);
  return gfx_done(&c, gfx->driver->adapterIdentifier(adapter, out));
}

int32_t PF_gfxGetAdapterDisplayMode(PfGfx* gfx, uint32_t adapter, PfGfxDisplayMode* out) {
  FACTORY_CHECK(GetAdapterDisplayMode, adapter, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  return gfx_done(&c, gfx->driver->adapterDisplayMode(adapter, out));
}

uint32_t PF_gfxGetAdapterModeCount(PfGfx* gfx, uint32_t adapter, uint32_t format) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_GetAdapterModeCount, PF_gfxArg(gfx), adapter, format);
  if (!gfx_check(&c, gfx, GK_FACTORY)) return 0;
  if (adapter >= gfx->driver->adapterCount()) {
    gfx_refuse(&c, 0, "no adapter %u", adapter);
    return 0;
  }
  uint32_t n = gfx->driver->adapterModeCount(adapter, format);
  gfx_done(&c, static_cast<int32_t>(n));
  return n;
}

int32_t PF_gfxEnumAdapterModes(PfGfx* gfx, uint32_t adapter, uint32_t format, uint32_t mode, PfGfxDisplayMode* out) {
  FACTORY_CHECK(EnumAdapterModes, adapter, format, mode, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  if (mode >= gfx->driver->adapterModeCount(adapter, format))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "mode %u of format %u does not exist", mode, format);
  return gfx_done(&c, gfx->driver->adapterMode(adapter, format, mode, out));
}

int32_t PF_gfxGetDeviceCaps(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, PfGfxCaps* out) {
  FACTORY_CHECK(GetDeviceCaps, adapter, deviceType, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  std::memset(out, 0, sizeof *out);
  if (deviceType < PF_GFX_DEVTYPE_HAL || deviceType > PF_GFX_DEVTYPE_SW)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "unknown device type %u", deviceType);
  return gfx_done(&c, gfx->driver->deviceCaps(adapter, deviceType, out));
}

int32_t PF_gfxCheckDeviceType(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                              uint32_t backBufferFormat, int32_t windowed) {
  FACTORY_CHECK(CheckDeviceType, adapter, deviceType, displayFormat, backBufferFormat, windowed);
  return gfx_done(&c, gfx->driver->checkDeviceType(adapter, deviceType, displayFormat, backBufferFormat, windowed));
}

int32_t PF_gfxCheckDeviceFormat(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                uint32_t usage, uint32_t resourceType, uint32_t format) {
  FACTORY_CHECK(CheckDeviceFormat, adapter, deviceType, adapterFormat, usage, resourceType, format);
  if (resourceType < PF_GFX_RTYPE_SURFACE || resourceType > PF_GFX_RTYPE_INDEXBUFFER)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "unknown resource type %u", resourceType);
  return gfx_done(&c, gfx->driver->checkDeviceFormat(adapter, deviceType, adapterFormat, usage, resourceType, format));
}

int32_t PF_gfxCheckDepthStencilMatch(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                     uint32_t renderTargetFormat, uint32_t depthStencilFormat) {
  FACTORY_CHECK(CheckDepthStencilMatch, adapter, deviceType, adapterFormat, renderTargetFormat, depthStencilFormat);
  return gfx_done(&c, gfx->driver->checkDepthStencilMatch(adapter, deviceType, adapterFormat, renderTargetFormat,
                                                          depthStencilFormat));
}

int32_t PF_gfxCreateDevice(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, PfWindow* focusWindow,
                           uint32_t behaviourFlags, PfGfxPresentParams* params, PfGfxDevice** out) {
  FACTORY_CHECK(CreateDevice, adapter, deviceType, PF_gfxArg(focusWindow), behaviourFlags, PF_gfxArg(params),
                PF_gfxArg(out));
  if (!out || !params) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no present parameters or no result pointer");
  *out = nullptr;
  uint32_t vp = behaviourFlags & (PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING | PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING |
                                  PF_GFX_CREATE_MIXED_VERTEXPROCESSING);
  if (vp != PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING && vp != PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING &&
      vp != PF_GFX_CREATE_MIXED_VERTEXPROCESSING)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "behaviour 0x%x names not exactly one vertex processing", behaviourFlags);
  if (!focusWindow && !params->deviceWindow) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no window");
  PfGfxCaps caps;
  int32_t r = gfx->driver->deviceCaps(adapter, deviceType, &caps);
  if (r != PF_GFX_OK) return gfx_refuse(&c, PF_GFX_NOTAVAILABLE, "no device of type %u on adapter %u", deviceType, adapter);
  if ((behaviourFlags & PF_GFX_CREATE_PUREDEVICE) && !(caps.devCaps & PF_GFX_DEVCAPS_PUREDEVICE))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a pure device is not offered");
  if (vp != PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING && !(caps.devCaps & PF_GFX_DEVCAPS_HWTRANSFORMANDLIGHT))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "hardware vertex processing is not offered");

  PfGfxDevice* d = static_cast<PfGfxDevice*>(std::calloc(1, sizeof(PfGfxDevice)));
  if (!d) return gfx_done(&c, PF_GFX_E_OUTOFMEMORY);
  gfx_initObject(d, GK_DEVICE, gfx, nullptr, &c);
  d->device = d;
  d->driver = gfx->driver;
  d->adapter = adapter;
  d->deviceType = deviceType;
  d->behaviour = behaviourFlags;
  d->caps = caps;
  gfx->driver->adapterDisplayMode(adapter, &d->desktop);
  completeParams(d, params, focusWindow);
  const char* problem = paramsProblem(params);
  if (problem) {
    d->refs = 0;
    gfx_killObject(d);
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "present parameters with %s", problem);
  }
  d->params = *params;
  r = gfx->driver->createDevice(adapter, deviceType, params->deviceWindow, behaviourFlags, params, &d->handle);
  if (r == PF_GFX_OK) r = makeOwnSurfaces(d, &c);
  d->palettes = static_cast<PfGfxPaletteEntry(*)[256]>(std::calloc(GFX_PALETTES, sizeof *d->palettes));
  if (r == PF_GFX_OK && !d->palettes) r = PF_GFX_E_OUTOFMEMORY;
  if (r != PF_GFX_OK) {
    d->refs = 0;
    gfx_killObject(d);
    killDevice(d);
    return gfx_done(&c, r);
  }
  for (uint32_t i = 0; i < 256; i++) {
    uint16_t v = static_cast<uint16_t>(i * 257);
    d->gamma.red[i] = d->gamma.green[i] = d->gamma.blue[i] = v;
  }
  defaultState(d);
  gfx->refs++;  // the device keeps its factory
  *out = d;
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// The device.

#define DEVICE_CHECK(call, ...)                                        \
  GfxCall c;                                                           \
  gfx_beginArgs(&c, PF_GFXCALL_##call, PF_gfxArg(device), __VA_ARGS__); \
  if (!gfx_check(&c, device, GK_DEVICE)) return PF_GFX_INVALIDCALL

#define DEVICE_CHECK0(call)                                \
  GfxCall c;                                               \
  gfx_beginArgs(&c, PF_GFXCALL_##call, PF_gfxArg(device)); \
  if (!gfx_check(&c, device, GK_DEVICE)) return PF_GFX_INVALIDCALL

int32_t PF_gfxTestCooperativeLevel(PfGfxDevice* device) {
  DEVICE_CHECK0(TestCooperativeLevel);
  int32_t r = device->driver->testCooperativeLevel(device->handle);
  if (r == PF_GFX_OK && device->notReset) r = PF_GFX_DEVICENOTRESET;
  return gfx_done(&c, r);
}

int32_t PF_gfxReset(PfGfxDevice* device, PfGfxPresentParams* params) {
  DEVICE_CHECK(Reset, PF_gfxArg(params));
  if (!params) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no present parameters");
  if (device->defaultAlive) {
    // Name one of them, to find the one that was forgotten.
    for (GfxObject* o = device->factory->nextAll; o; o = o->nextAll) {
      if (o->device != device || o->dead || o->container) continue;
      uint32_t pool = o->kind == GK_SURFACE  ? static_cast<PfGfxSurface*>(o)->desc.pool
                      : o->kind == GK_TEXTURE || o->kind == GK_CUBE ? static_cast<GfxTexture*>(o)->pool
                      : o->kind == GK_VERTEXBUFFER || o->kind == GK_INDEXBUFFER ? static_cast<GfxBuffer*>(o)->pool
                                                                                : 1u;
      if (pool == PF_GFX_POOL_DEFAULT && !(o->kind == GK_SURFACE && static_cast<PfGfxSurface*>(o)->implicit))
        return gfx_refuse(&c, PF_GFX_INVALIDCALL, "%u resources of the default pool live, one made by %s",
                          device->defaultAlive, o->origin);
    }
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "%u resources of the default pool live", device->defaultAlive);
  }
  if (device->backBuffer->refs)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "the back buffer is still held (%u references)", device->backBuffer->refs);
  if (device->autoDepth && device->autoDepth->refs)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "the automatic depth surface is still held");
  PfGfxPresentParams p = *params;
  completeParams(device, &p, device->params.deviceWindow);
  const char* problem = paramsProblem(&p);
  if (problem) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "present parameters with %s", problem);
  int32_t r = device->driver->reset(device->handle, &p);
  if (r != PF_GFX_OK) {
    device->notReset = 1;
    return gfx_done(&c, r);
  }
  *params = p;
  device->params = p;
  gfx_killObject(device->backBuffer);
  device->backBuffer = nullptr;
  if (device->autoDepth) gfx_killObject(device->autoDepth);
  device->autoDepth = nullptr;
  r = makeOwnSurfaces(device, &c);
  if (r != PF_GFX_OK) {
    device->notReset = 1;
    return gfx_done(&c, r);
  }
  device->notReset = 0;
  device->scene = 0;
  defaultState(device);
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxPresent(PfGfxDevice* device, const PfRect* source, const PfRect* dest, PfWindow* overrideWindow,
                      const void* dirtyRegion) {
  DEVICE_CHECK(Present, PF_gfxArg(source), PF_gfxArg(dest), PF_gfxArg(overrideWindow), PF_gfxArg(dirtyRegion));
  if (device->scene) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "presented inside a scene");
  if (device->notReset) return gfx_done(&c, PF_GFX_DEVICELOST);
  int32_t r = device->driver->present(device->handle, device->backBuffer->handle);
  device->frame++;
  return gfx_done(&c, r);
}

int32_t PF_gfxGetDeviceCaps(PfGfxDevice* device, PfGfxCaps* out) {
  DEVICE_CHECK(GetDeviceCaps, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  *out = device->caps;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetDisplayMode(PfGfxDevice* device, uint32_t swapChain, PfGfxDisplayMode* out) {
  DEVICE_CHECK(GetDisplayMode, swapChain, PF_gfxArg(out));
  if (!out || swapChain) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "swap chain %u or no record", swapChain);
  if (device->params.windowed) {
    *out = device->desktop;
  } else {
    *out = {device->params.backBufferWidth, device->params.backBufferHeight, device->params.fullScreenRefreshRate,
            device->params.backBufferFormat};
  }
  return gfx_done(&c, PF_GFX_OK);
}

void PF_gfxSetGammaRamp(PfGfxDevice* device, uint32_t swapChain, uint32_t flags, const PfGfxGammaRamp* ramp) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_SetGammaRamp, PF_gfxArg(device), swapChain, flags, PF_gfxArg(ramp));
  if (!gfx_check(&c, device, GK_DEVICE)) return;
  if (!ramp || swapChain || flags > PF_GFX_SGR_CALIBRATE) {
    gfx_refuse(&c, PF_GFX_INVALIDCALL, "swap chain %u, flags %u or no ramp", swapChain, flags);
    return;
  }
  device->gamma = *ramp;
  if (device->driver->setGammaRamp) device->driver->setGammaRamp(device->handle, ramp);
  gfx_done(&c, PF_GFX_OK);
}

void PF_gfxGetGammaRamp(PfGfxDevice* device, uint32_t swapChain, PfGfxGammaRamp* out) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_GetGammaRamp, PF_gfxArg(device), swapChain, PF_gfxArg(out));
  if (!gfx_check(&c, device, GK_DEVICE)) return;
  if (!out || swapChain) {
    gfx_refuse(&c, PF_GFX_INVALIDCALL, "swap chain %u or no record", swapChain);
    return;
  }
  *out = device->gamma;
  gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetBackBuffer(PfGfxDevice* device, uint32_t swapChain, uint32_t index, uint32_t type,
                            PfGfxSurface** out) {
  DEVICE_CHECK(GetBackBuffer, swapChain, index, type, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no result pointer");
  *out = nullptr;
  if (swapChain || index >= device->params.backBufferCount || type != PF_GFX_BACKBUFFER_TYPE_MONO)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no back buffer %u of swap chain %u, type %u", index, swapChain, type);
  // Every back buffer of the chain is the same picture here: the one drawn next.
  device->backBuffer->refs++;
  *out = device->backBuffer;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxBeginScene(PfGfxDevice* device) {
  DEVICE_CHECK0(BeginScene);
  if (device->scene) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a scene is already begun");
  device->scene = 1;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxEndScene(PfGfxDevice* device) {
  DEVICE_CHECK0(EndScene);
  if (!device->scene) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no scene was begun");
  device->scene = 0;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxClear(PfGfxDevice* device, uint32_t rectCount, const PfRect* rects, uint32_t flags, uint32_t color,
                    float z, uint32_t stencil) {
  DEVICE_CHECK(Clear, rectCount, PF_gfxArg(rects), flags, color, PF_gfxArgFloat(z), stencil);
  PfGfxState& s = device->state;
  if (!flags || (flags & ~7u)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "flags 0x%x", flags);
  if (rectCount && !rects) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "%u rectangles given as null", rectCount);
  if (!gfx_check(&c, s.renderTarget, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  if (flags & (PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL)) {
    if (!s.depthStencil) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "depth or stencil cleared without a depth surface");
    if (!gfx_check(&c, s.depthStencil, GK_SURFACE)) return PF_GFX_INVALIDCALL;
    GfxFormatInfo fi;
    gfx_formatInfo(s.depthStencil->desc.format, &fi);
    if ((flags & PF_GFX_CLEAR_STENCIL) && !fi.stencil)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stencil cleared on a depth format without stencil");
    if (z < 0.0f || z > 1.0f) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "depth %g outside 0 to 1", static_cast<double>(z));
  }
  // The viewport, cut to each rectangle.
  const PfGfxViewport& v = s.viewport;
  PfRect view = {static_cast<int32_t>(v.x), static_cast<int32_t>(v.y), static_cast<int32_t>(v.x + v.width),
                 static_cast<int32_t>(v.y + v.height)};
  enum { MAX_RECTS = 64 };
  PfRect cut[MAX_RECTS];
  uint32_t n = 0;
  if (!rectCount) {
    cut[n++] = view;
  } else {
    for (uint32_t i = 0; i < rectCount && n < MAX_RECTS; i++) {
      PfRect r = rects[i];
      if (r.left < view.left) r.left = view.left;
      if (r.top < view.top) r.top = view.top;
      if (r.right > view.right) r.right = view.right;
      if (r.bottom > view.bottom) r.bottom = view.bottom;
      if (r.left < r.right && r.top < r.bottom) cut[n++] = r;
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    if (flags & PF_GFX_CLEAR_TARGET) gfx_fillSurface(s.renderTarget, &cut[i], color);
    if (flags & (PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL)) {
      // Depth in the high bits, stencil in the low ones, as the formats hold them.
      PfGfxSurface* ds = s.depthStencil;
      GfxFormatInfo fi;
      gfx_formatInfo(ds->desc.format, &fi);
      double zd = static_cast<double>(z);
      uint32_t value;
      if (fi.bytes == 2) {
        value = static_cast<uint32_t>(zd * 65535.0 + 0.5);
      } else if (ds->desc.format == PF_GFX_FMT_D32) {
        value = static_cast<uint32_t>(zd * 4294967295.0 + 0.5);
      } else {
        value = static_cast<uint32_t>(zd * 16777215.0 + 0.5) << 8 | (stencil & 0xFF);
      }
      gfx_fillSurface(ds, &cut[i], value);
    }
  }
  PfGfxClearCall call = {
      (flags & PF_GFX_CLEAR_TARGET) ? PF_gfxBackendHandle(s.renderTarget) : nullptr,
      (flags & (PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL)) ? PF_gfxBackendHandle(s.depthStencil) : nullptr,
      n, cut, flags, color, stencil, z};
  device->driver->clear(device->handle, &call);
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// Targets.

int32_t PF_gfxSetRenderTarget(PfGfxDevice* device, uint32_t index, PfGfxSurface* surface) {
  DEVICE_CHECK(SetRenderTarget, index, PF_gfxArg(surface));
  uint32_t targets = device->caps.numSimultaneousRTs ? device->caps.numSimultaneousRTs : 1;
  if (index >= targets) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "target %u of %u", index, targets);
  if (!surface) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no surface for target 0");
  if (!gfx_check(&c, surface, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  if (!(surface->desc.usage & PF_GFX_USAGE_RENDERTARGET))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a surface that is not a render target (made by %s)", surface->origin);
  device->state.renderTarget = surface;
  wholeViewport(device);
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetRenderTarget(PfGfxDevice* device, uint32_t index, PfGfxSurface** out) {
  DEVICE_CHECK(GetRenderTarget, index, PF_gfxArg(out));
  if (!out || index) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "target %u or no result pointer", index);
  *out = nullptr;
  if (!gfx_check(&c, device->state.renderTarget, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  *out = device->state.renderTarget;
  GfxObject* o = *out;
  (o->container ? o->container : o)->refs++;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetDepthStencilSurface(PfGfxDevice* device, PfGfxSurface* surface) {
  DEVICE_CHECK(SetDepthStencilSurface, PF_gfxArg(surface));
  if (!gfx_checkOrNull(&c, surface, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  if (surface && !(surface->desc.usage & PF_GFX_USAGE_DEPTHSTENCIL))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a surface that is not a depth surface (made by %s)", surface->origin);
  device->state.depthStencil = surface;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetDepthStencilSurface(PfGfxDevice* device, PfGfxSurface** out) {
  DEVICE_CHECK(GetDepthStencilSurface, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no result pointer");
  *out = device->state.depthStencil;
  if (!*out) return gfx_done(&c, PF_GFX_NOTFOUND);
  if (!gfx_check(&c, *out, GK_SURFACE)) {
    *out = nullptr;
    return PF_GFX_INVALIDCALL;
  }
  GfxObject* o = *out;
  (o->container ? o->container : o)->refs++;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetViewport(PfGfxDevice* device, const PfGfxViewport* viewport) {
  DEVICE_CHECK(SetViewport, PF_gfxArg(viewport));
  if (!viewport) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no viewport");
  const PfGfxSurface* rt = device->state.renderTarget;
  const PfGfxViewport& v = *viewport;
  if (static_cast<uint64_t>(v.x) + v.width > rt->desc.width || static_cast<uint64_t>(v.y) + v.height > rt->desc.height)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "viewport %u,%u %ux%u outside the %ux%u target", v.x, v.y, v.width,
                      v.height, rt->desc.width, rt->desc.height);
  if (!(v.minZ >= 0.0f && v.maxZ <= 1.0f && v.minZ <= v.maxZ))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "depth range %g to %g", static_cast<double>(v.minZ),
                      static_cast<double>(v.maxZ));
  device->state.viewport = v;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetViewport(PfGfxDevice* device, PfGfxViewport* out) {
  DEVICE_CHECK(GetViewport, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  *out = device->state.viewport;
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// States.

int32_t PF_gfxSetRenderState(PfGfxDevice* device, uint32_t state, uint32_t value) {
  DEVICE_CHECK(SetRenderState, state, value);
  if (state >= PF_GFX_RS_COUNT || !g_rsRules[state].known)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "unknown render state %u", state);
  const RsRule& rule = g_rsRules[state];
  if (value < rule.lo || value > rule.hi)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "render state %u given %u, outside %u to %u", state, value, rule.lo, rule.hi);
  device->state.renderState[state] = value;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetRenderState(PfGfxDevice* device, uint32_t state, uint32_t* out) {
  DEVICE_CHECK(GetRenderState, state, PF_gfxArg(out));
  if (!out || state >= PF_GFX_RS_COUNT || !g_rsRules[state].known)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "unknown render state %u", state);
  *out = device->state.renderState[state];
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetTextureStageState(PfGfxDevice* device, uint32_t stage, uint32_t type, uint32_t value) {
  DEVICE_CHECK(SetTextureStageState, stage, type, value);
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
  if (!out || stage >= PF_GFX_MAX_STAGES || !tssKnown(type))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stage %u state %u", stage, type);
  *out = device->state.stageState[stage][type];
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetSamplerState(PfGfxDevice* device, uint32_t sampler, uint32_t type, uint32_t value) {
  DEVICE_CHECK(SetSamplerState, sampler, type, value);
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
  if (!out || sampler >= PF_GFX_MAX_SAMPLERS || type < 1 || type >= PF_GFX_SAMP_COUNT)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "sampler %u state %u", sampler, type);
  *out = device->state.samplerState[sampler][type];
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetTexture(PfGfxDevice* device, uint32_t stage, void* texture) {
  DEVICE_CHECK(SetTexture, stage, PF_gfxArg(texture));
  if (stage >= samplerLimit(device)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stage %u of %u", stage, samplerLimit(device));
  if (texture) {
    if (!gfx_check(&c, texture, 0)) return PF_GFX_INVALIDCALL;
    int32_t kind = static_cast<GfxObject*>(texture)->kind;
    if (kind != GK_TEXTURE && kind != GK_CUBE)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a %s is not a texture", gfx_kindName(kind));
    if (static_cast<GfxTexture*>(texture)->pool == PF_GFX_POOL_SYSTEMMEM ||
        static_cast<GfxTexture*>(texture)->pool == PF_GFX_POOL_SCRATCH)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a texture of system memory cannot be drawn with");
  }
  device->state.texture[stage] = texture;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetTransform(PfGfxDevice* device, uint32_t state, const PfGfxMatrix* matrix) {
  DEVICE_CHECK(SetTransform, state, PF_gfxArg(matrix));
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
  if (light->type != PF_GFX_LIGHT_DIRECTIONAL && !(light->range >= 0.0f))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "negative light range");
  device->state.light[index] = *light;
  device->state.lightSet[index] = 1;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetLight(PfGfxDevice* device, uint32_t index, PfGfxLight* out) {
  DEVICE_CHECK(GetLight, index, PF_gfxArg(out));
  if (index >= PF_GFX_MAX_LIGHTS || !out || !device->state.lightSet[index])
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "light %u was never set", index);
  *out = device->state.light[index];
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxLightEnable(PfGfxDevice* device, uint32_t index, int32_t enable) {
  DEVICE_CHECK(LightEnable, index, static_cast<uint32_t>(enable));
  if (index >= PF_GFX_MAX_LIGHTS) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "light %u of %u", index, PF_GFX_MAX_LIGHTS);
  PfGfxState& s = device->state;
  if (enable && !s.lightEnabled[index]) {
    uint32_t on = 0;
    for (uint8_t e : s.lightEnabled) on += e;
    if (on >= device->caps.maxActiveLights)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "light %u would be active light %u of %u", index, on + 1,
                        device->caps.maxActiveLights);
    // A light enabled before it was set is the default white directional light.
    if (!s.lightSet[index]) {
      PfGfxLight l = {};
      l.type = PF_GFX_LIGHT_DIRECTIONAL;
      l.diffuse = {1, 1, 1, 0};
      l.direction = {0, 0, 1};
      s.light[index] = l;
      s.lightSet[index] = 1;
    }
  }
  s.lightEnabled[index] = enable ? 1 : 0;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetPaletteEntries(PfGfxDevice* device, uint32_t palette, const PfGfxPaletteEntry* entries) {
  DEVICE_CHECK(SetPaletteEntries, palette, PF_gfxArg(entries));
  if (palette >= GFX_PALETTES || !entries)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "palette %u of %u or no entries", palette, GFX_PALETTES);
  std::memcpy(device->palettes[palette], entries, sizeof device->palettes[palette]);
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetCurrentTexturePalette(PfGfxDevice* device, uint32_t palette) {
  DEVICE_CHECK(SetCurrentTexturePalette, palette);
  if (palette >= GFX_PALETTES) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "palette %u of %u", palette, GFX_PALETTES);
  device->state.currentPalette = palette;
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// Vertex input and shaders.

int32_t PF_gfxSetVertexDeclaration(PfGfxDevice* device, PfGfxVertexDecl* decl) {
  DEVICE_CHECK(SetVertexDeclaration, PF_gfxArg(decl));
  if (!gfx_checkOrNull(&c, decl, GK_DECL)) return PF_GFX_INVALIDCALL;
  device->state.decl = decl;
  device->state.fvf = 0;
  return gfx_done(&c, PF_GFX_OK);
}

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
  uint32_t freeSlot = GFX_FVF_DECLS;
  for (uint32_t i = 0; i < GFX_FVF_DECLS; i++) {
    PfGfxVertexDecl* d = device->fvfDecls[i];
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
    if (!gfx_declFromFvf(fvf, elements, &count)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "vertex format 0x%x", fvf);
    if (freeSlot == GFX_FVF_DECLS) {
      // Every slot taken: the oldest goes (it is bound nowhere but here).
      PfGfxVertexDecl* old = device->fvfDecls[0];
      if (s.decl == old) s.decl = nullptr;
      gfx_killObject(old);
      std::memmove(device->fvfDecls, device->fvfDecls + 1, (GFX_FVF_DECLS - 1) * sizeof(PfGfxVertexDecl*));
      freeSlot = GFX_FVF_DECLS - 1;
    }
    decl = static_cast<PfGfxVertexDecl*>(std::calloc(1, sizeof(PfGfxVertexDecl)));
    if (!decl) return gfx_done(&c, PF_GFX_E_OUTOFMEMORY);
    gfx_initObject(decl, GK_DECL, device->factory, device, &c);
    decl->refs = 0;
    decl->count = count;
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
  if (stream >= device->caps.maxStreams || stream >= PF_GFX_MAX_STREAMS)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stream %u of %u", stream, device->caps.maxStreams);
  if (!gfx_checkOrNull(&c, buffer, GK_VERTEXBUFFER)) return PF_GFX_INVALIDCALL;
  if (buffer && (offset & 3)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "offset %u not a multiple of 4", offset);
  if (buffer && stride > device->caps.maxStreamStride)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stride %u above %u", stride, device->caps.maxStreamStride);
  device->state.stream[stream] = {buffer, buffer ? offset : 0, buffer ? stride : 0};
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetIndices(PfGfxDevice* device, PfGfxIndexBuffer* buffer) {
  DEVICE_CHECK(SetIndices, PF_gfxArg(buffer));
  if (!gfx_checkOrNull(&c, buffer, GK_INDEXBUFFER)) return PF_GFX_INVALIDCALL;
  device->state.indices = buffer;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetVertexShader(PfGfxDevice* device, PfGfxVertexShader* shader) {
  DEVICE_CHECK(SetVertexShader, PF_gfxArg(shader));
  if (!gfx_checkOrNull(&c, shader, GK_VERTEXSHADER)) return PF_GFX_INVALIDCALL;
  device->state.vertexShader = shader;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetPixelShader(PfGfxDevice* device, PfGfxPixelShader* shader) {
  DEVICE_CHECK(SetPixelShader, PF_gfxArg(shader));
  if (!gfx_checkOrNull(&c, shader, GK_PIXELSHADER)) return PF_GFX_INVALIDCALL;
  device->state.pixelShader = shader;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetVertexShaderConstantF(PfGfxDevice* device, uint32_t start, const float* data, uint32_t count) {
  DEVICE_CHECK(SetVertexShaderConstantF, start, PF_gfxArg(data), count);
  uint32_t limit = device->caps.maxVertexShaderConst < PF_GFX_MAX_VS_CONSTS
                       ? device->caps.maxVertexShaderConst
                       : static_cast<uint32_t>(PF_GFX_MAX_VS_CONSTS);
  if (!data || static_cast<uint64_t>(start) + count > limit)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "registers %u to %u of %u", start, start + count, limit);
  std::memcpy(device->state.vsConst[start], data, count * 16);
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetPixelShaderConstantF(PfGfxDevice* device, uint32_t start, const float* data, uint32_t count) {
  DEVICE_CHECK(SetPixelShaderConstantF, start, PF_gfxArg(data), count);
  uint32_t limit = device->caps.pixelShaderVersion >= PF_gfxPsVersion(2, 0) ? 32u : 8u;
  if (!data || static_cast<uint64_t>(start) + count > limit)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "registers %u to %u of %u", start, start + count, limit);
  std::memcpy(device->state.psConst[start], data, count * 16);
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// Draws.

namespace {

// What every draw checks: the scene, the primitive, the vertex layout and the
// shader's inputs, the textures the stages read and the targets. `streamBytes`
// is how far into each stream's buffer the draw reads (0: not checked here).
int32_t checkDraw(GfxCall* c, PfGfxDevice* d, uint32_t type, uint32_t count, int up) {
  PfGfxState& s = d->state;
  if (!d->scene) return gfx_refuse(c, PF_GFX_INVALIDCALL, "drawn outside a scene");
  if (type < PF_GFX_PT_POINTLIST || type > PF_GFX_PT_TRIANGLEFAN)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "primitive type %u", type);
  if (!count || count > d->caps.maxPrimitiveCount)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "%u primitives (at most %u)", count, d->caps.maxPrimitiveCount);
  if (!s.decl) return gfx_refuse(c, PF_GFX_INVALIDCALL, "neither a declaration nor a vertex format is set");
  if (!gfx_check(c, s.decl, GK_DECL)) return PF_GFX_INVALIDCALL;
  const PfGfxVertexDecl* decl = s.decl;
  if (s.vertexShader) {
    if (!gfx_check(c, s.vertexShader, GK_VERTEXSHADER)) return PF_GFX_INVALIDCALL;
    const GfxShader* vs = s.vertexShader;
    for (uint32_t i = 0; i < vs->inputCount; i++) {
      bool found = false;
      for (uint32_t e = 0; e + 1 < decl->count && !found; e++)
        found = decl->elements[e].usage == vs->inputUsage[i] && decl->elements[e].usageIndex == vs->inputIndex[i];
      if (!found)
        return gfx_refuse(c, PF_GFX_INVALIDCALL, "the vertex shader reads usage %u index %u, which the declaration lacks",
                          vs->inputUsage[i], vs->inputIndex[i]);
    }
  }
  for (uint32_t e = 0; e + 1 < decl->count; e++) {
    uint32_t st = decl->elements[e].stream;
    if (up) {
      if (st != 0) return gfx_refuse(c, PF_GFX_INVALIDCALL, "a draw from memory with a declaration using stream %u", st);
      continue;
    }
    const PfGfxStream& stream = s.stream[st];
    if (!stream.buffer) return gfx_refuse(c, PF_GFX_INVALIDCALL, "stream %u is not bound", st);
    if (!gfx_check(c, stream.buffer, GK_VERTEXBUFFER)) return PF_GFX_INVALIDCALL;
    if (stream.buffer->locked)
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "stream %u is locked (made by %s)", st, stream.buffer->origin);
  }
  if (s.pixelShader && !gfx_check(c, s.pixelShader, GK_PIXELSHADER)) return PF_GFX_INVALIDCALL;
  // Targets.
  if (!gfx_check(c, s.renderTarget, GK_SURFACE)) return PF_GFX_INVALIDCALL;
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
    used = 0xFFFF;
  } else {
    uint32_t stages = d->caps.maxTextureBlendStages < PF_GFX_MAX_STAGES ? d->caps.maxTextureBlendStages
                                                                        : static_cast<uint32_t>(PF_GFX_MAX_STAGES);
    for (uint32_t i = 0; i < stages && s.stageState[i][PF_GFX_TSS_COLOROP] != PF_GFX_TOP_DISABLE; i++) used |= 1u << i;
  }
  const GfxObject* target = s.renderTarget->container;
  for (uint32_t i = 0; i < PF_GFX_MAX_SAMPLERS; i++) {
    if (!(used >> i & 1) || !s.texture[i]) continue;
    if (!gfx_check(c, s.texture[i], 0)) return PF_GFX_INVALIDCALL;
    if (target && s.texture[i] == target)
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "stage %u reads the texture it draws into (made by %s)", i, target->origin);
  }
  return PF_GFX_OK;
}

// Checks that each stream holds the vertices [first, first + n).
int32_t checkStreams(GfxCall* c, PfGfxDevice* d, int64_t first, uint32_t n) {
  const PfGfxState& s = d->state;
  const PfGfxVertexDecl* decl = s.decl;
  if (first < 0) return gfx_refuse(c, PF_GFX_INVALIDCALL, "vertex %lld before the buffer", static_cast<long long>(first));
  for (uint32_t e = 0; e + 1 < decl->count; e++) {
    const PfGfxVertexElement& el = decl->elements[e];
    const PfGfxStream& st = s.stream[el.stream];
    uint64_t end = st.offset + static_cast<uint64_t>(first + n - 1) * st.stride + el.offset + gfx_declTypeSize(el.type);
    if (end > st.buffer->size)
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "vertices %lld to %lld read stream %u past its %u bytes",
                        static_cast<long long>(first), static_cast<long long>(first + n - 1), el.stream, st.buffer->size);
  }
  return PF_GFX_OK;
}

int32_t finishDraw(GfxCall* c, PfGfxDevice* d, PfGfxDrawCall* call) {
  call->elements = d->state.decl->elements;
  call->state = &d->state;
  d->driver->draw(d->handle, call);
  gfx_traceDraw(c, call, d->state.decl->elements, d->state.decl->count);
  return gfx_done(c, PF_GFX_OK);
}

}  // namespace

int32_t PF_gfxDrawPrimitive(PfGfxDevice* device, uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
  DEVICE_CHECK(DrawPrimitive, type, startVertex, primitiveCount);
  int32_t r = checkDraw(&c, device, type, primitiveCount, 0);
  if (r != PF_GFX_OK) return r;
  r = checkStreams(&c, device, startVertex, verticesFor(type, primitiveCount));
  if (r != PF_GFX_OK) return r;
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
  PfGfxIndexBuffer* ib = device->state.indices;
  if (!ib) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no index buffer is set");
  if (!gfx_check(&c, ib, GK_INDEXBUFFER)) return PF_GFX_INVALIDCALL;
  if (ib->locked) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "the index buffer is locked (made by %s)", ib->origin);
  if (!numVertices) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "0 vertices");
  uint32_t isize = ib->format == PF_GFX_FMT_INDEX32 ? 4 : 2;
  uint64_t indexEnd = (static_cast<uint64_t>(startIndex) + verticesFor(type, primitiveCount)) * isize;
  if (indexEnd > ib->size)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "indices %u to %llu read past the buffer's %u bytes", startIndex,
                      static_cast<unsigned long long>(indexEnd / isize - 1), ib->size);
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
  int32_t r = checkDraw(&c, device, type, primitiveCount, 1);
  if (r != PF_GFX_OK) return r;
  if (!vertices || !stride) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no vertices or stride 0");
  const PfGfxVertexDecl* decl = device->state.decl;
  for (uint32_t e = 0; e + 1 < decl->count; e++)
    if (decl->elements[e].offset + gfx_declTypeSize(decl->elements[e].type) > stride)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "stride %u shorter than the vertex", stride);
  PfGfxDrawCall call = {};
  call.primitiveType = type;
  call.primitiveCount = primitiveCount;
  call.userVertices = vertices;
  call.userStride = stride;
  r = finishDraw(&c, device, &call);
  // A draw from memory leaves stream 0 unbound.
  device->state.stream[0] = {nullptr, 0, 0};
  return r;
}

// ---------------------------------------------------------------------------
// For tests.

const PfGfxState* PF_gfxDeviceState(PfGfxDevice* device) { return &device->state; }
const PfGfxPresentParams* PF_gfxDeviceParams(PfGfxDevice* device) { return &device->params; }
uint32_t PF_gfxFrameNumber(PfGfxDevice* device) { return device->frame; }
int32_t PF_gfxSceneDepth(PfGfxDevice* device) { return device->scene; }
uint32_t PF_gfxRefCount(const void* object) {
  const GfxObject* o = static_cast<const GfxObject*>(object);
  if (o->dead) return 0;
  return o->container ? o->container->refs : o->refs;
}
const char* PF_gfxCreatedBy(const void* object) { return static_cast<const GfxObject*>(object)->origin; }
