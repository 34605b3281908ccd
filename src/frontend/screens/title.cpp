#include "frontend/screens/title.h"

#include <cstdio>
#include <cstring>

#include "frontend/audio/music.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/loadgame.h"
#include "frontend/screens/menulist.h"
#include "frontend/screens/screentable.h"
#include "frontend/screens/overlays.h"
#include "frontend/util/activepad.h"
#include "frontend/util/util.h"
#include "frontend/util/warp.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "render/particles/particles.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/msg/timer.h"
#include "shell/sys/appinfo.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/layout/overlay.h"
#include "ui/objects/effectobj.h"
#include "ui/objects/list.h"
#include "ui/objects/objdraw.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"

namespace {

enum { kGerman = 2, kFeedbackFrameBarOff = 13, kFeedbackFadeToClear = 22 };
enum : uint16_t { kEffectOpKey = 9999 };
// Buttons above the four direction bits count as input against the idle
// time.
enum : uint32_t { kFirstNonDirectionButton = 16 };

constexpr float kMenuX = 320.0f, kMenuY = 278.0f, kMenuStep = 24.0f;

struct TitleState {
  UiObject* items[SCREEN_TITLE_ITEMS];
  UiObject* menu;        // 'menu' over the items
  UiObject* pressStart;  // the layout's 'Pres'
  UiObject* pressList;   // 'men2' over the press-start item
  uint32_t idleStart;    // ms
  int32_t leaving;       // load or new game chosen: no more menu input
  int32_t hasSaves;
  int32_t inSaveFlow;    // the menu entered the save flow, which the exit leaves
  int32_t openingScan;   // the scan started with the menu has not ended yet
};

// What lives for the whole run.
struct TitleRun {
  int32_t menuOpened;  // the first press of start opened the menu
  HxPeGroup* leaves;   // the title's effect file, loaded on the first entering
  HxPeEngine* engine;  // where the leaf layer was made
  uint16_t leafLayer;  // the layer's system, 0 until made
  int32_t handlerAdded;
  float noticeLift;  // how far the notice was lifted, 0 where its layout has it
};

TitleState* g_state = nullptr;
TitleRun g_run;

UiObject* find(UiScreen* screen, UiObjectId id) { return screen ? UI_findObject(id, screen) : nullptr; }

// The message the title shows as it is entered next (a level left because a
// location of it could not be loaded); empty when none.
constexpr size_t kNoticeChars = 160;
char16_t g_notice[kNoticeChars];

// The notices' texts by what could not be loaded (GAME_NOT_LOADED_*): a
// place, named in the text ("%s could not be loaded"), and the player who
// could not be made, which each language words as a whole.
struct NoticeText {
  int32_t what;
  int32_t string;
  const char* conversions;
  const char* english;  // the name on stderr; null: the place's
};
const NoticeText kNoticeTexts[] = {{GAME_NOT_LOADED_PLACE, 2813, "s", nullptr},
                                   {GAME_NOT_LOADED_PLAYER, 2814, "", "The player"}};

// The text of `what` (a place's, for one it does not know).
const NoticeText& noticeText(int32_t what) {
  for (const NoticeText& text : kNoticeTexts)
    if (text.what == what) return text;
  return kNoticeTexts[0];
}

// The notice of what could not be loaded in the current language. A text
// from the tables whose conversions are not the notice's is shown as
// written.
void makeNotice(const NoticeText* text, const char* place) {
  char16_t name[kNoticeChars];
  size_t n = 0;
  for (const char* at = place; *at && n + 1 < kNoticeChars; ++at) name[n++] = static_cast<unsigned char>(*at);
  name[n] = 0;
  STR_printfCheckedW(g_notice, static_cast<int32_t>(kNoticeChars), LANG_getString(text->string), text->conversions, name);
}

// The message overlay's layout puts its box and text low on the screen, for
// play, where the title's menu stands (between its last two items). Over
// the title they are lifted until the box's foot is a menu step above the
// first item's line, clear of the menu and of the press-start prompt, and
// put back where the layout has them as the title is left.
const UiObjectId kNoticeParts[] = {UI_objectId("BACK"), UI_objectId("TEXT")};
constexpr float kNoticeFoot = kMenuY - 2.0f * kMenuStep;

void liftNotice(UiScreen* overlay, float lift) {
  for (UiObjectId id : kNoticeParts)
    if (UiObject* o = find(overlay, id)) UI_setObjectPos(o, o->x, o->y - lift);
}

void placeNotice(UiScreen* overlay) {
  UiObject* back = find(overlay, UI_objectId("BACK"));
  if (!back || back->type != UI_TYPE_SHAPE || !back->data || g_run.noticeLift != 0.0f) return;
  const float lift = back->y + static_cast<const UiShapeData*>(back->data)->height - kNoticeFoot;
  if (lift <= 0.0f) return;
  liftNotice(overlay, lift);
  g_run.noticeLift = lift;
}

void unplaceNotice() {
  if (g_run.noticeLift == 0.0f) return;
  // The overlay is looked up again: the interface's shut-down may have
  // ended it before the title.
  liftNotice(UI_findOverlay("hudmessage"), -g_run.noticeLift);
  g_run.noticeLift = 0.0f;
}

// Shows the waiting message, once, over the title in the timed message
// overlay: the title goes on taking input.
void showNotice() {
  if (!g_notice[0]) return;
  UiScreen* overlay = UI_findOverlay("hudmessage");
  SCREEN_setObjectText(overlay, UI_objectId("TEXT"), g_notice);
  placeNotice(overlay);
  UI_showOverlay("hudmessage", nullptr, 0);
  g_notice[0] = 0;
}

struct MenuItem {
  int32_t string;
};
const MenuItem kItems[SCREEN_TITLE_ITEMS] = {{468}, {477}, {138}, {1}, {492}, {536}};

struct RootEffect {
  UiObjectId id;
  const char* system;
};
// Made in this order; 'LEAV' is the source of the leaf layer.
const RootEffect kRootEffects[] = {
    {UI_objectId("LEAV"), "Leaf1"},
    {UI_objectId("CLOU"), "Clouds"},
    {UI_objectId("LIGH"), "Lightning"},
    {UI_objectId("LEA2"), "Leaf2"},
};
// Shown in this order once the title is up.
const UiObjectId kShowOrder[] = {UI_objectId("LEA2"), UI_objectId("LEAV"), UI_objectId("CLOU"),
                                 UI_objectId("LIGH")};
const UiObjectId kButtonHints[] = {UI_objectId("BUTA"), UI_objectId("BUTX"), UI_objectId("BORD"),
                                   UI_objectId("BOR2"), UI_objectId("OKOK")};
const UiObjectId kMenuHints[] = {UI_objectId("BUTA"), UI_objectId("BORD"), UI_objectId("BOR2"),
                                 UI_objectId("OKOK")};

uint32_t (*g_heldFunc)() = UTIL_activePadHeld;

void runFeedback(int32_t key) { g_gameHooks.ui.FEEDBACK_run(key, nullptr, nullptr); }

int32_t savedGamesFound() { return SAVEUI_countSlots(0, 1) > 0 ? 1 : 0; }

// The load item follows the saved games: usable with some, greyed and
// skipped without. Opening the menu moves the current item onto it when
// there are saves, and so does the end of the scan started with the menu,
// which finds the saves the opening could not know of yet; a save found
// after that leaves the current item where it is.
void setLoadItem(TitleState& s, bool moveToLoad) {
  if (!s.menu) return;
  s.hasSaves = savedGamesFound();
  if (s.hasSaves) {
    UI_deselectListItem(s.menu, s.items[SCREEN_TITLE_LOAD]);
    if (moveToLoad) UI_setListValue(s.menu, SCREEN_TITLE_LOAD);
  } else {
    UI_selectListItem(s.menu, s.items[SCREEN_TITLE_LOAD]);
    if (UI_getListValue(s.menu) == SCREEN_TITLE_LOAD) UI_setListValue(s.menu, SCREEN_TITLE_NEW);
  }
}

// The menu with the save flow scanning the slots behind it.
void openMenu(UiScreen* screen) {
  SCREEN_titleBuildMenu(screen);
  SAVEUI_enter(screen);
  g_state->inSaveFlow = 1;
  SAVEUI_startScan(1);
  g_state->openingScan = 1;
  setLoadItem(*g_state, true);
}

int leafFrameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  SCREEN_titleLeafFrame();
  return 0;
}

