// The knock-back reaction, dying with its drift, kills, death camera,
// feedback and end event, and the Diemos3 ally: following its anchor,
// keeping its distance, its held reaction, calling its anchor back and its
// dying beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "enemies/diemos/diemos_fixture.h"
#include "game/anim/animtable.h"
#include "game/player/player.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/file/env.h"

namespace EMBER_TEST_FILE {

namespace {

// Message handlers are plain functions without a user pointer, so the handler reaches the running
// test's list through this global. It is null outside a test, and the handler then records
// nothing.
std::vector<EntityRec*>* g_dyingKills = nullptr;
int dyingRecordKill(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (g_dyingKills) g_dyingKills->push_back(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

// DIEMOS_setAnchorCallbacks takes plain function pointers, so the fake answers and counts through
// globals. SetUp zeroes both for each test.
int g_dyingRecalls = 0;
int g_dyingPresent = 0;
int dyingPresent(EntityRec*) { return g_dyingPresent; }
void dyingRecall(EntityRec*) { ++g_dyingRecalls; }

class DiemosDying : public DiemosUp {
 protected:
  void SetUp() override {
    DiemosUp::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
    // checked here before anything is built on a half-made fixture.
    if (HasFatalFailure()) return;
    g_dyingKills = &kills_;
    MSG_addHandler(dyingRecordKill, ET_KILL, 0);
    g_dyingRecalls = g_dyingPresent = 0;
  }
  void TearDown() override {
    // Recording stops before the base teardown kills the entities that are left, so the list holds
    // only kills made while the test ran.
    MSG_removeHandler(dyingRecordKill, ET_KILL);
    g_dyingKills = nullptr;
    DiemosUp::TearDown();
  }
  // Reads row 1 of the root link's matrix, which is the model's Y axis. The bosses face along its
  // negative, so callers flip the sign.
  static VEC3 yAxis(EntityRec* e) {
    const MTX& m = MODEL_getRootLink(ext(e)->model)->local;
    return {m.m[1][0], m.m[1][1], m.m[1][2]};
  }
  // A Diemos3 beside a fixture boss standing in for its anchor.
  EntityRec* withAnchor(EntityRec** anchorOut, VEC3 at, VEC3 anchorAt) {
    // Returns null, with anchorOut untouched, when either entity could not be made. The encounter
    // record is only the address of an int member: what counts is that it is not null, because an
    // anchor without one is never called back.
    EntityRec* e = diemos(3, at, "d3");
    EntityRec* anchor = boss("anchor", anchorAt);
    if (!e || !anchor) return nullptr;
    bd(anchor)->encounterRecord = &anchorRecord_;
    DIEMOS_setAnchor(e, anchor);
    *anchorOut = anchor;
    return e;
  }
  // The record points into the fixture and is not a real one, so a test clears it while the anchor
  // still exists, before the teardown kills the anchor.
  void TearDownAnchor(EntityRec* anchor) { bd(anchor)->encounterRecord = nullptr; }
  std::vector<EntityRec*> kills_;
  int anchorRecord_ = 0;
};

TEST_F(DiemosDying, TheKnockBackReactionRisesSpeedsUpFiresTheBigLightAndResumes) {
  EntityRec* e = diemos(2, {5, 5, 0});
  ASSERT_NE(e, nullptr);
  *DIEMOS_stage(e) = 2;
  // The callback does nothing. The fake timers run only when something fires them, so the count of
  // 1 checked below comes from the reaction and not from 60 seconds passing.
  DIEMOS_globals()->bigLightTimer = g_gameHooks.front.UTIL_timerCreate(60.0f, [](void*) {}, nullptr);
  bd(e)->requests |= BOSS_RQ_HURT;
  frame(e);
  EXPECT_EQ(slotOf(e), DIEMOS_ANIM_REACTION_FLOOR);
  EXPECT_FALSE(bd(e)->requests & BOSS_RQ_HURT);
  ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_KNOCK_BACK_RISE));
  EXPECT_EQ(seen_.fired, 1);
  // Speeds are read from the family's shared animation table: 30 * 1.05 = 31.5 for the rise, and
  // 50 for the second idle.
  const AnimTableEntry* rise = ANIMTAB_find(DIEMOS_animTable(), DIEMOS_ANIM_KNOCK_BACK_RISE);
  EXPECT_FLOAT_EQ(rise->rate, 30.0f * 1.05f);
  EXPECT_FLOAT_EQ(ANIMTAB_find(DIEMOS_animTable(), DIEMOS_ANIM_IDLE2)->rate, 50.0f);
  ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_SWEEP_ATTACK));
  EXPECT_EQ(bd(e)->mode, 1);
  EXPECT_EQ(bd(e)->current, bd(e)->table->states[BOSS_DEFAULT]);
  EXPECT_EQ(st(e)->phase, DIEMOS_PHASE_NORMAL);
}

