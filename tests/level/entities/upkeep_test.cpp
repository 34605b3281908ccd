// The upkeep after the passes: animation-frame sounds and shadow casters.
#include <gtest/gtest.h>

#include "game/player/player.h"
#include "level/level_fixture.h"
#include "render/resources/model.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"

namespace EMBER_TEST_FILE {

namespace {

// Steps animated props, a dying enemy and a player with a sword through GAMENT_update, then checks
// the sounds, shadow changes and live sound lists that the fixture's record_ collected. The sound
// tests set the root node's time, update once and count the plays, in that order, because counting
// also empties the record. The shadow tests set flags and let the update register or withdraw the
// casters. Where an entity is killed, upkeep must run before its release can be checked.
class Upkeep : public LevelUp {
 protected:
  // An animated prop whose root node time the test sets (paused: the pass
  // does not move it).
  EntityRec* prop(const char* name) {
    EntityRec* e = make(name, "AnimModelClass", {"modelFile", "$(GLOBAL)/objects/prop"});
    EXPECT_NE(e, nullptr);
    // ASSERT macros need a void function, so the failure is noted with EXPECT and null is returned
    // for the caller to assert on.
    if (!e) return nullptr;
    GAME_ext(e)->gameFlags |= GAMEFLAG_ANIM_PAUSED;
    EXPECT_NE(GAME_ext(e)->model->animator, nullptr);
    EXPECT_NE(GAME_ext(e)->model->animator->root, nullptr);
    return e;
  }
  static void at(EntityRec* e, float time) { GAME_ext(e)->model->animator->root->time = time; }
  int plays() {
    // Each comparison adds 1 or 0. The clear drops other kinds of sound too, so a call covers just
    // the time since the previous one.
    int n = 0;
    for (const auto& s : record_.sounds) n += s.what == "play3D";
    record_.sounds.clear();
    return n;
  }
};

TEST_F(Upkeep, AFrameFiveSoundPlaysWhenTheFrameCrossesItOrWraps) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  // The prop stands short of frame 5 before its list exists, so the first step to 6 is a real
  // crossing.
  at(e, 4.0f);
  ASSERT_EQ(1, GAMENT_initAnimSounds(e, 4));
  ASSERT_EQ(1, GAMENT_addAnimSound(e, "bank", "step", 5));
  struct Step {
    float frame;
    int plays;
  };
  // 4 -> 6 crosses 5; staying at or past 5 does not; a wrap to 2 and on to
  // 6 crosses it again.
  const Step steps[] = {{6, 1}, {6, 0}, {8, 0}, {2, 0}, {6, 1}, {7, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.frame);
    at(e, s.frame);
    GAMENT_update();
    EXPECT_EQ(plays(), s.plays);
  }
}

TEST_F(Upkeep, AFrameZeroSoundPlaysAgainWhenItsVoiceHasEnded) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(1, GAMENT_initAnimSounds(e, 2));
  ASSERT_EQ(1, GAMENT_addAnimSound(e, "bank", "hum", 0));
  record_.voicePlays = true;
  // The time stays at 3 through all three updates, so no frame is crossed: whether the sound plays
  // depends on its voice alone.
  at(e, 3.0f);
  GAMENT_update();
  EXPECT_EQ(plays(), 1);
  GAMENT_update();
  EXPECT_EQ(plays(), 0);  // its voice still plays
  record_.voicePlays = false;
  GAMENT_update();
  EXPECT_EQ(plays(), 1);
}

TEST_F(Upkeep, TheListTakesFewerThan256AndTheSameCapacityEmptiesIt) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(0, GAMENT_initAnimSounds(e, 256));
  EXPECT_EQ(GAME_ext(e)->animSounds, nullptr);
  EXPECT_EQ(0, GAMENT_initAnimSounds(nullptr, 4));
  // Capacity 2 traced: "a" takes one slot, its repeat and the missing bank take none, "b" takes
  // the second, and "c" is refused.
  ASSERT_EQ(1, GAMENT_initAnimSounds(e, 2));
  AnimSoundList* list = GAME_ext(e)->animSounds;
  EXPECT_EQ(1, GAMENT_addAnimSound(e, "bank", "a", 1));
  EXPECT_EQ(1, GAMENT_addAnimSound(e, "bank", "a", 1));  // the same entry counts as added
  EXPECT_EQ(0, GAMENT_addAnimSound(e, "missing", "b", 2));
  EXPECT_EQ(1, GAMENT_addAnimSound(e, "bank", "b", 2));
  EXPECT_EQ(0, GAMENT_addAnimSound(e, "bank", "c", 3));  // full
  EXPECT_EQ(0, GAMENT_addAnimSound(e, nullptr, "c", 3));
  EXPECT_EQ(list->count, 2);
  // A refused capacity leaves the existing list in place, entries included.
  EXPECT_EQ(0, GAMENT_initAnimSounds(e, 256));
  EXPECT_EQ(GAME_ext(e)->animSounds, list);
  ASSERT_EQ(1, GAMENT_initAnimSounds(e, 2));
  EXPECT_EQ(GAME_ext(e)->animSounds, list);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->slots[0].soundName, nullptr);
  // A different capacity replaces the list; the count of 1 shows that the old one was released.
  ASSERT_EQ(1, GAMENT_initAnimSounds(e, 3));
  EXPECT_EQ(record_.lists, 1);
  MSG_send(ET_KILL, static_cast<void*>(e));
  upkeep();
  EXPECT_EQ(record_.lists, 0);
}

