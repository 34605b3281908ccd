/*
 * Plays scripted movies through the movie player on the headless platform and checks the result
 * codes, the time taken, the pictures drawn and the state left behind. A test describes its movie
 * in the shared script() and arms presses or timers first, because VIDEO_playMovie returns only
 * when the movie has ended, so anything meant to happen during it must already be waiting.
 * Afterwards the same script() tells what the driver was asked for (opens, rewinds, closes,
 * pictures handed out), while MOVIEDRAW_get() counts what was uploaded. A picture lasts 33333
 * microseconds.
 */
#include "ui/media/video.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/headless/gfx.h"
#include "platform/headless/window.h"
#include "render/draw/renderstate.h"
#include "shell/sys/plat.h"
#include "shell/sys/startup.h"
#include "ui/media/movie_fixture.h"

namespace EMBER_TEST_FILE {

using movietest::script;

namespace {

class Video : public MovieUp {
 protected:
  void SetUp() override {
    MovieUp::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    useScript();
    putMovie("intro.wmv");
  }
};

// ---------------------------------------------------------------------------
// Skipping.

struct SkipCase {
  const char* what;
  int pad;   // -1: a key
  int code;  // scan code or button
  int32_t key;  // the key code the game would read, for keys
};

TEST_F(Video, SkippableMovieEndsOnANewPressOfAnyPadOrSkipKey) {
  const SkipCase cases[] = {
      {"pad 0 button 1", 0, 1, 0},
      {"pad 1 button 2", 1, 2, 0},
      {"space", -1, movietest::SCAN_SPACE, 32},
      {"enter", -1, movietest::SCAN_ENTER, KEY_ENTER},
      {"escape", -1, movietest::SCAN_ESCAPE, KEY_ESCAPE},
  };
  // The cases share one fixture, so each starts with a fresh script and ends with all input
  // released.
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Also clears the count of pictures handed out in the case before, which the limit below
    // relies on.
    script() = movietest::Script{};
    script().frames = 30;
    // Three pictures end at 99999 microseconds, so a press at 100 ms falls at the start of the
    // fourth, well under the limit of 8.
    pressAfter(100, c.pad, c.code);
    const uint64_t start = PF_clockUs();
    EXPECT_EQ(VIDEO_playMovie("intro", VIDEO_SKIPPABLE), VIDEO_SKIPPED);
    // Ended soon after the press, long before the movie's second.
    EXPECT_LT(PF_clockUs() - start, 200000u);
    EXPECT_LT(script().handed, 8);
    // The press does not reach the game's next frame.
    INPUT_update();
    EXPECT_EQ(PAD_getPressed(-1), 0u);
    // The pad cases carry key 0 and have no key to ask about.
    if (c.key) {
      EXPECT_EQ(KEYB_wasPressed(c.key), 0);
    }
    PF_headlessPadRest(0);
    PF_headlessPadRest(1);
    PF_headlessKeysUp();
    // The keyboard takes no new press for its first repeat delay after the
    // movie's reset: the game's frames go on meanwhile.
    PF_clockAdvance(KEYB_FIRST_DELAY_MS);
    // Lets the input see everything released, so that the next case's press counts as a new one.
    INPUT_update();
  }
}

TEST_F(Video, OtherKeysAndHeldButtonsDoNotSkip) {
  script().frames = 10;
  // Held since before the movie: not a new press.
  PF_headlessPadSetButton(0, 1, 1);
  // Makes the button known as held before the movie starts; otherwise the movie would be the first
  // to see it go down and would take it for a new press.
  INPUT_update();
  pressAfter(100, -1, movietest::SCAN_A);
  EXPECT_EQ(VIDEO_playMovie("intro", VIDEO_SKIPPABLE), VIDEO_COMPLETED);
  EXPECT_EQ(script().handed, 10);
}

TEST_F(Video, MovieThatIsNotSkippablePlaysToItsEndWhateverIsPressed) {
  const SkipCase cases[] = {
      {"pad", 0, 1, 0},
      {"escape", -1, movietest::SCAN_ESCAPE, KEY_ESCAPE},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.what);
    script() = movietest::Script{};
    // 50 ms lies within the second picture, so a wrongly accepted press would leave the count far
    // below 10.
    pressAfter(50, c.pad, c.code);
    EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_COMPLETED);
    // A fresh script has 10 pictures.
    EXPECT_EQ(script().handed, 10);
    PF_headlessPadRest(0);
    PF_headlessKeysUp();
    INPUT_update();
  }
}

