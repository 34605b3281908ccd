/*
 * Runs six debug screens on one shared state and one set of helpers: a hub that leads to the
 * level, weapon, pickup, collectable and cheat screens. Each enter function calls begin, which
 * replaces g_debug and draws the backdrop, then adds text items and makes lists over them. Each
 * update hands the list in use to listStep, which calls a choose or a leave function. List 0 is a
 * screen's main list, and where there are sub-lists, list n + 1 belongs to main row n. The rows
 * come from constant tables, except the pickup rows, which are built on first use.
 */
#include "frontend/screens/debugmenus.h"

#include "frontend/util/util.h"
#include "frontend/util/warp.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "level/rules/pickups.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/input/pad.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/objects/list.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/font.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"

namespace {

enum : uint32_t { kConfirmButton = 0x200, kBackButtons = 0x800 | 0x10 };
enum : int32_t { kFrameBarOffNow = 13, kOwnedText = 404, kNotOwnedText = 405, kOnText = 38, kOffText = 39 };
enum : int32_t { kDebugTitle = 41, kLevelTitle = 59, kPickupTitle = 50, kCheatsTitle = 414, kWeaponTitle = 421 };
enum : int32_t { kMaxLists = 6, kMaxItems = 32 };

// Shared by all the screens. SCREEN_registerDebug fills in the looks once, and begin renews only
// the font.
TextStyle g_styles[DEBUG_STYLES];
int32_t g_stylesMade = 0;
// The hub's item that its list starts on next time.
int32_t g_hubItem = 0;

// One screen's state: its lists with their items, and per-row values and
// texts (toggle values, status texts).
struct DebugState {
  UiScreen* screen;
  UiObject* lists[kMaxLists];
  UiObject* items[kMaxLists][kMaxItems];
  int32_t counts[kMaxLists];
  UiObject* texts[kMaxItems];  // value or status text per row
  UiObject* titles[kMaxLists];
  // On the cheats screen the 0 or 1 of each toggle; on the weapon screen the chosen item of each
  // weapon's sub-list.
  int32_t values[kMaxItems];
  int32_t open;   // the open sub-list, -1 for the main list
  int32_t first;  // DEBUGPICKUP: the first row of the window
};
// Null while no debug screen is up or when its allocation failed, so enter and update functions
// check it before using the state. One screen owns it at a time.
DebugState* g_debug = nullptr;

float rowY(float top, float step, int32_t index) { return (1.0f - (top - step * static_cast<float>(index))) * 240.0f; }

// A visible text object of the screen, freed as the screen is left.
UiObject* addText(UiObjectId id, float x, float y, int32_t style, const char16_t* text) {
  UiObject* o = UI_createObject(id);
  if (!o) return nullptr;
  // Making the text marks the object permanent: it is added as temporary
  // afterwards (and removed, which frees it, when the text cannot be made).
  const UiTextData* made = UI_createText(o, x, y, &g_styles[style], u"%s", text ? text : u"");
  UI_addObject(g_debug->screen, o, 1);
  if (!made) {
    UI_removeObject(g_debug->screen, o);
    return nullptr;
  }
  UI_showObject(o);
  return o;
}

void setText(UiObject* o, const char16_t* text) {
  // Acts only on text objects, which are type 1, that have data. A null text becomes an empty one,
  // and the fixed "%s" keeps percent signs in a string from being read as a format.
  if (o && o->type == 1 && o->data) UI_setText(static_cast<UiTextData*>(o->data), u"%s", text ? text : u"");
}

// A text on or off: green with the first text, red with the second.
void setMark(UiObject* o, int32_t on, int32_t onText, int32_t offText) {
  setText(o, LANG_getString(on ? onText : offText));
  if (on)
    UI_setObjectBaseColour(o, 0.0f, 1.0f, 0.0f, 1.0f, UI_STATE_NORMAL, UI_CORNERS_ALL);
  else
    UI_setObjectBaseColour(o, 1.0f, 0.0f, 0.0f, 1.0f, UI_STATE_NORMAL, UI_CORNERS_ALL);
}

// List `n` over the items made so far, highlighted in blue.
UiObject* makeList(int32_t n, UiObjectId id) {
  UiObject* list = UI_createObject(id);
  if (!list) return nullptr;
  // Takes the items and count as they are now, so items have to be added before this call. On
  // failure lists[n] stays null, and listValue then answers -1, so nothing can be chosen.
  const UiListData* data = UI_createList(list, nullptr, g_debug->items[n], g_debug->counts[n], 0);
  UI_addObject(g_debug->screen, list, 1);
  if (!data) return nullptr;
  UI_setObjectColour(list, 0.0f, 0.0f, 1.0f, 1.0f, UI_STATE_HIGHLIGHTED, UI_CORNERS_ALL);
  g_debug->lists[n] = list;
  return list;
}

void addItem(int32_t n, UiObject* item) {
  // An item that could not be made is left out, and so is one beyond the kMaxItems that the array
  // holds.
  if (item && g_debug->counts[n] < kMaxItems) g_debug->items[n][g_debug->counts[n]++] = item;
}

// Sets the items and their list together. The items are handled first and do not depend on the
// list, so they can be hidden even when the list was not made.
void showList(int32_t n, int32_t visible) {
  UiObject* list = g_debug->lists[n];
  for (int32_t i = 0; i < g_debug->counts[n]; ++i) UI_setObjectVisible(g_debug->items[n][i], visible);
  if (!list) return;
  UI_setObjectVisible(list, visible);
  UI_setObjectState(list, visible ? UI_STATE_HIGHLIGHTED : UI_STATE_NORMAL);
}

// The chosen position in list n, or -1 when there is no list or its value lies outside the items;
// callers may index by any answer from 0 up.
int32_t listValue(int32_t n) {
  const int32_t at = g_debug->lists[n] ? UI_getListValue(g_debug->lists[n]) : -1;
  return at >= 0 && at < g_debug->counts[n] ? at : -1;
}

// The look every screen of the set shares: the back and, when given, the
// title. Allocates the state; the styles take the current text font, which a
// language change replaces.
void begin(UiScreen* screen, int32_t title, float titleY) {
  // Frees the state left by a previous debug screen before a new one takes its place.
  SCREEN_debugExit(screen);
  g_debug = static_cast<DebugState*>(MEM_alloc(sizeof(DebugState), MEM_ZERO_FILL));
  if (!g_debug) return;
  g_debug->screen = screen;
  // The zero fill would mean that sub-list 0 is open, so the main list has to be set here.
  g_debug->open = -1;
  FontRecord* font = FONT_find(0);
  for (TextStyle& style : g_styles) style.font = font;
  if (UiObject* back = UI_createObject(UI_objectId("BACK"))) {
    // Half-transparent black over the whole 640 x 480 screen. It is added before the title and the
    // rows.
    const UiShapeData* rect = UI_createRect(back, 0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 0.0f, 0.5f);
    UI_addObject(screen, back, 1);
    if (rect)
      UI_showObject(back);
    else
      UI_removeObject(screen, back);
  }
  // A negative title is for screens that bring their own, such as the weapon screen, or that have
  // none. The title takes slot 0 of `titles`.
  if (title >= 0) g_debug->titles[0] = addText(UI_objectId("titl"), 320.0f, titleY, DEBUG_STYLE_TITLE, LANG_getString(title));
}

bool confirmed() { return (PAD_getPressed(-1) & kConfirmButton) != 0; }
bool backed() { return (PAD_getPressed(-1) & kBackButtons) != 0; }

EntityRec* player() { return IV_getPlayer(); }

// The player's pickups and magic, through the utilities' calls.
void givePickup(int32_t type, int32_t slot) {
  if (util_ops().give) util_ops().give(type, slot, player(), nullptr);
}
void takeMagic(int32_t kind) {
  if (util_ops().setMagicOwned) util_ops().setMagicOwned(player(), kind, 0);
}

// --- DEBUG ---------------------------------------------------------------------

struct HubRow {
  int32_t text;
  const char id[5];
  const char* screen;
};
const HubRow kHubRows[] = {{406, "op01", "DEBUGLEVEL"},
                           {421, "op02", "DEBUGWEAPON"},
                           {50, "op03", "DEBUGPICKUP"},
                           {415, "op04", "DEBUGCOLLECTABLES"},
                           {414, "op05", "DEBUGCHEATS"}};
constexpr int32_t kHubCount = sizeof kHubRows / sizeof kHubRows[0];

// --- DEBUGLEVEL ----------------------------------------------------------------

struct LevelRow {
  int32_t level;
  int32_t text;
  const char id[5];
};
const LevelRow kLevelRows[] = {{0, 57, "txt1"},  {8, 67, "txt8"},   {2, 58, "txt3"},   {3, 63, "txt4"},
                               {9, 61, "txt9"},  {10, 65, "txtA"},  {6, 120, "txt6"},  {7, 121, "txt7"},
                               {11, 66, "txtB"}, {5, 124, "txt5"},  {12, 125, "txtC"}, {13, 186, "txtD"}};
constexpr int32_t kLevelCount = sizeof kLevelRows / sizeof kLevelRows[0];

// --- DEBUGCHEATS ---------------------------------------------------------------

void setInstagib(int32_t on) { IV_mainState.instagib = on; }
void setSmartbomb(int32_t on) { IV_mainState.smartbomb = on; }
// Heals the player to full over one second.
void restoreHealth(int32_t) {
  // The value passed in is ignored. The heal time is set before the state change, so that it is
  // already in place when the state starts; without player data nothing happens.
  EntityRec* p = player();
  PlayerDataBlock* d = PLAYER_data(p);
  if (!d) return;
  d->healTime = 1.0f;
  PLAYER_setState(p, PSTATE_RESTORE_HEALTH);
}
void fillMagic(int32_t) {
  if (PlayerDataBlock* d = PLAYER_data(player())) d->blood = d->bloodLimit;
}

struct CheatRow {
  int32_t text;
  int32_t toggle;  // 1: a value switched on and off
  void (*apply)(int32_t value);
};
// The two toggles must stay first and in this order, because SCREEN_debugCheatsEnter loads
// values[0] from instagib and values[1] from smartbomb.
const CheatRow kCheatRows[] = {{416, 1, setInstagib}, {419, 1, setSmartbomb}, {417, 0, restoreHealth}, {418, 0, fillMagic}};
constexpr int32_t kCheatCount = sizeof kCheatRows / sizeof kCheatRows[0];

// --- Pickups and collectables ----------------------------------------------------

// Gives the pickup to the player, or takes it away when owned; answers
// whether it is owned now.
int32_t togglePickup(int32_t type, int32_t slot) {
  // After giving, the answer is 1 without asking again whether the pickup is owned, so the mark
  // shows what was requested.
  if (PUP_isOwned(type, slot, player())) {
    PUP_removeOwned(type, slot, player());
    return 0;
  }
  givePickup(type, slot);
  return 1;
}

// One kind of collectable: its title string, the format for its items, the pickup type and its
// number of slots. No kind may have more slots than kStatusTexts, as the status texts are indexed
// by slot.
struct CollectableKind {
  int32_t title;
  int32_t item;  // a format taking the slot number
  int32_t type;
  int32_t slots;
};
const CollectableKind kCollectables[] = {{51, 407, 7, 12}, {408, 409, 4, 8}, {410, 411, 5, 4}, {412, 413, 6, 8}};
constexpr int32_t kCollectableKinds = sizeof kCollectables / sizeof kCollectables[0];
enum : int32_t { kStatusTexts = 12 };

// Makes ids such as "g007" for status text 7, shared by the screens that show a status beside
// their rows.
UiObjectId statusId(int32_t n) {
  char id[8];
  STR_printfN(id, sizeof id, "g%03d", n);
  return UI_layoutId(id);
}

struct PickupRow {
  int32_t text;
  int32_t type;
  int32_t slot;
};
PickupRow g_pickupRows[DEBUG_PICKUP_ROWS];
UiObjectId g_pickupIds[DEBUG_PICKUP_ROWS];
int32_t g_pickupRowsMade = 0;

// Type 10 slots 0-9, type 8 slots 0-5, type 9 slots 0-1, type 11 slots 0-7,
// each run of strings following on; objects 'op01' on, leaving out 'op11',
// 'op18' and 'op21'.
void makePickupRows() {
  // The tables outlive a screen, so they are built once, by whichever of the pickup screen and the
  // string check asks first. The runs make 10 + 6 + 2 + 8 = 26 rows, and DEBUG_PICKUP_ROWS has to
  // match that.
  if (g_pickupRowsMade) return;
  struct Run {
    int32_t type, slots, firstText, otherTexts;
  } const runs[] = {{10, 10, 126, 376}, {8, 6, 386, 387}, {9, 2, 393, 394}, {11, 8, 396, 397}};
  int32_t row = 0, object = 1;
  for (const Run& r : runs)
    for (int32_t slot = 0; slot < r.slots; ++slot, ++row) {
      while (object == 11 || object == 18 || object == 21) ++object;
      // A run's first string stands apart from the rest: type 10 slot 0 is string 126, slot 1 is
      // 376 and slot 9 is 384. The object number moves on by itself, so row 9 is 'op10' and row 10
      // is 'op12'.
      g_pickupRows[row] = {slot == 0 ? r.firstText : r.otherTexts + slot - 1, r.type, slot};
      char id[8];
      STR_printfN(id, sizeof id, "op%02d", object++);
      g_pickupIds[row] = UI_layoutId(id);
    }
  g_pickupRowsMade = 1;
}

// Shows the rows from `first` on that fit the window and hides the others. Rows going out of view
// are also put back to the normal state, so that none keeps a highlight while hidden.
void placePickupWindow() {
  DebugState& s = *g_debug;
  for (int32_t row = 0; row < s.counts[0]; ++row) {
    UiObject* item = s.items[0][row];
    UiObject* status = s.texts[row];
    const bool inside = row >= s.first && row < s.first + DEBUG_PICKUP_WINDOW;
    UI_setObjectVisible(item, inside);
    UI_setObjectVisible(status, inside);
    if (!inside) {
      UI_setObjectState(item, UI_STATE_NORMAL);
      continue;
    }
    // `first` cancels out, so the top row of the window is at 0.37 x 240 = 88.8 wherever the
    // window stands, and each further row is 19.2 lower. Only y changes; x is read back and kept.
    const float y = (1.0f - ((static_cast<float>(s.first) * 0.08f + 0.63f) - static_cast<float>(row) * 0.08f)) * 240.0f;
    float x = 0.0f, unused = 0.0f;
    UI_getObjectPos(item, &x, &unused);
    UI_setObjectPos(item, x, y);
    UI_getObjectPos(status, &x, &unused);
    UI_setObjectPos(status, x, y);
  }
}

// --- DEBUGWEAPON -----------------------------------------------------------------

struct WeaponList {
  const char list[5];
  const char title[5];
  int32_t titleText;
  const char mainId[5];
  int32_t mainText;
  int32_t count;
  const char ids[6][5];
  int32_t texts[6];
};
const WeaponList kWeaponLists[] = {
    {"men1", "tit2", 45, "swor", 282, 6, {"swno", "sw01", "sw02", "sw03", "sw04", "sw05"}, {422, 282, 283, 284, 290, 291}},
    {"men2", "tit3", 46, "axe ", 423, 6, {"axno", "ax01", "ax02", "ax03", "ax04", "ax05"}, {423, 281, 285, 286, 292, 293}},
    {"men3", "tit4", 47, "gaun", 424, 6, {"gano", "ga01", "ga02", "ga03", "ga04", "ga05"}, {424, 287, 288, 289, 294, 295}},
    {"men4", "tit5", 48, "magi", 425, 4, {"mano", "ma01", "ma02", "ma03"}, {425, 42, 426, 427}},
};
enum : int32_t { kWeaponKinds = 4, kMagicRow = 3, kMagicType = 3 };

// The item of a weapon's current level: 0 when not owned, else its level + 1;
// for magic the highest kind owned.
int32_t currentLevel(int32_t row) {
  // The answer is used as an index into the list's texts, so it is kept within them. With six
  // items, levels 0 to 4 give 1 to 5, and a level outside that range gives the last item, 5. For
  // magic the bits are tried from kind 3 down, so bits 1 and 2 set give 2.
  PlayerDataBlock* d = PLAYER_data(player());
  if (!d) return 0;
  if (row == kMagicRow) {
    for (int32_t kind = 3; kind >= 1; --kind)
      if (d->ownedMagic & (1u << kind)) return kind;
    return 0;
  }
  // Ownership is asked with the weapon numbered from 1, while weaponLevels is indexed from 0.
  if (!PLAYER_ownsWeapon(player(), row + 1)) return 0;
  const int32_t level = d->weaponLevels[row];
  return level >= 0 && level < kWeaponLists[row].count - 1 ? level + 1 : kWeaponLists[row].count - 1;
}

// Magic level n keeps the kinds up to n and gives the pickups 1 to n.
void setMagicLevel(int32_t level) {
  // Level 2, for instance, takes kind 3 away and then gives slots 1 and 2, so that currentLevel
  // finds 2 as the highest kind.
  for (int32_t kind = level + 1; kind <= 3; ++kind) takeMagic(kind);
  for (int32_t slot = 1; slot <= level; ++slot) givePickup(kMagicType, slot);
}

// -1 shows the main list with its value texts and title; 0 to 3 shows that weapon's sub-list and
// title instead. Everything else is hidden on each call, so it can be used from any state.
void showWeaponList(int32_t open) {
  DebugState& s = *g_debug;
  s.open = open;
  showList(0, open < 0);
  for (int32_t i = 0; i < kWeaponKinds; ++i) UI_setObjectVisible(s.texts[i], open < 0);
  UI_setObjectVisible(s.titles[0], open < 0);
  for (int32_t w = 0; w < kWeaponKinds; ++w) {
    showList(w + 1, w == open);
    UI_setObjectVisible(s.titles[w + 1], w == open);
  }
}

// A list's frame: a newly pressed confirm chooses the list's current item,
// back leaves the list (the screen, or a sub-list for its main list).
void listStep(int32_t list, void (*choose)(int32_t at), void (*leave)()) {
  // Confirm is tested first, so back is ignored in a frame where both are pressed. A confirm with
  // no valid item does nothing. The choose and leave functions may change the screen, and nothing
  // here touches the state after them.
  if (confirmed()) {
    const int32_t at = listValue(list);
    if (at >= 0) choose(at);
  } else if (backed()) {
    leave();
  }
}
void goBack() { UI_gotoPreviousScreen(); }

void hubChoose(int32_t at) {
  // Kept outside g_debug, which is freed on leaving, so that the hub opens on the same row when
  // the player comes back.
  g_hubItem = at;
  UI_playSound("Select");
  UI_gotoScreen(kHubRows[at].screen);
}
void hubLeave() { UI_gotoScreen("PAUSE"); }

void levelChoose(int32_t at) {
  UI_playSound("Select");
  UI_gotoScreen("hud");
  // The game is unfrozen and the chosen level recorded before the warp is asked for.
  IV_mainState.frozen = 0;
  IV_mainState.selectedLevel = kLevelRows[at].level;
  UTIL_warpToLevel(kLevelRows[at].level);
}

void cheatChoose(int32_t at) {
  DebugState& s = *g_debug;
  UI_playSound("Select");
  if (kCheatRows[at].toggle) {
    // A toggle is flipped first, so the mark and the cheat both get the new value. The other
    // cheats pass on a 0 that their functions ignore.
    s.values[at] = !s.values[at];
    setMark(s.texts[at], s.values[at], kOnText, kOffText);
  }
  kCheatRows[at].apply(s.values[at]);
}

void openCollectables(int32_t k) {
  DebugState& s = *g_debug;
  s.open = k;
  showList(0, 0);
  showList(k + 1, 1);
  // The same twelve status texts serve each kind, so they are marked afresh on opening. For the
  // third kind, with 4 slots, texts 0 to 3 are marked and 4 to 11 hidden.
  for (int32_t slot = 0; slot < kStatusTexts; ++slot) {
    const bool used = slot < kCollectables[k].slots;
    UI_setObjectVisible(s.texts[slot], used);
    if (used) setMark(s.texts[slot], PUP_isOwned(kCollectables[k].type, slot, player()), kOwnedText, kNotOwnedText);
  }
}
void toggleCollectable(int32_t slot) {
  // Called only while a sub-list is open, so `open` is a valid kind here.
  const int32_t k = g_debug->open;
  setMark(g_debug->texts[slot], togglePickup(kCollectables[k].type, slot), kOwnedText, kNotOwnedText);
}
void closeCollectables() {
  DebugState& s = *g_debug;
  // The sub-list is hidden while `open` still names it; resetting `open` first would hide list 0
  // instead.
  showList(s.open + 1, 0);
  s.open = -1;
  for (UiObject* status : s.texts) UI_setObjectVisible(status, 0);
  showList(0, 1);
}

void togglePickupRow(int32_t at) {
  const PickupRow& r = g_pickupRows[at];
  setMark(g_debug->texts[at], togglePickup(r.type, r.slot), kOwnedText, kNotOwnedText);
}

void openWeapon(int32_t w) {
  showWeaponList(w);
  // Starts the sub-list on the weapon's present item, which values[w] holds from entering or from
  // the last choice.
  if (UiObject* list = g_debug->lists[w + 1]) UI_setListValue(list, g_debug->values[w]);
}
// Back to the main list, on the weapon's row.
void closeWeapon() {
  // Read before showWeaponList(-1) overwrites `open`, otherwise the row to return to would be
  // lost.
  const int32_t w = g_debug->open;
  showWeaponList(-1);
  if (UiObject* list = g_debug->lists[0]) UI_setListValue(list, w);
}
void chooseWeaponLevel(int32_t n) {
  DebugState& s = *g_debug;
  const int32_t w = s.open;
  s.values[w] = n;
  setText(s.texts[w], LANG_getString(kWeaponLists[w].texts[n]));
  // Item n of a weapon is its pickup slot n - 1, the reverse of the level + 1 in currentLevel:
  // item 3 of the first list gives type 0, slot 2. Magic goes through setMagicLevel, as its lower
  // kinds are given too.
  if (n > 0) {
    if (w == kMagicRow)
      setMagicLevel(n);
    else
      givePickup(w, n - 1);
  }
  closeWeapon();
}

}  // namespace

