// Feedback sequences on the headless device: the fade, bars and animatic
// objects on the root screen, shake and zoom on the current camera, the
// screen-feedback ramp, rumble through recorded pad functions, and feedback
// files registered by key and by name and run by the cut-scene manager.
// Each frame sets the frame values (one frame of real time, one of game time
// unless paused) and sends the frame sync.
#include "ui/cutscene/feedback.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "csm_writer.h"
#include "game/hooks/hooks.h"
#include "game/main/secommands.h"
#include "script/se/command.h"
#include "script/se/hooks.h"
#include "script/se/params.h"
#include "render/scene/camera.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/ui_fixture.h"
#include "ui/cutscene/csmscript.h"
#include "ui/cutscene/feedbackfx.h"
#include "ui/objects/shape.h"
#include "ui/ui.h"
#include "world/camera/camera.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

// The camera that fbRenderCamera hands to the camera module. The tests write its matrix and field
// of view directly and read back what the effects did to them.
HX_CAMERA* g_fbRender = nullptr;
HX_CAMERA* fbRenderCamera() { return g_fbRender; }

struct FbRumbleCall {
  int32_t pad, motor;
  float value;
};
// Records each call in order, so a test can tell a rumble that was held back from one set to the
// same value.
std::vector<FbRumbleCall> g_fbRumbles;
// The motor level the query stub reports. Setting a rumble updates it, so the two stubs act as one
// motor whatever pad or motor index is asked for.
float g_fbMotor = 0.0f;
void fbRumble(int32_t pad, int32_t motor, float value) {
  g_fbRumbles.push_back({pad, motor, value});
  g_fbMotor = value;
}
float fbRumbleQuery(int32_t, int32_t) { return g_fbMotor; }

int32_t g_fbDone = 0;
void fbCountDone(void*) { ++g_fbDone; }

// Both vectors need at least four components, since they are indexed 0 to 3 without a check. The
// last component is the alpha.
CsmFadeData fbFade(std::vector<float> from, std::vector<float> to, float frames, int32_t relative = 0) {
  CsmFadeData d{};
  for (int i = 0; i < 4; ++i) {
    d.fadeFrom[i] = from[i];
    d.fadeTo[i] = to[i];
  }
  d.frames = frames;
  d.relative = relative;
  return d;
}

}  // namespace

// Brings up the script parser, the cut-scene manager, the feedback module and a game camera on top
// of the UI fixture. It also saves the timing and feedback globals that the tests overwrite.
class FeedbackTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // before building on it.
    if (HasFatalFailure()) return;
    savedTiming_ = g_clockTiming;
    savedFrame_ = SYS_frameTiming;
    savedFeedback_ = IV_hxFeedback;
    // One frame lasts one step on both clocks, so durations in the tests are plain frame counts.
    // Setting step30 to 0 pauses the game while real time runs on.
    g_clockTiming.step30 = 1.0f;
    SYS_frameTiming.frameTime30 = 1.0f;
    csm_scriptInit();
    CSM_init();
    CSM_start();
    FEEDBACK_openScriptLib();
    FEEDBACK_start();
    // Set before the camera is made, because fbRenderCamera returns this pointer.
    g_fbRender = camera();
    CAM_new(fbRenderCamera, nullptr, 8, nullptr);
    g_fbRumbles.clear();
    g_fbMotor = 0.0f;
    g_fbDone = 0;
  }
  // Takes things down in the reverse order of SetUp: feedback, then the manager, then the parser.
  // The saved globals go back before the base fixture ends.
  void TearDown() override {
    FEEDBACK_setRumbleFunc(nullptr);
    FEEDBACK_setRumbleQueryFunc(nullptr);
    FEEDBACK_shutdown();
    CSM_stop();
    csm_scriptShutdown();
    CAM_freeAll();
    CAM_removeRenderHooks();
    g_fbRender = nullptr;
    g_clockTiming = savedTiming_;
    SYS_frameTiming = savedFrame_;
    IV_hxFeedback = savedFeedback_;
    UiTest::TearDown();
  }

  // A frame here is one frame sync message. Camera effects do not move by this alone; tests call
  // FEEDBACK_updateCamera for those.
  static void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) MSG_send(SYSMSG_FRAMESYNC);
  }
  // The array reference accepts just ids of four characters plus the terminator. The result is
  // indexed by corner, then by component, with alpha at 3.
  static const UiCornerColours& shown(const char (&id)[5]) { return feedback_object(id)->colours[UI_COLOURS_SHOWN]; }
  static void writeFeedback(const char* file, std::vector<CsmwEvent> events) {
    CsmDesc desc;
    desc.events = std::move(events);
    ASSERT_EQ(1, CSMW_writeFile(file, desc));
  }

  GameClockTiming savedTiming_{};
  FrameTiming savedFrame_{};
  float savedFeedback_ = 0.0f;
};

