// Fetter: the animation table and the model variant rows of the Fetter,
// its record, casts, brain and modes.
#include "enemies/types/fetter.h"

#include <cfloat>
#include <initializer_list>

#include "enemies/ai/turn.h"
#include "enemies/core/states.h"
#include "enemies/core/steps.h"
#include "enemies/effects/effects.h"
#include "enemies/res/sounds.h"
#include "enemies/types/animrows.h"
#include "enemies/types/gimp.h"
#include "enemies/types/typeinfo.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/player/playercmds.h"
#include "game/player/update.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"

namespace {

// The Fetter's own rows after the stance: its death, reactions, casts,
// victory and taunt.
constexpr EnemyAnimRows<32> kOwnRows = {{
    {9, "death_melting_scale", 0, 30.0f, 0, 0},
    {10, "reaction_left", 0, 30.0f, 0, 0},
    {11, "reaction_right", 0, 30.0f, 0, 0},
    {12, "reaction_back", 0, 30.0f, 0, 0},
    {13, "reaction_overhead", 0, 30.0f, 0, 0},
    {14, "reaction_power", 0, 30.0f, 0, 0},
    {15, "reaction_spin", 0, 30.0f, 0, 0},
    {16, "reaction_uppercut", 0, 30.0f, 0, 0},
    {17, "attack_draw_1", 0, 30.0f, 0, 0},
    {18, "attack_idle_1", 1, 30.0f, 0, 0},
    {19, "attack1", 0, 30.0f, 0, 0},
    {20, "attack_draw_2", 0, 30.0f, 0, 0},
    {21, "attack_idle_2", 1, 30.0f, 0, 0},
    {22, "attack2", 0, 30.0f, 0, 0},
    {23, "attack_draw_3", 0, 30.0f, 0, 0},
    {24, "attack_idle_3", 1, 30.0f, 0, 0},
    {25, "attack3", 0, 30.0f, 0, 0},
    {26, "attack_draw_7", 0, 30.0f, 0, 0},
    {27, "attack_idle_7", 1, 30.0f, 0, 0},
    {28, "attack7", 0, 30.0f, 0, 0},
    {29, "attack5", 0, 30.0f, 0, 0},
    {30, "attack_6a", 0, 50.0f, 0, 0},
    {31, "attack_6b", 1, 30.0f, 0, 0},
    {32, "attack_6c", 0, 30.0f, 0, 0},
    {36, "attack_9a", 0, 50.0f, 0, 0},
    {37, "attack_9b", 1, 30.0f, 0, 0},
    {38, "attack_9c", 0, 30.0f, 0, 0},
    {33, "attack_draw_8", 0, 30.0f, 0, 0},
    {34, "attack_idle_8", 1, 30.0f, 0, 0},
    {35, "attack8", 0, 30.0f, 0, 0},
    {39, "victory", 0, 30.0f, 0, 0},
    {40, "taunt", 0, 30.0f, 0, 0},
}};

// The fighter's stance with the lock stance as its idle.
constinit EnemyAnimRows<40> g_entries = ENEMY_joinRows(
    ENEMY_overlayRows<8>(kFighterStanceRows, EnemyAnimRows<1>{{{1, "lock_idle", 1, 30.0f, 0, 0}}}), kOwnRows);

// One model serves this type, with the same path in both columns; the null row closes the list.
const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/agent_phobos/Agphobos", "$(GLOBAL)/chars/agent_phobos/Agphobos"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable FETTER_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars/agent_phobos/Ani");
// The ids in braces match the rows above: 9 is the melting death, 10 "reaction_left", 39
// "victory", 19 "attack1" and 40 "taunt". They must follow any renumbering there.
const EnemyTypeInfo FETTER_info = {
    ENEMY_TYPE_FETTER, &FETTER_animTable, kRows, 4, 40,
    {9, 10, 39, 19, 40, -1, -1, -1}, -1, -1,
    {4, 1, 5}, 1,
    {"cpBipAgPhob Pelvis", "cpBipAgPhob Head", "AGphobos_Pivot",
     {{"cpBipDorran R Axe", "COLL:cpBipDorran R Axe", {0.0f, 0.0f, 0.0f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.08726647f, 4.0f, 0.06f, 2.5f},
};

// ---------------------------------------------------------------------------
// Techniques

const FetterTechnique FETTER_techniques[5] = {
    {17, 18, 19, 0}, {20, 21, 22, 0}, {23, 24, 25, 0}, {26, 27, 28, 0}, {-1, -1, -1, 0}};
// Lead-in, loop and strike are rows 30 to 32, "attack_6a" to "attack_6c". The long flag selects
// the longer cast time and the loop sound.
const FetterTechnique FETTER_drawTechnique = {30, 31, 32, FETTER_TECH_LONG | FETTER_TECH_DRAW};
// The hold flag adds 2 seconds to the cast and keeps the loop going when the target is lost, since
// this cast works on a Gimp and not on the target.
const FetterTechnique FETTER_suckTechnique = {36, 37, 38, FETTER_TECH_LONG | FETTER_TECH_HOLD};

namespace {

// Player actions the draw plays on its victim.
enum : int32_t { kActionBigHit = 7, kActionDeathGrip = 16, kActionDieDeathGrip = 17, kActionKickBack = 21 };
// Turn rates (radians a frame): the lead-in, the loop, the held Gimp.
const float kLeadInTurn = 0.34906587f;
// About 2 degrees a frame, a tenth of the lead-in's 20, so a target can move out of line during
// the loop. The held Gimp is followed at about 10.
const float kLoopTurn = 0.034906585f;
const float kSuckTurn = 0.17453294f;
// A technique starts within this distance of the target.
const float kTechniqueReach = 4.25f;
// The draw arms within 6 units and grips within 3 (squared).
const float kArmDistance2 = 36.0f;
// Distances in the draw and the Gimp search stay squared, so these limits must be squares too: 3 *
// 3 = 9.
const float kGripDistance2 = 9.0f;
// Four hits within this time make the next draw a quick one.
const uint32_t kQuickHitMs = 3000;
const int32_t kMaxCounterDraws = 4;
const float kCounterHealth = 0.66f;
const int32_t kTechniquesBeforeDraw = 3;
// The pull point in front of the Fetter and the share of the gap a frame.
const VEC3 kPullPoint = {0.0f, -4.0f, 0.0f};
const float kPullShare = 0.3f;
// Seconds for a quick draw's loop, so short that it ends after about one frame.
const float kQuickCast = 0.01f;
// Takes over when a quarter of the victim's maximum health is less, which is below a maximum of
// about 26.7.
const float kMinDrain = 6.6666665f;
const float kGimpReach = 6.0f;
// Set again on each update of the suck and put back to 0 when it ends, so its size only has to
// outlast a frame.
const float kSuckInvulnerable = 1000.0f;
const float kHurtFreeShare = 0.3f;
const uint16_t kFollowOp = 50;

// Scales a 32-bit random number to the range 0 to 1; the largest values can round up to exactly 1
// as a float.
float uniform() { return static_cast<float>(RAND_next() * (1.0 / 4294967296.0)); }
float frameSeconds() { return g_clockTiming.step; }

bool entering(const EnemyDataBlock* d) { return d->state != d->previousState; }
// The null test keeps an enemy without a state from matching a slot that is empty.
bool inSlot(EntityRec* e, const EnemyDataBlock* d, int32_t slot) {
  const EnemyStateTable* t = ENEMY_stateTable(e);
  return t && d->state && d->state == t->states[slot];
}

HX_MTXLINK* rootLink(EntityRec* e) {
  HX_MODEL* model = e ? GAME_ext(e)->model : nullptr;
  return model ? MODEL_getRootLink(model) : nullptr;
}

// --- Particles

HxPeEngine* particles(const FetterState* f) { return f->group ? ENEMY_fxEngine() : nullptr; }

// Places a system at an entity's root and starts it.
void startAt(const FetterState* f, uint16_t system, EntityRec* at) {
  // A missing group, a zero id or an unknown system ends the call, so a Fetter whose effects
  // failed to load still fights without them.
  HxPeEngine* pe = particles(f);
  HxPeSystem* s = pe && system ? HX_PE_systemFind(pe, system) : nullptr;
  if (!s) return;
  if (HX_MTXLINK* root = rootLink(at)) {
    // The emitter stands at the entity; the hand's operator draws toward
    // the Fetter.
    HX_mtxLinkUnlink(&s->link);
    // The system is taken off its parent link first, as it would otherwise go on following the
    // hand. The link is updated after the matrix is set so that the new place takes effect before
    // the start.
    HX_PE_systemSetMatrix(s, &root->world);
    HX_mtxLinkUpdate(&s->link);
  }
  HX_PE_systemStartById(pe, system);
}

// Follows an entity frame by frame and does not detach the system; startAt has to run first for
// that.
void moveTo(const FetterState* f, uint16_t system, EntityRec* at) {
  HxPeEngine* pe = particles(f);
  HxPeSystem* s = pe && system ? HX_PE_systemFind(pe, system) : nullptr;
  HX_MTXLINK* root = rootLink(at);
  if (!s || !root) return;
  HX_PE_systemSetMatrix(s, &root->world);
  HX_mtxLinkUpdate(&s->link);
}

void endSystem(const FetterState* f, uint16_t system) {
  if (HxPeEngine* pe = particles(f))
    if (system) HX_PE_systemEndById(pe, system);
}

// --- The loop voice

void writeVoicePosition(EntityRec* e, FetterState* f) {
  // Without a root link the last position stands, and the voice goes on from there.
  HX_MTXLINK* root = rootLink(e);
  if (!root) return;
  snd_lock();
  for (int i = 0; i < 3; ++i) f->voicePosition[i] = root->world.m[3][i];
  snd_unlock();
}

void stopLoop(FetterState* f) {
  if (f->loopVoice > 0) SOUND_stopNow(f->loopVoice);
  f->loopVoice = 0;
}

void startLoop(EntityRec* e, FetterState* f) {
  // The record holds one voice id, so an old loop must be stopped before its id is overwritten.
  // The position is then written before the voice that reads it begins.
  stopLoop(f);
  writeVoicePosition(e, f);
  auto* bank = static_cast<SoundBank*>(g_gameHooks.front.AUDIO_bankGet("Misc"));
  // A missing bank or cue gives -1 and skips the play call; a failed start is stored as 0, the
  // value for no voice.
  const int32_t cue = bank ? SOUND_findCue(bank, "Rope-Slide-Loop") : -1;
  const int32_t voice = cue >= 0 ? SOUND_play3D(bank, cue, f->voicePosition, 1) : -1;
  f->loopVoice = voice > 0 ? voice : 0;
}

// --- Modes

void resetMode(FetterState* f) {
  // Drops the Gimp reference along with the mode. The pending entry that remains does no harm,
  // because the empty mode has no enter function to call.
  ENEMY_refSet(&f->gimp, nullptr);
  f->mode = FETTER_MODE_NONE;
  f->flags &= ~FETTER_GIMP_FOUND;
  f->flags |= FETTER_ENTRY_PENDING;
}

// A mode outside the table gives an empty row, so callers need to test only the function pointer
// and not the index.
const FetterMode& modeOf(const FetterState* f) {
  static const FetterMode kNone = {};
  return f->mode >= 0 && f->mode < FETTER_MODE_COUNT ? FETTER_modes[f->mode] : kNone;
}

void setMode(EntityRec* e, FetterState* f, int32_t mode) {
  // The mode being left is closed through its success function before the new one is stored. The
  // brain calls this from no mode, where there is none to run.
  if (const auto success = modeOf(f).success) success(e);
  f->mode = mode;
  f->flags |= FETTER_ENTRY_PENDING;
}

// Four hits within 3000 ms.
bool hitHard(const FetterState* f) {
  // Measures from the oldest of the four hits to now: with the first at 1000 ms, the answer turns
  // false at 4000 ms even if the fourth came at 3900. The unsigned difference also holds across a
  // wrap of the clock.
  return f->hitCount == 4 && TIME_getGameMs() - f->hitTimes[0] < kQuickHitMs;
}

// The hurt state no longer holds the Fetter once its animation has played
// 30 % of its length; an animation of length 0 has ended.
bool hurtFree(EntityRec* e) {
  AnimNode* n = ENEMY_rootNode(e);
  if (!n || !n->header || !(n->header->length > 0.0f)) return true;
  // A hurt animation of length 2.0 lets the Fetter go from time 0.6 on.
  return n->time >= kHurtFreeShare * n->header->length;
}

// Decides whether the brain may leave its present action for a draw or a suck. The cast loop is
// not among the refused states, so a mode can take over from a plain technique that is still
// looping.
bool mayChooseMode(EntityRec* e, const EnemyDataBlock* d) {
  const GameEntityExt* x = GAME_ext(e);
  if (d->status & (0x60u | 0x16u | ENEMY_ST_HELD)) return false;
  if (d->requests & (ENEMY_RQ_HURT | ENEMY_RQ_DIE)) return false;
  if ((x->gameFlags & GAMEFLAG_DEAD) || !(x->health > 0.0f)) return false;
  const int32_t kBusy[] = {ENEMY_STATE_ATTACK, ENEMY_STATE_TAUNT, ENEMY_STATE_VICTORY, ENEMY_STATE_BLOCK};
  for (int32_t slot : kBusy)
    if (inSlot(e, d, slot)) return false;
  if (d->state == FETTER_castStartState || d->state == FETTER_castEndState) return false;
  // Being hurt normally blocks a mode. The exception is the answer to four quick hits, and then
  // only after the first part of the animation has played.
  if (inSlot(e, d, ENEMY_STATE_HURT)) {
    const FetterState* f = FETTER_state(e);
    if (!f || !hitHard(f) || !hurtFree(e)) return false;
  }
  return true;
}

// Stricter than mayChooseMode: here the hurt state refuses without exception. The cast loop is
// left out because the brain handles that state in an earlier branch.
bool busyState(EntityRec* e, const EnemyDataBlock* d) {
  const int32_t kBusy[] = {ENEMY_STATE_ATTACK, ENEMY_STATE_TAUNT, ENEMY_STATE_HURT, ENEMY_STATE_VICTORY,
                           ENEMY_STATE_BLOCK};
  for (int32_t slot : kBusy)
    if (inSlot(e, d, slot)) return true;
  return d->state == FETTER_castStartState || d->state == FETTER_castEndState;
}

// The squared distance between two points.
float distance2(const VEC3& a, const VEC3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return dx * dx + dy * dy + dz * dz;
}

EntityRec* victimOf(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  return d ? ENEMY_refGet(&d->target) : nullptr;
}

}  // namespace

// The index is the mode's number, so the order must match the mode constants. Null entries are
// skipped by the brain.
const FetterMode FETTER_modes[FETTER_MODE_COUNT] = {
    {nullptr, nullptr, nullptr, nullptr},
    {FETTER_drawEnter, FETTER_drawUpdate, FETTER_drawSuccess, FETTER_drawFail},
    {nullptr, nullptr, nullptr, nullptr},
    {FETTER_suckEnter, FETTER_suckUpdate, FETTER_suckSuccess, FETTER_suckFail},
};

// ---------------------------------------------------------------------------
// Record

FetterState* FETTER_state(EntityRec* e) {
  // The type check guards the cast, as other enemy types keep a different structure in typeRecord.
  EnemyDataBlock* d = ENEMY_data(e);
  return d && d->type == ENEMY_TYPE_FETTER ? static_cast<FetterState*>(d->typeRecord) : nullptr;
}

void FETTER_createRecord(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || d->typeRecord) return;
  auto* f = static_cast<FetterState*>(MEM_alloc(sizeof(FetterState), MEM_ZERO_FILL));
  if (!f) return;
  // Attached before the effects are made, so a missing "FETTER" group leaves a usable record with
  // group 0 and no particles.
  d->typeRecord = f;
  // Seconds before the first suck may be chosen; the brain counts them down.
  f->suckDelay = 4.0f;
  f->group = ENEMY_fxDuplicateGroup("FETTER");
  if (!f->group) return;
  HX_MODEL* model = GAME_ext(e)->model;
  HX_MTXLINK* hand = ENEMY_findModelNode(model, FETTER_HAND_NODE);
  struct Bound {
    uint16_t* id;
    const char* name;
    HX_MTXLINK* link;
    bool follow;
  };
  const Bound systems[] = {{&f->drawSystem, "draw", hand, true},
                           {&f->suckSystem, "suck", hand, true},
                           {&f->shieldSystem, "shield", model ? MODEL_getRootLink(model) : nullptr, false}};
  // A system that isn't found gets id 0, which the start, move and end helpers take as none. The
  // draw and suck systems follow the hand through a second attachment as well, while the shield
  // stays at the root.
  for (const Bound& b : systems) {
    HxPeSystem* s = ENEMY_fxSystem(f->group, b.name);
    *b.id = s ? static_cast<uint16_t>(s->id) : 0;
    ENEMY_fxAttach(s, -1, b.link);
    if (b.follow) ENEMY_fxAttach(s, kFollowOp, b.link);
  }
  HX_PE_groupEnableById(ENEMY_fxEngine(), f->group);
}

void FETTER_free(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  auto* f = d ? static_cast<FetterState*>(d->typeRecord) : nullptr;
  if (!f) return;
  // The voice stops before the position it follows goes with the record.
  stopLoop(f);
  // The group is destroyed through its id, so this must come before the ids are zeroed below.
  if (HxPeEngine* pe = particles(f)) HX_PE_groupDestroyById(pe, f->group);
  f->group = f->drawSystem = f->suckSystem = f->shieldSystem = 0;
  MEM_free(f);
  d->typeRecord = nullptr;
}

void FETTER_fillStateTable(EnemyStateTable* t) {
  if (!t) return;
  // Only these two slots are replaced. The cast states have no slot and are entered through their
  // function pointers.
  t->states[ENEMY_STATE_HURT] = FETTER_hurtState;
  t->states[ENEMY_STATE_BLOCK] = FETTER_blockState;
}

// ---------------------------------------------------------------------------
// Casts

float FETTER_castTime(int32_t level, const FetterTechnique* row) {
  // Plain casts get shorter with level and long ones longer. At level 2 a technique takes 1.5 -
  // 0.3 = 1.2 seconds, the draw 1.2 + 0.24 = 1.44 and the suck 3.44.
  const float l = static_cast<float>(level);
  if (!row || !(row->flags & FETTER_TECH_LONG)) return 1.5f - 0.15f * l;
  return 1.2f + 0.12f * l + ((row->flags & FETTER_TECH_HOLD) ? 2.0f : 0.0f);
}

int32_t FETTER_nextTechnique(int32_t index) {
  // Runs 0, 1, 2, 3 and then back to 0, because the fifth row has -1 as its lead-in and only
  // closes the list.
  const int32_t next = index + 1;
  return next >= 0 && next < 5 && FETTER_techniques[next].leadIn != -1 ? next : 0;
}

int32_t FETTER_startCast(EntityRec* e, FetterState* f, const FetterTechnique* row) {
  GameEntityExt* x = GAME_ext(e);
  // Leftover push and the hurt flag are cleared so that an earlier hit doesn't carry into the
  // cast.
  x->pushSpeed = 0.0f;
  x->gameFlags &= ~ENEMY_GF_HURT;
  f->technique = row;
  f->castTime = FETTER_castTime(ENEMY_effectiveLevel(e), row);
  // Armed here but counted down by the brain only in the loop state, so the length of the lead-in
  // does not shorten the cast.
  f->castTimer = f->castTime;
  ENEMY_enterStateFn(e, FETTER_castStartState);
  return 1;
}

void FETTER_castStartState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  FetterState* f = FETTER_state(e);
  if (!d || !f || !f->technique) return;
  if (entering(d)) {
    d->activity &= ~ENEMY_ACT_GUARD;
    ENEMY_blendAnim(e, f->technique->leadIn, 4.0f);
  }
  d->status |= ENEMY_ST_ROAR;
  g_enemySteps.turnToTarget(e, kLeadInTurn);
  // The loop state follows when the lead-in is nearly over; for a long cast the sound begins at
  // that same moment.
  if (!ENEMY_animAboutToEnd(e)) return;
  if (f->technique->flags & FETTER_TECH_LONG) startLoop(e, f);
  ENEMY_enterStateFn(e, FETTER_castLoopState);
}

void FETTER_castLoopState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  FetterState* f = FETTER_state(e);
  if (!d || !f || !f->technique) return;
  if (entering(d)) ENEMY_blendAnim(e, f->technique->loop, 4.0f);
  if (!ENEMY_refGet(&d->target)) {
    // A lost target ends a plain cast or a draw at once. A held cast waits for its timer or for
    // its own update to fail.
    if (!(f->technique->flags & FETTER_TECH_HOLD)) ENEMY_enterStateFn(e, FETTER_castEndState);
    return;
  }
  // During a suck the turning belongs to FETTER_suckUpdate, which faces the Gimp; turning to the
  // target as well would pull the Fetter two ways.
  if (f->mode != FETTER_MODE_SUCK) g_enemySteps.turnToTarget(e, kLoopTurn);
}

