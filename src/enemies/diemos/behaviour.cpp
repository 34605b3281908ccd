// The Diemos behaviour: the per-frame approach and keep-distance steps, the
// summoned waves, the sag, the approach and beam grab, resume, the
// reactions, dying, the capture messages and the Diemos3 ally.
//
// Sub-states know where they are by the animation they put in the table's
// animation slot (word 21).
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/arenalights.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/particlefx.h"
#include "enemies/boss/poses.h"
#include "enemies/boss/registry.h"
#include "enemies/boss/states.h"
#include "enemies/core/enemy.h"
#include "enemies/core/tuning.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/internal.h"
#include "enemies/res/spawnanims.h"
#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "game/player/playercmds.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "shell/core/rand.h"
#include "shell/msg/sysmsg.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"

namespace {

// One shared record for every Diemos kind: it holds a single ground-spawn record, a single
// reinforcement record, one beam frame and the dying progress. The pending flag on the boss keeps
// two summons from using the same record at once.
DiemosGlobals g_diemos;
DiemosAnchorPresentFn s_anchorPresent = nullptr;
DiemosAnchorRecallFn s_anchorRecall = nullptr;
// The boss whose beam start waits for its frame.
EnemyRef s_beamBoss;

// Members the walks of the enemies group copy at most.
const int32_t kMaxMembers = 128;
// Lengths at or below this count as having no direction, so unit returns zero instead of dividing
// by almost nothing.
const float kTiny = 1.1920929e-7f;
const float kBeamCone = 0.34906587f;

// Indexed by a wave entry's type, in step with kGroundAnims below: entry 2 creates a "GimpClass"
// that plays "g_spawn". groundSpawn turns a type outside 0 to 7 into 0, and a null animation name
// is passed on as it stands.
const char* const kGroundClasses[8] = {"TheLostClass", "CyclopsClass",  "GimpClass",      "FetterClass",
                                       "SwordmanClass", "AxemanClass",  "TwoSwordsClass", "TridentGirlClass"};
const char* const kGroundAnims[8] = {"tl_water", nullptr, "g_spawn", "Fetters_Spawn", "s_scale", "a_scale", "2s_scale",
                                     nullptr};
// The reinforcement tables have their own numbering, 0 to 3, separate from the ground tables: type
// 1 here is a two-swords Spartoi, while type 1 in kGroundClasses is a Cyclops.
const int32_t kReinforceTypes[4] = {ENEMY_TYPE_SPARTOI_CYCLOPS, ENEMY_TYPE_SPARTOI_TWOSWORDS,
                                    ENEMY_TYPE_SPARTOI_SWORD, ENEMY_TYPE_SPARTOI_TRIDENT};
const char* const kReinforceAnims[4] = {"sc_bushSpawn", "s2s_upFromGround", "ss_upFromGround", "st_upFromGround"};

VEC3 sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VEC3 add(const VEC3& a, const VEC3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 scale(const VEC3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float length(const VEC3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// The unit vector (zero for a vector too short to have a direction).
VEC3 unit(const VEC3& v) {
  const float l = length(v);
  return l > kTiny ? scale(v, 1.0f / l) : VEC3{0.0f, 0.0f, 0.0f};
}

VEC3 position(EntityRec* e) {
  VEC3 p = {0.0f, 0.0f, 0.0f};
  BOSS_position(e, &p);
  return p;
}

// Gives a writable pointer into the model's root link, or null without an entity or model. Rows 0
// to 2 are the axes and row 3 is the translation; the second row points backward, since enemies
// face along negative Y.
MTX* rootMatrix(EntityRec* e) {
  HX_MODEL* model = e ? GAME_ext(e)->model : nullptr;
  return model ? &MODEL_getRootLink(model)->local : nullptr;
}

}  // namespace

// Moves an entity, its pose applied and its links updated.
void DIEMOS_moveTo(EntityRec* e, const VEC3& p) {
  // The position goes in first, so that the link update works from the new place. The beam effects
  // read the links' world matrices directly and would otherwise follow the old position.
  ECOLL_setModelPosition(e, p);
  if (HX_MODEL* model = GAME_ext(e)->model) {
    MODEL_applyAnimation(model);
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
  }
}

namespace {

// True while the framework has not yet copied the current state to the previous one. Reactions use
// it to run their set-up once; DIEMOS_dying3 has to do that copy itself because it holds back
// BOSS_think.
bool entering(const BossDataBlock* d) { return d->current != d->previous; }

// Without a root node the frame reads as 0, so waits such as "frame 5 reached" simply go on
// waiting.
float rootFrame(EntityRec* e) {
  AnimNode* n = BOSS_rootNode(e);
  return n ? n->time : 0.0f;
}

void sound(EntityRec* e, const char* bank, const char* cue) { MSG_send(DIEMOS_PLAYENTITYSOUND, e, bank, cue); }

void lockOn(BossDataBlock* d, bool allowed) {
  if (allowed)
    d->controlFlags |= BOSS_CF_LOCK_ON;
  else
    d->controlFlags &= ~BOSS_CF_LOCK_ON;
}

void showGauge(bool shown) { g_gameHooks.front.HUD_setFightGaugeHidden(shown ? 0 : 1); }

EntityRec* group() { return ENEMY_refGet(&g_diemos.enemiesGroup); }

// The members of the group, copied once so that a member leaving the group
// (or one that never does) cannot disturb the walk.
struct Members {
  EntityRec* at[kMaxMembers];
  int32_t count;
};

// A null group gives an empty list. The walk stores at most kMaxMembers entries and drops the
// rest, so count never passes 128. Dead members still in the group are counted too, which matters
// where count is compared with maxAlive.
Members members(EntityRec* grp) {
  Members m = {};
  if (!grp) return m;
  g_gameHooks.level.HELPER_groupForEach(
      grp,
      [](EntityRec* member, void* user) {
        auto* out = static_cast<Members*>(user);
        if (out->count < kMaxMembers) out->at[out->count++] = member;
        return 0;
      },
      &m);
  return m;
}

bool isDead(EntityRec* e) { return e && (GAME_ext(e)->gameFlags & GAMEFLAG_DEAD); }

// Stages count from 1 and rows from 0, with both ends clamped: stage 1 and an unset stage 0 both
// give row 0, and a stage past the last gives the last row. The result is null without a state, a
// wave table or boss data.
const DiemosWaveRow* rowOf(EntityRec* e, const DiemosState* s) {
  const int32_t* stage = DIEMOS_stage(e);
  if (!s || !s->waveTable || !stage) return nullptr;
  int32_t i = *stage - 1;
  if (i < 0) i = 0;
  if (i >= DIEMOS_STAGES) i = DIEMOS_STAGES - 1;
  return &s->waveTable[i];
}

// The writable weight of attack sequence 1 of the boss's tuning.
void setSummonWeight(BossDataBlock* d, float weight) {
  // This weight is the switch for summoning: DIEMOS_summonControl sets it to 1 when there is room
  // for another enemy, and DIEMOS_summonStart sets it to 0 once a summon begins.
  if (d->tuning && d->tuning->sequences && d->tuning->sequenceCount > 0) d->tuning->sequences[0].probability = weight;
}

void applyVariant(EntityRec* e, int32_t variant) {
  switch (variant) {
    case 1: ENEMY_setShade(e, 1); break;
    case 2: ENEMY_setFlame(e, 1); break;
    case 3: ENEMY_setElectric(e, 1); break;
    case 4: ENEMY_setChampion(e, 1); break;
    default: break;
  }
}

// Level, inactive until the spawn animation, and twice the level's health.
void prepareSpawned(EntityRec* e, int32_t level) {
  // The level must be set before the health is read, because the doubled value comes from the
  // level's own data.
  ENEMY_setLevel(e, level);
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  d->activity &= ~ENEMY_ACT_ACTIVE;
  EnemyVarValue v = {2.0f * d->level.health, 0, 0};
  // Both number forms are filled, the integer one truncated: a level health of 12.3 gives 24.6 and
  // 24.
  v.i = static_cast<int32_t>(v.f);
  ENEMY_setVarByName(e, "Health", &v);
}

}  // namespace

// The boss's orientation at the recorded position.
void DIEMOS_placeAsBoss(EntityRec* e, EntityRec* boss, const VEC3& at) {
  MTX* m = rootMatrix(e);
  const MTX* b = rootMatrix(boss);
  if (!m) return;
  // The whole matrix is copied first and the translation row overwritten after it; the other order
  // would leave the entity standing on the boss. With a null boss only the translation changes,
  // which the Cyclops reinforcement relies on to keep its own orientation.
  if (b) *m = *b;
  m->m[3][0] = at.x;
  m->m[3][1] = at.y;
  m->m[3][2] = at.z;
  MSG_send(GAMENT_RESET, e);
}

namespace {


// Turns an enemy about the vertical axis to face a horizontal direction
// (enemies face along their negative Y axis).
void faceFlat(EntityRec* e, VEC3 dir) {
  MTX* m = rootMatrix(e);
  dir.z = 0.0f;
  // Flattening can leave nothing of a vertical direction; unit then gives zero and the matrix is
  // left as it was. For direction (1, 0, 0) the Y row becomes (-1, 0, 0) and the X row (0, 1, 0),
  // with Z straight up. The translation row is not touched.
  dir = unit(dir);
  if (!m || length(dir) <= 0.0f) return;
  const VEC3 y = {-dir.x, -dir.y, 0.0f};
  m->m[0][0] = y.y, m->m[0][1] = -y.x, m->m[0][2] = 0.0f;
  m->m[1][0] = y.x, m->m[1][1] = y.y, m->m[1][2] = 0.0f;
  m->m[2][0] = 0.0f, m->m[2][1] = 0.0f, m->m[2][2] = 1.0f;
}

// Ground spawns and reinforcements draw on the same counter, so their names do not clash. That
// matters because groundSpawn finds its new entity again by this name.
void nextName(char* out, size_t size) { std::snprintf(out, size, "thing%d", ++g_diemos.nameCounter); }

// An index from 0 to count - 1; a count of 1 or less gives 0 without drawing a random number.
int32_t pick(int32_t count) { return count > 1 ? static_cast<int32_t>(RAND_next() % static_cast<uint32_t>(count)) : 0; }

void clearPending(EntityRec* boss) {
  if (DiemosState* s = DIEMOS_state(boss)) s->flags &= ~DIEMOS_F_SPAWN_PENDING;
}

// The references are cleared through ENEMY_refSet before the record is overwritten, so the
// reference code sees them go rather than having them wiped underneath it.
void forget(DiemosSpawnRecord* r) {
  ENEMY_refSet(&r->boss, nullptr);
  ENEMY_refSet(&r->corpse, nullptr);
  *r = DiemosSpawnRecord();
}

// Timer callback, one second after DIEMOS_summonSpawn chose the place. The boss is looked up again
// through its reference because it may be gone by now. Every path ends by clearing the pending
// flag and the record; a spawn that fails has still been counted in the wave.
void groundSpawn(void* user) {
  auto* r = static_cast<DiemosSpawnRecord*>(user);
  g_diemos.spawnTimer = nullptr;
  EntityRec* boss = ENEMY_refGet(&r->boss);
  DiemosState* s = DIEMOS_state(boss);
  const DiemosWaveRow* row = rowOf(boss, s);
  if (row && row->groundCount > 0) {
    char name[32];
    nextName(name, sizeof name);
    // Only the first four entries can be drawn: a count of 6 still picks from 0 to 3.
    const DiemosWaveEntry& entry = row->ground[pick(row->groundCount < 4 ? row->groundCount : 4)];
    const int32_t type = entry.type >= 0 && entry.type < 8 ? entry.type : 0;
    MSG_send(ET_NEW, static_cast<const char*>(name), kGroundClasses[type], "beGameInfo.currObjList");
    EntityRec* fresh = ENTITY_findGlobal(name);
    if (ENEMY_data(fresh)) {
      // Level, health and the cleared active bit come before the spawn animation, and the placing
      // too, so that the animation starts at the recorded spot with the right values.
      prepareSpawned(fresh, entry.level);
      DIEMOS_placeAsBoss(fresh, boss, r->position);
      ENEMY_spawnWithAnim(fresh, kGroundAnims[type], 30.0f, 0, 1);
      applyVariant(fresh, entry.variant);
      if (EntityRec* grp = group()) g_gameHooks.level.HELPER_groupAdd(grp, fresh);
    }
  }
  clearPending(boss);
  forget(r);
}

// Timer callback for raising a corpse, once or, for Diemos3, up to four times from the same
// corpse. If the corpse has gone in the meantime nothing is raised, but the pending flag is still
// cleared so that summoning can go on.
void reinforce(void* user, bool fourFold) {
  auto* r = static_cast<DiemosSpawnRecord*>(user);
  g_diemos.reinforceTimer = nullptr;
  EntityRec* boss = ENEMY_refGet(&r->boss);
  EntityRec* corpse = ENEMY_refGet(&r->corpse);
  DiemosState* s = DIEMOS_state(boss);
  const DiemosWaveRow* row = rowOf(boss, s);
  if (corpse && row && row->reinforceCount > 0) {
    EntityRec* grp = group();
    for (int32_t tried = 0; tried < (fourFold ? 4 : 1); ++tried) {
      // The group is counted afresh before each of the four attempts: with maxAlive 4 and two
      // members present, two successful attempts fill the room and the third stops the loop. The
      // single form skips this test, as DIEMOS_summonSpawn has already made it.
      if (fourFold && members(grp).count >= row->maxAlive) break;
      char name[32];
      nextName(name, sizeof name);
      const DiemosWaveEntry& entry = row->reinforce[pick(row->reinforceCount < 4 ? row->reinforceCount : 4)];
      const int32_t index = entry.type >= 0 && entry.type < 4 ? entry.type : 0;
      const int32_t type = kReinforceTypes[index];
      EnemySpawnAnim* anim = ENEMY_findTypeSpawnAnim(type, kReinforceAnims[index]);
      EntityRec* fresh = ENEMY_resurrect(corpse, type, name, anim, fourFold ? 0 : 1);
      // A failed attempt uses up its turn and its name; it is not tried again.
      if (!fresh) continue;
      applyVariant(fresh, entry.variant);
      prepareSpawned(fresh, entry.level);
      // A Cyclops drops its old orientation and turns toward the point (0, 5) on the ground plane;
      // standing at (0, 0) it faces along positive Y. The other types take the boss's orientation.
      if (type == ENEMY_TYPE_SPARTOI_CYCLOPS) {
        if (MTX* m = rootMatrix(fresh)) MTX_identity(m);
        DIEMOS_placeAsBoss(fresh, nullptr, r->position);
        faceFlat(fresh, {0.0f - r->position.x, 5.0f - r->position.y, 0.0f});
      } else {
        DIEMOS_placeAsBoss(fresh, boss, r->position);
      }
      if (grp) g_gameHooks.level.HELPER_groupAdd(grp, fresh);
    }
    // The corpse is the source for every attempt, so it can be killed only after the loop. It is
    // killed even if the limit allowed fewer than four.
    if (fourFold) MSG_send(ET_KILL, corpse);
  }
  clearPending(boss);
  forget(r);
}

void reinforceOne(void* user) { reinforce(user, false); }
void reinforceFour(void* user) { reinforce(user, true); }

// The approach step toward the player, held off a light circle when one
// is given.
void approachStep(EntityRec* e, const DiemosState* s, const VEC3* centre, float radius) {
  // Only the beam phase moves Diemos this way, so setting the phase is what starts and stops the
  // approach.
  EntityRec* player = DIEMOS_player();
  if (s->phase != DIEMOS_PHASE_BEAM || !player) return;
  const VEC3 me = position(e);
  const VEC3 to = sub(position(player), me);
  const float d = length(to);
  // A quarter of the remaining distance per 30 steps, so the approach slows as it closes in: from
  // 12 units away one full step covers 12 * 0.25 / 30 = 0.1.
  const float step = (d * 0.25f / 30.0f) * g_clockTiming.step30;
  const VEC3 candidate = add(me, scale(unit(to), step));
  // A step that would end within one unit of the circle's edge is dropped whole; Diemos waits
  // there and does not slide round it.
  if (centre && length(sub(candidate, *centre)) < radius + 1.0f) return;
  DIEMOS_moveTo(e, candidate);
}

void keepDistance(EntityRec* e, BossDataBlock* d, const DiemosState* s) {
  // During the react state no pushing is done, so a reaction's own placing of Diemos stands.
  if (d->table && d->current == d->table->states[BOSS_REACT]) return;
  EntityRec* player = DIEMOS_player();
  if (!player) return;
  const VEC3 p = position(player);
  const VEC3 away = sub(position(e), p);
  const float dist = length(away);
  const VEC3 u = unit(away);
  // The beam phase allows Diemos as near as 1 unit, the sag has no minimum, and the other phases
  // keep 3. With the player at the origin and Diemos at (2, 0, 0) in the normal phase, Diemos is
  // put at (3, 0, 0).
  if (s->phase == DIEMOS_PHASE_BEAM && dist < 1.0f)
    DIEMOS_moveTo(e, add(p, u));
  else if (s->phase != DIEMOS_PHASE_SAG && s->phase != DIEMOS_PHASE_BEAM && dist < 3.0f)
    DIEMOS_moveTo(e, add(p, scale(u, 3.0f)));
}

// Diemos3 held beside its anchor.
void holdBesideAnchor(EntityRec* e, const DiemosState* s) {
  EntityRec* anchor = ENEMY_refGet(&s->anchor);
  if (!anchor) return;
  DIEMOS_moveTo(e, add(position(anchor), scale(s->holdDirection, s->holdDistance)));
}

// The particle groups of the beam.
void* fxGroup(const char* name) { return g_gameHooks.fx.PART_findGroup(name); }

}  // namespace

// Undoes what DIEMOS_beamGrab switched on when the beam began. The hand links' matrices are handed
// over by address, so they must be taken back as the same pointers.
void DIEMOS_preOff() {
  if (void* pre = fxGroup(DIEMOS_FX_PRE)) g_gameHooks.fx.PART_setGroupStatus(pre, 0);
  for (HX_MTXLINK* link : g_diemos.handLinks)
    if (link) g_gameHooks.fx.PART_removeRefMatrix(&link->world);
}

void DIEMOS_drawOff() {
  if (void* draw = fxGroup(DIEMOS_FX_DRAW)) g_gameHooks.fx.PART_setGroupStatus(draw, 0);
}

namespace {

HX_MTXLINK* bodyLink(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  return x->model && x->shadowAnchor ? MODEL_findLink(x->model, x->shadowAnchor) : nullptr;
}

// Declared ahead because beamSync removes itself through it, while it needs beamSync's address.
void removeBeamSync();

// The beam's start once Diemos's animation reaches frame 5: its sound and
// the drawing of the player's energy toward Diemos.
int beamSync(MsgHandle, MsgHandlerHandle, MsgWord*) {
  EntityRec* boss = ENEMY_refGet(&s_beamBoss);
  EntityRec* player = DIEMOS_player();
  // With either side gone there is nothing left to draw, so the handler takes itself off the frame
  // message instead of waiting for a frame that may never come.
  if (!boss || !player) {
    removeBeamSync();
    return 0;
  }
  if (rootFrame(boss) < 5.0f) return 0;
  sound(boss, DIEMOS_BANK, "BeamAttack");
  if (void* draw = fxGroup(DIEMOS_FX_DRAW)) {
    g_gameHooks.fx.PART_setEntityLink(draw, bodyLink(boss), 0.005f, 10.0f, 0.0f, 0.0f, 1.0f, 0.3f);
    if (HX_MTXLINK* link = bodyLink(player)) g_gameHooks.fx.PART_addRefMatrix(draw, &link->world);
    g_gameHooks.fx.PART_setGroupStatus(draw, 1);
  }
  // The start happens once: the handler is removed as soon as the effect is running.
  removeBeamSync();
  return 0;
}

void removeBeamSync() {
  // The installed flag lets this be called at any time, with or without a handler. It also clears
  // s_beamBoss, so the boss must be set after this call and not before, as beamLanded does.
  if (g_diemos.beamSyncInstalled) MSG_removeHandler(beamSync, SYSMSG_FRAMESYNC);
  g_diemos.beamSyncInstalled = 0;
  ENEMY_refSet(&s_beamBoss, nullptr);
}

// The "DiemosShoot" group's frame: origin at the beam end, third axis from
// the left hand's height above Diemos toward it.
void shootAt(EntityRec* e, const VEC3& end) {
  const VEC3 me = position(e);
  // Without a left hand link Diemos's own height is used.
  const float handZ = g_diemos.handLinks[0] ? g_diemos.handLinks[0]->world.m[3][2] : me.z;
  const VEC3 z = unit(sub(end, {me.x, me.y, handZ}));
  // A helper axis for the cross products. A beam close to vertical would be nearly parallel to Z
  // and give no usable cross product, so X takes over from a vertical part of 0.9.
  const VEC3 ref = std::fabs(z.z) < 0.9f ? VEC3{0.0f, 0.0f, 1.0f} : VEC3{1.0f, 0.0f, 0.0f};
  // The X axis is ref x z, and below Y is z x x, which needs no scaling because both factors are
  // unit length and at right angles. A beam along (1, 0, 0) gives X (0, 1, 0) and Y (0, 0, 1).
  VEC3 x = {ref.y * z.z - ref.z * z.y, ref.z * z.x - ref.x * z.z, ref.x * z.y - ref.y * z.x};
  x = unit(x);
  const VEC3 y = {z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
  MTX& m = g_diemos.beamMatrix;
  MTX_identity(&m);
  const VEC3 axes[4] = {x, y, z, end};
  for (int32_t i = 0; i < 4; ++i) m.m[i][0] = axes[i].x, m.m[i][1] = axes[i].y, m.m[i][2] = axes[i].z;
  if (void* shoot = fxGroup(DIEMOS_FX_SHOOT)) {
    // The same matrix serves each beam, so it is removed before it is added; otherwise the group
    // would be given it again with every shot.
    g_gameHooks.fx.PART_removeRefMatrix(&m);
    g_gameHooks.fx.PART_addRefMatrix(shoot, &m);
    g_gameHooks.fx.PART_setGroupStatus(shoot, 1);
  }
}

// Puts back the whole matrix saved during aiming, translation included, which cancels any movement
// or turn made since.
void holdAtGrab(EntityRec* e) {
  if (MTX* m = rootMatrix(e)) *m = g_diemos.grabMatrix;
}

// The beam hits a targetable player at most 10 units away standing within
// 20 degrees of Diemos's front.
bool beamHits(EntityRec* e, EntityRec* player) {
  const MTX* m = rootMatrix(e);
  if (!player || !m) return false;
  const VEC3 toBoss = sub(position(e), position(player));
  if (length(toBoss) > 10.0f) return false;
  // Diemos faces along negative Y, so the vector from player to Diemos is compared with positive
  // Y. With Diemos unturned at the origin, a player at (0, -5, 0) gives an angle of 0 and is hit;
  // one at (5, -5, 0) gives 45 degrees and is missed. Height differences count in the angle.
  const VEC3 yAxis = unit({m->m[1][0], m->m[1][1], m->m[1][2]});
  float c = unit(toBoss).x * yAxis.x + unit(toBoss).y * yAxis.y + unit(toBoss).z * yAxis.z;
  // Rounding can push the product just past 1, where acos gives no number and a player straight
  // ahead would be missed.
  c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
  return std::acos(c) <= kBeamCone && PLAYER_isActiveTargetable(player);
}

// Runs once, when the beam-in animation ends, and chooses between holding the player and going
// straight to the beam-out animation. The armed flag is cleared either way.
void beamLanded(EntityRec* e, BossDataBlock* d, DiemosState* s, EntityRec* player) {
  s->flags &= ~DIEMOS_F_ARMED;
  sound(e, DIEMOS_BANK, "Zap");
  DIEMOS_preOff();
  // The beam is drawn to where the player stood when aiming stopped, but the hit test uses present
  // positions, so a player who has moved away since can escape a beam that still strikes the old
  // spot.
  VEC3 end = g_diemos.grabPosition;
  if (beamHits(e, player)) {
    end.z += 0.2f;
    // The freeze and the lost input last until DIEMOS_releasePlayer, which acts only if the held
    // flag set below is there. Setting one without the other would leave the player stuck.
    ENEMY_freezeAll();
    PLAYER_setNoInput(1);
    PLAYER_playAction(player, 16);
    sound(player, "Dorran", "Injury");
    BOSS_playSlot(e, d, DIEMOS_ANIM_BEAM);
    s->flags |= DIEMOS_F_PLAYER_HELD;
    removeBeamSync();
    ENEMY_refSet(&s_beamBoss, e);
    MSG_addHandler(beamSync, SYSMSG_FRAMESYNC, 0);
    g_diemos.beamSyncInstalled = 1;
  } else {
    end.z -= 0.2f;
    BOSS_playSlot(e, d, DIEMOS_ANIM_BEAM_OUT);
  }
  shootAt(e, end);
}

// A node near the player: within each radius in turn.
bool nodeNearPlayer(const float* radii, int32_t count, VEC3* out) {
  EntityRec* player = DIEMOS_player();
  if (!player) return false;
  const VEC3 p = position(player);
  // The radii are tried in the order given, so a list from small to large prefers a node close to
  // the player. When all fail, or there is no player, the result is false and the caller must not
  // use the node.
  for (int32_t i = 0; i < count; ++i)
    if (BOSS_randomNodeWithin(p.x, p.y, p.z, radii[i], out) >= 0) return true;
  return false;
}

float distanceToPlayer(EntityRec* e) {
  EntityRec* player = DIEMOS_player();
  // Without a player the distance is huge, so every "close enough" test fails.
  return player ? length(sub(position(player), position(e))) : 1.0e30f;
}

// Runs the kind's reaction sequence shared by the knock-back and held
// reactions once their reaction animation ended: rise, shroud, speed-up.
void rise(EntityRec* e, BossDataBlock* d) {
  // The rise slot also tells the calling reaction, on a later frame, that only the return to
  // normal remains.
  BOSS_playSlot(e, d, DIEMOS_ANIM_KNOCK_BACK_RISE);
  BOSS_fxShroudOn(e);
  const int32_t* stage = DIEMOS_stage(e);
  DIEMOS_speedUpAnims(stage ? *stage : 0);
}

// The dying of Diemos1 and Diemos2.
void dying(EntityRec* e, int32_t kind) {
  // Called every frame while dying. The first call does the set-up, later ones slide Diemos
  // backward until the dead flag appears, and then the closing event is started once. The flags
  // that mark each stage live in g_diemos, and BOSS_think runs on every call.
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  DiemosGlobals& g = g_diemos;
  if (!g.dyingSetUp) {
    g.dyingSetUp = 1;
    g.dyingKind = kind;
    if (kind == 2) g.diemos2Dying = 1;
    VEC3 target = {0.0f, 0.0f, 0.0f};
    // Diemos1 turns toward the "Switch" entity; Diemos2, or Diemos1 without that entity, turns
    // toward the world origin.
    if (kind == 1) {
      EntityRec* sw = ENTITY_findGlobal("Switch");
      if (sw) target = position(sw);
    }
    const VEC3 me = position(e);
    VEC3 flat = sub(target, me);
    flat.z = 0.0f;
    BOSS_faceDirection(e, &flat);
    float radius = 0.0f;
    VEC3 centre;
    if (g.arenaLights && g.arenaLights->count > 0) BOSS_lightCircle(&g.arenaLights->lights[0], &centre, &radius);
    // Without a light circle the radius stays 0 and the room comes out at zero or less, so the
    // minimum of 1 below applies.
    const float room = radius - length(flat);
    // The factor is 1/88, which spreads the room over 88 full steps: a room of 11 units gives a
    // drift of 0.125 per step.
    g.dyingDrift = (room > 1.0f ? room : 1.0f) * 0.011363637f;
    const Members m = members(group());
    for (int32_t i = 0; i < m.count; ++i) MSG_send(ET_KILL, m.at[i]);
    BOSS_enterSpecialCam(kind == 1 ? DIEMOS1_DIE_CAM : DIEMOS2_DIE_CAM);
  } else if (!(x->gameFlags & GAMEFLAG_DEAD)) {
    if (const MTX* m = rootMatrix(e)) {
      // The Y row points backward, so Diemos drifts away from the target it was turned to face
      // during set-up.
      const VEC3 back = {m->m[1][0], m->m[1][1], m->m[1][2]};
      DIEMOS_moveTo(e, add(position(e), scale(back, g.dyingDrift * g_clockTiming.step30)));
    }
    if (!g.driftFeedbackStarted && rootFrame(e) > 68.0f) {
      g.driftFeedbackStarted = 1;
      g_gameHooks.ui.FEEDBACK_run(14, nullptr, nullptr);
    }
  }
  // The mark is set even when the encounter suppresses the event, so lifting the suppression later
  // does not start it.
  if ((x->gameFlags & GAMEFLAG_DEAD) && !g.endEventStarted) {
    g.endEventStarted = 1;
    if (!d->encounter[DIEMOS_ENC_END_SUPPRESSED])
      SE_runEvent(kind == 1 ? "$(SEGMENT)/Throneroom_end.se" : "$(SEGMENT)/G2_end.se", nullptr, 0);
  }
  BOSS_think(e);
}

// The capture effect's freeze: the slot's animation from its start, the
// boss idle.
void freeze(EntityRec* e, BossDataBlock* d, DiemosState* s) {
  // Slots of 0 or less name nothing to replay, so the current animation is left running.
  if (BOSS_animSlot(d) > 0) BOSS_playAnim(d->animTable, BOSS_animSlot(d), e);
  d->requests &= ~(BOSS_RQ_ENGAGED | BOSS_RQ_ATTACK | BOSS_RQ_MOVES | BOSS_RQ_REROUTE);
  s->phase = DIEMOS_PHASE_FROZEN;
  d->mode = 0;
}

EntityRec* diemosArg(MsgWord* args) { return static_cast<EntityRec*>(MSG_argPtr(args, 0)); }

}  // namespace

// ---------------------------------------------------------------------------

DiemosGlobals* DIEMOS_globals() { return &g_diemos; }

// The identity check is what makes the cast valid. Other bosses give null, and the functions here
// use that null to leave entities that are not Diemos alone.
DiemosState* DIEMOS_state(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d && d->identity == BOSS_ID_DIEMOS ? static_cast<DiemosState*>(d->encounterRecord) : nullptr;
}

// Points into the boss's encounter values, so a caller may write the stage as well as read it.
// Unlike DIEMOS_state it does not check which boss it is given.
int32_t* DIEMOS_stage(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d ? &d->encounter[DIEMOS_ENC_STAGE] : nullptr;
}

EntityRec* DIEMOS_player() {
  return IV_globals.entityList ? ENTITY_findByName(IV_globals.entityList, nullptr, "PlayerClass") : nullptr;
}

void DIEMOS_setAnchorCallbacks(DiemosAnchorPresentFn present, DiemosAnchorRecallFn recall) {
  s_anchorPresent = present;
  s_anchorRecall = recall;
}

void DIEMOS_cameraOverride(EntityRec* boss, VEC3* offset, float* fov, float* blend) {
  BossDataBlock* d = BOSS_data(boss);
  if (!d || !d->table) return;
  // Each case writes only what it changes: the held beam keeps the caller's blend, the beam-out
  // keeps its offset and field of view, and any other slot leaves all three alone. The two angles
  // are 65 and 75 degrees in radians.
  switch (BOSS_animSlot(d)) {
    case DIEMOS_ANIM_BEAM_IN:
      *offset = {0.0f, 2.0f, -6.0f};
      *fov = 1.1344640f;
      *blend = 0.05f;
      break;
    case DIEMOS_ANIM_BEAM:
      *offset = {0.0f, 2.0f, -4.0f};
      *fov = 1.3089969f;
      break;
    case DIEMOS_ANIM_BEAM_OUT: *blend = 0.05f; break;
    default: break;
  }
}

// For a corpse that leaves the game before its timer fires: reinforce then finds no corpse, raises
// nothing and still ends the pending summon.
void DIEMOS_forgetCorpse(EntityRec* entity) {
  if (!entity) return;
  for (DiemosSpawnRecord* r : {&g_diemos.spawnRecord, &g_diemos.reinforceRecord})
    if (ENEMY_refGet(&r->corpse) == entity) ENEMY_refSet(&r->corpse, nullptr);
}

void DIEMOS_setAnchor(EntityRec* diemos3, EntityRec* anchor) {
  DiemosState* s = DIEMOS_state(diemos3);
  if (!s) return;
  ENEMY_refSet(&s->anchor, anchor);
  showGauge(true);
}

void DIEMOS_resetWave(EntityRec* diemos3) {
  DiemosState* s = DIEMOS_state(diemos3);
  if (!s) return;
  // With the count back at 0, DIEMOS_summonControl3 leaves its finished branch and summons again.
  s->spawned = 0;
  showGauge(true);
}

// ---------------------------------------------------------------------------
// Per-frame hooks

void DIEMOS_lightApproach(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s) return;
  VEC3 centre;
  float radius = 0.0f;
  const ArenaLightSet* lights = g_diemos.arenaLights;
  const bool circle = lights && lights->count > 0 && BOSS_lightCircle(&lights->lights[0], &centre, &radius);
  approachStep(e, s, circle ? &centre : nullptr, radius);
  // Runs after the approach so that the minimum distance has the last word on where Diemos stands.
  keepDistance(e, d, s);
}

void DIEMOS_anchorFollow(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s) return;
  approachStep(e, s, nullptr, 0.0f);
  const DiemosWaveRow* row = rowOf(e, s);
  EntityRec* anchor = ENEMY_refGet(&s->anchor);
  EntityRec* player = DIEMOS_player();
  // The drift starts only once the wave is used up and its members have left the group; corpses
  // still in the group hold it back. A captured Diemos stays where it is.
  if (row && anchor && s->spawned == row->total && members(group()).count == 0 && s->phase != DIEMOS_PHASE_CAPTURED) {
    const VEC3 me = position(e);
    const VEC3 a = position(anchor);
    VEC3 goal = a;
    bool move = true;
    // At exactly this health Diemos makes for a point 5 units behind the anchor as seen from the
    // player: player at (0, 0, 0) and anchor at (10, 0, 0) give (15, 0, 0). Otherwise it heads for
    // the anchor, and only from more than 10 units away.
    if (GAME_ext(e)->health == 2.0f) {
      if (player) goal = add(a, scale(unit(sub(a, position(player))), 5.0f));
    } else {
      move = length(sub(a, me)) > 10.0f;
    }
    if (move) DIEMOS_moveTo(e, add(me, scale(unit(sub(goal, me)), s->driftSpeed * g_clockTiming.step30)));
  }
  keepDistance(e, d, s);
}

// ---------------------------------------------------------------------------
// Summoning

void DIEMOS_summonControl(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  const DiemosWaveRow* row = rowOf(e, s);
  EntityRec* grp = group();
  if (!d || !row || !grp) return;
  // While the wave lasts, the summon attack is offered when no spawn is pending and the group has
  // room. Once the wave is used up Diemos is sent into the sag. The count rises when a spawn is
  // scheduled, so the sag can begin while the last enemy is still on its way.
  if (s->spawned < row->total) {
    if (!(s->flags & DIEMOS_F_SPAWN_PENDING) && members(grp).count < row->maxAlive) setSummonWeight(d, 1.0f);
  } else if (s->phase != DIEMOS_PHASE_SAG) {
    d->mode = 2;
    d->scriptState = DIEMOS_sag;
  }
}

void DIEMOS_summonControl3(EntityRec* e) {
  DiemosState* s = DIEMOS_state(e);
  const DiemosWaveRow* row = rowOf(e, s);
  EntityRec* anchor = ENEMY_refGet(s ? &s->anchor : nullptr);
  BossDataBlock* ad = BOSS_data(anchor);
  if (!row || !ad || !ad->encounterRecord) return;
  // Diemos3 does not sag when its wave is used up, since this branch returns before the shared
  // control. It waits for the group to empty and then recalls its anchor, unless the callback says
  // the anchor is present; with no such callback it counts as absent.
  if (s->spawned >= row->total) {
    if (!(s->flags & DIEMOS_F_SPAWN_PENDING) && members(group()).count == 0 &&
        !(s_anchorPresent && s_anchorPresent(anchor))) {
      if (s_anchorRecall) s_anchorRecall(anchor);
      showGauge(false);
    }
    return;
  }
  DIEMOS_summonControl(e);
}

void DIEMOS_summonStart(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s) return;
  BOSS_fxShroudOn(e);
  g_gameHooks.level.HELPER_fxDiemosCreate(e);
  // The flag stays up until a spawn finishes or is given up. Together with the zero weight it
  // stops a second summon from starting in between.
  s->flags |= DIEMOS_F_SPAWN_PENDING;
  setSummonWeight(d, 0.0f);
}

void DIEMOS_summonSpawn(EntityRec* e) {
  DiemosState* s = DIEMOS_state(e);
  if (!s) return;
  EntityRec* grp = group();
  const DiemosWaveRow* row = rowOf(e, s);
  // Each early return here clears the pending flag; if one did not, DIEMOS_summonControl would
  // never offer the summon again. The successful paths leave it for the timer callback to clear.
  if (!grp || !row) {
    s->flags &= ~DIEMOS_F_SPAWN_PENDING;
    return;
  }
  const Members m = members(grp);
  // Corpses still in the group take up room here as well, so a full group blocks even the
  // replacing of a dead member.
  if (m.count >= row->maxAlive) {
    s->flags &= ~DIEMOS_F_SPAWN_PENDING;
    return;
  }
  DiemosGlobals& g = g_diemos;
  if (row->reinforceCount > 0) {
    // One walk over a copy of the members: dead Spartoi and Fetters are
    // killed, the first other corpse is replaced.
    for (int32_t i = 0; i < m.count; ++i) {
      EntityRec* member = m.at[i];
      if (!isDead(member)) continue;
      const EnemyDataBlock* md = ENEMY_data(member);
      if (md && md->type >= ENEMY_TYPE_SPARTOI_SWORD && md->type <= ENEMY_TYPE_FETTER) {
        MSG_send(ET_KILL, member);
        continue;
      }
      DiemosSpawnRecord& r = g.reinforceRecord;
      forget(&r);
      // The place is stored now because the corpse may be gone when the timer fires.
      r.position = position(member);
      ENEMY_refSet(&r.boss, e);
      ENEMY_refSet(&r.corpse, member);
      r.used = 1;
      g_gameHooks.level.HELPER_fxDiemosBlackSpawn(e, &r.position, 1);
      // Counted once per summon: for Diemos3 up to four enemies raised from one corpse use up a
      // single place in the wave.
      ++s->spawned;
      // The timer keeps a pointer to the record, which works because the record lives in g_diemos
      // and outlasts this call.
      g.reinforceTimer = g_gameHooks.front.UTIL_timerCreate(1.0f, s->kind == 3 ? reinforceFour : reinforceOne, &r);
      return;
    }
  }
  VEC3 at;
  const VEC3 me = position(e);
  // Reached when no corpse can be replaced: the new enemy comes up at a random node within 10
  // units of Diemos.
  if (BOSS_randomNodeWithin(me.x, me.y, me.z, 10.0f, &at) < 0) {
    s->flags &= ~DIEMOS_F_SPAWN_PENDING;
    return;
  }
  DiemosSpawnRecord& r = g.spawnRecord;
  forget(&r);
  r.position = at;
  ENEMY_refSet(&r.boss, e);
  r.used = 1;
  g_gameHooks.level.HELPER_fxDiemosBlackSpawn(e, &r.position, 0);
  ++s->spawned;
  g.spawnTimer = g_gameHooks.front.UTIL_timerCreate(1.0f, groundSpawn, &r);
}

// ---------------------------------------------------------------------------
// Sub-states

void DIEMOS_sag(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s) return;
  // Zeroed on each frame of the sag, so the next wave starts in full and DIEMOS_summonControl does
  // not see a used-up wave when the phase changes.
  s->spawned = 0;
  showGauge(true);
  s->phase = DIEMOS_PHASE_SAG;
  const int32_t at = BOSS_animSlot(d);
  if (at != DIEMOS_ANIM_DROP && at != DIEMOS_ANIM_SAGGING && at != DIEMOS_ANIM_RISE) {
    BOSS_fxShroudOff(e);
    lockOn(d, true);
    s->sagLoops = 0;
    BOSS_playSlot(e, d, DIEMOS_ANIM_DROP);
    return;
  }
  if (!BOSS_animWillEnd(e)) return;
  if (at == DIEMOS_ANIM_DROP) {
    BOSS_playSlot(e, d, DIEMOS_ANIM_SAGGING);
    // Diemos is open to harm only during the sagging loops; the flag is dropped again before the
    // rise.
    s->flags |= DIEMOS_F_VULNERABLE;
  } else if (at == DIEMOS_ANIM_SAGGING) {
    const DiemosWaveRow* row = rowOf(e, s);
    // With sagLoops at 3 the third ending starts the rise. Without a wave row one loop is enough.
    if (++s->sagLoops >= (row ? row->sagLoops : 1)) {
      s->flags &= ~DIEMOS_F_VULNERABLE;
      BOSS_fxShroudOn(e);
      BOSS_playSlot(e, d, DIEMOS_ANIM_RISE);
    }
  } else {
    d->scriptState = DIEMOS_approach;
  }
}

