/*
 * Defines the two shared records, zero-filled except for the camera range and the enemy animation
 * speed.
 */
#include "game/main/gamestate.h"

GameMainState IV_mainState = [] {
  GameMainState s = {};
  s.cameraNear = 1.0f;
  s.cameraFar = 1000.0f;
  return s;
}();

GameGlobals IV_globals = [] {
  GameGlobals g = {};
  g.enemyAnimSpeed = 1.0f;
  return g;
}();

EntityRec* IV_getPlayer() { return IV_globals.player; }

void IV_stopRunning() { IV_mainState.running = 0; }
