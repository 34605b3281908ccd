/*
 * Builds hit volumes for animated entities from an animation's collision nodes, carries them along
 * with the bones and turns contacts between attacking and vulnerable volumes into damage messages.
 * ECOLL_createVolumes allocates a set, lets ECOLL_buildVolumes fill it and enters it in the
 * spatial list of the entity's location. ECOLL_updateVolumes refreshes placement, velocity and
 * strengths, which ECOLL_hitTest then reads through ECOLL_hitPairCallback and ECOLL_bestHit, so an
 * update has to precede the test that should see the new pose. Volume i of a set belongs to shape
 * i + 1 of its shape set. The camera framing test pushes players back into view and updates their
 * volumes again.
 */
#include "game/combat/volumes.h"

#include <cmath>
#include <cstring>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animnotes.h"
#include "world/anim/animtree.h"
#include "world/camera/camanim.h"
#include "world/camera/camera.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/collision/sweep.h"
#include "world/entity/entityclass.h"

namespace {

enum : int32_t {
  kPlayer = 1,
  kEnemy = 2,
  kBoss = 3,
  kObject = 4,  // static model, weapon, script entity
  kBreakable = 13,
};

// kFovMin does double duty in ECOLL_framingFov: it is the amount taken off the field of view and
// also the lowest result allowed.
constexpr float kFovMin = 0.13962634f;
constexpr float kFovMax = 3.0019665f;
constexpr float kNear = 0.5f;
constexpr float kFar = 100.0f;

SpatialList* noList(LocationBlock*) { return nullptr; }
float unitFactor(EntityRec*) { return 1.0f; }
int32_t noKind(EntityRec*) { return 0; }
int notDead(EntityRec* player) { return (GAME_ext(player)->gameFlags & GAMEFLAG_DEAD) == 0; }
void noReanimate(EntityRec*) {}

EcollHooks neutralHooks() {
  EcollHooks h;
  h.locationList = noList;
  h.playerAttackFactor = unitFactor;
  h.playerWeaponKind = noKind;
  h.playerMagicKind = noKind;
  h.bossDamageModifier = unitFactor;
  h.isAttackablePlayer = notDead;
  h.reanimate = noReanimate;
  return h;
}

EcollHooks g_hooks = neutralHooks();

// Answers 0 for a null entity or one without a class, which matches none of the kinds tested here.
int32_t typeOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }
// Bosses are not counted: they get neither the body volume 0 nor hidden vulnerabilities in
// ECOLL_buildVolumes.
bool fighter(int32_t type) { return type == kPlayer || type == kEnemy; }

