#include "platform/sdl/gfx.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <new>

#include "platform/gl/device.h"
#include "platform/headless/gfx.h"
#include "platform/sdl/api.h"

namespace {

// The size of the surface a context draws to, asked of the window system's
// GL layer (EGL or GLX, whichever made the context). SDL's own figure is the
// size it last asked for or was told: a full-screen request that no window
// manager carries out leaves it at the display's size while the window keeps
// its own, and the offscreen driver's surface keeps the size it was made
// with whatever size the window is given later.
struct SurfaceQuery {
  // EGL: display, surface and attribute words as the library has them.
  void* (*eglDisplay)();
  void* (*eglSurface)(int32_t which);
  unsigned (*eglQuery)(void* display, void* surface, int32_t attribute, int32_t* value);
  // GLX: the display connection and the drawable's id.
  void* (*glxDisplay)();
  unsigned long (*glxDrawable)();
  void (*glxQuery)(void* display, unsigned long drawable, int attribute, unsigned* value);
};
constexpr int32_t kEglDraw = 0x3059, kEglWidth = 0x3057, kEglHeight = 0x3056;
constexpr int kGlxWidth = 0x801D, kGlxHeight = 0x801E;

template <typename F>
F symbol(void* library, const char* name) {
  return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

// Finds the queries of whichever layer holds the current context; the
// libraries are those SDL has loaded already.
SurfaceQuery findSurfaceQuery() {
  SurfaceQuery q = {};
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD);
  auto eglContext = symbol<void* (*)()>(egl, "eglGetCurrentContext");
  if (eglContext && eglContext()) {
    q.eglDisplay = symbol<void* (*)()>(egl, "eglGetCurrentDisplay");
    q.eglSurface = symbol<void* (*)(int32_t)>(egl, "eglGetCurrentSurface");
    q.eglQuery = symbol<unsigned (*)(void*, void*, int32_t, int32_t*)>(egl, "eglQuerySurface");
  }
  if (egl) dlclose(egl);
  if (q.eglQuery) return q;
  void* glx = dlopen("libGLX.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!glx) glx = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
  auto glxContext = symbol<void* (*)()>(glx, "glXGetCurrentContext");
  if (glxContext && glxContext()) {
    q.glxDisplay = symbol<void* (*)()>(glx, "glXGetCurrentDisplay");
    q.glxDrawable = symbol<unsigned long (*)()>(glx, "glXGetCurrentDrawable");
    q.glxQuery = symbol<void (*)(void*, unsigned long, int, unsigned*)>(glx, "glXQueryDrawable");
  }
  if (glx) dlclose(glx);
  return q;
}

struct SdlContext {
  SDL_Window* window;
  SDL_GLContext context;
  PfWindow* owner;  // the backend's window record of `window`
  SurfaceQuery query;
};

void* lookup(const char* name) { return pf_sdl.GL_GetProcAddress(name); }

void swapWindow(void* host) { pf_sdl.GL_SwapWindow(static_cast<SdlContext*>(host)->window); }

// The current surface's size, or 0 x 0 when the layer cannot tell.
void surfaceSize(const SurfaceQuery& q, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (q.eglQuery && q.eglDisplay && q.eglSurface) {
    void* display = q.eglDisplay();
    void* surface = q.eglSurface(kEglDraw);
    int32_t w = 0, h = 0;
    if (surface && q.eglQuery(display, surface, kEglWidth, &w) && q.eglQuery(display, surface, kEglHeight, &h)) {
      *width = w;
      *height = h;
    }
  } else if (q.glxQuery && q.glxDisplay && q.glxDrawable) {
    void* display = q.glxDisplay();
    const unsigned long drawable = q.glxDrawable();
    if (!display || !drawable) return;
    unsigned w = 0, h = 0;
    q.glxQuery(display, drawable, kGlxWidth, &w);
    q.glxQuery(display, drawable, kGlxHeight, &h);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
  }
}

// Asked at every present. The window remembers it, so that mouse positions
// map back through the same fit.
void drawableSize(void* host, int32_t* width, int32_t* height) {
  SdlContext* c = static_cast<SdlContext*>(host);
  surfaceSize(c->query, width, height);
  if (*width <= 0 || *height <= 0) {
    int w = 0, h = 0;
    pf_sdl.GL_GetDrawableSize(c->window, &w, &h);
    *width = w;
    *height = h;
  }
  pf_sdlSetDrawable(c->owner, *width, *height);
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
  pf_sdlSetPicture(c->owner, static_cast<int32_t>(p->backBufferWidth), static_cast<int32_t>(p->backBufferHeight));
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
  PfWindow* owner = params->deviceWindow ? params->deviceWindow : window;
  SDL_Window* w = pf_sdlWindowOf(owner);
  if (!w) return PF_GFX_NOTAVAILABLE;
  setAttributes();
  SdlContext* c = new (std::nothrow) SdlContext{w, nullptr, owner, {}};
  if (!c) return PF_GFX_E_OUTOFMEMORY;
  c->context = pf_sdl.GL_CreateContext(w);
  if (!c->context) {
    std::fprintf(stderr, "graphics: no OpenGL 3.3 context: %s\n", pf_sdl.GetError());
    delete c;
    return PF_GFX_NOTAVAILABLE;
  }
  holdGlLibraries();
  c->query = findSurfaceQuery();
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
  pf_sdlSetPicture(c->owner, 0, 0);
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
