/*
 * Keeps one pad index in g_pad and routes button, stick and rumble calls to it.
 * UTIL_selectActivePad sets it and UTIL_resetActivePad clears it to -1; the others test it through
 * hasPad. With no pad chosen, the pressed and held reads pass -1 to the pad layer, while the stick
 * read scans the pads itself.
 */
#include "frontend/util/activepad.h"

#include "shell/input/pad.h"

namespace {

const int32_t kPads = PAD_COUNT;

struct ActivePad {
  int32_t index;  // -1 none
  int32_t active;
};
ActivePad g_pad = {-1, 0};

bool hasPad() { return g_pad.active && g_pad.index >= 0; }

}  // namespace

void UTIL_selectActivePad(uint32_t buttons) {
  for (int32_t pad = 0; pad < kPads; ++pad) {
    // The whole mask must be held: with mask 3, a pad holding only 1 is passed over. A mask of 0
    // matches pad 0 at once.
    if ((PAD_getHeld(pad) & buttons) != buttons) continue;
    g_pad.index = pad;
    g_pad.active = 1;
    return;
  }
}

void UTIL_resetActivePad() {
  g_pad.index = -1;
  g_pad.active = 0;
}

int32_t UTIL_getActivePad() { return hasPad() ? g_pad.index : -1; }

uint32_t UTIL_activePadPressed() { return PAD_getPressed(UTIL_getActivePad()); }

uint32_t UTIL_activePadHeld() { return PAD_getHeld(UTIL_getActivePad()); }

float UTIL_activePadButtonValue(uint32_t button) {
  return hasPad() ? PAD_getButtonValue(g_pad.index, button) : 0.0f;
}

void UTIL_activePadStick(int32_t stick, float* x, float* y) {
  float sx = 0.0f, sy = 0.0f;
  if (hasPad()) {
    PAD_getStick(g_pad.index, stick, &sx, &sy);
  } else {
    for (int32_t pad = 0; pad < kPads; ++pad) {
      float px = 0.0f, py = 0.0f;
      PAD_getStick(pad, stick, &px, &py);
      if (px != 0.0f || py != 0.0f) {
        sx = px;
        sy = py;
        break;
      }
    }
  }
  if (x) *x = sx;
  if (y) *y = sy;
}

void UTIL_activePadRumble(int32_t, int32_t motor, float strength) {
  if (hasPad()) PAD_rumble(g_pad.index, motor, strength);
}

float UTIL_activePadGetRumble(int32_t, int32_t motor) {
  return hasPad() ? PAD_getRumble(g_pad.index, motor) : 0.0f;
}

int32_t UTIL_getPreferredPlayerSlot() { return UTIL_getActivePad(); }
