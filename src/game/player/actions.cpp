// The pad read into the player's action bits.
#include "game/player/actions.h"

const PlayerActionBinding g_playerActionBindings[PLAYER_ACTION_BINDINGS] = {
    {ACTION_ATTACK1, 0x200, "I_ATTK1"},          {ACTION_ATTACK2, 0x400, "I_ATTK2"},
    {ACTION_ACTION, 0x100, "I_ACTN"},            {ACTION_PRIMARY_LOCK, 0x2000 | 0x80, "I_PRIML"},
    {ACTION_MAGIC, 0x800, "I_MAGIC"},            {ACTION_SECONDARY_LOCK, 0x1000 | 0x40, "I_SECNL"},
    {ACTION_SELECT, 0x20, "I_SELCT"},
};

uint32_t PLAYER_buttonsToActions(uint32_t buttons) {
  uint32_t bits = 0;
  for (const PlayerActionBinding& b : g_playerActionBindings)
    if (buttons & b.buttons) bits |= b.action;
  return bits;
}

void PLAYER_padToActions(EntityRec*) {}
void PLAYER_ignoreNextInput() {}
