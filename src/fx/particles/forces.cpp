/*
 * Bends the velocity of live particles toward paths, moving targets, vortices or random headings,
 * and mirrors steps that cross a floor. A system carries one force record, and part_applyForce
 * picks the step to run by its type. The steps read their targets through pointers into the game's
 * data each time they run, so a cleared pointer simply stops the pull. Moving attractors also need
 * part_forceFollowUp once after all particles of a frame, since the next frame measures target
 * motion against the position it stores.
 */
#include "fx/particles/forces.h"

#include <initializer_list>

#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "shell/core/segment.h"
#include "world/collision/vec.h"

namespace {

using coll::add;
using coll::dot;
using coll::madd;
using coll::scale;
using coll::sub;

// The pull of an attractor toward `target`, common to the point and the line
// attractor: `motion` is how far the target moved since the last frame (with
// the moving-target mode). A particle on its target has no direction to be
// pulled in and keeps its velocity.
int32_t pullToward(PartParticle* p, const VEC3& target, VEC3 motion, float strength, float range, float lead,
                   uint32_t moving, float dist) {
  const VEC3 toward = sub(target, p->pos);
  float effective = dist;
  // Lead changes only the range test: it measures to a point set back from the target, against its
  // motion, by lead x range. With lead 0.5 and range 10 that point lies 5 units behind the target,
  // while the pull still uses the target itself.
  if (lead != 0.0f && moving) {
    VEC3 m;
    VEC_normalize(&m, &motion);
    const VEC3 ahead = sub(sub(target, scale(m, lead * range)), p->pos);
    effective = VEC_lengthFast(&ahead);
  }
  if (effective > range) return 0;
  // The distance divides the strength below, so zero has to leave here.
  if (dist == 0.0f) return 0;
  if (moving) {
    const float motionSpeed = VEC_lengthFast(&motion);
    if (motionSpeed == 0.0f) return 0;
    // `toward` is about dist long, so dividing by dist makes the change in speed strength x
    // motionSpeed, however far away the particle is.
    float k = strength * motionSpeed / dist;
    // With a positive strength, the flip keeps the added velocity from ever pointing along the
    // target's motion: a target moving away pushes the particle back, an approaching one draws it
    // in.
    if (dot(toward, motion) > 0.0f) k = -k;
    p->vel = madd(p->vel, toward, k);
  } else {
    p->vel = madd(p->vel, toward, strength / dist);
  }
  return 1;
}

// The direction of a draw over a turn (theta) and a half turn (phi), scaled.
VEC3 randomDirection(float length) {
  const float theta = PART_random01() * 6.2831855f;
  const float phi = PART_random01() * 3.1415927f;
  return VEC3{length * PART_cos(theta, 0) * PART_sin(phi, 0), length * PART_sin(theta, 0) * PART_sin(phi, 0),
              length * PART_cos(phi, 0)};
}

// True for exactly one matrix; with two or more there is no single space to place path points in.
int32_t singleMatrix(const PartGroup* g) { return g && g->matrices[0] && !g->matrices[1]; }

}  // namespace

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
    // The count is floored at 0 because a negative one would turn into a huge unsigned size.
    w->table = static_cast<VEC3*>(PART_memAlloc(static_cast<uint32_t>(n > 0 ? n : 0) * sizeof(VEC3)));
    w->tableCount = n;
  }
  int32_t k = 0;
  // Free particles get their vector now too, so they already have one when they come alive. `k`
  // runs on across both lists, giving each particle an entry of its own.
  for (PartParticle* list : {s->live, s->free}) {
    for (PartParticle* p = list; p && k < w->tableCount; p = p->next, ++k) {
      VEC3* v = &w->table[k];
      *v = randomDirection(jitter);
      p->wander = v;
    }
  }
  w->strength = strength;
  w->jitter = jitter;
  w->period = period;
}

