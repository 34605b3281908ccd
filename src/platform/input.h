// The input-device concern of the platform layer: game controllers and the
// keyboard, read once per frame by the shell.
//
// The shell opens an input object, lists the attached controllers, opens each
// one as a pad device and reads its whole state at once; it opens the keyboard
// for the game's window and reads all 256 keys at once. A device must be
// acquired before it can be read: a read of a device that is not acquired (or
// that lost its acquisition) says so, and the reader acquires it and reads
// again. Force feedback is one constant-force effect per pad, started and
// stopped.
//
// The input backend follows the window backend: the SDL devices are read when
// the SDL window backend is chosen, the headless ones otherwise.
#pragma once
#include <cstdint>

// Results of the device calls.
enum PfInputResult : int32_t {
  PF_INPUT_OK = 0,
  PF_INPUT_NOT_ACQUIRED = 1,     // the device is not acquired (or cannot be: no focus)
  PF_INPUT_LOST = 2,             // the device lost its acquisition since the last call
  PF_INPUT_NOT_INITIALISED = 3,  // the device was never set up
};

enum {
  PF_INPUT_MAX_PADS = 4,   // controllers the shell opens at most
  PF_PAD_MAX_BUTTONS = 32,
  PF_KEY_COUNT = 256,
};

// What kind of controller a device is; the shell keeps gamepads and joysticks.
enum PfPadType : int32_t { PF_PAD_OTHER = 0, PF_PAD_GAMEPAD = 1, PF_PAD_JOYSTICK = 2 };

// The centred point of view.
enum : uint32_t { PF_POV_CENTRED = 0xFFFFFFFFu };

struct PfPadInfo {
  char name[64];
  int32_t type;         // PfPadType
  int32_t buttonCount;  // buttons the device reports, at most PF_PAD_MAX_BUTTONS
  int32_t hasZ;         // the device has a Z axis (the right stick's X)
  int32_t hasZRotation; // the device has a Z rotation (the right stick's Y)
};

// One read of a controller.
struct PfPadState {
  // Axes from 0 to 65535, 32768 at rest; Y grows downwards.
  int32_t x, y;  // left stick
  int32_t z, rz; // right stick: Z is its X, Z rotation its Y
  // Direction pad in hundredths of a degree clockwise from up, or PF_POV_CENTRED.
  uint32_t pov;
  // Bit 7 set while the button of that number is held.
  uint8_t buttons[PF_PAD_MAX_BUTTONS];
};

struct PfInput;
struct PfPad;
struct PfKeyboard;

// While on, the devices come from the headless backend whatever the window
// backend is, so that a program drawing through a real window can be driven
// by the virtual devices (the benchmarks that draw the game through OpenGL).
// Set before the input object is made, never while devices are open.
void PF_inputUseHeadlessDevices(int on);

// The input object: one per user of the devices. Null when the device layer
// cannot start.
PfInput* PF_inputCreate(void* instance);
void PF_inputRelease(PfInput* input);

// Lists the attached controllers in the system's order into `ids` (at most
// `max`); answers how many.
int32_t PF_padEnumerate(PfInput* input, int32_t* ids, int32_t max);
// Opens a listed controller for the window, exclusively and in the background;
// null when it cannot be opened or set up. The device starts not acquired.
PfPad* PF_padCreate(PfInput* input, int32_t id, void* window);
void PF_padGetInfo(PfPad* pad, PfPadInfo* out);
// Makes the pad's constant-force effect; 1 when the pad has one.
int PF_padCreateEffect(PfPad* pad);
int PF_padPoll(PfPad* pad);
int PF_padAcquire(PfPad* pad);
void PF_padUnacquire(PfPad* pad);
// Reads the state; on a failure the state is cleared (axes at rest, pov centred).
int PF_padGetState(PfPad* pad, PfPadState* out);
// Runs the constant-force effect until stopped, alone; 1 when it runs.
int PF_padStartEffect(PfPad* pad);
int PF_padStopEffect(PfPad* pad);
// Closes the device and its effect.
void PF_padRelease(PfPad* pad);

// The system keyboard for the window, read only while the window has the
// keyboard focus; null when it cannot be opened. It starts not acquired.
PfKeyboard* PF_keyboardCreate(PfInput* input, void* window);
int PF_keyboardPoll(PfKeyboard* keyboard);
// Fails with PF_INPUT_NOT_ACQUIRED while the window has no keyboard focus.
int PF_keyboardAcquire(PfKeyboard* keyboard);
void PF_keyboardUnacquire(PfKeyboard* keyboard);
// Reads the 256 keys by the system's scan numbering (bit 7 set while held);
// on a failure the state is cleared.
int PF_keyboardGetState(PfKeyboard* keyboard, uint8_t state[PF_KEY_COUNT]);
void PF_keyboardRelease(PfKeyboard* keyboard);
// 1 while caps lock is on.
int PF_keyboardCapsLock();

// The SDL name of the key that the SDL backend reads as this system scan
// code; "" for a scan code it never reports and in builds without SDL.
const char* PF_sdlScanCodeName(int32_t scan);

// The driver record each backend fills.
struct PfInputDriver {
  const char* name;
  PfInput* (*create)(void* instance);
  void (*release)(PfInput* input);
  int32_t (*padEnumerate)(PfInput* input, int32_t* ids, int32_t max);
  PfPad* (*padCreate)(PfInput* input, int32_t id, void* window);
  void (*padGetInfo)(PfPad* pad, PfPadInfo* out);
  int (*padCreateEffect)(PfPad* pad);
  int (*padPoll)(PfPad* pad);
  int (*padAcquire)(PfPad* pad);
  void (*padUnacquire)(PfPad* pad);
  int (*padGetState)(PfPad* pad, PfPadState* out);
  int (*padStartEffect)(PfPad* pad);
  int (*padStopEffect)(PfPad* pad);
  void (*padRelease)(PfPad* pad);
  PfKeyboard* (*keyboardCreate)(PfInput* input, void* window);
  int (*keyboardPoll)(PfKeyboard* keyboard);
  int (*keyboardAcquire)(PfKeyboard* keyboard);
  void (*keyboardUnacquire)(PfKeyboard* keyboard);
  int (*keyboardGetState)(PfKeyboard* keyboard, uint8_t* state);
  void (*keyboardRelease)(PfKeyboard* keyboard);
  int (*capsLock)();
};

extern const PfInputDriver PF_headlessInput;
#if defined(EMBER_HAVE_SDL)
extern const PfInputDriver PF_sdlInput;
const char* pf_sdlScanCodeName(int32_t scan);
#endif
