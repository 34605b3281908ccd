/*
 * Holds the one set of hook records the game calls through and lets each area replace its own,
 * with every setter going through the same copy-and-fill step.
 */
#include "game/hooks/hooks.h"

// Starts out neutral, so a call made before an area has set its record still gets an answer.
GameHooks g_gameHooks;

namespace {

// Copies the record in (null: empty), its empty slots doing nothing.
template <typename Rec>
void copyIn(Rec& target, const Rec* hooks) {
  // The whole record is replaced, not merged: functions from an earlier call are gone unless the
  // new record names them again.
  target = hooks ? *hooks : Rec();
  HOOK_fillNeutral(target);
}

}  // namespace

// GAME_defaultEntityInit copies BOSS_getDamageModifier out of this record, so a modifier set after
// it reaches the collision code only when that start-up runs again.
void GAME_setEnemyHooks(const GameEnemyHooks* hooks) { copyIn(g_gameHooks.enemies, hooks); }
void GAME_setLevelHooks(const GameLevelHooks* hooks) { copyIn(g_gameHooks.level, hooks); }
void GAME_setFxHooks(const GameFxHooks* hooks) { copyIn(g_gameHooks.fx, hooks); }
void GAME_setUiHooks(const GameUiHooks* hooks) { copyIn(g_gameHooks.ui, hooks); }
void GAME_setFrontHooks(const GameFrontHooks* hooks) { copyIn(g_gameHooks.front, hooks); }

void GAME_clearHooks() { g_gameHooks = GameHooks(); }
