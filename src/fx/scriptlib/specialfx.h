// "SpecialFX": the script library through which the effects' start-up script
// and the level scripts drive particle memory and its reserve marks, the
// particle layers, groups and their reference matrices, weapon trails and
// lightning.
#pragma once
#include <cstdint>

struct MTX;

// Registers the library read-only under the script lock (the game's effects
// start-up calls it before the particle layers run their start-up script).
void SFX_registerScriptLib();
// Detaches and frees every reference matrix the library still keeps for
// scripts.
void SFX_scriptLibShutdown();
// The library's copies of script matrices that groups still use (tests).
int32_t sfx_scriptMatrixCount();
