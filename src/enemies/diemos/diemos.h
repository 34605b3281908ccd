// The Diemos boss kinds: the three classes (the two arena fights and the
// ally a Phobos summons), their shared records, the summoned waves, the
// sag, the approach and beam grab, the reactions, dying, the capture
// messages and the arena camera's adjustment while the beam plays.
//
// Every Diemos keeps a DiemosState in its data block's encounter record;
// the module record DiemosGlobals is shared by the kinds and by the
// encounter scripting (set-ups, lights, switches), so one Diemos encounter
// runs at a time. Entities held across frames are references: a freed one
// counts as none.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"
#include "shell/core/maths.h"
#include "shell/msg/msg.h"

struct ArenaLightSet;
struct HX_MTXLINK;

// The Diemos animation ids (the shared AnimTable of the family).
enum : int32_t {
  DIEMOS_ANIM_IDLE = 1,
  DIEMOS_ANIM_IDLE2 = 2,
  DIEMOS_ANIM_IDLE3 = 3,
  DIEMOS_ANIM_KNOCK_BACK = 4,
  DIEMOS_ANIM_REACTION_FLOOR = 5,
  DIEMOS_ANIM_DEMATERIALISE = 6,
  DIEMOS_ANIM_REMATERIALISE = 7,
  DIEMOS_ANIM_DROP = 8,
  DIEMOS_ANIM_SAGGING = 9,
  DIEMOS_ANIM_RISE = 10,
  DIEMOS_ANIM_KNOCK_BACK_RISE = 11,
  DIEMOS_ANIM_SUN_STRUGGLE = 12,
  DIEMOS_ANIM_SWEEP_ATTACK = 13,
  DIEMOS_ANIM_BEAM_IN = 14,
  DIEMOS_ANIM_BEAM = 15,
  DIEMOS_ANIM_BEAM_OUT = 16,
  DIEMOS_ANIM_COUNT = 16,
};

// Phases of a Diemos.
enum : int32_t {
  DIEMOS_PHASE_FROZEN = 0,    // frozen by a capture effect
  DIEMOS_PHASE_CAPTURED = 1,
  DIEMOS_PHASE_NORMAL = 2,
  DIEMOS_PHASE_SAG = 3,
  DIEMOS_PHASE_BEAM = 4,
};

// DiemosState flags.
enum : uint32_t {
  DIEMOS_F_HELD = 0x1,           // Diemos3 held by a light
  DIEMOS_F_SPAWN_PENDING = 0x4,
  DIEMOS_F_ARMED = 0x20,         // the approach was started by a light
  DIEMOS_F_PLAYER_HELD = 0x40,   // the player is held in the beam
  DIEMOS_F_VULNERABLE = 0x80,    // sagging
};

// The words of the data block's encounter record the Diemos kinds use.
enum : int32_t {
  DIEMOS_ENC_STAGE = 0,           // the stage, 1 at creation
  DIEMOS_ENC_END_SUPPRESSED = 1,  // the end event is not run
};

// Control flag of the data block a Diemos sets at creation beside lock-on.
enum : uint32_t { DIEMOS_CF_10 = 0x10, DIEMOS_CF_8 = 0x8 };

struct DiemosWaveEntry {
  int32_t type;     // ground: class index; reinforcement: enemy type index
  int32_t level;
  int32_t variant;  // 0 normal, 1 shade, 2 flame, 3 electric, 4 champion
};

// One stage of a kind's waves.
struct DiemosWaveRow {
  int32_t maxAlive;  // spawning goes on while the group holds fewer
  int32_t total;     // enemies to spawn in the stage
  int32_t sagLoops;  // Sagging cycles of the sag
  int32_t groundCount;
  DiemosWaveEntry ground[4];
  int32_t reinforceCount;
  DiemosWaveEntry reinforce[4];
};

enum : int32_t { DIEMOS_STAGES = 3 };

// The kinds' wave rows, indexed by stage - 1 (kind 1, 2 or 3; none else).
const DiemosWaveRow* DIEMOS_waveRows(int32_t kind);

// One Diemos.
struct DiemosState {
  float driftSpeed;
  int32_t phase;
  EnemyRef anchor;        // Diemos3: the boss it stays beside
  float holdDistance;     // Diemos3 while held, at most 2
  VEC3 holdDirection;     // Diemos3: unit, from the anchor to Diemos
  int32_t spawned;        // enemies spawned in the current stage
  const DiemosWaveRow* waveTable;
  uint32_t flags;
  int32_t sagLoops;
  int32_t kind;           // 1, 2 or 3
};

// A pending spawn: where, by which boss, and the corpse a reinforcement
// replaces.
struct DiemosSpawnRecord {
  VEC3 position;
  EnemyRef boss;
  EnemyRef corpse;
  int32_t used;
};

