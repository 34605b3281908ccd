// A Swordman fights a player headless with every step of the enemy real: the
// registered Swordman class on a character written from a fixture character
// text (the Swordman rig's bones, a body volume and a sword volume whose
// attack variable is keyed in every attack clip, and a clip for each row of
// the Swordman's animation table), its compiled-in tuning, on a written
// floor and waypoint network. The player is the AI fixture's; once a frame
// it runs the arbitration and takes its pending hit as its update does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "enemies/ai/route_fixture.h"
#include "enemies/core/corpses.h"
#include "enemies/core/enemy.h"
#include "enemies/res/resources.h"
#include "enemies/types/typeinfo.h"
#include "enemies/types/typetuning.h"
#include "game/combat/arbitration.h"
#include "game/combat/fight.h"
#include "game/player/moves.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/database.h"
#include "wcd_writer.h"
#include "world/loc/location.h"
#include "world/collision/wcoll.h"

namespace EMBER_TEST_FILE {

namespace {

// The Swordman rig's bones: pivot, pelvis, head, a body volume, the sword
// node and the sword's volume reaching about 2.4 ahead (-y) of the pelvis.
#define FIGHT_SWORDMAN_BONES                                      \
  "bone SwordManPivot -\n"                                        \
  "bone \"cpBipSwordMan Pelvis\" SwordManPivot\n"                 \
  "pos \"cpBipSwordMan Pelvis\" 0 0 0 1\n"                        \
  "bone \"cpBipSwordMan Head\" \"cpBipSwordMan Pelvis\"\n"        \
  "pos \"cpBipSwordMan Head\" 0 0 0 0.7\n"                        \
  "bone \"COLL:body\" \"cpBipSwordMan Pelvis\"\n"                 \
  "coll \"COLL:body\" 1 0.5 0.5\n"                                \
  "bone Swordman_sword \"cpBipSwordMan Pelvis\"\n"                \
  "pos Swordman_sword 0 0 -0.3 0.2\n"                             \
  "bone \"COLL:cpBipSwordMan Sword\" Swordman_sword\n"            \
  "pos \"COLL:cpBipSwordMan Sword\" 0 0 -1.1 0\n"                 \
  "coll \"COLL:cpBipSwordMan Sword\" 0 0.4 2.0 0.3\n"

const char* const kFightSword = "\"COLL:cpBipSwordMan Sword\"";

// A clip of the Swordman's table: its length, whether it loops, and the
// pivot's travel over it (root motion along the facing, -y).
struct FightClip {
  const char* name;
  int length;
  bool loop;
  float ahead;
  float aside;
};
const FightClip kFightClips[] = {
    {"idle", 30, true, 0, 0},         {"walk", 20, true, 1.0f, 0},      {"run", 20, true, 2.0f, 0},
    {"lock_idle", 30, true, 0, 0},    {"lock_in", 20, true, 0.6f, 0},   {"lock_out", 20, true, -0.6f, 0},
    {"lock_left", 20, true, 0, 0.6f}, {"lock_right", 20, true, 0, -0.6f}, {"death1", 20, false, 0, 0},
    {"death2", 20, false, 0, 0},      {"death_overhead", 20, false, 0, 0}, {"death_power", 20, false, 0, 0},
    {"death_spin", 20, false, 0, 0},  {"death_uppercut", 20, false, 0, 0}, {"reaction_front", 15, false, 0, 0},
    {"reaction_overhead", 15, false, 0, 0}, {"reaction_power", 15, false, 0, 0},
    {"reaction_spin", 15, false, 0, 0}, {"reaction_uppercut", 15, false, 0, 0},
    {"evade_left", 15, false, 0, 0.5f}, {"evade_right", 15, false, 0, -0.5f}, {"block", 30, true, 0, 0},
    {"victory", 30, false, 0, 0},     {"taunt", 30, false, 0, 0},       {"taunt1", 30, false, 0, 0},
    {"taunt2", 30, false, 0, 0},      {"wible", 30, true, 0, 0},
};

// The character text: the skeleton (the sword's attack variable at 0) and
// the clips above, a moving one with its travel as its root offset.
std::string fightCharacterText() {
  std::string t = "skeleton\nlength 1\n" FIGHT_SWORDMAN_BONES;
  t += std::string("var ") + kFightSword + " 13 0 0\n";
  for (const FightClip& c : kFightClips) {
    t += std::string("clip ") + c.name + "\nlength " + std::to_string(c.length) + "\n";
    if (c.loop) t += "loop\n";
    t += "bone SwordManPivot -\npos SwordManPivot 0 0 0 0\n";
    if (c.ahead != 0.0f || c.aside != 0.0f) {
      const std::string travel = std::to_string(-c.aside) + " " + std::to_string(-c.ahead) + " 0\n";
      t += "pos SwordManPivot " + std::to_string(c.length) + " " + travel + "roof " + travel;
    }
  }
  return t;
}

// An attack clip: the whole skeleton, 30 frames, the sword's attack variable
// on from frame 10 to 20.
std::string fightAttackText() {
  std::string t = "length 30\n" FIGHT_SWORDMAN_BONES;
  for (const char* key : {" 13 0 0\n", " 13 10 1\n", " 13 20 0\n"}) t += std::string("var ") + kFightSword + key;
  return t;
}

// The player's character: a body (its plain capsule) whose hidden volume is
// vulnerable, so that the Swordman's sword can hurt it.
const char* fightPlayerText() {
  return "skeleton\nlength 1\n"
         "bone PlayerPivot -\n"
         "bone Pelvis PlayerPivot\n"
         "pos Pelvis 0 0 0 1\n"
         "bone \"COLL:body\" Pelvis\n"
         "coll \"COLL:body\" 2 0.5 0.9\n"
         "bone \"COLL:hurt\" Pelvis\n"
         "coll \"COLL:hurt\" 1 0.5 0.5\n"
         "var \"COLL:hurt\" 12 0 1\n"
         "clip idle\nlength 30\nloop\nbone PlayerPivot -\n";
}

constexpr uint32_t kFightFrameMs = 33;

class EnemyFight : public EnemyRouteUp {
 protected:
  void SetUp() override {
    EnemyRouteUp::SetUp();
    if (HasFatalFailure()) return;
    ENEMY_resetSteps();  // the AI's own steps too
    ANM_setFrameTime(g_clockTiming.step);
    if (!MSG_find(FIGHT_ATTACK_REQUEST)) {
      FIGHT_choreInit();
      choreStarted_ = true;
    } else {
      MSG_addHandler(FIGHT_attackRequestHandler, FIGHT_ATTACK_REQUEST, 0);
    }
    // The hits reach their victims as the fight messages deliver them.
    if (!MSG_find(FMESS_DAMAGED)) {
      ASSERT_NE(nullptr, MSG_declare(FMESS_DAMAGED, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), 0));
      damagedDeclared_ = true;
    }
    MSG_addHandler(FIGHT_damagedHandler, FMESS_DAMAGED, 0);
    // The registered Swordman: its own instance init and compiled tuning.
    ENTITY_findClass("SwordmanClass")->init = ENEMY_typeCreateCallback(ENEMY_TYPE_SWORDMAN);
    ASSERT_EQ(1, ENEMY_setTuning("Swordman", ENEMY_compiledTuning("Swordman")));
    writeSwordman();
    if (HasFatalFailure()) return;
    ChwCharacter c;
    std::string error;
    ASSERT_EQ(1, CHW_parse(fightPlayerText(), &c, &error)) << error;
    ASSERT_EQ(1, CHW_write(c, path("chars/fightplayer"), "fightplayer", "data/chars/fightplayer/fightplayer", &error))
        << error;
    // 20 x 20 squares of floor and 16 x 16 nodes 1.25 apart over it.
    ASSERT_EQ(1, TOOLS_writeFile(path("fight.wcd").c_str(), WCD_build(WCD_gridMesh(20, 20, 1.0f))));
    ASSERT_TRUE(loadNetwork(WND_gridNetwork(16, 16, 1.25f, 4, 4.0f), "fight"));
    auto* loc = reinterpret_cast<LocationBlock*>(location_);
    std::snprintf(loc->map, sizeof loc->map, "%s", path("fight").c_str());
    ECOLL_openLevelCollision(loc, &level_);
    ASSERT_NE(level_.mesh, nullptr);
    level_.waypoints = net_;
    ECOLL_setCurrentLevel(&level_);
    ENEMY_corpsesClear();
  }
  void TearDown() override {
    killAll();
    ENEMY_corpsesClear();
    MSG_removeHandler(FIGHT_damagedHandler, FMESS_DAMAGED);
    if (damagedDeclared_) MSG_undeclare(FMESS_DAMAGED);
    if (choreStarted_)
      FIGHT_choreShutdown();
    else
      MSG_removeHandler(FIGHT_attackRequestHandler, FIGHT_ATTACK_REQUEST);
    ECOLL_closeLevelCollision(reinterpret_cast<LocationBlock*>(location_), &level_);
    EnemyRouteUp::TearDown();
  }

