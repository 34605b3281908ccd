// Enemy damage intake, requests, roar armour and push, knock-back and the
// reaction and killing-move choosers.
#include "enemies/core/damage.h"

#include <cmath>
#include <cstring>

#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/core/steps.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/appinfo.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"

namespace {

// Turns the hit waiting in an enemy's pendingHit into lost health, request bits and messages, then
// turns those requests into states. ENEMY_takeDamage comes first and records the attacker and the
// kinds of the hit; ENEMY_applyRequests, ENEMY_knockBack and the animation choosers read them from
// the data block later. A hit on a roaring enemy may start a push instead of the hurt state, and
// ENEMY_roarPush then spreads that push over the following steps. The choosers share one weighted
// draw over the rows of the enemy's tuning tables.
const uint32_t kRecentHitMs = 3000;
// The armour holds until this many frames past the first attack key.
const float kArmourFrames = 4.0f;
const uint32_t kNodePushFlag = 0x40000;
const float kKnockEpsilon = 0.001f;

float uniform() { return static_cast<float>(RAND_next() * (1.0 / 4294967296.0)); }

// Zeroing the record also marks it as taken, since ENEMY_takeDamage goes on only with damage above
// zero.
void clearHit(GameEntityExt* x) { std::memset(&x->pendingHit, 0, sizeof x->pendingHit); }

// The hurt state from its entry: the current state is forgotten first.
void forceHurt(EntityRec* e, EnemyDataBlock* d) {
  // With no current state, ENEMY_enterStateFn records a null previous state, so an enemy that is
  // already in the hurt state starts it anew.
  d->state = nullptr;
  ENEMY_enterState(e, ENEMY_STATE_HURT);
}

// The index of the first of the enemy's volumes with an attack variable,
// -1 without one.
int32_t attackVolume(EntityRec* e) {
  HitVolumeSet* set = GAME_ext(e)->hitVolumes;
  if (!set) return -1;
  for (int32_t i = 0; i < set->count; ++i)
    if (set->volumes[i].flags & HITVOL_ATTACK) return i;
  return -1;
}

}  // namespace

