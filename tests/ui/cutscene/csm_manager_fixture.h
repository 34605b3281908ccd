// The cut-scene manager's fixture: the parser's fixture with the message
// registry, the manager started, the game clock stepping one frame per
// update, and a fake feedback table that records every call (what, kind,
// value, and the update it came in).
#pragma once

#include <string>
#include <vector>

#include "script/lua4/luamem.h"
#include "script/script_fixture.h"
#include "script/se/hooks.h"
#include "shell/file/stream.h"
#include "shell/msg/sysmsg.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "ui/cutscene/csm_fixture.h"
#include "world/clock/gameclock.h"
#include "ui/cutscene/csm.h"


struct CsmMgrCall {
  std::string what;  // "effect", "runFile", "fade", "disabled"
  int32_t kind;      // effect kind, or the disabled flag
  float value;       // fade frames, or the shake's first value
  int32_t update;    // the update it happened in
};

inline std::vector<CsmMgrCall> g_csmMgrCalls;
inline void (*g_csmMgrFadeDone)() = nullptr;
inline int32_t g_csmMgrUpdate = 0;
inline int32_t g_csmMgrDone = 0;

inline void csmMgrEffect(int32_t kind, const void* payload) {
  float value = 0.0f;
  if (kind == CSM_EV_SHAKE_SCREEN) value = static_cast<const CsmShakeData*>(payload)->values[0];
  g_csmMgrCalls.push_back({"effect", kind, value, g_csmMgrUpdate});
}
inline void csmMgrRunFile(const char*) { g_csmMgrCalls.push_back({"runFile", 0, 0.0f, g_csmMgrUpdate}); }
inline void csmMgrFade(const float to[4], float frames, void (*done)()) {
  g_csmMgrCalls.push_back({"fade", static_cast<int32_t>(to[3]), frames, g_csmMgrUpdate});
  if (done) g_csmMgrFadeDone = done;
}
inline void csmMgrDisabled(int32_t flag) { g_csmMgrCalls.push_back({"disabled", flag, 0.0f, g_csmMgrUpdate}); }
inline void csmMgrCountDone(void* user) {
  ++g_csmMgrDone;
  if (user) *static_cast<int32_t*>(user) = 1;
}


class CsmManager : public CsmTest {
 protected:
  void SetUp() override {
    CsmTest::SetUp();
    if (HasFatalFailure()) return;
    msg_clear();
    MSG_init();
    g_csmMgrCalls.clear();
    g_csmMgrFadeDone = nullptr;
    g_csmMgrUpdate = 0;
    g_csmMgrDone = 0;
    savedTiming_ = g_clockTiming;
    savedFrame_ = SYS_frameTiming;
    g_clockTiming.step30 = 1.0f;
    CSM_init();
    CSM_start();
    CsmFeedbackFuncs funcs{};
    funcs.setDisabled = csmMgrDisabled;
    funcs.runFile = csmMgrRunFile;
    funcs.fadeTo = csmMgrFade;
    funcs.effect = csmMgrEffect;
    CSM_setFeedbackFuncs(&funcs);
  }

  void TearDown() override {
    CSM_stop();
    g_clockTiming = savedTiming_;
    SYS_frameTiming = savedFrame_;
    if (lua_) {
      SCRIPT_shutdown();
      LUAMEM_shutdown();
    }
    MSG_shutdown();
    CsmTest::TearDown();
  }

  void startLua() {
    lua_ = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, lua_);
  }

  // Writes the script under `file` and runs it.
  CsmRunningScene* run(const char* file, const std::vector<CsmwEvent>& events, int32_t skippable = 0,
                       int32_t* doneFlag = nullptr) {
    CsmDesc desc;
    desc.events = events;
    EXPECT_EQ(1, CSMW_writeFile(file, desc));
    return CSM_runScene(file, csmMgrCountDone, doneFlag, skippable);
  }

  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      ++g_csmMgrUpdate;
      CSM_frameUpdate();
    }
  }

  // The updates in which effects of the kind fired.
  static std::vector<int32_t> updatesOf(const std::string& what, int32_t kind) {
    std::vector<int32_t> out;
    for (const CsmMgrCall& c : g_csmMgrCalls)
      if (c.what == what && c.kind == kind) out.push_back(c.update);
    return out;
  }
  static CsmwEvent shake(int64_t frame, float value) {
    return section("shakeScreen", frame, {{"values", {std::to_string(value), "0", "0"}}});
  }

  GameClockTiming savedTiming_{};
  FrameTiming savedFrame_{};
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* lua_ = nullptr;
};
