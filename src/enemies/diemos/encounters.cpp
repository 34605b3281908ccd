/*
 * Drives the lights, switches, hits and death cameras of the Diemos fights. Messages come in
 * through the handler tables at the end, scripted events through the "DiemosSE." commands. A light
 * that catches a Diemos sends it into an approach or a teleport, or turns the end of a knock-back
 * into damage; a player's hit is cancelled and at best starts that knock-back. The sub-states here
 * are called repeatedly and read their progress from the animation slot, while lights, timers and
 * flags are shared through DiemosGlobals.
 */
#include "enemies/diemos/encounters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/arenalights.h"
#include "enemies/boss/boss.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/encounterkit.h"
#include "enemies/boss/particlefx.h"
#include "enemies/boss/poses.h"
#include "enemies/boss/registry.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/diemoslib.h"
#include "enemies/diemos/internal.h"
#include "game/combat/fight.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/magic.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "shell/msg/msg.h"
#include "shell/sound/sound.h"
#include "world/anim/animnode.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

constexpr int32_t kKnockBack = DIEMOS_ANIM_KNOCK_BACK;
constexpr int32_t kDematerialise = DIEMOS_ANIM_DEMATERIALISE;
constexpr int32_t kRematerialise = DIEMOS_ANIM_REMATERIALISE;
constexpr int32_t kKnockBackRise = DIEMOS_ANIM_KNOCK_BACK_RISE;

// Light 0 of the Diemos2 arena is the big light; the switches light 1 to 3.
constexpr int32_t kBigLight = 0;

// The root node's animation is this id and ends this frame.
bool ends(EntityRec* boss, int32_t id) {
  AnimNode* root = BOSS_rootNode(boss);
  return root && root->id == id && BOSS_animWillEnd(boss);
}

// The current state counts only in mode 1, where the behaviour table is in charge; in mode 2 a
// sub-state runs instead and current may be left over.
bool inState(BossDataBlock* d, int32_t entry) { return d->mode == 1 && d->current == d->table->states[entry]; }

void disallowLockOn(BossDataBlock* d) { d->controlFlags &= ~BOSS_CF_LOCK_ON; }

// The kinds' drift bases: the drift at stage 0.
constexpr float kDrift1 = 0.05f;
constexpr float kDrift2 = 0.06f;
constexpr float kDrift3 = 0.075f;

// The next stage, and its drift: (stage x 0.25 + 1) x the kind's base.
void advanceStage(EntityRec* boss, DiemosState* s, float base) {
  // A boss without a data block has no stage word and keeps its drift. Going from stage 1 to 2
  // with base 0.05 gives (2 x 0.25 + 1) x 0.05 = 0.075.
  int32_t* stage = DIEMOS_stage(boss);
  if (!stage) return;
  ++*stage;
  s->driftSpeed = (static_cast<float>(*stage) * 0.25f + 1.0f) * base;
}

// The registered Diemos of a kind, or none.
EntityRec* diemosOfKind(int32_t kind) {
  EntityRec* boss = BOSS_findRegistered(BOSS_ID_DIEMOS);
  const DiemosState* s = DIEMOS_state(boss);
  return s && s->kind == kind ? boss : nullptr;
}

// The ceiling sound's voice key, kept in the record's pointer word.
void* voiceWord(int32_t voice) { return reinterpret_cast<void*>(static_cast<intptr_t>(voice)); }
// A null word reads back as voice 0, which stands for no sound playing.
int32_t voiceOf(void* word) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(word)); }

// The magic kind of the player's last hit on a Diemos.
int32_t g_lastHitMagic = 0;

// One point of damage through the framework's reaction, the next stage.
void judgedHit(EntityRec* boss, BossDataBlock* d, DiemosState* s, float driftBase) {
  // Moving the slot off the knock-back id also keeps a second light message in the same frame from
  // being judged again by DIEMOS_lightHit.
  BOSS_animSlot(d) = DIEMOS_ANIM_SWEEP_ATTACK;
  d->requests |= BOSS_RQ_HURT;
  GAME_ext(boss)->pendingHit.damage = 1.0f;
  advanceStage(boss, s, driftBase);
  d->mode = 1;
}

