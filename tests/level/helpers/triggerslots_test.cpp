// The level record's trigger slots the boss arena lights read: a trigger's
// first shape and its placement link for every trigger class, none for any
// other entity.
#include <gtest/gtest.h>

#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "level/helpers/helper_fixture.h"
#include "world/collision/shapeset.h"

namespace EMBER_TEST_FILE {

namespace {

// Asks the level hooks for a trigger's shape and link, and compares the answers with what the
// trigger itself holds. Entities of other classes and null must give null from both. One sphere is
// also resized and moved by script, to show that the hooks reach its current values.
class TriggerSlots : public HelperUp {};

TEST_F(TriggerSlots, EveryTriggerClassAnswersItsShapeAndLinkAndOthersNone) {
  const GameLevelHooks& level = g_gameHooks.level;
  for (const char* cls : {"SphereClass", "BoxClass", "PlaneClass", "DeathTriggerClass"}) {
    SCOPED_TRACE(cls);
    EntityRec* t = make((std::string("t") + cls).c_str(), cls);
    ASSERT_NE(t, nullptr);
    HitVolumeSet* set = TRIGGER_collision(t);
    // The expected value follows the trigger: a class without a collision set must answer null
    // here, yet still has a link.
    EXPECT_EQ(level.TRIGGER_shape(t), set ? COLL_findShape(set->shapes, 1) : nullptr);
    EXPECT_EQ(level.TRIGGER_link(t), &HELPER_base(t)->link);
  }
  EntityRec* umbra = make("umbra", "SphereClass");
  run("Global.umbra:setRadius(2.5)\nGlobal.umbra:setPos(vector(1, 2, 3))\n");
  ASSERT_NE(umbra, nullptr);
  CollShape* shape = level.TRIGGER_shape(umbra);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->volume.kind, COLL_SPHERE);
  EXPECT_FLOAT_EQ(shape->volume.dims.x, 2.5f);
  // Row 3 holds the translation, so this is the y of (1, 2, 3).
  EXPECT_FLOAT_EQ(level.TRIGGER_link(umbra)->world.m[3][1], 2.0f);

  for (const char* cls : {"HelperClass", "CounterClass"}) {
    EntityRec* other = make((std::string("o") + cls).c_str(), cls);
    ASSERT_NE(other, nullptr) << cls;
    EXPECT_EQ(level.TRIGGER_shape(other), nullptr) << cls;
    EXPECT_EQ(level.TRIGGER_link(other), nullptr) << cls;
  }
  EXPECT_EQ(level.TRIGGER_shape(nullptr), nullptr);
  EXPECT_EQ(level.TRIGGER_link(nullptr), nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
