// Holds the next created thread just before its start gate until the test
// lets it go, so that a test can act while the thread stands there.
#pragma once
#include <gtest/gtest.h>

#include "platform/thread.h"

class GateHold {
 public:
  GateHold() : arrived_(PF_eventCreate()), release_(PF_eventCreate()) {
    current() = this;
    PF_threadSetGateHook(hold);
  }
  ~GateHold() {
    PF_threadSetGateHook(nullptr);
    current() = nullptr;
    PF_eventDestroy(arrived_);
    PF_eventDestroy(release_);
  }
  // Waits until a created thread stands at its gate; later threads pass freely.
  void waitForArrival() {
    ASSERT_EQ(PF_eventWait(arrived_, -1), 1);
    PF_threadSetGateHook(nullptr);
  }
  // Lets the held thread go on to its gate.
  void release() { PF_eventSet(release_); }

 private:
  static GateHold*& current() {
    static GateHold* hold = nullptr;
    return hold;
  }
  static void hold(PfThread*) {
    GateHold* self = current();
    PF_eventSet(self->arrived_);
    PF_eventWait(self->release_, -1);
  }
  PfEvent* arrived_;
  PfEvent* release_;
};
