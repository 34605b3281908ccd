// The system messages, the frame sync and the game and pause clocks.
//
// The game main calls SYS_frameSync once per frame: it measures the frame,
// publishes SYS_frameTiming, sends SYSMSG_FRAMESYNC to the per-frame handlers
// and then delivers the deferred messages.
#pragma once
#include <cstdint>

#include "shell/msg/msg.h"

// The system family (all immediate and marked as the shell's own).
inline constexpr char SYSMSG[] = "SYSMSG";
inline constexpr char SYSMSG_FRAMESYNC[] = "SYSMSG_FRAMESYNC";
inline constexpr char SYSMSG_ASSERT[] = "SYSMSG_ASSERT";
inline constexpr char SYSMSG_SHUTDOWN[] = "SYSMSG_SHUTDOWN";
inline constexpr char SYSMSG_VIDEO_INIT[] = "SYSMSG_VIDEO_INIT";
inline constexpr char SYSMSG_VIDEO_RESIZE[] = "SYSMSG_VIDEO_RESIZE";
inline constexpr char SYSMSG_VIDEO_HWNDCHANGED[] = "SYSMSG_VIDEO_HWNDCHANGED";
inline constexpr char SYSMSG_WIN_ACTIVATE[] = "SYSMSG_WIN_ACTIVATE";

// User ids of the system messages (the user-id word of their declarations).
enum {
  SYSMSG_ID_NONE = 0,
  SYSMSG_ID_SHUTDOWN = 2,
  SYSMSG_ID_ASSERT = 3,
  SYSMSG_ID_VIDEO_INIT = 4,
  SYSMSG_ID_VIDEO_RESIZE = 5,
  SYSMSG_ID_VIDEO_HWNDCHANGED = 6,
  SYSMSG_ID_WIN_ACTIVATE = 8,
};

// The frame values every module reads, written only by SYS_frameSync.
struct FrameTiming {
  float fps;          // frames per second, at least 15
  float frameTime;    // seconds, at most 1/15
  float frameTime30;  // frame time x 30
  float frameTime60;  // frame time x 60
};
extern FrameTiming SYS_frameTiming;

// Very start of the start-up: clears the frame clock and the frame timing.
void sys_clearFrameClock();
// Declares the system family and starts the frame clock. `systemHandler` (may
// be null) is the shell's own handler of the family: it is added to
// SYSMSG_SHUTDOWN in the last class and to SYSMSG_VIDEO_INIT,
// SYSMSG_VIDEO_RESIZE and SYSMSG_VIDEO_HWNDCHANGED in the normal class.
void SYS_declareMessages(MsgHandlerFn systemHandler);
// Once per frame, main thread only: measure, publish, SYSMSG_FRAMESYNC,
// deferred delivery, removed handlers freed. Answers 0.
int SYS_frameSync();

// Game milliseconds: standing still while paused.
uint32_t TIME_getGameMs();
// Pause milliseconds: running only while paused.
uint32_t TIME_getPauseMs();
// Switches between the game and the pause clock; each resumes from the last
// value it answered.
void TIME_setPaused(int flag);
int32_t TIME_getFrameCount();
// Whole milliseconds between the last two frame instants.
uint64_t TIME_getFrameMs();
