/*
 * Keeps characters from passing through each other and through obstacles, and reports touches of
 * triggers, pickups and context volumes. ECOLL_addToFrame links entities into a frame list and, on
 * first use, sets up the contact buffer and message handlers. The resolve step applies knockback,
 * then sweeps each listed entity's movement and corrects its position, repeating while contacts
 * turn up. The close step saves the model matrices and empties the list. The queries share one
 * contact buffer that each new query overwrites, so contacts must be used before the next. Trigger
 * touches run as a separate query that calls the touched volume's callback directly.
 */
#include "game/combat/contact.h"

#include <cmath>
#include <cstring>

#include "game/combat/volumes.h"
#include "game/main/gameentity.h"
#include "render/resources/model.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

enum : int32_t {
  kPlayer = 1,
  kEnemy = 2,
  kBoss = 3,
  kObject = 4,
  kTrigger = 5,
  kPickup = 10,
  kContext = 11,
  kBreakable = 13,
  kGate = 15,
  kCollidable = 16,
};

// State of the frame. The list is linked through each entity's frameNext; contacts holds only the
// results of the latest query, of which the first count entries are valid.
struct ContactModule {
  EntityRec* head;
  EntityContact* contacts;
  int32_t count;
  int32_t passes;
  bool handlers;
};
ContactModule g_contact = {};
EcollHelperCollidableFn g_helperCollidable = nullptr;

// An entity without a class gives 0, which matches none of the kinds above.
int32_t typeOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }
bool character(int32_t t) { return t == kPlayer || t == kEnemy || t == kBoss; }
bool transit(EntityRec* e) { return (GAME_ext(e)->status & 1) != 0; }
bool hasFlag(EntityRec* e, uint32_t f) { return (GAME_ext(e)->gameFlags & f) != 0; }

HX_MTXLINK* rootOf(EntityRec* e) { return MODEL_getRootLink(GAME_ext(e)->model); }
VEC3 positionOf(EntityRec* e) { return ECOLL_modelPosition(e); }
void setPosition(EntityRec* e, const VEC3& p) { ECOLL_setModelPosition(e, p); }
void settle(EntityRec* e) { ECOLL_settle(e); }

VEC3 sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float len(const VEC3& v) { return std::sqrt(IV_vecDot(&v, &v)); }
// Normalises above the tolerance; answers the length before.
float normalise(VEC3* v) {
  const float l = len(*v);
  if (l > ECOLL_TOLERANCE) IV_vecScale(v, v, 1.0f / l);
  return l;
}
void spend(GameEntityExt* x) {
  x->slideBudget -= ECOLL_SLIDE_COST;
  if (x->slideBudget < 0.0f) x->slideBudget = 0.0f;
}

bool inList(const HitVolumeSet* set) { return set && set->node.inList && set->node.list; }

// The set's volume i is used when its flags have a bit of the mask; a set
// without a volume array uses all its shapes.
int32_t volumeCount(const HitVolumeSet* set) { return set->volumes ? set->capacity : set->count; }
bool volumeUsed(const HitVolumeSet* set, int32_t i, uint32_t mask) {
  return !set->volumes || (set->volumes[i].flags & mask) != 0;
}

// other is the opposing character, or null for an obstacle; resolve() picks the response by it.
void addContact(EntityRec* other, const SweepResult& r) {
  if (g_contact.count >= ECOLL_MAX_CONTACTS) return;  // further contacts of the query are dropped
  g_contact.contacts[g_contact.count].other = other;
  g_contact.contacts[g_contact.count].result = r;
  ++g_contact.count;
}

// Returns the entity to where its movement began. The flag survives until the next
// ECOLL_addToFrame, which lets putBackCount grow over successive frames and resets it after a
// frame without a put-back. Model links and volumes are not refreshed here; that is left to the
// caller's settle().
void putBack(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  x->collideFrameFlags |= ECOLL_FRAME_PUT_BACK;
  ++x->putBackCount;
  setPosition(e, x->previousPosition);
}

CollVolume sphereAt(const VEC3& centre, float radius) {
  CollVolume v;
  COLL_volumeInit(&v, COLL_SPHERE);
  v.pos = centre;
  v.dims = {radius, 0, 0};
  v.matrix = nullptr;
  return v;
}

