// The player's magic: the module and its services, the records and
// particle systems of each player, the three kinds' start, end and drain,
// the frame task that runs the shockwave, the rings and the wraiths, and the
// magic a boss encounter's script starts. The damage rings and the hit and
// death effects are in magic_hits.cpp, the wraiths in magic_wraiths.cpp, the
// power-up effects in magic_powerups.cpp.
#include "game/player/magic.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/magic_local.h"
#include "game/player/update.h"
#include "render/core/hxlib.h"
#include "render/particles/particles.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/model.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/clock/task.h"
#include "world/entity/entityclass.h"

namespace magic_local {

// The names of the systems, by slot, from the same list as the slots.
#define MAGIC_SYSTEM_NAME(id, name) name,
const char* const kSystemNames[] = {MAGIC_SYSTEM_LIST(MAGIC_SYSTEM_NAME)};
#undef MAGIC_SYSTEM_NAME

Module g_magic;

// A system or group of the particle engine held in a system slot: its id,
// with a bit that marks a group.
constexpr uintptr_t kGroupHandle = 0x10000u;
void* peHandle(uint16_t id, bool group) {
  return id ? reinterpret_cast<void*>(static_cast<uintptr_t>(id) | (group ? kGroupHandle : 0u)) : nullptr;
}
uint16_t peId(void* handle) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handle) & 0xffffu); }
bool peIsGroup(void* handle) { return (reinterpret_cast<uintptr_t>(handle) & kGroupHandle) != 0; }

// The named system in the group or its sub-groups (not its siblings).
HxPeSystem* systemInTree(HxPeGroup* group, const char* name) {
  if (!group) return nullptr;
  for (HxPeSystem* s = group->firstSystem; s; s = s->next)
    if (strcasecmp(s->name, name) == 0) return s;
  for (HxPeGroup* c = group->firstChild; c; c = c->next)
    if (HxPeSystem* s = systemInTree(c, name)) return s;
  return nullptr;
}
// The n-th system of the effect file's own group.
HxPeSystem* fileSystem(int32_t n) {
  HxPeSystem* s = g_magic.effect ? g_magic.effect->firstSystem : nullptr;
  while (s && n-- > 0) s = s->next;
  return s;
}
// A system of the player's copy of the magic group, else of the effect file.
HxPeSystem* playerSystem(uint16_t copy, const char* name) {
  HxPeEngine* e = g_magic.engine;
  if (!e) return nullptr;
  if (HxPeSystem* s = systemInTree(copy ? HX_PE_groupFind(e, copy) : nullptr, name)) return s;
  return systemInTree(g_magic.effect, name);
}

// Defaults of the effect slots.
int32_t defaultPlay(const char* bankName, const char* cue, const float* position, int follow) {
  SoundBank* bank = SOUND_findBank(bankName);
  if (!bank) return -1;
  int32_t index = SOUND_findCue(bank, cue);
  if (index < 0) return -1;
  return SOUND_play3D(bank, index, position, follow);
}
void defaultStop(int32_t key) { SOUND_stopNow(key); }
int defaultPlaying(int32_t key) { return SOUND_isPlaying(key); }
// The systems of the particle engine: the player's copy of the magic group
// ("DorranHerc"), the effect file's systems "0" to "3", any other by name.
void* defaultFind(EntityRec* player, const char* name) {
  PlayerDataBlock* d = PLAYER_data(player);
  PlayerMagicFx* m = d ? d->magicFx : nullptr;
  if (!g_magic.engine || !m || !name) return nullptr;
  if (strcasecmp(name, "DorranHerc") == 0) return peHandle(m->peGroup, true);
  if (name[0] >= '0' && name[0] <= '3' && name[1] == 0) {
    HxPeSystem* s = fileSystem(name[0] - '0');
    return s ? peHandle(static_cast<uint16_t>(s->id), false) : nullptr;
  }
  HxPeSystem* s = playerSystem(m->peGroup, name);
  return s ? peHandle(static_cast<uint16_t>(s->id), false) : nullptr;
}
void defaultStart(void* system, const MTX* at, float) {
  HxPeEngine* e = g_magic.engine;
  if (!e || e != g_magic.loadedIn || !system) return;  // ids of this engine only
  if (peIsGroup(system)) {
    HX_PE_groupRestartById(e, peId(system));
    return;
  }
  if (at)
    if (HxPeSystem* s = HX_PE_systemFind(e, peId(system))) HX_PE_systemSetMatrix(s, at);
  HX_PE_systemStartById(e, peId(system));
}
// A group ends either way; a system stops at once, or ends (emits no more
// and goes out with its last particle).
void stopOrEnd(void* system, bool end) {
  HxPeEngine* e = g_magic.engine;
  if (!e || e != g_magic.loadedIn || !system) return;  // ids of this engine only
  if (peIsGroup(system))
    HX_PE_groupEndById(e, peId(system));
  else if (end)
    HX_PE_systemEndById(e, peId(system));
  else
    HX_PE_systemStopById(e, peId(system));
}
void defaultStopSystem(void* system) { stopOrEnd(system, false); }
void defaultEndSystem(void* system) { stopOrEnd(system, true); }
// The player's light: its colour at once (the ramps are the renderer's
// look), then on or off.
void defaultLight(EntityRec* player, int32_t on, const float* colour, float) {
  PlayerDataBlock* d = PLAYER_data(player);
  HX_LIGHT* light = d && d->magicFx ? d->magicFx->light : nullptr;
  if (!light) return;
  if (on) {
    for (int i = 0; i < 4; ++i) light->colour[i] = colour[i];
    HX_lightOn(light);
  } else {
    HX_lightOff(light);
  }
}
void defaultTint(float, float, float, float, float) {}
void defaultFeedback(int32_t key) { g_gameHooks.ui.FEEDBACK_run(key, nullptr, nullptr); }
float defaultFrameTime() { return g_gameHooks.front.GFX_getFrameTime(); }
int defaultDamage(EntityRec* a, EntityRec* t, float d, int32_t hk, int32_t dk, uint32_t f) {
  return FIGHT_sendDamage(a, t, d, hk, dk, f);
}
int defaultFakeHit(EntityRec* a, EntityRec* t, float d, int32_t hk, uint32_t f) {
  return PLAYER_sendFakeHit(a, t, d, hk, f);
}
int defaultKill(EntityRec* a, EntityRec* t, int32_t dk, uint32_t f) { return PLAYER_sendKill(a, t, dk, f); }

