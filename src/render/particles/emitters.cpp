// Emitters (point, ring, arc, line, plane, grid) and forces (wind, drag,
// integration, jitter, wobble, noise wind, pull and push along, step, entity
// wind, vortex).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/particles/opkit.h"
#include "shell/core/rand.h"

namespace {

using namespace hx_pe;

// Creates particles in free slots and changes the velocity or position of live ones, once per run
// of each operator. An emitter turns its rate into a whole number of particles with due, works out
// its shape in the link's frame and hands a placing function to emit, which claims the slots; the
// grid alone writes slots directly. Forces mostly add to velocity, and updatePosVel turns velocity
// into movement, so a force placed before it acts in the same step. As elsewhere, a handler's
// first call only sets defaults and declares streams. The random helpers draw from one shared
// generator, so the order of draws matters.
float unit32() { return static_cast<float>(static_cast<double>(RAND_next()) * (1.0 / 4294967296.0)); }

// The rate accumulator: the whole number of particles due this step.
int32_t due(float* acc, float rate, float f) {
  *acc += rate * f;
  // Truncation leaves the fraction in the accumulator for later runs. At a rate of 0.3 the sums
  // are 0.3, 0.6, 0.9 and 1.2, so the fourth run yields one particle and keeps 0.2.
  const int32_t n = hx_PE_toInt(*acc);
  *acc -= static_cast<float>(n);
  return n;
}

// Fills up to `wanted` free slots from the emission cursor on, in a ring;
// `make` gives each new particle its position and velocity.
template <typename Make>
void emit(HxPeSystem* s, int32_t wanted, float lifespan, Make make) {
  // An empty system must return here, because the modulo below would divide by zero.
  if (wanted < 1 || !s->capacity) return;
  // The modulo brings the cursor back into range if it is not below the capacity.
  const uint32_t start = s->cursor % s->capacity;
  uint32_t slot = start;
  int32_t done = 0;
  // One lap at most: when free slots run out, the remaining particles are dropped rather than
  // carried to the next run.
  for (uint32_t n = 0; n < s->capacity && done < wanted; n++) {
    if (s->life[slot] == 0.0f) {
      // The lifespan must not be 0, or the slot would still read as free while live counts it.
      s->life[slot] = lifespan;
      make(slot, &s->pos[slot], &s->vel[slot]);
      // The cursor rests on the last slot filled, which is the point insertDegenerate repeats.
      // With four slots, 1 and 3 in use and the cursor at 3, asking for two fills 0 and then 2 and
      // leaves the cursor at 2.
      s->cursor = slot;
      s->live++;
      done++;
    }
    slot = slot + 1 == s->capacity ? 0 : slot + 1;
  }
}

// Must run before anything attaches the link or reads its matrices.
void initLink(HxPeOp* op) { HX_mtxLinkInit(&dataOf<HxPeLinked>(op)->link); }

// The defaults every linked emitter starts with: its link at the identity,
// 50 steps of life and one particle per step.
void emitterDefaults(HxPeOp* op, float* lifespan, float* rate) {
  // Only these three things are set; each emitter adds the defaults of its own shape afterwards.
  initLink(op);
  *lifespan = 50.0f;
  *rate = 1.0f;
}

void pointEmitters(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPePointEmitter>(op);
  if (!op->initialised) {
    emitterDefaults(op, &d->lifespan, &d->rate);
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  }
  // Comes before the accumulator, so an ending system builds up no backlog of particles to release
  // if it is started again.
  if (s->endRequested) return;
  const int32_t n = due(&d->acc, d->rate, op->frameComp ? s->step : 1.0f);
  if (n < 1) return;
  VEC3 p, v;
  // Worked out once per run: every particle of the batch gets the same position and velocity.
  MTX_transformPoint(&d->position, &d->link.world, &p);
  MTX_transformVector(&d->velocity, &d->link.world, &v);
  emit(s, n, d->lifespan, [&](uint32_t, VEC3* pos, VEC3* vel) {
    *pos = p;
    *vel = v;
  });
}

// The frame of a ring or arc: the link's world matrix when it is attached,
// else its local one; the centre moved into it when attached.
void ringFrame(const HX_MTXLINK& link, const VEC3& centre, MTX* frame, VEC3* c) {
  // The rows of this frame serve as the ring's axes: rows 0 and 1 span its plane and row 2 is its
  // axis.
  if (link.parent) {
    *frame = link.world;
    MTX_transformPoint(&centre, &link.world, c);
  } else {
    *frame = link.local;
    *c = centre;
  }
}

void ringEmitter(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeRingEmitter>(op);
  if (!op->initialised) {
    emitterDefaults(op, &d->lifespan, &d->rate);
    d->radius = 1.0f;
    d->segments = 4;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  }
  if (s->endRequested) return;
  const int32_t n = due(&d->acc, d->rate, op->frameComp ? s->step : 1.0f);
  if (n < 1) return;
  // The rate counts whole rings, so each unit gives one particle per segment. The product is taken
  // in 64 bits because a large n times the segments can overflow 32. The extras are one closing
  // point and the two repeated end points.
  const int64_t want = static_cast<int64_t>(n) * d->segments + (d->degenerate ? 2 : 0) + (d->closed ? 1 : 0);
  // No more than the slots: a walk fills at most every slot once.
  const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(want, std::min<int64_t>(s->capacity, INT32_MAX)));
  MTX frame;
  VEC3 centre;
  ringFrame(d->link, d->centre, &frame, &centre);
  const VEC3 X = row(frame, 0), Y = row(frame, 1), Z = row(frame, 2);
  // Sits after the early return, so the ring turns only in runs that emit.
  d->angle += s->step * d->spin;
  // With 4 segments the angle is 1.57 radians. Zero segments must not reach the division.
  const float segAngle = d->segments ? 6.28f / static_cast<float>(d->segments) : 0.0f;
  // A closed ring has one more index than segments: the last one comes a full turn after the first
  // and joins the strip up.
  const int32_t lastIndex = d->closed ? d->segments : d->segments - 1;
  int32_t repeat = 0;
  emit(s, wanted, d->lifespan, [&](uint32_t, VEC3* pos, VEC3* vel) {
    const float a = static_cast<float>(d->segment) * segAngle + d->angle;
    const float ca = std::cos(a), sa = std::sin(a);
    // Angle 0 points along Y and growing angles turn toward X.
    const VEC3 dir = add(mul(Y, ca), mul(X, sa));
    VEC3 v = mul(dir, d->radial);
    if (d->axial != 0.0f) v = add(v, mul(Z, d->axial));
    // The direction of travel along the circle: at angle 0 it is X, at right angles to dir.
    if (d->tangential != 0.0f) v = add(v, mul(sub(mul(X, ca), mul(Y, sa)), d->tangential));
    // Hands on a share of the system's delta, as it stands and without scaling by the step.
    if (d->inertia != 0.0f) v = add(v, mul(s->delta, d->inertia));
    *vel = v;
    *pos = add(mul(dir, d->radius), centre);
    if (!d->degenerate) {
      d->segment++;
      // A closed ring also visits the index equal to segments before wrapping; an open one wraps
      // on reaching it.
      if (d->closed ? d->segment > d->segments : d->segment >= d->segments) d->segment = 0;
    } else if (d->segment == 0) {
      // The first point is emitted twice before moving on. A closed ring of 4 segments started at
      // index 0 runs 0, 0, 1, 2, 3, 4, 4, which is the 7 particles asked for with n = 1.
      if (!repeat) {
        repeat = 1;
      } else {
        repeat = 0;
        d->segment = 1;
      }
    } else if (d->segment == lastIndex) {
      // The last point is doubled in the same way, after which the index returns to 0 for the next
      // ring. The index persists between runs, while repeat starts from 0 in each.
      if (!repeat) {
        repeat = 1;
      } else {
        repeat = 0;
        d->segment = 0;
      }
    } else {
      d->segment++;
    }
  });
}

