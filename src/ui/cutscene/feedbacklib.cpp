#include "ui/cutscene/feedbacklib.h"

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "ui/cutscene/feedback.h"

namespace {

int lib_nothing(lua_State*) { return 0; }

int lib_runName(lua_State* L) {
  const char* file = nullptr;
  SCRIPT_getArgs(L, "S", &file);
  if (file) FEEDBACK_runFile(file);
  return 0;
}

const ScriptLibEntry kFeedbackLib[] = {
    {"load", lib_nothing}, {"loadScript", lib_nothing}, {"run", lib_nothing},
    {"stop", lib_nothing}, {"stopAll", lib_nothing},    {"runName", lib_runName},
};

}  // namespace

void feedback_registerLibrary() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "FEEDBACK", kFeedbackLib, sizeof kFeedbackLib / sizeof kFeedbackLib[0]);
  SCRIPT_unlock();
}
