// The Phobos boss kinds: the three classes (the greenhouse fight, the
// cavern fight with its pillars and the closing fight in which Phobos
// summons a Diemos3), their shared records, the animation table and tuning
// of the family, the attack cycle with its stage speeds and rest times,
// creation and freeing, the arena camera's adjustment, the push, the
// reactions and dying that the behaviour tables hold, and the scripted
// sub-states (recovery, taunt, teleport, vanish, reappear) with the steps
// the encounter scripting shares.
//
// Every Phobos keeps a PhobosState in its data block's encounter record; the
// module record PhobosGlobals is shared by the kinds and by the encounter
// scripting, so one Phobos encounter runs at a time. Entities held across
// frames are references: a freed one counts as none.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"
#include "shell/core/maths.h"

struct ArenaLightSet;

// The Phobos animation ids (the shared AnimTable of the family).
enum : int32_t {
  PHOBOS_ANIM_IDLE = 1,
  PHOBOS_ANIM_WALK = 2,
  PHOBOS_ANIM_RUN = 3,
  PHOBOS_ANIM_WALK2 = 4,
  PHOBOS_ANIM_HIT_STILL = 5,
  PHOBOS_ANIM_HIT_NON_HERC = 6,
  PHOBOS_ANIM_DAMAGED = 7,
  PHOBOS_ANIM_RECOVER = 8,
  PHOBOS_ANIM_TELE = 9,
  PHOBOS_ANIM_HIT_START = 10,
  PHOBOS_ANIM_HIT_END_PILLAR = 11,
  PHOBOS_ANIM_HIT_END_FALL = 12,
  PHOBOS_ANIM_SUMMON = 13,
  PHOBOS_ANIM_DYING = 14,
  PHOBOS_ANIM_BODY_SLAM = 15,
  PHOBOS_ANIM_STOMP = 16,
  PHOBOS_ANIM_SPIN = 17,
  PHOBOS_ANIM_R_SWIPE = 18,
  PHOBOS_ANIM_L_SWIPE = 19,
  PHOBOS_ANIM_BEAM_ALT = 20,
  PHOBOS_ANIM_REST = 21,
  PHOBOS_ANIM_RISE = 22,
  PHOBOS_ANIM_BEAM = 23,
  PHOBOS_ANIM_TAUNT = 24,
  PHOBOS_ANIM_LOCK_IN_WHIRL = 25,
  PHOBOS_ANIM_WHIRLWIND = 26,
  PHOBOS_ANIM_LOCK_OUT_WHIRL = 27,
  PHOBOS_ANIM_TELE_RECOVER = 28,
  PHOBOS_ANIM_COUNT = 28,
};

// The words of the data block's encounter record the Phobos kinds use; the
// five once-per-animation flags are the block's attack hit marks, which the
// attack state clears with every attack.
enum : int32_t {
  PHOBOS_ENC_STAGE = 0,           // 1 at creation, at most 12 where clamped
  PHOBOS_ENC_END_SUPPRESSED = 1,  // the end event is not run
  PHOBOS_ENC_ATTACK_CYCLE = 2,    // index into the kind's attack cycle
  PHOBOS_ENC_INTRO_PENDING = 3,   // 1 until the first taunt
  PHOBOS_ENC_MOVE_MODE = 4,       // PHOBOS_MOVE_*
  PHOBOS_ENC_STATE_SEEN = 5,      // the target was seen in player state 12 or 13
};

enum : int32_t { PHOBOS_MOVE_WALK = 0, PHOBOS_MOVE_BEAM = 1, PHOBOS_MOVE_RUN = 2 };

// Control flags of the data block a Phobos uses beside the framework's.
enum : uint32_t {
  PHOBOS_CF_FORCED_ATTACK = 0x8,  // the chosen sequence stands
  PHOBOS_CF_10 = 0x10,
  PHOBOS_CF_COMMITTED = 0x40,     // the attack no longer aims
};

// PhobosState flags.
enum : uint32_t {
  PHOBOS_F_LIGHT_STUN = 0x1,  // light stun pending
  PHOBOS_F_PRESENT = 0x2,     // present in the arena
  PHOBOS_F_PILLAR_HIT = 0x4,  // pillar hit pending
};

// One Phobos.
struct PhobosState {
  int32_t kind;        // 1, 2 or 3
  int32_t hits;        // Phobos3: player hits taken during Rest
  EnemyRef summoned;   // the Diemos3 it summoned
  int32_t hitsNeeded;  // 2 for Phobos3
  int32_t slams;       // Body_Slams finished since the last vanish
  uint32_t flags;
  // The motion words: the speed factor of the current stage, the walk, rest
  // and whirlwind timers (seconds) and the push a hit starts.
  float stageSpeed;
  float walkTimer;
  float restTimer;
  float whirlTimer;
  VEC3 pushDirection;
  float pushSpeed;
};

// The pending summon of Diemos3: where, and by which Phobos.
struct PhobosSummonRecord {
  VEC3 position;
  EnemyRef phobos;
};

