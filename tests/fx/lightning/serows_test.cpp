// The game's "lightning." scripted-event rows through the fx record filled
// by the effects, on the special gate's two bolts.
#include <gtest/gtest.h>

#include "fx/hooks/gamehooks.h"
#include "fx/lightning/lightning.h"
#include "fx/psy_fixture.h"
#include "game/secommands_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Runs the "lightning.TC08Swap" row by name on the gate's two bolts and reads the result from the
// bolts themselves. SetUp starts the particles, installs the game hooks and then makes the bolts;
// TearDown shuts the lightning down before the particles.
class LightningRows : public SeGameTest {
 protected:
  void SetUp() override {
    SeGameTest::SetUp();
    if (HasFatalFailure()) return;
    psytest::startParticles();
    FX_installGameHooks();
    LIGHTNING_tc08Gate();
    one_ = LIGHTNING_findByName("lightning1");
    two_ = LIGHTNING_findByName("lightning2");
    ASSERT_TRUE(one_ && two_);
  }
  void TearDown() override {
    LIGHTNING_shutdown();
    psytest::stopParticles();
    SeGameTest::TearDown();
  }
  LightningBolt* one_ = nullptr;
  LightningBolt* two_ = nullptr;
};

TEST_F(LightningRows, ASwapExchangesTheNamedBoltsStartsAndTheirLook) {
  // Copies, because the swap changes what the bolts' pointers lead to.
  const VEC3 start1 = *one_->start, start2 = *two_->start, end1 = *one_->end;
  call("lightning.TC08Swap", {setgame::textArg("lightning1"), setgame::textArg("lightning2")});
  EXPECT_FLOAT_EQ(start2.x, one_->start->x);
  EXPECT_FLOAT_EQ(start1.x, two_->start->x);
  EXPECT_FLOAT_EQ(start1.z, two_->start->z);
  EXPECT_FLOAT_EQ(end1.x, one_->end->x);  // the ends stay
  EXPECT_FLOAT_EQ(0.15f, one_->branchiness);
  EXPECT_FLOAT_EQ(0.7f, two_->spread);
  // The second call puts the starts back and switches the look of both bolts from 0.15 back to
  // 0.05.
  call("lightning.TC08Swap", {setgame::textArg("lightning1"), setgame::textArg("lightning2")});
  EXPECT_FLOAT_EQ(start1.x, one_->start->x);
  EXPECT_FLOAT_EQ(0.05f, two_->branchiness);
}

TEST_F(LightningRows, AMissingNameDoesNothing) {
  const VEC3 start1 = *one_->start;
  call("lightning.TC08Swap", {setgame::textArg("lightning1"), setgame::textArg("lightning3")});
  // Names match by exact case. One unknown name, first or second, stops the whole swap, including
  // the change of look.
  call("lightning.TC08Swap", {setgame::textArg("Lightning1"), setgame::textArg("lightning2")});
  EXPECT_FLOAT_EQ(start1.x, one_->start->x);
  EXPECT_FLOAT_EQ(0.05f, one_->branchiness);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
