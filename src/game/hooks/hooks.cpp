#include "game/hooks/hooks.h"

GameHooks g_gameHooks;

namespace {

template <typename Rec>
void copyIn(Rec& target, const Rec* hooks, void (*fill)(Rec&)) {
  target = hooks ? *hooks : Rec();
  fill(target);
}

void fillEnemies(GameEnemyHooks& rec) { GAME_ENEMY_SLOTS(HOOK_SLOT_FILL_NEUTRAL, rec) }
void fillLevel(GameLevelHooks& rec) { GAME_LEVEL_SLOTS(HOOK_SLOT_FILL_NEUTRAL, rec) }
void fillFx(GameFxHooks& rec) { GAME_FX_SLOTS(HOOK_SLOT_FILL_NEUTRAL, rec) }
void fillUi(GameUiHooks& rec) { GAME_UI_SLOTS(HOOK_SLOT_FILL_NEUTRAL, rec) }
void fillFront(GameFrontHooks& rec) { GAME_FRONT_SLOTS(HOOK_SLOT_FILL_NEUTRAL, rec) }

}  // namespace

void GAME_setEnemyHooks(const GameEnemyHooks* hooks) { copyIn(g_gameHooks.enemies, hooks, fillEnemies); }
void GAME_setLevelHooks(const GameLevelHooks* hooks) { copyIn(g_gameHooks.level, hooks, fillLevel); }
void GAME_setFxHooks(const GameFxHooks* hooks) { copyIn(g_gameHooks.fx, hooks, fillFx); }
void GAME_setUiHooks(const GameUiHooks* hooks) { copyIn(g_gameHooks.ui, hooks, fillUi); }
void GAME_setFrontHooks(const GameFrontHooks* hooks) { copyIn(g_gameHooks.front, hooks, fillFront); }

void GAME_clearHooks() { g_gameHooks = GameHooks(); }