const TextStyle* SCREEN_debugStyle(int32_t which) {
  return which >= 0 && which < DEBUG_STYLES ? &g_styles[which] : nullptr;
}

UiScreen* SCREEN_registerDebug() {
  // The styles are made here and not in the other register functions, so this one has to run
  // before any of the debug screens is entered.
  if (!g_stylesMade) {
    struct Look {
      int32_t justify;
      float scale;
    } const looks[DEBUG_STYLES] = {
        {TEXT_JUSTIFY_CENTRE, 0.9f}, {TEXT_JUSTIFY_CENTRE, 0.7f}, {TEXT_JUSTIFY_CENTRE, 0.5f}, {TEXT_JUSTIFY_LEFT, 0.5f}};
    for (int32_t i = 0; i < DEBUG_STYLES; ++i) {
      TextStyle& s = g_styles[i];
      // Starts from the current text style so that fields not named below have valid values, then
      // overrides those that would change the menus' look.
      s = *TEXT_getStyle();
      s.colour[0] = s.colour[1] = s.colour[2] = s.colour[3] = 1.0f;
      s.justify = looks[i].justify;
      s.scale = looks[i].scale;
      s.displayTime = 0.0f;
      s.fadeIn = s.fadeOut = 0.0f;
      s.wordWrap = 0;
      s.box = 0;
      s.border = 0;
    }
    g_stylesMade = 1;
  }
  return UI_registerScreen("DEBUG", SCREEN_debugEnter, SCREEN_debugExit, SCREEN_debugUpdate);
}
UiScreen* SCREEN_registerDebugWeapon() {
  return UI_registerScreen("DEBUGWEAPON", SCREEN_debugWeaponEnter, SCREEN_debugExit, SCREEN_debugWeaponUpdate);
}
UiScreen* SCREEN_registerDebugLevel() {
  return UI_registerScreen("DEBUGLEVEL", SCREEN_debugLevelEnter, SCREEN_debugExit, SCREEN_debugLevelUpdate);
}
UiScreen* SCREEN_registerDebugPickup() {
  return UI_registerScreen("DEBUGPICKUP", SCREEN_debugPickupEnter, SCREEN_debugExit, SCREEN_debugPickupUpdate);
}
UiScreen* SCREEN_registerDebugCollectables() {
  return UI_registerScreen("DEBUGCOLLECTABLES", SCREEN_debugCollectablesEnter, SCREEN_debugExit,
                           SCREEN_debugCollectablesUpdate);
}
UiScreen* SCREEN_registerDebugCheats() {
  return UI_registerScreen("DEBUGCHEATS", SCREEN_debugCheatsEnter, SCREEN_debugExit, SCREEN_debugCheatsUpdate);
}

