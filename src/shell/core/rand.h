// The one shared random number generator.
#pragma once
#include <cstdint>

void RAND_seed(uint32_t seed);
uint32_t RAND_next();
