// The game's controls: its bindings table and the input callback that lets
// the keyboard drive pad 0 (buttons from held keys, the left stick steered by
// the direction keys, the right stick nudged by two keys).
#pragma once
#include <cstdint>

#include "shell/input/pad.h"

// The game's bindings as installed (sixteen controls and the terminator).
ControlBinding* IV_getControlBindings();
// Clears the callback's state, installs the game's bindings (afresh) and adds
// IV_keyPadCallback for the callback ids 0 and 1, with the current id 0.
void IV_installControls();
// The current callback id the callbacks are run for.
int32_t* IV_getCallbackId();
// The input callback: writes pad 0's buttons and sticks from the action bits
// of word 4; does nothing while any pad reported input this frame. Answers 1.
int IV_keyPadCallback(InputCallbackBlock* block);
