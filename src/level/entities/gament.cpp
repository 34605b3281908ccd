/*
 * Runs the per-frame life of the entities on the game's list: GAMENT_update sends three pass
 * messages, whose handlers call the entities' action, interaction and brains functions, and then
 * does the upkeep of shadows and animation-frame sounds. GAMENT_init puts callbacks on the root
 * class and sets up entity classes, message handlers and script commands. Shadows go to the render
 * world as light-set commands; g_gament remembers which entities have one, so that
 * GAMENT_releaseModel can withdraw records naming a model before it is freed. The walks share
 * g_order, an array of the chain that is refilled when the chain stamp changes.
 */
#include "level/entities/gament.h"

#include <cmath>
#include <cstring>

#include "game/combat/contact.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/defaults.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "level/entities/kinds.h"
#include "level/entities/models.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/mtxlink.h"
#include "render/scene/worldlights.h"
#include "render/world/worldcontext.h"
#include "script/core/script.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const float kShadowFadeRate = 0.25f;  // intensity per second while dead
const int32_t kAnimSoundLimit = 256;
const uint32_t kPlayerHijacked = 0x20;  // of the player data's first word
// Both shadow flags, and the entity's own shadow values.
const uint32_t kShadowBits = GAMEFLAG_SHADOW | GAMEFLAG_SHADOW_REGISTERED;

struct GamentState {
  bool done;
  bool classesDone;
  GameShadowDefaults shadow;
  GamentWorldCommandFn worldCommand;
  // The entities whose shadow record the world holds: a freed model is
  // looked for in every one of them.
  EntityRec* registered[HX_LIGHTSETS];
  int32_t registeredCount;
  HX_LIGHTSET_DESC request;
  uint32_t requestCasters;  // caster slots of the request that may be set
  void (*baseInit)();
  void (*baseShutdown)();
};

GamentState g_gament = {};

// The context that was current is selected again afterwards, so a command may be sent while
// another context is in use.
void gameContextCommand(int32_t kind, void* data) {
  const int32_t previous = HX_contextGetCurrentId();
  HX_contextSelect(IV_mainState.gameContext);
  HX_contextCommand(kind, data);
  HX_contextSelect(previous);
}

void worldCommand(int32_t kind, void* data) {
  (g_gament.worldCommand ? g_gament.worldCommand : gameContextCommand)(kind, data);
}

// Where the model's root stands (its local placement).
VEC3 rootPosition(HX_MODEL* model) {
  const MTX& at = model->root.local;
  return {at.m[3][0], at.m[3][1], at.m[3][2]};
}

bool thinks(const EntityRec* e) { return (e->flags & ENTITY_LIVE) && !(e->flags & (ENTITY_DORMANT | ENTITY_HIJACKED)); }

// --- Shadows --------------------------------------------------------------------

// The request of the world's light-set commands for the entity's record.
// One request is kept and filled again for each command (a request is made
// for every caster every frame, and clearing a whole one costs more than the
// rest of the upkeep): its object list stays empty, and the caster slots a
// longer earlier list wrote are cleared.
HX_LIGHTSET_DESC* shadowRequest(EntityRec* e, const VEC3& position, const float* params, bool player) {
  GameEntityExt* x = GAME_ext(e);
  HX_LIGHTSET_DESC& d = g_gament.request;
  const GameShadowCaster& c = x->shadowCaster;
  const uint32_t limit = HX_LIGHTSET_CASTERS;
  const uint32_t n = c.casterCount < limit ? c.casterCount : limit;
  for (uint32_t i = 0; i < n; ++i) d.casters.instances[i] = c.casters[i];
  // After a request with 3 casters, one with 1 writes slot 0 and clears slots 1 and 2;
  // requestCasters then drops to 1.
  for (uint32_t i = n; i < g_gament.requestCasters; ++i) d.casters.instances[i] = nullptr;
  g_gament.requestCasters = n;
  d.casters.instanceCount = c.casterCount;
  d.size = c.radius;
  d.position[0] = position.x;
  d.position[1] = position.y;
  d.position[2] = position.z;
  d.nearRange = params ? params[0] : 0.0f;
  d.farRange = params ? params[1] : 0.0f;
  d.shade = params ? params[2] : 0.0f;
  d.distance = params ? params[3] : 0.0f;
  d.everyFrame = player ? 1 : 0;
  return &d;
}

// The last entry fills the gap, so the array stays dense but its order changes.
void forgetRegistered(EntityRec* e) {
  for (int32_t i = 0; i < g_gament.registeredCount; ++i) {
    if (g_gament.registered[i] != e) continue;
    g_gament.registered[i] = g_gament.registered[--g_gament.registeredCount];
    return;
  }
}

// The request names the casters as they are listed at this moment, so callers withdraw first and
// change the caster list afterwards. Without a registered record it does nothing.
void withdrawShadow(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (!(x->gameFlags & GAMEFLAG_SHADOW_REGISTERED)) return;
  worldCommand(HXW_REMOVE_LIGHTSET, shadowRequest(e, VEC3{}, nullptr, GAMENT_kind(e) == GAMENT_KIND_PLAYER));
  x->gameFlags &= ~GAMEFLAG_SHADOW_REGISTERED;
  forgetRegistered(e);
}

