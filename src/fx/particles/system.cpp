/*
 * Keeps a system's particles on two doubly linked lists, free and live, threaded through one
 * table. Adding a table fills the free list, and a reset wipes the particles on both lists and
 * moves the live ones back to the free one. Linking writes only the links, so code that moves a
 * particle takes it off its old list first and adjusts the counts itself.
 */
#include "fx/particles/system.h"

#include "fx/particles/memory.h"

void PART_particleLink(PartParticle* p, PartSystem* s, int32_t list) {
  PartParticle** head = list == 0 ? &s->live : list == 1 ? &s->free : nullptr;
  if (!head) return;
  p->prev = nullptr;
  p->next = *head;
  if (*head) (*head)->prev = p;
  *head = p;
}

void PART_particleClear(PartParticle* p) {
  VEC3* wander = p->wander;
  const uint32_t reserved = p->reserved;
  *p = PartParticle();
  p->wander = wander;
  p->reserved = reserved;
}

void PART_systemReset(PartSystem* s) {
  s->flags &= ~(PART_FL_ACTIVE | PART_FL_FINISHING | PART_FL_PAUSED | PART_FL_SECOND_ORIENT | PART_FL_BLACK |
                PART_FL_WHITE);
  // The free list is cleared in place, links kept.
  for (PartParticle* p = s->free; p; p = p->next) {
    // Clearing zeroes the links too, so both are saved and put back before the loop steps on
    // through next.
    PartParticle* next = p->next;
    PartParticle* prev = p->prev;
    PART_particleClear(p);
    p->next = next;
    p->prev = prev;
  }
  while (PartParticle* p = s->live) {
    s->live = p->next;
    if (s->live) s->live->prev = nullptr;
    PART_particleClear(p);
    PART_particleLink(p, s, 1);
    s->liveCount--;
    s->freeCount++;
  }
  if (s->restart > 0) s->flags |= PART_FL_LOOP;
}

void part_systemAddParticles(PartSystem* s, int32_t n, int fromToCreate) {
  const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(PartParticle);
  // The product is 64 bits wide so that a large n is caught here instead of wrapping to a small
  // size.
  if (bytes > 0xffffffffu) part_memOutOfMemory(bytes);
  s->table = static_cast<PartParticle*>(PART_memAlloc(static_cast<uint32_t>(bytes)));
  // The index is 32 bits wide: tables of more than 127 particles count down
  // from n like small ones.
  for (int32_t i = 0; i < n; ++i) {
    PartParticle* p = &s->table[i];
    // With n = 3 the slots 0, 1 and 2 get the indices 3, 2 and 1.
    p->index = n - i;
    PART_particleLink(p, s, 1);
    if (fromToCreate) s->toCreate--;
    s->freeCount++;
  }
}

int32_t PART_systemAddFlag(PartSystem* s, uint32_t bits) {
  if (!s || (s->flags & bits)) return 0;
  s->flags |= bits;
  return 1;
}

int32_t PART_systemRemoveFlag(PartSystem* s, uint32_t bit) {
  if (!s || !(s->flags & bit)) return 0;
  s->flags &= ~bit;
  return 1;
}

int32_t PART_systemTestFlag(const PartSystem* s, uint32_t bits) { return s && (s->flags & bits) ? 1 : 0; }
