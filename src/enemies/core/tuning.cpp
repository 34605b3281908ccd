/*
 * Holds one tuning block pointer per enemy type and lets scripts change values at two levels: in
 * the rows all enemies of a type share, and in a single enemy's own copy. The type functions read
 * their arguments into a TuningCall, find the block by short name and write a field through a
 * table of names and byte offsets. The editable variables use a second table, whose kind picks the
 * branch that stores or reads the value. A block must be registered with ENEMY_setTuning before a
 * script call can find it.
 */
#include "enemies/core/tuning.h"

#include <cstddef>
#include <strings.h>

#include "enemies/ai/target.h"
#include "enemies/core/enemy.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

// The crossed weight and range bounds (max below min) are the row as the
// game has always had it: every clamp acts in its own order on them.
const EnemyLevelRow ENEMY_defaultLevelRow = {0,    1.0f, 2.0f,  1.0f,  1.0f, 0.1f, 0.15f, 0.1f,  0.15f, 60.0f,
                                             3.0f, 45.0f, 1.0f, 2.0f, 15.0f, 60.0f, 1.0f, 2,     8.0f,  3.0f,
                                             0.6f, 30.0f, 60.0f, 30.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

namespace {

// The short names ENEMY_getTuning answers, each with its registered block.
const char* const kShortNames[] = {"Axeman",         "Swordman",         "TwoSwords",     "TridentGirl",
                                   "Cyclops",        "TheLost",          "Gimp",          "SpartoiSword",
                                   "SpartoiTrident", "SpartoiTwoSwords", "SpartoiAxeman", "SpartoiCyclops",
                                   "Talos",          "Dummy",            "Fetter"};
constexpr int kShortNameCount = sizeof kShortNames / sizeof kShortNames[0];
// Parallel to kShortNames: slot i holds the block of name i. The pointers are borrowed, and
// nothing here frees a block, so its owner must keep it alive until the slot is replaced or
// cleared.
EnemyTypeTuning* g_tunings[kShortNameCount];

// Linear search that ignores case, so "talos" and "Talos" both give 12. A null or unknown name
// gives -1, which callers must test before indexing g_tunings.
int shortNameIndex(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kShortNameCount; ++i)
    if (strcasecmp(name, kShortNames[i]) == 0) return i;
  return -1;
}

// A named field of a record: its offset and whether it holds an integer.
struct NamedField {
  const char* name;
  size_t offset;
  bool integer;
};

// The integer flag must agree with the member's type, because storeField casts the address without
// checking. With a wrong flag on an integer member, a value of 2 would be stored as the bits of
// 2.0f and read back as 1073741824.
#define LEVEL_FIELD(name, member, integer) {name, offsetof(EnemyLevelRow, member), integer}
// The level-row fields scripts set by name ("Scale" is editable only).
const NamedField kLevelFields[] = {
    LEVEL_FIELD("Health", health, false),
    LEVEL_FIELD("Speed Modifier", speedModifier, false),
    LEVEL_FIELD("Damage Modifier", damageModifier, false),
    LEVEL_FIELD("Max Attack Weight", maxAttackWeight, false),
    LEVEL_FIELD("Min Attack Weight", minAttackWeight, false),
    LEVEL_FIELD("Max Attack Range", maxAttackRange, false),
    LEVEL_FIELD("Min Attack Range", minAttackRange, false),
    LEVEL_FIELD("Attack Arc Span", attackArcSpan, false),
    LEVEL_FIELD("Lurk Range", lurkRange, false),
    LEVEL_FIELD("Lurk Arc Span", lurkArcSpan, false),
    LEVEL_FIELD("Walk Range", walkRange, false),
    LEVEL_FIELD("Lock Break Offset", lockBreakOffset, false),
    LEVEL_FIELD("Min Attack Delay", minAttackDelay, false),
    LEVEL_FIELD("Max Attack Delay", maxAttackDelay, false),
    LEVEL_FIELD("Attack Speed Modifier", attackSpeedModifier, false),
    LEVEL_FIELD("Max Alerts", maxAlerts, true),
    LEVEL_FIELD("Alert Radius", alertRadius, false),
    LEVEL_FIELD("Alert Height", alertHeight, false),
    LEVEL_FIELD("Alert Wait Time", alertWaitTime, false),
    LEVEL_FIELD("Walk Speed", walkSpeed, false),
    LEVEL_FIELD("Run Speed", runSpeed, false),
    LEVEL_FIELD("Lock Speed", lockSpeed, false),
    LEVEL_FIELD("Attention Distance", attentionDistance, false),
    LEVEL_FIELD("Seperation Modifier", separationModifier, false),
    LEVEL_FIELD("Drain Modifier", drainModifier, false),
};
const NamedField kScaleField = LEVEL_FIELD("Scale", scale, false);
#undef LEVEL_FIELD

#define DEF_FIELD(name, member) {name, offsetof(EnemyAttackDef, member), false}
// Only these members can be set by name; kind, anim, roar and hitKind stay as the block defines
// them.
const NamedField kDefFields[] = {
    DEF_FIELD("range min", rangeMin),           DEF_FIELD("range max", rangeMax),
    DEF_FIELD("swing arc", swingArc),           DEF_FIELD("speed modifier", speedModifier),
    DEF_FIELD("predict time", predictTime),     DEF_FIELD("damage modifier", damageModifier),
    DEF_FIELD("pushback modifier", pushbackModifier), DEF_FIELD("rot speed", rotSpeed),
};
#undef DEF_FIELD

#define SEQ_FIELD(name, member, integer) {name, offsetof(EnemyAttackSequence, member), integer}
// Script names and members differ for the first two entries: "range min" stores level and "range
// max" stores count. "swing arc" is an integer here, while in an attack definition it is a float.
const NamedField kSeqFields[] = {
    SEQ_FIELD("range min", level, true),      SEQ_FIELD("range max", count, true),
    SEQ_FIELD("swing arc", swingArc, true),   SEQ_FIELD("probability", probability, false),
    SEQ_FIELD("attack1", attack1, true),      SEQ_FIELD("wait1", wait1, false),
    SEQ_FIELD("attack2", attack2, true),      SEQ_FIELD("wait2", wait2, false),
    SEQ_FIELD("attack3", attack3, true),      SEQ_FIELD("lead_in", leadIn, false),
    SEQ_FIELD("lead_out", leadOut, false),
};
#undef SEQ_FIELD

// Taking the array by reference lets the compiler deduce N, so each table is searched over its
// exact length without a separate count. Returns null for a null or unknown name.
template <size_t N>
const NamedField* findField(const NamedField (&fields)[N], const char* name) {
  if (!name) return nullptr;
  for (const NamedField& f : fields)
    if (strcasecmp(f.name, name) == 0) return &f;
  return nullptr;
}

// The offset is in bytes, hence the step through char*. For "Health" in a level row it is 8, since
// two 4-byte members come before it.
float* floatAt(void* record, const NamedField* f) {
  return reinterpret_cast<float*>(static_cast<char*>(record) + f->offset);
}
int32_t* intAt(void* record, const NamedField* f) {
  return reinterpret_cast<int32_t*>(static_cast<char*>(record) + f->offset);
}

// Stores the integer or the float by the field's kind.
void storeField(void* record, const NamedField* f, float value, int32_t integer) {
  if (f->integer)
    *intAt(record, f) = integer;
  else
    *floatAt(record, f) = value;
}

// The value of a tuning call at argument 4: read as a float, a boolean and
// an integer in turn, each optional (a value none of them takes leaves 0).
struct ScriptValue {
  float f = 0.0f;
  int32_t b = 0;
  int32_t i = 0;
};
// All three forms are read because the field, and so the type it needs, is not known yet.
// storeField later picks f or i; b takes no part in the type tuning calls.
void readValue(lua_State* L, int index, ScriptValue* v) {
  SCRIPT_readArg(&v->f, L, 'f', index);
  SCRIPT_readArg(&v->b, L, 'b', index);
  SCRIPT_readArg(&v->i, L, 'i', index);
}

}  // namespace

