// CX00's stone door closes the way east: the whole program headless in a
// child process from the game's own start in CX00, the player put down west
// of the shut door (door1, a slab of radius 1 at (11, 0)) and pad 0's stick
// pushed east for 600 frames, straight at the door, past either of its ends
// and along the room's walls: the player stays west of the wall across the
// room (its west face at x = 10.75). Opened, the door lets the same push
// through.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/gamestart.h"
#include "frontend/save/passingcheck.h"
#include "game/main/gamemain.h"
#include "game/mainroad/whole_run.h"
#include "level/entities/gates.h"
#include "platform/headless/input.h"
#include "world/entity/entity.h"

namespace EMBER_TEST_FILE {

namespace closeddoor {

// The west face of the wall across the room; the door stands east of it.
constexpr float kWestFace = 10.75f;
// Past the wall's east face (x = 11.25) and the door's place.
constexpr float kEastSide = 12.0f;
constexpr int32_t kPushFrames = 600;
// Frames held still after the player is put down (and after the door is
// opened: its slab takes thirty frames to sink).
constexpr int32_t kSettleFrames = 40;
constexpr int32_t kRest = 32768;

struct Push {
  const char* what;
  float y;    // the row the player starts on and is pushed along
  bool open;  // the door opened first
};
const Push kPushes[] = {
    {"straight at the door", 0.0f, false},
    {"past the door's south end", -0.9f, false},
    {"past the door's north end", 0.9f, false},
    {"south of the door", -6.0f, false},
    {"along the room's south wall", -19.5f, false},
    {"along the room's north wall", 19.5f, false},
    {"through the open door", 0.0f, true},
};
constexpr size_t kPushCount = sizeof kPushes / sizeof kPushes[0];
// Where the player is put down: east of the checkpoint's box (x = 7), west
// of the door.
constexpr float kStartX = 8.5f;
// Frames the whole run may take.
constexpr int32_t kFrameLimit = 12000;

struct DoorRun {
  size_t push = 0;
  int32_t frame = 0;  // frames of the current push, the settling ones first
  float eastmost = -1e9f;
  int32_t frames = 0;
  bool stopped = false;
  std::string failures;
  std::string poolDifferences;
};
DoorRun g_door;

void check(bool ok, const std::string& what) {
  if (!ok) g_door.failures += what + "\n";
}

// Ends the run, with the reason it failed unless `why` is empty.
void stop(const std::string& why) {
  check(why.empty(), why);
  g_door.stopped = true;
  IV_stopRunning();
}

void doorGameMain() {
  wholerun::mainKeepingPools();
  g_door.poolDifferences = wholerun::g_poolDifferences;
}

// Ends the push: the eastmost place the player reached against the row's
// expectation.
void endPush(const Push& p) {
  const std::string at = std::string(p.what) + ": eastmost x " + std::to_string(g_door.eastmost);
  if (p.open)
    check(g_door.eastmost > kEastSide, at + ", not through the open door");
  else
    check(g_door.eastmost <= kWestFace, at + ", past the shut door");
}

int onDoorFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  PF_headlessPadSetAxes(0, kRest, kRest, kRest, kRest);
  if (g_door.stopped) return 0;
  if (++g_door.frames > kFrameLimit) {
    stop("the run did not end (push " + std::to_string(g_door.push) + ")");
    return 0;
  }
  // Past the door the way leads on through the east doorway into CX01.
  if (g_door.frame > 0 && !wholerun::segmentActive("CX00")) {
    stop(std::string(kPushes[g_door.push].what) + ": the player left CX00 through the east doorway");
    return 0;
  }
  if (!IV_mainState.inGameLoop || !wholerun::segmentActive("CX00") || !IV_getPlayer() ||
      SAVEUI_passingCheckRunning())
    return 0;
  if (g_door.push == kPushCount) {
    stop("");
    return 0;
  }
  const Push& p = kPushes[g_door.push];
  EntityRec* door = ENTITY_findGlobal("door1");
  if (g_door.frame == 0) {
    if (!door) {
      stop("no door1");
      return 0;
    }
    if (p.open) GATE_setState(door, GATE_OPEN);
    wholerun::placePlayer(kStartX, p.y);
    g_door.eastmost = -1e9f;
  }
  if (++g_door.frame <= kSettleFrames) return 0;
  check(GATE_state(door) == (p.open ? GATE_OPEN : GATE_CLOSED), std::string(p.what) + ": the door's state");
  if (const MTX* m = wholerun::playerMatrix()) g_door.eastmost = std::max(g_door.eastmost, m->m[3][0]);
  if (g_door.frame <= kSettleFrames + kPushFrames) {
    wholerun::pushToward(wholerun::playerMatrix(), 30.0f, p.y);
    return 0;
  }
  endPush(p);
  ++g_door.push;
  g_door.frame = 0;
  return 0;
}

[[noreturn]] void runPushes() {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onDoorFrame, doorGameMain), 1);
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_door.push == kPushCount, "the pushes ran to their end: " + std::to_string(g_door.push));
  wholerun::endRun(g_door.failures + wholerun::endChecks(g_door.poolDifferences));
}

}  // namespace closeddoor

namespace {

class ClosedDoor : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    closeddoor::g_door = closeddoor::DoorRun();
  }
};

TEST_F(ClosedDoor, HoldsThePlayerWestOfItWhereverItPushesEastAndLetsItThroughOpen) {
  EXPECT_EXIT(closeddoor::runPushes(), testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
