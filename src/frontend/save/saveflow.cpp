/*
 * Runs the save and load dialogue as a state machine over the rows of saveui_table(). A start
 * function sets backTarget and calls SAVEUI_setState, which shows the row's message; SAVEUI_update
 * then steps the row and follows g_flow.next once it is set and the message has stood long enough.
 * Next codes come from the row's functions, from button answers and from failed commands mapped by
 * SAVEUI_mapResult. SAVEUI_enter must come before the first update and be paired with SAVEUI_exit.
 * The functions share g_flow and reach the save system mostly through the replaceable g_calls.
 */
#include "frontend/save/saveflow.h"

#include <strings.h>

#include <cstring>

#include "frontend/audio/vo.h"
#include "frontend/save/summary.h"
#include "frontend/screens/overlays.h"
#include "game/main/gamestate.h"
#include "game/main/options.h"
#include "level/rules/save.h"
#include "script/se/command.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/sound/sound.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/overlay.h"
#include "ui/text/lang.h"
#include "world/save/save.h"

namespace {

// The least time a message stands before a next code is followed, unless g_flow.wait has been
// cleared.
constexpr float kMessageSeconds = 3.0f;
constexpr int32_t kSlots = 3;

// Overlay types.
enum : int32_t {
  kTypeOk = 0,
  kTypeBool = 1,
  kTypeNoInput = 2,
  kTypeFirstSave = 3,
  kTypeAutoSave = 4,
  kTypeIconOk = 5,
  kTypeCheckpoint = 6,
  kTypeCardSelect = 7,
  kTypeBoolSwapped = 8,
  kTypeBoolYesNo = 9,
  kTypeClose = 10,
  kTypeBoolOwn = 11,
  kTypeContinue = 12,
  kTypeLast = 12,
};

struct OverlayType {
  const char* name;  // null: nothing shown
  int32_t button1, button2;  // text ids; 0 none
};
// Indexed by overlay type, so the rows must keep the order of the enum. kTypeBoolOwn has no ids
// here because its buttons come from the state row.
const OverlayType kTypes[kTypeLast + 1] = {
    {"ok", 627, 0},       {"bool", 627, 545},          {"noinput", 0, 0},   {"firstsave", 0, 0},
    {"autosave_overlay", 0, 0}, {"saveiconok", 0, 0},  {"checkpoint", 0, 0}, {"cardselect", 0, 0},
    {"bool", 627, 545},   {"bool", 766, 767},          {nullptr, 0, 0},     {"bool", 0, 0},
    {"continue", 779, 766},
};

struct ResultMap {
  int32_t result;
  int32_t next;
};
// Leads from a save result to the state that follows it, for example from 3 to state 22. A result
// without a row asks for no change of state.
const ResultMap kResultMap[SAVEUI_RESULT_MAPS] = {
    {2, 21},  {3, 22},  {4, 21},  {5, 14},  {6, 25},  {7, 26},  {8, 27},  {11, 28},
    {12, 29}, {13, 25}, {14, 25}, {16, 33}, {17, 85}, {18, 34}, {22, 35}, {19, 85},
};

// The save flow's overlays; the interface keeps pointers to them.
UiOverlayDesc g_overlays[] = {
    {"$(UI)/newui/layouts/messagePCok.slf", UI_OVERLAY_CONFIRM, 0, 0, 0, nullptr},
    {"$(UI)/newui/layouts/messagePCokcancel.slf", UI_OVERLAY_MENU_SECOND, 0, 0, 0, nullptr},
    {"$(UI)/newui/layouts/message.slf", UI_OVERLAY_PLAIN, 0, 0, 0, nullptr},
    {"$(UI)/newui/layouts/message.slf", UI_OVERLAY_PLAIN, 0, 0, 0, nullptr},
    {"$(UI)/newui/layouts/autosave.slf", UI_OVERLAY_PLAIN, 0, 0, 0, nullptr},
    {"$(UI)/newui/layouts/autosave.slf", UI_OVERLAY_PLAIN, 0, 0, 0, nullptr},
    {"$(UI)/newui/layouts/messageXBOXcontinue.slf", UI_OVERLAY_CONFIRM_CANCEL, 0, 0, 0, nullptr},
    {"$(UI)/newui/layouts/messageXBoxOkSuccess.slf", UI_OVERLAY_CONFIRM, 0, 0, 0, nullptr},
};
// Entry i names g_overlays[i]. The assertion below compares only the lengths, so the matching
// order has to be kept by hand.
const char* const kOverlayNames[] = {"ok",       "bool",       "noinput",  "firstsave",
                                     "autosave_overlay", "checkpoint", "continue", "saveiconok"};
static_assert(sizeof kOverlayNames / sizeof kOverlayNames[0] == sizeof g_overlays / sizeof g_overlays[0]);

SaveFlowVars g_flow;
SaveUiCalls g_calls;
SaveUiHooks g_hooks;
// setText and setButtons look up the screen by this name, so an overlay must be shown before its
// texts are set.
const char* g_shownOverlay = nullptr;

// --- The real calls -------------------------------------------------------------

void makeGlobalFolder() {
  if (!FILE_pathExists("$(GLOBAL)")) FILE_createDir("$(GLOBAL)");
}

void showOverlay(const char* name) {
  g_shownOverlay = name;
  UI_showOverlay(name, SAVEUI_answer, 0);
}
void setText(const char16_t* text) { SCREEN_setObjectText(UI_findOverlay(g_shownOverlay), UI_objectId("TEXT"), text); }
void setButtons(const char16_t* first, const char16_t* second) {
  UiScreen* screen = UI_findOverlay(g_shownOverlay);
  SCREEN_setObjectText(screen, UI_objectId("0001"), first);
  SCREEN_setObjectText(screen, UI_objectId("0002"), second);
}
void pauseSounds() {
  VO_pause();
  SOUND_pauseAll();
}
void resumeSounds() {
  VO_resume();
  SOUND_resumeAll();
}

// Filled by position, so the order must follow the fields of SaveUiCalls.
const SaveUiCalls kRealCalls = {
    SAVE_requestCheck, SAVE_requestRescan, SAVE_requestFormat, SAVE_requestClearSlot, SAVE_requestSave,
    SAVE_requestLoad,  SAVE_requestWriteUserBlock, SAVE_isIdle, SAVE_getStatus, SAVE_getSlotStatus,
    SAVE_setUiActive,  SAVE_getSlotHeader, SAVE_getSlotUserData, SAVE_capture, SAVE_enable,
    makeGlobalFolder,  showOverlay, setText, setButtons, LANG_getString, UI_menuInput,
    pauseSounds,       resumeSounds,
};

// --- Texts ------------------------------------------------------------------------

// The numbers an argument kind puts into its text, in order.
enum : int32_t { kArgNone, kArgDevice, kArgSlot, kArgFreeKb };
struct ArgKind {
  int32_t kind;
  int32_t first, second;
};
// A kind missing here is formatted without numbers, apart from kArgSlotText, which formatText
// handles before it searches this table.
const ArgKind kArgKinds[] = {
    {1, kArgFreeKb, kArgNone},   {2, kArgDevice, kArgNone}, {3, kArgSlot, kArgNone},
    {5, kArgSlot, kArgNone},     {9, kArgFreeKb, kArgNone}, {10, kArgDevice, kArgFreeKb},
    {11, kArgSlot, kArgFreeKb},  {17, kArgDevice, kArgNone}, {18, kArgDevice, kArgDevice},
    {19, kArgSlot, kArgDevice},  {25, kArgSlot, kArgNone},  {26, kArgDevice, kArgSlot},
    {27, kArgSlot, kArgSlot},
};
constexpr int32_t kArgSlotText = 4;  // the slot's name formatted with the slot
constexpr int32_t kSlotNameText = 608;  // "Game %d"

int32_t argValue(int32_t source) {
  switch (source) {
    case kArgDevice:
      return g_flow.device + 1;  // shown as 1 or 2
    case kArgSlot:
      return g_flow.slot + 1;
    // kArgFreeKb ends here. It is the size of all slots together in KB, worked out from constants
    // and not measured on the device.
    default:
      return IV_SAVE_SLOT_SIZE * IV_SAVE_SLOT_COUNT / 1024;
  }
}

// The message with the numbers of its argument kind; a text from the tables
// whose conversions do not fit the kind is shown as written.
void formatText(const char16_t* text, int32_t kind) {
  char16_t* out = g_flow.text;
  // Done in two passes: the slot's name is built first and then put into the message as a string.
  // With "Game %d", slot 1 becomes "Game 2".
  if (kind == kArgSlotText) {
    char16_t slotText[SAVEUI_TEXT_SIZE];
    STR_printfCheckedW(slotText, SAVEUI_TEXT_SIZE, g_calls.getString(kSlotNameText), "d", argValue(kArgSlot));
    STR_printfCheckedW(out, SAVEUI_TEXT_SIZE, text, "s", slotText);
    return;
  }
  // Kind 26 with device 0 and slot 2 puts in 1 and then 3.
  for (const ArgKind& a : kArgKinds) {
    if (a.kind != kind) continue;
    if (a.second == kArgNone)
      STR_printfCheckedW(out, SAVEUI_TEXT_SIZE, text, "d", argValue(a.first));
    else
      STR_printfCheckedW(out, SAVEUI_TEXT_SIZE, text, "dd", argValue(a.first), argValue(a.second));
    return;
  }
  STR_printfCheckedW(out, SAVEUI_TEXT_SIZE, text, "");
}

// Calls the interface only while an overlay is up; a shownType of -1 stands for none.
void closeOverlay() {
  if (g_flow.shownType >= 0) g_calls.showOverlay(nullptr);
  g_flow.shownType = -1;
}

// Shows the current message in the overlay of its type.
void showMessage(const SaveFlowState& row) {
  closeOverlay();
  const int32_t type = g_flow.type;
  // A type outside the table must not index it, and kTypeClose has no overlay name. Either way the
  // old overlay is already closed.
  if (type < 0 || type > kTypeLast || type == kTypeClose) return;
  const OverlayType& t = kTypes[type];
  const int32_t b1 = type == kTypeBoolOwn ? row.button1 : t.button1;
  const int32_t b2 = type == kTypeBoolOwn ? row.button2 : t.button2;
  // Has to come before the buttons and the text, as the real calls find the screen by the name
  // stored here.
  g_calls.showOverlay(t.name);
  g_flow.shownType = type;
  g_calls.setButtons(b1 ? g_calls.getString(b1) : nullptr, b2 ? g_calls.getString(b2) : nullptr);
  g_calls.setText(g_flow.text);
}

// Leaves saveInProgress as it is; follow() clears that when a run reaches its close code.
void enterNoState() {
  closeOverlay();
  g_flow.current = SAVEUI_NO_STATE;
  g_flow.next = SAVEUI_NEXT_NONE;
  g_flow.text[0] = 0;
  g_flow.textId = 0;
}

void clearRunFlags() {
  g_flow.silentRun = 0;
  g_flow.success = 0;
  g_flow.answer = 0;
}

// Runs the step of a requested next code.
void follow(int32_t code) {
  // The back code leads to the remembered state, and any code other than these two is taken as a
  // state number.
  if (code == SAVEUI_NEXT_CLOSE) {
    enterNoState();
    g_calls.setUiActive(1);
    IV_mainState.saveInProgress = 0;
    return;
  }
  SAVEUI_setState(code == SAVEUI_NEXT_BACK ? g_flow.remembered : code);
}

// A request the state made and the save system refused: the state goes on
// as at a file access error, unless it has asked for its next state already.
void takeRefusal() {
  if (!g_flow.refused) return;
  g_flow.refused = 0;
  if (g_flow.next == SAVEUI_NEXT_NONE) g_flow.next = SAVEUI_mapResult(SAVE_ERR_OPEN);
}

// Turns the answer, or the lack of one, into a next code according to the overlay type. Answer 1
// is the first button and 2 the second. If the row's own code is SAVEUI_NEXT_NONE, the state
// simply goes on waiting.
void buttons(const SaveFlowState& row) {
  const int32_t a = g_flow.answer;
  int32_t next = SAVEUI_NEXT_NONE;
  bool button = false;
  switch (g_flow.type) {
    case kTypeOk:
      // In a silent run the message is not shown and nobody can answer it, so a silent row goes on
      // without a button.
      if (a == 1) next = row.next1, button = true;
      else if (row.silent && g_flow.silentRun) next = row.next1;
      break;
    case kTypeIconOk:
      if (a == 1) next = row.next1, button = true;
      break;
    case kTypeBool:
    case kTypeBoolYesNo:
      if (a == 1) next = row.next1, button = true;
      if (a == 2) next = row.next2, button = true;
      break;
    case kTypeBoolSwapped:
      // The same two buttons with their targets exchanged: answer 1 takes next2.
      if (a == 1) next = row.next2, button = true;
      if (a == 2) next = row.next1, button = true;
      break;
    case kTypeCardSelect:
    case kTypeBoolOwn:
    case kTypeContinue:
      // Any answer other than 0 and 1 takes next2.
      if (a) next = a == 1 ? row.next1 : row.next2, button = true;
      break;
    case kTypeClose:
      next = row.next1;
      break;
    case kTypeNoInput:
    case kTypeFirstSave:
    case kTypeAutoSave:
    case kTypeCheckpoint:
      // These overlays have no buttons. A row with a step function has to ask for its next state
      // itself; a row without one goes on from here.
      if (!row.firstFrame && !row.perFrame) next = row.next1;
      break;
    default:
      break;
  }
  if (next == SAVEUI_NEXT_NONE) return;
  g_flow.next = next;
  // A pressed button takes effect at once, while a step without one still waits out the message
  // time.
  if (button) g_flow.wait = 0;
}

}  // namespace

