// The script library LANGUAGE: loadDatabase (file, make-current flag; the
// table's handle) and getString (id; the UTF-16 text as userdata).
#pragma once

// Registers the library in the script state (nothing without a state).
void LANG_registerScriptLib();
