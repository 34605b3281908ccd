/*
 * Lets the player rebind controls through a small state machine that spreads each capture over
 * several frames. All its state sits in one heap block, g_control, which enter allocates and exit
 * frees; without it update does no more than clear the camera. A capture runs from idle through
 * waiting for clear, for input and for release, then back to idle. Whether the edited bindings are
 * kept is noted by leave and carried out in exit.
 */
#include "frontend/screens/control.h"

#include "frontend/camera/gamecamera.h"
#include "frontend/screens/ingame.h"
#include "frontend/screens/title.h"
#include "frontend/util/util.h"
#include "game/main/gamestate.h"
#include "game/main/options.h"
#include "render/scene/camera.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/input/input.h"
#include "shell/input/keyboard.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/objects/list.h"

namespace {

enum { kInGamePhase = 2, kMenuPriorityBase = 600, kNameChars = 256 };

struct ControlRow {
  UiObjectId label;
  UiObjectId value;
  int32_t control;
};
const ControlRow kRows[CONTROL_ROWS] = {
    {UI_objectId("TEX1"), UI_objectId("TE11"), 1},  {UI_objectId("TEX2"), UI_objectId("TE12"), 2},
    {UI_objectId("TEX3"), UI_objectId("TE13"), 3},  {UI_objectId("TEX4"), UI_objectId("TE14"), 4},
    {UI_objectId("TEX5"), UI_objectId("TE15"), 5},  {UI_objectId("TEX6"), UI_objectId("TE16"), 6},
    {UI_objectId("TEX7"), UI_objectId("TE17"), 7},  {UI_objectId("TEX8"), UI_objectId("TE18"), 8},
    {UI_objectId("TEX9"), UI_objectId("TE19"), 9},  {UI_objectId("TE10"), UI_objectId("TE20"), 10},
    {UI_objectId("TE23"), UI_objectId("TE25"), 11}, {UI_objectId("TE24"), UI_objectId("TE26"), 12},
};

// kIdle must stay the first value: the state is allocated zero-filled and relies on that to start
// in the menu phase.
enum CapturePhase {
  kIdle,        // menu input taken
  kWaitClear,   // capturing: waits until nothing is held
  kWaitInput,   // capturing: binds the next key or button pressed
  kWaitRelease  // bound: waits, frame by frame, until it is released
};

struct ControlScreenState {
  UiObject* labels[CONTROL_ROWS];
  UiObject* values[CONTROL_ROWS];
  // The list's items are the labels the layout has; rowOf maps an item back
  // to its row.
  UiObject* items[CONTROL_ROWS];
  // With the label of row 2 absent from the layout, item 2 is row 3, so a list position must go
  // through rowOf before it indexes kRows or values.
  int32_t rowOf[CONTROL_ROWS];
  int32_t itemCount;
  UiObject* list;
  int32_t phase;  // CapturePhase
  int32_t cancelled;
};
ControlScreenState* g_control = nullptr;

// Reads all the names again from the bindings being edited; a control without a name, or one that
// cannot be converted, shows an empty text.
void refreshValues() {
  for (int32_t i = 0; i < CONTROL_ROWS; ++i) {
    char16_t text[kNameChars];
    const char* name = INPUT_getBindingName(kRows[i].control);
    if (!STR_toWide(name ? name : "", text, sizeof text)) text[0] = 0;
    SCREEN_setText(g_control->values[i], text);
  }
}

// The kRows index of the list's current item, or -1 when there is no list or its value is out of
// range.
int32_t currentRow() {
  const ControlScreenState& s = *g_control;
  const int32_t at = s.list ? UI_getListValue(s.list) : -1;
  return at >= 0 && at < s.itemCount ? s.rowOf[at] : -1;
}

// Moves the highlight from the list to the current row's value, or back. The row is worked out
// anew on each call, so the list must stay on the same item from the start of a capture to its
// end.
void setCapturing(int32_t on) {
  const int32_t row = currentRow();
  if (row >= 0) UI_setObjectState(g_control->values[row], on ? UI_STATE_HIGHLIGHTED : UI_STATE_SELECTED);
  if (g_control->list) UI_setObjectState(g_control->list, on ? UI_STATE_SELECTED : UI_STATE_HIGHLIGHTED);
  INPUT_update();
  KEYB_clear();
}

void clearCameraToBlack() {
  HX_CAMERA* camera = GCAM_getRenderCamera();
  if (!camera) return;
  HX_cameraSetClearColor(camera, 0.0f, 0.0f, 0.0f);
  HX_cameraSetClearTarget(camera, 1);
}

// The flag is set before the screen change because SCREEN_controlExit reads it to choose between
// committing and resetting.
void leave(int32_t cancelled) {
  g_control->cancelled = cancelled;
  UI_gotoPreviousScreen();
}

// One input is acted on per frame, tested in the order confirm, back, right. A capture starts only
// when the list stands on a valid row.
void menuStep() {
  if (UI_menuInput(0)) {
    leave(0);
  } else if (UI_menuInput(1)) {
    leave(1);
  } else if (UI_menuInput(5) && currentRow() >= 0) {
    g_control->phase = kWaitClear;
    setCapturing(1);
  }
}

}  // namespace

