#include "frontend/util/autosave.h"

#include "frontend/util/util.h"
#include "game/main/gamestate.h"
#include "script/se/command.h"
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
};
AutoSaveState g_auto;

void setIconVisible(int32_t visible) {
  if (g_auto.icon) UI_setObjectVisible(g_auto.icon, visible);
}

// Each frame while the flow runs: once it reports no more activity, the
// icon goes, the step ends and the flow is left.
int autoSaveStep(MsgHandle, MsgHandlerHandle, MsgWord*) {
  const UtilOps& ops = util_ops();
  if (ops.saveFlowUpdate(nullptr, 0)) return 0;
  setIconVisible(0);
  MSG_removeHandler(autoSaveStep, SYSMSG_FRAMESYNC);
  g_auto.stepping = 0;
  ops.saveFlowExit();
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
  // The icon belongs to the interface's root screen, which frees it.
  g_auto = AutoSaveState{};
}

UiObject* UTIL_autoSaveIcon() { return g_auto.icon; }

void UTIL_autoSave(int32_t pause) {
  if (g_auto.skipNext) {
    g_auto.skipNext = 0;
    setIconVisible(0);
    return;
  }
  if (pause) IV_mainState.frozen = 1;
  // An autosave asked for while one is under way is that one: it goes on
  // to its end and writes the slot once, whole. Starting the flow again
  // would put its write off for as long as the requests come (one a frame
  // from an event that starts itself), and would enter the flow once more
  // than the step leaves it, so that saving stayed on after it.
  if (g_auto.stepping) return;
  const UtilOps& ops = util_ops();
  IV_mainState.saveInProgress = 1;
  ops.measurePackets();
  ops.saveFlowEnter();
  ops.saveFlowStartAutoSave(g_auto.icon);
  setIconVisible(1);
  // One step serves the flow.
  MSG_removeHandler(autoSaveStep, SYSMSG_FRAMESYNC);
  MSG_addHandler(autoSaveStep, SYSMSG_FRAMESYNC, kStepFlags);
  g_auto.stepping = 1;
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
