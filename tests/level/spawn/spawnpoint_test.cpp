// Spawn points: counts, the hold of characters standing on a point, the
// breakables a point waits on, the getters, the spawned enemy's data and
// pre-spawning.
#include <gtest/gtest.h>

#include "enemies/res/spawnanims.h"
#include "level/entities/breakables.h"
#include "level/spawn/spawn_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Drives single spawn points through a manual clock and checks what each one makes, when, and what
// it changes around it. A test builds its point by running script lines on it, moves the game on
// with tick(), then asks the point for an enemy, mostly through update(), which passes the point
// as both arguments of SPM_trySpawn so that no manager takes part. The clock has to move before
// each ask, because the intervals are measured in game time. Script results come back through Lua
// globals, while flags, breakable states and enemy data are read straight from the records.
class SpawnPoints : public SpawnUp {
 protected:
  // The point drives itself once: the enemy or null.
  EntityRec* update(EntityRec* p) { return SPM_trySpawn(p, p, 0); }
};

// The repeat interval of 0 lets a point spawn on every frame, so only the limit decides the count:
// in 12 frames a limit of 3 gives 3 enemies and -1 gives 12. Those 12 also show that the default
// group limit of 5 does not stop a point used this way.
TEST_F(SpawnPoints, TheLimitCountsSpawnsANegativeOneNeverEndsAndZeroNeverSpawns) {
  struct Case {
    int limit;
    int frames;
    int spawned;
  } cases[] = {{-1, 12, 12}, {0, 12, 0}, {1, 12, 1}, {3, 12, 3}};
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs its own name, p0 to p3, because the set-up script finds the point as a field
    // of Global.
    const std::string name = "p" + std::to_string(n++);
    EntityRec* p = point(name.c_str(), 0, 0, "self:setRepeatInterval(0)\nself:setLimit(" + std::to_string(c.limit) + ")");
    int spawned = 0;
    for (int f = 0; f < c.frames; ++f) {
      tick();
      if (update(p)) ++spawned;
    }
    EXPECT_EQ(spawned, c.spawned) << "limit " << c.limit;
    killAll();
  }
}

// The first spawn is due after 0.5 / 0.05 = 10 frames, which is index 9 counting from 0, and the
// second 20 frames later, near 29. The 60 frames last 3 s, so a third spawn near 49 would be seen
// if the limit of 2 did not hold.
TEST_F(SpawnPoints, ThePointsOwnUpdateMethodSpawnsOnItsTimer) {
  point("sp", 0, 0, "self:setFirstInterval(0.5)\nself:setLimit(2)\nself:setRepeatInterval(1)");
  std::vector<int> spawnFrames;
  for (int f = 0; f < 60; ++f) {
    tick();
    // The result is turned into 1 or 0 because number() reads an unset global as -1.
    run("got = Global.sp:update()\ngotName = got and got.__entity and 1 or 0");
    if (number("gotName") == 1.0) spawnFrames.push_back(f);
  }
  // 0.5 s then 1 s later at 0.05 s a frame.
  ASSERT_EQ(spawnFrames.size(), 2u);
  EXPECT_NEAR(spawnFrames[0], 9, 1);
  EXPECT_NEAR(spawnFrames[1] - spawnFrames[0], 20, 1);
}

