// The headless graphics backend: adapters, modes, caps and formats from a
// named profile; devices and resources that exist only as records; draws,
// clears and uploads counted, nothing rasterized.
#include "platform/headless/gfx.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Answers a graphics front end's driver calls from one global record, `g_h`, and counts the work
// instead of doing it. A profile is built from a common base plus one named change, then copied
// into `g_h` by resetState, and the capability queries read that copy. Tests steer the answers
// through the PF_headlessGfx functions, which queue cooperative-level results and arm one-shot
// failures that the driver functions consume. A profile must be in place before a query reads it:
// hOpen and the control functions pick the default when none was chosen, while most driver
// functions rely on that having happened.
enum { MAX_FORMATS = 24, MAX_MODES = 16, MAX_SCRIPT = 16 };

// The format lists and the mode table end at the first zero entry or at their full size, so 0
// can't be stored as a format and a mode needs a nonzero width.
struct Profile {
  const char* name;
  int hal;  // a HAL device exists (else a reference device only)
  PfGfxCaps caps;
  PfGfxDisplayMode desktop;
  uint32_t textureFormats[MAX_FORMATS];
  uint32_t targetFormats[MAX_FORMATS];
  uint32_t depthFormats[MAX_FORMATS];
  uint32_t displayFormats[4];   // formats the display runs in
  uint32_t windowedFormat;      // the display format a window can be drawn in
  PfGfxDisplayMode modes[MAX_MODES];
  uint32_t adapters;            // adapters alike (1 unless the profile says more)
  uint32_t modesPerFormat;      // when not 0, modes made up in place of the table
};

// A resource is just a copy of its description; no pixel or vertex storage stands behind it.
struct HeadlessResource {
  PfGfxResourceInfo info;
};
struct HeadlessShader {
  int32_t pixel;
};
struct HeadlessDevice {
  int32_t lost;
};

// `script` is a ring: `scriptHead` is the next answer to take and `scriptCount` how many wait.
// `failNext[kind]` has meaning only while `failArmed[kind]` is set.
struct State {
  Profile profile;
  PfGfxAdapterIdentifier identifier;
  float runtimeVersion;
  int32_t script[MAX_SCRIPT];
  uint32_t scriptHead, scriptCount;
  int32_t lastAnswer;
  int32_t failNext[PF_HEADLESS_GFX_FAIL_KINDS];
  int32_t failArmed[PF_HEADLESS_GFX_FAIL_KINDS];
  PfHeadlessGfxCounters counters;
  int chosen;
};
// Static storage starts zeroed, so `chosen` is 0 and nothing is queued, armed or counted until a
// profile is picked.
State g_h;

// Fills in the complete default profile, which makeProfile then alters, so a change here reaches
// every named profile that doesn't override it.
void baseProfile(Profile* p) {
  // The zeroes are needed as well as tidy: they end the lists copied in below, which are shorter
  // than their arrays.
  std::memset(p, 0, sizeof *p);
  p->name = "gl-default";
  p->hal = 1;
  p->adapters = 1;
  PfGfxCaps& c = p->caps;
  c.deviceType = PF_GFX_DEVTYPE_HAL;
  c.caps2 = PF_GFX_CAPS2_FULLSCREENGAMMA;
  c.presentationIntervals = PF_GFX_PRESENT_INTERVAL_ONE | PF_GFX_PRESENT_INTERVAL_IMMEDIATE;
  c.devCaps = PF_GFX_DEVCAPS_HWTRANSFORMANDLIGHT | PF_GFX_DEVCAPS_PUREDEVICE;
  c.rasterCaps = PF_GFX_PRASTERCAPS_FOGVERTEX | PF_GFX_PRASTERCAPS_FOGTABLE | PF_GFX_PRASTERCAPS_FOGRANGE |
                 PF_GFX_PRASTERCAPS_DEPTHBIAS | PF_GFX_PRASTERCAPS_SLOPESCALEDEPTHBIAS;
  c.textureCaps = PF_GFX_PTEXTURECAPS_PERSPECTIVE | PF_GFX_PTEXTURECAPS_ALPHA | PF_GFX_PTEXTURECAPS_PROJECTED |
                  PF_GFX_PTEXTURECAPS_CUBEMAP | PF_GFX_PTEXTURECAPS_MIPMAP;
  c.textureAddressCaps = PF_GFX_PTADDRESSCAPS_WRAP | PF_GFX_PTADDRESSCAPS_MIRROR | PF_GFX_PTADDRESSCAPS_CLAMP |
                         PF_GFX_PTADDRESSCAPS_BORDER | PF_GFX_PTADDRESSCAPS_MIRRORONCE;
  // Subtracting 1 from the shifted bit sets all bits below it, so operation n is bit n - 1 and
  // PF_GFX_TOP_LERP is the highest one reported.
  c.textureOpCaps = (1u << PF_GFX_TOP_LERP) - 1;  // every operation
  c.srcBlendCaps = c.destBlendCaps = (1u << PF_GFX_BLEND_INVBLENDFACTOR) - 1;
  c.maxTextureWidth = c.maxTextureHeight = 4096;
  c.maxTextureBlendStages = 8;
  c.maxSimultaneousTextures = 8;
  c.maxActiveLights = 8;
  c.maxStreams = 16;
  c.maxStreamStride = 255;
  c.maxPrimitiveCount = 0xFFFFF;
  c.maxVertexIndex = 0xFFFFFF;
  c.vertexShaderVersion = PF_gfxVsVersion(2, 0);
  c.maxVertexShaderConst = 256;
  c.pixelShaderVersion = PF_gfxPsVersion(2, 0);
  c.numSimultaneousRTs = 1;
  p->desktop = {1024, 768, 60, PF_GFX_FMT_X8R8G8B8};
  const uint32_t tex[] = {PF_GFX_FMT_A8R8G8B8, PF_GFX_FMT_X8R8G8B8, PF_GFX_FMT_R5G6B5, PF_GFX_FMT_X1R5G5B5,
                          PF_GFX_FMT_A1R5G5B5, PF_GFX_FMT_A4R4G4B4, PF_GFX_FMT_A8,     PF_GFX_FMT_L8,
                          PF_GFX_FMT_A8L8,     PF_GFX_FMT_DXT1,     PF_GFX_FMT_DXT3,   PF_GFX_FMT_DXT5};
  std::memcpy(p->textureFormats, tex, sizeof tex);
  const uint32_t rt[] = {PF_GFX_FMT_A8R8G8B8, PF_GFX_FMT_X8R8G8B8, PF_GFX_FMT_R5G6B5};
  std::memcpy(p->targetFormats, rt, sizeof rt);
  const uint32_t depth[] = {PF_GFX_FMT_D16, PF_GFX_FMT_D24S8, PF_GFX_FMT_D24X8, PF_GFX_FMT_D32};
  std::memcpy(p->depthFormats, depth, sizeof depth);
  p->displayFormats[0] = PF_GFX_FMT_X8R8G8B8;
  p->displayFormats[1] = PF_GFX_FMT_R5G6B5;
  p->windowedFormat = PF_GFX_FMT_X8R8G8B8;
  // Modes of each display format; 1024x768 twice, at two refresh rates.
  const PfGfxDisplayMode modes[] = {{640, 480, 60, 0},  {800, 600, 60, 0},   {1024, 768, 60, 0},
                                    {1024, 768, 75, 0}, {1280, 1024, 60, 0}};
  std::memcpy(p->modes, modes, sizeof modes);
}

// Stops at the first 0 or after `n` entries, so a completely full list needs no terminator.
// Looking for 0 itself finds nothing.
bool inList(const uint32_t* list, uint32_t n, uint32_t v) {
  for (uint32_t i = 0; i < n && list[i]; i++)
    if (list[i] == v) return true;
  return false;
}