// Runs at each update of a shadow: the command is sent again with the new position and parameters,
// while the flag and the table entry are made only the first time.
void registerShadow(EntityRec* e, const VEC3& position, const float* params, bool player) {
  GameEntityExt* x = GAME_ext(e);
  worldCommand(HXW_SET_LIGHTSET, shadowRequest(e, position, params, player));
  if (x->gameFlags & GAMEFLAG_SHADOW_REGISTERED) return;
  x->gameFlags |= GAMEFLAG_SHADOW_REGISTERED;
  if (g_gament.registeredCount < HX_LIGHTSETS) g_gament.registered[g_gament.registeredCount++] = e;
}

// Every registered record that lists the model is withdrawn before the
// model goes (a player's record lists its weapon's model), and starts again
// from its own model at the next update.
void withdrawListing(HX_MODEL* model) {
  if (!model) return;
  // Backwards, because withdrawShadow moves the last entry into the freed place: that entry has
  // been looked at already, so none is skipped.
  for (int32_t i = g_gament.registeredCount - 1; i >= 0; --i) {
    EntityRec* e = g_gament.registered[i];
    GameShadowCaster& c = GAME_ext(e)->shadowCaster;
    for (uint32_t k = 0; k < c.casterCount && k < 16; ++k) {
      if (c.casters[k] != model) continue;
      withdrawShadow(e);
      // An empty first slot no longer matches the entity's model, which makes updateShadow build
      // the list anew.
      c.casters[0] = nullptr;
      break;
    }
  }
}

// The model of an attached entity that casts with the player: none when it
// is gone, dormant or hijacked.
HX_MODEL* attachedCaster(EntityRec* attached) {
  if (!attached || !thinks(attached)) return nullptr;
  return GAME_ext(attached)->model;
}

// Keeps the casters without gaps: the player's model (put in slot 0 by updateShadow), the weapon,
// then the second attached entity. With weapon W and second S the list is model, W, S. When W
// goes, slot 1 no longer equals S, so the record is withdrawn and the list becomes model, S with a
// count of 2.
void playerCasters(EntityRec* e, GameEntityExt* x) {
  PlayerDataBlock* d = PLAYER_data(e);
  HX_MODEL* weapon = nullptr;
  HX_MODEL* second = nullptr;
  if (d) {
    const int32_t kind = d->weaponKind;
    // Kinds 1 to 3 pick weapons[0] to weapons[2], and another kind adds no weapon. The entity in
    // weapons[3] is looked at whatever the kind.
    if (kind >= 1 && kind <= 3) weapon = attachedCaster(d->weapons[kind - 1]);
    second = attachedCaster(d->weapons[3]);
  }
  GameShadowCaster& c = x->shadowCaster;
  HX_MODEL* slot2 = c.casterCount >= 2 ? c.casters[1] : nullptr;
  HX_MODEL* slot3 = c.casterCount >= 3 ? c.casters[2] : nullptr;
  const bool changed = weapon ? (slot2 != weapon || slot3 != second) : (slot2 != second || slot3 != nullptr);
  if (!changed) return;
  withdrawShadow(e);
  uint32_t n = 1;
  if (weapon) c.casters[n++] = weapon;
  if (second) c.casters[n++] = second;
  for (uint32_t k = n; k < 3; ++k) c.casters[k] = nullptr;
  c.casterCount = n;
}

float largestScale(const HX_MODEL* model) {
  if (!model->animator) return 1.0f;
  const VEC3& s = model->animator->scale;
  return std::fmax(s.x, std::fmax(s.y, s.z));
}

void updateShadow(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (!(x->gameFlags & GAMEFLAG_SHADOW)) return;
  GameShadowCaster& c = x->shadowCaster;
  // A changed or removed model lands here. The old record is withdrawn while the list still holds
  // its casters, and only then is the list begun again.
  if (c.casters[0] != x->model || c.casterCount == 0) {
    withdrawShadow(e);
    c.casters[0] = x->model;
    c.casterCount = 1;
    c.receiverCount = 0;
  }
  if (!x->model) return;
  const bool player = GAMENT_kind(e) == GAMENT_KIND_PLAYER;
  if (player) playerCasters(e, x);
  // A dead entity fades on its own copy of the parameters, so the shared defaults stay as they are
  // for the others. The player's shadow does not fade.
  if ((x->gameFlags & GAMEFLAG_DEAD) && !player) {
    // The pointer starts at attenuationNear and is read on as an array, so the floats from there
    // on in GameShadowDefaults must keep the order of ownShadowParams.
    const float* defaults = x->shadowDefaults ? x->shadowDefaults : &g_gament.shadow.attenuationNear;
    if (!x->ownShadow) {
      std::memcpy(x->ownShadowParams, defaults, sizeof x->ownShadowParams);
      x->ownShadow = 1;
    }
    if (x->ownShadowParams[2] > 0.0f) {
      const float before = x->ownShadowParams[2];
      // The third parameter is the shade: 0.5 loses 0.25 a second and is gone after about 2
      // seconds.
      x->ownShadowParams[2] -= kShadowFadeRate * g_clockTiming.step;
      if (x->ownShadowParams[2] <= 0.0f) {
        // At the end the last positive shade is put back, and clearing GAMEFLAG_SHADOW keeps
        // runUpkeep from coming here again until something sets the flag.
        x->ownShadowParams[2] = before;
        x->gameFlags &= ~GAMEFLAG_SHADOW;
        x->ownShadow = 0;
        withdrawShadow(e);
        return;
      }
    }
  }
  VEC3 position = rootPosition(x->model);
  if (x->shadowAnchor) {
    if (HX_MTXLINK* link = MODEL_findLink(x->model, x->shadowAnchor))
      position = {link->world.m[3][0], link->world.m[3][1], link->world.m[3][2]};
  }
  // The largest axis counts: a scale of (1, 2, 1) with the factor 1.2 from rootInit gives a radius
  // of 2.4.
  c.radius = largestScale(x->model) * x->shadowSizeFactor;
  const float* params = x->ownShadow ? x->ownShadowParams : (x->shadowDefaults ? x->shadowDefaults : &g_gament.shadow.attenuationNear);
  registerShadow(e, position, params, player);
}

// --- Animation-frame sounds -----------------------------------------------------

uint32_t currentFrame(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  if (!model || !model->animator || !model->animator->root) return 0;
  const float t = model->animator->root->time;
  return t > 0.0f ? static_cast<uint32_t>(t) : 0u;
}

// The list's sounds at the frame of the root node (the entity has both).
void playAnimSounds(GameEntityExt* x, const AnimNode* root) {
  AnimSoundList* list = x->animSounds;
  const float t = root->time;
  const uint32_t f = t > 0.0f ? static_cast<uint32_t>(t) : 0u;
  const uint32_t last = list->lastFrame;
  const MTX* at = &x->model->root.world;
  // With the last frame 10 and the current one 14, a sound at 12 plays. After a wrap from 28 to 3,
  // a sound at 2 plays because 28 is above 3. While the frame number stands still, only sounds at
  // 0 are played.
  for (uint32_t i = 0; i < list->count; ++i) {
    SoundSlot* slot = &list->slots[i];
    const uint32_t k = static_cast<uint32_t>(slot->key);
    // Crossed since the last frame, or the animation wrapped past it; a
    // frame-0 sound plays again whenever its voice has ended (the slot does
    // not restart a voice that still plays).
    if ((k <= f && (last < k || last > f)) || k == 0) g_gameHooks.front.AUDIO_slotPlay3D(at, slot);
  }
  list->lastFrame = f;
}

// Each slot is freed and made ready again, so the list keeps its block and capacity and can be
// filled anew.
void emptyAnimSounds(AnimSoundList* list) {
  for (uint32_t i = 0; i < list->count; ++i) {
    g_gameHooks.front.AUDIO_slotFree(&list->slots[i]);
    g_gameHooks.front.AUDIO_slotInit(&list->slots[i]);
  }
  list->count = 0;
}

// --- Passes ---------------------------------------------------------------------

// The game-entity list's chain as an array, kept while the entity module
// reports no edit of any chain: the passes and the upkeep step through it
// instead of following every record's link, so the records' loads do not
// wait on one another.
struct ChainOrder {
  EntityList* list;
  EntityRec* first;
  uint32_t stamp;
  bool valid;
  EntityRec** items;
  uint32_t count;
  uint32_t capacity;
};

ChainOrder g_order = {};

void forgetChainOrder() {
  MEM_free(g_order.items);
  g_order = ChainOrder();
}

// The list's order, made again when a chain was edited since; null when
// memory is short (the walks then follow the links).
const ChainOrder* chainOrder(EntityList* list) {
  const uint32_t stamp = ENTITY_chainStamp();
  if (g_order.valid && g_order.list == list && g_order.first == list->first && g_order.stamp == stamp) return &g_order;
  // Marked stale before the refill, so a failed allocation cannot leave an old order that looks
  // current.
  g_order.valid = false;
  uint32_t n = 0;
  for (EntityRec* e = list->first; e; e = e->next) ++n;
  if (n > g_order.capacity) {
    // Spare room avoids an allocation at each new entity: 100 entities reserve 166 places. The old
    // block can go first because its contents are rewritten anyway.
    const uint32_t capacity = n + n / 2 + 16;
    MEM_free(g_order.items);
    g_order.items = static_cast<EntityRec**>(MEM_alloc(capacity * static_cast<uint32_t>(sizeof(EntityRec*)), 0));
    g_order.capacity = g_order.items ? capacity : 0;
    if (!g_order.items) return nullptr;
  }
  n = 0;
  for (EntityRec* e = list->first; e; e = e->next) g_order.items[n++] = e;
  g_order.count = n;
  g_order.list = list;
  g_order.first = list->first;
  g_order.stamp = stamp;
  g_order.valid = true;
  return &g_order;
}

// Every entity of the list in chain order, as a walk along the links would
// visit them: when a visit edits a chain, the walk goes on from the visited
// entity's link.
template <typename Fn>
void forEachListed(EntityList* list, Fn fn) {
  EntityRec* e = nullptr;
  if (const ChainOrder* o = chainOrder(list)) {
    // Copied, because a walk started inside a visit can refill the shared order and change its
    // stamp.
    const uint32_t stamp = o->stamp;
    for (uint32_t i = 0, n = o->count; i < n; ++i) {
      e = o->items[i];
      fn(e);
      // After an edit the array may name entities that are gone, so it is left before the next
      // item is read.
      if (ENTITY_chainStamp() != stamp) break;
    }
    // An edit during the last visit goes on too, so entities appended by it are still reached. The
    // link is read after the visit, so the visited record must still exist then.
    if (!e || ENTITY_chainStamp() == stamp) return;
    e = e->next;
  } else {
    e = list->first;
  }
  for (; e; e = e->next) fn(e);
}

