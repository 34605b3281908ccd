// The headless window backend: fake windows and a scripted event queue, for
// tests and for running without a display.
#pragma once
#include <cstdint>

#include "platform/window.h"

// The fake screen. Defaults: 1920 x 1080, work area 0, 0, 1920, 1040,
// caption 23, border 4.
struct PfHeadlessScreen {
  int32_t width, height;
  PfRect workArea;
  int32_t captionHeight;
  int32_t border;  // frame thickness on each side, besides the caption
};

// What the backend was asked to do, for tests to read.
struct PfHeadlessState {
  int32_t windowsCreated;
  int32_t windowsAlive;
  int32_t lastX, lastY, lastWidth, lastHeight;  // of the last window made
  int32_t shown, maximised;                     // of the last window made
  int32_t maxWidth, maxHeight, minWidth, minHeight;
  int32_t acceptsFiles;
  int32_t cursorVisible;  // 1 at start
  int32_t cursorCalls;    // show/hide calls made
  int32_t cursorX, cursorY;
  int32_t clipReleases;
  int32_t moves;  // window placements
};

// The last message box shown and how many were shown since the reset.
struct PfHeadlessBox {
  int32_t count;
  int32_t kind;
  char title[64];
  char text[1024];
};
const PfHeadlessBox* PF_headlessLastBox();

// Sets the screen and forgets every queued event and recorded state.
void PF_headlessReset(const PfHeadlessScreen* screen);
const PfHeadlessState* PF_headlessState();
// The most recently made window still alive, or null.
PfWindow* PF_headlessLastWindow();
// While set, window creation fails (as it would without resources).
void PF_headlessFailCreate(int fail);
// Queues an event as the system would report it. A resize also changes the
// window's client size (unless it minimises or hides it). Answers 0 when full.
int PF_headlessPushEvent(int32_t kind, PfWindow* window, int32_t a, int32_t b, int32_t c, int32_t d);

// From now on SIGTERM and SIGINT ask the newest window to close (a close
// event at the next poll), as a system's quit request does for a real
// window, so that a run without a display ends in order. A signal that comes
// before any window exists waits for the first one.
void PF_headlessCatchStopSignals();
