// The boss state machine: the state change and the direct switch, the
// modes, the forced hurt reaction and the reaction choosers.
#include <gtest/gtest.h>

#include "enemies/boss/boss_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Checks when a boss state runs and when it sees its entry, that is, a call in which current
// differs from previous. The first cases put two small functions in the boss's state table:
// smSwitcher, which passes control on at once, and smHub, which counts its calls and entries in
// g_smHub. The hurt and chooser cases use the fixture's boss as it is and read the reaction
// messages it sends. SetUp clears the counts for each case.
struct SmCounts {
  int calls = 0;
  int entries = 0;
};
SmCounts g_smHub;

// Entry 6 of the recording table switches to entry 9 on its first call.
void smSwitcher(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  // The entry test limits the switch to the first call. The change happens while the outer
  // BOSS_changeState is still running this state.
  if (d->current != d->previous) BOSS_changeState(e, BOSS_ALERT);
}
void smHub(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  g_smHub.calls++;
  if (d->current != d->previous) g_smHub.entries++;
}

class BossStateMachine : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    g_smHub = SmCounts();
  }
  // Puts both functions in the table and clears current, so a case starts with no state running
  // and its first change is a real one.
  EntityRec* recording(const char* name) {
    EntityRec* e = boss(name);
    if (!e) return nullptr;
    bd(e)->table->states[BOSS_DEFAULT] = smSwitcher;
    bd(e)->table->states[BOSS_ALERT] = smHub;
    bd(e)->current = nullptr;
    return e;
  }
};

TEST_F(BossStateMachine, AStateSwitchedToDuringAnotherRunsAtOnceAndSeesItsEntryOnce) {
  EntityRec* e = recording("b");
  ASSERT_NE(e, nullptr);
  BOSS_changeState(e, BOSS_DEFAULT);
  // One BOSS_changeState runs the switcher and, inside it, the hub: one call, one entry. Since
  // previous is the hub afterwards, three more actions raise the calls to 4 and the entries stay
  // at 1.
  EXPECT_EQ(g_smHub.calls, 1);
  EXPECT_EQ(g_smHub.entries, 1);
  EXPECT_EQ(bd(e)->current, smHub);
  EXPECT_EQ(bd(e)->previous, smHub);
  for (int i = 0; i < 3; ++i) BOSS_action(e);
  EXPECT_EQ(g_smHub.calls, 4);
  EXPECT_EQ(g_smHub.entries, 1);
}

TEST_F(BossStateMachine, TheDirectSwitchRunsItsTargetWithoutAnEntry) {
  EntityRec* e = recording("b");
  ASSERT_NE(e, nullptr);
  BOSS_switchDirect(e, BOSS_ALERT);
  EXPECT_EQ(g_smHub.calls, 1);
  // The hub ran but found current equal to previous, so a state that sets itself up on entry would
  // not do so here.
  EXPECT_EQ(g_smHub.entries, 0);
}

TEST_F(BossStateMachine, ModeZeroClearsThePreviousStateSoTheEntryRunsAgainInModeOne) {
  EntityRec* e = recording("b");
  ASSERT_NE(e, nullptr);
  BOSS_changeState(e, BOSS_DEFAULT);
  BOSS_action(e);
  EXPECT_EQ(g_smHub.entries, 1);
  // The change and one action have made two calls by now. The two actions in mode 0 add none, but
  // they clear previous, so the first action in mode 1 is an entry again.
  bd(e)->mode = 0;
  BOSS_action(e);
  BOSS_action(e);
  EXPECT_EQ(g_smHub.calls, 2);
  EXPECT_EQ(bd(e)->previous, nullptr);
  bd(e)->mode = 1;
  BOSS_action(e);
  EXPECT_EQ(g_smHub.calls, 3);
  EXPECT_EQ(g_smHub.entries, 2);
  BOSS_action(e);
  EXPECT_EQ(g_smHub.entries, 2);
}

