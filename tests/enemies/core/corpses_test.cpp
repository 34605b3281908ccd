// The corpse list and its cull: by numbers, distance and time, the
// on-screen purge, other locations, culled corpses and the cull's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enemies/state_fixture.h"
#include "game/main/secommands.h"
#include "render/scene/camera.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace enemystates;

// Puts the render camera at the origin with an identity matrix, so a corpse's x coordinate is its
// distance from the camera. Whether corpses count as seen is decided by fakes_.visible, not by any
// real view test, which lets each test choose the numbers cull or the on-screen purge on its own.
class EnemyCorpses : public EnemyStatesUp {
 protected:
  void SetUp() override {
    EnemyStatesUp::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the fatal state has to
    // be checked here before its results are used.
    if (HasFatalFailure()) return;
    s_camera = HX_CAMERA();
    MTX_identity(&s_camera.world);
    // The current hooks are copied and one entry is changed, so the other front hooks of the base
    // fixture stay installed.
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return &s_camera; };
    GAME_setFrontHooks(&front);
    fakes_.visible = 0;
  }

  // `n` corpses at distance `distance` from the camera along x, dying one
  // second apart (the first the oldest), then `after` ms more.
  std::vector<EntityRec*> corpses(int n, float distance, uint32_t after = 5000) {
    // Sets the dead state by hand instead of entering it, so neither the dying nor the dead
    // state's code runs; only ENEMY_addCorpse makes the list record. When the cull runs, corpse i
    // of n is (n - i) * 1000 + after ms old: with ten corpses and after = 0 the ages run from
    // 10000 down to 1000.
    std::vector<EntityRec*> out;
    for (int i = 0; i < n; ++i) {
      EntityRec* e = fighter(("c" + std::to_string(i)).c_str(), true, {distance, 0.0f, 0.0f});
      // An empty result means a spawn failed; the table test compares the size so that this is not
      // taken for "nothing culled".
      if (!e) return {};
      block(e)->state = ENEMY_stateDead;
      block(e)->previousState = ENEMY_stateDead;
      block(e)->status |= ENEMY_ST_DEAD | ENEMY_ST_OFF;
      ENEMY_addCorpse(e);
      out.push_back(e);
      PF_clockAdvance(1000);
    }
    PF_clockAdvance(after);
    return out;
  }

  // Gives indices into `list`, so 0 is the oldest corpse. Each enemy must still have its corpse
  // record: call this before the list is cleared, or the pointer read here is null.
  static std::vector<int> culled(const std::vector<EntityRec*>& list) {
    std::vector<int> out;
    for (size_t i = 0; i < list.size(); ++i)
      if (static_cast<EnemyCorpse*>(block(list[i])->corpse)->culled) out.push_back(static_cast<int>(i));
    return out;
  }

  // Static because the hook is a lambda without captures, converted to a plain function pointer.
  // It therefore outlives a test, and SetUp resets its matrix each time.
  static inline HX_CAMERA s_camera;
};

