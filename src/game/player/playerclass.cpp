// The player class: its registration with callbacks, states and script
// methods, a new player's model and tuning, spawning and removing players,
// and the camera-relative stick that keeps the old camera frame for a moment
// after a camera cut.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/pending.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/command.h"
#include "script/se/globals.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/input/pad.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

constexpr const char* kModel = "$(GLOBAL)/chars/dorran/dorran";
// The skeleton's bone whose motion moves the player.
constexpr const char* kRootBone = "DorranPivot";
constexpr float kPi = 3.14159265358979f;
constexpr float kStickEpsilon = 1e-6f;

// The player's reaction table: no rows.
const FightReaction kReactions[] = {{nullptr, 0, -1, nullptr}};

const char* const kStates[] = {"animFinished", "noInput", "actionFinished", "invincible", "deadlyToAttack", "plutonian"};

HX_MODEL* modelOf(EntityRec* e) { return GAME_ext(e)->model; }

bool isPlayer(const EntityRec* e) { return e->cls && e->cls->typeCode == PLAYER_CLASS_TYPE; }

void setPlayerGlobal(EntityRec* player) {
  SeArg value;
  value.letter = 'E';
  value.v.p = player;
  SE_setGlobal("player", &value);
}

EntityRec* playerGlobal() {
  SeArg value = {};
  SE_getGlobal("player", &value);
  return value.letter == 'E' ? static_cast<EntityRec*>(value.v.p) : nullptr;
}

// A static model's init: the object's modelFile (with or without its ".hxd")
// becomes its model.
void staticModelInit(EntityRec* e) {
  const char* file = SCRIPT_getStringField(e->script, "modelFile");
  if (!file || !file[0]) return;
  char name[256];
  size_t n = std::strlen(file);
  if (n >= sizeof name) return;
  std::memcpy(name, file, n + 1);
  if (n > 4 && strcasecmp(name + n - 4, ".hxd") == 0) name[n - 4] = 0;
  IV_entitySetModel(e, name, 0, nullptr);
}

void gameEntityFree(EntityRec* e) {
  GameEntityExt* ext = GAME_ext(e);
  if (ext->hitVolumes) ECOLL_freeRecord(ext->hitVolumes, 0);
  ext->hitVolumes = nullptr;
  IV_entityFreeModel(e);
}

// The base classes the player and its weapons build on, when the level
// objects have not registered them: "StaticModelClass" with an init that
// loads the object's model, and a free of the game entity's model and
// volumes on "GameEntityClass" when it has none.
void registerBaseClasses() {
  g_gameHooks.level.GAMENT_registerClasses();
  EntityClassDef* base = ENTITY_findClass("GameEntityClass");
  if (!base) return;
  if (!base->free) base->free = gameEntityFree;
  if (ENTITY_findClass("StaticModelClass")) return;
  EntityClassDef* statics = ENTITY_registerClass("StaticModelClass", "GameEntityClass");
  if (statics) statics->init = staticModelInit;
}

int luaSetMaxAttackWeight(lua_State* L) {
  EntityRec* player = nullptr;
  float weight = 0.0f;
  SCRIPT_getArgs(L, "Ef", &player, &weight);
  if (PlayerDataBlock* d = PLAYER_data(player)) d->maxAttackWeight = weight;
  return 0;
}

int luaRestoreHealth(lua_State* L) {
  EntityRec* player = nullptr;
  float seconds = 0.0f;
  SCRIPT_getArgs(L, "EF", &player, &seconds);
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return 0;
  d->healTime = seconds;
  PLAYER_setState(player, 22);
  return 0;
}

// The methods the player shares with the enemies: the enemies' own,
// reached through their record.
int luaSetInvulnerabilityTime(lua_State* L) { return g_gameHooks.enemies.ENEMY_luaSetInvulnerabilityTime(L); }
int luaSetHurtVars(lua_State* L) { return g_gameHooks.enemies.ENEMY_luaSetHurtVars(L); }
int luaSetPushVars(lua_State* L) { return g_gameHooks.enemies.ENEMY_luaSetPushVars(L); }

void addMethods(EntityClassDef* cls) {
  const ScriptLibEntry methods[] = {
      {"setMaxAttackWeight", luaSetMaxAttackWeight},
      {"setModelScale", IV_luaSetModelScale},
      {"setInvulnerabilityTime", luaSetInvulnerabilityTime},
      {"setHurtVars", luaSetHurtVars},
      {"setPushVars", luaSetPushVars},
      {"restoreHealth", luaRestoreHealth},
  };
  ENTITY_addMethods(cls, methods, static_cast<int>(sizeof methods / sizeof methods[0]));
  lua_State* L = SCRIPT_lock();
  if (L) {
    const ScriptLibEntry library[] = {{"ensureCreated", PLAYER_luaEnsureCreated}};
    SCRIPT_registerLibrary(L, "Player", library, 1);
  }
  SCRIPT_unlock();
}