// An id used by several types is visited more than once. The button ids held in the state rows are
// not visited.
void SAVEUI_overlayStringIds(void (*visit)(int32_t id, void* user), void* user) {
  for (const OverlayType& t : kTypes) {
    if (t.button1 > 0) visit(t.button1, user);
    if (t.button2 > 0) visit(t.button2, user);
  }
  visit(kSlotNameText, user);
}

// --- Set-up ---------------------------------------------------------------------

void SAVEUI_setCalls(const SaveUiCalls* calls) {
  // Null starts from an empty set, so a caller can return to the real calls after using others.
  g_calls = calls ? *calls : SaveUiCalls{};
  HOOK_fill(g_calls, kRealCalls);
}

void SAVEUI_setHooks(const SaveUiHooks* hooks) {
  g_hooks = hooks ? *hooks : SaveUiHooks{};
  HOOK_fillNeutral(g_hooks);
}

// Resets the record without closing an overlay that is still up. Calls and hooks set earlier are
// kept; one field of each set is tested to tell whether it was ever filled.
void SAVEUI_clear() {
  g_flow = SaveFlowVars{};
  g_flow.current = g_flow.previous = g_flow.remembered = SAVEUI_NO_STATE;
  g_flow.next = SAVEUI_NEXT_NONE;
  g_flow.shownType = -1;
  g_shownOverlay = nullptr;
  for (int32_t i = 0; i < SAVEUI_STATE_COUNT; ++i) saveui_table()[i].counter = 0;
  if (!g_calls.requestCheck) SAVEUI_setCalls(nullptr);
  if (!g_hooks.titleLayer) SAVEUI_setHooks(nullptr);
}

