// The enemy types' compiled-in data: animation tables as listed, variant
// rows in their search order, and the variant, idle and attack lookups by
// class name.
#include <gtest/gtest.h>

#include <string>

#include "enemies/enemy_fixture.h"
#include "enemies/types/typeinfo.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyTypeInfos = EnemyUp;

// Each lookup takes a class name and answers a path with $(GLOBAL) still unexpanded. The
// comparison minds letter case, so "SwordMan" for the Swordman and "swordman" for the Spartoi
// swordsman are different answers.
TEST_F(EnemyTypeInfos, PathLookupsAnswerTheTypesIdleAndAttackFiles) {
  struct Case {
    const char* cls;
    const char* idle;
    const char* attack;
  };
  // The attack file is not attack1 for every type: the Fetter answers its taunt, the Fury
  // bloodometer_drain, and the Dummy gives its idle file to both lookups.
  const Case cases[] = {
      {"SwordmanClass", "$(GLOBAL)/chars/SwordMan/Ani/lock_idle", "$(GLOBAL)/chars/SwordMan/Ani/attack1"},
      {"SpartoiSwordClass", "$(GLOBAL)/chars/swordman/Ani/lock_idle", "$(GLOBAL)/chars/swordman/Ani/attack1"},
      {"FetterClass", "$(GLOBAL)/chars/agent_phobos/Ani/lock_idle", "$(GLOBAL)/chars/agent_phobos/Ani/taunt"},
      {"FuryClass", "$(GLOBAL)/chars/agent_diemos/Ani/idle1", "$(GLOBAL)/chars/agent_diemos/Ani/bloodometer_drain"},
      {"DummyClass", "$(GLOBAL)/chars/SwordMan/Ani/idle", "$(GLOBAL)/chars/SwordMan/Ani/idle"},
      {"AxemanClass", "$(GLOBAL)/chars/BigAxeMan/Ani/lock_idle", "$(GLOBAL)/chars/BigAxeMan/Ani/attack1"},
      {"TheLostClass", "$(GLOBAL)/chars/2swordguy/ani/lock_idle", "$(GLOBAL)/chars/2swordguy/ani/attack1"},
  };
  for (const Case& c : cases) {
    const char* idle = ENEMY_typeIdleAnimPath(c.cls);
    // Both answers are held before either is compared, so the second lookup must leave the first
    // one's text alone. With one shared buffer the Swordman's idle path would read attack1 here.
    const char* attack = ENEMY_typeAttackAnimPath(c.cls);
    ASSERT_TRUE(idle && attack) << c.cls;
    EXPECT_STREQ(c.idle, idle) << c.cls;
    EXPECT_STREQ(c.attack, attack) << c.cls;
  }
  // Talos has nothing, an unknown class nothing either.
  EXPECT_EQ(nullptr, ENEMY_typeIdleAnimPath("TalosClass"));
  EXPECT_EQ(nullptr, ENEMY_typeAttackAnimPath("TalosClass"));
  // The variant lookup must answer null for Talos even at row 0, a row the Dummy does have.
  EXPECT_EQ(nullptr, ENEMY_typeVariant("TalosClass", 0));
  EXPECT_EQ(nullptr, ENEMY_typeIdleAnimPath("NoClass"));
}

TEST_F(EnemyTypeInfos, AMissingIdOrAPathTooLongLeavesTheTextUnwritten) {
  // Eight bytes hold seven characters and the terminator. The word put in them shows whether a
  // failed call wrote anything, even a cut-off path or an empty string.
  char text[8] = "keep";
  EXPECT_EQ(nullptr, ENEMY_tablePath(&DUMMY_animTable, 2, text, sizeof text));
  EXPECT_STREQ("keep", text);
  // Here the id is listed but its path does not fit. The call must answer null and write nothing,
  // not a shortened path that would name another file.
  EXPECT_EQ(nullptr, ENEMY_tablePath(&DUMMY_animTable, 1, text, sizeof text));
  EXPECT_STREQ("keep", text);
  EXPECT_EQ(nullptr, ENEMY_tablePath(nullptr, 1, text, sizeof text));
}