TEST_F(FeedbackTest, TheFourObjectsLiveHiddenOnTheRootScreen) {
  // The bars are 60 high, and the lower one starts at 420, so it ends at the screen's bottom edge,
  // 480. OVER has the default priority, unlike the other three.
  struct Row {
    const char* id;
    float x, y, w, h;
    int32_t priority;
  } rows[] = {{"FADE", 0, 0, 640, 480, 500}, {"BAR1", 0, 0, 640, 60, 500}, {"BAR2", 0, 420, 640, 60, 500},
              {"OVER", 0, 0, 640, 480, UI_DEFAULT_PRIORITY}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // The cast restores the array type that UI_objectId expects, which is valid only because each
    // id in the table is a literal of exactly four characters.
    UiObject* o = UI_findObject(UI_objectId(*reinterpret_cast<const char(*)[5]>(r.id)), UI_getRootScreen());
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(0, o->visible);
    EXPECT_EQ(0, o->depthTest);
    EXPECT_EQ(1, o->temporary);
    EXPECT_EQ(r.priority, o->priority);
    EXPECT_EQ(r.x, o->x);
    EXPECT_EQ(r.y, o->y);
    auto* shape = static_cast<UiShapeData*>(o->data);
    EXPECT_EQ(r.w, shape->width);
    EXPECT_EQ(r.h, shape->height);
  }
}

TEST_F(FeedbackTest, AFadeRunsOnRealTimeAndItsDoneFunctionComesAfterOneSecond) {
  g_clockTiming.step30 = 0.0f;  // the game is paused
  const CsmFadeData d = fbFade({0, 0, 0, 0}, {0, 0, 0, 1}, 30);
  feedback_fadeWith(&d, fbCountDone, nullptr);
  frames(1);
  EXPECT_EQ(1, FEEDBACK_isFadeVisible()) << "from the first frame";
  // The first frame already advances the fade: one step of 30 gives alpha 1/30, not 0.
  EXPECT_FLOAT_EQ(1.0f / 30, shown("FADE")[0][3]);
  EXPECT_EQ(1, FEEDBACK_isFading());
  // With the first frame this makes 29, one short of the end; the next frame completes the fade
  // and calls the done function.
  frames(28);
  EXPECT_EQ(0, g_fbDone);
  frames(1);
  EXPECT_EQ(1, g_fbDone);
  EXPECT_EQ(0, FEEDBACK_isFading());
  // Compared exactly, since the end colour must be the target itself and not a sum of steps close
  // to it.
  EXPECT_EQ(1.0f, shown("FADE")[3][3]);
  // More frames after the end must not call the done function again.
  frames(3);
  EXPECT_EQ(1, g_fbDone);
}

TEST_F(FeedbackTest, ARelativeFadeStartsFromTheColourShownLast) {
  const CsmFadeData black = fbFade({0, 0, 0, 0}, {0, 0, 0, 1}, 10);
  FEEDBACK_fade(&black);
  frames(10);
  // The white "from" colour is there to be ignored: a relative fade starts at the black with alpha
  // 1 left by the first one. One step of 10 towards 0 gives 0.9, and red stays 0.
  const CsmFadeData clear = fbFade({1, 1, 1, 0}, {0, 0, 0, 0}, 10, 1);
  FEEDBACK_fade(&clear);
  frames(1);
  EXPECT_FLOAT_EQ(0.9f, shown("FADE")[0][3]) << "no jump";
  EXPECT_EQ(0.0f, shown("FADE")[0][0]);
  frames(9);
  EXPECT_EQ(0, FEEDBACK_isFadeVisible()) << "hidden at alpha 0";
}

