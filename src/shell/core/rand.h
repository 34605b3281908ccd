// The one shared random number generator.
#pragma once
#include <cstdint>

void RAND_seed(uint32_t seed);
uint32_t RAND_next();
// The next number as a float uniform in [0, 1).
inline float RAND_unit() { return static_cast<float>(RAND_next() * (1.0 / 4294967296.0)); }