enum Pass { PASS_ACTION, PASS_INTERACTION, PASS_BRAINS };

template <Pass pass>
void runPass() {
  EntityList* list = IV_globals.entityList;
  if (!list) return;
  forEachListed(list, [](EntityRec* e) {
    if (!thinks(e)) return;
    GameEntityExt* x = GAME_ext(e);
    GameEntityFn fn = pass == PASS_ACTION ? x->action : pass == PASS_INTERACTION ? x->interaction : x->brains;
    if (pass == PASS_ACTION) {
      // Taken for each thinking entity, with or without an action handler, and before that handler
      // changes anything.
      x->frameStartFlags = x->gameFlags;
      // If the root stood at 5 in the last action pass and stands at 8 now, triggerStart becomes 5
      // and previousPosition 8, the two ends of the movement in between.
      x->triggerStart = x->previousPosition;
      if (x->model) x->previousPosition = rootPosition(x->model);
    }
    if (!fn) return;
    if (!(x->gameFlags & GAMEFLAG_OWN_TIME)) {
      fn(e);
      return;
    }
    // An entity on its own time runs its handler at a scaled clock: rate 1 with timeFactor 0.5
    // gives 0.5. The animation frame time is taken from the clock's step, so it is set again after
    // each rate change. Both go back before the next entity is visited.
    const float saved = g_clockTiming.rate;
    CLOCK_setRate(saved * x->timeFactor);
    ANM_setFrameTime(g_clockTiming.step);
    fn(e);
    CLOCK_setRate(saved);
    ANM_setFrameTime(g_clockTiming.step);
  });
}

// Shadow and animation-frame sound upkeep, after the passes (and whatever
// runs after their first handlers) for every entity of the list, dormant and
// hijacked ones included. Only entities with a shadow or animation-frame
// sounds have upkeep; the others cost one read of their flags.
void runUpkeep() {
  EntityList* list = IV_globals.entityList;
  if (!list) return;
  forEachListed(list, [](EntityRec* e) {
    GameEntityExt* x = GAME_ext(e);
    const uint32_t flags = x->gameFlags;
    if (!(flags & (GAMEFLAG_SHADOW | GAMEFLAG_ANIM_SOUNDS))) return;
    if (flags & GAMEFLAG_SHADOW) {
      x->shadowDefaults = &g_gament.shadow.attenuationNear;
      updateShadow(e);
    }
    if (!(flags & GAMEFLAG_ANIM_SOUNDS) || !x->animSounds || !x->model || !x->model->animator) return;
    if (const AnimNode* root = x->model->animator->root) playAnimSounds(x, root);
  });
}

int actionPass(MsgHandle, MsgHandlerHandle, MsgWord*) {
  runPass<PASS_ACTION>();
  return 0;
}
int interactionPass(MsgHandle, MsgHandlerHandle, MsgWord*) {
  runPass<PASS_INTERACTION>();
  return 0;
}
int brainsPass(MsgHandle, MsgHandlerHandle, MsgWord*) {
  runPass<PASS_BRAINS>();
  return 0;
}

struct PassRow {
  const char* name;
  MsgHandlerFn fn;
};
const PassRow kPasses[] = {{GAMENT_ACTION, actionPass}, {GAMENT_INTERACTION, interactionPass}, {GAMENT_BRAINS, brainsPass}};

// --- Messages -------------------------------------------------------------------

EntityRec* entityArg(MsgWord* args) { return args ? reinterpret_cast<EntityRec*>(args[0]) : nullptr; }

int resetHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = entityArg(args);
  if (!e) return 0;
  GameEntityExt* x = GAME_ext(e);
  if (x->model) {
    // Pose and root link are brought up to date before the position is asked for. Both stored
    // positions are then set to it, so the next action pass sees no movement from the old place to
    // the new one.
    if (x->model->animator) {
      MODEL_applyAnimation(x->model);
    }
    HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
    x->previousPosition = x->triggerStart = ECOLL_modelPosition(e);
  }
  ECOLL_resetWorldCollision(e);
  // Without GAMEFLAG_POSE_VALID the entity counts as visible in GAMENT_testVisible until the flag
  // is set again.
  x->gameFlags &= ~(GAMEFLAG_POSE_VALID | GAMEFLAG_POSE_CURRENT);
  return 0;
}

int collisionOff(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (EntityRec* e = entityArg(args)) {
    GAME_ext(e)->gameFlags |= GAMEFLAG_COLLISION_OFF;
    ECOLL_resetWorldCollision(e);
  }
  return 0;
}
int collisionOn(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (EntityRec* e = entityArg(args)) {
    GAME_ext(e)->gameFlags &= ~GAMEFLAG_COLLISION_OFF;
    ECOLL_resetWorldCollision(e);
  }
  return 0;
}

struct MessageRow {
  const char* name;
  MsgHandlerFn handler;
};
// These names need an entity pointer as their parameter. The row without a handler is here only to
// make sure of that declaration.
const MessageRow kMessages[] = {
    {GAMENT_RESET, resetHandler},
    {GAMENT_COLLISION_OFF, collisionOff},
    {GAMENT_COLLISION_ON, collisionOn},
    {FMESS_ENTITY_KILLED, nullptr},
};

