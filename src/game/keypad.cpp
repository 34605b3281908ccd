#include "game/keypad.h"

#include <cmath>
#include <cstring>

namespace {

enum { kControls = 16 };

// id; pad on, mask, button; key on, mask, scan code; mouse on, mask, button.
const ControlBinding kGameBindings[kControls + 1] = {
    {1, {1, 512, 2, 1, 128, 44, 1, 128, 0}},
    {2, {1, 1024, 3, 1, 512, 46, 1, 512, 1}},
    {3, {1, 4, 12, 1, 4, 200, 0, 4, 0}},
    {4, {1, 1, 15, 1, 1, 203, 0, 1, 0}},
    {5, {1, 2, 13, 1, 2, 205, 0, 2, 0}},
    {6, {1, 8, 14, 1, 8, 208, 0, 8, 0}},
    {7, {1, 8192, 5, 1, 16384, 29, 0, 16384, 0}},
    {8, {1, 4096, 4, 1, 4096, 42, 0, 4096, 0}},
    {9, {1, 256, 1, 1, 256, 45, 0, 256, 0}},
    {10, {1, 2048, 0, 1, 1024, 47, 0, 1024, 0}},
    {11, {1, 32, 8, 1, 32768, 52, 0, 32768, 0}},
    {12, {1, 16, 9, 1, 65536, 53, 0, 65536, 0}},
    {13, {0, 0, 0, 1, 524288, 79, 0, 0, 0}},
    {14, {0, 0, 0, 1, 1048576, 71, 0, 0, 0}},
    {17, {1, 32768, 11, 1, 262144, 53, 0, 262144, 0}},
    {18, {1, 16384, 10, 1, 131072, 53, 0, 131072, 0}},
    {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// Held keys' action bits -> pad 0's buttons. A one-shot row gives its button
// only in the first frame of the hold.
struct KeyButton {
  uint32_t action;
  uint32_t pad;
  int oneShot;
};
const KeyButton kKeyButtons[] = {
    {0x8, 0x8, 1},         {0x4, 0x4, 1},       {0x1, 0x1, 1},       {0x2, 0x2, 1},
    {0x80, 0x200, 1},      {0x100, 0x100, 1},   {0x200, 0x400, 1},   {0x400, 0x800, 1},
    {0x800, 0x40, 1},      {0x2000, 0x80, 1},   {0x4000, 0x2000, 1}, {0x8000, 0x20, 1},
    {0x10000, 0x10, 1},    {0x1000, 0x1000, 0}, {0x10, 0x200, 0},    {0x20, 0x400, 0},
};
const int kKeyButtonRows = sizeof kKeyButtons / sizeof kKeyButtons[0];

const uint32_t kLeft = 0x1, kRight = 0x2, kUp = 0x4, kDown = 0x8;
const uint32_t kRightStickDown = 0x80000, kRightStickUp = 0x100000;
// Mouse motion (pixels per frame) that counts as a full push.
const float kMouseFullPush = 48.0f;

struct {
  int32_t currentId;
  uint8_t latched[kKeyButtonRows];
  int32_t leftWasSet;  // the left stick was pushed in the last call
  float rightX, rightY;
  ControlBinding bindings[kControls + 1];
} g_keypad;

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// A quarter of the last value, 0 once below 0.025.
float decay(float v) {
  v = finiteOrZero(v) * 0.25f;
  return std::fabs(v) < 0.025f ? 0.0f : v;
}

}  // namespace

ControlBinding* IV_getControlBindings() { return g_keypad.bindings; }
int32_t* IV_getCallbackId() { return &g_keypad.currentId; }

void IV_installControls() {
  std::memset(&g_keypad, 0, sizeof g_keypad);
  std::memcpy(g_keypad.bindings, kGameBindings, sizeof g_keypad.bindings);
  INPUT_setBindings(g_keypad.bindings);
  INPUT_setCallbackState(&g_keypad.currentId);
  INPUT_addCallback(0, IV_keyPadCallback, nullptr);
  INPUT_addCallback(1, IV_keyPadCallback, nullptr);
}

int IV_keyPadCallback(InputCallbackBlock* block) {
  // A pad in use wins over the keyboard.
  if (PAD_hasInput(-1)) return 1;
  block->buttons = 0;
  block->report = 0;
  uint32_t keys = block->actionMask;

  for (int i = 0; i < kKeyButtonRows; ++i) {
    const KeyButton& row = kKeyButtons[i];
    if (!(keys & row.action)) {
      g_keypad.latched[i] = 0;
      continue;
    }
    if (!row.oneShot || !g_keypad.latched[i]) block->buttons |= row.pad;
    g_keypad.latched[i] = 1;
  }

  // Left stick: the direction keys (and, for id 0, the mouse's sideways
  // motion), pushed past the dead zone by its size so that even a small push
  // comes out of the shaping.
  float dx = static_cast<float>(((keys & kRight) ? 1 : 0) - ((keys & kLeft) ? 1 : 0));
  float dy = static_cast<float>(((keys & kUp) ? 1 : 0) - ((keys & kDown) ? 1 : 0));
  float motion = finiteOrZero(block->mouseMotion);
  if (block->currentId == 0 && motion != 0.0f) dx += std::fmax(-1.0f, std::fmin(1.0f, motion / kMouseFullPush));
  float length = std::sqrt(dx * dx + dy * dy);
  float x = 0.0f, y = 0.0f;
  if (length > 0.0f) {
    float out = std::fmin(length, 1.0f) + finiteOrZero(block->deadZone);
    x = dx / length * out;
    y = dy / length * out;
  }
  bool pushed = x != 0.0f || y != 0.0f;
  block->leftX = x;
  block->leftY = y;
  // Set while pushed, and once more to bring the stick back to rest.
  block->leftSet = pushed || g_keypad.leftWasSet ? 1 : 0;
  g_keypad.leftWasSet = pushed ? 1 : 0;

  // Right stick: nudged up or down by half a push per call, falling back.
  g_keypad.rightX = decay(g_keypad.rightX);
  g_keypad.rightY = decay(g_keypad.rightY);
  if (keys & kRightStickDown) g_keypad.rightY = std::fmax(-1.0f, g_keypad.rightY - 0.5f);
  if (keys & kRightStickUp) g_keypad.rightY = std::fmin(1.0f, g_keypad.rightY + 0.5f);
  block->rightX = g_keypad.rightX;
  block->rightY = g_keypad.rightY;
  block->rightSet =
      (g_keypad.rightX != 0.0f || g_keypad.rightY != 0.0f || (keys & (kRightStickDown | kRightStickUp))) ? 1 : 0;
  return 1;
}