// Vanishes, moves to a node near the player, reappears, and then either grabs or goes back to
// normal. If the beam is not armed and the player is already within 5 units, the vanishing is
// skipped.
void DIEMOS_approach(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s) return;
  d->scriptState = DIEMOS_approach;
  const int32_t at = BOSS_animSlot(d);
  if (at != DIEMOS_ANIM_DEMATERIALISE && at != DIEMOS_ANIM_REMATERIALISE) {
    if (!(s->flags & DIEMOS_F_ARMED) && distanceToPlayer(e) <= 5.0f) {
      d->scriptState = DIEMOS_beamGrab;
      // Called at once as well as set for later frames, so the beam-in animation starts in this
      // frame without a gap.
      DIEMOS_beamGrab(e);
    } else {
      BOSS_playSlot(e, d, DIEMOS_ANIM_DEMATERIALISE);
    }
    return;
  }
  if (!BOSS_animWillEnd(e)) return;
  if (at == DIEMOS_ANIM_DEMATERIALISE) {
    BOSS_playSlot(e, d, DIEMOS_ANIM_REMATERIALISE);
    static const float kRadii[3] = {3.0f, 10.0f, 100.0f};
    VEC3 node;
    // The nearest radius with a node wins: first 3 units round the player, then 10, then 100. If
    // none is found Diemos reappears where it vanished.
    if (nodeNearPlayer(kRadii, 3, &node)) {
      DIEMOS_moveTo(e, node);
      MSG_send(GAMENT_RESET, e);
    }
  } else if (distanceToPlayer(e) <= 10.0f) {
    d->scriptState = DIEMOS_beamGrab;
    DIEMOS_beamGrab(e);
  } else {
    lockOn(d, false);
    DIEMOS_resume(e);
  }
}

