/*
 * Keeps the renderer's shared time record current. Each frame-sync message reaches
 * HXLib_frameSync, which rewrites the record before it drives the stream and model loading work,
 * so code run from those calls already sees the new frame's time.
 */
#include "render/core/frameclock.h"

#include "render/resources/database.h"
#include "render/resources/stream.h"
#include "shell/msg/sysmsg.h"
#include "shell/msg/timer.h"

HxFrameClock HX_FRAMECLOCK;

namespace {

void readClock(HxClockTime* c, uint32_t ms) {
  // For 12345 ms this stores 12 seconds and a fraction of 0.345.
  c->ms = ms;
  c->seconds = ms / 1000;
  c->fraction = static_cast<float>(ms % 1000) * 0.001f;
}

void readClocks() {
  readClock(&HX_FRAMECLOCK.clocks[HX_CLOCK_GAME], TIME_getGameMs());
  readClock(&HX_FRAMECLOCK.clocks[HX_CLOCK_PAUSE], TIME_getPauseMs());
  readClock(&HX_FRAMECLOCK.clocks[HX_CLOCK_SYSTEM], TIME_getMs());
}

int frameSyncHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  HXLib_frameSync();
  return 0;
}

}  // namespace

void hx_frameClockInit() {
  HX_FRAMECLOCK.frame = 0;
  // Gives readers real times before the first sync arrives.
  readClocks();
}

void hx_frameClockStart() { MSG_addHandler(frameSyncHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS); }

void hx_frameClockStop() { MSG_removeHandler(frameSyncHandler, SYSMSG_FRAMESYNC); }

void HXLib_frameSync() {
  HX_FRAMECLOCK.frame++;
  readClocks();
  HX_streamPoll();
  DB_hxdAsyncPump();
}
