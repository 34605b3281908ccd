// The graphics front end: object references, the factory, the device's
// lifetime, presentation, clears and targets. Every call is checked here (and
// in its companions), the same way under every backend, before the backend
// sees it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gfx_local.h"
#if defined(EMBER_HAVE_SDL)
#include "platform/sdl/gfx.h"
#endif

namespace {

// The gfx driver follows the window backend: the SDL windows draw through
// OpenGL.
const PfGfxDriver* driverForBackend() {
#if defined(EMBER_HAVE_SDL)
  // The window backend's name decides the driver, so both layers agree on who owns the window; a
  // name other than "sdl", or a build without SDL, ends at the headless driver below.
  if (std::strcmp(PF_backendName(), "sdl") == 0) return &PF_sdlGfx;
#endif
  return &PF_headlessGfx;
}

// ---------------------------------------------------------------------------
// Object lifetime.

void killDevice(PfGfxDevice* d);

// Declared ahead because the two call each other: an object that dies gives back a reference, and
// that may kill its owner in turn. Releasing the last texture of a device the program already let
// go of ends the device, and after it perhaps the factory.
void releaseRef(GfxObject* o);

// An object whose count reached 0: its data and backend object go, the record
// stays dead; the references it held on its device (or factory) are given back.
void objectDied(GfxObject* o) {
  // The record is still read after this call (its kind, its device, its factory), which works
  // because killing an object leaves its record in place.
  gfx_killObject(o);
  if (o->kind == GK_DEVICE) {
    killDevice(static_cast<PfGfxDevice*>(o));
    // The factory's reference goes back last. It may be the final one, and then the records are
    // freed and the driver closed, so the backend device has to be destroyed before this line.
    releaseRef(o->factory);
  } else if (o->kind == GK_FACTORY) {
    PfGfx* f = static_cast<PfGfx*>(o);
    // Copied out first, so that closing the driver needs nothing from f once gfx_freeRecords has
    // run.
    const PfGfxDriver* driver = f->driver;
    gfx_freeRecords(f);
    if (driver->close) driver->close();
  } else if (o->device) {
    // Objects made on a device hold a reference on it, so the device outlives the program's own
    // release of it for as long as one of them lives.
    releaseRef(o->device);
  }
}

// A count that is already 0 is left alone, so it cannot wrap round. The device's implicit surfaces
// rest at 0 while alive: for them reaching 0 means that the program no longer holds them, and they
// end with the device or at a reset.
void releaseRef(GfxObject* o) {
  if (o->refs && --o->refs == 0 && !(o->kind == GK_SURFACE && static_cast<PfGfxSurface*>(o)->implicit)) objectDied(o);
}

// Serves both a device that dies normally and one whose creation failed halfway. The record comes
// from calloc, so parts not yet made are null and are skipped. The surfaces and declarations go
// before the backend device itself.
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
  // PF_gfxCreateDevice passes its focus window here; PF_gfxReset passes the window the device has
  // presented to so far, so a reset that names no window stays where it was.
  if (!p->deviceWindow) p->deviceWindow = focus;
  if (p->windowed) {
    // Width and height are filled in separately: 0 x 480 in a window with an 800 x 600 client area
    // becomes 800 x 480. A client area without extent gives 1, so a windowed device can still be
    // made. A full-screen size of 0 is left as it is, for paramsProblem to refuse.
    if ((!p->backBufferWidth || !p->backBufferHeight) && p->deviceWindow) {
      int32_t w = 0, h = 0;
      PF_windowGetClientSize(p->deviceWindow, &w, &h);
      if (!p->backBufferWidth) p->backBufferWidth = w > 0 ? static_cast<uint32_t>(w) : 1;
      if (!p->backBufferHeight) p->backBufferHeight = h > 0 ? static_cast<uint32_t>(h) : 1;
    }
    if (p->backBufferFormat == PF_GFX_FMT_UNKNOWN) p->backBufferFormat = d->desktop.format;
  }
  // With a count of at least 1, index 0 is valid in PF_gfxGetBackBuffer.
  if (!p->backBufferCount) p->backBufferCount = 1;
}

