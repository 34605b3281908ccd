// Boss combat: levels, targets, alerts, the attack countdown and choice,
// steering, damage intake and turning.
#include "enemies/boss/combat.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "enemies/ai/target.h"
#include "game/combat/arbitration.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "world/clock/gameclock.h"
#include "world/collision/wcoll.h"
#include "world/entity/entityclass.h"

namespace {

const float kEpsilon = 1.1920929e-7f;
const float kDegrees = 0.017453292f;
// A distance held exactly for more tests than this lets the boss attack.
const int32_t kStallLimit = 50;
const float kStallDistance = 8.0f;
const float kSeparationRadius = 3.0f;
const float kSeparationFloor = 0.1f;
const float kHomePull = 2.0f;
const float kPushMin = 0.001f;
enum : int32_t { kKindPlayer = 1, kKindEnemy = 2 };

int32_t kindOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }

float uniform() { return static_cast<float>(RAND_next() * (1.0 / 4294967296.0)); }

float length(const VEC3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A vector too short to have a direction gives zero instead of a division by almost nothing.
// Callers test the result's length against 0 to notice this.
VEC3 unit(const VEC3& v) {
  const float l = length(v);
  return l > kEpsilon ? VEC3{v.x / l, v.y / l, v.z / l} : VEC3{0.0f, 0.0f, 0.0f};
}

HX_MTXLINK* rootLink(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  return model ? MODEL_getRootLink(model) : nullptr;
}

// The model's first (side) and second (back) axes.
bool axesOf(EntityRec* e, VEC3* a1, VEC3* a2) {
  HX_MTXLINK* link = rootLink(e);
  if (!link) return false;
  const MTX& m = link->local;
  *a1 = {m.m[0][0], m.m[0][1], m.m[0][2]};
  *a2 = {m.m[1][0], m.m[1][1], m.m[1][2]};
  return true;
}

// The target's movement of the last frame over the frame time (units per
// second; 0 when the frame time is 0).
VEC3 velocityOf(EntityRec* target, const VEC3& at) {
  const float step = g_clockTiming.step;
  if (!(step > 0.0f)) return {0.0f, 0.0f, 0.0f};
  const VEC3& was = GAME_ext(target)->previousPosition;
  return {(at.x - was.x) / step, (at.y - was.y) / step, (at.z - was.z) / step};
}

// Both the search for a new target and the check of the old one pass through here, so a player
// that dies or loses either of the two low flag bits stops being a target at the next check.
bool validTargetKind(EntityRec* t) {
  if (!t || kindOf(t) != kKindPlayer) return false;
  const uint32_t flags = GAME_ext(t)->gameFlags;
  return !(flags & GAMEFLAG_DEAD) && (flags & 0x3u) == 0x3u;
}

struct Search {
  EntityRec* boss;
  EntityRec* best;
  float bestScore;
};

int searchVisit(HitVolumeSet* found, void* user) {
  auto* s = static_cast<Search*>(user);
  EntityRec* c = found->owner;
  if (!c || !validTargetKind(c)) return 0;
  VEC3 me, at;
  if (!BOSS_position(s->boss, &me) || !BOSS_position(c, &at)) return 0;
  if (std::fabs(at.z - me.z) > GAME_ext(s->boss)->maxHeightDifference) return 0;
  float score;
  // Lower scores win. The search starts from FLT_MAX, so the first scored candidate gets in, and
  // the strict comparison keeps the earlier one on a tie.
  if (ENEMY_scoreCandidate(s->boss, c, &score) && score < s->bestScore) {
    s->bestScore = score;
    s->best = c;
  }
  return 0;
}

struct Alert {
  EntityRec* boss;
  EntityRec* target;
  EntityRec* partner;
};

int alertVisit(HitVolumeSet* found, void* user) {
  auto* a = static_cast<Alert*>(user);
  EntityRec* other = found->owner;
  if (!other || other == a->boss) return 0;
  BossDataBlock* o = BOSS_data(other);
  if (!o || !(o->stateFlags & BOSS_SF_ACTIVE) || (GAME_ext(other)->gameFlags & GAMEFLAG_DEAD)) return 0;
  // Only a boss without a target can be alerted, so an alert does not pull one away from its own
  // fight.
  if (ENEMY_refGet(&o->target)) return 0;
  VEC3 me, it;
  if (!BOSS_position(a->boss, &me) || !BOSS_position(other, &it)) return 0;
  // The height limit is that of the boss being alerted, not of the one that calls.
  if (std::fabs(it.z - me.z) > o->vars.alertHeight) return 0;
  if (!BOSS_checkTarget(other, a->target)) return 0;
  a->partner = other;
  return 1;
}

struct Separation {
  EntityRec* boss;
  VEC3 at;
  VEC3 sum;
};

int separationVisit(HitVolumeSet* found, void* user) {
  auto* s = static_cast<Separation*>(user);
  EntityRec* other = found->owner;
  if (!other || other == s->boss) return 0;
  // The strength of the push comes from the neighbour's tuning, not from the boss being steered.
  float modifier;
  if (BossDataBlock* o = BOSS_data(other))
    modifier = o->vars.separationModifier;
  else if (EnemyDataBlock* o = kindOf(other) == kKindEnemy ? ENEMY_data(other) : nullptr)
    modifier = o->level.separationModifier;
  else
    return 0;
  VEC3 it;
  if (!BOSS_position(other, &it)) return 0;
  const VEC3 v = {s->at.x - it.x, s->at.y - it.y, s->at.z - it.z};
  if (length(v) > kSeparationRadius) return 0;
  // The push is modifier / distance. With a modifier of 1, a neighbour 2 units away pushes by 0.5;
  // one at 0.05 is held to the floor of 0.1 and pushes by 10. Two entities on the same spot have
  // no direction and do not push.
  const float l = std::fmax(length(v), kSeparationFloor);
  const VEC3 u = unit(v);
  s->sum.x += u.x * modifier / l;
  s->sum.y += u.y * modifier / l;
  s->sum.z += u.z * modifier / l;
  return 0;
}

// Only a successful lookup that reports a blocked status counts. A point that cannot be located is
// treated as open.
bool probeBlocked(WorldCollideState* state, const VEC3& point) {
  WcollWalkResult result = {};
  return WCOLL_locateCached(state->mesh, state, &result, &point) && result.status == WCOLL_BLOCKED;
}

// Zeroing the record also zeroes its damage, which is how BOSS_hurt tells that no hit is waiting.
void clearHit(GameEntityExt* x) { std::memset(&x->pendingHit, 0, sizeof x->pendingHit); }

}  // namespace

