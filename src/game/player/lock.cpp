// The player's lock-on targets and the head's look-at.
//
// Targets are kept as script references, so a target that was released in
// the meantime simply no longer resolves. Lock mode changes at most once per
// frame: the lock-toggled data flag is set by the change and cleared at the
// start of each update, so the lock functions may run several times a frame.
#include "game/player/lock.h"

#include <algorithm>
#include <cmath>

#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/actions.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// The head starts to look at a target within 75 degrees of its forward axis and keeps looking out
// to 85, so a target near the edge does not make it flicker.
constexpr float kCos75 = 0.25881904f;
constexpr float kCos85 = 0.08715574f;
constexpr float kMaxPitchDown = 0.95993114f;  // 55 degrees
constexpr float kMaxPitchUp = 0.7853982f;     // 45 degrees

int32_t typeOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }
bool isFighter(const EntityRec* e) {
  const int32_t t = typeOf(e);
  return t == FIGHT_KIND_PLAYER || t == FIGHT_KIND_ENEMY || t == FIGHT_KIND_BOSS;
}

// The live entity of a reference, or none.
EntityRec* resolve(ScriptRef ref) {
  // An entity that still resolves but has lost its live flag counts as gone.
  if (!ref) return nullptr;
  EntityRec* e = ENTITY_fromRef(ref);
  return e && (e->flags & ENTITY_LIVE) ? e : nullptr;
}

bool lockableRef(ScriptRef ref) { return PLAYER_isLockable(resolve(ref)); }

// The translation is in the last row, as matrices here work on row vectors. Without a model the
// world origin is returned, not a failure.
VEC3 rootPosition(EntityRec* e) {
  HX_MODEL* m = GAME_ext(e)->model;
  if (!m) return {0, 0, 0};
  const MTX& w = MODEL_getRootLink(m)->world;
  return {w.m[3][0], w.m[3][1], w.m[3][2]};
}

float frontLimit() { return g_player.cos110; }

// The lock upkeep shared by the three lock functions; 1 when locked.
int lockUpkeep(EntityRec* player) {
  // Runs in a fixed order: forget dead targets, leave lock mode if asked, choose the target to
  // lock, or else enter lock mode. It changes the player's state, so use PLAYER_hasLockedTarget
  // for a plain question.
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return 0;
  // From here on a non-zero reference means an entity that still resolves, though it may not be
  // lockable.
  if (g->autoTarget && !resolve(g->autoTarget)) g->autoTarget = 0;
  if (d->secondaryTarget && !resolve(d->secondaryTarget)) d->secondaryTarget = 0;
  const uint32_t bits = d->actionBits;
  const bool hold = d->lockMode == LOCK_MODE_HOLD;
  const bool toggled = (d->flags & PLAYERFLAG_LOCK_TOGGLED) != 0;
  if (g->gameFlags & PLAYER_GF_LOCK_MODE) {
    // In hold mode the lock ends once the control is up; in the other mode a fresh press ends it.
    const bool leave = hold ? !(bits & ACTION_PRIMARY_LOCK) : (bits & ACTION_PRIMARY_LOCK_PRESSED) != 0;
    // The press bit that entered lock mode would still be set on a second call in the same frame
    // and would leave it again at once; the toggled flag prevents that.
    if (!toggled && leave) {
      g->gameFlags &= ~PLAYER_GF_LOCK_MODE;
      d->flags |= PLAYERFLAG_LOCK_TOGGLED;
      return 0;
    }
    // Holding the secondary lock only redirects lockTarget. The primary target stays in
    // autoTarget, so letting go returns to it.
    if ((bits & ACTION_SECONDARY_LOCK) && lockableRef(d->secondaryTarget)) {
      d->lockTarget = d->secondaryTarget;
      return 1;
    }
    if (g->autoTarget) {
      if (lockableRef(g->autoTarget)) {
        d->lockTarget = g->autoTarget;
        return 1;
      }
      // The primary still resolves but can no longer be locked, so the secondary takes its place.
      // The secondary is emptied so that the same entity does not hold both roles.
      if (lockableRef(d->secondaryTarget)) {
        g->autoTarget = d->secondaryTarget;
        d->lockTarget = d->secondaryTarget;
        d->secondaryTarget = 0;
        return 1;
      }
    }
    // Nothing can be locked, but lock mode itself stays on.
    return 0;
  }
  const bool enter = hold ? (bits & ACTION_PRIMARY_LOCK) != 0 : (bits & ACTION_PRIMARY_LOCK_PRESSED) != 0;
  // Lock mode can only be entered with a lockable primary target. lockTarget is not set here; the
  // next call does that.
  if (lockableRef(g->autoTarget) && !toggled && enter) {
    g->gameFlags |= PLAYER_GF_LOCK_MODE;
    d->flags |= PLAYERFLAG_LOCK_TOGGLED;
    HELP_kindPerformed(player, HELP_KIND_PRIMARY_LOCK);
    return 1;
  }
  return 0;
}

