// The title screen: the title picture with falling leaves, clouds and
// lightning, the title music, a pulsing press-start prompt and then the main
// menu (load game, new game, options, controls, credits, quit). The save
// flow runs while the menu is up, so the load item is usable as soon as a
// saved game is found; the attract movie plays after 45 seconds without a
// button. The title also owns the leaf layer: a particle system duplicated
// from the title's leaves effect that keeps moving on the shell's frame time
// behind the frozen in-game menus. Main thread only.
#pragma once
#include <cstdint>

struct UiScreen;

UiScreen* SCREEN_registerTitle();

void SCREEN_titleEnter(UiScreen* screen);
void SCREEN_titleExit(UiScreen* screen);
void SCREEN_titleUpdate(UiScreen* screen, int32_t modal);
// The list 'men2' over the layout's press-start item 'Pres', pulsing.
void SCREEN_titleBuildPressStart(UiScreen* screen);
// The six menu items and their list 'menu', with the button bar.
void SCREEN_titleBuildMenu(UiScreen* screen);

// Start and stop the leaf layer's particle system (nothing when the layer
// has not been made yet).
void SCREEN_titleLeafStart();
void SCREEN_titleLeafStop();
// Frame handler: advances the leaf layer while the game is frozen.
void SCREEN_titleLeafFrame();
// Answer of the overlay "quitWindows": 1 quits the game, 2 keeps the title.
void SCREEN_titleQuitResult(int32_t result);

// The interface's shut-down: removes the leaf layer's frame handler, frees
// the layer's particle system and forgets the leaves effect and the menu's
// opened state, so that a later start begins afresh.
void SCREEN_titleShutdown();
// Takes the title's effect objects off the interface's root list (the
// loading screen, whose picture they would cover).
void SCREEN_titleRemoveEffects();
// Leaves the level for the title when a location of it, or the player,
// cannot be loaded: the warp's set-up forgotten, the play ended at the end
// of this frame, and the title, once entered, shows the message overlay
// "hudmessage" saying in the current language what could not be loaded
// (`what`, GAME_NOT_LOADED_*): the place named by `place` (string 2813, "%s
// could not be loaded") or the player who could not be made (string 2814).
// A passing start, whose title would enter the level again at once, ends
// the game in order instead, saying so on stderr in English.
void SCREEN_titleLeaveLevelNotLoaded(int32_t what, const char* place);
// The text the title shows as it is entered next; empty when none.
const char16_t* SCREEN_titleNotice();
// Where the title reads the held buttons (the active pad's by default);
// null restores the default. For tests.
void SCREEN_setTitleHeldFunc(uint32_t (*held)());

// Menu items, top to bottom.
enum {
  SCREEN_TITLE_LOAD = 0,
  SCREEN_TITLE_NEW = 1,
  SCREEN_TITLE_OPTIONS = 2,
  SCREEN_TITLE_CONTROLS = 3,
  SCREEN_TITLE_CREDITS = 4,
  SCREEN_TITLE_QUIT = 5,
  SCREEN_TITLE_ITEMS = 6,
};
// The movie kinds the title plays.
enum { SCREEN_TITLE_ATTRACT_MOVIE = 1, SCREEN_TITLE_CREDITS_MOVIE = 2 };
// Idle time before the attract movie plays, in milliseconds.
enum : uint32_t { SCREEN_TITLE_IDLE_MS = 45000 };

// Calls visit with every string id of the title's menu and notices, for the
// check that each language has them all.
void SCREEN_titleStringIds(void (*visit)(int32_t id, void* user), void* user);
