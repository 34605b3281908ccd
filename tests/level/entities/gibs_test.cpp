// Gibs: the ring of 32, the launch queue, flights over a mesh with a hole,
// landing, fading and the blood decals.
#include <gtest/gtest.h>

#include "game/combat/worldcoll.h"
#include "level/entities/gibs.h"
#include "level/level_fixture.h"
#include "shell/core/rand.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/anim/animcache.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

// Counts calls of the decal hook. It is global because the hook is a lambda without captures.
int32_t g_gibDecals = 0;

class Gibs : public LevelUp {
 protected:
  void SetUp() override {
    g_gibDecals = 0;
    // Set before the level comes up and taken out last in TearDown, so the hook covers the whole
    // life of the level.
    GIB_setDecalFn([](const VEC3*, uint32_t) { ++g_gibDecals; });
    LevelUp::SetUp();
    if (HasFatalFailure()) return;
    savedTiming_ = g_clockTiming;
    g_clockTiming.step = 1.0f / 30.0f;
    ANM_setFrameTime(g_clockTiming.step);
    // An 8 x 8 floor with a 3 x 3 hole from (5, 5).
    WcdMesh mesh = WCD_gridMesh(8, 8, 1.0f);
    // Each cell has two triangles, at 2 * (i + j * 8) and the one after. Cell (5, 5) is thus
    // triangles 90 and 91; the nine cells of the hole drop 18 of 128 and leave 110.
    std::vector<WcdTriangle> kept;
    for (int32_t j = 0; j < 8; ++j)
      for (int32_t i = 0; i < 8; ++i)
        if (!(i >= 5 && j >= 5))
          for (int t = 0; t < 2; ++t) kept.push_back(mesh.triangles[2 * (i + j * 8) + t]);
    mesh.triangles = kept;
    ASSERT_EQ(TOOLS_writeFile(path("gibfloor.wcd").c_str(), WCD_build(mesh)), 1);
    LocationBlock* location = reinterpret_cast<LocationBlock*>(&location_);
    // The map name goes in without the .wcd ending that the file was written with.
    std::snprintf(location->map, sizeof location->map, "%s", path("gibfloor").c_str());
    level_ = EcollLevel();
    ECOLL_openLevelCollision(location, &level_);
    ASSERT_NE(level_.mesh, nullptr);
    // Made current only after the mesh is known to be open.
    ECOLL_setCurrentLevel(&level_);
  }
  void TearDown() override {
    // The level stops being current before it is closed, so no collision query can reach a closed
    // mesh through it.
    ECOLL_setCurrentLevel(nullptr);
    ECOLL_closeLevelCollision(reinterpret_cast<LocationBlock*>(&location_), &level_);
    LevelUp::TearDown();
    g_clockTiming = savedTiming_;
    ANM_setFrameTime(g_clockTiming.step);
    GIB_setDecalFn(nullptr);
  }
  // Writes eight one-bone gib models before the base's own step. The records in these tests name
  // gib_head only.
  void beforeClassInit() override {
    std::filesystem::create_directories(path("chars/giblets"));
    for (const char* name : {"gib_head", "gib_larm", "gib_rarm", "gib_leg", "gib_blob", "gib_chunk1", "gib_chunk2",
                             "gib_chunk3"})
      writeCharacter(std::string("chars/giblets/") + name, {bone("b1", 0, 0, 0.1f)});
    LevelUp::beforeClassInit();
  }

  // A point record over the floor (or wherever asked).
  GibLaunchRecord pointRecord(GibPoint* p, float x = 2.0f, float y = 2.0f, float rate = 30.0f) {
    p->position = {x, y, 1.0f};
    p->direction = {1.0f, 0.0f, 0.0f};
    GibLaunchRecord r = {};
    r.kind = GIB_AT_POINT;
    // The record points at the caller's GibPoint, which therefore has to outlive the record.
    r.geometry = p;
    r.model = "$(GLOBAL)/chars/giblets/gib_head";
    r.scale = 1.0f;
    // Equal minimum and maximum take the chance out of speed and animation rate, so the step
    // counts in the tests hold.
    r.speedMin = r.speedMax = 1.0f;
    r.rateMin = r.rateMax = rate;
    r.spread = 0.5f;
    r.bounces = 2.0f;
    return r;
  }
  // Drives the gibs and the upkeep alone, without the level's whole frame.
  void step() {
    GIB_frame();
    upkeep();
  }
  // One launch per frame until n more are out (or asked).
  void launchEachFrame(int32_t n) {
    // Queues one record and steps once each time round. As a step launches one record, the queue
    // does not build up.
    GibPoint p;
    const GibLaunchRecord r = pointRecord(&p);
    for (int32_t i = 0; i < n; ++i) {
      GAMENT_gibQueue(&r, 1, nullptr);
      step();
    }
  }
  int32_t landedCount() {
    int32_t n = 0;
    // The use check comes first, so a gib back in the ring is not counted; each true result adds
    // 1.
    for (int32_t i = 0; i < GIB_POOL; ++i) n += GIB_inUse(GIB_entity(i)) && GIB_isLanded(GIB_entity(i));
    return n;
  }