// Row 3 holds the translation, so vectors multiply from the left and in a product A * B the
// transform A applies first.
VEC3 translationOf(const MTX& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
VEC3 sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VEC3 add(const VEC3& a, const VEC3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 scaled(const VEC3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const VEC3& a) { return std::sqrt(dot(a, a)); }

HX_MTXLINK* rootLink(HX_MODEL* model) { return MODEL_getRootLink(model); }
VEC3 modelPosition(HX_MODEL* model) { return translationOf(rootLink(model)->local); }
VEC3 modelUp(HX_MODEL* model) {
  const MTX& m = rootLink(model)->local;
  return {m.m[2][0], m.m[2][1], m.m[2][2]};
}

SpatialList* listOf(EntityRec* e) { return e->location ? g_hooks.locationList(e->location) : nullptr; }

// Centre height and bound radius of a node by its shape.
void nodeBound(const AnimCollNode& n, float* height, float* radius) {
  // Boxes and cylinders stand on the bone's origin, so their centre lies at half their height
  // along z. A box with a = 2, b = 4, c = 4 gives height 2 and radius sqrt(1 + 4 + 4) = 3; a
  // cylinder with a = 3, b = 8 gives height 4 and radius sqrt(9 + 16) = 5.
  switch (n.shape) {
    case 0:
      *height = n.c * 0.5f;
      *radius = std::sqrt(n.a * n.a * 0.25f + n.b * n.b * 0.25f + n.c * n.c * 0.25f);
      return;
    case 1:
      *height = 0.0f;
      *radius = n.a;
      return;
    case 2:
      *height = n.b * 0.5f;
      *radius = std::sqrt(n.a * n.a + n.b * n.b * 0.25f);
      return;
    case 3: {
      *height = n.c * 0.5f;
      const float flat = n.a * n.a * 0.25f + n.b * n.b * 0.25f, tall = n.c * n.c * 0.25f;
      *radius = std::sqrt(flat > tall ? flat : tall);
      return;
    }
    default:
      *height = *radius = 0.0f;
  }
}

// A negative index reads as 0, so a volume without an attack or vulnerability variable has
// strength 0 and ECOLL_bestHit passes over it.
float varValue(const AnimNode* anim, int32_t index) {
  if (index < 0) return 0.0f;
  float v[3] = {0, 0, 0};
  return ANM_nodeGetVar(anim, index, v) ? v[0] : 0.0f;
}

// The bone of -1 is what the loops over the whole capacity test to skip a volume; the variables of
// -1 make its strengths read as 0.
void markUnused(HitVolume& v) {
  v.bone = -1;
  v.flags = HITVOL_UNUSED;
  v.vulnerabilityVar = v.attackVar = v.node = -1;
}

void updateTracked(EntityRec* entity) {
  GameEntityExt* ext = GAME_ext(entity);
  HX_MODEL* model = ext->model;
  for (GameTrackedPoint& t : ext->tracked) {
    if (!model || !model->animator) {
      t.valid = 0;
      continue;
    }
    HX_MTXLINK* link = t.link >= 0 ? MODEL_getLink(model, static_cast<uint32_t>(t.link)) : nullptr;
    if (!link) {
      t.valid = 0;
      continue;
    }
    MTX_transformPoint(&t.offset, &link->world, &t.point);
    const VEC3 near = scaled(t.offset, 0.7f);
    MTX_transformPoint(&near, &link->world, &t.point07);
    // Movement needs a previous point from an unbroken run. Losing the model, animator or link
    // clears valid, so the first sample after the gap only stores its position and does not report
    // the whole jump as movement.
    if (t.valid) t.movement = sub(t.point, t.previous);
    t.previous = t.point;
    t.valid = 1;
  }
}

}  // namespace

void ECOLL_setHooks(const EcollHooks* hooks) {
  const EcollHooks defaults = neutralHooks();
  EcollHooks rec = hooks ? *hooks : defaults;
  // The hooks are called without a null test, so the table is completed from the neutral set
  // before it is stored. Passing null restores the neutral set.
  HOOK_fill(rec, defaults);
  g_hooks = rec;
}

const EcollHooks* ECOLL_getHooks() { return &g_hooks; }

SpatialList* ECOLL_locationList(EntityRec* entity) { return entity ? listOf(entity) : nullptr; }

void ECOLL_createVolumes(EntityRec* entity) {
  GameEntityExt* ext = GAME_ext(entity);
  HX_MODEL* model = ext->model;
  if (!model || !model->animator || !model->animator->root) return;
  AnimNode* anim = model->animator->root;
  int32_t n = 0;
  if (!ANM_nodeGetCollision(anim, &n) || n <= 0) return;
  // One more than the animation's node count, because a fighter's volume 0 is the body volume and
  // its node volumes start at 1.
  const int32_t capacity = n + 1;
  const uint32_t bytes = static_cast<uint32_t>(sizeof(HitVolumeSet) + sizeof(HitVolume) * capacity);
  auto* set = static_cast<HitVolumeSet*>(MEM_alloc(bytes, 0));
  if (!set) return;
  std::memset(set, 0, bytes);
  set->owner = entity;
  set->capacity = capacity;
  // The volumes lie directly behind the set in the same allocation, so the single MEM_free of the
  // set releases both.
  set->volumes = reinterpret_cast<HitVolume*>(set + 1);
  set->shapes = COLL_newShapeSet(static_cast<uint32_t>(capacity));
  if (!set->shapes) {
    MEM_free(set);
    return;
  }
  for (int32_t i = 0; i < capacity; ++i) {
    CollVolume none;
    COLL_volumeInit(&none, COLL_NONE);
    CollShape* shape = COLL_findShape(set->shapes, i + 1);
    shape->volume = none;
    MTX_identity(&shape->matrix);
    // The volume points at its own shape's matrix, so this has to follow the copy of the blank
    // volume, which would overwrite the pointer.
    shape->volume.matrix = &shape->matrix;
    markUnused(set->volumes[i]);
  }
  // ECOLL_buildVolumes finds the set through the entity, so it must be attached first. A
  // bodyRadius of 0 tells the build to take the radius of the first body cylinder.
  ext->hitVolumes = set;
  ext->bodyRadius = 0.0f;
  ECOLL_buildVolumes(entity, anim);
  const VEC3 at = modelPosition(model);
  // The node enters the list with a provisional radius of 1; the update inside the build ran
  // before the node was in a list, so the next ECOLL_updateVolumes sets the real radius.
  COLL_spatialInsert(listOf(entity), 1.0f, &at, &set->node);
  set->node.owner = set;
}

// Places shape i + 1 on the bone with the node's dimensions. With a scale given, the bone's scale
// is taken out of the matrix and multiplied into the dimensions instead, so the placement stays
// free of it: a box with a = 2 under an x scale of 1.5 gets an x extent of 2 * 0.5 * 1.5 = 1.5.
void ECOLL_setVolumeShape(HitVolumeSet* set, int32_t i, const AnimCollNode* node, const MTX* bone,
                          const VEC3* scale) {
  HitVolume& v = set->volumes[i];
  VEC3 s = {1.0f, 1.0f, 1.0f};
  const MTX* placed = bone;
  if (scale) {
    s = *scale;
    MTX inverse;
    // A zero scale is replaced by 1 here to avoid dividing by zero; the matching dimension still
    // becomes 0 below.
    MTX_scaling(s.x != 0.0f ? 1.0f / s.x : 1.0f, s.y != 0.0f ? 1.0f / s.y : 1.0f, s.z != 0.0f ? 1.0f / s.z : 1.0f,
                &inverse);
    MTX_multiply(&inverse, bone, &v.placement);
    placed = &v.placement;
  }
  CollVolume volume = {};
  switch (node->shape) {
    case 0:
      COLL_volumeInit(&volume, COLL_OBOX);
      volume.pos = {0, 0, 0};
      volume.axisX = {1, 0, 0};
      volume.axisY = {0, 1, 0};
      volume.axisZ = {0, 0, 1};
      // The x and y extents are halves, while z takes the full height because the box stands on
      // the bone's origin.
      volume.ext = {node->a * 0.5f * s.x, node->b * 0.5f * s.y, node->c * s.z};
      break;
    case 1:
      COLL_volumeInit(&volume, COLL_SPHERE);
      volume.pos = {0, 0, 0};
      volume.dims.x = node->a * s.z;
      break;
    case 2:
      COLL_volumeInit(&volume, COLL_CYLINDER);
      volume.pos = {0, 0, 0};
      volume.dims.x = node->b * s.z;
      volume.dims.y = node->a * s.x;
      break;
    default:
      // No volume: the shape keeps its kind and only follows the bone.
      COLL_setShapeMatrix(set->shapes, i + 1, placed);
      return;
  }
  COLL_setShapeWithMatrix(set->shapes, i + 1, &volume, placed);
}

// Assigns volumes to the collision nodes of anim and makes it the animation that
// ECOLL_updateVolumes follows. For a fighter whose nodes are a vulnerable-only one, an attacking
// one and a plain cylinder, the first goes to the hidden list, the others become volumes 1 and 2,
// the cylinder also shapes volume 0, and count ends at 3 of a capacity of 4.
void ECOLL_buildVolumes(EntityRec* entity, AnimNode* anim) {
  GameEntityExt* ext = GAME_ext(entity);
  HitVolumeSet* set = ext->hitVolumes;
  HX_MODEL* model = ext->model;
  if (!set || !model || !model->animator) return;
  Animator* animator = model->animator;
  // The pose has to be evaluated, applied and carried through the links in this order, since the
  // volumes below are placed from the links' world matrices.
  ANM_evaluate(animator);
  MODEL_applyAnimation(model);
  HX_mtxLinkUpdate(rootLink(model));
  ext->collisionAnim = anim;
  int32_t count = 0;
  const bool fights = fighter(typeOf(entity));
  if (fights) {
    count = 1;
    set->hiddenCount = 0;
    set->bodyVolume = 0;
  }
  int32_t n = 0;
  const AnimCollNode* nodes = anim ? ANM_nodeGetCollision(anim, &n) : nullptr;
  for (int32_t k = 0; nodes && k < n && count < set->capacity; ++k) {
    const AnimCollNode& node = nodes[k];
    // node.bone counts the animation's own bones; boneMap turns it into a link index of the model.
    // Nodes whose bone is out of range, unmapped or without a link get no volume.
    if (node.bone < 0 || node.bone >= anim->header->boneCount || !anim->boneMap) continue;
    const int32_t bone = anim->boneMap[node.bone];
    HX_MTXLINK* link = bone >= 0 ? MODEL_getLink(model, static_cast<uint32_t>(bone)) : nullptr;
    if (!link) continue;
    const int32_t vulnerability = ANM_nodeFindVar(anim, node.bone, ECOLL_VAR_VULNERABILITY);
    const int32_t attack = ANM_nodeFindVar(anim, node.bone, ECOLL_VAR_ATTACK);
    const int32_t var25 = ANM_nodeFindVar(anim, node.bone, ECOLL_VAR_25);
    uint32_t flags = 0;
    if (vulnerability >= 0) flags |= HITVOL_VULNERABLE;
    if (attack >= 0) flags |= HITVOL_ATTACK;
    if (var25 >= 0) flags |= HITVOL_VAR25;
    if (!flags) flags = HITVOL_PLAIN;
    // The extra flag also keeps this bone from matching the vulnerable-only test below, so it gets
    // a volume of its own.
    if (std::strcmp(anim->header->names[node.bone], "COLL:base_FRIG1") == 0) flags |= HITVOL_BASE;
    // A fighter's vulnerable-only nodes get no volume. Their variables are remembered, up to
    // ECOLL_MAX_HIDDEN, and ECOLL_updateVolumes uses them to switch the vulnerability of the body
    // volume.
    if (fights && flags == HITVOL_VULNERABLE) {
      if (set->hiddenCount < ECOLL_MAX_HIDDEN) set->hidden[set->hiddenCount++] = vulnerability;
      continue;
    }
    HitVolume& v = set->volumes[count];
    v.bone = bone;
    v.flags = flags;
    v.vulnerabilityVar = vulnerability;
    v.vulnerability = varValue(anim, vulnerability);
    v.attackVar = attack;
    v.attack = varValue(anim, attack);
    v.node = k;
    nodeBound(node, &v.centreHeight, &v.boundRadius);
    v.velocity = {0, 0, 0};
    ECOLL_setVolumeShape(set, count, &node, &link->world, nullptr);
    // The plain cylinder also yields the body volume, as a box half as deep as it is wide: radius
    // 0.5 and height 1.8 give a = 0.5, b = 0.25, c = 1.8. With several such cylinders the last one
    // shapes the body, while bodyRadius keeps the first one's radius.
    if (fights && (flags & HITVOL_PLAIN) && node.shape == 2) {
      HitVolume& body = set->volumes[0];
      body.bone = bone;
      body.flags = HITVOL_VULNERABLE;
      body.vulnerabilityVar = body.attackVar = -1;
      body.vulnerability = body.attack = 0.0f;
      body.node = -1;
      set->bodyNode = {node.bone, 0, node.a, node.a * 0.5f, node.b};
      nodeBound(set->bodyNode, &body.centreHeight, &body.boundRadius);
      body.velocity = {0, 0, 0};
      ECOLL_setVolumeShape(set, 0, &set->bodyNode, &link->world, nullptr);
      if (ext->bodyRadius == 0.0f) ext->bodyRadius = node.a;
    }
    ++count;
  }
  set->count = count;
  // Volumes left over from an earlier, larger build must not keep their bones and strengths, since
  // the update and the hit search run over the whole capacity.
  for (int32_t i = count; i < set->capacity; ++i) markUnused(set->volumes[i]);
  ECOLL_updateVolumes(entity);
}

// Brings the set up to the current pose and answers 1. It answers 0 and leaves the volumes as they
// were when there is no set, model or animator, or when the collision animation is no longer in
// the animator.
int ECOLL_updateVolumes(EntityRec* entity) {
  GameEntityExt* ext = GAME_ext(entity);
  HitVolumeSet* set = ext->hitVolumes;
  HX_MODEL* model = ext->model;
  AnimNode* anim = ext->collisionAnim;
  if (!set || !anim || !model || !model->animator || !ANM_hasNode(model->animator, anim)) return 0;
  const VEC3 modelAt = modelPosition(model);
  VEC3 reference = modelAt;
  // The bounding sphere is centred on this link, when the model has it, instead of on the model's
  // root.
  if (ext->referenceLink) {
    if (HX_MTXLINK* link = MODEL_findLink(model, ext->referenceLink)) reference = translationOf(link->world);
  }
  const bool fights = fighter(typeOf(entity));
  if (fights && set->bodyVolume >= 0 && set->bodyVolume < set->capacity) {
    HitVolume& body = set->volumes[set->bodyVolume];
    body.vulnerability = 0.0f;
    // The first hidden variable above 0 decides: values 0, 0.5 and 1 give the body a vulnerability
    // of 0.5. When none is above 0 the body cannot be hit.
    for (int32_t h = 0; h < set->hiddenCount; ++h) {
      const float value = varValue(anim, set->hidden[h]);
      if (value > 0.0f) {
        body.vulnerabilityVar = set->hidden[h];
        body.vulnerability = value;
        break;
      }
    }
  }
  for (int32_t i = 0; i < set->capacity; ++i) {
    HitVolume& v = set->volumes[i];
    // The general loop would overwrite the body's vulnerability with the value of its last chosen
    // variable.
    if (fights && i == set->bodyVolume) continue;  // set from the hidden variables above
    v.vulnerability = varValue(anim, v.vulnerabilityVar);
    v.attack = varValue(anim, v.attackVar);
  }
  int32_t n = 0;
  const AnimCollNode* nodes = ANM_nodeGetCollision(anim, &n);
  const float rate = g_clockTiming.rate;
  float largest = 0.0f;
  for (int32_t i = 0; i < set->capacity; ++i) {
    HitVolume& v = set->volumes[i];
    if (v.bone < 0) continue;
    const AnimCollNode* node = nullptr;
    // Only the body volume has a bone but no node index; its dimensions come from the box kept in
    // the set.
    if (v.node < 0)
      node = &set->bodyNode;
    else if (nodes && v.node < n)
      node = &nodes[v.node];
    HX_MTXLINK* link = MODEL_getLink(model, static_cast<uint32_t>(v.bone));
    if (!node || !link) continue;
    const MTX& M = link->world;
    CollShape* shape = COLL_findShape(set->shapes, i + 1);
    // Velocity is the bone's displacement since the last placement times the clock rate, so a move
    // of 0.1 at a rate of 30 gives 3. It must be taken before ECOLL_setVolumeShape moves the shape
    // to the new matrix. While volumesReset is set it is zero, so a jump in position is not swept
    // as an attack path.
    if (ext->volumesReset || !shape)
      v.velocity = {0, 0, 0};
    else
      v.velocity = scaled(sub(translationOf(M), translationOf(shape->matrix)), rate);
    ECOLL_setVolumeShape(set, i, node, &M, ANM_getBoneScale(model->animator, v.bone, 0));
    const VEC3 centre = {0, 0, v.centreHeight}, reach = {0, 0, v.boundRadius};
    VEC3 P, R;
    MTX_transformPoint(&centre, &M, &P);
    MTX_transformVector(&reach, &M, &R);
    float r = std::fabs(R.x);
    if (std::fabs(R.y) > r) r = std::fabs(R.y);
    if (std::fabs(R.z) > r) r = std::fabs(R.z);
    const float extent = length(sub(P, reference)) + r;
    if (extent > largest) largest = extent;
  }
  // The distance moved since previousPosition is included, and 1.3 adds a margin: a reach of 1.5
  // and a move of 0.5 give 2.6. Results under 1 are raised to 1.
  float radius = (largest + length(sub(ext->previousPosition, modelAt))) * 1.3f;
  if (radius < 1.0f) radius = 1.0f;
  SpatialNode& sn = set->node;
  if (sn.inList && sn.list) {
    // When the list refuses the new position, the model's root goes back to savedMatrix; the
    // radius is only changed after a successful move.
    if (!COLL_spatialMove(sn.list, &sn, &reference)) {
      rootLink(model)->local = ext->savedMatrix;
      HX_mtxLinkUpdate(rootLink(model));
    } else if (radius != sn.radius) {
      COLL_spatialSetRadius(sn.list, &sn, radius);
    }
  }
  // The centre is relative to the model's position, unlike reference, which is in world space.
  const float sphere[4] = {reference.x - modelAt.x, reference.y - modelAt.y, reference.z - modelAt.z, radius};
  for (uint32_t o = 0; o < model->objectCount; ++o) {
    HX_OBJECT_INSTANCE* object = model->objects[o];
    if (object && (object->flags & 8)) HX_instanceSetBoundSphere(object, sphere);
  }
  updateTracked(entity);
  return 1;
}

namespace {

// Carries the caller's callback and its argument through the single user pointer of the spatial
// query.
struct NearQuery {
  HitNearFn callback;
  void* user;
};

int nearFound(SpatialNode* found, SpatialNode*, void* user) {
  auto* q = static_cast<NearQuery*>(user);
  auto* set = static_cast<HitVolumeSet*>(found->owner);
  if (!set) return 0;
  switch (typeOf(set->owner)) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 11:
    case 13:
    case 15:
      // Only an answer of exactly 1 is passed on to the query; other answers count as 0.
      return q->callback(set, q->user) == 1;
    default:
      return 0;
  }
}

bool collisionOff(EntityRec* e) { return (GAME_ext(e)->gameFlags & GAMEFLAG_INTANGIBLE) != 0; }

// Sends a hit the attacker's damage hook leaves standing; frees it otherwise.
void deliver(EntityRec* attacker, EntityRec* victim, FightDamageRecord* hit) {
  GameEntityExt* a = GAME_ext(attacker);
  if (a->damageHook) a->damageHook(attacker, victim, hit);
  if (hit->damage <= 0.0f) {
    MEM_free(hit);
    return;
  }
  // Sent first, since it reads the damage from the record that the next message gives away.
  MSG_send("FMESS_DAMAGED_INFO", victim, static_cast<double>(hit->damage), attacker);
  MSG_send("FMESS_DAMAGED", victim, static_cast<void*>(hit));
}

}  // namespace