// The leaf layer: a copy of the 'LEAV' object's system made once for the
// run, inactive until the pause or the save flow starts it.
void makeLeafLayer(const UiEffectData* leav) {
  auto* engine = static_cast<HxPeEngine*>(IV_mainState.uiParticleEngine);
  if (g_run.leafLayer || !engine || !leav || !leav->id) return;
  g_run.leafLayer = HX_PE_systemDuplicateById(engine, leav->id);
  if (!g_run.leafLayer) return;
  g_run.engine = engine;
  HX_PE_systemStopById(engine, g_run.leafLayer);
  if (!g_run.handlerAdded && MSG_addHandler(leafFrameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS))
    g_run.handlerAdded = 1;
}

// Removes the title's effect objects from the root list. Entering again
// replaces those of the last entering instead of piling them up.
void removeRootEffects() {
  UiScreen* root = UI_getRootScreen();
  for (const RootEffect& e : kRootEffects)
    while (UiObject* o = find(root, e.id)) UI_removeObject(root, o);
}

void makeRootEffects() {
  if (!g_run.leaves) g_run.leaves = UI_loadEffects("$(UI)/newUI/PEA/leaves.pea");
  UiScreen* root = UI_getRootScreen();
  for (const RootEffect& e : kRootEffects) {
    UiObject* o = UI_createObject(e.id);
    if (!o) continue;
    const UiEffectData* data = UI_createEffect(o, g_run.leaves, e.system, kEffectOpKey);
    if (!data) {
      MEM_free(o);
      continue;
    }
    UI_addObject(root, o, 1);
    UI_hideObject(o);
    if (e.id == UI_objectId("LEAV")) makeLeafLayer(data);
  }
}

