/*
 * Keeps a linked list of spawn animation records for each enemy type, finds them by short name or
 * expanded path, and plays them on enemies. Playing loads the clip if needed, through the
 * reference count kept for its path, and adds a use to both the record and its type's list. The
 * enemy's data block remembers the record so that freeing the enemy can take a use off. A flush
 * requested while a record has users is only marked, and the release that brings the count to 0
 * carries it out.
 */
#include "enemies/res/spawnanims.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/effects/effects.h"
#include "enemies/res/resources.h"
#include "enemies/res/sounds.h"
#include "game/anim/animtable.h"
#include "game/combat/volumes.h"
#include "game/player/player.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"

namespace {

// The rate handed over when a clip is loaded; the playing rate is given separately by the caller
// of ENEMY_spawnWithAnim.
const float kLoadRate = 30.0f;

EnemySpawnList g_lists[ENEMY_TYPE_COUNT];

// The expanded path without its extension (the part after the last dot of
// the file name); 0 when it does not fit the file layer's paths.
int expandStripped(const char* path, char* out) {
  // The output buffer must hold FILE_PATH_SIZE characters.
  if (!path || !FILE_expandPath(path, out)) return 0;
  char* slash = std::strrchr(out, '/');
  char* back = std::strrchr(out, '\\');
  // The later of the two separators starts the file name, so a dot in a folder is left alone:
  // "a.b/clip" stays whole, while "a.b/clip.ani" becomes "a.b/clip".
  if (back > slash) slash = back;
  char* dot = std::strrchr(slash ? slash : out, '.');
  if (dot) *dot = 0;
  return 1;
}

bool matches(const EnemySpawnAnim* r, const char* name, const char* expanded) {
  if (strcasecmp(r->name, name) == 0) return true;
  return expanded && strcasecmp(r->path, expanded) == 0;
}

EnemySpawnAnim* findIn(int32_t type, const char* name, const char* expanded) {
  for (EnemySpawnAnim* r = g_lists[type].first; r; r = r->next)
    if (matches(r, name, expanded)) return r;
  return nullptr;
}

// Looks a name up in one type (or all types for -1), also as a path.
EnemySpawnAnim* lookup(int32_t type, const char* name) {
  if (!name) return nullptr;
  char expanded[FILE_PATH_SIZE];
  // Text that cannot be expanded as a path is still tried as a short name.
  const char* path = expandStripped(name, expanded) ? expanded : nullptr;
  if (type >= 0) return ENEMY_validType(type) ? findIn(type, name, path) : nullptr;
  // Types are searched from 0 up, so a name held by two types gives the record of the lower one.
  for (int32_t t = 0; t < ENEMY_TYPE_COUNT; ++t)
    if (EnemySpawnAnim* r = findIn(t, name, path)) return r;
  return nullptr;
}

void freeRecord(EnemySpawnAnim* r) {
  MEM_free(r->name);
  MEM_free(r->path);
  MEM_free(r);
}

// Drops the record's animation reference and purges the database.
void flushRecord(EnemySpawnAnim* r) {
  // The loaded flag stands for this record's one reference on the path, so it is dropped at most
  // once.
  if (r->loaded) {
    ENEMY_animRefDrop(r->path);
    r->loaded = 0;
    r->anim = nullptr;
  }
  DB_purgeAnims();
  EnemySpawnList& list = g_lists[r->type];
  // The list's mark goes only when no record of the type has users, since others may still be
  // waiting for their flush.
  if (list.users == 0) list.flushPending = 0;
}

// Turns the enemy about the vertical axis so that its back (the root's row
// 1) points away from the position.
void faceToward(EntityRec* e, const VEC3& at) {
  HX_MODEL* model = GAME_ext(e)->model;
  if (!model) return;
  MTX& m = MODEL_getRootLink(model)->local;
  const float dx = at.x - m.m[3][0], dy = at.y - m.m[3][1];
  const float len = std::sqrt(dx * dx + dy * dy);
  // With the position straight above or below there is no direction to turn to. The negated test
  // also stops on a length that is not a number.
  if (!(len > 1e-6f)) return;
  // For a position 10 units along +y, dx is 0 and dy is 10, so the wanted angle is -90 degrees. If
  // row 1 points along +y, its angle is 90, and the turn of -180 leaves it pointing along -y.
  const float want = std::atan2(-dy, -dx);
  const float have = std::atan2(m.m[1][1], m.m[1][0]);
  // The rotation reads from a copy because its result is written over the same matrix.
  const MTX was = m;
  MTX_rotateZ(&was, want - have, &m);
  HX_mtxLinkUpdate(MODEL_getRootLink(model));
}

void faceLastPlayer(EntityRec* e) {
  EntityRec* players[PLAYER_MAX_PLAYERS];
  IV_getPlayers(players);
  EntityRec* last = nullptr;
  // Later slots overwrite earlier ones, so the highest occupied slot wins.
  for (EntityRec* p : players)
    if (p) last = p;
  VEC3 at;
  if (last && ENEMY_position(last, &at)) faceToward(e, at);
}

// Plays a found record: loaded if needed, the blends cleared, the rate set,
// its spawn sounds bound, and the enemy counted as one of its users.
void playRecord(EntityRec* e, EnemyDataBlock* d, EnemySpawnAnim* r, float rate) {
  ENEMY_preloadSpawn(r);
  ANIMTAB_clearBlends(e);
  const AnimPlayRecord play = {r->path, r->nodeFlags, rate};
  ANIMTAB_playRecord(&play, e, r->id);
  ENEMY_setSpawnSounds(e, r->nameHash);
  d->status |= ENEMY_ST_SPAWNING;
  d->activity |= ENEMY_ACT_ACTIVE;
  r->users++;
  g_lists[r->type].users++;
  if (!d->spawnAnim) d->spawnAnim = r;
  d->status &= ~ENEMY_ST_DORMANT_POSE;
  // Tests the record's own name, as the caller may have asked for it by path.
  if (strcasecmp(r->name, "ss_upFromGround") == 0 || strcasecmp(r->name, "ss_upFromGroundSlow") == 0)
    ENEMY_placeSpawnSand(e, "SpawnSand");
  else if (strcasecmp(r->name, "ss_intro") == 0)
    ENEMY_placeSpawnSand(e, "SpawnSandIntro");
}

}  // namespace

