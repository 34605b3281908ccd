// The Diemos kinds: the shared animation table, the tunings, wave rows and
// behaviour tables of the three classes, their class inits, creation and
// free, and the small entry points the arena camera, the enemy free and the
// Phobos encounter call.
#include <cstring>

#include "enemies/boss/animsounds.h"
#include "enemies/boss/arenacam.h"
#include "enemies/boss/bosslib.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/particlefx.h"
#include "enemies/boss/registry.h"
#include "enemies/boss/states.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/diemoslib.h"
#include "enemies/diemos/internal.h"
#include "game/anim/animtable.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/lock.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "shell/core/memory.h"
#include "world/anim/animator.h"
#include "world/entity/entityclass.h"

namespace {

const char* const kModel = "$(GLOBAL)/chars/Diemos/Diemos";
const char* const kClassNames[3] = {"Diemos1Class", "Diemos2Class", "Diemos3Class"};
const float kBaseDrift[3] = {0.05f, 0.06f, 0.075f};
const float kTurnRate = 0.0872665f;

// The compiled-in entries; the table's own entries are a copy whose rates
// the reactions speed up.
const AnimTableEntry kEntries[DIEMOS_ANIM_COUNT] = {
    {1, "idle", 1, 30.0f, 0, 0},
    {2, "idle", 1, 50.0f, 0, 0},
    {3, "idle", 1, 50.0f, 0, 0},
    {4, "Knock_back", 0, 30.0f, 0, 0},
    {5, "reaction_floor", 0, 30.0f, 0, 0},
    {6, "dematerialise", 0, 30.0f, 0, 0},
    {7, "rematerialise", 0, 30.0f, 0, 0},
    {8, "Drop", 0, 30.0f, 0, 0},
    {9, "Sagging", 1, 30.0f, 0, 0},
    {10, "Rise", 0, 30.0f, 0, 0},
    {11, "Knock_back_rise", 0, 30.0f, 0, 0},
    {12, "Sun_struggle", 0, 30.0f, 0, 0},
    {13, "sweep_attack", 0, 30.0f, 0, 0},
    {14, "BeamAttack_in", 0, 15.0f, 0, 0},
    {15, "BeamAttack", 0, 30.0f, 0, 0},
    {16, "BeamAttack_out", 0, 30.0f, 0, 0},
};
AnimTableEntry g_entries[DIEMOS_ANIM_COUNT] = {};
AnimTable g_animTable = {g_entries, DIEMOS_ANIM_COUNT, "$(GLOBAL)/chars/Diemos/Ani", nullptr, 0, nullptr};

void restoreRates() { BOSS_restoreAnimRates(&g_animTable, kEntries); }

// The waves: {maxAlive, total, sagLoops, groundCount, ground, reinforceCount, reinforce}.
const DiemosWaveRow kWaves[3][DIEMOS_STAGES] = {
    {{5, 5, 2, 3, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}}, 2, {{0, 1, 0}, {0, 2, 0}}},
     {5, 5, 2, 3, {{0, 3, 0}, {2, 1, 0}, {2, 2, 0}}, 2, {{0, 1, 0}, {0, 2, 0}}},
     {5, 5, 2, 2, {{2, 3, 0}, {2, 4, 0}}, 1, {{0, 2, 0}}}},
    {{5, 5, 2, 4, {{5, 1, 1}, {5, 2, 1}, {4, 3, 1}, {4, 4, 1}}, 0, {}},
     {5, 5, 2, 4, {{5, 3, 1}, {4, 5, 1}, {0, 2, 2}, {0, 3, 2}}, 0, {}},
     {5, 5, 3, 1, {{0, 3, 2}}, 0, {}}},
    {{5, 10, 3, 1, {{6, 3, 0}}, 1, {{2, 5, 0}}},
     {5, 10, 2, 2, {{6, 3, 0}, {6, 3, 0}}, 1, {{2, 5, 0}}},
     {5, 10, 2, 2, {{6, 3, 0}, {6, 3, 0}}, 1, {{2, 5, 0}}}},
};

