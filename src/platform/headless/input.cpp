/*
 * Simulates controllers and a keyboard in memory. The PF_headless setters write the static g_in,
 * and the driver functions collected in PF_headlessInput read it through small handles. Poll,
 * acquire and state calls first look for a scripted result and otherwise answer from the simulated
 * device, whose state can be read only after a successful acquire. Nothing here takes a lock, so
 * setters and driver calls must not run at the same time.
 */
#include "platform/headless/input.h"

#include <cstring>
#include <new>

namespace {

const int kScriptMax = 8;
const int kOps = 3;
const int kDevices = PF_HEADLESS_MAX_PADS + 1;  // the keyboard is the last

// A ring of pending results: head is the oldest, and count entries follow it with wrap-around.
// With head 6 and count 3 the entries are at 6, 7 and 0.
struct Script {
  int32_t results[kScriptMax];
  int head, count;
};

struct Controller {
  PfPadInfo info;
  PfPadState state;
  int hasEffect;
  int failCreate;
};

struct {
  PfHeadlessInputState state;
  Controller pads[PF_HEADLESS_MAX_PADS];
  int attached;
  uint8_t keys[PF_KEY_COUNT];
  int capsLock;
  int focused = 1;
  int failCreate;
  int focusEpoch;  // counts focus losses
  Script scripts[kDevices][kOps];
} g_in;

// Zero is not the centre of an axis, so the axes and the pov are set after the clearing that lets
// go of all buttons.
void restState(PfPadState* s) {
  std::memset(s, 0, sizeof *s);
  s->x = s->y = s->z = s->rz = 32768;
  s->pov = PF_POV_CENTRED;
}

// The bound is the number attached, not the array size, so after a reset every slot gives null
// until a controller is attached there again.
Controller* controller(int slot) { return slot >= 0 && slot < g_in.attached ? &g_in.pads[slot] : nullptr; }

// Maps the keyboard's -1 to index 8, after pad slots 0 to 7. There is no range check here, so
// PF_headlessScript checks the device first.
int scriptIndex(int device) { return device == PF_HEADLESS_KEYBOARD ? PF_HEADLESS_MAX_PADS : device; }

// Takes the next scripted result of an operation; 1 when there was one.
int takeScripted(int device, int op, int32_t* out) {
  Script& s = g_in.scripts[scriptIndex(device)][op];
  // An empty queue leaves *out untouched. The acquire functions rely on this: they preset their
  // default answer and ignore the return value.
  if (s.count == 0) return 0;
  *out = s.results[s.head];
  s.head = (s.head + 1) % kScriptMax;
  --s.count;
  return 1;
}

}  // namespace

struct PfInput {
  int unused;
};

struct PfPad {
  // An index rather than a pointer, looked up again at each use, so an open pad survives a reset
  // that detaches its controller.
  int slot;
  int acquired;
  int effect;
};

struct PfKeyboard {
  int acquired;
  int focusEpoch;  // the focus losses already reported
};

void PF_headlessInputReset() {
  // The alive counts are carried over because devices still open will be released later, and each
  // release subtracts one. Starting from zero would drive the counts negative.
  int32_t inputs = g_in.state.inputsAlive, pads = g_in.state.padsAlive, keyboards = g_in.state.keyboardsAlive;
  std::memset(&g_in.state, 0, sizeof g_in.state);
  g_in.state.inputsAlive = inputs;
  g_in.state.padsAlive = pads;
  g_in.state.keyboardsAlive = keyboards;
  std::memset(g_in.pads, 0, sizeof g_in.pads);
  g_in.attached = 0;
  std::memset(g_in.keys, 0, sizeof g_in.keys);
  g_in.capsLock = 0;
  // Set directly, leaving focusEpoch as it is. Open keyboards compare their own copy with it, so
  // setting it back would look like a new focus loss to them.
  g_in.focused = 1;
  g_in.failCreate = 0;
  std::memset(g_in.scripts, 0, sizeof g_in.scripts);
}

const PfHeadlessInputState* PF_headlessInputState() { return &g_in.state; }

void PF_headlessInputFailCreate(int fail) { g_in.failCreate = fail; }

int PF_headlessPadAttach(const PfPadInfo* info, int hasEffect) {
  if (g_in.attached == PF_HEADLESS_MAX_PADS) return -1;
  Controller& c = g_in.pads[g_in.attached];
  std::memset(&c, 0, sizeof c);
  if (info) c.info = *info;
  // The caller's name may fill the whole array, so the last byte is forced to end it.
  c.info.name[sizeof c.info.name - 1] = 0;
  if (c.info.buttonCount < 0) c.info.buttonCount = 0;
  if (c.info.buttonCount > PF_PAD_MAX_BUTTONS) c.info.buttonCount = PF_PAD_MAX_BUTTONS;
  restState(&c.state);
  c.hasEffect = hasEffect;
  // The old count is the new slot, and raising it is what makes the slot visible to controller().
  return g_in.attached++;
}

