// Autosave and autoload through the save flow, and the autosave icon
// ('AUTO') shown while an autosave runs.
#pragma once
#include <cstdint>

struct UiObject;

// Makes the hidden icon on the UI root (nothing without the interface).
void util_autoSaveInit();
// Removes the autosave step.
void util_autoSaveShutdown();
UiObject* UTIL_autoSaveIcon();

// Starts a silent autosave through the save flow, of the game's moment when
// it begins; the pause flag freezes the game until the last autosave asked
// for has ended. After UTIL_hideAutoSaveIcon, the next call only hides the
// icon. A call while an autosave is under way is made when that one ends
// (however many calls came meanwhile, one more autosave). A call while a
// load is asked for or under way waits for its end and is made then, past
// the skip; a call while the player lies dead (or a waiting one whose load
// left the player dead) is named and not made.
void UTIL_autoSave(int32_t pause);
// Asks that the next autosave be skipped.
void UTIL_hideAutoSaveIcon();
// An orderly end while an autosave runs: no frame follows, so the save is
// finished here, the flow stepped and the save queue served in turn until
// the flow ends (at most UTIL_FINISH_AUTOSAVE_STEPS steps, should the flow
// wait for an answer that cannot come).
void UTIL_finishAutoSave();
enum : int32_t { UTIL_FINISH_AUTOSAVE_STEPS = 2000 };
// 1 while an autosave's step runs.
int32_t UTIL_isAutoSaving();
// Loads slot 0 of device 0 and ends the calling scripted-event process.
void UTIL_autoLoad();
