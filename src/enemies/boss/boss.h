// The boss framework: the boss class (kind 3 on "GameEntityClass"), the
// data block every boss carries, the per-kind behaviour table of state
// functions and animation ids, the tuning records the boss library fills,
// and the per-frame callbacks (action, interaction, brains) that run a
// boss's state machine.
//
// A boss kind copies the template table, overrides entries by position,
// points the data block at its table, tuning and animation table, and picks
// the mode and the first state. Requests from the combat steps reach the
// states through the request flags of the block.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/core/enemy.h"
#include "game/main/gameentity.h"
#include "shell/core/maths.h"

struct AnimTable;
struct AnimTableEntry;
struct AnimNode;
struct PathRoute;
struct PathNetwork;

// The class kind of every boss class.
enum : int32_t { BOSS_CLASS_KIND = 3 };

// Boss identities (data word 5).
enum : int32_t { BOSS_ID_PHOBOS = 0, BOSS_ID_DIEMOS = 1 };

// State flags (word 1).
enum : uint32_t {
  BOSS_SF_ACTIVE = 0x1,
  BOSS_SF_PATHS = 0x2,       // navigates by the path network
  BOSS_SF_KIND2 = 0x4,       // the current attack is of kind 2
  BOSS_SF_CONTACT = 0x10,    // read by the collidable models' contact test
};

// Control flags (word 3).
enum : uint32_t {
  BOSS_CF_WAS_ACTIVE = 0x1,
  BOSS_CF_FORCED_SEQUENCE = 0x4,
  BOSS_CF_LOCK_ON = 0x20,
  BOSS_CF_HOLD_STEP = 0x80,  // holds the attack state's step
};

// Request flags (word 14).
enum : uint32_t {
  BOSS_RQ_REROUTE = 0x1,
  BOSS_RQ_ENGAGED = 0x2,
  BOSS_RQ_MOVE1 = 0x4,
  BOSS_RQ_MOVE2 = 0x8,
  BOSS_RQ_MOVE3 = 0x10,
  BOSS_RQ_MOVE4 = 0x20,
  BOSS_RQ_MOVES = 0x3c,
  BOSS_RQ_ATTACK = 0x40,
  BOSS_RQ_HURT = 0x80,
  BOSS_RQ_DYING = 0x200,
};

// Game flags of the entity record that bosses use beside the shared ones.
enum : uint32_t {
  BOSS_GF_1 = 0x1,
  BOSS_GF_LOCK_ON = 0x2,
  BOSS_GF_4 = 0x4,
  BOSS_GF_RESTART = 0x8,
  BOSS_GF_POSE = 0x200,      // go to entry 2
  BOSS_GF_IN_REACTION = 0x1000,
  BOSS_GF_HAS_TARGET = 0x100000,
};

// Entries of the behaviour table.
enum : int32_t {
  BOSS_THINK = 0,
  BOSS_REACT = 1,
  BOSS_POSE = 2,
  BOSS_ONE_SHOT = 3,
  BOSS_START_WALK = 4,
  BOSS_ATTACK_STATE = 5,
  BOSS_DEFAULT = 6,
  BOSS_SETTLE = 7,
  BOSS_PATH_WALK = 8,
  BOSS_ALERT = 9,
  BOSS_RETURN = 10,
  BOSS_MOVE1 = 11,
  BOSS_MOVE4 = 14,
  BOSS_STATE_COUNT = 15,
  BOSS_CHOOSE_DYING = 15,
  BOSS_CHOOSE_HURT = 16,
  BOSS_ANIM_DYING = 17,
  BOSS_ANIM_HURT = 18,
  BOSS_ANIM_POSE = 19,
  BOSS_ANIM_ONE_SHOT = 20,
  BOSS_ANIM_ATTACK = 21,
  BOSS_ANIM_IDLE = 22,
  BOSS_ANIM_WALK = 23,
  BOSS_ANIM_ALERT = 24,
  BOSS_ANIM_RETURN = 25,
  BOSS_ANIM_MOVE1 = 26,
  BOSS_ANIM_MOVE4 = 29,
  BOSS_TABLE_WORDS = 30,
};

