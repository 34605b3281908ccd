// The interface toolkit's part of the game's hook records: fills the slots
// of GameUiHooks that the interface area provides, over the record already
// installed, so that the other slots keep their answers.
#pragma once

// Called at start-up after the game's own defaults are installed.
void UI_installGameHooks();
