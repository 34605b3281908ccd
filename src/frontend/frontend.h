// The front end and presentation's part of the game's hook record: each
// piece of this area fills its own slots of GameFrontHooks over the record
// the game's defaults left, so the other slots keep their answers.
#pragma once

// Called at start-up after the game's own defaults are installed.
void FRONT_installGameHooks();