TEST_F(DiemosDying, DyingTurnsDriftsKillsTheGroupOnceAndEndsOnce) {
  struct Case {
    int32_t kind;
    VEC3 target;
    const char* camera;
  };
  // Kind 1 starts at (5, 5) and must face the Switch at (5, 15), a direction of (0, 1). Kind 2 has
  // no Switch and must face the origin, a direction of about (-0.707, -0.707).
  const Case cases[] = {{1, {5, 15, 0}, DIEMOS1_DIE_CAM}, {2, {0, 0, 0}, DIEMOS2_DIE_CAM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EntityRec* e = diemos(c.kind, {5, 5, 0}, ("d" + std::to_string(c.kind)).c_str());
    ASSERT_NE(e, nullptr);
    EntityRec* sw = c.kind == 1 ? fighter("Switch", true, c.target) : nullptr;
    useGroup();
    seen_.members.clear();
    // The kind is part of each name (m10 to m12, then m20 to m22), so the two cases never share an
    // entity name.
    for (int i = 0; i < 3; ++i) seen_.members.push_back(fighter(("m" + std::to_string(c.kind) + std::to_string(i)).c_str()));
    const std::vector<EntityRec*> members = seen_.members;
    // Making the entities and releasing those of the previous case can leave entries in both
    // lists. They are emptied last, so that what follows is this death's alone.
    kills_.clear();
    seen_.feedback.clear();
    bd(e)->requests |= BOSS_RQ_DYING;
    // The action pass alone: without a target the brains would turn the
    // boss back toward its old facing.
    BOSS_action(e);
    DiemosGlobals* g = DIEMOS_globals();
    EXPECT_EQ(g->dyingKind, c.kind);
    EXPECT_EQ(g->diemos2Dying, c.kind == 2 ? 1 : 0);
    // The members never leave the fake group: each is killed once.
    EXPECT_EQ(kills_, members);
    EXPECT_EQ(seen_.feedback, std::vector<int32_t>{12}) << "the special camera's";
    EXPECT_FLOAT_EQ(g->dyingDrift, 1.0f * 0.011363637f) << "no arena light: the least drift";
    // Facing the target: its negative Y axis points there.
    const VEC3 y = yAxis(e);
    const VEC3 at = ECOLL_modelPosition(e);
    VEC3 to = {c.target.x - at.x, c.target.y - at.y, 0};
    const float l = std::hypot(to.x, to.y);
    EXPECT_NEAR(-y.x, to.x / l, 1e-3f);
    EXPECT_NEAR(-y.y, to.y / l, 1e-3f);
    // Backing away at the drift speed.
    BOSS_action(e);
    const VEC3 next = ECOLL_modelPosition(e);
    // The drift is a length for each action pass, here about 0.0114 units. The tolerance is far
    // below that, so a boss that stands still fails. The next check tells backing away from moving
    // closer.
    EXPECT_NEAR(std::hypot(next.x - at.x, next.y - at.y), g->dyingDrift, 1e-4f);
    EXPECT_GT(std::hypot(next.x - c.target.x, next.y - c.target.y), l);
    // The limit turns a death that never finishes into a failed expectation instead of an endless
    // loop.
    for (int i = 0; i < 200 && !(ext(e)->gameFlags & GAMEFLAG_DEAD); ++i) frame(e);
    EXPECT_TRUE(ext(e)->gameFlags & GAMEFLAG_DEAD);
    // More frames after the dead flag: the second feedback, the end event and the group's kills
    // must not be repeated by a boss that is already dead.
    for (int i = 0; i < 5; ++i) frame(e);
    EXPECT_EQ(seen_.feedback, (std::vector<int32_t>{12, 14}));
    EXPECT_EQ(g->endEventStarted, 1);
    EXPECT_EQ(kills_.size(), members.size());
    for (EntityRec* m : members) release(m);
    // The fake group never drops a member, so it still holds the released pointers and is emptied
    // before the boss is released.
    seen_.members.clear();
    if (sw) release(sw);
    release(e);
    // g_player is a global that outlives the boss, so its input lock is put back to 0 for the next
    // case.
    g_player.noInput = 0;
  }
}

// The user pointer is a pair of the event handle to look for and a running count. The count is
// added to, not reset, so a later walk gives the right number only if the earlier one found 0.
int dyingCountRuns(int32_t handle, void* user) {
  auto* c = static_cast<std::pair<int32_t, int>*>(user);
  if (SeProcess* p = SE_getProcess(handle))
    if (p->event == c->first) ++c->second;
  return 0;
}

TEST_F(DiemosDying, TheEndEventRunsOnceUnlessSuppressed) {
  ENV_set("SEGMENT", dir_.c_str());
  struct Case {
    int32_t kind, suppressed, runs;
  };
  const Case cases[] = {{1, 0, 1}, {1, 1, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.suppressed));
    const std::string file = c.kind == 1 ? "Throneroom_end.se" : "G2_end.se";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before the event is loaded from it.
    std::ofstream(dir_ + "/" + file) << "[PARAMS] \nwaitFrame\n";
    const std::string path = "$(SEGMENT)/" + file;
    const int32_t handle = SE_loadEvent(path.c_str());
    ASSERT_GE(handle, 0);
    EntityRec* e = diemos(c.kind, {5, 5, 0}, ("d" + std::to_string(&c - cases)).c_str());
    ASSERT_NE(e, nullptr);
    // Set before the death starts. The boss must still die in a suppressed case; only the event is
    // left out.
    bd(e)->encounter[DIEMOS_ENC_END_SUPPRESSED] = c.suppressed;
    bd(e)->requests |= BOSS_RQ_DYING;
    std::pair<int32_t, int> runs = {handle, 0};
    for (int i = 0; i < 200 && !(ext(e)->gameFlags & GAMEFLAG_DEAD); ++i) frame(e);
    SE_forEachProcess(dyingCountRuns, &runs);
    EXPECT_EQ(runs.second, 0) << "not before the dead flag";
    for (int i = 0; i < 5; ++i) frame(e);
    SE_forEachProcess(dyingCountRuns, &runs);
    EXPECT_EQ(runs.second, c.runs);
    // The processes go before the event they run is unloaded, so none is left pointing at it.
    SE_killAllProcesses();
    SE_unloadEvent(path.c_str());
    release(e);
    g_player.noInput = 0;
  }
}

