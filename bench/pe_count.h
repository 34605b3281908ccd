// The live particles of a particle engine's groups and their children.
#pragma once
#include <cstdint>

#include "render/particles/particles.h"

namespace bench {

inline int32_t liveParticles(const HxPeGroup* g) {
  int32_t n = 0;
  for (; g; g = g->next) {
    for (const HxPeSystem* s = g->firstSystem; s; s = s->next) n += s->live;
    n += liveParticles(g->firstChild);
  }
  return n;
}

}  // namespace bench
