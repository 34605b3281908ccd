// The screens that run before the title: the language selection, the four
// splashes (LOGO, LEGAL, DOLBY, NVIDIA) that fade in, run init stages, stay
// up for their time and fade out into their movies and the next screen, the
// loading and pre-loading pictures that hold the last picture while the game
// main loads, and the save device check. A screen ends by asking the game
// main for the next screen of its phase, or by going to its successor
// itself. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct UiScreen;

// The calls into the game main that the tests replace. SCREEN_setStartupOps
// (null) restores the real ones; an empty slot takes the real one.
#define STARTUP_OPS_SLOTS(X)                                                               \
  X(void, initStage, (int32_t stage))                                                      \
  /* Loads the language's string tables and fonts (the shell's language is set before). */ \
  X(void, setLanguage, (int32_t language))

struct StartupOps {
  STARTUP_OPS_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(StartupOps, STARTUP_OPS_SLOTS(HOOK_ROW))
void SCREEN_setStartupOps(const StartupOps* ops);
// The calls in use.
const StartupOps* SCREEN_startupOps();

UiScreen* SCREEN_registerLangSelect();
UiScreen* SCREEN_registerLogo();
UiScreen* SCREEN_registerLegal();
UiScreen* SCREEN_registerDolby();
UiScreen* SCREEN_registerNvidia();
UiScreen* SCREEN_registerLoading();
UiScreen* SCREEN_registerPreLoading();
UiScreen* SCREEN_registerMemCardCheck();

// Language selection: one item per language of the settings' mask; confirm
// takes the current item's language and ends the screen. Without a mask the
// screen ends at once.
void SCREEN_langSelectEnter(UiScreen* screen);
void SCREEN_langSelectExit(UiScreen* screen);
void SCREEN_langSelectUpdate(UiScreen* screen, int32_t modal);

// Splashes. Entering shows the splash again for its full time.
void SCREEN_logoEnter(UiScreen* screen);
void SCREEN_logoUpdate(UiScreen* screen, int32_t modal);
void SCREEN_legalEnter(UiScreen* screen);
void SCREEN_legalUpdate(UiScreen* screen, int32_t modal);
void SCREEN_dolbyEnter(UiScreen* screen);
void SCREEN_dolbyUpdate(UiScreen* screen, int32_t modal);
void SCREEN_nvidiaEnter(UiScreen* screen);
void SCREEN_nvidiaUpdate(UiScreen* screen, int32_t modal);

// Loading: a random picture with its texts in the overlay "bio"; the picture
// is held and the screen ends on the seventh update after the fade-in.
void SCREEN_loadingEnter(UiScreen* screen);
void SCREEN_loadingExit(UiScreen* screen);
void SCREEN_loadingUpdate(UiScreen* screen, int32_t modal);
// PreLoading: from the fifth update after the fade-in the picture is held
// and init stages 2 to 8 run, then the screen ends. The exit (also that of
// the level loading screens) releases the held picture.
void SCREEN_preLoadingEnter(UiScreen* screen);
void SCREEN_preLoadingExit(UiScreen* screen);
void SCREEN_preLoadingUpdate(UiScreen* screen, int32_t modal);

// The save device check through the save flow; fades out and ends once the
// flow has finished.
void SCREEN_memCardCheckEnter(UiScreen* screen);
void SCREEN_memCardCheckUpdate(UiScreen* screen, int32_t modal);

// The fade feedback keys the screens run.
enum { SCREEN_FEEDBACK_FADE_TO_BLACK = 2, SCREEN_FEEDBACK_FADE_FROM_BLACK = 3 };

// Calls visit with every string id of the loading pictures, for the check that
// each language has them all.
void SCREEN_loadingPictureStringIds(void (*visit)(int32_t id, void* user), void* user);
