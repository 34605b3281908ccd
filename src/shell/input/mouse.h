// The mouse layer: its events and button names. No mouse device is read: the
// mouse gives no motion and no buttons, and the system cursor is kept hidden
// while the window exists.
#pragma once
#include <cstdint>

#include "shell/input/input.h"

enum { MOUSE_LEFT = 0, MOUSE_RIGHT = 1, MOUSE_MIDDLE = 2 };

// Adds the frame-sync handler that hides the cursor every frame.
void mouse_init();
// Removes that handler and calls cursor hook 0 with zeros.
void mouse_shutdown();
void mouse_update();
// Remembers the position and puts the system cursor there.
void mouse_setPosition(int32_t x, int32_t y);
int mouse_isButtonDown(int32_t button);
// The first button event of the device's buffer; 1 when there was one.
int mouse_capture(int32_t* button);
// Horizontal motion in the last poll.
float mouse_getMotion();
// "LEFT MOUSE", "RIGHT MOUSE", "MIDDLE MOUSE"; null for another button.
const char* MOUSE_getButtonName(int32_t button);
// The mouse poster: keeps the position and motion of moves, puts the kept
// position into button-down records, and sends "MOUSE_INPUT".
void mouse_post(int32_t kind, InputEvent* event);
// 1 while the mouse is read as a device (the window's mouse messages are then
// not used).
int mouse_isDIMouse();
