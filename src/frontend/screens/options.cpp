#include "frontend/screens/options.h"

#include "frontend/camera/gamecamera.h"
#include "frontend/screens/menulist.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/title.h"
#include "frontend/util/activepad.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/options.h"
#include "render/device/device.h"
#include "render/scene/camera.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/input/pad.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/cutscene/csm.h"
#include "ui/layout/layout.h"
#include "ui/objects/gauge.h"
#include "ui/objects/list.h"
#include "ui/text/lang.h"

namespace {

// Option kinds: gamma, the ten renderer options BLOOM to TCOMP (kind 1 + the
// option's place in the option table), the display mode, the two volumes;
// then the main menu's vibration and its plain actions.
enum : int32_t {
  KIND_GAMMA = 0,
  KIND_FLAG_FIRST = 1,
  KIND_TDETAIL = 8,
  KIND_MODE = 11,
  KIND_FX = 12,
  KIND_MUSIC = 13,
  KIND_VIBRATION = 14,
  KIND_ACTION = 15,
};
enum : int32_t { kFlags = 10, kBlood = 5, kSplat = 6 };

struct OptionItem {
  UiObjectId item;
  int32_t kind;
  UiObjectId value;  // 0: none (a bar or nothing)
};

const OptionItem kMainItems[] = {
    {UI_objectId("OPT1"), KIND_ACTION, 0}, {UI_objectId("OPT2"), KIND_ACTION, 0},
    {UI_objectId("OPT3"), KIND_VIBRATION, UI_objectId("VAL1")}, {UI_objectId("OPT4"), KIND_ACTION, 0},
    {UI_objectId("OPT6"), KIND_ACTION, 0},
};
const OptionItem kDisplayItems[] = {
    {UI_objectId("OPT5"), KIND_GAMMA, 0},          {UI_objectId("OPT9"), 1, UI_objectId("VAL2")},
    {UI_objectId("OP10"), 2, UI_objectId("VAL3")}, {UI_objectId("OP11"), 3, UI_objectId("VAL4")},
    {UI_objectId("OP14"), 4, UI_objectId("VAL5")}, {UI_objectId("OP13"), kBlood, UI_objectId("VAL6")},
    {UI_objectId("OP15"), kSplat, UI_objectId("VAL7")}, {UI_objectId("OP18"), 7, UI_objectId("VAL8")},
    {UI_objectId("OP20"), KIND_TDETAIL, UI_objectId("VA11")}, {UI_objectId("OP16"), 9, UI_objectId("VAL9")},
    {UI_objectId("OP19"), 10, UI_objectId("VA10")}, {UI_objectId("OP21"), KIND_MODE, UI_objectId("VA12")},
};
const OptionItem kSoundItems[] = {{UI_objectId("OP17"), KIND_FX, 0}, {UI_objectId("OP12"), KIND_MUSIC, 0}};

constexpr int32_t kMainCount = sizeof kMainItems / sizeof kMainItems[0];
constexpr int32_t kDisplayCount = sizeof kDisplayItems / sizeof kDisplayItems[0];
constexpr int32_t kSoundCount = sizeof kSoundItems / sizeof kSoundItems[0];

const UiObjectId kSoundBackgrounds[] = {UI_objectId("REC6"), UI_objectId("REC7")};
const UiObjectId kDisplayBackgrounds[] = {UI_objectId("REC3"), UI_objectId("REC4")};

// The bars: gamma, effects volume, music volume.
enum { kGammaBar, kFxBar, kMusicBar, kBars };
struct BarPlace {
  UiObjectId id;
  float x, y;
};
const BarPlace kBarPlaces[kBars] = {
    {UI_objectId("GBAR"), 398.0f, 100.0f}, {UI_objectId("SBAR"), 380.0f, 158.0f}, {UI_objectId("MBAR"), 380.0f, 194.0f}};

enum : int32_t { kOn = 38, kOff = 39 };
const int32_t kDetailTexts[3] = {522, 521, 520};
enum : int32_t { kRumbleFeedback = 1 };

// One menu of the screen: its list and its items as the layout has them.
struct OptionMenu {
  UiObject* list;
  UiObject* items[kDisplayCount];
  const OptionItem* rows[kDisplayCount];
  int32_t count;
};

// The values of the screen's copy.
struct OptionValues {
  float gamma;
  int32_t flags[kFlags];
  int32_t fxVolume, musicVolume;
  int32_t vibration;
};

struct OptionsState {
  OptionMenu menus[3];  // main, sound, display
  int32_t menu;
  OptionValues values;
  OptionValues entered;  // the game main's values as the screen was entered
  int32_t mode;
  int32_t enteredMode;  // the mode of the display's size
  UiObject* bars[kBars];
  HX_DISPLAYMODE modes[OPTIONS_MAX_MODES];
  int32_t modeCount;
  UiScreen* screen;
};
OptionsState* g_options = nullptr;

const GameOptionModules& modules() { return *IV_getOptionModules(); }

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
float clampGamma(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }
int32_t flagRange(int32_t flag) { return flag == KIND_TDETAIL - KIND_FLAG_FIRST ? 2 : 1; }

// The game main's values, held to their ranges: they come from "config.dat"
// or a save's options and are not trusted as they stand.
OptionValues gameValues() {
  const GameOptionModules& m = modules();
  GameOptions options = {};
  IV_getOptions(&options);
  OptionValues v = {};
  v.gamma = clampGamma(m.getGamma());
  for (int32_t i = 0; i < kFlags; ++i) v.flags[i] = clampInt(m.getFlag[i](), 0, flagRange(i));
  v.fxVolume = clampInt(options.fxVolume, 0, 100);
  v.musicVolume = clampInt(options.musicVolume, 0, 100);
  v.vibration = (options.flags & GAMEOPT_VIBRATION) ? 1 : 0;
  return v;
}

// The first listed mode of the display's size, else 0.
int32_t displaySizeMode(const OptionsState& s) {
  const int32_t w = modules().getWidth(), h = modules().getHeight();
  for (int32_t i = 0; i < s.modeCount; ++i)
    if (s.modes[i].width == w && s.modes[i].height == h) return i;
  return 0;
}

void setText(UiObjectId id, const char16_t* text) { SCREEN_setObjectText(g_options->screen, id, text); }

// The German form has no blood and splat items.
void makeMenu(OptionMenu* menu, const OptionItem* rows, int32_t count, UiScreen* screen, bool withoutGore) {
  for (int32_t i = 0; i < count; ++i) {
    if (withoutGore && (rows[i].kind == kBlood || rows[i].kind == kSplat)) continue;
    // A layout without the item offers no row for it.
    UiObject* item = UI_findObject(rows[i].item, screen);
    if (!item) continue;
    menu->items[menu->count] = item;
    menu->rows[menu->count] = &rows[i];
    ++menu->count;
  }
}

// Every item of the three menus but the gore items, which the German form
// has not: a layout that lacks some is named (back still leaves the screen).
void checkLayout(UiScreen* screen, const char* layout, int32_t read, bool withoutGore) {
  UiObjectId ids[kMainCount + kDisplayCount + kSoundCount];
  int32_t n = 0;
  for (const OptionItem& row : kMainItems) ids[n++] = row.item;
  for (const OptionItem& row : kDisplayItems)
    if (!withoutGore || (row.kind != kBlood && row.kind != kSplat)) ids[n++] = row.item;
  for (const OptionItem& row : kSoundItems) ids[n++] = row.item;
  SCREEN_checkLayout(screen, layout, read, ids, n);
}

UiObject* makeList(const OptionMenu& menu, const char (&id)[5], UiScreen* screen) {
  UiObject* list = UI_createObject(UI_objectId(id));
  if (!list) return nullptr;
  // Making the list marks the object permanent; it is added as temporary
  // afterwards so that leaving the screen frees it.
  const UiListData* data = UI_createList(list, nullptr, const_cast<UiObject**>(menu.items), menu.count, 0);
  UI_addObject(screen, list, 1);
  if (!data) return nullptr;
  SCREEN_setMenuColour(list);
  return list;
}

const OptionItem* currentRow(const OptionMenu& menu) {
  if (!menu.list || menu.count == 0) return nullptr;
  const int32_t at = UI_getListValue(menu.list);
  return at >= 0 && at < menu.count ? menu.rows[at] : nullptr;
}

void setBar(int32_t bar, float length) {
  if (UiObject* o = g_options->bars[bar]; o && o->data) static_cast<UiBarData*>(o->data)->length = length;
}

// The main menu's value texts ('VAL1', the vibration's) go with its list:
// hiding the list hides its items only.
void showMainValues(int32_t visible) {
  const OptionsState& s = *g_options;
  const OptionMenu& m = s.menus[OPTIONS_MENU_MAIN];
  for (int32_t i = 0; i < m.count; ++i)
    if (m.rows[i]->value) UI_setObjectVisible(UI_findObject(m.rows[i]->value, s.screen), visible);
}

void openMenu(int32_t menu) {
  OptionsState& s = *g_options;
  UI_hideObject(s.menus[OPTIONS_MENU_MAIN].list);
  showMainValues(0);
  SCREEN_optionsShowMenu(menu, 1, s.screen);
  if (UiObject* list = s.menus[menu].list) {
    UI_showObject(list);
    UI_setObjectState(list, UI_STATE_HIGHLIGHTED);
  }
  s.menu = menu;
}

void closeMenu() {
  OptionsState& s = *g_options;
  SCREEN_optionsShowMenu(s.menu, 0, s.screen);
  UI_hideObject(s.menus[s.menu].list);
  showMainValues(1);
  if (UiObject* list = s.menus[OPTIONS_MENU_MAIN].list) {
    UI_showObject(list);
    UI_setObjectState(list, UI_STATE_HIGHLIGHTED);
  }
  s.menu = OPTIONS_MENU_MAIN;
}

void stopRumble() {
  UTIL_activePadRumble(0, 0, 0.0f);
  UTIL_activePadRumble(0, 1, 0.0f);
}

// Back to the previous screen with the game main's volumes and vibration.
// A gamma tried in the display menu is on the display already: it is put
// back too, or leaving would write it to the options file.
void cancel() {
  const OptionsState& s = *g_options;
  UI_gotoPreviousScreen();
  stopRumble();
  modules().setFxVolume(s.entered.fxVolume);
  modules().setMusicVolume(s.entered.musicVolume);
  PAD_enableRumble(s.entered.vibration);
  if (s.values.gamma != s.entered.gamma) modules().setGamma(s.entered.gamma);
}

// Back to the previous screen: every changed display option and the mode go
// to the renderer, the volumes and the vibration to the game options.
void accept() {
  OptionsState& s = *g_options;
  const GameOptionModules& m = modules();
  UI_gotoPreviousScreen();
  stopRumble();
  if (s.values.gamma != s.entered.gamma) m.setGamma(s.values.gamma);
  for (int32_t i = 0; i < kFlags; ++i)
    if (s.values.flags[i] != s.entered.flags[i]) m.setFlag[i](s.values.flags[i]);
  if (s.mode >= 0 && s.mode < s.modeCount) HX_setDisplayMode(s.modes, s.mode);
  s.entered.gamma = s.values.gamma;
  for (int32_t i = 0; i < kFlags; ++i) s.entered.flags[i] = s.values.flags[i];
  GameOptions options = {};
  IV_getOptions(&options);
  options.fxVolume = s.values.fxVolume;
  options.musicVolume = s.values.musicVolume;
  options.flags = (options.flags & ~GAMEOPT_VIBRATION) | (s.values.vibration ? GAMEOPT_VIBRATION : 0u);
  IV_applyOptions(&options);
  s.entered.fxVolume = s.values.fxVolume;
  s.entered.musicVolume = s.values.musicVolume;
  s.entered.vibration = s.values.vibration;
}

void toggleVibration(bool left) {
  OptionsState& s = *g_options;
  s.values.vibration = !s.values.vibration;
  SCREEN_optionsRefresh();
  if (s.values.vibration && !IV_mainState.inGameMenuUp) {
    UTIL_selectActivePad(left ? PAD_LEFT : PAD_RIGHT);
    CSM_setRealTimeStart(1);
    g_gameHooks.ui.FEEDBACK_run(kRumbleFeedback, reinterpret_cast<void*>(SCREEN_optionsRumbleDone), nullptr);
    CSM_setRealTimeStart(0);
  }
  PAD_enableRumble(s.values.vibration);
  UI_playSound("CycleUp");
}

void mainStep() {
  OptionsState& s = *g_options;
  const OptionItem* row = currentRow(s.menus[OPTIONS_MENU_MAIN]);
  const UiObjectId item = row ? row->item : 0;
  const bool left = UI_menuInput(4), right = UI_menuInput(5);
  if (left || right) {
    if (item == UI_objectId("OPT1")) {
      openMenu(OPTIONS_MENU_SOUND);
    } else if (item == UI_objectId("OPT2")) {
      openMenu(OPTIONS_MENU_DISPLAY);
    } else if (row && row->kind == KIND_VIBRATION) {
      toggleVibration(left);
    }
    return;
  }
  if (UI_menuInput(0)) {
    if (item == UI_objectId("OPT1")) {
      openMenu(OPTIONS_MENU_SOUND);
    } else if (item == UI_objectId("OPT2")) {
      openMenu(OPTIONS_MENU_DISPLAY);
    } else if (item == UI_objectId("OPT4")) {
      accept();
    } else if (item == UI_objectId("OPT6")) {
      cancel();
    }
    return;
  }
  if (UI_menuInput(1)) cancel();
}

// A volume step goes to the sound engine, which keeps it within 0..100, and
// is read back from it.
void stepVolume(int32_t kind, int32_t step) {
  OptionsState& s = *g_options;
  const GameOptionModules& m = modules();
  if (kind == KIND_FX) {
    m.setFxVolume(s.values.fxVolume + step);
    s.values.fxVolume = m.getFxVolume();
    UI_playSound(step < 0 ? "CycleUp" : "CycleDown");
  } else {
    m.setMusicVolume(s.values.musicVolume + step);
    s.values.musicVolume = m.getMusicVolume();
  }
  SCREEN_optionsRefresh();
}

// The sound menu's back: the game main's volumes again.
void restoreVolumes() {
  OptionsState& s = *g_options;
  modules().setFxVolume(s.entered.fxVolume);
  modules().setMusicVolume(s.entered.musicVolume);
  s.values.fxVolume = s.entered.fxVolume;
  s.values.musicVolume = s.entered.musicVolume;
}

void stepDisplay(int32_t kind, int32_t step) {
  OptionsState& s = *g_options;
  if (kind == KIND_GAMMA) {
    s.values.gamma = clampGamma(s.values.gamma + 0.1f * static_cast<float>(step));
    modules().setGamma(s.values.gamma);
    UI_playSound(step < 0 ? "CycleUp" : "CycleDown");
  } else if (kind == KIND_MODE) {
    // Without a listed mode the index stays 0 and nothing is shown.
    if (s.modeCount > 0) s.mode = (s.mode + step + s.modeCount) % s.modeCount;
    UI_playSound("CycleUp");
  } else if (kind == KIND_TDETAIL) {
    int32_t& detail = s.values.flags[kind - KIND_FLAG_FIRST];
    detail = (detail + step + 3) % 3;
    UI_playSound("CycleUp");
  } else {
    int32_t& flag = s.values.flags[kind - KIND_FLAG_FIRST];
    flag = !flag;
    UI_playSound("CycleUp");
  }
  SCREEN_optionsRefresh();
}

// The display menu's back: the game main's display values and the mode of
// the display's size. The display shows again what accepting would keep:
// the gamma tried while browsing is put back on it as well.
void restoreDisplay() {
  OptionsState& s = *g_options;
  s.values.gamma = s.entered.gamma;
  for (int32_t i = 0; i < kFlags; ++i) s.values.flags[i] = s.entered.flags[i];
  s.mode = s.enteredMode;
  modules().setGamma(s.values.gamma);
}

// A sub-menu's frame: left and right step the current item, confirm closes
// the menu keeping the values, back puts them back first.
void subMenuStep(int32_t menu, void (*step)(int32_t kind, int32_t by), int32_t by, void (*restore)()) {
  const OptionItem* row = currentRow(g_options->menus[menu]);
  if (row && UI_menuInput(4)) {
    step(row->kind, -by);
  } else if (row && UI_menuInput(5)) {
    step(row->kind, by);
  } else if (UI_menuInput(0)) {
    closeMenu();
  } else if (UI_menuInput(1)) {
    restore();
    SCREEN_optionsRefresh();
    closeMenu();
  }
}

void enter(UiScreen* screen, const char* layout, bool german) {
  SCREEN_optionsExit(screen);
  g_options = static_cast<OptionsState*>(MEM_alloc(sizeof(OptionsState), MEM_ZERO_FILL));
  if (!g_options) return;
  OptionsState& s = *g_options;
  s.screen = screen;
  if (IV_mainState.screenPhase == 2) UI_setPriorityBase(600);
  const int32_t read = UI_loadLayout(screen, layout, 1);
  UI_setPriorityBase(0);

  checkLayout(screen, layout, read, german);
  makeMenu(&s.menus[OPTIONS_MENU_MAIN], kMainItems, kMainCount, screen, false);
  makeMenu(&s.menus[OPTIONS_MENU_DISPLAY], kDisplayItems, kDisplayCount, screen, german);
  makeMenu(&s.menus[OPTIONS_MENU_SOUND], kSoundItems, kSoundCount, screen, false);
  s.menus[OPTIONS_MENU_MAIN].list = makeList(s.menus[OPTIONS_MENU_MAIN], "menu", screen);
  s.menus[OPTIONS_MENU_DISPLAY].list = makeList(s.menus[OPTIONS_MENU_DISPLAY], "men2", screen);
  s.menus[OPTIONS_MENU_SOUND].list = makeList(s.menus[OPTIONS_MENU_SOUND], "men3", screen);
  if (UiObject* list = s.menus[OPTIONS_MENU_MAIN].list) {
    UI_showObject(list);
    UI_setObjectState(list, UI_STATE_HIGHLIGHTED);
  }
  UI_hideObject(s.menus[OPTIONS_MENU_DISPLAY].list);
  UI_hideObject(s.menus[OPTIONS_MENU_SOUND].list);

  s.values = gameValues();
  s.entered = s.values;
  // The list is cut at its capacity, whatever the renderer answers.
  s.modeCount = clampInt(HX_enumDisplayModes(s.modes, OPTIONS_MAX_MODES), 0, OPTIONS_MAX_MODES);
  s.mode = s.enteredMode = displaySizeMode(s);
  s.menu = OPTIONS_MENU_MAIN;

  SCREEN_optionsRefresh();
  UTIL_setupMessageBox(screen, 1);
  if (IV_mainState.inGameMenuUp) SCREEN_titleLeafStart();
  SCREEN_optionsShowMenu(OPTIONS_MENU_SOUND, 0, screen);
  SCREEN_optionsShowMenu(OPTIONS_MENU_DISPLAY, 0, screen);
}

}  // namespace