// Null has two causes: the name is unknown, or it is known but has no block registered at the
// moment.
EnemyTypeTuning* ENEMY_getTuning(const char* shortName) {
  const int i = shortNameIndex(shortName);
  return i < 0 ? nullptr : g_tunings[i];
}

// Replaces whatever block the name had, without freeing it. Returning 1 means only that the name
// is known, so registering null also succeeds.
int ENEMY_setTuning(const char* shortName, EnemyTypeTuning* tuning) {
  const int i = shortNameIndex(shortName);
  if (i < 0) return 0;
  g_tunings[i] = tuning;
  return 1;
}

void ENEMY_clearTunings() {
  for (EnemyTypeTuning*& t : g_tunings) t = nullptr;
}

// Sets each level's reach to the largest rangeMax among the opening attacks of its sequences;
// second and third attacks do not count. The result is stored, so later changes to sequences or
// attack ranges show up only when this runs again. A level with no usable sequence gets 0.
void ENEMY_computeLevelReach(EnemyTypeTuning* tuning) {
  if (!tuning || !tuning->levels) return;
  for (int32_t row = 0; row < tuning->levelCount; ++row) {
    float reach = 0.0f;
    for (int32_t s = 0; s < tuning->sequenceCount && tuning->sequences; ++s) {
      const EnemyAttackSequence& seq = tuning->sequences[s];
      // Sequence levels count from 1 and rows from 0, so a sequence with level 2 belongs to row 1.
      // Sequences without one to three attacks are skipped.
      if (seq.level != row + 1 || seq.count < 1 || seq.count > 3) continue;
      // Attack numbers also count from 1: attack1 of 3 reads attackDefs[2]. The range check comes
      // first, so 0 or a number past the end never indexes the array.
      if (seq.attack1 < 1 || seq.attack1 > tuning->attackDefCount || !tuning->attackDefs) continue;
      const float range = tuning->attackDefs[seq.attack1 - 1].rangeMax;
      if (range > reach) reach = range;
    }
    tuning->levels[row].reach = reach;
  }
}

