// The summoned waves: the summon's weight while a spawn is pending, the
// ground spawns of the stage's row, the reinforcements that replace
// corpses, and the stops (a full group, no group, a corpse freed before its
// timer).
#include <gtest/gtest.h>

#include <set>

#include "enemies/core/enemy.h"
#include "enemies/diemos/diemos_fixture.h"
#include "enemies/types/type_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// The kill handler has no user pointer and finds the running test's list here; when this is null
// it records nothing.
std::vector<EntityRec*>* g_summonKills = nullptr;

int summonRecordKill(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (g_summonKills) g_summonKills->push_back(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

class DiemosSummon : public DiemosUp {
 protected:
  void SetUp() override {
    DiemosUp::SetUp();
    if (HasFatalFailure()) return;
    // Ground spawns choose a node of this network within 10 units of Diemos, so it must exist
    // before a test summons.
    ASSERT_TRUE(useNetwork(12, 12));
    // The enemies the summons make, each on its type's character where its
    // class looks for it (an enemy whose model cannot be loaded is not
    // made); the Swordman is the fixture's own class.
    for (int32_t type : {ENEMY_TYPE_THELOST, ENEMY_TYPE_GIMP, ENEMY_TYPE_AXEMAN, ENEMY_TYPE_SPARTOI_CYCLOPS}) {
      typetest::writeRowRig(type, dir_);
      // The rig writer can fail fatally, which leaves only that function, so the loop has to check
      // for itself.
      if (HasFatalFailure()) return;
    }
    g_summonKills = &kills_;
    MSG_addHandler(summonRecordKill, ET_KILL, 0);
  }
  void TearDown() override {
    // The handler goes before the base teardown kills what is left, so those kills are not
    // recorded.
    MSG_removeHandler(summonRecordKill, ET_KILL);
    g_summonKills = nullptr;
    DiemosUp::TearDown();
  }
  // The summon is the first sequence of the tuning. A probability of 0 keeps it from being chosen.
  static float weight(EntityRec* e) { return bd(e)->tuning->sequences[0].probability; }
  // A corpse in the group: an enemy of a type, dead.
  EntityRec* corpse(const char* name, int32_t type, VEC3 at) {
    // A living fighter is marked dead by its flag and given the wanted type, so no kill message is
    // sent for it. It goes straight into the members and not through the group's add hook, which
    // leaves seen_.added to the enemies the summons make.
    EntityRec* c = fighter(name, true, at);
    if (!c) return nullptr;
    block(c)->type = type;
    ext(c)->gameFlags |= GAMEFLAG_DEAD;
    seen_.members.push_back(c);
    return c;
  }
  std::vector<EntityRec*> kills_;
};

TEST_F(DiemosSummon, APendingSpawnHoldsTheSummonUntilTheControlRestoresIt) {
  EntityRec* e = diemos(1, {5, 5, 0});
  ASSERT_NE(e, nullptr);
  useGroup();
  DIEMOS_summonStart(e);
  EXPECT_TRUE(st(e)->flags & DIEMOS_F_SPAWN_PENDING);
  EXPECT_FLOAT_EQ(weight(e), 0.0f);
  EXPECT_EQ(seen_.fx, std::vector<std::string>{"create"});
  DIEMOS_summonControl(e);
  EXPECT_FLOAT_EQ(weight(e), 0.0f) << "no second summon while one is pending";
  // Cleared by hand in place of a timer's callback, since no spawn was started here.
  st(e)->flags &= ~DIEMOS_F_SPAWN_PENDING;
  // Five members make the group full. Taking one off the list leaves four, and the next control
  // call puts the weight back to 1.
  for (int i = 0; i < 5; ++i) seen_.members.push_back(fighter(("m" + std::to_string(i)).c_str()));
  DIEMOS_summonControl(e);
  EXPECT_FLOAT_EQ(weight(e), 0.0f) << "a full group keeps the summon off";
  seen_.members.pop_back();
  DIEMOS_summonControl(e);
  EXPECT_FLOAT_EQ(weight(e), 1.0f);
  EXPECT_EQ(bd(e)->mode, 1);
}

TEST_F(DiemosSummon, WithoutAGroupTheControlAndTheSpawnDoNothing) {
  EntityRec* e = diemos(1, {5, 5, 0});
  ASSERT_NE(e, nullptr);
  DIEMOS_summonStart(e);
  DIEMOS_summonSpawn(e);
  // The pending flag is cleared although nothing was spawned; left set, it would hold the summon
  // off for good.
  EXPECT_FALSE(st(e)->flags & DIEMOS_F_SPAWN_PENDING);
  EXPECT_EQ(st(e)->spawned, 0);
  EXPECT_TRUE(seen_.timers.empty());
  st(e)->spawned = 5;
  DIEMOS_summonControl(e);
  EXPECT_FLOAT_EQ(weight(e), 0.0f);
  EXPECT_EQ(bd(e)->mode, 1);
}

TEST_F(DiemosSummon, GroundSpawnsFollowTheStagesRow) {
  struct Case {
    int32_t kind, stage;
    // The row's choice can vary from spawn to spawn, so classes and levels are sets of what is
    // allowed. Levels count from 1, while levelIndex counts from 0, hence the + 1 below.
    std::set<std::string> classes;
    std::set<int32_t> levels;
    int32_t variant;
  };
  const Case cases[] = {
      {1, 1, {"TheLostClass"}, {1, 2, 3}, 0},
      {1, 3, {"GimpClass"}, {3, 4}, 0},
      {2, 1, {"AxemanClass", "SwordmanClass"}, {1, 2, 3, 4}, ENEMY_VARIANT_SHADE},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.stage));
    EntityRec* e = diemos(c.kind, {5, 5, 0}, ("d" + std::to_string(n)).c_str());
    ASSERT_NE(e, nullptr);
    useGroup();
    seen_.members.clear();
    seen_.added.clear();
    *DIEMOS_stage(e) = c.stage;
    // Three living members stay below the five that stop a spawn, and none is a corpse, so each
    // round is a ground spawn.
    for (int i = 0; i < 3; ++i) {
      DIEMOS_summonStart(e);
      DIEMOS_summonSpawn(e);
      EXPECT_EQ(st(e)->spawned, i + 1);
      ASSERT_FALSE(seen_.timers.empty());
      EXPECT_FLOAT_EQ(seen_.timers.back().duration, 1.0f);
      EXPECT_EQ(seen_.fx.back(), "blackspawn");
      // At a node within 10 units of Diemos.
      const VEC3 at = seen_.blackSpawnAt;
      EXPECT_LE(std::hypot(at.x - 5.0f, at.y - 5.0f), 10.0f + 1e-4f);
      // Timers that already ran are marked done and skipped, so 1 means that this round started
      // exactly one.
      EXPECT_EQ(fireTimers(), 1);
      EXPECT_FALSE(st(e)->flags & DIEMOS_F_SPAWN_PENDING);
      EXPECT_EQ(DIEMOS_globals()->spawnTimer, nullptr);
      // The name counter runs on from every Diemos create's reset.
      EntityRec* fresh = ENTITY_findGlobal(("thing" + std::to_string(i + 1)).c_str());
      ASSERT_NE(fresh, nullptr);
      ASSERT_EQ(seen_.added.size(), static_cast<size_t>(i + 1));
      EXPECT_EQ(seen_.added.back(), fresh);
      EXPECT_TRUE(c.classes.count(fresh->cls->name)) << fresh->cls->name;
      EnemyDataBlock* fd = ENEMY_data(fresh);
      ASSERT_NE(fd, nullptr);
      EXPECT_TRUE(c.levels.count(fd->levelIndex + 1)) << fd->levelIndex + 1;
      EXPECT_EQ(fd->variant, c.variant);
      // Twice the health of its level.
      MSG_send(ET_NEW, "reference", fresh->cls->name, static_cast<const char*>(nullptr));
      EntityRec* ref = ENTITY_findGlobal("reference");
      ASSERT_NE(ref, nullptr);
      ENEMY_setLevel(ref, fd->levelIndex + 1);
      EXPECT_FLOAT_EQ(fd->level.health, 2.0f * ENEMY_data(ref)->level.health);
      release(ref);
    }
    for (EntityRec* m : seen_.added) release(m);
    release(e);
    ++n;
  }
}