// What the two scans share: the candidate, its height difference and its
// ground direction and squared distance; false when it is no candidate.
struct Candidate {
  EntityRec* e;
  float dz;
  VEC3 dir;
  float distSq;
};

bool candidate(HitVolumeSet* found, const PlayerScan* scan, Candidate* c) {
  EntityRec* e = found ? found->owner : nullptr;
  EntityRec* s = scan->searcher;
  // One entity can never be its own target, and the test below keeps players from targeting each
  // other.
  if (!e || e == s || !isFighter(e)) return false;
  if (typeOf(s) == FIGHT_KIND_PLAYER && typeOf(e) == FIGHT_KIND_PLAYER) return false;
  const VEC3 pe = rootPosition(e), ps = rootPosition(s);
  c->e = e;
  c->dz = std::fabs(pe.z - ps.z);
  if (c->dz > LOCK_MAX_HEIGHT) return false;
  VEC3 d = {pe.x - ps.x, pe.y - ps.y, 0.0f};
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // A candidate straight above or below has no ground direction; the zero vector then makes its
  // facing term neutral instead of dividing by zero.
  c->dir = len > 0.0f ? VEC3{d.x / len, d.y / len, 0.0f} : VEC3{0, 0, 0};
  c->distSq = VEC_distanceSquared(&pe, &ps);
  return true;
}

// Makes distance comparable with the other score terms: 8 units cost 1 point, or 12 units while
// active magic 1 is on, so farther targets count for more.
float distanceWeight(EntityRec* searcher) { return PLAYER_getActiveMagic(searcher) == 1 ? 1.0f / 144.0f : 1.0f / 64.0f; }

EntityRec* scan(EntityRec* player, HitNearFn score) {
  // The best score starts at the largest float, so the first valid candidate always beats it. The
  // scoring functions report through this record, and their return value is always 0.
  PlayerScan s = {3.402823466e+38f, player, nullptr};
  ECOLL_queryNear(GAME_ext(player)->hitVolumes, LOCK_SCAN_RADIUS, score, &s);
  return s.found;
}

// ---- Look-at ----

MTX matrixOf(const QUAT& q) {
  MTX m;
  QUAT_toMatrix(&q, &m);
  return m;
}

// The rotation of a then b, whatever order the quaternion product keeps:
// composed as matrices (row vectors: a applied first).
QUAT compose(const QUAT& a, const QUAT& b) {
  const MTX ma = matrixOf(a), mb = matrixOf(b);
  MTX m;
  MTX_multiplyRotation(&ma, &mb, &m);
  QUAT q;
  QUAT_fromMatrix(&q, &m);
  QUAT_normalise(&q);
  return q;
}

// The conjugate is the inverse only for a unit quaternion, so callers must pass a normalised one.
QUAT inverseOf(QUAT q) {
  QUAT_conjugate(&q);
  return q;
}

QUAT slerp(const QUAT& a, const QUAT& b, float t) {
  QUAT q;
  QUAT_slerp(&q, t, &a, &b);
  QUAT_normalise(&q);
  return q;
}

QUAT identityQuat() { return {0, 0, 0, 1}; }

