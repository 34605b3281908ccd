// The player's linked segments: "BloodSword" emits between the bones of the
// player's model while the player lives, and stops reading them when the
// player is freed.
#include <gtest/gtest.h>

#include "fx/hooks/gamehooks.h"
#include "fx/layers/layers.h"
#include "fx/particles/groups.h"
#include "fx/particles/modellink.h"
#include "fx/particles/shapes.h"
#include "fx/psy_fixture.h"
#include "game/player_fixture.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"

namespace EMBER_TEST_FILE {

namespace {

class FxPlayer : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    if (HasFatalFailure()) return;
    psytest::startParticles();
    ASSERT_EQ(1, PART_setBasePath((dir_ + "/").c_str()));
    PsySystem s = psySystem("blood", 10);
    s.shape = PsyShape();
    s.shape->type = PART_SHAPE_LINKS;
    s.shape->mode = 1;
    PsySystem t = s;
    t.name = "drops";
    t.shape->mode = 0;
    writeFile("fx.psy", PSY_build(psyOneGroup("BloodSword", {s, t})));
    *PART_groupList() = PART_loadLibrary("fx.psy");
    ASSERT_NE(nullptr, *PART_groupList());
    FX_installGameHooks();
  }
  void TearDown() override {
    psytest::stopParticles();
    PART_setBasePath("");
    PlayerUp::TearDown();
  }
  static VEC3 emit(PartSystem* s) {
    PartParticle p = {};
    PART_emitFromShape(s, &p, 1.0f);
    return p.pos;
  }
};

TEST_F(FxPlayer, BloodSwordFollowsThePlayersBonesUntilThePlayerIsFreed) {
  EntityRec* player = spawn();
  ASSERT_NE(nullptr, player);
  PartGroup* g = PART_findGroup("BloodSword");
  HX_MODEL* model = ext(player)->model;
  ASSERT_NE(nullptr, model);
  HX_MTXLINK* bone = MODEL_getLink(model, static_cast<uint32_t>(ext(player)->bonePairs[0][0]));
  ASSERT_NE(nullptr, bone);
  for (PartSystem* s : psytest::listOf(g->systems)) {
    ASSERT_EQ(1, s->shape->links->count) << s->name;
    EXPECT_EQ(player, s->shape->links->pairs[0].entity);
  }
  // Wherever the bone is at the moment of emission.
  bone->world.m[3][0] = 7.0f;
  bone->world.m[3][1] = -3.0f;
  for (PartSystem* s : psytest::listOf(g->systems)) {
    const VEC3 p = emit(s);
    EXPECT_EQ(7.0f, p.x) << s->name;
    EXPECT_EQ(-3.0f, p.y) << s->name;
  }
  // A pair whose entity is no longer the one it was made for reads nothing.
  player->serial++;
  EXPECT_EQ(0.0f, emit(g->systems).x);
  player->serial--;

  MSG_send(ET_KILL, player);
  upkeep();
  for (PartSystem* s : psytest::listOf(g->systems)) {
    EXPECT_EQ(0, s->shape->links->count) << s->name;
    const VEC3 p = emit(s);
    EXPECT_EQ(0.0f, p.x);
    EXPECT_EQ(0.0f, p.y);
  }
}

TEST_F(FxPlayer, APairWithoutBonesAddsNothing) {
  PartGroup* g = PART_findGroup("BloodSword");
  const int32_t none[2][2] = {{-1, 3}, {2, 3}};
  EntityRec e = {};
  EXPECT_EQ(0, PART_addEntityModelLink(g, none, &e));
  const int32_t pair[2][2] = {{1, 2}, {-1, -1}};
  EXPECT_EQ(2, PART_addEntityModelLink(g, pair, &e));
  // Not live: the ends are not read.
  VEC3 a, b;
  EXPECT_EQ(0, part_linkEnds(&g->systems->shape->links->pairs[0], &a, &b));
  PART_removeModelLink(&e);
  EXPECT_EQ(0, g->systems->shape->links->count);
}

}  // namespace

namespace {

// A model system draws nothing of its own: marking one changes its render
// kind and stores the entity nowhere, whatever the render record's third word
// held.
TEST_F(FxPlayer, AddingAModelMarksTheSystemAndStoresNothing) {
  EntityRec* boss = plane("Boss", 0, 0);
  ASSERT_NE(nullptr, boss);
  PartSystem* s = PART_findSystem("blood", "BloodSword");
  uintptr_t word = 0x5eed;
  PartRender render = {2, nullptr, &word};
  s->render = &render;
  PART_HX_addModel("bloodsword", "BLOOD", "Nobody");
  EXPECT_EQ(2u, render.type);
  PART_HX_addModel("bloodsword", "BLOOD", "Boss");
  EXPECT_EQ(3u, render.type);
  EXPECT_EQ(&word, render.model);
  EXPECT_EQ(0x5eedu, word);
  s->render = nullptr;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