TEST_F(Upkeep, ADyingEnemysShadowFadesOverFourSecondsAndIsWithdrawn) {
  EntityRec* foe = enemy("foe");
  ASSERT_NE(foe, nullptr);
  IV_entitySetModel(foe, path("objects/static").c_str(), 0, nullptr);
  ASSERT_NE(GAME_ext(foe)->model, nullptr);
  GameShadowDefaults defaults = {1.0f, 2.0f, 1.0f, 3.0f};
  GAMENT_setShadowDefaults(&defaults);
  GameEntityExt* x = GAME_ext(foe);
  x->gameFlags |= GAMEFLAG_SHADOW;
  // Registers the shadow while the enemy is still alive, so the fade starts from a registered
  // caster.
  GAMENT_update();
  ASSERT_TRUE(x->gameFlags & GAMEFLAG_SHADOW_REGISTERED);
  x->gameFlags |= GAMEFLAG_DEAD;
  CLOCK_setRate(30.0f);
  int frames = 0;
  // The cap ends the test with a failure instead of a hang if the flag is never cleared.
  while ((x->gameFlags & GAMEFLAG_SHADOW) && frames < 1000) {
    GAMENT_update();
    ++frames;
  }
  // 0.25 a second from 1: four seconds of thirty frames.
  EXPECT_NEAR(frames, 120, 1);
  EXPECT_FALSE(x->gameFlags & GAMEFLAG_SHADOW_REGISTERED);
  EXPECT_EQ(x->ownShadow, 0);
  ASSERT_FALSE(record_.shadows.empty());
  EXPECT_EQ(record_.shadows.back().kind, HXW_REMOVE_LIGHTSET);
  // The last record is the withdrawal, so the one before it holds the final shade. At 30 frames a
  // second a step is 0.25 / 30, about 0.008, which leaves it well under 0.05.
  EXPECT_LT(record_.shadows[record_.shadows.size() - 2].desc.shade, 0.05f);
  EXPECT_EQ(GAMENT_registeredShadowCount(), 0);
}

TEST_F(Upkeep, ThePlayerWithTheSwordCastsWithItAndTheSwordsEndWithdrawsTheRecordFirst) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  PlayerDataBlock* d = PLAYER_data(player);
  ASSERT_NE(d, nullptr);
  EntityRec* sword = d->weapons[0];
  ASSERT_NE(sword, nullptr);
  PLAYER_setWeaponKind(player, 1);
  d->weapons[3] = nullptr;
  GAME_ext(player)->gameFlags |= GAMEFLAG_SHADOW;
  GAMENT_update();
  // A reference into the player's own data, so it shows the caster list as the update left it.
  const GameShadowCaster& c = GAME_ext(player)->shadowCaster;
  ASSERT_EQ(c.casterCount, 2u);
  EXPECT_EQ(c.casters[0], GAME_ext(player)->model);
  EXPECT_EQ(c.casters[1], GAME_ext(sword)->model);
  EXPECT_EQ(record_.shadows.back().desc.everyFrame, 1);
  record_.shadows.clear();
  // Kept for comparing addresses only; it is not read through after the sword is gone.
  HX_MODEL* swordModel = GAME_ext(sword)->model;
  // The slot is emptied before the kill, so the player's data holds no pointer to a freed sword.
  d->weapons[0] = nullptr;
  MSG_send(ET_KILL, static_cast<void*>(sword));
  upkeep();
  // The record that listed the sword is gone before the sword's model.
  ASSERT_EQ(record_.shadows.size(), 1u);
  EXPECT_EQ(record_.shadows[0].kind, HXW_REMOVE_LIGHTSET);
  EXPECT_EQ(record_.shadows[0].desc.casters.instances[1], swordModel);
  EXPECT_FALSE(GAME_ext(player)->gameFlags & GAMEFLAG_SHADOW_REGISTERED);
  // The flag is still set on the player, so the next update registers a new record with the
  // player's model alone.
  GAMENT_update();
  EXPECT_EQ(GAME_ext(player)->shadowCaster.casterCount, 1u);
  EXPECT_TRUE(GAME_ext(player)->gameFlags & GAMEFLAG_SHADOW_REGISTERED);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
