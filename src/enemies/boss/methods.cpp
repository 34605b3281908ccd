/*
 * Lets scripts read and write a boss's values by name and call a set of methods on it. One table
 * ties each name to a kind and an offset, and both the setter and the getter look up the row and
 * switch on its kind. Writes go to the boss's working values and leave the shared tuning row
 * untouched, which is why the getter can report both. Registration binds the functions to the
 * entity class.
 */
#include "enemies/boss/methods.h"

#include <cstddef>
#include <cstring>

#include "enemies/boss/boss.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/poses.h"
#include "enemies/core/tuning.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/msg/msg.h"
#include "world/entity/entityclass.h"

namespace {

// The kind decides which record the offset applies to, which type is stored and what follows a
// write. A new kind needs a case in the setter and in the getter.
enum BossVarKind : int32_t {
  BV_LEVEL,         // a working level float
  BV_HEALTH,        // ... restoring health after it
  BV_WEIGHT,        // ... drawing a new attack weight
  BV_DISTANCE,      // ... drawing a new attack distance
  BV_SCALE,         // ... applying the model scale
  BV_MAX_ALERTS,    // the working level integer
  BV_ENTITY,        // the entity's float of that name
  BV_DEBUG_BIT,
  BV_DEBUG_TEXT,
  BV_CHAMPION,
  BV_LEVEL_NUMBER,
};

// For level values one offset serves both the boss's working copy and the tuning row, as both have
// the BossLevelVars layout.
struct BossVar {
  const char* name;
  BossVarKind kind;
  size_t offset;  // of the level row or the entity record; the bit for debug bits
};

// The member must be a float unless the kind is BV_MAX_ALERTS, since the other level kinds go
// through varFloat, which reinterprets the bytes.
#define LV(name, kind, member) {name, kind, offsetof(BossLevelVars, member)}
#define ENT(name, member) {name, BV_ENTITY, offsetof(GameEntityExt, member)}
#define BIT(name, bit) {name, BV_DEBUG_BIT, bit}
#define TEXT(name) {name, BV_DEBUG_TEXT, 0}
#define LEVEL(name) {name, BV_LEVEL_NUMBER, 0}
// Names are compared exactly, case and spelling included, so changing one here breaks scripts that
// pass the old string. With duplicate names the earlier row wins.
const BossVar kBossVars[] = {
    LV("Health", BV_HEALTH, health),
    LV("Min Attack Weight", BV_WEIGHT, minAttackWeight),
    LV("Max Attack Weight", BV_WEIGHT, maxAttackWeight),
    LV("Min Attack Range", BV_DISTANCE, minAttackRange),
    LV("Max Attack Range", BV_DISTANCE, maxAttackRange),
    LV("Attack Arc Span", BV_LEVEL, attackArcSpan),
    LV("Lurk Range", BV_LEVEL, lurkRange),
    LV("Lurk Arc Span", BV_LEVEL, lurkArcSpan),
    LV("Walk Range", BV_LEVEL, walkRange),
    LV("Lock Break Offset", BV_LEVEL, lockBreakOffset),
    LV("Min Attack Delay", BV_LEVEL, minAttackDelay),
    LV("Max Attack Delay", BV_LEVEL, maxAttackDelay),
    LV("Attack Speed Modifier", BV_LEVEL, attackSpeedModifier),
    LV("Alert Radius", BV_LEVEL, alertRadius),
    LV("Alert Height", BV_LEVEL, alertHeight),
    LV("Alert Wait Time", BV_LEVEL, alertWaitTime),
    LV("Attention Distance", BV_LEVEL, attentionDistance),
    LV("Walk Speed", BV_LEVEL, walkSpeed),
    LV("Run Speed", BV_LEVEL, runSpeed),
    LV("Lock Speed", BV_LEVEL, lockSpeed),
    LV("Seperation Modifier", BV_LEVEL, separationModifier),
    LV("Max Alerts", BV_MAX_ALERTS, maxAlerts),
    LV("Scale", BV_SCALE, scale),
    {"Champion", BV_CHAMPION, 0},
    ENEMY_SHARED_VAR_ROWS(ENT, BIT, TEXT, LEVEL),
};
#undef LV
#undef ENT
#undef BIT
#undef TEXT
#undef LEVEL

const BossVar* findBossVar(const char* name) {
  if (!name) return nullptr;
  for (const BossVar& v : kBossVars)
    if (std::strcmp(v.name, name) == 0) return &v;
  return nullptr;
}

float* varFloat(void* record, size_t offset) { return reinterpret_cast<float*>(static_cast<char*>(record) + offset); }

// The tuning's row of the boss's level, none when it has no such row.
const BossLevelVars* levelRow(const BossDataBlock* d) {
  // Levels count from 1: with a levelCount of 3, level 1 reads index 0 and level 3 index 2, while
  // 0 and 4 have no row.
  const BossTuning* t = d->tuning;
  if (!t || !t->levels || d->level < 1 || d->level > t->levelCount) return nullptr;
  return &t->levels[d->level - 1];
}

int bossFindTarget(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  EntityRec* target = BOSS_data(e) ? BOSS_findTarget(e) : nullptr;
  return target ? SCRIPT_pushResults(L, "E", target) : 0;
}

// Gives the point stored by the ENEMY_setStandPoint hook, or no result while that point is marked
// invalid.
int bossGetAttackPos(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  BossDataBlock* d = BOSS_data(e);
  if (!d || !d->standValid) return 0;
  return SCRIPT_pushResults(L, "V", &d->standPoint);
}

int bossIsDead(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  // The boss data is tested first, so the extension is not touched for other entities; they report
  // false.
  const bool dead = BOSS_data(e) && (GAME_ext(e)->gameFlags & GAMEFLAG_DEAD);
  return SCRIPT_pushResults(L, "B", dead ? 1 : 0);
}

int bossGetActive(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  BossDataBlock* d = BOSS_data(e);
  return SCRIPT_pushResults(L, "B", d && (d->stateFlags & BOSS_SF_ACTIVE) ? 1 : 0);
}

// Only sends the message; the BOSS_SF_ACTIVE flag that bossGetActive reads is not written here.
int bossSetActive(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "Ei", &e, &on);
  if (!BOSS_data(e)) return 0;
  MSG_send(on ? BOSS_ACTIVATE : BOSS_DEACTIVATE, e);
  return 0;
}

