// The level objects as the game starts them, for benchmark programs that
// make level entities by class and global name: the script core, the
// scripted events, the helper and game-entity lists, the level's game hooks
// (its start-up run here, not from the game record) and the fight messages.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "level/entities/gament.h"
#include "level/hooks/gamehooks.h"
#include "script/se/system.h"
#include "hxd_writer.h"
#include "script_rig.h"
#include "streamfile.h"
#include "world/entity/entity.h"
#include "world/entity/entityscript.h"

namespace benchlevel {

// `rows` as benchscript::start; the game list starts with `entities`
// records and grows by `grow`.
inline void start(MemSizeClass* rows, uint32_t entities, uint32_t grow) {
  benchscript::start(rows);
  SE_init(8);
  if (!ENTITY_init(64)) std::abort();
  ENTITY_newList(8, 8, GAME_ENTITY_RECORD_SIZE, "HelperClass", 0);
  IV_globals.entityList = ENTITY_newList(entities, grow, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1);
  GAMENT_setWorldCommand([](int32_t, void*) {});
  GameLevelHooks lv = g_gameHooks.level;
  lv.GAMENT_init = nullptr;
  lv.GAMENT_shutdown = nullptr;
  GAME_setLevelHooks(&lv);
  LEVEL_installGameHooks();
  FIGHT_messagesInit();
  GAMENT_init();
}

// An entity of the class under a global name, its fields as name-value
// pairs; the program ends when it cannot be made.
inline EntityRec* make(const char* cls, const std::string& name, std::vector<const char*> fields) {
  entity_scriptNewFields(name.c_str(), cls, nullptr, fields.data(), static_cast<int>(fields.size() / 2));
  EntityRec* e = ENTITY_findGlobal(name.c_str());
  if (!e) std::abort();
  return e;
}

// In the folder, a one-object model (when `model`) and its animation of
// `frames` frames, one bone moving; the program ends when either cannot be
// written.
inline void writeModel(const std::string& dir, const std::string& name, bool model, int frames) {
  if (model && !TOOLS_writeFile((dir + "/" + name + ".hxd").c_str(), HXD_write(HXD_oneObject("body"))))
    std::abort();
  AnwAnim a = ANW_withRoot(frames);
  AnwBone b;
  b.name = "body";
  b.parent = 0;
  AnwKey k0, k1;
  k1.time = static_cast<float>(frames);
  k1.v[2] = 0.5f;
  b.pos = {k0, k1};
  b.rot.push_back(AnwKey());
  a.bones.push_back(b);
  if (!ANW_writeFile((dir + "/" + name + ".ANI").c_str(), ANW_build(a, AnwOptions()))) std::abort();
}

}  // namespace benchlevel
