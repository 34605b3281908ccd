/*
 * Runs the visual and sound effects of enemies: the shade, flame, spark and eye-glow particles
 * that follow the model's nodes, the health bar task, the death puffs, and the spawn portal and
 * sand. ENEMY_effectsStartup loads one shared effect group; each enemy then gets its own
 * duplicates on first use, with ids and active marks kept in its effects record. The "On"
 * functions duplicate a group, attach it to model nodes and restart it, and the "Off" functions
 * destroy the duplicate. Portal and sand go through the game's effect hooks instead, with matrices
 * kept in module rings.
 */
#include "enemies/effects/effects.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "enemies/core/enemy.h"
#include "enemies/effects/healthbar.h"
#include "enemies/res/spawnanims.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "render/resources/texture.h"
#include "render/scene/mtxlink.h"
#include "shell/core/rand.h"
#include "shell/sound/sound.h"
#include "world/clock/task.h"

EnemyEffectsModule g_enemyFx;

namespace {

// An operator of a system and the model node it follows.
struct NodeAttachment {
  // Operator key inside the system, handed to HX_PE_opAttachById by ENEMY_fxAttach.
  uint16_t op;
  // Only part of the node's name: ENEMY_findModelNode searches for it as a substring, so the rig's
  // own prefix is left out.
  const char* node;
};
struct SystemBinding {
  const char* system;
  const NodeAttachment* nodes;
  int32_t count;
};

const NodeAttachment kShadeArms[] = {{25, "L Hand"},     {26, "L Forearm"}, {27, "L UpperArm"},
                                     {28, "R UpperArm"}, {29, "R Forearm"}, {30, "R Hand"}};
const NodeAttachment kShadeBack[] = {{25, "L Foot"},     {26, "L Calf"}, {27, "L UpperArm"},
                                     {28, "R UpperArm"}, {29, "R Calf"}, {30, "R Foot"}};
const NodeAttachment kShadeHead[] = {{25, "L Clavicle"}, {26, "Head"}, {27, "R Clavicle"}};
const NodeAttachment kFlameBack[] = {{25, "L Calf"},    {26, "L Thigh"}, {27, "L Forearm"}, {28, "Head"},
                                     {29, "R Forearm"}, {30, "R Thigh"}, {31, "R Calf"}};
// Takes the count from sizeof, so `nodes` must be a real array and not a pointer.
#define BINDING(name, nodes) {name, nodes, static_cast<int32_t>(sizeof nodes / sizeof nodes[0])}
const SystemBinding kShadeBindings[] = {BINDING("ShadeArms", kShadeArms), BINDING("ShadeBack", kShadeBack),
                                        BINDING("ShadeHead", kShadeHead)};
const SystemBinding kFlameBinding = BINDING("FlameBack", kFlameBack);
// The sparks reuse the flame's node list, so a change to kFlameBack moves both effects.
const SystemBinding kSparksBinding = BINDING("Sparks", kFlameBack);
#undef BINDING

const float kEyeSize = 0.1f;
const float kEyeParam = 0.1f;
const float kEyeSpacing = 0.05f;
const float kPuffTurn = 60.0f * 3.14159265f / 180.0f;
const float kPortalRise = 0.15f;
const float kIntroOffsetX = -1.5f;
const float kIntroOffsetY = -1.7f;

// Indexed by the ENEMY_FX_ constants, as are the record's groups and active marks, so the order
// here must follow theirs.
const char* const kGroupNames[ENEMY_FX_COUNT] = {"EnemyShade", "EnemyFlame", "EnemySparks", "EnemyEyeGlow"};

// A group id of 0 means the effects did not load. Null is returned even if an engine pointer is
// held, which turns the particle work below into no-ops.
HxPeEngine* engine() { return g_enemyFx.group ? g_enemyFx.engine : nullptr; }

HX_MODEL* modelOf(EntityRec* e) { return e ? GAME_ext(e)->model : nullptr; }

EnemyEffectsRecord* fxOf(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  return d ? &d->effects : nullptr;
}

// The enemy's copy of an effect's group, made when it has none.
uint16_t ensureGroup(EnemyEffectsRecord* fx, int32_t which) {
  HxPeEngine* pe = engine();
  if (!pe) return 0;
  if (!fx->groups[which]) fx->groups[which] = ENEMY_fxDuplicateGroup(kGroupNames[which]);
  return fx->groups[which];
}

// Resets the id and the active mark even when the engine is gone, so a stale id is never used and
// the effect can be turned on again.
void destroyGroup(EnemyEffectsRecord* fx, int32_t which) {
  if (fx->groups[which] && engine()) HX_PE_groupDestroyById(engine(), fx->groups[which]);
  fx->groups[which] = 0;
  fx->active[which] = 0;
}

HxPeSystem* systemIn(uint16_t groupId, const char* name) { return ENEMY_fxSystem(groupId, name); }

// The model node an effect follows, or the model's root when the rig has no
// node of that name: a link left unattached would place the effect at the
// world's origin, far from its enemy.
HX_MTXLINK* nodeOrRoot(HX_MODEL* model, const char* text) {
  HX_MTXLINK* node = ENEMY_findModelNode(model, text);
  return node ? node : MODEL_getRootLink(model);
}

// The system's own link goes to the model's root first, then each listed operator to its node.
// With no model, or with group id 0, nothing is attached.
void bindSystem(EntityRec* e, uint16_t groupId, const SystemBinding& b) {
  HX_MODEL* model = modelOf(e);
  HxPeSystem* s = systemIn(groupId, b.system);
  if (!model || !s) return;
  ENEMY_fxAttach(s, -1, MODEL_getRootLink(model));
  for (int32_t i = 0; i < b.count; ++i) ENEMY_fxAttach(s, b.nodes[i].op, nodeOrRoot(model, b.nodes[i].node));
}

// Every linked operator of the eye system follows the head at its offset;
// the size operators take the two parameters.
void placeEye(EntityRec* e, uint16_t groupId, const char* system, float side, float size, float a, float b) {
  HX_MODEL* model = modelOf(e);
  HxPeSystem* s = systemIn(groupId, system);
  if (!model || !s) return;
  ENEMY_fxAttachLink(&s->link, MODEL_getRootLink(model));
  HX_MTXLINK* head = nodeOrRoot(model, "Head");
  int32_t i = 0;
  for (HxPeOp* op = s->firstOp; op; op = op->next) {
    if (op->kind == HX_PE_INITSCALESCALE && op->data) {
      auto* scale = static_cast<HxPeInitScale*>(op->data);
      scale->min = a;
      scale->max = b;
    }
    // Operators without a link may still have had their scale set above, but they do not advance
    // `i`, so they leave no gap in the spacing.
    HX_MTXLINK* link = HX_PE_opLink(op);
    if (!link) continue;
    // Half the size plus one spacing step per linked operator, mirrored by `side`. With size 0.1
    // the right eye's operators sit at 0.05, 0.10, 0.15 and so on, the left eye's at the same
    // distances below zero.
    const float offset = side * (size * 0.5f + kEyeSpacing * static_cast<float>(i));
    MTX_identity(&link->local);
    link->local.m[3][0] = offset;
    ENEMY_fxAttachLink(link, head);
    HX_mtxLinkUpdate(link);
    ++i;
  }
}

void playCueAt(void* bank, const char* cue, const float* position) { ENEMY_playCue3D(bank, cue, position, 0); }

// Scales the random number to 0..1, then to an angle of up to 60 degrees either way in radians:
// 0.5 gives no turn, 0.75 gives +30 degrees.
float uniformTurn() {
  const float u = static_cast<float>(RAND_next() * (1.0 / 4294967296.0));
  return (u * 2.0f - 1.0f) * kPuffTurn;
}

// The puffs' matrix: z from the killer to the enemy, x = (0, 0, 1) x z, y =
// z x x, at the enemy; without a killer the root matrix turned about x and
// y at random.
MTX puffMatrix(EntityRec* e, EnemyDataBlock* d) {
  MTX m;
  MTX_identity(&m);
  HX_MODEL* model = modelOf(e);
  if (!model) return m;
  const MTX& root = MODEL_getRootLink(model)->world;
  const VEC3 at = {root.m[3][0], root.m[3][1], root.m[3][2]};
  VEC3 from;
  EntityRec* killer = ENEMY_refGet(&d->killer);
  if (killer && ENEMY_position(killer, &from)) {
    // Worked example: killer at the origin and enemy at (0, 2, 0) give z = (0, 1, 0), x = (-1, 0,
    // 0) and y = (0, 0, 1), so the puff points away from the killer with y upright.
    VEC3 z = {at.x - from.x, at.y - from.y, at.z - from.z};
    const float zl = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    // The length test avoids a division by zero when killer and enemy share a position.
    if (zl > 0.0f) z = {z.x / zl, z.y / zl, z.z / zl};
    VEC3 x = {-z.y, z.x, 0.0f};  // (0, 0, 1) x z
    const float xl = std::sqrt(x.x * x.x + x.y * x.y);
    if (xl > 0.0f) x = {x.x / xl, x.y / xl, 0.0f};
    const VEC3 y = {z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
    const VEC3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
      m.m[r][0] = rows[r].x;
      m.m[r][1] = rows[r].y;
      m.m[r][2] = rows[r].z;
    }
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    return m;
  }
  MTX t;
  MTX_rotateX(&root, uniformTurn(), &t);
  MTX_rotateY(&t, uniformTurn(), &m);
  // The position is written again after the two turns, so they affect only the orientation.
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}

// Each puff is a fresh copy of a system in the shared group, not part of the enemy's own groups,
// so destroying those afterwards does not cut it short.
void startPuffs(EntityRec* e, EnemyDataBlock* d, const char* first, const char* second) {
  HxPeEngine* pe = engine();
  HxPeGroup* effects = pe ? HX_PE_groupFind(pe, g_enemyFx.group) : nullptr;
  if (!effects) return;
  const MTX m = puffMatrix(e, d);
  for (const char* name : {first, second}) {
    const uint16_t source = HX_PE_systemFindIdByName(effects, name);
    const uint16_t copy = source ? HX_PE_systemDuplicateById(pe, source) : 0;
    HxPeSystem* s = copy ? HX_PE_systemFind(pe, copy) : nullptr;
    if (!s) continue;
    HX_PE_systemSetMatrix(s, &m);
    HX_PE_systemStartById(pe, copy);
  }
}

// Hands out the slots in turn, and after ENEMY_FX_RING calls the oldest is overwritten. The slots
// live in the module because the effect hooks are given their addresses, and ENEMY_effectsShutdown
// removes the references by those same addresses.
MTX* nextOf(MTX* ring, int32_t* next) {
  MTX* m = &ring[*next];
  *next = (*next + 1) % ENEMY_FX_RING;
  return m;
}


// The task carries the bare entity pointer, so ENEMY_effectsFree has to remove it before the
// entity goes away.
int32_t healthBarTask(uintptr_t data) {
  auto* e = reinterpret_cast<EntityRec*>(data);
  EnemyEffectsRecord* fx = fxOf(e);
  if (fx && fx->visible && !IV_mainState.pictureHeld) ENEMY_drawHealthBar(e);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------

void ENEMY_fxAttachLink(HX_MTXLINK* child, HX_MTXLINK* parent) {
  if (!child || !parent) return;
  // The child moves with its own subtree: a system's link carries the
  // operators that follow the system.
  HX_mtxLinkAttach(child, parent);
}

// Returns the sound's key, or 0 for every failure: no bank, an unknown cue, or a play call that
// gives no positive key.
int32_t ENEMY_playCue3D(void* bank, const char* cue, const float* position, int follow) {
  auto* b = static_cast<SoundBank*>(bank);
  const int32_t index = b ? SOUND_findCue(b, cue) : -1;
  const int32_t key = index >= 0 ? SOUND_play3D(b, index, position, follow) : 0;
  return key > 0 ? key : 0;
}

// Returns null when the group is unknown or no instance could be added. `m` is passed on by
// address, so callers here use a ring slot rather than a local matrix.
void* ENEMY_startLibraryGroup(const char* name, const MTX* m) {
  const GameFxHooks& fx = g_gameHooks.fx;
  void* group = fx.PART_findGroup(name);
  if (!group) return nullptr;
  void* instance = fx.PART_addRefMatrix(group, m);
  if (instance) fx.PART_setGroupStatus(instance, 1);
  return instance;
}

// The first name containing `text` wins, and case matters, so a short text can also match a longer
// name earlier in the list. Returns null when nothing matches; nodeOrRoot adds the fallback to the
// root.
HX_MTXLINK* ENEMY_findModelNode(HX_MODEL* model, const char* text) {
  if (!model || !text) return nullptr;
  const uint32_t count = model->objectCount + model->boneCount + model->extraLinkCount;
  // The link name list covers objects, bones and extra links under one index. When it exists the
  // bone names below are not tried, and a matching name without a link lets the search go on.
  if (model->linkNameList) {
    for (uint32_t i = 0; i < count; ++i) {
      const char* name = model->linkNameList[i];
      if (name && std::strstr(name, text))
        if (HX_MTXLINK* link = MODEL_getLink(model, i)) return link;
    }
    return nullptr;
  }
  for (uint32_t i = 0; model->boneNames && model->boneLinks && i < model->boneCount; ++i)
    if (model->boneNames[i] && std::strstr(model->boneNames[i], text)) return &model->boneLinks[i];
  return nullptr;
}

// Looks only under the loaded "EnemyEffects" group. The caller owns the returned id and must
// destroy it; 0 means no engine, no such group or a failed copy.
uint16_t ENEMY_fxDuplicateGroup(const char* name) {
  HxPeEngine* pe = engine();
  const uint16_t source = pe ? HX_PE_groupFindIdByName(pe, name, g_enemyFx.group) : 0;
  return source ? HX_PE_groupDuplicateById(pe, source) : 0;
}

// Walks the group's systems by name, ignoring case. Group id 0 gives null, so callers can pass a
// failed duplicate straight in.
HxPeSystem* ENEMY_fxSystem(uint16_t groupId, const char* name) {
  HxPeGroup* g = engine() && groupId ? HX_PE_groupFind(engine(), groupId) : nullptr;
  for (HxPeSystem* s = g ? g->firstSystem : nullptr; s; s = s->next)
    if (strcasecmp(s->name, name) == 0) return s;
  return nullptr;
}

// A negative key attaches the system's own link; any other key attaches that single operator.
void ENEMY_fxAttach(HxPeSystem* s, int32_t opKey, HX_MTXLINK* link) {
  if (!s || !link) return;
  if (opKey < 0) {
    ENEMY_fxAttachLink(&s->link, link);
    return;
  }
  HX_PE_opAttachById(engine(), static_cast<uint16_t>(s->id), static_cast<uint16_t>(opKey), link);
}

HxPeEngine* ENEMY_fxEngine() { return engine(); }

// A failed load leaves the group at 0, so the particles stay off while the health bar textures
// still load. The module counts as started either way, so later calls do not retry.
void ENEMY_effectsStartup() {
  if (g_enemyFx.started) return;
  auto* pe = static_cast<HxPeEngine*>(IV_mainState.particleEngine);
  if (pe && HX_PE_loadEffect(pe, "$(GLOBAL)/FX/EnemyEffects.pea")) {
    g_enemyFx.engine = pe;
    g_enemyFx.group = HX_PE_groupFindIdByName(pe, "EnemyEffects", 0);
  }
  g_enemyFx.bar = HX_textureGet("$(GLOBAL)/UI/enemyhealth");
  g_enemyFx.champBar = HX_textureGet("$(GLOBAL)/UI/enemyhealthchamp");
  g_enemyFx.started = 1;
}

void ENEMY_effectsShutdown() {
  if (!g_enemyFx.started) return;
  if (engine()) HX_PE_groupDestroyById(engine(), g_enemyFx.group);
  if (g_enemyFx.bar) HX_textureRelease(g_enemyFx.bar);
  if (g_enemyFx.champBar) HX_textureRelease(g_enemyFx.champBar);
  const GameFxHooks& fx = g_gameHooks.fx;
  // The matrices must be released before ENEMY_effectsClear resets the module that holds them.
  for (MTX* ring : {g_enemyFx.portalRing, g_enemyFx.sandRing})
    for (int32_t i = 0; i < ENEMY_FX_RING; ++i) fx.PART_removeRefMatrix(&ring[i]);
  ENEMY_effectsClear();
}

// Resets everything except the flame anchors, which come from ENEMY_setFlameAnchor and are not
// filled in again by ENEMY_effectsStartup. Both copies use the local array's size, so its length
// must match flameAnchors.
void ENEMY_effectsClear() {
  const char* anchors[16];
  std::memcpy(anchors, g_enemyFx.flameAnchors, sizeof anchors);
  g_enemyFx = EnemyEffectsModule();
  std::memcpy(g_enemyFx.flameAnchors, anchors, sizeof anchors);
}

// The `created` mark keeps a second call from adding another health bar task for the same enemy.
void ENEMY_effectsCreate(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx || fx->created) return;
  fx->created = fx->visible = fx->engineFlag = 1;
  fx->task = TASK_add(healthBarTask, -1, reinterpret_cast<uintptr_t>(e));
}

void ENEMY_effectsFree(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx) return;
  if (fx->task) TASK_remove(fx->task);
  fx->task = nullptr;
  ENEMY_shadeOff(e);
  ENEMY_flameOff(e);
  ENEMY_sparksOff(e);
  ENEMY_eyeGlowOff(e);
}

