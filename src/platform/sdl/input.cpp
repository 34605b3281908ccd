// Input devices over SDL2: game controllers (raw joysticks where SDL knows no
// controller mapping), their rumble, and the keyboard.
#include "platform/input.h"

#include "platform/sdl/api.h"

#include <cstring>
#include <new>

namespace {

// SDL scan codes (USB usage numbers, by key position) and the system's scan
// codes (also by key position) of the same keys. Several SDL codes may share a
// system code; the first row of a system code is the one its name is checked
// against.
struct ScanRow {
  SDL_Scancode sdl;
  // Zero is kept free for "no such key", so no row uses it.
  uint8_t scan;
};
// Keys that come in pairs lie 128 apart: Enter is 28 and keypad Enter 156, left Ctrl 29 and right
// Ctrl 157. The order matters where a system code occurs twice, since `pf_sdlScanCodeName` stops
// at the first match.
const ScanRow kScanRows[] = {
    {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},             {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},             {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},             {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},             {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},            {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},       {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},          {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},            {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},            {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},            {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},            {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},            {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},        {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},            {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},            {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},            {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},            {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},        {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},            {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},            {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},            {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},            {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},       {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},       {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},         {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},     {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},           {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},           {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},           {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},           {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},          {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},   {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},         {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},     {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},         {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},      {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},         {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},         {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},          {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},         {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_INTERNATIONAL2, 112}, {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121}, {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125}, {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_AUDIOPREV, 144},   {SDL_SCANCODE_AUDIONEXT, 153},
    {SDL_SCANCODE_KP_ENTER, 156},    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_MUTE, 160},        {SDL_SCANCODE_AUDIOMUTE, 160},
    {SDL_SCANCODE_CALCULATOR, 161},  {SDL_SCANCODE_AUDIOPLAY, 162},
    {SDL_SCANCODE_AUDIOSTOP, 164},   {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 176},    {SDL_SCANCODE_AC_HOME, 178},
    {SDL_SCANCODE_KP_COMMA, 179},    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_SYSREQ, 183},
    {SDL_SCANCODE_RALT, 184},        {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},        {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},      {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},       {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},        {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},      {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},        {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221}, {SDL_SCANCODE_POWER, 222},
    {SDL_SCANCODE_SLEEP, 223},       {SDL_SCANCODE_AC_SEARCH, 229},
    {SDL_SCANCODE_AC_BOOKMARKS, 230}, {SDL_SCANCODE_AC_REFRESH, 231},
    {SDL_SCANCODE_AC_STOP, 232},     {SDL_SCANCODE_AC_FORWARD, 233},
    {SDL_SCANCODE_AC_BACK, 234},     {SDL_SCANCODE_COMPUTER, 235},
    {SDL_SCANCODE_MAIL, 236},        {SDL_SCANCODE_MEDIASELECT, 237},
};

// SDL scan code -> system scan code (0: none).
struct ScanTable {
  uint8_t scan[SDL_NUM_SCANCODES];
  // Zeroing first makes every SDL code without a row map to 0, which `sdl_keyboardGetState` skips.
  ScanTable() : scan{} {
    for (const ScanRow& row : kScanRows) scan[row.sdl] = row.scan;
  }
};
const ScanTable kScanTable;

// Controller buttons -> the button numbers the bindings use: the four face
// buttons 0 to 3, the shoulders 4 and 5, the triggers 6 and 7 (read from their
// axes), back 8, start 9, the stick clicks 10 and 11, the direction pad up,
// right, down and left 12 to 15.
struct ButtonRow {
  SDL_GameControllerButton sdl;
  uint8_t number;
};
// Numbers 6 and 7 have no row here because SDL reports the triggers as axes; `sdl_padGetState`
// fills them in separately.
const ButtonRow kButtonRows[] = {
    {SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
    {SDL_CONTROLLER_BUTTON_X, 2},          {SDL_CONTROLLER_BUTTON_Y, 3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
    {SDL_CONTROLLER_BUTTON_BACK, 8},       {SDL_CONTROLLER_BUTTON_START, 9},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 10}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 11},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 12},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 13},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 14}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 15},
};
// Counts 0 to 15, the two trigger buttons included.
const int kControllerButtons = 16;
const int kLeftTriggerButton = 6;
const int kRightTriggerButton = 7;
// A trigger counts as a held button past half its travel.
const Sint16 kTriggerPressed = 16384;

