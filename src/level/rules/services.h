// What the location rules and the segment resource lists ask of other
// modules: the world render context's commands, the level collision and the
// waypoint network of a location, the players, the enemies' type groups, the breakable
// types and the gate preloads. Each slot has the module's own function by
// default; tests record them.
#pragma once
#include <cstdint>

#include "script/se/command.h"

struct EcollLevel;
struct EntityRec;
struct LocationBlock;
struct PathNetwork;

struct RulesServices {
  // The game's world render context.
  void (*worldCommand)(int32_t kind, void* data);
  void (*openCollision)(LocationBlock* location, EcollLevel* level);
  void (*closeCollision)(LocationBlock* location, EcollLevel* level);
  PathNetwork* (*loadNetwork)(const char* map);
  void (*freeNetwork)(PathNetwork* network);
  // Enemy types 0..15 and their resource groups 0..5.
  int32_t (*enemyType)(const char* className);  // -1 for no enemy class
  int32_t (*enemyGroupLoaded)(int32_t type, int32_t group);
  void (*enemyLoadGroup)(int32_t type, int32_t group, int32_t variant);
  void (*enemyFlushGroup)(int32_t type, int32_t group);
  void (*enemyFlushGroupAllTypes)(int32_t group);
  void (*enemyKillType)(int32_t type);
  void (*enemyKillAll)();
  // Breakable types, by their index.
  int32_t (*breakableLoaded)(int32_t type);
  void (*breakableLoad)(int32_t type, int32_t background, int32_t resident);
  void (*breakableKill)(int32_t type);
  void (*breakableClearResident)(int32_t type);
  void (*breakableRelease)(int32_t type);
  // The players moved between locations and restarted.
  void (*playerReset)(EntityRec* player);
  void (*playerRestart)(EntityRec* player);
  // Frees the models, animations and materials no one references.
  void (*purge)();
  // Gate models preloaded for a segment.
  void (*gatePreload)(const char* model);
  void (*gateFreePreload)(const char* model);
};

enum { RULES_ENEMY_TYPES = 16, RULES_ENEMY_GROUPS = 6, RULES_BREAKABLE_TYPES = 49 };

// Copies the record in; null slots (or a null record) take the defaults.
void RULES_setServices(const RulesServices* services);
const RulesServices& RULES_services();

// A rules command's jump: the process continues at the label's target.
inline void RULES_seJump(const SeArg& label) {
  SE_setJumpTarget(label.v.i);
  SE_setResult(SE_RESULT_JUMP);
}
