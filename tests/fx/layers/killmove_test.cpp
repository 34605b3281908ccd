// Killing-move effects: the started group and the blood decals asked of a
// recording world context.
#include <gtest/gtest.h>

#include "fx/layers/killmove.h"
#include "fx/layers_fixture.h"
#include "render/scene/mtxlink.h"
#include "render/world/worldcontext.h"
#include "world/loc/locint.h"

namespace EMBER_TEST_FILE {

using namespace layertest;

namespace {

// Globals, because the command function is a plain function and cannot reach the fixture; SetUp
// empties them before each test.
std::vector<HX_DECAL_DESC> g_decals;
int32_t g_otherCommands = 0;

// Copies each decal description by value, so the tests can read it after the call that asked for
// it has returned. Other commands are only counted, and the answer is null for all of them.
void* record(HX_CONTEXT*, int32_t kind, void* data) {
  if (kind == HXW_ADD_DECAL)
    g_decals.push_back(*static_cast<HX_DECAL_DESC*>(data));
  else
    ++g_otherCommands;
  return nullptr;
}

class KillingMoves : public LayersUp {
 protected:
  void SetUp() override {
    LayersUp::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the setup would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    g_decals.clear();
    g_otherCommands = 0;
    const int32_t id = HX_contextCreate("World");
    ASSERT_EQ(1, HX_contextSelect(id));
    HX_contextSetCommandFn(record);
    // Each slot points at its own element of decals_, which lets decalIndex turn a texture pointer
    // back into its slot number by subtraction.
    for (int32_t k = 0; k < PART_HX_DECALS; ++k) PART_HX_decalTextures[k] = &decals_[k];
    savedLoc_ = g_be.current;
    g_be.current = &location_;
    HX_mtxLinkInit(&link_);
    // Three different values, so that a swapped or lost coordinate shows in the decals'
    // translation row.
    MTX_translation(3, 4, 5, &link_.world);
    PsySystem a = spriteEmitter("a", 2), b = spriteEmitter("b", 2);
    g_ = load(psyOneGroup("KMStab", {a, b}));
    *PART_groupList() = g_;
    PART_allocParticles(g_);
  }
  void TearDown() override {
    // The location and the textures are members of the fixture, so the globals must let go of them
    // before it is destroyed.
    g_be.current = savedLoc_;
    for (HX_TEXTURE*& t : PART_HX_decalTextures) t = nullptr;
    LayersUp::TearDown();
  }
  int32_t decalIndex(const HX_DECAL_DESC& d) const { return static_cast<int32_t>(d.texture - decals_); }

