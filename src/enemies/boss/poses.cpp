/*
 * Turns a boss or poses it within a single call, and lets go of an animation by name.
 * BOSS_faceEntity works out a horizontal direction and leaves the turn to BOSS_faceDirection,
 * while BOSS_showPose starts an animation and then refreshes the model, its links and the hit
 * volumes in that order. BOSS_releaseAnim stands apart and touches no boss.
 */
#include "enemies/boss/poses.h"

#include <cstdio>
#include <cstring>

#include "enemies/boss/combat.h"
#include "game/anim/animtable.h"
#include "game/combat/volumes.h"
#include "game/player/update.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/file/file.h"
#include "world/anim/animcache.h"

namespace {

// Bounds the release loop of an animation's references.
const int32_t kMaxReleases = 4096;

}  // namespace

void BOSS_faceDirection(EntityRec* boss, const VEC3* dir) {
  if (!BOSS_data(boss) || !dir) return;
  // The direction goes in negated, so (5, 0) becomes (-5, 0), and the huge turn rate lets one call
  // finish the turn.
  const VEC3 back = {-dir->x, -dir->y, 0.0f};
  BOSS_rotateToward(boss, &back, 1.0e9f);
}

void BOSS_faceEntity(EntityRec* boss, EntityRec* target) {
  VEC3 me, at;
  if (!BOSS_data(boss) || !target || !BOSS_position(boss, &me) || !BOSS_position(target, &at)) return;
  VEC3 dir = {at.x - me.x, at.y - me.y, 0.0f};
  HX_MODEL* model = GAME_ext(target)->model;
  if ((GAME_ext(target)->gameFlags & PLAYER_GF_LOCK_MODE) && model) {
    // Opposite to the target's own facing (minus its second axis).
    const MTX& m = MODEL_getRootLink(model)->local;
    dir = {m.m[1][0], m.m[1][1], 0.0f};
  }
  BOSS_faceDirection(boss, &dir);
}

void BOSS_showPose(EntityRec* boss, const char* animName) {
  BossDataBlock* d = BOSS_data(boss);
  if (!d) return;
  d->stateFlags |= BOSS_SF_ACTIVE;
  AnimTable* table = d->animTable;
  if (animName && table) {
    for (int32_t i = 0; i < table->count; ++i) {
      const AnimTableEntry& entry = table->entries[i];
      if (entry.name && std::strcmp(entry.name, animName) == 0) {
        BOSS_playAnim(table, entry.id, boss);
        break;
      }
    }
  }
  GameEntityExt* x = GAME_ext(boss);
  if (HX_MODEL* model = x->model) {
    MODEL_applyAnimation(model);
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
  }
  x->gameFlags |= GAMEFLAG_POSE_VALID;
  // Comes last, so that the volumes are updated after the links have taken the new pose.
  if (x->hitVolumes) ECOLL_updateVolumes(boss);
}

void BOSS_releaseAnim(const char* name) {
  if (!name) return;
  char file[FILE_PATH_SIZE];
  const int n = std::snprintf(file, sizeof file, "%s.ANI", name);
  // A cut-off name could match some other file, so it is refused.
  if (n < 0 || static_cast<size_t>(n) >= sizeof file) return;
  char expanded[FILE_PATH_SIZE];
  if (!FILE_expandPath(file, expanded)) return;
  if (AnimCacheEntry* entry = ANM_cacheFindByName(expanded))
    if (entry->refCount <= 0) ANM_cacheRelease(entry);
  for (int32_t i = 0; i < kMaxReleases; ++i) {
    // Looked up afresh on each pass, because the release before may have freed the resource.
    HX_ANIM* anim = DB_findAni(name);
    if (!anim) break;
    DB_releaseAni(anim);
  }
}
