/*
 * Throws body parts from a fixed ring of entities and recycles them. GAMENT_gibQueue copies launch
 * records into a small stack; the frame handler pops one a frame, takes the next free ring entity
 * and sets up its model, velocity and bounce curve. A gib then moves by the frame step until its
 * animation ends and the paused flag marks it as landed. Landed gibs fade when the ring is full,
 * when too many lie unfaded or when a location goes, and they leave the ring at its oldest end.
 * GIB_registerClass has to run first, as it makes the ring.
 */
#include "level/entities/gibs.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "fx/particles/groups.h"
#include "game/combat/worldcoll.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "level/entities/gament.h"
#include "level/entities/models.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"
#include "world/clock/gameclock.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"
#include "world/loc/location.h"

const char* const GIB_modelNames[GIB_MODELS] = {
    GIB_MODEL_FOLDER "gib_head",   GIB_MODEL_FOLDER "gib_larm",   GIB_MODEL_FOLDER "gib_rarm",
    GIB_MODEL_FOLDER "gib_leg",    GIB_MODEL_FOLDER "gib_blob",   GIB_MODEL_FOLDER "gib_chunk1",
    GIB_MODEL_FOLDER "gib_chunk2", GIB_MODEL_FOLDER "gib_chunk3",
};

namespace {

const float kPi = 3.14159265f;
const float kRateScale = 0.033333335f;
const float kFadeTime = 1.0f;
const float kFadeSink = 1.5f;
const float kUnfadedShare = 0.8f;  // at most this share of the ring stays unfaded
const float kDecalChance = 0.1f;
const float kDecalLift = 0.1f;
const float kFrameRate = 30.0f;

// Flight and fade data of one gib, held in the entity's classData. It is zeroed at launch and
// again when the gib leaves the ring, so nothing of an earlier flight carries over.
struct GibData {
  int32_t inUse;
  int32_t fading;
  // Runs from 0 to duration; startFade refuses a gib that has not got there.
  float flightTime;
  float duration;
  float fadeLeft;
  VEC3 velocity;
  MTX fadeStart;
  // The last position without the bounce height; its z is the base of the curve while no face lies
  // below.
  VEC3 remembered;
  float bounceFactor;
  float bounceHeight;
};

// A queued record with its own copy of the resolved geometry.
struct QueuedGib {
  GibLaunchRecord record;
  GibPoint point;
  GibLine line;
};

// The gibs in use are the launched entries from oldest on, wrapping at the array's end: with
// oldest 30 and launched 4 they are 30, 31, 0 and 1. fading counts those of them that fade, so it
// stays at or below launched.
struct GibState {
  bool registered;
  EntityRec* gibs[GIB_POOL];
  int32_t oldest;
  int32_t launched;
  int32_t fading;
  QueuedGib queue[GIB_QUEUE];
  int32_t queued;
  HX_MODEL* models[GIB_MODELS];
  HX_ANIM* anims[GIB_MODELS];
  GibDecalFn decal;
  int32_t total;
};
GibState g_gib = {};

GibData* dataOf(EntityRec* e) { return e ? static_cast<GibData*>(GAME_ext(e)->classData) : nullptr; }

// Scales a 32-bit random number by 2^-32, so 2147483648 gives 0.5.
float random01() { return static_cast<float>(RAND_next() * (1.0 / 4294967296.0)); }
float randomIn(float lo, float hi) { return lo + (hi - lo) * random01(); }

VEC3 positionOf(EntityRec* e) {
  MTX* m = GAMENT_matrix(e);
  return m ? VEC3{m->m[3][0], m->m[3][1], m->m[3][2]} : VEC3{0, 0, 0};
}

// Local and world get the same translation, as the root is treated as having no parent; its
// rotation and scale stay. The link update carries the move on to the links below.
void setPosition(EntityRec* e, const VEC3& p) {
  HX_MODEL* model = GAME_ext(e)->model;
  if (!model) return;
  HX_MTXLINK* root = MODEL_getRootLink(model);
  root->local.m[3][0] = root->world.m[3][0] = p.x;
  root->local.m[3][1] = root->world.m[3][1] = p.y;
  root->local.m[3][2] = root->world.m[3][2] = p.z;
  HX_mtxLinkUpdate(root);
}

AnimNode* rootNode(EntityRec* e) {
  HX_MODEL* m = GAME_ext(e)->model;
  return m && m->animator ? m->animator->root : nullptr;
}

// The paused flag doubles as the landed mark: fly sets it when the animation ends and launchOne
// clears it for the next flight.
bool landed(EntityRec* e) { return (GAME_ext(e)->gameFlags & GAMEFLAG_ANIM_PAUSED) != 0; }

// Keeps the current matrix, which fade starts from on each frame. The early return stops a second
// call from counting the same gib twice in g_gib.fading.
void startFade(EntityRec* e) {
  GibData* d = dataOf(e);
  if (!d || d->fading || d->flightTime < d->duration) return;
  d->fading = 1;
  d->fadeLeft = kFadeTime;
  if (MTX* m = GAMENT_matrix(e)) d->fadeStart = *m;
  g_gib.fading++;
}

// The k-th oldest gib in use for k below launched; k equal to launched is the next free entity, as
// long as the ring is not full.
EntityRec* ringGib(int32_t k) { return g_gib.gibs[(g_gib.oldest + k) % GIB_POOL]; }

// Both blocks must exist before a launch: launchOne refuses a gib without class data and reads the
// ground face from worldCollide.
void gibInit(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  x->classData = MEM_alloc(sizeof(GibData), MEM_ZERO_FILL);
  x->worldCollide = static_cast<WorldCollideState*>(MEM_alloc(sizeof(WorldCollideState), MEM_ZERO_FILL));
}

void gibFree(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (x->classData) MEM_free(x->classData);
  if (x->worldCollide) MEM_free(x->worldCollide);
  x->classData = nullptr;
  x->worldCollide = nullptr;
}

// Ring bookkeeping is done in launchOne and fade, so going dormant or active needs no work of the
// class.
void nothing(EntityRec*) {}

// Asks for blood under the path of about one launch in ten. A draw of 0.6 gives floor(2.4) + 1 = 3
// steps, a share of 0.75; with a duration of 2 the spot is where the gib will be at 1.5, and the
// delay is 1500 ms. It must run after duration and velocity are set and the gib stands on the
// ground.
void placeDecal(EntityRec* e, const GibData* d) {
  if (random01() >= kDecalChance) return;
  // A point along the path at a whole fraction of the flight, on the ground.
  const float steps = std::floor(random01() * 4.0f) + 1.0f;
  const float share = steps / 4.0f;
  const VEC3 from = positionOf(e);
  const float t = d->duration * share;
  const VEC3 at = {from.x + d->velocity.x * t, from.y + d->velocity.y * t, from.z + kDecalLift};
  if (g_gib.decal) g_gib.decal(&at, static_cast<uint32_t>(t * 1000.0f));
}

void spurt(EntityRec* e) {
  MTX* m = GAMENT_matrix(e);
  PartGroup* group = m ? PART_findGroup("BloodSpurt") : nullptr;
  if (!group) return;
  if (PartGroup* copy = PART_addRefMatrix(group, m)) PART_setGroupStatus(copy, 1);
}

// Launches one gib from the point; 0 when none could go.
int launchOne(const GibLaunchRecord& r, const GibPoint& p) {
  // With no free entity the launch is given up, but the oldest landed gib that is not yet fading
  // starts to fade, so that later launches find room.
  if (g_gib.launched >= GIB_POOL) {
    for (int32_t k = 0; k < g_gib.launched; ++k) {
      EntityRec* g = ringGib(k);
      GibData* d = dataOf(g);
      if (d && !d->fading && landed(g)) {
        startFade(g);
        break;
      }
    }
    return 0;
  }
  EntityRec* e = ringGib(g_gib.launched);
  GibData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  if (!d || !r.model) return 0;
  // Counted before the ground is known; the hole case below takes it back.
  g_gib.launched++;
  *d = GibData();
  d->inUse = 1;
  float rate = randomIn(r.rateMin, r.rateMax);
  // A rate of nothing would never end the flight.
  if (!(rate > 0.0f)) rate = 1.0f;
  // Sets how far the sine in bounceTerm runs. Three bounces give 2 * 0.5 + 0.25 = 1.25, so its
  // phase goes from 0.5 to 1.75 half turns and the height meets zero at 0.4 of the flight, where
  // the phase is 1, and again at the end.
  d->bounceFactor = (r.bounces - 1.0f) * 0.5f + 0.25f;
  d->bounceHeight = p.position.z;
  VEC3 dir = {p.direction.x, p.direction.y, 0.0f};
  // The rate speeds up travel and shortens the flight alike, so the distance does not depend on
  // it. With a unit direction, speed 60 and animation length 3, rate 1 gives 2 a second for 3
  // seconds and rate 2 gives 4 for 1.5 seconds, both 6 units.
  const float speed = randomIn(r.speedMin, r.speedMax) * rate * kRateScale;
  const float turn = randomIn(-r.spread * 0.5f, r.spread * 0.5f) + kPi * 0.5f;
  MTX spin;
  MTX_rotationXYZ(0.0f, 0.0f, turn, &spin);
  // The direction is not normalized, so its length scales the speed too; its z is dropped because
  // height comes from the bounce curve.
  const VEC3 v = {dir.x * speed, dir.y * speed, 0.0f};
  MTX_transformVector(&v, &spin, &d->velocity);
  GAMENT_setModel(e, r.model, r.model);
  if (AnimNode* node = rootNode(e)) {
    ANM_nodeSetTime(node, 0.0f);
    ANM_nodeSetSpeed(node, rate);
  }
  // A recycled entity still has the flag from its last landing and would count as landed at once.
  x->gameFlags &= ~GAMEFLAG_ANIM_PAUSED;
  const VEC3 flipped = {dir.x, -dir.y, 0.0f};
  MTX turned, scaled;
  MTX_rotationXYZ(0.0f, 0.0f, turn + IV_vectorYaw(&flipped) + kPi * 0.5f, &turned);
  MTX_scaleUniform(&turned, r.scale, &scaled);
  scaled.m[3][0] = p.position.x;
  scaled.m[3][1] = p.position.y;
  scaled.m[3][2] = p.position.z;
  if (x->model) {
    HX_MTXLINK* root = MODEL_getRootLink(x->model);
    root->local = scaled;
    root->world = scaled;
    HX_mtxLinkUpdate(root);
  }
  GAMENT_reset(e);
  AnimNode* node = rootNode(e);
  // The node plays at the same rate, so flight and animation end together: length 3 at rate 2
  // lasts 1.5. Without an animation the duration is 0 and the next fly call lands the gib.
  d->duration = node && node->header ? node->header->length / rate : 0.0f;
  MSG_send(ET_ACTIVATE, static_cast<void*>(e));
  // The ring's frame handler moves launched gibs, not the action pass.
  x->action = nullptr;
  ECOLL_worldUpdate(e);
  if (!x->worldCollide || !x->worldCollide->face) {
    // Over a hole: back into the ring at once.
    g_gib.launched--;
    d->inUse = 0;
    MSG_send(ET_DORMANT, static_cast<void*>(e));
    return 0;
  }
  // Taken after the world update, so the drop from the launch point to this position becomes the
  // height of the curve.
  d->remembered = positionOf(e);
  d->bounceHeight = p.position.z - d->remembered.z;
  placeDecal(e, d);
  spurt(e);
  g_gib.total++;
  return 1;
}

// Spreads the gibs from start to end; evenly spaced, a count of 3 gives the fractions 0, 0.5 and
// 1, and a count of 1 the start point. The first launch that fails, for a full ring or a hole,
// ends the whole line.
void launchLine(const GibLaunchRecord& r, const GibLine& l) {
  GibPoint p;
  // The line turned a quarter about z, so the direction lies across it and is as long as the line
  // is in plan.
  p.direction = {-(l.end.y - l.start.y), l.end.x - l.start.x, l.end.z - l.start.z};
  for (int32_t i = 0; i < l.count; ++i) {
    float f = l.count > 1 ? static_cast<float>(i) / static_cast<float>(l.count - 1) : 0.0f;
    if (!l.evenlySpaced) f = random01();
    p.position = {l.start.x + (l.end.x - l.start.x) * f, l.start.y + (l.end.y - l.start.y) * f,
                  l.start.z + (l.end.z - l.start.z) * f};
    if (!launchOne(r, p)) return;
  }
}

void launch(const QueuedGib& q) {
  switch (q.record.kind) {
    case GIB_AT_POINT:
    case GIB_AT_LINK:
      launchOne(q.record, q.point);
      break;
    case GIB_ALONG_LINE:
    case GIB_BETWEEN_LINKS:
      launchLine(q.record, q.line);
      break;
    default:
      break;
  }
}

// Height above the ground at the current flight time. At time 0 the sine and the decay are both 1,
// which gives the full bounceHeight, the launch point; the decay falls to 0 at the end, so the gib
// finishes on the ground whatever the bounce count.
float bounceTerm(const GibData* d) {
  if (!(d->duration > 0.0f)) return 0.0f;
  const float t = d->flightTime;
  return std::fabs(std::sin((t / d->duration * d->bounceFactor + 0.5f) * kPi)) * ((d->duration - t) / d->duration) *
         d->bounceHeight;
}

// One frame of flight. Over a face the gib travels along its velocity; with none below it stops
// going sideways and plays out the bounce over the remembered height.
void fly(EntityRec* e, GibData* d) {
  GameEntityExt* x = GAME_ext(e);
  GAMENT_animModelUpdate(e);
  AnimNode* node = rootNode(e);
  if (!node || ANM_nodeWillEnd(node)) {
    // Time and flag have to be set together: startFade checks the time, and the loop at the end of
    // GIB_frame relies on a landed gib being able to fade.
    d->flightTime = d->duration;
    x->gameFlags |= GAMEFLAG_ANIM_PAUSED;
    return;
  }
  if (d->flightTime >= d->duration) return;
  const float step = g_clockTiming.step;
  d->flightTime += step;
  VEC3 p = positionOf(e);
  if (x->worldCollide && x->worldCollide->face) {
    p.x += d->velocity.x * step;
    p.y += d->velocity.y * step;
    p.z += d->velocity.z * step;
    d->remembered = p;
    p.z += bounceTerm(d);
  } else {
    p.z = d->remembered.z + bounceTerm(d);
  }
  setPosition(e, p);
  ECOLL_worldUpdate(e);
}

// Fades one landed gib; 1 when it went back into the ring.
bool fade(EntityRec* e, GibData* d, bool oldest) {
  d->fadeLeft -= g_clockTiming.step;
  if (d->fadeLeft > 0.0f) {
    // Starts from the stored matrix each frame, so the flattening does not compound. fadeLeft runs
    // from 1 to 0 and serves directly as the height scale: at 0.25 the gib is a quarter as tall.
    MTX m = d->fadeStart;
    for (int i = 0; i < 3; ++i) m.m[i][2] *= d->fadeLeft;
    m.m[3][2] -= kFadeSink * g_clockTiming.step;
    if (HX_MODEL* model = GAME_ext(e)->model) {
      HX_MTXLINK* root = MODEL_getRootLink(model);
      root->local = m;
      root->world = m;
      HX_mtxLinkUpdate(root);
    }
    return false;
  }
  // The ring gives up entries at its oldest end, so a gib that has finished fading waits here
  // until the older ones are gone.
  if (!oldest) return false;
  MSG_send(ET_DORMANT, static_cast<void*>(e));
  *d = GibData();
  g_gib.launched--;
  g_gib.fading--;
  g_gib.oldest = (g_gib.oldest + 1) % GIB_POOL;
  return true;
}

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  GIB_frame();
  return 0;
}

