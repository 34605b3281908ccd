// The screen effects' script library GFX and scripted-event commands ("gfx."):
// particle groups and systems of the location's effect file, screen quads,
// the focal plane and the environments.
#pragma once

// Registers the script library GFX (start-up).
void GFX_registerScriptLib();
// Registers the "gfx." commands (init stage 0).
void GFX_registerCommands();