void SAVEUI_registerOverlays() {
  for (size_t i = 0; i < sizeof g_overlays / sizeof g_overlays[0]; ++i)
    UI_registerOverlay(kOverlayNames[i], &g_overlays[i]);
}

const UiOverlayDesc* SAVEUI_overlayDesc(const char* name) {
  // The test of name stops the loop before strcasecmp could get a null. The comparison ignores
  // case.
  for (size_t i = 0; name && i < sizeof g_overlays / sizeof g_overlays[0]; ++i)
    if (strcasecmp(name, kOverlayNames[i]) == 0) return &g_overlays[i];
  return nullptr;
}

SaveFlowVars* saveui_vars() { return &g_flow; }
const SaveUiCalls& saveui_calls() { return g_calls; }
const SaveUiHooks& saveui_hooks() { return g_hooks; }
void saveui_request(int32_t next) { g_flow.next = next; }

void saveui_pauseGame() {
  // The mark keeps a second call from pausing the sounds again, and lets saveui_resumeGame act
  // only on a pause made here.
  if (g_flow.pausedGame) return;
  IV_mainState.frozen = 1;
  g_calls.pauseSounds();
  g_flow.pausedGame = 1;
}

void saveui_resumeGame() {
  if (!g_flow.pausedGame) return;
  IV_mainState.frozen = 0;
  g_calls.resumeSounds();
  g_flow.pausedGame = 0;
}