namespace {

// The arguments of a tuning function: type short name, row number (from
// 1), field name, then the value.
struct TuningCall {
  EnemyTypeTuning* tuning;
  int32_t row;
  const char* name;
  ScriptValue value;
};

// The defaults are set before the read, so a row left unread stays 0, which no caller accepts as a
// row. The tuning is looked up last because it needs the type name, and it may be null; callers
// must check it.
void readTuningCall(lua_State* L, TuningCall* call) {
  const char* type = nullptr;
  call->row = 0;
  call->name = nullptr;
  SCRIPT_getArgs(L, "SIS", &type, &call->row, &call->name);
  readValue(L, 4, &call->value);
  call->tuning = ENEMY_getTuning(type);
}

// Stores the call's value into row (row - 1) of the rows (count of them)
// when the field is known; a missing type, name or row raises the error.
template <typename Row, size_t N>
void storeRowField(lua_State* L, const TuningCall& call, Row* rows, int32_t count, const NamedField (&fields)[N],
                   const char* error) {
  // Rows are numbered from 1: a row of 0 or below names none.
  if (!call.tuning || !call.name || !rows || call.row < 1 || call.row > count) SCRIPT_error(L, "%s", error);
  // Reaching this line with bad arguments would index outside the rows, so it relies on
  // SCRIPT_error not returning. An unknown field name is different: it raises no error and changes
  // nothing.
  if (const NamedField* f = findField(fields, call.name))
    storeField(&rows[call.row - 1], f, call.value.f, call.value.i);
}

}  // namespace

// Writes the type's shared row, not the copy in d->level that existing enemies carry. Unlike the
// attack definition and sequence setters, it ignores a bad type, field or row without raising an
// error.
int ENEMY_luaSetLevelVar(lua_State* L) {
  TuningCall call;
  readTuningCall(L, &call);
  EnemyTypeTuning* t = call.tuning;
  const NamedField* f = findField(kLevelFields, call.name);
  if (!t || !f || !t->levels || call.row < 1 || call.row > t->levelCount) return 0;
  storeField(&t->levels[call.row - 1], f, call.value.f, call.value.i);
  return 0;
}

int ENEMY_luaSetAttackDefinition(lua_State* L) {
  TuningCall call;
  readTuningCall(L, &call);
  EnemyTypeTuning* t = call.tuning;
  // The call may have no tuning, so null rows and a count of 0 are passed in that case and
  // storeRowField raises the script error.
  storeRowField(L, call, t ? t->attackDefs : nullptr, t ? t->attackDefCount : 0, kDefFields,
                "invalid call to setAttackDefinition");
  return 0;
}

