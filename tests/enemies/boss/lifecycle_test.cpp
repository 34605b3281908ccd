// Activation, the restart through entry 0 and dying; creation defaults and
// the class set-up.
#include <gtest/gtest.h>

#include "enemies/boss/boss_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Follows a boss from creation through activation and restart to death, checking its state, flags
// and messages at each stage. Most steps are forced by sending a message, raising a request or
// flag, or planting a fatal hit, and then running the action or a whole frame. The hook below
// counts brains passes, which lets the dying test show that they stop once the boss is dead.
int g_lcBrainsHooks = 0;
void lcBrainsHook(EntityRec*) { g_lcBrainsHooks++; }

class BossLifecycle : public BossUp {};

TEST_F(BossLifecycle, CreationSetsTheDefaultsAndTheClassSetUpRegistersTheKinds) {
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  EXPECT_EQ(d->level, 1);
  EXPECT_EQ(d->stateFlags, uint32_t{BOSS_SF_PATHS});
  EXPECT_EQ(d->forcedSequence, -1);
  EXPECT_EQ(d->kindWords39[0], 1);
  EXPECT_EQ(d->kindWords39[1], 1);
  EXPECT_FLOAT_EQ(d->vars.health, 2.0f);
  EXPECT_EQ(d->vars.maxAlerts, 2);
  EXPECT_FLOAT_EQ(d->vars.alertWaitTime, 0.6f);
  EXPECT_FLOAT_EQ(ext(e)->visualRange, 35.0f);
  EXPECT_FLOAT_EQ(ext(e)->visualFov, 60.0f);
  EXPECT_FLOAT_EQ(ext(e)->invulnerabilityTime, 0.2f);
  EXPECT_NE(ext(e)->gameFlags & GAMEFLAG_SHADOW, 0u);
  EXPECT_NE(ext(e)->worldCollide, nullptr);
  EXPECT_EQ(ext(e)->action, BOSS_action);
  // The six class names share one type code, so the kind of boss cannot be told from the code
  // alone.
  for (const char* name : {"Phobos1Class", "Phobos2Class", "Phobos3Class", "Diemos1Class", "Diemos2Class",
                           "Diemos3Class"}) {
    EntityClassDef* cls = ENTITY_findClass(name);
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_EQ(cls->typeCode, BOSS_CLASS_KIND) << name;
  }
  ASSERT_NE(ENTITY_findClass("BossNonCollModelClass"), nullptr);
  EXPECT_EQ(ENTITY_findClass("BossNonCollModelClass")->typeCode, 16u);
  EXPECT_GE(SE_findCommand("boss.forceKill"), 0);
  // The template is refilled on every call; a kind's copy keeps its own.
  g_boss.templ.states[BOSS_DEFAULT] = nullptr;
  // The entry was cleared just before, so finding it filled again shows that the call rewrites the
  // template.
  BOSS_classInit();
  EXPECT_EQ(g_boss.templ.states[BOSS_DEFAULT], BOSS_defaultState);
  EXPECT_EQ(g_boss.registry[0].key, -1);
}

TEST_F(BossLifecycle, TheTwoBossesCastNoShadowAfterActivation) {
  struct Case {
    int32_t identity;
    bool shadow;
  };
  // Creation gives every boss a shadow, and activation takes it from identities 0 and 1 only. The
  // identity must therefore be set before the message is sent.
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.identity);
    EntityRec* e = boss("b");
    ASSERT_NE(e, nullptr);
    bd(e)->identity = c.identity;
    MSG_send(BOSS_ACTIVATE, e);
    EXPECT_NE(bd(e)->stateFlags & BOSS_SF_ACTIVE, 0u);
    EXPECT_EQ((ext(e)->gameFlags & GAMEFLAG_SHADOW) != 0, c.shadow);
    MSG_send(BOSS_DEACTIVATE, e);
    EXPECT_EQ(bd(e)->stateFlags & BOSS_SF_ACTIVE, 0u);
    MSG_send(ET_KILL, e);
    upkeep();
  }
  // A dead boss is not activated.
  EntityRec* e = boss("dead");
  ASSERT_NE(e, nullptr);
  ext(e)->gameFlags |= GAMEFLAG_DEAD;
  MSG_send(BOSS_ACTIVATE, e);
  EXPECT_EQ(bd(e)->stateFlags & BOSS_SF_ACTIVE, 0u);
}

