/*
 * Keeps the display options in one static record and carries out the changes that reach the device
 * or the textures. Most setters only store a value, while gamma rebuilds the ramp, and palette
 * variants and detail unload and reload textures around the change. The same unload and reload
 * pair serves device resets, passing its work through the list at hx_dev.textureReload. The
 * remaining functions turn palette images into 32-bit pixels.
 */
#include "render/device/options.h"

#include <cstring>
#include <utility>

#include "platform/gfx.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/resources/database.h"
#include "render/resources/texture.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"

const char* const HX_OPTION_KEYS[11] = {"GAMMA", "BLOOM", "FEEDBCK", "DISTORT", "FOG",   "BLOOD",
                                        "SPLAT", "SHADOW", "TDETAIL", "TLEVEL",  "TCOMP"};

namespace {

struct Options {
  float gamma;
  int32_t bloom, feedback, distortion, fog, paletteVariants, decals, shadows, detail, convert, compression;
};
// These values match hx_optionsDefaults; change both together.
Options g_opt = {0.5f, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1};

}  // namespace

void hx_optionsDefaults() { g_opt = {0.5f, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1}; }

float HX_getGamma() { return g_opt.gamma; }

void HX_setGamma(float gamma) {
  g_opt.gamma = gamma;
  for (int i = 0; i < 256; i++) {
    int v = static_cast<int>((gamma - 0.5f) * 256.0f + static_cast<float>(i));
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    const auto e = static_cast<uint16_t>(v * 257);
    hx_dev.gamma.red[i] = hx_dev.gamma.green[i] = hx_dev.gamma.blue[i] = e;
  }
  // Without a device the ramp is still computed and kept in hx_dev.gamma.
  if (hx_d3dDevice) PF_gfxSetGammaRamp(hx_d3dDevice, 0, PF_GFX_SGR_NO_CALIBRATION, &hx_dev.gamma);
}

int32_t HX_getBloomEnabled() { return g_opt.bloom; }
void HX_setBloomEnabled(int32_t on) { g_opt.bloom = on; }
int32_t HX_getFeedbackEnabled() { return g_opt.feedback; }
void HX_setFeedbackEnabled(int32_t on) { g_opt.feedback = on; }
int32_t HX_getDistortionEnabled() { return g_opt.distortion; }
void HX_setDistortionEnabled(int32_t on) { g_opt.distortion = on; }
int32_t HX_getFogEnabled() { return g_opt.fog; }
void HX_setFogEnabled(int32_t on) { g_opt.fog = on; }
int32_t HX_getDecalsEnabled() { return g_opt.decals; }
void HX_setDecalsEnabled(int32_t on) { g_opt.decals = on; }
int32_t HX_getShadowsEnabled() { return g_opt.shadows; }
void HX_setShadowsEnabled(int32_t on) { g_opt.shadows = on; }
int32_t HX_getTextureConvert() { return g_opt.convert; }
void HX_setTextureConvert(int32_t on) { g_opt.convert = on; }
int32_t HX_getTextureCompression() { return g_opt.compression; }
void HX_setTextureCompression(int32_t on) { g_opt.compression = on; }
int32_t HX_getPaletteVariantsEnabled() { return g_opt.paletteVariants; }
int32_t HX_getTextureDetail() { return g_opt.detail; }

// The option changes between unload and reload, because the reload loads the textures under the
// new value.
void HX_setPaletteVariantsEnabled(int32_t on) {
  hx_texturesUnloadForReset(HX_UNLOAD_PALETTED);
  g_opt.paletteVariants = on;
  hx_texturesReloadAfterReset();
}

void HX_setTextureDetail(int32_t detail) {
  hx_texturesUnloadForReset(HX_UNLOAD_ALL);
  g_opt.detail = detail;
  hx_texturesReloadAfterReset();
}

// --- Reloading ------------------------------------------------------------------

namespace {
// Whether level 0 of a texture's device texture lives in the managed pool.
bool managed(const HX_TEXTURE* t) {
  // A texture without a device texture, or one whose description cannot be read, counts as not
  // managed and is therefore unloaded before a reset.
  if (!t->deviceTexture) return false;
  PfGfxSurfaceDesc desc;
  int32_t hr;
  if (t->type == HX_TEXTYPE_CUBE)
    hr = PF_gfxCubeTextureGetLevelDesc(static_cast<PfGfxCubeTexture*>(t->deviceTexture), 0, &desc);
  else
    hr = PF_gfxTextureGetLevelDesc(static_cast<PfGfxTexture*>(t->deviceTexture), 0, &desc);
  return hr == PF_GFX_OK && desc.pool == PF_GFX_POOL_MANAGED;
}

bool skipped(const HX_TEXTURE* t, int32_t which) {
  if (t->type == HX_TEXTYPE_CYCLE) return true;
  if (which == HX_UNLOAD_PALETTED) return t->paletteCount == 0;
  if (which == HX_UNLOAD_DEVICE_POOL) return managed(t);
  return false;
}
}  // namespace