// A done function that starts the next fade keeps it running.
TEST_F(FeedbackTest, AFadeStartedFromADoneFunctionRuns) {
  // Static, so that the lambda can count without a capture and still convert to a plain function
  // pointer.
  static int32_t calls;
  // Reset by hand because a static keeps its count when the test is repeated in one process.
  calls = 0;
  const CsmFadeData first = fbFade({0, 0, 0, 0}, {0, 0, 0, 1}, 2);
  feedback_fadeWith(&first, [](void*) {
    ++calls;
    const CsmFadeData next = fbFade({0, 0, 0, 1}, {0, 0, 0, 0}, 4);
    feedback_fadeWith(&next, fbCountDone, nullptr);
  }, nullptr);
  // The second frame ends the first fade and starts the next from inside its done function.
  // Clearing the fade's state after that call would wipe out the new fade.
  frames(2);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(1, FEEDBACK_isFading());
  // The second fade takes its own four frames and has its own done function; the first one is not
  // called again.
  frames(4);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(1, g_fbDone);
  EXPECT_EQ(0, FEEDBACK_isFading());
}

TEST_F(FeedbackTest, BarsFollowTheGameClockAndHideAtAlphaZero) {
  const CsmFadeData on = fbFade({0, 0, 0, 0}, {0, 0, 0, 1}, 4);
  FEEDBACK_bars(&on);
  // Two of four steps give alpha 0.5 on both bars.
  frames(2);
  EXPECT_FLOAT_EQ(0.5f, shown("BAR1")[0][3]);
  EXPECT_FLOAT_EQ(0.5f, shown("BAR2")[3][3]);
  g_clockTiming.step30 = 0.0f;
  frames(5);
  EXPECT_FLOAT_EQ(0.5f, shown("BAR1")[0][3]) << "paused: the bars stand still";
  g_clockTiming.step30 = 1.0f;
  // The two steps left over from before the pause finish the fade, which shows that the pause only
  // held it.
  frames(2);
  EXPECT_TRUE(feedback_object("BAR1")->visible && feedback_object("BAR2")->visible);
  const CsmFadeData off = fbFade({0, 0, 0, 1}, {0, 0, 0, 0}, 3);
  FEEDBACK_bars(&off);
  // After two of three steps some alpha is left, so the bars still show; the third step reaches 0
  // and hides both.
  frames(2);
  EXPECT_TRUE(feedback_object("BAR1")->visible);
  frames(1);
  EXPECT_FALSE(feedback_object("BAR1")->visible);
  EXPECT_FALSE(feedback_object("BAR2")->visible);
}

TEST_F(FeedbackTest, AShakeMovesTheCameraAlongItsUpAxisAndDecays) {
  // With the identity matrix the up axis is world Y, so the shake shows up in m[3][1] alone.
  MTX_identity(&g_fbRender->world);
  // The values are offset, roll factor and decay.
  CsmShakeData shake{{10, 0, 0.5f}};
  FEEDBACK_shake(&shake);
  std::vector<float> moves;
  for (int i = 0; i < 3; ++i) {
    // Nothing resets the matrix between updates, so each move is measured against the position
    // before it.
    const float before = g_fbRender->world.m[3][1];
    FEEDBACK_updateCamera();
    moves.push_back(g_fbRender->world.m[3][1] - before);
  }
  // Each offset is the previous one times -0.5: 10, then -5, then 2.5. The sign flips, so the
  // camera swings around its place while the swing shrinks.
  EXPECT_EQ((std::vector<float>{10, -5, 2.5f}), moves);
  EXPECT_EQ(0.0f, g_fbRender->world.m[3][0]);

  // With a roll factor the matrix turns about its Z axis by the offset.
  MTX_identity(&g_fbRender->world);
  CsmShakeData roll{{10, 1, 0}};
  FEEDBACK_shake(&roll);
  FEEDBACK_updateCamera();
  // The expected rotation is the offset times the roll factor, 10 * 1, applied by the matrix
  // library itself.
  MTX start, expected;
  MTX_identity(&start);
  MTX_rotateZ(&start, 10.0f, &expected);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(expected.m[r][c], g_fbRender->world.m[r][c]) << r << c;
  EXPECT_EQ(10.0f, g_fbRender->world.m[3][1]);
  const MTX after = g_fbRender->world;
  // A decay of 0 brings the next offset to 0, so a second update must leave the whole matrix as it
  // was, byte for byte.
  FEEDBACK_updateCamera();
  EXPECT_EQ(0, std::memcmp(&after, &g_fbRender->world, sizeof after)) << "decay 0: over";
}

