// Health and blood values: the setters behind the scripted commands and the
// health adder of the pickups.
#include <algorithm>

#include "game/main/gameentity.h"
#include "game/player/update.h"

namespace {

float clampHealth(const GameEntityExt* g, float value) { return std::clamp(value, 0.0f, std::max(g->maxHealth, 0.0f)); }

}  // namespace

void PLAYER_addHealth(EntityRec* entity, float amount) {
  if (!entity) return;
  GameEntityExt* g = GAME_ext(entity);
  g->health = clampHealth(g, g->health + amount);
}

void PLAYER_setHealth(EntityRec* entity, float value) {
  if (!entity) return;
  GameEntityExt* g = GAME_ext(entity);
  g->health = clampHealth(g, value);
}

void PLAYER_fullHealth(EntityRec* entity) {
  if (entity) GAME_ext(entity)->health = GAME_ext(entity)->maxHealth;
}

void PLAYER_setMaxHealth(EntityRec* entity, float value) {
  if (!entity) return;
  GameEntityExt* g = GAME_ext(entity);
  g->maxHealth = value;
  if (g->health > value) g->health = value;
}

void PLAYER_setBlood(EntityRec*, float) {}
void PLAYER_fullBlood(EntityRec*) {}
void PLAYER_setMaxBlood(EntityRec*, float) {}
