// Challenges: timed arena fights run stage by stage by a scripted event. The
// event starts a challenge, names its arena location, declares per stage the
// enemy groups, spawn point managers, player modifiers and objectives
// (kills by class, group states, time limits) with the "chal" commands, then
// lets the stage run: a driver checks once a frame whether the time ran out,
// the player died or an objective failed, and whether every objective is met.
// The outcome reaches the challenge screens and the HUD timer; a short
// victory can spin the camera around the player ("ChalSpin"). Main thread
// only.
#pragma once
#include <cstdint>

struct EntityRec;

enum : int32_t {
  CHAL_ITEM_SAVED_PLAYER = 0,
  CHAL_ITEM_GROUP = 1,
  CHAL_ITEM_SPM = 2,
  CHAL_ITEM_WEAPON_MOD = 3,
  CHAL_ITEM_HEALTH_MOD = 4,
  CHAL_ITEM_CLASS_OBJ = 7,
  CHAL_ITEM_GROUP_OBJ = 8,
  CHAL_ITEM_TIME = 9,
  CHAL_NAME_CHARS = 64,    // item names: 63 characters and the terminator
  CHAL_ARENA_CHARS = 32,   // arena step names: 31 and the terminator
  CHAL_EVENT_CHARS = 260,  // the starting event's name
  CHAL_MAX_PLAYERS = 4,
  CHAL_MAX_MANAGERS = 32,  // the stage's spawn point managers kept
  CHAL_COMMAND_COUNT = 22,
};

// Objective states.
enum : int32_t {
  CHAL_STATE_DEAD = 0,
  CHAL_STATE_ALIVE = 1,
  CHAL_STATE_DEAD_HERC = 4,
  CHAL_STATE_DEAD_PLUTONIAN = 5,
  CHAL_STATE_DEAD_JOVIAN = 6,
};

// Failure codes read by the challenge-failed screen.
enum : int32_t {
  CHAL_FAIL_TIME = 0,
  CHAL_FAIL_PLAYER_DIED = 1,
  CHAL_FAIL_PROTECTED_DIED = 2,
  CHAL_FAIL_GROUP_ALIVE = 3,
  CHAL_FAIL_OBJECTIVE = 4,
};

// One declaration of a challenge command; the fields used depend on the type.
struct ChallengeItem {
  int32_t type;  // CHAL_ITEM_*
  char name[CHAL_NAME_CHARS];  // group, manager or class name
  char script[CHAL_NAME_CHARS];  // a manager's spawn script, empty for none
  EntityRec* entity;  // saved player, group or manager (found at preparation)
  // Saved player.
  float health;
  uint32_t ownedWeapons;
  int32_t weaponKind;
  // Weapon modifier: kind, state, whether each player owned it before.
  int32_t kind;
  int32_t on;
  int32_t owned[CHAL_MAX_PLAYERS];
  // Health modifier (percentage).
  float percent;
  // Objectives.
  int32_t count;  // -1: all
  int32_t state;  // CHAL_STATE_*
  int32_t classKind;  // the class's kind code, 0 without that class
  int32_t look;
  int32_t spawned;
  int32_t died;
  int32_t diedByMagic[4];
  // Time item.
  int32_t seconds;
  int32_t global;
};

// The init stage: state cleared, the item list, the commands, the `victory`
// enumeration and the special camera "ChalSpin".
void CHAL_init();
void CHAL_shutdown();
// Ends a running challenge from outside (segment leave, restart): clean-up,
// the HUD timer hidden, and every process of the starting event ended.
void CHAL_reset();
// 1 with the failure code and a copy of the item that caused it when the
// stage failed; 0 otherwise.
int32_t CHAL_getResults(int32_t* code, ChallengeItem* item);
int32_t CHAL_getWinText();
// The info screen's text function.
void CHAL_fillInfoScreen();
// Calls visit with every string id the info screen's text function shows,
// for the check that each language has them all.
void CHAL_infoStringIds(void (*visit)(int32_t id, void* user), void* user);
// The special camera's per-frame function.
void ChalSpin();

// Live items, for the tests.
int32_t CHAL_itemCount();
// The command rows, registered under the prefix "chal".
extern const struct SeCommandDef CHAL_commands[CHAL_COMMAND_COUNT];
