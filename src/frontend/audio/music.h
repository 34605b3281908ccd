// Music and ambience: one music loop and one ambience loop chosen by the
// location that becomes active (a compiled table of location rows), the
// scripts' overrides, a stack of two saved entries with auto-return, and the
// pause screen's own voice. Music plays from the "Music" row, ambience from
// "EnvStreams"; a row whose ambience is absent runs the crowd instead.
//
// Main thread only.
#pragma once
#include <cstdint>

struct LocationBlock;

enum {
  MUSIC_LOCATIONS = 46,
  MUSIC_NAME_CHARS = 32,
  MUSIC_STACK = 2,
};

// A location row: names of 32 characters; `present` has bit 0 world, 1
// level, 2 location, 3 music, 4 ambience set for a name that is there (an
// empty name is there, an absent one is not).
struct MusicLocation {
  char world[MUSIC_NAME_CHARS];
  char level[MUSIC_NAME_CHARS];
  char location[MUSIC_NAME_CHARS];
  int32_t flag;
  char music[MUSIC_NAME_CHARS];
  char ambience[MUSIC_NAME_CHARS];
  uint32_t present;
};

// Takes the "Music" and "EnvStreams" rows, makes the location table's
// working copy in the pool "MUSIC: locs", clears the state, adds the frame
// handler.
void MUSIC_init();
// The location hook (every location), the `music.` commands, the
// enumeration `moodState` and the `mood.` commands.
void MUSIC_registerCommands();
// Stops the music and the ambience.
void MUSIC_shutdown();
// Frees the location table's working copy and its pool; no current row.
// Twice does nothing.
void MUSIC_freeLocations();
// The stack emptied, no current row (segment leave).
void MUSIC_resetStack();

// Auto-return off; a cue the "Music" row lacks (or null) stops the music;
// the cue playing goes on.
void MUSIC_playMusic(const char* cue);
void MUSIC_stopMusic();
// Null starts the crowd, "" stops the ambience.
void MUSIC_playAmbience(const char* cue);
void MUSIC_stopAmbience();
void MUSIC_pauseAmbience();
void MUSIC_resumeAmbience();
// Forgets a pause of the ambience (all game audio stopped).
void MUSIC_clearAmbiencePause();
// Stack: refused (0) with two entries held.
int32_t MUSIC_push();
void MUSIC_pop();
// The pause screen's voice.
void MUSIC_playPauseSound(const char* cue);
void MUSIC_stopPauseSound();

// The row of the names (null: no name), -1 for none.
int32_t MUSIC_findRow(const char* world, const char* level, const char* location);
// What runs on each location activation.
void MUSIC_onActivate(LocationBlock* block);
// The frame handler's work.
void MUSIC_frame();

// The module's end (tests): voices stopped at once, the handler removed, the
// rows' references dropped, the working copy freed, the state cleared.
void music_clear();
// Tests: the working copy (null when freed), voices (0 none), the current
// row (-1), the stack depth, whether the crowd stands in for the ambience.
const MusicLocation* music_locations();
int32_t music_voice();
const char* music_cue();
int32_t music_ambienceVoice();
const char* music_ambienceCue();
int32_t music_currentRow();
int32_t music_stackDepth();
int32_t music_crowdAsAmbience();
int32_t music_pauseVoice();
