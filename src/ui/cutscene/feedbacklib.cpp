/*
 * Gives scripts the FEEDBACK table, in which only runName has an effect, passing its file name on
 * to FEEDBACK_runFile.
 */
#include "ui/cutscene/feedbacklib.h"

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "ui/cutscene/feedback.h"

namespace {

int lib_runName(lua_State* L) {
  const char* file = nullptr;
  SCRIPT_getArgs(L, "S", &file);
  if (file) FEEDBACK_runFile(file);
  // No values go back to the script, so it cannot tell whether the feedback started.
  return 0;
}

const ScriptLibEntry kFeedbackLib[] = {
    {"load", SCRIPT_returnZero}, {"loadScript", SCRIPT_returnZero}, {"run", SCRIPT_returnZero},
    {"stop", SCRIPT_returnZero}, {"stopAll", SCRIPT_returnZero}, {"runName", lib_runName},
};

}  // namespace

void feedback_registerLibrary() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "FEEDBACK", kFeedbackLib, sizeof kFeedbackLib / sizeof kFeedbackLib[0]);
  SCRIPT_unlock();
}
