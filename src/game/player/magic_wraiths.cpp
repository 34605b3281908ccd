// Pluto's wraiths: their formation about the player, their states from
// spawn through seizing, killing and draining an enemy to banishment, and
// the answers about their targets.
#include "game/player/magic.h"

#include <cmath>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/magic_local.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"

using namespace magic_local;

// ---- Wraiths ----

namespace {

// Only the position of the formation matrix is used, so the four places keep to the world's axes
// and do not swing round as the player turns. The index must be 0 to 3.
VEC3 formationPoint(const PlayerMagicFx* m, int32_t index) {
  // (1, 0, 0) turned by successive quarter turns about the up axis.
  static const float kDirs[MAGIC_WRAITHS][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const MTX& f = m->formation;
  return {f.m[3][0] + kDirs[index][0] * kWraithDistance, f.m[3][1] + kDirs[index][1] * kWraithDistance,
          f.m[3][2]};
}

// The wraith's turn: facing (along minus its second row) the direction
// given on the ground, or turned like the formation when it has none.
void wraithFace(PlayerMagicFx* m, MagicWraith& w, float dx, float dy) {
  const float d = std::sqrt(dx * dx + dy * dy);
  // Below this length the division would blow up or give a random heading, so the formation's
  // rotation is copied. wraithPlace passes 0, 0 to ask for just that.
  if (d < 1e-4f) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) w.matrix.m[i][j] = m->formation.m[i][j];
    return;
  }
  const float fx = dx / d, fy = dy / d;
  // For a direction of (0, 1) the rows are (-1, 0, 0), (0, -1, 0), (0, 0, 1), and minus the second
  // row is (0, 1) again.
  const float rows[3][3] = {{-fy, fx, 0.0f}, {-fx, -fy, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w.matrix.m[i][j] = rows[i][j];
}

// Puts the wraith on the line from its formation point (blend 0) to its target (blend 1). Both
// ends are read anew each step, so it follows a moving player and a moving enemy.
void wraithPlace(PlayerMagicFx* m, MagicWraith& w) {
  VEC3 at = formationPoint(m, w.index);
  if (w.target && w.blend > 0.0f) {
    const VEC3 t = positionOf(w.target);
    // The heading is taken from the formation point and not from the wraith's own place, which
    // would leave no direction once blend reaches 1 and the two coincide.
    wraithFace(m, w, t.x - at.x, t.y - at.y);
    at = {at.x + (t.x - at.x) * w.blend, at.y + (t.y - at.y) * w.blend, at.z + (t.z - at.z) * w.blend};
  } else {
    wraithFace(m, w, 0.0f, 0.0f);
  }
  if (w.target) {
    // The blend moves after it was used, so a change shows in the next step. A negative blendSpeed
    // brings the wraith back, and the clamp keeps it from passing either end.
    w.blend += w.blendSpeed * g_clockTiming.step60;
    w.blend = w.blend < 0.0f ? 0.0f : (w.blend > 1.0f ? 1.0f : w.blend);
  }
  w.matrix.m[3][0] = at.x;
  w.matrix.m[3][1] = at.y;
  w.matrix.m[3][2] = at.z;
}

// The clip a state plays on entering (-1: the one playing goes on).
int32_t stateClip(int32_t state) {
  switch (state) {
    case WRAITH_SPAWN: return WANIM_SPAWN;
    case WRAITH_IDLE: return WANIM_IDLE;
    case WRAITH_TO_READY: return WANIM_TO_READY;
    case WRAITH_READY: return WANIM_READY;
    case WRAITH_TO_ENEMY: return WANIM_TO_ENEMY;
    case WRAITH_ON_ENEMY: return WANIM_ON_ENEMY;
    case WRAITH_KILLING: return WANIM_KILL;
    default: return -1;
  }
}

float animLength(int32_t state) {
  switch (state) {
    case WRAITH_SPAWN: return g_magic.wraithAnimMs[WANIM_SPAWN];
    case WRAITH_IDLE: return g_magic.wraithAnimMs[WANIM_IDLE];
    case WRAITH_TO_READY: return g_magic.wraithAnimMs[WANIM_TO_READY];
    case WRAITH_READY: return g_magic.wraithAnimMs[WANIM_READY];
    case WRAITH_TO_ENEMY: return g_magic.wraithAnimMs[WANIM_TO_ENEMY];
    case WRAITH_ON_ENEMY: return g_magic.wraithAnimMs[WANIM_ON_ENEMY];
    case WRAITH_KILLING:
    // The drain has no clip of its own: the kill clip goes on, but animTime starts again from 0,
    // so the drain lasts one more kill length from its entry.
    case WRAITH_DRAIN: return g_magic.wraithAnimMs[WANIM_KILL];
    default: return 0.0f;
  }
}

// The raised position serves the burst. A wraith that stays active is set back on its formation
// point by wraithPlace later in the same step.
void wraithRestart(PlayerMagicFx* m, MagicWraith& w, int32_t banishSystem) {
  VEC3 at = formationPoint(m, w.index);
  at.z += kWraithRise;
  w.matrix.m[3][0] = at.x;
  w.matrix.m[3][1] = at.y;
  w.matrix.m[3][2] = at.z;
  startBurst(m, banishSystem, kBurstFrames, &w.matrix);
  w.target = nullptr;
  w.blend = 0.0f;
}

void wraithStep(EntityRec* player, PlayerMagicFx* m, PlayerDataBlock* d, MagicWraith& w) {
  const uint32_t now = TIME_getGameMs();
  // A state change is noticed by comparing with seenState, which is stored before the switch. A
  // change made inside the switch therefore has its entering step on the next call.
  const bool entering = w.state != w.seenState;
  if (entering) {
    w.stateStart = now;
    w.animTime = 0.0f;
    w.animLength = animLength(w.state);
    w.lastFakeHit = now;
    wraithPlay(w, stateClip(w.state));
  }
  w.seenState = w.state;
  const uint32_t in = now - w.stateStart;
  // The entering step never counts as ended, so a state with a length of 0 still gets one full
  // step and its entry work.
  const bool animEnded = !entering && w.animTime >= w.animLength;
  GameEntityExt* te = w.target ? GAME_ext(w.target) : nullptr;
  switch (w.state) {
    case WRAITH_SPAWN:
      if (animEnded) wraithTo(w, WRAITH_IDLE);
      break;
    case WRAITH_IDLE:
      // The ending is looked at on the step that enters idle. Otherwise the target is let go once
      // the blend is back at 0, since dropping it earlier would make the wraith jump home.
      if (entering && m->plutoEnding) wraithTo(w, WRAITH_BANISH);
      else if (w.blend <= 0.0f) w.target = nullptr;
      break;
    case WRAITH_TO_READY:
      if (animEnded) wraithTo(w, WRAITH_READY);
      break;
    case WRAITH_READY: break;
    case WRAITH_TO_ENEMY:
      if (entering) w.blendSpeed = 0.05f;
      if (w.target && in > 300) fx().sendFakeHit(player, w.target, 0.001f, 1, 0);
      if (animEnded) wraithTo(w, WRAITH_ON_ENEMY);
      break;
    case WRAITH_ON_ENEMY:
      if (!te || !(te->gameFlags & PLAYER_GF_TARGETABLE) || (te->gameFlags & GAMEFLAG_DEAD)) {
        wraithTo(w, WRAITH_RETURN);
      } else if (now - w.lastFakeHit >= 1500) {
        w.lastFakeHit = now;
        fx().sendFakeHit(player, w.target, 0.001f, 5, 0);
      }
      break;
    case WRAITH_KILL:
      // killSlot lets one wraith begin its kill at a time, with -1 for free. The others wait in
      // this state and try again each step.
      if (m->killSlot < 0) {
        m->killSlot = w.index;
        wraithTo(w, WRAITH_KILLING);
      }
      break;
    case WRAITH_KILLING:
      // The slot is freed at 500 ms while this kill runs on to 1000 ms, so the next wraith starts
      // half a second behind and the kills overlap.
      if (in >= 500 && m->killSlot == w.index) m->killSlot = -1;
      if (in >= 1000) {
        if (m->killSlot == w.index) m->killSlot = -1;
        wraithTo(w, WRAITH_DRAIN);
      }
      break;
    case WRAITH_DRAIN: {
      if (entering) {
        w.drainSpears = sys(m, SYS_PLUTO_SPEARS);
        if (w.drainSpears && w.target) {
          MTX at = matrixOf(w.target);
          fx().startSystem(w.drainSpears, &at, 1.0f);
        }
      }
      const bool dead = !te || (te->gameFlags & GAMEFLAG_DEAD);
      if (!dead && !CLOCK_get()->paused) {
        const float amount = fx().frameTime() * 0.0004f * m->drainStrength;
        const float u = g_gameHooks.enemies.ENEMY_drain(w.target, 30.0f * g_clockTiming.step * amount * 0.25f);
        GameEntityExt* pe = GAME_ext(player);
        // The player gains twice what ENEMY_drain returned, kept within 0 and maxHealth: 95 of 100
        // with a return of 3 makes 101, stored as 100.
        float health = pe->health + 2.0f * u;
        health = health < 0.0f ? 0.0f : (health > pe->maxHealth ? pe->maxHealth : health);
        pe->health = health;
        fx().feedback(25);
        // The enemy's health is read after the drain, so the kill is sent in the same step that
        // used it up.
        if (te->health <= 0.0f) fx().sendKill(player, w.target, 6, 0);
        // The tracers leave from the wraith's left hand when it has one;
        // started again each frame of the drain, they end a burst after
        // its last.
        HX_MTXLINK* hand = w.model ? MODEL_findLink(w.model, kWraithHand) : nullptr;
        startBurst(m, SYS_PLUTO_TRACERS, kBurstFrames, hand ? &hand->world : nullptr);
      }
      // A lost or dead target ends the drain early. The spears are stopped on this way out, and
      // the pointer is cleared so that it does not outlast the drain.
      if (animEnded || !te || (te->gameFlags & GAMEFLAG_DEAD)) {
        if (w.drainSpears) fx().stopSystem(w.drainSpears);
        w.drainSpears = nullptr;
        wraithTo(w, WRAITH_RELEASE);
      }
      break;
    }
    case WRAITH_RELEASE:
      if (w.target) g_gameHooks.enemies.ENEMY_setHeld(w.target, 0);
      break;
    case WRAITH_RETURN:
      wraithRestart(m, w, SYS_PLUTO_BANISH);
      wraithTo(w, WRAITH_SPAWN);
      break;
    case WRAITH_BANISH:
      wraithRestart(m, w, SYS_PLUTO_BANISH2);
      wraithShow(w, false);
      // With active at 0 the rest of the step is skipped, and MAGIC_wraithUpdate can count this
      // wraith as gone.
      w.active = 0;
      wraithTo(w, WRAITH_GONE);
      break;
    default: break;
  }
  (void)d;
  if (!w.active) return;
  wraithPlace(m, w);
  wraithPose(w);
  // The step is turned from seconds into milliseconds, the unit of the clip lengths. It is added
  // after the pose, so the first pose of a state is at time 0.
  w.animTime += g_clockTiming.step * 1000.0f;
  if (w.target && !m->plutoEnding) g_gameHooks.enemies.ENEMY_setHitBit(w.target, 3);
}

}  // namespace

void MAGIC_wraithUpdate(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  PlayerDataBlock* d = dataOf(player);
  if (!m || !d) return;
  // The formation follows the player.
  const MTX pm = matrixOf(player);
  // Each call closes 9% of the gap, whatever the frame time: a gap of 1 becomes 0.91, then about
  // 0.83. The wraiths are stepped afterwards, so they use this frame's formation.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m->formation.m[i][j] += (pm.m[i][j] - m->formation.m[i][j]) * 0.09f;
  for (MagicWraith& w : m->wraiths)
    if (w.active) wraithStep(player, m, d, w);
  if (m->deathMode) {
    bool killing = false;
    for (const MagicWraith& w : m->wraiths)
      if (w.active && w.state >= WRAITH_KILL && w.state <= WRAITH_DRAIN) killing = true;
    if (!killing) deathModeEnd(player, m);
  }
  if (m->plutoEnding) {
    bool gone = true;
    for (const MagicWraith& w : m->wraiths)
      if (w.active) gone = false;
    if (gone) {
      m->plutoRunning = 0;
      m->plutoEnding = 0;
      // The kill handler is shared by all records, so it is removed only when no user of Pluto's
      // magic is left.
      if (g_magic.plutoUsers == 0 && g_magic.killHandler) {
        MSG_removeHandler(MAGIC_wraithKillHandler, ET_KILL);
        g_magic.killHandler = 0;
      }
    }
  }
}

// Goes through every record, since wraiths of more than one may hold the same enemy. The pointer
// is cleared whatever state the wraith is in, and blend 0 puts it straight back in formation.
void MAGIC_wraithTargetKilled(EntityRec* killed) {
  if (!killed) return;
  for (PlayerMagicFx* m : g_magic.records) {
    if (!m) continue;
    for (MagicWraith& w : m->wraiths) {
      if (!w.active || w.target != killed) continue;
      w.target = nullptr;
      w.blend = 0.0f;
      wraithTo(w, WRAITH_IDLE);
    }
  }
}

int MAGIC_wraithKillHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) MAGIC_wraithTargetKilled(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

int32_t MAGIC_plutoUsers() { return g_magic.plutoUsers; }
int MAGIC_killHandlerAdded() { return g_magic.killHandler; }

// Asks only the record of the entity named "player", unlike the kill handler, which goes through
// them all.
int MAGIC_isWraithTarget(EntityRec* entity) {
  if (!entity) return 0;
  PlayerMagicFx* m = MAGIC_record(ENTITY_findGlobal("player"));
  if (!m) return 0;
  for (const MagicWraith& w : m->wraiths)
    if (w.active && w.target == entity) return 1;
  return 0;
}
