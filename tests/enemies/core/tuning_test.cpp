// The tuning block through EnemyLib, the level reach, the editable variables
// and the methods shared with the player.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"
#include "enemies/types/typetuning.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyTuning = EnemyUp;

// Answers an empty string when nothing was reported, so a search in it simply fails the
// expectation; back() on an empty list would be undefined.
std::string lastReport() { return luatest::reports().empty() ? std::string() : luatest::reports().back(); }

TEST_F(EnemyTuning, ShortNamesFindTheRegisteredBlocks) {
  // The swordman's name leads to the fixture's own block, so scripts that name it change the
  // levels_, seqs_ and defs_ arrays the tests below look at. Case does not matter in the lookup.
  EXPECT_EQ(&tuning_, ENEMY_getTuning("swordman"));
  // The class init registers each type's compiled-in block; Talos has none.
  EXPECT_EQ(ENEMY_compiledTuning("Axeman"), ENEMY_getTuning("Axeman"));
  EXPECT_NE(nullptr, ENEMY_getTuning("Axeman"));
  EXPECT_EQ(nullptr, ENEMY_getTuning("Talos"));
  EnemyTypeTuning fetter = {};
  // Registering stores the pointer, not a copy: the lookup gives back the address of this very
  // block, again whatever the case of the name.
  EXPECT_EQ(1, ENEMY_setTuning("Fetter", &fetter));
  EXPECT_EQ(&fetter, ENEMY_getTuning("FETTER"));
  // A name that is no enemy type is refused with 0 and leaves nothing behind to look up. The class
  // name and a null name find nothing either.
  EXPECT_EQ(0, ENEMY_setTuning("Fury", &fetter));
  EXPECT_EQ(nullptr, ENEMY_getTuning("Fury"));
  EXPECT_EQ(nullptr, ENEMY_getTuning("SwordmanClass"));
  EXPECT_EQ(nullptr, ENEMY_getTuning(nullptr));
}

TEST_F(EnemyTuning, SetLevelVarChangesOnlyRowsThatExist) {
  struct Case {
    const char* code;
    // Counted from zero, while the script counts levels from one: level 5 in the code is row 4
    // here.
    int32_t row;  // -1: nothing changes
    float health;
    int32_t alerts;
  };
  // Levels 0 and 6 lie just outside the five rows. Scale is a real column of the row, yet this
  // call leaves it alone like an unknown name. The last two cases show that -1 is stored as it is.
  const Case cases[] = {
      {"EnemyLib.setLevelVar('Swordman', 0, 'Health', 99)", -1, 0, 0},
      {"EnemyLib.setLevelVar('Swordman', 6, 'Health', 99)", -1, 0, 0},
      {"EnemyLib.setLevelVar('Swordman', 1, 'Scale', 99)", -1, 0, 0},
      {"EnemyLib.setLevelVar('Swordman', 1, 'No Such Field', 99)", -1, 0, 0},
      {"EnemyLib.setLevelVar('Nobody', 1, 'Health', 99)", -1, 0, 0},
      {"EnemyLib.setLevelVar('swordman', 1, 'health', 99)", 0, 99.0f, 2},
      {"EnemyLib.setLevelVar('Swordman', 5, 'Max Alerts', 7)", 4, 50.0f, 7},
      {"EnemyLib.setLevelVar('Swordman', 5, 'Max Alerts', -1)", 4, 50.0f, -1},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that a 99 written to row 0 by one case cannot show up in the
    // next.
    buildTuning();
    const EnemyLevelRow scale0 = levels_[0];
    // Even the refused cases return 0: a wrong level, field or type here is no script error,
    // unlike in the two attack setters below.
    ASSERT_EQ(0, run(c.code)) << c.code << ": " << lastReport();
    if (c.row < 0) {
      // The rows hold 10, 20, 30, 40 and 50, so a 99 that landed in a wrong row would be seen.
      // Scale is compared in row 0 only, the row its case names.
      for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(10.0f * (i + 1), levels_[i].health) << c.code;
      EXPECT_FLOAT_EQ(scale0.scale, levels_[0].scale) << c.code;
      continue;
    }
    // Both columns are compared to show that the other one stays: level 5 given 7 alerts keeps its
    // health of 50, and level 1 given 99 health keeps its 2 alerts.
    EXPECT_FLOAT_EQ(c.health, levels_[c.row].health) << c.code;
    EXPECT_EQ(c.alerts, levels_[c.row].maxAlerts) << c.code;
  }
}