// Shares the ring's frame and velocity terms but scatters particles at random angles, so it keeps
// no segment state. The rate counts single particles here. The span defaults to a quarter turn.
void arcEmitter(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeArcEmitter>(op);
  if (!op->initialised) {
    emitterDefaults(op, &d->lifespan, &d->rate);
    d->radius = 1.0f;
    d->to = 1.5707964f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  }
  if (s->endRequested) return;
  const int32_t n = due(&d->acc, d->rate, op->frameComp ? s->step : 1.0f);
  if (n < 1) return;
  MTX frame;
  VEC3 centre;
  ringFrame(d->link, d->centre, &frame, &centre);
  const VEC3 X = row(frame, 0), Y = row(frame, 1), Z = row(frame, 2);
  emit(s, n, d->lifespan, [&](uint32_t, VEC3* pos, VEC3* vel) {
    // A from larger than to also works; the draw then runs the other way over the same span.
    const float a = d->from + unit32() * (d->to - d->from);
    const float ca = std::cos(a), sa = std::sin(a);
    const VEC3 dir = add(mul(Y, ca), mul(X, sa));
    VEC3 v = mul(dir, d->radial);
    if (d->axial != 0.0f) v = add(v, mul(Z, d->axial));
    if (d->tangential != 0.0f) v = add(v, mul(sub(mul(X, ca), mul(Y, sa)), d->tangential));
    *vel = v;
    *pos = add(mul(dir, d->radius), centre);
  });
}