int32_t PART_forcePath(PartGroup* g, PartSystem* s, PartParticle* p) {
  PartForcePath* path = s->force ? s->force->path : nullptr;
  if (!path || !path->points || path->segments <= 0) return 0;
  int32_t seg = p->pathSegment;
  // -1 marks a particle that has not joined the path yet. The segment is chosen once and stored;
  // later frames only move it forward.
  if (seg == -1) {
    seg = 0;
    if (path->nearestStart == 1) {
      // This is a squared distance, so a segment more than about 316 units away never wins and the
      // particle falls back to segment 0.
      float best = 100000.0f;
      for (int32_t k = 0; k < path->segments; ++k) {
        if (!path->points[k] || !path->points[k + 1]) continue;
        VEC3 n;
        VEC_closestPointOnSegment(&p->pos, path->points[k], path->points[k + 1], &n);
        const float d2 = VEC_distanceSquared(&n, &p->pos);
        if (d2 < best) {
          best = d2;
          seg = k;
        }
      }
    }
    p->pathSegment = seg;
  }
  if (seg < 0 || seg >= path->segments) return 0;
  if (!path->points[seg] || !path->points[seg + 1]) return 0;
  VEC3 a = *path->points[seg];
  VEC3 b = *path->points[seg + 1];
  if (singleMatrix(g) && !(s->flags & FL_IGNOREMTXORIENT)) {
    a = coll::point(a, g->matrices[0]);
    b = coll::point(b, g->matrices[0]);
  }
  const int32_t last = seg == path->segments - 1;
  VEC3 nearest;
  const float t = VEC_closestPointOnSegment(&p->pos, &a, &b, &nearest);
  bool done = false;
  // Modes 1 and 2 finish at the end of the last segment, modes from 3 up when the particle strays
  // beyond maxDistance. Modes 1 and 3 then end the particle; the others let it fly on unsteered.
  if ((path->endMode == 1 || path->endMode == 2) && last && t >= 1.0f) done = true;
  if (path->endMode >= 3 && VEC_distance(&p->pos, &nearest) > path->maxDistance) done = true;
  if (done) {
    if (path->endMode == 1 || path->endMode == 3) {
      p->age = static_cast<float>(s->life);
      return 1;
    }
    return 0;
  }
  const VEC3 d = sub(b, a);
  // lookAhead is a share of the segment, not a length: 0.25 on a segment 40 long looks 10 units
  // ahead.
  const VEC3 look = madd(p->pos, d, path->lookAhead);
  VEC3 target;
  // The next segment takes effect on the next step; this one still steers by the current ends.
  if (VEC_closestPointOnSegment(&look, &a, &b, &target) > 1.0f && !last) p->pathSegment = seg + 1;
  const float speed = VEC_length(&p->vel);
  VEC3 dn, v, toward;
  VEC_normalize(&dn, &d);
  VEC_normalize(&v, &p->vel);
  const VEC3 off = sub(target, p->pos);
  const float dist = VEC_normalize(&toward, &off);
  if (dist == 0.0f) return 0;
  // Far from the path the pull toward it dominates, close to it the push along it. With pull and
  // speed 1, a distance of 2 weighs them 2 to 0.5, and a distance of 0.5 weighs them 0.5 to 2.
  VEC3 dir = add(add(scale(toward, dist * path->pull * speed), scale(dn, speed * path->pull / dist)),
                 scale(v, speed * path->keepDirection));
  VEC_normalize(&dir, &dir);
  // Only the direction comes from the blend; the particle keeps the speed it had.
  VEC_setLength(&p->vel, speed, &dir);
  return 1;
}

int32_t PART_forceAttract(PartSystem* s, PartParticle* p) {
  PartForceAttract* a = s->force ? s->force->attract : nullptr;
  if (!a || !a->target) return 0;
  const VEC3 target = *a->target;
  const VEC3 toward = sub(target, p->pos);
  const float dist = VEC_lengthFast(&toward);
  if (a->kill > 0 && dist < a->killRadius) {
    p->age = static_cast<float>(s->life);
    return 1;
  }
  // `previous` stays fixed while a frame's particles are stepped, so they all see the same motion.
  const VEC3 motion = a->moving ? sub(target, a->previous) : VEC3{0, 0, 0};
  return pullToward(p, target, motion, a->strength, a->range, a->lead, a->moving, dist);
}