const MagicServices kDefaultServices = {.playSound = defaultPlay,
                                        .stopSound = defaultStop,
                                        .soundPlaying = defaultPlaying,
                                        .findSystem = defaultFind,
                                        .startSystem = defaultStart,
                                        .stopSystem = defaultStopSystem,
                                        .endSystem = defaultEndSystem,
                                        .light = defaultLight,
                                        .tint = defaultTint,
                                        .feedback = defaultFeedback,
                                        .frameTime = defaultFrameTime,
                                        .sendDamage = defaultDamage,
                                        .sendFakeHit = defaultFakeHit,
                                        .sendKill = defaultKill};

void fillDefaults(MagicServices& fx) { HOOK_fill(fx, kDefaultServices); }

MagicServices& fx() {
  fillDefaults(g_magic.fx);
  return g_magic.fx;
}

PlayerDataBlock* dataOf(EntityRec* player) { return PLAYER_data(player); }

// Positions and axes.
const MTX* rootMatrix(EntityRec* e) {
  if (!e) return nullptr;
  GameEntityExt* ext = GAME_ext(e);
  if (ext->model) {
    HX_MTXLINK* root = MODEL_getRootLink(ext->model);
    if (root) return &root->local;
  }
  return e->transform ? &e->transform->local : nullptr;
}
VEC3 positionOf(EntityRec* e) {
  const MTX* m = rootMatrix(e);
  return m ? VEC3{m->m[3][0], m->m[3][1], m->m[3][2]} : VEC3{0, 0, 0};
}
MTX matrixOf(EntityRec* e) {
  const MTX* m = rootMatrix(e);
  if (m) return *m;
  MTX id = {};
  id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1.0f;
  return id;
}
VEC3 sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const VEC3& v) { return std::sqrt(dot(v, v)); }

float randomUnit() {
  g_magic.random = g_magic.random * 1664525u + 1013904223u;
  return static_cast<float>(g_magic.random >> 8) / 16777216.0f;
}

// Sounds.
void writeSoundPosition(PlayerMagicFx* m, const VEC3& at) {
  snd_lock();
  m->soundPosition[0] = at.x;
  m->soundPosition[1] = at.y;
  m->soundPosition[2] = at.z;
  snd_unlock();
}
int32_t playAt(PlayerMagicFx* m, const char* cue, const VEC3& at) {
  float p[3] = {at.x, at.y, at.z};
  (void)m;
  return fx().playSound(kBank, cue, p, 0);
}
void stopVoice(int32_t& key) {
  if (key > 0) fx().stopSound(key);
  key = 0;
}
// Every voice that reads the record's position or belongs to a magic.
void stopAllVoices(PlayerMagicFx* m) {
  stopVoice(m->hercLoop);
  stopVoice(m->hercAttack);
  stopVoice(m->joveLoop);
  stopVoice(m->joveAttack);
  m->hercMark = 0;
  m->joveMark = 0;
}

