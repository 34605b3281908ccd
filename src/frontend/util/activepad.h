// The active pad: the pad the player chose on the start screens. Without
// one, the pad reads take all pads together.
#pragma once
#include <cstdint>

// The first pad 0..3 holding every given button becomes active; nothing
// changes when none does.
void UTIL_selectActivePad(uint32_t buttons);
void UTIL_resetActivePad();
// -1 when none is active.
int32_t UTIL_getActivePad();
uint32_t UTIL_activePadPressed();
uint32_t UTIL_activePadHeld();
// The active pad's analogue value of the button; 0 without one.
float UTIL_activePadButtonValue(uint32_t button);
// The active pad's stick; without one, the first pad whose stick is off
// centre, (0, 0) when all are centred.
void UTIL_activePadStick(int32_t stick, float* x, float* y);
// The pad argument is replaced by the active pad; nothing / 0 without one.
void UTIL_activePadRumble(int32_t pad, int32_t motor, float strength);
float UTIL_activePadGetRumble(int32_t pad, int32_t motor);
// The new player's pad slot: the active pad, -1 without one.
int32_t UTIL_getPreferredPlayerSlot();
