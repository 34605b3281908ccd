// Enemy resources for the resource, spawn, sound and effect tests: the enemy
// fixture with every step real, a swordsman character written by the
// character writer under $(GLOBAL)/chars/swordman (its skeleton, figure and
// the clips "idle", "walk" and "attack"), a Swordman class whose instance
// init counts the enemy with its type and binds its sounds, fake type
// loaders that record their calls, and fakes of the particle library,
// the sound banks, the entity anim sounds and feedback that record theirs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character_writer.h"
#include "enemies/enemy_fixture.h"
#include "enemies/res/enemylib.h"
#include "enemies/res/resources.h"
#include "enemies/res/sounds.h"
#include "enemies/res/spawnanims.h"
#include "game/anim/animtable.h"
#include "render/resources/database.h"
#include "shell/sound/sound.h"

namespace restest {

struct Record {
  std::vector<std::string> calls;            // loader, releaser and library calls in order
  std::vector<const MTX*> refMatrices;       // matrices handed to the particle library
  std::vector<std::string> groupsStarted;    // library groups started, by name
  std::vector<int32_t> banksLoaded;          // bank table indexes loaded
  std::vector<void*> banksReleased;
  std::vector<std::string> animSounds;       // "bank/sound@frame" queued on entities
  int32_t cleared = 0;                       // entity anim-sound lists emptied
  std::vector<int32_t> feedback;
};
inline Record* g_rec = nullptr;

// Fake banks: one record per table index, and named ones.
inline SoundBank g_banks[40];
inline SoundBank g_named[2];
inline SoundBank* bankOf(int32_t index) { return &g_banks[index]; }

inline std::string text(const char* what, int32_t a, int32_t b) {
  return std::string(what) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

// The swordsman's files and the paths the tests use.
inline const char* kModel = "$(GLOBAL)/chars/swordman/swordman";
inline const char* kIdle = "$(GLOBAL)/chars/swordman/swordman_idle";
inline const char* kWalk = "$(GLOBAL)/chars/swordman/swordman_walk";
inline const char* kAttack = "$(GLOBAL)/chars/swordman/swordman_attack";

inline const EnemyVariantRow kSwordRows[] = {
    {0, "$(GLOBAL)/chars/swordman/swordman", "$(GLOBAL)/chars/swordman/swordman"},
    {7, nullptr, nullptr}};

}  // namespace restest

class ResUp : public EnemyUp {
 protected:
  void SetUp() override {
    EnemyUp::SetUp();
    if (HasFatalFailure()) return;
    restest::g_rec = &rec_;
    ENEMY_resetSteps();
    writeSwordsman();
    installFakes();
    EntityClassDef* cls = ENTITY_findClass("SwordmanClass");
    ASSERT_NE(cls, nullptr);
    cls->init = [](EntityRec* e) {
      ENEMY_countTypeInstance(ENEMY_TYPE_SWORDMAN);
      ENEMY_initCommon(e, ENEMY_TYPE_SWORDMAN, s_tuning, restest::kSwordRows);
      if (EnemyDataBlock* d = ENEMY_data(e)) d->animSounds = ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN);
      ENEMY_bindSounds(e);
    };
  }
  void TearDown() override {
    killAll();
    ENEMY_resetSteps();
    ENEMY_spawnAnimsClear();
    ENEMY_soundsClear();
    ENEMY_resourcesClear();
    GAME_setFxHooks(&savedFx_);
    GAME_setUiHooks(&savedUi_);
    restest::g_rec = nullptr;
    EnemyUp::TearDown();
  }

  void writeSwordsman() {
    ChwCharacter c;
    std::string error;
    ASSERT_EQ(1, CHW_parse(CHW_swordsmanText(), &c, &error)) << error;
    ASSERT_EQ(1, CHW_write(c, path("chars/swordman"), "swordman", "data/chars/swordman/swordman", &error)) << error;
  }

  void installFakes() {
    using restest::g_rec;
    savedFx_ = g_gameHooks.fx;
    savedUi_ = g_gameHooks.ui;
    GameFxHooks fx = g_gameHooks.fx;
    fx.PART_findGroup = [](const char* name) -> void* {
      static const char* const known[] = {"SpawnSand", "SpawnSandIntro", "BlackSpawn"};
      for (const char* k : known)
        if (std::string(k) == name) return const_cast<char*>(k);
      return nullptr;
    };
    fx.PART_addRefMatrix = [](void* group, const MTX* m) -> void* {
      g_rec->refMatrices.push_back(m);
      g_rec->groupsStarted.push_back(static_cast<const char*>(group));
      return group;
    };
    fx.PART_setGroupStatus = [](void*, int32_t) {};
    fx.PART_removeRefMatrix = [](const MTX*) {};
    GAME_setFxHooks(&fx);
    GameFrontHooks front = g_gameHooks.front;
    front.AUDIO_bankLoadByIndex = [](int32_t index) -> void* {
      g_rec->banksLoaded.push_back(index);
      return index >= 0 && index < 40 ? restest::bankOf(index) : nullptr;
    };
    front.AUDIO_bankRelease = [](void* bank) { g_rec->banksReleased.push_back(bank); };
    front.AUDIO_bankGet = [](const char* name) -> void* {
      if (std::string(name) == "Misc") return &restest::g_named[0];
      if (std::string(name) == "Voices") return &restest::g_named[1];
      return nullptr;
    };
    GAME_setFrontHooks(&front);
    GameLevelHooks level = g_gameHooks.level;
    level.GAMENT_clearAnimSounds = [](EntityRec*) { g_rec->cleared++; };
    level.GAMENT_addAnimSound = [](EntityRec*, const char* bank, const char* sound, float frame) -> int {
      g_rec->animSounds.push_back(std::string(bank) + "/" + sound + "@" + std::to_string(static_cast<int>(frame)));
      return 1;
    };
    GAME_setLevelHooks(&level);
    GameUiHooks ui = g_gameHooks.ui;
    ui.FEEDBACK_run = [](int32_t key, void*, void*) -> void* {
      g_rec->feedback.push_back(key);
      return nullptr;
    };
    GAME_setUiHooks(&ui);
  }

  // A swordsman enemy with its model, placed at (x, y).
  EntityRec* swordsman(const char* name, float x = 0.0f, float y = 0.0f) {
    EntityRec* e = enemy(name);
    EXPECT_NE(e, nullptr);
    if (!e) return nullptr;
    EXPECT_NE(ext(e)->model, nullptr);
    if (HX_MODEL* m = ext(e)->model) {
      MODEL_getRootLink(m)->local.m[3][0] = x;
      MODEL_getRootLink(m)->local.m[3][1] = y;
      HX_mtxLinkUpdate(MODEL_getRootLink(m));
    }
    return e;
  }
  void kill(EntityRec* e) {
    MSG_send(ET_KILL, e);
    upkeep();
  }

  restest::Record rec_;
  GameFxHooks savedFx_;
  GameUiHooks savedUi_;
};