typedef void (*BossStateFn)(EntityRec* boss);
typedef int32_t (*BossChooserFn)(EntityRec* boss);

// A kind's state functions, its two reaction choosers and its animation
// ids (30 words, numbered as the entries above).
struct BossBehaviourTable {
  BossStateFn states[BOSS_STATE_COUNT];  // 0-14
  BossChooserFn choosers[2];             // 15 dying, 16 hurt
  int32_t anims[13];                     // 17-29
};

// One level of a boss (the row in force lives in the data block).
struct BossLevelVars {
  const char* model;
  float scale;
  float health;
  float speedModifier;
  float damageModifier;
  float maxAttackWeight;
  float minAttackWeight;
  float maxAttackRange;
  float minAttackRange;
  float attackArcSpan;
  float lurkRange;
  float lurkArcSpan;
  float walkRange;
  float lockBreakOffset;
  float minAttackDelay;
  float maxAttackDelay;
  float attackSpeedModifier;
  int32_t maxAlerts;  // negative: unlimited
  float alertRadius;
  float alertHeight;
  float alertWaitTime;
  float walkSpeed;
  float runSpeed;
  float lockSpeed;
  float attentionDistance;
  float redrawHealthFraction;
  float separationModifier;
};

// One attack (numbered from 1 in the tuning).
struct BossAttackDef {
  int32_t kind;      // 2: only while the target holds an action; hits do not turn or push
  int32_t reaction;  // the hit-reaction word of the boss's hits
  int32_t phased;    // lead-in, loop, lead-out
  int32_t loopCount;
  BossStateFn start;
  BossStateFn end;
  int32_t leadIn;  // the only animation of an attack that is not phased
  int32_t loop;
  int32_t leadOut;
  float rangeMin;
  float rangeMax;
  float swingArc;  // degrees, the full angle
  float speedModifier;
  float predictTime;  // seconds
  float damageModifier;
  float pushbackModifier;
  float rotSpeed;  // degrees
};

// One attack sequence of one to three attacks.
struct BossAttackSequence {
  int32_t minLevel;
  int32_t count;
  int32_t swingArc;
  float probability;
  int32_t attack1;
  float wait1;
  int32_t attack2;
  float wait2;
  int32_t attack3;
  float leadIn;
  float leadOut;
};

// A hurt reaction (key 0) or dying animation (key 1); filter 0 matches any.
struct BossReactionRow {
  int32_t key;
  int32_t anim;
  float weight;
  int32_t filter;
};

// One encounter's tuning, filled by the boss library.
struct BossTuning {
  BossLevelVars* levels;
  int32_t levelCount;
  BossAttackDef* attackDefs;
  int32_t attackDefCount;
  BossAttackSequence* sequences;
  int32_t sequenceCount;
  BossReactionRow* reactions;
  int32_t reactionCount;
};

// The level variables every boss starts with.
extern const BossLevelVars BOSS_defaultLevelVars;