// Follows the beam from aiming through the hold to the release, again told apart by the animation
// slot. The order of the three beam slots matters, as the range test below takes any slot outside
// them for a fresh start.
void DIEMOS_beamGrab(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s) return;
  EntityRec* player = DIEMOS_player();
  const int32_t at = BOSS_animSlot(d);
  if (at < DIEMOS_ANIM_BEAM_IN || at > DIEMOS_ANIM_BEAM_OUT) {
    // This phase lets the per-frame approach carry Diemos toward the player while it aims.
    s->phase = DIEMOS_PHASE_BEAM;
    BOSS_playSlot(e, d, DIEMOS_ANIM_BEAM_IN);
    if (void* pre = fxGroup(DIEMOS_FX_PRE)) {
      for (HX_MTXLINK* link : g_diemos.handLinks)
        if (link) g_gameHooks.fx.PART_addRefMatrix(pre, &link->world);
      g_gameHooks.fx.PART_setGroupStatus(pre, 1);
    }
    return;
  }
  if (at == DIEMOS_ANIM_BEAM_IN) {
    // Up to frame 40 Diemos turns with the player and records both the player's place and its own
    // matrix. After that the aim is fixed and the phase goes back to normal, which also ends the
    // approach, leaving the player time to step aside.
    if (rootFrame(e) <= 40.0f) {
      if (player) {
        d->moveDirection = unit(sub(position(player), position(e)));
        BOSS_turnToward(e, d->turnRate);
        g_diemos.grabPosition = position(player);
      }
      // Saved after the turn, so that holding Diemos later keeps its latest facing.
      if (const MTX* m = rootMatrix(e)) g_diemos.grabMatrix = *m;
    } else {
      holdAtGrab(e);
      s->phase = DIEMOS_PHASE_NORMAL;
    }
    if (BOSS_animWillEnd(e)) beamLanded(e, d, s, player);
    return;
  }
  holdAtGrab(e);
  if (at == DIEMOS_ANIM_BEAM) {
    if (PlayerDataBlock* p = player ? PLAYER_data(player) : nullptr) {
      // Drains the held player in proportion to the clock step, 2.5 per unit of step, and stops at
      // zero rather than going below it.
      p->blood -= 2.5f * g_clockTiming.step;
      if (p->blood < 0.0f) p->blood = 0.0f;
    }
    if (BOSS_animWillEnd(e)) BOSS_playSlot(e, d, DIEMOS_ANIM_BEAM_OUT);
    return;
  }
  if (!BOSS_animWillEnd(e)) return;
  DIEMOS_drawOff();
  // Also reached after a miss, where the held flag is not set and the call does nothing.
  DIEMOS_releasePlayer(e);
  lockOn(d, false);
  DIEMOS_resume(e);
}