float sweepRadius(EntityRec* e, const CollShape* shape) {
  if (typeOf(e) == kBoss) return shape->volume.dims.y;
  return GAME_ext(e)->bodyRadius;
}

// Adds the contacts of the obstacle's volumes against the character's
// segment of the frame; answers how many were added.
int32_t obstacleSweep(HitVolumeSet* o, EntityRec* e) {
  EntityRec* obstacle = o->owner;
  const bool collidable = typeOf(obstacle) == kCollidable;
  const EcollCollidable words = collidable ? ECOLL_collidable(o) : EcollCollidable{};
  const int32_t before = g_contact.count;
  CollVolume segment;
  // Sweeping the whole path from the previous position catches a fast character that would
  // otherwise step over a thin obstacle. The obstacle itself is taken where it stands now.
  COLL_volumeInit(&segment, COLL_SEGMENT);
  segment.pos = GAME_ext(e)->previousPosition;
  segment.end = positionOf(e);
  segment.matrix = nullptr;
  for (int32_t i = 0; i < volumeCount(o); ++i) {
    if (!volumeUsed(o, i, 1)) continue;
    // Shape ids start at 1 while volume indices start at 0.
    const CollShape* shape = COLL_findShape(o->shapes, i + 1);
    if (!shape) continue;
    SweepResult r = {};
    switch (shape->volume.kind) {
      case COLL_SPHERE: COLL_sweepSegmentSphere(&segment, &shape->volume, &r); break;
      case COLL_CYLINDER: COLL_sweepSegmentCylinder(&segment, &shape->volume, &r); break;
      case COLL_OBOX: COLL_sweepSegmentBox(&segment, &shape->volume, &r); break;
      // Other shape kinds do not stop characters; this continues the volume loop, not just the
      // switch.
      default: continue;
    }
    // A character already inside is then left alone, and only a crossing of the surface counts.
    if (collidable && words.ignoreInside == 1) r.startInside = 0;
    if (collidable && words.enemiesOnly == 1 && typeOf(e) != kEnemy) continue;
    if (r.count > 0 || r.startInside) addContact(nullptr, r);
  }
  return g_contact.count - before;
}

// Sweeps two characters against each other as moving spheres, taking their cylinder shapes only as
// a sign that they take part. Both sides' movements count, so two characters that swap places
// within a frame still meet.
void characterPair(EntityRec* e, EntityRec* n) {
  GameEntityExt* ex = GAME_ext(e);
  GameEntityExt* nx = GAME_ext(n);
  HitVolumeSet* a = ex->hitVolumes;
  HitVolumeSet* b = nx->hitVolumes;
  for (int32_t i = 0; i < volumeCount(a); ++i) {
    if (!volumeUsed(a, i, 1)) continue;
    const CollShape* sa = COLL_findShape(a->shapes, i + 1);
    if (!sa || sa->volume.kind != COLL_CYLINDER) continue;
    for (int32_t j = 0; j < volumeCount(b); ++j) {
      if (!volumeUsed(b, j, 1)) continue;
      const CollShape* sb = COLL_findShape(b->shapes, j + 1);
      if (!sb || sb->volume.kind != COLL_CYLINDER) continue;
      const float ra = sweepRadius(e, sa), rb = sweepRadius(n, sb);
      const CollVolume a0 = sphereAt(ex->previousPosition, ra), a1 = sphereAt(positionOf(e), ra);
      const CollVolume b0 = sphereAt(nx->previousPosition, rb), b1 = sphereAt(positionOf(n), rb);
      SweepResult r = {};
      COLL_sweepSpheres(&a0, &a1, &b0, &b1, &r);
      // Read before the flags change below, so it tells whether the pair was already passing
      // through each other when the test began.
      const bool mayOverlap = ((ex->gameFlags | nx->gameFlags) & ECOLL_FLAG_OVERLAP) != 0;
      if (r.startInside) {
        ex->gameFlags |= ECOLL_FLAG_TOUCHED;
        nx->gameFlags |= ECOLL_FLAG_TOUCHED;
        if (!mayOverlap) {
          // Spawned overlapping: enemies may pass through until they part.
          if (typeOf(e) == kEnemy) ex->gameFlags |= ECOLL_FLAG_OVERLAP;
          if (typeOf(n) == kEnemy) nx->gameFlags |= ECOLL_FLAG_OVERLAP;
          // With the inside state cleared, a fresh overlap that involves an enemy adds no contact,
          // because the flag just set stops it below. Between a player and a boss no flag is set,
          // and a contact is added only if the sweep also found a hit.
          r.startInside = 0;
        }
      }
      if (r.count > 0 || r.startInside) {
        ex->gameFlags |= ECOLL_FLAG_TOUCHED;
        nx->gameFlags |= ECOLL_FLAG_TOUCHED;
        // A pair that may overlap is still marked as touched above; ECOLL_closeFrame reads that
        // mark to keep the permission until they part.
        if (((ex->gameFlags | nx->gameFlags) & ECOLL_FLAG_OVERLAP) == 0) addContact(n, r);
      }
    }
  }
}