int ENEMY_luaSetAttackSequence(lua_State* L) {
  TuningCall call;
  readTuningCall(L, &call);
  EnemyTypeTuning* t = call.tuning;
  storeRowField(L, call, t ? t->sequences : nullptr, t ? t->sequenceCount : 0, kSeqFields,
                "invalid call to setAttackSequence");
  return 0;
}

// ---------------------------------------------------------------------------
// Editable variables

namespace {

// The kind decides how both the setter and the getter treat a variable, and what its offset means.
// A new kind needs a case in both switches.
enum VarKind {
  VAR_LEVEL,       // a level-row field
  VAR_LEVEL_SIDE,  // a level-row field with its side effect (by name)
  VAR_ENTITY,      // a float of the game entity record
  VAR_DEBUG_BIT,   // a bit of the debug display bits
  VAR_DEBUG_TEXT,  // activity bit 0x8
  VAR_LEVEL_NUMBER,
  VAR_CHAMPION,
  VAR_SHADE,
  VAR_FIRE,
  VAR_ELECTRIC,
};

struct EditableVar {
  const char* name;
  VarKind kind;
  size_t offset;  // of the level row or the entity record; the bit for debug bits
};

#define ROW(name, member) {name, VAR_LEVEL, offsetof(EnemyLevelRow, member)}
#define ROW_SIDE(name, member) {name, VAR_LEVEL_SIDE, offsetof(EnemyLevelRow, member)}
#define ENT(name, member) {name, VAR_ENTITY, offsetof(GameEntityExt, member)}
#define BIT(name, bit) {name, VAR_DEBUG_BIT, bit}
#define TEXT(name) {name, VAR_DEBUG_TEXT, 0}
#define LEVEL(name) {name, VAR_LEVEL_NUMBER, 0}
const EditableVar kVars[] = {
    ROW_SIDE("Health", health),
    ROW_SIDE("Min Attack Weight", minAttackWeight),
    ROW_SIDE("Max Attack Weight", maxAttackWeight),
    ROW_SIDE("Min Attack Range", minAttackRange),
    ROW_SIDE("Max Attack Range", maxAttackRange),
    ROW("Attack Arc Span", attackArcSpan),
    ROW("Lurk Range", lurkRange),
    ROW("Lurk Arc Span", lurkArcSpan),
    ROW("Attack Speed Modifier", attackSpeedModifier),
    ROW("Drain Modifier", drainModifier),
    ROW("Min Attack Delay", minAttackDelay),
    ROW("Max Attack Delay", maxAttackDelay),
    ROW("Walk Range", walkRange),
    ROW("Lock Break Offset", lockBreakOffset),
    ROW("Alert Radius", alertRadius),
    ROW("Alert Height", alertHeight),
    ROW("Alert Wait Time", alertWaitTime),
    ROW("Attention Distance", attentionDistance),
    ROW("Lock Speed", lockSpeed),
    ROW("Seperation Modifier", separationModifier),
    ROW("Walk Speed", walkSpeed),
    ROW("Run Speed", runSpeed),
    ROW("Max Alerts", maxAlerts),
    ROW_SIDE("Scale", scale),
    ENEMY_SHARED_VAR_ROWS(ENT, BIT, TEXT, LEVEL),
    {"Champion", VAR_CHAMPION, 0},
    {"Shade", VAR_SHADE, 0},
    {"Fire", VAR_FIRE, 0},
    {"Electric", VAR_ELECTRIC, 0},
};
#undef ROW
#undef ROW_SIDE
#undef ENT
#undef BIT
#undef TEXT
#undef LEVEL
// 24 level-row variables, 20 shared ones (13 entity floats, 5 debug bits, the debug text and the
// level) and the 4 toggles at the end. Adding a row to the shared macro changes this count too.
static_assert(sizeof kVars / sizeof kVars[0] == 48, "48 editable variables");

const EditableVar* findVar(const char* name) {
  if (!name) return nullptr;
  for (const EditableVar& v : kVars)
    if (strcasecmp(v.name, name) == 0) return &v;
  return nullptr;
}

// The one integer among the level-row variables, so it must not go through rowFloat. The kind is
// tested as well because offsets of other kinds count from another record or are bit masks, and
// could have the same number.
bool isMaxAlerts(const EditableVar* v) { return v->offset == offsetof(EnemyLevelRow, maxAlerts) && v->kind == VAR_LEVEL; }

float* rowFloat(EnemyLevelRow* row, size_t offset) { return reinterpret_cast<float*>(reinterpret_cast<char*>(row) + offset); }
float* extFloat(GameEntityExt* x, size_t offset) { return reinterpret_cast<float*>(reinterpret_cast<char*>(x) + offset); }

// The type's row at the enemy's level, none when the tuning has no such row.
const EnemyLevelRow* tuningRow(const EnemyDataBlock* d) {
  // levelIndex counts from 0, so an enemy of level 1 uses levels[0]. The bounds check covers a
  // level the type has no row for.
  const EnemyTypeTuning* t = d->tuning;
  if (!t || !t->levels || d->levelIndex < 0 || d->levelIndex >= t->levelCount) return nullptr;
  return &t->levels[d->levelIndex];
}

}  // namespace