// The settings read, in order: numbers kept, squared distance, time, on-screen maximum (0 for no
// limit), auto clean-up, on-screen purge, and the type of the cull by numbers. Ten corpses with 8
// kept leave two to go, and the type decides whether they qualify. The distance limit of 10 is
// compared with the square: 3.1 gives 9.61 and stays, 3.2 gives 10.24 and goes.
TEST_F(EnemyCorpses, TheCullAsATable) {
  struct Case {
    const char* name;
    DeathCullSettings settings;
    int corpses;
    float distance;
    uint32_t after;  // ms after the last death
    int32_t visible;
    std::vector<int> culled;
  };
  const Case cases[] = {
      {"auto clean-up off", {0, 0.0f, 0, 1, 0, 1, 4}, 10, 50.0f, 9000, 1, {}},
      {"nine recent corpses by time", {8, 10.0f, 20, 6, 1, 1, 2}, 9, 0.0f, 0, 0, {}},
      {"ten far corpses: the two oldest", {8, 10.0f, 4, 6, 1, 1, 1}, 10, 5.0f, 0, 0, {0, 1}},
      {"ten near corpses by distance", {8, 10.0f, 4, 6, 1, 1, 1}, 10, 3.1f, 0, 0, {}},
      {"ten corpses beyond the square root of 10", {8, 10.0f, 4, 6, 1, 1, 1}, 10, 3.2f, 0, 0, {0, 1}},
      {"old corpses by time or distance", {8, 10.0f, 4, 6, 1, 1, 4}, 10, 0.0f, 0, 0, {0, 1}},
      {"seven visible corpses, six allowed, no cull by numbers", {8, 10.0f, 4, 6, 1, 1, 0}, 7, 0.0f, 0, 1, {0}},
      {"seven visible corpses without a limit", {8, 10.0f, 4, 0, 1, 1, 0}, 7, 0.0f, 0, 1, {}},
      {"ten visible far corpses kept from the cull by numbers", {8, 10.0f, 4, 0, 1, 0, 1}, 10, 5.0f, 0, 1, {}},
  };
  for (const Case& c : cases) {
    *ENEMY_deathSettings() = c.settings;
    fakes_.visible = c.visible;
    std::vector<EntityRec*> list = corpses(c.corpses, c.distance, c.after);
    ASSERT_EQ(list.size(), static_cast<size_t>(c.corpses)) << c.name;
    // The return value has to agree with the marks on the records, so both are checked against the
    // same expected list.
    const int32_t n = ENEMY_cullDead();
    EXPECT_EQ(culled(list), c.culled) << c.name;
    EXPECT_EQ(n, static_cast<int32_t>(c.culled.size())) << c.name;
    for (int i : c.culled) {
      // The cull moves a corpse straight into the removal state and asks for gibs; a corpse that
      // gets there without the cull does not gib.
      EnemyDataBlock* d = block(list[i]);
      EXPECT_EQ(d->state, ENEMY_stateCorpseRemoval) << c.name;
      EXPECT_EQ(d->gibOnRemoval, 1) << c.name;
      EXPECT_EQ(d->corpseCountdown, 2) << c.name;  // 3, and the state's first call
    }
    // Each row needs an empty list, since corpses left over from the row before would count
    // towards the numbers and the on-screen maximum.
    killAll();
    ENEMY_corpsesClear();
  }
}

TEST_F(EnemyCorpses, TheDistanceIsSquaredToTheRenderCamerasPlace) {
  *ENEMY_deathSettings() = {0, 10.0f, 4, 0, 1, 1, 1};
  MTX_translation(100.0f, 0.0f, 0.0f, &s_camera.world);
  std::vector<EntityRec*> list = corpses(1, 96.8f);  // 3.2 away
  std::vector<EntityRec*> near = corpses(1, 97.1f);  // 2.9 away
  list.push_back(near[0]);
  EXPECT_EQ(ENEMY_cullDead(), 1);
  EXPECT_EQ(culled(list), std::vector<int>({0}));
  // The record keeps the squared distance, here about 8.41, not 2.9.
  EXPECT_NEAR(static_cast<EnemyCorpse*>(block(list[1])->corpse)->distance, 2.9f * 2.9f, 1e-3f);
}

// All ten are too far away (25 against 10) and two are over the limit of 8. The two oldest are
// elsewhere, so they are passed over and the next two go. They still count towards the ten: with
// only the eight local ones counted, nothing would be culled.
TEST_F(EnemyCorpses, ACorpseOfAnotherLocationIsNeverCulledByNumbers) {
  *ENEMY_deathSettings() = {8, 10.0f, 4, 6, 1, 1, 1};
  std::vector<EntityRec*> list = corpses(10, 5.0f);
  LocationBlock elsewhere = {};
  list[0]->location = &elsewhere;
  list[1]->location = &elsewhere;
  EXPECT_EQ(ENEMY_cullDead(), 2);
  EXPECT_EQ(culled(list), std::vector<int>({2, 3}));
  // `elsewhere` is a local, so the entities must not point to it once the test body ends and the
  // fixture is torn down.
  list[0]->location = list[1]->location = list[2]->location;
}