// SDL limits one rumble request; a running effect is renewed before it ends.
const Uint32 kRumbleMs = 0xFFFF;
// Renewing after 30000 ms of a 65535 ms request leaves about 35 seconds in which the next
// `sdl_padGetState` call can come without a gap in the rumble.
const Uint32 kRumbleRenewMs = 30000;

// The point of view of a direction pad or hat: hundredths of a degree
// clockwise from up, by (right - left, up - down).
uint32_t povOf(int right, int up) {
  // Rows go by right - left and columns by up - down, each shifted by one to start at 0.
  static const uint32_t kPov[3][3] = {
      // up - down: -1, 0, 1
      {22500, 27000, 31500},                  // left
      {18000, PF_POV_CENTRED, 0},            // neither
      {13500, 9000, 4500},                    // right
  };
  // Both arguments must be -1, 0 or 1. Right and up together give kPov[2][2], 4500; left alone
  // gives kPov[0][1], 27000; nothing held gives the centred value in the middle.
  return kPov[right + 1][up + 1];
}

// Shifts SDL's signed range to an unsigned one: -32768 becomes 0, the centre 0 becomes 32768 and
// 32767 becomes 65535. Widening before the addition keeps the sum from overflowing 16 bits.
int32_t axisOf(Sint16 v) { return static_cast<int32_t>(v) + 32768; }

// Which SDL interface drives a pad's rumble. `sdl_padCreateEffect` picks it once, and start, stop
// and release switch on it. EFFECT_NONE must stay 0, as a new pad is zeroed.
enum EffectKind { EFFECT_NONE, EFFECT_RUMBLE, EFFECT_HAPTIC_CONSTANT, EFFECT_HAPTIC_RUMBLE };

}  // namespace

struct PfInput {
  Uint32 started;  // the SDL subsystems this object started
};

// An open pad. `sdl_padCreate` hands one out only with `joystick` set, so the other functions use
// that pointer without a check.
struct PfPad {
  SDL_GameController* controller;  // null for a raw joystick
  // Belongs to `controller` when there is one and is then closed through it; otherwise the pad
  // opened it itself.
  SDL_Joystick* joystick;
  // Open only while a haptic effect kind is in use; null for plain joystick rumble.
  SDL_Haptic* haptic;
  int effectKind;
  // SDL's id of the uploaded effect, meaningful only for EFFECT_HAPTIC_CONSTANT.
  int hapticEffect;
  // Set by acquire, cleared by unacquire or when the device is found to be gone; without it no
  // state is read.
  int acquired;
  int running;
  // SDL tick count of the last successful start, from which the renewal is timed.
  Uint32 startedMs;
  PfPadInfo info;
};

struct PfKeyboard {
  // Only compared with the pointer stored on the focused SDL window; the keyboard does not own it.
  void* window;
  int acquired;
};

// Starts no SDL subsystem yet; the first pad enumeration does that. Null when memory runs out.
static PfInput* sdl_create(void*) { return new (std::nothrow) PfInput{0}; }

// SDL counts the starts of each subsystem, so quitting just the recorded ones leaves those that
// other code started running.
static void sdl_release(PfInput* input) {
  if (input->started) pf_sdl.QuitSubSystem(input->started);
  delete input;
}

// Starts the controller subsystem on first use, then writes at most `max` ids and returns how
// many. It has to run before `sdl_padCreate`, which refuses pads until the subsystem is up.
static int32_t sdl_padEnumerate(PfInput* input, int32_t* ids, int32_t max) {
  if (!(input->started & SDL_INIT_GAMECONTROLLER)) {
    // Exclusive use in the background: the pads are read whether or not the
    // window has the focus.
    pf_sdl.SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The flag is recorded only on success, so after a failure the next enumeration tries again.
    if (pf_sdl.InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return 0;
    input->started |= SDL_INIT_GAMECONTROLLER;
    // Haptics are optional: if they do not start, pads still work and `sdl_padCreateEffect` can
    // still use plain joystick rumble.
    if (pf_sdl.InitSubSystem(SDL_INIT_HAPTIC) == 0) input->started |= SDL_INIT_HAPTIC;
  }
  int32_t n = 0;
  int count = pf_sdl.NumJoysticks();
  // The ids are SDL's device indices, which can shift as devices come and go, so they suit opening
  // a pad soon after, not naming it for good. A negative count, SDL's error answer, yields no ids.
  for (int i = 0; i < count && n < max; ++i) ids[n++] = i;
  return n;
}

// Sorts raw joysticks only; mapped controllers are reported as gamepads without asking. A device
// whose type SDL does not know counts as a joystick, while wheels, guitars and the like fall to
// the default.
static int32_t typeOf(SDL_Joystick* joystick) {
  switch (pf_sdl.JoystickGetType(joystick)) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return PF_PAD_GAMEPAD;
    case SDL_JOYSTICK_TYPE_UNKNOWN:
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
    case SDL_JOYSTICK_TYPE_ARCADE_PAD: return PF_PAD_JOYSTICK;
    default: return PF_PAD_OTHER;
  }
}

