// The records through which the game reaches the areas above it: enemies and
// bosses, level objects and rules, engine effects, the interface toolkit and
// the front end. Each area fills its record at start-up; until then, and in
// any slot it leaves empty, the neutral answer holds (nothing done, none or
// 0). Messages are sent by name and need no slot.
#pragma once

#include "game/hooks/enemies.h"
#include "game/hooks/front.h"
#include "game/hooks/fx.h"
#include "game/hooks/level.h"
#include "game/hooks/ui.h"

struct GameHooks {
  GameEnemyHooks enemies;
  GameLevelHooks level;
  GameFxHooks fx;
  GameUiHooks ui;
  GameFrontHooks front;
};

// The hooks the game calls through.
extern GameHooks g_gameHooks;

// Copy a record in (null puts every slot back to its neutral answer); empty
// slots of the record keep the neutral answer.
void GAME_setEnemyHooks(const GameEnemyHooks* hooks);
void GAME_setLevelHooks(const GameLevelHooks* hooks);
void GAME_setFxHooks(const GameFxHooks* hooks);
void GAME_setUiHooks(const GameUiHooks* hooks);
void GAME_setFrontHooks(const GameFrontHooks* hooks);
// Every record back to its neutral answers.
void GAME_clearHooks();
