// What the game reaches of the level objects and rules: game entities and
// their passes, helpers, pickups, flags, challenges, breakables, segment
// resources, the in-game rules and the in-game save start-up.
#pragma once
#include <cstdint>

#include "game/hooks/slots.h"

struct EntityRec;
struct EntityList;

// The shadow values every game entity without its own uses.
struct GameShadowDefaults {
  float attenuationNear;
  float attenuationFar;
  float intensity;
  float distance;
};

#define GAME_LEVEL_SLOTS(X)                                                                        \
  X(void, IV_rulesInit, ())                                                                        \
  X(void, IV_rulesShutdown, ())                                                                    \
  X(void, IV_saveInit, ())                                                                         \
  X(void, IV_saveShutdown, ())                                                                     \
  X(void, IV_checkpointRestore, ())                                                                \
  X(int32_t, IV_isCheckpointActive, ())                                                            \
  X(void, IV_getEntityLists, (EntityList * *helpers, EntityList * *gameEntities))                  \
  X(void, GAMENT_init, ())                                                                         \
  X(void, GAMENT_shutdown, ())                                                                     \
  X(void, GAMENT_update, ())                                                                       \
  X(void, GAMENT_freezeAll, ())                                                                    \
  X(void, GAMENT_unfreezeAll, ())                                                                  \
  X(void, GAMENT_gateFlushPreloads, ())                                                            \
  X(int, GAMENT_swapModel, (EntityRec * entity, const char* model, const char* anim))              \
  X(int, GAMENT_setAnim, (EntityRec * entity, const char* anim))                                   \
  X(void, GAMENT_playDefaultSound, (EntityRec * entity))                                           \
  X(void, GAMENT_updateFaceAngle, (EntityRec * entity))                                            \
  X(void, GAMENT_setShadowDefaults, (const GameShadowDefaults* defaults))                          \
  X(void, HELPER_init, ())                                                                         \
  X(void, HELPER_shutdown, ())                                                                     \
  X(void, HELPER_playSound, (EntityRec * helper))                                                  \
  X(void, PUP_create, ())                                                                          \
  X(void, PUP_free, ())                                                                            \
  X(void, PUP_start, ())                                                                           \
  X(void, PUP_stop, ())                                                                            \
  X(void, PUP_reset, ())                                                                           \
  X(void, FLAG_create, ())                                                                         \
  X(void, FLAG_clear, ())                                                                          \
  X(void, FLAG_registerCommands, ())                                                               \
  X(void, FLAG_resetAll, ())                                                                       \
  X(void, FLAG_shutdown, ())                                                                       \
  X(int32_t, FLAG_getValue, (const char* name))                                                    \
  X(void, CHAL_init, ())                                                                           \
  X(void, CHAL_reset, ())                                                                          \
  X(void, CHAL_shutdown, ())                                                                       \
  X(void, RES_init, ())                                                                            \
  X(void, RES_clear, ())                                                                           \
  X(void, BRK_clearTypeLoaded, (int32_t type))                                                     \
  X(void, BRK_flushTypes, ())                                                                      \
  X(void, SPM_setActive, (EntityRec * manager, int32_t on))

struct GameLevelHooks {
  GAME_LEVEL_SLOTS(GAME_HOOK_MEMBER)
};