void FETTER_castEndState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  FetterState* f = FETTER_state(e);
  if (!d || !f) return;
  if (entering(d)) {
    if (f->technique) ENEMY_blendAnim(e, f->technique->strike, 4.0f);
    stopLoop(f);
    // A cast that runs its full time closes its mode here, on entry. The success function resets
    // the mode, so the brain finds none afterwards and can't close it twice.
    if (f->mode == FETTER_MODE_DRAW)
      FETTER_drawSuccess(e);
    else if (f->mode == FETTER_MODE_SUCK)
      FETTER_suckSuccess(e);
  }
  // Set on each frame of the strike before the hit is sent, so the level's own damage and an
  // unscaled push apply.
  GAME_ext(e)->hitPushModifier = 1.0f;
  d->damageModifier = d->level.damageModifier;
  ENEMY_sendDeadly(e);
  if (ENEMY_animAboutToEnd(e)) ENEMY_enterState(e, ENEMY_STATE_LOCKED);
}

// ---------------------------------------------------------------------------
// Brain

void FETTER_brain(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  FetterState* f = FETTER_state(e);
  if (!d || !f) return;
  GameEntityExt* x = GAME_ext(e);
  if (f->loopVoice > 0) writeVoicePosition(e, f);
  // 1. A hurt, a death or a killing move fails the current mode.
  if ((d->requests & (ENEMY_RQ_HURT | ENEMY_RQ_DIE | ENEMY_RQ_KILLING_MOVE)) || (f->flags & FETTER_INTERRUPTED)) {
    stopLoop(f);
    if (const auto fail = modeOf(f).fail) fail(e);
    resetMode(f);
  }
  f->flags &= ~FETTER_INTERRUPTED;
  // 2. Timers.
  const float dt = frameSeconds();
  // Each timer stops at 0, so the tests further down can ask whether it has run out without seeing
  // it drift below.
  for (float* t : {&f->suckDelay, &f->suckPause, &f->drawDelay}) {
    *t -= dt;
    if (*t < 0.0f) *t = 0.0f;
  }
  // 3. A landed attack.
  if (d->status & ENEMY_ST_LANDED) f->flags |= FETTER_LANDED;
  // 4. Casts.
  if (d->state == FETTER_castLoopState) {
    // Only the loop state uses up the cast time. At zero the strike state takes over, and that
    // state closes the mode.
    f->castTimer -= dt;
    if (f->castTimer <= 0.0f) {
      f->castTimer = 0.0f;
      ENEMY_enterStateFn(e, FETTER_castEndState);
    }
  } else if (FETTER_canStartTechnique(e) && d->targetDistance < kTechniqueReach) {
    // An enemy that may not attack skips the cast, yet the index below still moves on, so the
    // technique it uses later depends on how long it waited. Only real casts count toward a draw.
    if (!(x->gameFlags & ENEMY_GF_NOT_ATTACKER)) {
      FETTER_startCast(e, f, &FETTER_techniques[f->techniqueIndex]);
      f->techniquesStarted++;
    }
    f->techniqueIndex = FETTER_nextTechnique(f->techniqueIndex);
  }
  // 5. A mode is chosen only from none.
  if (f->mode == FETTER_MODE_NONE && mayChooseMode(e, d)) {
    EntityRec* gimp = nullptr;
    // At most two sucks succeed in a life of the record. The timers come first so that the search
    // runs only when needed, and the search must precede the read of f->gimp, which it fills. From
    // effective level 4 on, the Fetter also has to be at half health or less.
    const bool sucks = f->sucksDone <= 1 && f->suckDelay <= 0.0f && f->suckPause <= 0.0f && FETTER_findGimp(e) &&
                       (gimp = ENEMY_refGet(&f->gimp)) && GIMP_canBeGrabbed(gimp, e) &&
                       (ENEMY_effectiveLevel(e) + 1 <= 4 || x->health <= 0.5f * x->maxHealth);
    // A suck goes before a draw. FETTER_canDraw changes flags and the delay, so it is asked only
    // when no suck was chosen.
    if (sucks)
      setMode(e, f, FETTER_MODE_SUCK);
    else if (FETTER_canDraw(e))
      setMode(e, f, FETTER_MODE_DRAW);
  }
  // 6. The mode's entry.
  if (f->flags & FETTER_ENTRY_PENDING) {
    // Cleared before the call, and the update below runs in the same tick as the entry.
    f->flags &= ~FETTER_ENTRY_PENDING;
    if (const auto enter = modeOf(f).enter) enter(e);
  }
  // 7. The mode's update.
  if (const auto update = modeOf(f).update) {
    const int32_t r = update(e);
    if (r == FETTER_SUCCEEDED) {
      // The draw and suck handlers reset the mode themselves, so the next tick can choose again.
      if (const auto success = modeOf(f).success) success(e);
    } else if (r == FETTER_FAILED) {
      if (const auto fail = modeOf(f).fail) fail(e);
    }
  }
}