VEC3 rowOf(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// A zero vector stays zero instead of turning into NaN.
VEC3 normalised(VEC3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0.0f ? VEC3{v.x / len, v.y / len, v.z / len} : VEC3{0, 0, 0};
}

VEC3 cross(const VEC3& a, const VEC3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A world rotation whose forward axis (negated y, as every entity's) points
// along the ground direction g, pitched up by p radians.
QUAT lookRotation(const VEC3& g, float p) {
  // g must be a unit vector on the ground, and p must stay short of straight up or down, where the
  // cross product with the world's up vanishes. With g = (0, -1, 0) and p = 0, side is (-1, 0, 0)
  // and the rows come out as the identity, the rest pose of an entity facing along negative y.
  const VEC3 up = {0, 0, 1};
  const VEC3 f = {g.x * std::cos(p), g.y * std::cos(p), std::sin(p)};
  const VEC3 side = normalised(cross(f, up));  // the forward and the world's up give the x axis
  const VEC3 headUp = cross(side, f);
  MTX m;
  MTX_identity(&m);
  const VEC3 rows[3] = {{-side.x, -side.y, -side.z}, {-f.x, -f.y, -f.z}, headUp};
  for (int r = 0; r < 3; ++r) {
    m.m[r][0] = rows[r].x;
    m.m[r][1] = rows[r].y;
    m.m[r][2] = rows[r].z;
  }
  QUAT q;
  QUAT_fromMatrix(&q, &m);
  QUAT_normalise(&q);
  return q;
}

// The world position of an entity's head, or its root without one.
VEC3 headPosition(EntityRec* e) {
  GameEntityExt* g = GAME_ext(e);
  HX_MODEL* m = g->model;
  if (!m) return {0, 0, 0};
  const MTX& root = MODEL_getRootLink(m)->world;
  if (g->headNode >= 0 && m->animator) {
    // The bone matrix is in model space, so it needs the root's world matrix. If the animator
    // cannot supply it, the root position below serves instead.
    MTX bone, world;
    if (ANM_getBoneModelMatrix(m->animator, g->headNode, &bone)) {
      MTX_multiply(&bone, &root, &world);
      return rowOf(world, 3);
    }
  }
  return rowOf(root, 3);
}

}  // namespace

int PLAYER_isLockable(EntityRec* entity) {
  return entity && (entity->flags & ENTITY_LIVE) && (GAME_ext(entity)->gameFlags & PLAYER_GF_TARGETABLE) ? 1 : 0;
}

// Leaves lockTarget as it was when no target remains, unlike PLAYER_updateLock, which then clears
// it.
int PLAYER_updateLockQuiet(EntityRec* player) { return lockUpkeep(player); }

int PLAYER_updateLock(EntityRec* player) {
  const int locked = lockUpkeep(player);
  PlayerDataBlock* d = PLAYER_data(player);
  if (d && !GAME_ext(player)->autoTarget && !d->secondaryTarget) {
    d->lockTarget = 0;
    return 0;
  }
  return locked;
}

// Asks the same questions as lockUpkeep in lock mode but changes nothing, so it can be called at
// any point in the frame.
int PLAYER_hasLockedTarget(EntityRec* player) {
  if (!player) return 0;
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || !(g->gameFlags & PLAYER_GF_LOCK_MODE)) return 0;
  if ((d->actionBits & ACTION_SECONDARY_LOCK) && lockableRef(d->secondaryTarget)) return 1;
  if (resolve(g->autoTarget) && (lockableRef(g->autoTarget) || lockableRef(d->secondaryTarget))) return 1;
  return 0;
}

int PLAYER_scorePrimary(HitVolumeSet* found, void* user) {
  auto* s = static_cast<PlayerScan*>(user);
  Candidate c;
  if (!candidate(found, s, &c)) return 0;
  const uint32_t flags = GAME_ext(c.e)->gameFlags;
  if (!(flags & PLAYER_GF_CANDIDATE) || (flags & PLAYER_GF_EXCLUDED)) return 0;
  VEC3 facing;
  PLAYER_getGroundFacing(s->searcher, &facing);
  const float f = dot(facing, c.dir);
  const float limit = frontLimit();
  // Outside lock mode, candidates too far behind the player are dropped; in lock mode they stay
  // and only score worse.
  if (!(GAME_ext(s->searcher)->gameFlags & PLAYER_GF_LOCK_MODE) && f < limit) return 0;
  // The lowest score wins. At equal height and straight ahead, a candidate 8 units away scores 1
  // and one 16 away scores 4; facing adds 0 straight ahead and 1 at the front limit.
  float score = c.dz * (2.0f / 3.0f) + c.distSq * distanceWeight(s->searcher) + (1.0f - f) / (1.0f - limit);
  // An entity that cannot be locked may still be chosen, so the head can look at it.
  if (!(flags & PLAYER_GF_TARGETABLE)) score += LOCK_UNLOCKABLE_PENALTY;
  if (score < s->best) {
    s->best = score;
    s->found = c.e;
  }
  return 0;
}

int PLAYER_scoreSecondary(HitVolumeSet* found, void* user) {
  auto* s = static_cast<PlayerScan*>(user);
  Candidate c;
  if (!candidate(found, s, &c)) return 0;
  const uint32_t flags = GAME_ext(c.e)->gameFlags;
  if (!(flags & PLAYER_GF_TARGETABLE) || (flags & PLAYER_GF_EXCLUDED)) return 0;
  PlayerDataBlock* d = PLAYER_data(s->searcher);
  // The current lock target is passed over, so that the secondary is a different entity to switch
  // to.
  if (d->lockTarget && resolve(d->lockTarget) == c.e) return 0;
  const float t = dot(c.dir, d->moveDirection);
  // Direction is measured from the player's movement, not facing: with a unit moveDirection, a
  // target that way adds 0 and one opposite adds 1. There is no front limit.
  const float score = c.dz * (2.0f / 3.0f) + c.distSq * distanceWeight(s->searcher) + (1.0f - t) / 2.0f;
  if (score < s->best) {
    s->best = score;
    s->found = c.e;
  }
  return 0;
}

void PLAYER_updateLockOn(EntityRec* player) {
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || !(g->gameFlags & PLAYER_GF_TARGETING)) return;
  const int locked = lockUpkeep(player);
  if (!g->autoTarget && !d->secondaryTarget) {
    d->lockTarget = 0;
    d->secondaryTarget = 0;
  } else if (locked) {
    // While the player is locked on the secondary target it is left alone; rescanning would
    // exclude it as the lock target and swap it away.
    if (d->lockTarget != d->secondaryTarget) {
      EntityRec* best = scan(player, PLAYER_scoreSecondary);
      d->secondaryTarget = best ? best->script : 0;
    }
  } else {
    // Clearing lockTarget lets the primary scan further down run.
    d->secondaryTarget = 0;
    d->lockTarget = 0;
  }

  if (PLAYER_isAttackablePlayer(player)) {
    if (PLAYER_hasLockedTarget(player)) {
      if (d->secondaryTarget != d->lockTarget && lockableRef(d->secondaryTarget))
        HELP_kindHint(player, HELP_KIND_ALTERNATE_LOCK);
    } else if (lockableRef(g->autoTarget)) {
      HELP_kindHint(player, HELP_KIND_PRIMARY_LOCK);
    }
  }

  // A standing lock freezes the primary target; the scan below would otherwise move it to whoever
  // scores best.
  if (d->lockTarget) return;

  EntityRec* best = scan(player, PLAYER_scorePrimary);
  if (best) {
    const ScriptRef c = best->script;
    // With no target yet, the best candidate is taken at once. Replacing one takes a rival that
    // stays best for LOCK_SWITCH_TIME, and any other result restarts the timer, so the target does
    // not jump between close scores.
    if (!g->autoTarget) g->autoTarget = c;
    if (c == g->autoTarget) {
      g->switchTimer = 0.0f;
    } else if (c == g->pendingCandidate) {
      g->switchTimer += g_clockTiming.step;
      if (g->switchTimer >= LOCK_SWITCH_TIME) {
        g->autoTarget = c;
        g->pendingCandidate = 0;
        g->switchTimer = 0.0f;
        // Hands the old head turn to PLAYER_lookAtBoneCallback, which fades it out while the new
        // look builds up from weight 0.
        g->previousLookRotation = g->lookRotation;
        g->lookWeight = 0.0f;
        g->lookFadeTimer = 1.0f;
      }
    } else {
      g->pendingCandidate = c;
      g->switchTimer = 0.0f;
    }
  } else {
    g->autoTarget = 0;
  }
  // Only ever set here; PLAYER_lookAtBoneCallback clears it once the look has faded out and no
  // target is left.
  if (g->autoTarget) g->gameFlags |= PLAYER_GF_LOOKING;
}