// Every player is made under the name "player1", its weapons under that
// name and their suffixes: a second player takes the first one's place in
// the script table, which then holds the first player's objects only
// weakly, and a garbage collection would kill it and its weapons. Each
// player made keeps its own and its weapons' objects held until it is freed.
struct HeldObjects {
  EntityRec* player;
  ScriptRef refs[5];
};
HeldObjects g_held[PLAYER_MAX_PLAYERS];

ScriptRef holdObject(lua_State* L, EntityRec* e) {
  if (!e || e->script <= 0 || !lua_getref(L, e->script)) return -1;
  return lua_ref(L, 1);
}

void holdPlayer(EntityRec* player) {
  for (HeldObjects& h : g_held) {
    if (h.player) continue;
    lua_State* L = SCRIPT_lock();
    if (L) {
      h.player = player;
      h.refs[0] = holdObject(L, player);
      const PlayerDataBlock* d = PLAYER_data(player);
      for (int i = 0; i < 4; i++) h.refs[i + 1] = holdObject(L, d ? d->weapons[i] : nullptr);
    }
    SCRIPT_unlock();
    return;
  }
}

void releasePlayer(EntityRec* player) {
  for (HeldObjects& h : g_held) {
    if (h.player != player) continue;
    lua_State* L = SCRIPT_lock();
    if (L)
      for (ScriptRef ref : h.refs)
        if (ref > 0) lua_unref(L, ref);
    SCRIPT_unlock();
    h = HeldObjects{};
  }
}

// Rotates v about z by angle.
VEC3 rotateZ(const VEC3& v, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, 0.0f};
}

