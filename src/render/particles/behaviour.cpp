// The operator table, the noise field and the behaviour operators: ageing,
// killing, colour, alpha and scale, newborn set-up, colliders, global chains,
// degenerate inserts and texture projection.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/core/pool.h"
#include "render/particles/opkit.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"

// Holds the table of operator handlers, a lazily built noise field, and the handlers that age,
// kill, colour, scale and collide particles kept as parallel arrays with one slot per particle. A
// slot whose life is 0 is free, and the handlers that kill or copy a particle adjust live to
// match. A handler's first call sets its defaults, declares its streams through hx_PE_opInit and
// returns; later calls do the work. Newborns are told by an age of 0, so their set-up has to run
// before tickAge in the same step. HX_PE_registerOps must fill the table before a kind is looked
// up in it.
HxPeOpTable HX_PE_OP_TABLE;

// Truncates toward zero but clamps first, because casting a NaN or an out-of-range float to an
// integer is undefined. 2147483520 is the largest float below 2 to the 31st, so that value and
// everything above it give INT32_MAX, and NaN gives 0.
int32_t hx_PE_toInt(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483520.0f) return INT32_MAX;
  if (x <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// These two are held as function pointers in operator data, so one loop can serve either side of a
// limit. Callers test the result against exactly 1 or 0, so a replacement must return those values
// too.
int32_t hx_PE_compareGreater(float a, float b) { return a > b ? 1 : 0; }
int32_t hx_PE_compareLess(float a, float b) { return a < b ? 1 : 0; }

// Ends an operator's first call: the streams it will touch are kept on the operator and merged
// into the system's required mask. A handler must pass every stream it depends on here, since
// globalInclude compares op->streams with what a system holds.
void hx_PE_opInit(HxPeSystem* system, HxPeOp* op, uint32_t streams) {
  op->streams = streams;
  system->required |= streams;
  op->initialised = 1;
}

// Reads the data as HxPeLinked, so it fits only kinds whose data begins with that layout. Missing
// data or a link with no parent is left alone. HX_PE_opLink also compares against this function's
// address to recognise linked kinds.
void hx_PE_opUnlinkData(HxPeSystem*, HxPeOp* op) {
  auto* head = static_cast<HxPeLinked*>(op->data);
  if (head && head->link.parent) HX_mtxLinkUnlink(&head->link);
}

// Attaches to the link of the system passed in, and only when the data's linked flag is set; an
// operator that was not linked stays as it is.
void hx_PE_opRelinkData(HxPeSystem* system, HxPeOp* op) {
  auto* head = static_cast<HxPeLinked*>(op->data);
  if (head && head->linked) HX_mtxLinkAttach(&head->link, &system->link);
}

// Clears the table first, so calling it again rebuilds the table from nothing. The registered flag
// is set last, once all three groups of operators are in.
void HX_PE_registerOps() {
  std::memset(&HX_PE_OP_TABLE, 0, sizeof HX_PE_OP_TABLE);
  hx_PE_registerBehaviourOps(&HX_PE_OP_TABLE);
  hx_PE_registerEmitterOps(&HX_PE_OP_TABLE);
  hx_PE_registerOutputOps(&HX_PE_OP_TABLE);
  HX_PE_OP_TABLE.registered = 1;
}

// ---- noise ----

namespace {

// Each octave owns a lattice of 32 by 32 floats, so the lattices take the first 5,120 floats of
// the work buffer.
const int32_t kOctaves = 5;
const int32_t kLattice = 32 * 32;

// Works the field out from the octaves' lattices. Each octave samples its
// lattice at (c / a, r / a): the lattice cell and the fraction of a column
// depend on the column alone, those of a row on the row alone, so they are
// worked out once per octave rather than once per sample. The sums are the
// ones hx_PE_noiseLatticeSample makes, in the same order, so the field is the
// same to the bit.
void fillField(HxPeNoise* noise) {
  const int32_t w = noise->width, h = noise->height;
  // The per-column scratch lies straight after the lattices: h fractions, then h cell indices.
  // HX_PE_noiseCreate allocates height * 2 extra elements for exactly this, so the two sizes must
  // change together.
  float* fractionOf = noise->work + kOctaves * kLattice;
  int32_t* cellOf = reinterpret_cast<int32_t*>(fractionOf + h);
  for (int32_t a = 1; a <= kOctaves; a++) {
    const float* l = noise->work + (a - 1) * kLattice;
    // Weights run from 1/32 for the first octave to 1/2 for the fifth and sum to 31/32, so lattice
    // values between -1 and 1 keep the field inside that range. Higher octaves are stretched
    // wider, so the broad shapes weigh most.
    const float weight = 1.0f / static_cast<float>(1 << (6 - a));
    const float fa = static_cast<float>(a);
    for (int32_t c = 0; c < h; c++) {
      const float x = static_cast<float>(c) / fa;
      const int32_t ix = static_cast<int32_t>(x);
      // The cell stays at 29 or less, so reading the next column reaches index 30 at most. In
      // octave 5, column 7 gives x = 1.4: cell 1, fraction 0.4.
      cellOf[c] = ix % 30;
      fractionOf[c] = x - static_cast<float>(ix);
    }
    for (int32_t r = 0; r < w; r++) {
      const float y = static_cast<float>(r) / fa;
      const int32_t iy = static_cast<int32_t>(y);
      const float fy = y - static_cast<float>(iy);
      // The same limit of 29 holds for rows, and a lattice row is 32 floats long, so lower is the
      // next row and stays inside this octave's lattice.
      const float* upper = l + (iy % 30) * 32;
      const float* lower = upper + 32;
      float* out = noise->data + r * h;
      for (int32_t c = 0; c < h; c++) {
        const int32_t col = cellOf[c];
        const float fx = fractionOf[c];
        // Blends along the columns on both lattice rows first; the sum below then blends the two
        // results by fy.
        const float top = upper[col] + fx * (upper[col + 1] - upper[col]);
        const float bottom = lower[col] + fx * (lower[col + 1] - lower[col]);
        // The first octave adds to zero: the field needs no clearing first.
        out[c] = (a == 1 ? 0.0f : out[c]) + (top + fy * (bottom - top)) * weight;
      }
    }
  }
  noise->filled = 1;
}

}  // namespace

// Returns null if any of the three allocations fails, with nothing left allocated. The lattices
// hold no draws yet, so HX_PE_noiseFill has to run before the field is read or sampled.
HxPeNoise* HX_PE_noiseCreate(int32_t width, int32_t height) {
  auto* n = static_cast<HxPeNoise*>(HX_alloc("PE Noise", sizeof(HxPeNoise), hx_PE_allocFlags()));
  if (!n) return nullptr;
  n->width = width;
  n->height = height;
  n->data = static_cast<float*>(
      HX_alloc("PE Noise Data", static_cast<uint32_t>(width * height) * sizeof(float), hx_PE_allocFlags()));
  // The octaves' lattices, then a fraction and a cell per column.
  n->work = static_cast<float*>(HX_alloc(
      "PE Noise Work", (kOctaves * kLattice + static_cast<uint32_t>(height) * 2) * sizeof(float), hx_PE_allocFlags()));
  // Both buffers are requested before either is checked, so HX_PE_noiseFree sees two assigned
  // pointers and releases whichever one succeeded.
  if (!n->data || !n->work) {
    HX_PE_noiseFree(n);
    return nullptr;
  }
  return n;
}

// Accepts a partly built noise whose buffers are null, but the noise pointer itself must not be
// null. The structure goes last because the buffer pointers are read from it.
void HX_PE_noiseFree(HxPeNoise* noise) {
  if (noise->data) MEM_free(noise->data);
  if (noise->work) MEM_free(noise->work);
  MEM_free(noise);
}

// Draws 31 by 31 values between -1 and 1 for each octave, 4,805 draws in all. Changing that count
// or its order shifts what every later user of the same generator receives.
void HX_PE_noiseFill(HxPeNoise* noise, int32_t) {
  // The generator's draws are taken now, octave by octave; the field itself
  // (a quarter of a megabyte for the engine's) is worked out when first
  // read, as most games never read it at all.
  for (int32_t a = 0; a < kOctaves; a++) {
    float* l = noise->work + a * kLattice;
    for (int32_t r = 0; r <= 30; r++)
      for (int32_t c = 0; c <= 30; c++)
        l[r * 32 + c] = static_cast<float>(static_cast<double>(RAND_next()) * (1.0 / 4294967296.0) * 2.0 - 1.0);
    for (int32_t c = 0; c <= 30; c++) l[31 * 32 + c] = l[c];
    for (int32_t r = 0; r <= 30; r++) l[r * 32 + 31] = l[r * 32];
  }
  // Marks any field already worked out as stale, so the next read rebuilds it from the new draws.
  noise->filled = 0;
}

// The returned pointer belongs to the noise and dies with it. After another HX_PE_noiseFill the
// old values stay in the buffer until this is called again.
const float* HX_PE_noiseField(HxPeNoise* noise) {
  if (!noise->filled) fillField(noise);
  return noise->data;
}

// Wraps any integer coordinates into the field. With a width of 256, x = 300 gives column 45; x =
// -5 leaves a remainder of -5, which adding the width turns into 251. The remainder takes the sign
// of x, which is why the negative case needs its own step.
float HX_PE_noiseSample(HxPeNoise* noise, int32_t x, int32_t y) {
  int32_t col = x % (noise->width - 1), row = y % (noise->height - 1);
  if (col < 0) col += noise->width;
  if (row < 0) row += noise->height;
  return HX_PE_noiseField(noise)[row * noise->height + col];
}

namespace {

using namespace hx_pe;

// For kinds whose data begins with HxPeLinked. It belongs in a handler's first call, before
// anything reads the link's matrices.
void initLink(HxPeOp* op) {
  auto* head = dataOf<HxPeLinked>(op);
  HX_mtxLinkInit(&head->link);
}

// With frameComp set, age counts in units of the system's step; otherwise it counts runs. Free
// slots are skipped, so they do not age while waiting to be filled.
void tickAge(HxPeSystem* s, HxPeOp* op) {
  if (!op->initialised) return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE);
  const float add = op->frameComp ? s->step : 1.0f;
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f) s->age[i] += add;
}

