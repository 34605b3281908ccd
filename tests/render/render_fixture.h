// The shell up on the manual clock, with the renderer's pool, streamed files
// and resource database started on top, as the renderer module starts them.
#pragma once
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "render/core/frameclock.h"
#include "render/core/hooks.h"
#include "render/core/pool.h"
#include "render/resources/database.h"
#include "render/resources/stream.h"
#include "shell/shell_up.h"
#include "shell/sys/settings.h"

class RenderUp : public ShellUp {
 protected:
  static void renderMemory() { SYS_setMemoryConfig(0, 16 << 20, 0); }

  void SetUp() override {
    PF_clockSetManual(1);
    ShellUp::SetUp();
    if (HasFatalFailure()) return;
    HX_LIBCONFIG config = {4 << 20, nullptr, 0};
    hx_setLibConfig(&config);
    ASSERT_EQ(1, HX_poolCreate());
    HX_setHooks(nullptr);
    DB_setHxdLoader(nullptr);
    hx_setModifierCreators(nullptr, 0);
    HX_streamInit();
    DB_init();
    hx_frameClockInit();
  }

  void TearDown() override {
    DB_shutdown();
    HX_streamShutdown();
    HX_setHooks(nullptr);
    DB_setHxdLoader(nullptr);
    HX_poolDestroy();
    hx_setLibConfig(nullptr);
    ShellUp::TearDown();
    PF_clockSetManual(0);
  }

  void adjustGame(SysGameHooks* game) override { game->appInfo = renderMemory; }
};
