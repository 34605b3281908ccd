/*
 * Steps the start-up screens from entering to the request for the next screen. Entering loads a
 * layout and resets the screen's state, a feedback callback marks the end of a fade, and the
 * update function counts or polls until the screen may end. Splashes go to a successor named in
 * their table row, while the other screens set nextScreenRequested for the game main. Language
 * selection allocates its state and frees it on exit; the rest keep static state, so a fade
 * callback can write to it at any time. Init stages and language changes go through g_ops.
 */
#include "frontend/screens/startup.h"

#include "frontend/audio/music.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/menulist.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/title.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/settings.h"
#include "game/main/setup.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/msg/timer.h"
#include "shell/sys/appinfo.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/layout/overlay.h"
#include "ui/objects/list.h"
#include "ui/text/lang.h"
#include "world/clock/gameclock.h"

namespace {

#define STARTUP_LAYOUT(file) "$(UI)/newUI/layouts/" file

// Compared with SYS_getLanguage(), whose codes are the places in kLanguageIds: place 2 there is
// GERM.
enum { kGerman = 2 };

void gameSetLanguage(int32_t language) { IV_setLanguage(language); }

// g_ops starts as a copy of this table, so the screens work without any call to
// SCREEN_setStartupOps.
const StartupOps kGameOps = {IV_initStage, gameSetLanguage};
StartupOps g_ops = kGameOps;

// The hook takes the callback as an untyped pointer, so the compiler no longer checks its
// signature beyond this point. The typed parameter here is what holds every caller to void(void*).
void runFeedback(int32_t key, void (*done)(void*), void* user) {
  g_gameHooks.ui.FEEDBACK_run(key, reinterpret_cast<void*>(done), user);
}

// The ignored argument lets the same function be called directly and be given to runFeedback as
// the end of a fade.
void requestNextScreen(void* = nullptr) { IV_mainState.nextScreenRequested = 1; }

void hide(UiScreen* screen, UiObjectId id) { UI_hideObject(UI_findObject(id, screen)); }

// --- Splashes ----------------------------------------------------------------

struct SplashRow {
  const char* name;
  const char* layout;
  const char* germanLayout;  // for language 2, else null
  // Only the first stageCount entries count; the others are zero filler and are not run.
  int32_t stages[4];
  int32_t stageCount;
  float limit;  // thirtieths of a second
  int32_t movies[2];
  // Needed because 0 is a real movie number: {3, 0} with a count of 2 plays movie 3 and then movie
  // 0.
  int32_t movieCount;
  const char* next;
};

// The values index both kSplash and g_splash, so they must keep the order of the rows in kSplash.
enum { kLogo, kLegal, kDolby, kNvidia, kSplashes };

const SplashRow kSplash[kSplashes] = {
    {"LOGO", STARTUP_LAYOUT("tovarek.slf"), nullptr, {2}, 1, 120.0f, {}, 0, "Legal"},
    {"LEGAL", STARTUP_LAYOUT("legal.slf"), STARTUP_LAYOUT("legalGER.slf"), {}, 0, 150.0f, {3, 0}, 2, "PreLoading"},
    {"DOLBY", STARTUP_LAYOUT("dolby.slf"), nullptr, {4, 5, 6, 7}, 4, 80.0f, {0}, 1, "PreLoading"},
    {"NVIDIA", STARTUP_LAYOUT("nvidia.slf"), nullptr, {4, 5, 6, 7}, 4, 80.0f, {0}, 1, "PreLoading"},
};

struct SplashState {
  float counter;  // thirtieths of a second shown
  // Set when the fade-out starts. The counter stays above the limit until the screen changes, and
  // without this mark each of those updates would start another fade.
  int32_t fadingOut;
};
SplashState g_splash[kSplashes];

// Gets the index by pointer subtraction, so user must point at an element of kSplash itself, not
// at a copy of a row.
int32_t splashOf(const void* user) { return static_cast<int32_t>(static_cast<const SplashRow*>(user) - kSplash); }

// The time the init stages take counts as time shown.
void splashFadedIn(void* user) {
  const SplashRow& row = kSplash[splashOf(user)];
  const uint32_t start = TIME_getMs();
  for (int32_t i = 0; i < row.stageCount; ++i) g_ops.initStage(row.stages[i]);
  // 0.03 turns milliseconds into thirtieths of a second: stages that take 2000 ms add 60, half of
  // LOGO's limit of 120. The unsigned difference stays right when the millisecond clock wraps.
  g_splash[splashOf(user)].counter += static_cast<float>(TIME_getMs() - start) * 0.03f;
}

// Runs once the screen is black. The movies are asked for in row order and the screen change comes
// last.
void splashFadedOut(void* user) {
  const SplashRow& row = kSplash[splashOf(user)];
  for (int32_t i = 0; i < row.movieCount; ++i) UTIL_playMovie(row.movies[i]);
  UI_gotoScreen(row.next);
}

// A splash entered again (a script's screen change) starts over, so that it
// shows for its full time and fades out again.
void splashEnter(int32_t splash, UiScreen* screen) {
  const SplashRow& row = kSplash[splash];
  g_splash[splash] = SplashState();
  // Rows without a German layout fall back to the common one, whatever the language is.
  const char* layout = row.germanLayout && SYS_getLanguage() == kGerman ? row.germanLayout : row.layout;
  UI_loadLayout(screen, layout, 1);
  // The row travels as the callback's user pointer. The const is cast away just to fit void*; the
  // callbacks read the row as const again.
  runFeedback(SCREEN_FEEDBACK_FADE_FROM_BLACK, splashFadedIn, const_cast<SplashRow*>(&row));
}

void splashUpdate(int32_t splash, int32_t modal) {
  // The shown time stands still while something modal is up.
  if (modal) return;
  SplashState& s = g_splash[splash];
  const SplashRow& row = kSplash[splash];
  // Counting begins on entering, so the fade-in is part of the limit. With steps of 1 and no stage
  // time, LOGO reaches 121 on its 121st update and starts to fade, since a counter equal to the
  // limit still waits.
  if (s.counter <= row.limit) s.counter += g_clockTiming.step30;
  if (s.counter > row.limit && !s.fadingOut) {
    s.fadingOut = 1;
    runFeedback(SCREEN_FEEDBACK_FADE_TO_BLACK, splashFadedOut, const_cast<SplashRow*>(&row));
  }
}

// --- Language selection ------------------------------------------------------

enum { kLanguageBits = 13, kLanguageObjects = 5 };

// The place in this table is both the bit tested in the language mask and the language code handed
// to SYS_setLanguage, so the order must not change. Mask bits from 5 up have no object and are not
// offered.
const UiObjectId kLanguageIds[kLanguageObjects] = {UI_objectId("ENGL"), UI_objectId("FREN"), UI_objectId("GERM"),
                                                   UI_objectId("ITAL"), UI_objectId("SPAN")};

struct LangSelectState {
  // Filled from the front without gaps, in step with codes. With languages 2 and 4 on offer, codes
  // starts {2, 4}, and a list value of 1 means language 4.
  UiObject* items[kLanguageBits];
  int32_t codes[kLanguageBits];
  UiObject* menu;
  int32_t count;
};
// Null while the screen is not up, and also when it was entered without a mask; the update then
// does nothing.
LangSelectState* g_langSelect = nullptr;

// --- Loading pictures --------------------------------------------------------

struct LoadingPicture {
  const char* layout;
  int32_t title;
  int32_t body;
};
// Each row is equally a candidate, so a layout listed more than once, such as loading4.slf with
// its three titles, comes up more often.
const LoadingPicture kLoadingPictures[] = {
    {STARTUP_LAYOUT("loading1.slf"), 727, 738},  {STARTUP_LAYOUT("loading2.slf"), 728, 738},
    {STARTUP_LAYOUT("loading3.slf"), 729, 738},  {STARTUP_LAYOUT("loading4.slf"), 730, 739},
    {STARTUP_LAYOUT("loading4.slf"), 731, 739},  {STARTUP_LAYOUT("loading4.slf"), 732, 739},
    {STARTUP_LAYOUT("loading13.slf"), 733, 771}, {STARTUP_LAYOUT("loading5.slf"), 715, 208},
    {STARTUP_LAYOUT("loading6.slf"), 714, 205},  {STARTUP_LAYOUT("loading7.slf"), 716, 212},
    {STARTUP_LAYOUT("loading8.slf"), 718, 225},  {STARTUP_LAYOUT("loading9.slf"), 720, 209},
    {STARTUP_LAYOUT("loading11.slf"), 719, 226}, {STARTUP_LAYOUT("loading12.slf"), 717, 224},
};
constexpr uint32_t kLoadingPictureCount = sizeof kLoadingPictures / sizeof kLoadingPictures[0];

struct PictureState {
  int32_t fadedIn;
  int32_t frames;  // updates since the fade-in ended
  // Used by PreLoading alone: set once its picture is held, and cleared by its exit.
  int32_t holding;
};
PictureState g_loading;
PictureState g_preLoading;

// Restarts the count, so updates made during the fade-in are not part of it.
void pictureFadedIn(void* user) {
  auto* s = static_cast<PictureState*>(user);
  s->fadedIn = 1;
  s->frames = 0;
}

// 1 on the update numbered `frames` after the fade-in ended (the count then
// starts over).
bool pictureCountReached(PictureState& s, int32_t frames) {
  // The count moves only after the fade-in. For 7, the first six updates return false and the
  // seventh returns true; clearing fadedIn then keeps it from returning true again until another
  // fade-in ends.
  if (!s.fadedIn || ++s.frames != frames) return false;
  s.fadedIn = 0;
  s.frames = 0;
  return true;
}

// Run in this order, with stage 1 between 7 and 8 rather than first.
const int32_t kPreLoadingStages[] = {2, 3, 4, 5, 6, 7, 1, 8};

// --- Save device check -------------------------------------------------------

struct MemCardCheckState {
  int32_t started;
  int32_t finished;
};
MemCardCheckState g_memCard;

}  // namespace