// Type 0 turns the cull by numbers off, which leaves the purge: eight seen, six allowed. All eight
// are added at the same clock time, so their order in the list settles which two go.
TEST_F(EnemyCorpses, ThePurgeWaitsForCorpsesASecondOld) {
  *ENEMY_deathSettings() = {8, 10.0f, 4, 6, 1, 1, 0};
  fakes_.visible = 1;
  std::vector<EntityRec*> list;
  for (int i = 0; i < 8; ++i) {
    EntityRec* e = fighter(("young" + std::to_string(i)).c_str());
    ASSERT_NE(e, nullptr);
    ENEMY_addCorpse(e);
    list.push_back(e);
  }
  // The limit is inclusive: at 999 ms nothing may go, at exactly 1000 ms the two surplus corpses
  // do.
  PF_clockAdvance(999);
  EXPECT_EQ(ENEMY_cullDead(), 0);
  PF_clockAdvance(1);
  EXPECT_EQ(ENEMY_cullDead(), 2);
  EXPECT_EQ(culled(list), std::vector<int>({0, 1}));
}

// Eight seen corpses and six allowed: the two oldest go, and each is
// removed on its fourth call however often the cull runs.
TEST_F(EnemyCorpses, ACulledCorpseIsRemovedOnItsFourthCallAndNeverCulledAgain) {
  *ENEMY_deathSettings() = {8, 10.0f, 4, 6, 1, 1, 0};
  fakes_.visible = 1;
  std::vector<EntityRec*> list = corpses(8, 0.0f);
  EXPECT_EQ(ENEMY_cullDead(), 2);
  EXPECT_EQ(culled(list), std::vector<int>({0, 1}));
  // The cull itself made the first removal call, so these three thinks are the second to the
  // fourth. The cull must return 0 in between, because the two already culled no longer count and
  // the six left are allowed.
  for (int frame = 0; frame < 3; ++frame) {
    for (EntityRec* e : list) ENEMY_think(e);
    EXPECT_EQ(ENEMY_cullDead(), 0) << frame;
  }
  std::vector<EntityRec*> killed;
  for (const auto& m : messages_)
    if (m.name == ET_KILL) killed.push_back(m.a);
  // Exactly one kill for each culled corpse, in list order, and none for the six that stay.
  EXPECT_EQ(killed, std::vector<EntityRec*>({list[0], list[1]}));
}

TEST_F(EnemyCorpses, SettingsCommandsAndDefaults) {
  const DeathCullSettings standard = ENEMY_standardDeathSettings;
  EXPECT_EQ(std::memcmp(ENEMY_deathSettings(), &standard, sizeof standard), 0);
  SeArg i = {'I', {}};
  i.v.i = 3;
  ENEMY_cmdSetDeathCullNumbers(&i, 1);
  ENEMY_cmdSetDeathCullType(&i, 1);
  ENEMY_cmdSetDeathCullTime(&i, 1);
  ENEMY_cmdSetMaximumOnScreen(&i, 1);
  ENEMY_cmdSetDeathOnScreenPurge(&i, 1);
  // The argument stays 0 from here on, so the later calls that set the numbers with it set 0.
  i.v.i = 0;
  ENEMY_cmdSetAutoCleanUp(&i, 1);
  SeArg f = {'F', {}};
  f.v.f = 2.5f;
  ENEMY_cmdSetDeathCullDistance(&f, 1);
  // Each command must reach its own field: the 0 is auto clean-up, 2.5 the distance, and the 3s
  // the other five.
  const DeathCullSettings changed = {3, 2.5f, 3, 3, 0, 3, 3};
  EXPECT_EQ(std::memcmp(ENEMY_deathSettings(), &changed, sizeof changed), 0);
  g_gameHooks.enemies.ENEMY_deathRestoreDefaults();
  EXPECT_EQ(std::memcmp(ENEMY_deathSettings(), &standard, sizeof standard), 0);
  ENEMY_cmdSetDeathCullNumbers(&i, 1);
  // The defaults now hold 0 for the numbers, then the game's table replaces them. The numbers are
  // set to 0 once more before the restore, so the 8 at the end can only come from that table.
  ENEMY_deathSetCurrentAsDefault();
  const DeathCullSettings game = {8, 10.0f, 4, 6, 1, 1, 4};
  g_gameHooks.enemies.ENEMY_setDeathDefaults(&game);
  ENEMY_cmdSetDeathCullNumbers(&i, 1);
  ENEMY_deathRestoreDefaults();
  EXPECT_EQ(ENEMY_deathSettings()->numbers, 8);
}

