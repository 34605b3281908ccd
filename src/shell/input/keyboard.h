// The keyboard, read once per frame as 256 keys by scan code: key-down events
// at a controlled repeat rate, character events with shift, caps lock and
// AltGr applied, key-up events, the down and pressed tables by key code, and
// the key names shown on the control screen.
//
// Two code spaces: scan codes (the system's key numbering, by key position)
// are what the device reports, the bindings store and the key names are
// listed by; key codes are what key events carry: printable keys give the
// unshifted character of the UK layout, other keys codes from 0x80 up.
#pragma once
#include <cstdint>

#include "shell/input/input.h"

enum {
  KEYB_FIRST_DELAY_MS = 450,
  KEYB_REPEAT_DELAY_MS = 300,
  KEYB_SCAN_ESCAPE = 1,
};

// Key codes of some keys that are not characters.
enum : int32_t {
  KEY_ESCAPE = 0x80,
  KEY_F1 = 0x81,
  KEY_UP = 0x93,
  KEY_DOWN = 0x94,
  KEY_LEFT = 0x95,
  KEY_RIGHT = 0x96,
  KEY_ENTER = 0xAB,
  KEY_LSHIFT = 0xAC,
  KEY_LCTRL = 0xAE,
  KEY_RCTRL = 0xAF,
  KEY_LALT = 0xB0,
};

int KEYB_isDown(int32_t key);
// 1 in a frame in which the key went down or repeated.
int KEYB_wasPressed(int32_t key);
// Down and pressed cleared, every key's repeat timer started now.
void KEYB_reset();
// Down, pressed and every key's repeat timer cleared.
void KEYB_clear();
// The interval between repeats after the first (300 ms by default).
void KEYB_setRepeatDelay(uint32_t ms);
uint32_t KEYB_getRepeatDelay();
// The name of a scan code in the table of the current country; null when the
// table has none.
const char* KEYB_getKeyName(int32_t scan);

// Repeat timing, caps lock, and the keyboard opened at the first frame sync
// at which the window exists.
void keyb_init();
// Removes the pending open, releases the keyboard and clears the state.
void keyb_shutdown();
// One poll: key-down, character and key-up events.
void keyb_update();
// The keyboard poster: the repeat filter, the down table, "KEYBOARD_INPUT"
// and, for characters, "KEYBOARD_ASCII".
void keyb_post(int32_t kind, InputEvent* event);
// Opens the keyboard for a window; 1 when it opened.
int keyb_open(void* instance, void* window);
void keyb_release();
int keyb_isOpen();
// The raw state of a scan code in the last poll (0 above 255).
int keyb_isScanDown(int32_t scan);
// Polls; Escape held gives scan code 0, else the lowest held scan code.
// 1 when a key was held.
int keyb_capture(int32_t* scan);
// 1 while the keyboard is read as a device (the window's key messages are
// then not used).
int keyb_isDIKeyboard();
// The key code of a scan code (0 when it has none).
int32_t keyb_scanToKey(int32_t scan);
// The character a printable key code types with the modifiers: shifted with
// shift or caps lock, else the AltGr character with alt.
int32_t keyb_applyShift(int32_t key, int shift, int altGr);