void DIEMOS_releasePlayer(EntityRec* e) {
  DiemosState* s = DIEMOS_state(e);
  // The flag marks that beamLanded took the input and froze the enemies, so these are given back
  // exactly once. Both are restored even when the player entity can no longer be found.
  if (!s || !(s->flags & DIEMOS_F_PLAYER_HELD)) return;
  removeBeamSync();
  PLAYER_setNoInput(0);
  if (EntityRec* player = DIEMOS_player()) {
    PLAYER_faceEntity(player, e);
    PLAYER_playAction(player, 7);
  }
  ENEMY_unfreezeAll();
  s->flags &= ~DIEMOS_F_PLAYER_HELD;
}

void DIEMOS_resume(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s) return;
  s->phase = DIEMOS_PHASE_NORMAL;
  // Puts the slot outside the ranges the sub-states recognise, so that the next sag, approach or
  // beam starts from its beginning instead of taking up where the last one ended.
  BOSS_animSlot(d) = DIEMOS_ANIM_SWEEP_ATTACK;
  d->mode = 1;
  d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_HURT | BOSS_RQ_ATTACK);
  // The engaged request is left standing above so that it can choose the state here; after a
  // freeze, which clears it, Diemos returns to the default state.
  BOSS_changeState(e, (d->requests & BOSS_RQ_ENGAGED) ? BOSS_ALERT : BOSS_DEFAULT);
}