bool excluded(EntityRec* e) {
  return transit(e) || hasFlag(e, ECOLL_FLAG_COLLISION_OFF) || hasFlag(e, ECOLL_FLAG_EXCLUDED);
}

bool bossMayCollide(EntityRec* boss) {
  // Bit 0x10 of the first word of a boss's data block lets collidable models
  // stop it.
  const void* data = GAME_ext(boss)->classData;
  // Stays 0 for a boss without a data block, so collidable models do not stop it.
  uint32_t word = 0;
  if (data) std::memcpy(&word, data, sizeof word);
  return (word & 0x10) != 0;
}

// Chooses the test by the type of the volume found. The user pointer is the moving character, and
// contacts are added for it alone; the other entity gets its turn when its own query runs.
int characterCallback(SpatialNode* found, SpatialNode*, void* user) {
  auto* e = static_cast<EntityRec*>(user);
  auto* fs = static_cast<HitVolumeSet*>(found->owner);
  if (!fs || !fs->owner || fs->owner == e) return 0;
  EntityRec* n = fs->owner;
  const int32_t tn = typeOf(n), te = typeOf(e);
  if (character(tn)) {
    if (!character(te) || excluded(e) || excluded(n)) return 0;
    characterPair(e, n);
  } else if (tn == kObject || tn == kBreakable || tn == kGate) {
    if (!character(te) || transit(e) || hasFlag(e, ECOLL_FLAG_COLLISION_OFF) ||
        hasFlag(n, ECOLL_FLAG_COLLISION_OFF))
      return 0;
    if (tn == kObject && te == kBoss) {
      if (obstacleSweep(fs, e) > 0) MSG_send(MSG_DROLM_TEMP, n);
    } else if (tn == kBreakable) {
      // The breakable is told of the touch without a shape or distance, and its contact remains,
      // so the character is still stopped. A contact that lasts over several passes calls this
      // again in the same frame.
      if (obstacleSweep(fs, e) > 0 && GAME_ext(n)->touched) {
        const EcollTouch touch = {fs, nullptr, GAME_ext(e)->hitVolumes, 0, 0.0f};
        GAME_ext(n)->touched(&touch);
      }
      return 0;
    }
    obstacleSweep(fs, e);
  } else if (tn == kContext) {
    if (transit(n) || transit(e) || hasFlag(n, ECOLL_FLAG_COLLISION_OFF) ||
        hasFlag(e, ECOLL_FLAG_COLLISION_OFF | ECOLL_FLAG_NO_TRIGGERS))
      return 0;
    obstacleSweep(fs, e);
  } else if (tn == kCollidable && ECOLL_collidable(fs).active) {
    // Players and enemies need their collision on and must not be in transit; a boss is decided by
    // its data bit alone.
    const bool walker = (te == kPlayer || te == kEnemy) && !transit(e) && !hasFlag(e, ECOLL_FLAG_COLLISION_OFF);
    if (walker || (te == kBoss && bossMayCollide(e))) obstacleSweep(fs, e);
  }
  return 0;
}

// The gate branch of characterCallback on its own, for the extra pass in ECOLL_resolveFrame.
int gateCallback(SpatialNode* found, SpatialNode*, void* user) {
  auto* e = static_cast<EntityRec*>(user);
  auto* fs = static_cast<HitVolumeSet*>(found->owner);
  if (!fs || !fs->owner || fs->owner == e || typeOf(fs->owner) != kGate) return 0;
  if (!character(typeOf(e)) || transit(e) || hasFlag(e, ECOLL_FLAG_COLLISION_OFF) ||
      hasFlag(fs->owner, ECOLL_FLAG_COLLISION_OFF))
    return 0;
  obstacleSweep(fs, e);
  return 0;
}

