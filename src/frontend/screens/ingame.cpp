/*
 * Runs the location loading pictures and the challenge result screens, and holds the helpers the
 * in-game menus share. Screens are registered as enter, exit and update functions; an enter
 * function that uses a layout loads it first, then hides or fills the objects it finds there by
 * id. Progress is kept in flags of IV_mainState, set on entering or when a fade ends, and the exit
 * functions must run to release them. Sound calls go through one replaceable table.
 */
#include "frontend/screens/ingame.h"

#include "frontend/audio/music.h"
#include "frontend/audio/vo.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/startup.h"
#include "frontend/screens/title.h"
#include "frontend/util/activepad.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "level/rules/challenge.h"
#include "shell/sound/sound.h"
#include "shell/sys/appinfo.h"
#include "ui/core/uisystem.h"
#include "ui/cutscene/csm.h"
#include "ui/layout/layout.h"
#include "ui/objects/list.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/textqueue.h"

namespace {

// Joins the two by literal concatenation, so the argument must be a string literal, not a
// variable.
#define INGAME_LAYOUT(file) "$(UI)/newUI/layouts/" file

enum { kGerman = 2, kLoadingFeedback = 13 };

// Exists because the table's slot takes no argument while SOUND_stop needs one.
void stopAllVoices() { SOUND_stop(SOUND_ALL); }

// The order must follow INGAME_AUDIO_OPS_SLOTS: several slots have the same signature, so two
// swapped entries would still compile.
const IngameAudioOps kGameAudio = {SOUND_resumeAll,      stopAllVoices,        MUSIC_playMusic, MUSIC_stopAmbience,
                                   MUSIC_playPauseSound, MUSIC_stopPauseSound, VO_resume,       VO_stop};
IngameAudioOps g_audio = kGameAudio;

// The location loading picture: 1 once its fade-in has ended.
int32_t g_beLoadingFaded = 0;

void beLoadingFadedIn(void*) {
  IV_mainState.pictureHeld = 1;
  g_beLoadingFaded = 1;
}

}  // namespace

// The table is copied, so the caller's own need not outlive the call and later changes to it have
// no effect.
void SCREEN_setIngameAudioOps(const IngameAudioOps* ops) {
  g_audio = ops ? *ops : kGameAudio;
  HOOK_fill(g_audio, kGameAudio);
}
const IngameAudioOps& screen_audio() { return g_audio; }

// --- Shared by the in-game menus ---------------------------------------------

void SCREEN_inGameMenuUp() {
  IV_mainState.inGameMenuUp = 1;
  SCREEN_titleLeafStart();
}

// Clears frozen although SCREEN_inGameMenuUp never sets it: a screen that freezes the game does so
// itself and relies on this to undo it.
void SCREEN_inGameMenuDown() {
  IV_mainState.inGameMenuUp = 0;
  IV_mainState.frozen = 0;
  SCREEN_titleLeafStop();
}

void SCREEN_runFeedback(int32_t key, void (*done)(void*), void* user) {
  g_gameHooks.ui.FEEDBACK_run(key, reinterpret_cast<void*>(done), user);
}

// The flag is raised only around the start call, so feedback started later is not affected. It
// ends at 0 whatever it was before.
void SCREEN_runFeedbackRealTime(int32_t key, void (*done)(void*), void* user) {
  CSM_setRealTimeStart(1);
  SCREEN_runFeedback(key, done, user);
  CSM_setRealTimeStart(0);
}

void SCREEN_stopRumble() {
  UTIL_activePadRumble(0, 0, 0.0f);
  UTIL_activePadRumble(0, 1, 0.0f);
}

// With onUpdate 2, the first call counts to 1 and returns, the second reaches 2, disarms and stops
// the motors. The counter is not reset here, so arming again needs updates back at 0 as well.
void SCREEN_rumbleStopStep(ScreenRumbleStop* stop, int32_t onUpdate) {
  if (!stop->pending || ++stop->updates != onUpdate) return;
  stop->pending = 0;
  SCREEN_stopRumble();
}

void SCREEN_setText(UiObject* o, const char16_t* text) {
  // The type is checked before the cast because data is untyped and only type 1 is read as
  // UiTextData.
  if (o && o->type == 1 && o->data && text) UI_setText(static_cast<UiTextData*>(o->data), u"%s", text);
}

void SCREEN_hideObject(UiScreen* screen, UiObjectId id) { UI_hideObject(UI_findObject(id, screen)); }