// One boss's data, hung off its game entity record; numbered as the fields
// of the block.
struct BossDataBlock {
  uint32_t stateFlags;                  // 1
  int32_t sequenceChosen;               // 2
  uint32_t controlFlags;                // 3
  uint8_t attackHitMarks[5];            // 4 (the kinds' encounter fields)
  int32_t encounter[8];                 // 4
  int32_t identity;                     // 5
  int32_t level;                        // 6
  int32_t mode;                         // 7: 0 none, 1 state, 2 script state
  BossStateFn preState;                 // 8
  BossStateFn brainsHook;               // 9
  BossStateFn current;                  // 10
  BossStateFn previous;                 // 11
  BossStateFn scriptState;              // 12
  BossStateFn kindSlot;                 // 13
  uint32_t requests;                    // 14
  VEC3 moveDirection;                   // 15
  float crossFadeRate;                  // 16
  float turnRate;                       // 17
  uint32_t probeBits;                   // 18
  float steerMagnitude;                 // 19
  VEC3 steerDirection;                  // 20
  EnemyRef target;                      // 21
  float targetDistance;                 // 22
  VEC3 targetDirection;                 // 23
  float targetAngle;                    // 24
  VEC3 targetToHome;                    // 25
  float targetToHomeLength;             // 25
  BossBehaviourTable* table;            // 26
  AnimTable* animTable;                 // 27
  int32_t kindWord28;                   // 28
  const BossAttackSequence* sequences;  // 29
  int32_t sequenceCount;                // 29
  const BossAttackSequence* chosen;     // 30
  int32_t step;                         // 30
  float stepWait;                       // 30
  int32_t forcedSequence;               // 30
  float attackWeight;                   // 31
  float attackDistance;                 // 31
  int32_t homeSet;                      // 31
  VEC3 home;                            // 31
  float attackCountdown;                // 31
  float moveTime;                       // 31
  BossLevelVars vars;                   // 32
  BossTuning* tuning;                   // 33
  EnemyRef alertPartner;                // 34
  float alertTimer;                     // 34
  int32_t scratch;                      // 34
  int32_t champion;                     // 35
  void* championData;                   // 36
  int32_t hurtFilter;                   // 37
  int32_t dyingFilter;                  // 37
  int32_t hitWord;                      // 38
  int32_t kindWords39[2];               // 39
  int32_t attackPhase;                  // 40
  int32_t phased;                       // 40
  BossStateFn attackEnd;                // 40
  int32_t loopCounter;                  // 40
  int32_t kindWord41;                   // 41
  void* effects;                        // 41
  AnimSoundList* animSounds;            // 41
  // Kept beside the fields above: the route over the path network, the home
  // node, the entity id of the target, the blend root the start-walk and
  // settle states watch (each boss its own), the arbitration's stand point,
  // the push speed a hit starts the reaction with and the hurt multiplier a
  // reaction returns to.
  PathRoute* route;
  int32_t homeNode;
  uint32_t targetId;
  AnimNode* blendRoot;
  VEC3 standPoint;
  int32_t standValid;
  float pushStart;
  float baseHurtMultiplier;
  // The debug display bits (BOSS_DEBUG_*) and the debug text flag the
  // editable variables switch.
  uint32_t debugBits;
  int32_t debugText;
  // The kind's own record for its encounter code (owned and freed by the
  // kind).
  void* encounterRecord;
};

// The block of a boss (none for none or an entity of another kind).
BossDataBlock* BOSS_data(EntityRec* boss);
// The tuning's attack definition by number (from 1); none outside the rows.
const BossAttackDef* BOSS_attackDef(EntityRec* boss, int32_t number);
// The waypoint network of the current level, or none.
PathNetwork* BOSS_network();

// The registry of the current fight: two entries of {identity, boss}.
struct BossRegistryEntry {
  int32_t key;  // -1 empty
  EnemyRef boss;
};

// One family's resources: loaded on demand, unloaded once the last user
// lets go.
typedef void (*BossSlotFn)();
struct BossResourceSlot {
  int32_t loaded;
  BossSlotFn load;
  BossSlotFn unload;
  int32_t users;
  int32_t unloadPending;
};

struct BossModuleState {
  int32_t classRegistered;
  EntityClassDef* bossClass;
  BossBehaviourTable templ;
  BossRegistryEntry registry[2];
  // The bosses of the current fight in order, and the two families' slots.
  EnemyRef active[2];
  int32_t activeCount;
  BossResourceSlot slots[2];
  // Shared by all bosses: the feasibility test's stall counter and the last
  // target distance it saw.
  int32_t stallCount;
  float lastDistance;
};
extern BossModuleState g_boss;

