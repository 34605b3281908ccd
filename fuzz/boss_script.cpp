// Fuzzes the boss library and the bosses' editable variables: each input is
// decoded into BossLib calls (tuning setters with any boss name, row, key
// and value; anim-sound lists made and filled by class and animation name;
// the families' slots loaded and flushed) and editable-variable sets and
// reads on a boss of a fixture tuning, and PHOBOS calls (slots loaded from
// small effect files, events fired and run down, slots cleaned up, by names
// in any case). Script errors ("invalid call to ...")
// are expected answers; a crash, a sanitizer report or a broken invariant
// is a finding: the boss's level stays a row of its tuning and a family
// list never holds more items than its room.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "enemies/boss/animsounds.h"
#include "enemies/boss/boss.h"
#include "enemies/boss/bosslib.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/methods.h"
#include "enemies/boss/phoboslib.h"
#include "enemies/core/tuning.h"
#include "fuzz_setup.h"
#include "script_fuzz.h"
#include "game/anim/animtable.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "render/particles/particles.h"
#include "script/core/script.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// resetTuning registers a tuning for Phobos and for Diemos1 only. The other entries, among them a
// lower-case spelling, an unregistered name and the empty string, reach the library without a
// tuning under that exact spelling.
const char* const kBosses[] = {"Phobos", "Diemos1", "Diemos3", "diemos1", "Nobody", ""};
const char* const kClasses[] = {"Phobos1Class", "Diemos2Class", "diemos3class", "SwordmanClass", ""};
const char* const kAnims[] = {"walk", "IDLE", "strike", "none", ""};
const char* const kLevelKeys[] = {"Health", "max alerts", "Scale", "Walk Speed", "Seperation Modifier", "x"};
const char* const kDefKeys[] = {"range min", "range max", "swing arc", "rot speed", "Range Min", "x"};
const char* const kSeqKeys[] = {"range min", "attack1", "ATTACK2", "probability", "lead_out", "x"};
const char* const kPhobosCalls[] = {"preLoad", "trigger", "runDown", "cleanup", "enableEffects"};
const char* const kPhobosNames[] = {"orb", "Orb", "darkGate", "darkgate", "floorgate", "cavern", "finalPortal",
                                    "endBlood", "greenhouse", "closedoor", "orbSparkle", "darkGatePhobos1",
                                    "floorGatePhobos2", "lavinia", "aruntius", "nowhere", ""};
// The slot files, each with the systems its events name.
const char* const kPhobosFiles[][2] = {
    {"greenhouse.PEA", "CLOSEDOOR"}, {"lifeForceOrb.PEA", "ORB SPARKLE"}, {"floorgate.PEA", "DARK SUCK"},
    {"darkGate.PEA", "GATE"},         {"cavern.PEA", "MIST"},             {"darkDeathPortal.PEA", "PORTAL"},
    {"bloodCascade.PEA", "DRIP DRIBBLE"}};
const char* const kVarNames[] = {"Health", "Level", "Champion", "Scale", "Max Alerts", "Min Attack Range",
                                 "Max Attack Weight", "Debug Text", "Show Paths", "Stunned", "level", "x"};

// Storage behind g_tuning, which holds pointers to these arrays, so they must outlive every script
// call. Both registered boss names share the one tuning.
BossLevelVars g_levels[3];
BossAttackDef g_defs[4];
BossAttackSequence g_seqs[4];
BossTuning g_tuning;
// The paths come in three shapes: forward slashes, no directory at all, and backslashes. kAnims
// asks for their last parts, once in another case ("IDLE" against "idle"), and for names that no
// row has.
AnimTableEntry g_entries[3] = {{1, "chars/boss/walk", 1, 30.0f, 0, 0},
                               {2, "idle", 1, 30.0f, 0, 0},
                               {3, "chars\\boss\\strike", 0, 30.0f, 0, 0}};
