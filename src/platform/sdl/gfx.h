// The graphics driver of the SDL window backend: an OpenGL 3.3 core context
// on the device window, the device itself in platform/gl/device.h. Its
// adapter, modes, caps and formats are the headless "gl-default" profile's.
// Free of SDL types.
#pragma once
#include "platform/gfx.h"

extern const PfGfxDriver PF_sdlGfx;