// Changes this enemy only; the type's rows stay as they are. Returns 0 when the enemy has no data
// block, the name is unknown or value is null, and 1 otherwise, even if the value was already set.
int ENEMY_setVarByName(EntityRec* enemy, const char* name, const EnemyVarValue* value) {
  EnemyDataBlock* d = ENEMY_data(enemy);
  const EditableVar* v = findVar(name);
  if (!d || !v || !value) return 0;
  GameEntityExt* x = GAME_ext(enemy);
  switch (v->kind) {
    case VAR_LEVEL:
      // maxAlerts takes the integer form and every other variable of this kind the float form, so
      // the caller has to fill both.
      if (isMaxAlerts(v))
        d->level.maxAlerts = value->i;
      else
        *rowFloat(&d->level, v->offset) = value->f;
      break;
    case VAR_LEVEL_SIDE:
      *rowFloat(&d->level, v->offset) = value->f;
      // The row already holds the new value at this point, so the calls below run with it in
      // place. The branch is picked by offset, which is unique within the level row.
      if (v->offset == offsetof(EnemyLevelRow, health)) {
        // Current and maximum health are set together, so changing "Health" also refills the
        // enemy: a value of 5 leaves it at 5 of 5.
        x->health = x->maxHealth = value->f;
      } else if (v->offset == offsetof(EnemyLevelRow, scale)) {
        ENEMY_applyScale(enemy);
      } else if (v->offset == offsetof(EnemyLevelRow, minAttackWeight) ||
                 v->offset == offsetof(EnemyLevelRow, maxAttackWeight)) {
        ENEMY_chooseAttackWeight(enemy, 0);
      } else {
        // Reached by the minimum and maximum attack range, the only side-effect fields left.
        // Another ROW_SIDE entry would land here too unless it gets its own branch above.
        ENEMY_setAttackRange(enemy, 2);
      }
      break;
    case VAR_ENTITY:
      *extFloat(x, v->offset) = value->f;
      break;
    case VAR_DEBUG_BIT:
      // For this kind offset is a mask, not a position: "Show FOV" has 0x4, so setting it turns on
      // that bit and clearing it leaves the other debug bits alone.
      if (value->b)
        d->debugBits |= static_cast<uint32_t>(v->offset);
      else
        d->debugBits &= ~static_cast<uint32_t>(v->offset);
      break;
    case VAR_DEBUG_TEXT:
      if (value->b)
        d->activity |= ENEMY_ACT_DEBUG_TEXT;
      else
        d->activity &= ~ENEMY_ACT_DEBUG_TEXT;
      break;
    case VAR_LEVEL_NUMBER:
      // Scripts count levels from 1 and levelIndex from 0, so index 2 is level 3. Asking for the
      // level the enemy already has does nothing, which keeps variables edited since then.
      if (value->i != d->levelIndex + 1) ENEMY_setLevel(enemy, value->i);
      break;
    case VAR_CHAMPION:
      ENEMY_setChampion(enemy, value->b);
      break;
    case VAR_SHADE:
      ENEMY_setShade(enemy, value->b);
      break;
    case VAR_FIRE:
      ENEMY_setFlame(enemy, value->b);
      break;
    case VAR_ELECTRIC:
      ENEMY_setElectric(enemy, value->b);
      break;
  }
  return 1;
}

