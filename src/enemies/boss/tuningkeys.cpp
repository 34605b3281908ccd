/*
 * Writes one number into a tuning record, finding the member by its text key. Three tables pair
 * keys with member pointers, one for attacks, one for sequences and one for level variables, and a
 * single template searches them. The public functions each choose a table and whether case
 * matters, and return 1 when a member was written.
 */
#include "enemies/boss/tuningkeys.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

// A field of a record by key: a float or an integer member.
template <typename R>
struct KeyRow {
  // Each row sets just one of f and i. The setter tests f first and writes through i otherwise, so
  // a row with neither would have no member to write to.
  const char* key;
  float R::* f;
  int32_t R::* i;
};

// Integers take the value truncated toward zero; values beyond the 32-bit
// range (and NaN) give the nearest end (0 for NaN).
int32_t toInt(double v) {
  if (std::isnan(v)) return 0;
  // Tested before the cast, because converting a double outside the range of int32_t is undefined.
  // 3e9 gives INT32_MAX, and -2.9 passes through to become -2.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The table's length comes from the array type, so a new row needs no count changed. The first
// matching row wins; a null record, a null key or an unknown key returns 0 and writes nothing.
template <typename R, size_t N>
int setByKey(R* record, const KeyRow<R> (&rows)[N], const char* key, double value, bool anyCase) {
  if (!record || !key) return 0;
  for (const KeyRow<R>& row : rows) {
    if ((anyCase ? strcasecmp(row.key, key) : std::strcmp(row.key, key)) != 0) continue;
    if (row.f)
      record->*row.f = static_cast<float>(value);
    else
      record->*row.i = toInt(value);
    return 1;
  }
  return 0;
}

using D = BossAttackDef;
// Compared with case, so "Range Min" is not found here.
const KeyRow<D> kDefKeys[] = {
    {"range min", &D::rangeMin, nullptr},          {"range max", &D::rangeMax, nullptr},
    {"swing arc", &D::swingArc, nullptr},          {"speed modifier", &D::speedModifier, nullptr},
    {"predict time", &D::predictTime, nullptr},    {"damage modifier", &D::damageModifier, nullptr},
    {"pushback modifier", &D::pushbackModifier, nullptr}, {"rot speed", &D::rotSpeed, nullptr},
};

using S = BossAttackSequence;
// Some keys shared with the attack table mean other members here: "range min" sets minLevel and
// "range max" sets count, both integers, so a "range max" of 2.7 stores a count of 2.
const KeyRow<S> kSequenceKeys[] = {
    {"range min", nullptr, &S::minLevel}, {"range max", nullptr, &S::count},   {"swing arc", nullptr, &S::swingArc},
    {"probability", &S::probability, nullptr}, {"attack1", nullptr, &S::attack1}, {"wait1", &S::wait1, nullptr},
    {"attack2", nullptr, &S::attack2},    {"wait2", &S::wait2, nullptr},       {"attack3", nullptr, &S::attack3},
    {"lead_in", &S::leadIn, nullptr},     {"lead_out", &S::leadOut, nullptr},
};

using L = BossLevelVars;
// Apart from case, keys must match letter for letter, so data has to write "Seperation Modifier"
// as it stands here. "Max Alerts" is the one integer.
const KeyRow<L> kLevelKeys[] = {
    {"Health", &L::health, nullptr},
    {"Speed Modifier", &L::speedModifier, nullptr},
    {"Damage Modifier", &L::damageModifier, nullptr},
    {"Max Attack Weight", &L::maxAttackWeight, nullptr},
    {"Min Attack Weight", &L::minAttackWeight, nullptr},
    {"Max Attack Range", &L::maxAttackRange, nullptr},
    {"Min Attack Range", &L::minAttackRange, nullptr},
    {"Attack Arc Span", &L::attackArcSpan, nullptr},
    {"Lurk Range", &L::lurkRange, nullptr},
    {"Lurk Arc Span", &L::lurkArcSpan, nullptr},
    {"Walk Range", &L::walkRange, nullptr},
    {"Lock Break Offset", &L::lockBreakOffset, nullptr},
    {"Min Attack Delay", &L::minAttackDelay, nullptr},
    {"Max Attack Delay", &L::maxAttackDelay, nullptr},
    {"Attack Speed Modifier", &L::attackSpeedModifier, nullptr},
    {"Max Alerts", nullptr, &L::maxAlerts},
    {"Alert Radius", &L::alertRadius, nullptr},
    {"Alert Height", &L::alertHeight, nullptr},
    {"Alert Wait Time", &L::alertWaitTime, nullptr},
    {"Walk Speed", &L::walkSpeed, nullptr},
    {"Run Speed", &L::runSpeed, nullptr},
    {"Lock Speed", &L::lockSpeed, nullptr},
    {"Attention Distance", &L::attentionDistance, nullptr},
    {"Seperation Modifier", &L::separationModifier, nullptr},
};

}  // namespace

int BOSS_setAttackDefValue(BossAttackDef* def, const char* key, double value) {
  return setByKey(def, kDefKeys, key, value, false);
}

int BOSS_setSequenceValue(BossAttackSequence* seq, const char* key, double value) {
  return setByKey(seq, kSequenceKeys, key, value, true);
}

int BOSS_setLevelVarValue(BossLevelVars* vars, const char* key, double value) {
  return setByKey(vars, kLevelKeys, key, value, true);
}