  // The model where the Swordman's rows look for it, the clips where its
  // animation table does.
  void writeSwordman() {
    ChwCharacter c;
    std::string error;
    ASSERT_EQ(1, CHW_parse(fightCharacterText(), &c, &error)) << error;
    const std::string folder = path("chars/SwordMan");
    ASSERT_EQ(1, CHW_write(c, folder, "SwordMan", "data/chars/SwordMan/SwordMan", &error)) << error;
    std::filesystem::create_directories(folder + "/Ani");
    for (const FightClip& clip : kFightClips)
      std::filesystem::rename(folder + "/" + CHW_clipFile("SwordMan", clip.name), folder + "/Ani/" + clip.name + ".ANI");
    AnwAnim attack;
    AnwOptions options;
    ASSERT_EQ(1, ANW_parseText(fightAttackText(), &attack, &options, &error)) << error;
    for (int i = 1; i <= 6; ++i)
      ASSERT_EQ(1, ANW_writeFile((folder + "/Ani/attack" + std::to_string(i) + ".ANI").c_str(),
                                 ANW_build(attack, options)));
  }

  // One game frame: the enemy's action, interaction and brains (none once
  // it is gone), the frame list, the message sync, and the player's
  // arbitration and damage intake.
  void frame(EntityRec* e, EntityRec* p) {
    ENEMY_frameBegin();
    ext(p)->previousPosition = ECOLL_modelPosition(p);  // as the entity passes keep it
    if (e) {
      ENEMY_think(e);
      ENEMY_physics(e);
      ENEMY_brains(e);
    }
    ENEMY_runFrameList();
    msg_deliverQueued();
    GameEntityExt* px = ext(p);
    FIGHT_updateAttackers(p);
    if (px->pendingHit.damage > 0.0f) PLAYER_takeDamage(p);
    px->pendingHit = FightDamageRecord();
    enlist(p);
    upkeep();
    PF_clockAdvance(kFightFrameMs);
  }

