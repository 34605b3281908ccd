// The doorways of the demo road, the whole program headless in a child
// process from the game's own start in CX00: pad 0's stick steers the
// player through CX00's west doorway, which activates the enemy hall EN00
// with the player at its start, then along the hall (its enemies
// deactivated by the test, so that nothing stops the walk) and through its
// end doorway, which activates the Phobos arena BS00. The segments become
// Active in that order, each leaving the one before, and the player stands
// on the floor every frame it is there. After the shut-down every named
// pool is back where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/gamestart.h"
#include "enemies/core/enemy.h"
#include "enemies/encounter/hall_run.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/secommands.h"
#include "platform/headless/input.h"
#include "shell/sys/startup.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

const int32_t kWalkFrameLimit = 6000;
// Frames watched in the arena after the player arrived.
const int32_t kArenaFrames = 30;
// Farther above or below the floor (z 0 in all three segments) than this,
// the player is off it.
const float kFloorTolerance = 0.05f;

// A leg of the walk: the segment it starts in and the points steered at in
// turn, the last one inside the doorway's passage.
struct WalkLeg {
  const char* segment;
  float x0, y0, x1, y1;
};
const WalkLeg kLegs[] = {
    {"CX00", -12.0f, 2.0f, -23.0f, 2.0f},
    {"EN00", 2.0f, 4.0f, 2.0f, 139.0f},
};
const char* const kOrder[] = {"CX00", "EN00", "BS00"};

struct WalkRun {
  int32_t frames = 0;
  std::string order;           // the Active segments as they followed each other
  std::string lastActive;
  int32_t activeAtOnce = 0;    // the most segments of the three Active in one frame
  int32_t offFloor = 0;        // frames the player was off the floor
  float worstZ = 0.0f;
  float worstArrival = 0.0f;   // arriving in EN00 and BS00: the player's distance from the start
  int32_t arenaFrames = 0;
  bool hallQuiet = false;      // the hall's enemies are deactivated
};
WalkRun g_walk;

void walkStop() {
  PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
  IV_stopRunning();
}

bool activeSegment(const char* name) {
  LocationBlock* block = nullptr;
  void* data = nullptr;
  return BE_findLocBlock(&block, &data, "Rome", "SoR", name) && block->state == BE_STATE_ACTIVE;
}

int walkFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_walk.frames;
  if (g_walk.frames >= kWalkFrameLimit) {
    walkStop();
    return 0;
  }
  if (!IV_mainState.inGameLoop) return 0;
  const char* active = nullptr;
  int32_t count = 0;
  for (const char* s : kOrder)
    if (activeSegment(s)) {
      active = s;
      ++count;
    }
  g_walk.activeAtOnce = std::max(g_walk.activeAtOnce, count);
  EntityRec* player = IV_getPlayer();
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  if (!active || !m) return 0;
  const bool arrived = g_walk.lastActive != active;
  if (arrived) {
    g_walk.order += std::string(g_walk.order.empty() ? "" : " ") + active;
    g_walk.lastActive = active;
    if (std::strcmp(active, "CX00") != 0)
      g_walk.worstArrival = std::max(g_walk.worstArrival, std::hypot(m->m[3][0], m->m[3][1]));
  }
  const float z = m->m[3][2];
  if (std::fabs(z) > kFloorTolerance) {
    ++g_walk.offFloor;
    if (std::fabs(z) > std::fabs(g_walk.worstZ)) g_walk.worstZ = z;
  }
  // The test keeps the player alive, whatever reaches it.
  GameEntityExt* px = GAME_ext(player);
  if (px->health < 0.5f * px->maxHealth) px->health = px->maxHealth;

  if (std::strcmp(active, "BS00") == 0) {
    PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
    if (++g_walk.arenaFrames >= kArenaFrames) walkStop();
    return 0;
  }
  if (std::strcmp(active, "EN00") == 0 && !g_walk.hallQuiet) {
    for (int32_t bay = 1; bay <= 16; ++bay)
      if (EntityRec* e = ENTITY_findGlobal(("EN00_bay" + std::to_string(bay) + "_1").c_str()))
        MSG_send(ENEMY_DEACTIVATE, e);
    g_walk.hallQuiet = true;
  }
  // Steer at the leg's first point until near it, then at the doorway's
  // passage.
  for (const WalkLeg& leg : kLegs) {
    if (std::strcmp(active, leg.segment) != 0) continue;
    const bool first = std::hypot(leg.x0 - m->m[3][0], leg.y0 - m->m[3][1]) > 0.5f &&
                       std::hypot(leg.x1 - m->m[3][0], leg.y1 - m->m[3][1]) >
                           std::hypot(leg.x1 - leg.x0, leg.y1 - leg.y0);
    PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
    wholerun::pushToward(m, first ? leg.x0 : leg.x1, first ? leg.y0 : leg.y1);
  }
  return 0;
}

void runWalk() {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), walkFrame, wholerun::mainKeepingPools), 1);
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_walk.order == "CX00 EN00 BS00", "the segments were Active in the order \"" + g_walk.order + "\"");
  check(g_walk.activeAtOnce == 1, std::to_string(g_walk.activeAtOnce) + " segments Active at once");
  check(g_walk.worstArrival < 0.5f,
        "arriving, the player was " + std::to_string(g_walk.worstArrival) + " from the segment's start");
  check(g_walk.offFloor == 0, std::to_string(g_walk.offFloor) + " frames off the floor (z " +
                                  std::to_string(g_walk.worstZ) + ")");
  check(g_walk.arenaFrames >= kArenaFrames, "the walk did not reach the arena");
  failures += wholerun::endChecks(wholerun::g_poolDifferences);
  wholerun::endRun(failures);
}

class DoorwayWalk : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_walk = WalkRun();
  }
};

TEST_F(DoorwayWalk, FromCX00ThroughTheWestDoorwayIntoTheHallAndThroughItsEndIntoTheArena) {
  EXPECT_EXIT(runWalk(), testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
