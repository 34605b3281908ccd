// The SDL window backend's events on SDL's offscreen video driver (no display
// needed): what the system sends reaches the game as our window events.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"

namespace {

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    hadDriver_ = old != nullptr;
    oldDriver_ = old ? old : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!PF_selectBackend("sdl")) GTEST_SKIP() << "built without SDL";
    if (!PF_windowOpen()) {
      PF_selectBackend("headless");
      GTEST_SKIP() << "SDL's offscreen video driver did not start";
    }
    opened_ = true;
    PF_windowClearPosted();
  }

  void TearDown() override {
    if (device_) {
      EXPECT_EQ(PF_gfxRelease(device_), 0u);
    }
    if (gfx_) {
      EXPECT_EQ(PF_gfxRelease(gfx_), 0u);
    }
    for (PfWindow* w : windows_) PF_windowDestroy(w);
    if (opened_) {
      PF_windowClose();
      PF_selectBackend("headless");
    }
    if (hadDriver_)
      setenv("SDL_VIDEODRIVER", oldDriver_.c_str(), 1);
    else
      unsetenv("SDL_VIDEODRIVER");
  }

  PfWindow* window(int32_t width, int32_t height) {
    PfWindow* w = PF_windowCreate("sdl", 0, 0, width, height);
    if (w) windows_.push_back(w);
    return w;
  }

  // A device on `w` with a back buffer of the window's size, windowed or
  // full-screen; false when no OpenGL context can be made.
  bool device(PfWindow* w, int32_t width, int32_t height, bool windowed) {
    gfx_ = PF_gfxCreate(PF_GFX_SDK_VERSION);
    if (!gfx_) return false;
    PfGfxPresentParams p = {};
    p.windowed = windowed ? 1 : 0;
    p.backBufferWidth = static_cast<uint32_t>(width);
    p.backBufferHeight = static_cast<uint32_t>(height);
    p.backBufferCount = 1;
    p.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    p.backBufferFormat = PF_GFX_FMT_A8R8G8B8;
    p.presentationInterval = PF_GFX_PRESENT_INTERVAL_IMMEDIATE;
    return PF_gfxCreateDevice(gfx_, 0, PF_GFX_DEVTYPE_HAL, w, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p,
                              &device_) == PF_GFX_OK;
  }

  // Every event waiting now.
  static std::vector<PfWindowEvent> drain() {
    std::vector<PfWindowEvent> out;
    PfWindowEvent e;
    while (PF_windowPollEvent(&e)) out.push_back(e);
    return out;
  }

  bool opened_ = false;
  bool hadDriver_ = false;
  std::string oldDriver_;
  std::vector<PfWindow*> windows_;
  PfGfx* gfx_ = nullptr;
  PfGfxDevice* device_ = nullptr;
};

// SDL turns SIGTERM into its quit event; the game hears a close of its
// newest window, as from the window's close box, and so ends in order.
TEST_F(SdlWindow, TerminationSignalAsksTheNewestWindowToClose) {
  PfWindow* first = window(64, 48);
  PfWindow* newest = window(64, 48);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(newest, nullptr);
  drain();
  ASSERT_EQ(std::raise(SIGTERM), 0);
  int closes = 0;
  for (const PfWindowEvent& e : drain()) {
    if (e.kind != PF_WEV_CLOSE) continue;
    ++closes;
    EXPECT_EQ(e.window, newest);
  }
  EXPECT_EQ(closes, 1);
}

// With no window left the request still comes through, for no window.
TEST_F(SdlWindow, TerminationSignalWithoutWindowsStillAsksToClose) {
  PfWindow* w = window(64, 48);
  ASSERT_NE(w, nullptr);
  PF_windowDestroy(w);
  windows_.clear();
  drain();
  ASSERT_EQ(std::raise(SIGTERM), 0);
  std::vector<PfWindowEvent> events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, PF_WEV_CLOSE);
  EXPECT_EQ(events[0].window, nullptr);
}

// A full-screen window may take the display's size rather than the one asked
// for; that is not a resize of the game's picture, whose size stays the back
// buffer's. A windowed window's size changes are reported.
TEST_F(SdlWindow, AFullScreenWindowReportsNoResizeOfItsOwn) {
  struct Case {
    const char* name;
    bool windowed;
  };
  const Case cases[] = {{"full-screen", false}, {"windowed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t screenW = 0, screenH = 0;
    PF_getScreenSize(&screenW, &screenH);
    // Smaller than the display, so that going full-screen changes the size.
    const int32_t w = screenW / 2, h = screenH / 2;
    PfWindow* win = window(w, h);
    ASSERT_NE(win, nullptr);
    PF_windowShow(win, 1);
    drain();
    if (!device(win, w, h, c.windowed)) GTEST_SKIP() << "no OpenGL 3.3 context could be made";
    if (c.windowed) PF_windowMove(win, 0, 0, w + 10, h + 6);
    std::vector<PfWindowEvent> resizes;
    for (const PfWindowEvent& e : drain())
      if (e.kind == PF_WEV_RESIZE) resizes.push_back(e);
    if (c.windowed) {
      ASSERT_FALSE(resizes.empty());
      EXPECT_EQ(resizes.back().a, w + 10);
      EXPECT_EQ(resizes.back().b, h + 6);
    } else {
      for (const PfWindowEvent& e : resizes) ADD_FAILURE() << "resized to " << e.a << " x " << e.b;
    }
    EXPECT_EQ(PF_gfxRelease(device_), 0u);
    EXPECT_EQ(PF_gfxRelease(gfx_), 0u);
    device_ = nullptr;
    gfx_ = nullptr;
    for (PfWindow* x : windows_) PF_windowDestroy(x);
    windows_.clear();
  }
}

}  // namespace
