// The game's start-up set-up, in one place for the program and for every
// harness that runs the whole game: the shell's start-up record and the
// slots that each area fills in the game's hook records.
#pragma once
#include "shell/sys/startup.h"

// The start-up record the program runs with: single-instance guard, task
// keys, configuration, pre-window set-up, game main and stop.
SysGameHooks APP_gameStartHooks();

// Installs `start` as the shell's start-up record, then the game's own
// answers in its hook records, then each area's slots over them, lowest
// area first (each installer keeps the slots it does not fill). An area
// added above the game adds its installer here. passingStart: see
// FRONT_installGameHooks.
void APP_installGame(const SysGameHooks& start, int32_t passingStart = 0);