void SCREEN_setStartupOps(const StartupOps* ops) {
  // The table is copied, so the caller's need not outlive the call. The pointer from
  // SCREEN_startupOps stays the same and shows the new calls.
  g_ops = ops ? *ops : kGameOps;
  HOOK_fill(g_ops, kGameOps);
}
const StartupOps* SCREEN_startupOps() { return &g_ops; }

// --- Language selection ------------------------------------------------------

void SCREEN_langSelectEnter(UiScreen* screen) {
  const int32_t mask = IV_settings.languageMask;
  // No mask means nothing to choose: the request is made without a layout or any state.
  if (mask == -1) {
    requestNextScreen();
    return;
  }
  // Drops the state of an earlier entering that was not followed by an exit.
  SCREEN_langSelectExit(screen);
  g_langSelect = static_cast<LangSelectState*>(MEM_alloc(sizeof(LangSelectState), MEM_ZERO_FILL));
  if (!g_langSelect) return;
  LangSelectState& s = *g_langSelect;
  UI_loadLayout(screen, STARTUP_LAYOUT("langselect.slf"), 1);
  for (UiObjectId id : kLanguageIds) hide(screen, id);
  for (int32_t bit = 0; bit < kLanguageObjects; ++bit) {
    if (!UTIL_maskHasIndex(bit, static_cast<uint32_t>(mask))) continue;
    // A layout without the language's object offers no item for it.
    UiObject* item = UI_findObject(kLanguageIds[bit], screen);
    if (!item) continue;
    // Placed by the number of items made, not by the bit, so skipped languages leave no hole: the
    // rows stand at y 145, 178, 211 and so on.
    UI_setObjectPos(item, 320.0f, 145.0f + 33.0f * static_cast<float>(s.count));
    s.items[s.count] = item;
    s.codes[s.count] = bit;
    ++s.count;
  }
  // The list is made before the object is added: making it marks the object
  // permanent. The screen frees the object as it is left, also when the
  // list could not be made.
  s.menu = SCREEN_makeMenuList(screen, UI_objectId("menu"), s.items, s.count);
  if (s.menu) UI_setListValue(s.menu, SYS_getCountry());
  runFeedback(SCREEN_FEEDBACK_FADE_FROM_BLACK, nullptr, nullptr);
  hide(screen, UI_objectId("BUTX"));
}

