// The headless world of the fight benchmarks: files, renderer, messages,
// animation at 30 frames a second, paths, shapes and a game-entity list; a
// character written from a character text under <dir>/chars as "fighter"
// with an animation table over its clips; and placed game-entity records of
// a kind with that character's model and hit volumes.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "anim_writer.h"
#include "character_writer.h"
#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "headless_device.h"
#include "standalone.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/collision/spatial.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/path/network.h"

namespace fighterrig {

inline SpatialList* g_list = nullptr;  // the spatial list of every location

[[noreturn]] inline void fail(const char* bench, const char* what) {
  std::fprintf(stderr, "%s: %s\n", bench, what);
  std::abort();
}

// The world, in a new folder made from `pattern`; the folder.
inline std::string start(const char* bench, const char* pattern) {
  std::string dir = standalone::startFilesIn(pattern, 128u << 20);
  if (dir.empty()) fail(bench, "no files");
  standalone::startHeadlessRenderer(64u << 20);
  standalone::startMessages();
  if (!ANM_init(0, 500, 16, 300)) fail(bench, "no animation");
  CLOCK_setRate(30.0f);
  ANM_setFrameTime(g_clockTiming.step);
  PATH_init();
  COLL_initShapeSets();
  if (!ENTITY_init(64)) fail(bench, "no entities");
  if (!ENTITY_newList(64, 64, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1)) fail(bench, "no list");
  return dir;
}

// The level of <dir>/floor and <dir>/net made current, with one spatial
// list that every location answers; every character counts as on screen.
inline void openLevel(const char* bench, const std::string& dir, EcollLevel* level) {
  g_list = COLL_spatialCreate();
  EcollHooks hooks = {};
  hooks.locationList = [](LocationBlock*) { return g_list; };
  ECOLL_setHooks(&hooks);
  level->mesh = WCOLL_load((dir + "/floor").c_str());
  level->list = g_list;
  level->waypoints = PATH_load((dir + "/net").c_str());
  if (!level->mesh || !level->waypoints) fail(bench, "no floor or network");
  ECOLL_setCurrentLevel(level);
  GameLevelHooks levelHooks = g_gameHooks.level;
  levelHooks.GAMENT_testVisible = [](EntityRec* e) { GAME_ext(e)->gameFlags |= GAMEFLAG_VISIBLE; };
  GAME_setLevelHooks(&levelHooks);
}

// The character of `text` under <dir>/chars, and `table` over its clips of
// the roles given (ids 1, 2, ...; the first `looped` of them loop). A role
// with a clip text in `wholeClips` (or none at all) has that clip written
// whole over the character's, variables and all. The names and entries must
// outlive the table.
inline void writeFighter(const char* bench, const std::string& dir, const char* text, const char* const* roles,
                         const char* const* wholeClips, int count, int looped, std::string* names,
                         AnimTableEntry* entries, std::string* base, AnimTable* table) {
  ChwCharacter c;
  std::string error;
  if (!CHW_parse(text, &c, &error)) fail(bench, error.c_str());
  if (!CHW_write(c, dir + "/chars", "fighter", "fighter", &error)) fail(bench, error.c_str());
  for (int i = 0; i < count; ++i) {
    if (wholeClips && wholeClips[i]) {
      AnwAnim clip;
      AnwOptions options;
      if (!ANW_parseText(wholeClips[i], &clip, &options, &error)) fail(bench, error.c_str());
      if (!ANW_writeFile((dir + "/chars/" + CHW_clipFile("fighter", roles[i])).c_str(), ANW_build(clip, options)))
        fail(bench, "clip file");
    }
    names[i] = CHW_clipFile("fighter", roles[i]);
    names[i] = names[i].substr(0, names[i].size() - 4);  // without ".ANI"
    entries[i] = AnimTableEntry{i + 1, names[i].c_str(), i < looped ? 1u : 0u, 30.0f, 0, 0};
  }
  *base = dir + "/chars";
  *table = AnimTable{entries, count, base->c_str(), nullptr, 0, nullptr};
  if (ANIMTAB_preload(table, 1) != count) fail(bench, "clips");
}

// A placed live record of the game list of a kind (its own class by name),
// with the fighter's model and volumes in the location's list.
inline EntityRec* character(const char* bench, const std::string& dir, const char* className, int32_t kind,
                            LocationBlock* location, VEC3 at) {
  EntityClassDef* cls = ENTITY_findClass(className);
  if (!cls) cls = ENTITY_newClass(className, "GameEntityClass", -1);
  if (!cls) fail(bench, "no class");
  cls->typeCode = static_cast<uint32_t>(kind);
  EntityRec* e = ENTITY_create(cls);
  if (!e) fail(bench, "no record");
  e->flags |= ENTITY_LIVE;
  e->location = location;
  GameEntityExt* x = new (GAME_ext(e)) GameEntityExt();
  x->timeFactor = 1.0f;
  IV_entitySetModel(e, (dir + "/chars/fighter").c_str(), 1, (dir + "/chars/fighter").c_str());
  if (!x->model) fail(bench, "no model");
  ECOLL_setModelPosition(e, at);
  ECOLL_createVolumes(e);
  if (!x->hitVolumes) fail(bench, "no hit volumes");
  ECOLL_settle(e);
  ECOLL_spatialMove(x->hitVolumes);
  return e;
}

}  // namespace fighterrig
