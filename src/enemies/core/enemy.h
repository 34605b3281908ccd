// The enemy class: type ids and class names, the data block every enemy
// entity carries, the module's counters, aggression and difficulty, the
// per-frame callbacks (think, physics, brains) with the frame list of
// enemies to animate, and the small operations other code uses to kill,
// freeze, hold, level up or change the variant of an enemy.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/core/tuning.h"
#include "game/main/gameentity.h"
#include "script/core/script.h"
#include "shell/core/maths.h"
#include "world/path/route.h"

struct AnimTable;
struct EnemySoundList;
struct SoundBank;
struct EnemyDataBlock;
struct EnemyStateTable;

// ---------------------------------------------------------------------------
// Type ids

enum : int32_t {
  ENEMY_TYPE_AXEMAN = 0,
  ENEMY_TYPE_SWORDMAN = 1,
  ENEMY_TYPE_TWOSWORDS = 2,
  ENEMY_TYPE_CYCLOPS = 3,
  ENEMY_TYPE_TRIDENTGIRL = 4,
  ENEMY_TYPE_GIMP = 5,
  ENEMY_TYPE_THELOST = 6,
  ENEMY_TYPE_SPARTOI_SWORD = 7,
  ENEMY_TYPE_SPARTOI_TRIDENT = 8,
  ENEMY_TYPE_SPARTOI_TWOSWORDS = 9,
  ENEMY_TYPE_SPARTOI_CYCLOPS = 10,
  ENEMY_TYPE_SPARTOI_AXEMAN = 11,
  ENEMY_TYPE_FETTER = 12,
  ENEMY_TYPE_FURY = 13,
  ENEMY_TYPE_TALOS = 14,
  ENEMY_TYPE_DUMMY = 15,
  ENEMY_TYPE_COUNT = 16,
};

// The class kind of every enemy class.
enum : int32_t { ENEMY_CLASS_KIND = 2 };

// Type id of a class name (any case), -1 for any other name.
int32_t ENEMY_typeFromClassName(const char* className);
// Class name of a type id, null outside 0..15.
const char* ENEMY_classNameFromType(int32_t type);
// 1 for a type id in 0..15.
inline bool ENEMY_validType(int32_t type) { return type >= 0 && type < ENEMY_TYPE_COUNT; }
// The skeleton types 7..11.
inline bool ENEMY_isSkeletonType(int32_t type) { return type >= ENEMY_TYPE_SPARTOI_SWORD && type <= ENEMY_TYPE_SPARTOI_AXEMAN; }

// ---------------------------------------------------------------------------
// Bits

// Activity flags (data word 0).
enum : uint32_t {
  ENEMY_ACT_ACTIVE = 0x1,
  ENEMY_ACT_WAYPOINTS = 0x2,
  ENEMY_ACT_GUARD = 0x4,
  ENEMY_ACT_DEBUG_TEXT = 0x8,
};

// Status flags (data word 2).
enum : uint32_t {
  ENEMY_ST_WAS_ACTIVE = 0x1,
  ENEMY_ST_DORMANT_POSE = 0x2,
  ENEMY_ST_SPAWNING = 0x4,
  ENEMY_ST_FACE_PLAYER = 0x8,
  ENEMY_ST_SPAWN_TAUNT = 0x10,
  ENEMY_ST_DEAD = 0x20,
  ENEMY_ST_OFF = 0x40,
  ENEMY_ST_LIMBO = 0x80,
  ENEMY_ST_POSE_FROZEN = 0x100,
  ENEMY_ST_SPAWN_DIE = 0x200,
  ENEMY_ST_ATTACK_REQUEST = 0x400,
  ENEMY_ST_ATTACKING = 0x800,
  ENEMY_ST_LANDED = 0x1000,
  ENEMY_ST_ROAR = 0x2000,
  ENEMY_ST_HELD = 0x8000,
  ENEMY_ST_PULLED = 0x10000,
  ENEMY_ST_KILL_PENDING = 0x20000,
  ENEMY_ST_ROAR_PUSH = 0x40000,
};

// AI requests (data word 13).
enum : uint32_t {
  ENEMY_RQ_HUNT = 0x1,
  ENEMY_RQ_LOCK = 0x2,
  ENEMY_RQ_MOVE_IN = 0x4,
  ENEMY_RQ_MOVE_OUT = 0x8,
  ENEMY_RQ_MOVE_LEFT = 0x10,
  ENEMY_RQ_MOVE_RIGHT = 0x20,
  ENEMY_RQ_ATTACK = 0x40,
  ENEMY_RQ_BLOCK = 0x80,
  ENEMY_RQ_HURT = 0x100,
  ENEMY_RQ_DIE = 0x400,
  ENEMY_RQ_TAUNT = 0x800,
  ENEMY_RQ_KILLING_MOVE = 0x1000,
};

// Game flags of the entity record that enemies use beside the shared ones.
enum : uint32_t {
  ENEMY_GF_1 = 0x1,
  ENEMY_GF_AWAKE = 0x2,
  ENEMY_GF_80 = 0x80,
  ENEMY_GF_HURT = 0x1000,
  ENEMY_GF_NOT_ATTACKER = 0x8000,
  ENEMY_GF_40000 = 0x40000,
};

// Player relation bits (data word 104).
enum : uint32_t {
  ENEMY_REL_LOCK = 0x1,
  ENEMY_REL_SECOND = 0x2,
  ENEMY_REL_8 = 0x8,
  ENEMY_REL_20 = 0x20,
};

// Variants (data word 5) and resource groups (word 7).
enum : int32_t {
  ENEMY_VARIANT_NORMAL = 0,
  ENEMY_VARIANT_SHADE = 1,
  ENEMY_VARIANT_FLAME = 2,
  ENEMY_VARIANT_ELECTRIC = 3,
  ENEMY_GROUP_BASE = 0,
  ENEMY_GROUP_CHAMPION = 1,
  ENEMY_GROUP_SHADE = 3,
  ENEMY_GROUP_FLAME = 4,
  ENEMY_GROUP_ELECTRIC = 5,
};

// ---------------------------------------------------------------------------
// Records

// An entity kept across frames: the record is read only while it still
// holds the entity of the serial, so a released (or reused) record counts
// as none.
struct EnemyRef {
  EntityRec* entity;
  uint32_t serial;
};
void ENEMY_refSet(EnemyRef* ref, EntityRec* entity);
EntityRec* ENEMY_refGet(const EnemyRef* ref);

typedef void (*EnemyStateFn)(EntityRec* enemy);
typedef void (*EnemyBrainFn)(EntityRec* enemy);

// State slots of the state table.
enum : int32_t {
  ENEMY_STATE_DYING = 0,
  ENEMY_STATE_DEAD = 1,
  ENEMY_STATE_HURT = 2,
  ENEMY_STATE_IDLE = 8,
  ENEMY_STATE_LOCKED = 11,
  ENEMY_STATE_ACTIVATED = 17,
  ENEMY_STATE_TAUNT = 18,
  ENEMY_STATE_LIMBO = 19,
  ENEMY_STATE_CORPSE_REMOVAL = 20,
  ENEMY_STATE_HELD = 24,
  ENEMY_STATE_SLOTS = 25,
};

// A type's state functions by slot, its animation ids and event hooks (56
// words; an empty slot is null).
struct EnemyStateTable {
  EnemyStateFn states[ENEMY_STATE_SLOTS];  // 0-24
  int32_t anims[15];                       // 25-39
  int32_t word40;                          // 30 in the base table
  int32_t words41[2];
  EnemyStateFn deathHook;  // 43
  EnemyStateFn events[12];  // 44-55
};

// A model variant row of a type: key 0 normal, 1 champion, 3 shade, 4
// flame, 5 electric; a key of 7 ends the rows. The text is the animation
// bound to the model (none: the model's own); groups 0 and 2 load it with
// the row's node flags and rate (0: 30 frames a second).
struct EnemyVariantRow {
  int32_t key;
  const char* model;
  const char* text;
  uint32_t animFlags = 0;
  float animRate = 0.0f;
};

// The enemy's particle effects and health bar: the effects shown (cleared
// while dormant), created, and the particle engine's own flag set at
// creation; the frame task that draws the health bar; for the shade, flame,
// sparks and eye glow each an active flag and the id of its particle group
// (0 for none).
struct FrameTask;
enum : int32_t { ENEMY_FX_SHADE = 0, ENEMY_FX_FLAME = 1, ENEMY_FX_SPARKS = 2, ENEMY_FX_EYES = 3, ENEMY_FX_COUNT = 4 };
struct EnemyEffectsRecord {
  int32_t visible;
  int32_t created;
  int32_t engineFlag;
  FrameTask* task;
  int32_t active[ENEMY_FX_COUNT];
  uint16_t groups[ENEMY_FX_COUNT];
};

