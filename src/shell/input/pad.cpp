/*
 * Reads game controllers into per-pad state and turns the changes into events. PAD_update takes
 * each pad through readPad, which polls the device, maps its buttons through the control bindings
 * and shapes the sticks, and then through processPad, which works out presses and releases and
 * posts them. Registered callbacks can add input to pad 0 by the same route; they belong after
 * PAD_update, which starts the pressed words and the combined masks afresh. All state sits in
 * g_pad, and devices are opened only once a window exists.
 */
#include "shell/input/pad.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/input.h"
#include "shell/input/keyboard.h"
#include "shell/sys/plat.h"
#include "shell/msg/sysmsg.h"

namespace {

const char kChangeOwner[] = "DINPUT_CHANGE_OWNER";
// Controllers listed at most while looking for four that open.
const int32_t kMaxListed = 16;

// One opened device. Slots below deviceCount are filled without gaps, and the slot number is also
// the pad number.
struct PadDevice {
  PfPad* pad;
  PfPadInfo info;
  PfPadState last;
  int32_t effect;  // the constant-force effect exists
};

// The block belongs to the entry and lasts between runs, so what a callback leaves in it is still
// there at its next call.
struct Callback {
  int32_t id;
  InputCallbackFn fn;
  InputCallbackBlock block;
};

struct {
  uint32_t status;  // bit 0 started
  // Set while PAD_update runs: the events it posts can reach code that calls PAD_update again, and
  // that nested call then returns at once.
  int32_t busy;
  uint32_t connected;
  uint32_t force;
  // The held and pressed words of all pads ORed together, rebuilt in each update; this is what pad
  // -1 asks for.
  uint32_t allHeld;
  uint32_t allPressed;
  int32_t rumble;
  PadState pads[PAD_COUNT];
  PfInput* input;
  PadDevice devices[PF_INPUT_MAX_PADS];
  int32_t deviceCount;
  int32_t creationPending;  // the deferred-creation handler is on the frame sync
  int32_t* callbackState;
  Callback callbacks[PAD_MAX_CALLBACKS];
  int32_t callbackCount;
  char buttonName[8];
} g_pad;

bool validPad(int32_t pad) { return pad >= 0 && pad < PAD_COUNT; }

void restState(PfPadState* s) {
  std::memset(s, 0, sizeof *s);
  // 32768 is the middle of the 0 to 65535 range and axisValue turns it into exactly 0, so a device
  // that can't be read looks like centred sticks.
  s->x = s->y = s->z = s->rz = 32768;
  s->pov = PF_POV_CENTRED;
}

// ---------------------------------------------------------------------------
// Devices.

void releaseDevices() {
  // Pads go before the input object they were created from, and each is unacquired before its
  // release.
  for (int32_t i = 0; i < g_pad.deviceCount; ++i) {
    PF_padUnacquire(g_pad.devices[i].pad);
    PF_padRelease(g_pad.devices[i].pad);
  }
  std::memset(g_pad.devices, 0, sizeof g_pad.devices);
  g_pad.deviceCount = 0;
  PF_inputRelease(g_pad.input);
  g_pad.input = nullptr;
}

// Opens the first four attached gamepads and joysticks that can be set up.
void createDevices(void* instance, void* window) {
  g_pad.input = PF_inputCreate(instance);
  if (!g_pad.input) return;
  // More ids are listed than can be opened, so controllers that fail or are of another type don't
  // use up the places of usable ones.
  int32_t ids[kMaxListed];
  int32_t listed = PF_padEnumerate(g_pad.input, ids, kMaxListed);
  for (int32_t i = 0; i < listed && g_pad.deviceCount < PF_INPUT_MAX_PADS; ++i) {
    PfPad* pad = PF_padCreate(g_pad.input, ids[i], window);
    if (!pad) continue;
    PadDevice& d = g_pad.devices[g_pad.deviceCount];
    PF_padGetInfo(pad, &d.info);
    if (d.info.type != PF_PAD_GAMEPAD && d.info.type != PF_PAD_JOYSTICK) {
      PF_padUnacquire(pad);
      PF_padRelease(pad);
      // The info was already written into the slot. It is wiped because the next candidate uses
      // the same slot, the count not having moved.
      std::memset(&d, 0, sizeof d);
      continue;
    }
    d.pad = pad;
    restState(&d.last);
    d.effect = PF_padCreateEffect(pad) ? 1 : 0;
    ++g_pad.deviceCount;
  }
}

// Does nothing until there is a window, then makes one attempt and removes itself, whether or not
// a controller was found.
int createWhenWindowExists(MsgHandle, MsgHandlerHandle, MsgWord*) {
  void* window = PLAT_getWindow();
  if (!window) return 0;
  createDevices(PLAT_getInstance(), window);
  MSG_removeHandler(createWhenWindowExists, SYSMSG_FRAMESYNC);
  g_pad.creationPending = 0;
  return 0;
}

// Another program part takes the devices over for its instance and window.
int changeOwner(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  void* instance = MSG_argPtr(args, 0);
  void* window = MSG_argPtr(args, 1);
  // Checked before anything is released, so a bad message leaves the current devices working.
  if (!instance || !window) return -1;
  releaseDevices();
  keyb_release();
  createDevices(instance, window);
  keyb_open(instance, window);
  return 0;
}

// Reads a device into its last state; the state stays at rest when the read
// fails.
void pollDevice(int32_t n) {
  PadDevice& d = g_pad.devices[n];
  restState(&d.last);
  if (!d.pad) return;
  int r = PF_padPoll(d.pad);
  // Access to a device can be lost between frames. It is acquired again and polled once more; if
  // that fails, the rest state set above stands.
  if (r == PF_INPUT_NOT_ACQUIRED || r == PF_INPUT_LOST) {
    if (PF_padAcquire(d.pad) != PF_INPUT_OK) return;
    if (PF_padPoll(d.pad) == PF_INPUT_LOST) return;
  }
  r = PF_padGetState(d.pad, &d.last);
  if (r == PF_INPUT_NOT_ACQUIRED || r == PF_INPUT_LOST) {
    PF_padAcquire(d.pad);
    PF_padGetState(d.pad, &d.last);
  }
}

// ---------------------------------------------------------------------------
// Reading and processing.

float axisValue(int32_t raw) {
  if (raw < 0) raw = 0;
  if (raw > 65535) raw = 65535;
  return static_cast<float>((raw >> 8) - 128) / 128.0f;
}

// The angle is in hundredths of a degree, clockwise from up, cut into eight sectors of 45 degrees.
// Diagonals set two bits: 31500 / 4500 is sector 7, which gives up and left.
uint32_t povBits(uint32_t pov) {
  if (pov >= 36000) return 0;
  uint32_t sector = pov / 4500;
  uint32_t bits = 0;
  if (sector == 7 || sector <= 1) bits |= PAD_UP;
  if (sector >= 1 && sector <= 3) bits |= PAD_RIGHT;
  if (sector >= 3 && sector <= 5) bits |= PAD_DOWN;
  if (sector >= 5) bits |= PAD_LEFT;
  return bits;
}

// Thresholds are inclusive and y is positive upwards, as readPad delivers it. A diagonal push can
// set two bits.
uint32_t stickButtons(const PadState& p, int32_t stick, float x, float y) {
  if (!(p.asButtonsFlags[stick] & 1)) return 0;
  float t = p.asButtonsThreshold[stick];
  uint32_t bits = 0;
  if (x <= -t) bits |= PAD_LEFT;
  if (x >= t) bits |= PAD_RIGHT;
  if (y >= t) bits |= PAD_UP;
  if (y <= -t) bits |= PAD_DOWN;
  return bits;
}

// Reads pad n from its device; answers the report bits.
uint32_t readPad(int32_t n) {
  PadState& p = g_pad.pads[n];
  p.active = 0;
  if (n >= g_pad.deviceCount) {
    p.flags = p.held = p.raw = 0;
    return 0;
  }
  PadDevice& d = g_pad.devices[n];
  p.flags = PAD_CONNECTED | (d.effect ? static_cast<uint32_t>(PAD_FORCE_FEEDBACK) : 0u);
  std::memset(p.analogue, 0, sizeof p.analogue);
  pollDevice(n);
  const PfPadState& s = d.last;
  uint32_t report = 0;

  uint32_t buttons = 0;
  ControlBinding* table = INPUT_getBindings();
  for (int32_t i = 0; table && i < INPUT_MAX_BINDINGS && table[i].id != 0; ++i) {
    const ControlBindingData& b = table[i].data;
    // The button number indexes the device's button array, so a binding outside its range is
    // skipped. Several bindings may share one button; their masks add up.
    if (!b.padOn || b.padButton < 0 || b.padButton >= PF_PAD_MAX_BUTTONS) continue;
    if (!(s.buttons[b.padButton] & 0x80)) continue;
    int32_t bit = input_bitIndex(static_cast<uint32_t>(b.padMask));
    if (bit < PAD_ANALOGUE_BUTTONS) p.analogue[bit] = 1.0f;
    buttons |= static_cast<uint32_t>(b.padMask);
    p.active = 1;
  }

  if (s.pov != PF_POV_CENTRED && s.pov < 36000) {
    p.active = 1;
    buttons |= povBits(s.pov);
  }

  // The device's y grows downwards; the sign is turned so that up is positive.
  float x = axisValue(s.x), y = -axisValue(s.y);
  PAD_shapeStick(n, PAD_STICK_LEFT, &x, &y);
  if (x != 0.0f || y != 0.0f) p.active = 1;
  // The comparison uses shaped values, so jitter inside a radial dead zone causes no stick event.
  // In the stick array 0 and 1 are the left and right x, 2 and 3 the left and right y.
  if (x != p.stick[0] || y != p.stick[2]) {
    p.stick[0] = x;
    p.stick[2] = y;
    report |= PAD_REPORT_LEFT_STICK;
  }
  buttons |= stickButtons(p, PAD_STICK_LEFT, x, y);

  x = d.info.hasZ ? axisValue(s.z) : 0.0f;
  y = d.info.hasZRotation ? -axisValue(s.rz) : 0.0f;
  PAD_shapeStick(n, PAD_STICK_RIGHT, &x, &y);
  if (x != p.stick[1] || y != p.stick[3]) {
    p.stick[1] = x;
    p.stick[3] = y;
    report |= PAD_REPORT_RIGHT_STICK;
    p.active = 1;
  }
  buttons |= stickButtons(p, PAD_STICK_RIGHT, x, y);

  // Suppressed bits go before the comparison, so suppressing a button that is held shows up as a
  // release.
  buttons &= ~p.suppressed;
  if (buttons != p.raw) report |= PAD_REPORT_BUTTONS;
  p.raw = buttons;
  return report;
}

void postButtons(int32_t kind, int32_t n, uint32_t mask) {
  InputEvent e;
  e.pad = InputPadEvent{n, mask};
  input_post(kind, &e);
}

void postStick(int32_t n, int32_t stick, float x, float y) {
  InputEvent e;
  e.stick = InputStickEvent{n, stick, x, y};
  input_post(INPUT_PAD_STICK, &e);
}

// Turns a read into held, pressed and released words and events. With
// `keepPressed` the presses already seen this frame stay.
void processPad(int32_t n, uint32_t report, bool keepPressed) {
  PadState& p = g_pad.pads[n];
  if (!keepPressed) p.pressed = 0;
  if (report & PAD_REPORT_LEFT_STICK) postStick(n, PAD_STICK_LEFT, p.stick[0], p.stick[2]);
  if (report & PAD_REPORT_RIGHT_STICK) postStick(n, PAD_STICK_RIGHT, p.stick[1], p.stick[3]);
  if (p.flags & PAD_CONNECTED) g_pad.connected |= 1u << n;
  if ((p.flags & PAD_FORCE_FEEDBACK) && g_pad.rumble) g_pad.force |= 1u << n;
  if (report & PAD_REPORT_BUTTONS) {
    // Edges come from comparing the new word with the held one: held 0x3 and raw 0x6 give pressed
    // 0x4 and released 0x1. Held is updated before the events go out, so their receivers already
    // see the new state.
    uint32_t pressed = p.raw & ~p.held;
    p.released = p.held & ~p.raw;
    p.held = p.raw;
    p.pressed |= pressed;
    g_pad.allHeld |= p.held;
    g_pad.allPressed |= p.pressed;
    if (pressed) postButtons(INPUT_PAD_PRESSED, n, pressed);
    if (p.released) postButtons(INPUT_PAD_RELEASED, n, p.released);
  } else {
    // The combined masks were zeroed at the start of the update, so a pad without changes must
    // still add its words.
    g_pad.allHeld |= p.held;
    g_pad.allPressed |= p.pressed;
  }
}

template <class Fn>
void forPads(int32_t pad, Fn fn) {
  // Pad -1 means every pad; another number out of range does nothing.
  if (pad == -1) {
    for (int32_t i = 0; i < PAD_COUNT; ++i) fn(g_pad.pads[i], i);
  } else if (validPad(pad)) {
    fn(g_pad.pads[pad], pad);
  }
}

template <class Fn>
void forSticks(int32_t stick, Fn fn) {
  if (stick == -1) {
    fn(0);
    fn(1);
  } else if (stick == 0 || stick == 1) {
    fn(stick);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void PAD_init() {
  if (g_pad.status & 1) return;
  std::memset(&g_pad, 0, sizeof g_pad);
  g_pad.status = 1;
  g_pad.rumble = 1;
  input_setDeviceMode(INPUT_MODE_KEYBOARD | INPUT_MODE_MOUSE);
  // The devices are made at the first frame sync at which the window exists.
  if (MSG_addHandler(createWhenWindowExists, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS)) g_pad.creationPending = 1;
  // Shutdown removes the handler but not the declaration, so a second start may find the message
  // already declared.
  if (!MSG_find(kChangeOwner))
    MSG_declare(kChangeOwner, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), MSG_IMMEDIATE);
  MSG_addHandler(changeOwner, kChangeOwner, 0);
  // With these defaults the slope is (0.9 - 0.1) / (1 - 0.1), about 0.889.
  PAD_setDeadZone(-1, -1, 0, 0.1f, 0.1f, 0.9f);
  for (PadState& p : g_pad.pads) p.asButtonsThreshold[0] = p.asButtonsThreshold[1] = 0.6f;
}

void PAD_shutdown() {
  if (!(g_pad.status & 1)) return;
  if (g_pad.creationPending) MSG_removeHandler(createWhenWindowExists, SYSMSG_FRAMESYNC);
  MSG_removeHandler(changeOwner, kChangeOwner);
  releaseDevices();
  std::memset(&g_pad, 0, sizeof g_pad);
}

void PAD_update() {
  if (g_pad.busy) return;
  g_pad.busy = 1;
  g_pad.allHeld = g_pad.allPressed = 0;
  g_pad.connected = g_pad.force = 0;
  for (int32_t n = 0; n < PAD_COUNT; ++n) processPad(n, readPad(n), false);
  g_pad.busy = 0;
}

uint32_t PAD_getHeld(int32_t pad) {
  if (pad == -1) return g_pad.allHeld;
  return validPad(pad) ? g_pad.pads[pad].held : 0;
}

uint32_t PAD_getPressed(int32_t pad) {
  if (pad == -1) return g_pad.allPressed;
  return validPad(pad) ? g_pad.pads[pad].pressed : 0;
}

// The raw word stays, so a button still down isn't taken for a new press at the next update.
// Clearing a single pad leaves the combined masks alone until then.
void PAD_clear(int32_t pad) {
  forPads(pad, [](PadState& p, int32_t) { p.held = p.pressed = 0; });
  if (pad == -1) g_pad.allHeld = g_pad.allPressed = 0;
}

void PAD_getStick(int32_t pad, int32_t stick, float* x, float* y) {
  float sx = 0.0f, sy = 0.0f;
  if (validPad(pad) && (stick == 0 || stick == 1)) {
    sx = g_pad.pads[pad].stick[stick];
    sy = g_pad.pads[pad].stick[stick + 2];
  }
  if (x) *x = sx;
  if (y) *y = sy;
}

float PAD_getButtonValue(int32_t pad, uint32_t mask) {
  if (!validPad(pad) || mask == 0) return 0.0f;
  // Only the lowest set bit counts: 0x0C reads button 2. The zero test above is what guarantees
  // that the search ends.
  int32_t bit = 0;
  while (!(mask & (1u << bit))) ++bit;
  return bit < PAD_ANALOGUE_BUTTONS ? g_pad.pads[pad].analogue[bit] : 0.0f;
}

void PAD_setButtonThreshold(int32_t pad, int32_t mask, float value) {
  uint32_t bits = static_cast<uint32_t>(mask);
  forPads(pad, [&](PadState& p, int32_t) {
    for (int32_t k = 0; k < PAD_ANALOGUE_BUTTONS; ++k)
      if (bits & (1u << k)) p.threshold[k] = value;
  });
}

void PAD_setDeadZone(int32_t pad, int32_t stick, int32_t mode, float deadZone, float edge, float full) {
  // A dead zone reaching the end of the travel leaves no room for a slope.
  float slope = deadZone < 1.0f ? (full - edge) / (1.0f - deadZone) : 0.0f;
  forPads(pad, [&](PadState& p, int32_t) {
    forSticks(stick, [&](int32_t s) { p.shape[s] = PadStickShape{mode, deadZone, edge, slope}; });
  });
}

void PAD_setStickAsButtons(int32_t pad, int32_t stick, int32_t on) {
  forPads(pad, [&](PadState& p, int32_t) {
    forSticks(stick, [&](int32_t s) {
      if (on)
        p.asButtonsFlags[s] |= 1;
      else
        p.asButtonsFlags[s] &= ~1u;
    });
  });
}

int PAD_hasInput(int32_t pad) {
  int any = 0;
  forPads(pad, [&](PadState& p, int32_t) { any |= p.active ? 1 : 0; });
  return any;
}

void PAD_enableRumble(int32_t on) {
  if (!on) {
    // Running effects must be stopped here, because once the flag is off PAD_rumble refuses every
    // call, even one that would stop them.
    for (int32_t n = 0; n < g_pad.deviceCount; ++n) {
      const PadState& p = g_pad.pads[n];
      if ((p.flags & PAD_CONNECTED) && (p.flags & PAD_FORCE_FEEDBACK)) PF_padStopEffect(g_pad.devices[n].pad);
    }
  }
  g_pad.rumble = on ? 1 : 0;
}

int PAD_rumble(int32_t pad, int32_t motor, float strength) {
  if (!g_pad.rumble || motor != 0) return 0;
  int acted = 0;
  forPads(pad, [&](PadState& p, int32_t n) {
    // The flags date from the last update, while a change of owner can shrink the device list at
    // once; the count test keeps the index within open devices.
    if (!(p.flags & PAD_CONNECTED) || !(p.flags & PAD_FORCE_FEEDBACK) || n >= g_pad.deviceCount) return;
    PfPad* device = g_pad.devices[n].pad;
    // Strength acts as a switch: zero stops the effect, any other value starts it.
    if (strength != 0.0f)
      PF_padStartEffect(device);
    else
      PF_padStopEffect(device);
    acted = 1;
  });
  return acted;
}

float PAD_getRumble(int32_t, int32_t) { return 0.0f; }

const char* PAD_getButtonName(int32_t button) {
  // A remainder keeps the sign of its dividend, so 100 is added and the remainder taken again: 107
  // gives PAD07 and -3 gives PAD97. The text lives in one shared buffer that the next call
  // overwrites.
  int32_t two = ((button % 100) + 100) % 100;
  std::snprintf(g_pad.buttonName, sizeof g_pad.buttonName, "PAD%02d", static_cast<int>(two));
  return g_pad.buttonName;
}

void PAD_shapeStick(int32_t pad, int32_t stick, float* x, float* y) {
  if (!validPad(pad) || (stick != 0 && stick != 1)) return;
  const PadStickShape& sh = g_pad.pads[pad].shape[stick];
  if (sh.mode == 0) {
    float sq = *x * *x + *y * *y;
    float m = sq > 0.0001f ? std::sqrt(sq) : sq;
    // A centred stick ends here even with a dead zone of 0, which keeps the divisions below from
    // dividing by zero.
    if (m - sh.deadZone <= 0.0f) {
      *x = *y = 0.0f;
      return;
    }
    // The direction is kept and only the length is remapped. With the default shape, (0.55, 0)
    // gets length 0.1 + 0.45 * 0.889 = 0.5; a full diagonal of length 1.41 is capped at 1.
    float length = std::fmin(1.0f, sh.edge + (m - sh.deadZone) * sh.slope);
    *x = *x / m * length;
    *y = *y / m * length;
    return;
  }
  // Other modes shape each axis by itself: the sign is taken off and put back afterwards. Exact
  // zero is passed through, or it would come out as the edge value.
  auto axis = [&](float v) {
    if (v == 0.0f) return 0.0f;
    float out = std::fmin(1.0f, sh.edge + std::fmax(0.0f, std::fabs(v) - sh.deadZone) * sh.slope);
    return v < 0.0f ? -out : out;
  };
  *x = axis(*x);
  *y = axis(*y);
}

// Finds the lowest held button of the first device by its device number, without bindings. Only
// the device's last state is touched, so no events or presses result; with no button held the
// output is left unwritten.
int pad_capture(int32_t* button) {
  if (g_pad.deviceCount == 0) return 0;
  pollDevice(0);
  const PadDevice& d = g_pad.devices[0];
  for (int32_t b = 0; b < d.info.buttonCount && b < PF_PAD_MAX_BUTTONS; ++b) {
    if (d.last.buttons[b] & 0x80) {
      *button = b;
      return 1;
    }
  }
  return 0;
}

void pad_post(int32_t kind, InputEvent* event) {
  // The whole record goes out first, then a second message with the same values as plain
  // arguments.
  MSG_send(INPUT_MSG_PAD, kind, event);
  if (kind == INPUT_PAD_PRESSED || kind == INPUT_PAD_RELEASED)
    MSG_send(INPUT_MSG_PAD_BUTTON, event->pad.pad, event->pad.mask);
  else if (kind == INPUT_PAD_STICK)
    MSG_send(INPUT_MSG_PAD_STICK, event->stick.pad, event->stick.stick, event->stick.x, event->stick.y);
}

const PadState* pad_getState(int32_t pad) { return validPad(pad) ? &g_pad.pads[pad] : nullptr; }
uint32_t pad_getConnectedMask() { return g_pad.connected; }
uint32_t pad_getForceMask() { return g_pad.force; }
int32_t pad_getDeviceCount() { return g_pad.deviceCount; }

// ---------------------------------------------------------------------------
// Input callbacks.

void INPUT_setCallbackState(int32_t* currentId) { g_pad.callbackState = currentId; }

// Entries run in the order they were added, and several may share an id.
int INPUT_addCallback(int32_t id, InputCallbackFn fn, const InputCallbackBlock* block) {
  if (g_pad.callbackCount == PAD_MAX_CALLBACKS || !fn) return 0;
  Callback& c = g_pad.callbacks[g_pad.callbackCount++];
  c.id = id;
  c.fn = fn;
  if (block)
    c.block = *block;
  else
    std::memset(&c.block, 0, sizeof c.block);
  return 1;
}

void pad_clearCallbacks() {
  g_pad.callbackState = nullptr;
  std::memset(g_pad.callbacks, 0, sizeof g_pad.callbacks);
  g_pad.callbackCount = 0;
}

void pad_runCallbacks() {
  if (!g_pad.callbackState) return;
  float motion = 0.0f;
  uint32_t mask = INPUT_getHeldMask(&motion);
  PadState& p0 = g_pad.pads[0];
  for (int32_t i = 0; i < g_pad.callbackCount; ++i) {
    Callback& c = g_pad.callbacks[i];
    // The id is read again for each entry, so a callback that changes it decides which later
    // entries run in the same pass.
    if (c.id != *g_pad.callbackState) continue;
    InputCallbackBlock& b = c.block;
    b.currentId = *g_pad.callbackState;
    b.mouseMotion = motion;
    b.deadZone = p0.shape[PAD_STICK_LEFT].deadZone * 1.015625f;
    b.actionMask = mask;
    c.fn(&b);
    uint32_t report = b.report;
    for (int32_t k = 0; k < PAD_ANALOGUE_BUTTONS; ++k) {
      if (b.buttons & (1u << k)) {
        p0.analogue[k] = 1.0f;
        report |= PAD_REPORT_BUTTONS;
      }
    }
    PAD_shapeStick(0, PAD_STICK_LEFT, &b.leftX, &b.leftY);
    PAD_shapeStick(0, PAD_STICK_RIGHT, &b.rightX, &b.rightY);
    // A stick is replaced only when the callback says it set one. The event is then sent even if
    // the value is unchanged.
    if (b.leftSet) {
      p0.stick[0] = b.leftX;
      p0.stick[2] = b.leftY;
      report |= PAD_REPORT_LEFT_STICK;
    }
    if (b.rightSet) {
      p0.stick[1] = b.rightX;
      p0.stick[3] = b.rightY;
      report |= PAD_REPORT_RIGHT_STICK;
    }
    p0.raw |= b.buttons;
    // Keeping the presses matters here: if the device pressed 0x1 this frame and the callback adds
    // 0x4, pad 0 ends with pressed 0x5, and only 0x4 is posted as new.
    processPad(0, report, true);
  }
  // Pad 0 counts as connected whenever a callback state is set, even with no device and no
  // matching entry. It is repeated in each run because the update clears the mask.
  p0.flags |= PAD_CONNECTED;
  g_pad.connected |= 1;
}