int BOSS_position(EntityRec* e, VEC3* out) { return ENEMY_position(e, out); }

// Only the first count attacks are checked, so unused slots may hold any number. A sequence that
// passes has a definition for attack1, which BOSS_chooseSequence reads without a test of its own.
int BOSS_sequenceValid(EntityRec* e, const BossAttackSequence* seq) {
  if (!seq || seq->count < 1 || seq->count > 3) return 0;
  const int32_t numbers[3] = {seq->attack1, seq->attack2, seq->attack3};
  for (int32_t i = 0; i < seq->count; ++i)
    if (!BOSS_attackDef(e, numbers[i])) return 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Levels

void BOSS_setLevel(EntityRec* e, int32_t level) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !d->tuning || !d->tuning->levels || d->tuning->levelCount < 1) return;
  // Out-of-range levels are clamped rather than refused: with five rows, 0 becomes 1 and 9 becomes
  // 5.
  if (level < 1) level = 1;
  if (level > d->tuning->levelCount) level = d->tuning->levelCount;
  d->level = level;
  // Taken before the row is overwritten, so that the model is swapped only when its name really
  // changes.
  const char* was = d->vars.model;
  // Copies the whole row, which also refills maxAlerts after BOSS_targetAndAttack has counted it
  // down.
  d->vars = d->tuning->levels[level - 1];
  const char* model = d->vars.model;
  if (model && (!was || std::strcmp(was, model) != 0)) g_gameHooks.level.GAMENT_swapModel(e, model, model);
  // Has to follow the copy, because the weight is drawn between the new row's limits. The boss
  // also starts the level at full health.
  BOSS_drawAttackWeight(e);
  GameEntityExt* x = GAME_ext(e);
  x->health = x->maxHealth = d->vars.health;
  BOSS_applyScale(e);
}

void BOSS_applyScale(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  const VEC3 s = {d->vars.scale, d->vars.scale, d->vars.scale};
  IV_entitySetScale(e, &s);
}

void BOSS_restoreHealth(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  x->health = x->maxHealth = d->vars.health;
}

void BOSS_drawAttackWeight(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  const float lo = d->vars.minAttackWeight, hi = d->vars.maxAttackWeight;
  // With limits of 1 and 3, a draw of 0.25 gives 1.5.
  d->attackWeight = lo + uniform() * (hi - lo);
}

void BOSS_drawAttackDistance(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  // The chosen sequence's first attack sets the range, so this must run after the choice. Without
  // a choice, or with an attack that has no definition, the level's own range is used.
  const BossAttackDef* first = d->chosen ? BOSS_attackDef(e, d->chosen->attack1) : nullptr;
  const float lo = first ? first->rangeMin : d->vars.minAttackRange;
  const float hi = first ? first->rangeMax : d->vars.maxAttackRange;
  d->attackDistance = lo + uniform() * (hi - lo);
}

// ---------------------------------------------------------------------------
// Targets

EntityRec* BOSS_findTarget(EntityRec* e) {
  if (!BOSS_data(e) || !GAME_ext(e)->hitVolumes) return nullptr;
  Search s = {e, nullptr, FLT_MAX};
  ECOLL_queryNear(GAME_ext(e)->hitVolumes, GAME_ext(e)->visualRange, searchVisit, &s);
  return s.best;
}

EntityRec* BOSS_checkTarget(EntityRec* e, EntityRec* t) {
  if (!BOSS_data(e) || !validTargetKind(t)) return nullptr;
  VEC3 me, at;
  if (!BOSS_position(e, &me) || !BOSS_position(t, &at)) return nullptr;
  const GameEntityExt* x = GAME_ext(e);
  const VEC3 v = {at.x - me.x, at.y - me.y, at.z - me.z};
  if (length(v) <= x->visualRange && std::fabs(v.z) <= x->maxHeightDifference) return t;
  // Out of sight range or height, the target is still kept if there is no path network or the next
  // node can be used. Without a network, distance alone therefore never loses a target.
  if (!BOSS_network() || BOSS_nextNodeUsable(e)) return t;
  return nullptr;
}

float BOSS_targetAngle(EntityRec* e, EntityRec* t) {
  VEC3 me, at, a1, a2;
  if (!t || !BOSS_position(e, &me) || !BOSS_position(t, &at) || !axesOf(e, &a1, &a2)) return 0.0f;
  // Points from the target to the boss. It lines up with the back axis when the boss faces the
  // target, so the angle is then 0; the result is in radians and negative when the target lies
  // against the first axis.
  const VEC3 u = unit(VEC3{me.x - at.x, me.y - at.y, me.z - at.z});
  if (length(u) == 0.0f) return 0.0f;
  float c = a2.x * u.x + a2.y * u.y + a2.z * u.z;
  // Rounding can carry the dot product slightly past 1, where acos would give NaN.
  c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
  const float angle = std::acos(c);
  return (u.x * a1.x + u.y * a1.y + u.z * a1.z) > 0.0f ? -angle : angle;
}