// The exit function of all six screens, also called by begin. It frees only the state block; the
// objects were added as temporary and go with the screen.
void SCREEN_debugExit(UiScreen*) {
  MEM_free(g_debug);
  g_debug = nullptr;
}

// --- DEBUG -----------------------------------------------------------------------

void SCREEN_debugEnter(UiScreen* screen) {
  g_gameHooks.ui.FEEDBACK_run(kFrameBarOffNow, nullptr, nullptr);
  begin(screen, kDebugTitle, 120.0f);
  if (!g_debug) return;
  for (int32_t i = 0; i < kHubCount; ++i)
    addItem(0, addText(UI_objectId(kHubRows[i].id), 320.0f, rowY(0.35f, 0.1f, i), DEBUG_STYLE_ITEM,
                       LANG_getString(kHubRows[i].text)));
  if (makeList(0, UI_objectId("list"))) {
    showList(0, 1);
    // The remembered row is used only if the list still has it; otherwise the hub starts on its
    // first row.
    UI_setListValue(g_debug->lists[0], g_hubItem >= 0 && g_hubItem < g_debug->counts[0] ? g_hubItem : 0);
  }
}

void SCREEN_debugUpdate(UiScreen*, int32_t) {
  if (g_debug) listStep(0, hubChoose, hubLeave);
}

