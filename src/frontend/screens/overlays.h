// The game's overlays: the boot overlays that the title and the load-game
// screen use from screen registration on ("controlBoot" and the save flow's),
// the empty screen "OVERLAY", and the eighteen in-game overlays (notices,
// questions, help panels) registered once the HUD exists. Main thread only.
#pragma once
#include <cstdint>

#include "ui/core/uiobject.h"

struct UiOverlayDesc;
struct UiScreen;

enum { SCREEN_GAME_OVERLAYS = 18 };

// "controlBoot", the save flow's overlays, then the interface particle engine
// of the game main as the engine of effect objects.
void SCREEN_registerBootOverlays();
// The screen "OVERLAY", whose enter, exit and update do nothing.
void SCREEN_registerOverlay();
// The eighteen in-game overlays in their order, then the texts their layouts
// leave out.
void SCREEN_registerOverlays();
// The description the game keeps for one of its overlays, null for a name it
// does not register here.
const UiOverlayDesc* SCREEN_overlayDesc(const char* name);

// Sets a text object of the screen to the text itself (never used as a
// format); nothing when the screen has no text object of the id.
void SCREEN_setObjectText(UiScreen* screen, UiObjectId id, const char16_t* text);

// Calls visit with every string id of the texts the overlays' layouts leave
// out, for the check that each language has them all.
void SCREEN_overlayStringIds(void (*visit)(int32_t id, void* user), void* user);