int32_t PART_forceAttractLine(PartSystem* s, PartParticle* p) {
  PartForceAttractLine* a = s->force ? s->force->attractLine : nullptr;
  if (!a || !a->ends[0] || !a->ends[1]) return 0;
  VEC3 target;
  const float t = VEC_closestPointOnSegment(&p->pos, a->ends[0], a->ends[1], &target);
  VEC3 motion = {0, 0, 0};
  if (a->moving) {
    const VEC3 m0 = sub(*a->ends[0], a->previous[0]);
    const VEC3 m1 = sub(*a->ends[1], a->previous[1]);
    // Between the ends the motion is blended by t: at 0.25 it takes three quarters of the first
    // end's motion and one quarter of the second's.
    motion = t < 0.0f ? m0 : t > 1.0f ? m1 : add(scale(m0, 1.0f - t), scale(m1, t));
  }
  const VEC3 toward = sub(target, p->pos);
  return pullToward(p, target, motion, a->strength, a->range, a->lead, a->moving, VEC_lengthFast(&toward));
}

int32_t PART_forceWander(PartSystem* s, PartParticle* p) {
  PartForceWander* w = s->force ? s->force->wander : nullptr;
  if (!w || !w->table || !p->wander) return 0;
  VEC3 d;
  VEC_normalize(&d, &p->vel);
  d = scale(d, w->strength);
  const VEC3 r = randomDirection(w->jitter);
  const VEC3 sum = add(*p->wander, r);
  // The particle's wander vector persists between steps and is brought back to unit length, so a
  // small jitter turns it slowly and a large one makes it erratic. `strength` weighs the present
  // heading against it: at 4 the heading counts four times as much.
  VEC_normalize(p->wander, &sum);
  VEC3 dir = add(d, *p->wander);
  VEC_normalize(&dir, &dir);
  p->vel = scale(dir, VEC_length(&p->vel));
  return 1;
}

int32_t PART_forceVortex(PartSystem* s, PartParticle* p) {
  PartForceVortex* v = s->force ? s->force->vortex : nullptr;
  if (!v || !v->axisStart || !v->axisEnd) return 0;
  VEC3 nearest;
  VEC_closestPointOnSegment(&p->pos, v->axisStart, v->axisEnd, &nearest);
  const VEC3 axis = sub(*v->axisEnd, *v->axisStart);
  const VEC3 r = sub(nearest, p->pos);
  if (VEC_length(&r) > v->radius) return 0;
  // The cross product is at right angles to both the axis and the line to it, which carries the
  // particle around the axis. The axis is not normalized, so a longer one strengthens both the
  // swirl and the axial push.
  const VEC3 swirl = coll::cross(axis, r);
  // A factor of exactly 1 keeps the speed and skips the limit as well. Otherwise speed 10 with
  // factor 1.5 and limit 12 becomes 15, then 12.
  const bool limited = v->speedFactor != 1.0f;
  float speed = VEC_length(&p->vel);
  if (limited) speed *= v->speedFactor;
  const VEC3 pushed = add(add(p->vel, scale(axis, v->axial)), scale(swirl, v->swirl));
  VEC_setLength(&p->vel, speed, &pushed);
  if (limited && VEC_length(&p->vel) > v->speedLimit) VEC_setLength(&p->vel, v->speedLimit, &p->vel);
  return 1;
}