void locationHook(LocationBlock* block, void* user) { GIB_onLocationGone(block, user); }

// Gives the link's world position and, if asked, the way from its parent link to it: a link at (5,
// 2, 9) under a parent at (5, 1, 9) gives (0, 1, 0). A link without a parent gives a zero
// direction, and such a gib does not travel.
bool resolveLink(EntityRec* entity, const char* name, VEC3* at, VEC3* dir) {
  HX_MODEL* model = entity ? GAME_ext(entity)->model : nullptr;
  HX_MTXLINK* link = model && name ? MODEL_findLink(model, name) : nullptr;
  if (!link) return false;
  *at = {link->world.m[3][0], link->world.m[3][1], link->world.m[3][2]};
  if (dir) {
    const MTX* parent = link->parent ? &link->parent->world : nullptr;
    *dir = parent ? VEC3{at->x - parent->m[3][0], at->y - parent->m[3][1], at->z - parent->m[3][2]} : VEC3{0, 0, 0};
  }
  return true;
}


}  // namespace

void GIB_registerClass(EntityClassDef* cls) {
  if (!cls) return;
  cls->init = gibInit;
  cls->free = gibFree;
  cls->dormant = nothing;
  cls->activate = nothing;
  // Models, ring and hooks are set up once; a repeated call renews just the callbacks.
  if (g_gib.registered) return;
  g_gib.registered = true;
  for (int32_t i = 0; i < GIB_MODELS; ++i) {
    const char* name = GIB_modelNames[i];
    if (IV_loadModelFile(name)) g_gib.models[i] = DB_getModel(name);
    if (DB_loadNeededAni("gib clip", name, 0, kFrameRate, 1)) g_gib.anims[i] = DB_getAni(name);
  }
  // The ring: made once, recycled while playing.
  for (int32_t i = 0; i < GIB_POOL; ++i) {
    char name[32];
    STR_printfN(name, sizeof name, "gib_%08x", static_cast<uint32_t>(i));
    const char* const fields[] = {"modelFile", GIB_MODEL_FOLDER "gib_larm"};
    entity_scriptNewFields(name, "GibClass", nullptr, fields, 1);
    EntityRec* e = ENTITY_findGlobal(name);
    g_gib.gibs[i] = e;
    if (e) MSG_send(ET_DORMANT, static_cast<void*>(e));
  }
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  const intptr_t any = -1;
  MSG_send(BE_HOOK_DORMANT, reinterpret_cast<void*>(locationHook), any, any, any);
  MSG_send(BE_HOOK_FREE, reinterpret_cast<void*>(locationHook), any, any, any);
}

