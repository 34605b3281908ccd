// Keeping the device usable: the per-frame check of the window and the
// device, the release and re-creation of every device resource around a
// reset or a presentation switch (inside the existing records, so that every
// pointer the game holds stays valid), and the list of full-screen modes.
#include <cstring>

#include "render/device/device.h"
#include "render/device/options.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/database.h"
#include "render/resources/shader.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"
#include "shell/core/debug.h"
#include "shell/sys/plat.h"

namespace {

// Counts every re-creation, whether a plain reset or a presentation switch led to it.
uint32_t g_resetCount = 0;

// Points into the device object itself, so that selectDisplayMode can change the current mode
// through it.
HX_DEVICEINFO* currentRecord(HXDevice* self) {
  HX_ADAPTERINFO* a = &self->adapters[self->currentAdapter];
  return &a->devices[a->currentDevice];
}

int32_t width(const PfRect& r) { return r.right - r.left; }
int32_t height(const PfRect& r) { return r.bottom - r.top; }

// The 24-bit format counts as 32-bit here, so hx_displayModeList reports such modes with a depth
// of 32.
bool is32(uint32_t f) { return f == PF_GFX_FMT_R8G8B8 || f == PF_GFX_FMT_A8R8G8B8 || f == PF_GFX_FMT_X8R8G8B8; }

// Release, the device call, re-create.
void recreateAround(PfWindow* window, int32_t windowed, int show) {
  hx_deviceReleaseResources();
  HXDevice* self = &hx_device;
  // A failed switch gets one more try before the resources come back.
  if (self->ops->switchPresentation(self, window, windowed) != PF_GFX_OK)
    self->ops->switchPresentation(self, window, windowed);
  // A one-shot request: the flag drops before the call, so later re-creations leave the window's
  // visibility alone.
  if (hx_dev.showWindow) {
    hx_dev.showWindow = 0;
    PF_windowShow(window, show == 3);
  }
  hx_deviceRecreateResources();
}

// Clears the target to black (depth and stencil too where a depth surface is
// set) and presents, twice.
void clearAndPresentTwice() {
  for (int i = 0; i < 2; i++) {
    // After hx_deviceReleaseResources the depth surface is null, so a clear during a switch then
    // touches colour alone.
    const uint32_t flags =
        PF_GFX_CLEAR_TARGET | (hx_dev.depthSurface ? PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL : 0u);
    PF_gfxClear(hx_d3dDevice, 0, nullptr, flags, 0, 1.0f, 0);
    PF_gfxPresent(hx_d3dDevice, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

// First half of a pair with hx_deviceRecreateResources; the device reset belongs between the two.
// Direct3D refuses a reset while resources outside the managed pool are still alive, so they have
// to go first.
void hx_deviceReleaseResources() {
  // Allocation of new records stays off from here until hx_deviceRecreateResources turns it on
  // again, so both halves work on the records that already exist.
  DB_setAllocateNew(0);
  hx_texturesUnloadForReset(HX_UNLOAD_DEVICE_POOL);
  // Walking by index relies on the release leaving each record in the list; a shrinking list would
  // make the loop skip entries.
  for (int32_t i = 0; HX_SURFACE* s = hx_surfaceListNth(i); i++) HX_surfaceRelease(s);
  // Vertex shaders keep their records, counts and place in the list; only
  // their device objects go (re-create mode).
  for (auto* v = static_cast<HX_VSHADER*>(*DB_getList(DB_KIND_VSHADER)); v; v = v->next) HX_vshaderFree(v);
  if (hx_dev.depthSurface) {
    // The device holds its own reference to the bound depth surface, so it is unbound before our
    // reference is given up.
    PF_gfxSetDepthStencilSurface(hx_d3dDevice, nullptr);
    PF_gfxRelease(hx_dev.depthSurface);
    hx_dev.depthSurface = nullptr;
  }
}

PfGfxDevice* HX_getGfxDevice() { return hx_d3dDevice; }
uint32_t HX_getDeviceResetCount() { return g_resetCount; }

// Second half of the pair: textures, surfaces, vertex shaders and the depth surface come back in
// that order, and the render state follows once they exist.
void hx_deviceRecreateResources() {
  ++g_resetCount;
  hx_texturesReloadAfterReset();
  PfGfxDisplayMode desktop;
  // The format is refreshed before the surface loop below, which hands the preferred format to
  // surfaces sized from the back buffer. If the desktop mode cannot be read, the earlier format
  // stays.
  if (hx_d3d && PF_gfxGetAdapterDisplayMode(hx_d3d, 0, &desktop) == PF_GFX_OK)
    setBackBufferFormat(&hx_device, desktop.format);
  // Every surface is made again; those sized from the back buffer also take
  // its format and its new size.
  for (int32_t i = 0; HX_SURFACE* s = hx_surfaceListNth(i); i++) {
    // One negative code is enough to tie a surface to the back buffer; the others keep their
    // stored format and size.
    if (s->widthCode < 0 || s->heightCode < 0) {
      s->colourFormat = hx_preferredFormat;
      hx_surfaceResolveSize(s);
    }
    hx_surfaceReinit(s);
  }
  // The name and elements survived the release in the record, so each shader is rebuilt from its
  // own data.
  for (auto* v = static_cast<HX_VSHADER*>(*DB_getList(DB_KIND_VSHADER)); v; v = v->next)
    hx_vshadersReinit(v, v->name, v->elements);
  hx_createDepthSurface(hx_dev.depthFormat);
  DB_setAllocateNew(1);
  // A reset puts the device's states back to their defaults, so anything remembered about them no
  // longer holds.
  hx_rsInvalidate();
  HX_setOffscreenEnabled(0);
  // Offscreen rendering stays off on devices limited to power-of-two textures. Elsewhere the front
  // buffers are remade with allocation off for just that call, again to reuse their records.
  if (!hx_pow2Only) {
    HX_setOffscreenEnabled(1);
    DB_setAllocateNew(0);
    hx_frontBuffersRecreate();
    DB_setAllocateNew(1);
  }
}

// Takes hx_dev.params as they stand, so callers fill in size and format first; switchPresentation,
// by contrast, rebuilds them from zero.
void hx_deviceReset() {
  hx_deviceReleaseResources();
  PF_gfxReset(hx_d3dDevice, &hx_dev.params);
  hx_deviceRecreateResources();
}

// Answers 1 when the device can be used for this frame and 0 when there is none or it is still
// lost. Size changes are handled first, then a changed window or a full-screen switch, then a
// requested mode, and last the state of the device itself.
int32_t HX_deviceCheck() {
  HXDevice* self = &hx_device;
  if (!hx_d3dDevice) return 0;
  // Resize tracking while windowed.
  if (hx_dev.params.windowed) {
    hx_dev.lastClientRect = hx_dev.clientRect;
    PF_windowGetRect(hx_dev.window, &hx_dev.windowRect);
    PF_windowGetClientRect(hx_dev.window, &hx_dev.clientRect);
    const int32_t w = width(hx_dev.clientRect), h = height(hx_dev.clientRect);
    if (w == 0 || h == 0) hx_dev.minimised = 1;
    // A reset waits until the size holds still for one check. With widths of 800, 850, 900 and 900
    // in a row, the second and third checks only mark the resize, and the fourth acts on it with
    // 900.
    if (w && h && (w != width(hx_dev.lastClientRect) || h != height(hx_dev.lastClientRect))) {
      hx_dev.resizePending = 1;
    } else if (hx_dev.resizePending) {
      // Coming back from an empty client area looks like a resize too: 0x0 to 800x600 marks it,
      // and the next steady check drops both flags without a reset.
      if (hx_dev.minimised) {
        hx_dev.resizePending = hx_dev.minimised = 0;
      } else {
        hx_dev.params.backBufferWidth = static_cast<uint32_t>(w);
        hx_dev.params.backBufferHeight = static_cast<uint32_t>(h);
        // The platform layer must report the same size before the reset; until then the resize
        // stays pending and later checks try again.
        if (w == PLAT_getWidth() && h == PLAT_getHeight()) {
          hx_deviceReset();
          hx_dev.resizePending = 0;
        }
      }
    }
  }
  const auto flags = static_cast<uint32_t>(PLAT_getDisplayFlags());
  if (flags & DISPLAY_WINDOW_CHANGED) {
    // The render window changed: take its size, then re-create on it.
    DisplayMode mode;
    PLAT_getDisplayMode(&mode);
    auto* window = static_cast<PfWindow*>(PLAT_getWindow());
    PfRect client = {0, 0, 0, 0};
    if (window) PF_windowGetClientRect(window, &client);
    // The stored mode loses the changed flag, so that the next check does not re-create everything
    // once more.
    mode.flags = static_cast<int32_t>(static_cast<uint32_t>(mode.flags) & ~DISPLAY_WINDOW_CHANGED);
    mode.width = width(client);
    mode.height = height(client);
    PLAT_storeDisplayMode(&mode);
    // switchPresentation takes its windowed size from this rectangle, so it has to be set before
    // the re-creation. Without a window it is 0x0, and the platform's size is used instead.
    hx_dev.savedClientRect = {0, 0, width(client), height(client)};
    hx_dev.window = window;
    recreateAround(window, hx_dev.params.windowed, 1);
  } else {
    // Both sides are brought to 0 or 1 before comparing, so two different non-zero values do not
    // count as a switch.
    const int32_t windowedWanted = (flags & DISPLAY_FULLSCREEN) ? 0 : 1;
    if (windowedWanted != (hx_dev.params.windowed ? 1 : 0)) recreateAround(hx_dev.window, windowedWanted, 1);
  }
  if (hx_dev.modeChangeRequested) {
    recreateAround(hx_dev.window, hx_dev.params.windowed ? 1 : 0, 1);
    // Cleared only after the switch, because switchPresentation reads the flag to prefer the
    // chosen mode's size over the saved client size.
    hx_dev.modeChangeRequested = 0;
  }
  const int32_t level = PF_gfxTestCooperativeLevel(hx_d3dDevice);
  // A lost device cannot be reset yet; it has to reach the not-reset state first, so this frame is
  // given up.
  if (level == PF_GFX_DEVICELOST) return 0;
  if (level == PF_GFX_DEVICENOTRESET) {
    // The desktop format may have changed while the device was lost, and a windowed back buffer
    // follows it. If it cannot be read, the reset is left to a later check.
    if (!(flags & DISPLAY_FULLSCREEN)) {
      PfGfxDisplayMode desktop;
      if (PF_gfxGetAdapterDisplayMode(hx_d3d, 0, &desktop) != PF_GFX_OK) return 0;
      setBackBufferFormat(self, desktop.format);
    }
    hx_deviceReset();
  }
  return 1;
}

// Rebuilds the presentation parameters for one of the two modes and resets the device with them.
// Device resources must already be released, as recreateAround does; a failed desktop query or
// reset returns before the window is moved or cleared.
int32_t switchPresentation(HXDevice* self, PfWindow* window, int32_t windowed) {
  HX_DEVICEINFO* rec = currentRecord(self);
  // An empty mode list gives an all-zero mode, so modes is not indexed when it has no entries.
  const HX_MODEINFO m = rec->modeCount ? rec->modes[rec->currentMode] : HX_MODEINFO{0, 0, 0, 0, 0};
  PfGfxDisplayMode desktop;
  if (!self->d3d || PF_gfxGetAdapterDisplayMode(self->d3d, 0, &desktop) != PF_GFX_OK) return PF_GFX_E_FAIL;
  // Fields not set again below go to the device as zero.
  std::memset(&hx_dev.params, 0, sizeof hx_dev.params);
  DisplayMode shell;
  PLAT_getDisplayMode(&shell);
  if (windowed) {
    hx_preferredFormat = desktop.format;
    hx_dev.params.backBufferFormat = desktop.format;
    hx_dev.params.windowed = 1;
    hx_dev.params.deviceWindow = hx_dev.window;
    self->windowRect = hx_dev.savedWindowRect;
    // The size has three sources: the saved client area, replaced by the chosen mode when a mode
    // change is requested, and the platform's size if either side is still 0.
    int32_t w = width(hx_dev.savedClientRect), h = height(hx_dev.savedClientRect);
    if (hx_dev.modeChangeRequested) {
      w = static_cast<int32_t>(m.width);
      h = static_cast<int32_t>(m.height);
    }
    if (w == 0 || h == 0) {
      w = PLAT_getWidth();
      h = PLAT_getHeight();
    }
    hx_dev.params.backBufferWidth = static_cast<uint32_t>(w);
    hx_dev.params.backBufferHeight = static_cast<uint32_t>(h);
    shell.width = w;
    shell.height = h;
    PLAT_storeDisplayMode(&shell);
    hx_dev.params.presentationInterval = PF_GFX_PRESENT_INTERVAL_DEFAULT;
    hx_dev.params.backBufferCount = 1;
    hx_dev.params.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    setBackBufferFormat(self, desktop.format);
  } else {
    // The window's place is saved before the switch to full screen; the windowed branch and
    // restoreWindowed read it back.
    PF_windowGetRect(window, &hx_dev.savedWindowRect);
    PF_windowGetClientRect(window, &hx_dev.savedClientRect);
    hx_dev.params.windowed = 0;
    hx_dev.params.deviceWindow = hx_dev.window;
    hx_dev.params.backBufferWidth = m.width;
    hx_dev.params.backBufferHeight = m.height;
    shell.width = static_cast<int32_t>(m.width);
    shell.height = static_cast<int32_t>(m.height);
    PLAT_storeDisplayMode(&shell);
    hx_dev.params.backBufferCount = 2;
    hx_dev.params.swapEffect = PF_GFX_SWAPEFFECT_FLIP;
    hx_dev.params.presentationInterval = PF_GFX_PRESENT_INTERVAL_DEFAULT;
    setBackBufferFormat(self, m.format);
  }
  // The device makes no depth surface of its own, because hx_createDepthSurface makes it during
  // re-creation.
  hx_dev.params.enableAutoDepthStencil = 0;
  hx_dev.params.autoDepthStencilFormat = m.depthFormat;
  hx_dev.params.multiSampleType = PF_GFX_MULTISAMPLE_NONE;
  if (PF_gfxReset(hx_d3dDevice, &hx_dev.params) != PF_GFX_OK) return PF_GFX_E_FAIL;
  if (hx_fullScreenGamma || hx_calibrateGamma) {
    const float g = HX_getGamma();
    HX_setGamma(g > 0.5f ? g - 0.01f : g + 0.01f);
  }
  if (windowed) {
    // Only the corner comes from the saved rectangle; the size is that of the new back buffer.
    const PfRect& r = self->windowRect;
    PF_windowMove(window, r.left, r.top, static_cast<int32_t>(hx_dev.params.backBufferWidth),
                  static_cast<int32_t>(hx_dev.params.backBufferHeight));
  }
  clearAndPresentTwice();
  return PF_GFX_OK;
}

// Returns to the window saved by the last full-screen switch, so the saved rectangles must have
// been filled. The window moves only after the reset has succeeded.
int32_t restoreWindowed(HXDevice* self) {
  if (!hx_d3dDevice) return PF_GFX_E_FAIL;
  PfGfxDisplayMode desktop;
  if (!self->d3d || PF_gfxGetAdapterDisplayMode(self->d3d, 0, &desktop) != PF_GFX_OK) return PF_GFX_E_FAIL;
  std::memset(&hx_dev.params, 0, sizeof hx_dev.params);
  hx_dev.params.windowed = 1;
  hx_dev.params.deviceWindow = hx_dev.window;
  hx_dev.params.backBufferWidth = static_cast<uint32_t>(width(hx_dev.savedClientRect));
  hx_dev.params.backBufferHeight = static_cast<uint32_t>(height(hx_dev.savedClientRect));
  hx_dev.params.backBufferCount = 1;
  hx_dev.params.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
  hx_dev.params.presentationInterval = PF_GFX_PRESENT_INTERVAL_DEFAULT;
  setBackBufferFormat(self, desktop.format);
  if (self->ops->resetWithParameters(self) != PF_GFX_OK) return PF_GFX_E_FAIL;
  const PfRect& r = hx_dev.savedWindowRect;
  PF_windowMove(hx_dev.window, r.left, r.top, width(hx_dev.savedClientRect), height(hx_dev.savedClientRect));
  return PF_GFX_OK;
}

int32_t windowProc(HXDevice* self, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case PF_WEV_DESTROY: {
      const PfWindowEvent quit = {PF_WEV_QUIT, nullptr, 0, 0, 0, 0};
      PF_windowPostEvent(&quit);
      return 0;
    }
    // A plain move leaves the client size equal and resets nothing. The new size is stored before
    // the reset, so a failure is reported once and not repeated for the same size.
    case PF_WEV_RESIZE: {
      // The end of a size change: a new client size resets the device.
      PF_windowGetRect(hx_dev.window, &self->windowRect);
      PfRect client;
      PF_windowGetClientRect(hx_dev.window, &client);
      if (width(client) != width(self->clientRect) || height(client) != height(self->clientRect)) {
        self->clientRect = client;
        hx_dev.params.backBufferWidth = static_cast<uint32_t>(width(client));
        hx_dev.params.backBufferHeight = static_cast<uint32_t>(height(client));
        if (self->ops->resetPresentation(self) != PF_GFX_OK) {
          showError(self, HXERR_RESIZEFAILED);
          return 0;
        }
      }
      return 0;
    }
    default: return 0;
  }
}

// Answers the number of modes written, or an error code in its place. The Direct3D object is made
// on first use and kept for later calls.
int32_t listDisplayModes(HXDevice* self, HX_DISPLAYMODE* out, int32_t max) {
  if (!self->d3d) {
    self->d3d = PF_gfxCreate(PF_GFX_SDK_VERSION);
    if (!self->d3d) {
      showError(self, HXERR_NODIRECT3D);
      return PF_GFX_E_FAIL;
    }
  }
  const uint32_t adapters = PF_gfxGetAdapterCount(self->d3d);
  for (uint32_t a = 0; a < adapters; a++) {
    const int32_t hr = buildAdapterList(self);
    if (hr != PF_GFX_OK) return hr;
  }
  // The modes come from the first device of the last adapter recorded; with no adapter or no
  // device the list is empty.
  if (self->adapterCount == 0 || self->adapters[self->adapterCount - 1].deviceCount == 0) return 0;
  return hx_displayModeList(&self->adapters[self->adapterCount - 1].devices[0], out, max);
}

// The first pass takes the 32-bit modes, and the second takes the rest only when the device has no
// 32-bit mode at all. Both stop once max entries are written.
int32_t hx_displayModeList(const HX_DEVICEINFO* rec, HX_DISPLAYMODE* out, int32_t max) {
  bool any32 = false;
  for (uint32_t i = 0; i < rec->modeCount; i++) any32 = any32 || is32(rec->modes[i].format);
  int32_t count = 0;
  for (int pass = 1; pass <= 2 && count < max; pass++) {
    if (pass == 2 && any32) break;
    uint32_t lastW = 0, lastH = 0;
    for (uint32_t i = 0; i < rec->modeCount && count < max; i++) {
      const HX_MODEINFO& m = rec->modes[i];
      if (is32(m.format) != (pass == 1)) continue;
      if (m.width < 640 || m.height < 480) continue;
      // Only neighbours are compared: 800x600 twice in a row is listed once, but would appear
      // again after another listed size.
      if (m.width == lastW && m.height == lastH) continue;
      lastW = m.width;
      lastH = m.height;
      // The last field is the position in the device's own mode table, not in this filtered list;
      // selectDisplayMode needs it to find the mode again.
      out[count++] = {static_cast<int16_t>(m.width), static_cast<int16_t>(m.height),
                      static_cast<int16_t>(pass == 1 ? 32 : 16), static_cast<int16_t>(m.format & 0xFFFF),
                      static_cast<int16_t>(i)};
    }
  }
  return count;
}

// Only records the choice and tells the platform layer; the device changes at the next
// HX_deviceCheck, which sees the request flag. While windowed the call does nothing. The index
// must lie within a list filled by HX_enumDisplayModes.
int32_t selectDisplayMode(HXDevice* self, HX_DISPLAYMODE* list, int32_t index) {
  if (hx_dev.params.windowed) return 0;
  HX_DEVICEINFO* rec = currentRecord(self);
  rec->currentMode = static_cast<uint32_t>(list[index].modeIndex);
  DisplayMode mode;
  PLAT_getDisplayMode(&mode);
  mode.width = list[index].width;
  mode.height = list[index].height;
  hx_dev.modeChangeRequested = 1;
  PLAT_changeDisplayMode(&mode);
  return 0;
}

int32_t HX_enumDisplayModes(HX_DISPLAYMODE* list, int32_t max) {
  return hx_device.ops->listDisplayModes(&hx_device, list, max);
}

void HX_setDisplayMode(HX_DISPLAYMODE* list, int32_t index) {
  hx_device.ops->selectDisplayMode(&hx_device, list, index);
}
