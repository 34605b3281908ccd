/*
 * Runs a group system by system, then settles the group's fate from what its systems reported
 * together in one GroupPass. Within a system the live list comes first: forces, colliders, then
 * either retirement to the free list or a move. Emission follows, so a new particle does not move
 * until the next frame. The age left on a retired particle later tells that its system has run
 * out. Restart, stop and new bounds wait until the last system has been updated.
 */
#include "fx/particles/update.h"

#include <algorithm>

#include "fx/particles/colliders.h"
#include "fx/particles/curve.h"
#include "fx/particles/forces.h"
#include "fx/particles/groups.h"
#include "fx/particles/maths.h"
#include "fx/particles/shapes.h"
#include "fx/particles/system.h"
#include "world/clock/gameclock.h"
#include "world/collision/vec.h"

namespace {

// What the systems of one group tell the group in a frame.
struct GroupPass {
  bool done = true;
  bool restartAll = false;
  // One finishing system clears this, and the group then skips the restart that others asked for.
  bool restartAllowed = true;
};

// Leaves p's own links stale; PART_particleLink overwrites both, so unlinking has to come first.
void unlinkParticle(PartParticle* p, PartParticle** head) {
  if (p->prev)
    p->prev->next = p->next;
  else
    *head = p->next;
  if (p->next) p->next->prev = p->prev;
}

void widen(VEC3* lo, VEC3* hi, const VEC3& p) {
  lo->x = std::min(lo->x, p.x);
  lo->y = std::min(lo->y, p.y);
  lo->z = std::min(lo->z, p.z);
  hi->x = std::max(hi->x, p.x);
  hi->y = std::max(hi->y, p.y);
  hi->z = std::max(hi->z, p.z);
}

// A group on exactly one matrix emits into world space at that matrix; on
// two or more its particles stay in effect space and are drawn per matrix.
void place(const PartGroup* g, const PartSystem* s, PartParticle* p) {
  const MTX* m = g->matrices[0];
  if (!m || g->matrices[1]) return;
  if (!(s->flags & FL_IGNOREMTXORIENT)) {
    p->pos = coll::vector(p->pos, m);
    p->vel = coll::vector(p->vel, m);
    const MTX* second = g->matrices[PART_MAX_MATRICES - 1];
    if ((s->flags & PART_FL_SECOND_ORIENT) && second) {
      p->pos = coll::vector(p->pos, second);
      p->vel = coll::vector(p->vel, second);
    }
  }
  // Only the first matrix's row 3 is added, after both transforms, so the second never acts on the
  // offset.
  p->pos.x += m->m[3][0];
  p->pos.y += m->m[3][1];
  p->pos.z += m->m[3][2];
}

// How many particles the system emits this frame, carrying the remainder.
int32_t emissionCount(const PartGroup* g, PartSystem* s, float step) {
  const PartFCurve* curve = s->emission;
  if (!curve || !s->shape) return 0;
  const uint32_t elapsed = *PART_particleClock() - g->startTime;
  uint32_t t = elapsed;
  if (s->flags & PART_FL_LOOP) {
    // The range end truncated; a range below one frame wraps at once.
    const float end = curve->rangeEnd;
    // The bounds are tested before the cast because converting a float outside the uint32_t range
    // is undefined. A range end of 30.5 wraps at 30, so 65 elapsed frames read the curve at 5.
    const uint32_t wrap = end >= 1.0f && end < 4294967296.0f ? static_cast<uint32_t>(end) : 0;
    t = wrap ? elapsed % wrap : 0;
  }
  const float tf = static_cast<float>(t);
  if (!(tf <= curve->rangeEnd)) return 0;
  float rate = 0.0f, second = 0.0f;
  PART_FCurveEval(curve, 0, tf, &rate, &second);
  const float d = rate * step;
  int32_t n = static_cast<int32_t>(d);
  s->remainder += d - static_cast<float>(n);
  // With d = 0.25 the remainder reaches 1.0 on the fourth frame; n becomes int(1.0 + 0.25) = 1 and
  // the remainder starts again at 0.
  if (s->remainder >= 1.0f) {
    n = static_cast<int32_t>(s->remainder + d);
    s->remainder = 0.0f;
  }
  return n;
}

void advance(PartSystem* s, PartParticle* p, float step) {
  // The bounce gets the move before it is applied. Velocity changes further down take effect in
  // the next frame's move; gravity, damping and growth act once per call and are not scaled by
  // step.
  VEC3 move = coll::scale(p->vel, step);
  if (s->flags & FL_BOUNCE) PART_bounceFloor(s, p, &move, 0.0f);
  p->pos = coll::add(p->pos, move);
  if (s->flags & PART_FL_GRAVITY) p->vel.z -= s->gravity * p->size;
  if (s->flags & PART_FL_DAMPING) p->vel = coll::scale(p->vel, s->damping);
  if (s->flags & PART_FL_GROWTH) p->size *= s->growth;
  p->age += step;
  const PartSprite* sp = s->render ? s->render->sprite : nullptr;
  if (sp && (sp->spinBySpeed == 1 || sp->spinBySpeed == 2)) {
    const float ratio = part_ratio(VEC_lengthFast(&p->vel), sp->fullSpeed);
    // Taken from baseSpin each time, so nothing accumulates: a ratio of 0.25 gives a quarter of
    // baseSpin in mode 1 and three quarters in mode 2.
    p->spin = (sp->spinBySpeed == 1 ? ratio : 1.0f - ratio) * p->baseSpin;
  }
  p->angle += step * p->spin;
}

// Steps 3 to 9 of one system.
void updateSystem(PartGroup* g, PartSystem* s, float step, GroupPass* pass) {
  if (!(s->flags & PART_FL_ACTIVE)) {
    if (s->live) pass->done = false;
    return;
  }
  bool noneAdvanced = true;
  int32_t counters[PART_MAX_COLLIDERS] = {};
  bool hits[PART_MAX_COLLIDERS] = {};
  VEC3 lo = {0, 0, 0}, hi = {0, 0, 0};
  for (PartParticle* p = s->live; p;) {
    PartParticle* next = p->next;
    part_applyForce(g, s, p);
    int32_t k = 0;
    for (PartCollider* c = s->colliders; c && k < PART_MAX_COLLIDERS; c = c->next, ++k) {
      // counters[k] numbers the particles of this pass, so a period of 3 tests the first, fourth
      // and seventh. The period is a divisor and must not be 0.
      if (counters[k] % c->period == 0 && PART_collideParticle(g, s, p, c)) hits[k] = true;
      counters[k]++;
      // Told once per pass, on the last particle, and not at all when the live list is empty.
      if (!next && !hits[k]) PART_colliderNoHit(g, s, c);
    }
    if (s->life != -1 && static_cast<float>(s->life) <= p->age) {
      unlinkParticle(p, &s->live);
      // The age survives the clearing because the run-out test after the loop reads it from the
      // head of the free list.
      const float age = p->age;
      PART_particleClear(p);
      p->age = age;
      PART_particleLink(p, s, 1);
      s->liveCount--;
      s->freeCount++;
    } else {
      advance(s, p, step);
      if (noneAdvanced) lo = hi = p->pos;
      widen(&lo, &hi, p->pos);
      noneAdvanced = false;
    }
    p = next;
  }
  // With no particle left lo and hi are still zero, so the last box is kept.
  if (s->liveCount != 0) {
    s->boxMin = lo;
    s->boxMax = hi;
  }
  part_forceFollowUp(s);

  bool suppressed = false;
  if (s->free || s->live) {
    // Nothing moved and the head of the free list reached its full life: the system has run out. A
    // loop goes on emitting, a restart mode asks for a group restart and emits nothing this frame,
    // and the rest are reset, which also clears their active bit.
    if (noneAdvanced && s->life != -1 && s->free && static_cast<float>(s->life) <= s->free->age) {
      if (s->flags & PART_FL_LOOP) {
        pass->done = false;
      } else if (s->restart > 0) {
        pass->restartAll = true;
        suppressed = true;
      } else {
        PART_systemReset(s);
        return;
      }
    } else if (s->flags & PART_FL_FINISHING) {
      pass->restartAll = true;
      pass->restartAllowed = false;
      pass->done = false;
    } else {
      pass->done = false;
    }
  }

  if (suppressed) return;
  const int32_t n = emissionCount(g, s, step);
  for (int32_t i = 0; i < n && s->free; ++i) {
    PartParticle* p = s->free;
    unlinkParticle(p, &s->free);
    PART_particleLink(p, s, 0);
    PART_spawnParticle(s, p, step);
    place(g, s, p);
    s->liveCount++;
    s->freeCount--;
  }
}

void updateBounds(PartGroup* g) {
  // Needs at least one system, which updateGroup checks first. A box from (0,0,0) to (2,4,4) gives
  // the centre (1,2,2) and a radius of 3 before radiusScale.
  VEC3 lo = g->systems->boxMin, hi = g->systems->boxMax;
  for (const PartSystem* s = g->systems; s; s = s->next) {
    widen(&lo, &hi, s->boxMin);
    widen(&lo, &hi, s->boxMax);
  }
  const VEC3 c = coll::scale(coll::add(lo, hi), 0.5f);
  const VEC3 a = coll::sub(hi, c), b = coll::sub(lo, c);
  g->centre = c;
  g->radius = std::max(VEC_length(&a), VEC_length(&b)) * g->radiusScale;
}

void updateGroup(PartGroup* g, float step) {
  if (g->status == 0) return;
  if (!g->systems) {
    g->status = 0;
    PART_groupStop(g);
    return;
  }
  GroupPass pass;
  for (PartSystem* s = g->systems; s; s = s->next) updateSystem(g, s, step, &pass);
  // Waits for the whole loop, since a later system may still forbid the restart.
  if (pass.restartAll && pass.restartAllowed)
    for (PartSystem* s = g->systems; s; s = s->next) PART_systemReset(s);
  if (pass.done) {
    g->status = 0;
    PART_groupStop(g);
    return;
  }
  updateBounds(g);
}

}  // namespace

