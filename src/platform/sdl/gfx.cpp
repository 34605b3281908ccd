#include "platform/sdl/gfx.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <new>

#include "platform/gl/device.h"
#include "platform/headless/gfx.h"
#include "platform/sdl/api.h"

namespace {

struct SdlContext {
  SDL_Window* window;
  SDL_GLContext context;
};

void* lookup(const char* name) { return pf_sdl.GL_GetProcAddress(name); }

void swapWindow(void* host) { pf_sdl.GL_SwapWindow(static_cast<SdlContext*>(host)->window); }

void drawableSize(void* host, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  pf_sdl.GL_GetDrawableSize(static_cast<SdlContext*>(host)->window, &w, &h);
  *width = w;
  *height = h;
}

// The GL libraries SDL loads (EGL, Mesa's driver and what they pull in) keep
// a few allocations for the life of the process; once SDL unloads them at
// exit a leak checker can no longer tell whose they were. Every library
// loaded once the first context exists stays loaded for good.
int holdOne(struct dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}
void holdGlLibraries() {
  static bool held = false;
  if (held) return;
  held = true;
  dl_iterate_phdr(holdOne, nullptr);
}

void setAttributes() {
  pf_sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  pf_sdl.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  pf_sdl.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  pf_sdl.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  pf_sdl.GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  pf_sdl.GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// The present interval and the full-screen switch, at creation and reset.
void applyParams(SdlContext* c, const PfGfxPresentParams* p) {
  pf_sdl.GL_SetSwapInterval(p->presentationInterval == PF_GFX_PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  if (!p->windowed) {
    pf_sdl.SetWindowSize(c->window, static_cast<int>(p->backBufferWidth), static_cast<int>(p->backBufferHeight));
    pf_sdl.SetWindowFullscreen(c->window, SDL_WINDOW_FULLSCREEN);
  } else if (pf_sdl.GetWindowFlags(c->window) & SDL_WINDOW_FULLSCREEN) {
    pf_sdl.SetWindowFullscreen(c->window, 0);
  }
}

int sOpen() {
  // The factory answers as the headless "gl-default" profile does.
  PF_headlessGfxUseProfile("gl-default");
  return 1;
}

int32_t sCreateDevice(uint32_t adapter, uint32_t type, PfWindow* window, uint32_t flags,
                      const PfGfxPresentParams* params, void** out) {
  static_cast<void>(flags);
  PfGfxCaps caps;
  if (PF_headlessGfx.deviceCaps(adapter, type, &caps) != PF_GFX_OK) return PF_GFX_NOTAVAILABLE;
  SDL_Window* w = pf_sdlWindowOf(params->deviceWindow ? params->deviceWindow : window);
  if (!w) return PF_GFX_NOTAVAILABLE;
  setAttributes();
  SdlContext* c = new (std::nothrow) SdlContext{w, nullptr};
  if (!c) return PF_GFX_E_OUTOFMEMORY;
  c->context = pf_sdl.GL_CreateContext(w);
  if (!c->context) {
    std::fprintf(stderr, "graphics: no OpenGL 3.3 context: %s\n", pf_sdl.GetError());
    delete c;
    return PF_GFX_NOTAVAILABLE;
  }
  holdGlLibraries();
  PfGl gl;
  const char* missing = nullptr;
  GlDevice* d = nullptr;
  char error[256] = "";
  if (!PF_glLoad(&gl, lookup, &missing)) {
    std::fprintf(stderr, "graphics: the context lacks %s\n", missing);
  } else {
    GlHost host = {c, swapWindow, drawableSize};
    d = GL_deviceCreate(&gl, &host, error, sizeof error);
    if (!d) std::fprintf(stderr, "graphics: %s\n", error);
  }
  if (!d) {
    pf_sdl.GL_DeleteContext(c->context);
    delete c;
    return PF_GFX_NOTAVAILABLE;
  }
  applyParams(c, params);
  std::fprintf(stderr, "graphics: OpenGL on %s\n", GL_deviceRenderer(d));
  *out = d;
  return PF_GFX_OK;
}

void sDestroyDevice(void* dev) {
  GlDevice* d = static_cast<GlDevice*>(dev);
  SdlContext* c = static_cast<SdlContext*>(GL_deviceHost(d)->window);
  GL_deviceDestroy(d);
  pf_sdl.GL_MakeCurrent(c->window, nullptr);
  pf_sdl.GL_DeleteContext(c->context);
  delete c;
}

// A GL context is not lost the way a full-screen device is.
int32_t sTestCooperativeLevel(void*) { return PF_GFX_OK; }

int32_t sReset(void* dev, const PfGfxPresentParams* params) {
  applyParams(static_cast<SdlContext*>(GL_deviceHost(static_cast<GlDevice*>(dev))->window), params);
  return PF_GFX_OK;
}

// The factory's questions, answered by the profile.
float sRuntimeVersion() { return PF_headlessGfx.runtimeVersion(); }
uint32_t sAdapterCount() { return PF_headlessGfx.adapterCount(); }
int32_t sAdapterIdentifier(uint32_t a, PfGfxAdapterIdentifier* out) { return PF_headlessGfx.adapterIdentifier(a, out); }
int32_t sAdapterDisplayMode(uint32_t a, PfGfxDisplayMode* out) { return PF_headlessGfx.adapterDisplayMode(a, out); }
uint32_t sAdapterModeCount(uint32_t a, uint32_t f) { return PF_headlessGfx.adapterModeCount(a, f); }
int32_t sAdapterMode(uint32_t a, uint32_t f, uint32_t m, PfGfxDisplayMode* out) {
  return PF_headlessGfx.adapterMode(a, f, m, out);
}
int32_t sDeviceCaps(uint32_t a, uint32_t t, PfGfxCaps* out) { return PF_headlessGfx.deviceCaps(a, t, out); }
int32_t sCheckDeviceType(uint32_t a, uint32_t t, uint32_t display, uint32_t back, int32_t windowed) {
  return PF_headlessGfx.checkDeviceType(a, t, display, back, windowed);
}
int32_t sCheckDeviceFormat(uint32_t a, uint32_t t, uint32_t af, uint32_t usage, uint32_t rt, uint32_t f) {
  return PF_headlessGfx.checkDeviceFormat(a, t, af, usage, rt, f);
}
int32_t sCheckDepthStencilMatch(uint32_t a, uint32_t t, uint32_t af, uint32_t target, uint32_t depth) {
  return PF_headlessGfx.checkDepthStencilMatch(a, t, af, target, depth);
}

}  // namespace

const PfGfxDriver PF_sdlGfx = {
    "sdl",
    sOpen,
    nullptr,
    sRuntimeVersion,
    sAdapterCount,
    sAdapterIdentifier,
    sAdapterDisplayMode,
    sAdapterModeCount,
    sAdapterMode,
    sDeviceCaps,
    sCheckDeviceType,
    sCheckDeviceFormat,
    sCheckDepthStencilMatch,
    sCreateDevice,
    sDestroyDevice,
    sTestCooperativeLevel,
    sReset,
    GL_present,
    GL_setGammaRamp,
    GL_createResource,
    GL_destroyResource,
    GL_upload,
    GL_createShader,
    GL_destroyShader,
    GL_clear,
    GL_draw,
    GL_stretchRect,
};