// Does nothing while the set is outside a spatial list, so an entity taken out with
// ECOLL_spatialRemove finds no neighbours.
void ECOLL_queryNear(HitVolumeSet* set, float radius, HitNearFn callback, void* user) {
  if (!set || !set->node.inList || !set->node.list) return;
  NearQuery q = {callback, user};
  COLL_spatialQueryNode(set->node.list, &set->node, radius, nearFound, &q);
}

void ECOLL_hitTest(EntityRec* entity) {
  GameEntityExt* ext = GAME_ext(entity);
  if (collisionOff(entity) || !ext->hitVolumes) return;
  ECOLL_queryNear(ext->hitVolumes, 0.0f, ECOLL_hitPairCallback, entity);
}

// Tests the entity running the hit test (E) against a neighbour (N). Players do not hit players,
// and enemies and bosses do not hit one another. An object or breakable neighbour can also hit E
// in the same call; the attack of any other neighbour on E is not tested here. It answers 0
// throughout, so one hit does not keep the other neighbours from being tested.
int ECOLL_hitPairCallback(HitVolumeSet* found, void* tester) {
  auto* E = static_cast<EntityRec*>(tester);
  EntityRec* N = found->owner;
  if (!N || N == E) return 0;
  const int32_t te = typeOf(E), tn = typeOf(N);
  const bool eFoe = te == kEnemy || te == kBoss, nFoe = tn == kEnemy || tn == kBoss;
  if ((te == kPlayer && tn == kPlayer) || (eFoe && nFoe)) return 0;
  if (collisionOff(E) || collisionOff(N)) return 0;
  GameEntityExt* e = GAME_ext(E);
  GameEntityExt* n = GAME_ext(N);
  if ((tn == kObject || tn == kBreakable) && te != kBoss && !e->notHittable) {
    if (FightDamageRecord* r = ECOLL_bestHit(found, e->hitVolumes)) {
      // Stored before deliver, which may free the record; it is the damage before the damage hook
      // has changed it.
      n->lastDamageDealt = r->damage;
      deliver(N, E, r);
    }
  }
  // An enemy's attack passes over static objects but still reaches breakables.
  if (!(te == kEnemy && tn == kObject) && !n->notHittable) {
    if (FightDamageRecord* r = ECOLL_bestHit(e->hitVolumes, found)) deliver(E, N, r);
  }
  return 0;
}

