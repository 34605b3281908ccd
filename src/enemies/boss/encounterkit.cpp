/*
 * Shared plumbing for boss encounters, driven by tables and message arguments. A set-up and its
 * close pass the same handler rows or event paths with the flag turned round. The camera functions
 * write the camera's world matrix directly, with axes in rows 0 to 2 and position in row 3. The
 * entity helpers tolerate missing arguments, so message handlers can call them unchecked.
 */
#include "enemies/boss/encounterkit.h"

#include "enemies/boss/boss.h"
#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "script/core/scriptmsg.h"
#include "script/se/event.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

// A message that already exists keeps its signature; only the format is set again.
void BOSS_declareScriptMessage(const char* name, MsgSignature signature, const char* format) {
  if (!MSG_find(name)) MSG_declare(name, nullptr, signature, 0);
  SCRIPT_setMessageFormat(name, format);
}

// Removal goes by function and message alone, so the flags matter only when adding.
void BOSS_setHandlers(const BossHandlerRow* rows, size_t count, bool add) {
  for (size_t i = 0; i < count; ++i) {
    if (add)
      MSG_addHandler(rows[i].fn, rows[i].message, rows[i].flags);
    else
      MSG_removeHandler(rows[i].fn, rows[i].message);
  }
}

void BOSS_loadEvents(const char* const* paths, size_t count, bool load) {
  for (size_t i = 0; i < count; ++i) {
    if (load)
      SE_loadEvent(paths[i]);
    else
      SE_unloadEvent(paths[i]);
  }
}

EntityRec* BOSS_msgEntity(MsgWord* args, int n) { return args ? static_cast<EntityRec*>(MSG_argPtr(args, n)) : nullptr; }

SeArg BOSS_seEntity(EntityRec* e) {
  SeArg a = {};
  a.letter = 'E';
  a.v.p = e;
  return a;
}

int32_t BOSS_classKind(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : -1; }

// Victim and hit are written even when the answer is null, so the caller must test the returned
// attacker before acting on them.
EntityRec* BOSS_hitBy(MsgWord* args, int32_t attackerKind, EntityRec** victim, FightDamageRecord** hit) {
  *victim = BOSS_msgEntity(args, 0);
  *hit = args ? static_cast<FightDamageRecord*>(MSG_argPtr(args, 1)) : nullptr;
  if (!*victim || !*hit) return nullptr;
  EntityRec* attacker = FIGHT_hitAttacker(*hit);
  return BOSS_classKind(attacker) == attackerKind ? attacker : nullptr;
}

void BOSS_alignCameraWithPlayer(EntityRec* player) {
  HX_MODEL* model = player ? GAME_ext(player)->model : nullptr;
  HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera();
  if (!model || !camera) return;
  const MTX& m = MODEL_getRootLink(model)->world;
  camera->world = m;
  // Both rows are read from the player's matrix, not from the copy just made, so writing row 2
  // cannot spoil row 1.
  for (int c = 0; c < 3; ++c) {
    camera->world.m[2][c] = -m.m[1][c];
    camera->world.m[1][c] = m.m[2][c];
  }
}

void BOSS_placeCamera(HX_CAMERA* camera, const VEC3& x, const VEC3& y, const VEC3& z, const VEC3& at) {
  MTX& m = camera->world;
  MTX_identity(&m);
  const VEC3* rows[4] = {&x, &y, &z, &at};
  for (int r = 0; r < 4; ++r) {
    m.m[r][0] = rows[r]->x;
    m.m[r][1] = rows[r]->y;
    m.m[r][2] = rows[r]->z;
  }
}

void BOSS_placeCameraLookAt(HX_CAMERA* camera, const VEC3& eye, const VEC3& target) {
  const VEC3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const VEC3 up = {0.0f, 0.0f, 1.0f};
  VEC3 z, x, y, side;
  if (VEC_normalize(&z, &d) <= 0.0f) return;
  // No roll: the X axis stays horizontal.
  VEC_cross(&side, &z, &up);
  // The cross product vanishes when the view is parallel to up; returning here leaves the camera's
  // previous matrix whole.
  if (VEC_normalize(&x, &side) <= 0.0f) return;
  // For a view along (0,1,0), x is (1,0,0) and y comes out as (0,0,1).
  VEC_cross(&y, &x, &z);
  BOSS_placeCamera(camera, x, y, z, eye);
}

// Nothing is normalized here, so up must be horizontal and of unit length: (0,1,0) gives x =
// (1,0,0).
void BOSS_placeCameraLookDown(HX_CAMERA* camera, const VEC3& up, const VEC3& at) {
  const VEC3 z = {0.0f, 0.0f, -1.0f};
  VEC3 x;
  VEC_cross(&x, &z, &up);
  BOSS_placeCamera(camera, x, up, z, at);
}

// Has to run before BOSS_hurt takes the pending hit in. Other request bits stay set.
void BOSS_cancelHit(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  if (!d) return;
  GAME_ext(boss)->pendingHit.damage = 0.0f;
  d->requests &= ~BOSS_RQ_HURT;
}