// --- DEBUGLEVEL ------------------------------------------------------------------

void SCREEN_debugLevelEnter(UiScreen* screen) {
  begin(screen, kLevelTitle, 36.0f);
  if (!g_debug) return;
  // Twelve rows from the top at y 72 in steps of 24 end at y 336, which is why this list starts
  // higher than those of the other screens.
  for (int32_t i = 0; i < kLevelCount; ++i)
    addItem(0, addText(UI_objectId(kLevelRows[i].id), 320.0f, rowY(0.7f, 0.1f, i), DEBUG_STYLE_ITEM,
                       LANG_getString(kLevelRows[i].text)));
  if (makeList(0, UI_objectId("list"))) showList(0, 1);
}

void SCREEN_debugLevelUpdate(UiScreen*, int32_t) {
  if (g_debug) listStep(0, levelChoose, goBack);
}

// --- DEBUGCHEATS -----------------------------------------------------------------

void SCREEN_debugCheatsEnter(UiScreen* screen) {
  begin(screen, kCheatsTitle, 120.0f);
  if (!g_debug) return;
  DebugState& s = *g_debug;
  // The marks start from the game's present settings, so the first choice of a toggle turns it to
  // the opposite of what is in force.
  s.values[0] = IV_mainState.instagib ? 1 : 0;
  s.values[1] = IV_mainState.smartbomb ? 1 : 0;
  for (int32_t i = 0; i < kCheatCount; ++i) {
    const float y = rowY(0.35f, 0.09f, i);
    char id[8];
    STR_printfN(id, sizeof id, "op%02d", i + 1);
    addItem(0, addText(UI_layoutId(id), 256.0f, y, DEBUG_STYLE_SMALL_LEFT, LANG_getString(kCheatRows[i].text)));
    // Cheats that act once have no state to show and get no text; their entries in `texts` stay
    // null.
    if (!kCheatRows[i].toggle) continue;
    s.texts[i] = addText(statusId(i), 224.0f, y, DEBUG_STYLE_SMALL, nullptr);
    setMark(s.texts[i], s.values[i], kOnText, kOffText);
  }
  if (makeList(0, UI_objectId("list"))) showList(0, 1);
}