TEST_F(FeedbackTest, ZoomsReachTheirTargetAndPopGoesBack) {
  const float natural = 0.8f;  // what the game camera sets every frame
  // Acts as the game does: the natural view is set first and the update overrides it. Without the
  // reset, a zoom's own result would be taken for the natural view on the next frame.
  auto frame = [&]() {
    HX_cameraSetFov(g_fbRender, natural);
    FEEDBACK_updateCamera();
    return HX_cameraGetFov(g_fbRender);
  };
  // The fields are amount in degrees, duration in frames, relative and pop.
  CsmHxFeedbackData zoom{10, 30, 0, 0};
  FEEDBACK_zoom(&zoom);
  float fov = 0;
  for (int i = 0; i < 29; ++i) fov = frame();
  // The target is 10 degrees, 0.17453292 in radians. After 29 of 30 frames it must not have been
  // reached yet.
  EXPECT_NE(0.17453292f, fov);
  EXPECT_FLOAT_EQ(0.17453292f, frame());
  EXPECT_FLOAT_EQ(0.17453292f, frame()) << "kept until the next zoom";

  CsmHxFeedbackData pop{0, 10, 0, 1};
  FEEDBACK_zoom(&pop);
  for (int i = 0; i < 5; ++i) fov = frame();
  // Five of ten frames is half the way from the zoomed view back to the natural one.
  EXPECT_FLOAT_EQ(0.17453292f + (natural - 0.17453292f) * 0.5f, fov);
  for (int i = 0; i < 5; ++i) fov = frame();
  EXPECT_FLOAT_EQ(natural, fov);

  CsmHxFeedbackData relative{10, 2, 1, 0};
  // Puts the natural view back so that the relative zoom has a known base; its target is that view
  // plus 10 degrees.
  HX_cameraSetFov(g_fbRender, natural);
  FEEDBACK_zoom(&relative);
  frame();
  EXPECT_FLOAT_EQ(natural + 0.17453292f, frame());

  // No duration: the target at once, never 0 / 0.
  for (int32_t popFlag : {0, 1}) {
    CsmHxFeedbackData now{20, 0, 0, popFlag};
    FEEDBACK_zoom(&now);
    fov = frame();
    EXPECT_FALSE(std::isnan(fov)) << popFlag;
    // With the pop flag the amount of 20 is not used and the natural view returns at once.
    EXPECT_FLOAT_EQ(popFlag ? natural : 20 * 0.017453292f, fov) << popFlag;
  }
}

