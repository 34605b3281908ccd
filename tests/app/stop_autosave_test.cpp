// An orderly stop while the checkpoint's autosave runs: the whole program
// in-process, headless, on the demo tree, started past the title into the
// segment CX00 (the passing start readies the first slot for autosaves).
// The player is put down on the checkpoint; a few frames after its autosave
// has started, and before the slot is written, SIGTERM asks the program to
// end. The program ends in order with status 0, and the first slot holds
// the checkpoint's save, whole. The run is on the manual clock, moved a
// thirtieth of a second a frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "frontend/save/passingcheck.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/mainroad/whole_run.h"
#include "platform/clock.h"
#include "platform/headless/window.h"
#include "shell/sys/startup.h"
#include "world/save/save.h"
#include "world/save/slotfile.h"

namespace EMBER_TEST_FILE {

namespace {

const uint32_t kStopFrameMs = 33;          // the manual clock's step a frame
const int32_t kStopFrameLimit = 3000;      // a run that gets nowhere ends here, and fails
const int32_t kStopFramesIntoTheSave = 5;  // the stop comes this many frames after the autosave starts

struct StopRun {
  int32_t frames = 0;
  int32_t savingFrom = 0;  // the frame the autosave was first seen running
  bool placed = false;
  bool signalled = false;
  bool savedBeforeTheStop = false;
  std::string poolDifferences;
};
StopRun g_stop;

void stopGameMain() {
  const auto start = pooltest::snapshot();
  IV_gameMain();
  g_stop.poolDifferences = wholerun::poolChanges(start, pooltest::snapshot());
}

// Whether the first slot's file is whole and holds a save with packets.
bool firstSlotHoldsASave() {
  std::ifstream in(wholerun::g_folder + "/data/global/save/Game1", std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < SAVE_SLOT_HEADER_SIZE + 2) return false;
  const uint32_t dataSize = static_cast<uint32_t>(file.size() - 2);
  if (SLOT_checkImage(file.data(), file.size(), dataSize) != 0) return false;
  SlotHeader header;
  SLOT_getHeader(file.data(), &header);
  const uint32_t whole = SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE;
  return (header.flags & whole) == whole;
}

int onStopFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  StopRun& r = g_stop;
  if (++r.frames >= kStopFrameLimit) IV_stopRunning();
  if (r.signalled) return 0;
  // The player goes onto the checkpoint once the passing start's slot check
  // has readied the slots.
  const bool slotsReady = !SAVEUI_passingCheckRunning() &&
                          std::filesystem::exists(wholerun::g_folder + "/data/global/save/Game1");
  if (!r.placed && slotsReady && IV_mainState.inGameLoop && wholerun::segmentActive("CX00") &&
      wholerun::playerMatrix()) {
    wholerun::placePlayer(7.0f, 0.0f);  // inside the checkpoint's box
    r.placed = true;
  }
  if (!r.savingFrom && IV_mainState.saveInProgress) r.savingFrom = r.frames;
  if (r.savingFrom && r.frames == r.savingFrom + kStopFramesIntoTheSave) {
    r.savedBeforeTheStop = firstSlotHoldsASave();
    r.signalled = true;
    kill(getpid(), SIGTERM);
  }
  return 0;
}

void runStopDuringTheAutosave() {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onStopFrame, stopGameMain, kStopFrameMs * 1000), 1);
  PF_headlessCatchStopSignals();
  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_stop.placed, "the player never stood in CX00");
  check(g_stop.savingFrom > 0, "the checkpoint's autosave never started");
  check(g_stop.signalled, "no stop was asked for");
  check(!g_stop.savedBeforeTheStop, "the slot was written before the stop: nothing to finish");
  check(g_stop.frames < kStopFrameLimit, "the run reached its frame limit");
  check(firstSlotHoldsASave(), "the first slot does not hold the checkpoint's save");
  failures += wholerun::endChecks(g_stop.poolDifferences);
  if (failures.empty()) std::fputs("stop run checked\n", stderr);
  wholerun::endRun(failures);
}

class StopDuringAutoSave : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_stop = StopRun();
  }
};

TEST_F(StopDuringAutoSave, SigtermBeforeTheWriteEndsInOrderWithTheCheckpointSaved) {
  EXPECT_EXIT(runStopDuringTheAutosave(), testing::ExitedWithCode(0), "stop run checked");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