UiScreen* SCREEN_registerOptions() {
  return UI_registerScreen("OPTIONS", SCREEN_optionsEnter, SCREEN_optionsExit, SCREEN_optionsUpdate);
}
UiScreen* SCREEN_registerOptionsGerman() {
  return UI_registerScreen("OPTIONS", SCREEN_optionsGermanEnter, SCREEN_optionsGermanExit, SCREEN_optionsGermanUpdate);
}

void SCREEN_optionsEnter(UiScreen* screen) { enter(screen, "$(UI)/newUI/layouts/optionsPC.slf", false); }
void SCREEN_optionsGermanEnter(UiScreen* screen) {
  enter(screen, "$(UI)/newUI/layouts/optionsPC_GERMAN.slf", true);
}
void SCREEN_optionsGermanExit(UiScreen* screen) { SCREEN_optionsExit(screen); }
void SCREEN_optionsGermanUpdate(UiScreen* screen, int32_t modal) { SCREEN_optionsUpdate(screen, modal); }

void SCREEN_optionsUpdate(UiScreen*, int32_t) {
  if (!IV_mainState.inGameLoop) {
    if (HX_CAMERA* camera = GCAM_getRenderCamera()) {
      HX_cameraSetClearColor(camera, 0.0f, 0.0f, 0.0f);
      HX_cameraSetClearTarget(camera, 1);
    }
  }
  if (!g_options) return;
  switch (g_options->menu) {
    case OPTIONS_MENU_SOUND: subMenuStep(OPTIONS_MENU_SOUND, stepVolume, 10, restoreVolumes); break;
    case OPTIONS_MENU_DISPLAY: subMenuStep(OPTIONS_MENU_DISPLAY, stepDisplay, 1, restoreDisplay); break;
    default: mainStep(); break;
  }
}

