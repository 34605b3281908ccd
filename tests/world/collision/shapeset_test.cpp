/*
 * Tests sets of numbered collision shapes: making and freeing them, finding a shape by id, and
 * storing volumes and matrices in it. Sets and shapes come from element pools, so
 * COLL_initShapeSets must run before any set is made. Live sets form one list in the order of
 * their creation. The setters look the shape up by id, and the tests check both the stored volume
 * and the caller's, because setting a box changes the two alike.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "shell/core/memory.h"
#include "world/collision/pool.h"
#include "world/collision/shapeset.h"
#include "world/collision_fixture.h"
#include "world/volumes.h"

namespace EMBER_TEST_FILE {

namespace {

class ShapeSetTest : public CollMemFixture {
 protected:
  void SetUp() override {
    CollMemFixture::SetUp();
    ASSERT_EQ(1, COLL_initShapeSets());
  }
  void TearDown() override {
    COLL_shutdownShapeSets();
    CollMemFixture::TearDown();
  }
  static uint32_t namedBlocks() { return memtest::poolInfo(POOL_MEM_NAME).usedCount; }
};

TEST_F(ShapeSetTest, InitOnceShutdownAndInitAgain) {
  EXPECT_EQ(0, COLL_initShapeSets()) << "the pools exist";
  // This set is still alive at the shutdown, which has to empty the list as well as drop the
  // pools.
  COLL_newShapeSet(2);
  COLL_shutdownShapeSets();
  EXPECT_EQ(nullptr, COLL_firstShapeSet());
  EXPECT_EQ(nullptr, COLL_newShapeSet(1)) << "no pools, no sets";
  EXPECT_EQ(1, COLL_initShapeSets());
}

TEST_F(ShapeSetTest, NewSetsNumberTheirShapesAndJoinTheList) {
  CollShapeSet* a = COLL_newShapeSet(3);
  CollShapeSet* b = COLL_newShapeSet(1);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(3, a->count);
  int32_t id = 1;
  for (CollShape* s = a->first; s; s = s->next) EXPECT_EQ(id++, s->id);
  // Ids start at 1, so ending on 4 proves that there are exactly three shapes.
  EXPECT_EQ(4, id);
  EXPECT_EQ(a, COLL_firstShapeSet());
  EXPECT_EQ(b, a->next);
  EXPECT_EQ(nullptr, b->next);
}

TEST_F(ShapeSetTest, CountsAreTakenAsAByte) {
  EXPECT_EQ(nullptr, COLL_newShapeSet(0));
  EXPECT_EQ(nullptr, COLL_newShapeSet(256));
  const uint32_t before = namedBlocks();
  CollShapeSet* big = COLL_newShapeSet(255);
  ASSERT_NE(nullptr, big);
  EXPECT_EQ(255, big->count);
  // 255 shapes are one more than a block of 254 holds, so a single shape causes the second block.
  EXPECT_EQ(before + 2, namedBlocks()) << "a second block of 254 shapes (record and data)";
  COLL_freeShapeSet(big);
  EXPECT_EQ(before, namedBlocks()) << "the emptied second block is released";
  // 257 is 1 as a byte, just as 256 above is 0 and is refused like a plain 0.
  CollShapeSet* one = COLL_newShapeSet(257);
  ASSERT_NE(nullptr, one);
  EXPECT_EQ(1, one->count);
}

TEST_F(ShapeSetTest, FindShapeComparesTheLowByte) {
  CollShapeSet* set = COLL_newShapeSet(3);
  EXPECT_EQ(set->first, COLL_findShape(set, 1));
  // 257 is 0x101, whose low byte is 1.
  EXPECT_EQ(set->first, COLL_findShape(set, 257));
  EXPECT_EQ(set->first->next->next, COLL_findShape(set, 3));
  EXPECT_EQ(nullptr, COLL_findShape(set, 4));
  EXPECT_EQ(nullptr, COLL_findShape(set, 0));
  EXPECT_EQ(nullptr, COLL_findShape(nullptr, 1));
}

TEST_F(ShapeSetTest, FreeingASetTwiceOrOneNotInTheListDoesNothing) {
  CollShapeSet* a = COLL_newShapeSet(2);
  CollShapeSet* b = COLL_newShapeSet(2);
  CollShapeSet* c = COLL_newShapeSet(2);
  COLL_freeShapeSet(c);  // the tail
  EXPECT_EQ(nullptr, b->next);
  // The set has left the list by now, so the second call does not find it and must change nothing.
  COLL_freeShapeSet(c);
  CollShapeSet stranger = {};
  COLL_freeShapeSet(&stranger);
  COLL_freeShapeSet(nullptr);
  // Had c gone back to its pool twice, both new sets would be the same.
  CollShapeSet* d = COLL_newShapeSet(1);
  CollShapeSet* e = COLL_newShapeSet(1);
  EXPECT_NE(d, e);
  EXPECT_EQ(d, b->next) << "appended after the fixed tail";
  EXPECT_EQ(e, d->next);
  COLL_freeShapeSet(a);  // the head
  EXPECT_EQ(b, COLL_firstShapeSet());
}

TEST_F(ShapeSetTest, SettingAnOrientedBoxWithAMatrix) {
  CollShapeSet* set = COLL_newShapeSet(2);
  CollVolume box = vols::obox({1, 2, 3}, 0.5f, 0.25f, 2);
  // The axes are turned a quarter about z and the centre is off the origin, so the checks below
  // can tell that both were replaced by the origin and the plain axes.
  box.axisX = {0, 1, 0};
  box.axisY = {-1, 0, 0};
  MTX m;
  MTX_translation(5, 6, 7, &m);
  CollShape* shape = COLL_setShapeWithMatrix(set, 2, &box, &m);
  ASSERT_EQ(COLL_findShape(set, 2), shape);
  for (const CollVolume* v : {&box, &shape->volume}) {
    EXPECT_EQ(0.0f, v->pos.x);
    EXPECT_EQ(0.0f, v->pos.y);
    EXPECT_EQ(0.0f, v->pos.z);
    EXPECT_EQ(1.0f, v->axisX.x);
    EXPECT_EQ(0.0f, v->axisX.y);
    EXPECT_EQ(1.0f, v->axisY.y);
    EXPECT_EQ(0.0f, v->axisY.x);
    EXPECT_EQ(1.0f, v->axisZ.z);
    EXPECT_EQ(0.5f, v->ext.x) << "extents kept";
    EXPECT_EQ(2.0f, v->ext.z);
  }
  // The volume points at the shape's own copy of the matrix, so it does not depend on the local
  // one.
  EXPECT_EQ(&shape->matrix, shape->volume.matrix);
  EXPECT_EQ(0, std::memcmp(&m, &shape->matrix, sizeof m));
  EXPECT_EQ(nullptr, box.matrix) << "the caller's matrix word stays";
  // The matrix alone places the box.
  const CollVolume p = vols::point(5.4f, 6, 8.5f);
  EXPECT_EQ(0.0f, COLL_volumeDistance(&shape->volume, &p));

  MTX moved;
  MTX_translation(0, 0, 0, &moved);
  EXPECT_EQ(shape, COLL_setShapeMatrix(set, 2, &moved));
  // With no translation the box sits at the origin and the point is far outside, which reads as
  // -1.
  EXPECT_EQ(-1.0f, COLL_volumeDistance(&shape->volume, &p));
  EXPECT_EQ(nullptr, COLL_setShapeMatrix(set, 3, &moved));
}

TEST_F(ShapeSetTest, SettersRefuseKindZeroAndMissingIds) {
  CollShapeSet* set = COLL_newShapeSet(1);
  MTX m;
  MTX_identity(&m);
  CollVolume none = vols::make(COLL_NONE);
  EXPECT_EQ(nullptr, COLL_setShapeWithMatrix(set, 1, &none, &m));
  EXPECT_EQ(nullptr, COLL_setShape(set, 1, &none));
  // This setter takes even a volume without a kind, so a caller that needs the check must make it.
  EXPECT_EQ(set->first, COLL_setShapeKeepCentre(set, 1, &none)) << "no kind check here";
  CollVolume s = vols::sphere({1, 0, 0}, 2);
  EXPECT_EQ(nullptr, COLL_setShapeWithMatrix(set, 2, &s, &m));
  EXPECT_EQ(nullptr, COLL_setShape(set, 2, &s));
}

TEST_F(ShapeSetTest, SetShapeKeepsTheCallersMatrixWordAndKeepCentreThePosition) {
  CollShapeSet* set = COLL_newShapeSet(2);
  MTX m;
  MTX_identity(&m);
  CollVolume box = vols::obox({1, 2, 3}, 1, 1, 1);
  box.axisX = {0, 1, 0};
  box.matrix = &m;
  CollShape* shape = COLL_setShape(set, 1, &box);
  // Unlike COLL_setShapeWithMatrix, this stores the pointer it was given, so the matrix stays the
  // caller's to keep alive.
  EXPECT_EQ(&m, shape->volume.matrix);
  EXPECT_EQ(0.0f, shape->volume.pos.x);
  EXPECT_EQ(1.0f, shape->volume.axisX.x);

  CollVolume kept = vols::obox({1, 2, 3}, 1, 1, 1);
  kept.axisX = {0, 1, 0};
  shape = COLL_setShapeKeepCentre(set, 2, &kept);
  // The centre stays at (1, 2, 3); only the axes are straightened.
  EXPECT_EQ(1.0f, shape->volume.pos.x);
  EXPECT_EQ(3.0f, shape->volume.pos.z);
  EXPECT_EQ(1.0f, shape->volume.axisX.x);
  EXPECT_EQ(0.0f, shape->volume.axisX.y);
  EXPECT_EQ(1.0f, kept.axisX.x) << "the caller's volume too";
}

// The memory started here is 1048576 bytes, less than the 1228800 of the named pool. EXPECT_EXIT
// runs the block in a child process, so the halt does not end the test run.
TEST(ShapeSetDeathTest, PoolsThatCannotBeMadeHaltTheProcess) {
  // A root pool too small for "MEMPOOL POOL".
  EXPECT_EXIT(
      {
        memtest::startMemory(0, nullptr, 0, 1u << 20);
        COLL_initShapeSets();
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
