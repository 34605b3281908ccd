// Enemy tuning: each type's compiled-in block of level rows, attack
// definitions, attack sequences and the reaction, killing-move, taunt and
// gib rows; the script library EnemyLib that lets the character scripts
// change the first three; the editable variables of single enemies; and the
// script methods every enemy class carries.
#pragma once
#include <cstdint>

#include "script/core/script.h"

struct EntityRec;
struct EntityClassDef;

// One level of a type (rows numbered from level 1).
struct EnemyLevelRow {
  int32_t word0;
  float scale;
  float health;
  float speedModifier;
  float damageModifier;
  float maxAttackWeight;
  float minAttackWeight;
  float maxAttackRange;
  float minAttackRange;
  float attackArcSpan;  // degrees
  float lurkRange;
  float lurkArcSpan;    // degrees
  float walkRange;
  float lockBreakOffset;
  float minAttackDelay;  // frames
  float maxAttackDelay;  // frames
  float attackSpeedModifier;
  int32_t maxAlerts;     // negative: unlimited
  float alertRadius;
  float alertHeight;
  float alertWaitTime;   // frames
  float walkSpeed;
  float runSpeed;
  float lockSpeed;
  float attentionDistance;
  float lowHealth;       // below it the attack weight is halved
  float separationModifier;
  float drainModifier;
  float reach;           // computed at class init
};
static_assert(sizeof(EnemyLevelRow) == 29 * 4, "a level row is 29 words");

// One attack definition (numbered from 1).
struct EnemyAttackDef {
  int32_t kind;  // 0 attack, 2 block
  int32_t anim;
  int32_t roar;
  float rangeMin;
  float rangeMax;
  float swingArc;  // degrees
  float speedModifier;
  float predictTime;  // frames
  float damageModifier;
  float pushbackModifier;
  float rotSpeed;  // degrees per frame
  int32_t hitKind;
  int32_t word12;
};

// One attack sequence (numbered from 1).
struct EnemyAttackSequence {
  int32_t level;  // used at effective level = level - 1
  int32_t count;  // attacks, 1 to 3
  int32_t swingArc;
  float probability;
  int32_t attack1;
  float wait1;
  int32_t attack2;
  float wait2;
  int32_t attack3;
  float leadIn;
  float leadOut;
};

// A hurt (key 0) or death (key 1) reaction: its animation, weight and the
// hit kind (key 0) or death kind (key 1) it answers.
struct EnemyReactionRow {
  int32_t key;
  int32_t anim;
  float weight;
  int32_t kind;
};

// A taunt (key 0) or victory (key 1) animation; the weight is not read.
struct EnemyTauntRow {
  int32_t key;
  int32_t anim;
  float weight;
};

// A killing move: its cut-scene path, the weapon kind (1 sword, 2 axe, 3
// gauntlets), with magic (1) or without (0), and its weight.
struct EnemyKillingMoveRow {
  const char* path;
  int32_t weaponKind;
  int32_t magic;
  float weight;
};

// A type's tuning block: seven {rows, count} pairs (a pair may be empty).
struct EnemyTypeTuning {
  EnemyLevelRow* levels;
  int32_t levelCount;
  EnemyAttackDef* attackDefs;
  int32_t attackDefCount;
  EnemyAttackSequence* sequences;
  int32_t sequenceCount;
  const EnemyReactionRow* reactions;
  int32_t reactionCount;
  const EnemyKillingMoveRow* killingMoves;
  int32_t killingMoveCount;
  const EnemyTauntRow* taunts;
  int32_t tauntCount;
  void* gibs;
  int32_t gibCount;
};

// The row every enemy has from its creation until its type's row is copied.
extern const EnemyLevelRow ENEMY_defaultLevelRow;

// The tuning of a type's short name (any case), none for any other name.
EnemyTypeTuning* ENEMY_getTuning(const char* shortName);
// A type's tuning block under its short name (one of the names
// ENEMY_getTuning answers; null takes it away). 0 for any other name.
int ENEMY_setTuning(const char* shortName, EnemyTypeTuning* tuning);
// Forgets every tuning block (tests, module shut-down).
void ENEMY_clearTunings();

// Computes the reach of every level row of a tuning block.
void ENEMY_computeLevelReach(EnemyTypeTuning* tuning);

// The EnemyLib tuning functions (their script errors are raised here).
int ENEMY_luaSetLevelVar(lua_State* L);
int ENEMY_luaSetAttackDefinition(lua_State* L);
int ENEMY_luaSetAttackSequence(lua_State* L);

// Values handed to ENEMY_setVarByName: whichever the name takes is used.
struct EnemyVarValue {
  float f;
  int32_t i;
  int32_t b;
};
// Applies an editable variable by name (any case); 1 when the name is
// known.
int ENEMY_setVarByName(EntityRec* enemy, const char* name, const EnemyVarValue* value);
// Reads the script argument at index in the three forms a variable may take.
void ENEMY_readVarValue(lua_State* L, int index, EnemyVarValue* value);

// The editable variables every enemy and boss has after its level rows, in
// their order: fields of the entity record (ENT(name, GameEntityExt member)),
// the debug bits (BIT(name, bit)), the debug text (TEXT(name)) and the level
// (LEVEL(name)). Each owner's table spells the rows in its own record type.
#define ENEMY_SHARED_VAR_ROWS(ENT, BIT, TEXT, LEVEL)                                                                \
  ENT("Hit Push Modifier", hitPushModifier), ENT("Init been pushed speed", initPushedSpeed),                       \
      ENT("Been pushed modifier", pushedModifier), ENT("Visual Range", visualRange), ENT("Visual FOV", visualFov), \
      ENT("Audio Range", audioRange), ENT("Max Height Difference", maxHeightDifference),                           \
      ENT("Invulnerability time", invulnerabilityTime), ENT("Hurt Multiplier", hurtMultiplier),                    \
      ENT("Min Hurt Multiplier", minHurtMultiplier), ENT("Max Hurt Multiplier", maxHurtMultiplier),                \
      ENT("Hurt Multiplier Modifier", hurtMultiplierModifier), ENT("Stunned", stunned),                            \
      BIT("Show Attention", 0x1), BIT("Show Visual Range", 0x2), BIT("Show FOV", 0x4),                             \
      BIT("Show Audio Range", 0x8), BIT("Show Paths", 0x20), TEXT("Debug Text"), LEVEL("Level")

// The methods every enemy class has.
int ENEMY_luaSetInvulnerabilityTime(lua_State* L);
int ENEMY_luaSetHurtVars(lua_State* L);
int ENEMY_luaSetPushVars(lua_State* L);
int ENEMY_luaGetEditableVar(lua_State* L);
int ENEMY_luaSetEditableVar(lua_State* L);
// Registers the sixteen enemy methods on the class's script table.
void ENEMY_registerMethods(EntityClassDef* cls);