// Clears the value first, so a form the argument cannot supply stays 0. The variable's kind later
// decides which of the three is used.
void ENEMY_readVarValue(lua_State* L, int index, EnemyVarValue* value) {
  *value = EnemyVarValue{};
  SCRIPT_readArg(&value->f, L, 'f', index);
  SCRIPT_readArg(&value->i, L, 'i', index);
  SCRIPT_readArg(&value->b, L, 'b', index);
}

// Arguments are the enemy, the variable name and the value, hence index 3 for the value. An
// unknown name is reported and then still passed on, which is harmless because ENEMY_setVarByName
// finds no variable and returns 0.
int ENEMY_luaSetEditableVar(lua_State* L) {
  EntityRec* enemy = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &enemy, &name);
  EnemyVarValue value;
  ENEMY_readVarValue(L, 3, &value);
  // A variable spelt otherwise ("Visual Rang") is named with the script's
  // line: the enemy keeps its own value.
  if (ENEMY_data(enemy) && name && !findVar(name))
    SCRIPT_reportOnceAtCaller(L, name, "enemy",
                              "setEditableVar: \"%s\" is no editable variable; \"%s\" keeps its own value", name,
                              ENTITY_getName(enemy));
  ENEMY_setVarByName(enemy, name, &value);
  return 0;
}