int32_t FETTER_canStartTechnique(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || (d->status & (ENEMY_ST_DEAD | ENEMY_ST_OFF)) || (d->requests & (ENEMY_RQ_HURT | ENEMY_RQ_DIE)) ||
      !ENEMY_refGet(&d->target))
    return 0;
  if (busyState(e, d)) return 0;
  // Returns 1 only when the enemy has finished appearing and isn't held; the distance and the
  // right to attack are left to the brain.
  return (d->status & (ENEMY_ST_DORMANT_POSE | ENEMY_ST_SPAWNING | ENEMY_ST_SPAWN_TAUNT | ENEMY_ST_HELD)) ? 0 : 1;
}

void FETTER_recordHit(EntityRec* e, EntityRec*) {
  FetterState* f = FETTER_state(e);
  if (!f) return;
  const uint32_t now = TIME_getGameMs();
  // Keeps the last four hit times with the oldest first: the fifth hit pushes out the first.
  // hitHard relies on that order.
  if (f->hitCount < 4) {
    f->hitTimes[f->hitCount++] = now;
    return;
  }
  for (int i = 0; i < 3; ++i) f->hitTimes[i] = f->hitTimes[i + 1];
  f->hitTimes[3] = now;
}

namespace {

// Carries the search's inputs through the query's untyped user pointer; the result goes into the
// Fetter's own record.
struct GimpSearch {
  EntityRec* fetter;
  FetterState* f;
  VEC3 at;
};

int gimpFound(HitVolumeSet* found, void* user) {
  auto* s = static_cast<GimpSearch*>(user);
  EntityRec* owner = found ? found->owner : nullptr;
  EnemyDataBlock* d = ENEMY_data(owner);
  VEC3 p;
  // Volumes of other entities are passed over, as are Gimps that can't be grabbed now.
  if (!d || d->type != ENEMY_TYPE_GIMP || !GIMP_canBeGrabbed(owner, s->fetter) || !ENEMY_position(owner, &p)) return 0;
  const float d2 = distance2(s->at, p);
  if (d2 > kArmDistance2) return 0;
  // Keeps the nearest Gimp. gimpDistance holds a square, so it compares directly with d2.
  if (!(s->f->flags & FETTER_GIMP_FOUND) || d2 < s->f->gimpDistance) {
    ENEMY_refSet(&s->f->gimp, owner);
    s->f->gimpDistance = d2;
    s->f->flags |= FETTER_GIMP_FOUND;
  }
  return 0;
}

}  // namespace