// The timers of the Diemos2 lights: the switch numbers as user values.
void* switchUser(int32_t n) { return &DIEMOS_globals()->switchUser[n]; }

}  // namespace

// ---------------------------------------------------------------------------
// Lights and hits

void DIEMOS_lightHit(EntityRec* boss, float base) {
  // Kinds 1 and 2 only; kind 3 has its own handler. What a light does depends on the moment:
  // during a knock-back it can damage, during a reaction, thinking or dying it is ignored, and
  // otherwise it breaks off what the boss is doing.
  BossDataBlock* d = BOSS_data(boss);
  DiemosState* s = DIEMOS_state(boss);
  if (!d || !s || s->kind == 3) return;
  s->flags &= ~DIEMOS_F_SPAWN_PENDING;
  if (BOSS_animSlot(d) == kKnockBack) {
    // The knock-back that ends in the light is judged; one still playing
    // waits for its end.
    if (ends(boss, kKnockBack)) judgedHit(boss, d, s, 1.5f / base);
    return;
  }
  if (inState(d, BOSS_REACT) || inState(d, BOSS_THINK) || (d->requests & BOSS_RQ_DYING)) return;
  BOSS_fxShroudOn(boss);
  d->mode = 2;
  // The beam's work is undone before the new sub-state takes over: a player still held would
  // otherwise stay without input.
  DIEMOS_preOff();
  DIEMOS_releasePlayer(boss);
  // A sagging or beaming Diemos answers the light by approaching, and the armed flag records that
  // a light was the cause. In another phase it teleports and can't be locked on to meanwhile.
  if (s->phase == DIEMOS_PHASE_SAG || s->phase == DIEMOS_PHASE_BEAM) {
    s->flags |= DIEMOS_F_ARMED;
    d->scriptState = DIEMOS_approach;
  } else {
    disallowLockOn(d);
    d->scriptState = DIEMOS_teleport;
  }
}

void DIEMOS_diemos3LightHit(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  DiemosState* s = DIEMOS_state(boss);
  // The held flag works as a latch: further light messages during the same hold neither damage
  // again nor add another beam loop.
  if (!d || !s || s->kind != 3 || d->identity != BOSS_ID_DIEMOS || (s->flags & DIEMOS_F_HELD)) return;
  s->flags |= DIEMOS_F_HELD;
  BOSS_fxShroudOff(boss);
  VEC3 me, anchor;
  // Without a live anchor the direction and distance keep their earlier values.
  EntityRec* a = ENEMY_refGet(&s->anchor);
  if (a && BOSS_position(boss, &me) && BOSS_position(a, &anchor)) {
    const VEC3 v = {me.x - anchor.x, me.y - anchor.y, me.z - anchor.z};
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Too short a vector has no usable direction, so it becomes zero instead of being divided by
    // almost nothing. A Diemos 5 units from its anchor is held at 2, one at 1.5 stays at 1.5.
    s->holdDirection = l > 1.1920929e-7f ? VEC3{v.x / l, v.y / l, v.z / l} : VEC3{0.0f, 0.0f, 0.0f};
    s->holdDistance = l < 2.0f ? l : 2.0f;
  }
  // Every light adds one loop to the middle phase of the beam attack.
  if (BossAttackDef* defs = DIEMOS_attackDefs(3)) defs[1].loopCount++;
  judgedHit(boss, d, s, kDrift3);
}