TEST_F(DiemosDying, Diemos3FollowsItsAnchorOnceItsWaveIsSpent) {
  EntityRec* anchor = nullptr;
  EntityRec* e = withAnchor(&anchor, {0, 0, 0}, {10, 0, 0});
  ASSERT_NE(e, nullptr);
  ASSERT_NE(player({20, 0, 0}), nullptr);
  DiemosState* s = st(e);
  struct Case {
    int32_t spawned;
    float health;
    VEC3 from;
    float expectX;  // after one frame's move along x
  };
  // Unhurt it heads for 5 units beyond the anchor, away from the player;
  // hurt, for the anchor while farther than 10; with its wave not spent it
  // stays.
  const Case cases[] = {{10, 2.0f, {0, 0, 0}, 0.075f},
                        {10, 1.0f, {-5, 0, 0}, -4.925f},
                        {10, 1.0f, {1, 0, 0}, 1.0f},
                        {3, 2.0f, {0, 0, 0}, 0.0f}};
  // With the anchor at 10 and the player at 20, the unhurt target is x = 5, so one step from 0
  // gives 0.075. Hurt at -5 the anchor is 15 away, so the step gives -4.925; hurt at 1 it is only
  // 9 away and nothing moves. The position is set anew each time because the steps would add up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectX);
    s->spawned = c.spawned;
    ext(e)->health = c.health;
    ECOLL_setModelPosition(e, c.from);
    DIEMOS_anchorFollow(e);
    EXPECT_NEAR(ECOLL_modelPosition(e).x, c.expectX, 1e-4f);
    EXPECT_NEAR(ECOLL_modelPosition(e).y, 0.0f, 1e-4f);
  }
  TearDownAnchor(anchor);
}

