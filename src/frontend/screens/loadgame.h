// The load-game screen: three save slots of a device, chosen to load a game
// or to start a new one. The screen runs on top of the save flow: it starts
// the flow's scan and its load or new-game runs, waits while the flow
// reports activity, and shows the slot summaries the flow reads. Main thread
// only.
#pragma once
#include <cstdint>

struct UiObject;
struct UiScreen;

// The screen's states.
enum : int32_t {
  LOADGAME_ENTERING = 0,
  LOADGAME_SCANNING = 1,
  LOADGAME_RETRY = 2,
  LOADGAME_NEW_NO_DEVICE = 3,  // waits for the flow's message
  LOADGAME_NO_GAMES = 4,       // back to the title once the flow is quiet
  LOADGAME_CHOOSING = 5,
  LOADGAME_WORKING = 7,
  LOADGAME_FADING = 8,
  LOADGAME_LEAVING = 9,
};

// The screen's object table: layout objects, then the texts made for the
// slot summaries (ids LOADGAME_TEXT_ID_BASE + row).
enum : int32_t {
  LOADGAME_ROWS = 39,
  LOADGAME_SLOTS = 3,
};
enum : uint32_t { LOADGAME_TEXT_ID_BASE = 0x0F000000u };
// The pieces of a slot's summary, in the order of the table's made texts.
enum : int32_t {
  LOADGAME_HEALTH = 0,
  LOADGAME_TABLETS = 1,
  LOADGAME_AMULETS = 2,
  LOADGAME_COINS = 3,
  LOADGAME_TIME = 4,
};

UiScreen* SCREEN_registerLoadGame();
void SCREEN_loadGameEnter(UiScreen* screen);
void SCREEN_loadGameExit(UiScreen* screen);
void SCREEN_loadGameUpdate(UiScreen* screen, int32_t modal);

// Called by the title before it goes to "LOADGAME": 1 for a new game, 0 to
// load a saved one.
void SCREEN_loadGameSetNew(int32_t isNew);
// The screen's state step; the save flow uses it too (states 1, 3 and 9).
void SCREEN_loadGameSetState(int32_t state);
// The device whose slots are shown (set by the save flow).
void SCREEN_loadGameSetDevice(int32_t device);
// Moves the highlight to the slot (wrapped into 0..2). When loading, an
// empty or unavailable slot is stepped over in the direction of travel and
// nothing moves when no slot holds an available game.
void SCREEN_loadGameSelectSlot(int32_t slot);
// The fade-out's end: 0 back to the title (the active pad forgotten), 1 on
// to loading.
void SCREEN_loadGameDone(int32_t value);

// Queries (tests and the save flow's screens).
int32_t SCREEN_loadGameState();
int32_t SCREEN_loadGameSlot();
int32_t SCREEN_loadGameDevice();
// The made text of a slot's summary piece, null outside the table.
UiObject* SCREEN_loadGameSummaryText(int32_t slot, int32_t piece);

// Calls visit with every string id of the load game screen and its table, for
// the check that each language has them all.
void SCREEN_loadGameStringIds(void (*visit)(int32_t id, void* user), void* user);