void runItem(TitleState& s, int32_t item, uint32_t held) {
  switch (item) {
    case SCREEN_TITLE_LOAD:
    case SCREEN_TITLE_NEW:
      SCREEN_loadGameSetNew(item == SCREEN_TITLE_NEW ? 1 : 0);
      UI_gotoScreen("LOADGAME");
      s.leaving = 1;
      UTIL_selectActivePad(held);
      break;
    case SCREEN_TITLE_OPTIONS: UI_gotoScreen("OPTIONS"); break;
    case SCREEN_TITLE_CONTROLS: UI_gotoScreen("CONTROL"); break;
    case SCREEN_TITLE_CREDITS:
      UTIL_playMovie(SCREEN_TITLE_CREDITS_MOVIE);
      s.idleStart = TIME_getMs();
      break;
    case SCREEN_TITLE_QUIT: UI_showOverlay("quitWindows", SCREEN_titleQuitResult, 1); break;
    default: break;
  }
}

HxPeSystem* leafSystem() { return g_run.leafLayer ? HX_PE_systemFind(g_run.engine, g_run.leafLayer) : nullptr; }

}  // namespace

void SCREEN_setTitleHeldFunc(uint32_t (*held)()) { g_heldFunc = held ? held : UTIL_activePadHeld; }

UiScreen* SCREEN_registerTitle() {
  return UI_registerScreen("Title", SCREEN_titleEnter, SCREEN_titleExit, SCREEN_titleUpdate);
}

void SCREEN_titleEnter(UiScreen* screen) {
  SCREEN_titleExit(screen);
  g_state = static_cast<TitleState*>(MEM_alloc(sizeof(TitleState), MEM_ZERO_FILL));
  if (!g_state) return;
  UI_loadLayout(screen,
                SYS_getLanguage() == kGerman ? "$(UI)/newUI/layouts/titleGer.slf" : "$(UI)/newUI/layouts/title.slf", 1);
  MUSIC_playMusic("TitleMusic");
  UTIL_resetActivePad();
  SCREEN_titleBuildPressStart(screen);
  if (g_run.menuOpened) {
    UI_hideObject(g_state->pressStart);
    UI_hideObject(g_state->pressList);
    openMenu(screen);
  }
  removeRootEffects();
  makeRootEffects();
  runFeedback(kFeedbackFrameBarOff);
  runFeedback(kFeedbackFadeToClear);
  g_state->idleStart = TIME_getMs();
  UiScreen* root = UI_getRootScreen();
  for (UiObjectId id : kShowOrder) UI_showObject(find(root, id));
  showNotice();
}

void SCREEN_titleBuildPressStart(UiScreen* screen) {
  if (!g_state) return;
  TitleState& s = *g_state;
  s.pressStart = find(screen, UI_objectId("Pres"));
  s.pressList = SCREEN_makeMenuList(screen, UI_objectId("men2"), &s.pressStart, s.pressStart ? 1 : 0);
  for (UiObjectId id : kButtonHints) UI_hideObject(find(screen, id));
}

void SCREEN_titleBuildMenu(UiScreen* screen) {
  if (!g_state) return;
  TitleState& s = *g_state;
  TEXT_initStates();
  TEXT_setColour(1.0f, 1.0f, 1.0f, 1.0f);
  TEXT_setJustify(TEXT_JUSTIFY_CENTRE);
  int32_t made = 0;
  for (int32_t i = 0; i < SCREEN_TITLE_ITEMS; ++i) {
    UiObject* o = UI_createObject(0xF0000000u + static_cast<uint32_t>(i));
    if (!o) continue;
    const float y = kMenuY + kMenuStep * static_cast<float>(i);
    if (!UI_createText(o, kMenuX, y, TEXT_getStyle(), u"%s", LANG_getString(kItems[i].string))) {
      MEM_free(o);
      continue;
    }
    UI_addObject(screen, o, 1);
    s.items[i] = o;
    ++made;
  }
  // A menu short of an item would shift the actions: none is made then.
  if (made == SCREEN_TITLE_ITEMS) s.menu = SCREEN_makeMenuList(screen, UI_objectId("menu"), s.items, SCREEN_TITLE_ITEMS);
  if (s.items[SCREEN_TITLE_LOAD])
    UI_setObjectColour(s.items[SCREEN_TITLE_LOAD], 0.5f, 0.5f, 0.5f, 1.0f, UI_STATE_SELECTED, UI_CORNERS_ALL);
  for (UiObjectId id : kMenuHints) UI_showObject(find(screen, id));
  UTIL_setupMessageBox(screen, 0);
}