TEST_F(SpawnPoints, TwoCharactersStandingOnAPointHoldItAtMostFiveSecondsOfGameTime) {
  writeCharacter("stander", {{"COLL:body", {0, 0, 0}, 2, 0.5f, 2.0f, 0.0f, {}}});
  EntityRec* p = point("held", 0, 0, "self:setRepeatInterval(0)\nself:setLimit(-1)");
  p->location = reinterpret_cast<LocationBlock*>(&location_);
  ASSERT_NE(CombatUp::spawn("stander", 2, 0.0f, 0.0f), nullptr);
  ASSERT_NE(CombatUp::spawn("stander", 1, 0.5f, 0.0f), nullptr);
  int firstSpawn = -1;
  // The 140 frames are 7 s, well past the longest hold, so a point that is not released ends the
  // loop with firstSpawn at -1 and fails the check below.
  for (int f = 0; f < 140 && firstSpawn < 0; ++f) {
    tick();
    if (update(p)) firstSpawn = f;
    // The flag is checked only up to frame 94, which leaves a few frames of slack before the
    // release expected near 99.
    if (f < 95) {
      EXPECT_TRUE(*HELPER_flagsWord(p) & HELPER_HELD_BACK) << f;
    }
  }
  // 5 s at 0.05 s a frame: spawned on the hundredth frame of the hold.
  EXPECT_NEAR(firstSpawn, 99, 1);
  EXPECT_FALSE(*HELPER_flagsWord(p) & HELPER_HELD_BACK);
}

// With setToWobble only an idle breakable lets the point spawn; one already wobbling blocks it.
// With setToBreak both idle and wobbling ones do, and both end in state 3. A broken one blocks
// either kind and keeps its state.
TEST_F(SpawnPoints, APointWaitsOnItsBreakablesAndMovesThemOnWhenItSpawns) {
  struct Case {
    const char* method;
    int32_t state;
    bool spawns;
    int32_t after;
  } cases[] = {
      {"setToWobble", BRK_IDLE, true, BRK_WOBBLE},  {"setToWobble", BRK_WOBBLE, false, BRK_WOBBLE},
      {"setToWobble", BRK_BROKEN, false, BRK_BROKEN}, {"setToBreak", BRK_IDLE, true, 3},
      {"setToBreak", BRK_WOBBLE, true, 3},            {"setToBreak", BRK_BROKEN, false, BRK_BROKEN},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string tag = std::to_string(n++);
    const std::string vase = "vase" + tag;
    EntityRec* b = make(vase.c_str(), "BreakableClass");
    ASSERT_NE(b, nullptr);
    BRK_setState(b, c.state);
    ASSERT_EQ(BRK_state(b), c.state);
    EntityRec* p = point(("bp" + tag).c_str(), 0, 0, std::string("self:") + c.method + "('" + vase + "')");
    // The default first interval is 0, so a single tick is enough and a null result comes from the
    // breakable, not from the timer.
    tick();
    EXPECT_EQ(update(p) != nullptr, c.spawns) << c.method << " " << c.state;
    EXPECT_EQ(BRK_state(b), c.after) << c.method << " " << c.state;
    killAll();
  }
  // A breakable found once is found again by its name once it was replaced.
  EntityRec* first = make("vaseR", "BreakableClass");
  BRK_setState(first, BRK_BROKEN);
  EntityRec* waiting = point("bpR", 0, 0, "self:setToWobble('vaseR')");
  tick();
  EXPECT_EQ(update(waiting), nullptr);
  MSG_send(ET_KILL, first);
  // The upkeep clears away the killed breakable before another is made under the same name.
  upkeep();
  EntityRec* second = make("vaseR", "BreakableClass");
  BRK_setState(second, BRK_IDLE);
  tick();
  // The default limit is 1, so this spawn also shows that the refused try above did not use it up.
  EXPECT_NE(update(waiting), nullptr);
  EXPECT_EQ(BRK_state(second), BRK_WOBBLE);
  killAll();
  // A breakable of a name that names nothing is not standing.
  EntityRec* p = point("nothing", 0, 0, "self:setToWobble('noSuchVase')");
  tick();
  EXPECT_EQ(update(p), nullptr);
}

