// The player code's own modules, reached through their headers, included
// here for the player entity's files.
#pragma once
#include <cstdint>

#include "game/player/context.h"
#include "game/player/gauge.h"
#include "game/player/lock.h"
#include "game/player/magic.h"
#include "game/player/moves.h"
#include "game/player/playercmds.h"
#include "game/player/update.h"
#include "script/core/script.h"