// The test is strict: with a lifespan of 50 a particle survives at age 50 and dies once past it.
// Age is cleared with life, so the slot's next occupant starts as a newborn.
void killByAge(HxPeSystem* s, HxPeOp* op) {
  if (!op->initialised) return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE);
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f && s->age[i] > s->life[i]) {
      s->life[i] = 0.0f;
      s->age[i] = 0.0f;
      s->live--;
    }
}

void killByDistance(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeKillDistance>(op);
  if (!op->initialised) {
    initLink(op);
    d->compare = hx_PE_compareGreater;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS);
  }
  // An unattached link has no parent to take a world matrix from, so its local matrix places the
  // centre.
  const MTX& m = d->link.parent ? d->link.world : d->link.local;
  const VEC3 centre = {m.m[3][0], m.m[3][1], m.m[3][2]};
  // Squared distances are compared, which spares a square root per particle. With distance 10, a
  // particle at offset (6, 8, 1) gives 101 against 100 and is killed under the default comparison.
  const float limit = d->distance * d->distance;
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    const VEC3 v = {s->pos[i].x - centre.x, s->pos[i].y - centre.y, s->pos[i].z - centre.z};
    if (d->compare(VEC_lengthSquared(&v), limit) == 1) {
      s->life[i] = 0.0f;
      s->live--;
    }
  }
}