int32_t FETTER_findGimp(EntityRec* e) {
  FetterState* f = FETTER_state(e);
  HitVolumeSet* set = f ? GAME_ext(e)->hitVolumes : nullptr;
  if (!set) return 0;
  // The previous result is cleared first; otherwise an empty search would leave an old Gimp in
  // place.
  f->flags &= ~FETTER_GIMP_FOUND;
  ENEMY_refSet(&f->gimp, nullptr);
  f->gimpDistance = FLT_MAX;
  GimpSearch search = {e, f, {0.0f, 0.0f, 0.0f}};
  if (ENEMY_position(e, &search.at)) ECOLL_queryNear(set, kGimpReach, gimpFound, &search);
  return (f->flags & FETTER_GIMP_FOUND) ? 1 : 0;
}

int32_t FETTER_canDraw(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  FetterState* f = FETTER_state(e);
  EntityRec* victim = victimOf(e);
  if (!d || !f || !victim || !PLAYER_canBeHit(victim)) return 0;
  const GameEntityExt* x = GAME_ext(e);
  // Four quick hits allow a draw at once, whatever the distance, the delay or the health share.
  if (x->health > 0.0f && hitHard(f)) {
    f->flags = (f->flags | FETTER_QUICK) & ~FETTER_COUNTER;
    return 1;
  }
  VEC3 me, at;
  if (!ENEMY_position(e, &me) || !ENEMY_position(victim, &at)) return 0;
  const float d2 = distance2(me, at);
  // The first time the victim comes within 6 units, a wait of 7 to 12 seconds is drawn. Later
  // waits are set by the draw's own success or failure.
  if (!(f->flags & FETTER_DRAW_ARMED)) {
    if (d2 > kArmDistance2) return 0;
    f->drawDelay = 7.0f + 5.0f * uniform();
    f->flags |= FETTER_DRAW_ARMED;
  }
  if (f->drawDelay > 0.0f || !(f->flags & FETTER_LANDED) || d2 > kGripDistance2) return 0;
  // Answers a player whose weapon is striking right now. Successful counters are limited to four,
  // after which the ordinary rule below has to hold.
  if (f->counterDraws < kMaxCounterDraws && PLAYER_weaponPartStriking(victim, e)) {
    f->flags = (f->flags & ~FETTER_QUICK) | FETTER_COUNTER;
    return 1;
  }
  // The ordinary draw: with a maximum of 100 the Fetter needs 66 health or less, and three
  // techniques cast since the last successful draw.
  if (x->health <= kCounterHealth * x->maxHealth && f->techniquesStarted >= kTechniquesBeforeDraw) {
    f->flags &= ~(FETTER_QUICK | FETTER_COUNTER);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Draw

void FETTER_drawEnter(EntityRec* e) {
  FetterState* f = FETTER_state(e);
  if (!f) return;
  ENEMY_playSound(e, "Weapons", "Axe-Swish-Medium");
  ENEMY_playBankSound(e, ENEMY_getSoundBank(e), "Attack8_Roar");
  EntityRec* victim = victimOf(e);
  if (victim) {
    PLAYER_playAction(victim, kActionDeathGrip);
    PLAYER_faceEntity(victim, e);
    startAt(f, f->suckSystem, victim);
  }
  FETTER_startCast(e, f, &FETTER_drawTechnique);
  // Must follow FETTER_startCast, which sets both values from the level and would overwrite these.
  if (f->flags & FETTER_QUICK) f->castTimer = f->castTime = kQuickCast;
  // Magic that is already active at the grip is noted here, so it doesn't count as breaking free
  // on the first update.
  f->victimMagic = victim ? PLAYER_getActiveMagic(victim) : 0;
  f->drained = 0.0f;
  // A victim with a maximum of 100 stands to lose 25; one with 20 would lose 5 and is raised to
  // the minimum.
  const float total = victim ? GAME_ext(victim)->maxHealth * 0.25f : 0.0f;
  f->drainTotal = total > kMinDrain ? total : kMinDrain;
  f->flags &= ~(FETTER_FINISHED | FETTER_BROKE_FREE);
}

int32_t FETTER_drawUpdate(EntityRec* e) {
  FetterState* f = FETTER_state(e);
  EntityRec* victim = victimOf(e);
  if (!f || !victim) return FETTER_FAILED;
  f->victimMagicBefore = f->victimMagic;
  f->victimMagic = PLAYER_getActiveMagic(victim);
  // The victim breaks free by starting magic during the grip, seen as a change from 0 to another
  // value. A quick draw can't be broken this way.
  if (f->victimMagicBefore == 0 && f->victimMagic != 0 && !(f->flags & FETTER_QUICK)) {
    f->flags |= FETTER_BROKE_FREE;
    return FETTER_FAILED;
  }
  if (!PLAYER_isTargetable(victim)) return FETTER_FAILED;
  moveTo(f, f->suckSystem, victim);
  // The pull: toward the point 4 units in front of the Fetter, 30 % of the
  // gap a frame. A frame of no time (a paused clock) pulls nothing.
  const float dt = frameSeconds();
  HX_MTXLINK* root = rootLink(e);
  VEC3 at;
  if (root && dt > 0.0f && ENEMY_position(victim, &at)) {
    VEC3 p;
    MTX_transformPoint(&kPullPoint, &root->local, &p);
    // Dividing by the frame time turns the share of the gap into a speed. With a gap of 2 units
    // and a frame of 1/30 second, the push is 18 units a second, or 0.6 in that frame.
    const float k = -kPullShare / dt;
    const VEC3 push = {(at.x - p.x) * k, (at.y - p.y) * k, (at.z - p.z) * k};
    PLAYER_addPush(victim, &push);
  }
  if (f->flags & FETTER_QUICK) return FETTER_GO_ON;
  // Spreads the total over the cast time: 25 over 1.44 seconds takes about 0.58 in a frame of
  // 1/30. Updates run during the lead-in too, so the cap below is what keeps the sum at the total.
  float m = f->castTime > 0.0f ? dt * f->drainTotal / f->castTime : 0.0f;
  if (f->drained + m > f->drainTotal) m = f->drainTotal - f->drained;
  GameEntityExt* v = GAME_ext(victim);
  v->health -= m;
  f->drained += m;
  if (v->health > 0.0f) return FETTER_GO_ON;
  v->health = 0.0f;
  PLAYER_playAction(victim, kActionDieDeathGrip);
  ENEMY_enterState(e, ENEMY_STATE_VICTORY);
  // Tells FETTER_drawSuccess that the victim is dead, so it won't play the big hit over the death.
  f->flags |= FETTER_FINISHED;
  return FETTER_SUCCEEDED;
}

void FETTER_drawSuccess(EntityRec* e) {
  FetterState* f = FETTER_state(e);
  if (!f) return;
  if (f->flags & FETTER_COUNTER) f->counterDraws++;
  // Forgets the four hits that set off the quick draw, as they could otherwise set off another.
  if (f->flags & FETTER_QUICK) f->hitCount = 0;
  if (!(f->flags & FETTER_FINISHED))
    if (EntityRec* victim = victimOf(e)) PLAYER_playAction(victim, kActionBigHit);
  endSystem(f, f->suckSystem);
  // Seconds until the next ordinary or counter draw, 6 to 10; a failed draw costs 9 to 13.
  f->drawDelay = 6.0f + 4.0f * uniform();
  f->techniquesStarted = 0;
  f->flags &= ~FETTER_FINISHED;
  resetMode(f);
}

void FETTER_drawFail(EntityRec* e) {
  FetterState* f = FETTER_state(e);
  if (!f) return;
  if (EntityRec* victim = victimOf(e)) {
    if (f->flags & FETTER_BROKE_FREE) {
      // Breaking free early hurts more: with 10 of 25 drained, the Fetter takes 15 * 5 = 75. Other
      // failures send a flat 5.
      FIGHT_sendDamage(victim, e, (f->drainTotal - f->drained) * 5.0f, 2, 2, 0);
      PLAYER_playAction(victim, kActionKickBack);
    } else {
      PLAYER_playAction(victim, kActionBigHit);
      FIGHT_sendDamage(victim, e, 5.0f, 2, 2, 0);
    }
  }
  endSystem(f, f->suckSystem);
  f->drawDelay = 9.0f + 4.0f * uniform();
  resetMode(f);
}

// ---------------------------------------------------------------------------
// Suck

void FETTER_suckEnter(EntityRec* e) {
  FetterState* f = FETTER_state(e);
  if (!f) return;
  EntityRec* gimp = ENEMY_refGet(&f->gimp);
  // The Gimp is grabbed before the update that follows in the same tick, which fails if the Gimp
  // isn't in its held state.
  if (gimp) GIMP_setGrabbedBy(gimp, e);
  FETTER_startCast(e, f, &FETTER_suckTechnique);
  if (gimp) startAt(f, f->suckSystem, gimp);
  if (HxPeEngine* pe = particles(f))
    if (f->shieldSystem) HX_PE_systemStartById(pe, f->shieldSystem);
}

int32_t FETTER_suckUpdate(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  FetterState* f = FETTER_state(e);
  if (!d || !f) return FETTER_FAILED;
  GAME_ext(e)->invulnerabilityTimer = kSuckInvulnerable;
  // A Gimp gone (released by a script, its record maybe reused) is none.
  EntityRec* gimp = ENEMY_refGet(&f->gimp);
  if (!gimp) return FETTER_FAILED;
  moveTo(f, f->suckSystem, gimp);
  EnemyDataBlock* g = ENEMY_data(gimp);
  const EnemyStateTable* gt = ENEMY_stateTable(gimp);
  // The hold has to be confirmed on each update, so a Gimp that leaves the held state or can no
  // longer be grabbed ends the suck as a failure.
  if (!g || !gt || g->state != gt->states[ENEMY_STATE_HELD] || !GIMP_canBeGrabbed(gimp, e)) return FETTER_FAILED;
  if ((d->status & (ENEMY_ST_DEAD | ENEMY_ST_OFF)) || (d->requests & (ENEMY_RQ_HURT | ENEMY_RQ_DIE)))
    return FETTER_FAILED;
  if (d->state == FETTER_castLoopState && f->technique && (f->technique->flags & FETTER_TECH_HOLD))
    ENEMY_turnToEntity(e, gimp, kSuckTurn);
  return FETTER_GO_ON;
}

namespace {

// What success and failure share: the Gimp let go, the systems ended.
void endSuck(EntityRec* e, FetterState* f, EntityRec* gimp) {
  GAME_ext(e)->invulnerabilityTimer = 0.0f;
  if (gimp) GIMP_setGrabbedBy(gimp, nullptr);
  endSystem(f, f->suckSystem);
  endSystem(f, f->shieldSystem);
}

}  // namespace

void FETTER_suckSuccess(EntityRec* e) {
  FetterState* f = FETTER_state(e);
  EnemyDataBlock* d = ENEMY_data(e);
  if (!f || !d) return;
  EntityRec* gimp = ENEMY_refGet(&f->gimp);
  f->suckPause = 3.0f;
  f->sucksDone++;
  // The Gimp's health is taken before endSuck lets it go, so it does not come free alive.
  if (gimp) GAME_ext(gimp)->health = 0.0f;
  endSuck(e, f, gimp);
  // The reward is two levels on top of the stored index, so 1 becomes 3.
  ENEMY_setLevel(e, d->levelIndex + 2);
  resetMode(f);
}

void FETTER_suckFail(EntityRec* e) {
  FetterState* f = FETTER_state(e);
  if (!f) return;
  // A Gimp that is gone sends no hit in its name.
  EntityRec* gimp = ENEMY_refGet(&f->gimp);
  // Must come before the hit below, which would otherwise meet the invulnerability set by the
  // update.
  GAME_ext(e)->invulnerabilityTimer = 0.0f;
  if (gimp) FIGHT_sendDamage(gimp, e, 1.0f, 0, 0, 0);
  // Half the pause of a success. A failed suck does not add to sucksDone, so it can be tried
  // again.
  f->suckPause = 1.5f;
  endSuck(e, f, gimp);
  resetMode(f);
}

// ---------------------------------------------------------------------------
// Hurt and block

void FETTER_hurtState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  const bool entry = entering(d);
  // Raised on every frame of the hurt state; the brain reads it on its next run, fails the mode
  // and clears it.
  if (FetterState* f = FETTER_state(e)) f->flags |= FETTER_INTERRUPTED;
  // More than two recent hits ask for a block as the animation runs out, never on the entry frame,
  // where the previous animation might still be the one measured.
  if (!entry && ENEMY_animAboutToEnd(e) && d->recentHits > 2) d->requests |= ENEMY_RQ_BLOCK;
  ENEMY_stateHurt(e);
}

void FETTER_blockState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (!FETTER_state(e)) {
    ENEMY_stateBlock(e);
    return;
  }
  // With a record, the block state only breaks off the beating: the requests and the hit count are
  // cleared, so the next hurt doesn't ask for it again at once, and the Fetter returns to its
  // locked stance.
  d->requests &= ~(ENEMY_RQ_ATTACK | ENEMY_RQ_BLOCK);
  d->activity &= ~ENEMY_ACT_GUARD;
  d->recentHits = 0;
  ENEMY_enterState(e, ENEMY_STATE_LOCKED);
}