TEST_F(FeedbackTest, TheScreenFeedbackRampEndsExactlyAtItsTarget) {
  // The value before the first ramp, which the pop further down has to bring back.
  IV_hxFeedback = 0.2f;
  CsmHxFeedbackData ramp{0.5f, 10, 0, 0};
  FEEDBACK_screenFeedback(&ramp);
  std::vector<float> values;
  for (int i = 0; i < 10; ++i) {
    frames(1);
    values.push_back(IV_hxFeedback);
  }
  // The first value is 0.05 and not 0.23: a ramp that is not relative climbs from 0 and does not
  // start at the 0.2 set above.
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(0.05f * static_cast<float>(i + 1), values[i]) << i;
  // An exact comparison, because ten added steps of 0.05 could end just beside 0.5.
  EXPECT_EQ(0.5f, values.back());
  frames(2);
  EXPECT_EQ(0.5f, IV_hxFeedback) << "over";

  // Steps that do not divide the duration stop at the target too.
  g_clockTiming.step30 = 0.75f;
  CsmHxFeedbackData again{0.5f, 10, 0, 0};
  FEEDBACK_screenFeedback(&again);
  // Thirteen steps of 0.75 make 9.75 and fourteen make 10.5, so the last one passes the duration
  // of 10 and has to be cut off at the target.
  frames(14);
  EXPECT_EQ(0.5f, IV_hxFeedback);
  g_clockTiming.step30 = 1.0f;

  // The pop returns to the value saved before the first ramp.
  CsmHxFeedbackData pop{0, 4, 0, 1};
  FEEDBACK_screenFeedback(&pop);
  frames(4);
  // The second ramp began while the value was 0.5, so it must not have replaced the saved 0.2.
  EXPECT_FLOAT_EQ(0.2f, IV_hxFeedback);

  CsmHxFeedbackData now{0.7f, 0, 0, 0};
  FEEDBACK_screenFeedback(&now);
  frames(1);
  EXPECT_EQ(0.7f, IV_hxFeedback) << "no duration: at once";
}

// Each row gives the motor's present level, the value asked for and whether the call should get
// through. A lower or equal value is held back, so a weak rumble does not cut a strong one short;
// 0 passes at any level.
TEST_F(FeedbackTest, ARumbleOnlyRisesAndZeroStopsIt) {
  FEEDBACK_setRumbleFunc(fbRumble);
  FEEDBACK_setRumbleQueryFunc(fbRumbleQuery);
  struct Row {
    float motor, value;
    bool set;
  } rows[] = {{0.8f, 0.3f, false}, {0.8f, 0.8f, false}, {0.8f, 0.9f, true}, {0.8f, 0.0f, true}, {0.0f, 0.3f, true}};
  for (const Row& r : rows) {
    g_fbMotor = r.motor;
    // Cleared after the setup of each row, so the count covers this row's call alone.
    g_fbRumbles.clear();
    CsmPadRumbleData d{1, 2, r.value};
    FEEDBACK_rumble(&d);
    ASSERT_EQ(r.set ? 1u : 0u, g_fbRumbles.size()) << r.motor << " " << r.value;
    if (r.set) {
      EXPECT_EQ(1, g_fbRumbles[0].pad);
      EXPECT_EQ(2, g_fbRumbles[0].motor);
      EXPECT_EQ(r.value, g_fbRumbles[0].value);
    }
  }
}

TEST_F(FeedbackTest, AnAnimaticCoversTheScreenAndNullHidesIt) {
  CsmAnimaticData show{};
  std::strcpy(show.image, "animatic01");
  FEEDBACK_animatic(&show);
  UiObject* over = feedback_object("OVER");
  EXPECT_EQ(1, over->visible);
  auto* shape = static_cast<UiShapeData*>(over->data);
  EXPECT_NE(nullptr, shape->texture);
  EXPECT_EQ(640.0f, shape->width);
  EXPECT_EQ(480.0f, shape->height);
  // The name "null" hides the object that the previous image made visible.
  CsmAnimaticData none{};
  std::strcpy(none.image, "null");
  FEEDBACK_animatic(&none);
  EXPECT_EQ(0, over->visible);
}