TEST_F(DiemosSummon, AFullGroupStopsTheSpawn) {
  EntityRec* e = diemos(1, {5, 5, 0});
  ASSERT_NE(e, nullptr);
  useGroup();
  // With five living members the spawn gives up before it counts or starts a timer, but still
  // clears the pending flag.
  for (int i = 0; i < 5; ++i) seen_.members.push_back(fighter(("m" + std::to_string(i)).c_str()));
  DIEMOS_summonStart(e);
  DIEMOS_summonSpawn(e);
  EXPECT_FALSE(st(e)->flags & DIEMOS_F_SPAWN_PENDING);
  EXPECT_EQ(st(e)->spawned, 0);
  EXPECT_TRUE(seen_.timers.empty());
}

TEST_F(DiemosSummon, DeadSpartoiAndFettersAreRemovedOtherCorpsesBecomeReinforcements) {
  EntityRec* e = diemos(1, {5, 5, 0});
  ASSERT_NE(e, nullptr);
  useGroup();
  // The group never lets its members go: the walk must still end.
  EntityRec* spartoi = corpse("spartoi", ENEMY_TYPE_SPARTOI_SWORD, {1, 1, 0});
  EntityRec* fetter = corpse("fetter", ENEMY_TYPE_FETTER, {2, 1, 0});
  EntityRec* body = corpse("body", ENEMY_TYPE_SWORDMAN, {7, 3, 0});
  EntityRec* second = corpse("second", ENEMY_TYPE_AXEMAN, {8, 3, 0});
  ASSERT_TRUE(spartoi && fetter && body && second);
  DIEMOS_summonStart(e);
  DIEMOS_summonSpawn(e);
  // The walk goes in group order: the Spartoi and the Fetter are killed at once, and the first
  // other corpse, the Swordman, is kept for the reinforcement. The Axeman behind it is not
  // touched.
  EXPECT_EQ(kills_, (std::vector<EntityRec*>{spartoi, fetter}));
  EXPECT_EQ(seen_.fx.back(), "blackspawn corpse");
  EXPECT_EQ(st(e)->spawned, 1);
  EXPECT_EQ(ENEMY_refGet(&DIEMOS_globals()->reinforceRecord.corpse), body);
  kills_.clear();
  EXPECT_EQ(fireTimers(), 1);
  EntityRec* fresh = ENTITY_findGlobal("thing1");
  ASSERT_NE(fresh, nullptr);
  // The new enemy does not take the corpse's type: a dead Swordman is replaced by a Spartoi
  // Cyclops.
  EXPECT_STREQ(fresh->cls->name, ENEMY_classNameFromType(ENEMY_TYPE_SPARTOI_CYCLOPS));
  EXPECT_EQ(seen_.added, std::vector<EntityRec*>{fresh});
  // The single form leaves the corpse's killing to the resurrection.
  EXPECT_EQ(kills_, std::vector<EntityRec*>{body});
  EXPECT_FALSE(st(e)->flags & DIEMOS_F_SPAWN_PENDING);
  EXPECT_EQ(DIEMOS_globals()->reinforceTimer, nullptr);
  // The effect was placed at the corpse, (7, 3), and not at a network node.
  EXPECT_NEAR(seen_.blackSpawnAt.x, 7.0f, 1e-4f);
  EXPECT_NEAR(seen_.blackSpawnAt.y, 3.0f, 1e-4f);
}

