// The program's stand-in game until the game itself exists: its
// configuration hook sets the memory sizes and the display mode, its
// pre-window set-up sets the path variables the renderer reads and registers
// the renderer, and its game main starts the render contexts (the world
// context first, with the small scene of "render/yard" when it is there, a
// light set and a shadow light) and immediate mode, and draws a few shapes
// and now and then a decal each frame until the window is closed or the
// frame count is reached.
#pragma once
#include <cstdint>

struct SysGameHooks;

// Frames to run; -1 until the window closes.
void STANDIN_setFrameLimit(int32_t frames);
// The folder the path variables point into ("HX", "RENDER" and "GLOBAL"
// under it); by default "data" beside the program.
void STANDIN_setDataRoot(const char* folder);
// Called at the start of every frame with its number, or null.
void STANDIN_setFrameHook(void (*hook)(int32_t frame));
// Fills the game's start-up hooks.
void STANDIN_fillHooks(SysGameHooks* game);
// Frames run by the last game main.
int32_t STANDIN_framesRun();