void ENEMY_takeDamage(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  // The timer runs down on each call, with or without a hit, and is held at zero.
  x->invulnerabilityTimer -= g_clockTiming.step30;
  if (x->invulnerabilityTimer < 0.0f) x->invulnerabilityTimer = 0.0f;
  // A copy, because clearHit wipes the original while the flags and kinds are still needed.
  const FightDamageRecord hit = x->pendingHit;
  if (!(hit.damage > 0.0f)) return;
  // A gone attacker (released, its record maybe reused) counts as none.
  EntityRec* attacker = FIGHT_hitAttacker(&hit);
  // Set before any knock-back, which finds the attacker through this reference. The reference and
  // the kinds are stored even for a hit that is dropped below.
  ENEMY_refSet(&d->killer, attacker);
  d->attackerMagicKind = hit.magicKind;
  d->hitWeaponKind = hit.weaponKind;
  d->hitKind = hit.hitKind;
  d->deathKind = hit.deathKind;
  const uint32_t now = TIME_getGameMs();
  const bool scripted = (hit.flags & 0x10) != 0;
  const bool spawning = (d->status & ENEMY_ST_SPAWNING) != 0;
  // A guarded hit costs no health and does not restart the invulnerability time; the hurt message
  // goes out with zero damage. Flag 0x2 makes a hit pass the guard.
  if ((d->activity & ENEMY_ACT_GUARD) && !(hit.flags & 0x2)) {
    d->requests &= ~ENEMY_RQ_HURT;
    x->gameFlags &= ~ENEMY_GF_HURT;
    if (!scripted) {
      d->ignoredHits++;
      d->lastHitTime = now;
    }
    if (!spawning) ENEMY_knockBack(e);
    MSG_send(FMESS_GOTHURT, e, attacker, 0.0f);
    clearHit(x);
    return;
  }
  // These hits vanish without a message. They must still be cleared, or the same hit would land
  // once the condition ended.
  if ((d->status & ENEMY_ST_KILL_PENDING) || x->invulnerabilityTimer > 0.0f || spawning) {
    clearHit(x);
    return;
  }
  d->requests |= ENEMY_RQ_HURT;
  // Hits on an enemy already marked as hurt weaken step by step. With a modifier of 0.5 and a
  // minimum of 0.25 the multiplier goes 1, 0.5, 0.25 and stays there; a modifier of 1 leaves it
  // alone.
  if (x->gameFlags & ENEMY_GF_HURT) {
    x->hurtMultiplier *= x->hurtMultiplierModifier;
    if (x->hurtMultiplier < x->minHurtMultiplier) x->hurtMultiplier = x->minHurtMultiplier;
  }
  float damage = hit.damage;
  if (damage != 0.0f && d->variant == ENEMY_VARIANT_SHADE) {
    // The two rules multiply: 10 damage of weapon kind 0, weapon level 0 and magic kind 1 becomes
    // 5 and then 10 again.
    if (hit.weaponKind != 2 && hit.weaponLevel == 0) damage *= 0.5f;
    if (hit.magicKind == 1) damage *= 2.0f;
  }
  const float dealt = x->hurtMultiplier * damage;
  // With flag 0x4 health stays as it is, yet the message below still reports the computed damage.
  if (!(hit.flags & 0x4)) {
    x->health -= dealt;
    if (x->health < 0.0f) x->health = 0.0f;
  }
  const bool killingMove = (hit.flags & 0x1) != 0;
  // A killing move at zero health leaves its own request and no die request, so the dying branch
  // below is passed over.
  if (x->health <= 0.0f && killingMove) {
    d->requests |= ENEMY_RQ_KILLING_MOVE;
    if (d->champion && !(IV_globals.oneShotFlags & ENEMY_ONESHOT_EXECUTION_HELP)) {
      IV_globals.oneShotFlags |= ENEMY_ONESHOT_EXECUTION_HELP;
      g_gameHooks.ui.UI_showOverlay("helpexecution", nullptr, 0);
    }
    x->health = 0.0f;
  }
  MSG_send(FMESS_GOTHURT, e, attacker, dealt);
  x->invulnerabilityTimer = x->invulnerabilityTime;
  if (!scripted) {
    // The first hit after a pause counts 0, so four hits one second apart give 0, 1, 2, 3.
    // ENEMY_brains reacts above 2, thus at the fourth.
    d->recentHits = now - d->lastHitTime < kRecentHitMs ? d->recentHits + 1 : 0;
    d->lastHitTime = now;
  }
  if (d->type == ENEMY_TYPE_FETTER && !(hit.flags & (0x4 | 0x10))) g_enemySteps.fetterRecordHit(e, attacker);
  // The type's handler runs before the death test, which reads health afresh.
  ENEMY_typeEvent(e, ENEMY_EVENT_HURT);
  if (x->health <= 0.0f && !killingMove) {
    x->health = 0.0f;
    x->gameFlags &= ~ENEMY_GF_HURT;
    // The hurt request stays set beside this one; ENEMY_applyRequests looks at the die request
    // first.
    d->requests |= ENEMY_RQ_DIE;
    if (attacker) MSG_send(FMESS_DEATHBLOW, e, attacker);
    clearHit(x);
    return;
  }
  if (!spawning) ENEMY_knockBack(e);
  clearHit(x);
}

