// Particle appearance: how a system's sprite record turns a particle's speed,
// age and size into its drawn size, spin and colour.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Applies the size curve, the scale curve and the spin mode, then writes the
// four colour values. The size and scale steps change the sprite record's
// width and height in place: the caller saves them before and puts them
// back after drawing the particle. A curve mode whose curve is absent leaves
// its value as it was. Curve inputs are capped at 1; a zero full-input speed
// or base size gives the ratio 0.
void PART_particleLook(PartSystem* system, PartParticle* particle, float* red, float* green, float* blue,
                       float* alpha);