  EcollLevel level_ = {};
  GameClockTiming savedTiming_;
};

TEST_F(Gibs, TheRingIsMadeOnceDormantWithTheGibNames) {
  for (int32_t i = 0; i < GIB_POOL; ++i) {
    EntityRec* e = GIB_entity(i);
    ASSERT_NE(e, nullptr);
    char name[16];
    // The index is written as eight hex digits, so entity 31 is gib_0000001f. With its end mark
    // that takes 13 of the 16 characters.
    std::snprintf(name, sizeof name, "gib_%08x", i);
    EXPECT_STREQ(e->name, name);
    EXPECT_TRUE(e->flags & ENTITY_DORMANT);
  }
  EXPECT_EQ(GIB_launched(), 0);
}

TEST_F(Gibs, ElevenRecordsWaitAndTheTwelfthIsDropped) {
  GibPoint p;
  GibLaunchRecord rows[12];
  for (GibLaunchRecord& r : rows) r = pointRecord(&p);
  // Handed over in one call with no step between, so nothing leaves the queue while it fills.
  GAMENT_gibQueue(rows, 12, nullptr);
  EXPECT_EQ(GIB_queued(), 11);
  step();
  // One step launches one record and leaves the other ten waiting.
  EXPECT_EQ(GIB_queued(), 10);
  EXPECT_EQ(GIB_launched(), 1);
}

TEST_F(Gibs, ALinkRecordResolvesWhenQueuedAndOneNamingAMissingLinkIsDropped) {
  EntityRec* owner = make("owner", "AnimModelClass", {"modelFile", model("prop").c_str()});
  ASSERT_NE(owner, nullptr);
  GibPoint p;
  GibLaunchRecord rows[2] = {pointRecord(&p), pointRecord(&p)};
  GibLink good = {}, bad = {};
  std::snprintf(good.link, sizeof good.link, "b2");
  std::snprintf(bad.link, sizeof bad.link, "nope");
  rows[0].kind = rows[1].kind = GIB_AT_LINK;
  rows[0].geometry = &good;
  rows[1].geometry = &bad;
  // Of the two records only the one on b2 enters the queue; the bad one does not take the good one
  // down with it.
  GAMENT_gibQueue(rows, 2, owner);
  EXPECT_EQ(GIB_queued(), 1);
  EXPECT_FLOAT_EQ(good.resolved.position.y, 1.0f);  // bone b2 stands at (0, 1, 0)
  GibLinks pair = {};
  std::snprintf(pair.first, sizeof pair.first, "b1");
  std::snprintf(pair.second, sizeof pair.second, "missing");
  rows[0].kind = GIB_BETWEEN_LINKS;
  // The first link exists and the second does not. One missing end is enough to drop the record,
  // so the count stays at 1.
  rows[0].geometry = &pair;
  GAMENT_gibQueue(rows, 1, owner);
  EXPECT_EQ(GIB_queued(), 1);
}

TEST_F(Gibs, AGibOverTheHoleGoesBackAtOnce) {
  GibPoint p;
  // (6.5, 6.5) lies in the hole, which covers 5 to 8 on both axes.
  const GibLaunchRecord r = pointRecord(&p, 6.5f, 6.5f);
  GAMENT_gibQueue(&r, 1, nullptr);
  step();
  EXPECT_EQ(GIB_launched(), 0);
  // Launched and returned within the single step: entity 0 is free and dormant again.
  EXPECT_FALSE(GIB_inUse(GIB_entity(0)));
  EXPECT_TRUE(GIB_entity(0)->flags & ENTITY_DORMANT);
  // The next launch takes the same gib.
  launchEachFrame(1);
  EXPECT_EQ(GIB_launched(), 1);
  EXPECT_TRUE(GIB_inUse(GIB_entity(0)));
}

