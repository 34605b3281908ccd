// The particle core's maths kit: a sine table in whole degrees, the lagged
// random generator every effect shares (seeded the same in every run, so
// effects look the same each time), and two cubic basis tables sampled at
// 65 points. PART_initTables fills them once at start-up.
#pragma once
#include <cstdint>

enum : int32_t { PART_BASIS_ROWS = 65 };

struct PartRandom {
  uint32_t r[17];
  int32_t i;
  int32_t j;
  float scale;  // 2^-32
};

// Fills the sine table, seeds the generator (87, then 300 warm-up steps)
// and fills the basis tables; answers 1.
int32_t PART_initTables();

// Table sine and cosine; the angle is in radians when `degrees` is 0. The
// angle is rounded to the nearest whole degree.
float PART_sin(float angle, int32_t degrees);
float PART_cos(float angle, int32_t degrees);

// One random step each: [0, 1); a .. b; a whole number from a to b.
float PART_random01();
float PART_randomRange(float a, float b);
int32_t PART_randomInt(int32_t a, int32_t b);
// The next raw word of the generator (one step).
uint32_t PART_randomWord();
// The generator itself (tests read and reseed it).
PartRandom* PART_randomState();

// trunc(x) + 1 when x - trunc(x) >= 0.5, else trunc(x).
int32_t PART_roundToInt(float x);

// Row k (t = k / 64) of the weights of P0..P3.
const float* PART_bsplineRow(int32_t k);
const float* PART_catmullRomRow(int32_t k);

// a / b, or 0 when b is 0: the ratios that feed curves and spin rates read a
// missing divisor as no input at all.
inline float part_ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }
