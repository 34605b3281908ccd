/*
 * Brings up Direct3D 9 for the renderer and takes it down again. HX_apiStart has hx_deviceStart
 * create the Direct3D object, list adapters, devices and modes and make the device through
 * startEnvironment; readCapabilities then turns the device's caps into feature switches. Steps
 * call one another through the function table in hx_device.ops, which must be set first. The state
 * lies in hx_device, hx_dev and the hx_ globals, and the creation parameters in hx_dev.params are
 * reused for the depth surface and for resets. HX_apiStop releases the dependent objects before
 * the device, and the device before the Direct3D object.
 */
#include "render/device/device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/core/pool.h"
#include "render/device/options.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/database.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/sys/plat.h"

// hx_d3d and hx_d3dDevice are plain copies of the pointers in hx_device and hold no reference of
// their own. The release goes through hx_device, and the copy must be set to null with it.
PfGfx* hx_d3d = nullptr;
PfGfxDevice* hx_d3dDevice = nullptr;
PfGfxIndexBuffer* hx_quadIndices = nullptr;
uint32_t hx_quadCount = 256;
int32_t hx_pow2Only = 0, hx_offscreenAllowed = 0, hx_borderAddressing = 0, hx_depthBiasSupported = 0;
int32_t hx_fullScreenGamma = 0, hx_calibrateGamma = 0;
uint32_t hx_preferredFormat = PF_GFX_FMT_A8R8G8B8, hx_preferredDepthFormat = PF_GFX_FMT_D24S8;
int32_t hx_adapterIndex = 0;
int32_t hx_offscreenEnabled = 0;
HxDeviceState hx_dev;
HXDevice hx_device;

// The lowest accepted driver version for each vendor id. A vendor of 0 ends the table, so a new
// row goes above the last one.
const HxDriverVersion hx_oldDrivers[] = {
    {0x10DE, 0x0006000E000A11ABull},
    {0x1002, 0x0006000E000A18D8ull},
    {0, 0},
};