// Colours default to 255 per channel, the same full scale the fades use. Only live particles of
// age 0 are written, so a later change of d->colour leaves older ones as they are.
void colourInit(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeColourInit>(op);
  if (!op->initialised) {
    for (float& c : d->colour) c = 255.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_COL);
  }
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->age[i] == 0.0f && s->life[i] != 0.0f) s->col[i] = {d->colour[0], d->colour[1], d->colour[2], d->colour[3]};
}

// The fade-up, hold and fade-down curve shared by colour, alpha and scale.
float fadeUpDown(float a, float l, float up, float down, float min, float max, float range, bool floorZero) {
  // With up and down of 10, a lifespan of 50 and a range of 0 to 255, age 5 gives 127.5, age 20
  // gives 255 and age 45 gives 127.5. An up of 0 never reaches this division, as no age is below
  // 0.
  if (a < up) return a / up * range + min;
  if (a < l - down) return max;
  const float v = (l - a) / down * range + min;
  // Past the lifespan the falling line goes under min: age 55 in the same example gives -127.5,
  // which the floor turns into 0.
  return floorZero && v < 0.0f ? 0.0f : v;
}

// Sets all four channels outright from age and lifespan, replacing what colourInit or an earlier
// operator stored.
void colourFadeUpDown(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeColourFade>(op);
  if (!op->initialised) {
    d->up = d->down = 1.0f;
    for (float& c : d->max) c = 255.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_COL);
  }
  // Worked out again on each run, so limits changed after set-up take effect at once.
  for (int k = 0; k < 4; k++) d->range[k] = d->max[k] - d->min[k];
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    // Treats the colour as four consecutive floats starting at r, so its members must stay
    // adjacent and in the order of d->min and d->max.
    float* c = &s->col[i].r;
    for (int k = 0; k < 4; k++)
      c[k] = fadeUpDown(s->age[i], s->life[i], d->up, d->down, d->min[k], d->max[k], d->range[k], true);
  }
}

