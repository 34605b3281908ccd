// The keyboard-and-mouse input: an input callback that turns held keys and
// the mouse's sideways motion into the sticks and buttons of a virtual pad.
// Free movement steers like a tank (turn left and right, run forward, a
// half-turn on back); with a target locked the keys push the stick directly.
#pragma once
#include <cstdint>

#include "shell/input/pad.h"

// The callback's state (one record; floats unless stated).
struct KeyMouseState {
  float stickX, stickY;
  float stick2X, stick2Y;
  float prevX, prevY;
  float angle;      // heading, radians in [0, 2 pi)
  float magnitude;  // 0 to 1
  int32_t halfTurn;
  float turnSpeed;     // 0.1 per 60th of a second
  float ramp;          // 0.3
  float turnAccel;     // 0.15
  float forwardRamp;   // 0.3 per call
  float mouseRange;    // recomputed every call
  float mouseDeadZone;
  float mouseFiltered;
  int32_t lockFlag;    // the input callbacks' shared id word
};

KeyMouseState* IV_getKeyMouseState();
// The first-frame values: sticks 0, heading 0, magnitude 1, the constants,
// mouse range 48, dead zone 0.025, lock flag 0.
void IV_keyMouseDefaults();
// The input callback for ids 0 (free movement) and 1 (target locked). Does
// nothing while any pad had input this frame. Answers 1.
int IV_keyMouseInput(InputCallbackBlock* block);
