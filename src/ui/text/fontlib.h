// The script library FONT: loadFont (file name, id; the font) and findFont
// (id; the font, nil when none). Fonts are handed to scripts as userdata.
#pragma once

// Registers the library in the script state (nothing without a state).
void FONT_registerScriptLib();