namespace {

const char* const kBoxTitle = "HX ERROR";

// A Direct3D failure: the text, then the result's name when it has one.
void errorBox(const char* text, int32_t result) {
  // Text that does not fit is cut by snprintf. The blank line is added only when the result has a
  // name.
  char box[1024];
  const char* name = PF_gfxErrorName(result);
  std::snprintf(box, sizeof box, "%s%s%s", text, name ? "\n\n" : "", name ? name : "");
  PF_messageBox(kBoxTitle, box, PF_BOX_ERROR);
}

struct FormatName {
  const char* name;
  uint32_t value;
};
// The first row is also the answer of hx_formatName for a value not listed, so it has to stay
// first.
const FormatName kFormatNames[] = {
    {"D3DFMT_UNKNOWN", PF_GFX_FMT_UNKNOWN},   {"D3DFMT_R8G8B8", PF_GFX_FMT_R8G8B8},
    {"D3DFMT_A8R8G8B8", PF_GFX_FMT_A8R8G8B8}, {"D3DFMT_X8R8G8B8", PF_GFX_FMT_X8R8G8B8},
    {"D3DFMT_R5G6B5", PF_GFX_FMT_R5G6B5},     {"D3DFMT_X1R5G5B5", PF_GFX_FMT_X1R5G5B5},
    {"D3DFMT_A1R5G5B5", PF_GFX_FMT_A1R5G5B5}, {"D3DFMT_A4R4G4B4", PF_GFX_FMT_A4R4G4B4},
    {"D3DFMT_R3G3B2", PF_GFX_FMT_R3G3B2},     {"D3DFMT_A8", PF_GFX_FMT_A8},
    {"D3DFMT_A8R3G3B2", PF_GFX_FMT_A8R3G3B2}, {"D3DFMT_X4R4G4B4", PF_GFX_FMT_X4R4G4B4},
    {"D3DFMT_A2B10G10R10", PF_GFX_FMT_A2B10G10R10}, {"D3DFMT_G16R16", PF_GFX_FMT_G16R16},
    {"D3DFMT_A8P8", PF_GFX_FMT_A8P8},         {"D3DFMT_P8", PF_GFX_FMT_P8},
    {"D3DFMT_L8", PF_GFX_FMT_L8},             {"D3DFMT_A8L8", PF_GFX_FMT_A8L8},
    {"D3DFMT_A4L4", PF_GFX_FMT_A4L4},         {"D3DFMT_V8U8", PF_GFX_FMT_V8U8},
    {"D3DFMT_L6V5U5", PF_GFX_FMT_L6V5U5},     {"D3DFMT_X8L8V8U8", PF_GFX_FMT_X8L8V8U8},
    {"D3DFMT_Q8W8V8U8", PF_GFX_FMT_Q8W8V8U8}, {"D3DFMT_V16U16", PF_GFX_FMT_V16U16},
    {"D3DFMT_W11V11U10", PF_GFX_FMT_W11V11U10}, {"D3DFMT_A2W10V10U10", PF_GFX_FMT_A2W10V10U10},
    {"D3DFMT_UYVY", PF_GFX_FMT_UYVY},         {"D3DFMT_YUY2", PF_GFX_FMT_YUY2},
    {"D3DFMT_DXT1", PF_GFX_FMT_DXT1},         {"D3DFMT_DXT2", PF_GFX_FMT_DXT2},
    {"D3DFMT_DXT3", PF_GFX_FMT_DXT3},         {"D3DFMT_DXT4", PF_GFX_FMT_DXT4},
    {"D3DFMT_DXT5", PF_GFX_FMT_DXT5},         {"D3DFMT_D16_LOCKABLE", PF_GFX_FMT_D16_LOCKABLE},
    {"D3DFMT_D32", PF_GFX_FMT_D32},           {"D3DFMT_D15S1", PF_GFX_FMT_D15S1},
    {"D3DFMT_D24S8", PF_GFX_FMT_D24S8},       {"D3DFMT_D16", PF_GFX_FMT_D16},
    {"D3DFMT_D24X8", PF_GFX_FMT_D24X8},       {"D3DFMT_D24X4S4", PF_GFX_FMT_D24X4S4},
    {"D3DFMT_VERTEXDATA", PF_GFX_FMT_VERTEXDATA}, {"D3DFMT_INDEX16", PF_GFX_FMT_INDEX16},
    {"D3DFMT_INDEX32", PF_GFX_FMT_INDEX32},
};

// Counts the 24-bit R8G8B8 together with the two 32-bit formats, so a true answer does not mean
// four bytes per pixel.
bool is32(uint32_t f) {
  return f == PF_GFX_FMT_R8G8B8 || f == PF_GFX_FMT_A8R8G8B8 || f == PF_GFX_FMT_X8R8G8B8;
}
bool is16(uint32_t f) {
  return f == PF_GFX_FMT_R5G6B5 || f == PF_GFX_FMT_X1R5G5B5 || f == PF_GFX_FMT_A1R5G5B5;
}

// Both indices are used unchecked. They start at 0, and buildAdapterList sets them to a pair it
// has just listed; before the first list the record found here is all zeros.
HX_DEVICEINFO* currentRecord(HXDevice* self) {
  HX_ADAPTERINFO* a = &self->adapters[self->currentAdapter];
  return &a->devices[a->currentDevice];
}

// --- Operations -------------------------------------------------------------

// Re-creates the front buffers inside their records.
void recreateFrontBuffers() {
  // The allocate-new mode is switched off just for this call and then put back, so the caller's
  // setting survives.
  const int mode = DB_getAllocateNew();
  DB_setAllocateNew(0);
  hx_frontBuffersRecreate();
  DB_setAllocateNew(mode);
}

void applyCapabilities(HXDevice* self) {
  if (hx_offscreenEnabled && hx_d3dDevice) {
    // hx_createDepthSurface overwrites the pointer without releasing what it held, so the old
    // surface has to be released here or its reference would be lost.
    if (hx_dev.depthSurface) {
      PF_gfxRelease(hx_dev.depthSurface);
      hx_dev.depthSurface = nullptr;
    }
    hx_createDepthSurface(hx_dev.depthFormat);
    recreateFrontBuffers();
  }
  const PfGfxCaps* caps = self->ops->currentCaps(self);
  const uint32_t op = caps->textureOpCaps;
  // Each bracket asks for at least one of its operations. SELECTARG2 is required by itself, while
  // MODULATE alone satisfies both the second and the third bracket. A device that fails the test
  // gets a message box and the start goes on.
  const bool blendOk = (op & PF_gfxTexOpCap(PF_GFX_TOP_SELECTARG2)) &&
                       (op & (PF_gfxTexOpCap(PF_GFX_TOP_SELECTARG1) | PF_gfxTexOpCap(PF_GFX_TOP_MODULATE))) &&
                       (op & (PF_gfxTexOpCap(PF_GFX_TOP_DISABLE) | PF_gfxTexOpCap(PF_GFX_TOP_MODULATE) |
                              PF_gfxTexOpCap(PF_GFX_TOP_MODULATE2X))) &&
                       (caps->srcBlendCaps & PF_gfxBlendCap(PF_GFX_BLEND_SRCALPHA));
  if (!blendOk) errorBox("Texture Blend Error", PF_GFX_E_FAIL);
}

// Decides for buildAdapterList whether a behaviour may be used. A pure device is refused outright.
// A device with vertex shaders below 1.1 passes without further tests; from 1.1 up it needs 8
// streams and 4 blend stages. The mask keeps the version part of the caps value: 0xFFFE0101
// becomes 0x0101.
int32_t acceptBehaviour(HXDevice*, HX_DEVICEINFO* record, uint32_t flags, uint32_t) {
  if (flags & PF_GFX_CREATE_PUREDEVICE) return PF_GFX_E_FAIL;
  const uint32_t vs = record->caps.vertexShaderVersion & 0xFFFF;
  if (vs < 0x0101) return PF_GFX_OK;
  if (record->caps.maxStreams < 8 || record->caps.maxTextureBlendStages < 4) return PF_GFX_E_FAIL;
  return PF_GFX_OK;
}

// Resets with whatever hx_dev.params holds, so a caller changes the parameters first. Every
// failure is reported as PF_GFX_E_FAIL, without the original result.
int32_t resetWithParameters(HXDevice*) {
  if (!hx_d3dDevice) return PF_GFX_E_FAIL;
  return PF_gfxReset(hx_d3dDevice, &hx_dev.params) == PF_GFX_OK ? PF_GFX_OK : PF_GFX_E_FAIL;
}
int32_t resetPresentation(HXDevice* self) { return self->ops->resetWithParameters(self); }

int32_t recoverLostDevice(HXDevice* self) {
  if (!hx_d3dDevice) return 0;
  // Acts only when the device reports that it can be reset. While it is still lost nothing is
  // done, and a later call tests again.
  if (PF_gfxTestCooperativeLevel(hx_d3dDevice) == PF_GFX_DEVICENOTRESET) {
    if (self->windowed) setBackBufferFormat(self, self->adapters[0].desktopMode.format);
    self->ops->resetWithParameters(self);
    // A reset puts the render states back to Direct3D's defaults, in which lighting is on.
    PF_gfxSetRenderState(hx_d3dDevice, PF_GFX_RS_LIGHTING, 0);
  }
  return 0;
}

// The null test and the cleared pointers let this run again after a failed start, when HX_apiStop
// follows releaseObjects.
void releaseDevice(HXDevice* self) {
  if (self->device) PF_gfxRelease(self->device);
  self->device = nullptr;
  hx_d3dDevice = nullptr;
}

HX_ADAPTERINFO* currentAdapter(HXDevice* self) { return &self->adapters[self->currentAdapter]; }
PfGfxCaps* currentCaps(HXDevice* self) { return &currentRecord(self)->caps; }
// Answers 9.0 or 0.0, not the runtime's own version number, which is enough for the test in
// hx_deviceStart.
float directXVersion(HXDevice*) { return PF_gfxRuntimeVersion() >= 9.0f ? 9.0f : 0.0f; }

// Success is the number of adapters, not PF_GFX_OK, so a caller must not test the answer as it
// does for the other operations. A count of 0 becomes PF_GFX_E_FAIL.
int32_t createDirect3D(HXDevice* self) {
  if (!self->d3d) {
    self->d3d = PF_gfxCreate(PF_GFX_SDK_VERSION);
    if (!self->d3d) return showError(self, HXERR_NODIRECT3D);
  }
  const uint32_t n = PF_gfxGetAdapterCount(self->d3d);
  return n ? static_cast<int32_t>(n) : PF_GFX_E_FAIL;
}

void adapterModes(HXDevice* self, uint32_t* count, HX_MODEINFO** modes, uint32_t adapter) {
  // Builds the list anew, which can also change the current adapter, device and mode. The modes
  // handed out lie inside self->adapters, so the next rebuild overwrites them.
  buildAdapterList(self);
  *count = 0;
  *modes = nullptr;
  if (adapter < self->adapterCount && self->adapters[adapter].deviceCount) {
    *count = self->adapters[adapter].devices[0].modeCount;
    *modes = self->adapters[adapter].devices[0].modes;
  }
}

// The device goes before the Direct3D object that made it.
void releaseObjects(HXDevice* self) {
  releaseDevice(self);
  if (self->d3d) PF_gfxRelease(self->d3d);
  self->d3d = nullptr;
  hx_d3d = nullptr;
}

int32_t startEnvironment(HXDevice* self) {
  if (!self->d3d) {
    self->d3d = PF_gfxCreate(PF_GFX_SDK_VERSION);
    if (!self->d3d) return showError(self, HXERR_NODIRECT3D);
  }
  hx_d3d = self->d3d;
  // The identifier is already filled in, because hx_deviceStart builds the adapter list before it
  // calls this operation.
  const PfGfxAdapterIdentifier& id = currentAdapter(self)->identifier;
  if (hx_driverIsOld(id.vendorId, id.driverVersion))
    PF_messageBox("Warning",
                  "WARNING: You are running with old graphic card drivers.\nYou should upgrade them to the latest "
                  "version\nto prevent any problems with running Vextarion\n\npress OK to continue\n",
                  PF_BOX_WARNING);
  const bool fullScreen = (static_cast<uint32_t>(PLAT_getDisplayFlags()) & DISPLAY_FULLSCREEN) != 0;
  const int32_t hr = buildAdapterList(self);
  // buildAdapterList succeeds only when it finds a HAL device that can draw in a window. Full
  // screen does not depend on that, so this second build ends the start only in windowed mode;
  // hx_deviceStart has already required one successful build.
  if (hr != PF_GFX_OK && !fullScreen) {
    releaseObjects(self);
    return hr;
  }
  // Read before createDevice, which uses these rectangles to place the window once the device
  // exists.
  PF_windowGetRect(hx_dev.window, &self->windowRect);
  PF_windowGetClientRect(hx_dev.window, &self->clientRect);
  hx_dev.savedWindowRect = self->windowRect;
  hx_dev.savedClientRect = self->clientRect;
  self->windowStyle = hx_dev.savedStyle = hx_dev.savedExStyle = 0;
  const int32_t created = self->ops->createDevice(self, hx_dev.window, !fullScreen);
  if (created != PF_GFX_OK) {
    releaseObjects(self);
    return created;
  }
  return PF_GFX_OK;
}

int32_t createDevice(HXDevice* self, PfWindow* window, int32_t windowed) {
  HX_DEVICEINFO* rec = currentRecord(self);
  // The fields are width, height, format, behaviour and depth format. With no listed mode the
  // fallback still carries behaviour 0x20, the one that buildAdapterList tries last on every
  // device.
  const HX_MODEINFO m = rec->modeCount ? rec->modes[rec->currentMode] : HX_MODEINFO{0, 0, 0, 0x20, 0};
  PfGfxDisplayMode desktop;
  int32_t hr = PF_gfxGetAdapterDisplayMode(self->d3d, 0, &desktop);
  if (hr != PF_GFX_OK) {
    errorBox("Failed to get the AdapterDisplayMode", hr);
    return PF_GFX_E_FAIL;
  }
  std::memset(&hx_dev.params, 0, sizeof hx_dev.params);
  DisplayMode shell;
  PLAT_getDisplayMode(&shell);
  // A window takes its back buffer size from the client area and its format from the desktop: a
  // client rectangle of (0, 0, 1280, 720) gives 1280 x 720. Full screen takes size and format from
  // the mode that chooseMode picked, and uses two back buffers that are flipped instead of one
  // that is discarded.
  if (windowed) {
    hx_dev.showWindow = 0;
    hx_dev.params.windowed = 1;
    hx_dev.params.backBufferCount = 1;
    hx_dev.params.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    PF_windowGetRect(window, &hx_dev.windowRect);
    PF_windowGetClientRect(window, &hx_dev.clientRect);
    hx_dev.params.backBufferWidth = static_cast<uint32_t>(hx_dev.clientRect.right - hx_dev.clientRect.left);
    hx_dev.params.backBufferHeight = static_cast<uint32_t>(hx_dev.clientRect.bottom - hx_dev.clientRect.top);
    setBackBufferFormat(self, desktop.format);
  } else {
    hx_dev.showWindow = 1;
    hx_dev.params.windowed = 0;
    hx_dev.params.backBufferWidth = m.width;
    hx_dev.params.backBufferHeight = m.height;
    hx_dev.params.backBufferCount = 2;
    hx_dev.params.swapEffect = PF_GFX_SWAPEFFECT_FLIP;
    setBackBufferFormat(self, m.format);
  }
  // The size in use can differ from the one the shell asked for, since chooseMode may settle for a
  // larger mode. It is stored back so that the shell's width and height agree with the back
  // buffer.
  shell.width = static_cast<int32_t>(hx_dev.params.backBufferWidth);
  shell.height = static_cast<int32_t>(hx_dev.params.backBufferHeight);
  PLAT_storeDisplayMode(&shell);
  hx_dev.params.presentationInterval = PF_GFX_PRESENT_INTERVAL_DEFAULT;
  // Direct3D makes no depth buffer of its own here. hx_createDepthSurface makes it separately,
  // which lets applyCapabilities replace it without a reset.
  hx_dev.params.enableAutoDepthStencil = 0;
  hx_dev.params.autoDepthStencilFormat = m.depthFormat;
  hx_dev.params.multiSampleType = PF_GFX_MULTISAMPLE_NONE;
  hx_dev.params.deviceWindow = window;
  PfGfxDevice* device = nullptr;
  hr = PF_gfxCreateDevice(self->d3d, self->currentAdapter, PF_GFX_DEVTYPE_HAL, window, m.behaviour, &hx_dev.params,
                          &device);
  if (hr != PF_GFX_OK) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Failed to Create a D3D Device! \n\n Width = %d\n Height = %d\n Format = %s\n Stencil Format = %s\n",
                  static_cast<int>(hx_dev.params.backBufferWidth), static_cast<int>(hx_dev.params.backBufferHeight),
                  hx_formatName(hx_dev.params.backBufferFormat), hx_formatName(m.depthFormat));
    errorBox(text, hr);
    return PF_GFX_E_FAIL;
  }
  self->device = device;
  // Must be set before hx_createDepthSurface, which works on this global and makes no surface
  // while it is null.
  hx_d3dDevice = device;
  hx_createDepthSurface(m.depthFormat);
  const PfRect& r = self->windowRect;
  // The corner comes from the frame rectangle and the size from the client rectangle, as
  // PF_windowMove expects. This puts the window back where it stood before the device was created.
  PF_windowMove(window, r.left, r.top, self->clientRect.right - self->clientRect.left,
                self->clientRect.bottom - self->clientRect.top);
  // Clears and presents twice, so that more than one buffer of the chain starts out black. Depth
  // is named in the clear only when a depth surface was made, because Direct3D fails a clear that
  // asks for depth without one.
  for (int i = 0; i < 2; i++) {
    PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | (hx_dev.depthSurface ? PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL : 0),
                0, 1.0f, 0);
    PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr);
  }
  return PF_GFX_OK;
}

