// The last player's death and the Die screen. The death event shows the
// screen, and its Continue reloads the last checkpoint; FIGHT_entityKilled
// starts the event and hands its process to this watch. The death is in hand
// while the death event, or any event it started or jumped to (through any
// number of others), runs, and once a checkpoint load or a level change is
// asked or under way: an event may hand the death on, or bring the player
// back without the screen. Where none of these is so and the player still
// lies dead (no event could run, or the events ended with the player dead
// and the screen never shown), the game names the end and shows the Die
// screen itself, once the player has lain dead as long as the game's own
// death event waits; its Continue reloads the checkpoint as that event does.
// Main thread only.
#pragma once
#include <cstdint>

// Seconds the player lies dead before the game shows the Die screen itself:
// the wait of the game's own death event, in which the dying clip plays out.
constexpr float DEATH_DIE_SCREEN_DELAY = 1.5f;

// Forgets the watch (at start-up and when a level is left).
void DEATH_reset();
// Watches the death whose event runs as `process` (-1 when none could run).
void DEATH_watch(int32_t process);
// Once per in-game frame, after the scripted events ran: ends the watch when
// a player lives again or a death event's Die screen is up; follows the
// events the death event started or jumped to; while the death is not in
// hand, names the end of its events (once) and shows the screen itself when
// the delay has passed, and reads its choice.
void DEATH_update();
