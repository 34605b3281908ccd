// The script library TEXT: printing and the current text style.
#pragma once

// Registers TEXT when the script state exists.
void TEXT_registerScriptLib();