// Separates two characters that met at fraction t of the frame's movement. Both go to their
// touching positions, get opposite knockback and then slide sideways along the contact. n points
// from e towards g.
void twoCharacters(EntityRec* e, EntityRec* g, float t, VEC3 n) {
  GameEntityExt* ex = GAME_ext(e);
  GameEntityExt* gx = GAME_ext(g);
  // Once either budget is used up both return to their starts, since moving only one could leave
  // them overlapping.
  if (ex->slideBudget == 0.0f || gx->slideBudget == 0.0f) {
    putBack(e);
    putBack(g);
    settle(g);
    return;
  }
  n.z = 0.0f;
  if (normalise(&n) < ECOLL_TOLERANCE) {
    putBack(e);
    putBack(g);
  }
  const VEC3 o = sub(positionOf(e), ex->previousPosition);
  const VEC3 u = sub(positionOf(g), gx->previousPosition);
  VEC3 v, w;
  // From a start at 0 and a movement of 4, t = 0.25 gives a touching position of 1.
  IV_vecMulAdd(&v, &ex->previousPosition, &o, t);
  IV_vecMulAdd(&w, &gx->previousPosition, &u, t);
  VEC3 A = sub(o, u);
  if (len(A) > ECOLL_TOLERANCE) {
    // Taken before A is normalised, so B keeps the relative movement along the normal. With
    // movements (2,0) and (-1,0) and normal (1,0), A is (3,0) and B is 3: e is thrown towards -x
    // and g towards +x, each by 3 times the rate. Players and bosses take no knockback.
    const float B = IV_vecDot(&A, &n);
    normalise(&A);
    const float rate = g_clockTiming.rate;
    if (typeOf(e) != kPlayer && typeOf(e) != kBoss) {
      ex->knockbackTime = 0.5f;
      IV_vecScale(&ex->knockbackVelocity, &A, -rate * B);
    }
    if (typeOf(g) != kPlayer && typeOf(g) != kBoss) {
      gx->knockbackTime = 0.5f;
      IV_vecScale(&gx->knockbackVelocity, &A, rate * B);
    }
  }
  // The small step apart keeps the next sweep from starting in contact.
  IV_vecMulAdd(&v, &v, &n, -0.001f);
  IV_vecMulAdd(&w, &w, &n, 0.001f);
  const VEC3 d = {-n.y, n.x, 0.0f};
  // Each slides by the part of its own movement that runs along the contact, scaled by its
  // remaining budget.
  IV_vecMulAdd(&v, &v, &d, IV_vecDot(&o, &d) * ex->slideBudget * 1.3f);
  IV_vecMulAdd(&w, &w, &d, IV_vecDot(&u, &d) * gx->slideBudget * 1.3f);
  spend(ex);
  spend(gx);
  setPosition(e, v);
  setPosition(g, w);
  // Only g is settled here; resolve() settles e after this returns.
  settle(g);
}

// Carries the character along an obstacle's surface from the point of contact. An exhausted budget
// or a normal too short to give a direction puts it back instead.
void slide(EntityRec* e, float, VEC3 n, VEC3 P) {
  GameEntityExt* ex = GAME_ext(e);
  const float l = normalise(&n);
  if (l < ECOLL_TOLERANCE || ex->slideBudget == 0.0f) {
    putBack(e);
    return;
  }
  const VEC3 at = positionOf(e);
  const VEC3 M = sub(at, ex->previousPosition);
  VEC3 T;
  // Removes the part of the movement that goes into the surface: movement (3,-4) against normal
  // (0,1) leaves (3,0).
  IV_vecMulAdd(&T, &M, &n, -IV_vecDot(&M, &n));
  // A head-on movement has no direction along the surface, so the character stops at the contact
  // point.
  if (normalise(&T) < ECOLL_TOLERANCE) T = {0, 0, 0};
  const VEC3 toEnd = sub(at, P);
  // The slide covers the distance still to go along the surface, scaled by the budget, and the
  // next line lifts the point slightly off the surface.
  IV_vecMulAdd(&P, &P, &T, ex->slideBudget * IV_vecDot(&toEnd, &T));
  IV_vecMulAdd(&P, &P, &n, 0.001f);
  spend(ex);
  setPosition(e, P);
}

