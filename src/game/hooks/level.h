// What the game reaches of the level objects and rules: game entities and
// their passes, helpers, pickups, flags, challenges, breakables, segment
// resources, the in-game rules and the in-game save start-up.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "script/se/command.h"
#include "shell/core/maths.h"

struct EntityRec;
struct EntityList;
struct CollShape;
struct HX_MTXLINK;

// The shadow values every game entity without its own uses.
struct GameShadowDefaults {
  float attenuationNear;
  float attenuationFar;
  float intensity;
  float distance;
};

// GAMENT_registerClasses registers the level objects' base classes
// ("StaticModelClass" and the others on "GameEntityClass"); GAMENT_reset puts
// a game entity's state back to its start; PLANE_playerMasks gives the two
// player masks of a plane object (none for any other entity).
#define GAME_LEVEL_SLOTS(X, ...)                                                                                       \
  X(void, IV_rulesInit, (), __VA_ARGS__)                                                                               \
  X(void, IV_rulesShutdown, (), __VA_ARGS__)                                                                           \
  X(void, IV_saveInit, (), __VA_ARGS__)                                                                                \
  X(void, IV_saveShutdown, (), __VA_ARGS__)                                                                            \
  X(void, IV_checkpointRestore, (), __VA_ARGS__)                                                                       \
  X(int32_t, IV_isCheckpointActive, (), __VA_ARGS__)                                                                   \
  X(void, IV_getEntityLists, (EntityList * *helpers, EntityList * *gameEntities), __VA_ARGS__)                         \
  X(void, GAMENT_init, (), __VA_ARGS__)                                                                                \
  X(void, GAMENT_shutdown, (), __VA_ARGS__)                                                                            \
  X(void, GAMENT_update, (), __VA_ARGS__)                                                                              \
  X(void, GAMENT_freezeAll, (), __VA_ARGS__)                                                                           \
  X(void, GAMENT_unfreezeAll, (), __VA_ARGS__)                                                                         \
  X(void, GAMENT_gateFlushPreloads, (), __VA_ARGS__)                                                                   \
  X(int, GAMENT_swapModel, (EntityRec * entity, const char* model, const char* anim), __VA_ARGS__)                     \
  X(int, GAMENT_setAnim, (EntityRec * entity, const char* anim), __VA_ARGS__)                                          \
  X(void, GAMENT_playDefaultSound, (EntityRec * entity), __VA_ARGS__)                                                  \
  X(void, GAMENT_updateFaceAngle, (EntityRec * entity), __VA_ARGS__)                                                   \
  X(void, GAMENT_setShadowDefaults, (const GameShadowDefaults* defaults), __VA_ARGS__)                                 \
  X(void, HELPER_init, (), __VA_ARGS__)                                                                                \
  X(void, HELPER_shutdown, (), __VA_ARGS__)                                                                            \
  X(void, HELPER_playSound, (EntityRec * helper), __VA_ARGS__)                                                         \
  X(void, PUP_create, (), __VA_ARGS__)                                                                                 \
  X(void, PUP_free, (), __VA_ARGS__)                                                                                   \
  X(void, PUP_start, (), __VA_ARGS__)                                                                                  \
  X(void, PUP_stop, (), __VA_ARGS__)                                                                                   \
  X(void, PUP_reset, (), __VA_ARGS__)                                                                                  \
  X(void, FLAG_create, (), __VA_ARGS__)                                                                                \
  X(void, FLAG_clear, (), __VA_ARGS__)                                                                                 \
  X(void, FLAG_registerCommands, (), __VA_ARGS__)                                                                      \
  X(void, FLAG_resetAll, (), __VA_ARGS__)                                                                              \
  X(void, FLAG_shutdown, (), __VA_ARGS__)                                                                              \
  X(int32_t, FLAG_getValue, (const char* name), __VA_ARGS__)                                                           \
  X(void, CHAL_init, (), __VA_ARGS__)                                                                                  \
  X(void, CHAL_reset, (), __VA_ARGS__)                                                                                 \
  X(void, CHAL_shutdown, (), __VA_ARGS__)                                                                              \
  X(void, RES_init, (), __VA_ARGS__)                                                                                   \
  X(void, RES_clear, (), __VA_ARGS__)                                                                                  \
  X(void, BRK_clearTypeLoaded, (int32_t type), __VA_ARGS__)                                                            \
  X(void, BRK_flushTypes, (), __VA_ARGS__)                                                                             \
  X(void, SPM_setActive, (EntityRec * manager, int32_t on), __VA_ARGS__)                                               \
  X(void, _pupAddFrameSyncObj, (int32_t type, int32_t slot, EntityRec * owner, void* data), __VA_ARGS__)               \
  X(void, PUP_playFx, (const VEC3* position, int32_t kind, int32_t amount), __VA_ARGS__)                               \
  X(void, PUP_removeFrameSyncObj, (int32_t type, int32_t slot), __VA_ARGS__)                                           \
  X(void, PUP_removeOwned, (int32_t type, int32_t slot, EntityRec * owner), __VA_ARGS__)                               \
  X(void, BRK_setUnbreakable, (EntityRec * breakable, int32_t flag), __VA_ARGS__)                                      \
  X(int, GAMENT_addAnimSound, (EntityRec * entity, const char* bank, const char* sound, float frame), __VA_ARGS__)     \
  X(void, GAMENT_clearAnimSounds, (EntityRec * entity), __VA_ARGS__)                                                   \
  X(void, GAMENT_initAnimSounds, (EntityRec * entity, int32_t capacity), __VA_ARGS__)                                  \
  X(void, GAMENT_gibQueue, (const void* rows, int32_t count, EntityRec* entity), __VA_ARGS__)                          \
  X(void, GAMENT_resetPartMatrices, (EntityRec * entity), __VA_ARGS__)                                                 \
  X(void, GAMENT_testVisible, (EntityRec * entity), __VA_ARGS__)                                                       \
  X(CollShape*, HELPER_breakableHitShape, (EntityRec * breakable), __VA_ARGS__)                                        \
  X(CollShape*, HELPER_playerHitShape, (EntityRec * player), __VA_ARGS__)                                              \
  X(void, HELPER_contextModelActivate, (EntityRec * model, EntityRec * player), __VA_ARGS__)                           \
  X(void, HELPER_fxDiemosBlackSpawn, (EntityRec * boss, const VEC3* position, int32_t corpse), __VA_ARGS__)            \
  X(void, HELPER_fxDiemosCreate, (EntityRec * boss), __VA_ARGS__)                                                      \
  X(void, HELPER_fxPhobosSummon, (EntityRec * boss), __VA_ARGS__)                                                      \
  X(void, HELPER_groupAdd, (EntityRec * group, EntityRec * entity), __VA_ARGS__)                                       \
  X(float, TP_getFaceAngle, (EntityRec * segmentSwitch, int32_t player), __VA_ARGS__)                                  \
  X(void, TRIGGER_updateBounds, (EntityRec * trigger), __VA_ARGS__)                                                    \
  X(int32_t, HELPER_contextModelAction, (EntityRec * model), __VA_ARGS__)                                              \
  X(void, GAMENT_registerClasses, (), __VA_ARGS__)                                                                     \
  X(void, GAMENT_reset, (EntityRec * entity), __VA_ARGS__)                                                             \
  X(uint32_t*, PLANE_playerMasks, (EntityRec * plane), __VA_ARGS__)                                                    \
  X(void, GAMENT_cmdFreeze, (const SeArg* args, int32_t count), __VA_ARGS__)                                           \
  X(void, GAMENT_cmdFreezeAll, (const SeArg* args, int32_t count), __VA_ARGS__)                                        \
  X(void, GAMENT_cmdUnfreeze, (const SeArg* args, int32_t count), __VA_ARGS__)                                         \
  X(void, GAMENT_cmdUnfreezeAll, (const SeArg* args, int32_t count), __VA_ARGS__)                                      \
  X(void, BRK_cmdState, (const SeArg* args, int32_t count), __VA_ARGS__)                                               \
  X(void, BRK_cmdIfBrokenGoto, (const SeArg* args, int32_t count), __VA_ARGS__)                                        \
  X(void, BRK_cmdIfNotBrokenGoto, (const SeArg* args, int32_t count), __VA_ARGS__)                                     \
  X(void, BRK_cmdIfIdleGoto, (const SeArg* args, int32_t count), __VA_ARGS__)                                          \
  X(void, BRK_cmdIfNotIdleGoto, (const SeArg* args, int32_t count), __VA_ARGS__)                                       \
  X(void, BRK_cmdInvincible, (const SeArg* args, int32_t count), __VA_ARGS__)                                          \
  X(void, BRK_cmdUnbreakable, (const SeArg* args, int32_t count), __VA_ARGS__)                                         \
  X(void, IV_cmdLoadCheckpoint, (const SeArg* args, int32_t count), __VA_ARGS__)                                       \
  X(void, IV_cmdIfNotCheckpointGoto, (const SeArg* args, int32_t count), __VA_ARGS__)                                  \
  X(MTX*, HELPER_getMatrix, (EntityRec * helper), __VA_ARGS__)                                                         \
  X(MTX*, HELPER_attachedMatrix, (EntityRec * scriptEntity), __VA_ARGS__)                                              \
  X(uint32_t*, HELPER_flagsWord, (EntityRec * helper), __VA_ARGS__)                                                    \
  X(int32_t, HELPER_spawnerKind, (EntityRec * spawner), __VA_ARGS__)                                                   \
  X(void, HELPER_setEventStopped, (EntityRec * scriptEntity, int32_t value), __VA_ARGS__)                              \
  X(void*, HELPER_soundSlot, (EntityRec * helper), __VA_ARGS__)                                                        \
  X(void, HELPER_groupForEach, (EntityRec * group, int (*fn)(EntityRec* member, void* user), void* user), __VA_ARGS__) \
  X(int32_t, SPM_isRunning, (EntityRec * manager), __VA_ARGS__)                                                        \
  X(void, GAMENT_setDataActive, (EntityRec * entity, int32_t on), __VA_ARGS__)                                         \
  /* Boss arena lights: an umbra trigger's first shape and its placement link (none for another entity). */            \
  X(CollShape*, TRIGGER_shape, (EntityRec * trigger), __VA_ARGS__)                                                     \
  X(HX_MTXLINK*, TRIGGER_link, (EntityRec * trigger), __VA_ARGS__)

struct GameLevelHooks {
  GAME_LEVEL_SLOTS(HOOK_SLOT_NEUTRAL)
};