TEST_F(EnemyTuning, SetAttackSequenceIndexesFromOne) {
  // Sequence 1 is seqs_[0] and sequence 16 is seqs_[15], the two ends of the table. One call
  // writes a whole number, the other a fraction.
  ASSERT_EQ(0, run("EnemyLib.setAttackSequence('Swordman', 1, 'attack2', 3)"));
  EXPECT_EQ(3, seqs_[0].attack2);
  ASSERT_EQ(0, run("EnemyLib.setAttackSequence('Swordman', 16, 'probability', 0.25)"));
  EXPECT_FLOAT_EQ(0.25f, seqs_[15].probability);
  // An unknown field passes without an error, but a row outside 1 to 16 or an unknown type stops
  // the script with a report.
  ASSERT_EQ(0, run("EnemyLib.setAttackSequence('Swordman', 2, 'no such', 1)"));
  for (const char* code : {"EnemyLib.setAttackSequence('Swordman', 0, 'attack1', 1)",
                           "EnemyLib.setAttackSequence('Swordman', 17, 'attack1', 1)",
                           "EnemyLib.setAttackSequence('Nobody', 1, 'attack1', 1)"}) {
    EXPECT_NE(0, run(code)) << code;
    EXPECT_NE(std::string::npos, lastReport().find("invalid call to setAttackSequence")) << lastReport();
  }
}

TEST_F(EnemyTuning, SetAttackDefinitionRejectsRowsItDoesNotHave) {
  // Definition 4 is defs_[3], the last one. The field name is matched without regard to case, as
  // the next call shows.
  ASSERT_EQ(0, run("EnemyLib.setAttackDefinition('Swordman', 4, 'range max', 9.5)"));
  EXPECT_FLOAT_EQ(9.5f, defs_[3].rangeMax);
  ASSERT_EQ(0, run("EnemyLib.setAttackDefinition('Swordman', 1, 'ROT SPEED', 2)"));
  EXPECT_FLOAT_EQ(2.0f, defs_[0].rotSpeed);
  // The copy covers the whole row, so the comparison catches a write to any field, not just to a
  // likely one.
  const EnemyAttackDef before = defs_[1];
  ASSERT_EQ(0, run("EnemyLib.setAttackDefinition('Swordman', 2, 'no such', 1)"));
  EXPECT_EQ(0, std::memcmp(&before, &defs_[1], sizeof before));
  // With four definitions, 0 and 5 are the nearest rows outside the table; -1 checks that a
  // negative row is refused too.
  for (const char* code : {"EnemyLib.setAttackDefinition('Swordman', 0, 'range min', 1)",
                           "EnemyLib.setAttackDefinition('Swordman', -1, 'range min', 1)",
                           "EnemyLib.setAttackDefinition('Swordman', 5, 'range min', 1)",
                           "EnemyLib.setAttackDefinition('Nobody', 1, 'range min', 1)"}) {
    EXPECT_NE(0, run(code)) << code;
    EXPECT_NE(std::string::npos, lastReport().find("invalid call to setAttackDefinition")) << lastReport();
  }
}

