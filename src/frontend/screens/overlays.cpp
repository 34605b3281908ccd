/*
 * Holds the tables of the game's overlays and hands them to the interface in two stages. The boot
 * stage registers one overlay, then the save flow's, and sets the effect engine; the later stage
 * registers the in-game table and then fills in texts by overlay name. Lookups by name and the
 * string id check read the same tables, so a new row reaches them without further code. The tables
 * have static storage because their addresses are handed out at registration.
 */
#include "frontend/screens/overlays.h"

#include <strings.h>

#include "frontend/save/saveflow.h"
#include "game/main/gamestate.h"
#include "ui/core/uisystem.h"
#include "ui/layout/overlay.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"

namespace {

// Joins by literal concatenation, so the argument must be a string literal: "quitPC.slf" gives
// "$(UI)/newui/layouts/quitPC.slf".
#define SCREEN_LAYOUT(file) "$(UI)/newui/layouts/" file

struct GameOverlay {
  const char* name;
  UiOverlayDesc desc;
};

// The interface keeps pointers to these descriptions.
GameOverlay g_boot = {"controlBoot", {SCREEN_LAYOUT("messageControl.slf"), UI_OVERLAY_SINGLE, 3, 1, 0, nullptr}};

// Rows must match the array size: too many do not compile, and too few leave null names that the
// name comparison in SCREEN_overlayDesc would read.
GameOverlay g_overlays[SCREEN_GAME_OVERLAYS] = {
    {"bio", {SCREEN_LAYOUT("messageBio.slf"), UI_OVERLAY_PLAIN, 2, 0, 0, nullptr}},
    {"returnDeroriz", {SCREEN_LAYOUT("returnPC.slf"), UI_OVERLAY_MENU_SECOND, 3, 0, 0, nullptr}},
    {"quit", {SCREEN_LAYOUT("quitPC.slf"), UI_OVERLAY_MENU_SECOND, 3, 0, 0, nullptr}},
    {"quitWindows", {SCREEN_LAYOUT("quitWin.slf"), UI_OVERLAY_MENU_SECOND, 3, 0, 0, nullptr}},
    {"helpJump", {SCREEN_LAYOUT("helpoverlayJumpPC.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"chal", {SCREEN_LAYOUT("helpoverlayPCChal.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"magic", {SCREEN_LAYOUT("helpoverlayPCmagic.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"control1", {SCREEN_LAYOUT("messageControl.slf"), UI_OVERLAY_SINGLE, 3, 0, 0, nullptr}},
    {"control2", {SCREEN_LAYOUT("messageControl.slf"), UI_OVERLAY_PLAIN, 3, 0, 0, nullptr}},
    {"control3", {SCREEN_LAYOUT("messageControl.slf"), UI_OVERLAY_PLAIN, 3, 0, 0, nullptr}},
    {"helpSlide", {SCREEN_LAYOUT("helpoverlayPC.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"helpLever", {SCREEN_LAYOUT("helpoverlayPC.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"helpExecution", {SCREEN_LAYOUT("helpoverlayPC.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"helpRollEvade", {SCREEN_LAYOUT("helpoverlayLongPC.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"helpCycleWeapons", {SCREEN_LAYOUT("helpoverlayPC.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"helpAttack", {SCREEN_LAYOUT("helpoverlay2PC.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"helpLock", {SCREEN_LAYOUT("helpoverlay3.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
    {"helpHold", {SCREEN_LAYOUT("helpoverlay3.slf"), UI_OVERLAY_TIMED, 4, 0, 0, nullptr}},
};

// The texts the layouts leave out: overlay, object and string id.
struct OverlayText {
  const char* overlay;
  UiObjectId object;
  int32_t string;
};
// Several overlays share one layout file and differ by the text set here: helpSlide and helpLever
// both load helpoverlayPC.slf, but get strings 139 and 105. Each overlay name must match a row of
// g_overlays.
const OverlayText kTexts[] = {
    {"control3", UI_objectId("TEXT"), 740},    {"helpSlide", UI_objectId("TEXT"), 139},
    {"helpLever", UI_objectId("TEXT"), 105},   {"helpExecution", UI_objectId("TEXT"), 101},
    {"helpCycleWeapons", UI_objectId("TEXT"), 171}, {"helpHold", UI_objectId("ACTI"), 11},
};

void nothingScreen(UiScreen*) {}
void nothingUpdate(UiScreen*, int32_t) {}

}  // namespace

void SCREEN_setObjectText(UiScreen* screen, UiObjectId id, const char16_t* text) {
  UiObject* o = screen ? UI_findObject(id, screen) : nullptr;
  // The type test must come before the cast below, since data is read as UiTextData only for
  // objects of type 1.
  if (!o || o->type != 1 || !o->data || !text) return;
  // Passing the text as an argument of "%s" keeps a percent sign in a translated string from being
  // read as a format.
  UI_setText(static_cast<UiTextData*>(o->data), u"%s", text);
}

void SCREEN_registerBootOverlays() {
  UI_registerOverlay(g_boot.name, &g_boot.desc);
  SAVEUI_registerOverlays();
  // The engine pointer is read once, at this call, so it must be set in the main state beforehand.
  UI_setEffectEngine(static_cast<HxPeEngine*>(IV_mainState.uiParticleEngine));
}

void SCREEN_registerOverlay() { UI_registerScreen("OVERLAY", nothingScreen, nothingScreen, nothingUpdate); }

void SCREEN_registerOverlays() {
  for (GameOverlay& o : g_overlays) UI_registerOverlay(o.name, &o.desc);
  // Runs after the loop above because the texts are set on overlays found by name.
  for (const OverlayText& t : kTexts) SCREEN_setObjectText(UI_findOverlay(t.overlay), t.object, LANG_getString(t.string));
}

// Ignores case and searches the boot overlay, the in-game table, then the save flow's; the first
// match wins.
const UiOverlayDesc* SCREEN_overlayDesc(const char* name) {
  if (!name) return nullptr;
  if (strcasecmp(name, g_boot.name) == 0) return &g_boot.desc;
  for (const GameOverlay& o : g_overlays)
    if (strcasecmp(name, o.name) == 0) return &o.desc;
  return SAVEUI_overlayDesc(name);
}

void SCREEN_overlayStringIds(void (*visit)(int32_t id, void* user), void* user) {
  for (const OverlayText& t : kTexts) visit(t.string, user);
}