TEST_F(FeedbackTest, FilesRunByKeyAndByName) {
  writeFeedback("first.fdb", {CSMW_section("start", 0), CSMW_section("stop", 30)});
  writeFeedback("second.fdb", {CSMW_section("start", 0), CSMW_section("stop", 10)});
  // Both files share key 3; running the key picks the one registered first.
  FEEDBACK_register("first.fdb", 3);
  FEEDBACK_register("second.fdb", 3);
  FEEDBACK_register("missing.fdb", 4);
  ASSERT_NE(nullptr, feedback_entries());
  // The done function goes in as an untyped pointer, hence the cast; the result is the running
  // scene, also untyped.
  auto* r = static_cast<CsmRunningScene*>(FEEDBACK_run(3, reinterpret_cast<void*>(fbCountDone), nullptr));
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(feedback_entries()->entry, r->entry) << "the first of the key";
  EXPECT_EQ(0, r->skippable);
  EXPECT_EQ(nullptr, FEEDBACK_run(77, nullptr, nullptr)) << "unknown key";
  // A file that could not be read ends at once: its done function runs.
  EXPECT_NE(nullptr, FEEDBACK_run(4, reinterpret_cast<void*>(fbCountDone), nullptr));
  // The scene of 30 frames and the unreadable file each count once, which makes 2.
  frames(32);
  EXPECT_EQ(2, g_fbDone);

  CSM_setDisabled(1);
  // While disabled, a run by key still returns something that is not null, so the result alone
  // does not tell whether a scene started; the list of running scenes does. A run by name gives
  // null.
  EXPECT_NE(nullptr, FEEDBACK_run(3, reinterpret_cast<void*>(fbCountDone), nullptr));
  EXPECT_EQ(nullptr, csm_runningScenes()) << "nothing starts";
  EXPECT_EQ(nullptr, FEEDBACK_runFile("first.fdb"));
  frames(40);
  // The done function does not run either, so a caller that waits for it would go on waiting while
  // scenes are disabled.
  EXPECT_EQ(2, g_fbDone);
  CSM_setDisabled(0);

  // By name: registered once under 9999, found again in any letter case.
  writeFeedback("byname.fdb", {CSMW_section("start", 0), CSMW_section("stop", 30)});
  // Running by name returns the shared key as a pointer value and not a scene, so the result must
  // not be dereferenced.
  EXPECT_EQ(reinterpret_cast<void*>(uintptr_t{FEEDBACK_KEY_BY_NAME}), FEEDBACK_runFile("byname.fdb"));
  EXPECT_EQ(reinterpret_cast<void*>(uintptr_t{FEEDBACK_KEY_BY_NAME}), FEEDBACK_runFile("BYNAME.fdb"));
  int32_t named = 0;
  for (FeedbackEntry* f = feedback_entries(); f; f = f->next) named += f->key == FEEDBACK_KEY_BY_NAME;
  // The second call differed only in letter case and must not have added another entry.
  EXPECT_EQ(1, named);
  EXPECT_EQ(30, FEEDBACK_getLength("ByName.fdb"));
  // This file was registered under key 3, so the lookup by name also covers entries with keys of
  // their own.
  EXPECT_EQ(10, FEEDBACK_getLength("second.fdb"));
  EXPECT_EQ(0, FEEDBACK_getLength("nothing.fdb"));
}

// A feedback file that cannot be used (missing, empty, cut before its
// "stop", a section name damaged) is named once and runs as a scene that ends at once, so
// that a screen waiting for the end of a fade goes on.
TEST_F(FeedbackTest, AFileThatCannotBeUsedIsNamedAndEndsAtOnce) {
  // Raw text in place of the writer, so that the file can be cut or misspelt at a chosen byte.
  const std::string fade = "[start]\nframenumber = 0\n[fadeScreen]\nframenumber = 0\nfade_to = 0 0 0 1\nframes = 30\n";
  struct Case {
    const char* file;
    const char* text;  // null: no file
    size_t length;
    const char* reason;
  };
  // One byte of a section's name changed: an unknown section ends the parse.
  const std::string misspelt = fade + "[stup]\nframenumber = 30\n";
  // The cut drops the last 12 bytes, which is exactly the line "frames = 30" with its newline,
  // leaving a fade and no stop. The misspelt file has its stop at 30, but under an unknown name,
  // so the parse ends before it for the same result.
  const Case cases[] = {
      {"missing.fdb", nullptr, 0, "the file is missing"},
      {"empty.fdb", "", 0, "the file is empty"},
      {"cut.fdb", fade.c_str(), fade.size() - 12, "it has no stop section, so it would never end"},
      {"misspelt.fdb", misspelt.c_str(), misspelt.size(), "it has no stop section, so it would never end"},
  };
  // Each file gets a key of its own; under a shared key a run would pick the first file again.
  int32_t key = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the file is registered. Binary mode keeps the bytes and the length as given.
    if (c.text) std::ofstream(c.file, std::ios::binary).write(c.text, static_cast<std::streamsize>(c.length));
    testing::internal::CaptureStderr();
    FEEDBACK_register(c.file, key);
    // Compares the whole captured output, so a second message or any extra text fails as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("feedback script \"") + c.file + "\" not loaded: " + c.reason + "\n");
    g_fbDone = 0;
    EXPECT_NE(nullptr, FEEDBACK_run(key, reinterpret_cast<void*>(fbCountDone), nullptr));
    // A usable file would still be running after two frames, so the done count shows that the
    // scene ended at once.
    frames(2);
    EXPECT_EQ(1, g_fbDone);
    EXPECT_EQ(nullptr, csm_runningScenes());
    EXPECT_EQ(0, FEEDBACK_getLength(c.file)) << "known under its name, not registered again";
    ++key;
  }
  // Run by name on first use, the same.
  testing::internal::CaptureStderr();
  // The message comes during the run call here, because nothing registered this file beforehand.
  EXPECT_NE(nullptr, FEEDBACK_runFile("none.fdb"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "feedback script \"none.fdb\" not loaded: the file is missing\n");
  frames(2);
  EXPECT_EQ(nullptr, csm_runningScenes());
}