// ---------------------------------------------------------------------------
// Attacks

int BOSS_canAttack(EntityRec* e, const BossAttackDef* def) {
  BossDataBlock* d = BOSS_data(e);
  EntityRec* target = d ? ENEMY_refGet(&d->target) : nullptr;
  VEC3 me, at;
  if (!def || !target || !BOSS_position(e, &me) || !BOSS_position(target, &at)) return 0;
  const VEC3 v = velocityOf(target, at);
  const VEC3 p = {at.x + def->predictTime * v.x, at.y + def->predictTime * v.y, at.z + def->predictTime * v.z};
  const float ahead = length(VEC3{p.x - me.x, p.y - me.y, p.z - me.z});
  const float dist = d->targetDistance;
  // Counts tests that see exactly the distance of the test before. A changed distance does not
  // reset the count; passing the range test or reaching the limit does. The 51st counted test
  // returns 1 and skips both range and arc.
  if (dist == g_boss.lastDistance && dist < kStallDistance) g_boss.stallCount++;
  g_boss.lastDistance = dist;
  if (g_boss.stallCount > kStallLimit) {
    g_boss.stallCount = 0;
    return 1;
  }
  // The range fails only if the present and the predicted distance both miss on the same side.
  // With a range of 2 to 6, a target at 8 that is predicted at 5 passes.
  if (dist < def->rangeMin && ahead < def->rangeMin) return 0;
  if (dist > def->rangeMax && ahead > def->rangeMax) return 0;
  g_boss.stallCount = 0;
  VEC3 facing;
  PLAYER_getGroundFacing(e, &facing);
  const VEC3 to = unit(VEC3{p.x - me.x, p.y - me.y, 0.0f});
  // Half the full arc is compared: a swingArc of 90 lets the predicted point lie less than 45
  // degrees to either side. A point straight above or below gives a dot product of 0, which passes
  // only for arcs over 180.
  return facing.x * to.x + facing.y * to.y > std::cos(0.5f * def->swingArc * kDegrees) ? 1 : 0;
}

void BOSS_chooseSequence(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  d->chosen = nullptr;
  EntityRec* target = ENEMY_refGet(&d->target);
  if (!target || !d->sequences) return;
  const bool held = (PLAYER_heldActionBits(target) & 0x3u) != 0;
  float sum = 0.0f;
  for (int32_t i = 0; i < d->sequenceCount; ++i) {
    const BossAttackSequence* s = &d->sequences[i];
    if (d->level < s->minLevel || !BOSS_sequenceValid(e, s)) continue;
    if (BOSS_attackDef(e, s->attack1)->kind == 2 && !held) continue;
    sum += s->probability;
    // A weighted choice in one pass: each valid sequence replaces the current one with chance
    // probability / sum so far. With probabilities 1 and 3, the first is taken at once and the
    // second replaces it when the draw times 4 is at most 3, so the final odds are 1 to 3.
    if (!d->chosen || uniform() * sum <= s->probability) d->chosen = s;
  }
}

void BOSS_rotateToward(EntityRec* e, const VEC3* back, float maxStep) {
  HX_MTXLINK* link = BOSS_data(e) ? rootLink(e) : nullptr;
  if (!link || !back) return;
  const VEC3 t = unit(VEC3{back->x, back->y, 0.0f});
  if (length(t) == 0.0f) return;
  MTX& m = link->local;
  float c = t.x * m.m[1][0] + t.y * m.m[1][1] + t.z * m.m[1][2];
  c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
  const float angle = std::acos(c);
  if (!(angle > 0.0f)) return;
  // The step never exceeds the remaining angle, so the turn ends on the wanted direction instead
  // of swinging around it.
  float step = maxStep < angle ? maxStep : angle;
  // The sign picks the shorter way round. A direction exactly opposite has no side, so the step
  // stays positive and the boss still turns.
  if (t.x * m.m[0][0] + t.y * m.m[0][1] + t.z * m.m[0][2] > 0.0f) step = -step;
  MTX turned;
  MTX_rotateZ(&m, step, &turned);
  m = turned;
  HX_mtxLinkUpdate(link);
}