// ---------------------------------------------------------------------------
// Results and timing.

TEST_F(Video, CompletesAfterTheLastPictureHadItsPeriodOnTheManualClock) {
  script().frames = 30;
  const uint64_t start = PF_clockUs();
  EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_COMPLETED);
  // 30 periods make 999990 microseconds. Ending as soon as the last picture is shown would give
  // only 29 periods, 966657. The manual clock makes an exact comparison possible.
  EXPECT_EQ(PF_clockUs() - start, 30u * 33333u);
  EXPECT_EQ(MOVIEDRAW_get()->uploads, 30u);
  EXPECT_EQ(script().closes, 1);
}

// The loop flag does not keep the call from returning: the movie is rewound once, then completion
// is reported and the movie closed.
TEST_F(Video, LoopingMovieReturnsAtItsFirstCompletionAfterOneRewind) {
  EXPECT_EQ(VIDEO_playMovie("intro", VIDEO_LOOP), VIDEO_COMPLETED);
  EXPECT_EQ(script().rewinds, 1);
  EXPECT_EQ(script().closes, 1);
}

TEST_F(Video, PictureStampedFarAheadWaitsAtMostASecond) {
  script().frames = 3;
  script().farFrame = 1;
  const uint64_t start = PF_clockUs();
  EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_COMPLETED);
  // One gap is cut to VIDEO_MAX_GAP_US; the other two pictures add at most an ordinary period
  // each, 66666 microseconds together.
  EXPECT_LE(PF_clockUs() - start, uint64_t{VIDEO_MAX_GAP_US} + 2 * 33333u);
}

TEST_F(Video, PictureStampedAtTheEarliestTimeIsLateAndTheRestAreDrawn) {
  script().frames = 4;
  script().pastFrame = 1;
  EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_COMPLETED);
  EXPECT_EQ(script().handed, 4);
  // The late picture is taken from the driver but not uploaded, so 4 handed out leave 3 drawn.
  EXPECT_EQ(MOVIEDRAW_get()->uploads, 3u);
}

// The movie is skipped, and one line names its file and why.
TEST_F(Video, OpenFailureGivesSevenAndLeavesTheRepeatDelay) {
  // A value unlike the 60000 used during play, so a delay left behind by a failed open would show.
  KEYB_setRepeatDelay(250);
  const struct {
    const char* what;
    const char* name;
    int failOpen;
    const char* says;
  } cases[] = {
      {"missing file", "nothere", 0, "movie \"nothere\\.wmv\" not loaded: the file is missing\n"},
      {"driver refuses", "intro", 1,
       "movie \"intro\\.wmv\" not loaded: the file is damaged or of a format not played here\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script().failOpen = c.failOpen;
    testing::internal::CaptureStderr();
    EXPECT_EQ(VIDEO_playMovie(c.name, VIDEO_SKIPPABLE), VIDEO_OPEN_FAILED);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::ContainsRegex(c.says));
    EXPECT_EQ(KEYB_getRepeatDelay(), 250u);
    EXPECT_EQ(video_isPlaying(), 0);
  }
  // The script is kept across both cases, so this covers both: a movie that never opened must not
  // be closed.
  EXPECT_EQ(script().closes, 0);
}

