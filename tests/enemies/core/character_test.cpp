// The character writer's texts and a written swordsman as an enemy's model.
#include <gtest/gtest.h>

#include "character_writer.h"
#include "enemies/enemy_fixture.h"
#include "world/anim/animator.h"

namespace EMBER_TEST_FILE {

namespace {

// Tests the text format of characters in three steps: bad texts are refused with an error that
// names the place, the built-in swordsman parses into the expected skeleton and clips, and the
// same swordsman, written to files, loads as an enemy's model. CHW_parse fills the character that
// CHW_write then turns into files, and the enemy's variant row names them.
TEST(CharacterWriter, ErrorsNameThePartAndTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "no skeleton"},
      {"bone a -\n", "line 1: the text starts with \"skeleton\""},
      {"skeleton\nbone a -\nskeleton\n", "line 3: the skeleton comes first, once"},
      {"clip idle\n", "line 1: a clip needs one role after the skeleton"},
      {"skeleton\nbone a -\nclip\n", "line 3: a clip needs one role after the skeleton"},
      {"skeleton\nbone a -\nclip idle\nclip idle\n", "line 4: a second clip idle"},
      {"skeleton\nbone a -\nbone b nosuch\n", "skeleton line 3"},
      {"# a comment\nskeleton\nbone a -\nclip walk\nlength 10\nfrobnicate\n", "clip walk line 6"},
  };
  for (const Case& c : cases) {
    ChwCharacter out;
    std::string error;
    EXPECT_EQ(0, CHW_parse(c.text, &out, &error)) << c.text;
    // Only the beginning of the error is compared, so more detail may follow it.
    EXPECT_EQ(0u, error.find(c.error)) << c.text << " gave " << error;
  }
}

TEST(CharacterWriter, TheSwordsmanHasItsBonesVolumesAndClips) {
  ChwCharacter c;
  std::string error;
  ASSERT_EQ(1, CHW_parse(CHW_swordsmanText(), &c, &error)) << error;
  ASSERT_EQ(6u, c.skeleton.bones.size());
  EXPECT_EQ("COLL:blade", c.skeleton.bones[5].name);
  ASSERT_EQ(2u, c.skeleton.coll.size());
  ASSERT_EQ(1u, c.skeleton.vars.size());
  EXPECT_EQ(3u, c.skeleton.vars[0].keys.size());
  ASSERT_EQ(3u, c.clips.size());
  // Clips keep the order of the text, so index 1 below is the walk.
  const char* roles[] = {"idle", "walk", "attack"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(roles[i], c.clips[i].first);
    // Every clip carries every skeleton bone in the skeleton's order.
    ASSERT_EQ(6u, c.clips[i].second.bones.size());
    EXPECT_EQ("Head", c.clips[i].second.bones[2].name);
  }
  EXPECT_FLOAT_EQ(20.0f, c.clips[1].second.length);
  // The walk moves the first bone, which therefore has two position keys.
  ASSERT_EQ(2u, c.clips[1].second.bones[0].pos.size());
  // The rest key of a bone the clip does not move.
  EXPECT_FLOAT_EQ(0.7f, c.clips[1].second.bones[2].pos[0].v[2]);
}

using CharacterModel = EnemyUp;

TEST_F(CharacterModel, AWrittenSwordsmanIsAnEnemysModel) {
  ChwCharacter c;
  std::string error;
  ASSERT_EQ(1, CHW_parse(CHW_swordsmanText(), &c, &error)) << error;
  // The files have to exist before the enemy takes its variant, since the model is loaded from
  // them.
  ASSERT_EQ(1, CHW_write(c, path("chars/swordman"), "swordman", "data/chars/swordman/swordman", &error)) << error;
  for (const char* role : {"idle", "walk", "attack"})
    EXPECT_TRUE(std::filesystem::exists(path("chars/swordman/" + CHW_clipFile("swordman", role))));
  // Static, because the enemy's block keeps a pointer to the rows after this function has
  // returned.
  static const EnemyVariantRow rows[] = {{0, "$(GLOBAL)/chars/swordman/swordman", "$(GLOBAL)/chars/swordman/swordman"},
                                         {7, nullptr, nullptr}};
  ENEMY_resetSteps();
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  // The rows must be in place before ENEMY_applyVariant, which picks the model from them.
  block(e)->variantRows = rows;
  ENEMY_applyVariant(e);
  HX_MODEL* model = ext(e)->model;
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->animator, nullptr);
  // These are all six bones of the skeleton, so finding each shows that no name was lost between
  // text and model.
  for (const char* bone : {"SwordmanPivot", "Pelvis", "Head", "Hand", "COLL:body", "COLL:blade"})
    EXPECT_GE(ANM_findBone(model->animator, bone), 0) << bone;
  installSteps();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