// The module record.
struct DiemosGlobals {
  EnemyRef enemiesGroup;
  ArenaLightSet* arenaLights;
  int32_t setupDone;
  int32_t nameCounter;
  int32_t litSwitches;
  void* bigLightTimer;
  void* switchTimers[4];    // switches 1 to 3 use slots 1 to 3
  int32_t switchUser[4];    // the switch numbers 1 to 4, the slots' timer users
  void* spawnTimer;
  void* reinforceTimer;
  DiemosSpawnRecord spawnRecord;
  DiemosSpawnRecord reinforceRecord;
  // Dying.
  int32_t dyingSetUp;
  int32_t endEventStarted;
  int32_t driftFeedbackStarted;
  int32_t diemos2Dying;       // the big-light timer's end does nothing
  int32_t diemos3ThinkAllowed;
  float dyingDrift;
  int32_t dyingKind;
  int32_t bigLightOn;
  void* ceilingVoice;
  HX_MTXLINK* handLinks[2];   // "cpBipDeimos L Hand", "cpBipDeimos R Hand"
  MTX grabMatrix;
  VEC3 grabPosition;
  MTX beamMatrix;             // the "DiemosShoot" group's reference matrix
  // Frame-sync handler of the beam start is installed.
  int32_t beamSyncInstalled;
  // The cavern's pillars 1 to 3 (index 0 unused): 0 standing, 1 broken and
  // lit, 2 done. Every Phobos creation clears them.
  int32_t pillarStates[4];
};

// The module record (never null).
DiemosGlobals* DIEMOS_globals();
// The state of a Diemos (none for any other entity).
DiemosState* DIEMOS_state(EntityRec* boss);
// The current stage word of a boss (none without a data block).
int32_t* DIEMOS_stage(EntityRec* boss);

// Class inits of the three kinds, and all three in order (run after the
// boss class init).
void DIEMOS_classInit();
void DIEMOS_diemos1ClassInit();
void DIEMOS_diemos2ClassInit();
void DIEMOS_diemos3ClassInit();

// The kinds' tunings ("Diemos1" serves Diemos2), attack definitions and the
// family's animation table.
BossTuning* DIEMOS_tuning(int32_t kind);
BossAttackDef* DIEMOS_attackDefs(int32_t kind);
AnimTable* DIEMOS_animTable();
// The compiled-in frame rate of an animation id (0 outside the table).
float DIEMOS_baseFrameRate(int32_t id);

// The arena camera's Diemos adjustment (by the animation in the boss's
// animation slot).
void DIEMOS_cameraOverride(EntityRec* boss, VEC3* offset, float* fov, float* blend);
// A freed enemy stops being the corpse of a pending reinforcement.
void DIEMOS_forgetCorpse(EntityRec* entity);
// Diemos3: the boss it stays beside; shows the fight gauge.
void DIEMOS_setAnchor(EntityRec* diemos3, EntityRec* anchor);
// Diemos3: a new wave (spawned 0, fight gauge shown).
void DIEMOS_resetWave(EntityRec* diemos3);
// What Diemos3 asks of its anchor (the Phobos kinds answer): whether it is
// present in the arena, and calling it back once Diemos3's wave is spent
// and its group empty. Without them the anchor counts as absent and the
// call does nothing.
typedef int (*DiemosAnchorPresentFn)(EntityRec* anchor);
typedef void (*DiemosAnchorRecallFn)(EntityRec* anchor);
void DIEMOS_setAnchorCallbacks(DiemosAnchorPresentFn present, DiemosAnchorRecallFn recall);

// Sub-states (data block mode 2) and steps the encounter handlers use.
void DIEMOS_sag(EntityRec* boss);
void DIEMOS_approach(EntityRec* boss);
void DIEMOS_beamGrab(EntityRec* boss);
void DIEMOS_arrival(EntityRec* boss);
// Back to the behaviour table: phase 2, mode 1, alert or default state.
void DIEMOS_resume(EntityRec* boss);
// Gives a player held in the beam back (input, faces Diemos, bigHit,
// enemies unfrozen); nothing unless the player is held.
void DIEMOS_releasePlayer(EntityRec* boss);
// Multiplies the shared table's frame rates (all but ids 2 and 3) by
// 1 + 0.025 x stage.
void DIEMOS_speedUpAnims(int32_t stage);

// The capture messages' handlers (added by the encounter set-ups).
int DIEMOS_onAttacked(MsgHandle, MsgHandlerHandle, MsgWord* args);
int DIEMOS_onCaptured(MsgHandle, MsgHandlerHandle, MsgWord* args);
int DIEMOS_onReleased(MsgHandle, MsgHandlerHandle, MsgWord* args);

// The particle groups of the beam.
#define DIEMOS_FX_PRE "DiemosPre"
#define DIEMOS_FX_DRAW "DiemosDraw"
#define DIEMOS_FX_SHOOT "DiemosShoot"
// The death cameras the encounter set-ups register.
#define DIEMOS1_DIE_CAM "Diemos1DieCam"
#define DIEMOS2_DIE_CAM "Diemos2DieCam"
#define DIEMOS_BANK "NewDiemos"
// The sound message (entity, bank name, cue name).
#define DIEMOS_PLAYENTITYSOUND "PLAYENTITYSOUND"

// Forgets the module record and restores the table's rates (tests).
void DIEMOS_clear();
