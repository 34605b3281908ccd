// The types' state tables (the override table), skin counts and the pose
// state of the five posed types.
#include <gtest/gtest.h>

#include <filesystem>

#include "enemies/core/states.h"
#include "enemies/res/res_fixture.h"
#include "enemies/types/typeinfo.h"
#include "world/anim/animnode.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyTypeTables = EnemyUp;

TEST_F(EnemyTypeTables, OverridesFollowTheTypeTable) {
  struct Case {
    int32_t type;
    // Stored from index 0, so word w sits at w - 25: word 27, a type's third number, is words[2].
    int32_t words[15];  // 25 to 39
    int32_t word40;
    bool pose;
  };
  EnemyStateTable base;
  // A copy of the base table, taken so that the rows below can name the words a type does not
  // override.
  ENEMY_copyStateTable(&base);
  const int32_t b37 = base.anims[37 - 25], b38 = base.anims[38 - 25], b39 = base.anims[39 - 25];
  // A row naming b37, b38, b39 or base.word40 expects the base value to come through: the Fetter
  // keeps words 37 to 39. Of these rows, the posed types are the ones with their own word 37 (36,
  // 37 and 39), and only the Cyclops changes word 40.
  const Case cases[] = {
      {ENEMY_TYPE_AXEMAN, {9, 15, 28, 21, 1, 2, 4, 5, 6, 7, 8, 29, b37, 27, 32}, base.word40, false},
      {ENEMY_TYPE_SWORDMAN, {9, 15, 30, 20, 1, 2, 4, 5, 6, 7, 8, 31, b37, 29, 34}, base.word40, false},
      {ENEMY_TYPE_CYCLOPS, {9, 15, 31, 21, 1, 2, 4, 5, 6, 7, 8, 32, b37, 30, 35}, 50, false},
      {ENEMY_TYPE_SPARTOI_CYCLOPS, {9, 15, 31, 21, 1, 2, 4, 5, 6, 7, 8, 32, 36, 30, 35}, base.word40, true},
      {ENEMY_TYPE_THELOST, {9, 15, 35, 21, 1, 2, 4, 5, 6, 7, 8, 36, 37, 34, 42}, base.word40, true},
      {ENEMY_TYPE_SPARTOI_TWOSWORDS, {9, 15, 35, 23, 1, 2, 4, 5, 6, 7, 8, 36, 39, 34, 41}, base.word40, true},
      {ENEMY_TYPE_FETTER, {9, 10, 39, 19, 1, 2, 4, 5, 6, 7, 8, 40, b37, b38, b39}, base.word40, false},
  };
  for (const Case& c : cases) {
    EnemyStateTable t;
    ENEMY_fillTypeStateTable(ENEMY_typeInfo(c.type), &t);
    for (int32_t w = 0; w < 15; ++w) EXPECT_EQ(c.words[w], t.anims[w]) << "type " << c.type << " word " << 25 + w;
    EXPECT_EQ(c.word40, t.word40) << c.type;
    // The pose state stands in the activated slot for posed types alone. The check runs both ways,
    // so a type without poses that got it would fail as well.
    EXPECT_EQ(c.pose, t.states[ENEMY_STATE_ACTIVATED] == ENEMY_typePoseState) << c.type;
  }
  // Pins the base value itself: the rows that name base.word40 mean 30, and the Cyclops's 50 is a
  // real override.
  EXPECT_EQ(30, base.word40);
}

TEST_F(EnemyTypeTables, SkinCountsByType) {
  struct Case {
    int32_t type;
    EnemySkinCounts skin;
  };
  // The three Spartoi-free and Spartoi patterns differ in one number each: the Axeman and TheLost
  // have 2 where TwoSwords and the Fetter have 1, and the Spartoi rows end in 1 instead of 5.
  const Case cases[] = {{ENEMY_TYPE_AXEMAN, {4, 2, 5}},       {ENEMY_TYPE_THELOST, {4, 2, 5}},
                        {ENEMY_TYPE_TWOSWORDS, {4, 1, 5}},    {ENEMY_TYPE_FETTER, {4, 1, 5}},
                        {ENEMY_TYPE_SPARTOI_SWORD, {4, 1, 1}}, {ENEMY_TYPE_SPARTOI_AXEMAN, {4, 1, 1}}};
  for (const Case& c : cases) {
    const EnemySkinCounts& s = ENEMY_typeInfo(c.type)->skin;
    EXPECT_EQ(c.skin.variants, s.variants) << c.type;
    EXPECT_EQ(c.skin.layers, s.layers) << c.type;
    EXPECT_EQ(c.skin.stages, s.stages) << c.type;
  }
  // Type info exists for types without an entity class too, so hasClass has to be read before a
  // class is expected.
  EXPECT_EQ(0, ENEMY_typeInfo(ENEMY_TYPE_FURY)->hasClass);
  EXPECT_EQ(1, ENEMY_typeInfo(ENEMY_TYPE_GIMP)->hasClass);
}