// Finds the strongest contact of A's attacking volumes with B's vulnerable ones and answers a new
// record that the caller owns, or null when nothing touches or memory is short. The score is
// attack * vulnerability * factor, so 20 * 0.5 * 1.5 makes 15 damage. Only the best pair counts;
// the others add nothing.
FightDamageRecord* ECOLL_bestHit(HitVolumeSet* A, HitVolumeSet* B) {
  if (!A || !B || !A->owner || !B->owner) return nullptr;
  EntityRec* attacker = A->owner;
  const int32_t type = typeOf(attacker);
  float factor = 1.0f;
  if (type == kEnemy)
    factor = g_gameHooks.enemies.ENEMY_getDamageModifier(attacker);
  else if (type == kBoss)
    factor = g_hooks.bossDamageModifier(attacker);
  else if (type == kPlayer)
    factor = g_hooks.playerAttackFactor(attacker);
  float best = 0.0f;
  int32_t bestI = -1, bestJ = -1;
  const float step = g_clockTiming.step;
  // Hit volumes are boxes, spheres and cylinders: the sweep tests the
  // oriented boxes around them (a sphere's or cylinder's record has no box
  // axes or extents of its own to read).
  for (int32_t i = 0; i < A->capacity; ++i) {
    const HitVolume& a = A->volumes[i];
    // Written as a negated comparison so that a strength that is not a number is rejected as well.
    if (!(a.attack > 0.0f) || a.bone < 0) continue;
    const CollShape* sa = COLL_findShape(A->shapes, i + 1);
    CollVolume boxA;
    if (!sa || !COLL_volumeBoundingBox(&sa->volume, &boxA)) continue;
    for (int32_t j = 0; j < B->capacity; ++j) {
      const HitVolume& b = B->volumes[j];
      if (!(b.vulnerability > 0.0f) || b.bone < 0) continue;
      const CollShape* sb = COLL_findShape(B->shapes, j + 1);
      CollVolume boxB;
      if (!sb || !COLL_volumeBoundingBox(&sb->volume, &boxB) ||
          !COLL_boxBoxSweep(step, &boxA, &a.velocity, &boxB, &b.velocity))
        continue;
      const float score = a.attack * b.vulnerability * factor;
      // The strict comparison keeps the first of equal pairs and means that a factor of 0 yields
      // no hit.
      if (score > best) {
        best = score;
        bestI = i;
        bestJ = j;
      }
    }
  }
  if (!(best > 0.0f)) return nullptr;
  auto* r = static_cast<FightDamageRecord*>(MEM_alloc(sizeof(FightDamageRecord), 0));
  if (!r) return nullptr;
  std::memset(r, 0, sizeof *r);
  GameEntityExt* ax = GAME_ext(attacker);
  r->victimVolume = bestJ;
  r->damage = best;
  r->attacker = attacker;
  // The message arrives later, so the serials let the receiver notice that a record has since been
  // taken by another entity.
  r->attackerSerial = attacker->serial;
  r->targetSerial = B->owner->serial;
  r->attackerVolume = bestI;
  r->attackerState = ax->state;
  r->hitKind = ax->hitKind;
  r->deathKind = ax->deathKind;
  if (type == kPlayer) {
    r->weaponKind = g_hooks.playerWeaponKind(attacker);
    r->magicKind = g_hooks.playerMagicKind(attacker);
  }
  // The victim's bone nearest the attacking volume.
  HX_MODEL* victimModel = GAME_ext(B->owner)->model;
  const CollShape* sa = COLL_findShape(A->shapes, bestI + 1);
  if (victimModel && victimModel->animator && sa) {
    const Animator* an = victimModel->animator;
    float nearest = 0.0f;
    for (int32_t k = 0; k < an->boneCount; ++k) {
      HX_MTXLINK* link = MODEL_findLink(victimModel, an->boneNames[k]);
      if (!link) continue;
      const VEC3 at = translationOf(link->world);
      const float d = COLL_pointBoxDistance(&at, &sa->volume, nullptr);
      if (!r->victimLink || d < nearest) {
        r->victimLink = link;
        nearest = d;
      }
    }
  }
  return r;
}