// Takes the first free slot, which keeps the list without gaps as inList needs. The base has 12
// texture formats, so P8 lands at index 12. A full list is left unchanged.
void addFormat(uint32_t* list, uint32_t format) {
  for (uint32_t i = 0; i < MAX_FORMATS; i++) {
    if (!list[i]) {
      list[i] = format;
      return;
    }
  }
}

// Answers 0 for an unknown name, after `*p` has already been written, so callers must use the
// result only on 1.
int makeProfile(const char* name, Profile* p) {
  baseProfile(p);
  if (std::strcmp(name, "gl-default") == 0) return 1;
  // Keeps the pointer, not the text: the caller's string must stay valid for as long as the
  // profile is in use.
  p->name = name;
  if (std::strcmp(name, "pow2-only") == 0) {
    p->caps.textureCaps |= PF_GFX_PTEXTURECAPS_POW2;
  } else if (std::strcmp(name, "no-border") == 0) {
    p->caps.textureAddressCaps &= ~PF_GFX_PTADDRESSCAPS_BORDER;
  } else if (std::strcmp(name, "p8-ok") == 0) {
    addFormat(p->textureFormats, PF_GFX_FMT_P8);
  } else if (std::strcmp(name, "old-vs") == 0) {
    p->caps.vertexShaderVersion = PF_gfxVsVersion(0, 0);
    // A pure device depends on hardware vertex processing, so both bits go together.
    p->caps.devCaps &= ~(PF_GFX_DEVCAPS_HWTRANSFORMANDLIGHT | PF_GFX_DEVCAPS_PUREDEVICE);
    p->caps.maxStreams = 4;
    p->caps.maxTextureBlendStages = 4;
    p->caps.maxSimultaneousTextures = 4;
    p->caps.pixelShaderVersion = PF_gfxPsVersion(1, 1);
  } else if (std::strcmp(name, "vs-1-1") == 0) {
    p->caps.vertexShaderVersion = PF_gfxVsVersion(1, 1);
    p->caps.maxVertexShaderConst = 96;
  } else if (std::strcmp(name, "no-hal") == 0) {
    p->hal = 0;
    p->caps.deviceType = PF_GFX_DEVTYPE_REF;
  } else if (std::strcmp(name, "windowed-other-format") == 0) {
    p->windowedFormat = PF_GFX_FMT_R5G6B5;
  } else if (std::strcmp(name, "many-adapters") == 0) {
    p->adapters = 12;
  } else if (std::strcmp(name, "many-modes") == 0) {
    p->modesPerFormat = 600;
  } else {
    return 0;
  }
  return 1;
}

// Installs a profile and drops what tests had set up under the former one. The queue is emptied
// through its indices and failures through their flags, so stale values in `script` and `failNext`
// are not read.
void resetState(const Profile& p) {
  g_h.profile = p;
  g_h.runtimeVersion = 9.0f;
  g_h.scriptHead = g_h.scriptCount = 0;
  g_h.lastAnswer = PF_GFX_OK;
  std::memset(g_h.failArmed, 0, sizeof g_h.failArmed);
  // Objects made under the former profile can still be destroyed later. Were these counts cleared,
  // that destroy would take an unsigned 0 down to 4294967295.
  uint32_t alive[3] = {g_h.counters.devicesAlive, g_h.counters.resourcesAlive, g_h.counters.shadersAlive};
  std::memset(&g_h.counters, 0, sizeof g_h.counters);
  g_h.counters.devicesAlive = alive[0];
  g_h.counters.resourcesAlive = alive[1];
  g_h.counters.shadersAlive = alive[2];
  PfGfxAdapterIdentifier& id = g_h.identifier;
  std::memset(&id, 0, sizeof id);
  std::snprintf(id.driver, sizeof id.driver, "headless");
  std::snprintf(id.description, sizeof id.description, "Headless graphics device (%s)", p.name);
  std::snprintf(id.deviceName, sizeof id.deviceName, "headless0");
  id.driverVersion = 0x0001000000000001ull;
  id.vendorId = 0xFFFE;
  id.deviceId = 1;
  g_h.chosen = 1;
}

