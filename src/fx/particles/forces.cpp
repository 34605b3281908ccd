#include "fx/particles/forces.h"

#include <initializer_list>

#include "fx/particles/maths.h"
#include "fx/particles/memory.h"

void PART_wanderSetup(PartSystem* s, float strength, float jitter, int32_t period) {
  if (!s->force) {
    s->force = static_cast<PartForce*>(PART_memAlloc(sizeof(PartForce)));
    s->force->enabled = 1;
  }
  PartForce* f = s->force;
  if (!f->wander) f->wander = static_cast<PartForceWander*>(PART_memAlloc(sizeof(PartForceWander)));
  f->type = PART_FORCE_WANDER;
  PartForceWander* w = f->wander;
  const int32_t n = s->liveCount + s->freeCount;
  if (!w->table || w->tableCount < n) {
    w->table = static_cast<VEC3*>(PART_memAlloc(static_cast<uint32_t>(n > 0 ? n : 0) * sizeof(VEC3)));
    w->tableCount = n;
  }
  int32_t k = 0;
  for (PartParticle* list : {s->live, s->free}) {
    for (PartParticle* p = list; p && k < w->tableCount; p = p->next, ++k) {
      const float theta = PART_random01() * 6.2831855f;
      const float phi = PART_random01() * 3.1415927f;
      VEC3* v = &w->table[k];
      v->x = jitter * PART_cos(theta, 0) * PART_sin(phi, 0);
      v->y = jitter * PART_sin(theta, 0) * PART_sin(phi, 0);
      v->z = jitter * PART_cos(phi, 0);
      p->wander = v;
    }
  }
  w->strength = strength;
  w->jitter = jitter;
  w->period = period;
}