void DIEMOS_playerHit(EntityRec* boss, EntityRec* attacker, int32_t magicKind) {
  BossDataBlock* d = BOSS_data(boss);
  DiemosState* s = DIEMOS_state(boss);
  if (!d || !s) return;
  // Only a sagging Diemos reacts, and clearing the flag first means one reaction per sag. The blow
  // itself takes no health: the hit is cancelled below in either case, and damage comes from
  // judgedHit when a light catches the end of the knock-back started here.
  if (s->flags & DIEMOS_F_VULNERABLE) {
    s->flags &= ~DIEMOS_F_VULNERABLE;
    BOSS_faceEntity(boss, attacker);
    s->phase = DIEMOS_PHASE_NORMAL;
    d->mode = 2;
    d->scriptState = DIEMOS_hurtSequence;
    MSG_send(FMESS_GOTHURT, boss, attacker, 0.0f);
    g_lastHitMagic = magicKind;
  }
  BOSS_cancelHit(boss);
}

int32_t DIEMOS_lastHitMagic() { return g_lastHitMagic; }

// Kind 3 can't be hurt by the player at all; its damage comes from DIEMOS_diemos3LightHit.
void DIEMOS_diemos3PlayerHit(EntityRec* boss) {
  BOSS_cancelHit(boss);
}

// ---------------------------------------------------------------------------
// Sub-states

void DIEMOS_teleport(EntityRec* boss) {
  // Runs in three steps told apart by the animation slot: any other animation starts the
  // vanishing, its last frame moves the boss and starts the reappearing, and the end of that
  // resumes normal behaviour.
  BossDataBlock* d = BOSS_data(boss);
  if (!d) return;
  DIEMOS_drawOff();
  const int32_t slot = BOSS_animSlot(d);
  if (slot != kDematerialise && slot != kRematerialise) {
    BOSS_playSlot(boss, d, kDematerialise);
    return;
  }
  if (slot == kDematerialise && ends(boss, kDematerialise)) {
    BOSS_playSlot(boss, d, kRematerialise);
    VEC3 at, node;
    EntityRec* p = DIEMOS_player();
    // A node 10 to 20 units from the player is preferred, then one within 100. If neither exists,
    // or there is no player, the boss reappears where it vanished.
    if (p && BOSS_position(p, &at) &&
        (BOSS_randomNodeInRing(at.x, at.y, at.z, 10.0f, 20.0f, &node) >= 0 ||
         BOSS_randomNodeWithin(at.x, at.y, at.z, 100.0f, &node) >= 0)) {
      DIEMOS_moveTo(boss, node);
      MSG_send(GAMENT_RESET, boss);
    }
    return;
  }
  if (slot == kRematerialise && ends(boss, kRematerialise)) DIEMOS_resume(boss);
}

// The knock-back, then the rise, then normal behaviour. The knock-back is the window in which
// DIEMOS_lightHit can do damage; if it ends unlit, the boss laughs and gets up unharmed.
void DIEMOS_hurtSequence(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  DiemosState* s = DIEMOS_state(boss);
  if (!d || !s) return;
  const int32_t slot = BOSS_animSlot(d);
  if (slot != kKnockBack && slot != kKnockBackRise) {
    BOSS_fxShroudOff(boss);
    disallowLockOn(d);
    BOSS_playSlot(boss, d, kKnockBack);
    return;
  }
  if (slot == kKnockBack) {
    if (!ends(boss, kKnockBack)) return;
    s->phase = DIEMOS_PHASE_NORMAL;
    MSG_send(DIEMOS_PLAYENTITYSOUND, boss, DIEMOS_BANK, "Laugh");
    BOSS_playSlot(boss, d, kKnockBackRise);
    return;
  }
  if (ends(boss, kKnockBackRise)) {
    DIEMOS_resume(boss);
    return;
  }
  // Reached on the frames of the rise before its last: the shroud, taken off for the knock-back,
  // returns while the boss turns. The route is asked for only with a path network present and the
  // boss flagged to use paths.
  BOSS_fxShroudOn(boss);
  if (BOSS_network() && (d->stateFlags & BOSS_SF_PATHS)) BOSS_routeDirection(boss, &d->moveDirection);
  BOSS_turnToward(boss, d->turnRate);
}

// ---------------------------------------------------------------------------
// Switches and their timers