// Hides the bar and disables the groups without destroying them. Ids and active marks stay, so
// ENEMY_effectsActivate can resume the same effects.
void ENEMY_effectsDormant(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx) return;
  fx->visible = 0;
  for (int32_t which : {ENEMY_FX_SHADE, ENEMY_FX_FLAME, ENEMY_FX_EYES})
    if (fx->groups[which] && engine()) HX_PE_groupDisableById(engine(), fx->groups[which]);
}

void ENEMY_effectsActivate(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx) return;
  fx->visible = 1;
  for (int32_t which : {ENEMY_FX_SHADE, ENEMY_FX_FLAME, ENEMY_FX_EYES})
    if (fx->groups[which] && engine()) HX_PE_groupEnableById(engine(), fx->groups[which]);
}

void ENEMY_shadeOn(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx || fx->active[ENEMY_FX_SHADE]) return;
  const uint16_t g = ensureGroup(fx, ENEMY_FX_SHADE);
  fx->active[ENEMY_FX_SHADE] = 1;
  // Attached before the restart, so the group begins already following the model.
  for (const SystemBinding& b : kShadeBindings) bindSystem(e, g, b);
  if (g) HX_PE_groupRestartById(engine(), g);
  ENEMY_eyeGlowOn(e, kEyeSize, kEyeParam, kEyeParam);
}