// Only marks the refusal, because the request may come from a row's entry function and
// SAVEUI_setState clears next after that call. The mark outlasts it, and takeRefusal() turns it
// into a next code.
void saveui_asked(int ok) {
  if (!ok) g_flow.refused = 1;
}

int32_t saveui_idleOrGiveUp() {
  if (g_calls.isIdle()) return 1;
  // frames counts finished updates, so the 1 adds the current one. When the limit is reached,
  // result 18 leads to state 34. A next code already set is kept, and the return value is still 0.
  if (g_flow.frames + 1 >= SAVEUI_IDLE_FRAMES && g_flow.next == SAVEUI_NEXT_NONE) g_flow.next = SAVEUI_mapResult(18);
  return 0;
}

// --- Life cycle -------------------------------------------------------------------

void SAVEUI_enter(UiScreen* screen) {
  if (!g_calls.requestCheck) SAVEUI_setCalls(nullptr);
  if (!g_hooks.titleLayer) SAVEUI_setHooks(nullptr);
  // Only the outermost entry resets the states and enables saving. A nested one keeps the current
  // state but still replaces the screen and clears the run flags. Two entries need two exits.
  if (g_flow.nesting++ == 0) {
    g_flow.current = g_flow.previous = g_flow.remembered = SAVEUI_NO_STATE;
    g_flow.next = SAVEUI_NEXT_NONE;
    g_flow.backTarget = SAVEUI_NO_STATE;
    g_flow.shownType = -1;
    g_flow.enabled = 1;
    g_calls.enable(1);
    for (int32_t& w : g_flow.slotStatus) w = 0;
  }
  g_flow.screen = screen;
  clearRunFlags();
  g_calls.makeGlobalFolder();
}