// Null means either that the device takes the source format as it is or that no conversion could
// be made. Only P8 with a palette is converted. On success the block is both returned and stored
// in load->converted, and the format entry describes the new pixels.
void* checkTextureFormat(HXDevice* self, HxTextureLoad* load) {
  if (self->ops->isTextureFormatSupported(self, load->sourceFormat)) return nullptr;
  if (load->sourceFormat != PF_GFX_FMT_P8 || !load->palette) return nullptr;
  load->targetFormat = PF_GFX_FMT_A8R8G8B8;
  if (!self->ops->isTextureFormatSupported(self, load->targetFormat)) return nullptr;
  load->formatEntry->format = PF_GFX_FMT_A8R8G8B8;
  load->formatEntry->bytesPerPixel = 4;
  const uint32_t pixels = hx_convertPixelCount(load->width, load->height, load->levelCount);
  // Four bytes for each pixel counted by hx_convertPixelCount. A count of 0 still asks for 4
  // bytes, so that null is left to mean that the pool is exhausted.
  auto* block = static_cast<uint8_t*>(HX_alloc("Texture Conversion", pixels ? pixels * 4 : 4, MEM_ZERO_FILL));
  if (!block) return nullptr;
  load->converted = block;
  hx_paletteToDeviceOrder(const_cast<uint8_t*>(load->palette));
  hx_convertP8ToA8R8G8B8(load, reinterpret_cast<uint32_t*>(block));
  return block;
}

