// The player's magic at hits and death blows: the damage rings each Jove
// hit and death throws, and the effect of each kind at a hit and at a kill
// (Pluto's death mode, whose end the wraiths also call).
#include "game/player/magic.h"

#include <cmath>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/magic_local.h"
#include "game/player/playercmds.h"
#include "world/entity/entityclass.h"

using namespace magic_local;

// ---- Rings ----

void MAGIC_ringDamage(EntityRec* player, const MTX* centre, float inner, float outer, float cone, float damage) {
  EntityList* list = gameList();
  if (!player || !centre || !list) return;
  // The ring is centred on the matrix's translation row, while the direction of the cone comes
  // from the player's own matrix, so turning `centre` doesn't turn the cone.
  const VEC3 from = {centre->m[3][0], centre->m[3][1], centre->m[3][2]};
  const MTX pm = matrixOf(player);
  const VEC3 forward = {-pm.m[1][0], -pm.m[1][1], -pm.m[1][2]};
  // `cone` is the whole opening angle in radians, half of it on each side of forward: a cone of
  // pi/2 gives a limit of cos(pi/4), about 0.707, and a direction whose dot product falls below
  // that is outside.
  const float limit = std::cos(cone * 0.5f);
  for (EntityRec* e = ENTITY_findByType(list, nullptr, kEnemyKind); e; e = ENTITY_findByType(list, e, kEnemyKind)) {
    if (!enemyTakesRings(e)) continue;
    const VEC3 to = sub(positionOf(e), from);
    const float dist = length(to);
    if (dist < inner || dist > outer) continue;
    // A full circle takes every direction, the centre itself included.
    if (cone < kTwoPi) {
      // An enemy exactly at the centre has no direction to test, and the division below would be
      // by zero.
      if (dist <= 0.0f) continue;
      const VEC3 dir = {to.x / dist, to.y / dist, to.z / dist};
      if (dot(dir, forward) < limit) continue;
    }
    fx().sendDamage(player, e, damage, 1, 1, 0xa);
  }
}

int MAGIC_startRing(EntityRec* player, const MTX* matrix, float inner, float outer, float cone, float damage) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m || !matrix) return 0;
  for (MagicRing& r : m->rings) {
    if (r.active) continue;
    r.active = 1;
    // Copied, since callers pass a local matrix; the ring therefore stays where it started even if
    // the victim moves.
    r.matrix = *matrix;
    r.inner = inner;
    r.outer = outer;
    r.cone = cone;
    r.damage = damage;
    r.radius = inner;
    // The radius is carried from the inner to the outer value in half a second.
    r.step = (outer - inner) / 15.0f;
    m->ringsBusy = 1;
    return 1;
  }
  return 0;
}

// ---- Hits and deaths ----