TEST_F(Gibs, GibsFlyLandAndAtMost25StayUnfaded) {
  launchEachFrame(1);
  EntityRec* first = GIB_entity(0);
  EXPECT_FALSE(first->flags & ENTITY_DORMANT);
  EXPECT_FALSE(GIB_isLanded(first));
  // The flight's ten animation frames at 30 a second take about ten steps of 1/30 s, so 15 leave
  // some room.
  for (int i = 0; i < 15 && !GIB_isLanded(first); ++i) step();
  EXPECT_TRUE(GIB_isLanded(first));
  // Thirty more make 31 launches, one short of the ring, so the limit of 25 is tested without the
  // ring ever being full.
  for (int32_t i = 0; i < 30; ++i) {
    launchEachFrame(1);
    EXPECT_LE(GIB_launched() - GIB_fading(), 25);
  }
}

TEST_F(Gibs, ALaunchWithAllOutLaunchesNothingAndFadesTheOldestLandedGib) {
  launchEachFrame(GIB_POOL);
  // Fading gibs still count as launched, which is how all 32 can be out with at most 25 unfaded.
  ASSERT_EQ(GIB_launched(), GIB_POOL);
  const int32_t fading = GIB_fading();
  launchEachFrame(1);
  EXPECT_EQ(GIB_launched(), GIB_POOL);
  // The extra launch gets no gib, but it makes room for later ones by starting one more fade.
  EXPECT_EQ(GIB_fading(), fading + 1);
  // Faded gibs go back to the ring, the oldest first; the location's end
  // fades the rest.
  for (int i = 0; i < 100; ++i) step();
  EXPECT_EQ(GIB_launched(), 24);  // 25 unfaded less the one the full launch faded
  GIB_onLocationGone(nullptr, nullptr);
  // Stops as soon as the ring is empty; the cap of 200 turns a gib that never fades into a
  // failure.
  for (int i = 0; i < 200 && GIB_launched() > 0; ++i) step();
  EXPECT_EQ(GIB_launched(), 0);
  EXPECT_EQ(GIB_fading(), 0);
}

TEST_F(Gibs, ADormantLocationFadesLandedGibsWhileFlyingOnesFlyOn) {
  launchEachFrame(1);
  // Fifteen steps bring the first gib down. The second is launched after that and has had a single
  // step in the air when the location goes.
  for (int i = 0; i < 15; ++i) step();
  launchEachFrame(1);
  ASSERT_EQ(GIB_launched(), 2);
  ASSERT_EQ(landedCount(), 1);
  GIB_onLocationGone(nullptr, nullptr);
  EXPECT_TRUE(GIB_isFading(GIB_entity(0)));
  EXPECT_FALSE(GIB_isFading(GIB_entity(1)));
  // Row 3 of the matrix is the position. Only x and y are compared, so a mere rise or fall would
  // not count as flying on.
  const VEC3 before = {GAMENT_matrix(GIB_entity(1))->m[3][0], GAMENT_matrix(GIB_entity(1))->m[3][1], 0.0f};
  step();
  const VEC3 after = {GAMENT_matrix(GIB_entity(1))->m[3][0], GAMENT_matrix(GIB_entity(1))->m[3][1], 0.0f};
  EXPECT_TRUE(before.x != after.x || before.y != after.y);
  // The landed one flattens as it fades.
  EXPECT_LT(std::fabs(GAMENT_matrix(GIB_entity(0))->m[2][2]), 1.0f);
}

TEST_F(Gibs, ARateRangeOfNothingStillLands) {
  GibPoint p;
  // A rate of 0 is flown at one frame a second. Ten frames then last 10 s, or 300 steps of 1/30 s,
  // and the 320 below leave a margin.
  const GibLaunchRecord r = pointRecord(&p, 2.0f, 2.0f, 0.0f);
  GAMENT_gibQueue(&r, 1, nullptr);
  step();
  ASSERT_EQ(GIB_launched(), 1);
  // Ten frames of animation at one frame a second.
  for (int i = 0; i < 320 && !GIB_isLanded(GIB_entity(0)); ++i) step();
  EXPECT_TRUE(GIB_isLanded(GIB_entity(0)));
}

TEST_F(Gibs, AThousandSeededLaunchesAskAboutATenthForDecals) {
  // A fixed seed makes the draws repeat, so the bounds below cannot fail by chance from run to
  // run.
  RAND_seed(12345);
  // Counts actual launches and not turns of the loop, because a turn with all gibs out launches
  // nothing.
  for (int i = 0; i < 20000 && GIB_launchTotal() < 1000; ++i) launchEachFrame(1);
  ASSERT_EQ(GIB_launchTotal(), 1000);
  // A tenth of 1000 is 100, with a standard deviation near 9.5, so 70 to 130 is a little over
  // three deviations either way.
  EXPECT_GE(g_gibDecals, 70);
  EXPECT_LE(g_gibDecals, 130);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