void BOSS_turnToward(EntityRec* e, float rate) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  // BOSS_rotateToward aligns the back axis, so the way the boss should face is negated. The rate
  // is in radians per sixtieth of a second: at a step of 1/30 a rate of 0.05 turns by up to 0.1.
  const VEC3 back = {-d->moveDirection.x, -d->moveDirection.y, 0.0f};
  BOSS_rotateToward(e, &back, rate * 60.0f * g_clockTiming.step);
}

// ---------------------------------------------------------------------------
// Per-frame steps

void BOSS_hurt(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  const float dt = g_clockTiming.step;
  // Runs before the hit is looked at, so a hit in the frame the timer reaches 0 already counts.
  if (x->invulnerabilityTimer > 0.0f) x->invulnerabilityTimer = std::fmax(0.0f, x->invulnerabilityTimer - dt);
  // Works on a copy, since every path below that sees damage clears the pending record to keep the
  // hit from being taken twice.
  const FightDamageRecord hit = x->pendingHit;
  if (!(hit.damage > 0.0f)) return;
  if (x->invulnerabilityTimer > 0.0f) {
    // A hit during invulnerability is dropped, not put off until the timer ends.
    clearHit(x);
    return;
  }
  // Each hit during a reaction lowers the multiplier before its own damage is worked out. From
  // 1.0, with a modifier of 0.5 and a minimum of 0.3, two hits of 10 take 5 and then 3, as 0.25 is
  // raised to 0.3.
  if (x->gameFlags & BOSS_GF_IN_REACTION)
    x->hurtMultiplier = std::fmax(x->minHurtMultiplier, x->hurtMultiplier * x->hurtMultiplierModifier);
  const float damage = x->hurtMultiplier * hit.damage;
  x->health = std::fmax(0.0f, x->health - damage);
  // A released attacker counts as none.
  EntityRec* attacker = hit.attacker && FIGHT_entityValid(hit.attacker, hit.attackerSerial) ? hit.attacker : nullptr;
  MSG_send(FMESS_GOTHURT, e, attacker, damage);
  d->hurtFilter = hit.hitKind;
  d->dyingFilter = hit.deathKind;
  d->hitWord = hit.attackerState;
  if (x->health <= 0.0f) {
    x->gameFlags &= ~BOSS_GF_IN_REACTION;
    d->requests |= BOSS_RQ_DYING;
  } else {
    x->invulnerabilityTimer = x->invulnerabilityTime;
    VEC3 me, at;
    // Only a surviving boss with a valid attacker is turned and given a push speed, and not while
    // its current attack is of kind 2.
    if (attacker && !(d->stateFlags & BOSS_SF_KIND2) && BOSS_position(e, &me) && BOSS_position(attacker, &at)) {
      VEC3 v = {at.x - me.x, at.y - me.y, 0.0f};
      const int32_t part = PLAYER_getContactWeaponPart(attacker);
      const int32_t volume = part >= 0 ? PLAYER_weaponPartVolume(attacker, part) : -1;
      HitVolumeSet* set = GAME_ext(attacker)->hitVolumes;
      if (set && volume >= 0 && volume < set->capacity && set->volumes[volume].bone >= 0) {
        const VEC3& motion = set->volumes[volume].velocity;
        // The weapon's motion gives a better line than the attacker's position. It is negated to
        // point back to where the blow came from.
        v = {-motion.x, -motion.y, 0.0f};
      }
      const VEC3 w = {at.x - me.x, at.y - me.y, 0.0f};
      if (length(v) > kPushMin && length(w) > kPushMin) {
        // Keeps v on the attacker's side: with v = (1, 0) and the attacker at (-2, 0), the dot
        // product is -2 and v becomes (-1, 0).
        if (v.x * w.x + v.y * w.y < 0.0f) v = {-v.x, -v.y, 0.0f};
        d->pushStart = GAME_ext(attacker)->hitPushModifier * x->pushedModifier * x->initPushedSpeed;
        if (HX_MTXLINK* link = rootLink(e)) {
          MTX turned;
          MTX_rotationXYZ(0.0f, 0.0f, -IV_vectorYaw(&v), &turned);
          // The matrix is rebuilt from the yaw alone, so its translation row must be carried over
          // or the boss would jump to the origin.
          for (int c = 0; c < 4; ++c) turned.m[3][c] = link->local.m[3][c];
          link->local = turned;
          HX_mtxLinkUpdate(link);
        }
      }
    }
    MSG_send(BOSS_ACTIVATE, e);
    // During an attack of kind 2 the damage has been taken, but no hurt reaction is requested and
    // the attack goes on.
    if (!(d->stateFlags & BOSS_SF_KIND2)) d->requests |= BOSS_RQ_HURT;
  }
  clearHit(x);
}