TEST_F(Video, PathAbove512CharactersFailsToOpen) {
  // With the four characters of ".wmv" the name reaches 513, one above the limit.
  const std::string name(509, 'a');
  testing::internal::CaptureStderr();
  EXPECT_EQ(VIDEO_open(name.c_str()), VIDEO_OPEN_FAILED);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("not loaded: the name is too long\n"));
  // The length is checked before the driver is asked to open anything.
  EXPECT_EQ(script().opens, 0);
}

TEST_F(Video, TextureFailureReleasesTheMovie) {
  // The driver opens the movie before the texture is made, so this failure comes when there is
  // already a movie to release.
  PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_TEXTURE, PF_GFX_E_OUTOFMEMORY);
  testing::internal::CaptureStderr();
  EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_OPEN_FAILED);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("movie \"intro.wmv\" not loaded: no texture for its pictures\n"));
  EXPECT_EQ(script().opens, 1);
  EXPECT_EQ(script().closes, 1);
}

// The repeat interval seen by the timer while the movie plays.
uint32_t g_delaySeen = 0;
void seeDelay(void*) { g_delaySeen = KEYB_getRepeatDelay(); }

TEST_F(Video, RepeatDelayIs60000DuringPlayAndRestoredAfter) {
  KEYB_setRepeatDelay(300);
  // Fires 50 ms into the movie, the only way to look at the delay while the call below is still
  // running.
  PF_timerArm(50, seeDelay, nullptr);
  EXPECT_EQ(VIDEO_playMovie("intro", VIDEO_SKIPPABLE), VIDEO_COMPLETED);
  EXPECT_EQ(g_delaySeen, 60000u);
  EXPECT_EQ(KEYB_getRepeatDelay(), 300u);
}

TEST_F(Video, PollWithNothingOpenGivesThree) {
  EXPECT_EQ(VIDEO_poll(), VIDEO_NOT_OPEN);
  // A reset with nothing open is allowed and changes nothing.
  VIDEO_reset();
  EXPECT_EQ(VIDEO_poll(), VIDEO_NOT_OPEN);
}

TEST_F(Video, ModeFlagsAddBitOne) {
  // Checked from a timer because the flags are wanted while the movie plays. The caller's flags
  // are kept and the value 2 is added.
  PF_timerArm(20, [](void*) { EXPECT_EQ(video_modeFlags(), VIDEO_SKIPPABLE | VIDEO_LOOP | 2u); }, nullptr);
  VIDEO_playMovie("intro", VIDEO_SKIPPABLE | VIDEO_LOOP);
}

// ---------------------------------------------------------------------------
// Sound volume, render state, window and device.

TEST_F(Video, MusicVolumeSetsTheStreamVolume) {
  // Gives the movie sound, so that opening it opens the stream as well.
  script().audioRate = 44100;
  const struct {
    int32_t music, volume;
  } cases[] = {{0, -6400}, {50, -900}, {55, -900}, {100, 0}};
  // 50 and 55 both give -900: the volume moves in steps, not with every single value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.music);
    // Set before the open, which has to pick up the volume already chosen.
    SOUND_setMusicVolume(c.music);
    ASSERT_EQ(VIDEO_open("intro"), 0);
    EXPECT_EQ(script().outputRate, 44100u);
    ASSERT_EQ(SOUND_streamIsOpen(), 1);
    EXPECT_EQ(SOUND_streamGetVolume(), c.volume);
    VIDEO_close();
    EXPECT_EQ(SOUND_streamIsOpen(), 0);
  }
}

TEST_F(Video, RenderStateIsResetAfterwards) {
  // Both states are moved away from 0 first. Afterwards they must be 0, not the values set here:
  // the player resets the state and does not restore it.
  HX_stateSetCullMode(2);
  HX_stateLightingOn();
  EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_COMPLETED);
  EXPECT_EQ(hx_renderState.cullMode, 0);
  EXPECT_EQ(hx_renderState.lighting, 0);
}

