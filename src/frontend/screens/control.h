// The control remapping screen "control" (from the title and from Pause):
// twelve rows, each a control's label and the names of its bindings, edited
// in a copy of the bindings. Right starts capturing on the current row: the
// screen waits until nothing is held, binds the next key, pad button or
// mouse button pressed to the row's control, and waits again until it is
// released before it takes menu input. Confirm keeps the copy and writes the
// options file; back drops it. Main thread only.
#pragma once
#include <cstdint>

struct UiScreen;

enum { CONTROL_ROWS = 12 };

UiScreen* SCREEN_registerControl();
void SCREEN_controlEnter(UiScreen* screen);
void SCREEN_controlUpdate(UiScreen* screen, int32_t modal);
void SCREEN_controlExit(UiScreen* screen);

// Tests: 1 while the screen captures (also while it waits for the release
// after a binding), 0 when it is not up.
int32_t control_isCapturing();
