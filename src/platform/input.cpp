/*
 * Passes each input call to the backend that driver() picks. Null handles are dealt with here, by
 * an error code, zero, null or no action, so a driver is not called with one. State and info
 * outputs are cleared before the driver fills them. The backend is picked anew on each call, so a
 * handle must be used under the same choice that created it.
 */
#include "platform/input.h"

#include <cstring>

#include "platform/window.h"

static int g_headlessDevices = 0;

// Must be settled before the first create and left alone while handles are open, or they would
// reach the other backend.
void PF_inputUseHeadlessDevices(int on) { g_headlessDevices = on != 0; }

// The keyboard is read through the window's focus, so the devices come from
// the same backend as the window, unless the headless ones were asked for.
static const PfInputDriver* driver() {
#if defined(EMBER_HAVE_SDL)
  // Compares names, so SDL input is used only when the window backend carries the same name.
  // Builds without SDL always get the headless devices.
  if (!g_headlessDevices && std::strcmp(PF_backendName(), PF_sdlInput.name) == 0) return &PF_sdlInput;
#endif
  return &PF_headlessInput;
}

static void clearPadState(PfPadState* out) {
  std::memset(out, 0, sizeof *out);
  out->x = out->y = out->z = out->rz = 32768;
  out->pov = PF_POV_CENTRED;
}

PfInput* PF_inputCreate(void* instance) { return driver()->create(instance); }
void PF_inputRelease(PfInput* input) {
  if (input) driver()->release(input);
}

int32_t PF_padEnumerate(PfInput* input, int32_t* ids, int32_t max) {
  // Drivers can count on a real array and room for at least one id.
  if (!input || !ids || max <= 0) return 0;
  return driver()->padEnumerate(input, ids, max);
}
PfPad* PF_padCreate(PfInput* input, int32_t id, void* window) {
  return input ? driver()->padCreate(input, id, window) : nullptr;
}
void PF_padGetInfo(PfPad* pad, PfPadInfo* out) {
  // Cleared first because a driver may leave out unwritten, as the headless one does for a
  // detached slot. It must not be null, even when pad is.
  std::memset(out, 0, sizeof *out);
  if (pad) driver()->padGetInfo(pad, out);
}
int PF_padCreateEffect(PfPad* pad) { return pad ? driver()->padCreateEffect(pad) : 0; }
int PF_padPoll(PfPad* pad) { return pad ? driver()->padPoll(pad) : PF_INPUT_NOT_INITIALISED; }
int PF_padAcquire(PfPad* pad) { return pad ? driver()->padAcquire(pad) : PF_INPUT_NOT_INITIALISED; }
void PF_padUnacquire(PfPad* pad) {
  if (pad) driver()->padUnacquire(pad);
}
int PF_padGetState(PfPad* pad, PfPadState* out) {
  clearPadState(out);
  if (!pad) return PF_INPUT_NOT_INITIALISED;
  int result = driver()->padGetState(pad, out);
  // Cleared again in case the driver wrote something before failing, so a failed read looks like a
  // pad at rest.
  if (result != PF_INPUT_OK) clearPadState(out);
  return result;
}
int PF_padStartEffect(PfPad* pad) { return pad ? driver()->padStartEffect(pad) : 0; }
int PF_padStopEffect(PfPad* pad) { return pad ? driver()->padStopEffect(pad) : 0; }
void PF_padRelease(PfPad* pad) {
  if (pad) driver()->padRelease(pad);
}

PfKeyboard* PF_keyboardCreate(PfInput* input, void* window) {
  return input ? driver()->keyboardCreate(input, window) : nullptr;
}
int PF_keyboardPoll(PfKeyboard* keyboard) {
  return keyboard ? driver()->keyboardPoll(keyboard) : PF_INPUT_NOT_INITIALISED;
}
int PF_keyboardAcquire(PfKeyboard* keyboard) {
  return keyboard ? driver()->keyboardAcquire(keyboard) : PF_INPUT_NOT_INITIALISED;
}
void PF_keyboardUnacquire(PfKeyboard* keyboard) {
  if (keyboard) driver()->keyboardUnacquire(keyboard);
}
int PF_keyboardGetState(PfKeyboard* keyboard, uint8_t state[PF_KEY_COUNT]) {
  // An array parameter is really a pointer, so sizeof would not give the table's size. A failed
  // read leaves no key down.
  std::memset(state, 0, PF_KEY_COUNT);
  if (!keyboard) return PF_INPUT_NOT_INITIALISED;
  int result = driver()->keyboardGetState(keyboard, state);
  if (result != PF_INPUT_OK) std::memset(state, 0, PF_KEY_COUNT);
  return result;
}
void PF_keyboardRelease(PfKeyboard* keyboard) {
  if (keyboard) driver()->keyboardRelease(keyboard);
}
// Needs no keyboard handle, so it can be asked before one is created.
int PF_keyboardCapsLock() { return driver()->capsLock(); }

const char* PF_sdlScanCodeName(int32_t scan) {
#if defined(EMBER_HAVE_SDL)
  return pf_sdlScanCodeName(scan);
#else
  (void)scan;
  return "";
#endif
}