void PLAYER_lookAtBoneCallback(Animator* animator, int32_t bone, void* user) {
  auto* e = static_cast<EntityRec*>(user);
  if (!e || !animator) return;
  GameEntityExt* g = GAME_ext(e);
  if (g->headNode < 0) {
    g->lookWeight = 0.0f;
    return;
  }
  // The callback acts on the head bone alone and leaves the others as animated.
  if (bone != g->headNode || !(g->gameFlags & PLAYER_GF_LOOKING) || !g->model) return;
  // The bone's matrix of this evaluation, in the model's space; the
  // evaluation takes it (and the children build on it) after the callback.
  if (!ANM_module.scratch || bone >= animator->boneCount) return;
  MTX* boneMatrix = &ANM_module.scratch[bone];
  const MTX& root = MODEL_getRootLink(g->model)->world;

  // The head in the world.
  MTX head;
  MTX_multiply(boneMatrix, &root, &head);
  const VEC3 headAt = rowOf(head, 3);
  VEC3 axes[3];
  float scales[3];
  for (int r = 0; r < 3; ++r) {
    const VEC3 row = rowOf(head, r);
    // The scale is taken out because a quaternion holds rotation only; it is put back before the
    // matrix is stored.
    scales[r] = std::sqrt(dot(row, row));
    axes[r] = scales[r] > 0.0f ? VEC3{row.x / scales[r], row.y / scales[r], row.z / scales[r]} : row;
  }

  // Whether to look.
  bool look = false;
  VEC3 v = {0, 0, 0}, ground = {0, 0, 0};
  EntityRec* target = resolve(g->autoTarget);
  if (g->autoTarget && !target) g->autoTarget = 0;
  if (target && (g->gameFlags & PLAYER_GF_TARGETING)) {
    const VEC3 aim = headPosition(target);
    v = normalised({aim.x - headAt.x, aim.y - headAt.y, aim.z - headAt.z});
    ground = normalised({v.x, v.y, 0.0f});
    const VEC3 forward = {-axes[1].x, -axes[1].y, -axes[1].z};
    // A weight of 0 means the head is not looking yet, so the narrower angle applies.
    const float limit = g->lookWeight == 0.0f ? kCos75 : kCos85;
    look = dot(forward, v) >= limit;
  }

  MTX unscaled;
  MTX_identity(&unscaled);
  for (int r = 0; r < 3; ++r) {
    unscaled.m[r][0] = axes[r].x;
    unscaled.m[r][1] = axes[r].y;
    unscaled.m[r][2] = axes[r].z;
  }
  QUAT Q;
  QUAT_fromMatrix(&Q, &unscaled);
  QUAT_normalise(&Q);
  const float dt = g_clockTiming.step;
  if (g->lookFadeTimer > 0.0f) {
    // The fade lasts a sixth of a second. It changes Q, the base that both branches below build
    // on, so the old turn melts away under the new look.
    g->lookFadeTimer -= dt * 6.0f;
    if (g->lookFadeTimer <= 0.0f) {
      g->lookFadeTimer = 0.0f;
      g->previousLookRotation = identityQuat();
    } else {
      Q = compose(slerp(identityQuat(), g->previousLookRotation, g->lookFadeTimer), Q);
    }
  }

  // Equals 1 at 60 frames per second, so the weight moves 0.1 a frame and a full turn takes ten
  // frames at that rate.
  const float frameStep = dt * 60.0f;
  QUAT result;
  // Without a valid look, the last turn is replayed at falling weight on top of the current
  // animation.
  if (!look) {
    g->lookWeight -= frameStep * 0.1f;
    if (g->lookWeight <= 0.0f) {
      g->lookWeight = 0.0f;
      g->lookRotation = identityQuat();
      // With a target still set the flag stays, so the look can resume as soon as the target is
      // back within the angle.
      if (!g->autoTarget) g->gameFlags &= ~PLAYER_GF_LOOKING;
      return;
    }
    result = compose(slerp(identityQuat(), g->lookRotation, g->lookWeight), Q);
  } else {
    g->lookWeight = std::min(1.0f, g->lookWeight + frameStep * 0.1f);
    // Gives the size of the elevation only; the sign comes from v.z. The clamp keeps rounding from
    // pushing acos out of its domain. A target 60 degrees up is held to 45, one 60 degrees down to
    // 55.
    float p = std::acos(std::clamp(dot(ground, v), 0.0f, 1.0f));
    if (v.z < 0.0f)
      p = std::max(-p, -kMaxPitchDown);
    else
      p = std::min(p, kMaxPitchUp);
    const QUAT A = lookRotation(ground, p);
    // Kept relative to the animation, so the look can fade over it.
    g->lookRotation = compose(A, inverseOf(Q));
    result = slerp(Q, A, g->lookWeight);
  }

  // Back into the bone's space: the new world matrix with the head's scale
  // and place, through the inverse of the root and of the bind offset.
  MTX world = matrixOf(result);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) world.m[r][c] *= scales[r];
  world.m[3][0] = headAt.x;
  world.m[3][1] = headAt.y;
  world.m[3][2] = headAt.z;
  MTX rootInverse, out;
  // If the root cannot be inverted, the bone keeps its animated matrix.
  if (!MTX_inverse(&root, &rootInverse)) return;
  MTX_multiply(&world, &rootInverse, &out);
  // The bone's own offset is kept exactly, so the look turns the head without moving it.
  out.m[3][0] = boneMatrix->m[3][0];
  out.m[3][1] = boneMatrix->m[3][1];
  out.m[3][2] = boneMatrix->m[3][2];
  *boneMatrix = out;
}