void BOSS_steer(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  VEC3 sum = {0.0f, 0.0f, 0.0f};
  VEC3 a1, a2, at;
  auto add = [&sum](const VEC3& v, float k) {
    sum.x += v.x * k;
    sum.y += v.y * k;
    sum.z += v.z * k;
  };
  if (axesOf(e, &a1, &a2)) {
    // Uses the bits of the latest BOSS_probeWalls. Each set bit pushes against the offset of its
    // probe, and the diagonals push by half along both axes. With RIGHT and both right diagonals
    // set, the first axis gets -1 - 0.5 - 0.5 = -2 and the second cancels to 0.
    const uint32_t b = d->probeBits;
    if (b & BOSS_PROBE_BEHIND) add(a2, 1.0f);
    if (b & BOSS_PROBE_AHEAD) add(a2, -1.0f);
    if (b & BOSS_PROBE_RIGHT) add(a1, -1.0f);
    if (b & BOSS_PROBE_LEFT) add(a1, 1.0f);
    if (b & BOSS_PROBE_BACK_LEFT) { add(a2, 0.5f); add(a1, 0.5f); }
    if (b & BOSS_PROBE_FRONT_LEFT) { add(a2, -0.5f); add(a1, 0.5f); }
    if (b & BOSS_PROBE_BACK_RIGHT) { add(a2, 0.5f); add(a1, -0.5f); }
    if (b & BOSS_PROBE_FRONT_RIGHT) { add(a2, -0.5f); add(a1, -0.5f); }
  }
  if (BOSS_position(e, &at)) {
    if (HitVolumeSet* set = GAME_ext(e)->hitVolumes) {
      Separation s = {e, at, {0.0f, 0.0f, 0.0f}};
      ECOLL_queryNear(set, kSeparationRadius, separationVisit, &s);
      add(s.sum, 1.0f);
    }
    if (d->homeSet) {
      const VEC3 v = {d->home.x - at.x, d->home.y - at.y, d->home.z - at.z};
      const float l = length(v);
      // The pull towards home grows with distance and is capped: 1.5 units away it is 1.5, and 10
      // units away it is 2.
      if (l >= kHomePull)
        add(unit(v), kHomePull);
      else if (l > kEpsilon)
        add(unit(v), l);
    }
  }
  // The length is kept apart from the direction because BOSS_targetAndAttack compares it with a
  // threshold to decide on a move.
  d->steerMagnitude = length(sum);
  d->steerDirection = unit(sum);
}

