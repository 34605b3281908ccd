/*
 * Connects the level code to the game code by filling a table of function pointers and handing it
 * over in one call. Most slots take a level function directly; where the slot's signature or
 * meaning differs, a small adapter converts arguments, supplies a fixed one or checks the entity's
 * class first. The table starts as a copy of the installed one, and the start-up and shutdown
 * functions found there are saved as the base before their slots are overwritten.
 */
#include "level/hooks/gamehooks.h"

#include "game/hooks/hooks.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/gates.h"
#include "level/entities/gibs.h"
#include "level/helpers/fx.h"
#include "level/helpers/contextmodels.h"
#include "level/helpers/helper.h"
#include "level/helpers/switches.h"
#include "level/entities/models.h"
#include "level/rules/challenge.h"
#include "level/rules/flags.h"
#include "level/rules/ingame.h"
#include "level/rules/pickups.h"
#include "level/rules/resources.h"
#include "level/rules/save.h"
#include "level/spawn/manager.h"
#include "game/combat/volumes.h"
#include "world/collision/shapeset.h"
#include "world/entity/entityclass.h"

namespace {

// Forwards the call and drops any result, to fit a slot that returns nothing.
void initAnimSounds(EntityRec* entity, int32_t capacity) { GAMENT_initAnimSounds(entity, capacity); }
int addAnimSound(EntityRec* entity, const char* bank, const char* sound, float frame) {
  // The frame arrives as a float and is cut to a whole number, so 12.9 becomes 12.
  return GAMENT_addAnimSound(entity, bank, sound, static_cast<int32_t>(frame));
}
// The slot has no third argument, so callers through the hook always pass 0 for it.
int setAnim(EntityRec* entity, const char* anim) { return GAMENT_setAnim(entity, anim, 0); }

// A trigger of any trigger class (the boss arena lights' umbras), none for
// another entity.
bool isTrigger(EntityRec* entity) {
  // Walks up from the entity's class through its bases, so a BoxClass or DeathTriggerClass entity
  // is found through its base. A null entity, or TriggerClass not being registered yet, leaves the
  // loop with nothing to walk and gives false.
  const EntityClassDef* trigger = ENTITY_findClass("TriggerClass");
  for (const EntityClassDef* c = entity && trigger ? entity->cls : nullptr; c; c = c->base)
    if (c == trigger) return true;
  return false;
}
CollShape* triggerShape(EntityRec* trigger) {
  // The class is checked before TRIGGER_collision, which would otherwise read another entity's
  // data as a trigger's. Shape 1 is the one the trigger code creates; a trigger without a
  // collision record, such as a death trigger, gives null.
  HitVolumeSet* set = isTrigger(trigger) ? TRIGGER_collision(trigger) : nullptr;
  return set ? COLL_findShape(set->shapes, 1) : nullptr;
}
// Points into the helper itself, so the result lasts no longer than the trigger. Whoever changes
// the matrix through it has to call TRIGGER_updateBounds for the shape to follow.
HX_MTXLINK* triggerLink(EntityRec* trigger) { return isTrigger(trigger) ? &HELPER_base(trigger)->link : nullptr; }
// A segment switch or a level change under way, from its request to its
// arrival.
int32_t switching() { return TP_request().steps != 0 ? 1 : 0; }

}  // namespace

