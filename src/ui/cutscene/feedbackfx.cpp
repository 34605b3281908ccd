/*
 * Turns feedback events into visible and tactile effects, all kept in the single state g_fx.
 * Starting an effect stores its numbers and resets its timer; the update functions then advance
 * the timer and apply the result to the screen objects, the renderer's feedback amount or the
 * camera. Fade, bars and screen feedback are driven by frame-sync handlers added in
 * feedback_fxStart, while shake and zoom move only when FEEDBACK_updateCamera is called. Rumble
 * and animatics act at once and have no update step.
 */
#include "ui/cutscene/feedbackfx.h"

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <strings.h>

#include "game/main/secommands.h"
#include "render/scene/camera.h"
#include "shell/core/maths.h"
#include "shell/input/pad.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/objects/shape.h"
#include "world/camera/camera.h"
#include "world/clock/gameclock.h"

namespace {

const float kDegrees = 0.017453292f;
// Shakes smaller than this are over.
const float kShakeEnd = 1.1920929e-7f;
const int32_t kPriority = 500;

// The timer counts in thirtieths of a second, the same unit as time. The colours are copies, so a
// ramp doesn't need the payload it came from.
struct Ramp {  // a colour change: fade or bars
  int32_t running;
  float timer;
  float from[4];
  float to[4];
  float time;
};

struct FeedbackFx {
  UiObject* fade;
  UiObject* bar1;
  UiObject* bar2;
  UiObject* over;
  UiShapeData* overShape;
  Ramp fadeRamp;
  float fadeColour[4];  // what the fade showed last
  FeedbackDoneFn fadeDone;
  void* fadeUser;
  void (*fadeDonePlain)();
  Ramp bars;
  float shakeOffset;
  float shakeRoll;
  float shakeDecay;
  int32_t screenRunning;
  float screenTimer;
  float screenTarget;
  float screenDuration;
  int32_t screenPop;
  // Nonzero while screenSavedValue holds the amount from before the first ramp that was not a pop.
  int32_t screenSaved;
  float screenSavedValue;
  int32_t zoomRunning;
  float zoomTimer;
  float zoomValue;  // the field of view the zoom applied last
  float zoomTarget;
  float zoomDuration;
  int32_t zoomPop;
  FeedbackRumbleFn rumble;
  FeedbackRumbleQueryFn rumbleQuery;
  int32_t started;
};

FeedbackFx g_fx;

// The fraction of a change after `timer` of `time` frames: 1 once it is
// reached (at once for a time of 0 or less).
float fraction(float timer, float time) { return timer >= time || time <= 0.0f ? 1.0f : timer / time; }

// Blends each of the four channels in a straight line: from 0 to 0.8 with f = 0.5 gives 0.4, and f
// = 1 gives the target.
void mix(const Ramp& r, float f, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = r.from[i] + (r.to[i] - r.from[i]) * f;
}

// Restarts the ramp even if it is running. The payload's relative flag is not looked at here;
// feedback_fadeWith handles it for fades.
void setRamp(Ramp* r, const CsmFadeData* d) {
  std::memcpy(r->from, d->fadeFrom, sizeof r->from);
  std::memcpy(r->to, d->fadeTo, sizeof r->to);
  r->time = d->frames;
  r->timer = 0.0f;
  r->running = 1;
}

// The id is exactly four characters plus the terminator. Objects begin hidden and are shown by
// their effect; null comes back when the object cannot be created, so each user of the result
// tests it.
UiObject* makeObject(const char (&id)[5], float x, float y, float w, float h, float r, float g, float b, float a,
                     int32_t priority, UiShapeData** shape = nullptr) {
  UiObject* o = UI_createObject(UI_objectId(id));
  if (!o) return nullptr;
  UiShapeData* s = UI_createRect(o, x, y, w, h, r, g, b, a);
  if (shape) *shape = s;
  UI_setObjectDepthTest(o, 0);
  UI_setObjectPriority(o, priority);
  UI_hideObject(o);
  if (UiScreen* root = UI_getRootScreen()) UI_addObject(root, o, 1);
  return o;
}

int fadeHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  FEEDBACK_updateFade();
  return 0;
}
int barsHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  FEEDBACK_updateBars();
  return 0;
}
int screenHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  FEEDBACK_updateScreenFeedback();
  return 0;
}

// Takes the first camera of the list; null when the list is empty or that camera has no
// renderCamera function.
HX_CAMERA* currentRenderCamera() {
  Camera* c = CAM_getList();
  return c && c->renderCamera ? c->renderCamera() : nullptr;
}

}  // namespace