void DIEMOS_arrival(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  // Waits for the arrival animation to end; without a root node there is nothing to wait for and
  // the event starts at once.
  if (!d || !s || (BOSS_rootNode(e) && !BOSS_animWillEnd(e))) return;
  SeArg args[3] = {};
  args[0].letter = args[1].letter = args[2].letter = 'E';
  args[0].v.p = DIEMOS_player();
  args[1].v.p = e;
  args[2].v.p = ENEMY_refGet(&s->anchor);
  SE_runEvent("$(SEGMENT)/ColBoss_HOR.se", args, 3);
  BOSS_fxShroudOn(e);
  DIEMOS_resume(e);
}

// ---------------------------------------------------------------------------
// Reactions and dying

void DIEMOS_knockBackReaction(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !d->table) return;
  if (entering(d)) {
    d->requests &= ~BOSS_RQ_HURT;
    BOSS_playSlot(e, d, BOSS_anim(e, BOSS_ANIM_HURT));
    return;
  }
  if (!BOSS_animWillEnd(e)) return;
  // Any slot but the rise means that the hurt animation has just ended. The rise follows, and its
  // own ending resumes normal behaviour.
  if (BOSS_animSlot(d) != DIEMOS_ANIM_KNOCK_BACK_RISE) {
    rise(e, d);
    // Fires the light's timer ahead of its time, if one is running.
    if (g_diemos.bigLightTimer) g_gameHooks.front.UTIL_timerFire(g_diemos.bigLightTimer);
  } else {
    DIEMOS_resume(e);
  }
}

