// The fight gauge and power-ups. The gauge fills when an attack hits several
// opponents, kills, or finishes a varied combo string, and drains once the
// player attacks without hitting; on its way up it passes ten thresholds,
// each granting a power-up level; how far it may fill depends on the
// current weapon's gauge level (0 to 4).
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;

enum {
  GAUGE_LEVEL_ROWS = 11,  // row 0 is empty
  GAUGE_LEVELS = 5,       // the weapon's gauge level, 0 to 4
  GAUGE_EVENT_SLOTS = 4,
};

// The event slots.
enum {
  GAUGE_SLOT_VICTIMS = 0,
  GAUGE_SLOT_KILLS = 1,
  GAUGE_SLOT_STAGE = 2,
  GAUGE_SLOT_LEVEL = 3,
};

// The power-up kinds.
enum {
  POWERUP_DAMAGE_2X = 0,
  POWERUP_DAMAGE_4X = 1,
  POWERUP_ARMOUR_2X = 2,
  POWERUP_ARMOUR_4X = 3,
  POWERUP_REFLECT = 4,
  POWERUP_INVULNERABLE = 5,
};

typedef void (*GaugeLevelFn)(EntityRec* player);

// One level of a weapon's gauge: what the HUD shows and what reaching and
// losing it do.
struct GaugeLevelRow {
  const char* name;
  const char* icon;
  const char* hudId;  // four characters
  void* marker;       // the HUD's marker object, filled by the HUD
  float threshold;
  GaugeLevelFn reach;
  GaugeLevelFn lose;
};

struct GaugeLevelTable {
  GaugeLevelRow* rows;
  int32_t rowCount;
  float caps[GAUGE_LEVELS];
};

typedef int (*GaugeAwardFn)(EntityRec* player, int32_t value);
typedef void (*GaugeShowFn)(EntityRec* player, int32_t value);

struct GaugeEventSlot {
  GaugeAwardFn award;
  GaugeShowFn show;
  GaugeShowFn hide;
  float duration;  // seconds
  int32_t value;
  EntityRec* player;
  float remaining;
};

// The per-frame gauge step (the player's update).
void PLAYER_updateGauge(EntityRec* player);
// Runs the slot's award with the value; when it answers non-zero the slot
// takes the value for its duration.
void PLAYER_gaugeEvent(EntityRec* player, int32_t slot, int32_t value);
// Once per in-game frame: counts the shown slots down.
void PLAYER_gaugeEventsUpdate();
// The slot records (tests and the HUD).
GaugeEventSlot* PLAYER_gaugeSlot(int32_t slot);
// Empties the four slots.
void PLAYER_gaugeResetSlots();

// The award functions of the slots.
int PLAYER_gaugeVictims(EntityRec* player, int32_t count);
int PLAYER_gaugeKills(EntityRec* player, int32_t count);
int PLAYER_gaugeStage(EntityRec* player, int32_t result);
int PLAYER_gaugeLevelReached(EntityRec* player, int32_t row);

// Scores the combo string's stage records and awards the result.
void PLAYER_gaugeOnHurt(EntityRec* player);
// The stage result of the current combo stage (0 to 8).
int32_t PLAYER_gaugeStageResult(EntityRec* player);

// The current weapon's table, its rows, and the number of rows (row 0 on)
// reachable under the cap of the weapon's gauge level.
GaugeLevelTable* PLAYER_gaugeLevelTable(EntityRec* player);
GaugeLevelRow* PLAYER_gaugeLevelRow(EntityRec* player);
int32_t PLAYER_gaugeLevelIndex(EntityRec* player);
// The table of a weapon kind (0 to 3; null for others).
GaugeLevelTable* PLAYER_gaugeTableOf(int32_t weaponKind);
// That kind's gauge level + 1, at most 4.
void PLAYER_gaugeLevelUp(EntityRec* player, int32_t weaponKind);

// Applies a power-up kind 0 to 5 for `time` seconds (20 when 0 or less).
void PLAYER_applyPowerUp(EntityRec* player, int32_t kind, float time);
// The top level: the angel of death for 20 seconds, the gauge emptied.
void PLAYER_angelOfDeath(EntityRec* player);
