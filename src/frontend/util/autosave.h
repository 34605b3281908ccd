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

// Starts a silent autosave through the save flow; the pause flag freezes
// the game while it runs. After UTIL_hideAutoSaveIcon, the next call only
// hides the icon.
void UTIL_autoSave(int32_t pause);
// Asks that the next autosave be skipped.
void UTIL_hideAutoSaveIcon();
// 1 while an autosave's step runs.
int32_t UTIL_isAutoSaving();
// Loads slot 0 of device 0 and ends the calling scripted-event process.
void UTIL_autoLoad();