void resolve(EntityRec* e) {
  GameEntityExt* ex = GAME_ext(e);
  // An overlap takes precedence over any crossing, and only the first one is handled per call. The
  // push moves previousPosition too, so the next sweep starts from the corrected place. A budget
  // of 1.0 moves it by 1.1 times the push.
  for (int32_t i = 0; i < g_contact.count; ++i) {
    const SweepResult& r = g_contact.contacts[i].result;
    if (!r.startInside) continue;
    // Started inside: pushed out by the push, a little more while the
    // budget lasts.
    IV_vecMulAdd(&ex->previousPosition, &ex->previousPosition, &r.push, ex->slideBudget * 0.1f + 1.0f);
    spend(ex);
    setPosition(e, ex->previousPosition);
    return;
  }
  // Of the crossings the earliest one counts, as later ones lie beyond a point the character will
  // not reach.
  int32_t best = -1;
  for (int32_t i = 0; i < g_contact.count; ++i) {
    const SweepResult& r = g_contact.contacts[i].result;
    if (r.count <= 0) continue;
    if (best < 0 || r.contact[0].time < g_contact.contacts[best].result.contact[0].time) best = i;
  }
  if (best < 0) return;
  const SweepContact& c = g_contact.contacts[best].result.contact[0];
  // Two characters are moved together only when this is the sole contact. With several, the entity
  // slides along the earliest, even if that belongs to a character.
  EntityRec* g = g_contact.count == 1 ? g_contact.contacts[0].other : nullptr;
  if (g)
    twoCharacters(e, g, c.time, c.normal);
  else
    slide(e, c.time, c.normal, c.point);
  settle(e);
}

// Starts a fresh set of contacts, so results of the query before are lost. Answers 0 without a
// buffer or when the entity's volumes are in no spatial list.
int32_t collect(EntityRec* e, SpatialCallback callback) {
  HitVolumeSet* set = GAME_ext(e)->hitVolumes;
  g_contact.count = 0;
  if (!g_contact.contacts || !inList(set)) return 0;
  COLL_spatialQueryNode(set->node.list, &set->node, 0.0f, callback, e);
  return g_contact.count;
}

// True when there was a contact, whatever resolve() made of it; this is what keeps the passes
// going.
bool query(EntityRec* e, SpatialCallback callback) {
  if (collect(e, callback) == 0) return false;
  resolve(e);
  return true;
}

int resolveHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ECOLL_resolveFrame();
  return 0;
}
int closeHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ECOLL_closeFrame();
  return 0;
}

// The trigger test: the first hit of the character's trigger segment on a
// volume of the mask, with its shape; -1 when none.
float triggerTest(HitVolumeSet* f, EntityRec* k, uint32_t mask, CollShape** hit) {
  GameEntityExt* kx = GAME_ext(k);
  CollVolume segment;
  COLL_volumeInit(&segment, COLL_SEGMENT);
  segment.pos = kx->triggerStart;
  segment.end = kx->previousPosition;
  segment.matrix = nullptr;
  for (int32_t i = 0; i < volumeCount(f); ++i) {
    if (!volumeUsed(f, i, mask)) continue;
    CollShape* shape = COLL_findShape(f->shapes, i + 1);
    if (!shape) continue;
    const float d = COLL_volumeDistance(&segment, &shape->volume);
    // -1 is the exact value for no hit. The first volume by index wins, not the nearest, and *hit
    // is written only on success.
    if (d != -1.0f) {
      *hit = shape;
      return d;
    }
  }
  return -1.0f;
}