// Applies the current level again, which setting the level number by name would skip as unchanged.
int bossResetLevelDefaults(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  if (BossDataBlock* d = BOSS_data(e)) BOSS_setLevel(e, d->level);
  return 0;
}

int bossDeleteAni(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  BOSS_releaseAnim(name);
  return 0;
}

}  // namespace

// Returns 1 when the name is known and the entity is a boss, even if the value was already the
// same; on 0 nothing has changed. The row's kind picks which member of the value is read: f, i or
// b.
int BOSS_setVarByName(EntityRec* boss, const char* name, const EnemyVarValue* value) {
  BossDataBlock* d = BOSS_data(boss);
  const BossVar* v = findBossVar(name);
  if (!d || !v || !value) return 0;
  GameEntityExt* x = GAME_ext(boss);
  switch (v->kind) {
    case BV_LEVEL:
    case BV_HEALTH:
    case BV_WEIGHT:
    case BV_DISTANCE:
    case BV_SCALE:
      *varFloat(&d->vars, v->offset) = value->f;
      // The follow-up calls receive only the boss, so the new value must already be stored in its
      // working values when they run.
      if (v->kind == BV_HEALTH) BOSS_restoreHealth(boss);
      if (v->kind == BV_WEIGHT) BOSS_drawAttackWeight(boss);
      if (v->kind == BV_DISTANCE) BOSS_drawAttackDistance(boss);
      if (v->kind == BV_SCALE) BOSS_applyScale(boss);
      break;
    case BV_MAX_ALERTS:
      d->vars.maxAlerts = value->i;
      break;
    case BV_ENTITY:
      *varFloat(x, v->offset) = value->f;
      break;
    // Here the offset is a bit mask. With mask 0x4, true turns bits 0x1 into 0x5 and false turns
    // them back into 0x1.
    case BV_DEBUG_BIT:
      if (value->b)
        d->debugBits |= static_cast<uint32_t>(v->offset);
      else
        d->debugBits &= ~static_cast<uint32_t>(v->offset);
      break;
    case BV_DEBUG_TEXT:
      d->debugText = value->b ? 1 : 0;
      break;
    case BV_CHAMPION:
      d->champion = value->b ? 1 : 0;
      break;
    case BV_LEVEL_NUMBER:
      // Writing the level the boss already has leaves its edited working values alone.
      if (value->i != d->level) BOSS_setLevel(boss, value->i);
      break;
  }
  return 1;
}

