// Fuzzes the enemy script library: each input is decoded into EnemyLib calls
// (level variables, attack definitions and sequences, with any type name,
// row and field, some of them unknown; preloads and flushes of type groups;
// spawn animations added, preloaded, flushed and played; anim-sound lists
// created and filled with any list index, then bound and queued) and
// editable-variable sets on an enemy of a fixture type, then level sets,
// and at the end the level reach of both fixture types. Script errors
// ("invalid call to ...") are expected answers; a crash, a sanitizer report
// or a broken invariant is a finding: the level index stays a row of the
// type, the reach is one of the definitions' ranges, the attack weight stays
// below 1, no anim-sound list holds more rows than it has room for and no
// spawn record counts fewer than 0 users. The type loaders are the shared
// group loader over files that do not exist.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "enemies/core/enemy.h"
#include "enemies/core/steps.h"
#include "enemies/core/tuning.h"
#include "enemies/res/enemylib.h"
#include "enemies/res/resources.h"
#include "enemies/res/sounds.h"
#include "enemies/res/spawnanims.h"
#include "game/anim/animtable.h"
#include "fuzz_setup.h"
#include "headless_device.h"
#include "script_fuzz.h"
#include "game/main/gameentity.h"
#include "script/core/script.h"
#include "standalone.h"
#include "world/anim/animcache.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const char* const kTypes[] = {"Swordman", "Fetter", "Nobody", "swordman", ""};
const char* const kLevelNames[] = {"Health",     "Max Alerts", "Walk Speed", "Scale",
                                   "Min Attack Range", "Drain Modifier", "nothing"};
const char* const kDefNames[] = {"range min", "range max", "swing arc", "rot speed", "nothing"};
const char* const kSeqNames[] = {"range min", "range max", "attack1", "attack3", "probability", "lead_out", "x"};
const char* const kClasses[] = {"SwordmanClass", "FetterClass", "NoClass", "swordmanclass", ""};
const char* const kSpawnNames[] = {"ss_upFromGround", "ss_intro", "f_intro", "SS_UPFROMGROUND", "other", ""};
const char* const kSpawnPaths[] = {"$(GLOBAL)/none/a.ANI", "$(GLOBAL)/none/b", "b.ani", "", "$(NOVAR)/x.ANI"};
const char* const kAnimFiles[] = {"attack1", "ATTACK1", "walk", "nothing", ""};
const char* const kBanks[] = {"Entity", "Misc", "nil", "'x'"};
const char* const kGroupFunctions[] = {"preLoad", "flush"};
const char* const kSpawnFunctions[] = {"flushSpawn", "preLoadSpawnName"};
const char* const kSpawnGroupFunctions[] = {"flushSpawnGroup", "preLoadSpawnGroup"};

const EnemyVariantRow kRows[] = {{0, "$(GLOBAL)/none/model", "$(GLOBAL)/none/model"},
                                 {1, "$(GLOBAL)/none/champ", nullptr},
                                 {7, nullptr, nullptr}};
AnimTableEntry g_entries[] = {{20, "attack1", 0, 30.0f, 0, 0}, {21, "walk", 1, 30.0f, 0, 0}};
AnimTable g_table = {g_entries, 2, "$(GLOBAL)/none", nullptr, 0, nullptr};

void loadSwordman(int32_t, int32_t group) { ENEMY_loadGroupRows(ENEMY_TYPE_SWORDMAN, kRows, &g_table, group); }
void releaseSwordman(int32_t group) { ENEMY_releaseGroupRows(ENEMY_TYPE_SWORDMAN, kRows, &g_table, group); }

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
  // The model and animation databases the type groups load through.
  standalone::startHeadlessRenderer(8u << 20);
  if (!ANM_init(0, 64, 16, 64)) std::abort();
  scriptfuzz::startScript();
  ENEMY_registerLib();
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
  ENEMY_spawnAnimsClear();
  ENEMY_soundsClear();
  ENEMY_resourcesClear();
  ENEMY_setTypeCallbacks(ENEMY_TYPE_SWORDMAN, loadSwordman, releaseSwordman);
  ENEMY_setTypeTables(ENEMY_TYPE_SWORDMAN, kRows, &g_table);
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

// Resource, spawn and sound calls: what ops 5 to 10 of the input decode to.
void resourceCall(Reader& in, EntityRec* e, uint8_t op, char* code, size_t size) {
  const char* cls = in.pick(kClasses);
  switch (op) {
    case 5:
      std::snprintf(code, size, "EnemyLib.%s('%s', %d, %d)", in.pick(kGroupFunctions), cls, in.small(), in.small());
      break;
    case 6:
      std::snprintf(code, size, "EnemyLib.addSpawnAnimName('%s', '%s', '%s', %d)", cls, in.pick(kSpawnPaths),
                    in.pick(kSpawnNames), in.small());
      break;
    case 7:
      if (in.byte() & 1)
        std::snprintf(code, size, "EnemyLib.%s('%s')", in.pick(kSpawnFunctions), in.pick(kSpawnNames));
      else
        std::snprintf(code, size, "EnemyLib.%s('%s') EnemyLib.flushAll(%d) EnemyLib.flushAllSpawns()",
                      in.pick(kSpawnGroupFunctions), cls, in.small());
      break;
    case 8:
      std::snprintf(code, size, "EnemyLib.initAnimSounds('%s', %d, %d, %d)", cls, in.small(), in.small(),
                    in.small());
      break;
    case 9:
      std::snprintf(code, size, "EnemyLib.%s('%s', '%s', %d, %s, 'cue', %d)",
                    (in.byte() & 1) ? "addAnimSound" : "addSpawnSound", cls,
                    (in.byte() & 1) ? in.pick(kAnimFiles) : in.pick(kSpawnNames), in.small(), in.pick(kBanks),
                    in.small());
      break;
    default: {
      const uint8_t how = in.byte();
      if (how & 1) ENEMY_spawnWithAnim(e, (how & 2) ? in.pick(kSpawnNames) : nullptr, in.number(), in.small(), 0);
      ENEMY_bindSounds(e);
      ENEMY_setAnimSounds(e, 20 + (in.byte() & 1));
      ENEMY_releaseSpawnAnim(e);
      code[0] = 0;
      return;
    }
  }
  SCRIPT_runString(code, "=fuzz");
}

void checkResources() {
  for (int32_t type = 0; type < ENEMY_TYPE_COUNT; ++type) {
    EnemySoundList** lists = ENEMY_typeSoundLists(type);
    for (int32_t i = 0; i < ENEMY_SOUND_LISTS; ++i)
      if (lists[i] && (lists[i]->count < 0 || lists[i]->count > lists[i]->capacity)) __builtin_trap();
    for (const EnemySpawnAnim* r = ENEMY_spawnList(type)->first; r; r = r->next)
      if (r->users < 0) __builtin_trap();
  }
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
    const uint8_t op = in.byte() % 11;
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
    } else if (op == 4) {
      ENEMY_setLevel(e, in.small());
    } else {
      resourceCall(in, e, op, code, sizeof code);
    }
    check(e);
    checkResources();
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