// Scatters particles at random along the segment from p1 to p2. The rate is always scaled by the
// step, whatever frameComp says.
void lineEmitters(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeLineEmitter>(op);
  if (!op->initialised) {
    emitterDefaults(op, &d->lifespan, &d->rate);
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_VEL);
  }
  if (s->endRequested) return;
  const int32_t n = due(&d->acc, d->rate, s->step);
  if (n < 1) return;
  // Without a parent the ends are taken as they stand, already in the space the particles use.
  VEC3 p1 = d->p1, p2 = d->p2, v = d->velocity;
  if (d->link.parent) {
    MTX_transformPoint(&d->p1, &d->link.world, &p1);
    MTX_transformPoint(&d->p2, &d->link.world, &p2);
    MTX_transformVector(&d->velocity, &s->link.world, &v);
  }
  // How far each end has moved since the last run that emitted. The previous ends are stored only
  // past the early return, so runs with nothing due add to the next difference.
  const VEC3 delta1 = sub(p1, d->prev1), delta2 = sub(p2, d->prev2);
  d->prev1 = p1;
  d->prev2 = p2;
  emit(s, n, d->lifespan, [&](uint32_t, VEC3* pos, VEC3* vel) {
    const float t = unit32();
    VEC_lerp(pos, &p1, &p2, t);
    VEC3 w = v;
    // The movement is blended between the ends just as the position is. If end 1 stood still and
    // end 2 moved by 4, a particle at t = 0.25 takes 1, times the inertia.
    if (d->inertia != 0.0f) w = add(w, mul(add(delta1, mul(sub(delta2, delta1), t)), d->inertia));
    *vel = w;
  });
}

// Fills the box between two opposite corners; it becomes a flat plane when the corners share a
// coordinate.
void planeEmitters(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPePlaneEmitter>(op);
  if (!op->initialised) {
    emitterDefaults(op, &d->lifespan, &d->rate);
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_VEL);
  }
  if (s->endRequested) return;
  const int32_t n = due(&d->acc, d->rate, s->step);
  if (n < 1) return;
  VEC3 c1 = d->c1, c2 = d->c2, v = d->velocity;
  // Only the two corners are transformed, so the box's sides stay parallel to the axes of the
  // particles' space even when the link is rotated.
  if (d->link.parent) {
    MTX_transformPoint(&d->c1, &d->link.world, &c1);
    MTX_transformPoint(&d->c2, &d->link.world, &c2);
    MTX_transformVector(&d->velocity, &d->link.world, &v);
  }
  emit(s, n, d->lifespan, [&](uint32_t, VEC3* pos, VEC3* vel) {
    // Each axis needs its own draw; a single one would put every particle on the diagonal.
    const float tx = unit32(), ty = unit32(), tz = unit32();
    *pos = {c1.x + tx * (c2.x - c1.x), c1.y + ty * (c2.y - c1.y), c1.z + tz * (c2.z - c1.z)};
    *vel = v;
  });
}