TEST_F(DiemosDying, TheKeepDistanceStepHoldsThePlayerOff) {
  EntityRec* e = diemos(1, {0, 0, 0});
  EntityRec* p = player({0, -2, 0});
  ASSERT_TRUE(e && p);
  struct Case {
    int32_t phase;
    float start, expect;
  };
  // Phase 2 pushes out to 3 units (2 becomes 3, 4 stays), phase 3 does not push at 2, and phase 4
  // pushes out to 1 (0.5 becomes 1).
  const Case cases[] = {{2, 2.0f, 3.0f}, {2, 4.0f, 4.0f}, {3, 2.0f, 2.0f}, {4, 0.5f, 1.0f}, {4, 2.0f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.phase) + " " + std::to_string(c.start));
    st(e)->phase = c.phase;
    ECOLL_setModelPosition(e, {0, -2.0f + c.start, 0});
    ECOLL_setModelPosition(p, {0, -2, 0});
    DIEMOS_lightApproach(e);
    // The approach step of phase 4 moves first (toward the player).
    const float d = ECOLL_modelPosition(e).y + 2.0f;
    // From 2 units the phase 4 approach shows as a shorter distance, so the table's expected value
    // is not used there. From 0.5 the minimum distance decides the result, whatever the approach
    // did.
    if (c.phase == 4 && c.start >= 1.0f) {
      EXPECT_LT(d, c.start);
    } else {
      EXPECT_NEAR(d, c.expect, 1e-4f);
    }
  }
}

TEST_F(DiemosDying, TheHeldReactionKeepsDiemos3BesideItsAnchor) {
  EntityRec* anchor = nullptr;
  EntityRec* e = withAnchor(&anchor, {8, 0, 0}, {10, 0, 0});
  ASSERT_NE(e, nullptr);
  DiemosState* s = st(e);
  s->flags |= DIEMOS_F_HELD;
  // The held place is the anchor's position plus direction times distance: 10 + (-1 * 2) = 8 along
  // x, where Diemos3 already stands.
  s->holdDirection = {-1, 0, 0};
  s->holdDistance = 2.0f;
  bd(e)->requests |= BOSS_RQ_HURT;
  frame(e);
  EXPECT_EQ(slotOf(e), DIEMOS_ANIM_DROP);
  // Only changes of animation are recorded, so frames spent in one animation count once. The sweep
  // attack at the end is the slot after the reaction is over.
  std::vector<int32_t> seenSlots = {slotOf(e)};
  for (int i = 0; i < 300 && bd(e)->current == bd(e)->table->states[BOSS_REACT]; ++i) {
    // The anchor moves; Diemos3 stays beside it.
    ECOLL_setModelPosition(anchor, {10.0f, 0.01f * i, 0});
    frame(e);
    if (seenSlots.back() != slotOf(e)) seenSlots.push_back(slotOf(e));
    // The last frame may already have left the reaction, and the hold with it, so the place is
    // checked only while the reaction lasts. The anchor moves 0.01 a frame against a tolerance of
    // 0.001, so lagging one frame behind would fail.
    if (bd(e)->current == bd(e)->table->states[BOSS_REACT]) {
      EXPECT_NEAR(ECOLL_modelPosition(e).x, 8.0f, 1e-3f);
      EXPECT_NEAR(ECOLL_modelPosition(e).y, 0.01f * i, 1e-3f);
    }
  }
  EXPECT_EQ(seenSlots, (std::vector<int32_t>{DIEMOS_ANIM_DROP, DIEMOS_ANIM_KNOCK_BACK, DIEMOS_ANIM_SWEEP_ATTACK,
                                             DIEMOS_ANIM_KNOCK_BACK_RISE, DIEMOS_ANIM_SWEEP_ATTACK}));
  EXPECT_FALSE(s->flags & DIEMOS_F_HELD);
  EXPECT_EQ(bd(e)->mode, 1);
  EXPECT_GT(ANIMTAB_find(DIEMOS_animTable(), DIEMOS_ANIM_RISE)->rate, 30.0f);
  TearDownAnchor(anchor);
}