void part_applyForce(PartGroup* g, PartSystem* s, PartParticle* p) {
  const PartForce* f = s->force;
  if (!f || !f->enabled) return;
  switch (f->type) {
    case PART_FORCE_PATH:
      PART_forcePath(g, s, p);
      break;
    case PART_FORCE_ATTRACT:
      PART_forceAttract(s, p);
      break;
    case PART_FORCE_ATTRACT_LINE:
      PART_forceAttractLine(s, p);
      break;
    case PART_FORCE_WANDER: {
      // Raising the period to at least 1 keeps the remainder below from dividing by zero.
      const int32_t period = f->wander && f->wander->period > 1 ? f->wander->period : 1;
      // With period 4, age 8.6 truncates to 8 and steers, while 9.2 does not.
      if (static_cast<int64_t>(p->age) % period == 0) PART_forceWander(s, p);
      break;
    }
    case PART_FORCE_VORTEX:
      PART_forceVortex(s, p);
      break;
    default:
      break;
  }
}

// Running this before the particles would make the measured motion zero, and a moving attractor
// would then do nothing.
void part_forceFollowUp(PartSystem* s) {
  const PartForce* f = s->force;
  if (!f) return;
  if (f->type == PART_FORCE_ATTRACT && f->attract && f->attract->target) f->attract->previous = *f->attract->target;
  if (f->type == PART_FORCE_ATTRACT_LINE && f->attractLine)
    for (int32_t k = 0; k < 2; ++k)
      if (f->attractLine->ends[k]) f->attractLine->previous[k] = *f->attractLine->ends[k];
}

void PART_setEntityLink(PartSystem* s, const VEC3* target, float strength, float range, float lead, uint32_t moving,
                        uint32_t kill, float killRadius) {
  if (!s || s->force || !target) return;
  auto* f = static_cast<PartForce*>(PART_memAlloc(sizeof(PartForce)));
  auto* a = static_cast<PartForceAttract*>(PART_memAlloc(sizeof(PartForceAttract)));
  a->strength = strength;
  a->range = range;
  a->lead = lead;
  a->target = target;
  a->previous = *target;
  a->moving = moving;
  a->kill = kill;
  a->killRadius = killRadius;
  f->type = PART_FORCE_ATTRACT;
  f->attract = a;
  f->enabled = 1;
  s->force = f;
}

int32_t PART_clearEntityLink(PartSystem* s, const VEC3* target) {
  if (!s || !s->force || !target) return 0;
  PartForce* f = s->force;
  int32_t n = 0;
  // Takes the pointer field by reference, so clearing it changes the force itself. Payloads are
  // checked whatever the force's type, because one that is not in use may still hold the position.
  auto take = [&](const VEC3*& ref) {
    if (ref == target) {
      ref = nullptr;
      ++n;
    }
  };
  if (f->attract) take(f->attract->target);
  if (f->attractLine) {
    take(f->attractLine->ends[0]);
    take(f->attractLine->ends[1]);
  }
  if (f->vortex) {
    take(f->vortex->axisStart);
    take(f->vortex->axisEnd);
  }
  // A path of n segments has n + 1 points, hence the inclusive bound.
  if (f->path && f->path->points)
    for (int32_t k = 0; k <= f->path->segments; ++k) take(f->path->points[k]);
  return n;
}

int32_t PART_setEmitterPoint(PartSystem* s, int32_t i, const VEC3* position) {
  PartForcePath* path = s && s->force ? s->force->path : nullptr;
  if (!path || !path->points || i < 0 || i > path->segments) return 0;
  path->points[i] = position;
  return 1;
}

int32_t PART_bounceFloor(PartSystem*, PartParticle* p, VEC3* step, float floor) {
  const float z0 = p->pos.z;
  const float z1 = z0 + step->z;
  // Crossings from above and below both count, but a step that starts or ends exactly on the floor
  // does not.
  if (!((z0 < floor && floor < z1) || (z0 > floor && floor > z1))) return 0;
  const VEC3 up = {0, 0, 1};
  VEC3 dir;
  // The direction must be taken before step->z is overwritten below.
  VEC_reflect(&dir, step, &up);
  const float speed = VEC_length(&p->vel);
  // From z 1 with a step of -3 and the floor at 0, the end at -2 is mirrored to 2, so the step
  // becomes 1.
  step->z = floor + (floor - z1) - z0;
  VEC_setLength(&p->vel, 0.95f * speed, &dir);
  return 1;
}