// Opens the device as a controller when SDL has a mapping for it, else as a raw joystick, and
// fills `info` once for later queries. Returns null, with nothing left open, if any step fails.
static PfPad* sdl_padCreate(PfInput* input, int32_t id, void*) {
  if (!(input->started & SDL_INIT_GAMECONTROLLER)) return nullptr;
  // The braces zero the whole record: no effect, not acquired, not running, and a name that is all
  // terminators.
  PfPad* pad = new (std::nothrow) PfPad{};
  if (!pad) return nullptr;
  if (pf_sdl.IsGameController(id)) {
    pad->controller = pf_sdl.GameControllerOpen(id);
    if (pad->controller) pad->joystick = pf_sdl.GameControllerGetJoystick(pad->controller);
  } else {
    pad->joystick = pf_sdl.JoystickOpen(id);
  }
  if (!pad->joystick) {
    // Reached with a controller only if it opened but gave no joystick.
    if (pad->controller) pf_sdl.GameControllerClose(pad->controller);
    delete pad;
    return nullptr;
  }
  const char* name = pad->controller ? pf_sdl.GameControllerName(pad->controller) : pf_sdl.JoystickName(pad->joystick);
  // At most size - 1 characters are copied, so the last byte keeps its zero and a long name is cut
  // but still terminated. A device without a name gets an empty one.
  std::strncpy(pad->info.name, name ? name : "", sizeof pad->info.name - 1);
  if (pad->controller) {
    pad->info.type = PF_PAD_GAMEPAD;
    // Fixed whatever the device has; a button it lacks simply reads as released.
    pad->info.buttonCount = kControllerButtons;
    pad->info.hasZ = pf_sdl.GameControllerHasAxis(pad->controller, SDL_CONTROLLER_AXIS_RIGHTX);
    pad->info.hasZRotation = pf_sdl.GameControllerHasAxis(pad->controller, SDL_CONTROLLER_AXIS_RIGHTY);
  } else {
    int axes = pf_sdl.JoystickNumAxes(pad->joystick);
    int buttons = pf_sdl.JoystickNumButtons(pad->joystick);
    pad->info.type = typeOf(pad->joystick);
    // Held between 0 and PF_PAD_MAX_BUTTONS: SDL's error value -1 becomes 0, and a larger count is
    // cut. `sdl_padGetState` loops up to this number.
    pad->info.buttonCount = buttons < 0 ? 0 : buttons > PF_PAD_MAX_BUTTONS ? PF_PAD_MAX_BUTTONS : buttons;
    // Axis 2 is read as z and axis 3 as the z rotation, so a stick with three axes has the first
    // but not the second.
    pad->info.hasZ = axes > 2;
    pad->info.hasZRotation = axes > 3;
  }
  return pad;
}

static void sdl_padGetInfo(PfPad* pad, PfPadInfo* out) { *out = pad->info; }

