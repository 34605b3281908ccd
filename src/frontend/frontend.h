// The front end's part of the game's hook records: each subsystem of the
// front end fills its slots of GameFrontHooks over the record already
// installed, so that the other slots keep their answers.
#pragma once

// Called at start-up after the game's own defaults are installed.
void FRONT_installGameHooks();
