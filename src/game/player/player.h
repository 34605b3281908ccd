// The player entity: its data block (the game state a player carries beside
// the shared game entity record), the player module's state, the player
// class and its spawn, the weapon entities with their levels and trails, the
// player messages and the PLAY save packet.
//
// Every other part of the game reads a player's block through
// PLAYER_data(); enemies and bosses read the held action bits through
// PLAYER_heldActionBits() so the block's layout stays the player's own.
#pragma once
#include <cstdint>

#include "script/core/script.h"
#include "shell/core/maths.h"

struct EntityRec;
struct EntityClassDef;
struct LocationBlock;
struct AnimTable;
struct PlayerChainRow;
struct PlayerStateRow;
struct PlayerMagicFx;
struct SavePacketRecord;
struct SaveRestoreRecord;

// ---------------------------------------------------------------------------
// Constants

enum {
  PLAYER_CLASS_TYPE = 1,   // the class kind of "PlayerClass"
  WEAPON_CLASS_TYPE = 4,   // the class kind of "WeaponClass"
  PLAYER_MAX_PLAYERS = 4,
  PLAYER_PRIORITY = 1500,
  PLAYER_MAX_ATTACKERS = 64,
  PLAYER_COMBO_VICTIMS = 8,
  PLAYER_COMBO_STAGES = 3,
  PLAYER_PLUTO_VICTIMS = 4,
  PLAYER_WEAPON_KINDS = 4,  // 0 none, 1 sword, 2 axe, 3 gauntlets
  PLAYER_WEAPON_LEVELS = 5,
  PLAYER_ANIM_ROWS = 68,
  PLAYER_STATE_ROWS = 51,
  WEAPON_REPLACEMENTS = 6,
  PLAY_PACKET_SIZE = 72,
};

enum : int32_t {
  WEAPON_NONE = 0,
  WEAPON_SWORD = 1,
  WEAPON_AXE = 2,
  WEAPON_GAUNTLETS = 3,
};

// Bits of PlayerDataBlock::flags.
enum : uint32_t {
  PLAYERFLAG_CHAIN_PENDING = 1u << 0,
  PLAYERFLAG_REMEMBERED_FRAME = 1u << 1,
  PLAYERFLAG_REFUSE_ATTACKS = 1u << 3,
  PLAYERFLAG_HIDDEN = 1u << 4,
  PLAYERFLAG_NO_CONTROL = 1u << 5,
  PLAYERFLAG_FREE = 1u << 6,
  PLAYERFLAG_ATTACKERS_RESET = 1u << 7,
  PLAYERFLAG_FINISHER = 1u << 8,
  PLAYERFLAG_TURN_TO_TARGET = 1u << 9,
  PLAYERFLAG_LOCK_TOGGLED = 1u << 10,
  PLAYERFLAG_CHAIN_SWITCHED = 1u << 11,
  PLAYERFLAG_NO_IDLE = 1u << 12,
  PLAYERFLAG_GAUGE_DRAINING = 1u << 13,
  PLAYERFLAG_SHIELD_BREAK = 1u << 14,
  PLAYERFLAG_ANGEL_OF_DEATH = 1u << 15,
  PLAYERFLAG_PUSHED = 1u << 16,
  PLAYERFLAG_NO_DAMAGE = 1u << 17,
  PLAYERFLAG_IGNORE_NEXT_INPUT = 1u << 18,
  PLAYERFLAG_FIDGET_SOUND = 1u << 19,
};

// Game flags the player's class sets on its game entity record.
enum : uint32_t {
  PLAYER_GAMEFLAGS_CREATE = 0x4200007u,
  WEAPON_GAMEFLAG = 0x4000000u,  // set by the weapon class's init
};

// ---------------------------------------------------------------------------
// Records

// The static move data of one weapon kind: its animation table (68 rows)
// and its state table (51 rows). Weapon kind 0 uses the sword's.
struct WeaponMoveData {
  AnimTable* animTable;
  const PlayerStateRow* states;
};

// One of the combo record's victims or stages: who, and flags (2 hit, 1
// killed for victims).
struct PlayerComboEntry {
  ScriptRef ref;
  int32_t flags;
};

struct PlayerComboRecord {
  int32_t attackSerial;
  int32_t comboAttacks;
  int32_t comboHits;
  ScriptRef lastTarget;
  float timingRating;
  float ratingDecay;
  int32_t pressCount;
  int32_t attackVictims;
  int32_t attackKills;
  int32_t lastHitSerial;
  PlayerComboEntry victims[PLAYER_COMBO_VICTIMS];
  int32_t comboString;
  int32_t comboStage;
  int32_t lastComboString;
  PlayerComboEntry stages[PLAYER_COMBO_STAGES];
};

struct PlayerGauge {
  float value;
  float previous;
  float drainRate;
  float angelTimer;  // seconds
  int32_t levels[PLAYER_WEAPON_KINDS];  // per weapon kind, 0 to 4
};

