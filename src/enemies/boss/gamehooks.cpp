/*
 * Puts the boss functions into the game's enemy record and chains the two attack queries. An
 * entity with boss data is answered from its data block, and others go to the function the record
 * held before, kept in file-wide pointers.
 */
#include "enemies/boss/gamehooks.h"

#include "enemies/boss/boss.h"
#include "enemies/diemos/diemos.h"
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"

namespace {

// The answers the record held before the bosses' were put in: other kinds
// are handed on to them.
int (*s_attackInfo)(EntityRec*, EnemyAttackInfo*) = nullptr;
void (*s_standPoint)(EntityRec*, const VEC3*, int32_t) = nullptr;

int attackInfo(EntityRec* e, EnemyAttackInfo* out) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return s_attackInfo ? s_attackInfo(e, out) : 0;
  *out = EnemyAttackInfo();
  out->attackWeight = d->attackWeight;
  out->attackDistance = d->attackDistance;
  return 1;
}

void standPoint(EntityRec* e, const VEC3* point, int32_t valid) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) {
    if (s_standPoint) s_standPoint(e, point, valid);
    return;
  }
  // A null point keeps the last position while the flag is still replaced, so a reader must check
  // standValid first.
  if (point) d->standPoint = *point;
  d->standValid = valid;
}

// The boss class, then the kinds built on it.
void bossClassInit() {
  BOSS_classInit();
  DIEMOS_classInit();
  PHOBOS_classInit();
}

}  // namespace

float BOSS_getDamageModifier(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d ? d->vars.damageModifier : 1.0f;
}

void BOSS_fillGameHooks(GameEnemyHooks* rec) {
  rec->BOSS_classInit = bossClassInit;
  rec->BOSS_moduleShutdown = BOSS_moduleShutdown;
  rec->BOSS_getDamageModifier = BOSS_getDamageModifier;
  // Filling the record twice must not save attackInfo as its own predecessor, or a query for
  // another kind would call itself without end. The stand point slot below is guarded likewise.
  if (rec->ENEMY_getAttackInfo != attackInfo) {
    s_attackInfo = rec->ENEMY_getAttackInfo;
    rec->ENEMY_getAttackInfo = attackInfo;
  }
  if (rec->ENEMY_setStandPoint != standPoint) {
    s_standPoint = rec->ENEMY_setStandPoint;
    rec->ENEMY_setStandPoint = standPoint;
  }
}