void SCREEN_debugCheatsUpdate(UiScreen*, int32_t) {
  if (g_debug) listStep(0, cheatChoose, goBack);
}

// --- DEBUGCOLLECTABLES -------------------------------------------------------------

void SCREEN_debugCollectablesEnter(UiScreen* screen) {
  begin(screen, -1, 0.0f);
  if (!g_debug) return;
  DebugState& s = *g_debug;
  int32_t number = 0;
  for (int32_t k = 0; k < kCollectableKinds; ++k) {
    const CollectableKind& kind = kCollectables[k];
    char id[8];
    STR_printfN(id, sizeof id, "tit%d", k);
    addItem(0, addText(UI_layoutId(id), 320.0f, rowY(0.35f, 0.09f, k), DEBUG_STYLE_ITEM, LANG_getString(kind.title)));
    for (int32_t slot = 0; slot < kind.slots; ++slot) {
      // The ids number on across the kinds; the item text is the kind's
      // format filled with the slot number, used only when it takes one
      // number.
      STR_printfN(id, sizeof id, "%04d", number++);
      char16_t text[128];
      // Slots are counted from 0 in the code but from 1 on the screen, so slot 0 is shown as 1.
      STR_printfCheckedW(text, 128, LANG_getString(kind.item), "d", slot + 1);
      addItem(k + 1, addText(UI_layoutId(id), 320.0f, rowY(0.6f, 0.08f, slot), DEBUG_STYLE_SMALL, text));
    }
    STR_printfN(id, sizeof id, "men%d", k);
    makeList(k + 1, UI_layoutId(id));
    // Sub-lists start hidden; openCollectables shows the one that is chosen.
    showList(k + 1, 0);
  }
  for (int32_t i = 0; i < kStatusTexts; ++i) {
    s.texts[i] = addText(statusId(i), 224.0f, rowY(0.6f, 0.08f, i), DEBUG_STYLE_SMALL, nullptr);
    UI_hideObject(s.texts[i]);
  }
  if (makeList(0, UI_objectId("main"))) showList(0, 1);
}