// Level-row variables return two results, the enemy's current value and its type's value for the
// same level, so a script can compare them. The other kinds return one result, and an unknown name
// or an entity without enemy data returns none.
int ENEMY_luaGetEditableVar(lua_State* L) {
  EntityRec* enemy = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &enemy, &name);
  EnemyDataBlock* d = ENEMY_data(enemy);
  const EditableVar* v = findVar(name);
  if (!d || !v) return 0;
  GameEntityExt* x = GAME_ext(enemy);
  const EnemyLevelRow* row = tuningRow(d);
  switch (v->kind) {
    case VAR_LEVEL:
    case VAR_LEVEL_SIDE: {
      if (isMaxAlerts(v)) {
        // Without a matching type row the second result is 0, so a script cannot tell a missing
        // row from a tuned value of 0.
        const int32_t tuned = row ? row->maxAlerts : 0;
        return SCRIPT_pushResults(L, "II", d->level.maxAlerts, tuned);
      }
      const double now = *rowFloat(&d->level, v->offset);
      // The const_cast only satisfies rowFloat's parameter type; the shared row is read here and
      // not written.
      const double tuned = row ? *rowFloat(const_cast<EnemyLevelRow*>(row), v->offset) : 0.0;
      return SCRIPT_pushResults(L, "FF", now, tuned);
    }
    case VAR_ENTITY:
      return SCRIPT_pushResults(L, "F", static_cast<double>(*extFloat(x, v->offset)));
    case VAR_DEBUG_BIT:
      return SCRIPT_pushResults(L, "B", (d->debugBits & v->offset) ? 1 : 0);
    case VAR_DEBUG_TEXT:
      return SCRIPT_pushResults(L, "B", (d->activity & ENEMY_ACT_DEBUG_TEXT) ? 1 : 0);
    case VAR_LEVEL_NUMBER:
      return SCRIPT_pushResults(L, "I", d->levelIndex + 1);
    case VAR_CHAMPION:
      return SCRIPT_pushResults(L, "B", d->champion ? 1 : 0);
    case VAR_SHADE:
      return SCRIPT_pushResults(L, "B", d->variant == ENEMY_VARIANT_SHADE ? 1 : 0);
    case VAR_FIRE:
      return SCRIPT_pushResults(L, "B", d->variant == ENEMY_VARIANT_FLAME ? 1 : 0);
    case VAR_ELECTRIC:
      return SCRIPT_pushResults(L, "B", d->variant == ENEMY_VARIANT_ELECTRIC ? 1 : 0);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Methods

int ENEMY_luaSetInvulnerabilityTime(lua_State* L) {
  EntityRec* e = nullptr;
  float time = 0.0f;
  SCRIPT_getArgs(L, "Ef", &e, &time);
  if (e) GAME_ext(e)->invulnerabilityTime = time;
  return 0;
}

// Works on any entity: the four values go to the game entity record, and an enemy also keeps the
// multiplier in its own data as baseHurtMultiplier. Arguments left out count as 0, since the
// locals start there.
int ENEMY_luaSetHurtVars(lua_State* L) {
  EntityRec* e = nullptr;
  float base = 0.0f, modifier = 0.0f, least = 0.0f, most = 0.0f;
  SCRIPT_getArgs(L, "Effff", &e, &base, &modifier, &least, &most);
  if (!e) return 0;
  GameEntityExt* x = GAME_ext(e);
  x->hurtMultiplier = base;
  if (EnemyDataBlock* d = ENEMY_data(e)) d->baseHurtMultiplier = base;
  x->hurtMultiplierModifier = modifier;
  x->minHurtMultiplier = least;
  x->maxHurtMultiplier = most;
  return 0;
}

// The same four hurt values as setHurtVars: scripts that meant the push
// values have always set these.
int ENEMY_luaSetPushVars(lua_State* L) { return ENEMY_luaSetHurtVars(L); }

namespace {

// Returns no result when there is no target, so a script that assigns the call gets nil.
int luaFindTarget(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  EntityRec* target = ENEMY_findTarget(e);
  if (!target) return 0;
  return SCRIPT_pushResults(L, "E", target);
}

int luaGetAttackPos(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  EnemyDataBlock* d = ENEMY_data(e);
  // goal has meaning only while goalValid is set, so without it the script gets no position rather
  // than an old one.
  if (!d || !d->goalValid) return 0;
  return SCRIPT_pushResults(L, "V", &d->goal);
}

int luaIsDead(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  EnemyDataBlock* d = ENEMY_data(e);
  // The && binds tighter than the ?:, so the whole test picks 1 or 0. An entity without enemy data
  // therefore counts as not dead.
  return SCRIPT_pushResults(L, "B", d && (d->status & ENEMY_ST_DEAD) ? 1 : 0);
}

int luaGetActive(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  EnemyDataBlock* d = ENEMY_data(e);
  return SCRIPT_pushResults(L, "B", d && (d->activity & ENEMY_ACT_ACTIVE) ? 1 : 0);
}

// Sends a message instead of changing the activity bit here; getActive reads that bit, so its
// answer depends on the message having been handled.
int luaSetActive(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "Ei", &e, &on);
  if (!e) return 0;
  if (on)
    MSG_send(ENEMY_ACTIVATE, e, 0);
  else
    MSG_send(ENEMY_DEACTIVATE, e);
  return 0;
}

int luaResetLevelDefaults(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  // Passes the current level back in, counted from 1. It calls ENEMY_setLevel directly because
  // setting the "Level" variable to the same number would be skipped.
  if (EnemyDataBlock* d = ENEMY_data(e)) ENEMY_setLevel(e, d->levelIndex + 1);
  return 0;
}

}  // namespace

void ENEMY_registerMethods(EntityClassDef* cls) {
  // Four names are bound to SCRIPT_returnZero, so scripts can call them without a missing-method
  // error. Of these, setAttentionDistance has a working counterpart in setEditableVar with
  // "Attention Distance".
  const ScriptLibEntry methods[] = {
      {"findTarget", luaFindTarget},
      {"getAttackPos", luaGetAttackPos},
      {"setModelScale", IV_luaSetModelScale},
      {"isDead", luaIsDead},
      {"setInvulnerabilityTime", ENEMY_luaSetInvulnerabilityTime},
      {"setHurtVars", ENEMY_luaSetHurtVars},
      {"getActive", luaGetActive},
      {"setActive", luaSetActive},
      {"setPushVars", ENEMY_luaSetPushVars},
      {"objectReinit", SCRIPT_returnZero},
      {"setRestAngle", SCRIPT_returnZero},
      {"setEditableVar", ENEMY_luaSetEditableVar},
      {"getEditableVar", ENEMY_luaGetEditableVar},
      {"resetLevelDefaults", luaResetLevelDefaults},
      {"setTargetNode", SCRIPT_returnZero},
      {"setAttentionDistance", SCRIPT_returnZero},
  };
  ENTITY_addMethods(cls, methods, static_cast<int>(sizeof methods / sizeof methods[0]));
}
