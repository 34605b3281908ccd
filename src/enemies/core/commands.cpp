// The scripted-event commands of the enemy. table that the enemy core
// implements; the game's command table forwards its rows here.
#include "enemies/core/enemy.h"
#include "enemies/core/steps.h"
#include "game/main/gamestate.h"
#include "script/se/command.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"

namespace {

EntityRec* entityArg(const SeArg& a) { return a.letter == 'E' ? static_cast<EntityRec*>(a.v.p) : nullptr; }

}  // namespace

void ENEMY_cmdKill(const SeArg* args, int32_t count) {
  if (count >= 2) ENEMY_kill(entityArg(args[0]), args[1].v.i);
}

void ENEMY_cmdFreezeAll(const SeArg*, int32_t) { ENEMY_freezeAll(); }
void ENEMY_cmdUnfreezeAll(const SeArg*, int32_t) { ENEMY_unfreezeAll(); }

void ENEMY_cmdMoribund(const SeArg* args, int32_t count) {
  if (count >= 2) ENEMY_setMoribund(entityArg(args[0]), args[1].v.i);
}

void ENEMY_cmdCalcDifficulty(const SeArg*, int32_t) { ENEMY_calcDifficulty(); }

void ENEMY_cmdRunKillingMove(const SeArg* args, int32_t count) {
  if (count < 3) return;
  // The type comes from a script: only the sixteen type ids name a class.
  const char* className = ENEMY_classNameFromType(args[0].v.i);
  if (!className) return;
  MSG_send(ET_NEW, "KillingMoveBod", className, "beGameInfo.currObjList");
  EntityRec* body = ENTITY_findGlobal("KillingMoveBod");
  if (!ENEMY_data(body)) return;
  g_enemySteps.chooseKillingMove(body, args[1].v.i, args[2].v.i);
}