// Tries plain joystick rumble, then a constant haptic force, then SDL's simple haptic rumble, and
// keeps the first that works. Returns 1 at once if an effect exists, so repeated calls do not open
// the haptic device again.
static int sdl_padCreateEffect(PfPad* pad) {
  if (pad->effectKind != EFFECT_NONE) return 1;
  if (pf_sdl.JoystickHasRumble(pad->joystick)) {
    pad->effectKind = EFFECT_RUMBLE;
    return 1;
  }
  if (!pf_sdl.WasInit(SDL_INIT_HAPTIC) || pf_sdl.JoystickIsHaptic(pad->joystick) != SDL_TRUE) return 0;
  pad->haptic = pf_sdl.HapticOpenFromJoystick(pad->joystick);
  if (!pad->haptic) return 0;
  if (pf_sdl.HapticQuery(pad->haptic) & SDL_HAPTIC_CONSTANT) {
    // Full strength, pushing along both axes, until stopped.
    SDL_HapticEffect effect;
    // Clears the fields not set below, so there is no start delay, fade or trigger button.
    std::memset(&effect, 0, sizeof effect);
    effect.type = SDL_HAPTIC_CONSTANT;
    effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    effect.constant.direction.dir[0] = 1;
    effect.constant.direction.dir[1] = 1;
    effect.constant.length = SDL_HAPTIC_INFINITY;
    effect.constant.level = 0x7FFF;
    pad->hapticEffect = pf_sdl.HapticNewEffect(pad->haptic, &effect);
    // A negative id means the device refused the effect; the simple rumble below is then tried on
    // the same open device.
    if (pad->hapticEffect >= 0) {
      pad->effectKind = EFFECT_HAPTIC_CONSTANT;
      return 1;
    }
  }
  if (pf_sdl.HapticRumbleSupported(pad->haptic) == SDL_TRUE && pf_sdl.HapticRumbleInit(pad->haptic) == 0) {
    pad->effectKind = EFFECT_HAPTIC_RUMBLE;
    return 1;
  }
  // Neither way worked. Closing and clearing the handle leaves the pad as it was, with
  // EFFECT_NONE, so a later call may try again.
  pf_sdl.HapticClose(pad->haptic);
  pad->haptic = nullptr;
  return 0;
}

static int attached(PfPad* pad) { return pf_sdl.JoystickGetAttached(pad->joystick) == SDL_TRUE; }

// Refreshes SDL's device state, for raw joysticks too. `sdl_padGetState` does no refresh of its
// own, so poll before reading.
static int sdl_padPoll(PfPad* pad) {
  if (!pad->acquired) return PF_INPUT_NOT_ACQUIRED;
  pf_sdl.GameControllerUpdate();
  if (!attached(pad)) {
    // The loss is reported once; later calls answer "not acquired" until `sdl_padAcquire`
    // succeeds.
    pad->acquired = 0;
    return PF_INPUT_LOST;
  }
  return PF_INPUT_OK;
}

// Fails for a detached device and leaves the flag alone; repeating it on an acquired pad is
// harmless.
static int sdl_padAcquire(PfPad* pad) {
  if (!attached(pad)) return PF_INPUT_NOT_ACQUIRED;
  pad->acquired = 1;
  return PF_INPUT_OK;
}

static void sdl_padUnacquire(PfPad* pad) { pad->acquired = 0; }

// Declared early because reading the state also renews a running rumble.
static int sdl_padStartEffect(PfPad* pad);

