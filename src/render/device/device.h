// The renderer's single graphics device: the factory (`hx_d3d`) and the
// device (`hx_d3dDevice`) the whole renderer draws with, the adapter list
// with its device records and modes, the choice of adapter, device and mode,
// device creation for the game window, the capabilities that switch renderer
// features, the first device states and the shared quad index buffer. Device
// errors are shown in message boxes. Main thread only.
#pragma once
#include <cstdint>

#include "platform/gfx.h"

enum {
  HX_MAX_ADAPTERS = 10,
  HX_MAX_DEVICES = 5,
  HX_MAX_MODES = 256,          // mode entries of a device record
  HX_MAX_DISPLAY_MODES = 1023,  // display modes gathered per adapter
  HX_QUAD_INDEX_COUNT = 1534,
};

// Device error codes.
constexpr int32_t HXERR_NODIRECT3D = static_cast<int32_t>(0x82000001u);
constexpr int32_t HXERR_NOCOMPATIBLEDEVICES = static_cast<int32_t>(0x82000003u);
constexpr int32_t HXERR_NOWINDOWABLEDEVICES = static_cast<int32_t>(0x82000004u);
constexpr int32_t HXERR_NOHARDWAREDEVICE = static_cast<int32_t>(0x82000005u);
constexpr int32_t HXERR_HALNOTCOMPATIBLE = static_cast<int32_t>(0x82000006u);
constexpr int32_t HXERR_NOWINDOWEDHAL = static_cast<int32_t>(0x82000007u);
constexpr int32_t HXERR_NODESKTOPHAL = static_cast<int32_t>(0x82000008u);
constexpr int32_t HXERR_NOHALTHISMODE = static_cast<int32_t>(0x82000009u);
constexpr int32_t HXERR_NONZEROREFCOUNT = static_cast<int32_t>(0x8200000Au);
constexpr int32_t HXERR_MEDIANOTFOUND = static_cast<int32_t>(0x8200000Bu);
constexpr int32_t HXERR_RESIZEFAILED = static_cast<int32_t>(0x8200000Cu);
constexpr int32_t HXERR_NULLREFDEVICE = static_cast<int32_t>(0x8200000Du);

struct HX_MODEINFO {
  uint32_t width, height;
  uint32_t format;
  uint32_t behaviour;    // device-creation flags for this format
  uint32_t depthFormat;  // 0 when no depth buffer is used
};

struct HX_DEVICEINFO {
  uint32_t type;  // PF_GFX_DEVTYPE_HAL or _REF
  PfGfxCaps caps;
  const char* name;  // "HAL" or "REF"
  int32_t canDoWindowed;
  uint32_t modeCount;
  HX_MODEINFO modes[HX_MAX_MODES];
  uint32_t currentMode;
  int32_t windowed;
};

struct HX_ADAPTERINFO {
  PfGfxAdapterIdentifier identifier;
  PfGfxDisplayMode desktopMode;
  uint32_t deviceCount;
  HX_DEVICEINFO devices[HX_MAX_DEVICES];
  uint32_t currentDevice;
};

// An entry of the list of full-screen modes offered to the options screen.
struct HX_DISPLAYMODE {
  int16_t width, height, bits, format, modeIndex;
};

struct HXDevice;
struct HxTextureLoad;