// At 15 frames per second the factor would be 4 and is held at 2, so effects then run at half
// speed.
float PART_stepFactor() { return std::clamp(g_clockTiming.step60, 0.5f, 2.0f); }

void PART_update() {
  const float step = PART_stepFactor();
  for (PartGroup* g = *PART_groupList(); g; g = g->next) {
    updateGroup(g, step);
    for (PartGroup* c = g->copies; c; c = c->next) updateGroup(c, step);
  }
}

void PART_spawnParticle(PartSystem* s, PartParticle* p, float step) {
  p->age = 0.0f;
  // preAge is a percentage of the life: with life 60, preAge 50 and step 1 the starting age is a
  // random share of 30.
  if (s->preAge > 0 && s->life != -1)
    p->age = PART_random01() * static_cast<float>(s->life) * 0.01f * static_cast<float>(s->preAge) * step;
  p->size = (s->baseSize + s->sizeVariation * (2.0f * PART_random01() - 1.0f)) * step;
  const PartEmitterShape* shape = s->shape;
  float speed = 0.0f;
  if (shape) {
    speed = shape->minSpeed + PART_random01() * (shape->maxSpeed - shape->minSpeed);
    if (shape->speedRange == 0) speed = shape->maxSpeed;
    PART_emitFromShape(s, p, speed);
  }
  p->startSpeed = VEC_length(&p->vel);
  if (const PartSprite* sp = s->render ? s->render->sprite : nullptr) {
    if (sp->frameMode == 1 && sp->frameCount > 0) {
      // A step of 0 or less counts as 1, which avoids a division by zero. Index 7 with step 2 and
      // 3 frames gives 3, which wraps to frame 0.
      const int32_t per = sp->frameStep > 0 ? sp->frameStep : 1;
      p->frame = p->index / per;
      if (p->frame >= sp->frameCount) p->frame %= sp->frameCount;
    } else if (sp->frameMode == 2 && sp->frameCount > 0) {
      p->frame = PART_randomInt(0, sp->frameCount - 1);
    }
    p->angle = sp->spinMode == 6 ? static_cast<float>(sp->startAngleRange) * (PART_random01() - 0.5f) : 0.0f;
    p->baseSpin = p->spin = sp->spinMin + PART_random01() * (sp->spinMax - sp->spinMin);
  }
  if (s->force && s->force->type == PART_FORCE_PATH && s->force->path)
    p->pathSegment = s->force->path->nearestStart == 0 ? 0 : -1;
}