// --- Root callbacks -----------------------------------------------------------

void rootInit(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  x->gameFlags |= GAMEFLAG_ON_GROUND;
  x->anchorBone = -1;
  x->shadowDefaults = &g_gament.shadow.attenuationNear;
  if (!x->defaultSound) {
    x->defaultSound = static_cast<SoundSlot*>(MEM_alloc(sizeof(SoundSlot), MEM_ZERO_FILL));
    if (x->defaultSound) {
      x->defaultSound->cue = -1;
      g_gameHooks.front.AUDIO_slotInit(x->defaultSound);
    }
  }
  x->gameFlags &= ~GAMEFLAG_ANIM_SOUNDS;
  x->animSounds = nullptr;
  x->hasPickup = 0;
  x->pickupType = x->pickupObject = -1;
  x->timeFactor = 1.0f;
  x->shadowSizeFactor = 1.2f;
  x->bonePairs[0][0] = x->bonePairs[1][0] = -1;
  x->shadowCaster = GameShadowCaster();
  x->contextMask = 0;
}

void rootFree(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (x->defaultSound) {
    g_gameHooks.front.AUDIO_slotFree(x->defaultSound);
    MEM_free(x->defaultSound);
    x->defaultSound = nullptr;
  }
  GAMENT_freeAnimSounds(e);
  if (x->hitVolumes) ECOLL_freeRecord(x->hitVolumes, 0);
  x->hitVolumes = nullptr;
  GAMENT_releaseModel(e);
}

// Hides the entity and takes its hit volumes out of the spatial structure; rootActivate undoes
// both.
void rootDormant(EntityRec* e) {
  g_gameHooks.front.UTIL_entityShow(e, 0);
  if (HitVolumeSet* set = GAME_ext(e)->hitVolumes) ECOLL_spatialRemove(set);
}

void rootActivate(EntityRec* e) {
  g_gameHooks.front.UTIL_entityShow(e, 1);
  if (HitVolumeSet* set = GAME_ext(e)->hitVolumes) ECOLL_spatialMove(set);
}

// Files the hit volumes at the destination. The location is swapped only while ECOLL_spatialMove
// runs and then put back, so the entity's real change of place is left to the caller. The set is
// removed while the old location still stands.
void rootTeleport(EntityRec* e, LocationBlock* to) {
  HitVolumeSet* set = GAME_ext(e)->hitVolumes;
  if (!set) return;
  ECOLL_spatialRemove(set);
  LocationBlock* from = e->location;
  e->location = to;
  ECOLL_spatialMove(set);
  e->location = from;
}

EntityClassDef* rootClass() {
  if (EntityClassDef* root = ENTITY_findClass("EntityClass")) return root;
  EntityClassDef* game = ENTITY_findClass("GameEntityClass");
  return game ? ENTITY_rootClass(game) : nullptr;
}

// --- Commands -------------------------------------------------------------------

EntityRec* argEntity(const SeArg* args, int32_t count) {
  return count > 0 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
}

void cmdInitAnimSounds(const SeArg* args, int32_t count) {
  if (count >= 2) GAMENT_initAnimSounds(argEntity(args, count), args[1].v.i);
}
void cmdPutAnimSound(const SeArg* args, int32_t count) {
  if (count >= 4) GAMENT_addAnimSound(argEntity(args, count), args[1].v.s, args[2].v.s, args[3].v.i);
}
// Only the flag goes: the list and its sounds stay for a later unmute, and lastFrame stands still
// meanwhile.
void cmdMuteAnimSound(const SeArg* args, int32_t count) {
  if (EntityRec* e = argEntity(args, count)) GAME_ext(e)->gameFlags &= ~GAMEFLAG_ANIM_SOUNDS;
}
void cmdUnmuteAnimSound(const SeArg* args, int32_t count) {
  if (EntityRec* e = argEntity(args, count)) GAME_ext(e)->gameFlags |= GAMEFLAG_ANIM_SOUNDS;
}
void cmdStopAnimSound(const SeArg* args, int32_t count) {
  EntityRec* e = argEntity(args, count);
  AnimSoundList* list = e ? GAME_ext(e)->animSounds : nullptr;
  for (uint32_t i = 0; list && i < list->count; ++i) g_gameHooks.front.AUDIO_slotStop(&list->slots[i]);
}
void cmdClearSoundList(const SeArg* args, int32_t count) {
  if (EntityRec* e = argEntity(args, count)) GAMENT_clearAnimSounds(e);
}

const SeCommandDef kCommands[] = {
    {"initAnimSounds", "EI", cmdInitAnimSounds, 0},        {"putAnimSoundOnEntity", "ESSI", cmdPutAnimSound, 0},
    {"muteAnimSoundOnEntity", "E", cmdMuteAnimSound, 0},   {"unmuteAnimSoundOnEntity", "E", cmdUnmuteAnimSound, 0},
    {"stopAnimSoundOnEntity", "E", cmdStopAnimSound, 0},   {"clearSoundList", "E", cmdClearSoundList, 0},
};

}  // namespace

// --- Public ---------------------------------------------------------------------

