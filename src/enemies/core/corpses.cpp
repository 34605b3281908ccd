// The corpse list, its settings, the cull and the cull's commands.
#include "enemies/core/corpses.h"

#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "game/hooks/hooks.h"
#include "render/scene/camera.h"
#include "script/se/command.h"
#include "shell/core/memory.h"
#include "shell/msg/sysmsg.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

// Keeps dead enemies on a singly linked list in the order they were added, and picks which of them
// go to the corpse-removal state. g_corpses holds the list beside two copies of the limits: the
// cull reads the current copy, the script commands write it, and a restore overwrites it with the
// default copy. ENEMY_addCorpse and ENEMY_removeCorpse keep a record and its enemy in step with
// each other. A culled corpse stays listed until its record is removed, so ENEMY_cullDead marks it
// to avoid taking it twice.
const DeathCullSettings ENEMY_standardDeathSettings = {8, 10.0f, 4, 6, 1, 1, 4};

namespace {

struct CorpseState {
  EnemyCorpse* head;
  EnemyCorpse* tail;
  int32_t count;
  DeathCullSettings current;
  DeathCullSettings defaults;
};

CorpseState g_corpses = {nullptr, nullptr, 0, ENEMY_standardDeathSettings, ENEMY_standardDeathSettings};

// Unlinks a record of the list (the caller frees it) and clears its
// enemy's link; 0 for a record not in the list.
bool unlink(EnemyCorpse* r) {
  bool found = false;
  EnemyCorpse* prev = nullptr;
  // prev trails p by one record because the list has no back links, and both the predecessor's
  // next and the tail may need mending.
  for (EnemyCorpse* p = g_corpses.head; p; prev = p, p = p->next) {
    if (p != r) continue;
    if (prev)
      prev->next = r->next;
    else
      g_corpses.head = r->next;
    if (g_corpses.tail == r) g_corpses.tail = prev;
    g_corpses.count--;
    found = true;
    break;
  }
  if (!found) return false;
  // This reads the enemy's entity, so a record has to leave the list before that entity is
  // released.
  if (EnemyDataBlock* d = ENEMY_data(r->enemy))
    if (d->corpse == r) d->corpse = nullptr;
  r->next = nullptr;
  return true;
}

void cull(EnemyCorpse* r) {
  if (EnemyDataBlock* d = ENEMY_data(r->enemy)) {
    d->corpseCountdown = 3;
    d->gibOnRemoval = 1;
  }
  // The removal state's entry runs inside this call, before culled is set, so it must not free the
  // record; the distance and age walk in ENEMY_cullDead also reads next from it afterwards.
  ENEMY_enterState(r->enemy, ENEMY_STATE_CORPSE_REMOVAL);
  r->culled = 1;
}

// Whole seconds, rounded down: a death at 1000 seen at 5999 gives 4. The unsigned difference stays
// right when the clock wraps.
uint32_t ageSeconds(const EnemyCorpse* r, uint32_t now) { return (now - r->deathTime) / 1000; }

}  // namespace

void ENEMY_corpsesClear() {
  while (EnemyCorpse* r = g_corpses.head) {
    if (!unlink(r)) break;
    MEM_free(r);
  }
  g_corpses = {nullptr, nullptr, 0, ENEMY_standardDeathSettings, ENEMY_standardDeathSettings};
}

// A null pointer changes nothing, and the current copy follows only when the defaults are
// restored.
void ENEMY_setDeathDefaults(const DeathCullSettings* settings) {
  if (settings) g_corpses.defaults = *settings;
}
void ENEMY_deathRestoreDefaults() { g_corpses.current = g_corpses.defaults; }
void ENEMY_deathSetCurrentAsDefault() { g_corpses.defaults = g_corpses.current; }
DeathCullSettings* ENEMY_deathSettings() { return &g_corpses.current; }

void ENEMY_addCorpse(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  // A link already set means the enemy is listed; d->corpse can hold one record, so a second would
  // be out of reach of ENEMY_removeCorpse.
  if (!d || d->corpse) return;
  auto* r = static_cast<EnemyCorpse*>(MEM_alloc(sizeof(EnemyCorpse), MEM_ZERO_FILL));
  if (!r) return;
  r->enemy = e;
  r->deathTime = TIME_getGameMs();
  d->corpse = r;
  // A null tail means an empty list, so the first record becomes both head and tail.
  if (g_corpses.tail)
    g_corpses.tail->next = r;
  else
    g_corpses.head = r;
  g_corpses.tail = r;
  g_corpses.count++;
}

void ENEMY_removeCorpse(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  auto* r = d ? static_cast<EnemyCorpse*>(d->corpse) : nullptr;
  if (!r) return;
  d->corpse = nullptr;
  if (unlink(r)) MEM_free(r);
}

EnemyCorpse* ENEMY_corpseList() { return g_corpses.head; }
int32_t ENEMY_corpseCount() { return g_corpses.count; }