void PF_headlessPadFailCreate(int slot, int fail) {
  if (Controller* c = controller(slot)) c->failCreate = fail;
}

void PF_headlessPadSetButton(int slot, int button, int down) {
  Controller* c = controller(slot);
  // The limit is the size of the button array, not the controller's own buttonCount.
  if (c && button >= 0 && button < PF_PAD_MAX_BUTTONS) c->state.buttons[button] = down ? 0x80 : 0;
}

void PF_headlessPadSetAxes(int slot, int32_t x, int32_t y, int32_t z, int32_t rz) {
  if (Controller* c = controller(slot)) {
    c->state.x = x;
    c->state.y = y;
    c->state.z = z;
    c->state.rz = rz;
  }
}

void PF_headlessPadSetPov(int slot, uint32_t pov) {
  if (Controller* c = controller(slot)) c->state.pov = pov;
}

void PF_headlessPadRest(int slot) {
  if (Controller* c = controller(slot)) restState(&c->state);
}

void PF_headlessKey(int scan, int down) {
  if (scan >= 0 && scan < PF_KEY_COUNT) g_in.keys[scan] = down ? 0x80 : 0;
}
void PF_headlessKeysUp() { std::memset(g_in.keys, 0, sizeof g_in.keys); }
void PF_headlessSetCapsLock(int on) { g_in.capsLock = on ? 1 : 0; }

void PF_headlessSetFocus(int focused) {
  // Only the change from focused to unfocused counts. Losing and regaining the focus between two
  // keyboard calls still leaves a changed epoch for the keyboard to notice.
  if (g_in.focused && !focused) ++g_in.focusEpoch;
  g_in.focused = focused ? 1 : 0;
}

int PF_headlessScript(int device, int op, int32_t result) {
  if (op < 0 || op >= kOps) return 0;
  if (device != PF_HEADLESS_KEYBOARD && (device < 0 || device >= PF_HEADLESS_MAX_PADS)) return 0;
  Script& s = g_in.scripts[scriptIndex(device)][op];
  if (s.count == kScriptMax) return 0;
  // The free place lies just past the newest entry: head 6 and count 3 give 9 % 8 = 1.
  s.results[(s.head + s.count) % kScriptMax] = result;
  ++s.count;
  return 1;
}

// ---------------------------------------------------------------------------
// The driver.

static PfInput* hl_create(void*) {
  if (g_in.failCreate) return nullptr;
  PfInput* input = new (std::nothrow) PfInput{0};
  if (input) ++g_in.state.inputsAlive;
  return input;
}

static void hl_release(PfInput* input) {
  delete input;
  --g_in.state.inputsAlive;
}

static int32_t hl_padEnumerate(PfInput*, int32_t* ids, int32_t max) {
  int32_t n = 0;
  // The ids are the slot numbers that hl_padCreate takes. Controllers beyond max are left out.
  for (int i = 0; i < g_in.attached && n < max; ++i) ids[n++] = i;
  return n;
}

static PfPad* hl_padCreate(PfInput*, int32_t id, void* window) {
  Controller* c = controller(id);
  if (!c || c->failCreate || !window) return nullptr;
  PfPad* pad = new (std::nothrow) PfPad{id, 0, 0};
  if (!pad) return nullptr;
  ++g_in.state.padsAlive;
  ++g_in.state.padsOpened;
  return pad;
}

static void hl_padGetInfo(PfPad* pad, PfPadInfo* out) {
  // For a detached slot *out is not written; PF_padGetInfo has zeroed it beforehand.
  if (Controller* c = controller(pad->slot)) *out = c->info;
}

static int hl_padCreateEffect(PfPad* pad) {
  Controller* c = controller(pad->slot);
  pad->effect = c && c->hasEffect;
  return pad->effect;
}

static int hl_padPoll(PfPad* pad) {
  int32_t r;
  // A scripted answer does not change pad->acquired, so a scripted loss here does not stop a
  // following state read.
  if (takeScripted(pad->slot, PF_HEADLESS_POLL, &r)) return r;
  return pad->acquired ? PF_INPUT_OK : PF_INPUT_NOT_ACQUIRED;
}

static int hl_padAcquire(PfPad* pad) {
  ++g_in.state.padAcquires[pad->slot];
  int32_t r = PF_INPUT_OK;
  takeScripted(pad->slot, PF_HEADLESS_ACQUIRE, &r);
  // A failed acquire does not clear an acquisition the pad already had.
  if (r == PF_INPUT_OK) pad->acquired = 1;
  return r;
}

static void hl_padUnacquire(PfPad* pad) { pad->acquired = 0; }

