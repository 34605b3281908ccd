// Game audio's start-up and end.
#pragma once

// Unloads the resident banks of the game (rows 24 to 28), then clears the
// table's state and gives the slot pools back.
void AUDIO_shutdown();