// Systems.
void* sys(PlayerMagicFx* m, int32_t which) { return m->systems[which]; }
void startSys(PlayerMagicFx* m, int32_t which, const MTX* at, float scale) {
  if (m->systems[which]) fx().startSystem(m->systems[which], at, scale);
}
void startBurst(PlayerMagicFx* m, int32_t which, int32_t frames, const MTX* at, float scale) {
  startSys(m, which, at, scale);
  m->burstFrames[which] = frames;
}
void stopSys(PlayerMagicFx* m, int32_t which) {
  if (m->systems[which]) fx().stopSystem(m->systems[which]);
}

void lightTo(PlayerMagicFx* m, int32_t on, float r, float g, float b, float ms) {
  const float colour[4] = {r, g, b, 1.0f};
  fx().light(m->player, on, colour, ms);
}

void checkKind(int32_t kind) {
  if (kind < MAGIC_NONE || kind > MAGIC_JOVE) DEBUG_ABORT("%s", kUnknownKind);
}

void setBit(EntityRec* player, int32_t bit, int on) { PLAYER_setStateBit(player, bit, on); }

// Enemies.
bool enemyTakesRings(EntityRec* e) {
  if (!e || !e->cls || e->cls->typeCode != kEnemyKind) return false;
  if (!(e->flags & ENTITY_LIVE) || e->dormantCount > 0) return false;
  if ((e->flags >> 16) & 0x86) return false;
  uint32_t gf = GAME_ext(e)->gameFlags;
  return !(gf & GAMEFLAG_DEAD) && (gf & GAMEFLAG_VISIBLE);
}
EntityList* gameList() { return IV_globals.entityList; }

// The bones the player's magic systems follow (null: the model itself).
struct BoneFollow {
  const char* system;
  const char* bone;
};
const BoneFollow kFollows[] = {
    {"DorranHercSLArms", "cpBipDorran L Hand"},
    {"DorranHercSLBack", "cpBipDorran L Foot"},
    {"DorranHercSLHead", "cpBipDorran L Clavicle"},
    {"DorranHercSLSword", "cpBipDorran Sword"},
    {"JoveShroud", "cpBipDorran Spine2"},
    {"HORSHROUD", nullptr},
    {"DAMAGEMULTIPLIER", nullptr},
    {"DAMAGELIMITER", nullptr},
    {"ANGEL", nullptr},
    {"TELEPORT", nullptr},
};
// The operator keys of the shroud's sub-emitters.
constexpr uint16_t kShroudSpineEmitter = 50;
constexpr uint16_t kShroudRootEmitter = 70;
// The effect file's systems 0 to 3 follow these bones.
const char* const kFileFollows[4] = {"cpBipDorran Pelvis", "cpBipDorran Pelvis", "cpBipDorran Pelvis",
                                     "cpBipDorran Head"};

HX_MTXLINK* boneOf(HX_MODEL* model, const char* bone) {
  return bone ? MODEL_findLink(model, bone) : MODEL_getRootLink(model);
}

// Copies the magic group for the player and hangs its systems on the
// player's bones; nothing without an engine, an effect file or a model.
void setUpParticles(EntityRec* player, PlayerMagicFx* m) {
  HxPeEngine* e = g_magic.engine;
  if (!e || e != g_magic.loadedIn || !g_magic.hercGroup) return;
  m->peGroup = HX_PE_groupDuplicateById(e, g_magic.hercGroup);
  HX_MODEL* model = GAME_ext(player)->model;
  if (!model) return;
  for (const BoneFollow& f : kFollows) {
    HxPeSystem* s = playerSystem(m->peGroup, f.system);
    HX_MTXLINK* link = boneOf(model, f.bone);
    if (s && link) HX_PE_systemAttachById(e, static_cast<uint16_t>(s->id), link);
  }
  // The shroud's two sub-emitters: one on the spine, one on the model's root.
  if (HxPeSystem* shroud = playerSystem(m->peGroup, "JoveShroud")) {
    const uint16_t id = static_cast<uint16_t>(shroud->id);
    HX_PE_opAttachById(e, id, kShroudSpineEmitter, MODEL_findLink(model, "cpBipDorran Spine2"));
    HX_PE_opAttachById(e, id, kShroudRootEmitter, MODEL_getRootLink(model));
  }
  for (int32_t i = 0; i < 4; ++i) {
    HxPeSystem* s = fileSystem(i);
    HX_MTXLINK* link = boneOf(model, kFileFollows[i]);
    if (s && link) HX_PE_systemAttachById(e, static_cast<uint16_t>(s->id), link);
  }
}