TEST_F(FeedbackTest, ScenesReachTheEffectsThroughTheManagersTable) {
  writeFeedback("shake.fdb", {CSMW_section("start", 0),
                              CSMW_section("shakeScreen", 1, {{"values", {"4", "0", "0.5"}}}),
                              CSMW_section("fadeScreen", 1, {{"fade_to", {"0", "0", "0", "1"}}, {"frames", {"2"}}}),
                              CSMW_section("stop", 100)});
  FEEDBACK_register("shake.fdb", 6);
  ASSERT_NE(nullptr, FEEDBACK_run(6, reinterpret_cast<void*>(fbCountDone), nullptr));
  MTX_identity(&g_fbRender->world);
  // Both effects lie at frame 1; the frames start them, and the camera moves only in the update
  // that follows.
  frames(2);
  FEEDBACK_updateCamera();
  EXPECT_EQ(4.0f, g_fbRender->world.m[3][1]);
  EXPECT_EQ(1, FEEDBACK_isFadeVisible());

  // Stopping all ends the scene at once (its done function runs) and the
  // shake where it is; the fade's colour stays.
  FEEDBACK_stopAll();
  // The stopped scene leaves the list and calls its done function on the next frame.
  frames(1);
  EXPECT_EQ(nullptr, csm_runningScenes());
  EXPECT_EQ(1, g_fbDone);
  FEEDBACK_updateCamera();
  // A shake still running would have moved by 4 * -0.5 and left the camera at 2.
  EXPECT_EQ(4.0f, g_fbRender->world.m[3][1]);
  EXPECT_EQ(1, FEEDBACK_isFadeVisible());
}

// The cut-scene manager's skip fades go through the feedback fade.
TEST_F(FeedbackTest, TheSkipFadeToBlackEndsThePassiveScene) {
  // The stop lies at 1000, far beyond the frames sent here, so an end of the scene can come only
  // from a skip.
  writeFeedback("intro.cs", {CSMW_section("start-passive", 0), CSMW_section("stop", 1000)});
  ASSERT_NE(nullptr, CSM_runScene("intro.cs", nullptr, nullptr, 1));
  frames(1);
  // An argument of 1 forces the end; the second showing passes 0 and gets the fade to black first.
  ASSERT_EQ(1, CSM_skip(1)) << "the first showing ends by force, without a fade";
  frames(3);
  ASSERT_EQ(nullptr, csm_runningScenes());
  EXPECT_EQ(1, FEEDBACK_isFading()) << "a skipped scene fades back in";
  // Fifteen frames are enough to bring the picture back, so the second showing starts without a
  // fade left over.
  frames(15);
  EXPECT_EQ(0, FEEDBACK_isFadeVisible());
  CsmRunningScene* r = CSM_runScene("intro.cs", fbCountDone, nullptr, 1);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(1, r->skippable) << "the second showing";
  frames(1);
  ASSERT_EQ(1, CSM_skip(0));
  frames(30);
  // The black fade fills these 30 frames while the scene still runs; its done count moves only
  // once the screen is covered, so the cut is not seen.
  EXPECT_EQ(1, FEEDBACK_isFadeVisible());
  EXPECT_EQ(0, g_fbDone) << "the scene plays on under the fade";
  frames(3);
  EXPECT_EQ(1, g_fbDone) << "ended under black";
  EXPECT_EQ(1, FEEDBACK_isFading()) << "and fades back in";
  frames(15);
  EXPECT_EQ(0, FEEDBACK_isFading());
  EXPECT_EQ(0, FEEDBACK_isFadeVisible());
}