void SCREEN_langSelectUpdate(UiScreen*, int32_t) {
  if (!g_langSelect || !UI_menuInput(0)) return;
  UI_playSound("Select");
  const LangSelectState& s = *g_langSelect;
  // Without an item at the list's place the language stays as it is.
  const int32_t at = s.menu ? UI_getListValue(s.menu) : -1;
  const int32_t language = at >= 0 && at < s.count ? s.codes[at] : SYS_getLanguage();
  // Choosing the current language skips the reload. Otherwise the shell's language is set first,
  // as the setLanguage slot expects.
  if (language != SYS_getLanguage()) {
    SYS_setLanguage(language);
    g_ops.setLanguage(language);
  }
  requestNextScreen();
}

void SCREEN_langSelectExit(UiScreen*) {
  MEM_free(g_langSelect);
  // Stops further updates and keeps the call made on entering from freeing the same block twice.
  g_langSelect = nullptr;
}

UiScreen* SCREEN_registerLangSelect() {
  return UI_registerScreen("LANGSELECT", SCREEN_langSelectEnter, SCREEN_langSelectExit, SCREEN_langSelectUpdate);
}

// --- Splashes ----------------------------------------------------------------

void SCREEN_logoEnter(UiScreen* screen) { splashEnter(kLogo, screen); }
void SCREEN_logoUpdate(UiScreen*, int32_t modal) { splashUpdate(kLogo, modal); }
void SCREEN_legalEnter(UiScreen* screen) { splashEnter(kLegal, screen); }
void SCREEN_legalUpdate(UiScreen*, int32_t modal) { splashUpdate(kLegal, modal); }
void SCREEN_dolbyEnter(UiScreen* screen) { splashEnter(kDolby, screen); }
void SCREEN_dolbyUpdate(UiScreen*, int32_t modal) { splashUpdate(kDolby, modal); }
void SCREEN_nvidiaEnter(UiScreen* screen) { splashEnter(kNvidia, screen); }
void SCREEN_nvidiaUpdate(UiScreen*, int32_t modal) { splashUpdate(kNvidia, modal); }