// One enemy's game data, hung off its game entity record. The numbers are
// the words of the block it stands for.
struct EnemyDataBlock {
  uint32_t activity;                     // 0
  int32_t attackCommitted;               // 1
  uint32_t status;                       // 2
  int32_t type;                          // 3
  int32_t champion;                      // 4
  int32_t variant;                       // 5
  int32_t word6;                         // 6
  int32_t group;                         // 7
  float healthFraction;                  // 8
  int32_t levelIndex;                    // 9
  EnemyBrainFn brain;                    // 10
  EnemyStateFn state;                    // 11
  EnemyStateFn previousState;            // 12
  uint32_t requests;                     // 13
  VEC3 wantedDirection;                  // 14-16
  float moveSpeed;                       // 17
  float turnRate;                        // 18
  uint32_t groundProbes;                 // 19
  float moveLength;                      // 20
  VEC3 move;                             // 21-23
  EnemyRef target;                       // 24
  int32_t word25;                        // 25 (type use)
  float targetDistance;                  // 26
  VEC3 targetDirection;                  // 27-29
  float targetYawError;                  // 30
  VEC3 goalOffset;                       // 31-33
  float targetToGoal;                    // 34
  float goalDistance;                    // 35
  int32_t chaseDecision;                 // 36
  uint32_t chaseDecisionTime;            // 37
  uint32_t debugBits;                    // 38
  EnemyStateTable* stateTable;           // 39
  AnimTable* animTable;                  // 40
  const EnemyAttackDef* attackDefs;      // 41
  int32_t attackDefCount;                // 42
  const EnemyAttackSequence* sequences;  // 43
  int32_t sequenceCount;                 // 44
  const EnemyAttackSequence* chosen;     // 45
  int32_t sequenceStage;                 // 46
  float stageWait;                       // 47
  int32_t word48;                        // 48 (type use)
  float attackWeight;                    // 49
  float attackRange;                     // 50
  int32_t goalValid;                     // 51
  VEC3 goal;                             // 52-54
  float attackDelay;                     // 55
  int32_t attackPatience;                // 56
  float lockMoveTimer;                   // 57
  EnemyLevelRow level;                   // 58-86
  float damageModifier;                  // 87
  const EnemyTypeTuning* tuning;         // 88
  EnemySoundList** animSounds;           // 89 (normal, and shade/flame/electric)
  EnemyRef alertRelay;                   // 90
  float alertTimer;                      // 91
  int32_t scratch;                       // 92
  int32_t word93;                        // 93
  int32_t hitKind;                       // 94
  int32_t deathKind;                     // 95
  int32_t hitWeaponKind;                 // 96
  int32_t attackerMagicKind;             // 97
  uint32_t tauntTime;                    // 98
  uint32_t roarStart;                    // 99
  int32_t roarLength;                    // 100
  float roarGain;                        // 101
  float roarPushDone;                    // 102
  const EnemyVariantRow* variantRows;    // 103
  uint32_t relation;                     // 104
  int32_t word105;                       // 105 (type use)
  int32_t relationClass;                 // 106
  void* reserved;                        // 107
  void* spawnAnim;                       // 108
  int32_t activationValue;               // 109
  void* corpse;                          // 110
  int32_t corpseCountdown;               // 111
  int32_t gibOnRemoval;                  // 112
  int32_t skinIndex;                     // 113
  int32_t skinVariant;                   // 114
  int32_t skinLayer;                     // 115
  int32_t damageStage;                   // 116
  SoundBank* soundBank;                  // 117
  EnemyRef killer;                       // 118
  int32_t skeletonBlend;                 // 119
  int32_t word120;                       // 120 (type use)
  int32_t ignoredHits;                   // 121
  int32_t recentHits;                    // 122
  uint32_t lastHitTime;                  // 123
  EnemyEffectsRecord effects;            // 124-172
  uint32_t healthBarMarks;               // 173
  int32_t words174[4];                   // 174-177 (type use)
  EntityRec* nextQueued;                 // 178
  void* typeRecord;                      // 179 (type use)
  EnemyRef holder;                       // 180 a Gimp's holding Fetter
  // Set by the spawner: frames before another hit may land (counted down
  // by the frame time x 30), and the pickup the enemy carries.
  float hitCooldown;
  int32_t carriesPickup;
  int32_t pickupType;
  int32_t pickupItem;
  // The hurt multiplier a hurt reaction returns to, the speed the last
  // knock-back started the push at, and whether this roar push queued its
  // sound.
  float baseHurtMultiplier;
  float knockBackSpeed;
  int32_t roarCueQueued;
  // The waypoint route (its lists exist only while the enemy has one) and
  // the node it calls home, -1 none.
  PathRoute route;
  int32_t routeNode;
  // The body node (the model's link of the reference name) as last found,
  // with the model, its link serial and the name it was found for: used
  // while all three are unchanged.
  const HX_MODEL* nodeModel;
  uint32_t nodeSerial;
  const char* nodeName;
  HX_MTXLINK* node;
};

