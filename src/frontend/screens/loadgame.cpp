#include "frontend/screens/loadgame.h"

#include <cstdint>

#include "frontend/save/saveflow.h"
#include "frontend/save/summary.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/startup.h"
#include "frontend/util/activepad.h"
#include "frontend/util/autosave.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "level/rules/save.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"
#include "world/clock/gameclock.h"
#include "world/save/save.h"

namespace {

enum : int32_t {
  kTitleText = 468,     // loading
  kNewGameText = 577,   // starting a new game
  kCountText = 156,     // "%d/%d": a count and its maximum
  kTimeText = 469,      // play hours
  kNoTimeText = 470,    // the time text until filled
  kSlotNameText = 608,  // "Game %d"
  kTextUnits = 128,
};

// The largest count of each pickup a game can hold, shown after the count.
constexpr int32_t kCountMaximum[4] = {12, 8, 8, 4};  // health, tablets, amulets, coins

struct TableRow {
  UiObjectId id;  // a layout object, or 0 for a text made here
  int32_t visible;
  int32_t string;
  float x, y;  // of a made text: -1..1 across, 1..-1 down
};

constexpr float kCountX[LOADGAME_SLOTS] = {-0.48f, 0.05f, 0.58f};
constexpr float kTimeX[LOADGAME_SLOTS] = {-0.53f, 0.0f, 0.53f};
constexpr float kPieceY[5] = {0.45f, 0.3f, 0.15f, 0.0f, -0.15f};

// Rows: 'TITL', '0003', 'RETU'; then per group of three (slots 1..3) the
// icons 'HEA', 'TAB', 'AMU', 'COI', the borders 'BOR', the names 'GAM' and
// the highlights 'GLO'; then the made texts, piece by piece (health,
// tablets, amulets, coins, time), slot by slot.
enum : int32_t {
  kRowTitle = 0,
  kRowTitleBar = 1,
  kRowReturn = 2,
  kRowIcons = 3,  // 4 icon groups of 3
  kRowBorders = 15,
  kRowNames = 18,
  kRowGlow = 21,
  kRowTexts = 24,  // 5 pieces of 3
};

struct Table {
  TableRow rows[LOADGAME_ROWS];
};

constexpr UiObjectId slotId(char a, char b, char c, int32_t slot) {
  return static_cast<UiObjectId>(static_cast<uint8_t>(a)) << 24 | static_cast<UiObjectId>(static_cast<uint8_t>(b)) << 16 |
         static_cast<UiObjectId>(static_cast<uint8_t>(c)) << 8 | static_cast<uint8_t>('1' + slot);
}

constexpr Table makeTable() {
  Table t{};
  t.rows[kRowTitle] = {UI_objectId("TITL"), 0, 0, 0, 0};
  t.rows[kRowTitleBar] = {UI_objectId("0003"), 0, 0, 0, 0};
  t.rows[kRowReturn] = {UI_objectId("RETU"), 0, 0, 0, 0};
  const char icons[4][3] = {{'H', 'E', 'A'}, {'T', 'A', 'B'}, {'A', 'M', 'U'}, {'C', 'O', 'I'}};
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t s = 0; s < LOADGAME_SLOTS; ++s)
      t.rows[kRowIcons + 3 * i + s] = {slotId(icons[i][0], icons[i][1], icons[i][2], s), 0, 0, 0, 0};
  for (int32_t s = 0; s < LOADGAME_SLOTS; ++s) {
    t.rows[kRowBorders + s] = {slotId('B', 'O', 'R', s), 0, 0, 0, 0};
    t.rows[kRowNames + s] = {slotId('G', 'A', 'M', s), 0, 0, 0, 0};
    t.rows[kRowGlow + s] = {slotId('G', 'L', 'O', s), 0, 0, 0, 0};
  }
  for (int32_t piece = 0; piece <= LOADGAME_TIME; ++piece)
    for (int32_t s = 0; s < LOADGAME_SLOTS; ++s) {
      const bool time = piece == LOADGAME_TIME;
      t.rows[kRowTexts + 3 * piece + s] = {0, 0, time ? kNoTimeText : kCountText, time ? kTimeX[s] : kCountX[s],
                                           kPieceY[piece]};
    }
  return t;
}
constexpr Table kTable = makeTable();
static_assert(kRowTexts + 15 == LOADGAME_ROWS);

struct LoadGameState {
  int32_t slot;
  int32_t device;
  int32_t state;
  UiScreen* screen;
  UiObject* objects[LOADGAME_ROWS];
  UiObject* icon;
  UiObject* unavailable[LOADGAME_SLOTS];
  TextStyle* style;
};
LoadGameState g_load;
int32_t g_loadMode = 1;  // 1 load a saved game, 0 start a new one