// Answers null when the parameters are acceptable, else a phrase that the callers put after
// "present parameters with". It must run after completeParams, because before that a 0 or an
// unknown format may just mean "choose for me".
const char* paramsProblem(const PfGfxPresentParams* p) {
  if (!p->windowed && (!p->backBufferWidth || !p->backBufferHeight)) return "a full-screen back buffer of size 0";
  if (p->backBufferCount > 3) return "more than 3 back buffers";
  // The range test relies on the swap effects being numbered without gaps from DISCARD to COPY.
  if (p->swapEffect < PF_GFX_SWAPEFFECT_DISCARD || p->swapEffect > PF_GFX_SWAPEFFECT_COPY)
    return "an unknown swap effect";
  if (p->swapEffect == PF_GFX_SWAPEFFECT_COPY && p->backBufferCount > 1) return "a copy swap with several back buffers";
  GfxFormatInfo fi;
  // Depth formats and block-compressed ones are known to the table too, so being found there is
  // not enough. The same record is filled again for the depth format on the next line, where
  // fi.depth is looked at after a successful lookup.
  if (!gfx_formatInfo(p->backBufferFormat, &fi) || fi.depth || fi.block) return "a back-buffer format that is not a colour";
  if (p->enableAutoDepthStencil && (!gfx_formatInfo(p->autoDepthStencilFormat, &fi) || !fi.depth))
    return "an automatic depth format that is not a depth format";
  return nullptr;
}

// Makes (or makes again, after a reset) the back buffer and automatic depth surface.
int32_t makeOwnSurfaces(PfGfxDevice* d, const GfxCall* c) {
  // Reads the device's stored parameters, so they must be completed, checked and stored before the
  // call. On a failure the surfaces made so far stay in the device; the caller deals with them.
  const PfGfxPresentParams& p = d->params;
  d->backBuffer = gfx_makeSurface(d, c, p.backBufferWidth, p.backBufferHeight, p.backBufferFormat,
                                  PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
  if (!d->backBuffer) return PF_GFX_E_OUTOFMEMORY;
  // The device keeps this surface by pointer, not by a counted reference. The count therefore
  // starts at 0 and shows just what the program holds, which is how PF_gfxReset tells whether
  // somebody still uses it; the implicit mark keeps releaseRef from killing it at 0.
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

}  // namespace

// ---------------------------------------------------------------------------
// References.

uint32_t PF_gfxAddRef(void* object) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_AddRef, PF_gfxArg(object));
  if (!gfx_check(&c, object, 0)) return 0;
  GfxObject* o = static_cast<GfxObject*>(object);
  // A surface that belongs to a container has no count of its own in use: references to it are
  // counted on the container, so holding one level keeps the whole texture alive. PF_gfxRelease
  // redirects the same way, and the getters below must match it.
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
  // Refused before the subtraction below, which would otherwise wrap to a huge count. The device's
  // own surfaces come here as well when they are released without having been fetched.
  if (o->refs == 0) {
    gfx_refuse(&c, 0, "a %s released more often than it was referenced", gfx_kindName(o->kind));
    return 0;
  }
  // The new count is worked out and reported before the reference is dropped, because releaseRef
  // may end the object, its device and the factory with all its records; nothing may be read from
  // o afterwards.
  uint32_t n = o->refs - 1;
  gfx_done(&c, static_cast<int32_t>(n));
  releaseRef(o);
  return n;
}

// Packs the sparse transform states into 14 dense slots: view 0, projection 1, the eight texture
// stages 2 to 9, the four world matrices 10 to 13. Texture stage 3 gives 5 and the second world
// matrix 11. A state outside these answers -1, which a caller must test before using it as an
// index.
int32_t PF_gfxTransformSlot(uint32_t state) {
  if (state == PF_GFX_TS_VIEW) return 0;
  if (state == PF_GFX_TS_PROJECTION) return 1;
  if (state >= PF_GFX_TS_TEXTURE0 && state < PF_GFX_TS_TEXTURE0 + 8) return 2 + static_cast<int32_t>(state - PF_GFX_TS_TEXTURE0);
  if (state >= PF_GFX_TS_WORLD && state < PF_GFX_TS_WORLD + 4) return 10 + static_cast<int32_t>(state - PF_GFX_TS_WORLD);
  return -1;
}

