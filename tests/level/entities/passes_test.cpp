// The game entities' passes: order, skipped entities, the flags snapshot,
// the own time factor and the positions the trigger tests start from.
#include <gtest/gtest.h>

#include "level/level_fixture.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"

namespace EMBER_TEST_FILE {

namespace {

// Probe entities carry callbacks that append to the shared trace and rate lists below, and the
// tests compare those lists with the order of visits they expect. A test makes its probes, lets
// upkeep apply priorities and kills, runs GAMENT_update and then reads the trace. Shadows are read
// from the fixture's record_ instead. The globals outlive a test, so SetUp empties them, and a
// test that updates more than once clears the trace in between.
std::vector<std::string> g_passTrace;
std::vector<float> g_passRates;

// A null name becomes "?", since a std::string must not be built from a null pointer.
std::string passName(EntityRec* e) { return ENTITY_getName(e) ? ENTITY_getName(e) : "?"; }
void passAction(EntityRec* e) { g_passTrace.push_back("a:" + passName(e)); }
void passInteraction(EntityRec* e) { g_passTrace.push_back("i:" + passName(e)); }
void passBrains(EntityRec* e) { g_passTrace.push_back("b:" + passName(e)); }
// Stores the rate as it stands during the callback, so a change that is undone right afterwards
// still shows. Entries carry no name: their index is the order of the visits.
void passRate(EntityRec*) { g_passRates.push_back(g_clockTiming.rate); }

// An action that makes a new probe, once, in the middle of the pass.
EntityRec* g_passBorn = nullptr;
void passGiveBirth(EntityRec* e) {
  passAction(e);
  // The pointer doubles as the once-only mark, and SetUp clears it for the next test.
  if (g_passBorn) return;
  entity_scriptNewFields("born", "PassProbeClass", nullptr, nullptr, 0);
  g_passBorn = ENTITY_findGlobal("born");
  if (!g_passBorn) return;
  // All three callbacks are set at once, so the newcomer leaves an entry in the pass that made it
  // and in the two that follow.
  GAME_ext(g_passBorn)->action = passAction;
  GAME_ext(g_passBorn)->interaction = passInteraction;
  GAME_ext(g_passBorn)->brains = passBrains;
}

// A brains callback that gives another entity a shadow after the brains
// pass went past it.
EntityRec* g_passShadowTarget = nullptr;
// The target must be set before the update runs, as it is used here without a check.
void passGiveShadow(EntityRec*) { GAME_ext(g_passShadowTarget)->gameFlags |= GAMEFLAG_SHADOW; }

class Passes : public LevelUp {
 protected:
  void SetUp() override {
    LevelUp::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function, so the failure has
    // to be asked for here.
    if (HasFatalFailure()) return;
    g_passTrace.clear();
    g_passRates.clear();
    g_passBorn = nullptr;
    g_passShadowTarget = nullptr;
    ASSERT_NE(ENTITY_registerClass("PassProbeClass", "GameEntityClass"), nullptr);
  }
  // Each pass leaves one entry per probe; a test that needs another behaviour overwrites a
  // callback afterwards. The tests that depend on the priority call upkeep before the update.
  EntityRec* probe(const char* name, int32_t priority) {
    EntityRec* e = make(name, "PassProbeClass");
    EXPECT_NE(e, nullptr);
    ENTITY_setPriority(e, priority);
    GameEntityExt* x = GAME_ext(e);
    x->action = passAction;
    x->interaction = passInteraction;
    x->brains = passBrains;
    return e;
  }
};

// The probes are made in the order late, early, middle, so neither the order of creation nor its
// reverse could pass for the sorted one.
TEST_F(Passes, EachPassWalksTheListInAscendingPriorityAfterTheOtherPassEnds) {
  probe("late", 2000);
  probe("early", 10);
  probe("middle", 1000);
  upkeep();
  GAMENT_update();
  EXPECT_EQ(g_passTrace, (std::vector<std::string>{"a:early", "a:middle", "a:late", "i:early", "i:middle", "i:late",
                                                   "b:early", "b:middle", "b:late"}));
}

TEST_F(Passes, ThePassesFollowTheChainAsItIsEdited) {
  probe("late", 2000);
  EntityRec* first = probe("first", 10);
  GAME_ext(first)->action = passGiveBirth;
  upkeep();
  // Made during the action pass at priority 1000: that pass already reaches
  // it, as a walk along the links does.
  GAMENT_update();
  EXPECT_EQ(g_passTrace, (std::vector<std::string>{"a:first", "a:born", "a:late", "i:first", "i:born", "i:late",
                                                   "b:first", "b:born", "b:late"}));
  // A new priority counts from the upkeep that applies it; a killed entity
  // is not visited again.
  ASSERT_NE(g_passBorn, nullptr);
  ENTITY_setPriority(g_passBorn, 1);
  // The kill comes before any upkeep, yet the very next update must already leave "first" out of
  // all three passes.
  MSG_send(ET_KILL, static_cast<void*>(first));
  g_passTrace.clear();
  GAMENT_update();
  EXPECT_EQ(g_passTrace, (std::vector<std::string>{"a:born", "a:late", "i:born", "i:late", "b:born", "b:late"}));
  upkeep();
  g_passTrace.clear();
  GAMENT_update();
  EXPECT_EQ(g_passTrace, (std::vector<std::string>{"a:born", "a:late", "i:born", "i:late", "b:born", "b:late"}));
  // Priorities 1000 and 1 both place "born" ahead of "late" at 2000; 3000 puts it behind, so the
  // order in the trace turns round.
  ENTITY_setPriority(g_passBorn, 3000);
  upkeep();
  g_passTrace.clear();
  GAMENT_update();
  EXPECT_EQ(g_passTrace, (std::vector<std::string>{"a:late", "a:born", "i:late", "i:born", "b:late", "b:born"}));
}

TEST_F(Passes, AShadowGivenLateInTheBrainsPassIsKeptInTheSameFrame) {
  g_passShadowTarget = make("early", "StaticModelClass", {"modelFile", "$(GLOBAL)/objects/static"});
  ASSERT_NE(g_passShadowTarget, nullptr);
  // At 10 the target comes before the giver at 20, so its own turn in the brains pass is over when
  // the flag is set. The record expected below must therefore come from work done after that turn.
  ENTITY_setPriority(g_passShadowTarget, 10);
  EntityRec* giver = probe("giver", 20);
  GAME_ext(giver)->brains = passGiveShadow;
  upkeep();
  GAMENT_update();
  ASSERT_EQ(record_.shadows.size(), 1u);
  EXPECT_EQ(record_.shadows[0].kind, HXW_SET_LIGHTSET);
  EXPECT_EQ(record_.shadows[0].desc.casters.instances[0], GAME_ext(g_passShadowTarget)->model);
}

TEST_F(Passes, ANullCallbackIsSkippedByItsPassOnlyAndTheSnapshotIsStillTaken) {
  EntityRec* e = probe("one", 1000);
  GameEntityExt* x = GAME_ext(e);
  x->action = nullptr;
  x->gameFlags = GAMEFLAG_DEAD | GAMEFLAG_ON_GROUND;
  // Starts at a value different from gameFlags, so the equality below can only come from a copy
  // made in this update.
  x->frameStartFlags = 0;
  GAMENT_update();
  EXPECT_EQ(g_passTrace, (std::vector<std::string>{"i:one", "b:one"}));
  EXPECT_EQ(x->frameStartFlags, GAMEFLAG_DEAD | GAMEFLAG_ON_GROUND);
}

TEST_F(Passes, DormantAndHijackedEntitiesSkipThePassesButKeepTheirShadows) {
  for (const char* how : {"dormant", "hijacked"}) {
    SCOPED_TRACE(how);
    // Both lists last across the rounds; clearing them here also drops whatever the previous
    // round's kill and upkeep recorded.
    record_.shadows.clear();
    g_passTrace.clear();
    EntityRec* e = make(how, "StaticModelClass", {"modelFile", "$(GLOBAL)/objects/static"});
    ASSERT_NE(e, nullptr);
    GameEntityExt* x = GAME_ext(e);
    x->action = passAction;
    x->gameFlags |= GAMEFLAG_SHADOW;
    // The loop's word is both the entity's name and the choice of message. It is wrapped in a
    // std::string so that characters are compared, not pointers.
    MSG_send(std::string(how) == "dormant" ? ET_DORMANT : ET_HIJACK, static_cast<void*>(e));
    GAMENT_update();
    EXPECT_TRUE(g_passTrace.empty());
    ASSERT_EQ(record_.shadows.size(), 1u);
    EXPECT_EQ(record_.shadows[0].kind, HXW_SET_LIGHTSET);
    EXPECT_EQ(record_.shadows[0].desc.casters.instances[0], x->model);
    MSG_send(ET_KILL, static_cast<void*>(e));
    upkeep();
  }
}

TEST_F(Passes, TheOwnTimeFactorScalesTheRateInsideItsCallbackOnly) {
  struct Case {
    float factor;
    float expected;
  };
  // From a rate of 30, factors 2 and 4 give the plain products 60 and 120, while 0.5 gives 20 and
  // not 15.
  const Case cases[] = {{2.0f, 60.0f}, {4.0f, 120.0f}, {0.5f, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    CLOCK_setRate(30.0f);
    g_passRates.clear();
    EntityRec* scaled = probe("scaled", 10);
    // Runs after the scaled probe, so its 30 shows that the rate is put back between two callbacks
    // and not just at the end of the pass.
    EntityRec* plain = probe("plain", 20);
    GAME_ext(scaled)->action = passRate;
    GAME_ext(plain)->action = passRate;
    GAME_ext(scaled)->gameFlags |= GAMEFLAG_OWN_TIME;
    GAME_ext(scaled)->timeFactor = c.factor;
    upkeep();
    GAMENT_update();
    ASSERT_EQ(g_passRates.size(), 2u);
    EXPECT_FLOAT_EQ(g_passRates[0], c.expected);
    EXPECT_FLOAT_EQ(g_passRates[1], 30.0f);
    EXPECT_FLOAT_EQ(g_clockTiming.rate, 30.0f);
    // Both go before the next round, which uses the same names again and expects exactly two
    // rates.
    MSG_send(ET_KILL, static_cast<void*>(scaled));
    MSG_send(ET_KILL, static_cast<void*>(plain));
    upkeep();
  }
}

TEST_F(Passes, TheActionPassMovesThePreviousPositionToTheTriggerStartAndAResetSetsBoth) {
  EntityRec* e = make("mover", "StaticModelClass", {"modelFile", "$(GLOBAL)/objects/static"});
  ASSERT_NE(e, nullptr);
  GameEntityExt* x = GAME_ext(e);
  HX_MTXLINK* root = MODEL_getRootLink(x->model);
  auto moveTo = [&](float px) {
    // Element [3][0] of the local matrix is the x translation; the link is updated after the
    // write.
    root->local.m[3][0] = px;
    HX_mtxLinkUpdate(root);
  };
  // Traced through x: the reset at 1 sets both fields to 1. After the move to 2, the update hands
  // the old 1 to the trigger start and stores 2 as previous; after the move to 5 they hold 2 and
  // 5. The start is thus one update behind.
  moveTo(1.0f);
  GAMENT_reset(e);
  EXPECT_FLOAT_EQ(x->previousPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(x->triggerStart.x, 1.0f);
  moveTo(2.0f);
  GAMENT_update();
  EXPECT_FLOAT_EQ(x->triggerStart.x, 1.0f);
  EXPECT_FLOAT_EQ(x->previousPosition.x, 2.0f);
  moveTo(5.0f);
  GAMENT_update();
  EXPECT_FLOAT_EQ(x->triggerStart.x, 2.0f);
  EXPECT_FLOAT_EQ(x->previousPosition.x, 5.0f);
}

TEST_F(Passes, FreezingHijacksPlayersEnemiesAndBossesOnly) {
  EntityRec* player = spawn();
  EntityRec* foe = enemy("foe");
  EntityRec* prop = make("prop", "StaticModelClass");
  ASSERT_TRUE(player && foe && prop);
  // A hijacked player keeps its record's bit clear and marks its data.
  GAMENT_freezeAll();
  EXPECT_TRUE(PLAYER_data(player)->flags & PLAYERFLAG_NO_CONTROL);
  EXPECT_TRUE(foe->flags & ENTITY_HIJACKED);
  EXPECT_FALSE(prop->flags & ENTITY_HIJACKED);
  GAMENT_unfreezeAll();
  EXPECT_FALSE(foe->flags & ENTITY_HIJACKED);
  EXPECT_FALSE(PLAYER_data(player)->flags & PLAYERFLAG_NO_CONTROL);
  // The command form names its entity in an 'E' argument. It freezes the prop that
  // GAMENT_freezeAll passed over, so the choice by kind belongs to that call and not to freezing
  // itself.
  SeArg arg = {};
  arg.letter = 'E';
  arg.v.p = prop;
  g_gameHooks.level.GAMENT_cmdFreeze(&arg, 1);
  EXPECT_TRUE(prop->flags & ENTITY_HIJACKED);
  g_gameHooks.level.GAMENT_cmdUnfreeze(&arg, 1);
  EXPECT_FALSE(prop->flags & ENTITY_HIJACKED);
}

}  // namespace

// A handler added to ENTITY_KILLED before the passes start (the fight
// messages add theirs at the game's first init stage) declares the name
// without parameters; the passes declare it again with its entity, so each
// handler added so far receives the killed entity.
void* g_passKilled = nullptr;
// Reads argument 0 as a pointer, which is where the sender's entity arrives once the message is
// declared with it.
int passOnKilled(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_passKilled = MSG_argPtr(args, 0);
  return 0;
}

TEST_F(Passes, AHandlerAddedBeforeThePassesStartReceivesTheKilledEntity) {
  // Takes away any earlier declaration, so that adding the handler declares the name anew with no
  // parameters, as the count of 0 confirms. GAMENT_passesInit has to come after that to test the
  // second declaration.
  MSG_undeclare("ENTITY_KILLED");
  ASSERT_NE(MSG_addHandler(passOnKilled, "ENTITY_KILLED", 0), nullptr);
  ASSERT_EQ(MSG_getParamCount(MSG_find("ENTITY_KILLED")), 0);
  GAMENT_passesInit();
  EntityRec* e = probe("victim", 10);
  // Cleared just before the send, so a match can only come from this message.
  g_passKilled = nullptr;
  MSG_send("ENTITY_KILLED", e);
  EXPECT_EQ(g_passKilled, e);
  MSG_removeHandler(passOnKilled, "ENTITY_KILLED");
}

}  // namespace EMBER_TEST_FILE
