// The renderer as an engine module of the shell, "Halvex Engine": its
// platform hooks (video init, shut-down, display-mode change and the debug
// hooks) and cursor hooks, and the start and stop of every renderer service
// in a fixed order. Main thread only.
#pragma once
#include <cstdint>

#include "render/core/pool.h"
#include "shell/core/maths.h"

struct DisplayMode;
struct HX_TEXTURE;

struct HxLibState {
  int32_t started;     // 1 between init and shut-down
  int32_t poolUp;      // the pool was made by the init
  HX_TEXTURE* white;   // "$(HX)/white", one reference held
  MTX identity;        // the shared identity world matrix
};
extern HxLibState hx_lib;

// Stores the configuration (null: size 0, no size classes) and installs the
// hook table and the cursor hooks; 1 when both were installed.
int HXLib_register(const HX_LIBCONFIG* config);
// Hook 0: 1 when started, 0 when the device could not be started (nothing is
// then started after the pool).
int HXLib_init(void* window);
// Hook 1.
int HXLib_shutdown(void* unused);
// Hook 2: bit 3 of the mode's flags asks for a window (bit 31 cleared),
// otherwise bit 31 (full screen) is set.
int hx_displayModeHook(void* mode);
int HX_returnOne();