int32_t isTextureFormatSupported(HXDevice* self, uint32_t format) {
  if (!self->d3d) return 0;
  // A type of 0 belongs to a record that has not been filled yet; HAL is asked for in that case.
  // The answer holds for the current display format, and any result that is not negative counts as
  // support.
  HX_DEVICEINFO* rec = currentRecord(self);
  return PF_gfxCheckDeviceFormat(self->d3d, self->currentAdapter, rec->type ? rec->type : PF_GFX_DEVTYPE_HAL,
                                 self->ops->displayFormat(self), 0, PF_GFX_RTYPE_TEXTURE, format) >= 0;
}

uint32_t displayFormat(HXDevice* self) { return currentAdapter(self)->desktopMode.format; }

int32_t readCapabilities(HXDevice* self) {
  hx_optionsDefaults();
  hx_offscreenEnabled = 0;
  const PfGfxCaps* caps = self->ops->currentCaps(self);
  hx_fullScreenGamma = (caps->caps2 & PF_GFX_CAPS2_FULLSCREENGAMMA) != 0;
  hx_calibrateGamma = (caps->caps2 & PF_GFX_CAPS2_CANCALIBRATEGAMMA) != 0;
  // A device that allows other sizes under conditions does not count as restricted: only POW2
  // without NONPOW2CONDITIONAL sets the switch.
  hx_pow2Only = (caps->textureCaps & PF_GFX_PTEXTURECAPS_POW2) && !(caps->textureCaps & PF_GFX_PTEXTURECAPS_NONPOW2CONDITIONAL);
  // The front buffers are made for the first time here, so the allocate-new mode is on;
  // recreateFrontBuffers later works with it off.
  const int mode = DB_getAllocateNew();
  DB_setAllocateNew(1);
  hx_frontBuffersCreate();
  DB_setAllocateNew(mode);
  PfGfxAdapterIdentifier id;
  // The only failure this operation reports. HX_apiStart answers it by releasing the device and
  // the Direct3D object.
  if (PF_gfxGetAdapterIdentifier(self->d3d, static_cast<uint32_t>(hx_adapterIndex), 0, &id) != PF_GFX_OK) return -1;
  HX_setOffscreenEnabled(0);
  // The front buffers above were created with off-screen drawing disabled, so they are made again
  // once it is enabled.
  if (!hx_pow2Only) {
    HX_setOffscreenEnabled(1);
    recreateFrontBuffers();
  }
  hx_borderAddressing = (caps->textureAddressCaps & PF_GFX_PTADDRESSCAPS_BORDER) != 0;
  hx_depthBiasSupported = (caps->rasterCaps & (PF_GFX_PRASTERCAPS_DEPTHBIAS | PF_GFX_PRASTERCAPS_SLOPESCALEDEPTHBIAS)) != 0;
  self->ops->applyCapabilities(self);
  self->ops->applyCapabilities(self);
  hx_offscreenAllowed = !hx_pow2Only;
  hx_offscreenEnabled = hx_offscreenAllowed;
  // Bloom needs pixel shader 1.1 as well as off-screen drawing, while feedback and distortion need
  // only the latter. The mask drops the upper half of the version: 0xFFFF0200 becomes 0x0200 and
  // passes.
  HX_setBloomEnabled(hx_offscreenAllowed && (caps->pixelShaderVersion & 0xFFFF) >= 0x0101);
  HX_setFeedbackEnabled(hx_offscreenAllowed);
  HX_setDistortionEnabled(hx_offscreenAllowed);
  HX_setTextureCompression(1);
  return 0;
}