UiObject* row(int32_t r) { return g_load.objects[r]; }
void showRow(int32_t r) { UI_showObject(row(r)); }
void hideRow(int32_t r) { UI_hideObject(row(r)); }
void setRowText(int32_t r, const char16_t* text) {
  UiObject* o = row(r);
  if (o && o->type == 1 && o->data && text) UI_setText(static_cast<UiTextData*>(o->data), u"%s", text);
}

const SaveUiCalls& calls() { return saveui_calls(); }

int32_t devicePresent() {
  const SaveStatus* status = calls().getStatus();
  return status && status->devicePresent;
}

int32_t wrapSlot(int32_t slot) { return (slot % LOADGAME_SLOTS + LOADGAME_SLOTS) % LOADGAME_SLOTS; }

// A slot that holds a saved game that can be loaded.
bool available(int32_t slot) {
  return SAVEUI_isSlotInUse(g_load.device, slot) && !SAVEUI_isSlotDamaged(g_load.device, slot);
}

void runFeedback(int32_t key, void (*done)(void*), void* user) {
  g_gameHooks.ui.FEEDBACK_run(key, reinterpret_cast<void*>(done), user);
}

void fadedOut(void* user) { SCREEN_loadGameDone(static_cast<int32_t>(reinterpret_cast<intptr_t>(user))); }