// The eyes go too, since ENEMY_shadeOn lit them.
void ENEMY_shadeOff(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx) return;
  destroyGroup(fx, ENEMY_FX_SHADE);
  ENEMY_eyeGlowOff(e);
}

// May be called again while the glow is on: the group is then kept and not restarted, and only the
// size, scale range and placement are applied anew.
void ENEMY_eyeGlowOn(EntityRec* e, float size, float a, float b) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx) return;
  if (!fx->active[ENEMY_FX_EYES]) {
    const uint16_t g = ensureGroup(fx, ENEMY_FX_EYES);
    fx->active[ENEMY_FX_EYES] = 1;
    if (g) HX_PE_groupRestartById(engine(), g);
  }
  const uint16_t g = fx->groups[ENEMY_FX_EYES];
  placeEye(e, g, "EyeLeft", -1.0f, size, a, b);
  placeEye(e, g, "EyeRight", 1.0f, size, a, b);
}

void ENEMY_eyeGlowOff(EntityRec* e) {
  if (EnemyEffectsRecord* fx = fxOf(e)) destroyGroup(fx, ENEMY_FX_EYES);
}

void ENEMY_flameOn(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  EnemyDataBlock* d = ENEMY_data(e);
  if (!fx || fx->active[ENEMY_FX_FLAME]) return;
  const uint16_t g = ensureGroup(fx, ENEMY_FX_FLAME);
  fx->active[ENEMY_FX_FLAME] = 1;
  bindSystem(e, g, kFlameBinding);
  if (g) HX_PE_groupRestartById(engine(), g);
  // Only the sound depends on the anchor. A type without one, or a model without that node, still
  // burns, but silently.
  const char* anchor = ENEMY_validType(d->type) ? g_enemyFx.flameAnchors[d->type] : nullptr;
  HX_MTXLINK* link = anchor ? ENEMY_findModelNode(modelOf(e), anchor) : nullptr;
  if (link) playCueAt(g_gameHooks.front.AUDIO_bankGet("Misc"), "FlameWallActivate", &link->world.m[3][0]);
}

