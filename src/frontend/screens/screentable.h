// The game's screen table: each GameScreen row registered with the
// interface by its own registration function, in the order the game main
// asks for them. Screens still to come register as stand-ins: their name
// only, so that a change to them is taken and shows nothing. Main thread
// only.
#pragma once
#include <cstdint>

// Registers the row's screen (a GameScreen). While the passing start is on,
// the start screens up to the title (LANGSELECT, Loading, LOGO, Title) stay
// unregistered: a change to them goes on to the game's passing screens,
// which ask for the next screen at once, so that a run reaches its first
// segment without the start-up screens.
void SCREEN_register(int32_t screen);
void SCREEN_setPassingStart(int32_t on);
int32_t SCREEN_passingStart();
