// The level warp: activates the location of a start level (teleport "TP0")
// and, once a location has activated, gives the player what that level
// expects to find (weapons, magic, pickups, progress flags) and derives the
// enemy difficulty again.
#pragma once
#include <cstdint>

struct EntityRec;

struct UtilWarpTarget {
  const char* world;
  const char* level;
  const char* location;
};

// The location of a start level; 0 and every value outside 1..14 give
// "Rome"/"SoR"/"CX00".
UtilWarpTarget UTIL_warpTarget(int32_t level);
void UTIL_warpToLevel(int32_t level);
// Forgets the set-up of a warp whose location was never activated (the
// level was left before it could be loaded).
void UTIL_warpCancel();
// The player's set-up for a start level (nothing without a player).
void UTIL_warpSetupPlayer(EntityRec* player, int32_t level);
