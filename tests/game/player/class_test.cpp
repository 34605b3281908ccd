#include <gtest/gtest.h>

#include <cmath>

#include "game/player/pending.h"
#include "game/player_fixture.h"
#include "render/resources/model.h"
#include "shell/core/memory.h"
#include "world/anim/animator.h"

namespace {

class PlayerClassTest : public PlayerUp {
 protected:
  static MTX& root(EntityRec* p) { return MODEL_getRootLink(ext(p)->model)->local; }
};

TEST_F(PlayerClassTest, EnsureCreatedTwiceMakesOnePlayerWithItsTuning) {
  ASSERT_EQ(0, run("Player.ensureCreated() Player.ensureCreated()"));
  upkeep();
  EntityRec* players[PLAYER_MAX_PLAYERS];
  ASSERT_EQ(1, IV_getPlayers(players));
  EntityRec* p = players[0];
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(20.0f, ext(p)->health, 1e-4f);
  EXPECT_NEAR(20.0f, ext(p)->maxHealth, 1e-4f);
  EXPECT_EQ(PLAYER_PRIORITY, p->priority);
  EXPECT_EQ(WEAPON_SWORD, data(p)->weaponKind);
  EXPECT_EQ(0xeu, data(p)->ownedWeapons);
  EXPECT_EQ(3, data(p)->healthUnits);
  EXPECT_FLOAT_EQ(10.0f, data(p)->bloodMax);
  EXPECT_FLOAT_EQ(0.35f, data(p)->bloodGain);
  EXPECT_FLOAT_EQ(1.01f, data(p)->maxAttackWeight);
  EXPECT_FLOAT_EQ(0.8f, data(p)->attackMultiplier);
  EXPECT_FLOAT_EQ(0.95f, data(p)->attackSpeed);
  EXPECT_EQ(p, IV_getPlayer());
  EXPECT_EQ(PLAYER_GAMEFLAGS_CREATE | GAMEFLAG_SHADOW, ext(p)->gameFlags & (PLAYER_GAMEFLAGS_CREATE | GAMEFLAG_SHADOW));
  ASSERT_NE(ext(p)->model, nullptr);
  Animator* animator = ext(p)->model->animator;
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(ANM_AF_CONTROL_BITS, animator->flags & ANM_AF_CONTROL_BITS);
  EXPECT_EQ(ANM_findBone(animator, "cpBipDorran Head"), ext(p)->headNode);
  EXPECT_GE(ext(p)->headNode, 0);
  EXPECT_NE(ext(p)->worldCollide, nullptr);
  SeArg global = {};
  SE_getGlobal("player", &global);
  EXPECT_EQ(p, global.v.p);
}

TEST_F(PlayerClassTest, OnlyTheFirstBlockMadeTakesPadZero) {
  alignas(16) unsigned char a[GAME_ENTITY_RECORD_SIZE] = {}, b[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* first = new (a) EntityRec();
  EntityRec* second = new (b) EntityRec();
  new (GAME_ext(first)) GameEntityExt();
  new (GAME_ext(second)) GameEntityExt();
  ASSERT_NE(PLAYER_createData(first), nullptr);
  ASSERT_NE(PLAYER_createData(second), nullptr);
  EXPECT_EQ(0, data(first)->padIndex);
  EXPECT_EQ(-1, data(second)->padIndex);
  EXPECT_EQ(1, g_player.nextPad);
  MEM_free(data(first));
  MEM_free(data(second));
}

TEST_F(PlayerClassTest, SecondPlayerStartsAtTheFirstAndJoinsItsPlanes) {
  EntityRec* first = spawn();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(0, data(first)->playerIndex);
  root(first).m[3][0] = 7.0f;
  root(first).m[3][1] = -3.0f;
  EntityRec* both = plane("both", 1, 0);
  EntityRec* other = plane("other", 0, 1);
  EntityRec* none = plane("none", 4, 4);
  ASSERT_TRUE(both && other && none);

  EntityRec* second = spawn();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(1, data(second)->playerIndex);
  EXPECT_EQ(1, data(second)->padIndex);
  EXPECT_FLOAT_EQ(7.0f, root(second).m[3][0]);
  EXPECT_FLOAT_EQ(-3.0f, root(second).m[3][1]);
  EXPECT_EQ((std::array<uint32_t, 2>{3, 0}), planes_[both]);
  EXPECT_EQ((std::array<uint32_t, 2>{0, 3}), planes_[other]);
  EXPECT_EQ((std::array<uint32_t, 2>{4, 4}), planes_[none]);
  EXPECT_EQ(3u, IV_livePlayerMask());

  // A dormant third player is hidden, joins no plane and is not live.
  EntityRec* third = spawn(1);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(data(third)->flags & PLAYERFLAG_HIDDEN);
  EXPECT_TRUE(dormant(third));
  EXPECT_EQ((std::array<uint32_t, 2>{3, 0}), planes_[both]);
  EXPECT_EQ(3u, IV_livePlayerMask());
}

TEST_F(PlayerClassTest, NoSpawnWithFourPlayersOrATakenSlot) {
  struct Case {
    int32_t slot;
    int32_t preferred;
    int32_t index;  // -1: none spawned
  };
  ASSERT_NE(spawn(0, 1), nullptr);
  const Case cases[] = {
      {1, -1, -1},  // taken
      {-1, 1, -1},  // the preferred slot is taken
      {-1, -1, 0},  // the first free one
      {3, -1, 3},
      {-1, -1, 2},
      {-1, -1, -1},  // four players
      {5, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    fakes_.preferredSlot = c.preferred;
    EntityRec* p = spawn(0, c.slot);
    if (c.index < 0) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(c.index, data(p)->playerIndex);
    }
  }
  EntityRec* players[PLAYER_MAX_PLAYERS];
  EXPECT_EQ(4, IV_getPlayers(players));
}

TEST_F(PlayerClassTest, LiveMaskLeavesOutHiddenAndDeadPlayers) {
  EntityRec* a = spawn();
  EntityRec* b = spawn();
  EntityRec* c = spawn();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(7u, IV_livePlayerMask());
  data(b)->flags |= PLAYERFLAG_HIDDEN;
  ext(c)->gameFlags |= GAMEFLAG_DEAD;
  EXPECT_EQ(1u, IV_livePlayerMask());
}

TEST_F(PlayerClassTest, RemovePlayersKillsThemWithTheirWeapons) {
  ASSERT_EQ(0, run("Player.ensureCreated()"));
  EntityRec* p = IV_getPlayer();
  ASSERT_NE(p, nullptr);
  EntityRec* sword = data(p)->weapons[0];
  ASSERT_NE(sword, nullptr);
  IV_removePlayers();
  EntityRec* players[PLAYER_MAX_PLAYERS];
  EXPECT_EQ(0, IV_getPlayers(players));
  EXPECT_FALSE(p->flags & ENTITY_LIVE);
  EXPECT_FALSE(sword->flags & ENTITY_LIVE);
  EXPECT_TRUE(ext(p)->gameFlags & GAMEFLAG_DEAD);
  SeArg global = {};
  SE_getGlobal("player", &global);
  EXPECT_EQ(nullptr, global.v.p);
  upkeep();
  EXPECT_EQ(nullptr, IV_getPlayer());
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, PLAYER_CLASS_TYPE));
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, WEAPON_CLASS_TYPE));
}

