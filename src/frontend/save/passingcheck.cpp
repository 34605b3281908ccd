#include "frontend/save/passingcheck.h"

#include "frontend/save/saveflow.h"

namespace {

enum : int32_t { kIdle = 0, kScanning = 1, kChecking = 2 };

// The state the load-game screen's new game runs on the chosen slot.
const int32_t kSlotCheckState = 1;
const int32_t kDevice = 0, kSlot = 0;

struct PassingCheck {
  int32_t stage;
  int32_t expected;  // the flow's state the check last left it in
};
PassingCheck g_check = {kIdle, SAVEUI_NO_STATE};

void finish() {
  g_check = PassingCheck{kIdle, SAVEUI_NO_STATE};
  SAVEUI_setOperation(kDevice, kSlot);
  SAVEUI_exit(nullptr);
}

}  // namespace

void SAVEUI_startPassingCheck() {
  if (g_check.stage != kIdle) return;
  SAVEUI_enter(nullptr);
  SAVEUI_setOperation(kDevice, kSlot);
  g_check.stage = kScanning;
  SAVEUI_startScan(1);
  g_check.expected = SAVEUI_getState();
}

int32_t SAVEUI_passingCheckStep() {
  if (g_check.stage == kIdle) return 0;
  // Another user of the flow started its own run: it owns the flow now.
  if (SAVEUI_getState() != g_check.expected) {
    g_check = PassingCheck{kIdle, SAVEUI_NO_STATE};
    SAVEUI_exit(nullptr);
    return 0;
  }
  const int32_t running = SAVEUI_update(nullptr, 0);
  g_check.expected = SAVEUI_getState();
  if (running) return 1;
  // A scan that found the device sound goes on to the slot check, unless the
  // slot holds a game or is damaged (its questions would wait for nobody).
  if (g_check.stage == kScanning && SAVEUI_succeeded() && !SAVEUI_isSlotInUse(kDevice, kSlot) &&
      !SAVEUI_isSlotDamaged(kDevice, kSlot)) {
    g_check.stage = kChecking;
    SAVEUI_startRun(kDevice, kSlot, kSlotCheckState);
    g_check.expected = SAVEUI_getState();
    if (g_check.expected != SAVEUI_NO_STATE) return 1;
  }
  finish();
  return 0;
}

void SAVEUI_stopPassingCheck() {
  if (g_check.stage == kIdle) return;
  if (SAVEUI_getState() == g_check.expected) SAVEUI_setState(SAVEUI_NO_STATE);
  finish();
}

int32_t SAVEUI_passingCheckRunning() { return g_check.stage != kIdle; }