void SAVEUI_exit(UiScreen*) {
  // An exit without an entry is ignored, so the count cannot fall below 0.
  if (g_flow.nesting <= 0) return;
  if (--g_flow.nesting > 0) return;
  g_hooks.titleLayer(0);
  // From here on SAVEUI_update returns 0, even if a state is still current.
  g_flow.enabled = 0;
  g_calls.enable(0);
}

void SAVEUI_setIcon(UiObject* icon) { g_flow.icon = icon; }

// --- States -----------------------------------------------------------------------

int32_t SAVEUI_setState(int32_t state) {
  // A number outside the table ends the run instead of indexing the table.
  if (state < 0 || state >= SAVEUI_STATE_COUNT) {
    enterNoState();
    return 0;
  }
  SaveFlowState& row = saveui_table()[state];
  // A new run has no remembered state of its own yet, so the back code leads to the start
  // function's backTarget until a row with the remember mark is entered.
  if (g_flow.current == SAVEUI_NO_STATE) g_flow.remembered = g_flow.backTarget;
  g_flow.previous = g_flow.current;
  g_flow.wait = 1;
  // wait is already 1 here, so the entry function can clear it for this state. If it returns
  // non-zero, the change stops: current, next and the message stay as the entry function left
  // them.
  if (row.entry)
    if (const int32_t cancel = row.entry(&row)) return cancel;
  // Cleared after the entry call, so a next code set by the entry function does not last.
  g_flow.next = SAVEUI_NEXT_NONE;
  g_flow.current = state;
  if (row.remember) g_flow.remembered = state;

  // The text, its argument kind and overlay type.
  bool keepTimer = false;
  bool keepOverlay = false;
  if (row.text == SAVEUI_TEXT_KEEP) {
    keepTimer = true;
    keepOverlay = true;
  } else {
    // The same text in two states in a row counts as one message: after 2 seconds in the first, 1
    // more in the second is enough. A negative id starts the time again.
    keepTimer = row.text >= 0 && row.text == g_flow.textId;
    g_flow.textId = row.text;
    g_flow.argKind = row.argKind;
    g_flow.type = row.type;
    if (row.text == SAVEUI_TEXT_FORMAT) {
      g_flow.text[0] = 0;
      if (row.format) {
        char16_t wide[SAVEUI_TEXT_SIZE];
        const size_t n = std::strlen(row.format);
        size_t i = 0;
        // Going through unsigned char keeps bytes above 127 from becoming negative. A longer
        // string is cut to leave room for the final 0.
        for (; i < n && i + 1 < SAVEUI_TEXT_SIZE; ++i) wide[i] = static_cast<unsigned char>(row.format[i]);
        wide[i] = 0;
        formatText(wide, row.argKind);
      }
    } else {
      formatText(g_calls.getString(row.text), row.argKind);
    }
  }

  // These two types are shown even when their text is empty.
  const bool noText = g_flow.text[0] == 0 && g_flow.type != kTypeIconOk && g_flow.type != kTypeCardSelect;
  if (noText || (row.silent && g_flow.silentRun)) {
    closeOverlay();
  } else {
    // With a kept text an overlay of the same type stays up untouched; otherwise it is closed and
    // shown again with this row's buttons.
    if (!keepOverlay || g_flow.shownType != g_flow.type) showMessage(row);
    // An answer given to the previous message must not count for this one.
    g_flow.answer = 0;
    if (g_flow.silentRun) {
      // The run must show a message: it stops being silent and holds the game.
      g_flow.silentRun = 0;
      saveui_pauseGame();
      if (g_flow.icon) UI_hideObject(g_flow.icon);
    }
  }
  g_flow.frames = 0;
  if (!keepTimer) g_flow.seconds = 0.0f;
  return 0;
}

