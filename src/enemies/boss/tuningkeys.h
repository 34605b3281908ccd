// The keys by which the boss library sets tuning fields: an attack
// definition's tunable words (keys compared exactly), an attack sequence's
// words and a level row's variables (keys compared without case).
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"

// Each answers 1 when the key names a field (the value stored, converted to
// the field's type: integers truncated), 0 for any other key or no record.
int BOSS_setAttackDefValue(BossAttackDef* def, const char* key, double value);
int BOSS_setSequenceValue(BossAttackSequence* seq, const char* key, double value);
int BOSS_setLevelVarValue(BossLevelVars* vars, const char* key, double value);