BossLevelVars levelRow() {
  BossLevelVars v = {kModel, 1.0f, 2.0f, 1.0f, 1.5f, 0.0f, 0.0f, 3.0f, 2.5f, 150.0f, 6.0f, 30.0f, 1.0f, 3.0f,
                     0.3f,   0.7f, 1.0f, 2,    8.0f, 3.0f, 0.6f, 30.0f, 60.0f, 1.0f, 50.0f, 0.1f, 3.0f};
  return v;
}

// One tuning set: the Diemos1 set (Diemos1 and Diemos2) and the Diemos3 set.
struct TuningSet {
  BossLevelVars level;
  BossAttackDef defs[3];
  BossAttackSequence seqs[3];
  BossReactionRow reactions[3];
  BossTuning tuning;
};
TuningSet g_sets[2];

// The two sets differ in the summon's weight (the two summon start forms do
// the same).
// The beam's middle phase plays once; each light on Diemos3 adds a loop.
constexpr int32_t kBeamLoops = 1;

void fillSet(TuningSet* s, float summonWeight) {
  s->level = levelRow();
  // {kind, reaction, phased, loops, start, end, lead-in, loop, lead-out, range min and max, arc, speed,
  // predict, damage, push-back, turn}: the summon, the beam (its middle phase once) and the hover.
  s->defs[0] = {0, 0, 0, 0, DIEMOS_summonStart, DIEMOS_summonSpawn, DIEMOS_ANIM_SWEEP_ATTACK, 0, 0, 0.0f, 50.0f, 45.0f,
                1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  s->defs[1] = {0, 2, 1, kBeamLoops, nullptr, nullptr, DIEMOS_ANIM_BEAM_IN, DIEMOS_ANIM_BEAM, DIEMOS_ANIM_BEAM_OUT, 0.0f, 5.0f,
                90.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  s->defs[2] = {0, 2, 0, 0, nullptr, nullptr, DIEMOS_ANIM_IDLE, 0, 0, 0.0f, 5.0f, 90.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  const float weights[3] = {summonWeight, 0.0f, 0.01f};
  for (int32_t i = 0; i < 3; ++i) {
    s->seqs[i] = BossAttackSequence();
    s->seqs[i].minLevel = 1;
    s->seqs[i].count = 1;
    s->seqs[i].probability = weights[i];
    s->seqs[i].attack1 = i + 1;
  }
  s->reactions[0] = {1, DIEMOS_ANIM_SUN_STRUGGLE, 1.0f, 0};
  s->reactions[1] = {0, DIEMOS_ANIM_REACTION_FLOOR, 1.0f, 0};
  s->reactions[2] = {0, DIEMOS_ANIM_KNOCK_BACK, 1.0f, 0};
  s->tuning = BossTuning{&s->level, 1, s->defs, 3, s->seqs, 3, s->reactions, 3};
}

// The kinds' behaviour tables.
BossBehaviourTable g_tables[3];
bool g_setsFilled = false;
bool g_libRegistered = false;

void fillTable(int32_t kind) {
  BossBehaviourTable* t = BOSS_copyBehaviourTable(&g_tables[kind - 1]);
  t->states[BOSS_THINK] = kind == 1 ? DIEMOS_dying1 : kind == 2 ? DIEMOS_dying2 : DIEMOS_dying3;
  t->states[BOSS_REACT] = kind == 3 ? DIEMOS_heldReaction : DIEMOS_knockBackReaction;
  t->states[BOSS_SETTLE] = BOSS_slowSettleState;
  const int32_t anims[13] = {kind == 3 ? 5 : 12, 5, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1};
  for (int32_t i = 0; i < 13; ++i) t->anims[i] = anims[i];
}

void loadSlot() {
  DB_loadHxd(kModel, 1);
  ANIMTAB_preload(&g_animTable, 1);
  BOSS_takeFamilyBank(1);
}

void unloadSlot() {
  BOSS_releaseModelAndAnim(kModel);
  ANIMTAB_unloadAll(&g_animTable);
  BOSS_dropFamilyBank(1);
}

BossTuning* tuningOf(int32_t kind) {
  BossTuning* t = BOSS_getTuning(kind == 3 ? "Diemos3" : "Diemos1");
  return t ? t : &g_sets[kind == 3 ? 1 : 0].tuning;
}

void freeTimer(void** timer) {
  if (*timer) g_gameHooks.front.UTIL_timerFree(*timer);
  *timer = nullptr;
}

// Every timer of the module record freed, the pending spawns forgotten.
void dropTimers(DiemosGlobals* g) {
  freeTimer(&g->bigLightTimer);
  for (void*& t : g->switchTimers) freeTimer(&t);
  freeTimer(&g->spawnTimer);
  freeTimer(&g->reinforceTimer);
  g->spawnRecord = DiemosSpawnRecord();
  g->reinforceRecord = DiemosSpawnRecord();
}

void create(EntityRec* e, int32_t kind) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  restoreRates();
  // The lights of an earlier fight added beam loops to the shared tuning:
  // a new Diemos starts from one loop again.
  if (BossAttackDef* defs = DIEMOS_attackDefs(3)) defs[1].loopCount = kBeamLoops;
  DiemosGlobals* g = DIEMOS_globals();
  // Step 1: the module record.
  dropTimers(g);
  g->nameCounter = 0;
  g->litSwitches = 0;
  g->dyingSetUp = g->endEventStarted = g->driftFeedbackStarted = g->diemos2Dying = g->diemos3ThinkAllowed = 0;
  g->dyingKind = 0;
  g->bigLightOn = 0;
  g->ceilingVoice = nullptr;
  MTX_identity(&g->grabMatrix);
  g->grabPosition = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < 4; ++i) g->switchUser[i] = i + 1;
  // Steps 2 and 3: resources and model.
  if (!BOSS_isResourceSlotLoaded(1)) BOSS_loadResourceSlot(1);
  d->identity = BOSS_ID_DIEMOS;
  // Step 4: the model and the rig.
  BOSS_setUpRig(e, kModel, "cpBipDeimos Pelvis", "cpBipDeimos Head", "DeimosPivot");
  // Step 5 with the kind's own values.
  d->table = &g_tables[kind - 1];
  d->current = d->table->states[BOSS_DEFAULT];
  d->animTable = &g_animTable;
  d->turnRate = kTurnRate;
  x->hitPushModifier = 1.0f;
  x->initPushedSpeed = 0.09f;
  x->pushedModifier = 1.0f;
  d->stateFlags |= BOSS_SF_PATHS;
  BOSS_resourceSlotAddUser(1);
  d->tuning = tuningOf(kind);
  d->sequences = d->tuning->sequences;
  d->sequenceCount = d->tuning->sequenceCount;
  d->vars.model = kModel;
  BOSS_setLevel(e, 1);
  x->shadowSizeFactor = 1.0f;
  d->preState = kind == 3 ? DIEMOS_anchorFollow : DIEMOS_lightApproach;
  d->brainsHook = kind == 3 ? DIEMOS_summonControl3 : DIEMOS_summonControl;
  x->visualRange = 100.0f;
  x->audioRange = 100.0f;
  x->visualFov = 180.0f;
  d->forcedSequence = 0;
  d->encounter[DIEMOS_ENC_STAGE] = 1;
  d->controlFlags &= ~BOSS_CF_FORCED_SEQUENCE;
  x->health = x->maxHealth = 2.0f;
  // Step 6: the state and the registration.
  auto* s = static_cast<DiemosState*>(MEM_alloc(sizeof(DiemosState), MEM_ZERO_FILL));
  if (!s) {
    MSG_send(ET_KILL, e);
    return;
  }
  s->phase = DIEMOS_PHASE_NORMAL;
  s->kind = kind;
  s->waveTable = kWaves[kind - 1];
  s->driftSpeed = kBaseDrift[kind - 1];
  d->encounterRecord = s;
  d->stateFlags |= BOSS_SF_ACTIVE;
  x->gameFlags &= ~GAMEFLAG_SHADOW;
  d->mode = 1;
  d->controlFlags = (d->controlFlags | DIEMOS_CF_10) & ~(uint32_t{BOSS_CF_LOCK_ON} | DIEMOS_CF_8);
  d->encounter[DIEMOS_ENC_END_SUPPRESSED] = 0;
  BOSS_register(e);
  g->handLinks[0] = x->model ? MODEL_findLink(x->model, "cpBipDeimos L Hand") : nullptr;
  g->handLinks[1] = x->model ? MODEL_findLink(x->model, "cpBipDeimos R Hand") : nullptr;
  // Step 7: sounds and effects.
  BOSS_loadAnimSounds(e);
  BOSS_fxDiemosInit(e);
}

template <int32_t Kind>
void createOf(EntityRec* e) {
  create(e, Kind);
}

void freeDiemos(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  DiemosGlobals* g = DIEMOS_globals();
  if (void* draw = g_gameHooks.fx.PART_findGroup(DIEMOS_FX_DRAW)) g_gameHooks.fx.PART_clearEntityLink(draw, nullptr);
  BOSS_fxDiemosFree(e);
  BOSS_unregister(e);
  IV_entityFreeModel(e);
  MEM_free(d->encounterRecord);
  d->encounterRecord = nullptr;
  BOSS_resourceSlotReleaseUser(1);
  dropTimers(g);
}

void classInit(int32_t kind) {
  if (!g_setsFilled) {
    fillSet(&g_sets[0], 0.5f);
    fillSet(&g_sets[1], 1.0f);
    g_setsFilled = true;
  }
  restoreRates();
  if (!BOSS_registerKindClass(kClassNames[kind - 1], kind == 1 ? createOf<1> : kind == 2 ? createOf<2> : createOf<3>,
                              freeDiemos))
    return;
  fillTable(kind);
  BOSS_registerResourceSlot(1, loadSlot, unloadSlot);
  BOSS_setFamilyAnimTable(1, &g_animTable);
  if (!BOSS_getTuning("Diemos1")) BOSS_setTuning("Diemos1", &g_sets[0].tuning);
  if (!BOSS_getTuning("Diemos3")) BOSS_setTuning("Diemos3", &g_sets[1].tuning);
  BOSS_setArenaCamAdjust(DIEMOS_cameraOverride);
  if (!g_libRegistered) {
    g_libRegistered = true;
    DIEMOS_registerLib();
    DIEMOS_registerSECommands();
  }
}

}  // namespace