// Upper-casing first makes names that differ only in case hash alike; a null name hashes as empty
// text.
uint32_t ENEMY_spawnNameHash(const char* name) {
  char upper[FILE_PATH_SIZE];
  STR_copyN(upper, name ? name : "", sizeof upper);
  return HASH_string(STR_upper(upper));
}

EnemySpawnList* ENEMY_spawnList(int32_t type) { return ENEMY_validType(type) ? &g_lists[type] : nullptr; }

EnemySpawnAnim* ENEMY_addSpawnAnim(int32_t type, const char* path, const char* name, int32_t id) {
  if (!ENEMY_validType(type) || !path || !name) return nullptr;
  char expanded[FILE_PATH_SIZE];
  // A path too long to expand names no file this record could load.
  if (!expandStripped(path, expanded)) return nullptr;
  // A match on either name or path returns the old record unchanged, and the id passed in is
  // ignored.
  if (EnemySpawnAnim* r = findIn(type, name, expanded)) return r;
  auto* r = static_cast<EnemySpawnAnim*>(MEM_alloc(sizeof(EnemySpawnAnim), MEM_ZERO_FILL));
  if (!r) return nullptr;
  r->name = ENEMY_copyText(name);
  r->path = ENEMY_copyText(expanded);
  if (!r->name || !r->path) {
    freeRecord(r);
    return nullptr;
  }
  r->type = type;
  r->id = id;
  r->rate = kLoadRate;
  r->nameHash = ENEMY_spawnNameHash(name);
  // Appended at the end, so the earliest added record stays the first match in lookups.
  EnemySpawnAnim** link = &g_lists[type].first;
  while (*link) link = &(*link)->next;
  *link = r;
  return r;
}

EnemySpawnAnim* ENEMY_findSpawnAnim(const char* name) { return lookup(-1, name); }

EnemySpawnAnim* ENEMY_findTypeSpawnAnim(int32_t type, const char* name) {
  // The type is checked here because lookup takes -1 to mean all types.
  return ENEMY_validType(type) ? lookup(type, name) : nullptr;
}

int32_t ENEMY_spawnAnimId(const char* name) {
  const EnemySpawnAnim* r = ENEMY_findSpawnAnim(name);
  return r ? r->id : 0;
}

void ENEMY_preloadSpawn(EnemySpawnAnim* r) {
  // However often it is preloaded, a record takes a single reference, which one flush gives back.
  if (!r || r->loaded) return;
  if (ENEMY_animRefAdd(r->path, r->nodeFlags, r->rate) <= 0) {
    // A spawn a script names goes without its clip: said once.
    char file[FILE_PATH_SIZE];
    // The stored path has no extension, so it is put back to name the file in the report. The
    // record stays unloaded, and a later preload tries again.
    STR_printfN(file, sizeof file, "%s.ANI", r->path);
    if (const char* why = FILE_whyUnreadable(file, nullptr)) FILE_reportNotLoaded("enemy clip", file, "%s", why);
    return;
  }
  r->loaded = 1;
  // Kept for use only while loaded is set; flushRecord clears it when the reference is dropped.
  r->anim = DB_findAni(r->path);
}

