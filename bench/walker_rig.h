// Pieces the benchmarks of characters share: the walker (a one-object model
// whose animation carries one "COLL:" cylinder, the hit volume of the
// collision code), a crowd of walkers milling round a centre, and one frame
// of entity collision.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "hxd_writer.h"
#include "render/resources/model.h"
#include "headless_device.h"
#include "standalone.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace benchrig {

// The walker's animation: a root and the bone "COLL:body" carrying one
// cylinder (radius 0.4, height 1.8), 30 frames.
inline AnwAnim walkerAnim() {
  AnwAnim a = ANW_withRoot(30);
  AnwBone b;
  b.name = "COLL:body";
  b.parent = 0;
  b.pos.push_back(AnwKey());
  b.rot.push_back(AnwKey());
  a.bones.push_back(b);
  AnwColl c;
  c.bone = 1;
  c.shape = 2;
  c.a = 0.4f;
  c.b = 1.8f;
  a.coll.push_back(c);
  return a;
}

// The crowd: rows of six walkers 1.5 apart round the centre (25, 25) of a
// 50 x 50 level mesh.
constexpr int kCrowdColumns = 6;
constexpr float kCrowdSpacing = 1.5f;
constexpr float kCrowdCentre = 25.0f;

constexpr float kCrowdSlopeX = 0.02f, kCrowdSlopeY = 0.01f;  // the ground's rise along x and y

inline SpatialList* g_crowdList = nullptr;

// The crowd's ground: the files in a new folder made from `pattern`, the
// headless renderer, messages, animation, shape sets, a 60 Hz clock, and a
// level mesh of 50 x 50 squares of two triangles, gently sloped, opened for
// the location and made current; its spatial list serves every location.
// Answers the folder; ends the program when any of it fails.
inline std::string startCrowdGround(const char* pattern, LocationBlock* location, EcollLevel* level) {
  const std::string dir = standalone::startFilesIn(pattern, 256u << 20);
  if (dir.empty()) std::abort();
  standalone::startHeadlessRenderer(64u << 20);
  standalone::startMessages();
  if (!ANM_init(0, 500, 16, 300)) std::abort();
  COLL_initShapeSets();
  g_clockTiming.rate = 60.0f;
  g_clockTiming.step = 1.0f / 60.0f;
  g_clockTiming.step60 = 1.0f;
  const WcdMesh mesh = WCD_gridMesh(50, 50, 1.0f, 0.0f, kCrowdSlopeX, kCrowdSlopeY);
  if (!TOOLS_writeFile((dir + "/level.wcd").c_str(), WCD_build(mesh))) std::abort();
  std::snprintf(location->map, sizeof location->map, "%s/level", dir.c_str());
  ECOLL_worldInit();
  ECOLL_openLevelCollision(location, level);
  if (!level->mesh || level->mesh->faceCount != 5000) std::abort();
  ECOLL_setCurrentLevel(level);
  g_crowdList = level->list;
  EcollHooks hooks = {};
  hooks.locationList = [](LocationBlock*) { return g_crowdList; };
  ECOLL_setHooks(&hooks);
  return dir;
}

struct CrowdMember {
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
  WorldCollideState state = {};
};

// The i-th member of the crowd, of the type code, with the walker of `dir`
// as its model, its volumes in its location's list; never freed. Ends the
// program when the model or volumes cannot be made.
inline CrowdMember* spawnCrowdMember(const std::string& dir, LocationBlock* location, int i, int32_t typeCode) {
  auto* c = new CrowdMember();
  c->cls.typeCode = typeCode;
  c->rec = new (c->storage) EntityRec();
  c->rec->cls = &c->cls;
  c->rec->location = location;
  GameEntityExt* x = new (GAME_ext(c->rec)) GameEntityExt();
  IV_entitySetModel(c->rec, (dir + "/walker").c_str(), 1, nullptr);
  if (!x->model) std::abort();
  MTX& m = MODEL_getRootLink(x->model)->local;
  m.m[3][0] = kCrowdCentre + (i % kCrowdColumns - kCrowdColumns / 2) * kCrowdSpacing;
  m.m[3][1] = kCrowdCentre + (i / kCrowdColumns - 2) * kCrowdSpacing;
  HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
  x->previousPosition = x->triggerStart = {m.m[3][0], m.m[3][1], 0};
  x->worldCollide = &c->state;
  x->gameFlags = ECOLL_FLAG_ON_FLOOR;
  ECOLL_createVolumes(c->rec);
  if (!x->hitVolumes) std::abort();
  ECOLL_resetWorldCollision(c->rec);
  return c;
}

// Each member's walk of this frame: round the centre (half of them each way),
// back towards it when more than 4 units away. The frame starts where the
// member stands; its trigger segment where the last frame started.
inline void walkCrowd(const std::vector<EntityRec*>& members) {
  for (size_t i = 0; i < members.size(); ++i) {
    GameEntityExt* x = GAME_ext(members[i]);
    MTX& m = MODEL_getRootLink(x->model)->local;
    x->triggerStart = x->previousPosition;
    x->previousPosition = {m.m[3][0], m.m[3][1], m.m[3][2]};
    const float dx = kCrowdCentre - m.m[3][0], dy = kCrowdCentre - m.m[3][1];
    const float d = std::sqrt(dx * dx + dy * dy) + 1e-3f;
    const float turn = (i % 2 ? 1.0f : -1.0f) * 0.04f;
    const float pull = d > 4.0f ? 0.03f : 0.0f;
    m.m[3][0] += pull * dx / d - turn * dy / d;
    m.m[3][1] += pull * dy / d + turn * dx / d;
    HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
  }
}
// Writes "<dir>/<name>.hxd" (one object) and "<dir>/<name>.ANI"; ends the
// program when either cannot be written.
inline void writeCharacter(const std::string& dir, const std::string& name, const AnwAnim& anim) {
  if (!TOOLS_writeFile((dir + "/" + name + ".hxd").c_str(), HXD_write(HXD_oneObject("body")))) std::abort();
  if (!ANW_writeFile((dir + "/" + name + ".ANI").c_str(), ANW_build(anim, AnwOptions()))) std::abort();
}

// Writes "<dir>/walker.hxd" and "<dir>/walker.ANI".
inline void writeWalker(const std::string& dir) { writeCharacter(dir, "walker", walkerAnim()); }

// One frame of entity collision over the entities: each joins the frame,
// the contacts are resolved, each walks the level mesh, the frame closes.
inline void collideFrame(const std::vector<EntityRec*>& entities) {
  for (EntityRec* e : entities) ECOLL_addToFrame(e);
  ECOLL_resolveFrame();
  for (EntityRec* e : entities) ECOLL_worldUpdate(e);
  ECOLL_closeFrame();
}

}  // namespace benchrig