void DIEMOS_heldReaction(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s || !d->table) return;
  // The chain is drop, knock-back, hurt animation, rise, resume. Diemos is put back beside its
  // anchor on each frame until the last step.
  if (entering(d)) {
    d->requests &= ~BOSS_RQ_HURT;
    BOSS_playSlot(e, d, DIEMOS_ANIM_DROP, 120.0f);
  } else if (BOSS_animWillEnd(e)) {
    switch (BOSS_animSlot(d)) {
      case DIEMOS_ANIM_DROP: BOSS_playSlot(e, d, DIEMOS_ANIM_KNOCK_BACK, 90.0f); break;
      case DIEMOS_ANIM_KNOCK_BACK:
        BOSS_playAnim(d->animTable, BOSS_anim(e, BOSS_ANIM_HURT), e);
        // BOSS_playAnim is given an animation rather than a slot, so the slot is set by hand. This
        // value has no case of its own, and the default case then starts the rise when the hurt
        // animation ends.
        BOSS_animSlot(d) = DIEMOS_ANIM_SWEEP_ATTACK;
        break;
      case DIEMOS_ANIM_KNOCK_BACK_RISE:
        s->flags &= ~DIEMOS_F_HELD;
        DIEMOS_resume(e);
        // Leaves without the placing below, so a released Diemos is not pulled back to the anchor.
        return;
      default: rise(e, d); break;
    }
  }
  holdBesideAnchor(e, s);
}

