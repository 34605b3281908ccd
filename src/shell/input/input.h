// The input module: starts the keyboard, mouse and pad layers, polls them once
// per frame, turns what they report into events of the "INPUT" message
// family, and owns the control bindings: the table that maps each game
// control to a pad button, a key and a mouse button, with the editing,
// capture and naming the control screen uses.
#pragma once
#include <cstdint>

#include "shell/msg/msg.h"

// The message family.
inline constexpr char INPUT_MSG[] = "INPUT";
inline constexpr char INPUT_MSG_KEYBOARD[] = "KEYBOARD_INPUT";  // immediate: kind, event record
inline constexpr char INPUT_MSG_PAD[] = "PAD_INPUT";            // immediate: kind, event record
inline constexpr char INPUT_MSG_MOUSE[] = "MOUSE_INPUT";        // immediate: kind, event record
inline constexpr char INPUT_MSG_ASCII[] = "KEYBOARD_ASCII";     // deferred: character
inline constexpr char INPUT_MSG_PAD_BUTTON[] = "PAD_BUTTON_INPUT";  // deferred: pad, button mask
inline constexpr char INPUT_MSG_PAD_STICK[] = "PAD_STICK_INPUT";    // deferred: pad, stick, x, y

// Event kinds.
enum InputEventKind : int32_t {
  INPUT_RIGHT_DOWN = 0,
  INPUT_RIGHT_UP = 1,
  INPUT_LEFT_DOWN = 2,
  INPUT_LEFT_UP = 3,
  INPUT_MOUSE_MOVE = 4,
  INPUT_KEY_DOWN = 5,  // first press and each auto-repeat
  INPUT_KEY_UP = 6,
  INPUT_CHAR = 9,
  INPUT_PAD_PRESSED = 12,
  INPUT_PAD_RELEASED = 13,
  INPUT_PAD_STICK = 14,
};

// Modifier bits of key and character events.
enum { INPUT_MOD_CTRL = 1, INPUT_MOD_SHIFT = 2, INPUT_MOD_ALT = 4 };

// Event records, by kind. A record lives on the sender's stack and is valid
// during the immediate delivery only.
struct InputMouseEvent {  // kinds 0 to 4
  int32_t shift, ctrl, x, y, dx, dy;
};
struct InputKeyEvent {  // kinds 5 and 6: key code; kind 9: character
  int32_t code, modifiers;
};
struct InputPadEvent {  // kinds 12 and 13
  int32_t pad;
  uint32_t mask;
};
struct InputStickEvent {  // kind 14; stick 0 left, 1 right
  int32_t pad, stick;
  float x, y;
};
union InputEvent {
  InputMouseEvent mouse;
  InputKeyEvent key;
  InputPadEvent pad;
  InputStickEvent stick;
};

// What one control is bound to: the words after the control id.
struct ControlBindingData {
  int32_t padOn;      // nonzero: the pad button below is bound
  int32_t padMask;    // the pad-state button bit this control produces
  int32_t padButton;  // the controller's button number that drives it
  int32_t keyOn;
  int32_t keyMask;    // the action bit a held key produces
  int32_t keyCode;    // a scan code in the system's key numbering
  int32_t mouseOn;
  int32_t mouseMask;  // the action bit a held mouse button produces
  int32_t mouseButton;  // 0 left, 1 right, 2 middle
};
// One row of a bindings table; a table ends at the first row whose id is 0.
struct ControlBinding {
  int32_t id;  // the game's number for the control
  ControlBindingData data;
};

enum {
  INPUT_MAX_BINDINGS = 32,  // rows of the edit copy, terminator included
  INPUT_MAX_DEFAULTS = 25,  // rows of the defaults before their terminator
  INPUT_NAME_SIZE = 1024,
};

// The cursor record handed to the cursor hooks.
struct InputCursor {
  int32_t x, y, word;
};
typedef int (*InputMouseHook)(InputCursor* cursor);