// The single-channel form of colourFadeUpDown. When both are in one chain this one has to come
// later, or its alpha is overwritten.
void alphaFadeUpDown(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeScalarFade>(op);
  if (!op->initialised) {
    d->up = d->down = 1.0f;
    d->max = 255.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_COL);
  }
  d->range = d->max - d->min;
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f)
      s->col[i].a = fadeUpDown(s->age[i], s->life[i], d->up, d->down, d->min, d->max, d->range, true);
}

// Uses the curve without the floor, so a scale may follow the line below min, and below 0, once a
// particle is older than its lifespan.
void scaleUpDown(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeScalarFade>(op);
  if (!op->initialised) {
    d->up = d->down = 1.0f;
    d->max = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_SCALE);
  }
  d->range = d->max - d->min;
  for (uint32_t i = 0; i < s->capacity; i++)
    if (s->life[i] != 0.0f)
      s->scale[i] = fadeUpDown(s->age[i], s->life[i], d->up, d->down, d->min, d->max, d->range, false);
}

// Kinds 11 and 12: a linear fall to 0 at age T; from T on the value is 0
// (the step formula would divide by zero or grow again past T).
float fadeOutStep(float x, float end, float age) {
  // Each step removes an equal share of what is left. With end 4 and one unit of age per run, 100
  // becomes 75, 50, 25 and 0 at ages 0, 1, 2 and 3.
  if (age >= end) return 0.0f;
  return x - x / (end - age);
}

// Works on the colour already stored, not on a remembered start value, so something earlier must
// have set it. Running it twice in a step fades twice as much.
void colourFadeOut(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeFadeOut>(op);
  if (!op->initialised) {
    d->end = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_COL);
  }
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    float* c = &s->col[i].r;
    for (int k = 0; k < 4; k++) c[k] = fadeOutStep(c[k], d->end, s->age[i]);
  }
}

void alphaFadeOut(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeFadeOut>(op);
  if (!op->initialised) {
    d->end = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_AGE | HX_PE_COL);
  }
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    const float a = fadeOutStep(s->col[i].a, d->end, s->age[i]);
    // With less than one unit of age left the step overshoots: at 0.5 left, 10 becomes -10. Alpha
    // is held at 0 instead.
    s->col[i].a = a < 0.0f ? 0.0f : a;
  }
}

// Keeps the low 15 bits of a draw, so both 0 and 1 can come out.
float drawUnit() { return static_cast<float>(RAND_next() & 0x7fff) / 32767.0f; }

