// The script library UI: gotoScreen.
#pragma once

// Registers UI (read-only) when the script state exists.
void UI_registerScriptLib();
