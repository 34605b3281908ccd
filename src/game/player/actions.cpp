// The pad read into the player's action bits.
#include "game/player/actions.h"

#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "shell/input/pad.h"

// Turns the pad's logical buttons into action bits through one table that pairs each control with
// its buttons. The held and the newly pressed buttons take the same conversion, and the pressed
// result is shifted into the upper half.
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

void PLAYER_padToActions(EntityRec* player) {
  if (IV_mainState.paused) return;
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  PLAYER_stickToWorld(player);
  // Cleared ahead of the returns below, so a swallowed frame reads as no buttons while the stick
  // has already been taken.
  d->actionBits = 0;
  if (d->flags & PLAYERFLAG_IGNORE_NEXT_INPUT) {
    d->flags &= ~PLAYERFLAG_IGNORE_NEXT_INPUT;
    return;
  }
  if (!PLAYER_isAttackablePlayer(player)) return;
  // Button 0x80, held and newly pressed, gives 0x8 | 0x8 << 16 = 0x80008.
  d->actionBits = PLAYER_buttonsToActions(PAD_getHeld(d->padIndex)) |
                  PLAYER_buttonsToActions(PAD_getPressed(d->padIndex)) << ACTION_PRESSED_SHIFT;
}

void PLAYER_ignoreNextInput() {
  EntityRec* players[4];
  const int32_t count = IV_getPlayers(players);
  for (int32_t i = 0; i < 4 && count > 0; ++i)
    if (players[i]) PLAYER_data(players[i])->flags |= PLAYERFLAG_IGNORE_NEXT_INPUT;
}