TEST_F(EnemyCorpses, CullAllDeadEmptiesTheListOneRecordPerStepAndLeavesTheCorpses) {
  // The commands are registered only if they are not there yet, and cleared at the end only if
  // this test registered them.
  const bool registered = SE_findCommand("enemy.cullAllDead") < 0;
  if (registered) IV_registerSeCommands();
  const int32_t handle = SE_findCommand("enemy.cullAllDead");
  ASSERT_GE(handle, 0);
  std::vector<EntityRec*> list = corpses(3, 0.0f);
  std::vector<int32_t> results;
  // Three corpses need three REPEAT steps and one NEXT that finds the list empty. The limit of
  // five makes a command that never finishes fail the comparison instead of hanging the test.
  for (int step = 0; step < 5; ++step) {
    // A fresh call record for each step shows that the progress is kept in the corpse list and not
    // in the call.
    SeCall call = SeCall();
    results.push_back(SE_callCommand(handle, nullptr, 0, &call));
    if (results.back() != SE_RESULT_REPEAT) break;
  }
  EXPECT_EQ(results, std::vector<int32_t>({SE_RESULT_REPEAT, SE_RESULT_REPEAT, SE_RESULT_REPEAT, SE_RESULT_NEXT}));
  EXPECT_EQ(ENEMY_corpseCount(), 0);
  EXPECT_EQ(ENEMY_corpseList(), nullptr);
  for (EntityRec* e : list) {
    EXPECT_TRUE(e->flags & ENTITY_LIVE);
    EXPECT_EQ(block(e)->corpse, nullptr);
  }
  // No longer candidates of the cull.
  *ENEMY_deathSettings() = {0, 0.0f, 0, 1, 1, 1, 4};
  // Three seen corpses with one allowed would be purged if they were still listed; the 0 shows
  // that the cull looks only at the list.
  fakes_.visible = 1;
  EXPECT_EQ(ENEMY_cullDead(), 0);
  if (registered) IV_seCommandsClear();
}

TEST_F(EnemyCorpses, AFreedEnemyLeavesTheList) {
  std::vector<EntityRec*> list = corpses(3, 0.0f);
  ASSERT_EQ(ENEMY_corpseCount(), 3);
  // The middle one of three is freed, so the list must join its neighbours. The record goes during
  // upkeep, not at the message, hence the loop, limited to four rounds.
  MSG_send(ET_KILL, list[1]);
  for (int i = 0; i < 4 && entity_isRecord(list[1]); ++i) upkeep();
  EXPECT_EQ(ENEMY_corpseCount(), 2);
  EXPECT_EQ(ENEMY_corpseList()->enemy, list[0]);
  EXPECT_EQ(ENEMY_corpseList()->next->enemy, list[2]);
  EXPECT_EQ(ENEMY_corpseList()->next->next, nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
