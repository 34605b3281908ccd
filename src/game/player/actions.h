// The player's action bits: which of its seven controls are held and which
// were newly pressed this frame, read from the pad assigned to the player
// once per frame. Every state test of the player reads only these bits and
// the move direction.
#pragma once
#include <cstdint>

struct EntityRec;

// Held bits 0 to 6; the pressed bit of a control is its held bit shifted
// left by 16.
enum : uint32_t {
  ACTION_ATTACK1 = 0x1,
  ACTION_ATTACK2 = 0x2,
  ACTION_ACTION = 0x4,          // context, jump, roll
  ACTION_PRIMARY_LOCK = 0x8,
  ACTION_MAGIC = 0x10,
  ACTION_SECONDARY_LOCK = 0x20,
  ACTION_SELECT = 0x40,         // weapon change
  ACTION_HELD_MASK = 0x7f,
  ACTION_PRESSED_SHIFT = 16,
  ACTION_ATTACK1_PRESSED = ACTION_ATTACK1 << 16,
  ACTION_ATTACK2_PRESSED = ACTION_ATTACK2 << 16,
  ACTION_ACTION_PRESSED = ACTION_ACTION << 16,
  ACTION_PRIMARY_LOCK_PRESSED = ACTION_PRIMARY_LOCK << 16,
  ACTION_MAGIC_PRESSED = ACTION_MAGIC << 16,
  ACTION_SECONDARY_LOCK_PRESSED = ACTION_SECONDARY_LOCK << 16,
  ACTION_SELECT_PRESSED = ACTION_SELECT << 16,
};

// The logical pad buttons of each control (either one counts).
struct PlayerActionBinding {
  uint32_t action;   // its held bit
  uint32_t buttons;  // logical pad buttons
  const char* key;   // its binding key in the settings
};
enum { PLAYER_ACTION_BINDINGS = 7 };
extern const PlayerActionBinding g_playerActionBindings[PLAYER_ACTION_BINDINGS];

// The held (or newly pressed) logical buttons as held action bits.
uint32_t PLAYER_buttonsToActions(uint32_t buttons);

// Reads the player's pad into its action bits and move direction.
void PLAYER_padToActions(EntityRec* player);
// Every player swallows the buttons of its next frame.
void PLAYER_ignoreNextInput();
