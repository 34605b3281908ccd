// The commands the scripted-event system registers itself, before any
// module's table.
#pragma once

// Registers the 27 built-in commands.
void se_registerBuiltins();