void SCREEN_debugCollectablesUpdate(UiScreen*, int32_t) {
  if (!g_debug) return;
  if (g_debug->open < 0)
    listStep(0, openCollectables, goBack);
  else
    listStep(g_debug->open + 1, toggleCollectable, closeCollectables);
}

// --- DEBUGPICKUP -------------------------------------------------------------------

void SCREEN_debugPickupEnter(UiScreen* screen) {
  begin(screen, kPickupTitle, 48.0f);
  if (!g_debug) return;
  DebugState& s = *g_debug;
  makePickupRows();
  for (int32_t row = 0; row < DEBUG_PICKUP_ROWS; ++row) {
    const PickupRow& r = g_pickupRows[row];
    // The y of 0 is provisional: placePickupWindow sets it for each row inside the window before
    // the function ends.
    UiObject* item = addText(g_pickupIds[row], 272.0f, 0.0f, DEBUG_STYLE_SMALL_LEFT, LANG_getString(r.text));
    if (!item) continue;
    addItem(0, item);
    // Uses the index addItem has just filled, so an item and its status stay paired even if an
    // earlier row could not be made.
    s.texts[s.counts[0] - 1] = addText(statusId(row), 224.0f, 0.0f, DEBUG_STYLE_SMALL, nullptr);
    setMark(s.texts[s.counts[0] - 1], PUP_isOwned(r.type, r.slot, player()), kOwnedText, kNotOwnedText);
  }
  if (makeList(0, UI_objectId("list"))) showList(0, 1);
  s.first = 0;
  placePickupWindow();
}

