// The last player's death and the Die screen. The death event shows the
// screen, and its Continue reloads the last checkpoint; FIGHT_entityKilled
// starts the event and hands its process to this watch. Where no event could
// run, or where the event ends with the player still dead and the screen
// never shown, the player would lie dead for ever: the game then shows the
// Die screen itself, once the player has lain dead as long as the game's own
// death event waits, and its Continue reloads the checkpoint as that event
// does. Main thread only.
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
// a player lives again or the Die screen is up; names a death event that
// ended without showing it; shows the screen itself when no death event
// runs and the delay has passed, and reads its choice.
void DEATH_update();
// Whether a death is watched.
int DEATH_isWatching();