TEST_F(EnemyTuning, LevelReachIsTheLongestFirstAttackOfTheLevel) {
  // Sequences: level 1 + i % 5, attack1 1 + i % 3; definitions reach 2, 3, 4, 5.
  seqs_[0].count = 0;  // level 1, attack 1: not a counted sequence
  // Level 1 owns sequences 0, 5, 10 and 15. With 0 not counted and 5 pointing nowhere, 15 offers
  // attack 1 with reach 2 and 10 offers attack 4 with reach 5, so 5 wins.
  seqs_[5].attack1 = 9;  // level 1: no such definition
  seqs_[10].attack1 = 4;  // level 1, reach 5
  // A count of 4 is left out just as 0 is. Sequences 3, 8 and 13 are all that level 4 has (1 + 3 %
  // 5 = 4), so its reach comes out as 0.
  seqs_[3].count = 4;     // level 4, skipped
  seqs_[8].count = 4;     // level 4, skipped
  seqs_[13].count = 4;    // level 4, skipped
  ENEMY_computeLevelReach(&tuning_);
  // The untouched levels follow from the pattern: level 2 owns sequences 1, 6 and 11, whose first
  // attacks 2, 1 and 3 reach 3, 2 and 4, so the longest is 4.
  const float reach[5] = {5.0f, 4.0f, 4.0f, 0.0f, 4.0f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(reach[i], levels_[i].reach) << "level " << i + 1;
}

TEST_F(EnemyTuning, TheFortyEightEditableVariablesSetAndRead) {
  // The name doubles as the script's variable, which is why the code below can call
  // e:setEditableVar.
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  struct Case {
    const char* name;
    float value;
    float read;
    float tuned;  // the type's value at the enemy's level; NAN: only one value
  };
  // NAN equals nothing, itself included, so the loop has to ask isnan instead of comparing.
  const float one = NAN;
  // The order matters. Level comes after the 24 variables that have a tuned value, because those
  // are expected from level 1's row. Shade, Fire and Electric replace one another, so each is read
  // back before the next is set.
  const Case cases[] = {
      {"Health", 42, 42, 10},
      {"Min Attack Weight", 0.25f, 0.25f, 0.2f},
      {"Max Attack Weight", 0.5f, 0.5f, 0.3f},
      {"Min Attack Range", 1.5f, 1.5f, 1},
      {"Max Attack Range", 2.5f, 2.5f, 3},
      {"Attack Arc Span", 11, 11, 60},
      {"Lurk Range", 12, 12, 3},
      {"Lurk Arc Span", 13, 13, 45},
      {"Attack Speed Modifier", 14, 14, 1},
      {"Drain Modifier", 15, 15, 0.5f},
      {"Min Attack Delay", 16, 16, 15},
      {"Max Attack Delay", 17, 17, 60},
      {"Walk Range", 18, 18, 1},
      {"Lock Break Offset", 19, 19, 2},
      {"Alert Radius", 20, 20, 8},
      {"Alert Height", 21, 21, 3},
      {"Alert Wait Time", 22, 22, 0.6f},
      {"Attention Distance", 23, 23, 1},
      {"Lock Speed", 24, 24, 30},
      {"Seperation Modifier", 25, 25, 0},
      {"Walk Speed", 26, 26, 30},
      {"Run Speed", 27, 27, 60},
      {"Max Alerts", -1, -1, 2},
      {"Scale", 1.5f, 1.5f, 1},
      {"Hit Push Modifier", 2, 2, one},
      {"Init been pushed speed", 3, 3, one},
      {"Been pushed modifier", 4, 4, one},
      {"Visual Range", 5, 5, one},
      {"Visual FOV", 6, 6, one},
      {"Audio Range", 7, 7, one},
      {"Max Height Difference", 8, 8, one},
      {"Invulnerability time", 9, 9, one},
      {"Hurt Multiplier", 10, 10, one},
      {"Min Hurt Multiplier", 11, 11, one},
      {"Max Hurt Multiplier", 12, 12, one},
      {"Hurt Multiplier Modifier", 13, 13, one},
      {"Stunned", 14, 14, one},
      {"Show Attention", 1, 1, one},
      {"Show Visual Range", 1, 1, one},
      {"Show FOV", 1, 1, one},
      {"Show Audio Range", 1, 1, one},
      {"Show Paths", 1, 1, one},
      {"Debug Text", 1, 1, one},
      {"Level", 3, 3, one},
      {"Champion", 1, 1, one},
      {"Shade", 1, 1, one},
      {"Fire", 1, 1, one},
      {"Electric", 1, 1, one},
  };
  ASSERT_EQ(48u, sizeof cases / sizeof cases[0]);
  for (const Case& c : cases) {
    char code[256];
    // Setting and reading share one chunk, and r1 and r2 are script globals so that they can be
    // fetched afterwards. Nine significant digits bring a float back unchanged.
    std::snprintf(code, sizeof code, "e:setEditableVar('%s', %.9g) r1, r2 = e:getEditableVar('%s')", c.name,
                  static_cast<double>(c.value), c.name);
    ASSERT_EQ(0, run(code)) << code << ": " << lastReport();
    // No case expects -99, so a result that was never written cannot pass.
    float r1 = -99.0f;
    ASSERT_EQ(0, SCRIPT_evaluate(&r1, 'F', "r1")) << c.name;
    EXPECT_FLOAT_EQ(c.read, r1) << c.name;
    if (std::isnan(c.tuned)) {
      // The second value is missing for these variables, and Lua fills a missing value with nil,
      // which also wipes the r2 of an earlier case.
      ASSERT_EQ(0, run("assert(r2 == nil)")) << c.name;
    } else {
      float r2 = -99.0f;
      ASSERT_EQ(0, SCRIPT_evaluate(&r2, 'F', "r2")) << c.name;
      EXPECT_FLOAT_EQ(c.tuned, r2) << c.name;
    }
  }
  EnemyDataBlock* d = block(e);
  GameEntityExt* x = ext(e);
  // 0x2f is 1 + 2 + 4 + 8 + 32: five bits set, with 16 left clear. The debug text shows in the
  // activity word instead.
  EXPECT_EQ(0x2fu, d->debugBits);
  EXPECT_TRUE(d->activity & ENEMY_ACT_DEBUG_TEXT);
  // The script's level 3 is stored as index 2.
  EXPECT_EQ(2, d->levelIndex);
  // Of the three variants switched on in turn only the last remains, while the champion word is
  // kept beside it.
  EXPECT_EQ(ENEMY_VARIANT_ELECTRIC, d->variant);
  EXPECT_EQ(1, d->champion);
  EXPECT_FLOAT_EQ(14.0f, x->stunned);
  EXPECT_FLOAT_EQ(2.0f, x->hitPushModifier);
  // Unknown names: nothing set, nothing read; the set is named once with
  // the script's line.
  testing::internal::CaptureStderr();
  // The call stands on the second line of the chunk and runs twice. The chunk name begins with @,
  // by which Lua marks a file name, and the report gives it as levels/EN00.lua:2.
  ASSERT_EQ(0, SCRIPT_runString("for i = 1, 2 do\n  e:setEditableVar('No Such', 1)\nend\n"
                                "r1 = e:getEditableVar('No Such') assert(r1 == nil)",
                                "@levels/EN00.lua"));
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line =
      "enemy: levels/EN00.lua:2: setEditableVar: \"No Such\" is no editable variable; \"e\" keeps its own value";
  const size_t at = said.find(line);
  EXPECT_NE(at, std::string::npos) << said;
  // The second search starts one character past the first hit, so it finds only a repeat.
  EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "named once: " << said;
}

TEST_F(EnemyTuning, SideEffectsOfTheEditableVariables) {
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  // One write reaches three places: the current health, the maximum and the enemy's own copy of
  // the level row.
  ASSERT_EQ(0, run("e:setEditableVar('health', 33)"));
  EXPECT_FLOAT_EQ(33.0f, ext(e)->health);
  EXPECT_FLOAT_EQ(33.0f, ext(e)->maxHealth);
  // "Level" equal to the current level does nothing.
  ASSERT_EQ(0, run("e:setEditableVar('Level', 1)"));
  // Had the row been copied again, level 1's health of 10 would stand here.
  EXPECT_FLOAT_EQ(33.0f, ext(e)->health);
  EXPECT_FLOAT_EQ(33.0f, d->level.health);
  ASSERT_EQ(0, run("e:setEditableVar('Level', 2)"));
  EXPECT_FLOAT_EQ(17.0f, ext(e)->health);
  // The range is drawn again within the new bounds.
  ASSERT_EQ(0, run("e:setEditableVar('Min Attack Range', 7) e:setEditableVar('Max Attack Range', 7)"));
  EXPECT_FLOAT_EQ(7.0f, d->attackRange);
  // "Fire" true gives the flame variant; reading it gives true.
  fakes_.models.clear();
  ASSERT_EQ(0, run("e:setEditableVar('Fire', 1) r1 = e:getEditableVar('Fire') assert(r1 == 1)"));
  EXPECT_EQ(ENEMY_VARIANT_FLAME, d->variant);
  EXPECT_EQ(ENEMY_GROUP_FLAME, d->group);
  // Comparing the whole list also proves that the model was set just once.
  ASSERT_EQ(std::vector<std::string>{"m4/t4"}, fakes_.models);
  // Off reads as nil rather than 0, because Lua takes 0 as true and a script's plain if would go
  // wrong.
  ASSERT_EQ(0, run("e:setEditableVar('Fire', nil) r1 = e:getEditableVar('Fire') assert(r1 == nil)"));
  EXPECT_EQ(ENEMY_VARIANT_NORMAL, d->variant);
  // resetLevelDefaults recopies the row of the current level.
  d->level.walkSpeed = 1.0f;
  // The 1 written into the enemy's copy gives way to the 30 of the row; the row itself was never
  // touched.
  ASSERT_EQ(0, run("e:resetLevelDefaults()"));
  EXPECT_FLOAT_EQ(30.0f, d->level.walkSpeed);
}

TEST_F(EnemyTuning, MethodsOfAnEnemy) {
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  ASSERT_EQ(0, run("assert(e:getActive() == nil) e:setActive(1) assert(e:getActive() == 1)"));
  EXPECT_TRUE(d->activity & ENEMY_ACT_ACTIVE);
  // A 0 passed in counts as off, although Lua itself would take it as true.
  ASSERT_EQ(0, run("e:setActive(0) assert(e:getActive() == nil)"));
  ASSERT_EQ(0, run("assert(e:isDead() == nil)"));
  // The bit is set by hand, so isDead is tested as a plain reading of the status word, without a
  // death being played.
  d->status |= ENEMY_ST_DEAD;
  ASSERT_EQ(0, run("assert(e:isDead() == 1)"));
  ASSERT_EQ(0, run("assert(e:findTarget() == nil) assert(e:getAttackPos() == nil)"));
  // Only the absence of a script error is checked for these four.
  ASSERT_EQ(0, run("e:objectReinit() e:setRestAngle(1) e:setTargetNode('x') e:setAttentionDistance(3)"));
  ASSERT_EQ(0, run("e:setInvulnerabilityTime(2.5)"));
  EXPECT_FLOAT_EQ(2.5f, ext(e)->invulnerabilityTime);
  // setPushVars sets the hurt values, not the push values.
  ASSERT_EQ(0, run("e:setPushVars(2, 3, 0.5, 8)"));
  EXPECT_FLOAT_EQ(2.0f, ext(e)->hurtMultiplier);
  EXPECT_FLOAT_EQ(3.0f, ext(e)->hurtMultiplierModifier);
  EXPECT_FLOAT_EQ(0.5f, ext(e)->minHurtMultiplier);
  EXPECT_FLOAT_EQ(8.0f, ext(e)->maxHurtMultiplier);
  EXPECT_FLOAT_EQ(1.0f, ext(e)->hitPushModifier);
  EXPECT_FLOAT_EQ(0.08f, ext(e)->initPushedSpeed);
}

// The player's class registers wrappers that call the enemies' slots.
TEST_F(EnemyTuning, ThePlayersSharedMethodsReachTheFilledSlots) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  // The player's setHurtVars takes its four numbers in the same order as the enemies' setPushVars.
  ASSERT_EQ(0, run("player1:setHurtVars(2, 3, 0.5, 8) player1:setInvulnerabilityTime(4)"));
  EXPECT_FLOAT_EQ(2.0f, ext(player)->hurtMultiplier);
  EXPECT_FLOAT_EQ(3.0f, ext(player)->hurtMultiplierModifier);
  EXPECT_FLOAT_EQ(0.5f, ext(player)->minHurtMultiplier);
  EXPECT_FLOAT_EQ(8.0f, ext(player)->maxHurtMultiplier);
  EXPECT_FLOAT_EQ(4.0f, ext(player)->invulnerabilityTime);
  // With the neutral slots the methods do nothing.
  GameEnemyHooks none = {};
  GAME_setEnemyHooks(&none);
  // The sevens differ from all values set above, so the multiplier still being 2 shows that no
  // slot ran.
  ASSERT_EQ(0, run("player1:setPushVars(7, 7, 7, 7)"));
  EXPECT_FLOAT_EQ(2.0f, ext(player)->hurtMultiplier);
}