void BOSS_probeWalls(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  WorldCollideState* state = x->worldCollide;
  // Without a mesh and a current face there is nothing to search from, so no wall bit is set.
  const bool located = state && state->mesh && state->face;
  // All bits are rebuilt on each call except the target's, which keeps its last value when there
  // is no target or no position to test.
  uint32_t bits = d->probeBits & BOSS_PROBE_TARGET;
  VEC3 t;
  if (EntityRec* target = ENEMY_refGet(&d->target); target && BOSS_position(target, &t)) {
    bits &= ~BOSS_PROBE_TARGET;
    if (located && probeBlocked(state, t)) bits |= BOSS_PROBE_TARGET;
  }
  if (!d->homeSet) bits |= BOSS_PROBE_NO_HOME;
  VEC3 p, a1, a2;
  if (located && BOSS_position(e, &p) && axesOf(e, &a1, &a2)) {
    struct Probe {
      uint32_t bit;
      float k1, k2;
    };
    // The offsets are multiples of the model's axes. With unit axes the straight probes reach 2
    // units and the diagonal ones about 1.41.
    static const Probe kProbes[] = {
        {BOSS_PROBE_BEHIND, 0.0f, -2.0f},     {BOSS_PROBE_AHEAD, 0.0f, 2.0f},
        {BOSS_PROBE_RIGHT, 2.0f, 0.0f},       {BOSS_PROBE_LEFT, -2.0f, 0.0f},
        {BOSS_PROBE_BACK_LEFT, -1.0f, -1.0f}, {BOSS_PROBE_FRONT_LEFT, -1.0f, 1.0f},
        {BOSS_PROBE_BACK_RIGHT, 1.0f, -1.0f}, {BOSS_PROBE_FRONT_RIGHT, 1.0f, 1.0f},
    };
    for (const Probe& q : kProbes) {
      const VEC3 point = {p.x + a1.x * q.k1 + a2.x * q.k2, p.y + a1.y * q.k1 + a2.y * q.k2,
                          p.z + a1.z * q.k1 + a2.z * q.k2};
      if (probeBlocked(state, point)) bits |= q.bit;
    }
  }
  d->probeBits = bits;
}