// One body serves three kinds, chosen at compile time: velocity and lifespan are multiplied by the
// factor, while scale is replaced by it.
template <int Kind>
void initScale(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeInitScale>(op);
  if (!op->initialised) {
    d->max = 1.0f;
    const uint32_t mask = Kind == HX_PE_INITVELOCITYSCALE   ? (HX_PE_AGE | HX_PE_VEL)
                          : Kind == HX_PE_INITLIFESPANSCALE ? (HX_PE_LIFE | HX_PE_AGE)
                                                            : (HX_PE_AGE | HX_PE_SCALE);
    return hx_PE_opInit(s, op, mask);
  }
  for (uint32_t i = 0; i < s->capacity; i++) {
    // A particle keeps age 0 until it is aged, so a second run before that multiplies its velocity
    // or lifespan again. A free slot may pass this test, but its life of 0 stays 0 under
    // multiplication.
    if (s->age[i] != 0.0f) continue;
    const float x = drawUnit();
    // Blends min and max by one draw: with 0.5 and 1.5, a draw of 0.25 gives 0.75. All three
    // velocity components share the factor, so direction is kept.
    const float f = (1.0f - x) * d->min + x * d->max;
    if (Kind == HX_PE_INITVELOCITYSCALE)
      s->vel[i] = {s->vel[i].x * f, s->vel[i].y * f, s->vel[i].z * f};
    else if (Kind == HX_PE_INITLIFESPANSCALE)
      s->life[i] *= f;
    else
      s->scale[i] = f;
  }
}

// Runs another system's operator chain on this system's particles. The target is looked up by id
// on each run, so it may appear, stop or vanish between steps; an id of -1 means none is set.
void globalInclude(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeGlobalInclude>(op);
  if (!op->initialised) {
    d->id = -1;
    d->on = 1;
    return hx_PE_opInit(s, op, 0);
  }
  if (d->id == -1 || d->on != 1) return;
  HxPeSystem* g = HX_PE_systemFind(s->engine, static_cast<uint16_t>(d->id));
  if (!g || !g->active) return;
  // A chain that includes itself, directly or through others, would never
  // end: a chain already being included is not entered again.
  static HxPeSystem* including[16];
  // The stack is static and so shared by all nested calls: depth counts the chains being run, and
  // nesting ends at 16.
  static int depth;
  for (int i = 0; i < depth; i++)
    if (including[i] == g) return;
  if (depth == 16) return;
  // Nothing returns between this push and the matching pop below, which keeps the stack balanced.
  // An early return added in between would leave the chain marked as being included for good.
  including[depth++] = g;
  // Included operators work on this system's streams: one needing a stream
  // this system does not hold is left out rather than run on nothing.
  for (HxPeOp* o = g->firstOp; o; o = o->next)
    if (o->fn && (o->streams & ~s->present) == 0) o->fn(s, o);
  depth--;
}

// Repeats the point last emitted in the next slot, breaking strips with
// degenerate triangles. The copy takes the lifespan and age of the point it
// repeats, so that it lives, is counted and dies with it; nothing is inserted
// while the cursor slot is itself free.
void insertDegenerate(HxPeSystem* s, HxPeOp* op) {
  if (!op->initialised) return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  if (!s->capacity) return;
  // emit leaves the cursor on the slot it filled last, so c is the point to repeat. The modulo
  // keeps it in range if the cursor is not below the capacity.
  const uint32_t c = s->cursor % s->capacity;
  const uint32_t i = (c + 1) % s->capacity;
  if (s->life[i] != 0.0f || s->life[c] == 0.0f) return;
  s->life[i] = s->life[c];
  // Age is not among the streams this operator declares, so the array may be absent.
  if (s->age) s->age[i] = s->age[c];
  s->pos[i] = s->pos[c];
  s->vel[i] = s->vel[c];
  // Moving the cursor on makes the next emission continue after the copy, which keeps the strip's
  // order.
  s->cursor = i;
  s->live++;
}

// A follow link takes precedence over the operator's own; in both cases the world matrix is used.
void transformFollow(const HX_MTXLINK* follow, const HX_MTXLINK* own, const VEC3* p, VEC3* out) {
  MTX_transformPoint(p, follow ? &follow->world : &own->world, out);
}

