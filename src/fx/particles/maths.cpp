/*
 * Answers sines, basis weights and random draws from one shared record, g_pt. PART_initTables has
 * to run first: until then the tables are zero and the generator yields only zero words. Each
 * random function takes one step of the same generator, so one draw more or less anywhere shifts
 * the results of all later ones.
 */
#include "fx/particles/maths.h"

#include <cmath>

namespace {

struct PartTables {
  float sine[361];
  float bspline[PART_BASIS_ROWS][4];
  float catmullRom[PART_BASIS_ROWS][4];
  PartRandom random;
} g_pt;

// n must be 1 to 31: at 0 the right shift would be by 32, which is undefined.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Overwrites the word at i with the sum of two rotated words. Both indexes walk down and wrap from
// 0 to 16, so they keep the distance set at seeding.
inline uint32_t step() {
  PartRandom& g = g_pt.random;
  const uint32_t x = rotl(g.r[g.i], 3) + rotl(g.r[g.j], 5);
  g.r[g.i] = x;
  g.i = g.i ? g.i - 1 : 16;
  g.j = g.j ? g.j - 1 : 16;
  return x;
}

}  // namespace

int32_t PART_initTables() {
  // Entry 360 stays 0, the sine of a full turn: PART_sin reaches it when it rounds 359.5 or more
  // up.
  for (float& s : g_pt.sine) s = 0.0f;
  for (int d = 0; d < 360; ++d) g_pt.sine[d] = std::sin(static_cast<float>(d) * 0.017453292f);
  PartRandom& g = g_pt.random;
  g.r[0] = 87;
  for (int k = 0; k < 16; ++k) g.r[k + 1] = rotl(g.r[k], 5) + 97;
  g.i = 0;
  g.j = 10;
  for (int k = 0; k < 300; ++k) step();
  g.scale = 2.3283064e-10f;  // 2^-32
  for (int k = 0; k < PART_BASIS_ROWS; ++k) {
    const float t = static_cast<float>(k) / 64.0f;
    const float t2 = t * t, t3 = t2 * t;
    const float sixth = 0.1666666f;
    float* b = g_pt.bspline[k];
    b[0] = (1.0f - t) * (1.0f - t) * (1.0f - t) * sixth;
    b[1] = (3.0f * t3 - 6.0f * t2 + 4.0f) * sixth;
    b[2] = (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) * sixth;
    b[3] = t3 * sixth;
    float* c = g_pt.catmullRom[k];
    c[0] = 0.5f * (-t3 + 2.0f * t2 - t);
    c[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    c[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
    c[3] = 0.5f * (t3 - t2);
  }
  return 1;
}

float PART_sin(float x, int32_t degrees) {
  if (!degrees) x = x * 360.0f * 0.15915494f;
  // Angles come from library files: far outside a turn the steps of 360
  // would not change the float and never end, and a value that is not a
  // number has no entry. Bring the first near the turn, take the second as 0.
  if (!(std::fabs(x) < 1.0e6f)) x = std::isfinite(x) ? std::fmod(x, 360.0f) : 0.0f;
  while (x < 0.0f) x += 360.0f;
  while (x >= 360.0f) x -= 360.0f;
  const int32_t d = static_cast<int32_t>(x);
  return g_pt.sine[x - static_cast<float>(d) >= 0.5f ? d + 1 : d];
}

float PART_cos(float x, int32_t degrees) {
  if (!degrees) x = x * 360.0f * 0.15915494f;
  return PART_sin(x + 90.0f, 1);
}

uint32_t PART_randomWord() { return step(); }

float PART_random01() { return static_cast<float>(step()) * g_pt.random.scale; }

float PART_randomRange(float a, float b) { return a + static_cast<float>(step()) * ((b - a) * g_pt.random.scale); }

int32_t PART_randomInt(int32_t a, int32_t b) {
  const float n = static_cast<float>(b - a + 1);
  float g = static_cast<float>(step()) * g_pt.random.scale * n;
  // A word near 2^32 rounds up to 2^32 as a float and gives g = n, one past b; this brings it back
  // to b.
  if (g >= n) g = n - 1.0f;
  return static_cast<int32_t>(static_cast<float>(a) + g);
}

PartRandom* PART_randomState() { return &g_pt.random; }

int32_t PART_roundToInt(float x) {
  const int32_t t = static_cast<int32_t>(x);
  return x - static_cast<float>(t) >= 0.5f ? t + 1 : t;
}

const float* PART_bsplineRow(int32_t k) { return g_pt.bspline[k]; }
const float* PART_catmullRomRow(int32_t k) { return g_pt.catmullRom[k]; }