// The first variant row of the key, none when the rows (ended by key 7)
// have none.
const EnemyVariantRow* ENEMY_findVariantRow(const EnemyVariantRow* rows, int32_t key);

// The enemy block of an entity: none for none or a non-enemy.
EnemyDataBlock* ENEMY_data(EntityRec* enemy);
// Attack definition and sequence by number (from 1); none outside the
// enemy's rows.
const EnemyAttackDef* ENEMY_attackDef(EntityRec* enemy, int32_t number);
const EnemyAttackSequence* ENEMY_sequence(EntityRec* enemy, int32_t number);
// The position of an entity's model (its root link): 0 without a model.
int ENEMY_position(EntityRec* entity, VEC3* out);

// The module's counts: this frame's active, targeting and attacking
// enemies, the same three of the last frame, the player's watched bits,
// the last look at them (ms) and the streak.
struct EnemyCounters {
  int32_t active;
  int32_t targeting;
  int32_t attacking;
  int32_t lastActive;
  int32_t lastTargeting;
  int32_t lastAttacking;
  uint32_t watchedBits;
  uint32_t lookTime;
  int32_t streak;
};

// The skin counts of a type: skin variants, layers, damage stages.
struct EnemySkinCounts {
  int32_t variants;
  int32_t layers;
  int32_t stages;
};

// A type's own lookups (none for a type without them).
struct EnemyTypeLookups {
  const EnemyVariantRow* (*variant)(int32_t key);
  const char* (*idleAnim)();
  const char* (*attackAnim)();
};

struct EnemyModuleState {
  int32_t classRegistered;
  EnemyCounters counters;
  float aggression;    // 0.95
  int32_t patience;    // aggression x 21 truncated
  int32_t difficulty[3];
  EntityRec* frameList;  // enemies queued to animate this frame
  int32_t frameHandlerAdded;
  EntityClassDef* enemyClass;
  EnemyStateTable baseTable;
  EnemyTypeLookups typeLookups[ENEMY_TYPE_COUNT];
  EnemySkinCounts skins[ENEMY_TYPE_COUNT];
};
extern EnemyModuleState g_enemy;

// ---------------------------------------------------------------------------
// Class and lifecycle

void ENEMY_classInit();
void ENEMY_moduleShutdown();
void ENEMY_createData(EntityRec* enemy);
void ENEMY_free(EntityRec* enemy);
void ENEMY_initCommon(EntityRec* enemy, int32_t type, const EnemyTypeTuning* tuning, const EnemyVariantRow* rows);

// The state of a slot becomes current (the current one previous) and is
// called; an empty slot or a missing table leaves the state as it is.
void ENEMY_enterState(EntityRec* enemy, int32_t slot);
// The same transition into a state that is no slot of the table (a type's
// own states); none leaves the state as it is.
void ENEMY_enterStateFn(EntityRec* enemy, EnemyStateFn state);

// Callbacks of the game-entity passes.
void ENEMY_think(EntityRec* enemy);
void ENEMY_physics(EntityRec* enemy);
void ENEMY_brains(EntityRec* enemy);
// Once per frame after the passes, and at segment leave.
void ENEMY_frameBegin();
// The queued enemies animated, the list emptied (the frame list's pass).
void ENEMY_runFrameList();

// ---------------------------------------------------------------------------
// Levels, attacks and variants

void ENEMY_setLevel(EntityRec* enemy, int32_t level);
void ENEMY_chooseAttackWeight(EntityRec* enemy, int32_t halve);
void ENEMY_setAttackRange(EntityRec* enemy, int32_t kind);
int32_t ENEMY_effectiveLevel(EntityRec* enemy);
void ENEMY_setChampion(EntityRec* enemy, int32_t on);
void ENEMY_setShade(EntityRec* enemy, int32_t on);
void ENEMY_setFlame(EntityRec* enemy, int32_t on);
void ENEMY_setElectric(EntityRec* enemy, int32_t on);
void ENEMY_applyVariant(EntityRec* enemy);
void ENEMY_applyScale(EntityRec* enemy);
void ENEMY_resetHealth(EntityRec* enemy);
void ENEMY_computeSkinIndex(EntityRec* enemy);
EnemySkinCounts ENEMY_skinCounts(int32_t type);
// A type's skin counts, set by its class init.
void ENEMY_setSkinCounts(int32_t type, int32_t variants, int32_t layers, int32_t stages);

// ---------------------------------------------------------------------------
// Kills, holds and drain

void ENEMY_kill(EntityRec* enemy, int32_t withAnim);
void ENEMY_killBy(EntityRec* killer, EntityRec* enemy);
void ENEMY_bomb(const VEC3* centre, float radius);
void ENEMY_killAllOfType(int32_t type);
void ENEMY_killAll();
void ENEMY_freezeAll();
void ENEMY_unfreezeAll();
void ENEMY_release(EntityRec* enemy);
void ENEMY_setHeld(EntityRec* enemy, int32_t on);
void ENEMY_setMoribund(EntityRec* enemy, int32_t on);
float ENEMY_drain(EntityRec* enemy, float amount, float* outHealth, EntityRec* drainer);
EntityRec* ENEMY_resurrect(EntityRec* old, int32_t type, const char* name, void* spawnAnim, int32_t killOld);
void ENEMY_markAttackLanded(EntityRec* attacker, EntityRec* victim);
void ENEMY_setHitBit(EntityRec* enemy, int32_t index);
void ENEMY_damageHook(EntityRec* attacker, EntityRec* victim, FightDamageRecord* hit);

// ---------------------------------------------------------------------------
// Aggression and difficulty

void ENEMY_setAggression(float value);
void ENEMY_calcDifficulty();
int32_t ENEMY_getDifficulty(EntityRec* enemy, int32_t setting);

// ---------------------------------------------------------------------------
// Lookups

// The body node: the model's link of the entity's reference name, or null;
// an enemy remembers it until its model, the model's links or the name
// change.
HX_MTXLINK* ENEMY_getNode(EntityRec* entity);
const EnemyVariantRow* ENEMY_typeVariant(const char* className, int32_t key);
const char* ENEMY_typeIdleAnimPath(const char* className);
const char* ENEMY_typeAttackAnimPath(const char* className);
SoundBank* ENEMY_getSoundBank(EntityRec* enemy);

// Scripted-event commands of the enemy. table implemented here.
struct SeArg;
void ENEMY_cmdKill(const SeArg* args, int32_t count);
void ENEMY_cmdFreezeAll(const SeArg* args, int32_t count);
void ENEMY_cmdUnfreezeAll(const SeArg* args, int32_t count);
void ENEMY_cmdMoribund(const SeArg* args, int32_t count);
void ENEMY_cmdRunKillingMove(const SeArg* args, int32_t count);
void ENEMY_cmdCalcDifficulty(const SeArg* args, int32_t count);

// Clears the module's state (tests).
void enemy_clear();

// Message names.
#define ENEMY_MSG "ENEMY"
#define ENEMY_ACTIVATE "ENEMY_ACTIVATE"
#define ENEMY_DEACTIVATE "ENEMY_DEACTIVATE"
#define ENEMY_DEATH_ANIM_FINISHED "ENEMY_DEATH_ANIM_FINISHED"
#define CYCLOPS_ELECTRIC_CHARGE "CYCLOPS_ELECTRIC_CHARGE"
#define CYCLOPS_ELECTRIC_STRIKE "CYCLOPS_ELECTRIC_STRIKE"
#define ENEMY_TIMETODIE "ENEMY_TIMETODIE"
#define ENEMY_ATTACK "ENEMY_ATTACK"
#define ENEMY_REACTION "ENEMY_REACTION"
#define ENEMY_RESURRECTION "ENEMY_RESURRECTION"
#define ENEMY_FLOOR_HIT "ENEMY_FLOOR_HIT"
#define ENEMY_SPAWN "ENEMY_SPAWN"
#define ENEMY_DEADLY "ENEMY_DEADLY"