// Picks the default profile on first need and does nothing afterwards. The setters call it before
// they write; otherwise a later first call would run resetState and wipe out what they had set.
void ensureChosen() {
  if (g_h.chosen) return;
  Profile p;
  makeProfile("gl-default", &p);
  resetState(p);
}

// Disarms the failure as it hands it over, so one arming hits one call. `*result` is written only
// when the answer is true.
bool takeFailure(int kind, int32_t* result) {
  if (!g_h.failArmed[kind]) return false;
  g_h.failArmed[kind] = 0;
  *result = g_h.failNext[kind];
  return true;
}

// The reference device exists on each adapter of the profile, even under "no-hal"; the HAL device
// depends on `hal`, and other types are refused.
bool deviceExists(uint32_t adapter, uint32_t type) {
  if (adapter >= g_h.profile.adapters) return false;
  return type == PF_GFX_DEVTYPE_REF || (type == PF_GFX_DEVTYPE_HAL && g_h.profile.hal);
}

// ---------------------------------------------------------------------------
// The driver.

int hOpen() {
  // This is normally the first driver call, and it sets up the state that functions without their
  // own ensureChosen read.
  ensureChosen();
  int32_t r;
  // The caller gets only success or failure here; the armed result code is dropped.
  return takeFailure(PF_HEADLESS_GFX_FAIL_FACTORY, &r) ? 0 : 1;
}
void hClose() {}
float hRuntimeVersion() {
  ensureChosen();
  return g_h.runtimeVersion;
}
uint32_t hAdapterCount() {
  ensureChosen();
  return g_h.profile.adapters;
}
// Adapters after the first tell themselves apart by their device id.
int32_t hAdapterIdentifier(uint32_t adapter, PfGfxAdapterIdentifier* out) {
  *out = g_h.identifier;
  // Works on the caller's copy, so an identifier set by a test serves as the base too: with device
  // id 1, adapter 3 answers 4.
  out->deviceId += adapter;
  return PF_GFX_OK;
}
int32_t hAdapterDisplayMode(uint32_t, PfGfxDisplayMode* out) {
  *out = g_h.profile.desktop;
  return PF_GFX_OK;
}
// A format the display doesn't run in has no modes. Otherwise a made-up count takes precedence
// over the table, whose length is found by its first zero width: 5 in the base profile.
uint32_t hAdapterModeCount(uint32_t, uint32_t format) {
  if (!inList(g_h.profile.displayFormats, 4, format)) return 0;
  if (g_h.profile.modesPerFormat) return g_h.profile.modesPerFormat;
  uint32_t n = 0;
  while (n < MAX_MODES && g_h.profile.modes[n].width) n++;
  return n;
}
// Made-up modes grow with their number: 640x480, 642x481, 644x482, ...
int32_t hAdapterMode(uint32_t, uint32_t format, uint32_t mode, PfGfxDisplayMode* out) {
  if (g_h.profile.modesPerFormat)
    *out = {640 + 2 * mode, 480 + mode, 60, 0};
  else
    *out = g_h.profile.modes[mode];
  // Table modes are stored with format 0 and stamped here, which lets one table serve both display
  // formats.
  out->format = format;
  return PF_GFX_OK;
}
int32_t hDeviceCaps(uint32_t adapter, uint32_t type, PfGfxCaps* out) {
  if (!deviceExists(adapter, type)) return PF_GFX_NOTAVAILABLE;
  *out = g_h.profile.caps;
  // HAL and reference devices share one set of caps; only the type and ordinal follow the request.
  out->deviceType = type;
  out->adapterOrdinal = adapter;
  return PF_GFX_OK;
}
int32_t hCheckDeviceType(uint32_t adapter, uint32_t type, uint32_t display, uint32_t backBuffer, int32_t windowed) {
  if (!deviceExists(adapter, type)) return PF_GFX_NOTAVAILABLE;
  if (!inList(g_h.profile.displayFormats, 4, display)) return PF_GFX_NOTAVAILABLE;
  // A back buffer fits if it equals the display format, is left unknown, or only adds alpha to
  // X8R8G8B8. An A8R8G8B8 back buffer on an R5G6B5 display is refused.
  bool match = backBuffer == display || backBuffer == PF_GFX_FMT_UNKNOWN ||
               (display == PF_GFX_FMT_X8R8G8B8 && backBuffer == PF_GFX_FMT_A8R8G8B8);
  if (!match) return PF_GFX_NOTAVAILABLE;
  // Under "windowed-other-format" this refuses a window on the X8R8G8B8 desktop, though the same
  // pair passes for full screen.
  if (windowed && display != g_h.profile.windowedFormat) return PF_GFX_NOTAVAILABLE;
  return PF_GFX_OK;
}
int32_t hCheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t, uint32_t usage, uint32_t resourceType,
                           uint32_t format) {
  if (!deviceExists(adapter, type)) return PF_GFX_NOTAVAILABLE;
  const Profile& p = g_h.profile;
  // Usage is tested before the resource type, and depth before target, so a request with both bits
  // is judged by the depth list alone.
  if (usage & PF_GFX_USAGE_DEPTHSTENCIL) return inList(p.depthFormats, MAX_FORMATS, format) ? PF_GFX_OK : PF_GFX_NOTAVAILABLE;
  if (usage & PF_GFX_USAGE_RENDERTARGET)
    return inList(p.targetFormats, MAX_FORMATS, format) ? PF_GFX_OK : PF_GFX_NOTAVAILABLE;
  if (resourceType == PF_GFX_RTYPE_SURFACE)
    return inList(p.textureFormats, MAX_FORMATS, format) || inList(p.depthFormats, MAX_FORMATS, format)
               ? PF_GFX_OK
               : PF_GFX_NOTAVAILABLE;
  if (resourceType == PF_GFX_RTYPE_VERTEXBUFFER) return format == PF_GFX_FMT_VERTEXDATA ? PF_GFX_OK : PF_GFX_NOTAVAILABLE;
  if (resourceType == PF_GFX_RTYPE_INDEXBUFFER)
    return format == PF_GFX_FMT_INDEX16 || format == PF_GFX_FMT_INDEX32 ? PF_GFX_OK : PF_GFX_NOTAVAILABLE;
  // Textures, cube textures and any type not handled above end up here.
  return inList(p.textureFormats, MAX_FORMATS, format) ? PF_GFX_OK : PF_GFX_NOTAVAILABLE;
}
int32_t hCheckDepthStencilMatch(uint32_t adapter, uint32_t type, uint32_t, uint32_t target, uint32_t depth) {
  if (!deviceExists(adapter, type)) return PF_GFX_NOTAVAILABLE;
  const Profile& p = g_h.profile;
  return inList(p.targetFormats, MAX_FORMATS, target) && inList(p.depthFormats, MAX_FORMATS, depth)
             ? PF_GFX_OK
             : PF_GFX_NOTAVAILABLE;
}

