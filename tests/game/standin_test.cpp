#include "game/standin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bloom_shaders.h"
#include "platform/headless/gfx.h"
#include "platform/headless/window.h"
#include "platform/window.h"
#include "render/device/options.h"
#include "render/draw/bloom.h"
#include "render/scene/context.h"
#include "render/scene/stdcontext.h"
#include "shell/core/memory.h"
#include "shell/sys/startup.h"
#include "smd_writer.h"
#include "wim_writer.h"

namespace {

const int32_t kFrames = 120;
const int32_t kBloomFrom = 60;
const void* g_fxSurface = nullptr;
uint32_t g_presentsBefore = 0;  // by the device's start, before the first frame

// Turns the options on as the game's settings would, and bloom on halfway;
// remembers the FX context's frame copy.
void frameHook(int32_t frame) {
  if (frame == 0) {
    HX_setFeedbackEnabled(1);
    g_presentsBefore = PF_headlessGfxCounters()->presents;
  }
  if (frame == kBloomFrom) {
    HX_setBloomEnabled(1);
    HX_bloomSetMode(1);
    HX_bloomSetColour(0.5f, 0.5f, 0.5f);
  }
  const int32_t current = HX_contextGetCurrentId();
  if (HX_contextSelectByName("FX"))
    g_fxSurface = static_cast<HX_STDCONTEXT*>(HX_contextGetCurrent()->typeData)->surface->colourSurface;
  HX_contextSelect(current);
}

class Standin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell makes the program's folder the working folder at start-up and
    // the file layer reads every path relative to it: the data lives there,
    // whatever folder the test program was started from.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    const std::string exeDir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    ASSERT_EQ(chdir(exeDir.c_str()), 0);
    char pattern[] = "ember-standin-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fullDir_ = exeDir + "/" + dir_;
    std::filesystem::create_directories(dir_ + "/hx");
    std::filesystem::create_directories(dir_ + "/global/pixel shaders");
    ASSERT_EQ(3, WIM_writeBaseTextures(dir_ + "/hx"));
    ASSERT_EQ(2, BLOOM_writeShaders(dir_ + "/global/pixel shaders"));
    // The small scene the world context loads.
    std::filesystem::create_directories(dir_ + "/render");
    const SmdScene scene = SMD_scene(20, 200, 4);
    save(dir_ + "/render/yard.hxd", HXD_write(scene.model));
    save(dir_ + "/render/yard.smd", SMD_write(scene.tree));
    WimDesc texture;
    texture.width = texture.height = 4;
    texture.images.push_back(WIM_pattern(texture, 1));
    save(dir_ + "/render/scene.wim", WIM_write(texture));
    PF_selectBackend("headless");
    PF_headlessReset(nullptr);
    PF_windowOpen();
  }
  void TearDown() override {
    PF_gfxTraceEnable(0);
    STANDIN_setFrameHook(nullptr);
    STANDIN_setDataRoot(nullptr);
    SYS_setGameHooks(nullptr);
    PF_windowClose();
    PF_headlessReset(nullptr);
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(fullDir_, ec);
  }
  static void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string dir_, fullDir_, cwd_;
};

TEST_F(Standin, RunsTheRendererForItsFramesAndLeavesNothingBehind) {
  STANDIN_setFrameLimit(kFrames);
  STANDIN_setDataRoot(dir_.c_str());
  STANDIN_setFrameHook(frameHook);
  SysGameHooks game = {};
  STANDIN_fillHooks(&game);
  SYS_setGameHooks(&game);
  PF_gfxTraceEnable(1);
  ASSERT_EQ(0, WinMain(nullptr, nullptr, "ember --headless", 1));
  EXPECT_EQ(kFrames, STANDIN_framesRun());
  EXPECT_EQ(static_cast<uint32_t>(kFrames), PF_headlessGfxCounters()->presents - g_presentsBefore);
  // By frame: the FX context's copy of the picture, and the blur passes.
  std::set<uint32_t> copies, blurs;
  for (uint32_t i = 0; i < PF_gfxTraceMark(); i++) {
    const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
    if (e->call == PF_GFXCALL_SetRenderTarget && e->args[2] == PF_gfxArg(g_fxSurface)) copies.insert(e->frame);
    if (e->call == PF_GFXCALL_DrawPrimitiveUP && e->args[4] == 48) blurs.insert(e->frame);
  }
  EXPECT_EQ(static_cast<size_t>(kFrames), copies.size());
  EXPECT_EQ(static_cast<size_t>(2 * (kFrames - kBloomFrom)), [&] {
    size_t n = 0;
    for (uint32_t i = 0; i < PF_gfxTraceMark(); i++) {
      const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
      if (e->call == PF_GFXCALL_DrawPrimitiveUP && e->args[4] == 48) n++;
    }
    return n;
  }());
  ASSERT_FALSE(blurs.empty());
  // The world context, first of the contexts, draws the scene's five objects every frame.
  std::set<uint32_t> sceneFrames;
  for (uint32_t i = 0; i < PF_gfxTraceMark(); i++) {
    const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
    if (e->call == PF_GFXCALL_DrawIndexedPrimitive) sceneFrames.insert(e->frame);
  }
  EXPECT_EQ(static_cast<size_t>(kFrames), sceneFrames.size());
  // Counted from the first frame's copy: the trace numbers frames from its
  // own start, which earlier tests of the program may have moved.
  const uint32_t first = *copies.begin();
  EXPECT_EQ(first + kBloomFrom, *blurs.begin());
  EXPECT_EQ(first + kFrames - 1, *blurs.rbegin());
  // After the shut-down the renderer's pool and every device object are gone.
  MemPoolInfo info;
  EXPECT_EQ(0, MEM_getPoolInfo("HX POOL", &info));
  EXPECT_EQ(0u, PF_headlessGfxCounters()->devicesAlive);
  EXPECT_EQ(0u, PF_headlessGfxCounters()->resourcesAlive);
}

}  // namespace