// The character scripts run at class init in their order and change the
// tuning through EnemyLib; missing ones are skipped.
class EnemyCharacterScripts : public EnemyUp {
 protected:
  // The scripts run during class init, so their files must be on disk before it. The first one
  // creates the global order and the others append to it; run out of turn, they would join a
  // string to nil and fail.
  void beforeClassInit() override {
    write("Chars/Skeletons/BigAxemanskel.lua", "order = \"skel\"\n");
    write("Chars/SwordMan/SwordMan.lua",
          "order = order .. \" sword\"\nEnemyLib.setLevelVar(\"Swordman\", 2, \"Walk Speed\", 77)\n");
    write("Chars/Albinos_Lost/AlbinoShade.lua", "order = order .. \" shade\"\n");
  }
  // The directories are made first because ofstream does not create them. The temporary stream
  // closes at the end of its statement, so the text is written out by then.
  void write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path(file)).parent_path());
    std::ofstream(path(file)) << text;
  }
};

TEST_F(EnemyCharacterScripts, RunInOrderAndChangeTheTuning) {
  const char* order = nullptr;
  ASSERT_EQ(0, SCRIPT_evaluate(&order, 'S', "order"));
  ASSERT_NE(order, nullptr);
  EXPECT_STREQ("skel sword shade", order);
  // The script's level 2 is row 1; row 0 keeping its 30 shows that the change stayed in one row.
  EXPECT_FLOAT_EQ(77.0f, levels_[1].walkSpeed);
  EXPECT_FLOAT_EQ(30.0f, levels_[0].walkSpeed);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
