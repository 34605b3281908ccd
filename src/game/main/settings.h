// The settings file: an optional hand-written "settings.ini" in the working
// folder that switches development and regional options on. Read once before
// the window exists; the modules read the values it leaves in IV_settings
// (-1 where the file gives none).
#pragma once
#include <cstdint>

struct IniLine;
typedef int (*SettingsKeyHandler)(IniLine* line);

// The fields, in this order.
struct GameSettings {
  SettingsKeyHandler sectionHandler;  // the handler of the current section, or none
  int32_t hud;
  int32_t screenText;
  int32_t camButtons;
  int32_t showCurrLoc;
  int32_t smartbomb;
  int32_t instagib;
  int32_t weakDorran;        // default 0
  int32_t showFMV;           // default 1
  int32_t fmvMusic;
  int32_t audio;
  int32_t music;
  int32_t territory;
  int32_t country;
  int32_t language;
  int32_t languageMask;
  int32_t disableStateCams;  // default 0
  int32_t triggerBoxes;
  int32_t reserved;
};

extern GameSettings IV_settings;

// Every field to its default, then the file's values when it exists.
void IV_readSettings();
