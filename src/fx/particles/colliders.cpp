#include "fx/particles/colliders.h"

#include <cmath>

#include "fx/particles/memory.h"
#include "world/collision/sweep.h"
#include "world/collision/vec.h"

int32_t PART_addCollider(PartSystem* s, const CollVolume* volume, void* user, uint32_t kill, int32_t period,
                         float lookAhead) {
  if (!s || !volume) return 0;
  int32_t n = 0;
  PartCollider* last = nullptr;
  for (PartCollider* c = s->colliders; c; c = c->next, ++n) last = c;
  if (n >= PART_MAX_COLLIDERS) return 0;
  auto* c = static_cast<PartCollider*>(PART_memAlloc(sizeof(PartCollider)));
  c->volume = volume;
  c->user = user;
  c->kill = kill;
  c->period = period > 0 ? period : 1;
  c->lookAhead = lookAhead;
  part_listAppend(&s->colliders, &last, c);
  return 1;
}

int32_t PART_removeCollider(PartSystem* s, const CollVolume* volume) {
  if (!s) return 0;
  int32_t n = 0;
  for (PartCollider* c = s->colliders; c;) {
    PartCollider* next = c->next;
    if (c->volume == volume) {
      if (c->prev)
        c->prev->next = next;
      else
        s->colliders = next;
      if (next) next->prev = c->prev;
      c->next = c->prev = nullptr;
      ++n;
    }
    c = next;
  }
  return n;
}

namespace {

// Where along this frame's motion (0 .. 1, from `start` by `vel`) the
// particle meets the volume; 0 when it starts inside, -1 when it misses.
// Hit volumes (spheres, cylinders, oriented boxes) are swept as the combat
// code sweeps them; other kinds answer a ray's distance, taken over the speed.
float segmentFraction(const VEC3& start, const VEC3& vel, const CollVolume* v) {
  if (v->kind == COLL_SPHERE) {
    // Most particles are nowhere near: a start farther from the centre than
    // the radius and this frame's motion cannot meet the sphere.
    const VEC3 c = v->matrix ? coll::point(v->pos, v->matrix) : v->pos;
    const VEC3 off = coll::sub(start, c);
    const float reach = v->dims.x + std::sqrt(coll::dot(vel, vel));
    if (coll::dot(off, off) > reach * reach) return -1.0f;
  }
  if (v->kind == COLL_SPHERE || v->kind == COLL_CYLINDER || v->kind == COLL_OBOX) {
    CollVolume segment;
    COLL_volumeInit(&segment, COLL_SEGMENT);
    segment.pos = start;
    segment.end = coll::add(start, vel);
    SweepResult r = {};
    if (v->kind == COLL_SPHERE) COLL_sweepSegmentSphere(&segment, v, &r);
    if (v->kind == COLL_CYLINDER) COLL_sweepSegmentCylinder(&segment, v, &r);
    if (v->kind == COLL_OBOX) COLL_sweepSegmentBox(&segment, v, &r);
    if (r.startInside) return 0.0f;
    float t = -1.0f;
    for (int32_t k = 0; k < r.count && k < 2; ++k)
      if (t < 0.0f || r.contact[k].time < t) t = r.contact[k].time;
    return t;
  }
  const float speed = VEC_length(&vel);
  if (speed == 0.0f) return -1.0f;
  CollVolume ray;
  COLL_volumeInit(&ray, COLL_RAY);
  ray.pos = start;
  ray.dir = coll::scale(vel, 1.0f / speed);
  const float d = COLL_volumeDistance(&ray, v);
  return d < 0.0f ? -1.0f : d / speed;
}

}  // namespace

int32_t PART_collideParticle(PartGroup* g, PartSystem* s, PartParticle* p, PartCollider* c) {
  if (!c->volume) return 0;
  const VEC3 start = coll::madd(p->pos, p->vel, c->lookAhead);
  const float t = segmentFraction(start, p->vel, c->volume);
  if (!(t > 0.0f && t <= 1.0f)) return 0;
  const VEC3 hit = coll::madd(start, p->vel, t);
  PART_colliderHit(g, s, p, &hit, c);
  if (c->kill) p->age = static_cast<float>(s->life);
  return 1;
}

void PART_colliderHit(PartGroup*, PartSystem*, PartParticle*, const VEC3*, PartCollider* c) { c->hit = 1; }

void PART_colliderNoHit(PartGroup*, PartSystem*, PartCollider* c) { c->hit = 0; }

int32_t PART_getColliderHits(const PartSystem* s, const CollVolume* volume) {
  if (!s) return 0;
  for (const PartCollider* c = s->colliders; c; c = c->next)
    if (c->volume == volume) return c->hit;
  return 0;
}
