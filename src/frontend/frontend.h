// The front end and presentation's part of the game's hook record: each
// piece of this area fills its own slots of GameFrontHooks over the record
// the game's defaults left, so the other slots keep their answers.
#pragma once
#include <cstdint>

// Called at start-up after the game's own defaults are installed. With
// passingStart the start screens up to the title are left unregistered, so
// the game's passing start takes a run straight to its first segment (the
// harnesses that play a segment); 0 registers the real screens.
void FRONT_installGameHooks(int32_t passingStart = 0);
