// The player's per-frame update: the table-driven state machine, the order
// of one update, the damage intake, the killing-move offer, the hits the
// player sends by hand, the queries that enemies, bosses and other modules
// ask of a player, the move help and the health and blood values.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct EntityRec;
struct EntityClassDef;
struct FightDamageRecord;
struct PlayerChainRow;
struct PlayerMoveRow;

typedef void (*PlayerStateFn)(EntityRec* player);

// A sound of a state's animation: bank 0 ends a list.
struct PlayerAnimSound {
  int32_t bank;   // PLAYER_SOUND_BANK_*
  int32_t code;   // PLAYER_SOUND_* (1 to 25)
  float frame;    // the animation frame it plays at; 0 whenever free
};

enum : int32_t {
  PLAYER_SOUND_BANK_END = 0,
  PLAYER_SOUND_BANK_CHARACTER = 1,  // "Dorran"
  PLAYER_SOUND_BANK_WEAPONS = 2,    // "Weapons"
};

// Sound codes of the state sounds.
enum : int32_t {
  PLAYER_SOUND_LEATHER_CREAK = 1,
  PLAYER_SOUND_ATTACK_GRUNT = 2,
  PLAYER_SOUND_CURIOUS = 3,
  PLAYER_SOUND_INJURY = 4,
  PLAYER_SOUND_JUMP = 5,
  PLAYER_SOUND_KNOCKBACK = 6,
  PLAYER_SOUND_PULL_EXERT = 7,
  PLAYER_SOUND_SURPRISE = 8,
  PLAYER_SOUND_SINGLE_BREATH = 9,
  PLAYER_SOUND_EXHALE = 10,
  PLAYER_SOUND_EXHALE_FATIGUE = 11,
  PLAYER_SOUND_INHALE = 12,
  PLAYER_SOUND_DEATH_RATTLE = 13,  // also the voice-over line of kind 0
  PLAYER_SOUND_CHANGE_SWORD = 14,
  PLAYER_SOUND_CHANGE_GEMINI = 15,
  PLAYER_SOUND_CHANGE_AXE = 16,
  PLAYER_SOUND_AXE_SWISH_LONG = 17,
  PLAYER_SOUND_AXE_SWISH_MEDIUM = 18,
  PLAYER_SOUND_AXE_SWISH_SHORT = 19,
  PLAYER_SOUND_SWORD_SWISH_LONG = 20,
  PLAYER_SOUND_SWORD_SWISH_MEDIUM = 21,
  PLAYER_SOUND_SWORD_SWISH_SHORT = 22,
  PLAYER_SOUND_SWORD_SWISH_LONG_2 = 23,
  PLAYER_SOUND_SWORD_SWISH_MEDIUM_2 = 24,
  PLAYER_SOUND_SWORD_SWISH_SHORT_2 = 25,
};

// The cue name of a sound code, or none outside 1 to 25.
const char* PLAYER_soundCueName(int32_t code);

// One row of a weapon's state table.
struct PlayerStateRow {
  PlayerStateFn update;  // every frame while current; never empty
  PlayerStateFn enter;   // or none
  PlayerStateFn exit;    // or none
  int32_t animId;        // the state's own animation in the weapon's table, 0 none
  PlayerChainRow** chainRows;
  int32_t chainCount;
  PlayerMoveRow** moveRows;
  int32_t moveCount;
  float damageFactor;     // attack states: factor of the hit strength
  float knockbackFactor;  // attack states: push strength
  float entryTime;        // power leaps: frame at which the follow-up starts
  int32_t hitKind;
  int32_t deathKind;
  const PlayerAnimSound* sounds;  // or none
};