int BOSS_luaSetEditableVar(lua_State* L) {
  EntityRec* boss = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &boss, &name);
  EnemyVarValue value;
  // The boss and the name take arguments 1 and 2, so the value is the third.
  ENEMY_readVarValue(L, 3, &value);
  BOSS_setVarByName(boss, name, &value);
  return 0;
}

// Level values give two results, the working value and the tuned one; the other kinds give one,
// and an unknown name or a non-boss gives none. If the row's walk speed is 2 and a script has set
// 3, the results are 3 and 2.
int BOSS_luaGetEditableVar(lua_State* L) {
  EntityRec* boss = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &boss, &name);
  BossDataBlock* d = BOSS_data(boss);
  const BossVar* v = findBossVar(name);
  if (!d || !v) return 0;
  GameEntityExt* x = GAME_ext(boss);
  const BossLevelVars* row = levelRow(d);
  switch (v->kind) {
    case BV_LEVEL:
    case BV_HEALTH:
    case BV_WEIGHT:
    case BV_DISTANCE:
    case BV_SCALE: {
      // The cast only lets varFloat be reused; the row is just read. Without a row for the level
      // the tuned result is 0, which looks the same as a tuned value of 0.
      const double tuned = row ? *varFloat(const_cast<BossLevelVars*>(row), v->offset) : 0.0;
      return SCRIPT_pushResults(L, "FF", static_cast<double>(*varFloat(&d->vars, v->offset)), tuned);
    }
    case BV_MAX_ALERTS:
      return SCRIPT_pushResults(L, "II", d->vars.maxAlerts, row ? row->maxAlerts : 0);
    case BV_ENTITY:
      return SCRIPT_pushResults(L, "F", static_cast<double>(*varFloat(x, v->offset)));
    case BV_DEBUG_BIT:
      // Reduces the masked bit to 1 or 0, so a mask such as 0x4 is not passed on as 4.
      return SCRIPT_pushResults(L, "B", (d->debugBits & v->offset) ? 1 : 0);
    case BV_DEBUG_TEXT:
      return SCRIPT_pushResults(L, "B", d->debugText);
    case BV_CHAMPION:
      return SCRIPT_pushResults(L, "B", d->champion ? 1 : 0);
    case BV_LEVEL_NUMBER:
      return SCRIPT_pushResults(L, "I", d->level);
  }
  return 0;
}

void BOSS_registerMethods(EntityClassDef* cls) {
  if (!cls) return;
  // Two names may share one function, as setHurtVars and setPushVars do. The method
  // setAttentionDistance does not reach the "Attention Distance" value; that one is changed
  // through setEditableVar.
  const ScriptLibEntry methods[] = {
      {"findTarget", bossFindTarget},
      {"getAttackPos", bossGetAttackPos},
      {"setModelScale", IV_luaSetModelScale},
      {"isDead", bossIsDead},
      {"setInvulnerabilityTime", ENEMY_luaSetInvulnerabilityTime},
      {"setHurtVars", ENEMY_luaSetHurtVars},
      {"setPushVars", ENEMY_luaSetHurtVars},
      {"getActive", bossGetActive},
      {"setActive", bossSetActive},
      {"objectReinit", SCRIPT_returnZero},
      {"setRestAngle", SCRIPT_returnZero},
      {"setTargetNode", SCRIPT_returnZero},
      {"setAttentionDistance", SCRIPT_returnZero},
      {"setEditableVar", BOSS_luaSetEditableVar},
      {"getEditableVar", BOSS_luaGetEditableVar},
      {"resetLevelDefaults", bossResetLevelDefaults},
      {"deleteAni", bossDeleteAni},
  };
  // The count is taken from the array, so a new row needs no other change here.
  ENTITY_addMethods(cls, methods, static_cast<int>(sizeof methods / sizeof methods[0]));
}