class EnemyPoses : public ResUp {
 protected:
  // A fixture enemy posing as the type, with the type's tables.
  EntityRec* posed(const char* name, int32_t type, EnemyStateTable* table) {
    // The enemy is created as a swordsman and only then given the other type's data, so it keeps
    // the swordsman's model. The table is stored by pointer, which lets two enemies share one.
    EntityRec* e = swordsman(name);
    if (!e) return nullptr;
    block(e)->type = type;
    block(e)->stateTable = table;
    block(e)->animTable = ENEMY_typeInfo(type)->table;
    return e;
  }
  // Puts back the type the enemy was created with, so that whatever follows by type, such as the
  // per-type counts, finds the Swordman again. The tables stay as set.
  void unpose(EntityRec* e) { block(e)->type = ENEMY_TYPE_SWORDMAN; }
};

TEST_F(EnemyPoses, TheLostPosesWithItsSpawnIdleAndStaysLifeless) {
  // The pose's file: the swordsman's idle clip under the table's name.
  std::filesystem::create_directories(path("chars/Albinos_lost/ani"));
  // The name is the one listed for TheLost's entry 39, the pose expected below. The file has to be
  // in place before the preload that reads it.
  std::filesystem::copy_file(path("chars/swordman/" + CHW_clipFile("swordman", "idle")),
                             path("chars/Albinos_lost/ani/spawn_5m_idle.ANI"));
  AnimTable* table = ENEMY_typeInfo(ENEMY_TYPE_THELOST)->table;
  ANIMTAB_preload(table, 0);
  EnemyStateTable lost;
  ENEMY_fillTypeStateTable(ENEMY_typeInfo(ENEMY_TYPE_THELOST), &lost);
  EntityRec* e = posed("e", ENEMY_TYPE_THELOST, &lost);
  ASSERT_NE(e, nullptr);
  // Activation value 3 selects animation 39. The state writes that id into the pose word of the
  // table the enemy uses, here the local copy.
  MSG_send(ENEMY_ACTIVATE, e, 3);
  EXPECT_EQ(39, lost.anims[ENEMY_ANIM_POSE - ENEMY_ANIM_DEATH]);
  EXPECT_TRUE(block(e)->status & ENEMY_ST_DORMANT_POSE);
  AnimNode* node = ENEMY_rootNode(e);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(39, node->id);
  // Thinking keeps the pose; a second call of the state does nothing.
  ENEMY_think(e);
  EXPECT_TRUE(block(e)->status & ENEMY_ST_DORMANT_POSE);
  // With another activation value a state that chose afresh could pick another animation. The word
  // staying at 39 shows that an enemy already posing is left as it is.
  block(e)->activationValue = 1;
  ENEMY_typePoseState(e);
  EXPECT_EQ(39, lost.anims[ENEMY_ANIM_POSE - ENEMY_ANIM_DEATH]);
  unpose(e);
  // The type info hands out the type's one table, not a copy, so the clips loaded into it are
  // dropped again for the tests that follow.
  ANIMTAB_unloadAll(table);
}

TEST_F(EnemyPoses, TheSharedPoseWordHoldsTheLastActivation) {
  // One table serves both enemies, as it does for all enemies of a type in the game.
  EnemyStateTable sword;
  ENEMY_fillTypeStateTable(ENEMY_typeInfo(ENEMY_TYPE_SPARTOI_SWORD), &sword);
  EntityRec* a = posed("a", ENEMY_TYPE_SPARTOI_SWORD, &sword);
  EntityRec* b = posed("b", ENEMY_TYPE_SPARTOI_SWORD, &sword);
  ASSERT_TRUE(a && b);
  MSG_send(ENEMY_ACTIVATE, a, 1);
  EXPECT_EQ(35, sword.anims[ENEMY_ANIM_POSE - ENEMY_ANIM_DEATH]);
  MSG_send(ENEMY_ACTIVATE, b, 2);
  // The second activation overwrites the word the first one set: 35 becomes 36, for the first
  // enemy as well. Code that needs an enemy's own pose later cannot read it from this word.
  EXPECT_EQ(36, sword.anims[ENEMY_ANIM_POSE - ENEMY_ANIM_DEATH]);
  // The two status words are combined first, so the flag has to be set in both.
  EXPECT_TRUE(block(a)->status & block(b)->status & ENEMY_ST_DORMANT_POSE);
  unpose(a);
  unpose(b);
}

}  // namespace

namespace {

using EnemyTypeLoaders = ResUp;

TEST_F(EnemyTypeLoaders, TheTypesLoaderAndReleaserUseItsRowsAndTable) {
  // The Swordman's row 0 names "$(GLOBAL)/chars/SwordMan/SwordMan": the
  // written swordsman, found in any letter case.
  EnemyGroupLoadFn load = ENEMY_typeLoader(ENEMY_TYPE_SWORDMAN);
  EnemyGroupFlushFn release = ENEMY_typeReleaser(ENEMY_TYPE_SWORDMAN);
  ASSERT_TRUE(load && release);
  load(0, 0);
  EnemyTypeResources* t = ENEMY_typeResources(ENEMY_TYPE_SWORDMAN);
  EXPECT_EQ(1, t->groups[0].present);
  EXPECT_NE(nullptr, t->models[0]);
  release(0);
  // The release has to clear the mark and the model together; a group marked present without its
  // model would mislead the next user.
  EXPECT_EQ(0, t->groups[0].present);
  EXPECT_EQ(nullptr, t->models[0]);
  // A type without data and a number outside the range both answer null instead of a function, so
  // callers test the pointer before they call it.
  EXPECT_EQ(nullptr, ENEMY_typeLoader(ENEMY_TYPE_TALOS));
  EXPECT_EQ(nullptr, ENEMY_typeReleaser(-1));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