// Returns 1 while the run goes on. A frame runs the row's step, then the buttons, then the clock;
// step and buttons are skipped once a next code is pending.
int32_t SAVEUI_update(UiScreen*, int32_t) {
  if (!g_flow.enabled || g_flow.current == SAVEUI_NO_STATE) return 0;
  SaveFlowState& row = saveui_table()[g_flow.current];
  // Catches a refusal left by the row's entry function. The second call below catches one from
  // this frame's step, before the buttons are read.
  takeRefusal();
  if (g_flow.next == SAVEUI_NEXT_NONE) {
    // firstFrame takes the place of perFrame in the first update. A row without firstFrame gets
    // perFrame from the start.
    if (g_flow.frames == 0 && row.firstFrame) row.firstFrame(&row);
    else if (row.perFrame) row.perFrame(&row);
  }
  takeRefusal();
  if (g_flow.next == SAVEUI_NEXT_NONE) {
    // The card selection is never registered: any button answers it.
    if (g_flow.type == kTypeCardSelect && g_calls.menuInput(8)) g_flow.answer = 1;
    buttons(row);
  }
  ++g_flow.frames;
  g_flow.seconds += SYS_frameTiming.frameTime;
  // A code set after 1 second is held until 3 seconds have passed. Buttons are no longer read in
  // that time, so only clearing wait shortens it.
  if (g_flow.next == SAVEUI_NEXT_NONE || (g_flow.wait && g_flow.seconds < kMessageSeconds)) return 1;
  follow(g_flow.next);
  return g_flow.current != SAVEUI_NO_STATE;
}

