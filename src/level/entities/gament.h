// Game entities: the callbacks installed on the root class of the game-entity
// list, the class "GameEntityClass" with its script methods, the three
// per-frame passes (action, interaction, brains) with the per-entity upkeep
// after them (shadow casters, animation-frame sounds), model changes,
// freezing and the "gament." commands. Every game kind of the level objects
// is registered here in a fixed order.
#pragma once
#include <cstdint>

#include "game/hooks/level.h"
#include "game/main/gameentity.h"
#include "script/se/command.h"
#include "world/entity/entityclass.h"

struct EntityRec;

// Kinds of the game-entity list.
enum : int32_t {
  GAMENT_KIND_PLAYER = 1,
  GAMENT_KIND_ENEMY = 2,
  GAMENT_KIND_BOSS = 3,
  GAMENT_KIND_MODEL = 4,
  GAMENT_KIND_SKYBOX = 9,
  GAMENT_KIND_PICKUP = 10,
  GAMENT_KIND_EMITTER = 12,
  GAMENT_KIND_BREAKABLE = 13,
  GAMENT_KIND_GATE = 15,
  GAMENT_KIND_COLLIDABLE = 16,
};

// Once: root callbacks, "GameEntityClass", the messages and pass handlers,
// world collision (through the game's own start-up of it, which also
// declares the passes), the classes in their order and the commands.
void GAMENT_init();
// Gibs, emitters, breakables, the sky box, static models, then the game's
// own shut-down of world collision and the passes.
void GAMENT_shutdown();
// The three passes, then every entity's shadow and animation-frame sounds.
void GAMENT_update();
// The three pass messages with their first-pass handlers and the entity
// messages with theirs (GAMENT_init does it); the shut-down removes the
// handlers.
void GAMENT_passesInit();
void GAMENT_passesShutdown();
// Registers the class tree (once; GAMENT_init does it too).
void GAMENT_registerClasses();

// The kind (type code) of the entity's class; 0 without a class. Inline:
// the effect and hit handlers ask it several times per message.
inline int32_t GAMENT_kind(const EntityRec* entity) { return entity && entity->cls ? entity->cls->typeCode : 0; }

// The modes of a kind's state function (the saved entity states): the save
// form answers the data size and writes the data in pass 1 only; the restore
// form reads up to `size` bytes and answers the bytes read.
enum : int32_t { GAMENT_STATE_SAVE = 0, GAMENT_STATE_RESTORE = 1 };
typedef int32_t (*GamentStateFn)(int32_t mode, EntityRec* entity, int32_t pass, uint8_t* data, int32_t size);
// The model's root world matrix, null without a model.
MTX* GAMENT_matrix(EntityRec* entity);

void GAMENT_reset(EntityRec* entity);
// Releases the entity's model instance; first its shadow record and every
// other registered record that lists the model (a player's lists its
// weapon's) are withdrawn from the world.
void GAMENT_releaseModel(EntityRec* entity);
int GAMENT_setModel(EntityRec* entity, const char* model, const char* anim);
int GAMENT_swapModel(EntityRec* entity, const char* model, const char* anim);
void GAMENT_testVisible(EntityRec* entity);
void GAMENT_freezeAll();
void GAMENT_unfreezeAll();
int GAMENT_initAnimSounds(EntityRec* entity, int32_t capacity);
int GAMENT_addAnimSound(EntityRec* entity, const char* bank, const char* sound, int32_t frame);
void GAMENT_clearAnimSounds(EntityRec* entity);
void GAMENT_freeAnimSounds(EntityRec* entity);
void GAMENT_playDefaultSound(EntityRec* entity);
void GAMENT_playDefaultSoundAt(EntityRec* entity);
void GAMENT_resetPartMatrices(EntityRec* entity);
void GAMENT_updateFaceAngle(EntityRec* entity);
void GAMENT_setShadowDefaults(const GameShadowDefaults* defaults);
const GameShadowDefaults* GAMENT_shadowDefaults();

// The Z axis of the matrix becomes the normalised direction (zero for a zero
// one), X the up axis crossed with it, normalised, and Y = Z x X. For a
// direction along the up axis, X is the matrix's own X axis made orthogonal
// to Z, or (1, 0, 0) when that fails too.
void GAMENT_setZDir(MTX* matrix, const VEC3* direction);

// The entity commands of the game's table.
void GAMENT_cmdFreeze(const SeArg* args, int32_t count);
void GAMENT_cmdUnfreeze(const SeArg* args, int32_t count);
void GAMENT_cmdFreezeAll(const SeArg* args, int32_t count);
void GAMENT_cmdUnfreezeAll(const SeArg* args, int32_t count);

// The world render context's commands for shadows go through this (the game
// context by default; tests record them).
typedef void (*GamentWorldCommandFn)(int32_t kind, void* data);
void GAMENT_setWorldCommand(GamentWorldCommandFn fn);
// Runs one command of the world render context through it.
void GAMENT_worldCommand(int32_t kind, void* data);
// The shadow records registered with the world now.
int32_t GAMENT_registeredShadowCount();

// The game's defaults this area builds on, kept by the installer: the game
// entities' init and shut-down before the level objects took their slots.
void GAMENT_setBaseHooks(void (*init)(), void (*shutdown)());

// Clears the module's state between tests.
void gament_clear();