// A class a script gives that finds nothing is named once with the script's
// file and line; the point makes no enemy.
TEST_F(SpawnPoints, AClassThatFindsNothingIsNamedWithTheScriptLine) {
  EntityRec* p = point("north");
  testing::internal::CaptureStderr();
  // The leading @ marks the chunk name as a file name in Lua, so the message reads
  // levels/CX00.lua. The bad call is on the third line of the text, and the loop makes it twice to
  // check that it is reported once.
  ASSERT_EQ(0, SCRIPT_runString("local p = Global.north\nfor i = 1, 2 do\n  p:setCreateType(\"SwordmenClass\")\nend\n",
                                "@levels/CX00.lua"));
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line = "spawn point: levels/CX00.lua:3: setCreateType: there is no entity class \"SwordmenClass\"; "
                           "\"north\" makes no enemy";
  const size_t at = said.find(line);
  EXPECT_NE(at, std::string::npos) << said;
  // Starting one character past the match skips the "spawn point" that opens the message itself,
  // so any hit is a second report.
  EXPECT_EQ(said.find("spawn point", at + 1), std::string::npos) << "named once: " << said;
  tick();
  EXPECT_EQ(update(p), nullptr);
}

// The getters that return a pair give the current value first and the default second: after
// setFirstInterval(3) the pair is 3 and 0. A level set to 0 reads back as 1.
TEST_F(SpawnPoints, GettersGiveTheValueAndTheDefault) {
  point("g");
  run("local p = Global.g\n"
      "l1, l2 = p:getLimit()\nf1, f2 = p:getFirstInterval()\nr1, r2 = p:getRepeatInterval()\n"
      "g1, g2 = p:getGroupLimit()\nm1, m2 = p:getMinDelta()\nx1, x2 = p:getMaxDelta()\nv1, v2 = p:getLevel()\n"
      "d1, d2 = p:getDifficulty()\nct = p:getCreateType()\nch = p:getChampion()\nw = p:getToWobble()\n"
      "p:setFirstInterval(3)\nf3, f4 = p:getFirstInterval()\np:setLevel(0)\nv3 = p:getLevel()\n"
      "p:setDifficulty('HARD')\nd3 = p:getDifficulty()\np:setDifficulty('tough')\nd4 = p:getDifficulty()\n"
      "p:setCreateType('NoSuchClass')\nct2 = p:getCreateType()\np:setChampion()\nch2 = p:getChampion()\n"
      "p:setElectric(1)\nel = p:getElectric()");
  const struct {
    const char* global;
    double value;
  } numbers[] = {{"l1", 1}, {"l2", 1},  {"f1", 0},  {"f2", 0},   {"r1", 30}, {"r2", 30}, {"g1", 5},
                 {"g2", 5}, {"m1", 0.5}, {"m2", 0.5}, {"x1", 30}, {"x2", 30}, {"v1", 1},  {"v2", 1},
                 {"f3", 3}, {"f4", 0},  {"v3", 1},  {"ch", -1},  {"ch2", -1}, {"el", 1}};
  for (const auto& n : numbers) EXPECT_DOUBLE_EQ(number(n.global), n.value) << n.global;
  EXPECT_EQ(text("d1"), "");
  EXPECT_EQ(text("d2"), "");
  EXPECT_EQ(text("ct"), "SwordmanClass");
  EXPECT_EQ(text("w"), "");
  // The script wrote HARD, so difficulty names match whatever their case and read back in one
  // spelling.
  EXPECT_EQ(text("d3"), "Hard");
  EXPECT_EQ(text("d4"), "");
  EXPECT_EQ(text("ct2"), "");
}