void DIEMOS_dying1(EntityRec* e) { dying(e, 1); }
void DIEMOS_dying2(EntityRec* e) { dying(e, 2); }

void DIEMOS_dying3(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s || !d->table) return;
  GameEntityExt* x = GAME_ext(e);
  DiemosGlobals& g = g_diemos;
  // Until the dead flag or the end of the drop and knock-back, this function plays the animations
  // itself and keeps BOSS_think waiting. In the frame that starts the hurt animation the
  // permission is set, and think runs from then on.
  if (!(x->gameFlags & GAMEFLAG_DEAD) && !g.diemos3ThinkAllowed) {
    if (entering(d)) {
      BOSS_playSlot(e, d, DIEMOS_ANIM_DROP, 120.0f);
      d->requests &= ~(BOSS_RQ_ENGAGED | BOSS_RQ_ATTACK);
    } else if (BOSS_animWillEnd(e)) {
      if (BOSS_animSlot(d) == DIEMOS_ANIM_DROP) {
        BOSS_playSlot(e, d, DIEMOS_ANIM_KNOCK_BACK, 90.0f);
      } else {
        BOSS_playAnim(d->animTable, BOSS_anim(e, BOSS_ANIM_HURT), e);
        BOSS_animSlot(d) = DIEMOS_ANIM_SWEEP_ATTACK;
        g.diemos3ThinkAllowed = 1;
      }
    }
    EntityRec* anchor = ENEMY_refGet(&s->anchor);
    BossDataBlock* ad = BOSS_data(anchor);
    // Diemos stays beside the anchor only while the anchor lives; an anchor with boss data must
    // also be active.
    if (anchor && (!ad || (ad->stateFlags & BOSS_SF_ACTIVE)) && !isDead(anchor)) holdBesideAnchor(e, s);
    // The framework's think would take the dying entry as its own: its
    // first call is kept for the end of the reaction animation.
    d->previous = d->current;
    if (!g.diemos3ThinkAllowed) return;
  }
  BOSS_think(e);
}