void DIEMOS_diemos1Switch(EntityRec* breakable) {
  // The whole name must match here, while the second arena's switches carry a number after it.
  if (!breakable || std::strcmp(breakable->name, "Switch") != 0) return;
  MSG_send(BOSS_CAMERA_MSG, "script");
  EntityRec* p = DIEMOS_player();
  PLAYER_setMagicFxLevel(p, 0.0f);
  const SeArg args[2] = {BOSS_seEntity(p), BOSS_seEntity(breakable)};
  SE_runEvent(DIEMOS_EVENT_TR_LIGHT, args, 2);
  EntityRec* boss = diemosOfKind(1);
  // With no Diemos of kind 1 registered the event has still run, and just the stage step is left
  // out.
  if (DiemosState* s = DIEMOS_state(boss)) advanceStage(boss, s, kDrift1);
}

void DIEMOS_diemos2Switch(EntityRec* breakable) {
  if (!breakable || std::strncmp(breakable->name, "Switch", 6) != 0) return;
  const char c = breakable->name[6];
  // "Switch2" gives '2' and so n = 2. A bare "Switch" has its terminator at this place and is
  // turned away, as is '4'.
  if (c < '1' || c > '3') return;
  const int32_t n = c - '0';
  DiemosGlobals& g = *DIEMOS_globals();
  // A filled slot means the switch is already lit; going on would count it twice and lose the
  // running timer.
  if (g.switchTimers[n]) return;
  ++g.litSwitches;
  g.switchUser[n] = n;
  g.switchTimers[n] = g_gameHooks.front.UTIL_timerCreate(DIEMOS_SWITCH_TICKS, DIEMOS_switchTimerEnd, switchUser(n));
  const SeArg arg = BOSS_seEntity(breakable);
  SE_runEvent(DIEMOS_EVENT_G2_LIGHT, &arg, 1);
}

void DIEMOS_switchTimerEnd(void* user) {
  const int32_t n = user ? *static_cast<const int32_t*>(user) : 0;
  if (n < 1 || n > 3) return;
  DiemosGlobals& g = *DIEMOS_globals();
  // Emptying the slot is what lets DIEMOS_diemos2Switch accept this switch again. The light then
  // fades and the switch becomes breakable, so the player can light it anew.
  g.switchTimers[n] = nullptr;
  --g.litSwitches;
  BOSS_lightFade(g.arenaLights, n);
  char name[16];
  std::snprintf(name, sizeof name, "Switch%d", n);
  if (EntityRec* sw = ENTITY_findGlobal(name)) g_gameHooks.level.BRK_setUnbreakable(sw, 0);
}

void DIEMOS_bigLightTimerEnd(void*) {
  DiemosGlobals& g = *DIEMOS_globals();
  // Cleared before the dying test, so the slot doesn't keep a timer that has ended. While Diemos2
  // dies the lights stay as they are.
  g.bigLightTimer = nullptr;
  if (g.diemos2Dying) return;
  // Firing a timer frees it and clears its slot through its end.
  for (int32_t n = 1; n <= 3; ++n)
    if (void* t = g.switchTimers[n]) g_gameHooks.front.UTIL_timerFire(t);
  BOSS_lightFade(g.arenaLights, kBigLight);
}

// ---------------------------------------------------------------------------
// Death cameras

namespace {

// The registered Diemos's root matrix and the game camera; false without
// either.
bool dieCamParts(const MTX** boss, HX_CAMERA** camera) {
  // The matrix handed out belongs to the live model, so callers use it at once and don't keep it.
  // Both results count only when true is returned.
  EntityRec* e = BOSS_findRegistered(BOSS_ID_DIEMOS);
  HX_MODEL* model = e ? GAME_ext(e)->model : nullptr;
  *camera = g_gameHooks.front.GCAM_getRenderCamera();
  if (!model || !*camera) return false;
  *boss = &MODEL_getRootLink(model)->world;
  return true;
}

}  // namespace