// --- Location loading --------------------------------------------------------

// The loading screens hold the picture until the location they wait for is
// activated; the game's loading-screen flag, set while one of them is
// current, makes that activation go back to the phase's own screen (the
// HUD in play), whose change leaves the loading screen and releases the
// picture.
void SCREEN_beLoadingEnter(UiScreen* screen) {
  IV_mainState.loadingScreen = 1;
  // Every language other than kGerman gets the English picture.
  UI_loadLayout(screen, SYS_getLanguage() == kGerman ? INGAME_LAYOUT("loadingGer.slf") : INGAME_LAYOUT("loadingEng.slf"),
                1);
  SCREEN_hideObject(screen, UI_objectId("bloo"));
  g_audio.playMusic(nullptr);
  // Cleared before the fade starts: a fade that ends at once still counts.
  g_beLoadingFaded = 0;
  SCREEN_runFeedback(SCREEN_FEEDBACK_FADE_FROM_BLACK, beLoadingFadedIn, nullptr);
  // Passes no done function: the fade alone decides when the picture is held.
  SCREEN_runFeedback(kLoadingFeedback, nullptr, nullptr);
  TEXT_purgeAll();
}

// Leaves g_beLoadingFaded alone, so SCREEN_isBeLoadingFaded still answers for the last BELoading.
void SCREEN_beQuickLoadingEnter(UiScreen*) {
  IV_mainState.loadingScreen = 1;
  IV_mainState.pictureHeld = 1;
  TEXT_purgeAll();
}

int32_t SCREEN_isBeLoadingFaded() { return g_beLoadingFaded; }

UiScreen* SCREEN_registerBeLoading() {
  return UI_registerScreen("BELoading", SCREEN_beLoadingEnter, SCREEN_preLoadingExit, nullptr);
}

UiScreen* SCREEN_registerBeQuickLoading() {
  return UI_registerScreen("BEQuickLoading", SCREEN_beQuickLoadingEnter, SCREEN_preLoadingExit, nullptr);
}

// --- Challenge results ---------------------------------------------------------

namespace {

// Must follow the layout load, since it looks up BUTA among the screen's objects.
void chalResultUp(UiScreen* screen) {
  SCREEN_hideObject(screen, UI_objectId("BUTA"));
  SCREEN_inGameMenuUp();
  UTIL_setupMessageBox(screen, 0);
}

}  // namespace

void SCREEN_chalSuccessEnter(UiScreen* screen) {
  UI_loadLayout(screen, INGAME_LAYOUT("chalwin.slf"), 1);
  const int32_t text = CHAL_getWinText();
  UiObject* reward = UI_findObject(UI_objectId("REWA"), screen);
  // -1 means the challenge has no reward text, so no string is looked up.
  if (text == -1) {
    UI_hideObject(reward);
  } else {
    SCREEN_setObjectText(screen, UI_objectId("REWA"), LANG_getString(text));
    UI_showObject(reward);
  }
  chalResultUp(screen);
}

void SCREEN_chalFailedEnter(UiScreen* screen) {
  IV_mainState.frozen = 1;
  UI_loadLayout(screen, INGAME_LAYOUT("challose.slf"), 1);
  // Only the return value matters here, hence the two null outputs.
  if (CHAL_getResults(nullptr, nullptr)) SCREEN_hideObject(screen, UI_objectId("TEXT"));
  chalResultUp(screen);
}

void SCREEN_chalResultUpdate(UiScreen*, int32_t modal) {
  // While modal is set the input is not even read, so a confirm meant for what lies on top cannot
  // leave the screen.
  if (!modal && UI_menuInput(0)) UI_gotoScreen("hud");
}

void SCREEN_chalResultExit(UiScreen*) { SCREEN_inGameMenuDown(); }

UiScreen* SCREEN_registerChalSuccess() {
  return UI_registerScreen("CHALSUCCESS", SCREEN_chalSuccessEnter, SCREEN_chalResultExit, SCREEN_chalResultUpdate);
}

UiScreen* SCREEN_registerChalFailed() {
  return UI_registerScreen("CHALFAILED", SCREEN_chalFailedEnter, SCREEN_chalResultExit, SCREEN_chalResultUpdate);
}

// An empty screen: the challenge scripts make it current between stages.
UiScreen* SCREEN_registerChallenges() { return UI_registerScreen("CHALLENGES", nullptr, nullptr, nullptr); }
