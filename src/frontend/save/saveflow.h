// The save and load message flow: every use of the save device (the start-up
// check, first save, saving, loading, autosaves and checkpoints, clearing and
// formatting slots and every error the save system reports) runs through one
// table of 82 states. A state shows a message in one of the flow's overlays,
// may wait for a button, starts save commands and reacts to their results.
// The screen that uses the flow enters it, starts a run and calls
// SAVEUI_update every frame until it reports no activity.
//
// The flow reaches the save system and the interface through SaveUiCalls
// (tests put fakes in), and the later screens through SaveUiHooks.
// Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct SaveCommand;
struct SaveSlotSummary;
struct SaveStatus;
struct SeArg;
struct SlotHeader;
struct UiObject;
struct UiOverlayDesc;
struct UiScreen;

enum : int32_t {
  SAVEUI_STATE_COUNT = 82,
  SAVEUI_NO_STATE = -1,
  SAVEUI_NEXT_CLOSE = 83,  // the flow ends
  SAVEUI_NEXT_BACK = 84,   // back to the remembered state
  SAVEUI_NEXT_NONE = 85,   // stay
  SAVEUI_TEXT_FORMAT = -1,  // the row's format text
  SAVEUI_TEXT_KEEP = -2,    // the previous state's text, argument kind and type
  SAVEUI_RESULT_MAPS = 16,
  SAVEUI_IDLE_FRAMES = 600,  // a state waiting on the save queue gives up then
  SAVEUI_TEXT_SIZE = 256,
};

struct SaveFlowState;
// Entry functions: non-zero cancels the change of state. First-frame and
// per-frame functions: the answer is not used.
typedef int32_t (*SaveFlowFn)(SaveFlowState* state);
typedef void (*SaveFlowDoneFn)(SaveFlowState* state, const SaveCommand* command);

// A row of the state table, 16 words.
struct SaveFlowState {
  int32_t id;
  int32_t silent;    // shows nothing and needs no button during a silent run
  int32_t remember;  // entering makes it the back target
  int32_t text;      // a string id, SAVEUI_TEXT_FORMAT or SAVEUI_TEXT_KEEP
  const char* format;
  int32_t argKind;
  int32_t type;      // the overlay type
  int32_t next1;     // next code on the first button
  int32_t next2;     // next code on the second button
  SaveFlowFn entry;
  SaveFlowFn firstFrame;
  SaveFlowFn perFrame;
  SaveFlowDoneFn done;
  int32_t button1;   // button text ids of type 11
  int32_t button2;
  int32_t counter;   // the state's functions' own count
};

// The save system and interface calls of the flow. Empty slots take the real
// functions.
#define SAVEUI_CALLS_SLOTS(X)                                                               \
  X(int, requestCheck, (int32_t device))                                                    \
  X(int, requestRescan, (int32_t device, int32_t rescan))                                   \
  X(int, requestFormat, (int32_t device, int32_t slot))                                     \
  X(int, requestClearSlot, (int32_t device, int32_t slot))                                  \
  X(int, requestSave, (int32_t device, int32_t slot, int32_t capture, int32_t checkFirst))  \
  X(int, requestLoad, (int32_t device, int32_t slot, int32_t capture))                      \
  X(int, requestWriteUserBlock, (int32_t device, int32_t slot, const void* block))          \
  X(int, isIdle, ())                                                                        \
  X(SaveStatus*, getStatus, ())                                                             \
  X(int, getSlotStatus, (int32_t slot, int32_t* out))                                       \
  X(void, setUiActive, (int32_t word))                                                      \
  X(SlotHeader*, getSlotHeader, (int32_t device, int32_t slot))                             \
  X(uint8_t*, getSlotUserData, (int32_t device, int32_t slot))                              \
  X(int, capture, ())                                                                       \
  X(void, enable, (int on))                                                                 \
  /* Creates the folder "$(GLOBAL)" when it does not exist. */                              \
  X(void, makeGlobalFolder, ())                                                             \
  /* The interface: shows the overlay of the name with the flow's answer function (null */  \
  /* closes the open one); sets the text of the shown overlay's 'TEXT' object and of its */ \
  /* two button items; a string of the language tables; a menu action of this frame */      \
  /* (UI_menuInput). */                                                                     \
  X(void, showOverlay, (const char* name))                                                  \
  X(void, setText, (const char16_t* text))                                                  \
  X(void, setButtons, (const char16_t* first, const char16_t* second))                      \
  X(const char16_t*, getString, (int32_t id))                                               \
  X(int32_t, menuInput, (int32_t action))                                                   \
  /* The game's pause of voice-over and every sound, and its resume. */                     \
  X(void, pauseSounds, ())                                                                  \
  X(void, resumeSounds, ())