void DIEMOS_diemos1DieCam() {
  const MTX* b;
  HX_CAMERA* camera;
  if (!dieCamParts(&b, &camera)) return;
  // Straight down from 5 units above, up along the boss's Y axis.
  BOSS_placeCameraLookDown(camera, {b->m[1][0], b->m[1][1], b->m[1][2]}, {b->m[3][0], b->m[3][1], b->m[3][2] + 5.0f});
}

// Rows 0 and 1 of the matrix are the boss's X and Y axes, row 3 its position. The axes lose their
// Z part, so a tilted boss doesn't change the camera's height. Unrotated at the origin, the eye is
// at (-1, -0.75, 1.5) and looks at (0, 0.15, 0.35).
void DIEMOS_diemos2DieCam() {
  const MTX* b;
  HX_CAMERA* camera;
  if (!dieCamParts(&b, &camera)) return;
  const VEC3 p = {b->m[3][0], b->m[3][1], b->m[3][2]};
  const VEC3 bx = {b->m[0][0], b->m[0][1], 0.0f};
  const VEC3 by = {b->m[1][0], b->m[1][1], 0.0f};
  const VEC3 eye = {p.x - (0.75f * by.x + bx.x), p.y - (0.75f * by.y + bx.y), p.z + 1.5f};
  const VEC3 target = {p.x + 0.15f * by.x, p.y + 0.15f * by.y, p.z + 0.35f};
  BOSS_placeCameraLookAt(camera, eye, target);
}

// ---------------------------------------------------------------------------
// Scripted-event commands