// Also ends the eye glow, even one lit by ENEMY_shadeOn.
void ENEMY_flameOff(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx) return;
  destroyGroup(fx, ENEMY_FX_FLAME);
  ENEMY_eyeGlowOff(e);
}

void ENEMY_sparksOn(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx || fx->active[ENEMY_FX_SPARKS]) return;
  const uint16_t g = ensureGroup(fx, ENEMY_FX_SPARKS);
  fx->active[ENEMY_FX_SPARKS] = 1;
  bindSystem(e, g, kSparksBinding);
  HX_MODEL* model = modelOf(e);
  HxPeSystem* skirt = model ? systemIn(g, "skirt") : nullptr;
  // The skirt system follows the pelvis as a whole instead of having its operators attached one by
  // one.
  if (skirt) ENEMY_fxAttachLink(&skirt->link, nodeOrRoot(model, "Pelvis"));
  if (g) HX_PE_groupRestartById(engine(), g);
}

void ENEMY_sparksOff(EntityRec* e) {
  EnemyEffectsRecord* fx = fxOf(e);
  if (!fx) return;
  destroyGroup(fx, ENEMY_FX_SPARKS);
  ENEMY_eyeGlowOff(e);
}

// Effect 0 clears shade, flame and sparks. Effects 1 to 3 add theirs without removing one already
// on, and other values do nothing.
void ENEMY_variantEffect(EntityRec* e, int32_t effect) {
  switch (effect) {
    case 0:
      ENEMY_shadeOff(e);
      ENEMY_flameOff(e);
      ENEMY_sparksOff(e);
      break;
    case 1:
      ENEMY_shadeOn(e);
      break;
    case 2:
      ENEMY_flameOn(e);
      break;
    case 3:
      ENEMY_sparksOn(e);
      break;
    default:
      break;
  }
}