// Filled by position, so the order must follow HXDeviceOps. releaseObjects takes two neighbouring
// slots.
const HXDeviceOps kOps = {
    applyCapabilities, acceptBehaviour,  resetPresentation, resetWithParameters, recoverLostDevice,
    releaseDevice,     currentAdapter,   currentCaps,       directXVersion,      createDirect3D,
    adapterModes,      listDisplayModes, selectDisplayMode, startEnvironment,    releaseObjects,
    releaseObjects,    windowProc,       createDevice,      switchPresentation,  restoreWindowed,
    checkTextureFormat, isTextureFormatSupported, displayFormat, readCapabilities,
};

}  // namespace

namespace {

// The fields whose starting values are not zero.
void setStartValues() {
  // Needed even when no device is ever made, because HX_apiStop calls releaseDevice through this
  // table.
  hx_device.ops = &kOps;
  hx_device.windowTitle = "HX ENGINE";
  hx_device.useDepthBuffer = 1;
  hx_device.minDepthBits = 24;
  hx_device.minStencilBits = 8;
  hx_quadCount = 256;
  hx_preferredFormat = PF_GFX_FMT_A8R8G8B8;
  hx_preferredDepthFormat = PF_GFX_FMT_D24S8;
}

}  // namespace

// Forgets the pointers without releasing them, so live objects have to go through HX_apiStop
// first. The start values are set last, because the memset also wipes the ops pointer.
void hx_deviceReset0() {
  std::memset(&hx_device, 0, sizeof hx_device);
  std::memset(&hx_dev, 0, sizeof hx_dev);
  hx_d3d = nullptr;
  hx_d3dDevice = nullptr;
  hx_quadIndices = nullptr;
  hx_pow2Only = hx_offscreenAllowed = hx_borderAddressing = hx_depthBiasSupported = 0;
  hx_fullScreenGamma = hx_calibrateGamma = 0;
  hx_adapterIndex = 0;
  hx_offscreenEnabled = 0;
  setStartValues();
}

namespace {
// Static storage starts as zeros: at program start only the other values are
// set, and the records' pages (some hundreds of kilobytes) stay untouched
// until the device uses them.
struct DeviceInit {
  DeviceInit() { setStartValues(); }
} g_deviceInit;
}  // namespace

// Never answers null, so the result can go straight into a %s of the error texts.
const char* hx_formatName(uint32_t format) {
  for (const FormatName& f : kFormatNames)
    if (f.value == format) return f.name;
  return kFormatNames[0].name;
}

// An equal version is not old, and a vendor without a row answers 0. For vendor 0x10DE the version
// 0x0006000E000A1100 has the same upper half as the row, and its lower half 0x000A1100 is below
// 0x000A11AB, so it is old. The lower halves are compared unsigned, so a set top bit does not turn
// them negative.
int hx_driverIsOld(uint32_t vendor, uint64_t version) {
  for (const HxDriverVersion* d = hx_oldDrivers; d->vendor; d++) {
    if (d->vendor != vendor) continue;
    const auto dh = static_cast<int32_t>(d->version >> 32), vh = static_cast<int32_t>(version >> 32);
    const auto dl = static_cast<uint32_t>(d->version), vl = static_cast<uint32_t>(version);
    return dh > vh || (dh == vh && dl > vl);
  }
  return 0;
}

// Gives the code back unchanged, so that a caller can show the error and return it in one
// statement.
int32_t showError(HXDevice* self, int32_t code) {
  const char* text;
  // The codes have their top bit set and are negative as int32_t; the cast lets them match the
  // unsigned labels.
  switch (static_cast<uint32_t>(code)) {
    case 0x8007000Eu: text = "Not enough memory."; break;
    case 0x82000001u:
      text = "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
             "installed on your\nsystem.  Also make sure that this program\nwas compiled with header files that "
             "match\nthe installed DirectX DLLs.";
      break;
    case 0x82000003u:
    case 0x82000006u:
      text = "This application requires functionality that is\nnot available on your Direct3D hardware\naccelerator.";
      break;
    case 0x82000004u:
      text = "This application cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
             "desktop settings to a\n16- or 32-bit display mode and re-run this\nsample.";
      break;
    case 0x82000005u: text = "No hardware-accelerated Direct3D devices\nwere found."; break;
    case 0x82000007u: text = "Your Direct3D hardware accelerator cannot\nrender into a window.\n"; break;
    case 0x82000008u:
      text = "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display settings.\n";
      break;
    case 0x82000009u:
      text = "This application requires functionality that is\nnot available on your Direct3D hardware\naccelerator with "
             "the current desktop display\nsettings.\n";
      break;
    case 0x8200000Au:
      text = "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
      break;
    case 0x8200000Bu: text = "Could not load required media."; break;
    case 0x8200000Cu: text = "Could not reset the Direct3D device."; break;
    case 0x8200000Du:
      text = "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but your\ncomputer only "
             "has a reduced-functionality reference device\ninstalled.  Install the DirectX SDK to get the full\n"
             "reference device.\n";
      break;
    case 0x8876017Cu: text = "Not enough video memory."; break;
    default: text = "Generic application error. Enable\ndebug output for detailed information.";
  }
  PF_messageBox(self->windowTitle, text, PF_BOX_ERROR);
  return code;
}

void setBackBufferFormat(HXDevice*, uint32_t format) {
  // The first call keeps the preferred format as it was at the start, because each call overwrites
  // hx_preferredFormat below.
  if (!hx_dev.firstFormatSet) {
    hx_dev.firstFormatSet = 1;
    hx_dev.firstPreferredFormat = hx_preferredFormat;
  }
  // With A8R8G8B8 preferred at the start, an X8R8G8B8 desktop gives an A8R8G8B8 back buffer. Other
  // formats, such as R5G6B5, pass unchanged and become the preferred format that chooseMode looks
  // for next.
  if (hx_dev.firstPreferredFormat == PF_GFX_FMT_A8R8G8B8 && format == PF_GFX_FMT_X8R8G8B8)
    format = PF_GFX_FMT_A8R8G8B8;
  hx_preferredFormat = format;
  hx_dev.params.backBufferFormat = format;
}

