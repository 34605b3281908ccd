// Libraries that follow the frame sync: System (the frame timing) and Input
// (timed pad rumble), on the manual clock with a headless pad.
#include "script/lib/inputlib.h"

#include <string>

#include "platform/headless/input.h"
#include "script/shellscript_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Drives frames by hand to check the timing values of System and the timed rumble of Input. Each
// step moves the manual clock and then runs a frame, in which the handler installed by
// SCRIPT_openInputLib uses up the rumble time. The result is read from the headless pad's state,
// so the rumble tests attach the pads and open the library before calling padSetRumble.
class FrameLibs : public ShellScriptTest {
 protected:
  // A pad with a force-feedback effect in slot 0, a plain one in slot 1.
  void attachPads() {
    PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
    // The slot numbers are asserted because the scripts address the pads as 0 and 1.
    ASSERT_EQ(0, PF_headlessPadAttach(&info, 1));
    ASSERT_EQ(1, PF_headlessPadAttach(&info, 1));
    openDevices();
  }
  // Frames of `ms` milliseconds each.
  void frames(int count, uint32_t ms) {
    for (int i = 0; i < count; i++) {
      // The clock moves before the frame runs, so that the frame measures these milliseconds as
      // its own length.
      PF_clockAdvance(ms);
      frame();
    }
  }
  static int running(int pad) { return PF_headlessInputState()->effectRunning[pad]; }
};

}  // namespace

TEST_F(FrameLibs, SystemAnswersTheFrameTiming) {
  // A frame of 40 ms is 0.04 s, so the rate is 1 / 0.04 = 25. The other two values are the frame's
  // length in units of 1/30 s and 1/60 s: 0.04 * 30 = 1.2 and 0.04 * 60 = 2.4.
  frames(3, 40);
  EXPECT_EQ(25.0f, number("System.getFPS()"));
  EXPECT_FLOAT_EQ(0.04f, number("System.getRecipFPS()"));
  EXPECT_FLOAT_EQ(1.2f, number("System.getRecip30FPS()"));
  EXPECT_FLOAT_EQ(2.4f, number("System.getRecip60FPS()"));
  EXPECT_FLOAT_EQ(0.04f, number("System.GetFrameTimeSecs()"));
  EXPECT_EQ(static_cast<float>(TIME_getFrameCount()), number("System.getFrameCount()"));
  int32_t before = TIME_getFrameCount();
  frames(1, 250);  // the frame rate is floored at 15; the frame's length is not
  // 250 ms would be 4 frames per second, which the floor raises to 15.
  EXPECT_EQ(15.0f, number("System.getFPS()"));
  EXPECT_FLOAT_EQ(0.25f, number("System.GetFrameTimeSecs()"));
  EXPECT_EQ(static_cast<float>(before + 1), number("System.getFrameCount()"));
}

struct RumbleCase {
  const char* name;
  const char* call;
  int frames;  // 50 ms frames the pad keeps rumbling after the call
};

TEST_F(FrameLibs, RumbleStopsWhenItsTimeIsUp) {
  attachPads();
  SCRIPT_openInputLib();
  // The frame count is the time divided by 50 ms, rounded up: 2 s take 40 frames, and 0.125 s take
  // 3, since two frames use 100 ms and leave 25. Times of zero or less still start the effect and
  // last until the next frame. A fade that reaches zero strength early does not shorten the time.
  const RumbleCase cases[] = {
      {"a 2-second rumble fading to nothing", "Input.padSetRumble(0, 0, 1, 2, 0)", 40},
      {"a 2-second rumble whose fade goes below zero", "Input.padSetRumble(0, 0, 0.3, 2, 0)", 40},
      {"a 2-second rumble of constant strength", "Input.padSetRumble(0, 0, 0.5, 2, 1)", 40},
      {"a rumble of 0 seconds ends at the next frame", "Input.padSetRumble(0, 0, 1, 0, 0)", 1},
      {"a rumble of negative time ends at the next frame", "Input.padSetRumble(0, 0, 1, -3, 0)", 1},
      {"a fractional frame still counts", "Input.padSetRumble(0, 0, 1, 0.125, 0)", 3},
  };
  for (const RumbleCase& c : cases) {
    SCOPED_TRACE(c.name);
    frame();
    ASSERT_EQ(0, run(c.call));
    EXPECT_EQ(1, running(0));
    // The pad must still run after each frame but the last, so stopping too early fails here and
    // stopping too late fails just below.
    for (int i = 1; i < c.frames; i++) {
      frames(1, 50);
      ASSERT_EQ(1, running(0)) << "stopped after frame " << i;
    }
    frames(1, 50);
    EXPECT_EQ(0, running(0));
    frames(3, 50);
    EXPECT_EQ(0, running(0));
  }
  EXPECT_TRUE(luatest::reports().empty()) << lastReport();
}