// Gives the time of the first key at which the volume's attack variable is above 0. Keys (0, 0),
// (0.2, 0), (0.35, 1) give 0.35. When it answers 0, time is left untouched.
int ECOLL_firstAttackTime(EntityRec* entity, int32_t volume, float* time) {
  GameEntityExt* ext = GAME_ext(entity);
  HitVolumeSet* set = ext->hitVolumes;
  AnimNode* anim = ext->collisionAnim;
  if (!set || !anim || volume < 0 || volume >= set->capacity) return 0;
  const HitVolume& v = set->volumes[volume];
  if (v.attackVar < 0 || v.attackVar >= anim->header->varCount) return 0;
  const AnimVar& var = anim->header->vars[v.attackVar];
  // Each key begins with its time, followed by the value at byte 4; only the distance to the next
  // key depends on the variable's kind.
  const uint32_t stride = var.kind == 0 ? 8 : 16;
  for (uint32_t k = 0; k < var.keyCount; ++k) {
    const uint8_t* key = var.keys + k * stride;
    if (ANM_readFloat(key + 4) > 0.0f) {
      if (time) *time = ANM_readFloat(key);
      return 1;
    }
  }
  return 0;
}

// Releases the shapes, takes the node out of its list and frees the set. The node has to leave the
// list before the memory goes, since the list refers to it.
void ECOLL_freeRecord(HitVolumeSet* set, int32_t keepNode) {
  if (!set) return;
  if (set->shapes) COLL_freeShapeSet(set->shapes);
  set->shapes = nullptr;
  if (set->node.inList && set->node.list) {
    COLL_spatialRemove(set->node.list, &set->node);
  } else if (!keepNode && set->owner) {
    if (SpatialList* list = listOf(set->owner))
      if (set->node.list == list) COLL_spatialRemove(list, &set->node);
  }
  // Cleared only if the entity still points at this set, so a set that has replaced it stays
  // attached.
  if (set->owner && !set->contact && GAME_ext(set->owner)->hitVolumes == set) GAME_ext(set->owner)->hitVolumes = nullptr;
  MEM_free(set);
}

