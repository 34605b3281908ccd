/*
 * Gives the player bonuses by writing multipliers and timers and starting the matching magic
 * effect. A new pickup can lengthen a running timer but not shorten it; counting down and undoing
 * the bonus happen in the player's per-frame update, as with the angel timer. Without a player
 * block both functions do nothing.
 */
#include <algorithm>

#include "game/main/gameentity.h"
#include "game/player/gauge.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/update.h"

void PLAYER_applyPowerUp(EntityRec* player, int32_t kind, float time) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  GameEntityExt* x = GAME_ext(player);
  const float t = time > 0.0f ? time : 20.0f;
  switch (kind) {
    case POWERUP_DAMAGE_2X:
      // A 2X pickup does not lower a 3.0 set by the 4X one, though it can still lengthen the
      // shared timer.
      if (d->damageMultiplier < 2.0f) d->damageMultiplier = 2.0f;
      d->damagePowerupTime = std::max(d->damagePowerupTime, t);
      MAGIC_startDamageEffect(player);
      break;
    case POWERUP_DAMAGE_4X:
      d->damageMultiplier = 3.0f;
      d->damagePowerupTime = std::max(d->damagePowerupTime, t);
      MAGIC_startDamageEffectHigh(player);
      break;
    case POWERUP_ARMOUR_2X:
      if (x->damageTakenFactor > 0.5f) x->damageTakenFactor = 0.5f;
      d->armourPowerupTime = std::max(d->armourPowerupTime, t);
      MAGIC_startArmourEffect(player);
      break;
    case POWERUP_ARMOUR_4X:
      x->damageTakenFactor = 0.333f;
      d->armourPowerupTime = std::max(d->armourPowerupTime, t);
      MAGIC_startArmourEffectHigh(player);
      break;
    case POWERUP_REFLECT:
      // Reflect has no timer: it lasts until hits have used up a pool equal to the player's
      // maximum health.
      d->reflectValue = x->maxHealth;
      PLAYER_setStateBit(player, PSB_DEADLY_TO_ATTACK, 1);
      break;
    case POWERUP_INVULNERABLE:
      x->invulnerabilityTimer = std::max(x->invulnerabilityTimer, t);
      MAGIC_startInvulnerableEffect(player);
      break;
    default:
      break;
  }
}

void PLAYER_angelOfDeath(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  MAGIC_startAngelEffect(player);
  d->flags |= PLAYERFLAG_ANGEL_OF_DEATH;
  d->gauge.angelTimer = 20.0f;
  PLAYER_resetComboAndGauge(player);
}