void SCREEN_titleUpdate(UiScreen* screen, int32_t modal) {
  if (!g_state) return;
  TitleState& s = *g_state;
  // The menu's items give way while a question is shown over the title (the
  // quit question's box and answers stand where the first items are); the
  // list keeps its value and its items their states.
  if (s.menu) SCREEN_giveWay(s.items, SCREEN_TITLE_ITEMS, modal ? 0 : 1);
  const uint32_t held = g_heldFunc();
  if (!modal) {
    if (g_run.menuOpened) {
      if (!s.leaving && s.menu) {
        if (UI_menuInput(7)) {
          runItem(s, SCREEN_TITLE_QUIT, held);
        } else if (UI_menuInput(0)) {
          UI_playSound("Select");
          runItem(s, UI_getListValue(s.menu), held);
        }
      }
      const int32_t scanning = SAVEUI_update(screen, 0);
      if (savedGamesFound() != s.hasSaves) setLoadItem(s, s.openingScan && !s.leaving);
      if (!scanning) s.openingScan = 0;
    } else if (UI_menuInput(6)) {
      UI_hideObject(s.pressStart);
      UI_hideObject(s.pressList);
      g_run.menuOpened = 1;
      openMenu(screen);
    }
  }
  const uint32_t now = TIME_getMs();
  if (held >= kFirstNonDirectionButton) s.idleStart = now;
  if (now - s.idleStart > SCREEN_TITLE_IDLE_MS) {
    UTIL_playMovie(SCREEN_TITLE_ATTRACT_MOVIE);
    s.idleStart = TIME_getMs();
  }
}

// The effect objects stay on the root list until the loading screen takes
// them away; their systems end here and fade out.
void SCREEN_titleExit(UiScreen* screen) {
  unplaceNotice();
  if (!g_state) return;
  UiScreen* root = UI_getRootScreen();
  for (const RootEffect& e : kRootEffects) UI_endEffect(find(root, e.id));
  if (g_state->inSaveFlow) SAVEUI_exit(screen);
  MEM_free(g_state);
  g_state = nullptr;
}

void SCREEN_titleLeafStart() {
  if (g_run.leafLayer) HX_PE_systemStartById(g_run.engine, g_run.leafLayer);
}

void SCREEN_titleLeafStop() {
  if (g_run.leafLayer) HX_PE_systemStopById(g_run.engine, g_run.leafLayer);
}

// While the game is frozen the game clock stands still, so the layer steps
// on the shell's frame time instead.
void SCREEN_titleLeafFrame() {
  if (!IV_mainState.frozen) return;
  HxPeSystem* s = leafSystem();
  if (!s || !s->active) return;
  s->step = SYS_frameTiming.frameTime30;
  HX_PE_systemUpdate(s);
}

void SCREEN_titleQuitResult(int32_t result) {
  if (result == 1) UTIL_quitGame();
}

void SCREEN_titleShutdown() {
  if (g_run.handlerAdded) MSG_removeHandler(leafFrameHandler, SYSMSG_FRAMESYNC);
  if (g_run.leafLayer && g_run.engine) HX_PE_systemDestroyById(g_run.engine, g_run.leafLayer);
  g_run = TitleRun();
}

void SCREEN_titleRemoveEffects() { removeRootEffects(); }

void SCREEN_titleLeaveLevelNotLoaded(int32_t what, const char* place) {
  static const char kSays[] = " could not be loaded";
  // The first cause stays: a failure that follows from it before the title
  // is back (a segment that cannot start without its player) has said its
  // own line on stderr and does not replace the notice.
  if (g_notice[0]) return;
  const NoticeText& notice = noticeText(what);
  if (!place) place = "";
  char text[kNoticeChars];
  std::snprintf(text, sizeof text, "%s%s", notice.english ? notice.english : place, kSays);
  UTIL_warpCancel();
  // A passing start has no title to stop at: it would enter the same level
  // again at once. The game ends in order instead.
  if (SCREEN_passingStart()) {
    DEBUG_output("%s: the game ends\n", text);
    IV_stopRunning();
    return;
  }
  makeNotice(&notice, place);
  IV_mainState.nextScreenRequested = 1;
}

const char16_t* SCREEN_titleNotice() { return g_notice; }

void SCREEN_titleStringIds(void (*visit)(int32_t id, void* user), void* user) {
  for (const MenuItem& m : kItems) visit(m.string, user);
  for (const NoticeText& n : kNoticeTexts) visit(n.string, user);
}