// Destroys the player's group copy and lets the shared systems go from the
// player's bones.
void freeParticles(EntityRec* player, PlayerMagicFx* m) {
  HxPeEngine* e = g_magic.engine;
  if (!e || e != g_magic.loadedIn) return;
  if (m->peGroup) HX_PE_groupDestroyById(e, m->peGroup);
  m->peGroup = 0;
  HX_MODEL* model = GAME_ext(player)->model;
  if (!model) return;
  for (int32_t i = 0; i < 4; ++i) {
    HxPeSystem* s = fileSystem(i);
    if (s && s->link.parent && s->link.parent == boneOf(model, kFileFollows[i])) HX_mtxLinkUnlink(&s->link);
  }
}

constexpr float kLightRise = 12.5f;
const char kHeadBone[] = "cpBipDorran Head";

// Keeps the light 12.5 above the head bone.
void placeLight(EntityRec* player, PlayerMagicFx* m) {
  HX_MODEL* model = GAME_ext(player)->model;
  HX_MTXLINK* head = model ? MODEL_findLink(model, kHeadBone) : nullptr;
  VEC3 at = positionOf(player);
  if (head) at = {head->world.m[3][0], head->world.m[3][1], head->world.m[3][2]};
  MTX_identity(&m->light->link.local);
  m->light->link.local.m[3][0] = at.x;
  m->light->link.local.m[3][1] = at.y;
  m->light->link.local.m[3][2] = at.z + kLightRise;
  m->light->link.world = m->light->link.local;
}

// The player's light, off at first, in the current render context; only
// with the renderer started.
void createLight(EntityRec* player, PlayerMagicFx* m) {
  if (!hx_lib.started) return;
  HX_LIGHT* l = HX_lightCreate();
  l->type = HX_LIGHT_POINT;
  l->projectorTexture = HX_textureGet("$(GLOBAL)/fx/textures/softLight");
  l->attenuationTexture = HX_textureGet("$(HX)\\attenuation");
  // Colour 0.8 at intensity 1.0.
  l->colour[0] = l->colour[1] = l->colour[2] = 0.8f;
  l->colour[3] = 1.0f;
  l->farRange = 40.0f;
  m->light = l;
  placeLight(player, m);
  HX_lightOff(l);
  HX_contextAddLight(l);
}

void freeLight(PlayerMagicFx* m) {
  if (!m->light) return;
  HX_lightFree(m->light);
  m->light = nullptr;
}

// The length of each wraith animation file that is present, at 30 frames
// per second; a missing one keeps its second.
void loadWraithAnims() {
  if (!hx_lib.started) return;
  for (int32_t i = 0; i < WANIM_COUNT; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "$(GLOBAL)/FX/WRAITHS/%s", kWraithAnimFiles[i]);
    if (!DB_findAni(name) && !DB_loadNeededAni("wraith clip", name, 0, kWraithRate, 0)) continue;
    HX_ANIM* instance = DB_instanceAni(name, 0);
    if (!instance) continue;
    if (instance->node && instance->node->header && instance->node->header->length > 0.0f)
      g_magic.wraithAnimMs[i] = instance->node->header->length / kWraithRate * 1000.0f;
    DB_releaseAni(instance);
  }
}

// The wraith's model file and its skeleton animation; only with the
// renderer started. Without the model the wraiths pass through their states
// unseen.
void loadWraithModel() {
  g_magic.wraithModel = 0;
  if (!hx_lib.started) return;
  if (!DB_findAni(kWraithSkeleton)) DB_loadAni(kWraithSkeleton, 0, kWraithRate);
  g_magic.wraithModel = IV_loadModelFile(kWraithModel);
}

// A new instance of a wraith clip (loaded again when a purge dropped it),
// or null when its file is missing.
HX_ANIM* wraithClip(int32_t clip) {
  char name[96];
  std::snprintf(name, sizeof name, "$(GLOBAL)/FX/WRAITHS/%s", kWraithAnimFiles[clip]);
  if (!DB_findAni(name) && !DB_loadAni(name, 0, kWraithRate)) return nullptr;
  return DB_instanceAni(name, 0);
}

// One wraith's model instance with the spawn clip bound at its pivot bone;
// null without the model file.
HX_MODEL* newWraithModel() {
  if (!g_magic.wraithModel || !IV_loadModelFile(kWraithModel)) return nullptr;
  HX_MODEL* model = DB_instanceModel(kWraithModel);
  if (!model) return nullptr;
  HX_ANIM* spawn = wraithClip(WANIM_SPAWN);
  MODEL_bindAnimator(model, spawn, 0, kWraithPivot);
  // A bound animator owns the clip's node, and the node its record; a model
  // that could not be bound leaves the clip to us.
  if (spawn && !(model->animator && model->animator->root == spawn->node)) DB_releaseAni(spawn);
  return model;
}

// The wraith's model put into the effects context, or taken out of it, with
// that context selected for the call.
void wraithShow(MagicWraith& w, bool show) {
  if (!w.model || (w.shown != 0) == show) return;
  const int32_t previous = HX_contextGetCurrentId();
  if (HX_contextSelectByName("FX")) {
    if (show)
      HX_contextAddModel(w.model);
    else
      HX_contextRemoveModel(w.model);
    w.shown = show ? 1 : 0;
  }
  HX_contextSelect(previous);
}

