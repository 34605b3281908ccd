#include "enemies/core/steps.h"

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

void setRowModel(EntityRec* enemy, const EnemyVariantRow* row) {
  if (row && row->model) IV_entitySetModel(enemy, row->model, 1, row->text);
}

struct Init {
  Init() { ENEMY_resetSteps(); }
} g_init;

}  // namespace

void ENEMY_resetSteps() {
  EnemySteps& s = g_enemySteps;
  neutral(s.takeDamage);
  neutral(s.applyRequests);
  neutral(s.roar);
  neutral(s.updateTarget);
  neutral(s.updateMove);
  neutral(s.decide);
  neutral(s.alertOthers);
  neutral(s.chooseAttack);
  neutral(s.updateRoute);
  neutral(s.groundProbes);
  neutral(s.reclaimNode);
  neutral(s.reseat);
  neutral(s.corpseCull);
  neutral(s.effectsOn);
  neutral(s.effectsOff);
  neutral(s.effectsCreate);
  neutral(s.effectsFree);
  neutral(s.variantEffect);
  neutral(s.loadGroup);
  neutral(s.useGroup);
  neutral(s.selectSoundBank);
  neutral(s.chooseKillingMove);
  neutral(s.corpseForget);
  neutral(s.spawnWithAnim);
  s.setModel = setRowModel;
}