int32_t ENEMY_cullDead() {
  const DeathCullSettings& s = g_corpses.current;
  if (!s.autoCleanUp) return 0;
  // Who is on screen: a look at every corpse not culled yet. The flag is
  // cleared first, so that without a visibility test corpses count as
  // unseen.
  int32_t visible = 0;
  for (EnemyCorpse* r = g_corpses.head; r; r = r->next) {
    if (r->culled) continue;
    GameEntityExt* x = GAME_ext(r->enemy);
    x->gameFlags &= ~GAMEFLAG_VISIBLE;
    g_gameHooks.level.GAMENT_testVisible(r->enemy);
    r->visible = (x->gameFlags & GAMEFLAG_VISIBLE) ? 1 : 0;
    visible += r->visible;
  }
  const uint32_t now = TIME_getGameMs();
  int32_t n = 0;
  if (s.type != 0 && g_corpses.count > s.numbers) {
    VEC3 camera = {0.0f, 0.0f, 0.0f};
    if (HX_CAMERA* c = g_gameHooks.front.GCAM_getRenderCamera())
      camera = {c->world.m[3][0], c->world.m[3][1], c->world.m[3][2]};
    LocationBlock* here = BE_getCurrentLoc();
    for (EnemyCorpse* r = g_corpses.head; r; r = r->next) {
      EntityRec* e = r->enemy;
      if (e->location != here || r->culled) continue;
      // A corpse on screen is spared here only when the purge is off and there is no on-screen
      // limit either.
      if ((GAME_ext(e)->gameFlags & GAMEFLAG_VISIBLE) && s.onScreenPurge == 0 && s.maximumOnScreen <= 0) continue;
      VEC3 at = camera;
      ENEMY_position(e, &at);
      const float dx = at.x - camera.x, dy = at.y - camera.y, dz = at.z - camera.z;
      r->distance = dx * dx + dy * dy + dz * dz;
      const bool far = r->distance > s.distance;
      // A negative time counts as zero. With a time of 4 the whole-second age must exceed 4, so a
      // corpse turns old at 5000 ms.
      const bool old = ageSeconds(r, now) > static_cast<uint32_t>(s.time < 0 ? 0 : s.time);
      // Kind 1 takes by distance, 2 by age, 3 and 4 by either. Another value takes nothing in this
      // walk, though the on-screen purge below still runs.
      const bool take = s.type == 1 ? far : s.type == 2 ? old : (s.type == 3 || s.type == 4) ? far || old : false;
      if (!take) continue;
      cull(r);
      ++n;
      visible -= r->visible;
      // Corpses taken in this walk are still in the count, so n is subtracted: with 9 listed and a
      // limit of 8, one taken gives 9 - 1 = 8 and the walk stops.
      if (g_corpses.count - n <= s.numbers) break;
    }
  }
  // The on-screen purge: the oldest corpse not culled yet, dead for a
  // second or more, until few enough are seen; with none left the rest
  // waits for a later frame.
  while (s.maximumOnScreen > 0 && visible > s.maximumOnScreen) {
    EnemyCorpse* oldest = nullptr;
    uint32_t oldestAge = 0;
    for (EnemyCorpse* r = g_corpses.head; r; r = r->next) {
      if (r->culled) continue;
      const uint32_t age = ageSeconds(r, now);
      // The strict comparison leaves the earlier record in place when two have the same
      // whole-second age.
      if (age >= 1 && age > oldestAge) {
        oldest = r;
        oldestAge = age;
      }
    }
    if (!oldest) break;
    cull(oldest);
    ++n;
    --visible;
  }
  return n;
}

int32_t ENEMY_cullAllDeadStep() {
  EnemyCorpse* r = g_corpses.head;
  if (!r) return 0;
  // This clears the enemy's link as well, so no enemy is left pointing at the record freed next.
  unlink(r);
  MEM_free(r);
  return 1;
}

// ---------------------------------------------------------------------------
// Commands

void ENEMY_cmdSetDeathCullNumbers(const SeArg* args, int32_t count) {
  // Without an argument the setting stays as it was, here and in the setters below. They touch the
  // current copy, so a later restore of the defaults undoes them.
  if (count >= 1) g_corpses.current.numbers = args[0].v.i;
}
void ENEMY_cmdSetDeathCullType(const SeArg* args, int32_t count) {
  if (count >= 1) g_corpses.current.type = args[0].v.i;
}
void ENEMY_cmdSetDeathCullTime(const SeArg* args, int32_t count) {
  if (count >= 1) g_corpses.current.time = args[0].v.i;
}
void ENEMY_cmdSetDeathCullDistance(const SeArg* args, int32_t count) {
  if (count >= 1) g_corpses.current.distance = args[0].v.f;
}
void ENEMY_cmdSetAutoCleanUp(const SeArg* args, int32_t count) {
  if (count >= 1) g_corpses.current.autoCleanUp = args[0].v.i;
}
void ENEMY_cmdSetDeathOnScreenPurge(const SeArg* args, int32_t count) {
  if (count >= 1) g_corpses.current.onScreenPurge = args[0].v.i;
}
void ENEMY_cmdSetMaximumOnScreen(const SeArg* args, int32_t count) {
  if (count >= 1) g_corpses.current.maximumOnScreen = args[0].v.i;
}
// One record per step: the command runs again next step until the list is
// empty.
void ENEMY_cmdCullAllDead(const SeArg*, int32_t) {
  SE_setResult(ENEMY_cullAllDeadStep() ? SE_RESULT_REPEAT : SE_RESULT_NEXT);
}
void ENEMY_cmdCullDead(const SeArg*, int32_t) { ENEMY_cullDead(); }
void ENEMY_cmdDeathRestoreDefaults(const SeArg*, int32_t) { ENEMY_deathRestoreDefaults(); }
void ENEMY_cmdDeathSetCurrentAsDefault(const SeArg*, int32_t) { ENEMY_deathSetCurrentAsDefault(); }
