// The Phobos kinds: the shared animation table, the tuning, the attack
// cycles with their stage speed factors and rest times, the behaviour tables
// of the three classes, their class inits, creation and free.
#include <cstring>

#include "enemies/boss/animsounds.h"
#include "enemies/boss/arenacam.h"
#include "enemies/boss/bosslib.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/particlefx.h"
#include "enemies/boss/phoboslib.h"
#include "enemies/boss/registry.h"
#include "enemies/boss/states.h"
#include "enemies/diemos/diemos.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "enemies/phobos/phoboslib.h"
#include "game/anim/animtable.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "world/entity/entityclass.h"

namespace {

const char* const kModel = "$(GLOBAL)/chars/Phobos/Phobos";
const char* const kClassNames[3] = {"Phobos1Class", "Phobos2Class", "Phobos3Class"};
const char* const kFeedbackFiles[4] = {
    "$(GLOBAL)/Chars/Phobos/Feedback/Walk.fdb", "$(GLOBAL)/Chars/Phobos/Feedback/Run.fdb",
    "$(GLOBAL)/Chars/Phobos/Feedback/Slam.fdb", "$(GLOBAL)/Chars/Phobos/Feedback/Stamp.fdb"};
constexpr int32_t kFeedbackKey = 6;
constexpr int32_t kSlot = 0;  // the Phobos family's resource slot
const float kTurnRate = 0.0872665f;

// The compiled-in entries; the table's own entries are a copy whose rates
// the stagger reactions speed up.
const AnimTableEntry kEntries[PHOBOS_ANIM_COUNT] = {
    {1, "idle", 1, 30.0f, 0, 0},
    {2, "walk", 1, 50.0f, 0, 0},
    {3, "run", 1, 50.0f, 0, 0},
    {4, "walk", 1, 50.0f, 0, 0},
    {5, "hit_reaction_still", 0, 30.0f, 0, 0},
    {6, "hit_reaction_non_herc", 0, 30.0f, 0, 0},
    {7, "damaged", 0, 30.0f, 0, 0},
    {8, "recover", 0, 30.0f, 0, 0},
    {9, "Tele", 0, 30.0f, 0, 0},
    {10, "hit_reaction_start", 0, 30.0f, 0, 0},
    {11, "hit_reaction_end_pillar", 0, 30.0f, 0, 0},
    {12, "hit_reaction_end_fall", 0, 30.0f, 0, 0},
    {13, "summon", 0, 30.0f, 0, 0},
    {14, "damaged", 0, 30.0f, 0, 0},
    {15, "Body_Slam", 0, 30.0f, 0, 0},
    {16, "Stomp", 0, 30.0f, 0, 0},
    {17, "Spin", 0, 30.0f, 0, 0},
    {18, "R_Swipe", 0, 30.0f, 0, 0},
    {19, "L_Swipe", 0, 30.0f, 0, 0},
    {20, "Beam", 0, 30.0f, 0, 0},
    {21, "Rest", 1, 30.0f, 0, 0},
    {22, "Rise", 0, 30.0f, 0, 0},
    {23, "Beam", 0, 30.0f, 0, 0},
    {24, "Taunt", 0, 30.0f, 0, 0},
    {25, "lock_in_whirlwind", 0, 30.0f, 0, 0},
    {26, "whirlwind", 1, 30.0f, 0, 0},
    {27, "lock_out_whirlwind", 0, 30.0f, 0, 0},
    {28, "recover", 0, 30.0f, 0, 0},
};
// Zeroed until restoreRates fills it from kEntries, which classInit does before it hands the table
// to the framework. The three kinds share this one copy, so a rate changed for one of them is
// changed for all.
AnimTableEntry g_entries[PHOBOS_ANIM_COUNT] = {};
AnimTable g_animTable = {g_entries, PHOBOS_ANIM_COUNT, "$(GLOBAL)/chars/Phobos/Ani", nullptr, 0, nullptr};

// The attack cycles (forced sequence indices, 0-based) and the stage tables.
const int32_t kCycle1[4] = {3, 1, 2, 4};
// Sequence i plays attack i + 1, which is row i of the attacks in fillSet. This cycle is therefore
// Stomp, R_Swipe, L_Swipe, the whirlwind's lock-in, loop and lock-out, then Body_Slam. 6, 7 and 8
// must stay together and in order, since they are the three parts of one whirlwind.
const int32_t kCycle23[7] = {3, 1, 2, 6, 7, 8, 4};
const float kSpeed1[8] = {0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f};
const float kSpeed23[12] = {0.35f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.65f, 0.68f, 0.7f, 0.71f, 0.72f, 0.72f};
const float kRest1[8] = {5.0f, 4.8f, 4.6f, 4.4f, 4.2f, 4.0f, 3.8f, 3.6f};
const float kRest2[12] = {5.0f, 4.8f, 4.6f, 4.4f, 4.2f, 4.0f, 3.8f, 3.6f, 3.6f, 3.6f, 3.6f, 3.6f};
const float kRest3[12] = {5.0f, 4.8f, 4.7f, 4.6f, 4.5f, 4.4f, 4.3f, 4.2f, 4.1f, 4.0f, 3.9f, 3.8f};

// A stage's entry of a table: a stage past the end reads the last entry
// (Phobos1's stage runs past its eight entries), one below 1 the first.
template <int32_t N>
float byStage(const float (&table)[N], int32_t stage) {
  // Stages count from 1, array entries from 0. With the eight entries of kSpeed1, stage 3 reads
  // index 2 (0.35), stage 9 is held at index 7 (0.6) and stage 0 reads index 0 (0.25).
  const int32_t i = stage < 1 ? 0 : stage > N ? N - 1 : stage - 1;
  return table[i];
}

void restoreRates() { BOSS_restoreAnimRates(&g_animTable, kEntries); }

// The tuning: one level row, nine attacks, nine sequences, seven reactions.
struct TuningSet {
  BossLevelVars level;
  BossAttackDef defs[9];
  BossAttackSequence seqs[9];
  BossReactionRow reactions[7];
  BossTuning tuning;
};
// Its tuning member points into its own level, defs, seqs and reactions, so the object has to stay
// where it is: a plain copy would still point at this one.
TuningSet g_set;

void fillSet(TuningSet* s) {
  s->level = {kModel, 1.0f,   5.0f, 1.0f, 0.5f, 0.5f, 0.25f, 1.5f,  0.0f,  150.0f, 6.0f, 30.0f, 1.0f, 3.0f,
              0.001f, 0.001f, 1.0f, 2,    8.0f, 3.0f, 0.6f,  30.0f, 60.0f, 1.0f,   50.0f, 0.1f, 3.0f};
  // {animation, range max} of attacks 1 to 9.
  const struct {
    int32_t anim;
    float rangeMax;
  } attacks[9] = {{PHOBOS_ANIM_SPIN, 5.0f},          {PHOBOS_ANIM_R_SWIPE, 3.0f},      {PHOBOS_ANIM_L_SWIPE, 5.0f},
                  {PHOBOS_ANIM_STOMP, 2.5f},         {PHOBOS_ANIM_BODY_SLAM, 3.0f},    {PHOBOS_ANIM_BEAM, 12.5f},
                  {PHOBOS_ANIM_LOCK_IN_WHIRL, 112.5f}, {PHOBOS_ANIM_WHIRLWIND, 112.5f}, {PHOBOS_ANIM_LOCK_OUT_WHIRL, 112.5f}};
  // The nine attacks differ only in animation, maximum range and damage: Stomp, at i == 3, has
  // damage 0.1 and the rest 1.0. Each gets a sequence of its own, so that a forced sequence index
  // picks exactly one attack.
  for (int32_t i = 0; i < 9; ++i) {
    // {kind, hit kind, phased, loops, start, end, lead-in, loop, lead-out, range min and max, arc, speed,
    // predict, damage, push-back, turn}.
    s->defs[i] = {0,    2,    0,    0,    nullptr, nullptr, attacks[i].anim, 0,   0,   0.0f, attacks[i].rangeMax, 360.0f,
                  1.0f, 0.0f, i == 3 ? 0.1f : 1.0f, 0.0f, 0.0f};
    s->seqs[i] = BossAttackSequence();
    s->seqs[i].minLevel = 1;
    s->seqs[i].count = 1;
    s->seqs[i].probability = 1.0f;
    // Attack numbers start at 1 while sequence indices start at 0: sequence 3 names attack 4,
    // which is defs[3], Stomp.
    s->seqs[i].attack1 = i + 1;
  }
  s->reactions[0] = {1, PHOBOS_ANIM_DYING, 1.0f, 0};
  const int32_t hurt[6] = {PHOBOS_ANIM_DAMAGED,   PHOBOS_ANIM_HIT_NON_HERC,   PHOBOS_ANIM_HIT_STILL,
                           PHOBOS_ANIM_HIT_START, PHOBOS_ANIM_HIT_END_PILLAR, PHOBOS_ANIM_HIT_END_FALL};
  // Row 0 is the dying reaction, so the six hurt animations go to rows 1 to 6 and fill the seven
  // rows that the tuning announces below.
  for (int32_t i = 0; i < 6; ++i) s->reactions[i + 1] = {0, hurt[i], 1.0f, 0};
  s->tuning = BossTuning{&s->level, 1, s->defs, 9, s->seqs, 9, s->reactions, 7};
}

// The kinds' behaviour tables.
BossBehaviourTable g_tables[3];
// Lets the first of the three class inits fill the shared set and the later ones leave it alone;
// PHOBOS_clearKinds resets it.
bool g_setFilled = false;
bool g_messageDeclared = false;

void fillTable(int32_t kind) {
  // Starts from a copy of the framework's table, so the states not replaced below keep the
  // framework's behaviour.
  BossBehaviourTable* t = BOSS_copyBehaviourTable(&g_tables[kind - 1]);
  t->states[BOSS_ATTACK_STATE] = PHOBOS_attackState;
  // The dying functions end by calling BOSS_think themselves, so replacing this word adds to the
  // framework's think and does not drop it.
  t->states[BOSS_THINK] = kind == 1 ? PHOBOS_dying1 : kind == 2 ? PHOBOS_dying2 : PHOBOS_dying3;
  t->states[BOSS_REACT] = kind == 3 ? PHOBOS_phobos3StaggerReaction : PHOBOS_staggerReaction;
  t->states[BOSS_SETTLE] = BOSS_slowSettleState;
  // Indexed by animation slot minus BOSS_ANIM_DYING. The plain numbers are ids of kEntries: 1 is
  // idle, 2 and 4 are walk, 15 is Body_Slam.
  const int32_t anims[13] = {PHOBOS_ANIM_DYING, PHOBOS_ANIM_DAMAGED, 1, 1, 15, 1, 2, 1, 1, 4, 1, 1, 1};
  for (int32_t i = 0; i < 13; ++i) t->anims[i] = anims[i];
}

void loadSlot() {
  DB_loadHxd(kModel, 1);
  ANIMTAB_preload(&g_animTable, 1);
  BOSS_takeFamilyBank(kSlot);
  PhobosGlobals* g = PHOBOS_globals();
  // The bank may still be held here, because clearGlobals carries it over. It is fetched only when
  // absent, to match the single release in unloadSlot.
  if (!g->soundBank) g->soundBank = g_gameHooks.front.AUDIO_bankGet(PHOBOS_BANK);
  for (const char* f : kFeedbackFiles) g_gameHooks.ui.FEEDBACK_register(f, kFeedbackKey);
}

void unloadSlot() {
  BOSS_releaseModelAndAnim(kModel);
  ANIMTAB_unloadAll(&g_animTable);
  PhobosGlobals* g = PHOBOS_globals();
  if (g->soundBank) g_gameHooks.front.AUDIO_bankRelease(g->soundBank);
  // Must be cleared after the release: loadSlot takes a non-null bank as still held and would not
  // fetch it again.
  g->soundBank = nullptr;
  BOSS_dropFamilyBank(kSlot);
}

// A tuning registered under "Phobos" wins over the built-in set, which is only the fallback.
BossTuning* tuningOf() {
  BossTuning* t = BOSS_getTuning("Phobos");
  return t ? t : &g_set.tuning;
}

void freeSummon(PhobosGlobals* g) {
  if (g->summonTimer) g_gameHooks.front.UTIL_timerFree(g->summonTimer);
  g->summonTimer = nullptr;
  // The reference is let go through ENEMY_refSet before the record is overwritten, as the
  // assignment below would just wipe it. Running this again is fine, because the timer is null by
  // then.
  ENEMY_refSet(&g->summonRecord.phobos, nullptr);
  g->summonRecord = PhobosSummonRecord();
}

// Step 1: the module record but its set-up flags, and the pillar states.
void clearGlobals() {
  PhobosGlobals* g = PHOBOS_globals();
  freeSummon(g);
  // Copied after freeSummon, so the timer and reference are already released when the record is
  // reset. What is not copied back starts afresh, including the end-event, laugh, light-hit and
  // "HOR" flags. A new field that must outlive a boss's creation has to be added to the lines
  // below.
  const PhobosGlobals keep = *g;
  *g = PhobosGlobals();
  g->commandsRegistered = keep.commandsRegistered;
  g->setupDone = keep.setupDone;
  // The bank is the resource slot's until it unloads.
  g->soundBank = keep.soundBank;
  // The lights are the encounter's until its lights close: the closing
  // fight's boss is made after its light set.
  g->arenaLights = keep.arenaLights;
  // The pillar states live in the Diemos globals, so resetting the Phobos record does not reach
  // them.
  for (int32_t& p : DIEMOS_globals()->pillarStates) p = 0;
}

struct KindValues {
  float glow[4];  // glow fade, none when alpha is 0
  float health;   // 0: the level row's
};
// Indexed by kind - 1. Phobos3's zeros mean no glow fade and the level row's health.
const KindValues kKinds[3] = {
    {{190.0f, 255.0f, 100.0f, 255.0f}, 5.0f},
    {{255.0f, 150.0f, 100.0f, 255.0f}, 3.0f},
    {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
};

// Builds a Phobos in a fixed order: shared state reset, resources and model, framework data, the
// encounter record, registration and effects, then the kind's own values, which come last so that
// they override the common ones.
void create(EntityRec* e, int32_t kind) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  // Every fight starts from the compiled-in rates: the stagger reactions of
  // an earlier fight sped the shared table up.
  restoreRates();
  clearGlobals();
  // Steps 2 and 3: resources and model.
  if (!BOSS_isResourceSlotLoaded(kSlot)) BOSS_loadResourceSlot(kSlot);
  d->tuning = tuningOf();
  BOSS_setUpRig(e, kModel, "cpBipPhob Pelvis", "cpBipPhob Head", "PhobosPivot");
  BOSS_setLevel(e, 1);
  d->identity = BOSS_ID_PHOBOS;
  // Step 4: the data.
  d->table = &g_tables[kind - 1];
  d->current = d->table->states[BOSS_DEFAULT];
  d->animTable = &g_animTable;
  d->sequences = d->tuning->sequences;
  d->sequenceCount = d->tuning->sequenceCount;
  // Sequence 3, Stomp, is the first entry of both cycles and so agrees with the attack cycle
  // starting at 0 below.
  d->forcedSequence = 3;
  d->turnRate = kTurnRate;
  x->hitPushModifier = 1.0f;
  x->pushedModifier = 1.0f;
  x->initPushedSpeed = 0.09f;
  d->stateFlags |= BOSS_SF_PATHS;
  // Adds three flags and clears the forced attack, leaving the other bits as they were.
  d->controlFlags = (d->controlFlags | BOSS_CF_FORCED_SEQUENCE | PHOBOS_CF_10 | BOSS_CF_LOCK_ON) &
                    ~uint32_t{PHOBOS_CF_FORCED_ATTACK};
  d->encounter[PHOBOS_ENC_MOVE_MODE] = PHOBOS_MOVE_WALK;
  // Counts this boss as a user of the slot; freePhobos gives the count back.
  BOSS_resourceSlotAddUser(kSlot);
  d->vars.model = kModel;
  // Zero-filled, so fields not set here, such as hits, slams, timers and the summoned reference,
  // start at zero. The boss owns the record and freePhobos frees it.
  auto* s = static_cast<PhobosState*>(MEM_alloc(sizeof(PhobosState), MEM_ZERO_FILL));
  if (!s) {
    // Without its record the boss cannot run, so it asks to be killed and never gets as far as
    // being marked active or registered.
    MSG_send(ET_KILL, e);
    return;
  }
  s->stageSpeed = 0.75f;
  d->encounterRecord = s;
  d->stateFlags |= BOSS_SF_ACTIVE;
  x->gameFlags &= ~GAMEFLAG_SHADOW;
  d->mode = 1;
  d->encounter[PHOBOS_ENC_INTRO_PENDING] = 1;
  // Stages start at 1, the first entry of the speed and rest tables.
  d->encounter[PHOBOS_ENC_STAGE] = 1;
  d->encounter[PHOBOS_ENC_ATTACK_CYCLE] = 0;
  d->encounter[PHOBOS_ENC_END_SUPPRESSED] = 0;
  BOSS_register(e);
  BOSS_loadAnimSounds(e);
  BOSS_fxPhobosInit(e);
  // The kind's own values.
  const KindValues& k = kKinds[kind - 1];
  if (k.glow[3] > 0.0f) BOSS_fxPhobosGlowFade(e, k.glow[0], k.glow[1], k.glow[2], k.glow[3]);
  d->preState = kind == 1 ? PHOBOS_animHook : PHOBOS_animHookOutsideMode2;
  x->visualRange = 100.0f;
  x->audioRange = 100.0f;
  x->visualFov = 180.0f;
  // Comes after BOSS_setLevel, so that 5 for Phobos1 and 3 for Phobos2 replace the level's health.
  if (k.health > 0.0f) x->health = x->maxHealth = k.health;
  s->kind = kind;
  if (kind == 3) {
    // PHOBOS_lightStun goes on to the vanish once slams equals this number. A hit after "HOR" is
    // broken sets slams straight to it.
    s->hitsNeeded = 2;
    s->flags |= PHOBOS_F_PRESENT;
  }
}

// The class takes a plain function of the entity alone, so the kind is fixed at compile time.
template <int32_t Kind>
void createOf(EntityRec* e) {
  create(e, Kind);
}

void freePhobos(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  BOSS_fxPhobosFree(e);
  BOSS_unregister(e);
  IV_entityFreeModel(e);
  // The reference sits inside the record, so it must be let go before the record is freed.
  if (auto* s = static_cast<PhobosState*>(d->encounterRecord)) ENEMY_refSet(&s->summoned, nullptr);
  MEM_free(d->encounterRecord);
  d->encounterRecord = nullptr;
  BOSS_resourceSlotReleaseUser(kSlot);
  freeSummon(PHOBOS_globals());
}

// Runs once per kind. The class registration comes first, and when it fails the kind's table and
// the shared set-up below are skipped.
void classInit(int32_t kind) {
  if (!g_setFilled) {
    fillSet(&g_set);
    g_setFilled = true;
  }
  restoreRates();
  if (!BOSS_registerKindClass(kClassNames[kind - 1], kind == 1 ? createOf<1> : kind == 2 ? createOf<2> : createOf<3>,
                              freePhobos))
    return;
  // Must precede the Phobos1 change below, since it writes all thirteen animation slots.
  fillTable(kind);
  // Phobos1's table plays Stomp from its animation slot.
  if (kind == 1) g_tables[0].anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING] = PHOBOS_ANIM_STOMP;
  BOSS_registerResourceSlot(kSlot, loadSlot, unloadSlot);
  BOSS_setFamilyAnimTable(kSlot, &g_animTable);
  // A tuning already registered is kept.
  if (!BOSS_getTuning("Phobos")) BOSS_setTuning("Phobos", &g_set.tuning);
  BOSS_registerPhobosLib();
  PHOBOS_registerScripting();
  BOSS_setArenaCamPitch(PHOBOS_cameraAdjust);
  PHOBOS_installAnchorCallbacks();
  // Scripted events close the greenhouse door by this message.
  if (!g_messageDeclared) {
    g_messageDeclared = true;
    // The message may already be declared elsewhere, so it is looked up first.
    if (!MSG_find(PHOBOS_DOORCLOSE)) MSG_declare(PHOBOS_DOORCLOSE, nullptr, MSG_SIGNATURE(0, 0, 0, 0), 0);
  }
}

}  // namespace