// Only stores the answer. The state changes in a later SAVEUI_update, not inside the overlay's
// callback.
void SAVEUI_answer(int32_t result) { g_flow.answer = result; }

// Holds for the current state only, as SAVEUI_setState turns the wait on again.
void SAVEUI_skipWait() { g_flow.wait = 0; }

int32_t SAVEUI_mapResult(int32_t result) {
  for (const ResultMap& m : kResultMap)
    if (m.result == result) return m.next;
  return SAVEUI_NEXT_NONE;
}

void SAVEUI_commandDone(const SaveCommand* command) {
  if (!command || g_flow.current == SAVEUI_NO_STATE) return;
  SaveFlowState& row = saveui_table()[g_flow.current];
  // The row's handler goes first, and a next code it sets wins. Otherwise a failure is mapped
  // here, for example result 2 to state 21, except for the check command, whose failures are left
  // to the handler.
  if (row.done) row.done(&row, command);
  if (g_flow.next == SAVEUI_NEXT_NONE && command->result != 0 && command->code != SAVE_CMD_CHECK)
    g_flow.next = SAVEUI_mapResult(command->result);
}

// --- Starting a run ---------------------------------------------------------------

void SAVEUI_startCheck() {
  g_flow.backTarget = 0;
  SAVEUI_setState(0);
}

void SAVEUI_startScan(int32_t silent) {
  g_flow.silentRun = silent;
  // Set before SAVEUI_setState, which copies it to remembered when no state is current.
  g_flow.backTarget = 64;
  SAVEUI_setState(64);
}

// The device and slot stay those of the last operation.
void SAVEUI_showNoDevice(int32_t) {
  g_flow.backTarget = 21;
  SAVEUI_setState(21);
}

void SAVEUI_startAutoSave(int32_t silent) {
  g_flow.silentRun = silent;
  g_flow.success = 0;
  g_flow.retryMark = 0;
  g_flow.overwriteMark = 1;
  // The autosave slot becomes the operation's slot, so the numbers in the messages and the summary
  // reads refer to it.
  g_flow.device = g_flow.autoDevice;
  g_flow.slot = g_flow.autoSlot;
  const int32_t state = g_flow.autoSaveSlot ? 3 : 49;
  g_flow.backTarget = state;
  SAVEUI_setState(state);
}

void SAVEUI_setOperation(int32_t device, int32_t slot) {
  clearRunFlags();
  g_flow.overwriteMark = 0;
  g_flow.retryMark = 0;
  g_flow.playTime = 0;
  // Must come after clearRunFlags(), which sets success to 0.
  g_flow.success = 1;
  g_flow.autoSaveSlot = 1;
  g_flow.device = g_flow.autoDevice = device;
  g_flow.slot = g_flow.autoSlot = slot;
}

// Unlike SAVEUI_setOperation, this leaves the autosaves' device and slot as they are.
void SAVEUI_startRun(int32_t device, int32_t slot, int32_t state) {
  clearRunFlags();
  g_flow.device = device;
  g_flow.slot = slot;
  g_flow.backTarget = state;
  SAVEUI_setState(state);
}

