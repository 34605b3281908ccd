/*
 * Tests how the renderer registers with the shell, starts on a window and shuts down again, both
 * after a full start and after one that fails at the device. The fixture registers the renderer
 * while the shell is up, then creates the window and resets the renderer's globals, but leaves
 * HXLib_init to the test. The tests then follow hx_lib, the frame clock and the headless device's
 * counters, which show what was started and what was let go.
 */
#include "render/core/hxlib.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/headless/gfx.h"
#include "platform/headless/window.h"
#include "render/core/frameclock.h"
#include "render/device/device.h"
#include "render/device/options.h"
#include "render/draw/bloom.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/database.h"
#include "render/scene/context.h"
#include "shell/file/env.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/shell_up.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

// The shell with a window on the headless device, the renderer registered
// but not started; the base textures in the test's folder.
class Module : public ShellUp {
 protected:
  // Static because appInfo takes a plain function pointer. The 32 MiB set here leaves room for the
  // 8 MiB pool registered in SetUp.
  static void renderMemory() { SYS_setMemoryConfig(0, 32 << 20, 0); }
  void adjustGame(SysGameHooks* game) override { game->appInfo = renderMemory; }
  void SetUp() override {
    // The clock goes manual before the shell starts, so the shell's timers don't follow real time.
    PF_clockSetManual(1);
    ShellUp::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    HX_LIBCONFIG config = {8 << 20, nullptr, 0};
    ASSERT_EQ(1, HXLib_register(&config));
    PLAT_requestDisplayMode(800, 600, 32, 8);
    window_ = plat_createWindow(nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(PF_headlessGfxUseProfile("gl-default"), 1);
    // These globals outlive a test; they are put back to their starting values before HXLib_init
    // can read them.
    hx_deviceReset0();
    hx_optionsDefaults();
    hx_presentInit();
    hx_renderStateInit();
    ENV_set("HX", dir_.c_str());
    ENV_set("RENDER", dir_.c_str());
    ASSERT_EQ(3, WIM_writeBaseTextures(dir_));
  }
  void TearDown() override {
    plat_destroyWindow();
    hx_setLibConfig(nullptr);
    ShellUp::TearDown();
    PF_clockSetManual(0);
  }
  PfWindow* window_ = nullptr;
};

TEST(ModuleRegister, ANullConfigurationIsSizeZeroAndStillRegisters) {
  EXPECT_EQ(1, HXLib_register(nullptr));
  EXPECT_EQ(0u, hx_getLibConfig()->poolSize);
  EXPECT_EQ(nullptr, hx_getLibConfig()->blockLists);
  EXPECT_EQ(0u, hx_getLibConfig()->blockListCount);
}

TEST(ModuleRegister, DisplayModeFlagsChooseWindowOrFullScreen) {
  // Flag 8 decides the top bit: without it the bit is set, as 4 becomes 0x80000004, and with it
  // the bit is cleared, as 0x80000008 becomes 8. The other bits pass through.
  const struct {
    uint32_t in, out;
  } cases[] = {{4, 0x80000004u}, {8, 8}, {0x80000008u, 8}, {0x80000000u, 0x80000000u}, {0, 0x80000000u}};
  for (const auto& c : cases) {
    DisplayMode m = {};
    m.flags = static_cast<int32_t>(c.in);
    EXPECT_EQ(1, hx_displayModeHook(&m));
    EXPECT_EQ(c.out, static_cast<uint32_t>(m.flags)) << std::hex << c.in;
  }
  EXPECT_EQ(1, HX_returnOne());
}

TEST_F(Module, TheHooksAreTheRenderers) {
  DisplayMode m = {};
  m.flags = 4;
  // The same change as from hx_displayModeHook, but reached through the shell's hook table, which
  // shows that registering installed it.
  EXPECT_EQ(1, PLAT_callHook(PLAT_HOOK_MODE_CHANGE, &m));
  EXPECT_EQ(static_cast<int32_t>(0x80000004u), m.flags);
  EXPECT_EQ(1, PLAT_callHook(PLAT_HOOK_RESERVED, nullptr));
  EXPECT_EQ(1, PLAT_callHook(PLAT_HOOK_DEBUG_TEXT, nullptr));
}

TEST_F(Module, InitStartsEveryServiceAndShutdownStopsThem) {
  PF_gfxTraceEnable(1);
  ASSERT_EQ(1, HXLib_init(window_));
  EXPECT_EQ(1, hx_lib.started);
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, hx_preferredFormat);
  EXPECT_NE(nullptr, hx_d3dDevice);
  EXPECT_NE(nullptr, hx_lib.white);
  EXPECT_EQ(1, hx_front.initialised);
  EXPECT_EQ(1, hx_nothingToPresent);
  EXPECT_EQ(1.0f, hx_lib.identity.m[2][2]);
  void* p = HX_alloc("probe", 64, 0);
  EXPECT_NE(nullptr, p);
  MEM_free(p);
  // The frame clock follows the frame sync.
  EXPECT_EQ(0u, HX_FRAMECLOCK.frame);
  MSG_send(SYSMSG_FRAMESYNC);
  EXPECT_EQ(1u, HX_FRAMECLOCK.frame);
  // A frame drawn: the shut-down presents it straight to the back buffer.
  HX_contextInit();
  // Beginning a frame clears hx_nothingToPresent, and that gives the shut-down something to
  // present.
  HX_frameBegin();
  EXPECT_EQ(0, hx_nothingToPresent);
  HX_contextShutdown();
  // Marked just before the shut-down, so Present calls made earlier are not counted.
  const uint32_t mark = PF_gfxTraceMark();
  EXPECT_EQ(1, HXLib_shutdown(nullptr));
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_Present, {}, mark));
  EXPECT_EQ(0, HX_getOffscreenEnabled());
  EXPECT_EQ(0, hx_lib.started);
  EXPECT_EQ(nullptr, hx_lib.white);
  EXPECT_EQ(0u, PF_headlessGfxCounters()->devicesAlive);
  EXPECT_EQ(0u, PF_headlessGfxCounters()->resourcesAlive);
  MSG_send(SYSMSG_FRAMESYNC);
  EXPECT_EQ(1u, HX_FRAMECLOCK.frame);  // the handler is gone
  PF_gfxTraceEnable(0);
}

TEST_F(Module, ADeviceThatCannotStartLeavesEverythingAfterThePoolUnstarted) {
  // Armed for the next device creation, which comes after the pool is made; that is why the pool
  // alone is up afterwards.
  PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_DEVICE, PF_GFX_NOTAVAILABLE);
  EXPECT_EQ(0, HXLib_init(window_));
  EXPECT_EQ(0, hx_lib.started);
  EXPECT_EQ(nullptr, hx_lib.white);
  EXPECT_EQ(0, hx_front.initialised);
  // Compared with its present value, not 0, because the failed start need not have reset the
  // counter.
  const uint32_t frame = HX_FRAMECLOCK.frame;
  MSG_send(SYSMSG_FRAMESYNC);  // no frame-sync handler was added
  EXPECT_EQ(frame, HX_FRAMECLOCK.frame);
  void* p = HX_alloc("probe", 64, 0);  // the pool is there
  EXPECT_NE(nullptr, p);
  MEM_free(p);
  // The shell's shut-down lets the pool go.
  EXPECT_EQ(1, HXLib_shutdown(nullptr));
  // poolUp is kept apart from started, so a shut-down after a half-finished start still knows
  // there is a pool to destroy.
  EXPECT_EQ(0, hx_lib.poolUp);
  EXPECT_EQ(0u, PF_headlessGfxCounters()->devicesAlive);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