void PHOBOS_phobos1ClassInit() { classInit(1); }
void PHOBOS_phobos2ClassInit() { classInit(2); }
void PHOBOS_phobos3ClassInit() { classInit(3); }
void PHOBOS_classInit() {
  PHOBOS_phobos1ClassInit();
  PHOBOS_phobos2ClassInit();
  PHOBOS_phobos3ClassInit();
}

BossTuning* PHOBOS_tuning() { return tuningOf(); }
AnimTable* PHOBOS_animTable() { return &g_animTable; }
// Reads the compiled-in entries, so the answer does not change when the stagger reactions speed
// the table up. Ids start at 1: id 2 gives 50, and an id outside the table gives 0.
float PHOBOS_baseFrameRate(int32_t id) { return id >= 1 && id <= PHOBOS_ANIM_COUNT ? kEntries[id - 1].rate : 0.0f; }

// The change stays in the shared table until restoreRates runs, at the next creation or class
// init.
void PHOBOS_speedUpAnims(int32_t stage) { BOSS_speedUpAnims(&g_animTable, kEntries, stage); }

float PHOBOS_stageSpeed(int32_t kind, int32_t stage) { return kind == 1 ? byStage(kSpeed1, stage) : byStage(kSpeed23, stage); }
// Phobos2 and Phobos3 share their speeds but not their rests: at stage 12 Phobos2 rests 3.6 and
// Phobos3 3.8.
float PHOBOS_restTime(int32_t kind, int32_t stage) {
  return kind == 1 ? byStage(kRest1, stage) : kind == 2 ? byStage(kRest2, stage) : byStage(kRest3, stage);
}
// The last valid index, not the length: the cycles have 4 and 7 entries.
int32_t PHOBOS_cycleLast(int32_t kind) { return kind == 1 ? 3 : 6; }
int32_t PHOBOS_cycleEntry(int32_t kind, int32_t index) {
  const int32_t last = PHOBOS_cycleLast(kind);
  // Out-of-range indices are held at the ends and do not wrap: for Phobos1, 9 becomes 3 and gives
  // sequence 4, Body_Slam, and -1 becomes 0 and gives Stomp.
  const int32_t i = index < 0 ? 0 : index > last ? last : index;
  return kind == 1 ? kCycle1[i] : kCycle23[i];
}

void PHOBOS_clearKinds() {
  // Only the built-in tuning is withdrawn; one registered by other code stays.
  if (BOSS_getTuning("Phobos") == &g_set.tuning) BOSS_setTuning("Phobos", nullptr);
  std::memset(g_entries, 0, sizeof g_entries);
  restoreRates();
  g_setFilled = false;
  g_messageDeclared = false;
}