AnimTable g_table = {g_entries, 3, "$(GLOBAL)/chars/boss", nullptr, 0, nullptr};

EntityClassDef g_class;
// Raw bytes that resetBoss views as an EntityRec, hence the explicit alignment. The pointer it
// returns is the same for every input, so nothing may be kept in the record between runs.
alignas(16) unsigned char g_record[GAME_ENTITY_RECORD_SIZE];
BossDataBlock g_block;

// Runs its body once per process; what an input can change is put back by resetTuning and
// resetBoss instead. The order matters: the work directory must exist before GLOBAL names it and
// the effect files are written under it, and the script state is started before the two libraries
// register with it.
void bringUp() {
  static bool up = false;
  if (up) return;
  const std::string dir = fuzzsetup::startFiles("ember-fuzz-boss", 16u << 20);
  standalone::startMessages();
  scriptfuzz::startScript();
  BOSS_registerLib();
  BOSS_registerPhobosLib();
  IV_mainState.particleEngine = HX_PE_engineCreate();
  ENV_set("GLOBAL", dir.c_str());
  std::filesystem::create_directories(dir + "/FX");
  for (const auto& f : kPhobosFiles) {
    std::ofstream out(dir + "/FX/" + f[0]);
    out << "GROUP NAME:slot ENABLED:1\n";
    std::istringstream names(f[1]);
    // Reading with >> splits the second column at blanks, so "ORB SPARKLE" writes two systems, ORB
    // and SPARKLE, each with its own ADDPOP line, while "GATE" writes one.
    for (std::string n; names >> n;) out << "NEWSYSTEM COUNT:2 NAME:" << n << " ENABLED:0\nADDPOP TYPE:TICKAGE\n";
  }
  g_class.name = "Diemos1Class";
  g_class.typeCode = BOSS_CLASS_KIND;
  up = true;
}

// Undoes what the setters of an earlier input wrote, so that a finding can be reproduced from its
// own input alone. The registries are cleared before the fixtures go in, which leaves no tuning or
// sound list over from the last run.
void resetTuning() {
  for (int i = 0; i < 3; ++i) {
    g_levels[i] = BOSS_defaultLevelVars;
    // Makes the rows tell apart: indexes 0, 1 and 2 get a health of 10, 20 and 30.
    g_levels[i].health = 10.0f * static_cast<float>(i + 1);
  }
  for (BossAttackDef& d : g_defs) d = BossAttackDef();
  for (BossAttackSequence& s : g_seqs) s = BossAttackSequence();
  g_tuning = BossTuning{g_levels, 3, g_defs, 4, g_seqs, 4, nullptr, 0};
  BOSS_clearTunings();
  BOSS_setTuning("Diemos1", &g_tuning);
  BOSS_setTuning("Phobos", &g_tuning);
  BOSS_clearAnimSounds();
  BOSS_setFamilyAnimTable(0, &g_table);
  BOSS_setFamilyAnimTable(1, &g_table);
}

// Builds a live boss by hand, without spawning one. The record is zeroed first because the class,
// the flags and the data pointer are the only parts of it filled in here.
EntityRec* resetBoss() {
  std::memset(g_record, 0, sizeof g_record);
  g_block = BossDataBlock();
  EntityRec* e = reinterpret_cast<EntityRec*>(g_record);
  e->cls = &g_class;
  e->flags = ENTITY_LIVE;
  GameEntityExt* x = GAME_ext(e);
  x->classData = &g_block;
  g_block.tuning = &g_tuning;
  g_block.animTable = &g_table;
  // Levels count from 1 while the rows count from 0, so level 1 goes with g_levels[0]. The row is
  // copied into vars, so the boss starts from its own set of values.
  g_block.level = 1;
  g_block.vars = g_levels[0];
  return e;
}

using scriptfuzz::Reader;