void fadeOut(int32_t value) {
  g_load.state = LOADGAME_FADING;
  runFeedback(SCREEN_FEEDBACK_FADE_TO_BLACK, fadedOut, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

void makeStyle() {
  MEM_free(g_load.style);
  g_load.style = TEXT_copyStyle();
  if (!g_load.style) return;
  TextStyle& s = *g_load.style;
  s.colour[0] = s.colour[1] = s.colour[2] = s.colour[3] = 1.0f;
  s.justify = TEXT_JUSTIFY_CENTRE;
  s.scale = 0.6f;
}

void makeIcon(UiScreen* screen) {
  g_load.icon = UI_createObject(UI_objectId("icon"));
  if (!g_load.icon) return;
  UI_createShapeFile(g_load.icon, "$(GLOBAL)/ui/autosaving", 64.0f, 352.0f, 64.0f, 64.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  UI_addObject(screen, g_load.icon, 1);
  UI_hideObject(g_load.icon);
}

// Layout rows are found on the screen; the others become temporary texts.
void buildTable(UiScreen* screen) {
  for (int32_t r = 0; r < LOADGAME_ROWS; ++r) {
    const TableRow& t = kTable.rows[r];
    if (t.id) {
      g_load.objects[r] = UI_findObject(t.id, screen);
      continue;
    }
    UiObject* o = g_load.style ? UI_createObject(LOADGAME_TEXT_ID_BASE + static_cast<UiObjectId>(r)) : nullptr;
    if (!o) continue;
    // The text first: making it marks the object permanent. Added as a
    // temporary object even when its text cannot be made, so that the
    // screen frees it as it is left.
    UI_createText(o, (t.x + 1.0f) * 320.0f, (1.0f - t.y) * 240.0f, g_load.style, u"%s", LANG_getString(t.string));
    UI_addObject(screen, o, 1);
    g_load.objects[r] = o;
  }
  for (int32_t r = 0; r < LOADGAME_ROWS; ++r) UI_setObjectVisible(row(r), kTable.rows[r].visible);
}

int32_t textRow(int32_t slot, int32_t piece) { return kRowTexts + 3 * piece + slot; }

void showSummary(int32_t slot, int32_t visible) {
  for (int32_t i = 0; i < 4; ++i) UI_setObjectVisible(row(kRowIcons + 3 * i + slot), visible);
  for (int32_t piece = 0; piece <= LOADGAME_TIME; ++piece) UI_setObjectVisible(row(textRow(slot, piece)), visible);
}

// The slot's counts and play time from its summary. The summary comes from
// a file the player can change: its values are the clamped ones of the
// summary reader, and each table text is filled only when its conversions
// are those of the values, else shown as written.
void fillSummary(int32_t slot) {
  SaveSlotSummary summary;
  SAVEUI_readSlotSummary(g_load.device, slot, &summary, nullptr);
  const int32_t counts[4] = {summary.healthSlots, summary.titanTablets, summary.priestAmulets, summary.emperorCoins};
  char16_t text[kTextUnits];
  for (int32_t piece = 0; piece < 4; ++piece) {
    STR_printfCheckedW(text, kTextUnits, LANG_getString(kCountText), "dd", counts[piece], kCountMaximum[piece]);
    setRowText(textRow(slot, piece), text);
  }
  STR_printfCheckedW(text, kTextUnits, LANG_getString(kTimeText), "d", static_cast<int32_t>(summary.hours));
  setRowText(textRow(slot, LOADGAME_TIME), text);
}

void showSlotPanel() {
  for (int32_t s = 0; s < LOADGAME_SLOTS; ++s) {
    showRow(kRowBorders + s);
    showRow(kRowNames + s);
  }
  if (g_load.slot >= 0) hideRow(kRowGlow + g_load.slot);
  g_load.slot = -1;
  SCREEN_loadGameSelectSlot(0);
  for (int32_t s = 0; s < LOADGAME_SLOTS; ++s) {
    // An unavailable slot shows its marker and nothing of a summary.
    const bool unavailable = SAVEUI_isSlotDamaged(g_load.device, s);
    const bool inUse = !unavailable && SAVEUI_isSlotInUse(g_load.device, s);
    if (inUse) fillSummary(s);
    showSummary(s, inUse);
    UI_setObjectVisible(g_load.unavailable[s], unavailable);
  }
}

void choose() {
  if (!g_loadMode) {
    if (devicePresent()) showSlotPanel();
    else g_load.state = LOADGAME_NEW_NO_DEVICE;
    return;
  }
  // Damaged slots count as the title counts them: the panel shows them
  // marked, and the player goes back from there.
  if (SAVEUI_countSlots(g_load.device, 1) == 0 || !devicePresent()) {
    g_load.state = LOADGAME_NO_GAMES;
    return;
  }
  showSlotPanel();
}

// The flow retries on device 0: the slot is the first whose status word the
// last scan set, else the last slot.
void retry() {
  if (!g_loadMode) {
    saveui_request(SAVEUI_NEXT_CLOSE);
    return;
  }
  const SaveFlowVars* v = saveui_vars();
  const int32_t slot = v->slotStatus[0] ? 0 : v->slotStatus[1] ? 1 : 2;
  SAVEUI_startRun(0, slot, 69);
}

void choosing(int32_t modal) {
  if (modal) return;
  if (UI_menuInput(4)) {
    SCREEN_loadGameSelectSlot(g_load.slot - 1);
  } else if (UI_menuInput(5)) {
    SCREEN_loadGameSelectSlot(g_load.slot + 1);
  } else if (UI_menuInput(0) && g_load.slot >= 0) {
    g_load.state = LOADGAME_WORKING;
    // The chosen slot is the game's: its autosaves write there.
    SAVEUI_setOperation(g_load.device, g_load.slot);
    SAVEUI_startRun(g_load.device, g_load.slot, g_loadMode ? 2 : 1);
  } else if (UI_menuInput(1)) {
    fadeOut(0);
  } else if (!devicePresent()) {
    g_load.state = LOADGAME_LEAVING;
    SAVEUI_showNoDevice(0);
  }
}

void setPlayClock(uint32_t hours, uint32_t minutes, uint32_t seconds) {
  CLOCK_setDays(0);
  CLOCK_setHours(hours);
  CLOCK_setMinutes(minutes);
  CLOCK_setSeconds(seconds);
}

// The flow's run has ended: a loaded game takes its play time and options
// from the slot's summary; a new game starts its clock at 0.
void working() {
  if (!SAVEUI_succeeded()) {
    if (devicePresent()) SCREEN_loadGameSetState(LOADGAME_CHOOSING);
    else fadeOut(0);
    return;
  }
  SaveSlotSummary summary;
  if (!g_loadMode || !SAVEUI_isSlotInUse(g_load.device, g_load.slot) ||
      !SAVEUI_readSlotSummary(g_load.device, g_load.slot, &summary, nullptr)) {
    setPlayClock(0, 0, 0);
  } else {
    setPlayClock(summary.hours, summary.minutes, summary.seconds);
    // The run's device and slot are the flow's operation.
    SAVEUI_applySlotOptions();
    const SlotHeader* header = calls().getSlotHeader(g_load.device, g_load.slot);
    if (header && (header->flags & SAVE_FLAG_PACKETS)) UTIL_hideAutoSaveIcon();
  }
  fadeOut(1);
}

}  // namespace

void SCREEN_loadGameSetNew(int32_t isNew) { g_loadMode = isNew == 0 ? 1 : 0; }

void SCREEN_loadGameEnter(UiScreen* screen) {
  g_load = LoadGameState{};
  g_load.screen = screen;
  UI_loadLayout(screen, "$(UI)/newUI/layouts/loadsave.slf", 1);
  UTIL_setupMessageBox(screen, 2);
  makeStyle();
  makeIcon(screen);
  SAVEUI_enter(screen);
  SAVEUI_setIcon(g_load.icon);
  buildTable(screen);
  char16_t name[kTextUnits];
  for (int32_t s = 0; s < LOADGAME_SLOTS; ++s) {
    STR_printfCheckedW(name, kTextUnits, LANG_getString(kSlotNameText), "d", s + 1);
    setRowText(kRowNames + s, name);
  }
  g_load.slot = -1;
  g_load.device = 0;
  g_load.state = LOADGAME_ENTERING;
  SCREEN_loadGameSetState(LOADGAME_SCANNING);
  for (int32_t s = 0; s < LOADGAME_SLOTS; ++s) {
    g_load.unavailable[s] = UI_findObject(slotId('U', 'N', 'A', s), screen);
    UI_hideObject(g_load.unavailable[s]);
  }
}

void SCREEN_loadGameExit(UiScreen* screen) {
  MEM_free(g_load.style);
  SAVEUI_setIcon(nullptr);
  SAVEUI_exit(screen);
  // The screen's temporary objects go with it.
  const int32_t state = g_load.state;
  g_load = LoadGameState{};
  g_load.slot = -1;
  g_load.state = state;
}

void SCREEN_loadGameSetState(int32_t state) {
  g_load.state = state;
  switch (state) {
    case LOADGAME_SCANNING:
      SAVEUI_startScan(1);
      break;
    case LOADGAME_RETRY:
      retry();
      break;
    case LOADGAME_CHOOSING:
      choose();
      break;
    default:
      break;
  }
}

void SCREEN_loadGameSetDevice(int32_t device) { g_load.device = device; }

void SCREEN_loadGameSelectSlot(int32_t slot) {
  const int32_t step = slot < g_load.slot ? -1 : 1;
  slot = wrapSlot(slot);
  if (g_loadMode) {
    bool any = false;
    for (int32_t s = 0; s < LOADGAME_SLOTS; ++s) any = any || available(s);
    if (!any) return;
    while (!available(slot)) slot = wrapSlot(slot + step);
  }
  const char16_t* title = LANG_getString(g_loadMode ? kTitleText : kNewGameText);
  setRowText(kRowTitle, title);
  setRowText(kRowReturn, title);
  showRow(kRowTitle);
  showRow(kRowTitleBar);
  showRow(kRowReturn);
  if (g_load.slot >= 0 && g_load.slot < LOADGAME_SLOTS) hideRow(kRowGlow + g_load.slot);
  g_load.slot = slot;
  showRow(kRowGlow + slot);
}

void SCREEN_loadGameUpdate(UiScreen* screen, int32_t modal) {
  UTIL_checkController(1, 1);
  if (SAVEUI_update(screen, 0)) return;
  switch (g_load.state) {
    case LOADGAME_SCANNING:
      SCREEN_loadGameSetState(LOADGAME_CHOOSING);
      break;
    case LOADGAME_RETRY:
      SCREEN_loadGameSetState(SAVEUI_succeeded() ? LOADGAME_SCANNING : LOADGAME_CHOOSING);
      break;
    case LOADGAME_NEW_NO_DEVICE:
      if (SAVEUI_succeeded()) SCREEN_loadGameSetState(LOADGAME_WORKING);
      else fadeOut(0);
      break;
    case LOADGAME_CHOOSING:
      choosing(modal);
      break;
    case LOADGAME_WORKING:
      working();
      break;
    case LOADGAME_LEAVING:
    case LOADGAME_NO_GAMES:
      // Nothing to load: once the flow has nothing more to show, back to
      // the title.
      fadeOut(0);
      break;
    default:
      break;
  }
}

void SCREEN_loadGameDone(int32_t value) {
  UTIL_closeControllerMessage();
  if (value == 0) {
    UTIL_resetActivePad();
    UI_gotoScreen("Title");
  } else {
    UI_gotoScreen("Loading");
  }
}

int32_t SCREEN_loadGameState() { return g_load.state; }
int32_t SCREEN_loadGameSlot() { return g_load.slot; }
int32_t SCREEN_loadGameDevice() { return g_load.device; }

UiObject* SCREEN_loadGameSummaryText(int32_t slot, int32_t piece) {
  if (slot < 0 || slot >= LOADGAME_SLOTS || piece < 0 || piece > LOADGAME_TIME) return nullptr;
  return row(textRow(slot, piece));
}

UiScreen* SCREEN_registerLoadGame() {
  return UI_registerScreen("LOADGAME", SCREEN_loadGameEnter, SCREEN_loadGameExit, SCREEN_loadGameUpdate);
}

void SCREEN_loadGameStringIds(void (*visit)(int32_t id, void* user), void* user) {
  const int32_t named[] = {kTitleText, kNewGameText, kCountText, kTimeText, kNoTimeText, kSlotNameText};
  for (int32_t id : named) visit(id, user);
  for (const TableRow& row : kTable.rows)
    if (row.string > 0) visit(row.string, user);
}