void wraithFreeModel(MagicWraith& w) {
  if (!w.model) return;
  wraithShow(w, false);
  DB_releaseModel(w.model);
  w.model = nullptr;
  w.clip = -1;
}

// The clip played on the wraith's model from its start; a missing clip
// leaves the one playing.
void wraithPlay(MagicWraith& w, int32_t clip) {
  Animator* a = w.model ? w.model->animator : nullptr;
  if (!a || clip < 0) return;
  HX_ANIM* instance = wraithClip(clip);
  if (!instance) return;
  if (!instance->node) {
    DB_releaseAni(instance);
    return;
  }
  ANM_clearTree(a);
  ANM_setRootNode(a, instance->node);
  w.clip = clip;
}

// The wraith's model at its matrix, its animation advanced and evaluated.
void wraithPose(MagicWraith& w) {
  if (!w.model) return;
  HX_MTXLINK* root = MODEL_getRootLink(w.model);
  root->local = w.matrix;
  if (Animator* a = w.model->animator) {
    if (a->root) {
      ANM_advance(a);
      ANM_evaluate(a);
      MODEL_applyAnimation(w.model);
    }
  }
  HX_mtxLinkUpdate(root);
}

// Enters a wraith state.
void wraithTo(MagicWraith& w, int32_t state) { w.state = state; }

// The entity drawn in one render context instead of the other.
void drawIn(EntityRec* e, int32_t from, int32_t to) {
  if (!e) return;
  const int32_t mask = GAME_ext(e)->contextMask;
  if (mask & (1 << from)) g_gameHooks.front.UTIL_entityToggleContext(e, from);
  if (!(mask & (1 << to))) g_gameHooks.front.UTIL_entityToggleContext(e, to);
}
}  // namespace magic_local

using namespace magic_local;

void MAGIC_setServices(const MagicServices* record) {
  g_magic.fx = record ? *record : MagicServices{};
  fillDefaults(g_magic.fx);
}

const MagicServices* MAGIC_services() { return &g_magic.fx; }

void MAGIC_setWraithAnimLength(int32_t anim, float ms) {
  if (anim >= 0 && anim < WANIM_COUNT) g_magic.wraithAnimMs[anim] = ms;
}

float MAGIC_wraithAnimLength(int32_t anim) {
  return anim >= 0 && anim < WANIM_COUNT ? g_magic.wraithAnimMs[anim] : 0.0f;
}

void MAGIC_setParticleEngine(HxPeEngine* engine) {
  if (engine == g_magic.engine) return;
  g_magic.engine = engine;
  g_magic.loadedIn = nullptr;
  g_magic.effect = nullptr;
  g_magic.hercGroup = 0;
}

HxPeEngine* MAGIC_particleEngine() { return g_magic.engine; }

void MAGIC_resetGroupSystems(HxPeGroup* group) {
  if (group) HX_PE_groupReset(g_magic.engine, group);
}

void MAGIC_init() {
  fillDefaults(g_magic.fx);
  // The effect file, once per engine; a missing file shows nothing.
  if (g_magic.engine && g_magic.loadedIn != g_magic.engine) {
    g_magic.loadedIn = g_magic.engine;
    g_magic.effect = HX_PE_loadEffect(g_magic.engine, kEffectFile);
    g_magic.hercGroup = g_magic.effect ? HX_PE_groupFindIdByName(g_magic.engine, "DorranHerc", g_magic.effect->id) : 0;
    MAGIC_resetGroupSystems(g_magic.effect);
  }
  // No Pluto user is left from before: the ET_KILL handler comes with the
  // next one.
  if (g_magic.killHandler) MSG_removeHandler(MAGIC_wraithKillHandler, ET_KILL);
  g_magic.killHandler = 0;
  g_magic.plutoUsers = 0;
  for (float& ms : g_magic.wraithAnimMs) ms = 1000.0f;
  loadWraithAnims();
  loadWraithModel();
  g_magic.random = 12345u;
}

void MAGIC_shutdown() {
  for (PlayerMagicFx*& m : g_magic.records)
    if (m) MAGIC_free(m->player);
  if (g_magic.killHandler) MSG_removeHandler(MAGIC_wraithKillHandler, ET_KILL);
  g_magic.killHandler = 0;
  g_magic.plutoUsers = 0;
}

PlayerMagicFx* MAGIC_record(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  return d ? d->magicFx : nullptr;
}

void PLAYER_setMagicFxLevel(EntityRec* player, float level) {
  if (PlayerDataBlock* d = PLAYER_data(player)) d->magicDrainLevel = level;
}

