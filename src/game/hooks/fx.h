// What the game reaches of the engine effects: particle groups, weapon trails
// and the special-effects library.
#pragma once
#include <cstdint>

#include "game/hooks/slots.h"

#define GAME_FX_SLOTS(X)                                       \
  X(void, PART_HX_init, ())                                    \
  X(void, PART_HX_render, ())                                  \
  X(void, PART_HX_shutdown, ())                                \
  X(void, PART_pause, (int32_t paused))                        \
  X(void*, PART_findGroup, (const char* name))                 \
  X(void, PART_setGroupStatus, (void* group, int32_t on))      \
  X(void, SFX_pauseAll, (int32_t paused))                      \
  X(void, SFX_registerScriptLib, ())                           \
  X(void, SFX_shutdown, ())

struct GameFxHooks {
  GAME_FX_SLOTS(GAME_HOOK_MEMBER)
};