void BOSS_targetAndAttack(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (x->gameFlags & GAMEFLAG_DEAD) return;
  const float dt = g_clockTiming.step;
  d->scratch = 0;
  d->alertTimer = std::fmax(0.0f, d->alertTimer - dt);
  if (!(d->stateFlags & BOSS_SF_ACTIVE)) {
    d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_ENGAGED);
    return;
  }
  // A released target counts as none before any of its fields is read.
  EntityRec* target = ENEMY_refGet(&d->target);
  if (target) target = BOSS_checkTarget(e, target);
  if (!target) {
    target = BOSS_findTarget(e);
    // A newly found target starts the wait, so the boss does not alert others until alertWaitTime
    // has passed.
    if (target) d->alertTimer = d->vars.alertWaitTime;
  }
  ENEMY_refSet(&d->target, target);
  if (!target) {
    d->targetId = 0;
    d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_ENGAGED);
    return;
  }
  d->targetId = target->serial;
  x->gameFlags |= BOSS_GF_HAS_TARGET;
  // A maxAlerts of 0 turns alerts off. Positive counts go down with each partner found, 2 to 1 to
  // 0, while a negative one is never changed and so never runs out.
  if (d->vars.maxAlerts != 0 && d->alertTimer <= 0.0f && x->hitVolumes) {
    Alert a = {e, target, nullptr};
    ECOLL_queryNear(x->hitVolumes, d->vars.alertRadius, alertVisit, &a);
    if (a.partner) {
      BossDataBlock* o = BOSS_data(a.partner);
      ENEMY_refSet(&o->target, target);
      ENEMY_refSet(&d->alertPartner, a.partner);
      d->alertTimer = d->vars.alertWaitTime;
      if (d->vars.maxAlerts > 0) d->vars.maxAlerts--;
    }
  }
  VEC3 me, at;
  if (BOSS_position(e, &me) && BOSS_position(target, &at)) {
    const VEC3 v = {at.x - me.x, at.y - me.y, at.z - me.z};
    d->targetDistance = length(v);
    d->targetDirection = unit(v);
    if (d->homeSet) {
      d->targetToHome = {d->home.x - at.x, d->home.y - at.y, d->home.z - at.z};
      d->targetToHomeLength = length(d->targetToHome);
    }
  }
  d->targetAngle = BOSS_targetAngle(e, target);
  // The countdown stands still for as long as an attack request is pending.
  if (!(d->requests & BOSS_RQ_ATTACK)) {
    d->attackCountdown = std::fmax(0.0f, d->attackCountdown - dt);
    if (d->attackCountdown < d->vars.minAttackDelay) {
      if (d->controlFlags & BOSS_CF_FORCED_SEQUENCE) {
        // The forced sequence counts as chosen too: without the mark the
        // countdown's end would never request its attack.
        const int32_t i = d->forcedSequence;
        d->chosen = d->sequences && i >= 0 && i < d->sequenceCount ? &d->sequences[i] : nullptr;
        d->sequenceChosen = d->chosen ? 1 : 0;
      } else if (!d->sequenceChosen) {
        // The sequence is chosen before the countdown ends, so the distance to hold is known ahead
        // of the attack. The order matters, as the distance is drawn from the chosen sequence's
        // first attack.
        BOSS_chooseSequence(e);
        BOSS_drawAttackDistance(e);
        d->sequenceChosen = 1;
      }
    }
    if (d->attackCountdown == 0.0f && d->sequenceChosen) {
      d->sequenceChosen = 0;
      // The countdown starts again even if the attack below turns out to be impossible, so a
      // failed try waits for a fresh delay and a fresh choice. With delays of 2 and 5, a draw of
      // 0.5 gives 3.5.
      d->attackCountdown = d->vars.minAttackDelay + uniform() * (d->vars.maxAttackDelay - d->vars.minAttackDelay);
      const BossAttackDef* first =
          d->chosen && BOSS_sequenceValid(e, d->chosen) ? BOSS_attackDef(e, d->chosen->attack1) : nullptr;
      if (first && BOSS_canAttack(e, first)) {
        // An attack replaces any move request still standing.
        d->requests = (d->requests & ~BOSS_RQ_MOVES) | BOSS_RQ_ATTACK | BOSS_RQ_ENGAGED;
        if (x->maxHealth > 0.0f && x->health / x->maxHealth < d->vars.redrawHealthFraction) BOSS_drawAttackWeight(e);
        d->attackDistance = d->vars.maxAttackRange;
      }
    }
  }
  // A separate test rather than an else, because the request may have been set just above.
  if (d->requests & BOSS_RQ_ATTACK) {
    d->moveDirection = d->targetDirection;
  } else {
    d->requests &= ~BOSS_RQ_REROUTE;
    if (d->requests & BOSS_RQ_MOVES)
      d->moveTime += dt;
    else
      d->moveTime = 0.0f;
    d->moveDirection = d->targetDirection;
    // A move is decided when none is running or the running one has lasted over half a second; in
    // between it stands, which keeps the boss from changing its mind every frame. With steps of
    // 0.2 the third frame, at 0.6, decides again.
    if (d->moveTime == 0.0f || d->moveTime > 0.5f) {
      d->requests = (d->requests & ~BOSS_RQ_MOVES) | BOSS_RQ_ENGAGED;
      // The reroute request is cleared on each pass without an attack, so it lasts only until the
      // next one, while the move request stays for the whole interval.
      if (d->steerMagnitude > 0.1f) d->requests |= BOSS_RQ_REROUTE | BOSS_RQ_MOVE1;
      d->moveTime = 0.0f;
    }
  }
  // Sent on each pass that has a target, whether or not an attack was requested.
  MSG_send(FIGHT_ATTACK_REQUEST, e, target);
}
