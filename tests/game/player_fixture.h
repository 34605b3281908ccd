// Players for the game's tests: the combat fixture's renderer, animation
// and collision with the script core (system.lua's class constructor), the
// scripted-event globals and the entity core on top, the game-entity list
// and a helper list, and the player character written by our writers under
// $(GLOBAL)/chars/dorran: a skeleton with the bones the player code looks up
// (head, pelvis, the weapon bones and their "COLL:" volumes), and one-object
// models for each weapon level and the helmet, each object named after the
// player bone it rides on.
//
// The front end's game camera, preferred slot and context calls, the plane
// objects' masks and the effects' trails are fakes recorded here.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/anim/animtable.h"
#include "game/combat_fixture.h"
#include "game/main/gamestate.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "platform/headless/input.h"
#include "player_writer.h"
#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "script/script_fixture.h"
#include "script/se/globals.h"
#include "script/se/system.h"
#include "shell/file/env.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"

namespace playertest {

// The bones of the written player skeleton after its root "DorranPivot".
inline const std::vector<std::string>& boneNames() { return PLW_boneNames(); }

// The object each weapon's models carry: the bone it rides on.
inline const char* weaponBone(int slot) { return PLW_weaponBone(slot); }

struct Fakes {
  int32_t cameraOn = 0;
  VEC3 cameraForward = {0, -1, 0};
  int32_t preferredSlot = -1;
  int32_t checkpoint = 0;
  std::map<EntityRec*, std::array<uint32_t, 2>>* planeMasks = nullptr;
  std::vector<std::string> calls;  // trail and context calls, in order
  int32_t trailFlags[4] = {};      // per trail: what SFX_trailTestFlag sees
  int32_t hudRefreshes = 0;
};

inline Fakes* g_fakes = nullptr;

// Trails are the addresses of these four words.
inline int32_t g_trails[4];
inline const char* const kTrailNames[4] = {"sword_trail_1", "sword_trail_2", "sword_blood_trail_1",
                                           "sword_blood_trail_2"};
inline int trailIndex(void* trail) { return static_cast<int>(static_cast<int32_t*>(trail) - g_trails); }

}  // namespace playertest

class PlayerUp : public CombatUp {
 protected:
  void SetUp() override {
    PF_headlessInputReset();
    CombatUp::SetUp();
    if (HasFatalFailure()) return;
    playertest::g_fakes = &fakes_;
    fakes_.planeMasks = &planes_;
    ENV_set("GLOBAL", dir_.c_str());
    ENV_set("SE", dir_.c_str());
    writePlayerFiles();

    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/system.lua");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    ASSERT_EQ(0, SCRIPT_runString(text.str().c_str(), "=system.lua"));
    SE_init(8);
    SeArg none = {};
    none.letter = 'E';
    SE_addGlobal("player", 'E', &none);

    ASSERT_EQ(1, ENTITY_init(32));
    helpers_ = ENTITY_newList(8, 8, GAME_ENTITY_RECORD_SIZE, "HelperClass", 0);
    gameList_ = ENTITY_newList(8, 8, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1);
    ASSERT_TRUE(helpers_ && gameList_);
    IV_globals = GameGlobals();
    IV_globals.helperList = helpers_;
    IV_globals.entityList = gameList_;
    if (playerPlaneClass_) {
      ASSERT_NE(ENTITY_registerClass("PlaneClass", "HelperClass"), nullptr);
    }

    installFakes();
    g_player = PlayerModuleState();
    PLAYER_messagesInit();
    IV_registerPlayerClass();
    ASSERT_NE(ENTITY_findClass("PlayerClass"), nullptr);
  }

  void TearDown() override {
    killAll();
    IV_playerClassShutdown();
    MAGIC_shutdown();
    PLAYER_moduleShutdown();
    if (gameList_) ENTITY_destroyList(gameList_);
    if (helpers_) ENTITY_destroyList(helpers_);
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entityscript_clear();
    entity_clear();
    IV_globals = GameGlobals();
    SE_shutdown();
    WEAPON_restoreBaseAnims();
    for (int32_t kind = 1; kind <= 3; kind++) ANIMTAB_unloadAll(ANIMTAB_playerTable(kind));
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    g_player = PlayerModuleState();
    playertest::g_fakes = nullptr;
    CombatUp::TearDown();
    PF_headlessInputReset();
  }