static int hl_padGetState(PfPad* pad, PfPadState* out) {
  int32_t r;
  // Only a scripted failure ends the call. A scripted PF_INPUT_OK is used up, but the pad must
  // still be acquired to be read.
  if (takeScripted(pad->slot, PF_HEADLESS_STATE, &r) && r != PF_INPUT_OK) return r;
  if (!pad->acquired) return PF_INPUT_NOT_ACQUIRED;
  if (Controller* c = controller(pad->slot)) *out = c->state;
  return PF_INPUT_OK;
}

static int hl_padStartEffect(PfPad* pad) {
  if (!pad->effect) return 0;
  ++g_in.state.effectStarts[pad->slot];
  g_in.state.effectRunning[pad->slot] = 1;
  return 1;
}

static int hl_padStopEffect(PfPad* pad) {
  if (!pad->effect) return 0;
  ++g_in.state.effectStops[pad->slot];
  g_in.state.effectRunning[pad->slot] = 0;
  return 1;
}

static void hl_padRelease(PfPad* pad) {
  // Releasing ends a running effect without adding to effectStops, which counts explicit stops.
  if (pad->effect) g_in.state.effectRunning[pad->slot] = 0;
  delete pad;
  --g_in.state.padsAlive;
}

static PfKeyboard* hl_keyboardCreate(PfInput*, void* window) {
  if (!window) return nullptr;
  // Starting from the current epoch keeps focus losses from before its creation from being
  // reported.
  PfKeyboard* keyboard = new (std::nothrow) PfKeyboard{0, g_in.focusEpoch};
  if (!keyboard) return nullptr;
  ++g_in.state.keyboardsAlive;
  ++g_in.state.keyboardsOpened;
  return keyboard;
}

// A focus loss since the last call takes the acquisition away and is
// reported once.
static int keyboardLost(PfKeyboard* keyboard) {
  if (keyboard->focusEpoch == g_in.focusEpoch) return 0;
  keyboard->focusEpoch = g_in.focusEpoch;
  // A keyboard that was not acquired had nothing to lose, so the loss is noted but not reported.
  int wasAcquired = keyboard->acquired;
  keyboard->acquired = 0;
  return wasAcquired;
}

static int hl_keyboardPoll(PfKeyboard* keyboard) {
  int32_t r;
  // The script goes first, so a focus loss stays pending for a later call.
  if (takeScripted(PF_HEADLESS_KEYBOARD, PF_HEADLESS_POLL, &r)) return r;
  if (keyboardLost(keyboard)) return PF_INPUT_LOST;
  return keyboard->acquired ? PF_INPUT_OK : PF_INPUT_NOT_ACQUIRED;
}

static int hl_keyboardAcquire(PfKeyboard* keyboard) {
  ++g_in.state.keyboardAcquires;
  // Absorbs an earlier loss. Without this, losing the focus, regaining it and acquiring would
  // still make the next poll answer PF_INPUT_LOST.
  keyboardLost(keyboard);
  int32_t r = g_in.focused ? PF_INPUT_OK : PF_INPUT_NOT_ACQUIRED;
  // The script overrides the focus check, so a scripted PF_INPUT_OK acquires even an unfocused
  // keyboard.
  takeScripted(PF_HEADLESS_KEYBOARD, PF_HEADLESS_ACQUIRE, &r);
  if (r == PF_INPUT_OK) keyboard->acquired = 1;
  return r;
}

static void hl_keyboardUnacquire(PfKeyboard* keyboard) { keyboard->acquired = 0; }

static int hl_keyboardGetState(PfKeyboard* keyboard, uint8_t* state) {
  int32_t r;
  if (takeScripted(PF_HEADLESS_KEYBOARD, PF_HEADLESS_STATE, &r) && r != PF_INPUT_OK) return r;
  if (keyboardLost(keyboard)) return PF_INPUT_LOST;
  if (!keyboard->acquired) return PF_INPUT_NOT_ACQUIRED;
  std::memcpy(state, g_in.keys, PF_KEY_COUNT);
  return PF_INPUT_OK;
}

static void hl_keyboardRelease(PfKeyboard* keyboard) {
  delete keyboard;
  --g_in.state.keyboardsAlive;
}

static int hl_capsLock() { return g_in.capsLock; }

// The entries are matched by position, so their order must follow the fields of PfInputDriver.
const PfInputDriver PF_headlessInput = {
    "headless",        hl_create,          hl_release,           hl_padEnumerate,    hl_padCreate,
    hl_padGetInfo,     hl_padCreateEffect, hl_padPoll,           hl_padAcquire,      hl_padUnacquire,
    hl_padGetState,    hl_padStartEffect,  hl_padStopEffect,     hl_padRelease,      hl_keyboardCreate,
    hl_keyboardPoll,   hl_keyboardAcquire, hl_keyboardUnacquire, hl_keyboardGetState, hl_keyboardRelease,
    hl_capsLock,
};
