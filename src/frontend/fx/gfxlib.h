// The screen effects' scripted-event commands ("gfx."): particle groups and
// systems of the location's effect file, and the environments.
#pragma once

// Registers the "gfx." commands (init stage 0).
void GFX_registerCommands();