void SCREEN_debugPickupUpdate(UiScreen*, int32_t) {
  if (!g_debug) return;
  DebugState& s = *g_debug;
  // The window follows the current row by one row at a time; after a wrap
  // it jumps so that the current row stays in view.
  const int32_t at = listValue(0);
  if (at >= 0 && (at < s.first || at >= s.first + DEBUG_PICKUP_WINDOW)) {
    // Stepping one row below the window moves `first` by one, since at = first +
    // DEBUG_PICKUP_WINDOW gives first + 1. Going above it puts the current row at the top. The
    // window is corrected before listStep, so the chosen row is in view.
    s.first = at < s.first ? at : at - DEBUG_PICKUP_WINDOW + 1;
    placePickupWindow();
  }
  listStep(0, togglePickupRow, goBack);
}

int32_t SCREEN_debugPickupFirstRow() { return g_debug ? g_debug->first : 0; }

// --- DEBUGWEAPON -------------------------------------------------------------------

void SCREEN_debugWeaponEnter(UiScreen* screen) {
  begin(screen, -1, 0.0f);
  if (!g_debug) return;
  DebugState& s = *g_debug;
  s.titles[0] = addText(UI_objectId("tit1"), 320.0f, 120.0f, DEBUG_STYLE_TITLE, LANG_getString(kWeaponTitle));
  for (int32_t w = 0; w < kWeaponKinds; ++w) {
    const WeaponList& list = kWeaponLists[w];
    const float y = rowY(0.35f, 0.09f, w);
    addItem(0, addText(UI_layoutId(list.mainId), 320.0f, y, DEBUG_STYLE_ITEM, LANG_getString(list.mainText)));
    char id[8];
    STR_printfN(id, sizeof id, "val%d", w);
    // Kept as well as shown: openWeapon uses it to place the sub-list's cursor, and here it picks
    // the text beside the weapon's name.
    s.values[w] = currentLevel(w);
    s.texts[w] = addText(UI_layoutId(id), 480.0f, y, DEBUG_STYLE_ITEM, LANG_getString(list.texts[s.values[w]]));
    s.titles[w + 1] = addText(UI_layoutId(list.title), 320.0f, 120.0f, DEBUG_STYLE_TITLE, LANG_getString(list.titleText));
    for (int32_t i = 0; i < list.count; ++i)
      addItem(w + 1, addText(UI_layoutId(list.ids[i]), 320.0f, rowY(0.35f, 0.09f, i), DEBUG_STYLE_ITEM,
                             LANG_getString(list.texts[i])));
    makeList(w + 1, UI_objectId(list.list));
  }
  makeList(0, UI_objectId("men5"));
  // Run after all five lists exist, to hide the sub-lists and their titles and leave the main list
  // showing.
  showWeaponList(-1);
}