struct SaveUiCalls {
  SAVEUI_CALLS_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(SaveUiCalls, SAVEUI_CALLS_SLOTS(HOOK_ROW))
void SAVEUI_setCalls(const SaveUiCalls* calls);

// What the flow asks of the later screens (the front end fills them); empty
// slots do nothing.
#define SAVEUI_HOOK_SLOTS(X)                                               \
  /* The title's particle layer. */                                        \
  X(void, titleLayer, (int32_t on))                                        \
  /* The load-game screen's state, and the device whose slots it shows. */ \
  X(void, loadGameSetState, (int32_t state))                               \
  X(void, loadGameSetDevice, (int32_t device))

struct SaveUiHooks {
  SAVEUI_HOOK_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(SaveUiHooks, SAVEUI_HOOK_SLOTS(HOOK_ROW))
void SAVEUI_setHooks(const SaveUiHooks* hooks);

// Registers "ok", "bool", "noinput", "firstsave", "autosave_overlay",
// "checkpoint", "continue" and "saveiconok".
void SAVEUI_registerOverlays();
// The description of one of those overlays, null for another name.
const UiOverlayDesc* SAVEUI_overlayDesc(const char* name);

void SAVEUI_enter(UiScreen* screen);
void SAVEUI_exit(UiScreen* screen);
// The screen object the flow hides when a silent run must show a message
// (the autosave icon); null for none.
void SAVEUI_setIcon(UiObject* icon);
// One frame of the flow: 1 while it runs or waits.
int32_t SAVEUI_update(UiScreen* screen, int32_t modal);
// Enters a state (SAVEUI_NO_STATE ends the run); a non-zero answer is the
// entry function's, which cancelled the change.
int32_t SAVEUI_setState(int32_t state);

void SAVEUI_startCheck();
void SAVEUI_startScan(int32_t silent);
void SAVEUI_showNoDevice(int32_t device);
void SAVEUI_startAutoSave(int32_t silent);
void SAVEUI_setOperation(int32_t device, int32_t slot);
// Starts a run of the screens on a device and slot: the per-run flags are
// cleared (so success means this run succeeded) and the state is entered
// as the run's back target.
void SAVEUI_startRun(int32_t device, int32_t slot, int32_t state);
// The play time of the operation's slot from its user block.
void SAVEUI_readPlayTime();
// Applies the options kept in the user block of the operation's slot when
// they pass the summary's checks (else the game's own options stay); 1 when
// applied.
int32_t SAVEUI_applySlotOptions();
// The summary in the user block of a slot (SAVEUI_readSummary over the
// slot's header size); 0 with `out` cleared when the slot has none.
int32_t SAVEUI_readSlotSummary(int32_t device, int32_t slot, SaveSlotSummary* out, int32_t* optionsValid);
// Of slots 0 to 2: the count in use, damaged ones counted too when
// `damaged` is non-zero (the title's load item and the load-game screen
// count every slot there is something in).
int32_t SAVEUI_countSlots(int32_t device, int32_t damaged);

// The button answer of the shown overlay (1 first, 2 second).
void SAVEUI_answer(int32_t result);
// Waives the current message's least showing time (a run finished at once).
void SAVEUI_skipWait();
// A finished save command: the state's completion function, then the result
// mapping.
void SAVEUI_commandDone(const SaveCommand* command);
// The next state of a save result, SAVEUI_NEXT_NONE when it has none.
int32_t SAVEUI_mapResult(int32_t result);

// Queries.
int32_t SAVEUI_getState();
int32_t SAVEUI_succeeded();
int32_t SAVEUI_hasAutoSaveSlot();
int32_t SAVEUI_pausedGame();
int32_t SAVEUI_playTime();
int32_t SAVEUI_isSlotDamaged(int32_t device, int32_t slot);
int32_t SAVEUI_isSlotInUse(int32_t device, int32_t slot);
// The text of the shown message, empty when none.
const char16_t* SAVEUI_getText();

// Scripted-event command save.ifNotAutoSaveGoto (L).
void SAVEUI_cmdIfNotAutoSaveGoto(const SeArg* args, int32_t count);

// Clears the flow (tests and shut-down).
void SAVEUI_clear();

// Calls visit with every string id the flow's overlays show beside the state
// table's (their buttons' texts and the slot's name), for the check that each
// language has them all.
void SAVEUI_overlayStringIds(void (*visit)(int32_t id, void* user), void* user);

// Internal to the flow: the table and the variables its actions use.
SaveFlowState* saveui_table();
struct SaveFlowVars {
  int32_t current, previous, remembered;
  int32_t next;       // the requested next code
  int32_t backTarget;  // the start function's back target
  int32_t answer;     // 0 none, 1 first, 2 second
  int32_t frames;
  float seconds;
  int32_t wait;
  int32_t device, slot;
  int32_t silentRun;
  int32_t success;
  int32_t pausedGame;
  int32_t slotStatus[3];
  int32_t playTime;
  int32_t autoSaveSlot;  // a slot is established for autosaves
  int32_t autoDevice, autoSlot;
  int32_t overwriteMark;  // the overwrite question is not asked
  int32_t retryMark;      // a write failed and is retried
  int32_t nesting;
  int32_t enabled;        // saving enabled by the flow
  int32_t shownType;      // the overlay type shown, -1 none
  int32_t textId;         // the string id shown (or a code), for the timer
  int32_t argKind;
  int32_t type;
  int32_t refused;        // a request of the state was refused by the save system
  char16_t text[SAVEUI_TEXT_SIZE];
  UiObject* icon;
  UiScreen* screen;
};
SaveFlowVars* saveui_vars();
const SaveUiCalls& saveui_calls();
const SaveUiHooks& saveui_hooks();
void saveui_request(int32_t next);
void saveui_pauseGame();
void saveui_resumeGame();
// 1 when the save queue is idle; after SAVEUI_IDLE_FRAMES frames of waiting
// the state gives up as a file access error.
int32_t saveui_idleOrGiveUp();
// Takes a request's answer: a request the save system refused (its queue
// full, or saving off) queues nothing, and no command will end for it, so
// the state goes on as at a file access error, which says the save failed
// and offers it again.
void saveui_asked(int ok);
