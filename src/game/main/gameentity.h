// The game's part of an entity record of the game-entity list: what follows
// the entity core's header in every record of that list. The game
// core, the enemies and the level objects each read and write their own
// fields of it; the level objects add their behaviour around this layout.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "world/entity/entity.h"

struct HX_MODEL;
struct HX_MTXLINK;
struct AnimNode;
struct WorldCollideState;
struct HitVolumeSet;
struct SoundSlot;
struct AnimSoundList;

// The list's records: 1024 bytes with 32-bit pointers, wider with native ones.
enum { GAME_ENTITY_RECORD_SIZE = 1536 };

// One hit: sent with FMESS_DAMAGED, and kept as an entity's pending hit
// (damage 0 and attacker state -1 or 0 when empty).
struct FightDamageRecord {
  int32_t victimVolume;     // -1: none
  HX_MTXLINK* victimLink;   // the victim's link nearest the attacking volume
  float damage;
  EntityRec* attacker;
  int32_t attackerVolume;
  int32_t attackerState;    // the key that selects a reaction
  int32_t weaponKind;
  int32_t magicKind;
  int32_t weaponLevel;
  int32_t hitKind;
  int32_t deathKind;
  uint32_t flags;           // bit 0 killing move possible, bit 2 weak hit
  // The attacker's serial when the record was made: the record is read after
  // a frame sync, when the attacker may be gone and its record reused.
  uint32_t attackerSerial;
  // The target's serial when the record was made (0: not given).
  uint32_t targetSerial;
};

// A row of an entity's reaction table; a null name ends the table.
struct FightReaction {
  const char* name;
  int32_t key;            // an attacker state
  int32_t reactionState;  // negative disables the row
  int (*test)(EntityRec* attacker, EntityRec* victim);
};

// A point followed on the model: a link, a collision node and an offset, and
// where it was found in the last two volume updates.
struct GameTrackedPoint {
  int32_t link;
  int32_t collisionNode;
  VEC3 offset;
  VEC3 point;
  VEC3 point07;  // 0.7 x the offset through the link
  VEC3 previous;
  VEC3 movement;
  int32_t valid;
};

// The request the world render context takes for a shadow.
struct GameShadowCaster {
  uint32_t casterCount;
  HX_MODEL* casters[16];
  uint32_t receiverCount;
  HX_MODEL* receivers[16];
  float radius;
};

// The game-entity pass messages (immediate) and the reset of an entity's
// placement.
#define GAMENT_ACTION "GAMENT_action"
#define GAMENT_BRAINS "GAMENT_brains"
#define GAMENT_RESET "GAMENT_reset"

typedef void (*GameEntityFn)(EntityRec* entity);
// Called with a hit the entity is about to deal; it may change the record
// (a damage of 0 or below cancels the hit).
typedef void (*GameDamageHookFn)(EntityRec* attacker, EntityRec* victim, FightDamageRecord* hit);

// Game flags (bits of gameFlags).
enum : uint32_t {
  GAMEFLAG_ON_GROUND = 0x20,
  GAMEFLAG_ANIM_PAUSED = 0x100,
  GAMEFLAG_DEAD = 0x400,
  GAMEFLAG_MOVE_ABSOLUTE = 0x800,
  GAMEFLAG_FIGHTER = 0x1000,
  GAMEFLAG_VISIBLE = 0x2000,
  GAMEFLAG_POSE_VALID = 0x4000,
  GAMEFLAG_COLLISION_OFF = 0x10000,
  GAMEFLAG_INTANGIBLE = 0x20000,
  GAMEFLAG_ANIM_SOUNDS = 0x800000,
  GAMEFLAG_OWN_TIME = 0x1000000,
  GAMEFLAG_POSE_CURRENT = 0x2000000,
  GAMEFLAG_PICKUP_EXPIRED = 0x10000000,
  GAMEFLAG_LIT = 0x20000000,
  GAMEFLAG_SHADOW = 0x40000000,
  GAMEFLAG_SHADOW_REGISTERED = 0x80000000u,
  GAMEFLAG_FRAMED = 0x200000,  // a player the camera keeps in view
};

