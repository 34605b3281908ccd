// Health and blood values: the setters behind the scripted commands and the
// health adder of the pickups.
#include <algorithm>

#include "game/main/gameentity.h"
#include "game/player/player.h"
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

// Blood is clamped to the limit that the owned magic allows, never below.
void PLAYER_setBlood(EntityRec* player, float value) {
  PlayerDataBlock* d = player ? PLAYER_data(player) : nullptr;
  if (d) d->blood = value > d->bloodLimit ? d->bloodLimit : value;
}

void PLAYER_fullBlood(EntityRec* player) {
  PlayerDataBlock* d = player ? PLAYER_data(player) : nullptr;
  if (d) d->blood = d->bloodLimit;
}

// Sets the limit (not the maximum); the next change of the owned magic sets
// it again from the magic owned.
void PLAYER_setMaxBlood(EntityRec* player, float value) {
  PlayerDataBlock* d = player ? PLAYER_data(player) : nullptr;
  if (!d) return;
  d->bloodLimit = value;
  if (d->blood > value) d->blood = value;
}