  // A player on the fixture's player character, with its volumes in the
  // list and the flags of a target.
  EntityRec* fightPlayer(VEC3 at) {
    EntityRec* p = spawn();
    if (!p) return nullptr;
    IV_entitySetModel(p, "$(GLOBAL)/chars/fightplayer/fightplayer", 1, "$(GLOBAL)/chars/fightplayer/fightplayer");
    if (!ext(p)->model) return nullptr;
    ECOLL_setModelPosition(p, at);
    if (!ext(p)->hitVolumes) ECOLL_createVolumes(p);
    if (!ext(p)->hitVolumes || !ext(p)->model->animator) return nullptr;
    // The volumes of this character, not of the one the player spawned with.
    ECOLL_buildVolumes(p, ext(p)->model->animator->root);
    enlist(p);
    ext(p)->gameFlags |= kTargetSeenFlags;
    return p;
  }

  static float fightDistance(EntityRec* a, EntityRec* b) {
    const VEC3 p = ECOLL_modelPosition(a), q = ECOLL_modelPosition(b);
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
  }

  bool choreStarted_ = false;
  bool damagedDeclared_ = false;
};

TEST_F(EnemyFight, ASwordmanClosesInHitsThePlayerFallsToSwordHitsAndLeavesNothingAfterItsFlush) {
  // The Swordman looks along -y at the player 8.2 away.
  const VEC3 start = {8.0f, 14.0f, 0.0f};
  MSG_send(ET_NEW, "swordman", "SwordmanClass", static_cast<const char*>(nullptr));
  EntityRec* e = ENTITY_findGlobal("swordman");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(ext(e)->model, nullptr);
  ECOLL_setModelPosition(e, start);
  enlist(e);
  WorldCollideState* state = ext(e)->worldCollide;
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(1, WCOLL_fullSearch(level_.mesh, &start, state));
  state->mesh = level_.mesh;
  EnemyDataBlock* d = block(e);
  d->activity |= ENEMY_ACT_ACTIVE | ENEMY_ACT_WAYPOINTS;
  EntityRec* p = fightPlayer({6.0f, 6.0f, 0.0f});
  ASSERT_NE(p, nullptr);
  ext(p)->health = ext(p)->maxHealth = 100.0f;

  // It finds the player, closes in and hits it.
  const float far = fightDistance(e, p);
  float nearest = far;
  bool found = false;
  int frames = 0;
  for (; frames < 900 && ext(p)->health >= 100.0f; ++frames) {
    frame(e, p);
    found = found || ENEMY_refGet(&d->target) == p;
    nearest = std::min(nearest, fightDistance(e, p));
  }
  EXPECT_TRUE(found);
  EXPECT_LT(nearest, 3.0f) << "from " << far;
  EXPECT_LT(ext(p)->health, 100.0f) << "after " << frames << " frames";

  // The level-1 sword's hits, state after state of its attacks.
  const PlayerStateRow* rows = PLAYER_weaponStates(WEAPON_SWORD);
  ASSERT_NE(rows, nullptr);
  const float strength = WEAPON_levelRow(WEAPON_SWORD, 0)->damage * 0.8f;
  int hits = 0;
  for (int32_t s = 23; s <= 36 && !(d->status & ENEMY_ST_DEAD) && hits < 10; ++s) {
    FIGHT_sendDamage(p, e, strength * rows[s].damageFactor, rows[s].hitKind, rows[s].deathKind, 0);
    ++hits;
    for (int i = 0; i < 30 && !(d->status & ENEMY_ST_DEAD); ++i) frame(e, p);
  }
  EXPECT_GE(hits, 3);
  EXPECT_LE(hits, 5);
  ASSERT_TRUE(d->status & ENEMY_ST_DEAD);

  // Its corpse is culled and released: no corpse may stay, and it goes once
  // a second old.
  DeathCullSettings cull = *ENEMY_deathSettings();
  cull.numbers = 0;
  cull.type = 2;
  cull.time = 0;
  *ENEMY_deathSettings() = cull;
  // The fixture's location block stands in for the current location, which
  // the cull takes its corpses from.
  e->location = BE_getCurrentLoc();
  for (int i = 0; i < 300 && ENTITY_findGlobal("swordman"); ++i) frame(ENTITY_findGlobal("swordman"), p);
  EXPECT_EQ(nullptr, ENTITY_findGlobal("swordman"));
  EXPECT_EQ(0, ENEMY_corpseCount());

  // The type's flush leaves no use and no reference.
  EnemyTypeResources* t = ENEMY_typeResources(ENEMY_TYPE_SWORDMAN);
  EXPECT_EQ(0, t->alive);
  ENEMY_flushTypeGroup(ENEMY_TYPE_SWORDMAN, 0);
  for (int g = 0; g < ENEMY_GROUPS; ++g) {
    EXPECT_EQ(0, t->groups[g].uses) << g;
    EXPECT_EQ(0, t->groups[g].present) << g;
  }
  for (const FightClip& clip : kFightClips) {
    const std::string name = std::string("$(GLOBAL)/chars/SwordMan/Ani/") + clip.name;
    EXPECT_EQ(0, ENEMY_animRefCount(name.c_str())) << clip.name;
    EXPECT_EQ(nullptr, DB_findAni(name.c_str())) << clip.name;
  }
  EXPECT_EQ(nullptr, DB_findModel("$(GLOBAL)/chars/SwordMan/SwordMan"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
