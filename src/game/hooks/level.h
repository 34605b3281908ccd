// What the game reaches of the level objects and rules: game entities and
// their passes, helpers, pickups, flags, challenges, breakables, segment
// resources, the in-game rules and the in-game save start-up.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "script/se/command.h"
#include "shell/core/maths.h"

// The one record type stands for helpers, breakables, bosses, planes, spawners, triggers, segment
// switches and players alike. The compiler cannot tell them apart, so a caller must hand each slot
// the kind of entity its parameter is named for. A null from PLANE_playerMasks does not prove that
// the entity is no plane: the neutral answer is null for a plane as well.
struct EntityRec;
// Used by IV_getEntityLists alone, which hands its two lists back through pointers to pointers.
// The neutral answer writes neither of them, so a caller sets both to null before the call and
// tests them after it. GAME_defaultGetEntityLists, which has the same signature, skips an output
// passed as null, so a caller that wants one list can leave the other out. It hands out null lists
// once GAME_defaultRulesShutdown has cleared the globals it reads.
struct EntityList;
// The result type of HELPER_breakableHitShape, HELPER_playerHitShape and TRIGGER_shape. Each of
// these gives null while its slot is neutral, so the result is tested before use. The effects
// record takes the same type in PART_addCollider, PART_getColliderHits and PART_removeCollider, so
// a shape obtained here can be passed there without a cast.
struct CollShape;
// Appears only as the result of TRIGGER_link. Null has two causes that the caller cannot tell
// apart: the entity is not an umbra trigger, or the slot still holds its neutral answer.
struct HX_MTXLINK;

// The shadow values every game entity without its own uses.
struct GameShadowDefaults {
  // None of the four values has an initialiser, so a local record declared without braces holds
  // indeterminate numbers; fill them all before handing the record to GAMENT_setShadowDefaults. In
  // a braced list the order is near, far, intensity, distance, and as all are floats, two swapped
  // values still compile. While that slot is neutral the values are dropped and not kept for
  // later, so the call has to come after the level objects have set their record.
  float attenuationNear;
  float attenuationFar;
  float intensity;
  float distance;
};