namespace {

const float kBigNodeMargin = 1.0f;
const float kBigBeamMargin = 2.5f;

void bigLightOn(DiemosGlobals& g) { BOSS_lightOn(g.arenaLights, kBigLight, kBigNodeMargin, kBigBeamMargin); }

// Counts lights that are really on, not broken switches. The bound on count keeps it inside the
// array when an arena has fewer than four lights, and no lights at all gives 0.
int32_t switchLightsOn(const DiemosGlobals& g) {
  int32_t n = 0;
  for (int32_t i = 1; g.arenaLights && i <= 3 && i < g.arenaLights->count; ++i) n += g.arenaLights->lights[i].on != 0;
  return n;
}

void cmdLightOn(const SeArg*, int32_t) {
  DiemosGlobals& g = *DIEMOS_globals();
  // From here on cmdSwitchOn turns the big light on directly instead of running its event and
  // raising the stage again.
  g.bigLightOn = 1;
  bigLightOn(g);
}

void cmdSwitchOn(const SeArg* args, int32_t count) {
  EntityRec* sw = count >= 1 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
  // The length test keeps name + 6 inside the string; "Switch3" then yields light 3.
  if (!sw || std::strlen(sw->name) < 6) return;
  DiemosGlobals& g = *DIEMOS_globals();
  BOSS_lightOn(g.arenaLights, std::atoi(sw->name + 6), 0.0f, 0.0f);
  // The big light needs the three switch lights burning together, so the first two switches stop
  // here.
  if (switchLightsOn(g) != 3) return;
  // A big light already counting keeps its time (and its timer stays the
  // one the slot holds, for the free and the reaction to reach).
  if (!g.bigLightTimer)
    g.bigLightTimer = g_gameHooks.front.UTIL_timerCreate(DIEMOS_BIG_LIGHT_TICKS, DIEMOS_bigLightTimerEnd, nullptr);
  EntityRec* p = DIEMOS_player();
  PLAYER_setMagicFxLevel(p, 0.0f);
  if (g.bigLightOn) {
    bigLightOn(g);
    return;
  }
  // Reached while bigLightOn is still 0: the event runs with the player as its argument, and a
  // registered Diemos of kind 2 goes up a stage.
  const SeArg arg = BOSS_seEntity(p);
  SE_runEvent(DIEMOS_EVENT_G2_BIG_LIGHT, &arg, 1);
  EntityRec* boss = diemosOfKind(2);
  if (DiemosState* s = DIEMOS_state(boss)) advanceStage(boss, s, kDrift2);
}

void cmdOrientPlayer(const SeArg*, int32_t) {
  EntityRec* p = DIEMOS_player();
  HX_MODEL* model = p ? GAME_ext(p)->model : nullptr;
  HX_MTXLINK* root = model ? MODEL_getRootLink(model) : nullptr;
  if (!root) return;
  // Facing the origin: the heading of the direction to it, the model's back
  // (its Y axis) pointing away from it.
  const VEC3 away = {root->local.m[3][0], root->local.m[3][1], 0.0f};
  VEC3 y;
  // A player standing exactly on the origin has no direction to it and is left as it is.
  if (VEC_normalize(&y, &away) <= 0.0f) return;
  GameEntityExt* x = GAME_ext(p);
  // Setting the three angles alike and the progress to 0 leaves no unfinished turn that could
  // swing the player away again.
  x->appliedFacing = x->facing = x->turnStart = IV_vectorYaw(&away) + 3.14159265f;
  x->turnProgress = 0.0f;
  const VEC3 z = {0.0f, 0.0f, 1.0f};
  VEC3 ax;
  // Y and the upright Z give the third axis. A player at (0, 5, 0) gets Y = (0, 1, 0) and X = (1,
  // 0, 0), an unrotated matrix. Row 3 isn't written, so the position stays.
  VEC_cross(&ax, &y, &z);
  const VEC3* rows[3] = {&ax, &y, &z};
  for (int r = 0; r < 3; ++r) {
    root->local.m[r][0] = rows[r]->x;
    root->local.m[r][1] = rows[r]->y;
    root->local.m[r][2] = rows[r]->z;
  }
  // The root was changed by hand, so the pose, the link's matrices and then the collision are
  // brought up to date with it.
  MODEL_applyAnimation(model);
  HX_mtxLinkUpdate(root);
  ECOLL_resetWorldCollision(p);
}

void cmdStopSpawnCounters(const SeArg*, int32_t) {
  // Holds back new enemies without losing the time already counted; the light timers aren't
  // touched. An empty slot is skipped, so the command does no harm when nothing is pending.
  DiemosGlobals& g = *DIEMOS_globals();
  for (void* t : {g.spawnTimer, g.reinforceTimer})
    if (t) g_gameHooks.front.UTIL_timerPause(t);
}

void cmdStartSpawnCounters(const SeArg*, int32_t) {
  DiemosGlobals& g = *DIEMOS_globals();
  for (void* t : {g.spawnTimer, g.reinforceTimer})
    if (t) g_gameHooks.front.UTIL_timerResume(t);
}

void cmdPlayCeilingSound(const SeArg*, int32_t) {
  auto* bank = static_cast<SoundBank*>(g_gameHooks.front.AUDIO_bankGet("miscBoss"));
  const int32_t cue = bank ? SOUND_findCue(bank, "CeilingMove") : -1;
  if (cue >= 0) {
    const int32_t voice = SOUND_play2D(bank, cue);
    // A failed play is stored as 0, so the stop command finds nothing to stop.
    DIEMOS_globals()->ceilingVoice = voiceWord(voice > 0 ? voice : 0);
  }
  // Pairs with the AUDIO_bankGet above, also when the cue wasn't found.
  if (bank) g_gameHooks.front.AUDIO_bankRelease(bank);
}

void cmdStopCeilingSound(const SeArg*, int32_t) {
  DiemosGlobals& g = *DIEMOS_globals();
  if (const int32_t voice = voiceOf(g.ceilingVoice)) SOUND_stop(voice);
  // Forgetting the key makes a second stop do nothing.
  g.ceilingVoice = nullptr;
}

}  // namespace

