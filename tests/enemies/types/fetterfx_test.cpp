// The Fetter's particle effects: its copy of the group "FETTER" with "draw"
// and "suck" on the left hand and "shield" on the root, the suck at a Gimp
// with the shield on, and the copy gone with the Fetter.
#include <gtest/gtest.h>

#include "enemies/effects/effects_fixture.h"
#include "enemies/types/fetter.h"
#include "enemies/types/typeinfo.h"

namespace EMBER_TEST_FILE {

namespace {

class FetterParticles : public EffectsUp {
 protected:
  void SetUp() override {
    EffectsUp::SetUp();
    if (HasFatalFailure()) return;
    // The swordsman's files with the Fetter's hand.
    const std::string t =
        "skeleton\nlength 1\nbone \"Bip01 Pivot\" -\n"
        "bone \"cpBipAgPhob L Hand\" \"Bip01 Pivot\"\npos \"cpBipAgPhob L Hand\" 0 0.3 0 1.2\n"
        "clip idle\nlength 30\nloop\nbone \"Bip01 Pivot\" -\npos \"Bip01 Pivot\" 0 0 0 0\n";
    ChwCharacter c;
    std::string error;
    ASSERT_EQ(1, CHW_parse(t, &c, &error)) << error;
    ASSERT_EQ(1, CHW_write(c, path("chars/swordman"), "swordman", "data/chars/swordman/swordman", &error)) << error;
  }
};

TEST_F(FetterParticles, TheGroupCopyFollowsTheHandAndTheRootAndGoesWithTheFetter) {
  EntityRec* f = swordsman("f");
  EntityRec* g = swordsman("g", 0.0f, -3.0f);
  ASSERT_TRUE(f && g);
  block(f)->type = ENEMY_TYPE_FETTER;
  FETTER_createRecord(f);
  FetterState* r = FETTER_state(f);
  ASSERT_NE(r, nullptr);
  const uint16_t source = HX_PE_groupFindIdByName(engine_, "FETTER", g_enemyFx.group);
  ASSERT_NE(0, source);
  ASSERT_NE(0, r->group);
  EXPECT_NE(source, r->group);
  EXPECT_EQ(1, group(r->group)->enabled);
  HxPeSystem* draw = system(r->group, "draw");
  HxPeSystem* suck = system(r->group, "suck");
  HxPeSystem* shield = system(r->group, "shield");
  ASSERT_TRUE(draw && suck && shield);
  EXPECT_EQ(draw->id, r->drawSystem);
  EXPECT_EQ(suck->id, r->suckSystem);
  EXPECT_EQ(shield->id, r->shieldSystem);
  HX_MODEL* model = ext(f)->model;
  HX_MTXLINK* hand = MODEL_findLink(model, "cpBipAgPhob L Hand");
  ASSERT_NE(hand, nullptr);
  for (HxPeSystem* s : {draw, suck}) {
    EXPECT_EQ(hand, s->link.parent) << s->name;
    HX_MTXLINK* follows = linkOf(HX_PE_systemFindOp(engine_, static_cast<uint16_t>(s->id), 50));
    ASSERT_NE(follows, nullptr) << s->name;
    EXPECT_EQ(hand, follows->parent) << s->name;
  }
  EXPECT_EQ(MODEL_getRootLink(model), shield->link.parent);
  // The suck starts at the Gimp's root, and the shield with it; a failure
  // ends both.
  block(g)->type = ENEMY_TYPE_GIMP;
  block(g)->activity |= ENEMY_ACT_ACTIVE;
  ENEMY_refSet(&r->gimp, g);
  r->mode = FETTER_MODE_SUCK;
  FETTER_suckEnter(f);
  EXPECT_EQ(1, suck->active);
  EXPECT_EQ(1, shield->active);
  EXPECT_EQ(0, draw->active);
  EXPECT_FLOAT_EQ(-3.0f, suck->link.world.m[3][1]);
  FETTER_suckFail(f);
  EXPECT_EQ(1, suck->endRequested);
  EXPECT_EQ(1, shield->endRequested);
  // The Fetter class's free callback (the fixture's class is another).
  const uint16_t copy = r->group;
  FETTER_free(f);
  EXPECT_EQ(nullptr, block(f)->typeRecord);
  kill(f);
  EXPECT_EQ(nullptr, group(copy));
  EXPECT_NE(nullptr, group(source));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