void MAGIC_playerSetup(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || d->magicFx) return;
  PlayerMagicFx** slot = nullptr;
  for (PlayerMagicFx*& m : g_magic.records)
    if (!m) {
      slot = &m;
      break;
    }
  if (!slot) return;
  PlayerMagicFx* m = static_cast<PlayerMagicFx*>(MEM_alloc(sizeof(PlayerMagicFx), MEM_ZERO_FILL));
  if (!m) return;
  if (g_magic.wraithAnimMs[0] == 0.0f)
    for (float& ms : g_magic.wraithAnimMs) ms = 1000.0f;
  m->player = player;
  m->killSlot = -1;
  m->drainStrength = 1.0f;
  // The record is found through the player from here on: the system look-ups
  // read the group copy from it.
  *slot = m;
  d->magicFx = m;
  setUpParticles(player, m);
  createLight(player, m);
  for (int32_t i = 0; i < SYS_COUNT; ++i) m->systems[i] = fx().findSystem(player, kSystemNames[i]);
  for (int32_t i = 0; i < MAGIC_WRAITHS; ++i) {
    MagicWraith& w = m->wraiths[i];
    w.index = i;
    w.seenState = -1;
    w.clip = -1;
    MTX_identity(&w.matrix);
    w.model = newWraithModel();
  }
  m->formation = matrixOf(player);
  m->task = TASK_add(MAGIC_frameTask, -1, reinterpret_cast<uintptr_t>(player));
  m->setUp = 1;
}

void MAGIC_dormant(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  if (m->scripted) MAGIC_endByScript(player);
  stopAllVoices(m);
  for (MagicWraith& w : m->wraiths) {
    if (w.drainSpears) fx().stopSystem(w.drainSpears);
    w.drainSpears = nullptr;
  }
  lightTo(m, 0, 0, 0, 0, 0);
  MAGIC_stopPowerUpEffects(player);
  m->dormant = 1;
}

void MAGIC_activate(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  m->dormant = 0;
  MAGIC_refreshPowerUpEffects(player);
  if (m->hercRunning) lightTo(m, 1, 0.7f, 0.6f, 0.5f, 0);
  if (m->joveRunning) lightTo(m, 1, 0.2f, 0.2f, 0.2f, 0);
}

void MAGIC_free(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  PlayerDataBlock* d = dataOf(player);
  if (d && d->activeMagic != MAGIC_NONE) MAGIC_end(player);
  // Pluto's wraiths outlive the kind only while the player lives.
  if (m->plutoRunning || m->plutoEnding) {
    m->plutoRunning = m->plutoEnding = 0;
    if (g_magic.plutoUsers > 0 && d && d->activeMagic == MAGIC_PLUTO) --g_magic.plutoUsers;
    if (g_magic.plutoUsers == 0 && g_magic.killHandler) {
      MSG_removeHandler(MAGIC_wraithKillHandler, ET_KILL);
      g_magic.killHandler = 0;
    }
  }
  stopAllVoices(m);
  lightTo(m, 0, 0, 0, 0, 0);
  MAGIC_stopPowerUpEffects(player);
  if (m->task) TASK_remove(static_cast<FrameTask*>(m->task));
  freeParticles(player, m);
  freeLight(m);
  for (MagicWraith& w : m->wraiths) wraithFreeModel(w);
  for (PlayerMagicFx*& slot : g_magic.records)
    if (slot == m) slot = nullptr;
  if (d) d->magicFx = nullptr;
  MEM_free(m);
}

void MAGIC_checkKind(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  if (d) checkKind(d->activeMagic);
}

// ---- Herc ----

