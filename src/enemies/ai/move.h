// The enemy's move vector of a think step: pushes away from blocked ground
// probes, separation from other enemies and obstacles, the pull toward the
// attack goal, and the route's way round when the goal cannot be walked to.
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;

// Ground probe bits: a set bit means the straight walk toward the probe
// point is blocked.
enum : uint32_t {
  ENEMY_PROBE_TARGET = 0x1,
  ENEMY_PROBE_GOAL = 0x2,
  ENEMY_PROBE_AHEAD = 0x4,
  ENEMY_PROBE_AHEAD_LEFT = 0x8,
  ENEMY_PROBE_LEFT = 0x10,
  ENEMY_PROBE_BEHIND_LEFT = 0x20,
  ENEMY_PROBE_BEHIND = 0x40,
  ENEMY_PROBE_BEHIND_RIGHT = 0x80,
  ENEMY_PROBE_RIGHT = 0x100,
  ENEMY_PROBE_AHEAD_RIGHT = 0x200,
};

// Recomputes the move vector (unit length, or zero) and its length before
// normalising.
void ENEMY_updateMove(EntityRec* enemy);