  HX_TEXTURE decals_[PART_HX_DECALS] = {};
  LocationBlock location_ = {};
  LocationBlock* savedLoc_ = nullptr;
  HX_MTXLINK link_ = {};
  PartGroup* g_ = nullptr;
};

TEST_F(KillingMoves, AStabStartsItsGroupAndAsksSevenDecalsOwnedByTheLocation) {
  EXPECT_EQ(g_, PART_HX_killingMoveFx(&link_, "KMStab", 0));
  EXPECT_EQ(1, g_->status);
  EXPECT_EQ(&link_.world, g_->matrices[0]);
  ASSERT_EQ(7u, g_decals.size());
  EXPECT_EQ(0, g_otherCommands);
  for (const HX_DECAL_DESC& d : g_decals) {
    EXPECT_EQ(&location_, d.owner);
    // A range, as the test does not fix which texture each decal gets: 0 to 3 here, 5 to 8 for a
    // dark move.
    EXPECT_GE(decalIndex(d), 0);
    EXPECT_LE(decalIndex(d), 3);
    EXPECT_EQ(nullptr, d.callback);
    EXPECT_FLOAT_EQ(2.0f, d.width);
    EXPECT_FLOAT_EQ(2.0f, d.height);
    EXPECT_FLOAT_EQ(0.5f, d.nearFade);
    EXPECT_FLOAT_EQ(0.5f, d.farFade);
    EXPECT_FLOAT_EQ(5.0f, d.rayLength);
    EXPECT_EQ(1, d.blendMode);
    EXPECT_EQ(d.start + 2500, d.deadline);
    EXPECT_EQ(7000u, d.life);
    EXPECT_FLOAT_EQ(999999.0f, d.fadeRate);
    EXPECT_FLOAT_EQ(3.0f, d.matrix.m[3][0]);
    EXPECT_FLOAT_EQ(4.0f, d.matrix.m[3][1]);
    EXPECT_FLOAT_EQ(5.0f, d.matrix.m[3][2]);
    // Projected downward-ish: the z axis turned half a turn about x, tilted
    // by at most 0.6 radians.
    EXPECT_LT(d.matrix.m[2][2], -0.6f);
  }
}

TEST_F(KillingMoves, ASecondCallOnTheSameLinkStartsNothingButStillAsksDecals) {
  ASSERT_EQ(g_, PART_HX_killingMoveFx(&link_, "KMStab", 0));
  // Null here means that nothing new was started: the link's matrix already holds the first place
  // and is not added again. The decals are asked for all the same, 7 + 7 = 14.
  EXPECT_EQ(nullptr, PART_HX_killingMoveFx(&link_, "KMStab", 0));
  EXPECT_EQ(nullptr, g_->matrices[1]);
  EXPECT_EQ(14u, g_decals.size());
}

TEST_F(KillingMoves, ADarkMoveDrawsBlackWithTheDarkDecals) {
  ASSERT_EQ(g_, PART_HX_killingMoveFx(&link_, "KMStab", 1));
  for (PartSystem* s = g_->systems; s; s = s->next) EXPECT_TRUE(s->flags & PART_FL_BLACK);
  ASSERT_EQ(7u, g_decals.size());
  for (const HX_DECAL_DESC& d : g_decals) {
    EXPECT_GE(decalIndex(d), 5);
    EXPECT_LE(decalIndex(d), 8);
  }
  const std::vector<Vertex> v = vertices(render());
  // With no vertices the loop below would pass without checking a single colour.
  ASSERT_FALSE(v.empty());
  for (const Vertex& x : v) EXPECT_EQ(0xff000000u, x.colour);
}

TEST_F(KillingMoves, OnlyTheSixBloodNamesAskDecals) {
  struct Case {
    const char* name;
    int32_t dark;
    size_t decals;
  };
  // Names count only whole and in their exact case, so "kmstab" and "KMStab2" ask for nothing, and
  // a dark value of 2 asks for nothing even with a right name.
  const Case cases[] = {
      {"KMSpurt5Sec", 0, 7}, {"KMSpurt3Sec", 1, 7}, {"KMSlashLine", 0, 7}, {"KMSlashFan", 0, 7},
      {"KMGiblets", 0, 7},   {"kmstab", 0, 0},      {"KMStab2", 0, 0},     {"KMStab", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_decals.clear();
    PART_HX_killingMoveFx(&link_, c.name, c.dark);  // a missing group starts nothing
    EXPECT_EQ(c.decals, g_decals.size());
  }
  EXPECT_EQ(g_, PART_findGroup("kmstab"));  // the group search ignores case
}

TEST_F(KillingMoves, AGroupRunningOnAnotherMatrixGivesTheNewOneBackAndAsksNothing) {
  MTX other;
  MTX_identity(&other);
  ASSERT_EQ(g_, PART_addRefMatrix(g_, &other));
  // Null again, but unlike a second call on the same link this one asks for no decals, so the
  // return value alone does not tell the two apart.
  EXPECT_EQ(nullptr, PART_HX_killingMoveFx(&link_, "KMStab", 0));
  EXPECT_EQ(&other, g_->matrices[0]);
  EXPECT_EQ(nullptr, g_->matrices[1]);
  EXPECT_EQ(0, g_->status);
  EXPECT_EQ(0u, g_decals.size());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
