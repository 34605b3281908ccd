/*
 * Connects the renderer to the shell and runs its start and stop. HXLib_register hands over the
 * hook table, through which HXLib_init brings up the pool, then the device, then the services, and
 * HXLib_shutdown takes them down with the device and the pool last. hx_lib records how far the
 * start got, which decides what the shutdown has to release.
 */
#include "render/core/hxlib.h"

#include <cstring>

#include "render/core/frameclock.h"
#include "render/device/device.h"
#include "render/draw/bloom.h"
#include "render/draw/debughooks.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modifier.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/stream.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "shell/input/input.h"
#include "shell/sys/plat.h"

HxLibState hx_lib;

namespace {

constexpr char kEngineName[] = "Halvex Engine";
constexpr uint32_t kWindowedRequest = 1u << 3;

int initHook(void* window) { return HXLib_init(window); }
int shutdownHook(void* data) { return HXLib_shutdown(data); }
int reservedHook(void*) { return HX_returnOne(); }
int cursorHook(InputCursor*) { return HX_returnOne(); }

}  // namespace

int HX_returnOne() { return 1; }

int HXLib_register(const HX_LIBCONFIG* config) {
  hx_setLibConfig(config);
  // The position in the table is the hook number, so entries must not be reordered.
  const PlatHookFn table[PLAT_HOOK_COUNT] = {initHook,     shutdownHook, hx_displayModeHook, hx_debugTextHook,
                                             HX_debugBox, reservedHook, HX_debugPageDraw};
  const int hooks = PLAT_installHooks(kEngineName, table);
  INPUT_setMouseHooks(cursorHook, cursorHook);
  return hooks ? 1 : 0;
}

int hx_displayModeHook(void* data) {
  auto* mode = static_cast<DisplayMode*>(data);
  // Flags of 0x8 stay 0x8 and ask for a window; flags of 0 become 0x80000000.
  if (static_cast<uint32_t>(mode->flags) & kWindowedRequest)
    mode->flags = static_cast<int32_t>(static_cast<uint32_t>(mode->flags) & ~DISPLAY_FULLSCREEN);
  else
    mode->flags = static_cast<int32_t>(static_cast<uint32_t>(mode->flags) | DISPLAY_FULLSCREEN);
  return 1;
}

int HXLib_init(void*) {
  if (!HX_poolCreate()) return 0;
  // Set before the device start, so that a shutdown after a failed start still stops the device
  // and frees the pool.
  hx_lib.poolUp = 1;
  MTX_identity(&hx_lib.identity);
  hx_nothingToPresent = 1;
  hx_preferredFormat = PF_GFX_FMT_A8R8G8B8;
  hx_preferredDepthFormat = PF_GFX_FMT_D24S8;
  if (HX_apiStart() == -1) return 0;
  HX_streamInit();
  DB_init();
  hx_modifiersUseStandard();
  HX_lightsInit();
  hx_cameraIdReset();
  hx_frameClockInit();
  hx_frameClockStart();
  // Comes after DB_init; the reference is given back before DB_shutdown.
  hx_lib.white = HX_textureGet("$(HX)/white");
  HX_frontBuffersInit();
  hx_lib.started = 1;
  return 1;
}

int HXLib_shutdown(void*) {
  // The shell calls the shut-down also when the start failed or never ran:
  // then only what was made is let go.
  if (!hx_lib.started) {
    if (hx_lib.poolUp) {
      HX_apiStop();
      HX_poolDestroy();
    }
    // Cleared so that a repeated shutdown finds nothing left to release.
    hx_lib.poolUp = 0;
    return 1;
  }
  HX_setOffscreenEnabled(0);
  if (!hx_nothingToPresent) HX_present();
  hx_frameClockStop();
  HX_bloomFree();
  if (hx_lib.white) HX_textureRelease(hx_lib.white);
  hx_lib.white = nullptr;
  hx_frontBuffersFree();
  // Textures still held (by modules that never released theirs) hold the
  // device: they go while the database still lists them.
  hx_surfaceListClear();
  hx_texturesFreeAll();
  HX_lightsShutdown();
  DB_shutdown();
  HX_streamShutdown();
  HX_apiStop();
  // Last, because the renderer's records live in this pool.
  HX_poolDestroy();
  hx_lib.poolUp = 0;
  hx_lib.started = 0;
  return 1;
}