// What the last capture saw.
struct InputCapture {
  int32_t keyCaptured, key;
  int32_t padCaptured, button;
  int32_t mouseCaptured, mouseButton;
};

// Input-device modes: bit 0 the keyboard, bit 1 the mouse are read as devices
// (the window's key and mouse messages are then not used).
enum { INPUT_MODE_KEYBOARD = 1, INPUT_MODE_MOUSE = 2 };

// Start-up pass 1: clears the module state and marks it configured.
void INPUT_configure();
// Pass 2: the empty table active, pads, mouse, keyboard and callbacks
// started, the messages declared, one poll, INPUT_update on the frame sync.
void INPUT_init();
// One poll of keyboard, mouse, pads and input callbacks, in that order; the
// SYSMSG_FRAMESYNC handler, also called by screens that wait for input.
void INPUT_update();
// Removes the frame-sync handler, shuts the mouse down, releases the pads and
// the keyboard, and clears the module state.
void INPUT_shutdown();
// 1 between INPUT_init and INPUT_shutdown.
int input_isStarted();

// Adds a handler to "KEYBOARD_INPUT" (0), "MOUSE_INPUT" (1) or "PAD_INPUT"
// (2); 1 when added, 0 for a null function or another kind.
int INPUT_addHandler(int32_t kind, MsgHandlerFn fn);
// Routes an event: kinds 0 to 4 to the mouse, 5 to 9 to the keyboard, 10 to
// 14 to the pads; other kinds are dropped.
void input_post(int32_t kind, InputEvent* event);

void input_setDeviceMode(int32_t mode);
int32_t input_getDeviceMode();

void INPUT_setMouseHooks(InputMouseHook hook0, InputMouseHook hook1);
// Calls cursor hook 0 or 1; when hook 0 succeeds its record is remembered.
int input_callMouseHook(int which, InputCursor* cursor);
// The record hook 0 last accepted.
const InputCursor* input_getCursor();

// Makes the caller's table active (it must outlive its use) and copies its
// rows up to and including the terminator, at most INPUT_MAX_DEFAULTS rows
// before it, as the defaults.
void INPUT_setBindings(ControlBinding* table);
ControlBinding* INPUT_getBindings();
int INPUT_editBindings();
int INPUT_commitBindings();
int INPUT_clearBindings();
int INPUT_resetBindings();
// The binding of a control in the edit copy; null when the id is not there.
ControlBindingData* INPUT_getBinding(int32_t id);
// The binding a control has among the defaults; null when they have none.
const ControlBindingData* INPUT_getDefaultBinding(int32_t id);
// Whether a binding's words can drive a control: each of its three masks
// holds at most one bit (a held key, pad button or mouse button gives one
// action bit), the scan code is one of the keyboard's 256, the pad button
// one of a controller's 32 and the mouse button left, right or middle. On
// or off, the words must hold: a remap turns an off binding on with its
// mask. 1 when they do; else 0 with the first word that does not, and why,
// in `why` (at most `size` bytes).
int INPUT_checkBinding(const ControlBindingData* d, char* why, int32_t size);
// 1 while a key, pad button or mouse button is held that can be bound.
int INPUT_capture();
// 1 when no key, no button of the first pad and no mouse button is held.
int INPUT_noneHeld();
// Binds what the last capture saw to a control of the edit copy, taking it
// from the control that had it; 1 when the id exists.
int INPUT_assignCaptured(int32_t id);
const InputCapture* input_getCapture();
// The display text of a control's bindings in the edit copy: key name, pad
// button name and mouse button name joined by " or ".
const char* INPUT_getBindingName(int32_t id);
// The action bits of the held bound keys and mouse buttons; `mouseX` (may be
// null) receives the mouse's horizontal motion of the last poll.
uint32_t INPUT_getHeldMask(float* mouseX);
// Index of the highest set bit (0 for 0 and 1).
int32_t input_bitIndex(uint32_t mask);