// The splashes register no exit function: their state is static and is reset on the next entering.
UiScreen* SCREEN_registerLogo() { return UI_registerScreen("LOGO", SCREEN_logoEnter, nullptr, SCREEN_logoUpdate); }
UiScreen* SCREEN_registerLegal() { return UI_registerScreen("LEGAL", SCREEN_legalEnter, nullptr, SCREEN_legalUpdate); }
UiScreen* SCREEN_registerDolby() { return UI_registerScreen("DOLBY", SCREEN_dolbyEnter, nullptr, SCREEN_dolbyUpdate); }
UiScreen* SCREEN_registerNvidia() {
  return UI_registerScreen("NVIDIA", SCREEN_nvidiaEnter, nullptr, SCREEN_nvidiaUpdate);
}

// --- Loading -----------------------------------------------------------------

// Loading holds the picture until the level's first location is activated,
// whose activation then goes to the play's own screen (the game's
// loading-screen flag, as the in-game loading screens set it).
void SCREEN_loadingEnter(UiScreen* screen) {
  IV_mainState.loadingScreen = 1;
  MUSIC_playMusic(nullptr);
  const LoadingPicture& picture = kLoadingPictures[RAND_next() % kLoadingPictureCount];
  UI_loadLayout(screen, picture.layout, 1);
  UiScreen* bio = UI_findOverlay("bio");
  SCREEN_setObjectText(bio, UI_objectId("TEXT"), LANG_getString(picture.title));
  SCREEN_setObjectText(bio, UI_objectId("0002"), LANG_getString(picture.body));
  UI_showOverlay("bio", nullptr, 0);
  // Must come before the fade is started, because pictureFadedIn writes into this state.
  g_loading = PictureState();
  runFeedback(SCREEN_FEEDBACK_FADE_FROM_BLACK, pictureFadedIn, &g_loading);
  // The title's effect objects would draw over the picture.
  SCREEN_titleRemoveEffects();
  hide(screen, UI_objectId("bloo"));
}

