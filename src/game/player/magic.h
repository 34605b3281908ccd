// The player's three magics, fed by the blood (magic energy) that hits earn
// and drained while one runs: kind 1 Herc (invincibility and a forward
// shockwave), kind 2 Pluto (four wraiths that seize enemies, drain their
// health and heal the player) and kind 3 Jove (every hit and death blow
// throws a damaging ring). This module starts, ends, drains and fires them,
// gives hits and death blows their magic effect, runs the wraiths, and owns
// the magic's particle systems, light, tints and sounds, reached through the
// MagicServices record (the demo has no effect file or bank: then nothing is shown
// or played). Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "shell/msg/msg.h"
#include "shell/core/hookslots.h"

struct EntityRec;
struct HxPeEngine;
struct HxPeGroup;
struct HX_LIGHT;
struct HX_MODEL;

enum : int32_t {
  MAGIC_NONE = 0,
  MAGIC_HERC = 1,
  MAGIC_PLUTO = 2,
  MAGIC_JOVE = 3,
  MAGIC_RINGS = 20,
  MAGIC_WRAITHS = 4,
};

// Drain per second of each kind, and the blood gain factors.
inline constexpr float MAGIC_HERC_DRAIN = 0.8325f;
inline constexpr float MAGIC_PLUTO_DRAIN = 0.666f;
inline constexpr float MAGIC_JOVE_DRAIN = 0.999f;
inline constexpr float MAGIC_GAIN_IDLE = 0.35f;
inline constexpr float MAGIC_GAIN_ACTIVE = 0.0875f;

// Wraith states.
enum : int32_t {
  WRAITH_SPAWN = 1,
  WRAITH_IDLE = 2,
  WRAITH_TO_READY = 3,
  WRAITH_READY = 4,
  WRAITH_TO_ENEMY = 5,
  WRAITH_ON_ENEMY = 6,
  WRAITH_KILL = 7,
  WRAITH_KILLING = 8,
  WRAITH_DRAIN = 9,
  WRAITH_RELEASE = 10,
  WRAITH_RETURN = 11,
  WRAITH_BANISH = 12,
  WRAITH_GONE = 14,
};

// What the magic reaches of the sound engine, the particle engine, the
// player's light, the screen tint and the feedback sequences. Each slot
// left empty keeps its default: sounds through the shell's sound engine
// (skipped when the bank is not loaded), systems through the particle engine
// set by MAGIC_setParticleEngine (the player's copy of the magic group, the
// effect file's systems), the light through the renderer's lights (none
// while the renderer is not started), tints and feedback through the game's
// hooks. Without the engine or the effect file nothing is shown.
#define MAGIC_SERVICE_SLOTS(X)                                                                   \
  /* A 3-D voice of the cue of the bank at `position`, following it while                        \
     `follow` is set; the voice key, or -1. */                                                   \
  X(int32_t, playSound, (const char* bank, const char* cue, const float* position, int follow))  \
  X(void, stopSound, (int32_t key))                                                              \
  X(int, soundPlaying, (int32_t key))                                                            \
  /* A particle system of the player's effects by name (null: none). */                          \
  X(void*, findSystem, (EntityRec * player, const char* name))                                   \
  /* Starts the system, at `at` when not null. */                                                \
  X(void, startSystem, (void* system, const MTX* at, float scale))                               \
  X(void, stopSystem, (void* system))                                                            \
  /* Ends the system: it emits no more, and goes out when its last particle                      \
     dies. */                                                                                    \
  X(void, endSystem, (void* system))                                                             \
  /* The player's light: on or off, its colour ramping to `colour` over `ms`. */                 \
  X(void, light, (EntityRec * player, int32_t on, const float colour[4], float ms))              \
  /* The screen tint ramping to the colour over `seconds`. */                                    \
  X(void, tint, (float r, float g, float b, float a, float seconds))                             \
  /* A feedback sequence by key (1 rumble1, 8 shakeSmall1, 24 hercBoom, 25                       \
     plutoDrain). */                                                                             \
  X(void, feedback, (int32_t key))                                                               \
  /* The time between the last two effects render passes, milliseconds. */                       \
  X(float, frameTime, ())                                                                        \
  /* The hits the magic deals (defaults: the player's hand-sent hits). */                        \
  X(int, sendDamage,                                                                             \
    (EntityRec * attacker, EntityRec * target, float damage, int32_t hitKind, int32_t deathKind, \
     uint32_t flags))                                                                            \
  X(int, sendFakeHit,                                                                            \
    (EntityRec * attacker, EntityRec * target, float damage, int32_t hitKind, uint32_t flags))   \
  X(int, sendKill, (EntityRec * attacker, EntityRec * target, int32_t deathKind, uint32_t flags))