// The player states: the same numbers in every weapon's table.
enum PlayerState : int32_t {
  PSTATE_NONE = 0,
  PSTATE_STAND = 1,
  PSTATE_HOLD = 2,
  PSTATE_RUN = 3,
  PSTATE_STOP_RUN = 4,
  PSTATE_FREE_SWIPE = 5,
  PSTATE_TURN_RIGHT = 6,
  PSTATE_TURN_LEFT = 7,
  PSTATE_TURN_AROUND = 8,
  PSTATE_LOCKED_STAND = 9,
  PSTATE_LOCKED_STRAFE = 10,
  PSTATE_LEAVE_LOCK = 11,
  PSTATE_ROLL_LEFT = 12,
  PSTATE_ROLL_RIGHT = 13,
  PSTATE_HIT = 14,
  PSTATE_CONTEXT_JUMP = 15,
  PSTATE_DYING = 16,
  PSTATE_JUMP_FORWARD = 17,
  PSTATE_JUMP_BACK = 18,
  PSTATE_LANDING = 19,
  PSTATE_SCRIPTED_ANIM = 20,
  PSTATE_PLAY_ANIM = 21,
  PSTATE_RESTORE_HEALTH = 22,
  PSTATE_ATTACK_FIRST = 23,  // 23 and 26 open the combos
  PSTATE_ATTACK_LAST = 36,
  PSTATE_WEAPON_AWAY = 37,
  PSTATE_WEAPON_OUT = 38,
  PSTATE_LEAP_1 = 39,
  PSTATE_LEAP_2 = 40,
  PSTATE_ROPE_SLIDE = 41,
  PSTATE_READY = 42,
  PSTATE_RESURRECT = 43,
  PSTATE_SCRIPTED_WALK = 44,
  PSTATE_DEATH_GRIP = 45,
  PSTATE_GRIP_DEATH = 46,
  PSTATE_MAGIC_CHARGE = 47,
  PSTATE_VICTORY = 48,
  PSTATE_KNEEL = 49,
  PSTATE_STAND_UP = 50,
  PSTATE_COUNT = 51,
};

// Animation ids the update and the queries look for.
enum : int32_t {
  PLAYER_ANIM_ROLL_LEFT = 13,
  PLAYER_ANIM_ROLL_RIGHT = 14,
  PLAYER_ANIM_HIT_FRONT = 15,
  PLAYER_ANIM_HIT_BACK = 16,
  PLAYER_ANIM_VERY_HARD_HIT = 63,
  PLAYER_ANIM_DEATH_GRIP = 67,
};

// Game flags of a player (bits of the game entity's gameFlags) beside those
// of every game entity.
enum : uint32_t {
  PLAYER_GF_CANDIDATE = 0x1,        // may be a lock-on candidate
  PLAYER_GF_TARGETABLE = 0x2,       // may be picked as a target, and locked
  PLAYER_GF_TARGETING = 0x4,        // the lock-on scan and the head's look run
  PLAYER_GF_RESURRECT = 0x8,        // rises again after dying
  PLAYER_GF_BEING_HIT = 0x1000,
  PLAYER_GF_EXCLUDED = 0x40000,     // never a lock-on candidate
  PLAYER_GF_LOOKING = 0x100000,     // the head follows the auto target
  PLAYER_GF_KILL_OFFERED = 0x400000,
  PLAYER_GF_LOCK_MODE = 0x8000000,
};

// The six state bits of the player's class, by their names.
enum PlayerStateBit : int32_t {
  PSB_ANIM_FINISHED,     // "animFinished": the root animation changed this frame
  PSB_NO_INPUT,          // "noInput": no pad, not hittable, not targetable
  PSB_ACTION_FINISHED,   // "actionFinished": the state changed this frame
  PSB_INVINCIBLE,        // "invincible": hits take no health, play no reaction
  PSB_DEADLY_TO_ATTACK,  // "deadlyToAttack": attackers are hit back
  PSB_PLUTONIAN,         // "plutonian": attackers are hit back
  PSB_COUNT,
};

// The state name of a bit, and its index in the entity's class (-1 absent).
const char* PLAYER_stateBitName(int32_t which);
int32_t PLAYER_stateBitIndex(const EntityRec* player, int32_t which);
// The bit's value (0 when the class lacks it); setting an absent bit does nothing.
int PLAYER_getStateBit(const EntityRec* player, int32_t which);
void PLAYER_setStateBit(EntityRec* player, int32_t which, int value);

// A voice-over line the context models ask the player to say this frame
// when the action control is pressed at no context model.
void PLAYER_requestVoiceLine(int32_t line);

// The current weapon's row of a state (none outside 0 to 50 or without a table).
const PlayerStateRow* PLAYER_stateRow(EntityRec* player, int32_t state);

// The state machine.
void PLAYER_update(EntityRec* player);
void PLAYER_stateStep(EntityRec* player);
void PLAYER_setState(EntityRec* player, int32_t state);
void PLAYER_playStateSounds(EntityRec* player);
void PLAYER_resetOnLocationChange(EntityRec* player);
void PLAYER_restart(EntityRec* player);
// The damage intake of one update (run when the pending hit has damage);
// the pending hit is cleared by the update afterwards.
void PLAYER_takeDamage(EntityRec* player);
// Kills a living player outright, as a lethal blow does (no health left, the
// dying clip, then the player's death); a player already dead is left as it
// is.
void PLAYER_kill(EntityRec* player);
// The attacker of the entity's pending hit while its record is still live
// and holds the serial stored with the hit; else none.
EntityRec* PLAYER_pendingAttacker(EntityRec* entity);

// Queries.
int PLAYER_isAttackablePlayer(EntityRec* entity);
int PLAYER_canBeHit(EntityRec* entity);
int PLAYER_isTargetable(EntityRec* entity);
int PLAYER_isActiveTargetable(EntityRec* entity);
int32_t PLAYER_getActiveMagic(EntityRec* entity);
int32_t PLAYER_getContactWeaponPart(EntityRec* entity);
// The hit volume of a player's weapon part (0 main, 1 left), -1 none.
int32_t PLAYER_weaponPartVolume(EntityRec* player, int32_t part);
void PLAYER_getGroundFacing(EntityRec* entity, VEC3* out);
int PLAYER_weaponPartStriking(EntityRec* player, EntityRec* target);
void PLAYER_nextOwnedWeapon(EntityRec* player);
// The next owned weapon kind after the current one (1, 2, 3 wrapping, three
// tries), or the current kind when no other is owned.
int32_t PLAYER_findNextOwnedWeapon(EntityRec* player);
void PLAYER_addPush(EntityRec* player, const VEC3* push);

// Hits sent by hand. Each answers the result of the FMESS_DAMAGED send; 0
// when an entity is missing or no record could be made.
int FIGHT_sendDamage(EntityRec* attacker, EntityRec* target, float damage, int32_t hitKind, int32_t deathKind,
                     uint32_t flags);
int PLAYER_sendFakeHit(EntityRec* attacker, EntityRec* target, float damage, int32_t hitKind, uint32_t flags);
int PLAYER_sendKill(EntityRec* attacker, EntityRec* target, int32_t deathKind, uint32_t flags);

// The player's damage hook: shapes every hit its volumes deal.
void PLAYER_damageHook(EntityRec* player, EntityRec* victim, FightDamageRecord* hit);

// The move help: a training aid printing move names as debug text.
enum : int32_t {
  HELP_ROW_COUNT = 19,
  HELP_MOVE_ROWS = 16,
  HELP_KIND_PRIMARY_LOCK = 16,
  HELP_KIND_ALTERNATE_LOCK = 17,
  HELP_KIND_JUMP = 18,
  HELP_FIRST_LINE = 40,
  HELP_LINE_STEP = 12,
};
void HELP_setEnabled(int32_t on);
int32_t HELP_isEnabled();
void HELP_resetLine();
void HELP_kindHint(EntityRec* player, int32_t kind);
void HELP_kindPerformed(EntityRec* player, int32_t kind);
void HELP_moveMissed(EntityRec* player, int32_t animId, uint32_t required, uint32_t alternative);
void HELP_movePerformed(EntityRec* player, int32_t animId);
// The row's count (tests and the save), and every count back to 0 (tests).
int32_t HELP_count(int32_t row);
void help_clear();

// Health and blood.
void PLAYER_addHealth(EntityRec* entity, float amount);
void PLAYER_setHealth(EntityRec* entity, float value);
void PLAYER_fullHealth(EntityRec* entity);
void PLAYER_setMaxHealth(EntityRec* entity, float value);
void PLAYER_setBlood(EntityRec* player, float value);
void PLAYER_fullBlood(EntityRec* player);
void PLAYER_setMaxBlood(EntityRec* player, float value);
