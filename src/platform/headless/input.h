// The headless input backend: virtual controllers and a virtual keyboard that
// tests set frame by frame, with scripted device results.
//
// The devices behave like real ones: a device starts not acquired, reads of a
// device that is not acquired answer PF_INPUT_NOT_ACQUIRED, the keyboard can
// only be acquired while the window has the focus, and losing the focus makes
// the next keyboard call answer PF_INPUT_LOST.
#pragma once
#include <cstdint>

#include "platform/input.h"

enum { PF_HEADLESS_MAX_PADS = 8, PF_HEADLESS_KEYBOARD = -1 };

// Operations whose results can be scripted.
enum PfHeadlessOp { PF_HEADLESS_POLL = 0, PF_HEADLESS_ACQUIRE = 1, PF_HEADLESS_STATE = 2 };

// What the backend was asked to do, for tests to read.
struct PfHeadlessInputState {
  int32_t inputsAlive;     // input objects not yet released
  int32_t padsAlive;       // pad devices not yet released
  int32_t keyboardsAlive;  // keyboard devices not yet released
  int32_t padsOpened;      // pad devices made since the reset
  int32_t keyboardsOpened; // keyboard devices made since the reset
  int32_t keyboardAcquires;
  int32_t padAcquires[PF_HEADLESS_MAX_PADS];
  int32_t effectRunning[PF_HEADLESS_MAX_PADS];
  int32_t effectStarts[PF_HEADLESS_MAX_PADS];
  int32_t effectStops[PF_HEADLESS_MAX_PADS];
};

// Detaches every virtual controller, releases every key, caps lock off, the
// window focused, no failures and no scripted results; the counters restart.
// Devices still open stay valid.
void PF_headlessInputReset();
const PfHeadlessInputState* PF_headlessInputState();

// While set, making an input object fails.
void PF_headlessInputFailCreate(int fail);

// Attaches a controller after the ones attached before; its state starts at
// rest. `hasEffect` says whether it can make a constant-force effect. Answers
// its slot, or -1 when PF_HEADLESS_MAX_PADS are attached.
int PF_headlessPadAttach(const PfPadInfo* info, int hasEffect);
// While set, opening the controller in that slot fails.
void PF_headlessPadFailCreate(int slot, int fail);
void PF_headlessPadSetButton(int slot, int button, int down);
void PF_headlessPadSetAxes(int slot, int32_t x, int32_t y, int32_t z, int32_t rz);
void PF_headlessPadSetPov(int slot, uint32_t pov);
// Puts the controller back at rest: no button held, axes centred, pov centred.
void PF_headlessPadRest(int slot);

void PF_headlessKey(int scan, int down);
void PF_headlessKeysUp();
void PF_headlessSetCapsLock(int on);
// Gives the window the keyboard focus or takes it away.
void PF_headlessSetFocus(int focused);

// Queues a result for the next call of `op` on a device (a pad slot or
// PF_HEADLESS_KEYBOARD): that call answers it instead of what the device
// would. A scripted PF_INPUT_OK acquire acquires the device. Up to 8 per
// operation and device; answers 0 when full.
int PF_headlessScript(int device, int op, int32_t result);