  // Kills every entity of both lists and lets the upkeep free them.
  void killAll() {
    for (EntityList* list : {gameList_, helpers_}) {
      if (!list) continue;
      for (EntityRec* e = list->first; e; e = e->next) MSG_send(ET_KILL, e);
    }
    upkeep();
  }
  void upkeep() {
    for (EntityList* list : {gameList_, helpers_})
      if (list) ENTITY_updateList(list);
  }

  // The skeleton and the models of the player and its weapons.
  void writePlayerFiles() {
    const std::string folder = "chars/dorran/";
    std::filesystem::create_directories(path(folder));
    writeHxd(folder + "dorran", HXD_oneObject("body"));
    ASSERT_EQ(ANW_writeFile(path(folder + "dorran.ANI").c_str(), ANW_build(PLW_skeleton(), AnwOptions())), 1);
    for (const PlwModel& m : PLW_weaponModels()) writeHxd(folder + m.file, HXD_oneObject(m.bone));
  }

  void installFakes() {
    using playertest::g_fakes;
    GameFrontHooks front = {};
    front.GCAM_getForward = [](VEC3* out) -> int32_t {
      if (!g_fakes->cameraOn) return 0;
      *out = g_fakes->cameraForward;
      return 1;
    };
    front.UTIL_getPreferredPlayerSlot = []() { return g_fakes->preferredSlot; };
    front.HUD_refreshPlayerLevel = [](EntityRec*) { g_fakes->hudRefreshes++; };
    GAME_setFrontHooks(&front);
    GameLevelHooks level = {};
    level.IV_isCheckpointActive = []() { return g_fakes->checkpoint; };
    level.PLANE_playerMasks = [](EntityRec* plane) -> uint32_t* {
      auto it = g_fakes->planeMasks->find(plane);
      return it == g_fakes->planeMasks->end() ? nullptr : it->second.data();
    };
    GAME_setLevelHooks(&level);
    GameFxHooks fx = {};
    fx.SFX_findTrail = [](const char* name) -> void* {
      for (int i = 0; i < 4; i++)
        if (std::string(name) == playertest::kTrailNames[i]) return &playertest::g_trails[i];
      return nullptr;
    };
    fx.SFX_trailAddPoint = [](void* trail, const MTX*, int32_t interpolate) {
      g_fakes->calls.push_back(std::string("add ") + playertest::kTrailNames[playertest::trailIndex(trail)] + " " +
                               std::to_string(interpolate));
    };
    fx.SFX_trailRelease = [](void* trail) {
      g_fakes->calls.push_back(std::string("release ") + playertest::kTrailNames[playertest::trailIndex(trail)]);
    };
    fx.SFX_trailTestFlag = [](void* trail, uint32_t flags) -> int32_t {
      return (g_fakes->trailFlags[playertest::trailIndex(trail)] & static_cast<int32_t>(flags)) != 0;
    };
    fx.SFX_trailSetOffsets = [](void* trail, const VEC3* a, const VEC3* b) {
      std::ostringstream s;
      s << "offsets " << playertest::kTrailNames[playertest::trailIndex(trail)] << " " << a->x << "," << a->y << ","
        << a->z << " " << b->x << "," << b->y << "," << b->z;
      g_fakes->calls.push_back(s.str());
    };
    GAME_setFxHooks(&fx);
  }

  // A plane object of the helper list with two player masks.
  EntityRec* plane(const char* name, uint32_t mask0, uint32_t mask1) {
    MSG_send(ET_NEW, name, "PlaneClass", static_cast<const char*>(nullptr));
    EntityRec* e = ENTITY_findGlobal(name);
    if (e) {
      planes_[e][0] = mask0;
      planes_[e][1] = mask1;
    }
    return e;
  }

  EntityRec* spawn(int32_t dormant = 0, int32_t slot = -1) { return IV_spawnPlayer(dormant, slot); }
  static PlayerDataBlock* data(EntityRec* e) { return PLAYER_data(e); }
  static GameEntityExt* ext(EntityRec* e) { return GAME_ext(e); }
  static bool dormant(EntityRec* e) { return e && (e->flags & ENTITY_DORMANT); }

  int run(const char* code) { return SCRIPT_runString(code, "=test"); }
  // A stand-in plane class; fixtures that start the helpers' own leave it out.
  bool playerPlaneClass_ = true;

  playertest::Fakes fakes_;
  std::map<EntityRec*, std::array<uint32_t, 2>> planes_;
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
  EntityList* helpers_ = nullptr;
  EntityList* gameList_ = nullptr;
};
