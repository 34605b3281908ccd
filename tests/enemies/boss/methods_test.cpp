// The boss script methods and editable variables as a table: each name set
// and read back (working value and level row), the side effects of health,
// scale and level, and the methods that report on a boss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/methods.h"

namespace EMBER_TEST_FILE {

namespace {

// Checks the boss methods from the script side: Lua code sets or asks for something, and the test
// compares the script results with the boss's records. A variable has up to two values, the
// working one on the boss, which a set changes, and the one in the tuning row of its level, which
// a set leaves alone. The tests therefore apply a level first, so that the row and the working
// values are known before the script touches them.
class BossMethods : public BossUp {
 protected:
  std::string lastReport() { return luatest::reports().empty() ? std::string() : luatest::reports().back(); }
};

TEST_F(BossMethods, EditableVariablesSetAndReadAsATable) {
  EntityRec* e = boss("e");
  ASSERT_NE(e, nullptr);
  BOSS_setLevel(e, 1);
  // NaN marks variables without a level row. It is unequal even to itself, so the loop has to ask
  // with isnan.
  const float none = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float value;
    float read;   // first result
    float tuned;  // second result (the level row), NaN for none
  };
  // The expected second results are copied from the row before any set runs, so a set that wrote
  // into the row would be caught.
  const BossLevelVars& row = levels_[0];
  const Case cases[] = {
      {"Health", 33, 33, row.health},
      {"Min Attack Weight", 2, 2, row.minAttackWeight},
      {"Max Attack Weight", 5, 5, row.maxAttackWeight},
      {"Min Attack Range", 1, 1, row.minAttackRange},
      {"Max Attack Range", 4, 4, row.maxAttackRange},
      {"Attack Arc Span", 90, 90, row.attackArcSpan},
      {"Lurk Range", 6, 6, row.lurkRange},
      {"Lurk Arc Span", 7, 7, row.lurkArcSpan},
      {"Walk Range", 8, 8, row.walkRange},
      {"Lock Break Offset", 9, 9, row.lockBreakOffset},
      {"Min Attack Delay", 10, 10, row.minAttackDelay},
      {"Max Attack Delay", 11, 11, row.maxAttackDelay},
      {"Attack Speed Modifier", 1.25f, 1.25f, row.attackSpeedModifier},
      {"Alert Radius", 12, 12, row.alertRadius},
      {"Alert Height", 13, 13, row.alertHeight},
      {"Alert Wait Time", 0.5f, 0.5f, row.alertWaitTime},
      {"Attention Distance", 14, 14, row.attentionDistance},
      {"Walk Speed", 15, 15, row.walkSpeed},
      {"Run Speed", 16, 16, row.runSpeed},
      {"Lock Speed", 17, 17, row.lockSpeed},
      {"Seperation Modifier", 0.75f, 0.75f, row.separationModifier},
      {"Max Alerts", 3.9f, 3, static_cast<float>(row.maxAlerts)},
      {"Scale", 1.5f, 1.5f, row.scale},
      {"Hit Push Modifier", 2, 2, none},
      {"Init been pushed speed", 3, 3, none},
      {"Been pushed modifier", 4, 4, none},
      {"Visual Range", 5, 5, none},
      {"Visual FOV", 6, 6, none},
      {"Audio Range", 7, 7, none},
      {"Max Height Difference", 8, 8, none},
      {"Invulnerability time", 9, 9, none},
      {"Hurt Multiplier", 10, 10, none},
      {"Min Hurt Multiplier", 11, 11, none},
      {"Max Hurt Multiplier", 12, 12, none},
      {"Hurt Multiplier Modifier", 13, 13, none},
      {"Stunned", 14, 14, none},
      {"Show Attention", 1, 1, none},
      {"Show Visual Range", 1, 1, none},
      {"Show FOV", 1, 1, none},
      {"Show Audio Range", 1, 1, none},
      {"Show Paths", 1, 1, none},
      {"Debug Text", 1, 1, none},
      {"Champion", 1, 1, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char code[256];
    // Both results are set to nil first, so a read that returns nothing cannot pass on the values
    // of the row before. Nine significant digits are enough to carry a float through text
    // unchanged.
    std::snprintf(code, sizeof code, "r1, r2 = nil, nil e:setEditableVar('%s', %.9g) r1, r2 = e:getEditableVar('%s')",
                  c.name, static_cast<double>(c.value), c.name);
    ASSERT_EQ(0, run(code)) << lastReport();
    float r1 = -99.0f;
    ASSERT_EQ(0, SCRIPT_evaluate(&r1, 'F', "r1"));
    // Max Alerts is an integer, so its 3.9 is stored and read back as 3.
    EXPECT_FLOAT_EQ(c.read, r1);
    if (std::isnan(c.tuned)) {
      ASSERT_EQ(0, run("assert(r2 == nil)"));
    } else {
      // A start value that no row expects, so a result that was never written is noticed.
      float r2 = -99.0f;
      ASSERT_EQ(0, SCRIPT_evaluate(&r2, 'F', "r2"));
      EXPECT_FLOAT_EQ(c.tuned, r2);
    }
  }
  BossDataBlock* d = bd(e);
  // The five Show switches set five bits: 0x2f is 0x20 + 0x8 + 0x4 + 0x2 + 0x1. Debug Text and
  // Champion have fields of their own.
  EXPECT_EQ(0x2fu, d->debugBits);
  EXPECT_EQ(1, d->debugText);
  EXPECT_EQ(1, d->champion);
  EXPECT_EQ(3, d->vars.maxAlerts);
  EXPECT_FLOAT_EQ(33.0f, ext(e)->health);
  // Setting Health writes the current and the maximum health as well as the working value.
  EXPECT_FLOAT_EQ(33.0f, ext(e)->maxHealth);
  EXPECT_FLOAT_EQ(14.0f, ext(e)->stunned);
  // Names are compared with case; unknown ones set and read nothing.
  ASSERT_EQ(0, run("e:setEditableVar('health', 1) r1 = e:getEditableVar('health') assert(r1 == nil)"));
  EXPECT_FLOAT_EQ(33.0f, d->vars.health);
  ASSERT_EQ(0, run("r1 = e:getEditableVar('Show FOV', nil) e:setEditableVar('Show FOV', nil)"
                   " r1 = e:getEditableVar('Show FOV') assert(r1 == nil)"));
  // Setting nil turns a switch off: 0x2f without the 0x4 of Show FOV is 0x2b, and the other
  // switches stay on.
  EXPECT_EQ(0x2bu, d->debugBits);
}

TEST_F(BossMethods, LevelEqualDoesNothingAndAnotherLevelAppliesItsRow) {
  EntityRec* e = boss("e");
  ASSERT_NE(e, nullptr);
  BOSS_setLevel(e, 1);
  BossDataBlock* d = bd(e);
  ASSERT_EQ(0, run("e:setEditableVar('Health', 33)")) << lastReport();
  ASSERT_EQ(0, run("e:setEditableVar('Level', 1)")) << lastReport();
  // The row of level 1 has a health of 10, so 33 shows that asking for the current level did not
  // apply the row again.
  EXPECT_FLOAT_EQ(33.0f, d->vars.health);
  EXPECT_FLOAT_EQ(33.0f, ext(e)->health);
  // A different level replaces the edited values: Health goes from 33 to the 30 of the third row,
  // on the boss as well as in its variables.
  ASSERT_EQ(0, run("e:setEditableVar('Level', 3) r1 = e:getEditableVar('Level')")) << lastReport();
  int32_t level = 0;
  ASSERT_EQ(0, SCRIPT_evaluate(&level, 'I', "r1"));
  EXPECT_EQ(3, level);
  EXPECT_FLOAT_EQ(30.0f, d->vars.health);
  EXPECT_FLOAT_EQ(30.0f, ext(e)->health);
  EXPECT_FLOAT_EQ(levels_[2].damageModifier, d->vars.damageModifier);
  // resetLevelDefaults applies the current level's row again.
  ASSERT_EQ(0, run("e:setEditableVar('Lurk Range', 99) e:resetLevelDefaults()")) << lastReport();
  // The reset uses the level the boss has now, 3, so the edited 99 gives way to the third row's
  // value and not the first's.
  EXPECT_FLOAT_EQ(levels_[2].lurkRange, d->vars.lurkRange);
}

TEST_F(BossMethods, TheMethodsReportOnTheBoss) {
  EntityRec* e = boss("e");
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  // Nothing to report is answered with nil and not 0, because Lua takes 0 as true in a condition.
  ASSERT_EQ(0, run("assert(e:isDead() == nil) assert(e:getAttackPos() == nil)"
                   " assert(e:objectReinit() == nil) assert(e:setTargetNode(3) == nil)"))
      << lastReport();
  ext(e)->gameFlags |= GAMEFLAG_DEAD;
  d->standPoint = VEC3{1, 2, 3};
  // The position alone is not enough: the stand point is reported once it is marked valid.
  d->standValid = 1;
  ASSERT_EQ(0, run("assert(e:isDead() == 1) p = e:getAttackPos() assert(p ~= nil)")) << lastReport();
  // A dead boss does not take an activation, so the flag is removed before setActive is tried.
  ext(e)->gameFlags &= ~uint32_t{GAMEFLAG_DEAD};
  // Emptied so that entries 0 and 1 below are the two setActive calls, in their order.
  bossMessages_.clear();
  ASSERT_EQ(0, run("e:setActive(1) e:setActive(0)")) << lastReport();
  ASSERT_EQ(bossMessages_.size(), 2u);
  EXPECT_EQ(bossMessages_[0].name, BOSS_ACTIVATE);
  EXPECT_EQ(bossMessages_[1].name, BOSS_DEACTIVATE);
  ASSERT_EQ(0, run("e:setInvulnerabilityTime(0.75)")) << lastReport();
  // The method changes the length used for later hits, which is a separate field from the running
  // timer.
  EXPECT_FLOAT_EQ(0.75f, ext(e)->invulnerabilityTime);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