// One player's game state (zero-filled at creation). Script references
// (ScriptRef) use 0 for none.
struct PlayerDataBlock {
  uint32_t flags;             // PLAYERFLAG_*
  VEC3 moveDirection;         // camera-relative stick in world space, scaled
  float stickMagnitude;       // 0..1
  uint32_t actionBits;        // held and pressed actions
  const PlayerChainRow* pendingChain;
  int32_t padIndex;           // -1 none
  uint32_t strafeBlend;       // 4 bits used
  int32_t reactionAnim;       // the animation of the reaction states
  float maxAttackWeight;      // 1.01 at creation
  int32_t attackRequestCount;
  EntityRec* attackRequests[PLAYER_MAX_ATTACKERS];
  // Camera-relative stick memory.
  VEC3 rememberedCamera;
  float holdTimer;            // seconds
  VEC3 rememberedStick;
  int32_t stickFrames;
  // Context jump.
  float jumpStartHeight;
  float jumpTurnRate;
  float jumpTurnAccel;
  float jumpMaxTurnRate;
  float jumpForwardSpeed;
  int32_t weaponKind;         // WEAPON_*; written only by PLAYER_setWeaponKind
  uint32_t ownedWeapons;      // bit k: weapon kind k owned
  int32_t weaponLevels[3];    // sword, axe, gauntlets: 0 to 4, never falling
  ScriptRef lockTarget;
  ScriptRef secondaryTarget;
  float healRate;
  float healTime;             // seconds
  float attackMultiplier;     // 0.8 at creation
  float damageMultiplier;     // 1.0; 2.0 or 3.0 during a damage power-up
  float damagePowerupTime;
  float armourPowerupTime;
  float reflectValue;
  int32_t lockMode;           // 0 toggle, 1 hold
  float blood;
  float bloodLimit;           // never above bloodMax
  float bloodMax;             // 10.0 at creation
  float bloodGain;            // 0.35, 0.0875 while magic is active
  float magicDrainLevel;
  float bloodDrainFactor;     // 1.0, 0.5, 0.25
  int32_t activeMagic;        // 0 none, 1 to 3
  uint32_t ownedMagic;        // bit k: magic k owned
  float attackSpeed;
  float rootMotionY;          // one frame's extra root motion along y
  WeaponMoveData moves;       // the current weapon's
  EntityRec* weapons[4];      // sword, axe, gauntlets, helmet
  // Leap.
  ScriptRef leapTarget;
  float leapAccel;
  float leapStartSpeed;
  float leapEndSpeed;
  float leapDuration;
  float leapElapsed;
  float leapDistance;
  VEC3 leapAim;
  EntityRec* contextModel;    // the context model stood at this frame
  EntityRec* rope;
  int32_t ropeBone;           // -1 none
  VEC3 ropeOffset;
  uint64_t itemsHeld;         // 4 bits per item kind 0 to 15
  ScriptRef killVictim;
  float killOffer;            // 0.5 while an offer stands
  int32_t playerIndex;        // 0 to 3
  PlayerMagicFx* magicFx;     // the magic effects, the magic module's own
  int32_t scriptMagicHold;
  int32_t plutoCount;
  EntityRec* plutoVictims[PLAYER_PLUTO_VICTIMS];
  PlayerComboRecord combo;
  PlayerGauge gauge;
  VEC3 push;
  // Charge.
  float chargeBlood;
  ScriptRef chargeTarget;
  float chargeTimer;
  float magicButtonTimer;
  int32_t healthUnits;        // 0 to 15; 3 at creation
  int32_t fidgetSoundSet;     // 1 to 5
  int32_t fidgetWeapon;
};

// One level of a weapon (or the bare-hands row of kind 0).
struct WeaponReplacement {
  const char* file;  // relative to the table's base path; none ends use
  int32_t id;
};

struct WeaponLevelData {
  const char* model;  // under "$(GLOBAL)/chars/dorran/", or none
  float damage;
  float damageMagic1;
  float attackSpeed;
  float attackSpeedMagic1;
  WeaponReplacement replacements[WEAPON_REPLACEMENTS];
};

// The player module's state.
struct PlayerModuleState {
  int32_t nextPad;         // 0 after start-up: the next player created takes pad 0
  uint64_t gameItemsHeld;  // the game's items, kept across players
  int32_t noInput;         // `player.noInput`
  float cos110;            // facing limits of the lock-on scoring
  float cos180;
  // The PLAY restore's phase: 1 after the old players were removed and the
  // restore waits for them to go. Kept here rather than in the stored
  // packet, so a packet never carries a half-done restore into a later one.
  int32_t restorePhase;
};

extern PlayerModuleState g_player;

// The block of a player entity (none for none or an entity without one).
PlayerDataBlock* PLAYER_data(EntityRec* player);
// The held action bits of a player (0 for none): what enemies and bosses
// read to see an attack being held.
uint32_t PLAYER_heldActionBits(EntityRec* player);
// Switches the players' input off (non-zero) or on, with their lock-on scan
// and look (the script command player.noInput).
void PLAYER_setNoInput(int32_t value);

// ---------------------------------------------------------------------------
// Player class and spawn

