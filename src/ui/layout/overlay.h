// Overlays: small screens (message boxes, questions, help panels, timed
// notices) shown on top of the current screen. Each is registered once by
// name with a description the game keeps; it is shown with a result function
// and a modal flag, reads the menu input itself by its kind, reports a result
// code (1 first answer, 2 second) and closes. One overlay is current, one
// more is remembered to return to; a lock holds every change. Main thread
// only.
#pragma once
#include <cstdint>

#include "ui/core/uisystem.h"

struct UiObject;

enum : int32_t {
  UI_OVERLAY_PLAIN = 0,    // no input of its own: the game closes it
  UI_OVERLAY_TIMED = 1,    // answers 1 once its seconds are over
  UI_OVERLAY_CONFIRM = 2,  // confirm answers 1
  UI_OVERLAY_MENU_FIRST = 3,   // two-item menu starting on the first item
  UI_OVERLAY_MENU_SECOND = 4,  // two-item menu starting on the second item
  UI_OVERLAY_CONFIRM_CANCEL = 5,  // confirm answers 1, back answers 2
  UI_OVERLAY_SINGLE = 6,   // the single button answers 1, then closes or returns
};

// The game's static description of an overlay; the item fields are written
// at registration of a menu overlay (kinds 3 and 4).
struct UiOverlayDesc {
  const char* layout;     // the .slf file of its objects
  int32_t kind;
  int32_t seconds;        // lifetime of a timed overlay
  int32_t returnFlag;     // kind 6: 1 returns to the remembered overlay, 0 closes
  int32_t itemCount;
  UiObject** items;
};

// Registers the screen of the name (entering it stores the start time, its
// update is the overlay update), loads the layout into it as permanent
// objects and, for kinds 3 and 4, puts the horizontal list 'menu' over the
// objects '0001' and '0002'. A name registered before answers the first
// overlay's screen; null when the screen cannot be registered.
UiScreen* UI_registerOverlay(const char* name, UiOverlayDesc* desc);
// The overlay's screen (the name compared without case), null when none.
UiScreen* UI_findOverlay(const char* name);
// Shows the overlay; a null or unknown name closes the current one. While
// locked only the latest known request is kept (an unknown one drops it).
void UI_showOverlay(const char* name, UiResultFn function, int32_t modal);
// Closes the current overlay and returns to the remembered one (a pending
// request is shown instead); nothing while locked.
void UI_closeOverlay();
// Closes the current overlay without returning (a pending request is shown
// instead); answers the lock flag and does nothing while locked, else 0.
int32_t UI_dismissOverlay();
void UI_lockOverlays();
void UI_unlockOverlays();
// A current timed overlay runs out at its next update.
void UI_expireOverlay();
