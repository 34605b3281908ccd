// Fuzzes the enemy tuning: each input is decoded into EnemyLib calls (level
// variables, attack definitions and sequences, with any type name, row and
// field, some of them unknown) and editable-variable sets on an enemy of a
// fixture type, then level sets, and at the end the level reach of both
// fixture types. Script errors ("invalid call to ...") are expected answers;
// a crash, a sanitizer report or a broken invariant is a finding: the level
// index stays a row of the type, the reach is one of the definitions'
// ranges, the attack weight stays below 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "enemies/core/enemy.h"
#include "enemies/core/steps.h"
#include "enemies/core/tuning.h"
#include "fuzz_setup.h"
#include "script_fuzz.h"
#include "game/main/gameentity.h"
#include "script/core/script.h"
#include "standalone.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const char* const kTypes[] = {"Swordman", "Fetter", "Nobody", "swordman", ""};
const char* const kLevelNames[] = {"Health",     "Max Alerts", "Walk Speed", "Scale",
                                   "Min Attack Range", "Drain Modifier", "nothing"};
const char* const kDefNames[] = {"range min", "range max", "swing arc", "rot speed", "nothing"};
const char* const kSeqNames[] = {"range min", "range max", "attack1", "attack3", "probability", "lead_out", "x"};
const char* const kVarNames[] = {"Health", "Level",  "Champion",  "Shade",      "Fire",      "Electric",
                                 "Scale",  "Max Alerts", "Min Attack Range", "Max Attack Weight", "Debug Text",
                                 "Show Paths", "Stunned", "Visual FOV", "nothing"};

struct Fixture {
  EnemyLevelRow levels[5];
  EnemyAttackDef defs[4];
  EnemyAttackSequence seqs[16];
  EnemyTypeTuning tuning;
};
Fixture g_types[2];

EntityClassDef g_class;
alignas(16) unsigned char g_record[GAME_ENTITY_RECORD_SIZE];
EnemyDataBlock g_block;

void bringUp() {
  static bool up = false;
  if (up) return;
  fuzzsetup::startFiles("ember-fuzz-enemy", 16u << 20);
  standalone::startMessages();
  scriptfuzz::startScript();
  ENEMY_registerTuningLib();
  // No models: a variant change only swaps words.
  g_enemySteps.setModel = [](EntityRec*, const EnemyVariantRow*) {};
  g_class.name = "SwordmanClass";
  g_class.typeCode = ENEMY_CLASS_KIND;
  up = true;
}

void resetTypes() {
  for (Fixture& f : g_types) {
    for (int i = 0; i < 5; ++i) {
      f.levels[i] = ENEMY_defaultLevelRow;
      f.levels[i].health = 10.0f * static_cast<float>(i + 1);
    }
    for (int i = 0; i < 4; ++i) {
      f.defs[i] = EnemyAttackDef();
      f.defs[i].rangeMin = 1.0f;
      f.defs[i].rangeMax = 2.0f + static_cast<float>(i);
    }
    for (int i = 0; i < 16; ++i) {
      f.seqs[i] = EnemyAttackSequence();
      f.seqs[i].level = 1 + i % 5;
      f.seqs[i].count = 1 + i % 3;
      f.seqs[i].attack1 = 1 + i % 4;
    }
    f.tuning = EnemyTypeTuning();
    f.tuning.levels = f.levels;
    f.tuning.levelCount = 5;
    f.tuning.attackDefs = f.defs;
    f.tuning.attackDefCount = 4;
    f.tuning.sequences = f.seqs;
    f.tuning.sequenceCount = 16;
  }
  ENEMY_setTuning("Swordman", &g_types[0].tuning);
  ENEMY_setTuning("Fetter", &g_types[1].tuning);
}

EntityRec* resetEnemy() {
  std::memset(g_record, 0, sizeof g_record);
  g_block = EnemyDataBlock();
  EntityRec* e = reinterpret_cast<EntityRec*>(g_record);
  e->cls = &g_class;
  e->flags = ENTITY_LIVE;
  GameEntityExt* x = GAME_ext(e);
  x->classData = &g_block;
  g_block.tuning = &g_types[0].tuning;
  g_block.level = g_types[0].levels[0];
  g_block.type = ENEMY_TYPE_SWORDMAN;
  return e;
}

using scriptfuzz::Reader;

void check(EntityRec* e) {
  const EnemyDataBlock* d = ENEMY_data(e);
  if (!d) __builtin_trap();
  if (d->attackWeight > 0.99f) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > 4096) return 0;
  resetTypes();
  EntityRec* e = resetEnemy();
  Reader in{data, size};
  char code[256];
  while (in.at < in.size) {
    const uint8_t op = in.byte() % 5;
    if (op < 3) {
      static const char* const kFunctions[] = {"setLevelVar", "setAttackDefinition", "setAttackSequence"};
      const char* type = in.pick(kTypes);
      const int32_t row = in.small();
      const char* name = op == 0 ? in.pick(kLevelNames) : op == 1 ? in.pick(kDefNames) : in.pick(kSeqNames);
      const float value = in.number();
      std::snprintf(code, sizeof code, "EnemyLib.%s('%s', %d, '%s', %.9g)", kFunctions[op], type, row, name,
                    static_cast<double>(value));
      SCRIPT_runString(code, "=fuzz");
    } else if (op == 3) {
      EnemyVarValue value = {};
      const char* name = in.pick(kVarNames);
      value.f = in.number();
      value.i = in.small();
      value.b = in.byte() & 1;
      ENEMY_setVarByName(e, name, &value);
    } else {
      ENEMY_setLevel(e, in.small());
    }
    check(e);
    const EnemyDataBlock* d = ENEMY_data(e);
    if (d->levelIndex < 0 || d->levelIndex >= 5) __builtin_trap();
  }
  for (Fixture& f : g_types) {
    ENEMY_computeLevelReach(&f.tuning);
    for (const EnemyLevelRow& row : f.levels) {
      if (row.reach == 0.0f) continue;
      bool found = false;
      for (const EnemyAttackDef& def : f.defs) found = found || def.rangeMax == row.reach;
      if (!found) __builtin_trap();
    }
  }
  return 0;
}
