// The options screen "OPTIONS": the sound volumes, the pad vibration and the
// display options, reached from the title or the pause menu. A main menu
// opens a sound and a display menu; changes stay in the screen's copy until
// accepted (only gamma, the volumes and the vibration reach their modules
// while browsing), and "config.dat" is written as the screen is left. Two
// forms: the PC layout with twelve display items, and the German layout
// without the blood and splat items. Main thread only.
#pragma once
#include <cstdint>

struct UiScreen;

// The open menu.
enum : int32_t { OPTIONS_MENU_MAIN = 0, OPTIONS_MENU_SOUND = 1, OPTIONS_MENU_DISPLAY = 2 };
// How many display modes the screen lists at most.
enum : int32_t { OPTIONS_MAX_MODES = 256 };

UiScreen* SCREEN_registerOptions();
UiScreen* SCREEN_registerOptionsGerman();

void SCREEN_optionsEnter(UiScreen* screen);
void SCREEN_optionsExit(UiScreen* screen);
void SCREEN_optionsUpdate(UiScreen* screen, int32_t modal);
void SCREEN_optionsGermanEnter(UiScreen* screen);
void SCREEN_optionsGermanExit(UiScreen* screen);
void SCREEN_optionsGermanUpdate(UiScreen* screen, int32_t modal);

// Shows or hides the sound or display menu's items, values, backgrounds and
// bars; showing the sound menu reads the current volumes.
void SCREEN_optionsShowMenu(int32_t menu, int32_t visible, UiScreen* screen);
// Makes the bars that are missing and sets every value text and bar.
void SCREEN_optionsRefresh();
// The vibration test's end: the active pad is forgotten unless an in-game
// menu is up.
void SCREEN_optionsRumbleDone(void* user);

// What the screen holds, for tests: the open menu (-1 while the screen is
// not entered), the values, and the display mode list.
struct OptionsValues {
  int32_t menu;
  float gamma;
  int32_t flags[10];  // BLOOM to TCOMP in the option table's order
  int32_t mode;
  int32_t modeCount;
  int32_t fxVolume, musicVolume;
  int32_t vibration;
  int32_t displayItems;
};
OptionsValues SCREEN_optionsValues();

// Calls visit with every string id of the options' values, for the check that
// each language has them all.
void SCREEN_optionStringIds(void (*visit)(int32_t id, void* user), void* user);
