#include "shell/core/rand.h"

// State of the KISS generator: z, w, jsr, jcong and two words it does not use,
// at their values at program start.
static uint32_t g_rand[6] = {362436069u, 521288629u, 123456789u, 380116160u, 224466889u, 7584631u};

void RAND_seed(uint32_t seed) {
  uint32_t x = seed;
  for (int i = 0; i < 6; ++i) {
    x ^= x << 17;
    x ^= x >> 13;
    x ^= x << 5;
    g_rand[i] = x;
  }
}

uint32_t RAND_next() {
  uint32_t& z = g_rand[0];
  uint32_t& w = g_rand[1];
  uint32_t& jsr = g_rand[2];
  uint32_t& jcong = g_rand[3];
  z = 36969u * (z & 0xFFFFu) + (z >> 16);
  w = 18000u * (w & 0xFFFFu) + (w >> 16);
  jcong = 69069u * jcong + 1234567u;
  jsr ^= jsr << 17;
  jsr ^= jsr >> 13;
  jsr ^= jsr << 5;
  return (((z << 16) + w) ^ jcong) + jsr;
}