// Keeps the pointer and not a copy, so the string must outlive the module's use of it; a literal
// does.
void ENEMY_setFlameAnchor(int32_t type, const char* link) {
  if (ENEMY_validType(type)) g_enemyFx.flameAnchors[type] = link;
}

void ENEMY_deathEffects(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  EnemyEffectsRecord* fx = &d->effects;
  if (d->type == ENEMY_TYPE_FETTER) ENEMY_blackPortal(e, 1);
  // Shade takes precedence: an enemy with both shade and flame gives only the shade puffs. Sparks
  // alone give neither rattle nor puffs.
  const bool shade = fx->active[ENEMY_FX_SHADE] != 0;
  if (shade || fx->active[ENEMY_FX_FLAME]) {
    HX_MODEL* model = modelOf(e);
    if (model) playCueAt(d->soundBank, "DeathRattle", &MODEL_getRootLink(model)->world.m[3][0]);
    if (shade)
      startPuffs(e, d, "ShadePuff", "ShadePuff2");
    else
      startPuffs(e, d, "FlamePuff", "FlamePuff2");
  }
  // Destroyed last, because destroyGroup clears the active marks that choose the puffs above.
  destroyGroup(fx, ENEMY_FX_SHADE);
  destroyGroup(fx, ENEMY_FX_EYES);
  destroyGroup(fx, ENEMY_FX_FLAME);
  destroyGroup(fx, ENEMY_FX_SPARKS);
}

void ENEMY_spawnEffect(EntityRec* e) { ENEMY_blackPortal(e, 0); }

// `closing` changes only the sound; the same "BlackSpawn" group plays both ways.
void ENEMY_blackPortal(EntityRec* e, int32_t closing) {
  EnemyDataBlock* d = ENEMY_data(e);
  VEC3 at;
  if (!d || !ENEMY_position(e, &at)) return;
  MTX* m = nextOf(g_enemyFx.portalRing, &g_enemyFx.portalNext);
  if (!m) return;
  const auto* spawn = static_cast<const EnemySpawnAnim*>(d->spawnAnim);
  // This spawn animation needs the portal away from the enemy's position: an enemy at (10, 10, 0)
  // gets it at (8.5, 8.3, 0.15), any other animation at (10, 10, 0.15).
  if (spawn && strcasecmp(spawn->name, "f_intro") == 0) {
    at.x += kIntroOffsetX;
    at.y += kIntroOffsetY;
  }
  at.z += kPortalRise;
  MTX_identity(m);
  m->m[3][0] = at.x;
  m->m[3][1] = at.y;
  m->m[3][2] = at.z;
  ENEMY_startLibraryGroup("BlackSpawn", m);
  playCueAt(g_gameHooks.front.AUDIO_bankGet("Misc"), closing ? "ShadowGateClose" : "ShadowGateOpen", &m->m[3][0]);
}

// Copies the root's matrix as it is now, rotation included, so the sand stays where the enemy
// appeared instead of following it. Without a model no ring slot is used up.
void ENEMY_placeSpawnSand(EntityRec* e, const char* group) {
  HX_MODEL* model = modelOf(e);
  MTX* m = model ? nextOf(g_enemyFx.sandRing, &g_enemyFx.sandNext) : nullptr;
  if (!m) return;
  *m = MODEL_getRootLink(model)->world;
  ENEMY_startLibraryGroup(group, m);
}