int32_t hCreateDevice(uint32_t adapter, uint32_t type, PfWindow*, uint32_t, const PfGfxPresentParams* params,
                      void** out) {
  int32_t r;
  // An armed failure is used up before the request is examined, so it is spent even on a call that
  // would have been refused anyway.
  if (takeFailure(PF_HEADLESS_GFX_FAIL_DEVICE, &r)) return r;
  if (!deviceExists(adapter, type)) return PF_GFX_NOTAVAILABLE;
  // A window is drawn on the desktop, so its format is the display format checked. A full-screen
  // request is tested for adapter and type only.
  if (params->windowed && hCheckDeviceType(adapter, type, g_h.profile.desktop.format, params->backBufferFormat, 1) != PF_GFX_OK)
    return PF_GFX_NOTAVAILABLE;
  HeadlessDevice* d = new (std::nothrow) HeadlessDevice{0};
  if (!d) return PF_GFX_E_OUTOFMEMORY;
  *out = d;
  // Counted only once creation has succeeded, so each success must be matched by exactly one
  // hDestroyDevice, which lowers the count unconditionally.
  g_h.counters.devicesAlive++;
  return PF_GFX_OK;
}
void hDestroyDevice(void* dev) {
  delete static_cast<HeadlessDevice*>(dev);
  g_h.counters.devicesAlive--;
}
// Takes the oldest queued answer and remembers it for hPresent. With the queue empty it answers
// PF_GFX_OK, which also ends a remembered loss.
int32_t hTestCooperativeLevel(void*) {
  if (g_h.scriptCount) {
    g_h.lastAnswer = g_h.script[g_h.scriptHead];
    // Wraps around the ring: after slot 15 comes slot 0.
    g_h.scriptHead = (g_h.scriptHead + 1) % MAX_SCRIPT;
    g_h.scriptCount--;
    return g_h.lastAnswer;
  }
  g_h.lastAnswer = PF_GFX_OK;
  return PF_GFX_OK;
}
int32_t hReset(void*, const PfGfxPresentParams*) {
  int32_t r;
  // A failed reset leaves both the counter and the last answer alone, so a lost device goes on
  // presenting as lost.
  if (takeFailure(PF_HEADLESS_GFX_FAIL_RESET, &r)) return r;
  g_h.counters.resets++;
  // Ends the loss for hPresent, but answers still queued stay and are given by later
  // hTestCooperativeLevel calls.
  g_h.lastAnswer = PF_GFX_OK;
  return PF_GFX_OK;
}
int32_t hPresent(void*, void*) {
  g_h.counters.presents++;
  // Only PF_GFX_DEVICELOST is passed on; after any other scripted answer, presenting succeeds. The
  // call is counted either way.
  return g_h.lastAnswer == PF_GFX_DEVICELOST ? PF_GFX_DEVICELOST : PF_GFX_OK;
}
void hSetGammaRamp(void*, const PfGfxGammaRamp*) {}
int32_t hCreateResource(void*, const PfGfxResourceInfo* info, void** out) {
  // Stays -1 for types without a failure kind, which skips takeFailure and keeps it from indexing
  // before its arrays.
  int kind = -1;
  switch (info->type) {
    case PF_GFX_RTYPE_TEXTURE:
    case PF_GFX_RTYPE_CUBETEXTURE: kind = PF_HEADLESS_GFX_FAIL_TEXTURE; break;
    case PF_GFX_RTYPE_SURFACE: kind = PF_HEADLESS_GFX_FAIL_SURFACE; break;
    case PF_GFX_RTYPE_VERTEXBUFFER: kind = PF_HEADLESS_GFX_FAIL_VERTEXBUFFER; break;
    case PF_GFX_RTYPE_INDEXBUFFER: kind = PF_HEADLESS_GFX_FAIL_INDEXBUFFER; break;
  }
  int32_t r;
  if (kind >= 0 && takeFailure(kind, &r)) return r;
  HeadlessResource* res = new (std::nothrow) HeadlessResource{*info};
  if (!res) return PF_GFX_E_OUTOFMEMORY;
  *out = res;
  g_h.counters.resourcesAlive++;
  return PF_GFX_OK;
}
void hDestroyResource(void*, void* resource) {
  delete static_cast<HeadlessResource*>(resource);
  g_h.counters.resourcesAlive--;
}
void hUpload(void*, void*, uint32_t, const PfRect*, uint32_t, uint32_t, const void*, int32_t) { g_h.counters.uploads++; }
// The tokens are not looked at, so any stream is accepted unless a failure is armed.
int32_t hCreateShader(void*, int32_t pixel, const uint32_t*, uint32_t, void** out) {
  int32_t r;
  if (takeFailure(PF_HEADLESS_GFX_FAIL_SHADER, &r)) return r;
  HeadlessShader* s = new (std::nothrow) HeadlessShader{pixel};
  if (!s) return PF_GFX_E_OUTOFMEMORY;
  *out = s;
  g_h.counters.shadersAlive++;
  return PF_GFX_OK;
}
void hDestroyShader(void*, void* shader) {
  delete static_cast<HeadlessShader*>(shader);
  g_h.counters.shadersAlive--;
}
void hClear(void*, const PfGfxClearCall*) { g_h.counters.clears++; }
// Leaves the text buffer untouched, since a draw here has no failure to describe.
int32_t hDraw(void*, const PfGfxDrawCall*, char*, uint32_t) {
  g_h.counters.draws++;
  return PF_GFX_OK;
}
void hStretchRect(void*, void*, const PfRect*, void*, const PfRect*, uint32_t) { g_h.counters.stretches++; }

}  // namespace