// ---------------------------------------------------------------------------
// Class and lifecycle

void BOSS_classInit();
// A boss kind's class on "BossClass" (found again when registered before):
// kind code 3, its create and free callbacks, the boss script methods, and
// "BossLib" registered. None when the class cannot be made.
EntityClassDef* BOSS_registerKindClass(const char* name, void (*create)(EntityRec*), void (*free)(EntityRec*));
void BOSS_moduleShutdown();
void BOSS_createData(EntityRec* boss);
void BOSS_free(EntityRec* boss);
// Copies the template into dest; answers dest.
BossBehaviourTable* BOSS_copyBehaviourTable(BossBehaviourTable* dest);

// Per-frame callbacks.
void BOSS_action(EntityRec* boss);
void BOSS_interaction(EntityRec* boss);
void BOSS_brains(EntityRec* boss);
void BOSS_updateModel(EntityRec* boss);

// The state change: the entry becomes current (the old one previous) and
// runs at once, seeing its entry.
void BOSS_changeState(EntityRec* boss, int32_t entry);
// The direct switch: the entry runs without its entry.
void BOSS_switchDirect(EntityRec* boss, int32_t entry);

// Animation.
int BOSS_playAnim(AnimTable* table, int32_t id, EntityRec* boss);
void BOSS_crossFade(EntityRec* boss, AnimTable* table, int32_t id, float duration);
int BOSS_animWillEnd(EntityRec* boss);
AnimNode* BOSS_rootNode(EntityRec* boss);
int32_t BOSS_chooseReaction(EntityRec* boss, int32_t key, int32_t filter);
void BOSS_releaseModelAndAnim(const char* name);
// The animation slot (behaviour word 21): the id of the animation a kind's
// sub-state plays.
int32_t& BOSS_animSlot(BossDataBlock* d);
// Plays an animation of the boss's table, keeps its id in the slot, and
// sets its speed when one is given.
void BOSS_playSlot(EntityRec* boss, BossDataBlock* d, int32_t id, float speed = 0.0f);
// Gives a boss its model and rig: the shadow on the pelvis bone, the head
// bone with the player's look-at callback, root-bone control on the pivot,
// animator flags 23, and the combat hit volumes.
void BOSS_setUpRig(EntityRec* boss, const char* model, const char* pelvis, const char* head, const char* pivot);
// A family's table whose entries are a copy of compiled-in ones, made on
// first use: the copy's rates back to the compiled-in ones (the load state
// of each entry stays), and all but ids 2 and 3 (the walk and the run)
// multiplied by 1 + 0.025 x stage, cumulatively.
void BOSS_restoreAnimRates(AnimTable* table, const AnimTableEntry* compiled);
void BOSS_speedUpAnims(AnimTable* table, const AnimTableEntry* compiled, int32_t stage);

// Routes.
int BOSS_routeDirection(EntityRec* boss, VEC3* out);
int BOSS_nextNodeUsable(EntityRec* boss);
// Makes the node the boss occupies (the route's, or the node nearest to its
// model without a route) usable again.
void BOSS_releaseNode(EntityRec* boss);

// The shared bits of the hurt reaction word the breakables read.
int32_t BOSS_hurtKind(EntityRec* boss);

// Clears the module's state (tests).
void boss_clear();

// Message names.
#define BOSS_MSG "BOSS"
#define BOSS_ACTIVATE "BOSS_ACTIVATE"
#define BOSS_DEACTIVATE "BOSS_DEACTIVATE"
#define BOSS_DEATH_ANIM_FINISHED "BOSS_DEATH_ANIM_FINISHED"
#define BOSS_ATTACK "BOSS_ATTACK"
#define BOSS_REACTION "BOSS_REACTION"
#define BOSS_DEADLY "BOSS_DEADLY"
// The game camera's message that switches to a special camera by name.
#define BOSS_CAMERA_MSG "camera"
