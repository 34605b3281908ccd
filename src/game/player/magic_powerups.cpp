// The effects of the player's power-ups: the damage multiplier, the armour
// (damage limiter) and invulnerability, the angel and the teleport, their
// pops and sounds, and their systems stopped and restarted together.
#include "game/player/magic.h"

#include "game/main/gameentity.h"
#include "game/player/magic_local.h"

using namespace magic_local;

// ---- Power-up effects ----

namespace {

// The record has one voice slot for all the power-up cues. While its voice still plays, a new cue
// is dropped, not queued, so two power-ups started together give only the first one's sound.
void powerSound(PlayerMagicFx* m, const char* cue) {
  if (m->powerUpVoice > 0 && fx().soundPlaying(m->powerUpVoice)) return;
  m->powerUpVoice = playAt(m, cue, positionOf(m->player));
}

// The burst is placed with the player's matrix as it is at the call.
void popAt(PlayerMagicFx* m, int32_t which) {
  MTX at = matrixOf(m->player);
  startBurst(m, which, kBurstFrames, &at);
}

}  // namespace

void MAGIC_startDamageEffect(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  powerSound(m, "PowerUp1");
  startSys(m, SYS_DAMAGE, nullptr, 0.02f);
  m->damageOn = 1;
}
// The plain start gives the sound and the flag. The same system is then started again, so 0.03 is
// the last value it gets.
void MAGIC_startDamageEffectHigh(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  MAGIC_startDamageEffect(player);
  startSys(m, SYS_DAMAGE, nullptr, 0.03f);
}
void MAGIC_endDamageEffect(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  stopSys(m, SYS_DAMAGE);
  m->damageOn = 0;
  popAt(m, SYS_DAMAGE_POP);
}
void MAGIC_startArmourEffect(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  powerSound(m, "PowerUp5");
  startSys(m, SYS_LIMITER, nullptr, 0.0f);
  m->armourOn = 1;
}
void MAGIC_startArmourEffectHigh(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  MAGIC_startArmourEffect(player);
  startSys(m, SYS_LIMITER, nullptr, 0.02f);
}
void MAGIC_startInvulnerableEffect(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  MAGIC_startArmourEffect(player);
  startSys(m, SYS_LIMITER, nullptr, 0.035f);
}
// Armour and invulnerability share the limiter system and armourOn, so the end of one must not
// switch off the other: both timers have to be at 0 before the system stops and the pop plays.
void MAGIC_endArmourEffect(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  PlayerDataBlock* d = dataOf(player);
  if (!m || !d) return;
  if (d->armourPowerupTime > 0.0f) {
    // Armour outlasts the invulnerability, so the limiter goes back to the armour's own value: a
    // hurtMultiplier of 0.5 gives 0.02, one of 0.25 gives 0.
    startSys(m, SYS_LIMITER, nullptr, GAME_ext(player)->hurtMultiplier > 0.333f ? 0.02f : 0.0f);
    return;
  }
  if (GAME_ext(player)->invulnerabilityTimer > 0.0f) return;
  stopSys(m, SYS_LIMITER);
  m->armourOn = 0;
  popAt(m, SYS_LIMITER_POP);
}
void MAGIC_endArmourEffectTimed(EntityRec* player) { MAGIC_endArmourEffect(player); }
void MAGIC_startAngelEffect(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  startSys(m, SYS_ANGEL);
  m->angelOn = 1;
}
void MAGIC_stopAngelEffect(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  stopSys(m, SYS_ANGEL);
  m->angelOn = 0;
}
// The On flags are left as they are, because MAGIC_refreshPowerUpEffects reads them to know which
// systems to start again. Clearing them here would lose the effects for good.
void MAGIC_stopPowerUpEffects(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  stopSys(m, SYS_DAMAGE);
  stopSys(m, SYS_LIMITER);
  stopSys(m, SYS_ANGEL);
  stopSys(m, SYS_HOR_SHROUD);
}
void MAGIC_refreshPowerUpEffects(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  if (m->damageOn) startSys(m, SYS_DAMAGE, nullptr, 0.02f);
  if (m->armourOn) startSys(m, SYS_LIMITER, nullptr, 0.0f);
  if (m->angelOn) startSys(m, SYS_ANGEL);
  if (m->horShroudOn) startSys(m, SYS_HOR_SHROUD);
}
void MAGIC_startTeleportEffect(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  // A moment's shimmer: ended after its burst like the pops.
  if (m) startBurst(m, SYS_TELEPORT, kBurstFrames);
}
