/*
 * Turns held keys and mouse motion into the two sticks and the buttons of a virtual pad, once per
 * call. The state kept between calls holds a heading and a magnitude; free movement changes these
 * and derives the left stick from them, while id 1 sets the stick straight from the keys. The
 * second stick and the button table are then handled alike for both ids. IV_keyMouseDefaults has
 * to run before the first input call, since the speeds are zero until then.
 */
#include "game/main/keymouse.h"

#include <cmath>
#include <cstring>

#include "world/clock/gameclock.h"

namespace {

const float kTwoPi = 6.28318530717958647692f;
const float kPi = 3.14159265358979323846f;

// Held keys (action bits) to pad buttons: once per press, or while held.
struct KeyButton {
  uint32_t keys;
  uint32_t button;
  int32_t once;
  int32_t latched;
};
// A row with once set gives its button only in the first call of a press, and latched remembers
// that the press was served. Two buttons, 0x200 and 0x400, have both a once row and a held row.
KeyButton g_keyButtons[] = {
    {0x8, 0x8, 1, 0},         {0x4, 0x4, 1, 0},       {0x1, 0x1, 1, 0},       {0x2, 0x2, 1, 0},
    {0x80, 0x200, 1, 0},      {0x100, 0x100, 1, 0},   {0x200, 0x400, 1, 0},   {0x400, 0x800, 1, 0},
    {0x800, 0x40, 1, 0},      {0x1000, 0x1000, 0, 0}, {0x2000, 0x80, 1, 0},   {0x4000, 0x2000, 1, 0},
    {0x8000, 0x20, 1, 0},     {0x10000, 0x10, 1, 0},  {0x10, 0x200, 0, 0},    {0x20, 0x400, 0, 0},
};

const uint32_t kLeft = 0x1, kRight = 0x2, kForward = 0x4, kBack = 0x8;
const uint32_t kStick2Down = 0x80000, kStick2Up = 0x100000;

KeyMouseState g_km;

// Without this a NaN would stay in the stick for good, since it fails every comparison in decay.
float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// A quarter of the value, 0 once its size is below 0.025; answers whether
// anything is left. Positive and negative values fall alike.
bool decay(float* v) {
  *v = finite(*v);
  if (*v == 0.0f) return false;
  *v *= 0.25f;
  // From 1 the value goes to 0.25, 0.0625 and then 0, because 0.015625 is below the limit; the
  // third call answers false.
  if (std::fabs(*v) < 0.025f) {
    *v = 0.0f;
    return false;
  }
  return true;
}

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

KeyMouseState* IV_getKeyMouseState() { return &g_km; }

void IV_keyMouseDefaults() {
  std::memset(&g_km, 0, sizeof g_km);
  g_km.magnitude = 1.0f;
  g_km.turnSpeed = 0.1f;
  g_km.ramp = 0.3f;
  g_km.turnAccel = 0.15f;
  g_km.forwardRamp = 0.3f;
  g_km.mouseRange = 48.0f;
  g_km.mouseDeadZone = 0.025f;
  // The latches live outside g_km, so the memset does not reach them.
  for (KeyButton& row : g_keyButtons) row.latched = 0;
}

int IV_keyMouseInput(InputCallbackBlock* block) {
  // The pads win. The block is kept between frames and the shell stores
  // what it says, so the keyboard says nothing this frame: without that, the
  // last keyboard frame's buttons and sticks would stand over the pad's.
  if (PAD_hasInput(-1)) {
    // g_km and the latches are left as they are, so the keyboard later resumes from its old
    // heading and magnitude.
    block->buttons = 0;
    block->leftSet = 0;
    block->rightSet = 0;
    block->report = 0;
    return 1;
  }
  KeyMouseState& s = g_km;
  const float k = g_clockTiming.step60;
  const uint32_t keys = block->actionMask;
  const float extra = block->deadZone;
  block->buttons = 0;
  block->leftX = block->leftY = 0.0f;
  block->leftSet = 0;
  block->rightX = block->rightY = 0.0f;
  block->rightSet = 0;
  block->report = 0;

  const float turnSpeed = s.turnSpeed * k;
  const float turnAccel = s.turnAccel * k;
  const float ramp = s.ramp * k;
  s.mouseRange = 48.0f * k;
  s.mouseDeadZone = 0.025f * k;
  s.prevX = s.stickX;
  s.prevY = s.stickY;

  int32_t active = 0;
  if (decay(&s.stickX)) active = 1;
  if (decay(&s.stickY)) active = 1;

  if (block->mouseMotion != 0.0f) {
    s.mouseFiltered = block->mouseMotion;
  } else {
    // After the mouse stops, its last motion fades by half per call, so a turn ends softly instead
    // of at once.
    s.mouseFiltered *= 0.5f;
    if (std::fabs(s.mouseFiltered) <= s.mouseDeadZone) s.mouseFiltered = 0.0f;
  }

  const float left = (keys & kLeft) ? 1.0f : 0.0f;
  const float right = (keys & kRight) ? 1.0f : 0.0f;
  const float forward = (keys & kForward) ? 1.0f : 0.0f;
  const float back = (keys & kBack) ? 1.0f : 0.0f;

  if (block->currentId == 1) {
    if (keys & (kLeft | kRight | kForward | kBack)) {
      s.magnitude = clamp01(s.magnitude + ramp);
      // The dead zone is added on top so that even a small magnitude gets past it.
      const float v = s.magnitude + extra;
      active = 1;
      s.stickX = v * (right - left);
      s.stickY = v * (forward - back);
    } else {
      s.stickX = s.stickY = 0.0f;
      // Reports the centred stick once more after the keys are let go; the next call finds both
      // previous values 0 and goes quiet.
      if (s.prevX != 0.0f || s.prevY != 0.0f) active = 1;
    }
  } else {
    float speed = turnSpeed;
    // Back first flips the heading by half a circle and from the next call on counts as running
    // forward, until the key is released.
    if ((keys & kForward) || ((keys & kBack) && s.halfTurn)) {
      s.magnitude += s.forwardRamp;
      speed = 0.75f * turnSpeed;
      active = 1;
    } else if (s.magnitude != 0.0f) {
      s.magnitude -= ramp;
      active = 1;
    }
    float turn = 0.0f;
    const float m = s.mouseFiltered;
    if (m != 0.0f && s.mouseRange > 0.0f) {
      // With a 60th-of-a-second step, a motion of 24 gives 24 / 48 * 0.15 = 0.075 radians; motions
      // beyond 48 are capped at 0.15.
      const float size = std::fmin(std::fabs(m), s.mouseRange) / s.mouseRange * turnAccel;
      turn = m < 0.0f ? -size : size;
    }
    // Later lines win: a key replaces the mouse's turn, right beats left, and the half-turn beats
    // them all.
    if (keys & kLeft) turn = -speed;
    if (keys & kRight) turn = speed;
    if ((keys & kBack) && !s.halfTurn) {
      turn = kPi;
      s.halfTurn = 1;
    }
    if (!(keys & kBack)) s.halfTurn = 0;
    s.angle += turn;
    if (s.angle >= kTwoPi) s.angle -= kTwoPi;
    if (s.angle < 0.0f) s.angle += kTwoPi;
    s.magnitude = clamp01(s.magnitude);
    float v = s.magnitude;
    if (turn != 0.0f) {
      active = 1;
      // Lets a turn on the spot through: with magnitude 0 the stick would otherwise stay at 0 and
      // the new heading would not show.
      v += extra;
    }
    s.stickX = -v * std::sin(s.angle);
    s.stickY = -v * std::cos(s.angle);
  }
  block->leftX = s.stickX;
  block->leftY = s.stickY;
  block->leftSet = active;

  int32_t active2 = 0;
  if (decay(&s.stick2X)) active2 = 1;
  if (decay(&s.stick2Y)) active2 = 1;
  // The decay above and this push settle while the key is held: -0.5, -0.625, then towards about
  // -0.667. Up and down together cancel out.
  if (keys & kStick2Down) {
    s.stick2Y = std::fmax(-1.0f, s.stick2Y - 0.5f);
    active2 = 1;
  }
  if (keys & kStick2Up) {
    s.stick2Y = std::fmin(1.0f, s.stick2Y + 0.5f);
    active2 = 1;
  }
  block->rightX = s.stick2X;
  block->rightY = s.stick2Y;
  block->rightSet = active2;

  for (KeyButton& row : g_keyButtons) {
    if (row.keys == 0) break;
    if ((keys & row.keys) == row.keys) {
      if (!row.once || !row.latched) block->buttons |= row.button;
      row.latched = 1;
    } else {
      row.latched = 0;
    }
  }
  return 1;
}