namespace {

void hercStart(EntityRec* player, PlayerMagicFx* m, PlayerDataBlock* d) {
  startSys(m, SYS_FILE0);
  startSys(m, SYS_FILE2);
  m->hercRunning = 1;
  if (!m->scripted) {
    setBit(player, PSB_INVINCIBLE, 1);
    setBit(player, PSB_PLUTONIAN, 1);
  }
  m->hercStart = TIME_getGameMs();
  m->hercMark = 1;
  stopVoice(m->hercAttack);
  m->hercAttack = playAt(m, "Magic-Herc-Attack", positionOf(player));
  d->magicDrainLevel = MAGIC_HERC_DRAIN;
  fx().tint(1.0f, 0.8f, 0.7f, 1.0f, 0.5f);
  if (!m->scripted) startSys(m, SYS_HERC_GROUP);
  lightTo(m, 1, 0.7f, 0.6f, 0.5f, 500.0f);
}

void hercEnd(EntityRec* player, PlayerMagicFx* m) {
  m->hercRunning = 0;
  setBit(player, PSB_INVINCIBLE, 0);
  setBit(player, PSB_PLUTONIAN, 0);
  stopSys(m, SYS_FILE0);
  stopSys(m, SYS_FILE2);
  // The loop reads the record's position: it stops with the magic.
  stopVoice(m->hercAttack);
  stopVoice(m->hercLoop);
  m->hercMark = 0;
  playAt(m, "Magic-Herc-End", positionOf(player));
  fx().tint(1.0f, 1.0f, 1.0f, 1.0f, 3.5f);
  stopSys(m, SYS_HERC_GROUP);
  lightTo(m, 0, 0, 0, 0, 1750.0f);
}

void joveStart(EntityRec* player, PlayerMagicFx* m, PlayerDataBlock* d) {
  startSys(m, SYS_FILE0);
  startSys(m, SYS_FILE2);
  m->joveRunning = 1;
  d->magicDrainLevel = MAGIC_JOVE_DRAIN;
  fx().tint(1.0f, 0.8f, 0.7f, 1.0f, 0.7f);
  startSys(m, SYS_JOVE_SHROUD);
  lightTo(m, 1, 0.2f, 0.2f, 0.2f, 700.0f);
  m->joveStart = TIME_getGameMs();
  m->joveMark = 1;
  stopVoice(m->joveAttack);
  m->joveAttack = playAt(m, "Magic-Herc-Attack", positionOf(player));
}

void joveEnd(EntityRec* player, PlayerMagicFx* m) {
  stopSys(m, SYS_FILE0);
  stopSys(m, SYS_FILE2);
  m->joveRunning = 0;
  fx().tint(1.0f, 1.0f, 1.0f, 1.0f, 0.7f);
  stopSys(m, SYS_JOVE_SHROUD);
  lightTo(m, 0, 0, 0, 0, 1750.0f);
  stopVoice(m->joveAttack);
  stopVoice(m->joveLoop);
  m->joveMark = 0;
  playAt(m, "Magic-Herc-End", positionOf(player));
}

void plutoStart(EntityRec* player, PlayerMagicFx* m, PlayerDataBlock* d) {
  if (g_magic.plutoUsers == 0 && !g_magic.killHandler) {
    if (MSG_addHandler(MAGIC_wraithKillHandler, ET_KILL, 0)) g_magic.killHandler = 1;
  }
  ++g_magic.plutoUsers;
  d->magicDrainLevel = MAGIC_PLUTO_DRAIN;
  fx().tint(0.6f, 0.7f, 1.0f, 1.0f, 0.5f);
  drawIn(player, kGameContextBit, kFxContextBit);
  m->formation = matrixOf(player);
  for (MagicWraith& w : m->wraiths) {
    w.active = 1;
    w.state = WRAITH_SPAWN;
    w.seenState = -1;
    w.target = nullptr;
    w.blend = 0.0f;
    wraithShow(w, true);
  }
  m->plutoEnding = 0;
  m->plutoRunning = 1;
}

void plutoEnd(EntityRec* player, PlayerMagicFx* m) {
  if (g_magic.plutoUsers > 0) --g_magic.plutoUsers;
  drawIn(player, kFxContextBit, kGameContextBit);
  fx().tint(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  m->plutoEnding = 1;
  if (m->deathMode) deathModeEnd(player, m);
  for (MagicWraith& w : m->wraiths)
    if (w.active) wraithTo(w, WRAITH_BANISH);
}

void startKind(EntityRec* player, PlayerMagicFx* m, PlayerDataBlock* d, int32_t kind) {
  switch (kind) {
    case MAGIC_HERC: hercStart(player, m, d); break;
    case MAGIC_PLUTO: plutoStart(player, m, d); break;
    case MAGIC_JOVE: joveStart(player, m, d); break;
    default: break;
  }
}

void endKind(EntityRec* player, PlayerMagicFx* m, int32_t kind) {
  switch (kind) {
    case MAGIC_HERC: hercEnd(player, m); break;
    case MAGIC_PLUTO: plutoEnd(player, m); break;
    case MAGIC_JOVE: joveEnd(player, m); break;
    default: break;
  }
}

}  // namespace

void MAGIC_start(EntityRec* player, int32_t kind) {
  PlayerDataBlock* d = dataOf(player);
  PlayerMagicFx* m = MAGIC_record(player);
  if (!d || !m) return;
  checkKind(kind);
  if (d->activeMagic == kind) return;
  if (d->activeMagic != MAGIC_NONE) endKind(player, m, d->activeMagic);
  d->activeMagic = MAGIC_NONE;
  d->bloodGain = MAGIC_GAIN_IDLE;
  PLAYER_refreshAttackSpeed(player);
  d->activeMagic = kind;
  d->bloodGain = kind == MAGIC_NONE ? MAGIC_GAIN_IDLE : MAGIC_GAIN_ACTIVE;
  PLAYER_refreshAttackSpeed(player);
  startKind(player, m, d, kind);
}

void MAGIC_end(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  if (!d) return;
  checkKind(d->activeMagic);
  PlayerMagicFx* m = MAGIC_record(player);
  if (m) endKind(player, m, d->activeMagic);
  d->activeMagic = MAGIC_NONE;
  d->bloodGain = MAGIC_GAIN_IDLE;
  PLAYER_refreshAttackSpeed(player);
}

void MAGIC_drain(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  if (!d || d->activeMagic == MAGIC_NONE) return;
  if (PLAYER_isAttackablePlayer(player)) d->blood -= d->magicDrainLevel * d->bloodDrainFactor * g_clockTiming.step;
  if (d->blood <= 0.0f) {
    d->blood = 0.0f;
    MAGIC_end(player);
  }
}

void MAGIC_update(EntityRec* player, int32_t) {
  PlayerDataBlock* d = dataOf(player);
  if (!d) return;
  checkKind(d->activeMagic);
  if (d->activeMagic == MAGIC_HERC) MAGIC_hercBurst(player);
}

void MAGIC_hercBurst(EntityRec* player) {
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m) return;
  fx().feedback(24);
  MTX at = matrixOf(player);
  startBurst(m, SYS_HERC_BOOM, kShockFrames, &at);
  m->shockRadius = 0.0f;
  m->shockActive = 1;
}