void ENEMY_applyRequests(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (d->requests & ENEMY_RQ_DIE) {
    ENEMY_enterState(e, ENEMY_STATE_DYING);
  } else if (d->requests & ENEMY_RQ_HURT) {
    // Magic kind 1 goes straight to the hurt state, past any roar armour.
    if (d->attackerMagicKind == 1) {
      forceHurt(e, d);
    } else if ((d->status & ENEMY_ST_ROAR) && !(d->requests & ENEMY_RQ_KILLING_MOVE)) {
      // Armour: a roar attack shrugs hits off until its hit window has
      // begun (the first attack key and a few frames).
      AnimNode* node = ENEMY_rootNode(e);
      const int32_t volume = attackVolume(e);
      float first = 0.0f;
      bool holds = true;
      // Without an attack volume, a root node or an attack key the armour holds for the whole
      // roar. With a first key at 10 it holds up to node time 14.
      if (volume >= 0 && node && ECOLL_firstAttackTime(e, volume, &first)) holds = node->time <= first + kArmourFrames;
      if (!holds) {
        forceHurt(e, d);
      } else if (!(d->requests & (ENEMY_RQ_KILLING_MOVE | ENEMY_RQ_DIE))) {
        // Dropping the request is what keeps the enemy out of the hurt state; the fields below
        // restart the push from zero, even when one is already running.
        d->requests &= ~ENEMY_RQ_HURT;
        d->roarStart = TIME_getGameMs();
        d->roarLength = 500;
        d->roarGain = 1.0f;
        d->roarPushDone = 0.0f;
        d->roarCueQueued = 0;
        d->status |= ENEMY_ST_ROAR_PUSH;
        if (node) node->flags |= kNodePushFlag;
      }
    } else {
      forceHurt(e, d);
    }
  }
  d->previousState = d->state;
}

const char* ENEMY_roarCue(int32_t type, int32_t variant) {
  // The variant is tested first, so a type that is silent as a normal enemy still gets a cue as a
  // variant.
  if (variant != ENEMY_VARIANT_NORMAL) return "AttackRoar";
  switch (type) {
    case ENEMY_TYPE_CYCLOPS:
      return "Attack-Roar";
    case ENEMY_TYPE_FETTER:
      return "Attack2_Block";
    case ENEMY_TYPE_TRIDENTGIRL:
    case ENEMY_TYPE_SPARTOI_TRIDENT:
    case ENEMY_TYPE_FURY:
    case ENEMY_TYPE_TALOS:
    case ENEMY_TYPE_DUMMY:
      return nullptr;
    default:
      return ENEMY_validType(type) ? "AttackRoar" : nullptr;
  }
}

void ENEMY_roarPush(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !(d->status & ENEMY_ST_ROAR_PUSH)) return;
  GameEntityExt* x = GAME_ext(e);
  if (!d->roarCueQueued) {
    d->roarCueQueued = 1;
    if (const char* cue = ENEMY_roarCue(d->type, d->variant)) g_enemySteps.queueRoarSound(e, cue);
  }
  AnimNode* node = ENEMY_rootNode(e);
  const float elapsed = static_cast<float>(TIME_getGameMs() - d->roarStart);
  const float length = static_cast<float>(d->roarLength);
  if (!(length > 0.0f) || elapsed > length) {
    d->status &= ~ENEMY_ST_ROAR_PUSH;
    x->pushSpeed = 0.0f;
    if (node) node->flags &= ~kNodePushFlag;
    return;
  }
  // The push covers its whole distance in the first half of its length: with 500 ms, b is 0.5 at
  // 125 ms and 1 from 250 ms on.
  float b = 2.0f * elapsed / length;
  if (b >= 1.0f) {
    b = 1.0f;
    if (node) node->flags &= ~kNodePushFlag;
  }
  const float frame = g_clockTiming.step60;
  if (frame > 0.0f) {
    // The speed is the distance still owed at this moment divided by the step, so the total comes
    // to roarGain at any frame rate. With b 0.5, gain 1 and 0.4 done, 0.1 is owed; a step of 2
    // gives speed 0.05.
    const float gain = b * d->roarGain - d->roarPushDone;
    x->pushSpeed = gain / frame;
    d->roarPushDone += gain;
  } else {
    // A zero step would divide by zero. roarPushDone is left alone, so the next step makes up the
    // distance.
    x->pushSpeed = 0.0f;
  }
}