struct MagicServices {
  MAGIC_SERVICE_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(MagicServices, MAGIC_SERVICE_SLOTS(HOOK_ROW))
// Copies the record in (null: every default).
void MAGIC_setServices(const MagicServices* fx);
// The record as installed (MAGIC_init fills its empty slots with the
// defaults, and the magic does again before each use).
const MagicServices* MAGIC_services();
// The particle engine the default system slots drive (null: none, nothing
// shown). Set by the game before MAGIC_init; cleared before the engine goes.
void MAGIC_setParticleEngine(HxPeEngine* engine);
HxPeEngine* MAGIC_particleEngine();
// Deactivates every system of the group and of its sub-groups, their
// particles dropped.
void MAGIC_resetGroupSystems(HxPeGroup* group);

// One damage ring.
struct MagicRing {
  int32_t active;
  float inner;
  float outer;
  float cone;
  float damage;
  float radius;  // the current radius, carried from inner to outer
  float step;    // radius gained per frame
  MTX matrix;
};

struct MagicWraith {
  int32_t active;
  int32_t index;
  int32_t previousState;
  int32_t state;
  int32_t seenState;  // the state of the last pass (-1 before the first)
  uint32_t stateStart;  // game time, ms
  uint32_t lastFakeHit;
  EntityRec* target;
  float blend;
  float blendSpeed;
  float animTime;   // ms into the state's animation
  float animLength; // ms
  int32_t killSlotTaken;
  MTX matrix;
  void* drainSpears;
  void* healthTracers;
  // The wraith's model instance, its animation bound at the pivot bone (null
  // without the model file), the clip playing on it (-1 none) and whether it
  // is in the effects context.
  HX_MODEL* model;
  int32_t clip;
  int32_t shown;
};

// The magic effects record of one player.
struct PlayerMagicFx {
  EntityRec* player;
  int32_t setUp;
  int32_t dormant;
  // Running flags.
  int32_t hercRunning;
  int32_t joveRunning;
  int32_t plutoRunning;
  int32_t plutoEnding;
  int32_t deathMode;
  int32_t scripted;
  int32_t boom2;
  // Herc shockwave.
  float shockRadius;
  int32_t shockActive;
  // Rings.
  MagicRing rings[MAGIC_RINGS];
  int32_t ringsBusy;
  // Wraiths.
  MagicWraith wraiths[MAGIC_WRAITHS];
  int32_t killSlot;  // -1 free
  float drainStrength;
  MTX formation;
  // Sounds: the looping and attack voices of Herc and of Jove, their start
  // times and the mark that the attack still waits for its loop.
  int32_t hercLoop, hercAttack, joveLoop, joveAttack;
  uint32_t hercStart, joveStart;
  int32_t hercMark, joveMark;
  // The position the loop voices follow: owned here, written by the magic
  // task under the audio lock.
  float soundPosition[3];
  // Power-up effects and their on flags.
  int32_t damageOn, armourOn, angelOn, horShroudOn;
  int32_t powerUpVoice;
  void* systems[24];
  // Frames of the magic's task left to each one-off system (a shockwave, a
  // hit, a pop) before it is ended; 0: none pending.
  int32_t burstFrames[24];
  // The player's copy of the magic group in the particle engine (0: none).
  uint16_t peGroup;
  // The player's light, 12.5 above its head (null without a renderer).
  HX_LIGHT* light;
  void* task;
};

// Once, from the player class registration: the effect file and the wraith
// resources.
void MAGIC_init();
// Frees what MAGIC_init made.
void MAGIC_shutdown();
// At spawn, once per player: the effects record and the per-frame magic task.
void MAGIC_playerSetup(EntityRec* player);
void MAGIC_dormant(EntityRec* player);
void MAGIC_activate(EntityRec* player);
void MAGIC_free(EntityRec* player);
// The player's effects record (null before set-up).
PlayerMagicFx* MAGIC_record(EntityRec* player);
// The drain rate of the running magic (0 while a script holds it).
void PLAYER_setMagicFxLevel(EntityRec* player, float level);

void MAGIC_start(EntityRec* player, int32_t kind);
void MAGIC_end(EntityRec* player);
void MAGIC_drain(EntityRec* player);
void MAGIC_update(EntityRec* player, int32_t kind);
void MAGIC_checkKind(EntityRec* player);
void MAGIC_hercBurst(EntityRec* player);

// Hit and death effects (victim hurt with damage > 0 / killed by the player).
void MAGIC_hitEffect(EntityRec* player, EntityRec* victim);
void MAGIC_hitEffect2(EntityRec* player, EntityRec* victim);
void MAGIC_deathEffect(EntityRec* player, EntityRec* victim);
void MAGIC_joveHit(EntityRec* player, EntityRec* victim);

// Rings: started at a matrix; dropped when all twenty slots are busy (0).
int MAGIC_startRing(EntityRec* player, const MTX* matrix, float inner, float outer, float cone, float damage);
void MAGIC_ringDamage(EntityRec* player, const MTX* centre, float inner, float outer, float cone, float damage);

// The per-frame magic task of a player (answers 1: it stays).
int MAGIC_frameTask(uintptr_t player);
void MAGIC_wraithUpdate(EntityRec* player);
// ET_KILL: a killed wraith target sends its wraith back to idle.
void MAGIC_wraithTargetKilled(EntityRec* killed);
int MAGIC_wraithKillHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
// Pluto users and whether the ET_KILL handler is in (tests).
int32_t MAGIC_plutoUsers();
int MAGIC_killHandlerAdded();
// The length of a wraith animation (0 spawn, 1 idle, 2 to enemy, 3 on
// enemy, 4 kill, 5 to ready, 6 ready), milliseconds; one second each until
// set.
void MAGIC_setWraithAnimLength(int32_t anim, float ms);
float MAGIC_wraithAnimLength(int32_t anim);

// Boss encounters.
void MAGIC_startByScript(EntityRec* player);
void MAGIC_endByScript(EntityRec* player);

// Power-up effects.
void MAGIC_startDamageEffect(EntityRec* player);
void MAGIC_startDamageEffectHigh(EntityRec* player);
void MAGIC_endDamageEffect(EntityRec* player);
void MAGIC_startArmourEffect(EntityRec* player);
void MAGIC_startArmourEffectHigh(EntityRec* player);
void MAGIC_startInvulnerableEffect(EntityRec* player);
void MAGIC_endArmourEffect(EntityRec* player);
void MAGIC_endArmourEffectTimed(EntityRec* player);
void MAGIC_startAngelEffect(EntityRec* player);
void MAGIC_stopAngelEffect(EntityRec* player);
void MAGIC_stopPowerUpEffects(EntityRec* player);
void MAGIC_refreshPowerUpEffects(EntityRec* player);
void MAGIC_startTeleportEffect(EntityRec* player);

// Whether the entity is the target of a wraith of the scripted-event global
// "player".
int MAGIC_isWraithTarget(EntityRec* entity);