MTX* GAMENT_matrix(EntityRec* entity) {
  HX_MODEL* model = entity ? GAME_ext(entity)->model : nullptr;
  return model ? &MODEL_getRootLink(model)->world : nullptr;
}

// The order matters: the entity's own record goes first, then those of others that list this model
// as a caster, and the model last, because the records hold pointers to it. The entity must not be
// null.
void GAMENT_releaseModel(EntityRec* entity) {
  GameEntityExt* x = GAME_ext(entity);
  withdrawShadow(entity);
  withdrawListing(x->model);
  IV_entityFreeModel(entity);
}

void GAMENT_setWorldCommand(GamentWorldCommandFn fn) { g_gament.worldCommand = fn; }
void GAMENT_worldCommand(int32_t kind, void* data) { worldCommand(kind, data); }
int32_t GAMENT_registeredShadowCount() { return g_gament.registeredCount; }

void GAMENT_setBaseHooks(void (*init)(), void (*shutdown)()) {
  g_gament.baseInit = init;
  g_gament.baseShutdown = shutdown;
}

void GAMENT_setShadowDefaults(const GameShadowDefaults* defaults) {
  if (defaults) g_gament.shadow = *defaults;
}
const GameShadowDefaults* GAMENT_shadowDefaults() { return &g_gament.shadow; }

void GAMENT_registerClasses() {
  // The flag is set only once GameEntityClass exists, so a call made before there is a root class
  // changes nothing and can be repeated.
  if (g_gament.classesDone) return;
  if (!ENTITY_findClass("GameEntityClass")) {
    EntityClassDef* root = rootClass();
    if (!root) return;
    ENTITY_registerClass("GameEntityClass", root->name);
  }
  EntityClassDef* game = ENTITY_findClass("GameEntityClass");
  if (!game) return;
  g_gament.classesDone = true;
  GAMENT_addGameEntityMethods(game);
  MODELS_registerStatic();
  KINDS_registerSkyBox();
  MODELS_registerAnimated();
  KINDS_registerScriptEntity();
  KINDS_registerBreakable();
  KINDS_registerEmitter();
  KINDS_registerGate();
  KINDS_registerPickup();
  KINDS_registerGib();
}

