// The development screens: the hub "DEBUG" and the five screens it leads to,
// for jumping to a level (DEBUGLEVEL), setting the player's weapon and magic
// levels (DEBUGWEAPON), giving and taking pickups (DEBUGPICKUP) and
// collectables (DEBUGCOLLECTABLES), and switching cheats (DEBUGCHEATS).
// They share one look (a half-transparent black back, a title, a list of
// texts with a blue highlight) and read the pads directly: a newly pressed
// 0x200 on any pad confirms, 0x800 or 0x10 goes back. Reached only through
// scripts or the hub. Main thread only.
#pragma once
#include <cstdint>

struct UiScreen;
struct TextStyle;

// Makes the four text styles once and registers "DEBUG".
UiScreen* SCREEN_registerDebug();
UiScreen* SCREEN_registerDebugWeapon();
UiScreen* SCREEN_registerDebugLevel();
UiScreen* SCREEN_registerDebugPickup();
UiScreen* SCREEN_registerDebugCollectables();
UiScreen* SCREEN_registerDebugCheats();

void SCREEN_debugEnter(UiScreen* screen);
void SCREEN_debugExit(UiScreen* screen);
void SCREEN_debugUpdate(UiScreen* screen, int32_t modal);
void SCREEN_debugLevelEnter(UiScreen* screen);
void SCREEN_debugLevelUpdate(UiScreen* screen, int32_t modal);
void SCREEN_debugCheatsEnter(UiScreen* screen);
void SCREEN_debugCheatsUpdate(UiScreen* screen, int32_t modal);
void SCREEN_debugCollectablesEnter(UiScreen* screen);
void SCREEN_debugCollectablesUpdate(UiScreen* screen, int32_t modal);
void SCREEN_debugPickupEnter(UiScreen* screen);
void SCREEN_debugPickupUpdate(UiScreen* screen, int32_t modal);
void SCREEN_debugWeaponEnter(UiScreen* screen);
void SCREEN_debugWeaponUpdate(UiScreen* screen, int32_t modal);
// Every screen of the set leaves through the same exit, which frees its state.

// The styles: title, item, small centred, small left.
enum : int32_t { DEBUG_STYLE_TITLE, DEBUG_STYLE_ITEM, DEBUG_STYLE_SMALL, DEBUG_STYLE_SMALL_LEFT, DEBUG_STYLES };
const TextStyle* SCREEN_debugStyle(int32_t which);

// DEBUGPICKUP's rows and the first row of its visible window.
enum : int32_t { DEBUG_PICKUP_ROWS = 26, DEBUG_PICKUP_WINDOW = 14 };
int32_t SCREEN_debugPickupFirstRow();

// Calls visit with every string id of the debug menus' tables, for the check
// that each language has them all.
void SCREEN_debugStringIds(void (*visit)(int32_t id, void* user), void* user);