// The entries are matched to the driver's members by position, so their order must follow
// PfGfxDriver's declaration.
const PfGfxDriver PF_headlessGfx = {
    "headless",          hOpen,           hClose,           hRuntimeVersion,
    hAdapterCount,       hAdapterIdentifier, hAdapterDisplayMode, hAdapterModeCount,
    hAdapterMode,        hDeviceCaps,     hCheckDeviceType, hCheckDeviceFormat,
    hCheckDepthStencilMatch, hCreateDevice, hDestroyDevice, hTestCooperativeLevel,
    hReset,              hPresent,        hSetGammaRamp,    hCreateResource,
    hDestroyResource,    hUpload,         hCreateShader,    hDestroyShader,
    hClear,              hDraw,           hStretchRect,
};

// Builds the profile in a local first, so a null or unknown name leaves the current profile, queue
// and counters as they were.
int PF_headlessGfxUseProfile(const char* name) {
  Profile p;
  if (!name || !makeProfile(name, &p)) return 0;
  resetState(p);
  return 1;
}

const char* PF_headlessGfxProfileName() {
  ensureChosen();
  return g_h.profile.name;
}

void PF_headlessGfxSetRuntimeVersion(float version) {
  ensureChosen();
  g_h.runtimeVersion = version;
}

void PF_headlessGfxSetIdentifier(const PfGfxAdapterIdentifier* identifier) {
  ensureChosen();
  g_h.identifier = *identifier;
}

int PF_headlessGfxScriptCooperativeLevel(int32_t result) {
  ensureChosen();
  if (g_h.scriptCount == MAX_SCRIPT) return 0;
  // The free slot lies `scriptCount` places past the head: with head 14 and 3 waiting, it is 17 %
  // 16 = 1. The full check above keeps this from overwriting an answer not yet taken.
  g_h.script[(g_h.scriptHead + g_h.scriptCount) % MAX_SCRIPT] = result;
  g_h.scriptCount++;
  return 1;
}

// Each kind holds one pending failure, so arming it again before it is taken replaces the result.
// A kind outside the enum is ignored.
void PF_headlessGfxFailNext(int kind, int32_t result) {
  ensureChosen();
  if (kind < 0 || kind >= PF_HEADLESS_GFX_FAIL_KINDS) return;
  g_h.failArmed[kind] = 1;
  g_h.failNext[kind] = result;
}

// Hands out the live record, not a snapshot: copy the values to compare before and after. Choosing
// a profile zeroes all but the three alive counts.
const PfHeadlessGfxCounters* PF_headlessGfxCounters() { return &g_h.counters; }
