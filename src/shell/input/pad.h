// Four logical pads read once per frame from up to four game controllers:
// held, newly pressed and released button words, the direction pad, two
// analogue sticks with dead zone and response curve, sticks as direction
// buttons, a constant-force rumble effect, and the input callbacks that let
// the keyboard drive pad 0.
#pragma once
#include <cstdint>

#include "shell/input/input.h"

enum { PAD_COUNT = 4, PAD_ANALOGUE_BUTTONS = 16, PAD_MAX_CALLBACKS = 32 };

// Direction bits of the direction pad and of sticks read as buttons.
enum : uint32_t { PAD_LEFT = 1, PAD_RIGHT = 2, PAD_UP = 4, PAD_DOWN = 8 };

// Pad flags.
enum : uint32_t { PAD_CONNECTED = 0x1, PAD_FORCE_FEEDBACK = 0x10 };

// Report bits of one read.
enum : uint32_t { PAD_REPORT_BUTTONS = 0x4, PAD_REPORT_LEFT_STICK = 0x8, PAD_REPORT_RIGHT_STICK = 0x10 };

enum { PAD_STICK_LEFT = 0, PAD_STICK_RIGHT = 1 };

struct PadStickShape {
  int32_t mode;    // 0 radial, nonzero per axis
  float deadZone;  // d
  float edge;      // output at the dead-zone edge, e
  float slope;     // (full output - e) / (1 - d)
};

struct PadState {
  uint32_t flags;       // PAD_CONNECTED, PAD_FORCE_FEEDBACK
  uint32_t held;        // buttons held this frame
  uint32_t raw;         // buttons read this frame
  uint32_t suppressed;  // buttons removed from raw (none)
  uint32_t pressed;     // buttons that went down this frame
  uint32_t released;    // buttons that went up this frame
  float stick[4];       // left x, right x, left y, right y (x right, y up, shaped)
  float analogue[PAD_ANALOGUE_BUTTONS];   // 1.0 while the button of that bit is held
  float threshold[PAD_ANALOGUE_BUTTONS];  // stored, not used by the reading
  PadStickShape shape[2];
  float asButtonsThreshold[2];
  uint32_t asButtonsFlags[2];  // bit 0 on
  int32_t active;              // 1 when the controller showed input this frame
};

// The block an input callback works on: thirteen 32-bit words.
struct InputCallbackBlock {
  int32_t currentId;     // 0: the current callback id
  int32_t user;          // 1: left as the caller left it
  float mouseMotion;     // 2: the mouse's horizontal motion
  float deadZone;        // 3: pad 0's left dead zone x 1.015625
  uint32_t actionMask;   // 4: action bits of the held keys and mouse buttons
  uint32_t buttons;      // 5: out: pad 0's buttons
  float leftX, leftY;    // 6, 7: out: left stick
  int32_t leftSet;       // 8: out: nonzero stores the left stick
  float rightX, rightY;  // 9, 10: out: right stick
  int32_t rightSet;      // 11: out: nonzero stores the right stick
  uint32_t report;       // 12: out: report bits
};
static_assert(sizeof(InputCallbackBlock) == 13 * 4, "an input callback block is thirteen words");

typedef int (*InputCallbackFn)(InputCallbackBlock* block);

// Rumble on, devices created at the first frame sync with a window, default
// dead zones (radial, 0.1, 0.1, 0.9) and stick-as-buttons thresholds (0.6).
void PAD_init();
// Removes the deferred-creation handler, releases every device and the input
// object.
void PAD_shutdown();
void PAD_update();

uint32_t PAD_getHeld(int32_t pad);     // pad or -1 for all pads OR-ed
uint32_t PAD_getPressed(int32_t pad);  // pad or -1
void PAD_clear(int32_t pad);           // pad or -1 (also the all-pads words)
void PAD_getStick(int32_t pad, int32_t stick, float* x, float* y);
float PAD_getButtonValue(int32_t pad, uint32_t mask);
void PAD_setButtonThreshold(int32_t pad, int32_t mask, float value);
void PAD_setDeadZone(int32_t pad, int32_t stick, int32_t mode, float deadZone, float edge, float full);
void PAD_setStickAsButtons(int32_t pad, int32_t stick, int32_t on);
int PAD_hasInput(int32_t pad);
void PAD_enableRumble(int32_t on);
int PAD_rumble(int32_t pad, int32_t motor, float strength);
float PAD_getRumble(int32_t pad, int32_t motor);
// "PAD" and the button number in two digits.
const char* PAD_getButtonName(int32_t button);
// Shapes a stick pair in place with the stick's settings of that pad.
void PAD_shapeStick(int32_t pad, int32_t stick, float* x, float* y);

// The lowest held button of the first controller among the buttons it has;
// 1 when one is held.
int pad_capture(int32_t* button);
// The pad poster: "PAD_INPUT" with the record, then the deferred message.
void pad_post(int32_t kind, InputEvent* event);
const PadState* pad_getState(int32_t pad);
uint32_t pad_getConnectedMask();
uint32_t pad_getForceMask();
// Controllers opened (0 to 4).
int32_t pad_getDeviceCount();

// The input callbacks: a state pointer enables them (null disables them).
void INPUT_setCallbackState(int32_t* currentId);
// Adds a callback for an id with its block's first contents (null: zeros);
// 0 when PAD_MAX_CALLBACKS exist.
int INPUT_addCallback(int32_t id, InputCallbackFn fn, const InputCallbackBlock* block);
// Clears the callback table (input start and shut-down).
void pad_clearCallbacks();
// Runs the callbacks of the current id and folds their output into pad 0.
void pad_runCallbacks();