void GAMENT_init() {
  if (g_gament.done) return;
  g_gament.done = true;
  // The game's own start-up of the entities first (world collision, its
  // hooks, and what other areas added to it); its pass handlers make way
  // for these.
  if (g_gament.baseInit) g_gament.baseInit();
  GAME_entityPassesShutdown();
  SCRIPT_lock();
  // Assigned after the base start-up, so these callbacks replace any that it put on the root
  // class.
  if (EntityClassDef* root = rootClass()) {
    root->init = rootInit;
    root->free = rootFree;
    root->dormant = rootDormant;
    root->activate = rootActivate;
    root->teleport = rootTeleport;
  }
  GAMENT_passesInit();
  GAMENT_registerClasses();
  SE_addCommands("gament.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
  SCRIPT_unlock();
}

void GAMENT_passesInit() {
  for (const PassRow& p : kPasses) {
    if (!MSG_find(p.name)) MSG_declare(p.name, nullptr, 0, MSG_IMMEDIATE);
    // Removing first keeps a repeated call from adding the handler twice. MSG_HANDLER_FIRST puts
    // it ahead of the other handlers of the same pass.
    MSG_removeHandler(p.fn, p.name);
    MSG_addHandler(p.fn, p.name, MSG_HANDLER_FIRST | MSG_HANDLER_NO_ARGS);
  }
  for (const MessageRow& m : kMessages) {
    // A handler added before this (the fight messages add theirs to
    // ENTITY_KILLED at init stage 0) declares the name without parameters,
    // and a send would then carry no entity: declared again with its
    // pointer, the handlers added so far stay.
    const MsgHandle known = MSG_find(m.name);
    if (!known || MSG_getParamCount(known) == 0)
      MSG_declare(m.name, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
    if (m.handler) {
      MSG_removeHandler(m.handler, m.name);
      MSG_addHandler(m.handler, m.name, 0);
    }
  }
}

void GAMENT_passesShutdown() {
  forgetChainOrder();
  for (const PassRow& p : kPasses) MSG_removeHandler(p.fn, p.name);
  for (const MessageRow& m : kMessages)
    if (m.handler) MSG_removeHandler(m.handler, m.name);
}

void GAMENT_shutdown() {
  if (!g_gament.done) return;
  KINDS_shutdownGibs();
  KINDS_shutdownEmitters();
  KINDS_shutdownBreakables();
  KINDS_shutdownSkyBox();
  MODELS_shutdownStatic();
  GAMENT_passesShutdown();
  if (g_gament.baseShutdown) g_gament.baseShutdown();
  // The installed functions outlive the reset, so a later GAMENT_init works with the same world
  // command and base hooks. The done and classesDone flags fall back to false, which lets it run
  // in full.
  const GamentWorldCommandFn keep = g_gament.worldCommand;
  void (*baseInit)() = g_gament.baseInit;
  void (*baseShutdown)() = g_gament.baseShutdown;
  g_gament = GamentState();
  g_gament.worldCommand = keep;
  g_gament.baseInit = baseInit;
  g_gament.baseShutdown = baseShutdown;
}

// Upkeep comes last, so shadows and sounds use the positions, flags and models that the passes
// left behind.
void GAMENT_update() {
  MSG_send(GAMENT_ACTION);
  MSG_send(GAMENT_INTERACTION);
  MSG_send(GAMENT_BRAINS);
  runUpkeep();
}

void GAMENT_reset(EntityRec* entity) {
  if (entity) MSG_send(GAMENT_RESET, static_cast<void*>(entity));
}

// An entity without a valid pose counts as visible. Otherwise one model object in the current
// camera's mask is enough, and with no model or no camera it counts as hidden.
void GAMENT_testVisible(EntityRec* entity) {
  GameEntityExt* x = GAME_ext(entity);
  if (!(x->gameFlags & GAMEFLAG_POSE_VALID)) {
    x->gameFlags |= GAMEFLAG_VISIBLE;
    return;
  }
  x->gameFlags &= ~GAMEFLAG_VISIBLE;
  HX_MODEL* model = x->model;
  HX_CAMERA* camera = MODELS_currentCamera();
  if (!model || !camera) return;
  for (uint32_t i = 0; i < model->objectCount; ++i) {
    if (model->objects[i] && HX_instanceInCameraMask(model->objects[i], camera->slotBit)) {
      x->gameFlags |= GAMEFLAG_VISIBLE;
      return;
    }
  }
}

// Entities already hijacked are skipped. The kind test is a range, so the order of the kinds from
// GAMENT_KIND_PLAYER to GAMENT_KIND_BOSS decides who is included.
void GAMENT_freezeAll() {
  EntityList* list = IV_globals.entityList;
  for (EntityRec* e = list ? list->first : nullptr; e; e = e->next) {
    const int32_t kind = GAMENT_kind(e);
    if ((e->flags & ENTITY_LIVE) && !(e->flags & ENTITY_HIJACKED) && kind >= GAMENT_KIND_PLAYER && kind <= GAMENT_KIND_BOSS)
      MSG_send(ET_HIJACK, static_cast<void*>(e));
  }
}

void GAMENT_unfreezeAll() {
  EntityList* list = IV_globals.entityList;
  for (EntityRec* e = list ? list->first : nullptr; e; e = e->next) {
    if (!(e->flags & ENTITY_LIVE)) continue;
    const int32_t kind = GAMENT_kind(e);
    bool release = false;
    if (kind == GAMENT_KIND_ENEMY || kind == GAMENT_KIND_BOSS) release = (e->flags & ENTITY_HIJACKED) != 0;
    if (kind == GAMENT_KIND_PLAYER) {
      // The player's state is read from its player data rather than from the entity flags; a
      // player without data gets no release.
      PlayerDataBlock* d = PLAYER_data(e);
      release = d && (d->flags & kPlayerHijacked);
    }
    if (release) MSG_send(ET_RELEASE, static_cast<void*>(e));
  }
}

void GAMENT_cmdFreeze(const SeArg* args, int32_t count) {
  if (EntityRec* e = argEntity(args, count)) MSG_send(ET_HIJACK, static_cast<void*>(e));
}
void GAMENT_cmdUnfreeze(const SeArg* args, int32_t count) {
  if (EntityRec* e = argEntity(args, count)) MSG_send(ET_RELEASE, static_cast<void*>(e));
}
void GAMENT_cmdFreezeAll(const SeArg*, int32_t) { GAMENT_freezeAll(); }
void GAMENT_cmdUnfreezeAll(const SeArg*, int32_t) { GAMENT_unfreezeAll(); }

int GAMENT_initAnimSounds(EntityRec* entity, int32_t capacity) {
  if (!entity || capacity >= kAnimSoundLimit || capacity <= 0) return 0;
  GameEntityExt* x = GAME_ext(entity);
  // A list of the same capacity is emptied and used again, and a muted entity stays muted. Another
  // capacity means a new list, which starts unmuted.
  if (x->animSounds && x->animSounds->capacity == capacity) {
    emptyAnimSounds(x->animSounds);
    return 1;
  }
  GAMENT_freeAnimSounds(entity);
  x->animSounds = g_gameHooks.front.AUDIO_newSoundList(capacity);
  if (!x->animSounds) return 0;
  x->gameFlags |= GAMEFLAG_ANIM_SOUNDS;
  return 1;
}

int GAMENT_addAnimSound(EntityRec* entity, const char* bank, const char* sound, int32_t frame) {
  if (!entity || !bank || !sound) return 0;
  AnimSoundList* list = GAME_ext(entity)->animSounds;
  if (!list || list->count >= list->capacity) return 0;
  // Adding the same bank, sound and frame again succeeds without using a slot, so a script may
  // repeat its set-up.
  for (uint32_t i = 0; i < list->count; ++i) {
    const SoundSlot& s = list->slots[i];
    if (s.key == frame && s.bankName && s.soundName && std::strcmp(s.bankName, bank) == 0 &&
        std::strcmp(s.soundName, sound) == 0)
      return 1;
  }
  // The slot belongs to the list only once count is raised at the end, so a bank that cannot be
  // set leaves the place free for the next sound.
  SoundSlot* slot = &list->slots[list->count];
  g_gameHooks.front.AUDIO_slotInit(slot);
  g_gameHooks.front.AUDIO_slotSetBank(slot, bank);
  if (!slot->bank) {
    g_gameHooks.front.AUDIO_slotFree(slot);
    return 0;
  }
  g_gameHooks.front.AUDIO_slotSetSound(slot, sound);
  slot->key = frame;
  // The first sound starts the tracking at the present frame. Added at frame 20, a sound at 5
  // waits until the animation comes round; with lastFrame at 0 it would play at once, since 5 lies
  // between 0 and 20.
  if (list->count == 0) list->lastFrame = currentFrame(entity);
  list->count++;
  return 1;
}

void GAMENT_clearAnimSounds(EntityRec* entity) {
  AnimSoundList* list = entity ? GAME_ext(entity)->animSounds : nullptr;
  if (list) emptyAnimSounds(list);
}

void GAMENT_freeAnimSounds(EntityRec* entity) {
  if (!entity) return;
  GameEntityExt* x = GAME_ext(entity);
  if (x->animSounds) g_gameHooks.front.AUDIO_freeSoundList(x->animSounds);
  x->animSounds = nullptr;
  x->gameFlags &= ~GAMEFLAG_ANIM_SOUNDS;
}

void GAMENT_playDefaultSound(EntityRec* entity) {
  MTX* at = GAMENT_matrix(entity);
  if (at && GAME_ext(entity)->defaultSound) g_gameHooks.front.AUDIO_slotPlay3D(at, GAME_ext(entity)->defaultSound);
}

void GAMENT_playDefaultSoundAt(EntityRec* entity) {
  MTX* at = GAMENT_matrix(entity);
  if (at && GAME_ext(entity)->defaultSound) g_gameHooks.front.AUDIO_slotPlayAt(at, GAME_ext(entity)->defaultSound);
}

void GAMENT_resetPartMatrices(EntityRec* entity) {
  HX_MODEL* model = entity ? GAME_ext(entity)->model : nullptr;
  if (!model) return;
  // A count without its array is passed over. The root's own placement is not touched.
  for (uint32_t i = 0; i < model->boneCount && model->boneLinks; ++i) MTX_identity(&model->boneLinks[i].local);
  for (uint32_t i = 0; i < model->extraLinkCount && model->extraLinks; ++i) MTX_identity(&model->extraLinks[i].local);
}

void GAMENT_updateFaceAngle(EntityRec* entity) {
  MTX* m = GAMENT_matrix(entity);
  if (!m) return;
  const float kTwoPi = 6.28318530717958647692f;
  float y = m->m[1][1];
  // Rounding can push the value just past 1, and acos would then give NaN.
  y = y < -1.0f ? -1.0f : y > 1.0f ? 1.0f : y;
  float angle = std::acos(y);
  // acos covers only half a turn, so the sign of m[1][0] picks the half. A row 1 of (-1, 0, 0)
  // gives a quarter turn and (1, 0, 0) three quarters.
  if (m->m[1][0] > 0.0f) angle = kTwoPi - angle;
  GAME_ext(entity)->restFacing = angle;
}

// Points row 2 along the direction with +Z as up. Row 3, the position, is left alone, and any
// scale in the other rows is lost. A direction of (0, 2, 0) gives Z (0, 1, 0), X (-1, 0, 0) and Y
// (0, 0, 1). A zero direction makes the three axes zero.
void GAMENT_setZDir(MTX* matrix, const VEC3* direction) {
  VEC3 z = *direction;
  const float length = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
  z = length > 0.0f ? VEC3{z.x / length, z.y / length, z.z / length} : VEC3{0.0f, 0.0f, 0.0f};
  // X = up x Z, normalised.
  VEC3 x = {-z.y, z.x, 0.0f};
  float xl = std::sqrt(x.x * x.x + x.y * x.y);
  // A direction of (0, 0, 5) gives a cross product of zero length. With an old X of (1, 0, 0),
  // already square to Z, X stays as it is and Y becomes (0, 1, 0).
  if (xl <= 1e-6f && length > 0.0f) {
    // Along the up axis: the matrix's own X axis made orthogonal to Z.
    const VEC3 old = {matrix->m[0][0], matrix->m[0][1], matrix->m[0][2]};
    const float d = old.x * z.x + old.y * z.y + old.z * z.z;
    x = {old.x - d * z.x, old.y - d * z.y, old.z - d * z.z};
    xl = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    // The old X lay along Z too, or was zero. Z is vertical here, so the world's X axis is square
    // to it.
    if (xl <= 1e-6f) {
      x = {1.0f, 0.0f, 0.0f};
      xl = 1.0f;
    }
  }
  if (xl > 1e-6f) x = {x.x / xl, x.y / xl, x.z / xl};
  else x = {0.0f, 0.0f, 0.0f};
  const VEC3 y = {z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
  const VEC3 axes[3] = {x, y, z};
  for (int r = 0; r < 3; ++r) {
    matrix->m[r][0] = axes[r].x;
    matrix->m[r][1] = axes[r].y;
    matrix->m[r][2] = axes[r].z;
  }
}

// Unlike GAMENT_shutdown, this also drops the world command and the base hooks, and it removes no
// message handlers.
void gament_clear() {
  g_gament = GamentState();
  // Forgotten, not freed: its block may belong to a memory manager started
  // again since (the shut-down frees it).
  g_order = ChainOrder();
  KINDS_clear();
  MODELS_clear();
}