// The handler and hooks go first, so nothing steps the ring while its entities are killed, and the
// models are released after the entities that show them. The decal routine outlives the reset.
void GIB_shutdown() {
  if (!g_gib.registered) return;
  MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(locationHook));
  for (EntityRec* e : g_gib.gibs)
    if (e) MSG_send(ET_KILL, static_cast<void*>(e));
  for (int32_t i = 0; i < GIB_MODELS; ++i) {
    MODELS_releaseModelFully(g_gib.models[i]);
    MODELS_releaseAnimFully(g_gib.anims[i]);
  }
  const GibDecalFn decal = g_gib.decal;
  g_gib = GibState();
  g_gib.decal = decal;
}

// Forgets the state without killing entities or releasing models; that is GIB_shutdown's work.
void GIB_clear() {
  const GibDecalFn decal = g_gib.decal;
  g_gib = GibState();
  g_gib.decal = decal;
}

void GAMENT_gibQueue(const void* records, int32_t count, EntityRec* entity) {
  const GibLaunchRecord* rows = static_cast<const GibLaunchRecord*>(records);
  for (int32_t i = 0; rows && i < count; ++i) {
    if (g_gib.queued >= GIB_QUEUE) return;
    const GibLaunchRecord& r = rows[i];
    // The geometry is copied by value, so the caller's records may change before the launch.
    QueuedGib q = {};
    q.record = r;
    bool ok = r.geometry != nullptr;
    switch (r.kind) {
      case GIB_AT_POINT:
        if (ok) q.point = *static_cast<const GibPoint*>(r.geometry);
        break;
      case GIB_ALONG_LINE:
        if (ok) q.line = *static_cast<const GibLine*>(r.geometry);
        break;
      case GIB_AT_LINK: {
        GibLink* g = static_cast<GibLink*>(r.geometry);
        // The resolved point is also written back into the caller's geometry.
        ok = ok && resolveLink(entity, g->link, &g->resolved.position, &g->resolved.direction);
        if (ok) q.point = g->resolved;
        break;
      }
      case GIB_BETWEEN_LINKS: {
        GibLinks* g = static_cast<GibLinks*>(r.geometry);
        ok = ok && resolveLink(entity, g->first, &g->resolved[0], nullptr) &&
             resolveLink(entity, g->second, &g->resolved[1], nullptr);
        if (ok) q.line = {g->resolved[0], g->resolved[1], g->count, g->evenlySpaced};
        break;
      }
      default:
        ok = false;
        break;
    }
    if (ok) g_gib.queue[g_gib.queued++] = q;
  }
}

