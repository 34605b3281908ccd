// Facing, poses, letting go of animations by name, and the boss. commands.
#include <gtest/gtest.h>

#include <cmath>

#include "anim_writer.h"
#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/poses.h"
#include "enemies/boss/registry.h"
#include "game/player/update.h"
#include "render/resources/database.h"
#include "render/resources/model.h"

namespace EMBER_TEST_FILE {

namespace {

// The hook and the unload callbacks capture nothing and report through these two. -1 means that
// the gauge hook was never called.
int g_psGaugeHidden = -1;
int g_psUnloads = 0;

class BossPoses : public BossUp {
 protected:
  // Row 1 of the root link's local matrix is its y axis, which points away from where the boss
  // looks.
  static VEC3 backAxis(EntityRec* e) {
    const MTX& m = MODEL_getRootLink(ext(e)->model)->local;
    return {m.m[1][0], m.m[1][1], m.m[1][2]};
  }
  // Calls the command's function directly with no arguments. A failed assertion leaves only this
  // helper, not the test that called it.
  static void runCommand(const char* name) {
    const int32_t handle = SE_findCommand(name);
    ASSERT_GE(handle, 0) << name;
    SE_getCommand(handle)->func(nullptr, 0);
  }
};

TEST_F(BossPoses, FacingADirectionTurnsTheBackAxisAgainstIt) {
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  struct Case {
    VEC3 dir;
  };
  // The last case has a height and is not of unit length: only x and y count, so the length is
  // about 2.02 and the expected axis about (-0.15, 0.99, 0).
  for (const Case& c : {Case{{1, 0, 0}}, Case{{0, 1, 0}}, Case{{-1, -1, 0}}, Case{{0.3f, -2, 5}}}) {
    BOSS_faceDirection(e, &c.dir);
    const float l = std::sqrt(c.dir.x * c.dir.x + c.dir.y * c.dir.y);
    const VEC3 b = backAxis(e);
    EXPECT_NEAR(b.x, -c.dir.x / l, 1e-4f);
    EXPECT_NEAR(b.y, -c.dir.y / l, 1e-4f);
    EXPECT_NEAR(b.z, 0.0f, 1e-4f);
  }
}

TEST_F(BossPoses, FacingAnEntityInLockModeLooksAlongItsLine) {
  EntityRec* e = boss("b");
  EntityRec* p = player({3, 0, 0});
  ASSERT_TRUE(e && p);
  BOSS_faceEntity(e, p);
  EXPECT_NEAR(backAxis(e).x, -1.0f, 1e-4f);
  // The player faces -y: in lock mode the boss faces +y, opposite to it.
  ext(p)->gameFlags |= PLAYER_GF_LOCK_MODE;
  // Neither entity has moved, so the change of the axis from x to y comes from the flag alone.
  BOSS_faceEntity(e, p);
  EXPECT_NEAR(backAxis(e).x, 0.0f, 1e-4f);
  EXPECT_NEAR(backAxis(e).y, -1.0f, 1e-4f);
}

TEST_F(BossPoses, AShowPoseMatchesTheNameWithCase) {
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  // Cleared once before the loop, so finding it set after the first case shows that BOSS_showPose
  // sets it.
  ext(e)->gameFlags &= ~GAMEFLAG_POSE_VALID;
  struct Case {
    const char* name;
    int32_t id;
  };
  // The cases run in order on one boss. The upper-case name ends on idle rather than attack, and
  // the null name ends on attack, the pose of the case before it.
  const Case cases[] = {{"FIGHTER_ATTACK", enemystates::kIdle}, {"fighter_attack", enemystates::kAttack},
                        {nullptr, enemystates::kAttack},        {"fighter_hurt", enemystates::kHurt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    BOSS_showPose(e, c.name);
    ASSERT_NE(BOSS_rootNode(e), nullptr);
    EXPECT_EQ(BOSS_rootNode(e)->id, c.id);
    EXPECT_NE(bd(e)->stateFlags & BOSS_SF_ACTIVE, 0u);
    EXPECT_NE(ext(e)->gameFlags & GAMEFLAG_POSE_VALID, 0u);
  }
}

TEST_F(BossPoses, ReleasingAnAnimationByNameAndANameTooLongForAPath) {
  ASSERT_EQ(ANW_writeFile(path("loose.ANI").c_str(), ANW_build(ANW_withRoot(30), AnwOptions())), 1);
  const std::string name = path("loose");
  // The name is given without the .ANI of the file written above.
  ASSERT_TRUE(DB_loadAni(name.c_str(), 0, 30.0f));
  ASSERT_NE(DB_findAni(name.c_str()), nullptr);
  // 300 characters: nothing is built, read or released.
  const std::string longName(300, 'a');
  BOSS_releaseAnim(longName.c_str());
  // This name begins with that of the loaded animation, so a match on a cut-off copy would release
  // it and fail the next check.
  BOSS_releaseAnim((name + std::string(300, 'b')).c_str());
  EXPECT_NE(DB_findAni(name.c_str()), nullptr);
  BOSS_releaseAnim(name.c_str());
  EXPECT_EQ(DB_findAni(name.c_str()), nullptr);
  BOSS_releaseAnim(nullptr);
}

TEST_F(BossPoses, TheBossCommandsFreezeKillUnloadAndHideTheGauge) {
  g_psGaugeHidden = -1;
  g_psUnloads = 0;
  GameFrontHooks front = g_gameHooks.front;
  front.HUD_setFightGaugeHidden = [](int32_t hidden) { g_psGaugeHidden = hidden; };
  GAME_setFrontHooks(&front);
  EntityRec* a = boss("a");
  EntityRec* b = boss("b", {3, 0, 0});
  EntityRec* dead = boss("dead", {6, 0, 0});
  EntityRec* p = player({0, -3, 0});
  ASSERT_TRUE(a && b && dead && p);
  // freezeAll has to pass over a boss marked dead, while forceKill below still removes it.
  ext(dead)->gameFlags |= GAMEFLAG_DEAD;
  runCommand("boss.freezeAll");
  EXPECT_NE(a->flags & ENTITY_HIJACKED, 0u);
  EXPECT_NE(b->flags & ENTITY_HIJACKED, 0u);
  EXPECT_EQ(dead->flags & ENTITY_HIJACKED, 0u);
  // The player is no boss, so freezing leaves it alone, as does the forced kill at the end.
  EXPECT_EQ(p->flags & ENTITY_HIJACKED, 0u);
  runCommand("boss.unfreezeAll");
  EXPECT_EQ(a->flags & ENTITY_HIJACKED, 0u);
  EXPECT_EQ(b->flags & ENTITY_HIJACKED, 0u);
  runCommand("boss.hideFightGauge");
  EXPECT_EQ(g_psGaugeHidden, 1);
  runCommand("boss.showFightGauge");
  EXPECT_EQ(g_psGaugeHidden, 0);
  // The slots have no load callback, only an unload that counts. Both are loaded before the
  // command, so the expected 2 means each was let go once.
  BOSS_registerResourceSlot(0, nullptr, [] { g_psUnloads++; });
  BOSS_registerResourceSlot(1, nullptr, [] { g_psUnloads++; });
  BOSS_loadResourceSlot(0);
  BOSS_loadResourceSlot(1);
  runCommand("boss.unload");
  EXPECT_EQ(g_psUnloads, 2);
  runCommand("boss.forceKill");
  for (EntityRec* e : {a, b, dead}) EXPECT_EQ(e->flags & ENTITY_LIVE, 0u);
  EXPECT_NE(p->flags & ENTITY_LIVE, 0u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