// Calls the callback of a touched volume, filtered by both types. The callback gets the volume
// set, the shape hit, the character's own set, the mask and the distance.
int triggerCallback(SpatialNode* found, SpatialNode*, void* user) {
  auto* k = static_cast<EntityRec*>(user);
  auto* f = static_cast<HitVolumeSet*>(found->owner);
  if (!f || !f->owner || f->owner == k) return 0;
  EntityRec* t = f->owner;
  // A record with its own callback belongs to a helper: its owner has no
  // game extension.
  void (*touched)(const EcollTouch*) = f->contact ? f->contact : GAME_ext(t)->touched;
  // Without a callback nothing below runs, the floor lift included.
  if (!touched) return 0;
  const int32_t tt = typeOf(t), tk = typeOf(k);
  HitVolumeSet* q = GAME_ext(k)->hitVolumes;
  CollShape* shape = nullptr;
  if (tt == kTrigger || tt == kPickup) {
    if (tt == kTrigger && (!character(tk) || hasFlag(k, ECOLL_FLAG_NO_TRIGGERS))) return 0;
    // Pickups react to the player alone, and ECOLL_FLAG_NO_TRIGGERS does not stop them.
    if (tt == kPickup && tk != kPlayer) return 0;
    const float d = triggerTest(f, k, ECOLL_TOUCH, &shape);
    if (d != -1.0f) {
      const EcollTouch touch = {f, shape, q, ECOLL_TOUCH, d};
      touched(&touch);
    }
  } else if (tt == kContext) {
    if (tk != kPlayer || hasFlag(k, ECOLL_FLAG_NO_TRIGGERS)) return 0;
    float d = triggerTest(f, k, ECOLL_CONTEXT, &shape);
    if (d != -1.0f) {
      const EcollTouch touch = {f, shape, q, ECOLL_CONTEXT, d};
      touched(&touch);
    }
    // A second test with another mask, so one context entity can have separate volumes for the
    // touch and for raising the floor.
    d = triggerTest(f, k, ECOLL_FLOOR_LIFT, &shape);
    WorldCollideState* state = GAME_ext(k)->worldCollide;
    if (d != -1.0f && state) {
      // The lift grows by a quarter of the time step with each call that hits, up to
      // WCOLL_MAX_LIFT; the frame number records when it was last raised.
      float lift = state->result.lift + g_clockTiming.step * 0.25f;
      if (lift > WCOLL_MAX_LIFT) lift = WCOLL_MAX_LIFT;
      state->result.lift = lift;
      state->result.liftFrame = TIME_getFrameCount();
    }
  }
  return 0;
}

}  // namespace

EcollCollidable ECOLL_collidable(const HitVolumeSet* set) {
  if (!set || !set->owner) return {};
  // The owner of a set with its own callback has no game extension to read, so the registered
  // function answers for it. With none registered the default value is used.
  if (set->contact) return g_helperCollidable ? g_helperCollidable(set->owner) : EcollCollidable{};
  const GameEntityExt* x = GAME_ext(set->owner);
  return {x->collidableActive, x->collidableIgnoreInside, x->collidableEnemiesOnly};
}

void ECOLL_setHelperCollidable(EcollHelperCollidableFn fn) { g_helperCollidable = fn; }

VEC3 ECOLL_modelPosition(EntityRec* entity) {
  const MTX& m = rootOf(entity)->local;
  return {m.m[3][0], m.m[3][1], m.m[3][2]};
}
// Writes only the local translation. World links and hit volumes keep the old place until
// ECOLL_settle.
void ECOLL_setModelPosition(EntityRec* entity, const VEC3& position) {
  MTX& m = rootOf(entity)->local;
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
}
// The link is updated before the volumes so that these can follow the new position.
void ECOLL_settle(EntityRec* entity) {
  HX_mtxLinkUpdate(rootOf(entity));
  ECOLL_updateVolumes(entity);
}

// out may be the same vector as v, as the whole result is built before it is assigned;
// ECOLL_resolveFrame and others use IV_vecMulAdd in place too.
void IV_vecScale(VEC3* out, const VEC3* v, float s) { *out = {v->x * s, v->y * s, v->z * s}; }
void IV_vecMulAdd(VEC3* out, const VEC3* a, const VEC3* b, float s) {
  *out = {a->x + s * b->x, a->y + s * b->y, a->z + s * b->z};
}