void ENEMY_preloadTypeSpawn(int32_t type, const char* nameOrPath) {
  ENEMY_preloadSpawn(ENEMY_findTypeSpawnAnim(type, nameOrPath));
}

void ENEMY_preloadSpawnName(const char* nameOrPath) { ENEMY_preloadSpawn(ENEMY_findSpawnAnim(nameOrPath)); }

void ENEMY_preloadTypeSpawns(int32_t type) {
  if (!ENEMY_validType(type)) return;
  for (EnemySpawnAnim* r = g_lists[type].first; r; r = r->next) ENEMY_preloadSpawn(r);
}

void ENEMY_flushSpawn(EnemySpawnAnim* r) {
  if (!r) return;
  if (r->users > 0) {
    // The clip stays loaded for its users; ENEMY_releaseSpawnAnim comes back here when the count
    // reaches 0.
    r->flushPending = 1;
    g_lists[r->type].flushPending = 1;
    return;
  }
  r->flushPending = 0;
  flushRecord(r);
}

void ENEMY_flushSpawnName(const char* name) { ENEMY_flushSpawn(ENEMY_findSpawnAnim(name)); }

void ENEMY_flushTypeSpawns(int32_t type) {
  if (!ENEMY_validType(type)) return;
  // Flushing never unlinks a record, so following next afterwards is valid.
  for (EnemySpawnAnim* r = g_lists[type].first; r; r = r->next) ENEMY_flushSpawn(r);
}

void ENEMY_flushAllSpawns() {
  for (int32_t t = 0; t < ENEMY_TYPE_COUNT; ++t) ENEMY_flushTypeSpawns(t);
}

void ENEMY_releaseSpawnAnim(EntityRec* enemy) {
  EnemyDataBlock* d = ENEMY_data(enemy);
  auto* r = d ? static_cast<EnemySpawnAnim*>(d->spawnAnim) : nullptr;
  if (!r) return;
  // Detached first, so a second release of the same enemy changes no counts.
  d->spawnAnim = nullptr;
  if (r->users > 0) r->users--;
  if (g_lists[r->type].users > 0) g_lists[r->type].users--;
  if (r->users == 0 && r->flushPending) ENEMY_flushSpawn(r);
}

void ENEMY_spawnWithAnim(EntityRec* e, const char* name, float rate, int32_t flags, int32_t facePlayer) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (name) {
    // Only the enemy's own type is searched. An unknown name still activates the enemy and sends
    // the type event, but without the spawning state; a null name sends no type event.
    if (EnemySpawnAnim* r = ENEMY_findTypeSpawnAnim(d->type, name)) {
      playRecord(e, d, r, rate);
    } else {
      d->status &= ~ENEMY_ST_SPAWNING;
      d->activity |= ENEMY_ACT_ACTIVE;
    }
    ENEMY_typeEvent(e, ENEMY_EVENT_SPAWN);
  } else {
    d->status &= ~ENEMY_ST_SPAWNING;
    d->activity |= ENEMY_ACT_ACTIVE;
  }
  if (HX_MODEL* model = x->model) {
    // The pose is evaluated, applied and passed to the links before the volumes are updated, so
    // that they are built from the new pose and not the previous one.
    if (model->animator) ANM_evaluate(model->animator);
    MODEL_applyAnimation(model);
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
  }
  x->gameFlags |= GAMEFLAG_POSE_VALID;
  ECOLL_updateVolumes(e);
  // Each flag is cleared as well as set, so nothing lingers from an earlier spawn.
  if (flags & ENEMY_SPAWN_TAUNT)
    d->status |= ENEMY_ST_SPAWN_TAUNT;
  else
    d->status &= ~ENEMY_ST_SPAWN_TAUNT;
  if (flags & ENEMY_SPAWN_DIE)
    d->status |= ENEMY_ST_SPAWN_DIE;
  else
    d->status &= ~ENEMY_ST_SPAWN_DIE;
  if (facePlayer)
    d->status |= ENEMY_ST_FACE_PLAYER;
  else
    d->status &= ~ENEMY_ST_FACE_PLAYER;
  // Comes after the pose is applied, because the turn is worked out from the root's current
  // matrix.
  if (facePlayer) faceLastPlayer(e);
  // Sent last, when the state flags, pose and facing are settled for whoever receives it.
  MSG_send(ENEMY_SPAWN, e);
}

void ENEMY_spawnAnimsClear() {
  for (EnemySpawnList& list : g_lists) {
    while (EnemySpawnAnim* r = list.first) {
      // The head moves on before the record is freed, as next is read from it. Enemies' own
      // pointers to records are not reset here, so none may be used afterwards.
      list.first = r->next;
      freeRecord(r);
    }
    list = EnemySpawnList();
  }
}