TEST_F(SpawnPoints, TheEnemyTakesThePointsLevelOrDifficultyVariantsSpawnFlagsAndCooldown) {
  ENEMY_calcDifficulty();
  EntityRec* plain = point("lv", 2, 3, "self:setLevel(3)\nself:setShade(1)\nself:setChampion(1)");
  *HELPER_flagsWord(plain) |= HELPER_FACE_PLAYER | HELPER_SPAWN_TAUNT;
  tick();
  // The two flags were set on the point before this call, and the spawn carries them over into the
  // enemy's status.
  EntityRec* e = update(plain);
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  // Levels count from 1 in scripts and from 0 in the enemy data, so level 3 is stored as 2.
  EXPECT_EQ(d->levelIndex, 2);
  EXPECT_EQ(d->variant, ENEMY_VARIANT_SHADE);
  EXPECT_NE(d->champion, 0);
  EXPECT_TRUE(d->status & ENEMY_ST_FACE_PLAYER);
  EXPECT_TRUE(d->status & ENEMY_ST_SPAWN_TAUNT);
  EXPECT_TRUE(d->activity & ENEMY_ACT_ACTIVE);
  EXPECT_FLOAT_EQ(d->hitCooldown, 2.0f);
  // The name is built from the point's serial, so for a serial of 12 it would be S1230.
  EXPECT_EQ(std::string(e->name), "S" + std::to_string(plain->serial) + "30");

  EntityRec* hard = point("hd", 0, 0, "self:setLevel(1)\nself:setDifficulty('hard')");
  tick();
  EntityRec* h = update(hard);
  ASSERT_NE(h, nullptr);
  const int32_t expected = ENEMY_getDifficulty(h, 2);
  // The result is held to levels 1 to 5 before it becomes an index: a difficulty of 7 would give
  // index 4, and 0 would give index 0.
  EXPECT_EQ(block(h)->levelIndex, std::min(std::max(expected, 1), 5) - 1);
}

TEST_F(SpawnPoints, AKnownSpawnAnimationPreSpawnsAndTheFirstSpawnUsesThatEnemy) {
  // The animation has to be known before the point's script names it, since setSpawnAnim makes the
  // waiting enemy at once, without a tick. The script's rise.anm finds the entry registered as
  // rise.
  ASSERT_NE(ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, "rise", "rise", 7), nullptr);
  EntityRec* p = point("pre", 0, 0, "self:setRepeatInterval(0)\nself:setSpawnAnim('rise.anm')");
  ASSERT_EQ(count(), 1);
  EntityRec* waiting = enemies()[0];
  EXPECT_TRUE(*HELPER_flagsWord(p) & HELPER_PRESPAWN);
  run("a = Global.pre:getSpawnAnimDef()");
  EXPECT_EQ(text("a"), "rise");
  tick();
  // The same record comes back and the count stays at 1, so the first spawn hands over the waiting
  // enemy and makes no second one.
  EXPECT_EQ(update(p), waiting);
  EXPECT_EQ(count(), 1);
  // Forbidding pre-spawning later leaves the spawned enemy alone.
  run("Global.pre:setDontPreSpawn(1)");
  upkeep();
  EXPECT_EQ(count(), 1);
  tick();
  EXPECT_EQ(update(p), nullptr);  // its one spawn is used
}

TEST_F(SpawnPoints, DontPreSpawnKillsTheWaitingEnemyAndOneKilledElsewhereIsNotUsed) {
  ASSERT_NE(ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, "rise", "rise", 7), nullptr);
  point("a", 0, 0, "self:setSpawnAnim('rise')");
  ASSERT_EQ(count(), 1);
  run("Global.a:setDontPreSpawn(1)\nd = Global.a:getDontPreSpawn()");
  // The upkeep runs before counting so that a killed enemy has left the list.
  upkeep();
  EXPECT_EQ(count(), 0);
  EXPECT_FALSE(*HELPER_flagsWord(ENTITY_findGlobal("a")) & HELPER_PRESPAWN);
  EXPECT_EQ(number("d"), 1.0);

  EntityRec* b = point("b", 0, 0, "self:setSpawnAnim('rise')");
  ASSERT_EQ(count(), 1);
  EntityRec* waiting = enemies()[0];
  // This kill does not go through the point, which has to notice by itself that its waiting enemy
  // is gone.
  MSG_send(ET_KILL, waiting);
  upkeep();
  tick();
  // The point still has its one spawn to give, so it makes a new enemy. The checks ask for one
  // that is live and alone in the list, not for a different address.
  EntityRec* fresh = update(b);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(fresh->flags & ENTITY_LIVE);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
