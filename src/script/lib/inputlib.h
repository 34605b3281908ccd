// The script library Input: timed rumble of the pads.
//   padSetRumble(pad, motor, strength, seconds, flags) starts the pad's
//   rumble; a frame-sync handler keeps it going, fades the strength by
//   1/seconds per second (unless flags bit 0 asks for a constant strength)
//   and stops the pad once the time has run out. Pads outside 0 to 3 are
//   ignored.
#pragma once
#include <cstdint>

enum : uint32_t { SCRIPT_RUMBLE_CONSTANT = 1 };  // padSetRumble flag: no fade

// Registers Input (under the script lock), clears the slots and adds the
// frame handler; a second call only clears the slots.
void SCRIPT_openInputLib();
// Removes the frame handler and clears the slots.
void SCRIPT_closeInputLib();