void SCREEN_debugWeaponUpdate(UiScreen*, int32_t) {
  if (!g_debug) return;
  if (g_debug->open < 0)
    listStep(0, openWeapon, goBack);
  else
    listStep(g_debug->open + 1, chooseWeaponLevel, closeWeapon);
}

void SCREEN_debugStringIds(void (*visit)(int32_t id, void* user), void* user) {
  const int32_t named[] = {kDebugTitle, kLevelTitle, kPickupTitle, kCheatsTitle, kWeaponTitle,
                           kOwnedText,  kNotOwnedText, kOnText,    kOffText};
  for (int32_t id : named) visit(id, user);
  for (const HubRow& r : kHubRows) visit(r.text, user);
  for (const LevelRow& r : kLevelRows) visit(r.text, user);
  for (const CheatRow& r : kCheatRows) visit(r.text, user);
  for (const CollectableKind& k : kCollectables) visit(k.title, user), visit(k.item, user);
  // The pickup rows are built at run time, so they are made here in case the pickup screen has not
  // been entered yet. Ids found in more than one table, such as 421, are visited more than once.
  makePickupRows();
  for (const PickupRow& r : g_pickupRows) visit(r.text, user);
  for (const WeaponList& w : kWeaponLists) {
    visit(w.titleText, user);
    visit(w.mainText, user);
    for (int32_t i = 0; i < w.count; ++i) visit(w.texts[i], user);
  }
}