void hx_createDepthSurface(uint32_t format) {
  // Kept even when there is no device, and read again by applyCapabilities when it makes a new
  // surface. The size and multisampling come from hx_dev.params, which must be filled by then.
  hx_dev.depthFormat = format;
  if (!hx_d3dDevice) return;
  PfGfxSurface* s = nullptr;
  const int32_t hr = PF_gfxCreateDepthStencilSurface(hx_d3dDevice, hx_dev.params.backBufferWidth,
                                                     hx_dev.params.backBufferHeight, format,
                                                     hx_dev.params.multiSampleType,
                                                     hx_dev.params.multiSampleQuality, 1, &s);
  if (hr != PF_GFX_OK) {
    char text[256];
    std::snprintf(text, sizeof text, "Failed to Create D3D depth stencil surface! \n\n Width = %d\n Height = %d\n Format = %s\n",
                  static_cast<int>(hx_dev.params.backBufferWidth), static_cast<int>(hx_dev.params.backBufferHeight),
                  hx_formatName(format));
    errorBox(text, hr);
    s = nullptr;
  }
  // After a failure s is null. Binding null leaves the device without a depth buffer, and the
  // start carries on after the message.
  hx_dev.depthSurface = s;
  PF_gfxSetDepthStencilSurface(hx_d3dDevice, s);
}

// Answers the first allowed candidate that the device accepts, or 0 when there is none. The
// preferred format is tried first, whatever the required bits. With the start values of 24 depth
// and 8 stencil bits, D24S8 is the only other row allowed: D24X8 and D32 ask for no stencil, and
// D24X4S4 stops at 4 bits.
uint32_t findDepthFormat(HXDevice* self, uint32_t adapter, uint32_t type, uint32_t format) {
  const uint32_t d = self->minDepthBits, s = self->minStencilBits;
  const struct {
    uint32_t format;
    bool allowed;
  } candidates[] = {
      {hx_preferredDepthFormat, hx_preferredDepthFormat != 0},
      {PF_GFX_FMT_D16, d <= 16 && s == 0},
      {PF_GFX_FMT_D15S1, d <= 15 && s <= 1},
      {PF_GFX_FMT_D24X8, d <= 24 && s == 0},
      {PF_GFX_FMT_D24S8, d <= 24 && s <= 8},
      {PF_GFX_FMT_D24X4S4, d <= 24 && s <= 4},
      {PF_GFX_FMT_D32, d <= 32 && s == 0},
  };
  for (const auto& c : candidates) {
    if (!c.allowed) continue;
    // The format must exist as a depth surface and must also work together with this colour
    // format; the second does not follow from the first.
    if (PF_gfxCheckDeviceFormat(self->d3d, adapter, type, format, PF_GFX_USAGE_DEPTHSTENCIL, PF_GFX_RTYPE_SURFACE,
                                c.format) == PF_GFX_OK &&
        PF_gfxCheckDepthStencilMatch(self->d3d, adapter, type, format, format, c.format) == PF_GFX_OK)
      return c.format;
  }
  return 0;
}

// Looks for the exact size first, in the preferred format or, when that is 0, in a true-colour and
// then a 16-bit format. After that the first mode at least as large in both directions is taken,
// true colour again before 16-bit. Asked for 1000 x 700 with 800 x 600, 1024 x 768 and 1280 x 1024
// listed in one format, it picks 1024 x 768.
void chooseMode(HX_DEVICEINFO* record, uint32_t width, uint32_t height) {
  const uint32_t p = hx_preferredFormat;
  const auto n = static_cast<uint16_t>(record->modeCount);
  auto first = [&](auto pred) -> int32_t {
    for (uint16_t i = 0; i < n; i++)
      if (pred(record->modes[i])) return i;
    return -1;
  };
  int32_t pick = -1;
  if (p) {
    pick = first([&](const HX_MODEINFO& m) { return m.format == p && m.width == width && m.height == height; });
  } else {
    pick = first([&](const HX_MODEINFO& m) { return is32(m.format) && m.width == width && m.height == height; });
    if (pick < 0)
      pick = first([&](const HX_MODEINFO& m) { return is16(m.format) && m.width == width && m.height == height; });
  }
  if (pick < 0) pick = first([&](const HX_MODEINFO& m) { return is32(m.format) && m.width >= width && m.height >= height; });
  if (pick < 0) pick = first([&](const HX_MODEINFO& m) { return is16(m.format) && m.width >= width && m.height >= height; });
  // Index 0 also stands for no match and for an empty list, so a reader has to check modeCount
  // before using it.
  record->currentMode = pick < 0 ? 0 : static_cast<uint32_t>(pick);
}