TEST_F(DiemosSummon, OnlyDeadSpartoiLeftMeansAGroundSpawn) {
  EntityRec* e = diemos(1, {5, 5, 0});
  ASSERT_NE(e, nullptr);
  useGroup();
  EntityRec* a = corpse("a", ENEMY_TYPE_SPARTOI_TRIDENT, {1, 1, 0});
  EntityRec* b = corpse("b", ENEMY_TYPE_SPARTOI_CYCLOPS, {2, 1, 0});
  // Tridents and Cyclopes count as Spartoi too. With both killed no corpse is left to replace, so
  // the same call goes on to a ground spawn and sets spawnTimer.
  DIEMOS_summonStart(e);
  DIEMOS_summonSpawn(e);
  EXPECT_EQ(kills_, (std::vector<EntityRec*>{a, b}));
  EXPECT_EQ(seen_.fx.back(), "blackspawn");
  EXPECT_EQ(st(e)->spawned, 1);
  EXPECT_NE(DIEMOS_globals()->spawnTimer, nullptr);
}

TEST_F(DiemosSummon, ACorpseFreedBeforeItsTimerSpawnsNothing) {
  EntityRec* e = diemos(1, {5, 5, 0});
  ASSERT_NE(e, nullptr);
  useGroup();
  EntityRec* body = corpse("body", ENEMY_TYPE_SWORDMAN, {7, 3, 0});
  DIEMOS_summonStart(e);
  DIEMOS_summonSpawn(e);
  ASSERT_EQ(ENEMY_refGet(&DIEMOS_globals()->reinforceRecord.corpse), body);
  // The fake group would keep the pointer to the corpse after its release, so it is emptied first.
  seen_.members.clear();
  release(body);
  // The timer still runs after the corpse is gone. Its callback finds the reference empty and
  // makes nothing, yet clears the pending flag and the timer pointer so that summoning can go on.
  EXPECT_EQ(fireTimers(), 1);
  EXPECT_EQ(ENTITY_findGlobal("thing1"), nullptr);
  EXPECT_TRUE(seen_.added.empty());
  EXPECT_FALSE(st(e)->flags & DIEMOS_F_SPAWN_PENDING);
  EXPECT_EQ(DIEMOS_globals()->reinforceTimer, nullptr);
  // The explicit forget does the same for a corpse that still exists.
  EntityRec* other = corpse("other", ENEMY_TYPE_SWORDMAN, {7, 4, 0});
  DIEMOS_summonSpawn(e);
  ASSERT_EQ(ENEMY_refGet(&DIEMOS_globals()->reinforceRecord.corpse), other);
  // Only the reference is dropped here; the corpse itself still exists when the timer fires.
  DIEMOS_forgetCorpse(other);
  EXPECT_EQ(fireTimers(), 1);
  EXPECT_EQ(ENTITY_findGlobal("thing1"), nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
