/*
 * Declares the system message family and runs the per-frame step: SYS_frameSync shifts the two
 * frame instants, publishes the rate values, sends the frame-sync message and then lets the
 * registry deliver its queue and reclaim removed handlers. The game and pause clocks live in the
 * same record; both are the millisecond clock less one shared offset, so one stands still while
 * the other runs. sys_clearFrameClock belongs before SYS_declareMessages, because running it later
 * would wipe the clock bases set there.
 */
#include "shell/msg/sysmsg.h"

#include <cmath>
#include <cstring>

#include "shell/msg/timer.h"

FrameTiming SYS_frameTiming;

namespace {

const float kMinFps = 15.0f;
const uint32_t kSystemFlags = MSG_IMMEDIATE | MSG_SHELL_OWN;
const MsgSignature kOnePointer = MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0);

struct FrameClock {
  int32_t frameCount;
  uint64_t previous;  // frame instants, microseconds
  uint64_t current;
  int32_t paused;
  uint32_t lastGameMs;
  uint32_t lastPauseMs;
  uint32_t offset;    // shared by the game and the pause clock
};

FrameClock g_frame;

struct SystemMessage {
  const char* name;
  const char* parent;
  MsgSignature signature;
  int32_t userId;
};

// The root row comes first: rows are declared in table order and the later ones name it as their
// parent.
const SystemMessage kFamily[] = {
    {SYSMSG, nullptr, 0, SYSMSG_ID_NONE},
    {SYSMSG_FRAMESYNC, SYSMSG, 0, SYSMSG_ID_NONE},
    {SYSMSG_ASSERT, SYSMSG, kOnePointer, SYSMSG_ID_ASSERT},
    {SYSMSG_SHUTDOWN, SYSMSG, kOnePointer, SYSMSG_ID_SHUTDOWN},
    {SYSMSG_VIDEO_INIT, SYSMSG, kOnePointer, SYSMSG_ID_VIDEO_INIT},
    {SYSMSG_VIDEO_RESIZE, SYSMSG, kOnePointer, SYSMSG_ID_VIDEO_RESIZE},
    {SYSMSG_VIDEO_HWNDCHANGED, SYSMSG, 0, SYSMSG_ID_VIDEO_HWNDCHANGED},
    {SYSMSG_WIN_ACTIVATE, SYSMSG, kOnePointer, SYSMSG_ID_WIN_ACTIVATE},
};

}  // namespace

void sys_clearFrameClock() {
  std::memset(&g_frame, 0, sizeof g_frame);
  std::memset(&SYS_frameTiming, 0, sizeof SYS_frameTiming);
}

void SYS_declareMessages(MsgHandlerFn systemHandler) {
  for (const SystemMessage& m : kFamily) {
    if (MsgHandle h = MSG_declare(m.name, m.parent, m.signature, kSystemFlags)) h->userId = m.userId;
  }
  if (systemHandler) {
    MSG_addHandler(systemHandler, SYSMSG_SHUTDOWN, MSG_HANDLER_LAST);
    MSG_addHandler(systemHandler, SYSMSG_VIDEO_INIT, 0);
    MSG_addHandler(systemHandler, SYSMSG_VIDEO_RESIZE, 0);
    MSG_addHandler(systemHandler, SYSMSG_VIDEO_HWNDCHANGED, 0);
  }
  // Both frame instants take the millisecond reading, far behind the
  // microsecond clock, so the first frame sync measures a very long frame and
  // publishes the floor rate.
  uint32_t now = TIME_getMs();
  g_frame.frameCount = 0;
  g_frame.offset = 0;
  g_frame.paused = 0;
  g_frame.lastGameMs = now;
  g_frame.lastPauseMs = now;
  g_frame.previous = now;
  g_frame.current = now;
}

int SYS_frameSync() {
  g_frame.previous = g_frame.current;
  g_frame.current = TIME_getUs();
  long double seconds = static_cast<long double>(g_frame.current - g_frame.previous) * 0.000001L;
  // Two equal readings give an infinite rate, which passes the floor test and makes the frame
  // times 0. A 100 ms frame gives 10, raised to 15, so frameTime30 becomes 2.
  float fps = seconds > 0 ? static_cast<float>(1.0L / seconds) : INFINITY;
  if (!(fps >= kMinFps)) fps = kMinFps;  // also catches not-a-number
  float frameTime = 1.0f / fps;
  SYS_frameTiming.fps = fps;
  SYS_frameTiming.frameTime = frameTime;
  SYS_frameTiming.frameTime30 = frameTime * 30.0f;
  SYS_frameTiming.frameTime60 = frameTime * 60.0f;
  ++g_frame.frameCount;
  // The order matters: handlers see the new timing, and messages they queue leave in the delivery
  // that follows.
  MSG_send(SYSMSG_FRAMESYNC);
  msg_deliverQueued();
  msg_freeRemoved();
  return 0;
}

uint32_t TIME_getGameMs() {
  if (!g_frame.paused) g_frame.lastGameMs = TIME_getMs() - g_frame.offset;
  return g_frame.lastGameMs;
}

uint32_t TIME_getPauseMs() {
  if (g_frame.paused) g_frame.lastPauseMs = TIME_getMs() - g_frame.offset;
  return g_frame.lastPauseMs;
}

void TIME_setPaused(int flag) {
  int paused = flag ? 1 : 0;
  if (paused == g_frame.paused) return;
  uint32_t now = TIME_getMs();
  // Rebases the clock being switched to. Pausing at 9000 with a last pause value of 1000 sets the
  // offset to 8000; resuming at 12000 with a last game value of 5000 sets it to 7000, so the game
  // clock continues at 5000.
  g_frame.offset = now - (paused ? g_frame.lastPauseMs : g_frame.lastGameMs);
  g_frame.paused = paused;
}

int32_t TIME_getFrameCount() { return g_frame.frameCount; }

uint64_t TIME_getFrameMs() { return (g_frame.current - g_frame.previous) / 1000u; }