TEST_F(BossStateMachine, TheHurtRequestRestartsTheReactionFromItsEntryEvenWhenInIt) {
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  bd(e)->requests |= BOSS_RQ_HURT;
  BOSS_action(e);
  EXPECT_EQ(bd(e)->current, BOSS_reactState);
  EXPECT_EQ(bossCount(BOSS_REACTION), 1);
  EXPECT_NE(ext(e)->gameFlags & BOSS_GF_IN_REACTION, 0u);
  EXPECT_EQ(bd(e)->requests & BOSS_RQ_HURT, 0u);
  BOSS_action(e);
  EXPECT_EQ(bossCount(BOSS_REACTION), 1);
  // The boss is already in the reaction, and the action before this one sent nothing new. The
  // request forces a second entry and with it a second message.
  bd(e)->requests |= BOSS_RQ_HURT;
  BOSS_action(e);
  EXPECT_EQ(bossCount(BOSS_REACTION), 2);
  EXPECT_EQ(bd(e)->current, BOSS_reactState);
}

TEST_F(BossStateMachine, WithoutARowOfTheKeyTheChooserGivesAnimationZeroAndStillSendsIndexZero) {
  // A row holds key, animation, weight and filter. The only row has key 0, so asking for key 1
  // matches nothing; index 0 in the message is therefore no proof that row 0 was taken.
  reactions_.assign({{0, 11, 1.0f, 0}});
  tuning_.reactions = reactions_.data();
  tuning_.reactionCount = 1;
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(BOSS_chooseReaction(e, 1, 0), 0);
  ASSERT_EQ(bossCount(BOSS_REACTION), 1);
  EXPECT_EQ(bossMessages_[0].i, 0);
  EXPECT_EQ(bossMessages_[0].a, e);
  // No rows at all.
  tuning_.reactionCount = 0;
  bossMessages_.clear();
  EXPECT_EQ(BOSS_chooseReaction(e, 0, 0), 0);
  ASSERT_EQ(bossCount(BOSS_REACTION), 1);
  EXPECT_EQ(bossMessages_[0].i, 0);
}

TEST_F(BossStateMachine, TheWeightedChoiceIsSeededAndAFilterOfZeroMatchesAny) {
  reactions_.assign({{1, 20, 5.0f, 0}, {0, 11, 1.0f, 0}, {0, 12, 3.0f, 5}, {0, 13, 1.0f, 6}});
  // The pointer is taken after assign, which may move the vector's storage.
  tuning_.reactions = reactions_.data();
  tuning_.reactionCount = 4;
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  auto draw = [&](uint32_t seed, int n) {
    RAND_seed(seed);
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(BOSS_chooseReaction(e, 0, 5));
    return out;
  };
  const std::vector<int32_t> a = draw(99, 400);
  EXPECT_EQ(a, draw(99, 400));
  int n11 = 0, n12 = 0, other = 0;
  for (int32_t id : a) (id == 11 ? n11 : id == 12 ? n12 : other)++;
  // Row 1 (filter 0) and row 2 (filter 5) weigh 1 : 3; row 3 never matches.
  EXPECT_EQ(other, 0);
  // Weights 1 and 3 share 400 draws as about 100 to 300, so these bounds leave wide room for
  // chance.
  EXPECT_GT(n11, 50);
  EXPECT_GT(n12, 2 * n11);
  // The message names the index of the row taken.
  bossMessages_.clear();
  RAND_seed(99);
  const int32_t id = BOSS_chooseReaction(e, 0, 5);
  ASSERT_EQ(bossCount(BOSS_REACTION), 1);
  // The index counts all rows, also the one of key 1 in front, so animation 11 is row 1 and 12 is
  // row 2.
  EXPECT_EQ(bossMessages_[0].i, id == 11 ? 1 : 2);
  // Filter 6 sees rows 1 and 3.
  RAND_seed(3);
  for (int i = 0; i < 50; ++i) {
    const int32_t k = BOSS_chooseReaction(e, 0, 6);
    EXPECT_TRUE(k == 11 || k == 13) << k;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