// Rewrites self->adapters in place, so earlier contents and choices do not survive a call. For
// each adapter it gathers the display modes, tests both device types with each format, and stores
// the modes whose format passed. It answers PF_GFX_OK once a windowed HAL device has been made
// current; otherwise an error has been shown.
int32_t buildAdapterList(HXDevice* self) {
  PfGfxDisplayMode desktop0;
  int32_t hr = PF_gfxGetAdapterDisplayMode(self->d3d, 0, &desktop0);
  if (hr != PF_GFX_OK) {
    errorBox("Failed to get the AdapterDisplayMode", hr);
    return PF_GFX_E_FAIL;
  }
  // Collected over all adapters, and used only to choose the error text when no device fits.
  bool halExists = false, halHasMode = false, halWindowed = false, halDesktopWindowed = false;
  self->adapterCount = 0;
  const uint32_t adapters = PF_gfxGetAdapterCount(self->d3d);
  // Static to keep a large array off the stack. It is shared by all calls, so two calls must not
  // overlap.
  static PfGfxDisplayMode modes[HX_MAX_DISPLAY_MODES];
  for (uint32_t a = 0; a < adapters && self->adapterCount < HX_MAX_ADAPTERS; a++) {
    // Filled in place but counted only at the end of the loop, so the next adapter overwrites one
    // that has no usable device.
    HX_ADAPTERINFO* info = &self->adapters[self->adapterCount];
    std::memset(info, 0, sizeof *info);
    PF_gfxGetAdapterIdentifier(self->d3d, a, 0, &info->identifier);
    PF_gfxGetAdapterDisplayMode(self->d3d, a, &info->desktopMode);
    uint32_t formats[4];
    uint32_t formatCount = 0;
    // The desktop format must be at index 0, because the windowed test below reads confirmed[0]
    // and windowedOk[0]. Four entries are enough: the desktop format and at most three others. An
    // X8R8G8B8 desktop gives three in all.
    formats[formatCount++] = info->desktopMode.format;
    for (uint32_t f : {PF_GFX_FMT_X8R8G8B8, PF_GFX_FMT_A8R8G8B8, PF_GFX_FMT_R5G6B5})
      if (f != info->desktopMode.format) formats[formatCount++] = f;
    uint32_t modeCount = 0;
    for (uint32_t f : {PF_GFX_FMT_X8R8G8B8, PF_GFX_FMT_A8R8G8B8, PF_GFX_FMT_R5G6B5}) {
      const uint32_t n = PF_gfxGetAdapterModeCount(self->d3d, a, f);
      // Modes beyond the capacity of the array are left out.
      for (uint32_t i = 0; i < n && modeCount < HX_MAX_DISPLAY_MODES; i++)
        if (PF_gfxEnumAdapterModes(self->d3d, a, f, i, &modes[modeCount]) == PF_GFX_OK) modeCount++;
    }
    // Within a format the modes run from narrow to wide and then from low to high, so the first
    // fit in chooseMode is the narrowest. Modes equal in all three values keep the order in which
    // they were reported.
    std::stable_sort(modes, modes + modeCount, [](const PfGfxDisplayMode& x, const PfGfxDisplayMode& y) {
      if (x.format != y.format) return x.format > y.format;
      if (x.width != y.width) return x.width < y.width;
      return x.height < y.height;
    });
    for (uint32_t type : {PF_GFX_DEVTYPE_HAL, PF_GFX_DEVTYPE_REF}) {
      if (info->deviceCount >= HX_MAX_DEVICES) break;
      HX_DEVICEINFO* rec = &info->devices[info->deviceCount];
      std::memset(rec, 0, sizeof *rec);
      rec->type = type;
      // The record is not counted yet, so the next device type reuses its place after a failure.
      if (PF_gfxGetDeviceCaps(self->d3d, a, type, &rec->caps) != PF_GFX_OK) continue;
      rec->name = type == PF_GFX_DEVTYPE_HAL ? "HAL" : "REF";
      // These four arrays run parallel to formats: entry k describes formats[k] on this device.
      bool confirmed[4] = {};
      bool windowedOk[4] = {};
      uint32_t behaviour[4] = {};
      uint32_t depth[4] = {};
      for (uint32_t k = 0; k < formatCount; k++) {
        const uint32_t f = formats[k];
        windowedOk[k] = PF_gfxCheckDeviceType(self->d3d, a, type, f, f, 1) == PF_GFX_OK;
        if (type == PF_GFX_DEVTYPE_HAL) {
          halExists = true;
          if (windowedOk[k]) {
            halWindowed = true;
            if (f == desktop0.format) halDesktopWindowed = true;
          }
        }
        uint32_t tries[4];
        uint32_t tryCount = 0;
        // Listed in order of preference, since the first one accepted is used. Devices without
        // hardware transform get only 0x20. acceptBehaviour refuses the pure-device entry 0x50, so
        // a capable device ends with 0x40.
        if (rec->caps.devCaps & PF_GFX_DEVCAPS_HWTRANSFORMANDLIGHT) {
          if (rec->caps.devCaps & PF_GFX_DEVCAPS_PUREDEVICE) tries[tryCount++] = 0x50;
          tries[tryCount++] = 0x40;
          tries[tryCount++] = 0x80;
        }
        tries[tryCount++] = 0x20;
        for (uint32_t t = 0; t < tryCount; t++)
          if (self->ops->acceptBehaviour(self, rec, tries[t], f) == PF_GFX_OK) {
            confirmed[k] = true;
            behaviour[k] = tries[t];
            break;
          }
        // A colour format without a matching depth format is dropped, and all its modes with it.
        if (confirmed[k] && self->useDepthBuffer) {
          depth[k] = findDepthFormat(self, a, type, f);
          if (!depth[k]) confirmed[k] = false;
        }
      }
      for (uint32_t i = 0; i < modeCount; i++)
        for (uint32_t k = 0; k < formatCount; k++) {
          // A mode is stored only for the format it was reported with, together with the behaviour
          // and depth format found for that format.
          if (modes[i].format != formats[k] || !confirmed[k] || rec->modeCount >= HX_MAX_MODES) continue;
          rec->modes[rec->modeCount++] = {modes[i].width, modes[i].height, formats[k], behaviour[k], depth[k]};
          if (type == PF_GFX_DEVTYPE_HAL) halHasMode = true;
        }
      chooseMode(rec, static_cast<uint32_t>(PLAT_getWidth()), static_cast<uint32_t>(PLAT_getHeight()));
      // A window shares the desktop's format, so only entry 0 decides whether the device can be
      // used in one.
      if (confirmed[0] && windowedOk[0]) rec->canDoWindowed = rec->windowed = 1;
      if (rec->modeCount) info->deviceCount++;
    }
    if (info->deviceCount) self->adapterCount++;
  }
  // Happens when no device of any adapter kept a single mode.
  if (self->adapterCount == 0) return showError(self, HXERR_NOCOMPATIBLEDEVICES);
  for (uint32_t a = 0; a < self->adapterCount; a++)
    for (uint32_t d = 0; d < self->adapters[a].deviceCount; d++) {
      const HX_DEVICEINFO& rec = self->adapters[a].devices[d];
      // The first match in list order wins. A REF device can be listed but is never made current
      // here.
      if (rec.type == PF_GFX_DEVTYPE_HAL && rec.windowed) {
        self->currentAdapter = a;
        self->adapters[a].currentDevice = d;
        self->windowed = 1;
        return PF_GFX_OK;
      }
    }
  // Names the first requirement that nothing met. The last code covers the rest, for example a
  // desktop format that works in a window but has no matching depth format.
  showError(self, !halExists ? HXERR_NOHARDWAREDEVICE
                  : !halHasMode ? HXERR_HALNOTCOMPATIBLE
                  : !halWindowed ? HXERR_NOWINDOWEDHAL
                  : !halDesktopWindowed ? HXERR_NODESKTOPHAL
                  : HXERR_NOHALTHISMODE);
  return PF_GFX_E_FAIL;
}