void ECOLL_spatialRemove(HitVolumeSet* set) {
  if (set && set->node.inList && set->node.list) COLL_spatialRemove(set->node.list, &set->node);
}

// Puts a set that is outside any list into the one of its owner's present location, with its last
// radius or 1 if it had none. A set still in a list is left there, so after a change of location
// ECOLL_spatialRemove has to come first.
void ECOLL_spatialMove(HitVolumeSet* set) {
  if (!set || set->node.inList || !set->owner) return;
  HX_MODEL* model = GAME_ext(set->owner)->model;
  SpatialList* list = listOf(set->owner);
  if (!model || !list) return;
  const VEC3 at = modelPosition(model);
  const float radius = set->node.radius > 0.0f ? set->node.radius : 1.0f;
  COLL_spatialInsert(list, radius, &at, &set->node);
  set->node.owner = set;
}

namespace {

// One player under test. The points are the model's position plus its up axis, so they lie above
// the root; up is kept to turn a corrected point back into a root position.
struct Framed {
  EntityRec* player;
  VEC3 up;
  VEC3 previous;  // test points
  VEC3 current;
};

bool inView(const CameraView* view, const VEC3& p) { return CAM_viewVolumeTest(view, kNear, kFar, &p, 0.0f) != 0; }

}  // namespace