TEST_F(FrameLibs, RumbleSlotsArePerPad) {
  attachPads();
  SCRIPT_openInputLib();
  ASSERT_EQ(0, run("Input.padSetRumble(0, 0, 1, 0.1, 1) Input.padSetRumble(1, 0, 1, 0.3, 1)"));
  EXPECT_EQ(1, running(0));
  EXPECT_EQ(1, running(1));
  // 100 ms end the first pad's 0.1 s and leave the second 200 ms of its 0.3 s, which the four
  // later frames use up.
  frames(2, 50);
  EXPECT_EQ(0, running(0));
  EXPECT_EQ(1, running(1));
  frames(4, 50);
  EXPECT_EQ(0, running(1));
}

TEST_F(FrameLibs, RumbleOfPadsOutsideTheFourIsIgnored) {
  attachPads();
  SCRIPT_openInputLib();
  // The start count is kept as well, because an effect wrongly started on pad 0 could have ended
  // before running is read.
  const int starts = PF_headlessInputState()->effectStarts[0];
  for (const char* call : {"Input.padSetRumble(4, 0, 1, 2, 0)", "Input.padSetRumble(-1, 0, 1, 2, 0)"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(0, run(call));
    frames(2, 50);
    EXPECT_EQ(0, running(0));
    EXPECT_EQ(0, running(1));
  }
  EXPECT_EQ(starts, PF_headlessInputState()->effectStarts[0]);
}

TEST_F(FrameLibs, RumbleArgumentsAreRequired) {
  attachPads();
  SCRIPT_openInputLib();
  EXPECT_EQ(LUA_ERRRUN, run("Input.padSetRumble(0, 0, 1, 2)"));
  EXPECT_NE(std::string::npos, lastReport().find("Expected a number as parameter 5 of function padSetRumble"))
      << lastReport();
  // The missing argument is found before the effect starts, so the failed call leaves the pad
  // still.
  EXPECT_EQ(0, running(0));
}

TEST_F(FrameLibs, OpeningTwiceKeepsOneFrameHandler) {
  attachPads();
  SCRIPT_openInputLib();
  SCRIPT_openInputLib();
  EXPECT_EQ("function", eval("type(Input.padSetRumble)"));
  ASSERT_EQ(0, run("Input.padSetRumble(0, 0, 1, 0.1, 1)"));
  frames(1, 50);  // one handler: 50 of the 100 ms are used up
  // Two handlers would have used up 100 ms in this one frame and stopped the pad already.
  EXPECT_EQ(1, running(0));
  frames(1, 50);
  EXPECT_EQ(0, running(0));
  // Closing takes away the frame handler but leaves padSetRumble callable, so a rumble can still
  // be started.
  SCRIPT_closeInputLib();
  ASSERT_EQ(0, run("Input.padSetRumble(0, 0, 1, 0.1, 1)"));
  frames(4, 50);  // no handler left: nothing stops it
  EXPECT_EQ(1, running(0));
}

}  // namespace EMBER_TEST_FILE