struct GameEntityExt {
  int32_t hidden;  // set: the entity is not shown when it gets a model
  GameEntityFn action;
  GameEntityFn interaction;
  GameEntityFn brains;
  HX_MODEL* model;
  HitVolumeSet* hitVolumes;
  AnimNode* hitVolumeNode;
  const char* shadowAnchor;
  WorldCollideState* worldCollide;
  void* classData;  // the kind's own data block
  int32_t anchorBone;
  // The stronger of the hits that reached the entity since it last thought,
  // then what runs when a hit lands.
  FightDamageRecord pendingHit;
  GameDamageHookFn damageHook;
  GameEntityFn hitReceived;
  // Named reactions: table, row count, one enabled flag per row.
  const FightReaction* reactions;
  int32_t reactionCount;
  int32_t* reactionEnabled;
  int32_t staticModelMark;
  EntityRec* group;
  float health;
  float maxHealth;
  float appliedFacing;
  float facing;
  float turnStart;
  float turnProgress;
  float targetFacing;
  uint32_t gameFlags;
  uint32_t frameStartFlags;
  float restFacing;
  int32_t bonePairs[2][2];
  // Behaviour table state.
  int32_t state;
  int32_t previousState;
  // Damage intake.
  float invulnerabilityTimer;  // frames
  float invulnerabilityTime;
  float hurtMultiplier;
  float minHurtMultiplier;
  float maxHurtMultiplier;
  float hurtMultiplierModifier;
  float hitPushModifier;
  float initPushedSpeed;
  float pushedModifier;
  float pushSpeed;
  float stunned;  // frames an enemy stays stunned by a hit
  // Perception.
  float visualRange;
  float visualFov;
  float audioRange;
  float maxHeightDifference;
  int32_t headNode;
  GameTrackedPoint tracked[2];
  // Entity collision of the frame.
  AnimNode* collisionAnim;
  const char* referenceLink;
  int32_t volumesReset;
  MTX savedMatrix;
  MTX previousMatrix[2];
  VEC3 previousPosition;
  float bodyRadius;
  float lastDamageDealt;
  int32_t hitKind;
  int32_t deathKind;
  int32_t notHittable;
  uint32_t collideFrameFlags;  // bit 0: the entity may move this frame
  float driveSpeed;  // forward drive: distance per frame at 60 frames per second
  // Shadow.
  int32_t ownShadow;
  const float* shadowDefaults;
  float ownShadowParams[4];
  GameShadowCaster shadowCaster;
  float shadowSizeFactor;  // 1.2
  int32_t scriptRefs[3];
  SoundSlot* defaultSound;
  AnimSoundList* animSounds;
  float timeFactor;  // 1.0
  int32_t hasPickup;
  int32_t pickupType;
  int32_t pickupObject;
  EntityRec* lastAttacker;
  int32_t contextMask;  // bits 0 to 2 render contexts, 0x10 shown
  // Entity-versus-entity collision (game/combat/contact.h).
  EntityRec* frameNext;  // link of the frame's collision list
  int32_t putBackCount;
  float slideBudget;  // 0.8 at the start of each frame
  float knockbackTime;
  VEC3 knockbackVelocity;  // units per second
  VEC3 triggerStart;       // start of the segment of the trigger tests
  uint8_t status;          // bit 0: in transit (out of collision)
  // Collidable models: collision active, ignore start-inside, enemies only.
  int32_t collidableActive;
  int32_t collidableIgnoreInside;
  int32_t collidableEnemiesOnly;
  // A trigger, pickup, context model or breakable: who touched it.
  void (*touched)(const struct EcollTouch* touch);
  // The player's lock-on scan and head look, and its knock-back.
  ScriptRef autoTarget;        // the preferred opponent, 0 none
  ScriptRef pendingCandidate;  // a new best candidate waiting to take over
  float switchTimer;           // seconds the candidate has stayed the best
  float lookWeight;            // 0..1
  QUAT lookRotation;           // the head's last look, relative to the animation
  QUAT previousLookRotation;   // faded out after a target switch
  float lookFadeTimer;
  float damageTakenFactor;     // 1.0; the armour power-ups lower it
  float pushStrength;          // the knock-back the entity's own attack gives
  float pushDistance;
  float measuredSpeed;         // root motion of the frame times the frame rate
  // How hard the entity moves this frame: 1.0 under root motion, the stick
  // magnitude while running, 0 otherwise.
  float movementIntensity;
};

static_assert(sizeof(EntityRec) + sizeof(GameEntityExt) <= GAME_ENTITY_RECORD_SIZE,
              "the game's part must fit a record of the game-entity list");

inline GameEntityExt* GAME_ext(EntityRec* entity) { return static_cast<GameEntityExt*>(ENTITY_classData(entity)); }