// Enters an entity for this frame's contact resolution and gives it a full slide budget. If the
// buffer cannot be allocated the entity stays unlisted, and the next call tries again.
void ECOLL_addToFrame(EntityRec* entity) {
  if (!g_contact.contacts) {
    g_contact.contacts = static_cast<EntityContact*>(
        MEM_alloc(sizeof(EntityContact) * ECOLL_MAX_CONTACTS, MEM_FROM_TOP));
    if (!g_contact.contacts) return;
    g_contact.head = nullptr;
    g_contact.count = 0;
  }
  if (!g_contact.handlers) {
    MSG_addHandler(resolveHandler, GAMENT_INTERACTION, MSG_HANDLER_LAST | MSG_HANDLER_NO_ARGS);
    MSG_addHandler(closeHandler, CAMERA_POST_UPDATE, MSG_HANDLER_NO_ARGS);
    // A record given back while listed would be written by the frame's close.
    ENTITY_setReleaseHook(ECOLL_removeFromFrame);
    g_contact.handlers = true;
  }
  GameEntityExt* x = GAME_ext(entity);
  if (!inList(x->hitVolumes)) return;
  // Linking an entity that is already at the head would make it point to itself, and the walks
  // over the list would not end.
  if ((x->collideFrameFlags & ECOLL_FRAME_LISTED) != 0) return;  // listed already this frame
  // Must come before the flags are overwritten below, which also clears the put-back mark.
  if ((x->collideFrameFlags & ECOLL_FRAME_PUT_BACK) == 0) x->putBackCount = 0;
  x->slideBudget = ECOLL_SLIDE_BUDGET;
  x->collideFrameFlags = ECOLL_FRAME_LISTED;
  x->frameNext = g_contact.head;
  g_contact.head = entity;
}

// Searches the list instead of testing the listed flag, because ECOLL_resolveFrame clears that
// flag while the entity is still linked.
void ECOLL_removeFromFrame(EntityRec* entity) {
  if (!entity) return;
  // Records of every list come here as they are given back: only a listed
  // one (a game entity) is read or written.
  for (EntityRec** link = &g_contact.head; *link; link = &GAME_ext(*link)->frameNext) {
    if (*link == entity) {
      GameEntityExt* x = GAME_ext(entity);
      *link = x->frameNext;
      x->frameNext = nullptr;
      x->collideFrameFlags &= ~ECOLL_FRAME_LISTED;
      return;
    }
  }
}

// Works without the frame list or the contact buffer, so it does not disturb collected contacts.
void ECOLL_triggerContacts(EntityRec* entity) {
  HitVolumeSet* set = GAME_ext(entity)->hitVolumes;
  if (hasFlag(entity, ECOLL_FLAG_COLLISION_OFF) || !inList(set)) return;
  COLL_spatialQueryNode(set->node.list, &set->node, 0.0f, triggerCallback, entity);
}

// Builds a one-shape volume set for an entity, which the caller receives, or null when memory runs
// out. Its contact callback starts null; until one is set, trigger tests use the owner's touched
// callback.
HitVolumeSet* ECOLL_createTriggerRecord(EntityRec* entity, const CollVolume* volume, const MTX* matrix) {
  auto* set = static_cast<HitVolumeSet*>(MEM_alloc(sizeof(HitVolumeSet), 0));
  if (!set) return nullptr;
  std::memset(set, 0, sizeof *set);
  set->owner = entity;
  set->count = 1;
  // With no volume array the count of 1 is used and the shape answers to any mask.
  set->capacity = 0;
  set->bodyVolume = -1;
  set->shapes = COLL_newShapeSet(1);
  if (!set->shapes) {
    MEM_free(set);
    return nullptr;
  }
  CollVolume v = *volume;
  COLL_setShapeWithMatrix(set->shapes, 1, &v, matrix);
  const VEC3 at = {matrix->m[3][0], matrix->m[3][1], matrix->m[3][2]};
  SpatialList* list = ECOLL_locationList(entity);
  // Without a location list the record is still returned, but spatial queries cannot find it.
  if (list) COLL_spatialInsert(list, 1.0f, &at, &set->node);
  // The query callbacks get back to the set through this pointer.
  set->node.owner = set;
  return set;
}