TEST_F(DiemosDying, Diemos3CallsItsAnchorBackOnceItsWaveIsSpentAndItsGroupEmpty) {
  EntityRec* anchor = nullptr;
  EntityRec* e = withAnchor(&anchor, {0, 0, 0}, {10, 0, 0});
  ASSERT_NE(e, nullptr);
  DIEMOS_setAnchorCallbacks(dyingPresent, dyingRecall);
  useGroup();
  DiemosState* s = st(e);
  struct Case {
    int32_t spawned;
    bool pending, member, present;
    int recalls;
  };
  // The recall needs all four conditions at once: the wave spent at 10, no spawn pending, an empty
  // group and an anchor that is not present. Each later case breaks exactly one of them.
  const Case cases[] = {{10, false, false, false, 1}, {10, true, false, false, 0}, {10, false, true, false, 0},
                        {10, false, false, true, 0},  {3, false, false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    g_dyingRecalls = 0;
    seen_.gauge.clear();
    s->spawned = c.spawned;
    s->flags = c.pending ? DIEMOS_F_SPAWN_PENDING : 0u;
    seen_.members.clear();
    // The anchor serves as the member only because it is at hand; the group just has to be
    // non-empty.
    if (c.member) seen_.members.push_back(anchor);
    g_dyingPresent = c.present;
    DIEMOS_summonControl3(e);
    EXPECT_EQ(g_dyingRecalls, c.recalls);
    // The fight gauge is hidden in the same call as the recall, and is left alone when there is no
    // recall.
    EXPECT_EQ(seen_.gauge, c.recalls ? std::vector<int32_t>{1} : std::vector<int32_t>{});
  }
  // An anchor without its encounter record is not asked.
  seen_.members.clear();
  s->flags = 0;
  s->spawned = 10;
  g_dyingPresent = 0;
  // Everything else is as in the first case, which did recall, so the missing record alone
  // explains the 0.
  TearDownAnchor(anchor);
  g_dyingRecalls = 0;
  DIEMOS_summonControl3(e);
  EXPECT_EQ(g_dyingRecalls, 0);
}

TEST_F(DiemosDying, TheArrivalWaitsForItsAnimationThenRunsTheEventAndResumes) {
  ENV_set("SEGMENT", dir_.c_str());
  std::ofstream(dir_ + "/ColBoss_HOR.se") << "[PARAMS] p:e d:e a:e\nwaitFrame\n";
  const int32_t handle = SE_loadEvent("$(SEGMENT)/ColBoss_HOR.se");
  ASSERT_GE(handle, 0);
  ASSERT_NE(player({20, 0, 0}), nullptr);
  EntityRec* anchor = nullptr;
  EntityRec* e = withAnchor(&anchor, {0, 0, 0}, {10, 0, 0});
  ASSERT_NE(e, nullptr);
  // The arrival is entered by hand: its animation, mode 2 and the script function are set
  // directly, without the recall that would lead to it.
  BOSS_playAnim(bd(e)->animTable, DIEMOS_ANIM_REMATERIALISE, e);
  bd(e)->mode = 2;
  bd(e)->scriptState = DIEMOS_arrival;
  std::pair<int32_t, int> runs = {handle, 0};
  frame(e);
  SE_forEachProcess(dyingCountRuns, &runs);
  EXPECT_EQ(runs.second, 0);
  EXPECT_EQ(bd(e)->mode, 2);
  // The fixture's rematerialise clip is 10 frames long, so after one frame the event must not have
  // started, and 40 frames are the limit for it to finish.
  for (int i = 0; i < 40 && bd(e)->mode == 2; ++i) frame(e);
  SE_forEachProcess(dyingCountRuns, &runs);
  EXPECT_EQ(runs.second, 1);
  EXPECT_EQ(bd(e)->mode, 1);
  EXPECT_EQ(st(e)->phase, DIEMOS_PHASE_NORMAL);
  SE_killAllProcesses();
  SE_unloadEvent("$(SEGMENT)/ColBoss_HOR.se");
  TearDownAnchor(anchor);
}

TEST_F(DiemosDying, Diemos3DiesBesideItsAnchor) {
  EntityRec* anchor = nullptr;
  EntityRec* e = withAnchor(&anchor, {8, 0, 0}, {10, 0, 0});
  ASSERT_NE(e, nullptr);
  // The held place is (10, 0) + 2 * (0, 1) = (10, 2). Diemos3 starts at (8, 0), so y = 2 after a
  // single frame shows that it is placed there at once and does not walk.
  st(e)->holdDirection = {0, 1, 0};
  st(e)->holdDistance = 2.0f;
  bd(anchor)->stateFlags |= BOSS_SF_ACTIVE;
  bd(e)->requests |= BOSS_RQ_DYING;
  frame(e);
  EXPECT_EQ(slotOf(e), DIEMOS_ANIM_DROP);
  EXPECT_NEAR(ECOLL_modelPosition(e).y, 2.0f, 1e-3f);
  for (int i = 0; i < 300 && !(ext(e)->gameFlags & GAMEFLAG_DEAD); ++i) frame(e);
  EXPECT_TRUE(ext(e)->gameFlags & GAMEFLAG_DEAD);
  EXPECT_EQ(DIEMOS_globals()->diemos3ThinkAllowed, 1);
  TearDownAnchor(anchor);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