void SCREEN_optionsExit(UiScreen*) {
  if (!g_options) return;
  if (IV_mainState.inGameMenuUp) SCREEN_titleLeafStop();
  MEM_free(g_options);
  g_options = nullptr;
  IV_saveConfig();
  if (!IV_mainState.inGameMenuUp) UTIL_resetActivePad();
}

void SCREEN_optionsShowMenu(int32_t menu, int32_t visible, UiScreen* screen) {
  if (!g_options || !screen || (menu != OPTIONS_MENU_SOUND && menu != OPTIONS_MENU_DISPLAY)) return;
  OptionsState& s = *g_options;
  const OptionMenu& m = s.menus[menu];
  for (int32_t i = 0; i < m.count; ++i) {
    UI_setObjectVisible(m.items[i], visible);
    if (m.rows[i]->value) UI_setObjectVisible(UI_findObject(m.rows[i]->value, screen), visible);
  }
  const bool sound = menu == OPTIONS_MENU_SOUND;
  for (UiObjectId id : sound ? kSoundBackgrounds : kDisplayBackgrounds)
    UI_setObjectVisible(UI_findObject(id, screen), visible);
  if (sound) {
    UI_setObjectVisible(s.bars[kFxBar], visible);
    UI_setObjectVisible(s.bars[kMusicBar], visible);
    if (visible) {
      s.values.fxVolume = modules().getFxVolume();
      s.values.musicVolume = modules().getMusicVolume();
      SCREEN_optionsRefresh();
    }
  } else {
    UI_setObjectVisible(s.bars[kGammaBar], visible);
  }
}

