// The Phobos kinds' dying and the push: each encounter's end event once
// after the dead flag unless suppressed, the cavern's feedback past frame
// 53, and the push along the target's facing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "enemies/phobos/phobos_fixture.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/file/env.h"

namespace EMBER_TEST_FILE {

namespace {

class PhobosDying : public PhobosUp {};

TEST_F(PhobosDying, TheEndEventRunsOnceAfterTheDeadFlagUnlessSuppressed) {
  const std::string dir = path("segment");
  std::filesystem::create_directories(dir);
  // Must come before the load below, whose file name starts with $(SEGMENT).
  ENV_set("SEGMENT", dir.c_str());
  struct Case {
    int32_t kind, suppressed, runs;
    const char* file;
  };
  // Kind 2 ends with the cavern's event and kind 3 with the ColBoss one. Kind 1 has no end event;
  // its row loads the cavern's file to show that nothing starts it.
  const Case cases[] = {{2, 0, 1, "Cavern_end.se"},
                        {2, 1, 0, "Cavern_end.se"},
                        {3, 0, 1, "ColBoss_end.se"},
                        {3, 1, 0, "ColBoss_end.se"},
                        {1, 0, 0, "Cavern_end.se"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.suppressed));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // SE_loadEvent reads it.
    std::ofstream(dir + "/" + c.file) << "[PARAMS] \nwaitFrame\n";
    const std::string file = std::string("$(SEGMENT)/") + c.file;
    const int32_t handle = SE_loadEvent(file.c_str());
    ASSERT_GE(handle, 0);
    // The row's index makes the name, p0 to p4. The subtraction needs c to be a reference into the
    // array, not a copy.
    EntityRec* e = phobos(c.kind, {5, 5, 0}, ("p" + std::to_string(&c - cases)).c_str());
    ASSERT_NE(e, nullptr);
    bd(e)->encounter[PHOBOS_ENC_END_SUPPRESSED] = c.suppressed;
    bd(e)->requests |= BOSS_RQ_DYING;
    // The bound of 300 frames turns a dead flag that never comes into a failure of the next
    // assertion instead of an endless loop.
    for (int i = 0; i < 300 && !(ext(e)->gameFlags & GAMEFLAG_DEAD); ++i) frame(e);
    ASSERT_TRUE(ext(e)->gameFlags & GAMEFLAG_DEAD);
    EXPECT_EQ(eventRuns(handle), 0) << "not before the dead flag";
    // The dead flag stays up over these frames, so an event started on each of them would count
    // more than one run.
    for (int i = 0; i < 5; ++i) frame(e);
    EXPECT_EQ(eventRuns(handle), c.runs);
    // Set in every row, including the suppressed ones and kind 1: it says that the end was dealt
    // with, not that an event ran.
    EXPECT_EQ(PHOBOS_globals()->endEventStarted, 1);
    // Only the cavern fight runs the dying feedback, once.
    EXPECT_EQ(seen_.feedback, c.kind == 2 ? std::vector<int32_t>{14} : std::vector<int32_t>{});
    // The record of feedback grows over the whole test, so it is emptied for the next row's
    // comparison.
    seen_.feedback.clear();
    // The processes go before the event they run is unloaded, and none is left to be counted in
    // the next row.
    SE_killAllProcesses();
    SE_unloadEvent(file.c_str());
    release(e);
  }
}

TEST_F(PhobosDying, ThePushFollowsTheTargetsFacingAndNotesItsMagic) {
  EntityRec* e = phobos(3);
  ASSERT_NE(e, nullptr);
  EntityRec* p = player({0, -4, 0});
  ASSERT_NE(p, nullptr);
  ENEMY_refSet(&bd(e)->target, p);
  HX_MTXLINK* link = MODEL_getRootLink(ext(p)->model);
  ASSERT_NE(link, nullptr);
  // Facing +x: the negative Y axis of the root matrix, scaled by 2.
  link->local.m[1][0] = -2.0f;
  // The row (-2, 0, 0) negated is (2, 0, 0), and the expected direction is (1, 0, 0): the matrix
  // scale must drop out, leaving the push speed as the only measure of strength.
  link->local.m[1][1] = 0.0f;
  link->local.m[1][2] = 0.0f;
  // Magic 1 comes first so that the second push has to take the note back to 0; a push that only
  // ever set it would fail here.
  for (int32_t magic : {1, 2}) {
    SCOPED_TRACE(magic);
    PLAYER_data(p)->activeMagic = magic;
    PHOBOS_push(e, 26.0f);
    EXPECT_FLOAT_EQ(pst(e)->pushSpeed, 26.0f);
    EXPECT_FLOAT_EQ(pst(e)->pushDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(pst(e)->pushDirection.y, 0.0f);
    EXPECT_EQ(PHOBOS_globals()->playerUsedMagicOnPush, magic == 1 ? 1 : 0);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