int32_t SAVEUI_readSlotSummary(int32_t device, int32_t slot, SaveSlotSummary* summary, int32_t* optionsValid) {
  const SlotHeader* header = g_calls.getSlotHeader(device, slot);
  const uint8_t* block = g_calls.getSlotUserData(device, slot);
  const uint32_t size = header ? header->userSize : 0;
  // A size above the int32_t range is capped, so the cast cannot give a negative one. Without a
  // header the size is 0.
  return SAVEUI_readSummary(block, size > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(size), summary,
                            optionsValid);
}

namespace {

// The summary in the user block of the operation's slot; 0 without one.
int32_t readSlotSummary(SaveSlotSummary* summary, int32_t* optionsValid) {
  return SAVEUI_readSlotSummary(g_flow.device, g_flow.slot, summary, optionsValid);
}

}  // namespace

void SAVEUI_readPlayTime() {
  SaveSlotSummary summary;
  g_flow.playTime = readSlotSummary(&summary, nullptr) ? SAVEUI_summarySeconds(&summary) : 0;
}

int32_t SAVEUI_applySlotOptions() {
  SaveSlotSummary summary;
  int32_t valid = 0;
  // A readable summary is not enough: its options must be marked valid too, or the current ones
  // stay.
  if (!readSlotSummary(&summary, &valid) || !valid) return 0;
  IV_applyOptions(&summary.options);
  return 1;
}

// --- Queries ----------------------------------------------------------------------

int32_t SAVEUI_isSlotDamaged(int32_t device, int32_t slot) {
  // The range test protects the index into slotStatus below. That array is kept by slot alone, so
  // its marks apply whatever the device.
  if (slot < 0 || slot >= kSlots) return 0;
  const SlotHeader* h = g_calls.getSlotHeader(device, slot);
  // Packets without the complete flag count as damage even when slotStatus holds 0.
  if (h && (h->flags & SAVE_FLAG_PACKETS) && !(h->flags & SAVE_FLAG_COMPLETE)) return 1;
  return g_flow.slotStatus[slot] != 0;
}

int32_t SAVEUI_isSlotInUse(int32_t device, int32_t slot) {
  const SlotHeader* h = g_calls.getSlotHeader(device, slot);
  // Either flag is enough, so a slot holding only a user block counts as in use.
  return h && (h->flags & (SAVE_FLAG_PACKETS | SAVE_FLAG_USER_BLOCK)) ? 1 : 0;
}

int32_t SAVEUI_countSlots(int32_t device, int32_t damaged) {
  // A slot that is both in use and damaged counts once. With slot 0 in use, slot 1 only damaged
  // and slot 2 neither, the result is 1, or 2 when damaged is non-zero.
  int32_t n = 0;
  for (int32_t slot = 0; slot < kSlots; ++slot)
    n += SAVEUI_isSlotInUse(device, slot) || (damaged && SAVEUI_isSlotDamaged(device, slot)) ? 1 : 0;
  return n;
}

int32_t SAVEUI_getState() { return g_flow.current; }
int32_t SAVEUI_succeeded() { return g_flow.success; }
int32_t SAVEUI_hasAutoSaveSlot() { return g_flow.autoSaveSlot; }
int32_t SAVEUI_pausedGame() { return g_flow.pausedGame; }
int32_t SAVEUI_playTime() { return g_flow.playTime; }
// A silent row still formats its text while no overlay is up, so the overlay decides and not the
// text buffer.
const char16_t* SAVEUI_getText() { return g_flow.shownType >= 0 ? g_flow.text : u""; }

void SAVEUI_cmdIfNotAutoSaveGoto(const SeArg* args, int32_t) {
  // With an autosave slot set the command does nothing and the script runs on; without one it
  // jumps to the target in args[0].
  if (g_flow.autoSaveSlot || !args) return;
  SE_setJumpTarget(args[0].v.i);
  SE_setResult(SE_RESULT_JUMP);
}