void SCREEN_optionsRefresh() {
  if (!g_options) return;
  OptionsState& s = *g_options;
  const int32_t priority = IV_mainState.screenPhase == 2 ? 600 : 0;
  for (int32_t b = 0; b < kBars; ++b) {
    if (s.bars[b]) continue;
    UiObject* o = UI_createObject(kBarPlaces[b].id);
    if (!o) continue;
    // Making the bar marks the object permanent: it is added as temporary
    // afterwards, so that leaving the screen (or removing it here when the
    // bar cannot be made) frees it.
    const UiBarData* bar =
        UI_createBar(o, 2, kBarPlaces[b].x, kBarPlaces[b].y, 0.0f, 15.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    UI_addObject(s.screen, o, 1);
    if (!bar) {
      UI_removeObject(s.screen, o);
      continue;
    }
    UI_setObjectPriority(o, priority);
    s.bars[b] = o;
  }
  setBar(kGammaBar, s.values.gamma * 100.0f + 1.0f);
  setBar(kFxBar, static_cast<float>(s.values.fxVolume));
  setBar(kMusicBar, static_cast<float>(s.values.musicVolume));

  setText(UI_objectId("VAL1"), LANG_getString(s.values.vibration ? kOn : kOff));
  for (const OptionItem& row : kDisplayItems) {
    if (!row.value) continue;
    if (row.kind == KIND_MODE) {
      if (s.mode < 0 || s.mode >= s.modeCount) continue;
      char16_t text[32];
      STR_printfWN(text, 32, u"%dx%d", static_cast<int32_t>(s.modes[s.mode].width),
                   static_cast<int32_t>(s.modes[s.mode].height));
      setText(row.value, text);
    } else if (row.kind == KIND_TDETAIL) {
      setText(row.value, LANG_getString(kDetailTexts[clampInt(s.values.flags[row.kind - KIND_FLAG_FIRST], 0, 2)]));
    } else {
      setText(row.value, LANG_getString(s.values.flags[row.kind - KIND_FLAG_FIRST] ? kOn : kOff));
    }
  }
}

void SCREEN_optionsRumbleDone(void*) {
  if (!IV_mainState.inGameMenuUp) UTIL_resetActivePad();
}

OptionsValues SCREEN_optionsValues() {
  OptionsValues v = {};
  v.menu = -1;
  if (!g_options) return v;
  const OptionsState& s = *g_options;
  v.menu = s.menu;
  v.gamma = s.values.gamma;
  for (int32_t i = 0; i < kFlags; ++i) v.flags[i] = s.values.flags[i];
  v.mode = s.mode;
  v.modeCount = s.modeCount;
  v.fxVolume = s.values.fxVolume;
  v.musicVolume = s.values.musicVolume;
  v.vibration = s.values.vibration;
  v.displayItems = s.menus[OPTIONS_MENU_DISPLAY].count;
  return v;
}

void SCREEN_optionStringIds(void (*visit)(int32_t id, void* user), void* user) {
  visit(kOn, user);
  visit(kOff, user);
  for (int32_t id : kDetailTexts) visit(id, user);
}