// Narrows the view so that players are stopped before they reach the real edge. A field of view of
// 1.0 becomes about 0.860; 0.2 would become 0.060 and is raised to kFovMin.
float ECOLL_framingFov(float fov) {
  const float narrower = fov - kFovMin;
  return narrower < kFovMin ? kFovMin : (narrower > kFovMax ? kFovMax : narrower);
}

// Keeps framed players inside the camera's view. It answers 0 when there is nothing to do, 1 when
// players were moved and all are now in view, and 2 when that cannot be achieved. It works on a
// copy of the camera, so the caller's field of view is unchanged.
int ECOLL_cameraFramingTest(const CameraView* camera) {
  CameraView view = *camera;
  view.fov = ECOLL_framingFov(view.fov);
  EntityList* list = IV_globals.entityList;
  if (!list) return 0;
  enum { kMaxPlayers = 8 };
  Framed players[kMaxPlayers];
  int32_t count = 0;
  for (EntityRec* e = ENTITY_findByType(list, nullptr, kPlayer); e && count < kMaxPlayers;
       e = ENTITY_findByType(list, e, kPlayer)) {
    GameEntityExt* ext = GAME_ext(e);
    if (!(ext->gameFlags & GAMEFLAG_FRAMED) || !ext->model || !g_hooks.isAttackablePlayer(e)) continue;
    Framed& f = players[count++];
    f.player = e;
    f.up = modelUp(ext->model);
    f.previous = add(ext->previousPosition, f.up);
    f.current = add(modelPosition(ext->model), f.up);
  }
  if (count == 0) return 0;
  bool all = true;
  for (int32_t i = 0; i < count; ++i) all = all && inView(&view, players[i].current);
  if (all) return 0;
  auto outOfView = [&]() {
    for (int32_t i = 0; i < count; ++i) GAME_ext(players[i].player)->collideFrameFlags &= ~1u;
    return 2;
  };
  // Checked for all players before anyone is moved: a player outside at both points has no
  // crossing to be pushed back from.
  for (int32_t i = 0; i < count; ++i)
    if (!inView(&view, players[i].previous) && !inView(&view, players[i].current)) return outOfView();
  for (int32_t i = 0; i < count; ++i) {
    Framed& f = players[i];
    GameEntityExt* ext = GAME_ext(f.player);
    // A player coming into view from outside is left to move freely.
    if (!inView(&view, f.previous) && inView(&view, f.current)) continue;
    VEC3 normal, point;
    if (!CAM_viewVolumeClip(&view, kNear, kFar, &f.previous, &f.current, &normal, &point)) continue;
    const float len = length(normal);
    if (len > 0.0001f) {
      normal = scaled(normal, 1.0f / len);
      // Moves the point back along the boundary's normal by 1.1 times its distance past the
      // crossing, so an overshoot of 0.2 is corrected by 0.22 and ends just inside.
      f.current = add(f.current, scaled(normal, dot(sub(point, f.current), normal) * 1.1f));
    } else {
      ext->collideFrameFlags &= ~1u;
    }
    // One push can leave the path crossing another side, as in a corner of the view; the player
    // then returns to the previous point.
    if (CAM_viewVolumeClip(&view, kNear, kFar, &f.previous, &f.current, &normal, &point)) f.current = f.previous;
    MTX& m = rootLink(ext->model)->local;
    const VEC3 at = sub(f.current, f.up);
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    g_hooks.reanimate(f.player);
    HX_mtxLinkUpdate(rootLink(ext->model));
    // The volumes were placed for the old position, so they must follow the moved model.
    ECOLL_updateVolumes(f.player);
  }
  // Reached after the pushes, so an answer of 2 from here may come with players already moved.
  for (int32_t i = 0; i < count; ++i)
    if (!inView(&view, players[i].current)) return outOfView();
  return 1;
}