// The operations of the device object, in slot order.
struct HXDeviceOps {
  void (*applyCapabilities)(HXDevice* self);
  int32_t (*acceptBehaviour)(HXDevice* self, HX_DEVICEINFO* record, uint32_t flags, uint32_t format);
  int32_t (*resetPresentation)(HXDevice* self);
  int32_t (*resetWithParameters)(HXDevice* self);
  int32_t (*recoverLostDevice)(HXDevice* self);
  void (*releaseDevice)(HXDevice* self);
  HX_ADAPTERINFO* (*currentAdapter)(HXDevice* self);
  PfGfxCaps* (*currentCaps)(HXDevice* self);
  float (*directXVersion)(HXDevice* self);
  int32_t (*createDirect3D)(HXDevice* self);
  void (*adapterModes)(HXDevice* self, uint32_t* count, HX_MODEINFO** modes, uint32_t adapter);
  int32_t (*listDisplayModes)(HXDevice* self, HX_DISPLAYMODE* out, int32_t max);
  int32_t (*selectDisplayMode)(HXDevice* self, HX_DISPLAYMODE* list, int32_t index);
  int32_t (*startEnvironment)(HXDevice* self);
  void (*releaseObjects)(HXDevice* self);
  void (*releaseObjects2)(HXDevice* self);
  int32_t (*windowProc)(HXDevice* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
  int32_t (*createDevice)(HXDevice* self, PfWindow* window, int32_t windowed);
  int32_t (*switchPresentation)(HXDevice* self, PfWindow* window, int32_t windowed);
  int32_t (*restoreWindowed)(HXDevice* self);
  void* (*checkTextureFormat)(HXDevice* self, HxTextureLoad* load);
  int32_t (*isTextureFormatSupported)(HXDevice* self, uint32_t format);
  uint32_t (*displayFormat)(HXDevice* self);
  int32_t (*readCapabilities)(HXDevice* self);
};

struct HXDevice {
  const HXDeviceOps* ops;
  HX_ADAPTERINFO adapters[HX_MAX_ADAPTERS];
  uint32_t adapterCount;
  uint32_t currentAdapter;
  int32_t windowed;
  PfGfx* d3d;
  PfGfxDevice* device;
  uint32_t windowStyle;
  PfRect windowRect, clientRect;
  const char* windowTitle;  // "HX ENGINE"
  int32_t useDepthBuffer;   // 1
  uint32_t minDepthBits;    // 24
  uint32_t minStencilBits;  // 8
  int32_t cursorInFullScreen;
};

// A texture-reload record: the texture, a copy of its name and its count.
struct HX_TEXTURE;
struct REINIT_TEXTURE_INFO {
  HX_TEXTURE* texture;
  char* name;
  int16_t refCount;
  REINIT_TEXTURE_INFO* next;
};

// The device module's state.
struct HxDeviceState {
  PfGfxPresentParams params;
  PfWindow* window;
  PfRect windowRect, clientRect, lastClientRect;
  uint32_t savedStyle, savedExStyle;
  PfRect savedWindowRect, savedClientRect;
  int32_t showWindow;
  PfGfxSurface* depthSurface;
  uint32_t depthFormat;
  uint8_t resizePending, minimised;
  int32_t modeChangeRequested;
  uint32_t firstPreferredFormat;
  int32_t firstFormatSet;
  REINIT_TEXTURE_INFO* textureReload;
  PfGfxGammaRamp gamma;
};

extern HXDevice hx_device;
extern HxDeviceState hx_dev;
extern PfGfx* hx_d3d;
extern PfGfxDevice* hx_d3dDevice;
extern PfGfxIndexBuffer* hx_quadIndices;
extern uint32_t hx_quadCount;

// Capability and preference flags.
extern int32_t hx_pow2Only, hx_offscreenAllowed, hx_borderAddressing, hx_depthBiasSupported;
extern int32_t hx_fullScreenGamma, hx_calibrateGamma;
extern uint32_t hx_preferredFormat, hx_preferredDepthFormat;
extern int32_t hx_adapterIndex;
// Off-screen mode (switched by the capabilities).
extern int32_t hx_offscreenEnabled;

// The old-driver table: entries {vendor, driver version}, ended by vendor 0.
struct HxDriverVersion {
  uint32_t vendor;
  uint64_t version;
};
extern const HxDriverVersion hx_oldDrivers[];

// Puts the device object, its state and the flags back to their values at
// program start (the preferences included: A8R8G8B8 and D24S8).
void hx_deviceReset0();

// Start and stop. HX_apiStart answers 0, or -1 after an error box.
int HX_apiStart();
int HX_apiStop();
int32_t hx_deviceStart(PfWindow* window);
int32_t buildAdapterList(HXDevice* self);
void setBackBufferFormat(HXDevice* self, uint32_t format);
void hx_createDepthSurface(uint32_t format);
int32_t showError(HXDevice* self, int32_t code);
void hx_apiDefaultStates();
// The mode entry chosen for a record (rules of the preferred format).
void chooseMode(HX_DEVICEINFO* record, uint32_t width, uint32_t height);
// The depth format for a display format, or 0 when none fits.
uint32_t findDepthFormat(HXDevice* self, uint32_t adapter, uint32_t type, uint32_t format);
// 1 when the driver version is below the table's entry for the vendor.
int hx_driverIsOld(uint32_t vendor, uint64_t version);

// The device the renderer draws with (null before it is made), for modules
// that draw outside the renderer's frames while the game waits (movies).
PfGfxDevice* HX_getGfxDevice();
// How many times the device's resources were made again (resets,
// presentation switches): a module holding device resources of its own
// makes them again, and sets its states again, when the count has moved.
uint32_t HX_getDeviceResetCount();

// Device check, reset and mode changes.
// 1 when the frame may be drawn, 0 while the device is lost.
int32_t HX_deviceCheck();
// Release, Reset with the present parameters unchanged, re-create.
void hx_deviceReset();
void hx_deviceReleaseResources();
void hx_deviceRecreateResources();
// The operations of the device object that rebuild the presentation and list
// and select full-screen modes.
int32_t switchPresentation(HXDevice* self, PfWindow* window, int32_t windowed);
int32_t restoreWindowed(HXDevice* self);
int32_t windowProc(HXDevice* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
int32_t listDisplayModes(HXDevice* self, HX_DISPLAYMODE* out, int32_t max);
int32_t selectDisplayMode(HXDevice* self, HX_DISPLAYMODE* list, int32_t index);
// The full-screen modes for the options screen: up to max entries, 32-bit
// ones only when there are any, none below 640 x 480, sizes listed once.
int32_t HX_enumDisplayModes(HX_DISPLAYMODE* list, int32_t max);
// The same list from one device record's mode entries.
int32_t hx_displayModeList(const HX_DEVICEINFO* record, HX_DISPLAYMODE* out, int32_t max);
// Asks for the entry as the full-screen mode; nothing while windowed.
void HX_setDisplayMode(HX_DISPLAYMODE* list, int32_t index);

// The name of a format for the boxes ("D3DFMT_UNKNOWN" for one not listed).
const char* hx_formatName(uint32_t format);
