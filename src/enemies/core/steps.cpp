#include "enemies/core/steps.h"

#include "enemies/ai/attack.h"
#include "enemies/ai/move.h"
#include "enemies/ai/probes.h"
#include "enemies/ai/reach.h"
#include "enemies/ai/route.h"
#include "enemies/ai/steer.h"
#include "enemies/ai/target.h"
#include "enemies/ai/turn.h"
#include "enemies/core/corpses.h"
#include "enemies/core/damage.h"
#include "enemies/core/enemy.h"
#include "enemies/diemos/diemos.h"
#include "enemies/effects/effects.h"
#include "enemies/res/resources.h"
#include "enemies/res/sounds.h"
#include "enemies/res/spawnanims.h"
#include "enemies/types/fetter.h"
#include "enemies/types/gimp.h"
#include "enemies/types/typeinfo.h"
#include "game/hooks/hooks.h"
#include "game/main/setup.h"

EnemySteps g_enemySteps;

namespace {

void cullEachFrame() { ENEMY_cullDead(); }

// Walking and the lock stance turn at the enemy's own turn rate.
void turnAtOwnRate(EntityRec* enemy) {
  if (EnemyDataBlock* d = ENEMY_data(enemy)) ENEMY_turnToDir(enemy, d->turnRate);
}

// A rigged enemy (one with hit volumes) that takes another model leaves the
// old one: hidden, its placement, animation and rig carried to the new one.
// When the row's model cannot be loaded the enemy keeps the one it has,
// shown again, rather than play on without a model.
void setRowModel(EntityRec* enemy, const EnemyVariantRow* row) {
  if (!row || !row->model) return;
  GameEntityExt* x = GAME_ext(enemy);
  HX_MODEL* old = x->hitVolumes ? x->model : nullptr;
  const bool visible = !(enemy->flags & ENTITY_DORMANT) && !x->hidden;
  if (old && visible) g_gameHooks.front.UTIL_entityShow(enemy, 0);
  IV_entitySetModel(enemy, row->model, 1, row->text);
  if (old && !x->model) {
    g_gameHooks.front.UTIL_entityShow(enemy, 0);
    x->model = old;
    if (visible) g_gameHooks.front.UTIL_entityShow(enemy, 1);
    return;
  }
  if (old) ENEMY_typeRebindModel(enemy, old);
}

void loadBaseGroup(int32_t type, int32_t group) { ENEMY_loadTypeGroup(type, 0, group); }

SoundBank* selectAndBind(EntityRec* enemy) {
  ENEMY_bindSounds(enemy);
  EnemyDataBlock* d = ENEMY_data(enemy);
  return d ? d->soundBank : nullptr;
}

// The spawn animation is named; a spawn through this step has no flags.
void spawnByName(EntityRec* enemy, void* spawnAnim, float rate, int32_t facePlayer) {
  ENEMY_spawnWithAnim(enemy, static_cast<const char*>(spawnAnim), rate, 0, facePlayer);
}

struct Init {
  Init() { ENEMY_resetSteps(); }
} g_init;

}  // namespace

void ENEMY_resetSteps() {
  EnemySteps& s = g_enemySteps;
  s.takeDamage = ENEMY_takeDamage;
  s.applyRequests = ENEMY_applyRequests;
  s.roar = ENEMY_roarPush;
  s.updateTarget = ENEMY_updateTarget;
  s.updateMove = ENEMY_updateMove;
  s.decide = ENEMY_decide;
  s.alertOthers = ENEMY_alertOthers;
  s.chooseAttack = ENEMY_chooseAttack;
  s.updateRoute = ENEMY_routeUpdate;
  s.groundProbes = ENEMY_probeGround;
  s.reclaimNode = ENEMY_routeClaim;
  s.reseat = ENEMY_routeReseat;
  s.corpseCull = cullEachFrame;
  s.effectsOn = ENEMY_effectsActivate;
  s.effectsOff = ENEMY_effectsDormant;
  s.effectsCreate = ENEMY_effectsCreate;
  s.effectsFree = ENEMY_effectsFree;
  s.variantEffect = ENEMY_variantEffect;
  s.loadGroup = loadBaseGroup;
  s.useGroup = ENEMY_useTypeGroup;
  s.selectSoundBank = selectAndBind;
  s.chooseKillingMove = ENEMY_chooseKillingMove;
  s.corpseForget = ENEMY_removeCorpse;
  s.diemosForgetCorpse = DIEMOS_forgetCorpse;
  s.corpseAdd = ENEMY_addCorpse;
  s.turn = turnAtOwnRate;
  s.turnToTarget = ENEMY_turnToTarget;
  s.testAttack = ENEMY_testAttack;
  s.routeDirection = ENEMY_followRoute;
  s.bindAnimSounds = ENEMY_setAnimSounds;
  s.spawnEffect = ENEMY_spawnEffect;
  s.deathEffects = ENEMY_deathEffects;
  s.queueRoarSound = ENEMY_queueRoarSound;
  s.releaseNode = ENEMY_routeRelease;
  s.pullStep = GIMP_pullStep;
  s.fetterRecordHit = FETTER_recordHit;
  s.spawnWithAnim = spawnByName;
  s.freeResources = ENEMY_releaseInstance;
  s.setModel = setRowModel;
}