float length2(const VEC3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

void IV_registerPlayerClass() {
  if (!IV_globals.playerClassRegistered) {
    registerBaseClasses();
    EntityClassDef* cls = ENTITY_registerClass("PlayerClass", "GameEntityClass");
    if (!cls) {
      // The code registers that class itself, before this.
      DEBUG_developerNotice("IV_registerPlayerClass(): no class \"GameEntityClass\" to build on\n");
      return;
    }
    cls->typeCode = PLAYER_CLASS_TYPE;
    cls->init = IV_playerCreate;
    cls->free = IV_playerFree;
    cls->dormant = IV_playerDormant;
    cls->activate = IV_playerActivate;
    cls->teleport = IV_playerTeleport;
    cls->hijack = IV_playerHijack;
    cls->release = IV_playerRelease;
    for (const char* state : kStates) ENTITY_addState(cls, state);
    PLAYER_lookupStateBits(cls);
    addMethods(cls);
    IV_globals.playerClassRegistered = 1;
  }
  PLAYER_registerCommands();
  PLAYER_registerEnums();
  IV_globals.player = nullptr;
  // Objects held in an earlier script state are not released in this one.
  for (HeldObjects& h : g_held) h = HeldObjects{};
  WEAPON_registerClass();
  PLAYER_contextInit();
  MAGIC_init();
}

void IV_playerClassShutdown() { PLAYER_contextShutdown(); }

void IV_playerCreate(EntityRec* entity) {
  GameEntityExt* ext = GAME_ext(entity);
  PlayerDataBlock* d = PLAYER_data(entity);
  if (!d) d = PLAYER_createData(entity);
  if (!d) {
    // Without its block the player cannot exist: it goes at the next upkeep.
    MSG_send(ET_KILL, entity);
    return;
  }
  ENTITY_setPriority(entity, PLAYER_PRIORITY);
  IV_globals.player = entity;
  IV_entitySetModelEx(entity, kModel, 1, kModel, 1);
  HX_MODEL* model = ext->model;
  Animator* animator = model ? model->animator : nullptr;
  if (!animator || ANM_findBone(animator, kRootBone) < 0) {
    // Without its figure, or a skeleton with the bone it moves by, the player
    // could neither be seen nor move: it cannot be made, and goes at the next
    // upkeep. A file the loaders gave up on they have named; a skeleton read
    // whole but lacking that bone is named here.
    char file[FILE_PATH_SIZE], expanded[FILE_PATH_SIZE];
    STR_printfN(file, sizeof file, "%s.ANI", kModel);
    if (animator && FILE_expandPath(file, expanded) && ANM_cacheFindByName(expanded))
      FILE_reportNotLoaded("skeleton", file, "it has no bone \"%s\"", kRootBone);
    MSG_send(ET_KILL, entity);
    return;
  }
  ext->headNode = ANM_findBone(animator, "cpBipDorran Head");
  ANM_setBoneCallback(animator, PLAYER_lookAtBoneCallback, entity);
  ANM_setUnitScale(animator, 1);
  ENTITY_setMatrix(entity, MODEL_getRootLink(model));
  if (!ext->worldCollide)
    ext->worldCollide = static_cast<WorldCollideState*>(MEM_alloc(sizeof(WorldCollideState), MEM_ZERO_FILL));
  ECOLL_createVolumes(entity);
  ANIMTAB_setOwner(entity);
  ext->damageHook = PLAYER_damageHook;

  ext->gameFlags |= PLAYER_GAMEFLAGS_CREATE;
  ext->gameFlags |= GAMEFLAG_SHADOW;
  ext->action = PLAYER_update;
  ext->interaction = IV_playerInteraction;
  ext->referenceLink = "cpBipDorran Pelvis";
  ext->reactions = kReactions;
  ext->reactionCount = 0;
  ext->reactionEnabled = nullptr;

  ext->frameStartFlags = 0;
  ext->invulnerabilityTime = 0.5f;
  ext->hurtMultiplier = 1.0f;
  ext->damageTakenFactor = 1.0f;  // no armour: what the hit state puts back
  ext->hurtMultiplierModifier = 0.5f;
  ext->minHurtMultiplier = 0.25f;
  ext->maxHurtMultiplier = 10.0f;
  ext->hitPushModifier = 1.0f;
  ext->initPushedSpeed = 0.08f;
  ext->pushedModifier = 1.0f;
  d->damageMultiplier = 1.0f;

  if (void* group = g_gameHooks.fx.PART_findGroup("BloodSword"))
    g_gameHooks.fx.PART_addModelLink(group, ext->bonePairs, entity);

  d->ownedWeapons = 0xe;
  d->weaponLevels[0] = d->weaponLevels[1] = d->weaponLevels[2] = 0;
  PLAYER_createWeapons(entity);
  PLAYER_setWeaponKind(entity, WEAPON_SWORD);
  PLAYER_attachWeaponModels(entity);
  PLAYER_attachHelmet(entity);

  d->ownedMagic = 0;
  d->healthUnits = 3;
  ext->health = ext->maxHealth = static_cast<float>(d->healthUnits) * 100.0f * 0.0666667f;
  d->bloodLimit = 0.0f;
  d->bloodMax = 10.0f;
  d->bloodGain = 0.35f;
  PLAYER_setMagicFxLevel(entity, 1.0f);
  d->bloodDrainFactor = 1.0f;
  PLAYER_refreshAttackSpeed(entity);
  PLAYER_setState(entity, 1);

  ANM_setRootBone(animator, kRootBone);
  ANM_setFlags(animator, ANM_AF_CONTROL_BITS);
  MODEL_setModifierParam(model, 6, 0);
}

void IV_playerFree(EntityRec* entity) {
  GameEntityExt* ext = GAME_ext(entity);
  releasePlayer(entity);
  // The effects stop reading the bones of the model that goes with it.
  g_gameHooks.fx.PART_removeModelLink(entity);
  if (playerGlobal() == entity) setPlayerGlobal(nullptr);
  if (IV_globals.player == entity) IV_globals.player = nullptr;
  PlayerDataBlock* d = PLAYER_data(entity);
  if (d) {
    PLAYER_detachWeaponModels(entity);
    PLAYER_detachHelmet(entity);
    MAGIC_free(entity);
  }
  if (ext->reactionEnabled) MEM_free(ext->reactionEnabled);
  ext->reactionEnabled = nullptr;
  PLAYER_releaseWeapons(entity);
  if (d) MEM_free(d);
  ext->classData = nullptr;
  if (ext->worldCollide) MEM_free(ext->worldCollide);
  ext->worldCollide = nullptr;
}

void IV_playerDormant(EntityRec* entity) {
  PlayerDataBlock* d = PLAYER_data(entity);
  if (!d) return;
  if (d->flags & PLAYERFLAG_HIDDEN) PLAYER_hideWeapons(entity);
  MAGIC_dormant(entity);
  g_gameHooks.front.UTIL_entityToggleContext(entity, 0);
}

void IV_playerActivate(EntityRec* entity) {
  PlayerDataBlock* d = PLAYER_data(entity);
  if (!d) return;
  d->flags &= ~PLAYERFLAG_HIDDEN;
  MAGIC_activate(entity);
  g_gameHooks.front.UTIL_entityAddContext(entity, 0);
  g_gameHooks.front.UTIL_entityShow(entity, 1);
}

void IV_playerTeleport(EntityRec* entity, LocationBlock* location) {
  PlayerDataBlock* d = PLAYER_data(entity);
  if (!d) return;
  MAGIC_dormant(entity);
  MAGIC_activate(entity);
  for (EntityRec* weapon : d->weapons)
    if (weapon) MSG_send(ET_TELEPORT, weapon, location, static_cast<void*>(nullptr));
}

void IV_playerHijack(EntityRec* entity) {
  entity->flags &= ~ENTITY_HIJACKED;
  if (PlayerDataBlock* d = PLAYER_data(entity)) d->flags |= PLAYERFLAG_NO_CONTROL;
}

void IV_playerRelease(EntityRec* entity) {
  if (PlayerDataBlock* d = PLAYER_data(entity)) d->flags &= ~PLAYERFLAG_NO_CONTROL;
}

void IV_playerInteraction(EntityRec* entity) {
  ECOLL_hitTest(entity);
  ECOLL_triggerContacts(entity);
  ECOLL_addToFrame(entity);
  ECOLL_worldUpdate(entity);
}

int32_t IV_getPlayers(EntityRec* out[PLAYER_MAX_PLAYERS]) {
  for (int32_t i = 0; i < PLAYER_MAX_PLAYERS; i++) out[i] = nullptr;
  EntityList* list = IV_globals.entityList;
  if (!list) return 0;
  int32_t found = 0;
  for (EntityRec* e = list->first; e; e = e->next) {
    if (!isPlayer(e) || !(e->flags & ENTITY_LIVE)) continue;
    PlayerDataBlock* d = PLAYER_data(e);
    if (!d || d->playerIndex < 0 || d->playerIndex >= PLAYER_MAX_PLAYERS || out[d->playerIndex]) continue;
    out[d->playerIndex] = e;
    found++;
  }
  return found;
}

uint32_t IV_livePlayerMask() {
  EntityRec* players[PLAYER_MAX_PLAYERS];
  IV_getPlayers(players);
  uint32_t mask = 0;
  for (int32_t i = 0; i < PLAYER_MAX_PLAYERS; i++) {
    EntityRec* p = players[i];
    if (!p) continue;
    if (PLAYER_data(p)->flags & PLAYERFLAG_HIDDEN) continue;
    if (GAME_ext(p)->gameFlags & GAMEFLAG_DEAD) continue;
    mask |= 1u << i;
  }
  return mask;
}

EntityRec* IV_spawnPlayer(int32_t dormant, int32_t slot) {
  EntityRec* players[PLAYER_MAX_PLAYERS];
  const int32_t count = IV_getPlayers(players);
  if (slot < 0) slot = g_gameHooks.front.UTIL_getPreferredPlayerSlot();
  // A player that cannot be made is refused with a line saying why; the
  // slots of killed players are free again once their records are gone.
  if (count >= PLAYER_MAX_PLAYERS) {
    DEBUG_output("IV_spawnPlayer(): no new player: all %d player slots are taken", PLAYER_MAX_PLAYERS);
    return nullptr;
  }
  int32_t chosen = -1;
  for (int32_t j = 0; j < PLAYER_MAX_PLAYERS && chosen < 0; j++)
    if (!players[j] && (slot < 0 || slot == j)) chosen = j;
  if (chosen < 0) {
    DEBUG_output("IV_spawnPlayer(): no new player: player slot %d is taken or does not exist", slot);
    return nullptr;
  }

  MSG_send(ET_NEW, "player1", "PlayerClass", static_cast<const char*>(nullptr));
  EntityRec* player = ENTITY_findGlobal("player1");
  PlayerDataBlock* d = PLAYER_data(player);
  if (!player || !d || !(player->flags & ENTITY_LIVE)) {
    DEBUG_output("IV_spawnPlayer(): no new player: its entity, data block, model or skeleton could not be made");
    // Without any player there is nothing to play: the level is left (back
    // to the title, which says so, or an ordered end where there is none).
    if (count == 0) g_gameHooks.front.SCREEN_leaveLevelNotLoaded(GAME_NOT_LOADED_PLAYER, nullptr);
    return nullptr;
  }

  EntityRec* first = nullptr;
  for (EntityRec* p : players)
    if (p && !first) first = p;
  if (first && modelOf(first) && modelOf(player))
    MODEL_getRootLink(modelOf(player))->local = MODEL_getRootLink(modelOf(first))->local;

  g_gameHooks.level.GAMENT_reset(player);
  if (dormant) {
    d->flags |= PLAYERFLAG_HIDDEN;
    MSG_send(ET_DORMANT, player);
  }
  d->padIndex = chosen;
  d->playerIndex = chosen;

  if (!dormant && first && IV_globals.helperList) {
    const uint32_t other = 1u << PLAYER_data(first)->playerIndex;
    const uint32_t mine = 1u << chosen;
    for (EntityRec* e = IV_globals.helperList->first; e; e = e->next) {
      if (!e->cls || std::strcmp(e->cls->name, "PlaneClass") != 0) continue;
      uint32_t* masks = g_gameHooks.level.PLANE_playerMasks(e);
      if (!masks) continue;
      for (int m = 0; m < 2; m++)
        if (masks[m] & other) masks[m] |= mine;
    }
  }
  MAGIC_playerSetup(player);
  holdPlayer(player);
  return player;
}

int PLAYER_luaEnsureCreated(lua_State*) {
  EntityRec* players[PLAYER_MAX_PLAYERS];
  if (IV_getPlayers(players) == 0) setPlayerGlobal(IV_spawnPlayer(0, -1));
  return 0;
}

void IV_removePlayers() {
  EntityRec* players[PLAYER_MAX_PLAYERS];
  IV_getPlayers(players);
  for (EntityRec* p : players) {
    if (!p) continue;
    PLAYER_detachWeaponModels(p);
    PLAYER_detachHelmet(p);
    PLAYER_releaseWeapons(p);
    GAME_ext(p)->gameFlags |= GAMEFLAG_DEAD;
    MSG_send(ET_KILL, p);
  }
  setPlayerGlobal(nullptr);
}

void PLAYER_stickToWorld(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  VEC3 forward = {};
  if (!d || !g_gameHooks.front.GCAM_getForward(&forward)) return;
  VEC3 c = {forward.x, forward.y, 0.0f};
  const float cl = length2(c);
  c = cl > 0.0f ? VEC3{c.x / cl, c.y / cl, 0.0f} : VEC3{0.0f, 0.0f, 0.0f};

  VEC3 s = {0.0f, 0.0f, 0.0f};
  if (!PLAYER_isAttackablePlayer(player)) {
    d->holdTimer = 0.0f;
    d->flags &= ~PLAYERFLAG_REMEMBERED_FRAME;
    d->stickFrames = 0;
  } else {
    float x = 0.0f, y = 0.0f;
    PAD_getStick(d->padIndex, 0, &x, &y);
    s = {-x, -y, 0.0f};
    d->stickFrames++;
  }
  if (s.x * s.x + s.y * s.y <= kStickEpsilon) {
    d->moveDirection = {0.0f, 0.0f, 0.0f};
    d->stickMagnitude = 0.0f;
    d->flags |= PLAYERFLAG_REMEMBERED_FRAME;
    d->rememberedCamera = c;
    d->holdTimer = 0.0f;
    return;
  }
  const float m = length2(s);
  VEC3 camera = c;
  VEC3 stick = s;
  if ((d->flags & PLAYERFLAG_REMEMBERED_FRAME) && d->stickFrames >= 3) {
    const float dc = c.x * d->rememberedCamera.x + c.y * d->rememberedCamera.y;
    const float rl = length2(d->rememberedStick);
    const float ds = rl > 0.0f ? (s.x * d->rememberedStick.x + s.y * d->rememberedStick.y) / (m * rl) : 1.0f;
    float limit = 25.0f;
    if (d->holdTimer >= 0.3f) {
      if (d->holdTimer > 1.0f) d->holdTimer = 1.0f;
      limit = (1.0f - (d->holdTimer - 0.3f) * 1.4285715f) * 25.0f;
    }
    d->holdTimer += g_clockTiming.step;
    if (dc < std::cos(80.0f * kPi / 180.0f) && ds > std::cos(limit * kPi / 180.0f) && d->holdTimer < 1.0f) {
      camera = d->rememberedCamera;
      stick = d->rememberedStick;
    } else {
      d->rememberedCamera = c;
      d->holdTimer = 0.0f;
    }
  } else {
    d->flags |= PLAYERFLAG_REMEMBERED_FRAME;
    d->rememberedCamera = c;
    d->holdTimer = 0.0f;
  }
  const float h = IV_vectorYaw(&camera);
  const VEC3 turned = rotateZ(stick, -h);
  const float tl = length2(turned);
  d->moveDirection = tl > 0.0f ? VEC3{turned.x / tl * m, turned.y / tl * m, 0.0f} : VEC3{0.0f, 0.0f, 0.0f};
  d->stickMagnitude = m;
  d->rememberedStick = stick;
}
