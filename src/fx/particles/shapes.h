// Emitter shapes: where a new particle starts and where it heads. Random
// draws come from the particle generator, angles go through the whole-degree
// table.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Sets the particle's position and velocity (of length `speed`, unless the
// shape makes it zero) from the system's shape. A shape type other than 1 to
// 7, 9 and 10 is fatal with "Particle emitter shape %d not supported\n".
void PART_emitFromShape(PartSystem* system, PartParticle* particle, float speed);
