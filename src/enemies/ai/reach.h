// Whether an enemy's attack reaches its target, and whether it should chase
// the target rather than hold the lock stance. Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;
struct EnemyAttackDef;

// Reach test bits.
enum : uint32_t {
  ENEMY_REACH_NONE = 0x1,       // no target or no place
  ENEMY_REACH_NOW = 0x2,        // the target distance lies in the range
  ENEMY_REACH_PREDICTED = 0x4,  // the predicted position lies in the range
  ENEMY_REACH_TOO_CLOSE = 0x8,
  ENEMY_REACH_TOO_FAR = 0x10,
  ENEMY_REACH_OUTSIDE_ARC = 0x20,
};

// The attack test of a definition: the target's position predicted by its
// velocity over the definition's predict time (frames at 30 per second),
// the distances against the definition's range and the predicted position
// against its swing arc.
uint32_t ENEMY_testAttack(EntityRec* enemy, const EnemyAttackDef* def);
// The types' own reach test: 2 x distance >= range min and distance <=
// range max.
int ENEMY_inReach(EntityRec* enemy, const EnemyAttackDef* def);

// The target is a player locked on to someone.
int ENEMY_playerLocked(EntityRec* target);
// The chase test's raw answer, and the answer after the 250 ms the raw
// answer must hold before it takes effect.
int ENEMY_chaseRaw(EntityRec* enemy);
int ENEMY_chaseTest(EntityRec* enemy);