// An existing Direct3D object is reused. After a failed version test, adapter count or list, an
// object already made stays in hx_device for HX_apiStop to release.
int32_t hx_deviceStart(PfWindow* window) {
  HXDevice* self = &hx_device;
  if (self->ops->directXVersion(self) < 9.0f) {
    errorBox("Requires DirectX 9 or above", PF_GFX_E_FAIL);
    return PF_GFX_E_FAIL;
  }
  if (!self->d3d) {
    self->d3d = PF_gfxCreate(PF_GFX_SDK_VERSION);
    if (!self->d3d) {
      showError(self, HXERR_NODIRECT3D);
      return PF_GFX_E_FAIL;
    }
  }
  hx_d3d = self->d3d;
  if (PF_gfxGetAdapterCount(self->d3d) == 0) return PF_GFX_E_FAIL;
  const int32_t hr = buildAdapterList(self);
  if (hr != PF_GFX_OK) return hr;
  // startEnvironment takes the window from here for its rectangles and for the device.
  hx_dev.window = window;
  return self->ops->startEnvironment(self);
}

void hx_apiDefaultStates() {
  PfGfxDevice* d = hx_d3dDevice;
  PfGfxCaps caps;
  PF_gfxGetDeviceCaps(d, &caps);
  // Blending is on, but ONE and ZERO give source x 1 + target x 0, so pixels are written unchanged
  // until other factors are set. The alpha test keeps a pixel with alpha 100 and drops one with
  // 99.
  const uint32_t states[][2] = {
      {PF_GFX_RS_CULLMODE, PF_GFX_CULL_CCW},          {PF_GFX_RS_LIGHTING, 0},
      {PF_GFX_RS_ALPHABLENDENABLE, 1},                {PF_GFX_RS_DESTBLEND, PF_GFX_BLEND_ZERO},
      {PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_ONE},         {PF_GFX_RS_BLENDOP, PF_GFX_BLENDOP_ADD},
      {PF_GFX_RS_ALPHATESTENABLE, 1},                 {PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_GREATEREQUAL},
      {PF_GFX_RS_ALPHAREF, 100},                      {PF_GFX_RS_ZENABLE, PF_GFX_ZB_TRUE},
      {PF_GFX_RS_DEPTHBIAS, 0},                       {PF_GFX_RS_FILLMODE, PF_GFX_FILL_SOLID},
  };
  for (const auto& s : states) PF_gfxSetRenderState(d, s[0], s[1]);
  // Every stage starts disabled but with its arguments already set to texture and current, so
  // switching one on takes little more than its operation.
  for (uint32_t stage = 0; stage < caps.maxSimultaneousTextures; stage++) {
    PF_gfxSetTexture(d, stage, nullptr);
    PF_gfxSetTextureStageState(d, stage, PF_GFX_TSS_COLOROP, PF_GFX_TOP_DISABLE);
    PF_gfxSetTextureStageState(d, stage, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
    PF_gfxSetTextureStageState(d, stage, PF_GFX_TSS_COLORARG2, PF_GFX_TA_CURRENT);
    PF_gfxSetTextureStageState(d, stage, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_DISABLE);
    PF_gfxSetTextureStageState(d, stage, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEXTURE);
    PF_gfxSetTextureStageState(d, stage, PF_GFX_TSS_ALPHAARG2, PF_GFX_TA_CURRENT);
    PF_gfxSetSamplerState(d, stage, PF_GFX_SAMP_MAGFILTER, PF_GFX_TEXF_LINEAR);
    PF_gfxSetSamplerState(d, stage, PF_GFX_SAMP_MINFILTER, PF_GFX_TEXF_LINEAR);
    PF_gfxSetSamplerState(d, stage, PF_GFX_SAMP_MIPFILTER, PF_GFX_TEXF_LINEAR);
    PF_gfxSetSamplerState(d, stage, PF_GFX_SAMP_BORDERCOLOR, 0);
  }
}

int HX_apiStart() {
  hx_d3d = nullptr;
  hx_adapterIndex = 0;
  DisplayMode mode;
  PLAT_getDisplayMode(&mode);
  if (!PLAT_changeDisplayMode(&mode)) DEBUG_ABORT("Error initialising videomode");
  if (hx_deviceStart(static_cast<PfWindow*>(PLAT_getWindow())) != PF_GFX_OK) return -1;
  if (hx_device.ops->readCapabilities(&hx_device) != 0) {
    // The device exists by now, so it is released here, before the failure is reported.
    hx_device.ops->releaseObjects(&hx_device);
    return -1;
  }
  hx_apiDefaultStates();
  hx_quadCount = 256;
  // 256 quads of four vertices as one strip: each quad after the first is
  // joined to the one before by two repeated indices.
  if (PF_gfxCreateIndexBuffer(hx_d3dDevice, HX_QUAD_INDEX_COUNT * 2, PF_GFX_USAGE_WRITEONLY, PF_GFX_FMT_INDEX16,
                              PF_GFX_POOL_MANAGED, &hx_quadIndices) == PF_GFX_OK) {
    void* bits = nullptr;
    if (PF_gfxIndexBufferLock(hx_quadIndices, 0, 0, &bits, 0) == PF_GFX_OK) {
      // Quad 0 writes 0, 1, 2, 3 and quad 1 writes 3, 4, 4, 5, 6, 7. The repeated indices form
      // triangles without area, which draw nothing between the quads. The loop writes 4 + 255 x 6
      // = 1534 indices, and n quads take 6n - 2 of them. The largest index is 1023, well within 16
      // bits.
      auto* idx = static_cast<uint16_t*>(bits);
      for (uint32_t q = 0; q < 256; q++) {
        if (q > 0) {
          *idx++ = static_cast<uint16_t>(4 * q - 1);
          *idx++ = static_cast<uint16_t>(4 * q);
        }
        for (uint32_t k = 0; k < 4; k++) *idx++ = static_cast<uint16_t>(4 * q + k);
      }
      PF_gfxIndexBufferUnlock(hx_quadIndices);
    }
  }
  return 0;
}

// Surfaces and buffers belong to the device, so they are released before it. Each step tests for
// null or clears its pointer, which lets this run after a start that failed halfway, and more than
// once.
int HX_apiStop() {
  if (hx_dev.depthSurface) PF_gfxRelease(hx_dev.depthSurface);
  hx_dev.depthSurface = nullptr;
  if (hx_quadIndices) PF_gfxRelease(hx_quadIndices);
  hx_quadIndices = nullptr;
  hx_device.ops->releaseDevice(&hx_device);
  if (hx_device.d3d) PF_gfxRelease(hx_device.d3d);
  hx_device.d3d = nullptr;
  hx_d3d = nullptr;
  return 0;
}