// Lays out a fixed pattern, with no rate, link or accumulator.
void gridEmitter(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeGridEmitter>(op);
  if (!op->initialised) {
    d->lifespan = 50.0f;
    d->size = {1.0f, 1.0f, 1.0f};
    d->columns = d->rows = 2;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  }
  if (s->endRequested || d->columns <= 0) return;
  // Each run starts again at slot 0 and overwrites whatever is there, without looking for free
  // slots or using the cursor.
  uint32_t slot = 0;
  for (int32_t r = 0; r < d->rows; r++)
    for (int32_t c = 0; c < d->columns; c++) {
      // A grid larger than the system is cut short; the rows still to come are left out.
      if (slot >= s->capacity) return;
      s->life[slot] = d->lifespan;
      // Rows go along x and columns along y: with a size of 2 by 3, row 1 and column 2 give (2, 6,
      // 0).
      s->pos[slot] = {static_cast<float>(r) * d->size.x, static_cast<float>(c) * d->size.y, 0.0f};
      s->vel[slot] = {0, 0, 0};
      slot++;
    }
}

// ---- forces ----

void wind(HxPeSystem* s, HxPeOp* op) {
  // The vector is an acceleration: it is scaled by the step and adds up in the velocity run after
  // run.
  auto* d = dataOf<HxPeVector>(op);
  if (!op->initialised) return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_VEL);
  const VEC3 a = mul(d->v, s->step);
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f) s->vel[i] = add(s->vel[i], a);
}

void drag(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPePower>(op);
  if (!op->initialised) {
    d->power = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_VEL);
  }
  // With no time passed the factor would be 1, so the pass over the slots is spared.
  if (s->step == 0.0f) return;
  // A linear factor, not power raised to the step: a power of 0.9 over a step of 2 gives 0.8. The
  // default power of 1 changes nothing.
  const float f = (d->power - 1.0f) * s->step + 1.0f;
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f) s->vel[i] = mul(s->vel[i], f);
}

// Uses the velocity as it stands at this place in the chain; forces that come later show in the
// position from the next step on.
void updatePosVel(HxPeSystem* s, HxPeOp* op) {
  if (!op->initialised) return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f) s->pos[i] = add(s->pos[i], mul(s->vel[i], s->step));
}

// Moves live particles directly by the system's delta times power and leaves their velocity alone,
// so the effect ends as soon as delta is zero.
void pullAlong(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPePower>(op);
  if (!op->initialised) {
    d->power = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS);
  }
  const VEC3 m = mul(s->delta, d->power);
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f) s->pos[i] = add(s->pos[i], m);
}

// Adds the same amount to velocity instead, so particles keep what they gained after delta returns
// to zero.
void pushAlong(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPePower>(op);
  if (!op->initialised) {
    d->power = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_VEL);
  }
  const VEC3 m = mul(s->delta, d->power);
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f) s->vel[i] = add(s->vel[i], m);
}

// Adds the whole vector on every run without scaling by the step, so the distance covered depends
// on how often it runs.
void stepOffset(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeVector>(op);
  if (!op->initialised) return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS);
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f) s->pos[i] = add(s->pos[i], d->v);
}

// A draw of 0 to 32,767, the range the jitter formula is made for.
float rand15() { return static_cast<float>(RAND_next() & 0x7fff); }

void jitter(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeVector>(op);
  if (!op->initialised) return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_VEL);
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    float* v = &s->vel[i].x;
    const float* a = &d->v.x;
    // The draw maps to a factor from 0.5 down to about -0.524, taken separately for each axis and
    // not scaled by the step.
    for (int k = 0; k < 3; k++) v[k] += (0.5f - rand15() * 0.00003125f) * a[k];
  }
}