namespace {

// The multiplier counts only while its power-up has time left, and a scripted magic adds 3 on top:
// a running multiplier of 2 gives 2, or 5 when scripted, and neither gives 0.
float powerOf(PlayerMagicFx* m, PlayerDataBlock* d) {
  float p = d->damagePowerupTime > 0.0f ? d->damageMultiplier : 0.0f;
  if (m->scripted) p += 3.0f;
  return p;
}

MTX scattered(EntityRec* victim) {
  MTX at = matrixOf(victim);
  // Turned by random angles about each axis; only the orientation changes.
  const float ax = (randomUnit() * 2.0f - 1.0f) * kJoveScatter;
  const float ay = (randomUnit() * 2.0f - 1.0f) * kJoveScatter;
  const float az = (randomUnit() * 2.0f - 1.0f) * kJoveScatter;
  const float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
              sz = std::sin(az);
  // For row vectors this turns about x, then y, then z. It is multiplied in front of the victim's
  // rows, so the turn happens in the victim's own frame.
  const float r[3][3] = {{cy * cz, cy * sz, -sy},
                         {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
                         {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}};
  // Starting from a copy keeps the position row, and writing to `out` leaves `at` intact, since
  // each new row needs all three old ones.
  MTX out = at;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.m[i][j] = r[i][0] * at.m[0][j] + r[i][1] * at.m[1][j] + r[i][2] * at.m[2][j];
  return out;
}

void joveHitCore(EntityRec* player, EntityRec* victim, PlayerMagicFx* m, PlayerDataBlock* d) {
  fx().feedback(1);
  const float p = powerOf(m, d);
  // Two separate draws, so the two systems are turned differently.
  MTX a = scattered(victim), b = scattered(victim);
  startBurst(m, SYS_JOVE_HIT1, kBurstFrames, &a, 1.0f + 0.3f * p);
  startBurst(m, SYS_JOVE_HIT2, kBurstFrames, &b, 1.0f + 0.3f * p);
  // Set to white at once, then faded to black over a quarter of a second; the order makes the
  // flash.
  lightTo(m, 1, 1.0f, 1.0f, 1.0f, 0.0f);
  lightTo(m, 1, 0.0f, 0.0f, 0.0f, 250.0f);
  const MTX at = matrixOf(victim);
  // With a running multiplier of 2 and no script, p is 2: the ring reaches 3 * 3.5 = 10.5 and
  // deals 1. With p at 0 it reaches 3.5.
  MAGIC_startRing(player, &at, 0.25f, (p + 1.0f) * 3.5f, kTwoPi, d->damageMultiplier * 0.5f);
  playAt(m, m->boom2 ? "JovianBoom2" : "JovianBoom1", positionOf(victim));
}

// Gives the victim to the first free wraith. A victim already targeted gets no second one, and
// when no wraith is free the hit has no effect.
void plutoHit(PlayerMagicFx* m, EntityRec* victim) {
  if (m->deathMode || !victim) return;
  if (victim->cls && victim->cls->typeCode == kEnemyKind + 1) return;  // bosses
  for (MagicWraith& w : m->wraiths)
    if (w.active && w.target == victim) return;
  for (MagicWraith& w : m->wraiths) {
    if (!w.active || w.target || w.state == WRAITH_BANISH || w.state == WRAITH_GONE) continue;
    w.target = victim;
    wraithTo(w, WRAITH_TO_ENEMY);
    drawIn(victim, kGameContextBit, kFxContextBit);
    return;
  }
}

void hercHit(EntityRec* player, EntityRec* victim, PlayerMagicFx* m, PlayerDataBlock* d) {
  fx().feedback(1);
  if (!m->scripted) return;
  // The scripted Herc's hit throws the burst's shockwave, ended as the
  // burst's is, and then a Jove hit.
  MAGIC_hercBurst(player);
  // Set before joveHitCore, which reads it to choose the sound cue.
  m->boom2 = 1;
  fx().feedback(8);
  joveHitCore(player, victim, m, d);
}

void hit(EntityRec* player, EntityRec* victim, int variant) {
  PlayerDataBlock* d = dataOf(player);
  PlayerMagicFx* m = MAGIC_record(player);
  if (!d || !m) return;
  checkKind(d->activeMagic);
  switch (d->activeMagic) {
    case MAGIC_HERC: hercHit(player, victim, m, d); break;
    case MAGIC_PLUTO: plutoHit(m, victim); break;
    case MAGIC_JOVE:
      if (variant) {
        m->boom2 = 1;
        fx().feedback(8);
      }
      joveHitCore(player, victim, m, d);
      break;
    default: break;
  }
}

void plutoDeath(EntityRec* player, PlayerMagicFx* m, PlayerDataBlock* d) {
  // While this is set plutoHit hands out no new targets, so the wraiths taking part are settled
  // here.
  m->deathMode = 1;
  startSys(m, SYS_FILE0);
  startSys(m, SYS_FILE2);
  g_gameHooks.enemies.ENEMY_freezeAll();
  for (MagicWraith& w : m->wraiths) {
    if (!w.active || !w.target || (w.state != WRAITH_TO_ENEMY && w.state != WRAITH_ON_ENEMY)) continue;
    // A target already dead has nothing left to drain, so its wraith goes back instead of starting
    // a kill.
    if (GAME_ext(w.target)->health <= 0.0f) {
      wraithTo(w, WRAITH_RETURN);
      continue;
    }
    g_gameHooks.enemies.ENEMY_setHeld(w.target, 1);
    wraithTo(w, WRAITH_KILL);
  }
  setBit(player, PSB_INVINCIBLE, 1);
  setBit(player, PSB_PLUTONIAN, 1);
  // Stops the drain while the wraiths kill; deathModeEnd restores Pluto's rate.
  d->magicDrainLevel = 0.0f;
  PLAYER_playAction(player, 8);  // "ready"
}

}  // namespace

namespace magic_local {

// Undoes plutoDeath step by step: systems, player bits, drain rate, action and the enemies'
// freeze, then calls the wraiths back.
void deathModeEnd(EntityRec* player, PlayerMagicFx* m) {
  stopSys(m, SYS_FILE0);
  stopSys(m, SYS_FILE2);
  setBit(player, PSB_INVINCIBLE, 0);
  setBit(player, PSB_PLUTONIAN, 0);
  if (PlayerDataBlock* d = dataOf(player)) d->magicDrainLevel = MAGIC_PLUTO_DRAIN;
  PLAYER_playAction(player, 0);  // "Idle"
  g_gameHooks.level.GAMENT_unfreezeAll();
  for (MagicWraith& w : m->wraiths) {
    // A wraith that has just let go of its drained target has not entered
    // the release yet: release the target now, or it would stay held.
    if (w.state == WRAITH_RELEASE && w.seenState != WRAITH_RELEASE && w.target)
      g_gameHooks.enemies.ENEMY_setHeld(w.target, 0);
    // Must follow the release test above, which reads the state this replaces. Wraiths being
    // banished or already gone are left to finish.
    if (w.active && w.state != WRAITH_BANISH && w.state != WRAITH_GONE) wraithTo(w, WRAITH_RETURN);
  }
  m->deathMode = 0;
}

}  // namespace magic_local

void MAGIC_hitEffect(EntityRec* player, EntityRec* victim) { hit(player, victim, 0); }
void MAGIC_hitEffect2(EntityRec* player, EntityRec* victim) { hit(player, victim, 1); }
// Gives the Jove hit whatever magic is active, since it doesn't look at `activeMagic`.
void MAGIC_joveHit(EntityRec* player, EntityRec* victim) {
  PlayerDataBlock* d = dataOf(player);
  PlayerMagicFx* m = MAGIC_record(player);
  if (d && m) joveHitCore(player, victim, m, d);
}

// Herc has no effect at a kill. Pluto's acts on the wraiths' current targets and not on `victim`,
// which only Jove's case uses.
void MAGIC_deathEffect(EntityRec* player, EntityRec* victim) {
  PlayerDataBlock* d = dataOf(player);
  PlayerMagicFx* m = MAGIC_record(player);
  if (!d || !m) return;
  checkKind(d->activeMagic);
  switch (d->activeMagic) {
    case MAGIC_PLUTO: plutoDeath(player, m, d); break;
    case MAGIC_JOVE: {
      const MTX at = matrixOf(victim);
      startBurst(m, SYS_JOVE_DEATH1, kBurstFrames, &at);
      startBurst(m, SYS_JOVE_DEATH2, kBurstFrames, &at);
      // A running multiplier of 2 gives a reach of 15, otherwise 5; unlike powerOf, a scripted
      // magic adds nothing here.
      const float reach = d->damagePowerupTime > 0.0f ? (d->damageMultiplier + 1.0f) * 5.0f : 5.0f;
      MAGIC_startRing(player, &at, 0.5f, reach, kTwoPi, d->damageMultiplier * 2.2f);
      playAt(m, "JovianBoom3", positionOf(victim));
      break;
    }
    default: break;
  }
}
