// The arena crowd: a mood between -1 and 1 that follows the fighting
// (damage, kills, attackers) and picks one of three crowd loops of the
// "Crowds" bank, with random crowd one-shots and crowd voice-over while the
// mood runs high. All its voices are 2-D.
//
// Main thread only.
#pragma once
#include <cstdint>

enum {
  MOOD_AUTOMATIC = 0,
  MOOD_FORCED = 1,
  MOOD_TIMED = 2,
  MOOD_LEVELS = 3,
  MOOD_ONE_SHOTS = 5,
};

// The five handlers, the "Crowds" bank and its cues, then a reset.
void MOOD_init();
// The handlers removed, the voices stopped, the bank's reference dropped.
void MOOD_shutdown();
// The crowd on.
void MOOD_enable();
// The crowd off, its voices stopped at once, the mood and its timers back
// to their start.
void MOOD_reset();
// Automatic, forced to a value, or a value for some seconds (values
// clamped to -1..1).
void MOOD_setAutomatic();
void MOOD_setForced(float value);
void MOOD_setTimed(float value, float seconds);
// One update of dt seconds (the frame handler's work, with the game clock's
// step; nothing while the game is frozen).
void MOOD_update(float dt);

// Tests: the mood, the mode, whether the crowd runs, the loop level playing
// (-1 none), the seconds since damage and kill, the attacker count.
float mood_value();
int32_t mood_mode();
int32_t mood_enabled();
int32_t mood_level();
int32_t mood_loopVoice();
float mood_sinceDamage();
float mood_sinceKill();
int32_t mood_attackers();