// Fills `out` from the state SDL last gathered. Fields the device has no source for are not
// written and keep what the caller put there.
static int sdl_padGetState(PfPad* pad, PfPadState* out) {
  if (!pad->acquired) return PF_INPUT_NOT_ACQUIRED;
  if (!attached(pad)) {
    pad->acquired = 0;
    return PF_INPUT_LOST;
  }
  // Only plain rumble has a time limit; the haptic kinds run until stopped. The unsigned
  // difference stays right when the tick counter wraps: started at 0xFFFFFF00 and now 0x100 gives
  // 512 ms.
  if (pad->running && pad->effectKind == EFFECT_RUMBLE && pf_sdl.GetTicks() - pad->startedMs > kRumbleRenewMs)
    sdl_padStartEffect(pad);
  if (SDL_GameController* c = pad->controller) {
    out->x = axisOf(pf_sdl.GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    out->y = axisOf(pf_sdl.GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    out->z = axisOf(pf_sdl.GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    out->rz = axisOf(pf_sdl.GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // Held is 0x80 and released 0. The rows write every number but 6 and 7.
    for (const ButtonRow& row : kButtonRows)
      out->buttons[row.number] = pf_sdl.GameControllerGetButton(c, row.sdl) ? 0x80 : 0;
    // The trigger entries are written only when pressed, so a released trigger leaves its entry as
    // the caller had it.
    if (pf_sdl.GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= kTriggerPressed)
      out->buttons[kLeftTriggerButton] = 0x80;
    if (pf_sdl.GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= kTriggerPressed)
      out->buttons[kRightTriggerButton] = 0x80;
    // SDL answers 0 or 1 for each button, so the difference stays within -1 to 1 as `povOf` needs,
    // and opposite directions held together cancel out.
    int right = pf_sdl.GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) -
                pf_sdl.GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    int up = pf_sdl.GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP) -
             pf_sdl.GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    out->pov = povOf(right, up);
    return PF_INPUT_OK;
  }
  SDL_Joystick* j = pad->joystick;
  int axes = pf_sdl.JoystickNumAxes(j);
  // Raw axes are taken in the device's own order; those it lacks are skipped.
  if (axes > 0) out->x = axisOf(pf_sdl.JoystickGetAxis(j, 0));
  if (axes > 1) out->y = axisOf(pf_sdl.JoystickGetAxis(j, 1));
  if (axes > 2) out->z = axisOf(pf_sdl.JoystickGetAxis(j, 2));
  if (axes > 3) out->rz = axisOf(pf_sdl.JoystickGetAxis(j, 3));
  for (int b = 0; b < pad->info.buttonCount; ++b) out->buttons[b] = pf_sdl.JoystickGetButton(j, b) ? 0x80 : 0;
  // Only the first hat is used. It is a bit mask, so a diagonal sets two bits: right with up gives
  // 1 and 1, hence 4500.
  if (pf_sdl.JoystickNumHats(j) > 0) {
    Uint8 hat = pf_sdl.JoystickGetHat(j, 0);
    int right = ((hat & SDL_HAT_RIGHT) ? 1 : 0) - ((hat & SDL_HAT_LEFT) ? 1 : 0);
    int up = ((hat & SDL_HAT_UP) ? 1 : 0) - ((hat & SDL_HAT_DOWN) ? 1 : 0);
    out->pov = povOf(right, up);
  }
  return PF_INPUT_OK;
}

// Starts or restarts the effect at full strength and returns 1 on success. `sdl_padGetState` calls
// it as well, to renew plain rumble.
static int sdl_padStartEffect(PfPad* pad) {
  int ok = 0;
  switch (pad->effectKind) {
    case EFFECT_RUMBLE: ok = pf_sdl.JoystickRumble(pad->joystick, 0xFFFF, 0xFFFF, kRumbleMs) == 0; break;
    case EFFECT_HAPTIC_CONSTANT:
      // Stops whatever is still playing so that a restart begins afresh.
      pf_sdl.HapticStopAll(pad->haptic);
      ok = pf_sdl.HapticRunEffect(pad->haptic, pad->hapticEffect, SDL_HAPTIC_INFINITY) == 0;
      break;
    case EFFECT_HAPTIC_RUMBLE: ok = pf_sdl.HapticRumblePlay(pad->haptic, 1.0f, SDL_HAPTIC_INFINITY) == 0; break;
    default: break;
  }
  // A failed start leaves `running` and the start time as they were, so a renewal that fails is
  // tried again at the next state read.
  if (ok) {
    pad->running = 1;
    pad->startedMs = pf_sdl.GetTicks();
  }
  return ok;
}

static int sdl_padStopEffect(PfPad* pad) {
  int ok = 0;
  switch (pad->effectKind) {
    // A request with zero strength cancels the rumble in progress.
    case EFFECT_RUMBLE: ok = pf_sdl.JoystickRumble(pad->joystick, 0, 0, 0) == 0; break;
    case EFFECT_HAPTIC_CONSTANT: ok = pf_sdl.HapticStopEffect(pad->haptic, pad->hapticEffect) == 0; break;
    case EFFECT_HAPTIC_RUMBLE: ok = pf_sdl.HapticRumbleStop(pad->haptic) == 0; break;
    default: break;
  }
  // Cleared even if the stop failed; otherwise the next state read could renew an effect the
  // caller wanted to end.
  pad->running = 0;
  return ok;
}

// Undoes things in reverse order: stop the effect, destroy it while its haptic device is open,
// close that device, then the joystick beneath it.
static void sdl_padRelease(PfPad* pad) {
  if (pad->running) sdl_padStopEffect(pad);
  if (pad->haptic) {
    if (pad->effectKind == EFFECT_HAPTIC_CONSTANT) pf_sdl.HapticDestroyEffect(pad->haptic, pad->hapticEffect);
    pf_sdl.HapticClose(pad->haptic);
  }
  // Closing the controller also closes the joystick it holds, so just one of the two is closed
  // here.
  if (pad->controller)
    pf_sdl.GameControllerClose(pad->controller);
  else
    pf_sdl.JoystickClose(pad->joystick);
  delete pad;
}

// ---------------------------------------------------------------------------
// The keyboard: SDL's key state, read while the window has the keyboard focus.

static int hasFocus(PfKeyboard* keyboard) {
  SDL_Window* focus = pf_sdl.GetKeyboardFocus();
  // The pointer stored under "pf" on the focused SDL window tells whether it is this keyboard's
  // window. With no window focused the answer is 0.
  return focus && pf_sdl.GetWindowData(focus, "pf") == keyboard->window;
}

// Needs a window and a running SDL video subsystem, on which the focus and key state depend. The
// keyboard starts out unacquired.
static PfKeyboard* sdl_keyboardCreate(PfInput*, void* window) {
  if (!window || !pf_sdl.WasInit(SDL_INIT_VIDEO)) return nullptr;
  return new (std::nothrow) PfKeyboard{window, 0};
}

// Losing the focus takes the acquisition away, which the next call reports.
static int lostFocus(PfKeyboard* keyboard) {
  // Answers 1 just once per loss, as it clears the flag itself. A keyboard that was not acquired
  // has nothing to lose and gets 0.
  if (!keyboard->acquired || hasFocus(keyboard)) return 0;
  keyboard->acquired = 0;
  return 1;
}

static int sdl_keyboardPoll(PfKeyboard* keyboard) {
  // Events are pumped first so that the focus check, and the key state read afterwards, are up to
  // date.
  pf_sdl.PumpEvents();
  if (lostFocus(keyboard)) return PF_INPUT_LOST;
  return keyboard->acquired ? PF_INPUT_OK : PF_INPUT_NOT_ACQUIRED;
}

// Works only while the window has the focus, so after a loss the caller must retry once the focus
// is back.
static int sdl_keyboardAcquire(PfKeyboard* keyboard) {
  if (!hasFocus(keyboard)) return PF_INPUT_NOT_ACQUIRED;
  keyboard->acquired = 1;
  return PF_INPUT_OK;
}

static void sdl_keyboardUnacquire(PfKeyboard* keyboard) { keyboard->acquired = 0; }

// Marks held keys in `state`, indexed by system scan code. Released keys are not written, and
// events are not pumped here, so the keys are as of the last pump.
static int sdl_keyboardGetState(PfKeyboard* keyboard, uint8_t* state) {
  if (lostFocus(keyboard)) return PF_INPUT_LOST;
  if (!keyboard->acquired) return PF_INPUT_NOT_ACQUIRED;
  int count = 0;
  const Uint8* keys = pf_sdl.GetKeyboardState(&count);
  // Keeps the index within `kScanTable` should the library report more keys than the headers it
  // was built with.
  if (count > SDL_NUM_SCANCODES) count = SDL_NUM_SCANCODES;
  // Keys with no system code are skipped. Where two keys share one, either marks it: Print Screen
  // and SysRq both set entry 183.
  for (int i = 0; i < count; ++i)
    if (keys[i] && kScanTable.scan[i]) state[kScanTable.scan[i]] = 0x80;
  return PF_INPUT_OK;
}

static void sdl_keyboardRelease(PfKeyboard* keyboard) { delete keyboard; }

static int sdl_capsLock() {
  if (!pf_sdl.WasInit(SDL_INIT_VIDEO)) return 0;
  // Tells whether Caps Lock is switched on, not whether its key is held down.
  return (pf_sdl.GetModState() & KMOD_CAPS) ? 1 : 0;
}

// Can be called before the backend is chosen, so it loads SDL itself. Code 43 gives the backslash
// key's name, since that row comes before the non-US hash; an unknown code or a failed load gives
// an empty string.
const char* pf_sdlScanCodeName(int32_t scan) {
  if (!pf_sdlLoad()) return "";
  for (const ScanRow& row : kScanRows)
    if (row.scan == scan) return pf_sdl.GetScancodeName(row.sdl);
  return "";
}

// The entries are matched to the driver's fields by position, so their order must follow its
// declaration.
const PfInputDriver PF_sdlInput = {
    "sdl",              sdl_create,          sdl_release,           sdl_padEnumerate,     sdl_padCreate,
    sdl_padGetInfo,     sdl_padCreateEffect, sdl_padPoll,           sdl_padAcquire,       sdl_padUnacquire,
    sdl_padGetState,    sdl_padStartEffect,  sdl_padStopEffect,     sdl_padRelease,       sdl_keyboardCreate,
    sdl_keyboardPoll,   sdl_keyboardAcquire, sdl_keyboardUnacquire, sdl_keyboardGetState, sdl_keyboardRelease,
    sdl_capsLock,
};