void* PF_gfxBackendHandle(const void* object) {
  const GfxObject* o = static_cast<const GfxObject*>(object);
  // Null is a normal input here, as PF_gfxClear shows, and so is the null answer. The mark at the
  // head of the record weeds out pointers to something else.
  if (!o || o->magic != GFX_MAGIC) return nullptr;
  // A surface inside a texture has no backend object to name by itself, so the handle of its
  // container stands for it.
  if (o->kind == GK_SURFACE && o->container) return o->container->handle;
  return o->handle;
}

// ---------------------------------------------------------------------------
// The factory.

float PF_gfxRuntimeVersion() { return driverForBackend()->runtimeVersion(); }

PfGfx* PF_gfxCreate(uint32_t sdkVersion) {
  // Comes before the call is even checked, so the tables exist whatever becomes of this factory.
  gfx_buildStateTables();
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_Create, sdkVersion);
  if (sdkVersion != PF_GFX_SDK_VERSION) {
    gfx_refuse(&c, 0, "version %u, not %u", sdkVersion, static_cast<uint32_t>(PF_GFX_SDK_VERSION));
    return nullptr;
  }
  const PfGfxDriver* driver = driverForBackend();
  // open and close are optional in a driver. A successful open is matched by one close: right
  // below when the record cannot be allocated, otherwise in objectDied when the factory's last
  // reference goes.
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
  // The factory is entered as its own factory, so code that goes through an object's factory field
  // needs no special case for this kind.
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