void axisCollider(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeAxisCollider>(op);
  if (!op->initialised) {
    initLink(op);
    d->compare = hx_PE_compareGreater;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  }
  VEC3 plane;
  transformFollow(d->follow, &d->link, &d->position, &plane);
  // An axis outside 0 to 2 falls back to x, which keeps the float indexing below inside the
  // vectors.
  const int axis = d->axis < 0 || d->axis > 2 ? 0 : d->axis;
  const float planeAt = (&plane.x)[axis];
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    float* p = &s->pos[i].x;
    float* v = &s->vel[i].x;
    // A true comparison means the particle is on the free side. By default that is above the
    // plane, so one exactly on it counts as a hit.
    if (d->compare(p[axis], planeAt) != 0) continue;
    p[axis] = planeAt;
    // Only the component across the plane changes. With the plane at y = 0 and bounce 0.5, a
    // particle at y = -2 with velocity -4 ends at y = 0 with velocity 2.
    v[axis] = -(d->bounce * v[axis]);
    if (d->hit) d->hit(s, p[0], p[1], p[2], reinterpret_cast<void*>(d->hit));
  }
}

void sphereCollider(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeSphereCollider>(op);
  if (!op->initialised) {
    initLink(op);
    d->outside = 1;
    d->radius = 1.0f;
    d->bounce = 1.0f;
    d->useSystem = 1;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_VEL);
  }
  // The comparison is called with the radius first: greater catches particles within the sphere
  // and pushes them out, less catches those beyond it and pulls them in. It is chosen on every
  // run, so outside can be changed at any time.
  d->compare = d->outside == 1 ? hx_PE_compareGreater : hx_PE_compareLess;
  VEC3 centre;
  // A followed link supplies the centre by itself; d->position then has no effect.
  if (d->follow)
    centre = {d->follow->world.m[3][0], d->follow->world.m[3][1], d->follow->world.m[3][2]};
  else
    MTX_transformPoint(&d->position, d->useSystem == 1 ? &s->link.world : &d->link.world, &centre);
  for (uint32_t i = 0; i < s->capacity; i++) {
    if (s->life[i] == 0.0f) continue;
    const VEC3 dv = {s->pos[i].x - centre.x, s->pos[i].y - centre.y, s->pos[i].z - centre.z};
    const float dist = VEC_length(&dv);
    if (d->compare(d->radius, dist) != 1) continue;
    if (dist == 0.0f) continue;  // no direction to push along
    // Scales the offset to the surface: with radius 2 and a distance of 1, k is 2 and the offset
    // doubles.
    const float k = d->radius / dist;
    s->pos[i] = {centre.x + dv.x * k, centre.y + dv.y * k, centre.z + dv.z * k};
    const VEC3 n = {dv.x / dist, dv.y / dist, dv.z / dist};
    if (d->bounce == 0.0f) {
      s->vel[i] = {0, 0, 0};
    } else {
      const float speed = VEC_length(&s->vel[i]);
      // A particle at rest has no direction to reflect, and dividing by its speed would give NaN.
      // It is still moved to the surface.
      if (speed != 0.0f) {
        const VEC3 dir = {s->vel[i].x / speed, s->vel[i].y / speed, s->vel[i].z / speed};
        VEC3 r;
        VEC_reflect(&r, &dir, &n);
        const float m = speed * d->bounce;
        s->vel[i] = {r.x * m, r.y * m, r.z * m};
      }
    }
    if (d->hit) d->hit(s, s->pos[i].x, s->pos[i].y, s->pos[i].z, reinterpret_cast<void*>(d->hit));
  }
}

void uvPlaneProject(HxPeSystem* s, HxPeOp* op) {
  auto* d = dataOf<HxPeUvPlane>(op);
  if (!op->initialised) {
    initLink(op);
    d->width = d->height = 1.0f;
    return hx_PE_opInit(s, op, HX_PE_LIFE | HX_PE_POS | HX_PE_UV);
  }
  if (s->live <= 0 || !s->capacity) return;
  const MTX m = d->link.world;
  // Walks backwards from the slot before the cursor, wrapping at 0, and stops once every counted
  // particle is done. The bound on n ends the walk after one lap even if live exceeds the occupied
  // slots.
  uint32_t slot = s->cursor % s->capacity;
  int32_t done = 0;
  for (uint32_t n = 0; n < s->capacity && done < s->live; n++) {
    slot = slot == 0 ? s->capacity - 1 : slot - 1;
    if (s->life[slot] == 0.0f) continue;
    VEC3 q;
    MTX_transformPoint(&s->pos[slot], &m, &q);
    s->uv[slot] = {q.x / d->width, q.y / d->height};
    done++;
  }
}

}  // namespace