void hx_texturesUnloadForReset(int32_t which) {
  // Starts a new list, so each unload must be followed by its reload before the next one begins.
  hx_dev.textureReload = nullptr;
  auto** head = reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE));
  for (;;) {
    // The search restarts at the head because the unlink below changes the list. Each round takes
    // one texture out, so it ends when only skipped ones remain.
    HX_TEXTURE* t = *head;
    while (t && skipped(t, which)) t = t->next;
    if (!t) return;
    auto* r = static_cast<REINIT_TEXTURE_INFO*>(
        HX_alloc("REINIT_TEXTURE_INFO", sizeof(REINIT_TEXTURE_INFO), MEM_ZERO_FILL));
    if (!r) return;
    r->texture = t;
    // The name is copied before the destroy call, since the reload needs it to find the file.
    r->name = HX_strdup("D3DRESET:fname", t->name, 0);
    r->refCount = t->refCount;
    r->next = hx_dev.textureReload;
    hx_dev.textureReload = r;
    // The device data goes whatever the count; the record stays for the reload.
    hx_textureUnlink(t);
    // Allocation is off so that the destroy keeps the record. The old mode is put back rather than
    // simply turned on, because a device release already runs with it off.
    const int mode = DB_getAllocateNew();
    DB_setAllocateNew(0);
    HX_textureDestroy(t);
    DB_setAllocateNew(mode);
  }
}

int32_t hx_texturesReloadAfterReset() {
  while (REINIT_TEXTURE_INFO* r = hx_dev.textureReload) {
    // The entry leaves the list before it is used and freed.
    hx_dev.textureReload = r->next;
    if (r->texture->type != HX_TEXTYPE_CYCLE && r->refCount >= 0) {
      const int mode = DB_getAllocateNew();
      DB_setAllocateNew(0);
      hx_textureRecreate(r->texture, r->name);
      // Set after the load, so the saved count replaces whatever the load left there.
      r->texture->refCount = r->refCount;
      DB_setAllocateNew(mode);
    }
    MEM_free(r->name);
    MEM_free(r);
  }
  return 1;
}

// --- Format check -----------------------------------------------------------------

int32_t hx_textureFormatSupported(uint32_t format) {
  return hx_device.ops->isTextureFormatSupported(&hx_device, format);
}

uint8_t* hx_textureFormatCheck(HxTextureLoad* load) {
  return static_cast<uint8_t*>(hx_device.ops->checkTextureFormat(&hx_device, load));
}

// A 4x4 image with 3 levels gives 16 + 4 + 1 = 21. A side that has shrunk to 0 adds nothing, and
// hx_convertP8ToA8R8G8B8 halves the same way, so both agree on the size. The limit of 31 keeps the
// shift within the integer's width.
uint32_t hx_convertPixelCount(int32_t width, int32_t height, int32_t levels) {
  uint32_t n = 0;
  for (int32_t i = 0; i < levels && i < 31; i++)
    n += static_cast<uint32_t>(width >> i) * static_cast<uint32_t>(height >> i);
  return n;
}

// Reverses the bytes of each colour in place, so a second call would undo the first. Kind 0x61 has
// four bytes a colour, other kinds three.
void hx_paletteToDeviceOrder(uint8_t* palette) {
  const uint32_t count = BYTES_getU16(palette + 2);
  uint8_t* c = palette + 12;
  if (palette[0] == 0x61) {
    for (uint32_t i = 0; i < count; i++, c += 4) {
      std::swap(c[0], c[3]);
      std::swap(c[1], c[2]);
    }
  } else {
    for (uint32_t i = 0; i < count; i++, c += 3) std::swap(c[0], c[2]);
  }
}

void hx_convertP8ToA8R8G8B8(const HxTextureLoad* load, uint32_t* out) {
  const uint8_t* pal = load->palette;
  const bool four = pal[0] == 0x61;
  const uint32_t count = BYTES_getU16(pal + 2);
  const uint8_t* src = load->pixels;
  uint32_t read = 0;
  int32_t w = load->width, h = load->height;
  for (int32_t level = 0; level < load->levelCount; level++, w /= 2, h /= 2) {
    const uint32_t n = static_cast<uint32_t>(w) * static_cast<uint32_t>(h);
    // The read position runs on across levels and stops at pixelBytes; pixels beyond that are not
    // written.
    for (uint32_t i = 0; i < n && read < load->pixelBytes; i++, read++) {
      const uint32_t k = src[read];
      uint32_t px = 0;
      // An index past the palette gives 0, transparent black. Three-byte colours become opaque:
      // 10, 20, 30 gives 0xFF0A141E.
      if (k < count) {
        const uint8_t* e = pal + 12 + k * (four ? 4 : 3);
        px = static_cast<uint32_t>(four ? e[3] : 255) << 24 | static_cast<uint32_t>(e[0]) << 16 |
             static_cast<uint32_t>(e[1]) << 8 | e[2];
      }
      *out++ = px;
    }
  }
}
