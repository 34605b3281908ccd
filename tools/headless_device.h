// The renderer's pool, streamed files, resource database and a headless
// graphics device, started outside the game's start-up for the benchmark
// programs and the fuzz targets (after standalone::startFilesIn): what the
// renderer's own start would give, on the headless backend.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "platform/headless/gfx.h"
#include "platform/window.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/resources/database.h"
#include "render/resources/stream.h"
#include "shell/sys/thread.h"

namespace standalone {

// Ends the program when the pool or the device cannot be had.
inline void startHeadlessRenderer(uint32_t poolBytes) {
  // The asynchronous reads run on threads of the shell's registry.
  THREAD_init();
  HX_LIBCONFIG config = {poolBytes, nullptr, 0};
  hx_setLibConfig(&config);
  if (!HX_poolCreate()) std::abort();
  HX_streamInit();
  DB_init();
  PF_selectBackend("headless");
  PfWindow* window = PF_windowCreate("standalone", 0, 0, 640, 480);
  PF_headlessGfxUseProfile("gl-default");
  hx_deviceReset0();
  hx_device.d3d = hx_d3d = PF_gfxCreate(PF_GFX_SDK_VERSION);
  hx_device.adapters[0].desktopMode.format = PF_GFX_FMT_X8R8G8B8;
  hx_device.adapters[0].devices[0].type = PF_GFX_DEVTYPE_HAL;
  PfGfxPresentParams p = {};
  p.windowed = 1;
  p.backBufferCount = 1;
  p.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
  p.backBufferFormat = PF_GFX_FMT_A8R8G8B8;
  if (PF_gfxCreateDevice(hx_d3d, 0, PF_GFX_DEVTYPE_HAL, window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p,
                         &hx_d3dDevice) != PF_GFX_OK)
    std::abort();
  hx_device.device = hx_d3dDevice;
}

}  // namespace standalone