// ---- The magic task ----

namespace {

void loopStep(EntityRec* player, PlayerMagicFx* m, int32_t& mark, uint32_t start, int32_t& loop) {
  if (!mark) return;
  if (TIME_getGameMs() - start <= kLoopDelayMs) return;
  mark = 0;
  if (loop > 0 && fx().soundPlaying(loop)) return;
  writeSoundPosition(m, positionOf(player));
  loop = fx().playSound(kBank, "Magic-Herc-Loop", m->soundPosition, 1);
}

// Ends each one-off system whose frames are spent.
void endBursts(PlayerMagicFx* m) {
  for (int32_t i = 0; i < SYS_COUNT; ++i)
    if (m->burstFrames[i] > 0 && --m->burstFrames[i] == 0 && m->systems[i]) fx().endSystem(m->systems[i]);
}

}  // namespace

int MAGIC_frameTask(uintptr_t data) {
  EntityRec* player = reinterpret_cast<EntityRec*>(data);
  PlayerMagicFx* m = MAGIC_record(player);
  if (!m || !m->setUp || m->dormant) return 1;
  // The followed position is the record's own, kept on the player here.
  if (m->hercLoop > 0 || m->joveLoop > 0) writeSoundPosition(m, positionOf(player));
  if (m->light) placeLight(player, m);
  endBursts(m);
  if (m->hercRunning) loopStep(player, m, m->hercMark, m->hercStart, m->hercLoop);
  if (m->shockActive) {
    m->shockRadius += kShockStep;
    const MTX at = matrixOf(player);
    MAGIC_ringDamage(player, &at, m->shockRadius, m->shockRadius + 1.0f, kPi * 0.5f, kShockDamage);
    if (m->shockRadius > kShockReach - 1e-3f) m->shockActive = 0;
  }
  if (m->plutoRunning || m->plutoEnding) MAGIC_wraithUpdate(player);
  if (m->joveRunning) {
    loopStep(player, m, m->joveMark, m->joveStart, m->joveLoop);
    m->boom2 = 0;
  }
  if (m->ringsBusy) {
    bool any = false;
    for (MagicRing& r : m->rings) {
      if (!r.active) continue;
      MAGIC_ringDamage(player, &r.matrix, r.radius, r.radius + 1.0f, r.cone, r.damage);
      r.radius += r.step;
      if (r.radius > r.outer) r.active = 0;
      any = any || r.active;
    }
    if (!any) m->ringsBusy = 0;
  }
  return 1;
}

// ---- Boss encounters ----

void MAGIC_startByScript(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  PlayerMagicFx* m = MAGIC_record(player);
  if (!d || !m) return;
  m->scripted = 1;
  d->scriptMagicHold = 1;
  startSys(m, SYS_HOR_SHROUD);
  m->horShroudOn = 1;
  MAGIC_start(player, MAGIC_HERC);
  d->magicDrainLevel = 0.0f;
  PLAYER_fullBlood(player);
}

void MAGIC_endByScript(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  PlayerMagicFx* m = MAGIC_record(player);
  if (!d || !m) return;
  d->magicDrainLevel = 0.0f;
  d->magicDrainLevel = MAGIC_HERC_DRAIN;
  stopSys(m, SYS_HOR_SHROUD);
  m->horShroudOn = 0;
  MAGIC_end(player);
  m->scripted = 0;
  d->scriptMagicHold = 0;
}
