// The SDL window backend's events on SDL's offscreen video driver (no display
// needed): what the system sends reaches the game as our window events.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/gl/device.h"
#include "platform/headless/input.h"
#include "platform/headless/sound.h"
#include "platform/input.h"
#include "platform/sdl/api.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace EMBER_TEST_FILE {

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

  // The game's 640 x 480 picture, a colour a quarter (top left, top right,
  // bottom left, bottom right), presented and kept for reading.
  static constexpr int32_t kPictureW = 640, kPictureH = 480;
  static constexpr uint32_t kQuarter[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  void presentQuarters() {
    GL_keepPresented(static_cast<GlDevice*>(PF_gfxBackendHandle(device_)), 1);
    const int32_t w = kPictureW / 2, h = kPictureH / 2;
    const PfRect quarters[4] = {{0, 0, w, h}, {w, 0, 2 * w, h}, {0, h, w, 2 * h}, {w, h, 2 * w, 2 * h}};
    for (int q = 0; q < 4; ++q)
      ASSERT_EQ(PF_gfxClear(device_, 1, &quarters[q], PF_GFX_CLEAR_TARGET, kQuarter[q], 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxPresent(device_, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  }

  // A pixel of what the last present put in the window, rows top first, as
  // an opaque ARGB word; 0 when it lies outside.
  uint32_t shown(int32_t x, int32_t y) {
    uint8_t bgra[4] = {};
    if (!GL_readWindow(static_cast<GlDevice*>(PF_gfxBackendHandle(device_)), x, y, 1, 1, bgra)) return 0;
    return 0xFF000000u | uint32_t{bgra[2]} << 16 | uint32_t{bgra[1]} << 8 | bgra[0];
  }

  // A left click at (x, y) of the window, as the system sends it, and where
  // it reaches the game.
  static PfWindowEvent click(PfWindow* w, int32_t x, int32_t y) {
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = pf_sdl.GetWindowID(pf_sdlWindowOf(w));
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    EXPECT_EQ(pf_sdl.PushEvent(&e), 1);
    PfWindowEvent got = {};
    for (const PfWindowEvent& ev : drain())
      if (ev.kind == PF_WEV_BUTTON_DOWN) got = ev;
    return got;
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

// Where the game's picture is shown in a window of another size: scaled to
// fit whole, its shape kept, centred, with black bars; and a click at a
// corner of the picture reaches the game as that corner of its picture.
// SDL's offscreen surfaces keep the size they are made with, so each window
// is made at its size while the game's device asks for 640 x 480 and hears
// of no resize.
TEST_F(SdlWindow, ThePictureFillsAnyWindowWithItsShapeKeptAndBlackBars) {
  struct Case {
    int32_t width, height;
    PfRect picture;  // where it is shown
  };
  const Case cases[] = {
      {1024, 768, {0, 0, 1024, 768}},   // the same shape: scaled, no bars
      {1280, 720, {160, 0, 1120, 720}},  // wider: bars left and right
      {500, 500, {0, 62, 500, 437}},     // taller and smaller: bars above and below
  };
  const uint32_t kBlack = 0xFF000000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    PfWindow* win = window(c.width, c.height);
    ASSERT_NE(win, nullptr);
    if (!device(win, kPictureW, kPictureH, true)) GTEST_SKIP() << "no OpenGL 3.3 context could be made";
    drain();
    presentQuarters();
    const PfRect& p = c.picture;
    const int32_t pw = p.right - p.left, ph = p.bottom - p.top;
    // Each quarter's middle, and the picture's own corner pixels.
    for (int q = 0; q < 4; ++q) {
      const int32_t x = p.left + pw * (1 + 2 * (q % 2)) / 4, y = p.top + ph * (1 + 2 * (q / 2)) / 4;
      EXPECT_EQ(shown(x, y), kQuarter[q]) << "middle of quarter " << q;
      const int32_t cx = q % 2 ? p.right - 1 : p.left, cy = q / 2 ? p.bottom - 1 : p.top;
      EXPECT_EQ(shown(cx, cy), kQuarter[q]) << "corner " << q;
    }
    // The bars, at their outer and inner edges.
    if (p.left > 0) {
      for (int32_t x : {0, p.left - 1, p.right, c.width - 1})
        for (int32_t y : {0, c.height / 2, c.height - 1}) EXPECT_EQ(shown(x, y), kBlack) << x << ", " << y;
    }
    if (p.top > 0) {
      for (int32_t y : {0, p.top - 1, p.bottom, c.height - 1})
        for (int32_t x : {0, c.width / 2, c.width - 1}) EXPECT_EQ(shown(x, y), kBlack) << x << ", " << y;
    }
    // Clicks at the picture's corners, and on a bar beside its middle row.
    struct Click {
      int32_t x, y, wantX, wantY;
    };
    const Click clicks[] = {{p.left, p.top, 0, 0},
                            {p.right - 1, p.top, kPictureW - 1, 0},
                            {p.left, p.bottom - 1, 0, kPictureH - 1},
                            {p.right - 1, p.bottom - 1, kPictureW - 1, kPictureH - 1},
                            {0, p.top + ph / 2, 0, kPictureH / 2}};
    for (const Click& k : clicks) {
      const PfWindowEvent e = click(win, k.x, k.y);
      EXPECT_EQ(e.kind, PF_WEV_BUTTON_DOWN);
      EXPECT_EQ(e.c, k.wantX) << "click at " << k.x << ", " << k.y;
      EXPECT_EQ(e.d, k.wantY) << "click at " << k.x << ", " << k.y;
    }
    EXPECT_EQ(PF_gfxRelease(device_), 0u);
    EXPECT_EQ(PF_gfxRelease(gfx_), 0u);
    device_ = nullptr;
    gfx_ = nullptr;
  }
}

// SDL may name a size the window never took: under X without a window
// manager a full-screen request changes SDL's figure to the display's size
// while the window keeps its own, and the offscreen driver's surface keeps
// the size it was made with. The picture fills the surface as it is, not the
// size SDL names, and clicks map through the same size.
TEST_F(SdlWindow, ThePictureFillsTheSurfaceAsItIsNotTheSizeSdlNames) {
  PfWindow* win = window(kPictureW, kPictureH);
  ASSERT_NE(win, nullptr);
  if (!device(win, kPictureW, kPictureH, true)) GTEST_SKIP() << "no OpenGL 3.3 context could be made";
  // Behind the game's back, as the full-screen switch does.
  pf_sdl.SetWindowSize(pf_sdlWindowOf(win), 1024, 768);
  drain();
  int32_t w = 0, h = 0;
  PF_windowGetClientSize(win, &w, &h);
  ASSERT_EQ(w, 1024);
  ASSERT_EQ(h, 768);
  presentQuarters();
  for (int q = 0; q < 4; ++q) {
    const int32_t cx = q % 2 ? kPictureW - 1 : 0, cy = q / 2 ? kPictureH - 1 : 0;
    EXPECT_EQ(shown(cx, cy), kQuarter[q]) << "corner " << q;
    const int32_t x = kPictureW * (1 + 2 * (q % 2)) / 4, y = kPictureH * (1 + 2 * (q / 2)) / 4;
    EXPECT_EQ(shown(x, y), kQuarter[q]) << "middle of quarter " << q;
  }
  EXPECT_EQ(shown(kPictureW, 0), 0u) << "drawn past the surface";
  const PfWindowEvent e = click(win, kPictureW - 1, kPictureH - 1);
  EXPECT_EQ(e.c, kPictureW - 1);
  EXPECT_EQ(e.d, kPictureH - 1);
}

}  // namespace

// Asked for, the devices under the SDL window are the headless backend's
// virtual ones: a pad attached and held there is listed, opened for the SDL
// window and read; the choice is put back afterwards.
TEST_F(SdlWindow, TheVirtualDevicesCanStandInForTheSystemsUnderTheWindow) {
  PfWindow* w = window(64, 48);
  ASSERT_NE(w, nullptr);
  PF_headlessInputReset();
  const PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  ASSERT_EQ(PF_headlessPadAttach(&info, 0), 0);
  PF_headlessPadSetAxes(0, 65535, 0, 32768, 32768);
  PF_headlessPadSetButton(0, 3, 1);

  PF_inputUseHeadlessDevices(1);
  PfInput* input = PF_inputCreate(nullptr);
  ASSERT_NE(input, nullptr);
  int32_t ids[4] = {};
  ASSERT_EQ(PF_padEnumerate(input, ids, 4), 1);
  PfPad* pad = PF_padCreate(input, ids[0], w);
  ASSERT_NE(pad, nullptr);
  PfPadInfo got;
  PF_padGetInfo(pad, &got);
  EXPECT_STREQ(got.name, "virtual pad");
  EXPECT_EQ(PF_padAcquire(pad), PF_INPUT_OK);
  PfPadState state;
  EXPECT_EQ(PF_padGetState(pad, &state), PF_INPUT_OK);
  EXPECT_EQ(state.x, 65535);
  EXPECT_EQ(state.y, 0);
  EXPECT_NE(state.buttons[3] & 0x80, 0);
  EXPECT_EQ(state.buttons[2] & 0x80, 0);
  PF_padRelease(pad);
  PF_inputRelease(input);
  PF_inputUseHeadlessDevices(0);
  PF_headlessInputReset();
}

// Asked for, the sound device under the SDL window is the headless one: on
// the manual clock it mixes as the clock moves and not as real time passes
// (SDL's dummy audio driver would play on in real time); the choice is put
// back afterwards.
TEST_F(SdlWindow, TheHeadlessSoundDeviceCanStandInOnTheManualClock) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PF_clockSetManual(1);
  PF_headlessSoundSetRate(48000);
  PF_soundUseHeadlessDevice(1);
  ASSERT_EQ(PF_soundOpen(), 1);
  EXPECT_EQ(PF_soundOutputRate(), 48000u);
  const uint64_t before = PF_headlessSoundMixedFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(PF_headlessSoundMixedFrames(), before);
  PF_clockAdvance(100);
  EXPECT_EQ(PF_headlessSoundMixedFrames() - before, 4800u);
  PF_soundClose();
  PF_soundUseHeadlessDevice(0);
  PF_headlessSoundSetRate(0);
  PF_clockSetManual(0);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace EMBER_TEST_FILE