TEST_F(PlayerClassTest, ABlockThatCannotBeMadeMeansNoPlayer) {
  static unsigned char tiny[512];
  ASSERT_NE(MEM_poolCreate(tiny, sizeof tiny, 0, "tiny"), nullptr);
  ASSERT_EQ(1, MEM_pushPool("tiny"));
  EntityRec* p = spawn();
  MEM_popPool();
  EXPECT_EQ(p, nullptr);
  upkeep();
  EXPECT_EQ(nullptr, ENTITY_findByType(gameList_, nullptr, PLAYER_CLASS_TYPE));
  MEM_poolDestroy("tiny");
}

TEST_F(PlayerClassTest, HijackAndReleaseSwitchControl) {
  EntityRec* p = spawn();
  ASSERT_NE(p, nullptr);
  MSG_send(ET_HIJACK, p);
  EXPECT_TRUE(data(p)->flags & PLAYERFLAG_NO_CONTROL);
  EXPECT_FALSE(p->flags & ENTITY_HIJACKED);
  MSG_send(ET_RELEASE, p);
  EXPECT_FALSE(data(p)->flags & PLAYERFLAG_NO_CONTROL);
}

TEST_F(PlayerClassTest, ScriptMethodsReachTheBlock) {
  ASSERT_EQ(0, run("Player.ensureCreated() player1:setMaxAttackWeight(2.5)"));
  EXPECT_FLOAT_EQ(2.5f, data(IV_getPlayer())->maxAttackWeight);
}

}  // namespace