// Builds a right-angled frame from dir and up. The second cross product makes y perpendicular to
// dir even when up is not, but up must not be parallel to dir, as their cross product then has no
// direction. With dir (0, 0, 1) and up (0, 1, 0), x is (-1, 0, 0) and y is (0, 1, 0).
void hx_PE_uvPlaneSetup(HxPeUvPlane* d) {
  VEC3 dir, up, x, y;
  VEC_normalize(&dir, &d->dir);
  VEC_normalize(&up, &d->up);
  VEC3 c;
  VEC_cross(&c, &dir, &up);
  VEC_normalize(&x, &c);
  VEC_cross(&c, &x, &dir);
  VEC_normalize(&y, &c);
  MTX& m = d->link.local;
  m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z, m.m[0][3] = 0;
  m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z, m.m[1][3] = 0;
  m.m[2][0] = dir.x, m.m[2][1] = dir.y, m.m[2][2] = dir.z, m.m[2][3] = 0;
  m.m[3][0] = d->pos.x, m.m[3][1] = d->pos.y, m.m[3][2] = d->pos.z, m.m[3][3] = 1;
  // uvPlaneProject reads only the world matrix, so an unattached plane needs it set here as well.
  d->link.world = m;
}

// Each size must be that of the type the handler reads through dataOf, with 0 for handlers that
// keep no data. The last argument is true for exactly the kinds whose handlers initialise a link
// at the head of their data.
void hx_PE_registerBehaviourOps(HxPeOpTable* t) {
  put(t, HX_PE_TICKAGE, tickAge, 0, false);
  put(t, HX_PE_KILLBYAGE, killByAge, 0, false);
  put(t, HX_PE_KILLBYDISTANCE, killByDistance, sizeof(HxPeKillDistance), true);
  put(t, HX_PE_COLORFADEOUT, colourFadeOut, sizeof(HxPeFadeOut), false);
  put(t, HX_PE_ALPHAFADEOUT, alphaFadeOut, sizeof(HxPeFadeOut), false);
  put(t, HX_PE_RGBACOLORINIT, colourInit, sizeof(HxPeColourInit), false);
  put(t, HX_PE_AXISCOLLIDER, axisCollider, sizeof(HxPeAxisCollider), true);
  put(t, HX_PE_COLORFADEUPDOWN, colourFadeUpDown, sizeof(HxPeColourFade), false);
  put(t, HX_PE_ALPHAFADEUPDOWN, alphaFadeUpDown, sizeof(HxPeScalarFade), false);
  put(t, HX_PE_GLOBALINCLUDE, globalInclude, sizeof(HxPeGlobalInclude), false);
  put(t, HX_PE_SPHERECOLLIDER, sphereCollider, sizeof(HxPeSphereCollider), true);
  put(t, HX_PE_INSERTDEGENERATE, insertDegenerate, sizeof(HxPeInsertDegenerate), false);
  put(t, HX_PE_UVPLANEPROJECT, uvPlaneProject, sizeof(HxPeUvPlane), true);
  put(t, HX_PE_INITVELOCITYSCALE, initScale<HX_PE_INITVELOCITYSCALE>, sizeof(HxPeInitScale), false);
  put(t, HX_PE_INITLIFESPANSCALE, initScale<HX_PE_INITLIFESPANSCALE>, sizeof(HxPeInitScale), false);
  put(t, HX_PE_SCALEUPDOWN, scaleUpDown, sizeof(HxPeScalarFade), false);
  put(t, HX_PE_INITSCALESCALE, initScale<HX_PE_INITSCALESCALE>, sizeof(HxPeInitScale), false);
}