void ENEMY_knockBack(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // Without an attacker there is nothing to turn toward.
  EntityRec* attacker = ENEMY_refGet(&d->killer);
  VEC3 me, at;
  if (!attacker || !ENEMY_position(e, &me) || !ENEMY_position(attacker, &at)) return;
  VEC3 dir = {at.x - me.x, at.y - me.y, 0.0f};
  const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
  // Too close to give a direction, and the division below needs a length above zero.
  if (length <= kKnockEpsilon) return;
  dir.x /= length;
  dir.y /= length;
  GameEntityExt* x = GAME_ext(e);
  d->knockBackSpeed = x->pushedModifier * GAME_ext(attacker)->hitPushModifier * x->initPushedSpeed;
  HX_MTXLINK* root = MODEL_getRootLink(x->model);
  // Building the rotation overwrites the matrix, so the translation is saved and put back to turn
  // the enemy on the spot.
  const VEC3 keep = {root->local.m[3][0], root->local.m[3][1], root->local.m[3][2]};
  MTX_rotationXYZ(0.0f, 0.0f, -IV_vectorYaw(&dir), &root->local);
  root->local.m[3][0] = keep.x;
  root->local.m[3][1] = keep.y;
  root->local.m[3][2] = keep.z;
}

// ---------------------------------------------------------------------------
// Choosers

namespace {

// Weighted choice among the rows that `match`: one row is itself; several
// draw r in [0, sum) and take the first whose running sum reaches r, or
// the first match. -1 when none matches.
template <typename Row, typename Match>
int32_t weightedPick(const Row* rows, int32_t count, Match match) {
  int32_t first = -1, matches = 0;
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i)
    if (match(rows[i])) {
      if (first < 0) first = i;
      ++matches;
      sum += rows[i].weight;
    }
  // No random number is drawn when there is nothing to choose between.
  if (matches <= 1) return first;
  const float r = uniform() * sum;
  float running = 0.0f;
  for (int32_t i = 0; i < count; ++i)
    if (match(rows[i])) {
      // Weights 1 and 3 sum to 4; a draw of 2.5 passes the first row (1) and stops at the second
      // (4).
      running += rows[i].weight;
      if (running >= r) return i;
    }
  return first;
}

}  // namespace

int32_t ENEMY_chooseReaction(EntityRec* e, int32_t key, int32_t kind) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return 0;
  const EnemyReactionRow* rows = d->tuning ? d->tuning->reactions : nullptr;
  const int32_t count = rows ? d->tuning->reactionCount : 0;
  int32_t chosen =
      weightedPick(rows, count, [&](const EnemyReactionRow& r) { return r.key == key && r.kind == kind; });
  if (chosen < 0) {
    // The last plain row of the key, else row 0.
    chosen = 0;
    // Without a break, a later match replaces an earlier one.
    for (int32_t i = 0; i < count; ++i)
      if (rows[i].key == key && rows[i].kind == 0) chosen = i;
  }
  MSG_send(ENEMY_REACTION, e, chosen);
  // With an empty table chosen is 0 and so is count, which gives animation 0 without reading a
  // row.
  return chosen < count ? rows[chosen].anim : 0;
}

int32_t ENEMY_chooseHurtAnim(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  return d ? ENEMY_chooseReaction(e, 0, d->hitKind) : 0;
}

int32_t ENEMY_chooseDeathAnim(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  return d ? ENEMY_chooseReaction(e, 1, d->deathKind) : 0;
}

int32_t ENEMY_chooseKillingMove(EntityRec* victim, int32_t weaponKind, int32_t magicKind) {
  EnemyDataBlock* d = ENEMY_data(victim);
  if (!d || !d->tuning || !d->tuning->killingMoves) return 0;
  const int32_t country = SYS_getCountry();
  if ((country == 1 || country == 2) && !IV_globals.killingMovesAllowed) return 0;
  // Magic kinds 2 and 3 share the rows listed under 1; other kinds must match their row exactly.
  const int32_t magic = magicKind == 2 || magicKind == 3 ? 1 : magicKind;
  const int32_t row = weightedPick(d->tuning->killingMoves, d->tuning->killingMoveCount,
                                   [&](const EnemyKillingMoveRow& r) { return r.weaponKind == weaponKind && r.magic == magic; });
  // No match is -1, which becomes 0, the answer for no killing move.
  return row + 1;
}

const char* ENEMY_killingMovePath(EntityRec* victim, int32_t number) {
  EnemyDataBlock* d = ENEMY_data(victim);
  if (!d || !d->tuning || !d->tuning->killingMoves || number < 1 || number > d->tuning->killingMoveCount)
    return nullptr;
  return d->tuning->killingMoves[number - 1].path;
}