// A scene's feedback-out file is registered (and parsed) while the scene is
// parsed; the event lands its length before the scene's last frame.
TEST_F(FeedbackTest, AFeedbackOutFileIsReadWhileTheSceneIsParsed) {
  writeFeedback("out.fdb", {CSMW_section("start", 0), CSMW_section("stop", 10)});
  writeFeedback("withOut.cs", {CSMW_section("start", 0, {{"feedbackout", {"out.fdb"}}}), CSMW_section("stop", 50)});
  CsmScene* scene = CSM_fetchScript("withOut.cs");
  ASSERT_NE(nullptr, scene);
  const CsmEvent* out = nullptr;
  for (const CsmEvent* e = scene->events; e; e = e->next)
    if (e->kind == CSM_EV_FEEDBACK) out = e;
  ASSERT_NE(nullptr, out);
  // The stop lies at 50 and the file is 10 frames long: 50 - 10 - 1 = 39.
  EXPECT_EQ(39u, out->frame);
  EXPECT_EQ(50u, scene->lastFrame);
  // Freed by hand, as a scene fetched directly is not one the manager runs.
  CSM_freeScene(scene);
  ASSERT_NE(nullptr, feedback_entries());
  // The registration outlives the scene, so the entry is still there after the scene is freed.
  EXPECT_EQ(FEEDBACK_KEY_BY_NAME, feedback_entries()->key);
}

// The game's scripted-event rows reach the feedback module through the
// interface record.
TEST_F(FeedbackTest, TheGamesFeedbackCommandsStartScenes) {
  writeFeedback("rowkey.fdb", {CSMW_section("start", 0), CSMW_section("stop", 5)});
  writeFeedback("rowname.fdb", {CSMW_section("start", 0), CSMW_section("stop", 5)});
  FEEDBACK_register("rowkey.fdb", 3);
  // Copies of both hook sets are taken before the install replaces them, and they go back at the
  // end.
  const GameUiHooks saved = g_gameHooks.ui;
  const SeHooks savedSe = *SE_getHooks();
  UI_installGameHooks();
  // Looks a command up by its script name and gives null when there is no such row, which the
  // assertion below turns into a failure before either is called.
  auto row = [](const char* name) -> SeCommandFunc {
    for (const SeCommandDef& d : IV_seCommands)
      if (std::strcmp(d.name, name) == 0) return d.func;
    return nullptr;
  };
  SeCommandFunc run = row("feedBack.run");
  SeCommandFunc runName = row("feedBack.runName");
  ASSERT_TRUE(run && runName);
  const SeArg key = SE_argInt(3);
  run(&key, 1);
  ASSERT_NE(nullptr, csm_runningScenes());
  // The running scene belongs to the entry registered above, so the key went from the script
  // argument through the hook to the feedback module.
  EXPECT_EQ(feedback_entries()->entry, csm_runningScenes()->entry);
  const SeArg name = SE_argText("rowname.fdb");
  runName(&name, 1);
  // The second scene is linked behind the first, which is still running because no frame has
  // passed.
  ASSERT_NE(nullptr, csm_runningScenes()->next);
  EXPECT_EQ(FEEDBACK_KEY_BY_NAME, feedback_entries()->next->key);
  GAME_setUiHooks(&saved);
  SE_setHooks(&savedSe);
}

}  // namespace EMBER_TEST_FILE