TEST_F(BossLifecycle, EntryZeroWithTheRestartFlagRestoresHealthEntersDefaultAndActivates) {
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  ext(e)->maxHealth = 10.0f;
  ext(e)->health = 3.0f;
  // Dying, entry 0 holds the boss (its entry clears the restart flag); the
  // flag raised afterwards brings it back.
  bd(e)->requests |= BOSS_RQ_DYING;
  BOSS_changeState(e, BOSS_THINK);
  EXPECT_EQ(bd(e)->current, BOSS_think);
  // One action while dying and without the restart flag: the boss stays in entry 0 and its health
  // stays at 3.
  BOSS_action(e);
  EXPECT_EQ(bd(e)->current, BOSS_think);
  EXPECT_FLOAT_EQ(ext(e)->health, 3.0f);
  ext(e)->gameFlags |= BOSS_GF_RESTART;
  // Raised so that the restart can be seen to drop requests left from before.
  bd(e)->requests |= BOSS_RQ_ATTACK | BOSS_RQ_ENGAGED;
  // This single action does the whole restart: health goes from 3 to 10, the default state is
  // entered, and the activation is sent and takes effect.
  BOSS_action(e);
  EXPECT_FLOAT_EQ(ext(e)->health, 10.0f);
  EXPECT_EQ(bd(e)->current, BOSS_defaultState);
  EXPECT_EQ(bossCount(BOSS_ACTIVATE), 1);
  EXPECT_NE(bd(e)->stateFlags & BOSS_SF_ACTIVE, 0u);
  EXPECT_EQ(ext(e)->gameFlags & BOSS_GF_RESTART, 0u);
  EXPECT_EQ(ext(e)->gameFlags & (BOSS_GF_LOCK_ON | BOSS_GF_4), uint32_t{BOSS_GF_LOCK_ON | BOSS_GF_4});
  EXPECT_EQ(bd(e)->requests & (BOSS_RQ_DYING | BOSS_RQ_ATTACK | BOSS_RQ_ENGAGED), 0u);
  // Without the flag and without dying, entry 0 passes straight on.
  bd(e)->current = nullptr;
  bossMessages_.clear();
  BOSS_changeState(e, BOSS_THINK);
  // The change to entry 0 ends in the default state within the same call, without an action in
  // between.
  EXPECT_EQ(bd(e)->current, BOSS_defaultState);
  EXPECT_EQ(bossCount(BOSS_ACTIVATE), 0);
}

TEST_F(BossLifecycle, DyingPlaysTheKeyOneAnimationThenDeactivatesAndLeavesThePasses) {
  // Dying uses the reaction with key 1, so kHurt is the animation to expect here; key 0 holds
  // another one to tell them apart.
  reactions_.assign({{0, enemystates::kIdle, 1.0f, 0}, {1, enemystates::kHurt, 1.0f, 0}});
  tuning_.reactions = reactions_.data();
  tuning_.reactionCount = 2;
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  g_lcBrainsHooks = 0;
  bd(e)->brainsHook = lcBrainsHook;
  MSG_send(BOSS_ACTIVATE, e);
  ext(e)->health = ext(e)->maxHealth = 5.0f;
  // A fatal hit.
  ext(e)->pendingHit.damage = 50.0f;
  // One frame takes the damage, enters entry 0 and starts the dying animation. Health stops at 0
  // and does not fall to -45.
  frame(e);
  EXPECT_FLOAT_EQ(ext(e)->health, 0.0f);
  EXPECT_EQ(bd(e)->current, BOSS_think);
  EXPECT_EQ(BOSS_anim(e, BOSS_ANIM_DYING), enemystates::kHurt);
  ASSERT_NE(BOSS_rootNode(e), nullptr);
  EXPECT_EQ(BOSS_rootNode(e)->id, enemystates::kHurt);
  int n = 0;
  // The limit of 100 ends the loop should the dead flag never come.
  while (!(ext(e)->gameFlags & GAMEFLAG_DEAD) && n < 100) {
    frame(e);
    ++n;
  }
  // The 20-frame dying clip.
  EXPECT_GE(n, 17);
  // One frame has already run before the count starts, so the range leaves some room around the
  // clip length.
  EXPECT_LE(n, 21);
  std::vector<std::string> tail;
  // Other messages are left out, so the comparison checks the order of these two: deactivation
  // first, then the end of the animation.
  for (const auto& m : bossMessages_)
    if (m.name == BOSS_DEACTIVATE || m.name == BOSS_DEATH_ANIM_FINISHED) tail.push_back(m.name);
  EXPECT_EQ(tail, (std::vector<std::string>{BOSS_DEACTIVATE, BOSS_DEATH_ANIM_FINISHED}));
  EXPECT_EQ(bd(e)->stateFlags & BOSS_SF_ACTIVE, 0u);
  const int hooks = g_lcBrainsHooks;
  // A marker in a field that the interaction pass would rewrite; finding it unchanged after a
  // frame shows that the pass did not run.
  bd(e)->probeBits = 0xdead0000u;
  frame(e);
  // The tree is gone; interaction and brains no longer run.
  EXPECT_EQ(BOSS_rootNode(e), nullptr);
  EXPECT_EQ(ext(e)->collisionAnim, nullptr);
  EXPECT_EQ(bd(e)->probeBits, 0xdead0000u);
  EXPECT_EQ(g_lcBrainsHooks, hooks);
  // The later frame must not announce the end a second time.
  EXPECT_EQ(bossCount(BOSS_DEATH_ANIM_FINISHED), 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
