// The launch records of gibs: how an entity cut apart throws its body parts
// and chunks (a point, a line, a link of its model, or the line between two
// links), with the gib's model, size, speed, animation rate, spread and
// bounces. The enemy types' tuning holds them; the level's gib ring takes
// them through GAMENT_gibQueue.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

enum : int32_t { GIB_LINK_NAME = 64 };

// Launch kinds.
enum : int32_t {
  GIB_AT_POINT = 0,
  GIB_ALONG_LINE = 1,
  GIB_AT_LINK = 2,
  GIB_BETWEEN_LINKS = 3,
};

struct GibPoint {
  VEC3 position;
  VEC3 direction;
};
struct GibLine {
  VEC3 start;
  VEC3 end;
  int32_t count;
  int32_t evenlySpaced;
};
struct GibLink {
  char link[GIB_LINK_NAME];
  GibPoint resolved;  // the link's world position and its direction from its parent
};
struct GibLinks {
  char first[GIB_LINK_NAME];
  char second[GIB_LINK_NAME];
  int32_t count;
  int32_t evenlySpaced;
  VEC3 resolved[2];  // the two links' world positions
};

// A launch record (the enemy types' gib rows).
struct GibLaunchRecord {
  int32_t kind;
  void* geometry;  // GibPoint, GibLine, GibLink or GibLinks by kind
  const char* model;
  float scale;
  float speedMin, speedMax;
  float rateMin, rateMax;
  float spread;   // radians
  float bounces;  // the height curve makes (b - 1) / 2 + 0.25 half-waves
};