void SCREEN_loadingUpdate(UiScreen*, int32_t) {
  // True on one update per entering, so the picture is held and the next screen requested once.
  if (!pictureCountReached(g_loading, 7)) return;
  IV_mainState.pictureHeld = 1;
  requestNextScreen();
}

void SCREEN_loadingExit(UiScreen*) {
  IV_mainState.loadingScreen = 0;
  IV_mainState.pictureRelease = 1;
  UI_showOverlay(nullptr, nullptr, 0);
}

UiScreen* SCREEN_registerLoading() {
  return UI_registerScreen("Loading", SCREEN_loadingEnter, SCREEN_loadingExit, SCREEN_loadingUpdate);
}

// --- PreLoading --------------------------------------------------------------

void SCREEN_preLoadingEnter(UiScreen* screen) {
  UI_loadLayout(screen, SYS_getLanguage() == kGerman ? STARTUP_LAYOUT("loadingGer.slf") : STARTUP_LAYOUT("loadingEng.slf"),
                1);
  hide(screen, UI_objectId("bloo"));
  MUSIC_playMusic(nullptr);
  g_preLoading = PictureState();
  runFeedback(SCREEN_FEEDBACK_FADE_FROM_BLACK, pictureFadedIn, &g_preLoading);
}

// The stages run behind the held picture; a stage already run returns at
// once, so the later updates until the screen changes cost nothing.
void SCREEN_preLoadingUpdate(UiScreen*, int32_t) {
  if (pictureCountReached(g_preLoading, 5)) {
    IV_mainState.pictureHeld = 1;
    g_preLoading.holding = 1;
  }
  // On the fifth update the block above has just set both, so the stages run in that same update.
  // Unlike the count, holding stays set, and the stages and the request repeat until the exit
  // clears it.
  if (!g_preLoading.holding || !IV_mainState.pictureHeld) return;
  for (int32_t stage : kPreLoadingStages) g_ops.initStage(stage);
  requestNextScreen();
}

void SCREEN_preLoadingExit(UiScreen*) {
  g_preLoading.holding = 0;
  // Entering PreLoading does not set this flag; it is cleared here because the level loading
  // screens share this exit.
  IV_mainState.loadingScreen = 0;
  IV_mainState.pictureRelease = 1;
}

UiScreen* SCREEN_registerPreLoading() {
  return UI_registerScreen("PreLoading", SCREEN_preLoadingEnter, SCREEN_preLoadingExit, SCREEN_preLoadingUpdate);
}

// --- Save device check -------------------------------------------------------

void SCREEN_memCardCheckEnter(UiScreen* screen) {
  UI_loadLayout(screen, STARTUP_LAYOUT("memcardCheck.slf"), 1);
  SAVEUI_enter(screen);
  g_memCard = MemCardCheckState();
}

void SCREEN_memCardCheckUpdate(UiScreen* screen, int32_t) {
  UTIL_checkController(0, 1);
  // The first update only starts the check; polling begins with the second.
  if (!g_memCard.started) {
    SAVEUI_startCheck();
    g_memCard.started = 1;
    return;
  }
  // A result other than 0 means the flow is still busy. The flow is polled even after it has
  // finished, and the finished mark keeps SAVEUI_exit and the fade from running twice.
  if (SAVEUI_update(screen, 0) || g_memCard.finished) return;
  SAVEUI_exit(screen);
  g_memCard.finished = 1;
  runFeedback(SCREEN_FEEDBACK_FADE_TO_BLACK, requestNextScreen, nullptr);
}

// No exit function is registered, so the save flow is left only by the update that sees it finish.
UiScreen* SCREEN_registerMemCardCheck() {
  return UI_registerScreen("MemCardCheck", SCREEN_memCardCheckEnter, nullptr, SCREEN_memCardCheckUpdate);
}

// Ids shared by several pictures are visited once per row: 738 is passed three times.
void SCREEN_loadingPictureStringIds(void (*visit)(int32_t id, void* user), void* user) {
  for (const LoadingPicture& p : kLoadingPictures) visit(p.title, user), visit(p.body, user);
}