// ---------------------------------------------------------------------------
// Capture messages

int DIEMOS_onAttacked(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = diemosArg(args);
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  // Once captured, a further attack message must not restart the animation or set the phase back
  // to frozen.
  if (d && s && d->table && s->phase != DIEMOS_PHASE_CAPTURED) freeze(e, d, s);
  return 0;
}

int DIEMOS_onCaptured(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = diemosArg(args);
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s || !d->table) return 0;
  // An attack that came first has already frozen Diemos, so the freeze is done only from the
  // normal phase. From the beam or the sag only the phase changes.
  if (s->phase == DIEMOS_PHASE_NORMAL) freeze(e, d, s);
  s->phase = DIEMOS_PHASE_CAPTURED;
  return 0;
}

int DIEMOS_onReleased(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = diemosArg(args);
  BossDataBlock* d = BOSS_data(e);
  DiemosState* s = DIEMOS_state(e);
  if (!d || !s) return 0;
  s->phase = DIEMOS_PHASE_NORMAL;
  // Mode 2 runs a scripted sub-state such as the sag and is left to finish; the idle mode set by
  // the freeze is turned back to 1.
  if (d->mode != 2) d->mode = 1;
  return 0;
}

void DIEMOS_clear() {
  // The handler and the references must go before g_diemos is overwritten: the reset would lose
  // the installed flag, and the handler would then stay on the frame message with nothing to
  // remove it.
  removeBeamSync();
  forget(&g_diemos.spawnRecord);
  forget(&g_diemos.reinforceRecord);
  ENEMY_refSet(&g_diemos.enemiesGroup, nullptr);
  g_diemos = DiemosGlobals();
  s_anchorPresent = nullptr;
  s_anchorRecall = nullptr;
  DIEMOS_clearKinds();
}