const DiemosWaveRow* DIEMOS_waveRows(int32_t kind) { return kind >= 1 && kind <= 3 ? kWaves[kind - 1] : nullptr; }

void DIEMOS_diemos1ClassInit() { classInit(1); }
void DIEMOS_diemos2ClassInit() { classInit(2); }
void DIEMOS_diemos3ClassInit() {
  classInit(3);
  // Diemos3's tuning keeps Health 2 whatever the scripts set.
  if (BossTuning* t = BOSS_getTuning("Diemos3"))
    if (t->levels && t->levelCount > 0) t->levels[0].health = 2.0f;
}
void DIEMOS_classInit() {
  DIEMOS_diemos1ClassInit();
  DIEMOS_diemos2ClassInit();
  DIEMOS_diemos3ClassInit();
}

BossTuning* DIEMOS_tuning(int32_t kind) { return kind >= 1 && kind <= 3 ? tuningOf(kind) : nullptr; }
BossAttackDef* DIEMOS_attackDefs(int32_t kind) {
  BossTuning* t = DIEMOS_tuning(kind);
  return t ? t->attackDefs : nullptr;
}
AnimTable* DIEMOS_animTable() { return &g_animTable; }

float DIEMOS_baseFrameRate(int32_t id) { return id >= 1 && id <= DIEMOS_ANIM_COUNT ? kEntries[id - 1].rate : 0.0f; }

void DIEMOS_speedUpAnims(int32_t stage) { BOSS_speedUpAnims(&g_animTable, kEntries, stage); }

void DIEMOS_clearKinds() {
  // The library forgets the records held here.
  if (BOSS_getTuning("Diemos1") == &g_sets[0].tuning) BOSS_setTuning("Diemos1", nullptr);
  if (BOSS_getTuning("Diemos3") == &g_sets[1].tuning) BOSS_setTuning("Diemos3", nullptr);
  std::memset(g_entries, 0, sizeof g_entries);
  restoreRates();
  g_setsFilled = false;
  g_libRegistered = false;
}