void GIB_setDecalFn(GibDecalFn fn) { g_gib.decal = fn; }

void GIB_onLocationGone(LocationBlock*, void*) {
  for (int32_t k = 0; k < g_gib.launched; ++k) {
    EntityRec* e = ringGib(k);
    if (landed(e)) startFade(e);
  }
}

void GIB_frame() {
  if (!g_gib.registered) return;
  // The slot is given up before the launch, so a record that finds no room or no ground is not
  // tried again.
  if (g_gib.queued > 0) launch(g_gib.queue[--g_gib.queued]);
  for (int32_t k = 0; k < g_gib.launched;) {
    EntityRec* e = ringGib(k);
    GibData* d = dataOf(e);
    if (!d) {
      ++k;
      continue;
    }
    if (landed(e)) {
      if (d->fading && fade(e, d, k == 0)) continue;  // the ring moved on: same k
    } else {
      fly(e, d);
    }
    ++k;
  }
  // 0.8 of 32 is 25.6, so the 26th unfaded gib starts the loop. It takes the oldest unfaded one
  // and stops if that is still flying, even when younger ones have landed. Each startFade raises
  // fading, which ends the loop.
  const float limit = kUnfadedShare * static_cast<float>(GIB_POOL);
  while (static_cast<float>(g_gib.launched - g_gib.fading) > limit) {
    EntityRec* next = nullptr;
    for (int32_t k = 0; k < g_gib.launched && !next; ++k)
      if (!dataOf(ringGib(k))->fading) next = ringGib(k);
    if (!next || !landed(next)) break;
    startFade(next);
  }
}

int32_t GIB_queued() { return g_gib.queued; }
int32_t GIB_launchTotal() { return g_gib.total; }
int32_t GIB_launched() { return g_gib.launched; }
int32_t GIB_fading() { return g_gib.fading; }
int32_t GIB_oldest() { return g_gib.oldest; }
EntityRec* GIB_entity(int32_t index) { return index >= 0 && index < GIB_POOL ? g_gib.gibs[index] : nullptr; }
int32_t GIB_isLanded(EntityRec* gib) { return gib && landed(gib) ? 1 : 0; }
int32_t GIB_isFading(EntityRec* gib) {
  GibData* d = dataOf(gib);
  return d && d->fading ? 1 : 0;
}
int32_t GIB_inUse(EntityRec* gib) {
  GibData* d = dataOf(gib);
  return d && d->inUse ? 1 : 0;
}