// Opens a factory function: it declares c, so it can stand once in a function, and it returns from
// that function on a bad factory or adapter. It expects parameters named gfx and adapter and an
// int32_t status as the result; functions that answer a count spell the steps out instead.
#define FACTORY_CHECK(call, ...)                                   \
  GfxCall c;                                                       \
  gfx_beginArgs(&c, PF_GFXCALL_##call, PF_gfxArg(gfx), __VA_ARGS__); \
  if (!gfx_check(&c, gfx, GK_FACTORY)) return PF_GFX_INVALIDCALL;  \
  if (adapter >= gfx->driver->adapterCount()) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no adapter %u", adapter)

int32_t PF_gfxGetAdapterIdentifier(PfGfx* gfx, uint32_t adapter, uint32_t flags, PfGfxAdapterIdentifier* out) {
  FACTORY_CHECK(GetAdapterIdentifier, adapter, flags, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  // Cleared first, so fields that a driver does not fill read as 0 and not as whatever the
  // caller's memory held.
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
  // Written out because the result is a count: the status FACTORY_CHECK returns would be read as a
  // number of modes. A caller that loops up to the answer simply does nothing when it is 0.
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
  // Modes are numbered from 0 within one format, so with 12 modes the last is 11, and a format
  // without modes refuses even mode 0.
  if (mode >= gfx->driver->adapterModeCount(adapter, format))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "mode %u of format %u does not exist", mode, format);
  return gfx_done(&c, gfx->driver->adapterMode(adapter, format, mode, out));
}

int32_t PF_gfxGetDeviceCaps(PfGfx* gfx, uint32_t adapter, uint32_t deviceType, PfGfxCaps* out) {
  FACTORY_CHECK(GetDeviceCaps, adapter, deviceType, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  // Cleared ahead of the type check, so that a refused device type leaves a record without any
  // capability rather than old contents.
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
  // Relies on the resource types being numbered in one run from SURFACE to INDEXBUFFER. The device
  // type and the formats are passed on for the driver to judge.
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
  // Comparing the masked bits with the single flags refuses both none and several: software and
  // hardware together give a value equal to none of the three.
  uint32_t vp = behaviourFlags & (PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING | PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING |
                                  PF_GFX_CREATE_MIXED_VERTEXPROCESSING);
  if (vp != PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING && vp != PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING &&
      vp != PF_GFX_CREATE_MIXED_VERTEXPROCESSING)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "behaviour 0x%x names not exactly one vertex processing", behaviourFlags);
  if (!focusWindow && !params->deviceWindow) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no window");
  PfGfxCaps caps;
  // The driver's own reason is replaced by one status for "no such device". The capabilities
  // fetched here are checked against the wanted behaviour and then kept in the device, so later
  // checks need not ask the driver again.
  int32_t r = gfx->driver->deviceCaps(adapter, deviceType, &caps);
  if (r != PF_GFX_OK) return gfx_refuse(&c, PF_GFX_NOTAVAILABLE, "no device of type %u on adapter %u", deviceType, adapter);
  if ((behaviourFlags & PF_GFX_CREATE_PUREDEVICE) && !(caps.devCaps & PF_GFX_DEVCAPS_PUREDEVICE))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a pure device is not offered");
  // Mixed processing counts as hardware here, since it too may be switched to the hardware path.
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
  // Must come before completeParams, which takes the format of a windowed back buffer from this
  // mode.
  gfx->driver->adapterDisplayMode(adapter, &d->desktop);
  // Fills in the caller's own record, so the program can read back the size, format and count that
  // were chosen.
  completeParams(d, params, focusWindow);
  const char* problem = paramsProblem(params);
  if (problem) {
    // The count is set to 0 by hand instead of going through releaseRef, because that would also
    // give back a reference on the factory, and this one is not taken until creation has
    // succeeded.
    d->refs = 0;
    gfx_killObject(d);
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "present parameters with %s", problem);
  }
  d->params = *params;
  r = gfx->driver->createDevice(adapter, deviceType, params->deviceWindow, behaviourFlags, params, &d->handle);
  if (r == PF_GFX_OK) r = makeOwnSurfaces(d, &c);
  // Allocated whether or not the steps above worked; the failure branch covers all of them, and
  // killDevice frees the table there.
  d->palettes = static_cast<PfGfxPaletteEntry(*)[256]>(std::calloc(GFX_PALETTES, sizeof *d->palettes));
  if (r == PF_GFX_OK && !d->palettes) r = PF_GFX_E_OUTOFMEMORY;
  if (r != PF_GFX_OK) {
    d->refs = 0;
    gfx_killObject(d);
    // Unlike the refusal above, a backend device and surfaces may exist by now, so they are torn
    // down as well.
    killDevice(d);
    return gfx_done(&c, r);
  }
  for (uint32_t i = 0; i < 256; i++) {
    // The straight ramp: multiplying by 257 spreads 0 to 255 exactly over 0 to 65535, so 128
    // becomes 32896 and 255 becomes 65535.
    uint16_t v = static_cast<uint16_t>(i * 257);
    d->gamma.red[i] = d->gamma.green[i] = d->gamma.blue[i] = v;
  }
  gfx_defaultState(d);
  d->lightGeneration = gfx_nextGeneration();
  d->constGeneration = gfx_nextGeneration();
  // Taken last, when nothing can fail any more; objectDied gives it back. The program may
  // therefore release its factory while the device lives on.
  gfx->refs++;  // the device keeps its factory
  *out = d;
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// The device.

int32_t PF_gfxTestCooperativeLevel(PfGfxDevice* device) {
  DEVICE_CHECK0(TestCooperativeLevel);
  int32_t r = device->driver->testCooperativeLevel(device->handle);
  // The driver's answer goes first: a device that the driver reports as lost stays lost. The
  // device's own mark, set by a failed reset, shows only when the driver sees no trouble.
  if (r == PF_GFX_OK && device->notReset) r = PF_GFX_DEVICENOTRESET;
  return gfx_done(&c, r);
}

int32_t PF_gfxReset(PfGfxDevice* device, PfGfxPresentParams* params) {
  DEVICE_CHECK(Reset, PF_gfxArg(params));
  if (!params) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no present parameters");
  if (device->defaultAlive) {
    // Name one of them, to find the one that was forgotten.
    for (GfxObject* o = device->factory->nextAll; o; o = o->nextAll) {
      // Surfaces inside a texture are passed over, because the texture itself is on the list and
      // is what the program has to release. Dead records are still linked, so they are skipped
      // too.
      if (o->device != device || o->dead || o->container) continue;
      // The pool sits in a different record for each kind. Kinds without one get a value that is
      // not the default pool, so they are not named as the culprit.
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
  // Worked on as a copy: when the parameters are refused or the driver fails, neither the caller's
  // record nor the device's stored parameters have changed.
  PfGfxPresentParams p = *params;
  completeParams(device, &p, device->params.deviceWindow);
  const char* problem = paramsProblem(&p);
  if (problem) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "present parameters with %s", problem);
  int32_t r = device->driver->reset(device->handle, &p);
  if (r != PF_GFX_OK) {
    // From here on PF_gfxPresent answers that the device is lost and PF_gfxTestCooperativeLevel
    // that it wants a reset, until a later reset succeeds.
    device->notReset = 1;
    return gfx_done(&c, r);
  }
  *params = p;
  // Stored before makeOwnSurfaces, which takes size and formats from here.
  device->params = p;
  // Killed directly, since releaseRef does nothing at a count of 0. The pointers are cleared at
  // once, so that a failure while making the new surfaces leaves no dead ones behind in the
  // device.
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
  // A scene that was open is dropped, so the program begins a new one after a reset instead of
  // ending the old one.
  device->scene = 0;
  // The same three calls end PF_gfxCreateDevice. The palettes and the gamma ramp are not set up
  // again in this function.
  gfx_defaultState(device);
  device->lightGeneration = gfx_nextGeneration();
  device->constGeneration = gfx_nextGeneration();
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxPresent(PfGfxDevice* device, const PfRect* source, const PfRect* dest, PfWindow* overrideWindow,
                      const void* dirtyRegion) {
  DEVICE_CHECK(Present, PF_gfxArg(source), PF_gfxArg(dest), PF_gfxArg(overrideWindow), PF_gfxArg(dirtyRegion));
  if (device->scene) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "presented inside a scene");
  // Answered without asking the driver, whose last reset did not go through.
  if (device->notReset) return gfx_done(&c, PF_GFX_DEVICELOST);
  int32_t r = device->driver->present(device->handle, device->backBuffer->handle);
  // Counts presents that reached the driver, including those it failed; refused calls do not
  // advance it.
  device->frame++;
  return gfx_done(&c, r);
}

// Finds the largest centred rectangle of the picture's shape inside the area. A side of 0 or less
// gives an empty rectangle, which PF_gfxPictureFromArea takes as "no picture".
PfRect PF_gfxFitPicture(int32_t pictureW, int32_t pictureH, int32_t areaW, int32_t areaH) {
  if (pictureW <= 0 || pictureH <= 0 || areaW <= 0 || areaH <= 0) return PfRect{0, 0, 0, 0};
  // Widened because the shapes are compared by cross multiplication, which avoids fractions; the
  // product of two int32_t values fits in 64 bits.
  const int64_t pw = pictureW, ph = pictureH, aw = areaW, ah = areaH;
  // The full width when the area is narrower than the picture's shape, else
  // the full height; the other side rounded, at least one pixel.
  int64_t w = aw, h = ah;
  // A 640 x 480 picture in 1920 x 1080: 1920 * 480 = 921600 exceeds 1080 * 640 = 691200, so the
  // height is kept and the width becomes 1440. In 600 x 800 the first product is the smaller, so
  // the width is kept and the height becomes 450. Adding half the divisor rounds to the nearest
  // pixel.
  if (aw * ph <= ah * pw)
    h = std::max<int64_t>(1, (aw * ph + pw / 2) / pw);
  else
    w = std::max<int64_t>(1, (ah * pw + ph / 2) / ph);
  // An odd pixel left over goes to the right or bottom bar: 5 spare columns make 2 on the left and
  // 3 on the right.
  const int32_t left = static_cast<int32_t>((aw - w) / 2), top = static_cast<int32_t>((ah - h) / 2);
  return PfRect{left, top, left + static_cast<int32_t>(w), top + static_cast<int32_t>(h)};
}

void PF_gfxPictureFromArea(int32_t pictureW, int32_t pictureH, int32_t areaW, int32_t areaH, int32_t* x, int32_t* y) {
  const PfRect r = PF_gfxFitPicture(pictureW, pictureH, areaW, areaH);
  // With an empty rectangle the point is left as it came in, which also keeps map from dividing by
  // 0.
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The picture pixel under the drawable pixel's centre.
  auto map = [](int32_t v, int32_t from, int32_t to, int32_t size) {
    // Points in the bars stick to the picture's nearest edge, so the result is a valid pixel of
    // the picture wherever the point lies.
    if (v < from) return 0;
    if (v >= to) return size - 1;
    // Doubling keeps the half pixel of the centre in whole numbers. With the picture at 240 to
    // 1680 and 640 pixels wide, 960 gives 1441 * 640 / 2880 = 320, and the last column, 1679,
    // gives 639, still inside.
    return static_cast<int32_t>((2 * static_cast<int64_t>(v - from) + 1) * size / (2 * static_cast<int64_t>(to - from)));
  };
  *x = map(*x, r.left, r.right, pictureW);
  *y = map(*y, r.top, r.bottom, pictureH);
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
  // In a window the answer is the desktop mode read when the device was created. In full screen it
  // is put together from the present parameters, whose order follows the fields of the record:
  // width, height, refresh rate, format.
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
  // The function answers nothing, so a refusal shows only through gfx_refuse; the ramp in force
  // stays as it was.
  if (!ramp || swapChain || flags > PF_GFX_SGR_CALIBRATE) {
    gfx_refuse(&c, PF_GFX_INVALIDCALL, "swap chain %u, flags %u or no ramp", swapChain, flags);
    return;
  }
  // Kept in the device as well, so PF_gfxGetGammaRamp can answer it even when the driver has no
  // setGammaRamp.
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
  // The index is held against the count the program asked for, though all of them lead to one
  // surface. The reference counted below is the caller's to release, and a reset is refused while
  // it is held.
  if (swapChain || index >= device->params.backBufferCount || type != PF_GFX_BACKBUFFER_TYPE_MONO)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no back buffer %u of swap chain %u, type %u", index, swapChain, type);
  // Every back buffer of the chain is the same picture here: the one drawn next.
  device->backBuffer->refs++;
  *out = device->backBuffer;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxBeginScene(PfGfxDevice* device) {
  DEVICE_CHECK0(BeginScene);
  // The mark is 0 or 1 and scenes do not nest, so a second begin is refused rather than counted.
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
  // Needed even when just depth is cleared, since the target's handle goes to the driver in any
  // case. The surface may have been released since it was set, because the state holds no
  // reference on it.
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
  // Turned into edges, so that cutting a rectangle is a plain minimum or maximum on each side.
  PfRect view = {static_cast<int32_t>(v.x), static_cast<int32_t>(v.y), static_cast<int32_t>(v.x + v.width),
                 static_cast<int32_t>(v.y + v.height)};
  enum { MAX_RECTS = 64 };
  PfRect cut[MAX_RECTS];
  uint32_t n = 0;
  // Rectangles are read only when both their count and their pointer are
  // given: a count without rectangles clears the whole viewport, rectangles
  // without a count clear nothing.
  if (!rects) {
    cut[n++] = view;
  } else {
    for (uint32_t i = 0; i < rectCount && n < MAX_RECTS; i++) {
      PfRect r = rects[i];
      if (r.left < view.left) r.left = view.left;
      if (r.top < view.top) r.top = view.top;
      if (r.right > view.right) r.right = view.right;
      if (r.bottom > view.bottom) r.bottom = view.bottom;
      // A rectangle wholly outside the viewport comes out inverted and is dropped without using up
      // a place: 700 to 800 cut to a view ending at 640 has left 700 and right 640.
      if (r.left < r.right && r.top < r.bottom) cut[n++] = r;
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    // The surfaces are filled here under every backend; the driver gets the same cut rectangles
    // afterwards in one call.
    if (flags & PF_GFX_CLEAR_TARGET) gfx_fillSurface(s.renderTarget, &cut[i], color);
    if (flags & (PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL)) {
      // Depth in the high bits, stencil in the low ones, as the formats hold them.
      PfGfxSurface* ds = s.depthStencil;
      GfxFormatInfo fi;
      gfx_formatInfo(ds->desc.format, &fi);
      double zd = static_cast<double>(z);
      uint32_t value;
      // Depth 0 to 1 is scaled to the format's full range and rounded: with 16 bits, 0.5 becomes
      // 32768 and 1 becomes 65535.
      if (fi.bytes == 2) {
        value = static_cast<uint32_t>(zd * 65535.0 + 0.5);
      } else if (ds->desc.format == PF_GFX_FMT_D32) {
        // Needs the double: a float cannot hold 4294967295 exactly, and rounding up to the next
        // power of two would no longer fit in 32 bits.
        value = static_cast<uint32_t>(zd * 4294967295.0 + 0.5);
      } else {
        // 24 bits of depth above 8 bits of stencil: depth 1 with stencil 0x12 gives 0xFFFFFF12.
        // Stencil bits beyond the low eight are cut off so they cannot spill into the depth.
        value = static_cast<uint32_t>(zd * 16777215.0 + 0.5) << 8 | (stencil & 0xFF);
      }
      gfx_fillSurface(ds, &cut[i], value);
    }
  }
  // The first two handles are null for what the flags do not name, while the last one gives the
  // current target regardless. The rectangles live on this stack frame, so a driver that defers
  // its work has to copy them. The count may be 0.
  PfGfxClearCall call = {
      (flags & PF_GFX_CLEAR_TARGET) ? PF_gfxBackendHandle(s.renderTarget) : nullptr,
      (flags & (PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL)) ? PF_gfxBackendHandle(s.depthStencil) : nullptr,
      n, cut, flags, color, stencil, z, PF_gfxBackendHandle(s.renderTarget)};
  device->driver->clear(device->handle, &call);
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// Targets.

int32_t PF_gfxSetRenderTarget(PfGfxDevice* device, uint32_t index, PfGfxSurface* surface) {
  DEVICE_CHECK(SetRenderTarget, index, PF_gfxArg(surface));
  // A driver that reports 0 simultaneous targets is taken to have one.
  uint32_t targets = device->caps.numSimultaneousRTs ? device->caps.numSimultaneousRTs : 1;
  if (index >= targets) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "target %u of %u", index, targets);
  if (!surface) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no surface for target 0");
  if (!gfx_check(&c, surface, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  if (!(surface->desc.usage & PF_GFX_USAGE_RENDERTARGET))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a surface that is not a render target (made by %s)", surface->origin);
  // Held without a reference, so a surface can die while it is set; that is why PF_gfxClear and
  // PF_gfxGetRenderTarget check it again before they use it.
  device->state.renderTarget = surface;
  // The old viewport need not fit the new target, so a program that wants a smaller one has to set
  // it after the target.
  gfx_wholeViewport(device);
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxGetRenderTarget(PfGfxDevice* device, uint32_t index, PfGfxSurface** out) {
  DEVICE_CHECK(GetRenderTarget, index, PF_gfxArg(out));
  if (!out || index) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "target %u or no result pointer", index);
  *out = nullptr;
  if (!gfx_check(&c, device->state.renderTarget, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  *out = device->state.renderTarget;
  // Counted on the container where there is one, since PF_gfxRelease will take it off there.
  GfxObject* o = *out;
  (o->container ? o->container : o)->refs++;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSetDepthStencilSurface(PfGfxDevice* device, PfGfxSurface* surface) {
  DEVICE_CHECK(SetDepthStencilSurface, PF_gfxArg(surface));
  // Null is allowed and takes the depth surface away. After that, clearing depth or stencil is
  // refused and PF_gfxGetDepthStencilSurface answers PF_GFX_NOTFOUND.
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
  // The surface may have died while it was set; the result is put back to null so the caller does
  // not get a dead object.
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
  // Added in 64 bits: an x of 4294967295 with a width of 2 would wrap to 1 in 32 bits and pass. A
  // viewport that ends exactly on the target's edge is allowed.
  if (static_cast<uint64_t>(v.x) + v.width > rt->desc.width || static_cast<uint64_t>(v.y) + v.height > rt->desc.height)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "viewport %u,%u %ux%u outside the %ux%u target", v.x, v.y, v.width,
                      v.height, rt->desc.width, rt->desc.height);
  // Written as the negation of what is valid, so a NaN, which fails every comparison, is refused
  // too. Equal ends are accepted.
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
// For tests.

const PfGfxState* PF_gfxDeviceState(PfGfxDevice* device) { return &device->state; }
// Like the state above, this points into the device's own record: it follows later changes and
// must not be used after the device is gone. These helpers check nothing, so they need a valid
// object.
const PfGfxPresentParams* PF_gfxDeviceParams(PfGfxDevice* device) { return &device->params; }
uint32_t PF_gfxFrameNumber(PfGfxDevice* device) { return device->frame; }
int32_t PF_gfxSceneDepth(PfGfxDevice* device) { return device->scene; }
uint32_t PF_gfxRefCount(const void* object) {
  const GfxObject* o = static_cast<const GfxObject*>(object);
  // Reads the record of an object that has ended, which stays readable until its factory frees the
  // records. An unheld back buffer also answers 0 although it is alive.
  if (o->dead) return 0;
  return o->container ? o->container->refs : o->refs;
}
// The same text that PF_gfxReset and the target setters quote to say where an object was made.
const char* PF_gfxCreatedBy(const void* object) { return static_cast<const GfxObject*>(object)->origin; }