// Called after every operation, so a trap stops at the one that broke the rule. The upper bound of
// 3 must follow the size of g_levels. A family without a list is accepted; an existing list may be
// empty or exactly full.
void check(EntityRec* e) {
  const BossDataBlock* d = BOSS_data(e);
  if (!d || d->level < 1 || d->level > 3) __builtin_trap();
  for (int32_t f = 0; f < 2; ++f) {
    const BossAnimSoundList* list = BOSS_familyAnimSounds(f);
    if (list && (list->count < 0 || list->count > list->capacity)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > 4096) return 0;
  resetTuning();
  EntityRec* e = resetBoss();
  Reader in{data, size};
  char code[256];
  while (in.at < in.size) {
    // The remainder picks the operation: 0 to 2 are the tuning setters, and 8 falls to the last
    // branch, the PHOBOS calls. A byte of 13 gives 4, an added anim sound.
    const uint8_t op = in.byte() % 9;
    if (op < 3) {
      static const char* const kFunctions[] = {"setLevelVar", "setAttackDefinition", "setAttackSequence"};
      // The values are read in separate statements because C++ leaves the order of call arguments
      // open; the same bytes must decode to the same call in every build.
      const char* boss = in.pick(kBosses);
      const int32_t row = in.small();
      const char* key = op == 0 ? in.pick(kLevelKeys) : op == 1 ? in.pick(kDefKeys) : in.pick(kSeqKeys);
      const float value = in.number();
      // Nine significant digits are enough to carry a float through text and back unchanged.
      // snprintf cuts an overlong call short instead of writing past the buffer.
      std::snprintf(code, sizeof code, "BossLib.%s('%s', %d, '%s', %.9g)", kFunctions[op], boss, row, key,
                    static_cast<double>(value));
      SCRIPT_runString(code, "=fuzz");
    } else if (op == 3) {
      const char* cls = in.pick(kClasses);
      const int32_t capacity = in.small();
      std::snprintf(code, sizeof code, "BossLib.initBossAnimSounds('%s', %d, %d)", cls, capacity, in.small());
      SCRIPT_runString(code, "=fuzz");
    } else if (op == 4) {
      const char* cls = in.pick(kClasses);
      const char* anim = in.pick(kAnims);
      // Bit 0 leaves the cue out.
      const uint8_t form = in.byte();
      // The upper four bits number the bank, from bank0 to bank15. A form of 0x30 gives 'bank3',
      // 'cue'; 0x31 gives 'bank3' followed directly by the number.
      std::snprintf(code, sizeof code, "BossLib.addBossAnimSound('%s', '%s', 'bank%u'%s, %d)", cls, anim,
                    form >> 4, (form & 1) ? "" : ", 'cue'", in.small());
      SCRIPT_runString(code, "=fuzz");
    } else if (op == 5) {
      static const char* const kSlots[] = {"preLoad", "flush"};
      const char* fn = kSlots[in.byte() & 1];
      // One chunk carries two calls, so flushAll comes right after the preload or flush of a
      // single class, with no other operation between them.
      std::snprintf(code, sizeof code, "BossLib.%s('%s') BossLib.flushAll()", fn, in.pick(kClasses));
      SCRIPT_runString(code, "=fuzz");
    } else if (op == 6) {
      // f, i and b are all assigned whatever name was picked; which one counts is left to
      // BOSS_setVarByName. This path goes straight to the boss, not through a script.
      EnemyVarValue value = {};
      const char* name = in.pick(kVarNames);
      value.f = in.number();
      value.i = in.small();
      value.b = in.byte() & 1;
      BOSS_setVarByName(e, name, &value);
    } else if (op == 7) {
      BOSS_bindAnimSounds(e, in.small());
    } else {
      std::snprintf(code, sizeof code, "PHOBOS.%s('%s')", in.pick(kPhobosCalls), in.pick(kPhobosNames));
      SCRIPT_runString(code, "=fuzz");
    }
    check(e);
  }
  return 0;
}