TEST_F(Video, DrawsOneWhiteTexturedStripOnBlack) {
  // The trace has to be on before the movie plays, or the draw and the clear would not be
  // recorded.
  PF_gfxTraceEnable(1);
  script().frames = 1;
  EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_COMPLETED);
  const PfGfxTraceDraw* draw = PF_gfxTraceLastDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->call, PF_GFXCALL_DrawPrimitiveUP);
  EXPECT_EQ(draw->draw.primitiveType, PF_GFX_PT_TRIANGLESTRIP);
  // Two triangles in a strip make the one quad that carries the picture.
  EXPECT_EQ(draw->draw.primitiveCount, 2u);
  EXPECT_EQ(draw->state.renderState[PF_GFX_RS_CULLMODE], PF_GFX_CULL_NONE);
  EXPECT_EQ(draw->state.renderState[PF_GFX_RS_LIGHTING], 0u);
  EXPECT_EQ(draw->state.renderState[PF_GFX_RS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(draw->state.renderState[PF_GFX_RS_SRCBLEND], PF_GFX_BLEND_SRCALPHA);
  EXPECT_EQ(draw->state.renderState[PF_GFX_RS_DESTBLEND], PF_GFX_BLEND_INVSRCALPHA);
  EXPECT_EQ(draw->state.stageState[0][PF_GFX_TSS_COLOROP], PF_GFX_TOP_MODULATE);
  EXPECT_EQ(draw->state.stageState[1][PF_GFX_TSS_COLOROP], PF_GFX_TOP_DISABLE);
  EXPECT_EQ(draw->state.samplerState[0][PF_GFX_SAMP_ADDRESSU], PF_GFX_TADDRESS_CLAMP);
  EXPECT_EQ(draw->state.samplerState[0][PF_GFX_SAMP_MINFILTER], PF_GFX_TEXF_LINEAR);
  EXPECT_EQ(draw->state.fvf, PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1);
  // One picture, one clear: the colour target alone, to opaque black.
  EXPECT_EQ(PF_gfxTraceCountOf(PF_GFXCALL_Clear, {PF_gfxArg(HX_getGfxDevice()), 0, 0, PF_GFX_CLEAR_TARGET,
                                                  0xFF000000u}),
            1u);
  PF_gfxTraceEnable(0);
}

// The game's stop hook, as the game main's loops see it.
int g_stops = 0;
void countStop() { ++g_stops; }
void closeWindow(void*) { PF_headlessPushEvent(PF_WEV_CLOSE, PF_headlessLastWindow(), 0, 0, 0, 0); }

TEST_F(Video, WindowCloseEndsTheMovieAsASkipAndStopsTheGame) {
  SysGameHooks hooks = {};
  hooks.appInfo = renderMemory;
  hooks.stopRunning = countStop;
  SYS_setGameHooks(&hooks);
  // The counter is global, so it starts again here for the exact count below.
  g_stops = 0;
  script().frames = 30;
  PF_timerArm(100, closeWindow, nullptr);
  // Not skippable: a close ends it all the same.
  EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_SKIPPED);
  EXPECT_EQ(g_stops, 1);
  EXPECT_LT(script().handed, 8);
}

TEST_F(Video, LostDeviceDuringTheMovieMakesTheTextureAgain) {
  // The answers are used up in order: lost on the first pass, ready for a reset on the next, and
  // normal after that.
  PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICELOST);
  PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICENOTRESET);
  script().frames = 5;
  EXPECT_EQ(VIDEO_playMovie("intro", 0), VIDEO_COMPLETED);
  // One texture made at the open and one after the reset.
  EXPECT_EQ(MOVIEDRAW_get()->texturesMade, 2u);
  EXPECT_GE(PF_headlessGfxCounters()->resets, 1u);
  // Lost for the first pass: that picture was not drawn.
  EXPECT_EQ(MOVIEDRAW_get()->uploads, 4u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