TEST_F(EnemyTypeInfos, VariantRowsAreSearchedInTheirOrder) {
  // The number is matched against the type's own rows: 3 finds the shade for TheLost, while the
  // same 3 finds nothing for the Fury below.
  const EnemyVariantRow* shade = ENEMY_typeVariant("TheLostClass", 3);
  ASSERT_NE(shade, nullptr);
  EXPECT_STREQ("$(GLOBAL)/chars/2SwordGuy/2SwordGuy_shade", shade->model);
  EXPECT_STREQ("$(GLOBAL)/chars/albinos_lost/albino", shade->text);
  EXPECT_EQ(nullptr, ENEMY_typeVariant("DummyClass", 1));
  EXPECT_STREQ("$(GLOBAL)/chars/SwordMan/SwordMan", ENEMY_typeVariant("DummyClass", 0)->model);
  EXPECT_EQ(nullptr, ENEMY_typeVariant("FuryClass", 3));
  // The class name is written in lower case on purpose: the variant lookup ignores letter case.
  EXPECT_STREQ("$(GLOBAL)/chars/agent_diemos/DisAgdiemos", ENEMY_typeVariant("furyclass", 2)->model);
}

TEST_F(EnemyTypeInfos, AnimationTablesAreAsListed) {
  struct Case {
    int32_t type;
    int32_t count;
    // An id is not an index into the entries: the Dummy's table has 6 entries, yet one of them has
    // id 12.
    int32_t id;
    const char* name;
    // Compared with the entry's whole flags word, so a further flag on a listed entry would fail
    // the test too.
    uint32_t loops;
    float rate;
  };
  const Case cases[] = {
      {ENEMY_TYPE_THELOST, 45, 39, "Albinos_lost/ani/spawn_5m_idle", 1, 30.0f},
      {ENEMY_TYPE_THELOST, 45, 45, "Albinos_lost/ani/spawn_high_land", 0, 60.0f},
      {ENEMY_TYPE_AXEMAN, 32, 15, "reaction_front", 0, 45.0f},
      {ENEMY_TYPE_SPARTOI_AXEMAN, 33, 33, "skeletons/Ani/Axeman/SPAWN_CORPSE_IDLE", 0, 30.0f},
      {ENEMY_TYPE_FETTER, 40, 30, "attack_6a", 0, 50.0f},
      {ENEMY_TYPE_SPARTOI_CYCLOPS, 37, 36, "skeletons/ani/cyclops/spawn_crucifix_slow_idle", 1, 30.0f},
      {ENEMY_TYPE_DUMMY, 6, 12, "reaction_uppercut", 0, 30.0f},
      {ENEMY_TYPE_TRIDENTGIRL, 34, 32, "block", 0, 30.0f},
  };
  for (const Case& c : cases) {
    const EnemyTypeInfo* info = ENEMY_typeInfo(c.type);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(c.count, info->table->count) << c.type;
    const AnimTableEntry* e = ANIMTAB_find(info->table, c.id);
    ASSERT_NE(e, nullptr) << c.type << "/" << c.id;
    EXPECT_STREQ(c.name, e->name);
    EXPECT_EQ(c.loops, e->flags);
    EXPECT_FLOAT_EQ(c.rate, e->rate);
    EXPECT_EQ(nullptr, info->table->animSet);
  }
  // Entry 2 of every table that has one blends entry 3 under it; no other
  // entry has a partner.
  for (int32_t type = 0; type < ENEMY_TYPE_COUNT; ++type) {
    const EnemyTypeInfo* info = ENEMY_typeInfo(type);
    // Talos is the one id below ENEMY_TYPE_COUNT without type info. Code that walks the types has
    // to skip the null as this loop does.
    if (!info) {
      EXPECT_EQ(ENEMY_TYPE_TALOS, type);
      continue;
    }
    for (int32_t i = 0; i < info->table->count; ++i) {
      const AnimTableEntry& e = info->table->entries[i];
      // The partner is an id, not an index, and 0 stands for none: entry id 2 must hold 3, and id
      // 3 itself must hold 0.
      EXPECT_EQ(e.id == 2 ? 3 : 0, e.partner) << type << "/" << e.id;
    }
  }
  // The Fetter's entries keep their listed order (33 to 35 after 36 to 38).
  EXPECT_EQ(36, FETTER_animTable.entries[32].id);
  // Sorted by id, index 32 would hold 33 and index 35 would hold 36. The listed order swaps these,
  // so an entry has to be searched by its id, never reached as id minus 1.
  EXPECT_EQ(33, FETTER_animTable.entries[35].id);
}

}  // namespace