// This also drops the installed rumble functions, the saved screen amount and any fade's done
// function, which is not called.
void feedback_fxClear() { g_fx = FeedbackFx(); }

void feedback_fxStart() {
  g_fx.fade = makeObject("FADE", 0, 0, 640, 480, 0, 0, 0, 0, kPriority);
  g_fx.bar1 = makeObject("BAR1", 0, 0, 640, 60, 0, 0, 0, 0, kPriority);
  g_fx.bar2 = makeObject("BAR2", 0, 420, 640, 60, 0, 0, 0, 0, kPriority);
  // Animatic images cover the whole virtual screen.
  g_fx.over = makeObject("OVER", 0, 0, 640, 480, 1, 1, 1, 1, UI_DEFAULT_PRIORITY, &g_fx.overShape);
  for (MsgHandlerFn fn : {fadeHandler, screenHandler, barsHandler}) {
    // Removing before adding keeps a repeated start from registering the same handler twice.
    MSG_removeHandler(fn, SYSMSG_FRAMESYNC);
    MSG_addHandler(fn, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  }
  g_fx.started = 1;
}

void feedback_fxStop() {
  for (MsgHandlerFn fn : {fadeHandler, screenHandler, barsHandler}) MSG_removeHandler(fn, SYSMSG_FRAMESYNC);
  g_fx.started = 0;
}

// --- Fade ---------------------------------------------------------------------

void feedback_fadeWith(const CsmFadeData* fade, FeedbackDoneFn done, void* user) {
  setRamp(&g_fx.fadeRamp, fade);
  // Must follow setRamp, which has just filled the start colour from the payload. Taking the last
  // shown colour lets a fade begun halfway through another continue without a jump.
  if (fade->relative == 1) std::memcpy(g_fx.fadeRamp.from, g_fx.fadeColour, sizeof g_fx.fadeRamp.from);
  g_fx.fadeDone = done;
  g_fx.fadeUser = user;
  g_fx.fadeDonePlain = nullptr;
}

void FEEDBACK_fade(const CsmFadeData* fade) { feedback_fadeWith(fade, nullptr, nullptr); }

void feedback_fadeTo(const float to[4], float frames, void (*done)()) {
  CsmFadeData d{};
  std::memcpy(d.fadeTo, to, sizeof d.fadeTo);
  d.frames = frames;
  d.relative = 1;
  feedback_fadeWith(&d, nullptr, nullptr);
  // Set after feedback_fadeWith, because that call clears the plain done function.
  g_fx.fadeDonePlain = done;
}

void FEEDBACK_updateFade() {
  Ramp& r = g_fx.fadeRamp;
  if (!r.running) return;
  r.timer += SYS_frameTiming.frameTime30;
  const float f = fraction(r.timer, r.time);
  // The colour is stored even without a fade object, so relative fades and the done functions work
  // all the same. With a time of 30 and a timer of 15, the fraction is 0.5 and the colour is
  // midway.
  mix(r, f, g_fx.fadeColour);
  const float* c = g_fx.fadeColour;
  if (g_fx.fade) {
    UI_setObjectColour(g_fx.fade, c[0], c[1], c[2], c[3], UI_STATE_NORMAL, UI_CORNERS_ALL);
    // A fully transparent fade is hidden; one that ends with alpha above 0 stays on screen after
    // the ramp stops.
    UI_setObjectVisible(g_fx.fade, c[3] > 0.0f);
  }
  if (f < 1.0f) return;
  // The state is cleared first: a done function may start the next fade.
  const FeedbackDoneFn done = g_fx.fadeDone;
  void* user = g_fx.fadeUser;
  void (*plain)() = g_fx.fadeDonePlain;
  r.running = 0;
  r.timer = 0.0f;
  g_fx.fadeDone = nullptr;
  g_fx.fadeUser = nullptr;
  g_fx.fadeDonePlain = nullptr;
  if (done) done(user);
  if (plain) plain();
}

int FEEDBACK_isFading() { return g_fx.fadeRamp.running; }
int FEEDBACK_isFadeVisible() { return g_fx.fade ? UI_isObjectVisible(g_fx.fade) : 0; }
const float* feedback_fadeColour() { return g_fx.fadeColour; }

// --- Bars ---------------------------------------------------------------------

void FEEDBACK_bars(const CsmFadeData* bars) { setRamp(&g_fx.bars, bars); }

// Both bars share one ramp and so always have the same colour. When it ends they keep the last
// colour, and stay visible if its alpha is above 0.
void FEEDBACK_updateBars() {
  Ramp& r = g_fx.bars;
  if (!r.running) return;
  r.timer += g_clockTiming.step30;
  const float f = fraction(r.timer, r.time);
  float c[4];
  mix(r, f, c);
  for (UiObject* o : {g_fx.bar1, g_fx.bar2}) {
    if (!o) continue;
    UI_setObjectBaseColour(o, c[0], c[1], c[2], c[3], UI_STATE_NORMAL, UI_CORNERS_ALL);
    UI_setObjectVisible(o, c[3] > 0.0f);
  }
  if (f < 1.0f) return;
  r.running = 0;
  r.timer = 0.0f;
}

// --- Shake and zoom -----------------------------------------------------------

void FEEDBACK_shake(const CsmShakeData* shake) {
  g_fx.shakeOffset = shake->values[0];
  g_fx.shakeRoll = shake->values[1];
  g_fx.shakeDecay = shake->values[2];
}

void FEEDBACK_zoom(const CsmHxFeedbackData* zoom) {
  g_fx.zoomTimer = 0.0f;
  if (zoom->pop) {
    // For a pop, zoomTarget is the starting point: the value the zoom applied last, from which the
    // view returns to the camera's own.
    g_fx.zoomTarget = g_fx.zoomValue;
  } else {
    g_fx.zoomTarget = zoom->amount * kDegrees;
    if (zoom->relative) {
      HX_CAMERA* hx = currentRenderCamera();
      // A relative amount is added to the present field of view in radians. Without a camera the
      // converted amount alone is the target.
      if (hx) g_fx.zoomTarget += HX_cameraGetFov(hx);
    }
  }
  g_fx.zoomDuration = zoom->duration;
  g_fx.zoomPop = zoom->pop;
  g_fx.zoomRunning = 1;
}

void FEEDBACK_updateCamera() {
  HX_CAMERA* hx = currentRenderCamera();
  if (!hx) return;
  if (std::fabs(g_fx.shakeOffset) > kShakeEnd) {
    // The offset runs along the camera's own up axis, so it is turned into world space before
    // being added to the translation row.
    const VEC3 up = {0.0f, g_fx.shakeOffset, 0.0f};
    VEC3 along;
    MTX_transformVector(&up, &hx->world, &along);
    hx->world.m[3][0] += along.x;
    hx->world.m[3][1] += along.y;
    hx->world.m[3][2] += along.z;
    if (g_fx.shakeRoll != 0.0f) {
      MTX turned;
      // Roll is scaled by the offset, so it swings to and fro and dies away together with it.
      MTX_rotateZ(&hx->world, g_fx.shakeRoll * g_fx.shakeOffset, &turned);
      hx->world = turned;
    }
    // The sign flips and the size shrinks once per call, not by elapsed time: an offset of 4 with
    // a decay of 0.5 gives 4, -2, 1, -0.5. A decay of 1 or more would never bring it under
    // kShakeEnd.
    g_fx.shakeOffset = -(g_fx.shakeDecay * g_fx.shakeOffset);
  } else {
    g_fx.shakeOffset = 0.0f;
  }
  // Reaching the duration does not clear zoomRunning, so a finished zoom goes on applying its
  // target on every call until another zoom replaces it or feedback_stopCameraEffects ends it.
  if (!g_fx.zoomRunning) return;
  g_fx.zoomTimer += g_clockTiming.step30;
  if (g_fx.zoomTimer > g_fx.zoomDuration) g_fx.zoomTimer = g_fx.zoomDuration;
  const float fov = HX_cameraGetFov(hx);
  // A duration of 0 or less reaches its end at once (never 0 / 0).
  const float f = fraction(g_fx.zoomTimer, g_fx.zoomDuration);
  float value;
  // A zoom moves from the camera's present value towards the target; a pop goes the other way.
  // With a pop from 0.5 and a camera at 1.0, fractions 0, 0.5 and 1 give 0.5, 0.75 and 1.0.
  if (!g_fx.zoomPop)
    value = f < 1.0f ? fov + (g_fx.zoomTarget - fov) * f : g_fx.zoomTarget;
  else
    value = g_fx.zoomTarget + (fov - g_fx.zoomTarget) * f;
  g_fx.zoomValue = value;
  HX_cameraSetFov(hx, value);
}

// --- Screen feedback ----------------------------------------------------------

void FEEDBACK_screenFeedback(const CsmHxFeedbackData* ramp) {
  g_fx.screenTimer = 0.0f;
  g_fx.screenRunning = 1;
  g_fx.screenDuration = ramp->duration;
  g_fx.screenPop = ramp->pop;
  if (!ramp->pop) {
    // Saved only once, so stacked ramps still return to the first amount: starting at 0.2, ramps
    // to 0.5 and then 0.8 followed by a pop end at 0.2.
    if (!g_fx.screenSaved) {
      g_fx.screenSavedValue = IV_hxFeedback;
      g_fx.screenSaved = 1;
    }
    g_fx.screenTarget = ramp->amount;
  } else {
    g_fx.screenTarget = g_fx.screenSavedValue;
  }
}

void FEEDBACK_updateScreenFeedback() {
  if (!g_fx.screenRunning) return;
  g_fx.screenTimer += g_clockTiming.step30;
  // The last value is the target itself: the timer stops at the duration,
  // and a ramp of no duration sets the target at once.
  const float f = fraction(g_fx.screenTimer, g_fx.screenDuration);
  IV_hxFeedback = f * g_fx.screenTarget;
  if (f < 1.0f) return;
  g_fx.screenRunning = 0;
  // Only a finished pop releases the saved amount; the next ramp that is not a pop then saves
  // afresh.
  if (g_fx.screenPop) g_fx.screenSaved = 0;
}

// The saved screen amount and the last zoom value are kept, so a later pop can still use them.
void feedback_stopCameraEffects() {
  g_fx.shakeOffset = 0.0f;
  g_fx.zoomRunning = 0;
  g_fx.screenRunning = 0;
}

// --- Rumble and animatics -----------------------------------------------------

void FEEDBACK_rumble(const CsmPadRumbleData* rumble) {
  const float now = g_fx.rumbleQuery ? g_fx.rumbleQuery(rumble->padIndex, rumble->rumbler)
                                     : PAD_getRumble(rumble->padIndex, rumble->rumbler);
  // A weaker or equal request never lowers a running rumble, but 0 always gets through to stop it:
  // at 0.6, a request for 0.4 is ignored while 0.8 and 0 are passed on.
  if (!(now < rumble->value || rumble->value == 0.0f)) return;
  if (g_fx.rumble)
    g_fx.rumble(rumble->padIndex, rumble->rumbler, rumble->value);
  else
    PAD_rumble(rumble->padIndex, rumble->rumbler, rumble->value);
}

void FEEDBACK_setRumbleFunc(FeedbackRumbleFn fn) { g_fx.rumble = fn; }
void FEEDBACK_setRumbleQueryFunc(FeedbackRumbleQueryFn fn) { g_fx.rumbleQuery = fn; }

void FEEDBACK_animatic(const CsmAnimaticData* animatic) {
  if (!g_fx.over || !g_fx.overShape) return;
  const char* image = animatic->image;
  // An empty name or "null" in any letter case takes the image away.
  if (!image[0] || strcasecmp(image, "null") == 0) {
    UI_hideObject(g_fx.over);
    return;
  }
  UI_setShapeTexture(g_fx.overShape, image);
  UI_showObject(g_fx.over);
}

// The kind alone decides how the payload is cast, so the two must match. Other kinds and null
// payloads do nothing.
void feedback_effect(int32_t kind, const void* payload) {
  if (!payload) return;
  switch (kind) {
    case CSM_EV_PAD_RUMBLE: FEEDBACK_rumble(static_cast<const CsmPadRumbleData*>(payload)); break;
    case CSM_EV_FADE_SCREEN: FEEDBACK_fade(static_cast<const CsmFadeData*>(payload)); break;
    case CSM_EV_SHAKE_SCREEN: FEEDBACK_shake(static_cast<const CsmShakeData*>(payload)); break;
    case CSM_EV_FRAME_BAR: FEEDBACK_bars(static_cast<const CsmFadeData*>(payload)); break;
    case CSM_EV_ANIMATIC: FEEDBACK_animatic(static_cast<const CsmAnimaticData*>(payload)); break;
    case CSM_EV_HX_FEEDBACK: FEEDBACK_screenFeedback(static_cast<const CsmHxFeedbackData*>(payload)); break;
    case CSM_EV_ZOOM_CAMERA: FEEDBACK_zoom(static_cast<const CsmHxFeedbackData*>(payload)); break;
    default: break;
  }
}

// Null for an unknown id, and for an object that was not created.
UiObject* feedback_object(const char (&id)[5]) {
  const UiObjectId want = UI_objectId(id);
  for (UiObject* o : {g_fx.fade, g_fx.bar1, g_fx.bar2, g_fx.over})
    if (o && o->id == want) return o;
  return nullptr;
}
