/*
 * Turns a particle's speed, age and size into the drawn size, spin and colour that its system's
 * sprite asks for. PART_particleLook gathers the curve inputs once, then runs the size, scale,
 * spin and colour steps, which choose their input or formula by mode numbers in the sprite. Size
 * and scale are written into the sprite, spin into the particle, colour through the caller's four
 * pointers. No step writes a value that the inputs are read from, so one step cannot feed the
 * next.
 */
#include "fx/particles/look.h"

#include <algorithm>

#include "fx/particles/curve.h"
#include "fx/particles/maths.h"

namespace {

// The curve inputs of one particle, each capped at 1.
struct LookInputs {
  // Speed 3 at a fullSpeed of 4 gives 0.75; speed 8 gives 1.
  float speed;
  float age;
  bool hasAge;  // the life is above 0
  float size;
};

LookInputs inputsOf(const PartSystem* s, const PartSprite* sp, const PartParticle* p) {
  LookInputs in;
  in.speed = std::min(1.0f, part_ratio(VEC_length(&p->vel), sp->fullSpeed));
  in.hasAge = s->life > 0;
  // Age 30 of a life of 60 gives 0.5. An endless life (-1) has no end to measure against, so the
  // age stays 0 and hasAge tells modeInput to refuse it.
  in.age = in.hasAge ? std::min(1.0f, p->age / static_cast<float>(s->life)) : 0.0f;
  in.size = std::min(1.0f, part_ratio(p->size, s->baseSize));
  return in;
}

// The curve's first value at x; `fallback` when the curve is absent.
float curveAt(const PartFCurve* curve, float x, float fallback) {
  float v1 = fallback, v2 = 0.0f;
  if (curve) PART_FCurveEval(curve, 0, x, &v1, &v2);
  return v1;
}

// Input of a curve mode: 1 speed, 2 age, 3 size; false when the mode has no
// input (or reads the age of a particle without a life).
bool modeInput(uint32_t mode, const LookInputs& in, float* x) {
  switch (mode) {
    case 1:
      *x = in.speed;
      return true;
    case 2:
      *x = in.age;
      return in.hasAge;
    case 3:
      *x = in.size;
      return true;
    default:
      return false;
  }
}

// Modes 1 to 3 drive the width and 5 to 7 the height, with the same inputs shifted by 4: mode 6
// reads input 2, the age, for the height.
void lookSizeCurve(PartSprite* sp, const LookInputs& in) {
  const uint32_t m = sp->sizeMode;
  float x = 0.0f;
  if (m == 4 || m > 7 || !sp->size || !modeInput(m < 5 ? m : m - 4, in, &x)) return;
  const float f = curveAt(sp->size, x, 1.0f);
  float* along = m < 5 ? &sp->width : &sp->height;
  float* across = m < 5 ? &sp->height : &sp->width;
  *along *= f;
  // Keeps width times height the same: f = 2 doubles one side and halves the other.
  if (sp->keepArea) *across *= 1.0f / f;
}

void lookScaleCurve(PartSprite* sp, const LookInputs& in) {
  float x = 0.0f;
  if (!sp->scale || !modeInput(sp->scaleMode, in, &x)) return;
  const float f = curveAt(sp->scale, x, 1.0f);
  sp->width *= f;
  sp->height *= f;
}

// These ratios are not capped as the curve inputs are: at twice fullSpeed the spin is twice
// baseSpin with spinBySpeed 2, and minus baseSpin with 0.
void lookSpin(const PartSystem* s, const PartSprite* sp, PartParticle* p) {
  const uint32_t by = sp->spinBySpeed;
  switch (sp->spinMode) {
    case 2: {
      const float r = part_ratio(VEC_length(&p->vel), sp->fullSpeed);
      if (by == 0) p->spin = (1.0f - r) * p->baseSpin;
      if (by == 2) p->spin = r * p->baseSpin;
      break;
    }
    case 3:
      if (by == 0 || by == 2) p->spin = p->baseSpin * p->age;
      break;
    case 4: {
      const float r = part_ratio(p->size, s->baseSize);
      if (by == 0) p->spin = (1.0f - r) * p->baseSpin;
      if (by == 2) p->spin = r * p->baseSpin;
      break;
    }
    default:
      break;
  }
}

void lookColour(const PartSystem* s, const PartSprite* sp, const LookInputs& in, float* out[4]) {
  const PartFCurve* curves[4] = {sp->red, sp->green, sp->blue, sp->alpha};
  float x = 0.0f;
  switch (sp->colourMode) {
    case 0:
      for (int32_t k = 0; k < 4; ++k)
        if (curves[k]) *out[k] = curves[k]->constant;
      break;
    case 2:
      if (s->life < 1) {
        for (int32_t k = 0; k < 4; ++k) *out[k] = 1.0f;
        return;
      }
      [[fallthrough]];
    case 1:
    case 3:
      modeInput(sp->colourMode, in, &x);
      for (int32_t k = 0; k < 4; ++k) *out[k] = curveAt(curves[k], x, *out[k]);
      break;
    default:
      break;
  }
  // Values that no curve has written are clamped too, so the caller must fill all four before the
  // call.
  for (int32_t k = 0; k < 4; ++k) *out[k] = std::clamp(*out[k], 0.0f, 1.0f);
}

}  // namespace

void PART_particleLook(PartSystem* s, PartParticle* p, float* red, float* green, float* blue, float* alpha) {
  PartSprite* sp = s->render ? s->render->sprite : nullptr;
  if (!sp) return;
  // The inputs cost a square root: read only by the curve modes.
  const bool curves = sp->sizeMode > 0 || sp->scaleMode > 0 || (sp->colourMode >= 1 && sp->colourMode <= 3);
  const LookInputs in = curves ? inputsOf(s, sp, p) : LookInputs{};
  if (sp->sizeMode > 0) lookSizeCurve(sp, in);
  if (sp->scaleMode > 0) lookScaleCurve(sp, in);
  if (sp->spinMode >= 1 && sp->spinMode <= 5) lookSpin(s, sp, p);
  float* out[4] = {red, green, blue, alpha};
  lookColour(s, sp, in, out);
}
