/*
 * Checks the platform's window calls against the headless backend, where a test scripts the screen
 * and the events and then reads back what the backend recorded. The fixture selects the backend,
 * gives it a fixed screen and empties the posted queue before a test body runs. Events reach a
 * test by two routes, posted and pushed, and both are drained through PF_windowPollEvent. Windows,
 * queues and the record are shared state, so the teardown destroys what a test left before it
 * resets the backend.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "platform/headless/window.h"
#include "platform/window.h"

namespace EMBER_TEST_FILE {

namespace {

class HeadlessWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PF_selectBackend("headless"), 1);
    PfHeadlessScreen screen = {800, 600, {0, 0, 800, 560}, 20, 3};
    PF_headlessReset(&screen);
    // Posted events are cleared as well, so one left by an earlier test can't be the first thing a
    // poll returns.
    PF_windowClearPosted();
  }
  // The loop ends because a destroyed window stops being the last one; null means none is left.
  void TearDown() override {
    while (PfWindow* w = PF_headlessLastWindow()) PF_windowDestroy(w);
    PF_headlessReset(nullptr);
  }
};

TEST_F(HeadlessWindow, ScreenWorkAreaAndFrameAreTheConfiguredOnes) {
  int32_t w, h;
  PF_getScreenSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  PfRect work;
  PF_getWorkArea(&work);
  EXPECT_EQ(work.bottom, 560);
  EXPECT_EQ(PF_getCaptionHeight(), 20);
  // The client rectangle grows by 3 at the sides and the bottom and by 3 + 20 at the top, which
  // gives -3, -23 and 643, 483.
  PfRect r = {0, 0, 640, 480};
  PF_adjustWindowRect(&r);
  EXPECT_EQ(r.left, -3);
  EXPECT_EQ(r.top, -23);
  EXPECT_EQ(r.right, 643);
  EXPECT_EQ(r.bottom, 483);
}

TEST_F(HeadlessWindow, ScriptedEventsComeOutInOrderAfterPostedOnes) {
  PfWindow* win = PF_windowCreate("t", 10, 20, 640, 480);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(PF_headlessState()->lastX, 10);
  ASSERT_EQ(PF_headlessPushEvent(PF_WEV_RESIZE, win, 320, 200, PF_SIZE_RESTORED, 0), 1);
  ASSERT_EQ(PF_headlessPushEvent(PF_WEV_RESIZE, win, 0, 0, PF_SIZE_MINIMISED, 0), 1);
  ASSERT_EQ(PF_headlessPushEvent(PF_WEV_CLOSE, win, 0, 0, 0, 0), 1);
  // Posted last but expected first: posted events are polled ahead of the scripted ones.
  PfWindowEvent quit = {PF_WEV_QUIT, nullptr, 0, 0, 0, 0};
  ASSERT_EQ(PF_windowPostEvent(&quit), 1);

  // The restore changed the client size; the minimise did not.
  int32_t w, h;
  // Read before any poll, so the size has to change when the event is pushed, not when it is
  // taken.
  PF_windowGetClientSize(win, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);

  const int32_t expected[] = {PF_WEV_QUIT, PF_WEV_RESIZE, PF_WEV_RESIZE, PF_WEV_CLOSE};
  PfWindowEvent e;
  for (int32_t kind : expected) {
    ASSERT_EQ(PF_windowPollEvent(&e), 1);
    EXPECT_EQ(e.kind, kind);
  }
  EXPECT_EQ(PF_windowPollEvent(&e), 0);
}

TEST_F(HeadlessWindow, DestroyingAWindowDropsItsQueuedEvents) {
  PfWindow* a = PF_windowCreate("a", 0, 0, 10, 10);
  PfWindow* b = PF_windowCreate("b", 0, 0, 10, 10);
  PF_headlessPushEvent(PF_WEV_ACTIVATE, a, 1, 0, 0, 0);
  PF_headlessPushEvent(PF_WEV_ACTIVATE, b, 1, 0, 0, 0);
  // The event queued for a must go with it, or the poll would hand out a pointer to a destroyed
  // window.
  PF_windowDestroy(a);
  PfWindowEvent e;
  ASSERT_EQ(PF_windowPollEvent(&e), 1);
  EXPECT_EQ(e.window, b);
  EXPECT_EQ(PF_windowPollEvent(&e), 0);
  EXPECT_EQ(PF_headlessState()->windowsAlive, 1);
}

TEST_F(HeadlessWindow, CursorAndFileDropAreRecorded) {
  PfWindow* win = PF_windowCreate("t", 0, 0, 10, 10);
  EXPECT_EQ(PF_headlessState()->cursorVisible, 1);
  PF_showCursor(0);
  PF_warpCursor(320, 240);
  PF_releaseCursorClip();
  PF_windowAcceptFiles(win, 0);
  const PfHeadlessState* s = PF_headlessState();
  EXPECT_EQ(s->cursorVisible, 0);
  // Only the PF_showCursor call is counted here; the warp and the clip release are not.
  EXPECT_EQ(s->cursorCalls, 1);
  EXPECT_EQ(s->cursorX, 320);
  EXPECT_EQ(s->cursorY, 240);
  EXPECT_EQ(s->clipReleases, 1);
  EXPECT_EQ(s->acceptsFiles, 0);
}

TEST_F(HeadlessWindow, PlacingAWindowMovesItsRectangles) {
  PfWindow* w = PF_windowCreate("x", 10, 20, 320, 200);
  PfRect r, c;
  PF_windowGetRect(w, &r);
  EXPECT_EQ(10, r.left);
  EXPECT_EQ(20, r.top);
  EXPECT_EQ(10 + 3 + 320 + 3, r.right);  // the frame: 3 each side, the caption above
  EXPECT_EQ(20 + 23 + 200 + 3, r.bottom);
  // The position is the outer corner but the size is the client's: the client rectangle comes out
  // as 400 by 300.
  PF_windowMove(w, 50, 60, 400, 300);
  PF_windowGetRect(w, &r);
  PF_windowGetClientRect(w, &c);
  EXPECT_EQ(50, r.left);
  EXPECT_EQ(60, r.top);
  EXPECT_EQ(0, c.left);
  EXPECT_EQ(400, c.right);
  EXPECT_EQ(300, c.bottom);
  EXPECT_EQ(1, PF_headlessState()->moves);
}

TEST_F(HeadlessWindow, MessageBoxesAreRecorded) {
  EXPECT_EQ(0, PF_headlessLastBox()->count);
  PF_messageBox("HX ERROR", "Texture Blend Error", PF_BOX_ERROR);
  PF_messageBox("Warning", "careful", PF_BOX_WARNING);
  const PfHeadlessBox* b = PF_headlessLastBox();
  // The count adds up, while kind, title and text hold the latest box only.
  EXPECT_EQ(2, b->count);
  EXPECT_EQ(PF_BOX_WARNING, b->kind);
  EXPECT_STREQ("Warning", b->title);
  EXPECT_STREQ("careful", b->text);
}

// Once caught, the signals only ask the newest window to close; a signal
// before any window waits for the first. In a child: the handlers stay.
void closeOnSignal(int signal) {
  PF_headlessCatchStopSignals();
  PfWindowEvent e;
  raise(signal);  // no window yet: nothing to close
  // The exit codes 3 to 7 differ by step, so a failed child tells where it stopped.
  if (PF_windowPollEvent(&e)) std::exit(3);
  PfWindow* first = PF_windowCreate("a", 0, 0, 64, 64);
  PfWindow* newest = PF_windowCreate("b", 0, 0, 64, 64);
  // The early signal's close names b although a was created first: the target is picked no sooner
  // than b exists.
  if (!PF_windowPollEvent(&e) || e.kind != PF_WEV_CLOSE || e.window != newest) std::exit(4);
  if (PF_windowPollEvent(&e)) std::exit(5);  // one close per signal
  raise(signal);
  raise(signal);  // two before a poll ask once
  if (!PF_windowPollEvent(&e) || e.kind != PF_WEV_CLOSE || e.window != newest) std::exit(6);
  if (PF_windowPollEvent(&e)) std::exit(7);
  PF_windowDestroy(newest);
  PF_windowDestroy(first);
  std::exit(0);
}

TEST_F(HeadlessWindow, CaughtStopSignalsAskTheNewestWindowToClose) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(closeOnSignal(signal), testing::ExitedWithCode(0), "");
  }
}

TEST(PfRegisteredMessage, SameNameSameNumber) {
  uint32_t a = PF_registerWindowMessage("PF_TEST_MESSAGE_A");
  uint32_t b = PF_registerWindowMessage("PF_TEST_MESSAGE_B");
  EXPECT_GE(a, 0xC000u);
  EXPECT_NE(a, b);
  // Names are matched without regard to case; an empty or null name gets 0, which is below the
  // range from 0xC000.
  EXPECT_EQ(PF_registerWindowMessage("pf_test_message_a"), a);
  EXPECT_EQ(PF_registerWindowMessage(""), 0u);
  EXPECT_EQ(PF_registerWindowMessage(nullptr), 0u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
