// The boss library as a table: the tuning setters, their errors, the
// silent level setter, shared tunings and the families' slots.
#include <gtest/gtest.h>

#include "enemies/boss/bosslib.h"
#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/registry.h"

namespace EMBER_TEST_FILE {

namespace {

// Runs BossLib script calls and then reads the C++ tables they should have changed. The fixture
// registers its own tuning under the key Diemos1 before each test, so a script call and the
// fixture's arrays reach the same rows. Expected errors are looked up in the latest script report,
// and resource loading is watched through two counters that the registered callbacks raise and
// lower.
std::string blLastReport() { return luatest::reports().empty() ? std::string() : luatest::reports().back(); }
int g_blLoads[2] = {};

class BossLibrary : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    // A failed ASSERT in the base set-up only returns from that function, so the failure must be
    // asked for here before going on.
    if (HasFatalFailure()) return;
    tuning_.sequenceCount = 4;
    BOSS_setTuning("Diemos1", &tuning_);
    g_blLoads[0] = g_blLoads[1] = 0;
  }
  void TearDown() override {
    // The tuning was registered by the address of a fixture member, so it is unregistered while
    // that member still exists.
    BOSS_clearTunings();
    BossUp::TearDown();
  }
};

TEST_F(BossLibrary, TheSettersStoreByKeyAndRaiseTheirErrors) {
  struct Case {
    const char* code;
    const char* error;  // none: the call succeeds
  };
  // Script numbers start at 1: definition 9 lands in defs_[8], while 0 and 10 raise the error.
  // Tuning names are matched with case, but 'ATTACK2' still finds its field, and 3.75 is cut to 3.
  // An unknown field name passes without an error, and setLevelVar stays silent even for a missing
  // level or tuning.
  const Case cases[] = {
      {"BossLib.setAttackDefinition('Diemos1', 9, 'range max', 7.5)", nullptr},
      {"BossLib.setAttackDefinition('Diemos1', 10, 'range max', 1)", "invalid call to setAttackDefinition"},
      {"BossLib.setAttackDefinition('Diemos1', 0, 'range max', 1)", "invalid call to setAttackDefinition"},
      {"BossLib.setAttackDefinition('diemos1', 1, 'range max', 1)", "invalid call to setAttackDefinition"},
      {"BossLib.setAttackDefinition('Diemos3', 1, 'range max', 1)", "invalid call to setAttackDefinition"},
      {"BossLib.setAttackDefinition('Diemos1', 1, 'no such key', 1)", nullptr},
      {"BossLib.setAttackSequence('Diemos1', 2, 'probability', 0.25)", nullptr},
      {"BossLib.setAttackSequence('Diemos1', 2, 'ATTACK2', 3.75)", nullptr},
      {"BossLib.setAttackSequence('Diemos1', 5, 'attack2', 1)", "invalid call to setAttackSequence"},
      {"BossLib.setAttackSequence('Nobody', 1, 'attack2', 1)", "invalid call to setAttackSequence"},
      {"BossLib.setLevelVar('Diemos1', 3, 'max alerts', -1)", nullptr},
      {"BossLib.setLevelVar('Diemos1', 4, 'Health', 1)", nullptr},
      {"BossLib.setLevelVar('Nobody', 1, 'Health', 1)", nullptr},
      {"BossLib.setLevelVar('Diemos1', 1, 'no such key', 1)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    luatest::reports().clear();
    if (c.error) {
      EXPECT_NE(run(c.code), 0);
      EXPECT_NE(blLastReport().find(c.error), std::string::npos) << blLastReport();
    } else {
      EXPECT_EQ(run(c.code), 0) << blLastReport();
    }
  }
  EXPECT_FLOAT_EQ(defs_[8].rangeMax, 7.5f);
  EXPECT_FLOAT_EQ(seqs_[1].probability, 0.25f);
  EXPECT_EQ(seqs_[1].attack2, 3);
  EXPECT_EQ(levels_[2].maxAlerts, -1);
  // The silent calls for level 4 and for Nobody must not have landed in the first row.
  EXPECT_FLOAT_EQ(levels_[0].health, 10.0f);
}

TEST_F(BossLibrary, AChangeToATuningIsSeenByEveryBossUsingIt) {
  EntityRec* a = boss("a");
  EntityRec* b = boss("b", {3, 0, 0});
  ASSERT_TRUE(a && b);
  // Both bosses exist before the change, so values copied at creation would still show the old
  // speed.
  ASSERT_EQ(run("BossLib.setAttackDefinition('Diemos1', 2, 'rot speed', 45)"), 0) << blLastReport();
  EXPECT_FLOAT_EQ(BOSS_attackDef(a, 2)->rotSpeed, 45.0f);
  EXPECT_FLOAT_EQ(BOSS_attackDef(b, 2)->rotSpeed, 45.0f);
}

TEST_F(BossLibrary, PreLoadAndFlushPickTheFamilyByClassName) {
  BOSS_registerResourceSlot(0, [] { g_blLoads[0]++; }, [] { g_blLoads[0]--; });
  BOSS_registerResourceSlot(1, [] { g_blLoads[1]++; }, [] { g_blLoads[1]--; });
  struct Case {
    const char* className;
    int32_t slot;
  };
  // Slot 0 is also the answer for a class of neither family, as SwordmanClass shows.
  for (const Case& c : {Case{"Diemos2Class", 1}, Case{"phobos3class", 0}, Case{"SwordmanClass", 0}}) {
    SCOPED_TRACE(c.className);
    ASSERT_EQ(run((std::string("BossLib.preLoad('") + c.className + "')").c_str()), 0) << blLastReport();
    EXPECT_EQ(BOSS_isResourceSlotLoaded(c.slot), 1);
    EXPECT_EQ(g_blLoads[c.slot], 1);
    ASSERT_EQ(run((std::string("BossLib.flush('") + c.className + "')").c_str()), 0) << blLastReport();
    EXPECT_EQ(BOSS_isResourceSlotLoaded(c.slot), 0);
    EXPECT_EQ(g_blLoads[c.slot], 0);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