void wobble(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeWobble>(op);
  if (!op->initialised) {
    d->speed = d->frequency = 1.0f;
    d->amplitude = {1.0f, 1.0f, 1.0f};
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_POS | HX_PE_VEL);
  }
  // One phase serves the whole system and moves on once per run, before the particles read it.
  d->phase += s->step * d->speed;
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    const VEC3& p = s->pos[i];
    // The sum of the coordinates shifts the sine, so particles close together sway alike and the
    // wave travels through space.
    const float w = std::sin(d->phase + d->frequency * (p.x + p.y + p.z));
    s->vel[i] = add(s->vel[i], mul(d->amplitude, w));
  }
}

// hx_PE_toInt can return INT32_MAX, and adding to that as a signed number is undefined. Unsigned
// addition wraps instead, and HX_PE_noiseSample accepts the negative result.
int32_t addWrapped(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void noiseWind(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeNoiseWind>(op);
  if (!op->initialised) {
    d->scale = {1.0f, 1.0f, 1.0f};
    d->power = {0.1f, 0.1f, 0.1f};
    // A random start keeps systems created together from reading the same stretch of noise.
    d->time = unit32() * 200.0f;
    d->speed = 1.0f;
    // Borrowed from the engine, not owned: it must outlive this operator's use of it. Without an
    // engine or a noise the operator does nothing.
    d->noise = s->engine ? s->engine->noise : nullptr;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_VEL);
  }
  if (!d->noise) return;
  const float k = op->frameComp ? s->step : 1.0f;
  // Coordinates are cut to whole cells with no blending, so d->scale decides how far a particle
  // travels before its wind changes.
  auto sample = [d](float x, float y) {
    return HX_PE_noiseSample(d->noise, hx_PE_toInt(x), hx_PE_toInt(y));
  };
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] != 0.0f) {
      const float t = d->time;
      const VEC3& p = s->pos[i];
      VEC3& v = s->vel[i];
      v.x += sample((p.x + t) * d->scale.x, t * d->scale.x) * d->power.x * k;
      // Each axis reads the field at its own place, through different offsets and with the
      // coordinates swapped, so the three components do not move in step.
      v.y += HX_PE_noiseSample(d->noise, addWrapped(hx_PE_toInt(t * d->scale.y), 117),
                               hx_PE_toInt((p.y + t + 5.0f) * d->scale.y)) *
             d->power.y * k;
      v.z += HX_PE_noiseSample(d->noise, addWrapped(hx_PE_toInt((p.z + t) * d->scale.z), 79),
                               hx_PE_toInt(t * d->scale.z)) *
             d->power.z * k;
    }
    // Advances for each slot, free ones included, so neighbouring slots read different places.
    // With 100 slots, a step of 1 and a speed of 1, one run moves the time by 100.
    d->time += s->step * d->speed;
  }
  // Checked only after the loop, so the time may pass 5000 within a run before it returns to 0.
  if (d->time > 5000.0f) d->time = 0.0f;
}

void normaliseOrZero(VEC3* v) { *v = normalised(*v); }

void windEntity(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeWindEntity>(op);
  if (!op->initialised) {
    initLink(op);
    d->power = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  }
  const VEC3 source = row(d->link.world, 3);
  // One push for the whole system, pointing from the source toward the system. With the source at
  // the origin, the system at (3, 4, 0), power 2 and a step of 1, it is (1.2, 1.6, 0).
  VEC3 shared = sub(row(s->link.world, 3), source);
  normaliseOrZero(&shared);
  shared = mul(shared, d->power * s->step);
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    VEC3 dv = shared;
    // Replaces the shared push with one from the source through this particle, so a cloud spreads
    // out instead of drifting as a whole. The strength does not fall with distance in either mode.
    if (d->perParticle) {
      dv = sub(s->pos[i], source);
      normaliseOrZero(&dv);
      dv = mul(dv, d->power * s->step);
    }
    s->vel[i] = add(s->vel[i], dv);
  }
}

