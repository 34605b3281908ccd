// The screens that interrupt or frame play inside a level: the two location
// loading pictures, the challenge results (success, failure) and the empty
// screen the challenge scripts can make current, plus what the in-game menus
// share (the menu flags and leaf layer, the menu list, feedback runs and the
// audio calls). The briefing, control, death and pause screens have their
// own modules. Main thread only.
#pragma once
#include <cstdint>

#include "frontend/screens/menulist.h"
#include "shell/core/hookslots.h"
#include "ui/core/uiobject.h"

struct UiScreen;

// The audio calls of the in-game screens (the game audio's pause and resume
// are the utilities' calls); the tests replace them.
// SCREEN_setIngameAudioOps(null) restores the real ones; an empty slot takes
// the real one.
#define INGAME_AUDIO_OPS_SLOTS(X)            \
  X(void, resumeVoices, ())                  \
  X(void, stopVoices, ())                    \
  /* A null cue stops the music. */          \
  X(void, playMusic, (const char* cue))      \
  X(void, stopAmbience, ())                  \
  X(void, playPauseSound, (const char* cue)) \
  X(void, stopPauseSound, ())                \
  X(void, resumeVo, ())                      \
  X(void, stopVo, ())

struct IngameAudioOps {
  INGAME_AUDIO_OPS_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(IngameAudioOps, INGAME_AUDIO_OPS_SLOTS(HOOK_ROW))
void SCREEN_setIngameAudioOps(const IngameAudioOps* ops);
const IngameAudioOps& screen_audio();

UiScreen* SCREEN_registerBeLoading();
UiScreen* SCREEN_registerBeQuickLoading();
UiScreen* SCREEN_registerChalSuccess();
UiScreen* SCREEN_registerChalFailed();
UiScreen* SCREEN_registerChallenges();

// BELoading: the loading picture fades in with the music stopped and the
// queued text dropped; once the fade has ended the picture is held and
// SCREEN_isBeLoadingFaded answers 1. BEQuickLoading holds the picture at
// once. Both release it as they are left (the pre-loading screen's exit).
void SCREEN_beLoadingEnter(UiScreen* screen);
void SCREEN_beQuickLoadingEnter(UiScreen* screen);
int32_t SCREEN_isBeLoadingFaded();

// The challenge results: success shows the reward text (none hides it),
// failure freezes the game and hides 'TEXT' when the challenge has results.
// Confirm goes back to the HUD; leaving clears the menu flags.
void SCREEN_chalSuccessEnter(UiScreen* screen);
void SCREEN_chalFailedEnter(UiScreen* screen);
void SCREEN_chalResultUpdate(UiScreen* screen, int32_t modal);
void SCREEN_chalResultExit(UiScreen* screen);

// --- Shared by the in-game menus ---------------------------------------------

// The in-game menu is up: the start button cannot pause on top of it and the
// title's leaf layer moves behind it.
void SCREEN_inGameMenuUp();
// And down again: both flags cleared, the leaf layer stopped.
void SCREEN_inGameMenuDown();
// Runs a feedback key with its done function (through the game's record).
void SCREEN_runFeedback(int32_t key, void (*done)(void*), void* user);
// The same on the real clock: the fade runs while the game clock is frozen.
void SCREEN_runFeedbackRealTime(int32_t key, void (*done)(void*), void* user);
// Both rumble motors of the active pad stopped.
void SCREEN_stopRumble();
// A stop of the rumble on a given update after entering (a menu entered
// while the pad shakes): armed on entering, counted each update.
struct ScreenRumbleStop {
  int32_t pending;
  int32_t updates;
};
void SCREEN_rumbleStopStep(ScreenRumbleStop* stop, int32_t onUpdate);
// Hides the screen's object of the id (nothing when there is none).
void SCREEN_hideObject(UiScreen* screen, UiObjectId id);
// Sets a text object to the text itself (never read as a format); nothing
// for another object or none.
void SCREEN_setText(UiObject* object, const char16_t* text);