// GAMENT_registerClasses registers the level objects' base classes
// ("StaticModelClass" and the others on "GameEntityClass"); GAMENT_reset puts
// a game entity's state back to its start; PLANE_playerMasks gives the two
// player masks of a plane object (none for any other entity).
#define GAME_LEVEL_SLOTS(X)                                                                                 \
  X(void, IV_rulesInit, ())                                                                                 \
  X(void, IV_rulesShutdown, ())                                                                             \
  X(void, IV_saveInit, ())                                                                                  \
  X(void, IV_saveShutdown, ())                                                                              \
  X(void, IV_checkpointRestore, ())                                                                         \
  X(int32_t, IV_isCheckpointActive, ())                                                                     \
  X(void, IV_getEntityLists, (EntityList * *helpers, EntityList * *gameEntities))                           \
  X(void, GAMENT_init, ())                                                                                  \
  X(void, GAMENT_shutdown, ())                                                                              \
  X(void, GAMENT_update, ())                                                                                \
  X(void, GAMENT_freezeAll, ())                                                                             \
  X(void, GAMENT_unfreezeAll, ())                                                                           \
  X(void, GAMENT_gateFlushPreloads, ())                                                                     \
  X(int, GAMENT_swapModel, (EntityRec * entity, const char* model, const char* anim))                       \
  X(int, GAMENT_setAnim, (EntityRec * entity, const char* anim))                                            \
  X(void, GAMENT_playDefaultSound, (EntityRec * entity))                                                    \
  X(void, GAMENT_updateFaceAngle, (EntityRec * entity))                                                     \
  X(void, GAMENT_setShadowDefaults, (const GameShadowDefaults* defaults))                                   \
  X(void, HELPER_init, ())                                                                                  \
  X(void, HELPER_shutdown, ())                                                                              \
  X(void, HELPER_playSound, (EntityRec * helper))                                                           \
  X(void, PUP_create, ())                                                                                   \
  X(void, PUP_free, ())                                                                                     \
  X(void, PUP_start, ())                                                                                    \
  X(void, PUP_stop, ())                                                                                     \
  X(void, PUP_reset, ())                                                                                    \
  X(void, FLAG_create, ())                                                                                  \
  X(void, FLAG_clear, ())                                                                                   \
  X(void, FLAG_registerCommands, ())                                                                        \
  X(void, FLAG_resetAll, ())                                                                                \
  X(void, FLAG_shutdown, ())                                                                                \
  X(int32_t, FLAG_getValue, (const char* name))                                                             \
  X(void, CHAL_init, ())                                                                                    \
  X(void, CHAL_reset, ())                                                                                   \
  X(void, CHAL_shutdown, ())                                                                                \
  X(void, RES_init, ())                                                                                     \
  X(void, RES_clear, ())                                                                                    \
  X(void, BRK_clearTypeLoaded, (int32_t type))                                                              \
  X(void, BRK_flushTypes, ())                                                                               \
  X(void, SPM_setActive, (EntityRec * manager, int32_t on))                                                 \
  X(void, _pupAddFrameSyncObj, (int32_t type, int32_t slot, EntityRec * owner, void* data))                 \
  X(void, PUP_playFx, (const VEC3* position, int32_t kind, int32_t amount))                                 \
  X(void, PUP_removeFrameSyncObj, (int32_t type, int32_t slot))                                             \
  X(void, PUP_removeOwned, (int32_t type, int32_t slot, EntityRec * owner))                                 \
  X(void, BRK_setUnbreakable, (EntityRec * breakable, int32_t flag))                                        \
  X(int, GAMENT_addAnimSound, (EntityRec * entity, const char* bank, const char* sound, float frame))       \
  X(void, GAMENT_clearAnimSounds, (EntityRec * entity))                                                     \
  X(void, GAMENT_initAnimSounds, (EntityRec * entity, int32_t capacity))                                    \
  X(void, GAMENT_gibQueue, (const void* rows, int32_t count, EntityRec* entity))                            \
  X(void, GAMENT_resetPartMatrices, (EntityRec * entity))                                                   \
  X(void, GAMENT_testVisible, (EntityRec * entity))                                                         \
  X(CollShape*, HELPER_breakableHitShape, (EntityRec * breakable))                                          \
  X(CollShape*, HELPER_playerHitShape, (EntityRec * player))                                                \
  X(void, HELPER_contextModelActivate, (EntityRec * model, EntityRec * player))                             \
  X(void, HELPER_fxDiemosBlackSpawn, (EntityRec * boss, const VEC3* position, int32_t corpse))              \
  X(void, HELPER_fxDiemosCreate, (EntityRec * boss))                                                        \
  X(void, HELPER_fxPhobosSummon, (EntityRec * boss))                                                        \
  X(void, HELPER_groupAdd, (EntityRec * group, EntityRec * entity))                                         \
  X(float, TP_getFaceAngle, (EntityRec * segmentSwitch, int32_t player))                                    \
  X(int32_t, TP_isSwitching, ())                                                                            \
  X(void, TRIGGER_updateBounds, (EntityRec * trigger))                                                      \
  X(int32_t, HELPER_contextModelAction, (EntityRec * model))                                                \
  X(void, GAMENT_registerClasses, ())                                                                       \
  X(void, GAMENT_reset, (EntityRec * entity))                                                               \
  X(uint32_t*, PLANE_playerMasks, (EntityRec * plane))                                                      \
  X(void, GAMENT_cmdFreeze, (const SeArg* args, int32_t count))                                             \
  X(void, GAMENT_cmdFreezeAll, (const SeArg* args, int32_t count))                                          \
  X(void, GAMENT_cmdUnfreeze, (const SeArg* args, int32_t count))                                           \
  X(void, GAMENT_cmdUnfreezeAll, (const SeArg* args, int32_t count))                                        \
  X(void, BRK_cmdState, (const SeArg* args, int32_t count))                                                 \
  X(void, BRK_cmdIfBrokenGoto, (const SeArg* args, int32_t count))                                          \
  X(void, BRK_cmdIfNotBrokenGoto, (const SeArg* args, int32_t count))                                       \
  X(void, BRK_cmdIfIdleGoto, (const SeArg* args, int32_t count))                                            \
  X(void, BRK_cmdIfNotIdleGoto, (const SeArg* args, int32_t count))                                         \
  X(void, BRK_cmdInvincible, (const SeArg* args, int32_t count))                                            \
  X(void, BRK_cmdUnbreakable, (const SeArg* args, int32_t count))                                           \
  X(void, IV_cmdLoadCheckpoint, (const SeArg* args, int32_t count))                                         \
  X(void, IV_cmdIfNotCheckpointGoto, (const SeArg* args, int32_t count))                                    \
  X(MTX*, HELPER_getMatrix, (EntityRec * helper))                                                           \
  X(MTX*, HELPER_attachedMatrix, (EntityRec * scriptEntity))                                                \
  X(uint32_t*, HELPER_flagsWord, (EntityRec * helper))                                                      \
  X(int32_t, HELPER_spawnerKind, (EntityRec * spawner))                                                     \
  X(void, HELPER_setEventStopped, (EntityRec * scriptEntity, int32_t value))                                \
  X(void*, HELPER_soundSlot, (EntityRec * helper))                                                          \
  X(void, HELPER_groupForEach, (EntityRec * group, int (*fn)(EntityRec* member, void* user), void* user))   \
  X(int32_t, SPM_isRunning, (EntityRec * manager))                                                          \
  X(void, GAMENT_setDataActive, (EntityRec * entity, int32_t on))                                           \
  /* Boss arena lights: an umbra trigger's first shape and its placement link (none for another entity). */ \
  X(CollShape*, TRIGGER_shape, (EntityRec * trigger))                                                       \
  X(HX_MTXLINK*, TRIGGER_link, (EntityRec * trigger))

// GAME_setLevelHooks copies this record whole. Later changes to the caller's own record do not
// reach the game, and a second call replaces the first, so an area that fills its slots in several
// steps builds one complete record before handing it over. Code that has saved a slot's pointer
// goes on calling the old function after a replacement; calling through g_gameHooks picks up the
// new one. In a fresh record TP_isSwitching answers 0, TP_getFaceAngle 0.0, HELPER_getMatrix null,
// and HELPER_groupForEach returns without calling the function it was given.
struct GameLevelHooks {
  GAME_LEVEL_SLOTS(HOOK_SLOT_NEUTRAL)
};
// Takes its rows from the same list as the members, so a slot added to the list gets both. The
// parentheses around the parameters matter most for HELPER_groupForEach: its callback has a comma
// in its own parameter list, yet the whole still counts as one macro argument. The script command
// slots share one signature, so two of them filled the wrong way round compile without complaint.
// GAMENT_gibQueue takes its rows untyped; they must be GibLaunchRecord entries whose geometry
// matches their kind, for example a GibLine for GIB_ALONG_LINE, and the compiler checks neither.
HOOK_TABLE(GameLevelHooks, GAME_LEVEL_SLOTS(HOOK_ROW))
