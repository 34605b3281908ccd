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
#include "game/hooks/slots.h"
#include "game/main/setup.h"

EnemySteps g_enemySteps;

namespace {

// Each slot's least body: the neutral answer of the game's hook records.
template <typename F>
void neutral(F& slot) {
  slot = HookNeutral<F>::call;
}

void cullEachFrame() { ENEMY_cullDead(); }

// Walking and the lock stance turn at the enemy's own turn rate.
void turnAtOwnRate(EntityRec* enemy) {
  if (EnemyDataBlock* d = ENEMY_data(enemy)) ENEMY_turnToDir(enemy, d->turnRate);
}

void setRowModel(EntityRec* enemy, const EnemyVariantRow* row) {
  if (row && row->model) IV_entitySetModel(enemy, row->model, 1, row->text);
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
  neutral(s.effectsOn);
  neutral(s.effectsOff);
  neutral(s.effectsCreate);
  neutral(s.effectsFree);
  neutral(s.variantEffect);
  neutral(s.loadGroup);
  neutral(s.useGroup);
  neutral(s.selectSoundBank);
  s.chooseKillingMove = ENEMY_chooseKillingMove;
  s.corpseForget = ENEMY_removeCorpse;
  s.corpseAdd = ENEMY_addCorpse;
  s.turn = turnAtOwnRate;
  s.turnToTarget = ENEMY_turnToTarget;
  s.testAttack = ENEMY_testAttack;
  s.routeDirection = ENEMY_followRoute;
  neutral(s.bindAnimSounds);
  neutral(s.spawnEffect);
  neutral(s.deathEffects);
  neutral(s.queueRoarSound);
  s.releaseNode = ENEMY_routeRelease;
  neutral(s.pullStep);
  neutral(s.fetterRecordHit);
  neutral(s.spawnWithAnim);
  s.setModel = setRowModel;
}
