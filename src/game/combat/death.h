// The last player's death and the Die screen. The death event shows the
// screen, and its Continue reloads the last checkpoint; FIGHT_entityKilled
// starts the event and hands its process to this watch. The death is in hand
// while the death event's own chain (the event and those it jumped to,
// through any number of others) runs, and once a checkpoint load or a level
// change is asked or under way: an event may hand the death on, or bring the
// player back without the screen. An event the chain started (runEvent),
// and those it started, hold the death too, for DEATH_HOLD_SECONDS past the
// chain's end: a respawn that waits a few seconds plays as written, a loop
// (music, a camera) does not keep the player dead for ever. Where none of
// these is so and the player still lies dead, the game names the end and
// shows the Die screen itself, once the player has lain dead as long as the
// game's own death event waits.
//
// Every Continue ends in a reload or in the Die screen again: the game's own
// Continue reloads the checkpoint; the death event's Continue is left to the
// event for DEATH_HOLD_SECONDS while its events run (at once where none
// runs), then the end is named and the game reloads the checkpoint itself.
// A load the game asked that does not bring the player back (the save queue
// refused it, or there is no checkpoint) is named and Die is shown again.
// Main thread only.
#pragma once
#include <cstdint>

// Seconds the player lies dead before the game shows the Die screen itself:
// the wait of the game's own death event, in which the dying clip plays out.
constexpr float DEATH_DIE_SCREEN_DELAY = 1.5f;
// Seconds of play the death's events may keep the player dead without the
// chain or a Die screen, past the chain's end or past the Continue of the
// death event's Die, before the game takes the death in hand: three times
// the longest wait a respawn or a boss's death is written with.
constexpr float DEATH_HOLD_SECONDS = 10.0f;

// Forgets the watch (at start-up and when a level is left).
void DEATH_reset();
// Watches the death whose event runs as `process` (-1 when none could run).
void DEATH_watch(int32_t process);
// Once per in-game frame, after the scripted events ran: ends the watch when
// a player lives again or the level is quit from Die; follows the events the
// death event started or jumped to; while the death is not in hand, names
// the end of its events (once) and shows the screen itself when the delay
// has passed, and reads its choice; follows each Continue until the player
// is back.
void DEATH_update();