void DIEMOS_registerSECommands() {
  static const SeCommandDef kCommands[] = {
      {"lightOn", "", cmdLightOn, 0},
      {"switchOn", "E", cmdSwitchOn, 0},
      {"orientPlayer", "", cmdOrientPlayer, 0},
      {"stopSpawnCounters", "", cmdStopSpawnCounters, 0},
      {"startSpawnCounters", "", cmdStartSpawnCounters, 0},
      {"playCeilingSound", "", cmdPlayCeilingSound, 0},
      {"stopCeilingSound", "", cmdStopCeilingSound, 0},
  };
  SE_addCommands("DiemosSE.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
}

// ---------------------------------------------------------------------------
// Message handlers

namespace {

// The second argument sets the drift base as 1.5 / value: 30 gives 0.05, the same as kDrift1, and
// the 25 of the second arena gives 0.06, kDrift2.
int onLight1(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  DIEMOS_lightHit(BOSS_msgEntity(args, 0), 30.0f);
  return 0;
}
int onLight2(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  DIEMOS_lightHit(BOSS_msgEntity(args, 0), 25.0f);
  return 0;
}

// The player's hit on a Diemos: the victim and its attacker when that is
// the player, else false.
bool playerHitOn(MsgWord* args, EntityRec** boss, FightDamageRecord** hit) {
  // The state test drops the player's hits on other enemies, since DIEMOS_state finds none for
  // them.
  return BOSS_hitBy(args, FIGHT_KIND_PLAYER, boss, hit) && DIEMOS_state(*boss);
}

int onDamaged1(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* boss;
  FightDamageRecord* hit;
  if (playerHitOn(args, &boss, &hit)) DIEMOS_playerHit(boss, FIGHT_hitAttacker(hit), hit->magicKind);
  return 0;
}
int onDamaged3(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* boss;
  FightDamageRecord* hit;
  if (playerHitOn(args, &boss, &hit)) DIEMOS_diemos3PlayerHit(boss);
  return 0;
}

// The fight module's own handler copies the hit into the victim first: the
// player-hit handlers run in the last pass and cancel it there.
const BossHandlerRow kCapture[] = {
    {DIEMOS_onAttacked, DIEMOS_MSG_ATTACKED, 0},
    {DIEMOS_onCaptured, DIEMOS_MSG_CAPTURED, 0},
    {DIEMOS_onReleased, DIEMOS_MSG_RELEASED, 0},
};
const BossHandlerRow kSetup1[] = {
    {onLight1, DIEMOS_MSG_LIGHT, 0},
    {BOSS_onEntityMessage<DIEMOS_diemos1Switch>, DIEMOS_MSG_BROKEN, 0},
    {onDamaged1, FMESS_DAMAGED, MSG_HANDLER_LAST},
};
const BossHandlerRow kSetup2[] = {
    {onLight2, DIEMOS_MSG_LIGHT, 0},
    {BOSS_onEntityMessage<DIEMOS_diemos2Switch>, DIEMOS_MSG_BROKEN, 0},
    {onDamaged1, FMESS_DAMAGED, MSG_HANDLER_LAST},
};
// No row for broken switches: this encounter reacts to light messages directly.
const BossHandlerRow kSetup3[] = {
    {BOSS_onEntityMessage<DIEMOS_diemos3LightHit>, DIEMOS_MSG_LIGHT, 0},
    {onDamaged3, FMESS_DAMAGED, MSG_HANDLER_LAST},
};

// Adding and removing go through the same tables, so a close takes out exactly what its set-up put
// in. The capture handlers join each of the three set-ups, and another number does nothing.
void setHandlers(int32_t setup, bool add) {
  if (setup == 1) BOSS_setHandlers(kSetup1, add);
  if (setup == 2) BOSS_setHandlers(kSetup2, add);
  if (setup == 3) BOSS_setHandlers(kSetup3, add);
  if (setup >= 1 && setup <= 3) BOSS_setHandlers(kCapture, add);
}

}  // namespace

void DIEMOS_addHandlers(int32_t setup) { setHandlers(setup, true); }
void DIEMOS_removeHandlers(int32_t setup) { setHandlers(setup, false); }