void LEVEL_installGameHooks() {
  // Works on a copy, so slots that are not assigned below keep what they held, and the game sees
  // no change until the final call.
  GameLevelHooks rec = g_gameHooks.level;
  // Installed twice, the level's own start-up must not become its base.
  if (rec.GAMENT_init != GAMENT_init) GAMENT_setBaseHooks(rec.GAMENT_init, rec.GAMENT_shutdown);
  // The base hooks have to be saved before this, since these two lines overwrite the only copy of
  // them in rec.
  rec.GAMENT_init = GAMENT_init;
  rec.GAMENT_shutdown = GAMENT_shutdown;
  rec.GAMENT_update = GAMENT_update;
  rec.GAMENT_freezeAll = GAMENT_freezeAll;
  rec.GAMENT_unfreezeAll = GAMENT_unfreezeAll;
  rec.GAMENT_swapModel = GAMENT_swapModel;
  // Goes through the adapter above, as do the slots for adding and initialising animation sounds.
  rec.GAMENT_setAnim = setAnim;
  rec.GAMENT_playDefaultSound = GAMENT_playDefaultSound;
  rec.GAMENT_updateFaceAngle = GAMENT_updateFaceAngle;
  rec.GAMENT_setShadowDefaults = GAMENT_setShadowDefaults;
  rec.GAMENT_addAnimSound = addAnimSound;
  rec.GAMENT_clearAnimSounds = GAMENT_clearAnimSounds;
  rec.GAMENT_initAnimSounds = initAnimSounds;
  rec.GAMENT_resetPartMatrices = GAMENT_resetPartMatrices;
  rec.GAMENT_testVisible = GAMENT_testVisible;
  rec.GAMENT_registerClasses = GAMENT_registerClasses;
  rec.GAMENT_reset = GAMENT_reset;
  rec.GAMENT_cmdFreeze = GAMENT_cmdFreeze;
  rec.GAMENT_cmdFreezeAll = GAMENT_cmdFreezeAll;
  rec.GAMENT_cmdUnfreeze = GAMENT_cmdUnfreeze;
  rec.GAMENT_cmdUnfreezeAll = GAMENT_cmdUnfreezeAll;
  rec.FLAG_create = FLAG_create;
  rec.FLAG_clear = FLAG_clear;
  rec.FLAG_registerCommands = FLAG_registerCommands;
  rec.FLAG_resetAll = FLAG_resetAll;
  rec.FLAG_shutdown = FLAG_shutdown;
  rec.FLAG_getValue = FLAG_getValue;
  rec.IV_rulesInit = IV_rulesInit;
  rec.IV_rulesShutdown = IV_rulesShutdown;
  rec.IV_getEntityLists = IV_getEntityLists;
  rec.RES_init = RES_init;
  rec.RES_clear = RES_clear;
  rec.BRK_clearTypeLoaded = BRK_clearTypeLoaded;
  rec.BRK_flushTypes = BRK_flushTypes;
  rec.BRK_setUnbreakable = BRK_setUnbreakable;
  rec.BRK_cmdState = BRK_cmdState;
  rec.BRK_cmdIfBrokenGoto = BRK_cmdIfBrokenGoto;
  rec.BRK_cmdIfNotBrokenGoto = BRK_cmdIfNotBrokenGoto;
  rec.BRK_cmdIfIdleGoto = BRK_cmdIfIdleGoto;
  rec.BRK_cmdIfNotIdleGoto = BRK_cmdIfNotIdleGoto;
  rec.BRK_cmdInvincible = BRK_cmdInvincible;
  rec.BRK_cmdUnbreakable = BRK_cmdUnbreakable;
  rec.GAMENT_gateFlushPreloads = GAMENT_gateFlushPreloads;
  rec.GAMENT_gibQueue = GAMENT_gibQueue;
  rec.HELPER_init = HELPER_init;
  rec.HELPER_shutdown = HELPER_shutdown;
  rec.HELPER_playSound = HELPER_playSound;
  rec.HELPER_getMatrix = HELPER_getMatrix;
  rec.HELPER_flagsWord = HELPER_flagsWord;
  rec.HELPER_soundSlot = HELPER_soundSlot;
  rec.HELPER_groupAdd = HELPER_groupAdd;
  rec.HELPER_groupForEach = HELPER_groupForEach;
  // Needed by callers that move a trigger through TRIGGER_link, since a change to the link alone
  // does not reach the collision shape.
  rec.TRIGGER_updateBounds = TRIGGER_updateBounds;
  // Effect helpers.
  rec.HELPER_fxDiemosCreate = HELPER_fxDiemosCreate;
  rec.HELPER_fxDiemosBlackSpawn = HELPER_fxDiemosBlackSpawn;
  rec.HELPER_fxPhobosSummon = HELPER_fxPhobosSummon;
  rec.HELPER_playerHitShape = HELPER_playerHitShape;
  rec.HELPER_breakableHitShape = HELPER_breakableHitShape;
  // Hands out the masks themselves, not a copy, so a caller that writes to them changes which
  // players the plane counts as having crossed.
  rec.PLANE_playerMasks = PLANE_playerMasks;
  // Spawners.
  rec.SPM_setActive = SPM_setActive;
  rec.HELPER_spawnerKind = HELPER_spawnerKind;
  rec.SPM_isRunning = SPM_isRunning;
  // This slot and the next use the checked versions, so the game may pass any entity and gets null
  // for one that is not a trigger.
  rec.TRIGGER_shape = triggerShape;
  rec.TRIGGER_link = triggerLink;
  // Segment switches.
  rec.TP_getFaceAngle = TP_getFaceAngle;
  // Reduces the request's step count to 0 or 1.
  rec.TP_isSwitching = switching;
  rec.HELPER_setEventStopped = TP_setEventStopped;
  // Context models.
  rec.GAMENT_setDataActive = CONTEXT_setActive;
  rec.HELPER_attachedMatrix = TP_attachedMatrix;
  // Context models.
  rec.HELPER_contextModelActivate = HELPER_contextModelActivate;
  rec.HELPER_contextModelAction = HELPER_contextModelAction;
  // Challenges.
  rec.CHAL_init = CHAL_init;
  rec.CHAL_reset = CHAL_reset;
  rec.CHAL_shutdown = CHAL_shutdown;
  // Pickups.
  rec.PUP_create = PUP_create;
  rec.PUP_free = PUP_free;
  rec.PUP_start = PUP_start;
  rec.PUP_stop = PUP_stop;
  rec.PUP_reset = PUP_reset;
  // The slot passes its last argument as an untyped pointer, which has to be an EntityRec or null
  // for the cast to hold.
  rec._pupAddFrameSyncObj = [](int32_t type, int32_t object, EntityRec* owner, void* data) {
    PUP_give(type, object, owner, static_cast<EntityRec*>(data));
  };
  rec.PUP_playFx = PUP_playFx;
  rec.PUP_removeFrameSyncObj = PUP_removeFrameSyncObj;
  // A wrapper with the slot's exact parameters, which also discards any result.
  rec.PUP_removeOwned = [](int32_t type, int32_t object, EntityRec* entity) { PUP_removeOwned(type, object, entity); };
  // The game's save packets.
  rec.IV_saveInit = IV_saveInit;
  rec.IV_saveShutdown = IV_saveShutdown;
  rec.IV_checkpointRestore = IV_checkpointRestore;
  rec.IV_isCheckpointActive = IV_isCheckpointActive;
  rec.IV_cmdLoadCheckpoint = IV_cmdLoadCheckpoint;
  rec.IV_cmdIfNotCheckpointGoto = IV_cmdIfNotCheckpointGoto;
  // Installs the finished table. A slot assigned after this line would change only the local copy.
  GAME_setLevelHooks(&rec);
}
