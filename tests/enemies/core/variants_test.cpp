// Variants, champions and the skin index.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyVariants = EnemyUp;

TEST_F(EnemyVariants, EachVariantTakesItsGroupRowAndEffects) {
  struct Case {
    const char* name;
    void (*set)(EntityRec*, int32_t);
    int32_t on;
    int32_t variant;
    int32_t champion;
    // The key of the row that is looked up: 0 plain, 1 champion, 3 to 5 the variants.
    int32_t group;
    const char* model;
    bool shadow;
    int32_t skinVariant;
  };
  // One enemy goes through the cases in this order and each starts from what the last one left.
  // Flame replaces shade without shade being switched off, and the two off cases need the on case
  // before them.
  const Case cases[] = {
      {"shade", ENEMY_setShade, 1, ENEMY_VARIANT_SHADE, 0, 3, "m3/t3", false, 0},
      {"flame", ENEMY_setFlame, 1, ENEMY_VARIANT_FLAME, 0, 4, "m4/t4", false, 0},
      {"electric", ENEMY_setElectric, 1, ENEMY_VARIANT_ELECTRIC, 0, 5, "m5/t5", false, 0},
      {"electric off", ENEMY_setElectric, 0, ENEMY_VARIANT_NORMAL, 0, 0, "m0/t0", false, 0},
      // A champion without its own text takes row 0's.
      {"champion", ENEMY_setChampion, 1, ENEMY_VARIANT_NORMAL, 1, 1, "m1/t0", true, 1},
      {"champion off", ENEMY_setChampion, 0, ENEMY_VARIANT_NORMAL, 0, 0, "m0/t0", false, 0},
  };
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  for (const Case& c : cases) {
    fakes_.models.clear();
    // Noted before the call, because the setter overwrites the group whose use it gives up.
    const int32_t before = d->group;
    const int32_t usesBefore = fakes_.groupUses[ENEMY_TYPE_SWORDMAN][before];
    c.set(e, c.on);
    EXPECT_EQ(c.variant, d->variant) << c.name;
    EXPECT_EQ(c.champion, d->champion) << c.name;
    EXPECT_EQ(c.group, d->group) << c.name;
    ASSERT_EQ(1u, fakes_.models.size()) << c.name;
    EXPECT_EQ(c.model, fakes_.models[0]) << c.name;
    EXPECT_EQ(c.shadow, (ext(e)->gameFlags & GAMEFLAG_SHADOW) != 0) << c.name;
    EXPECT_EQ(c.skinVariant, d->skinVariant) << c.name;
    // One use of the old group dropped, one of the new counted.
    if (before != c.group) {
      // Checked only on a change of group: within one group the use dropped and the use added
      // would cancel out.
      EXPECT_EQ(usesBefore - 1, fakes_.groupUses[ENEMY_TYPE_SWORDMAN][before]) << c.name;
    }
    // This enemy is the only user, so the new group stands at exactly 1.
    EXPECT_EQ(1, fakes_.groupUses[ENEMY_TYPE_SWORDMAN][c.group]) << c.name;
  }
}

TEST_F(EnemyVariants, TheFetterOnlySetsTheWord) {
  EntityRec* e = enemy("fetter");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  // The type is changed on a finished enemy. Champion and group then follow as for a swordman, but
  // no model is set and the skin variant stays 0 instead of becoming 1.
  d->type = ENEMY_TYPE_FETTER;
  fakes_.models.clear();
  ENEMY_setChampion(e, 1);
  EXPECT_EQ(1, d->champion);
  EXPECT_EQ(1, d->group);
  EXPECT_TRUE(fakes_.models.empty());
  EXPECT_EQ(0, d->skinVariant);
}

TEST_F(EnemyVariants, WithoutARowOfKey0TheModelStays) {
  // No length goes with the pointer, so the end of the list has to show in the rows themselves.
  // Static, because the enemy's block keeps pointing at them after the test body ends.
  static const EnemyVariantRow rows[] = {{3, "shade", "s"}, {7, nullptr, nullptr}};
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->variantRows = rows;
  fakes_.models.clear();
  ENEMY_setFlame(e, 1);  // no row 4, no row 0
  // Switching off asks for row 0, which this list lacks, so nothing is set.
  ENEMY_setShade(e, 0);
  EXPECT_TRUE(fakes_.models.empty());
  ENEMY_setShade(e, 1);
  ASSERT_EQ(1u, fakes_.models.size());
  EXPECT_EQ("shade/s", fakes_.models[0]);
}

TEST_F(EnemyVariants, AnOutOfRangeVariantTakesRow0) {
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  // Written straight into the block, since the setters used above only store the known variants.
  block(e)->variant = 9;
  fakes_.models.clear();
  ENEMY_applyVariant(e);
  ASSERT_EQ(1u, fakes_.models.size());
  EXPECT_EQ("m0/t0", fakes_.models[0]);
}

TEST_F(EnemyVariants, SkinIndexTable) {
  struct Case {
    // In order the number of skin variants, layers and health stages. The index is (variant x
    // layers + layer) x stages + stage.
    int32_t counts[3];
    int32_t skinVariant;
    int32_t layer;
    float healthFraction;
    int32_t pickup;  // 0 none, else the pickup's kind
    int32_t index;
  };
  // The stages fit (1 - fraction) x (stages - 1), rounded down: a fraction of 0.3 with 5 stages
  // gives 0.7 x 4 = 2.8, so stage 2. Carried kind 8 gives (2 x 2 + 0) x 5 = 20.
  const Case cases[] = {
      {{4, 2, 5}, 0, 0, 1.0f, 0, 0},
      {{4, 2, 5}, 0, 0, 0.0f, 0, 4},
      {{4, 2, 5}, 0, 0, 0.5f, 0, 2},
      {{4, 2, 5}, 1, 0, 1.0f, 0, 10},
      {{4, 2, 5}, 1, 1, 0.3f, 0, 17},   // (2 + 1) x 5 + 2
      {{4, 2, 5}, 0, 0, 1.0f, 8, 20},   // carried kind 8: skin variant 2
      {{4, 2, 5}, 0, 0, 1.0f, 9, 30},   // kind 9: skin variant 3
      {{3, 2, 5}, 0, 0, 1.0f, 9, 0},    // no fourth skin variant
      {{4, 2, 5}, 0, 0, 1.0f, 7, 0},    // other kinds leave it
      {{4, 2, 5}, 6, 0, 1.0f, 0, 0},    // out of range: 0
      {{4, 1, 1}, 1, 0, 0.0f, 0, 1},    // the skeletons' one stage
  };
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  for (const Case& c : cases) {
    // The counts belong to the type, not to the enemy, so each case sets its own.
    ENEMY_setSkinCounts(ENEMY_TYPE_SWORDMAN, c.counts[0], c.counts[1], c.counts[2]);
    d->skinVariant = c.skinVariant;
    d->skinLayer = c.layer;
    d->healthFraction = c.healthFraction;
    d->carriesPickup = c.pickup != 0;
    d->pickupType = c.pickup;
    // No case expects -1, so an expected 0 must really have been written.
    d->skinIndex = -1;
    ENEMY_computeSkinIndex(e);
    EXPECT_EQ(c.index, d->skinIndex) << c.skinVariant << " " << c.layer << " " << c.healthFraction << " " << c.pickup;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
