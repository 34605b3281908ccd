// The whole program headless on the demo tree, started in the enemy hall:
// the run's warp slot activates the segment EN00 of Rome/SoR in place of the
// start level's location and sets the player up as the start level's warp
// does. Pad 0 is the player's; its buttons as the default bindings have
// them: 5 the primary lock, 3 the second attack.
#pragma once
#include <cstdint>

#include "app/gamestart.h"
#include "game/hooks/hooks.h"
#include "game/mainroad/whole_run.h"
#include "frontend/util/warp.h"
#include "game/main/gamestate.h"
#include "platform/headless/input.h"
#include "shell/msg/msg.h"
#include "shell/sys/startup.h"
#include "world/loc/location.h"

namespace hallrun {

constexpr int kPadLock = 5;
constexpr int kPadAttack = 3;

// The segment the run's warp activates.
inline const char* g_segment = "EN00";

// Once the segment has activated: the start level's player set-up and the
// enemy difficulty, as the game's own warp gives them.
inline void afterActivate(LocationBlock*, void*) {
  const intptr_t any = -1;
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(afterActivate), any, any, any);
  UTIL_warpSetupPlayer(IV_getPlayer(), 0);
  g_gameHooks.enemies.ENEMY_calcDifficulty();
}

// The warp slot of a hall run: the hall (or `g_segment`) at "TP0".
inline void warp(int32_t) {
  const intptr_t any = -1;
  MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(afterActivate), any, any, any);
  MSG_send(BE_LOC_ACTIVATE, "Rome", "SoR", g_segment, "TP0");
}

// Runs the whole program headless into the hall (or `g_segment`) with pad 0
// attached: `onFrame` at every frame sync, `gameMain` as the game, the clock
// moving `frameStepUs` a frame. Answers the program's exit status.
inline int run(MsgHandlerFn onFrame, void (*gameMain)(), uint64_t frameStepUs = wholerun::kFrameStepUs) {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onFrame, gameMain, frameStepUs), 1);
  g_gameHooks.front.UTIL_warpToLevel = warp;
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  return WinMain(nullptr, nullptr, "ember --headless", 1);
}

}  // namespace hallrun