// The module record.
struct PhobosGlobals {
  // Kept by every creation.
  int32_t commandsRegistered;
  int32_t setupDone;
  // Cleared by every creation.
  // The encounter's lights, owned by its set-up: the cavern's three arena
  // lights, or the closing fight's light set (its light 0 shines on Phobos).
  ArenaLightSet* arenaLights;
  void* soundBank;  // "Phobos"
  void* proneVoice;  // the voice key of "Prone" while it may play
  float cameraLift;           // added to the arena camera's height
  float cameraPitchOverride;  // radians, 0 none
  float cameraFovOverride;    // degrees, 0 none
  int32_t horBroken;
  int32_t endEventStarted;
  int32_t dyingFeedbackStarted;
  int32_t playerInSpecialState;
  int32_t whirlwindEnded;
  int32_t playerHurtByPhobos;
  int32_t pillarHits;
  int32_t lightHits;
  int32_t lastPillarHits;
  int32_t currentPillar;
  int32_t playerUsedMagicOnPush;
  int32_t laughPlayed;
  int32_t playerFound;
  int32_t pillarSequenceStarted;
  int32_t lightOffEventStarted;
  int32_t litPillar;
  int32_t summonArmed;
  int32_t phobos3Created;
  void* summonTimer;
  PhobosSummonRecord summonRecord;
  int32_t lightHandled;
};

// The module record (never null).
PhobosGlobals* PHOBOS_globals();
// The state of a Phobos (none for any other entity).
PhobosState* PHOBOS_state(EntityRec* boss);
// The stage word of a boss (none without a data block).
int32_t* PHOBOS_stage(EntityRec* boss);

// Class inits of the three kinds, and all three in order (run after the
// boss class init).
void PHOBOS_classInit();
void PHOBOS_phobos1ClassInit();
void PHOBOS_phobos2ClassInit();
void PHOBOS_phobos3ClassInit();

// The tuning under "Phobos", and the family's animation table.
BossTuning* PHOBOS_tuning();
AnimTable* PHOBOS_animTable();
// The compiled-in frame rate of an animation id (0 outside the table).
float PHOBOS_baseFrameRate(int32_t id);
// Multiplies the shared table's frame rates (all but ids 2 and 3) by
// 1 + 0.025 x stage.
void PHOBOS_speedUpAnims(int32_t stage);

// The kind's stage speed factor and Rest time (seconds) at a stage; a stage
// past a table's end reads its last entry, one below 1 the first.
float PHOBOS_stageSpeed(int32_t kind, int32_t stage);
float PHOBOS_restTime(int32_t kind, int32_t stage);
// The forced sequence index of a kind's attack cycle at an index, and the
// last index before the cycle wraps to 0.
int32_t PHOBOS_cycleEntry(int32_t kind, int32_t index);
int32_t PHOBOS_cycleLast(int32_t kind);

// Behaviour word 5: the attack state that picks the next attack of the
// cycle on entry and aims while Phobos is not committed.
void PHOBOS_attackState(EntityRec* boss);

// The arena camera's Phobos adjustment (boss, player, squared distance
// from the player to the bosses, the camera's horizontal distance from the
// arena centre, the arena limit, the pitch in and out): the game camera's
// field of view by distance or override, and the pitch by the camera lift
// or override.
void PHOBOS_cameraAdjust(EntityRec* boss, EntityRec* player, float distance2, float horizontal, float limit,
                         float* pitch);

// Behaviour word 1 of Phobos1 and Phobos2: the stagger reaction.
void PHOBOS_staggerReaction(EntityRec* boss);

// The push a hit starts: its speed, the target's facing as its direction,
// and whether the target's magic 1 was active.
void PHOBOS_push(EntityRec* boss, float speed);

// Behaviour word 1 of Phobos3: the reaction to its light, which ends in
// the vanish.
void PHOBOS_phobos3StaggerReaction(EntityRec* boss);

// The sub-states (mode 2). Recovery: entered when Body_Slam ends; the hit
// reactions play in it and it acts on their ends. Taunt: while Taunt plays.
// Teleport: Phobos2 away to the target. Vanish and reappear: Phobos3 out of
// the arena while its Diemos3 fights, and back.
void PHOBOS_recovery(EntityRec* boss);
void PHOBOS_taunt(EntityRec* boss);
void PHOBOS_teleport(EntityRec* boss);
void PHOBOS_vanish(EntityRec* boss);
void PHOBOS_reappear(EntityRec* boss);

// The taunt start: the player, "player1", found on the first one; the
// once-flags and the intro cleared; mode 2 with the taunt sub-state and
// Taunt played.
void PHOBOS_tauntStart(EntityRec* boss);
// Mode 2 with the vanish sub-state, and the wave of the summoned Diemos3
// (when there is one) reset.
void PHOBOS_startVanish(EntityRec* boss);
// Back to the behaviour table: mode 1, the re-route, reaction and attack
// requests cleared, the alert state when engaged, else the default state.
void PHOBOS_resume(EntityRec* boss);
// Phobos2's pillar band: the stage one higher, kept within 1..4 before the
// first pillar hit, 5..8 after one and 9..12 after two.
void PHOBOS_stageBand(EntityRec* boss);
// The once-per-animation flags cleared.
void PHOBOS_clearOnce(EntityRec* boss);
// The Diemos3 a Phobos summoned (none when gone or never summoned).
EntityRec* PHOBOS_summoned(EntityRec* boss);

// A cue of the "Phobos" bank at the boss, once the player was found.
void PHOBOS_sound(EntityRec* boss, const char* cue);
// "Prone" at the boss with its voice kept (the encounters stop it).
void PHOBOS_playProne(EntityRec* boss);

// Sent by scripted events to close the greenhouse door (no arguments).
#define PHOBOS_DOORCLOSE "PHOBOS_DOORCLOSE"
#define PHOBOS_BANK "Phobos"
// The sound message (entity, bank name, cue name).
#define PHOBOS_PLAYENTITYSOUND "PLAYENTITYSOUND"

// Forgets the module record and the kinds' set-up and restores the table's
// rates (tests).
void PHOBOS_clear();
