// The screen, camera and pad effects of feedback sequences: a full-screen
// fade ('FADE'), letterbox bars ('BAR1', 'BAR2'), an animatic image over the
// screen ('OVER'), a decaying camera shake, a field-of-view zoom, a ramp of
// the renderer's full-screen feedback amount and pad rumble. Each effect is
// started by its event's payload and animated by a frame handler (fade in
// real time, the others in game time) or by the game camera's call of
// FEEDBACK_updateCamera. Main thread only.
#pragma once
#include <cstdint>

#include "game/hooks/ui.h"
#include "ui/cutscene/csmscript.h"

struct UiObject;

typedef void (*FeedbackDoneFn)(void* user);

// Clears the effect state (the objects are forgotten, not freed).
void feedback_fxClear();
// Makes the four objects on the root screen (hidden, depth test off,
// temporary) and adds the frame handlers; feedback_fxStop removes the
// handlers.
void feedback_fxStart();
void feedback_fxStop();

// A fade from the payload's start colour (or, relative, from the colour the
// last fade showed) to its target over its frames of real time; `done` runs
// with `user` when it ends (after the fade state is cleared, so a done
// function may start the next fade).
void FEEDBACK_fade(const CsmFadeData* fade);
void feedback_fadeWith(const CsmFadeData* fade, FeedbackDoneFn done, void* user);
// A fade from the current colour to `to` over `frames`, with a done function
// without arguments (the cut-scene manager's skip fades).
void feedback_fadeTo(const float to[4], float frames, void (*done)());
void FEEDBACK_bars(const CsmFadeData* bars);
void FEEDBACK_shake(const CsmShakeData* shake);
void FEEDBACK_zoom(const CsmHxFeedbackData* zoom);
void FEEDBACK_screenFeedback(const CsmHxFeedbackData* ramp);
void FEEDBACK_rumble(const CsmPadRumbleData* rumble);
void FEEDBACK_animatic(const CsmAnimaticData* animatic);
// The effect of an event of kind 16 to 19, 22, 30 or 31.
void feedback_effect(int32_t kind, const void* payload);

// Shake and zoom on the current camera's renderer camera.
void FEEDBACK_updateCamera();
// The frame handlers' work.
void FEEDBACK_updateFade();
void FEEDBACK_updateBars();
void FEEDBACK_updateScreenFeedback();
// Stops shake, zoom and the screen feedback ramp where they are.
void feedback_stopCameraEffects();

// 1 while a fade runs; the visible flag of 'FADE'.
int FEEDBACK_isFading();
int FEEDBACK_isFadeVisible();

void FEEDBACK_setRumbleFunc(FeedbackRumbleFn fn);
void FEEDBACK_setRumbleQueryFunc(FeedbackRumbleQueryFn fn);

// Tests: the objects, the colour the fade shows, the zoom's last value.
UiObject* feedback_object(const char (&id)[5]);
const float* feedback_fadeColour();