// Registers "PlayerClass" once; every call redoes the per-call steps.
void IV_registerPlayerClass();
void IV_playerClassShutdown();
void IV_playerCreate(EntityRec* entity);
void IV_playerFree(EntityRec* entity);
void IV_playerDormant(EntityRec* entity);
void IV_playerActivate(EntityRec* entity);
void IV_playerTeleport(EntityRec* entity, LocationBlock* location);
void IV_playerHijack(EntityRec* entity);
void IV_playerRelease(EntityRec* entity);
void IV_playerInteraction(EntityRec* entity);
// Up to four live players by player index into out (zeroed first); how many.
int32_t IV_getPlayers(EntityRec* out[PLAYER_MAX_PLAYERS]);
// Bit i for each player i that exists, is not hidden and is not dead.
uint32_t IV_livePlayerMask();
// A new player, or none (four players, a taken slot, no memory).
EntityRec* IV_spawnPlayer(int32_t dormant, int32_t slot);
void IV_removePlayers();
// The camera-relative stick: the data block's move direction and magnitude.
void PLAYER_stickToWorld(EntityRec* player);
// The script function Player.ensureCreated.
int PLAYER_luaEnsureCreated(lua_State* L);

// ---------------------------------------------------------------------------
// Data block and module

void PLAYER_moduleInit(int32_t stage);
void PLAYER_moduleShutdown();
// Allocates the block (none when memory is short, with a debug line).
PlayerDataBlock* PLAYER_createData(EntityRec* player);
void PLAYER_setWeaponKind(EntityRec* player, int32_t kind);
const WeaponLevelData* PLAYER_refreshAttackSpeed(EntityRec* player);
AnimTable* PLAYER_weaponAnimTable(int32_t kind);
void PLAYER_setWeaponAnim(int32_t kind, int32_t index, const char* file);
int32_t PLAYER_contextActionCount();
int32_t PLAYER_itemKindCount();
int32_t PLAYER_magicKindCount();
int32_t PLAYER_actionCount();
int PLAYER_ownsWeapon(EntityRec* player, int32_t kind);
void PLAYER_setWeaponOwned(EntityRec* player, int32_t kind, int on);
void PLAYER_setMagicOwned(EntityRec* player, int32_t kind, int on);
int PLAYER_hasItem(EntityRec* player, int32_t kind);
void PLAYER_giveItem(EntityRec* player, int32_t kind);
void PLAYER_takeItem(EntityRec* player, int32_t kind);
void PLAYER_startKillingMove(EntityRec* player);
void PLAYER_resetComboAndGauge(EntityRec* player);
void PLAYER_resetComboGaugeUpdate(EntityRec* player);

// ---------------------------------------------------------------------------
// Weapons

void WEAPON_registerClass();
void PLAYER_createWeapons(EntityRec* player);
EntityRec* PLAYER_currentWeaponEntity(EntityRec* player);
void PLAYER_detachWeaponModels(EntityRec* player);
void PLAYER_attachWeaponModels(EntityRec* player);
void PLAYER_attachHelmet(EntityRec* player);
void PLAYER_detachHelmet(EntityRec* player);
// ET_KILL to each weapon entity that exists; the references cleared.
void PLAYER_releaseWeapons(EntityRec* player);
void WEAPON_setLevel(EntityRec* player, int32_t kind, int32_t level);
void WEAPON_restoreBaseAnims();
const WeaponLevelData* WEAPON_getLevelData(EntityRec* player);
float WEAPON_getDamage(EntityRec* player);
// The row of a weapon kind (1 to 3) and level (0 to 4), or the bare-hands row
// for kind 0.
const WeaponLevelData* WEAPON_levelRow(int32_t kind, int32_t level);
void PLAYER_updateWeaponTrails(EntityRec* player);

// ---------------------------------------------------------------------------
// Messages and the PLAY packet

#define PCON_DEATH_ANIM_FINISHED "PCON_DEATH_ANIM_FINISHED"
#define PCON_SETWEAPON "PCON:SETWEAPON"
#define PCON_HIDE "PCON:HIDE"
#define PCON_UNHIDE "PCON:UNHIDE"
#define PCON_HIDEALL "PCON:HIDEALL"
#define PCON_UNHIDEALL "PCON:UNHIDEALL"
#define PLAYER_MSG_UNDEAD "undead"

void PLAYER_messagesInit();
void PLAYER_hideWeapons(EntityRec* player);
void PLAYER_showWeapons(EntityRec* player);
void PLAYER_helmetOff(EntityRec* player);
void PLAYER_helmetOn(EntityRec* player);
// Hide and show a player with its weapons and helmet (PCON:HIDE, PCON:UNHIDE).
void PLAYER_hide(EntityRec* player);
void PLAYER_show(EntityRec* player);
int PLAYER_packetWrite(SavePacketRecord* packet);
int PLAYER_packetRead(SaveRestoreRecord* packet);
// Forgets a restore in progress (the save system freed its loaded packets).
void PLAYER_packetsFreed();