// Runs in three stages: knockback, general passes, then a pass for gates alone if needed.
void ECOLL_resolveFrame() {
  if (!g_contact.contacts) return;
  const float step = g_clockTiming.step;
  for (EntityRec* e = g_contact.head; e; e = GAME_ext(e)->frameNext) {
    GameEntityExt* x = GAME_ext(e);
    // Cleared before the passes so that the mark tells of contacts in this frame only.
    x->gameFlags &= ~ECOLL_FLAG_TOUCHED;
    if (x->knockbackTime <= 0.0f) continue;
    // Compares the squared length, so knockback ends below a speed of about 5.5.
    if (IV_vecDot(&x->knockbackVelocity, &x->knockbackVelocity) < 30.0f) {
      x->knockbackTime = 0.0f;
      continue;
    }
    VEC3 p = positionOf(e);
    IV_vecMulAdd(&p, &p, &x->knockbackVelocity, step * 0.6f);
    setPosition(e, p);
    IV_vecMulAdd(&x->knockbackVelocity, &x->knockbackVelocity, &x->knockbackVelocity, -step * 0.9f);
    // The time runs down at 30 per unit of step: with a step of 0.01 it loses 0.3 a frame, so the
    // initial 0.5 lasts two frames.
    x->knockbackTime -= 30.0f * step;
    if (x->knockbackTime < 0.0f) x->knockbackTime = 0.0f;
  }
  bool found = true;
  g_contact.passes = 0;
  // Correcting one entity can push it into another, so the whole list is swept again until a pass
  // finds nothing or the limit is reached.
  for (int32_t pass = 0; pass < ECOLL_MAX_PASSES && found; ++pass) {
    found = false;
    ++g_contact.passes;
    for (EntityRec* e = g_contact.head; e; e = GAME_ext(e)->frameNext)
      if (query(e, characterCallback)) found = true;
  }
  // Still true only when the limit ended the loop. Gates then get the last word, so a crowd that
  // did not settle cannot press a character through one.
  if (found) {
    ++g_contact.passes;
    for (EntityRec* e = g_contact.head; e; e = GAME_ext(e)->frameNext) query(e, gateCallback);
  }
  // Only the flag goes; the links stay for ECOLL_closeFrame.
  for (EntityRec* e = g_contact.head; e; e = GAME_ext(e)->frameNext)
    GAME_ext(e)->collideFrameFlags &= ~ECOLL_FRAME_LISTED;
}

void ECOLL_closeFrame() {
  for (EntityRec* e = g_contact.head; e;) {
    GameEntityExt* x = GAME_ext(e);
    EntityRec* next = x->frameNext;
    // The order matters: the matrix saved at the previous close moves on before the current one
    // replaces it, so previousMatrix[0] lags one frame behind savedMatrix.
    x->previousMatrix[0] = x->savedMatrix;
    if (x->model) x->savedMatrix = rootOf(e)->local;
    const uint32_t keep = ECOLL_FLAG_EXCLUDED | ECOLL_FLAG_COLLISION_OFF | ECOLL_FLAG_TOUCHED;
    // The permission to overlap ends after a frame without a touch. Entities that are excluded, in
    // transit or have collision off keep it, since a missing touch proves nothing for them.
    if ((x->gameFlags & keep) == 0 && !transit(e)) x->gameFlags &= ~ECOLL_FLAG_OVERLAP;
    x->frameNext = nullptr;
    x->collideFrameFlags &= ~ECOLL_FRAME_LISTED;  // the list is emptied
    e = next;
  }
  g_contact.head = nullptr;
}

// Undoes the setup made by the first ECOLL_addToFrame, and a later call to that sets everything up
// again. The release hook goes too, as the list it guards is dropped.
void ECOLL_contactShutdown() {
  if (g_contact.handlers) {
    MSG_removeHandler(resolveHandler, GAMENT_INTERACTION);
    MSG_removeHandler(closeHandler, CAMERA_POST_UPDATE);
    ENTITY_setReleaseHook(nullptr);
  }
  if (g_contact.contacts) MEM_free(g_contact.contacts);
  g_contact = {};
}

// Gathers contacts without moving anything. They can be read through ECOLL_contacts until the next
// query.
int32_t ECOLL_collectContacts(EntityRec* entity, int gatesOnly) {
  return collect(entity, gatesOnly ? gateCallback : characterCallback);
}
int32_t ECOLL_lastPassCount() { return g_contact.passes; }

EntityRec* ECOLL_frameList() { return g_contact.head; }
int32_t ECOLL_contactCount() { return g_contact.count; }
// Null until the first entity has been added and again after the shutdown.
const EntityContact* ECOLL_contacts() { return g_contact.contacts; }