void vortex(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeVortex>(op);
  if (!op->initialised) {
    initLink(op);
    d->outer = 100.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  }
  // Nothing to move, so the matrix inverse is not worked out.
  if (s->live == 0) return;
  const MTX m = d->link.parent ? d->link.world : d->link.local;
  const VEC3 centre = row(m, 3);
  MTX m0 = m;
  // Removes the translation: positions are already taken relative to the centre, and the radial
  // direction must come back turned but not shifted.
  m0.m[3][0] = m0.m[3][1] = m0.m[3][2] = 0.0f;
  MTX inv;
  MTX_inverse(&m0, &inv);
  const VEC3 axis = row(m, 2);
  const float at = d->attraction * s->step, tg = d->tangential * s->step, ax = d->axial * s->step;
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    const VEC3 rel = sub(s->pos[i], centre);
    VEC3 q;
    MTX_transformPoint(&rel, &inv, &q);
    // Distance from the local z axis, not from the centre, so the vortex is a cylinder without end
    // along that axis.
    const float r = std::sqrt(q.x * q.x + q.y * q.y);
    // Both limits belong to the band: particles exactly at inner or outer are still affected.
    if (r < d->inner || r > d->outer) continue;
    // On the axis itself there is no outward direction; a zero vector avoids the division and
    // leaves only the axial push.
    const VEC3 radial = r != 0.0f ? VEC3{q.x / r, q.y / r, 0.0f} : VEC3{0, 0, 0};
    VEC3 rw;
    MTX_transformVector(&radial, &m0, &rw);
    VEC3 c;
    // At right angles to both the outward direction and the axis, which makes particles circle;
    // the sign of tangential picks the sense.
    VEC_cross(&c, &rw, &axis);
    VEC3& v = s->vel[i];
    v = add(v, mul(c, tg));
    // rw points away from the axis, so a negative attraction draws particles in.
    v = add(v, mul(rw, at));
    v = add(v, mul(axis, ax));
  }
}

// A linked copy is attached to the link of the system it now belongs to. An unlinked one gets a
// fresh link, so it carries over no attachment.
void windEntityDuplicate(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeWindEntity>(op);
  if (d->linked)
    hx_PE_opRelinkData(s, op);
  else
    HX_mtxLinkInit(&d->link);
}

}  // namespace

// The size given for each kind must match the type its handler reads. The grid is the one emitter
// registered without a link, as its data has none to initialise.
void hx_PE_registerEmitterOps(HxPeOpTable* t) {
  put(t, HX_PE_POINTEMITTERS, pointEmitters, sizeof(HxPePointEmitter), true);
  put(t, HX_PE_RINGEMITTER, ringEmitter, sizeof(HxPeRingEmitter), true);
  put(t, HX_PE_WIND, wind, sizeof(HxPeVector), false);
  put(t, HX_PE_DRAG, drag, sizeof(HxPePower), false);
  put(t, HX_PE_UPDATEPOS_VEL, updatePosVel, 0, false);
  put(t, HX_PE_JITTER, jitter, sizeof(HxPeVector), false);
  put(t, HX_PE_WOBBLE, wobble, sizeof(HxPeWobble), false);
  put(t, HX_PE_LINEEMITTERS, lineEmitters, sizeof(HxPeLineEmitter), true);
  put(t, HX_PE_PLANEEMITTERS, planeEmitters, sizeof(HxPePlaneEmitter), true);
  put(t, HX_PE_NOISE2DWIND, noiseWind, sizeof(HxPeNoiseWind), false);
  put(t, HX_PE_PULLALONG, pullAlong, sizeof(HxPePower), false);
  put(t, HX_PE_PUSHALONG, pushAlong, sizeof(HxPePower), false);
  put(t, HX_PE_STEP, stepOffset, sizeof(HxPeVector), false);
  put(t, HX_PE_GRIDEMITTER, gridEmitter, sizeof(HxPeGridEmitter), false);
  put(t, HX_PE_WINDENTITY, windEntity, sizeof(HxPeWindEntity), true);
  // Set after put, so that this hook is the one that stays in the slot.
  t->duplicate[HX_PE_WINDENTITY] = windEntityDuplicate;
  put(t, HX_PE_ARCEMITTER, arcEmitter, sizeof(HxPeArcEmitter), true);
  put(t, HX_PE_VORTEX, vortex, sizeof(HxPeVortex), true);
}