void SCREEN_controlEnter(UiScreen* screen) {
  MEM_free(g_control);
  g_control = nullptr;
  if (IV_mainState.screenPhase == kInGamePhase) {
    // The raised base applies to this layout's load alone and is set back to 0 at once, so that
    // later loads are not affected.
    UI_setPriorityBase(kMenuPriorityBase);
    UI_loadLayout(screen, "$(UI)/newUI/layouts/pc.slf", 1);
    UI_setPriorityBase(0);
  } else {
    UI_loadLayout(screen, "$(UI)/newUI/layouts/pc.slf", 1);
  }
  if (IV_mainState.inGameMenuUp) SCREEN_titleLeafStart();
  g_control = static_cast<ControlScreenState*>(MEM_alloc(sizeof(ControlScreenState), MEM_ZERO_FILL));
  UTIL_setupMessageBox(screen, 1);
  // Must come before refreshValues and any capture, which work on the bindings opened for editing
  // here.
  INPUT_editBindings();
  if (!g_control) return;
  ControlScreenState& s = *g_control;
  for (int32_t i = 0; i < CONTROL_ROWS; ++i) {
    s.labels[i] = UI_findObject(kRows[i].label, screen);
    s.values[i] = UI_findObject(kRows[i].value, screen);
    if (UiObject* v = s.values[i]) {
      SCREEN_setMenuColour(v);
      // A value rests in the selected state, so this grey is its normal look; setCapturing
      // highlights it while it waits for a key.
      UI_setObjectColour(v, 0.5f, 0.5f, 0.5f, 1.0f, UI_STATE_SELECTED, UI_CORNERS_ALL);
      UI_setObjectState(v, UI_STATE_SELECTED);
    }
    if (s.labels[i]) {
      s.rowOf[s.itemCount] = i;
      s.items[s.itemCount++] = s.labels[i];
    }
  }
  refreshValues();
  s.list = SCREEN_makeMenuList(screen, UI_objectId("menl"), s.items, s.itemCount);
}

void SCREEN_controlUpdate(UiScreen*, int32_t modal) {
  if (!IV_mainState.inGameLoop) clearCameraToBlack();
  if (modal || !g_control) return;
  ControlScreenState& s = *g_control;
  switch (s.phase) {
    case kIdle:
      menuStep();
      break;
    case kWaitClear:
      if (INPUT_noneHeld()) s.phase = kWaitInput;
      break;
    case kWaitInput: {
      const int32_t row = currentRow();
      // Stays in this phase frame after frame until something is captured. The phase before it
      // keeps the press that opened the capture from being bound itself.
      if (row < 0 || !INPUT_capture()) break;
      INPUT_assignCaptured(kRows[row].control);
      refreshValues();
      s.phase = kWaitRelease;
      break;
    }
    case kWaitRelease:
      // The devices are read by the frame's own input poll: the wait lasts
      // as many frames as the player holds on, and the game keeps running.
      if (!INPUT_noneHeld()) break;
      setCapturing(0);
      s.phase = kIdle;
      break;
    default:
      break;
  }
}

void SCREEN_controlExit(UiScreen*) {
  if (!g_control) return;
  if (IV_mainState.inGameMenuUp) SCREEN_titleLeafStop();
  // The flag starts at 0, so leaving by any way other than back commits the edits. The
  // configuration is saved after the commit so that it holds the new bindings; both ways end by
  // clearing the edited copy.
  if (g_control->cancelled) {
    INPUT_resetBindings();
    INPUT_clearBindings();
  } else {
    INPUT_commitBindings();
    INPUT_clearBindings();
    IV_saveConfig();
  }
  MEM_free(g_control);
  g_control = nullptr;
}

int32_t control_isCapturing() { return g_control && g_control->phase != kIdle ? 1 : 0; }

UiScreen* SCREEN_registerControl() {
  return UI_registerScreen("control", SCREEN_controlEnter, SCREEN_controlExit, SCREEN_controlUpdate);
}
