// The shell brought up as the start-up does, with a window, the manual clock
// and the headless input devices; the input events are recorded.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/input.h"
#include "platform/window.h"
#include "shell/input/input.h"
#include "shell/sys/plat.h"
#include "shell/shell_up.h"
#include "shell/msg/sysmsg.h"

namespace inputtest {

struct Event {
  int32_t frame;
  const char* message;
  int32_t kind;
  InputEvent record;
};
// Deferred messages: their argument words.
struct Deferred {
  int32_t frame;
  const char* message;
  MsgWord args[4];
};

inline std::vector<Event> g_events;
inline std::vector<Deferred> g_deferred;
inline int32_t g_frame = 0;

inline int recordEvent(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
  Event e;
  e.frame = g_frame;
  e.message = message->name;
  e.kind = MSG_argInt(args, 0);
  std::memcpy(&e.record, MSG_argPtr(args, 1), sizeof e.record);
  g_events.push_back(e);
  return 0;
}

inline int recordDeferred(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
  Deferred d;
  d.frame = g_frame;
  d.message = message->name;
  std::memcpy(d.args, args, sizeof d.args);
  g_deferred.push_back(d);
  return 0;
}

// The events of one kind, in order.
inline std::vector<Event> eventsOf(int32_t kind) {
  std::vector<Event> out;
  for (const Event& e : g_events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

}  // namespace inputtest

class InputUp : public ShellUp {
 protected:
  void SetUp() override {
    PF_clockSetManual(1);
    PF_headlessInputReset();
    ShellUp::SetUp();
    window_ = plat_createWindow(nullptr);
    ASSERT_NE(window_, nullptr);
    inputtest::g_events.clear();
    inputtest::g_deferred.clear();
    inputtest::g_frame = 0;
    for (int kind = 0; kind < 3; ++kind) ASSERT_EQ(INPUT_addHandler(kind, inputtest::recordEvent), 1);
    for (const char* name : {INPUT_MSG_ASCII, INPUT_MSG_PAD_BUTTON, INPUT_MSG_PAD_STICK})
      ASSERT_NE(MSG_addHandler(inputtest::recordDeferred, name, 0), nullptr);
  }

  void TearDown() override {
    plat_destroyWindow();
    PF_windowClearPosted();
    ShellUp::TearDown();
    PF_headlessInputReset();
    PF_clockSetManual(0);
  }

  // One frame sync: the input poll, then the deferred messages.
  void frame() {
    ++inputtest::g_frame;
    SYS_frameSync();
  }
  // The first frame sync with the window makes the devices.
  void openDevices() {
    frame();
    inputtest::g_events.clear();
    inputtest::g_deferred.clear();
  }

  PfWindow* window_ = nullptr;
};
