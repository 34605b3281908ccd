#include "frontend/util/autosave.h"

#include <cstdio>

#include "frontend/util/util.h"
#include "game/main/gamestate.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/objects/shape.h"
#include "world/loc/location.h"

namespace {

// "Priority 32" of the autosave step: called without arguments.
const uint32_t kStepFlags = MSG_HANDLER_NO_ARGS;

struct AutoSaveState {
  UiObject* icon;
  int32_t skipNext;  // the next autosave only hides the icon
  int32_t stepping;
  // An autosave asked for while one ran: made once that one ends, of the
  // moment it begins.
  int32_t again;
  // The game frozen by an autosave that holds it still: let go when the
  // last autosave asked for has ended.
  int32_t froze;
  // An autosave asked for while a load is asked or under way, made once the
  // load is done; the pause it asked for, and the event line that asked it,
  // to name should the player still lie dead then.
  int32_t held;
  int32_t heldPause;
  char heldFile[FILE_PATH_SIZE];
  int32_t heldLine;
};
AutoSaveState g_auto;

void setIconVisible(int32_t visible) {
  if (g_auto.icon) UI_setObjectVisible(g_auto.icon, visible);
}

int autoSaveStep(MsgHandle, MsgHandlerHandle, MsgWord*);
int heldStep(MsgHandle, MsgHandlerHandle, MsgWord*);

void holdStill(int32_t pause) {
  if (!pause || IV_mainState.frozen) return;
  IV_mainState.frozen = 1;
  g_auto.froze = 1;
}

// Takes the game's moment and starts the flow on it.
void begin() {
  const UtilOps& ops = util_ops();
  IV_mainState.saveInProgress = 1;
  ops.measurePackets();
  ops.saveFlowEnter();
  ops.saveFlowStartAutoSave(g_auto.icon);
  setIconVisible(1);
  // One step serves the flow, and goes on serving the next autosave.
  if (g_auto.stepping) return;
  MSG_removeHandler(autoSaveStep, SYSMSG_FRAMESYNC);
  MSG_addHandler(autoSaveStep, SYSMSG_FRAMESYNC, kStepFlags);
  g_auto.stepping = 1;
}

// Each frame while the flow runs: once it reports no more activity, the
// flow is left; an autosave asked for meanwhile begins then, and after the
// last the icon goes, the step ends, the moment no write took is let go and
// a game held still for the autosave plays on.
int autoSaveStep(MsgHandle, MsgHandlerHandle, MsgWord*) {
  const UtilOps& ops = util_ops();
  if (ops.saveFlowUpdate(nullptr, 0)) return 0;
  ops.saveFlowExit();
  if (g_auto.again) {
    g_auto.again = 0;
    begin();
    return 0;
  }
  setIconVisible(0);
  MSG_removeHandler(autoSaveStep, SYSMSG_FRAMESYNC);
  g_auto.stepping = 0;
  ops.releaseMeasure();
  if (g_auto.froze) {
    g_auto.froze = 0;
    IV_mainState.frozen = 0;
  }
  return 0;
}

// Asks for the autosave now: after another one's end when one runs.
void request(int32_t pause) {
  holdStill(pause);
  if (g_auto.stepping) {
    g_auto.again = 1;
    return;
  }
  begin();
}

// Each frame while an autosave waits for a load: once the load is done it
// is made, unless the player still lies dead.
int heldStep(MsgHandle, MsgHandlerHandle, MsgWord*) {
  const UtilOps& ops = util_ops();
  if (ops.loadUnderWay()) return 0;
  MSG_removeHandler(heldStep, SYSMSG_FRAMESYNC);
  g_auto.held = 0;
  if (ops.playerDead()) {
    static const char kStillDead[] = "the player is still dead after the load: no autosave is made";
    if (g_auto.heldFile[0]) FILE_reportAtLine("SE ERROR", g_auto.heldFile, g_auto.heldLine, "%s", kStillDead);
    else DEBUG_output("SE ERROR: %s\n", kStillDead);
    return 0;
  }
  request(g_auto.heldPause);
  return 0;
}

}  // namespace

void util_autoSaveInit() {
  g_auto = AutoSaveState{};
  UiScreen* root = UI_getRootScreen();
  if (!root) return;
  UiObject* icon = UI_createObject(UI_objectId("AUTO"));
  if (!icon) return;
  UI_createShapeFile(icon, "$(GLOBAL)/ui/autosaving", 64.0f, 352.0f, 64.0f, 64.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  UI_setObjectPriority(icon, 1000);
  UI_addObject(root, icon, 0);
  UI_hideObject(icon);
  g_auto.icon = icon;
}

void util_autoSaveShutdown() {
  if (g_auto.stepping) MSG_removeHandler(autoSaveStep, SYSMSG_FRAMESYNC);
  if (g_auto.held) MSG_removeHandler(heldStep, SYSMSG_FRAMESYNC);
  // The icon belongs to the interface's root screen, which frees it.
  g_auto = AutoSaveState{};
}

UiObject* UTIL_autoSaveIcon() { return g_auto.icon; }

void UTIL_autoSave(int32_t pause) {
  const UtilOps& ops = util_ops();
  // A load asked for or under way (a death event's checkpoint load) would
  // take the moment from under the autosave: it waits for the load's end,
  // and is made then whatever the load skips, as it was asked before it.
  if (ops.loadUnderWay()) {
    if (!g_auto.held) {
      const char* file = nullptr;
      int32_t line = 0;
      g_auto.heldFile[0] = 0;
      if (SE_getCommandPlace(&file, &line)) {
        std::snprintf(g_auto.heldFile, sizeof g_auto.heldFile, "%s", file);
        g_auto.heldLine = line;
      }
      MSG_addHandler(heldStep, SYSMSG_FRAMESYNC, kStepFlags);
    }
    g_auto.held = 1;
    g_auto.heldPause |= pause;
    return;
  }
  // The autosave of a dead player would put the dead player in the slot,
  // and the checkpoint load that follows the death would cut it: it is
  // named at its line and not made.
  if (ops.playerDead()) {
    SE_reportAtCommand("the player is dead: no autosave is made");
    return;
  }
  if (g_auto.skipNext) {
    g_auto.skipNext = 0;
    setIconVisible(0);
    return;
  }
  // An autosave asked for while one is under way is made when that one
  // ends, of the game of then: a burst of requests (one a frame from an
  // event that starts itself) comes to one more write, and the slot holds
  // the last moment asked for.
  request(pause);
}

void UTIL_hideAutoSaveIcon() { g_auto.skipNext = 1; }

void UTIL_finishAutoSave() {
  const UtilOps& ops = util_ops();
  for (int32_t n = 0; g_auto.stepping && n < UTIL_FINISH_AUTOSAVE_STEPS; ++n) {
    ops.saveFlowSkipWait();
    autoSaveStep(0, 0, nullptr);
    if (g_auto.stepping) ops.serveSaveQueue();
  }
}

int32_t UTIL_isAutoSaving() { return g_auto.stepping; }

void UTIL_autoLoad() {
  MSG_send(BE_LOC_DORMANT, nullptr, nullptr, nullptr);
  const UtilOps& ops = util_ops();
  ops.saveEnable(1);
  ops.requestLoad(0, 0, 0);
  SE_setResult(SE_RESULT_END);
}