namespace {

// The rigs are compiled-in data, so this test needs no fixture.
TEST(EnemyTypeRigs, RigValuesByType) {
  const float pi = 3.14159265f;
  struct Case {
    int32_t type;
    const char* root;
    const char* weapon;
    const char* second;
    float turn, hitPush, initPushed, shadow;
  };
  // Turn rates are in radians: pi / 12 is 15 degrees, pi / 24 is 7.5 and pi / 36 is 5.
  const Case cases[] = {
      {ENEMY_TYPE_AXEMAN, "HoploPivot", "axeman_axe", nullptr, pi / 24, 1.5f, 0.06f, 1.2f},
      {ENEMY_TYPE_GIMP, "HoploPivot", "axeman_axe01", nullptr, pi / 36, 2.0f, 0.02f, 1.2f},
      {ENEMY_TYPE_SWORDMAN, "SwordManPivot", "Swordman_sword", nullptr, pi / 12, 1.0f, 0.09f, 1.2f},
      {ENEMY_TYPE_SPARTOI_SWORD, "SwordManPivot", "SWORDSKEL_sword", nullptr, pi / 12, 1.0f, 0.09f, 1.2f},
      {ENEMY_TYPE_THELOST, "2SwordManPivot", "cpBip2Handed_swordR", "cpBip2Handed_swordL", pi / 12, 1.0f, 0.2f,
       1.2f},
      {ENEMY_TYPE_SPARTOI_CYCLOPS, "CyclopsPivot", "cpBipCyclops Mace", "cpBipCyclops L Forearm", pi / 36, 1.5f,
       0.07f, 1.9f},
      {ENEMY_TYPE_FETTER, "AGphobos_Pivot", "cpBipDorran R Axe", nullptr, pi / 36, 4.0f, 0.06f, 2.5f},
  };
  for (const Case& c : cases) {
    const EnemyTypeRig& r = ENEMY_typeInfo(c.type)->rig;
    EXPECT_STREQ(c.root, r.rootBone) << c.type;
    EXPECT_STREQ(c.weapon, r.tracked[0].node) << c.type;
    // A null second name means that the type's second tracked slot must be null itself, not an
    // empty name.
    if (c.second)
      EXPECT_STREQ(c.second, r.tracked[1].node) << c.type;
    else
      EXPECT_EQ(nullptr, r.tracked[1].node) << c.type;
    EXPECT_NEAR(c.turn, r.turnRate, 1e-6f) << c.type;
    EXPECT_FLOAT_EQ(c.hitPush, r.hitPush) << c.type;
    EXPECT_FLOAT_EQ(c.initPushed, r.initPushed) << c.type;
    EXPECT_FLOAT_EQ(c.shadow, r.shadowSize) << c.type;
  }
  const EnemyTypeRig& axe = ENEMY_typeInfo(ENEMY_TYPE_SPARTOI_AXEMAN)->rig;
  // The Spartoi axeman's tracked slot also carries an offset and the name of a separate collision
  // node, which the table above leaves out.
  EXPECT_FLOAT_EQ(0.68f, axe.tracked[0].offset.x);
  EXPECT_FLOAT_EQ(-1.15f, axe.tracked[0].offset.y);
  EXPECT_STREQ("COLL:cpBipHoplo Axe", axe.tracked[0].collision);
  EXPECT_STREQ("cpBipHoplo Pelvis", axe.pelvis);
  // The Dummy has type info but no root bone, so type info being there does not promise usable rig
  // names.
  EXPECT_EQ(nullptr, ENEMY_typeInfo(ENEMY_TYPE_DUMMY)->rig.rootBone);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
