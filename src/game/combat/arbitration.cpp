/*
 * Gathers attack requests per player and, at each update, turns them into stand points around that
 * player. Requests arrive by message and are appended to the list in the player's data block, with
 * the attackers' serials kept at the same indices in g_arb. The update ranks the live requests,
 * splits them into granted and refused, and places the two lists one after the other. Placing fits
 * each bearing between the directions already taken, pulls the point inside the level mesh and
 * hands it to the enemy hook. The list is emptied by the update, so an attacker has to ask again
 * for the next one.
 */
#include "game/combat/arbitration.h"

#include <algorithm>
#include <cmath>

#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "script/core/scriptmsg.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"

namespace {

constexpr float kFullCircle = 360.0f;
constexpr float kPlacedTolerance = 8.0f;  // degrees
// Serves two purposes: the shortest boundary edge that still gives a usable direction, and the gap
// in degrees left open in an arc that stands for the full circle.
constexpr float kShortestEdge = 0.0001f;
// With this default two attackers use 240 degrees of the budget; a third would reach 360, which is
// not below kFullCircle, and is refused.
constexpr float kDefaultHalfWidth = 120.0f;
constexpr float kWaitingHalfWidth = 30.0f;
constexpr float kDegreesPerRadian = 360.0f / 6.2831855f;

// Folds by one turn at most, so the input must lie within one turn of the range: 380 gives 20 and
// -10 gives 350.
float normalised(float a) {
  if (a < 0.0f) return a + kFullCircle;
  if (a >= kFullCircle) return a - kFullCircle;
  return a;
}

// Inclusive; a wrapped arc has start > end.
bool inArc(const FightArc& arc, float a) {
  if (arc.start <= arc.end) return arc.start <= a && a <= arc.end;
  // For the wrapped arc {350, 20}, 355 and 5 are inside and 100 is not.
  return a <= arc.end || a >= arc.start;
}

// Along the shorter way round.
float apart(float a, float b) {
  const float d = std::fabs(a - b);
  // Both angles must already be normalised: 350 and 10 differ by 340, which is 20 the short way.
  return d > 180.0f ? kFullCircle - d : d;
}

// The middle of the largest gap between the angles (the gap across 360
// first; a later gap wins only when strictly larger).
float largestGapMiddle(const float* placed, int32_t count) {
  // Needs at least one angle, since the first and last sorted entries are read. A single angle of
  // 40 has a gap of 360 and gives the opposite direction, 220. Angles 10, 100 and 200 have gaps of
  // 170 (across 360), 90 and 100, so the answer is 200 + 85 = 285.
  float sorted[FIGHT_MAX_REQUESTS] = {};
  std::copy(placed, placed + count, sorted);
  std::sort(sorted, sorted + count);
  const float first = sorted[0], last = sorted[count - 1];
  float best = kFullCircle - last + first;
  float middle = last + best * 0.5f;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const float gap = sorted[i + 1] - sorted[i];
    if (gap > best) {
      best = gap;
      middle = sorted[i] + gap * 0.5f;
    }
  }
  return normalised(middle);
}

void removeArc(FightArcList* list, int32_t j) {
  for (int32_t k = j; k + 1 < list->count; ++k) list->arcs[k] = list->arcs[k + 1];
  --list->count;
}

// Adds an arc while keeping the stored arcs apart. The new arc is a copy that grows as it swallows
// the arcs it meets, and it is stored once at the end. After a removal j stays put, because the
// next arc has moved into its place.
void mergeArc(FightArcList* list, FightArc arc) {
  int32_t j = 0;
  while (j < list->count) {
    const FightArc& old = list->arcs[j];
    // Bits 1 and 2 say that the new arc's start and end lie in the old arc; bits 4 and 8 say that
    // the old arc's start and end lie in the new one.
    const uint32_t bits = (inArc(old, arc.start) ? 1u : 0u) | (inArc(old, arc.end) ? 2u : 0u) |
                          (inArc(arc, old.start) ? 4u : 0u) | (inArc(arc, old.end) ? 8u : 0u);
    if (bits == 15u) {
      // Together they cover the whole circle.
      const float s = old.start;
      // The start was copied out first because old may refer to arcs[0], which is overwritten
      // here. A start of 90 is stored as {90, 89.9999}, which reads as a wrapped arc.
      list->count = 1;
      list->arcs[0] = {s, normalised(s - kShortestEdge)};
      return;
    }
    if (bits == 3u) return;  // inside the old arc
    if ((bits & 12u) == 12u) {
      removeArc(list, j);  // the old arc lies inside the new one
      continue;
    }
    // A partial overlap extends the new arc over the old one: old {10, 50} and new {40, 80} become
    // {10, 80}. The boundary must be taken before removeArc, which shifts the entry that old
    // refers to.
    if (bits & 3u) {
      if (bits & 1u)
        arc.start = old.start;
      else
        arc.end = old.end;
      removeArc(list, j);
      continue;
    }
    ++j;
  }
  if (list->count < FIGHT_MAX_REQUESTS) list->arcs[list->count++] = arc;
}

// One request during the arbitration. On refusal the waiting values overwrite distance and
// halfWidth, so place() can treat both lists alike.
struct Candidate {
  EntityRec* attacker;
  float weight;
  float priority;
  float distance;
  float angle;
  float halfWidth;
  float waitDistance;
  float waitHalfWidth;
};

// The serials of the requests, beside the player's list of attackers, one
// row per player index.
struct ArbitrationState {
  uint32_t serials[PLAYER_MAX_PLAYERS][FIGHT_MAX_REQUESTS];
};
ArbitrationState g_arb;

// The clamp keeps a player index out of range inside the array, at the price of sharing the first
// or last row.
uint32_t* serialsOf(const PlayerDataBlock* d) {
  return g_arb.serials[std::clamp(d->playerIndex, 0, static_cast<int32_t>(PLAYER_MAX_PLAYERS) - 1)];
}

bool names(ScriptRef ref, const EntityRec* e) { return ref > 0 && e && e->script == ref; }

// The model root's world position; the origin without a model.
VEC3 rootPosition(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  HX_MTXLINK* root = model ? MODEL_getRootLink(model) : nullptr;
  if (!root) return VEC3{0, 0, 0};
  return VEC3{root->world.m[3][0], root->world.m[3][1], root->world.m[3][2]};
}

// Bearings, fitted angles and stand points of one list of entries.
void place(EntityRec* player, Candidate* list, int32_t count) {
  // The arcs start empty for each list, so waiting enemies are spread among themselves and may
  // share a direction with a granted attacker.
  FightArcList arcs;
  arcs.count = 0;
  float placed[FIGHT_MAX_REQUESTS];
  const VEC3 centre = rootPosition(player);
  GameEntityExt* p = GAME_ext(player);
  for (int32_t j = 0; j < count; ++j) {
    Candidate& c = list[j];
    const VEC3 at = rootPosition(c.attacker);
    VEC3 dir = {at.x - centre.x, at.y - centre.y, 0.0f};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    dir = length > 0.0f ? VEC3{dir.x / length, dir.y / length, 0.0f} : VEC3{0, 0, 0};
    c.angle = IV_vectorYaw(&dir) * kDegreesPerRadian;
    // Earlier entries choose first, so the highest ranked one keeps its own bearing. Only the j
    // angles already written to placed are passed on.
    c.angle = FIGHT_fitAngle(&arcs, placed, j, c.angle, c.halfWidth);
    placed[j] = c.angle;
    const float a = c.angle / kDegreesPerRadian;
    // Angle 0 points along -y and 90 along -x from the player.
    const VEC3 facing = {-std::sin(a), -std::cos(a), 0.0f};
    VEC3 offset = {0, 0, 0};
    VEC_setLength(&offset, c.distance, &facing);
    VEC3 stand = {centre.x + offset.x, centre.y + offset.y, centre.z + offset.z};
    const int valid = FIGHT_keepInside(IV_globals.levelCollision[0], p->worldCollide, &stand);
    g_gameHooks.enemies.ENEMY_setStandPoint(c.attacker, &stand, valid);
  }
}

}  // namespace

// An angle outside the occupied arcs is kept, even if its own arc overlaps them; one inside moves
// to the nearest arc boundary. With {60, 120} occupied by an entry placed at 90, an angle of 100
// with half-width 30 moves to 120, and its arc {90, 150} merges into {60, 150}.
float FIGHT_fitAngle(FightArcList* arcs, const float* placed, int32_t placedCount, float angle, float halfWidth) {
  angle = normalised(angle);
  FightArc arc = {normalised(angle - halfWidth), normalised(angle + halfWidth)};
  const int32_t n = arcs->count;
  bool inside = false;
  for (int32_t i = 0; i < n && !inside; ++i) inside = inArc(arcs->arcs[i], angle);
  if (inside) {
    float nearest = arcs->arcs[0].start;
    float best = apart(angle, nearest);
    for (int32_t i = 0; i < n; ++i) {
      for (float boundary : {arcs->arcs[i].start, arcs->arcs[i].end}) {
        const float d = apart(angle, boundary);
        if (d < best) {
          best = d;
          nearest = boundary;
        }
      }
    }
    bool crowded = false;
    for (int32_t k = 0; k < placedCount && !crowded; ++k) crowded = apart(nearest, placed[k]) <= kPlacedTolerance;
    // A boundary within 8 degrees of a placed entry would put two enemies on nearly the same spot,
    // so the widest gap between the placed angles is used instead.
    if (crowded && placedCount > 0) nearest = largestGapMiddle(placed, placedCount);
    angle = nearest;
    arc = {normalised(angle - halfWidth), normalised(angle + halfWidth)};
  }
  mergeArc(arcs, arc);
  return angle;
}

int FIGHT_keepInside(WcollMesh* mesh, WorldCollideState* state, VEC3* point) {
  // Without a level mesh or a place on it there is nothing to keep inside.
  if (!mesh || !state || !state->face) return 1;
  // The walks run on a copy: a walk that gives up re-seats its state.
  WorldCollideState walker = *state;
  VEC3 p = *point;
  // Allows 16 mirrorings and so up to 17 locate calls. The point may cross a different edge each
  // time, as in a corner.
  for (int32_t mirrors = 0;; ++mirrors) {
    WcollWalkResult result = {};
    if (WCOLL_locateCached(mesh, &walker, &result, &p) != WCOLL_BLOCKED) {
      *point = p;
      return 1;
    }
    if (mirrors >= FIGHT_MAX_MIRRORS) return 0;
    const float ex = result.edgeEnd.x - result.edgeStart.x, ey = result.edgeEnd.y - result.edgeStart.y;
    const float length = std::sqrt(ex * ex + ey * ey);
    if (length <= kShortestEdge) return 0;
    const float nx = ey / length, ny = -ex / length;
    // d is the signed distance from the edge line, so taking off 2d along the normal reflects the
    // point whichever way the normal faces. For the edge (0,0) to (10,0) the normal is (0,-1); the
    // point (4,-3) has d = 3 and lands on (4,3).
    const float d = (p.x - result.edgeStart.x) * nx + (p.y - result.edgeStart.y) * ny;
    p.x -= 2.0f * d * nx;
    p.y -= 2.0f * d * ny;
  }
}

void FIGHT_choreInit() {
  g_arb = ArbitrationState();
  MSG_declare(FIGHT_ATTACK_REQUEST, nullptr, 0x303, 0);
  MSG_addHandler(FIGHT_attackRequestHandler, FIGHT_ATTACK_REQUEST, 0);
  SCRIPT_setMessageFormat(FIGHT_ATTACK_REQUEST, "=ee");
  MSG_declare(FIGHT_ATTACKER_COUNT_NOTIFY, nullptr, 0x101, 0);
  SCRIPT_setMessageFormat(FIGHT_ATTACKER_COUNT_NOTIFY, "=ii");
}

// The handler is removed before its message is undeclared.
void FIGHT_choreShutdown() {
  MSG_removeHandler(FIGHT_attackRequestHandler, FIGHT_ATTACK_REQUEST);
  MSG_undeclare(FIGHT_ATTACK_REQUEST);
  MSG_undeclare(FIGHT_ATTACKER_COUNT_NOTIFY);
}

int FIGHT_attackRequestHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args)
    FIGHT_attackRequest(static_cast<EntityRec*>(MSG_argPtr(args, 0)), static_cast<EntityRec*>(MSG_argPtr(args, 1)));
  return 0;
}

// A request is dropped without notice when the target has no player data, the player refuses
// attacks, the segment is changing or the list is full.
void FIGHT_attackRequest(EntityRec* attacker, EntityRec* target) {
  PlayerDataBlock* d = PLAYER_data(target);
  if (!d || !attacker || (d->flags & PLAYERFLAG_REFUSE_ATTACKS) || IV_mainState.segmentChanging) return;
  const int32_t count = d->attackRequestCount;
  if (count < 0 || count >= FIGHT_MAX_REQUESTS) return;
  uint32_t* serials = serialsOf(d);
  // A repeated request counts once. The same record with another serial is a new entity; the older
  // entry then fails the validity test in the update.
  for (int32_t i = 0; i < count; ++i)
    if (d->attackRequests[i] == attacker && serials[i] == attacker->serial) return;
  d->attackRequests[count] = attacker;
  serials[count] = attacker->serial;
  d->attackRequestCount = count + 1;
}

void FIGHT_updateAttackers(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  if (d->flags & PLAYERFLAG_ATTACKERS_RESET) {
    d->flags &= ~PLAYERFLAG_ATTACKERS_RESET;
    d->attackRequestCount = 0;
  }
  const int32_t count = std::clamp(d->attackRequestCount, 0, static_cast<int32_t>(FIGHT_MAX_REQUESTS));
  // Listeners are still told, so that their counts fall back to zero.
  if (count == 0) {
    d->attackRequestCount = 0;
    MSG_send(FIGHT_ATTACKER_COUNT_NOTIFY, 0, 0);
    return;
  }
  // Ranking: the lock target first, then the secondary target, then by
  // weight; ties keep their arrival order.
  Candidate ranked[FIGHT_MAX_REQUESTS];
  int32_t rankedCount = 0;
  const uint32_t* serials = serialsOf(d);
  for (int32_t i = 0; i < count; ++i) {
    EntityRec* e = d->attackRequests[i];
    // A requester released or replaced since it asked is skipped.
    if (!FIGHT_entityValid(e, serials[i])) continue;
    if (GAME_ext(e)->gameFlags & FIGHT_GAMEFLAG_EXCLUDED) continue;
    EnemyAttackInfo info = {};
    if (!g_gameHooks.enemies.ENEMY_getAttackInfo(e, &info)) continue;
    Candidate c = {};
    c.attacker = e;
    c.weight = info.attackWeight;
    // A lock target that is also the secondary target takes 100. The ranking relies on weights
    // below 10: a weight of 12 would come before the secondary target.
    c.priority = names(d->lockTarget, e) ? 100.0f : names(d->secondaryTarget, e) ? 10.0f : c.weight;
    c.distance = info.attackDistance;
    c.halfWidth = info.attackHalfWidth;
    c.waitDistance = info.waitDistance;
    c.waitHalfWidth = info.waitHalfWidth;
    // Insertion sort, highest first. The strict comparison puts an equal priority behind the
    // earlier one.
    int32_t at = rankedCount;
    for (int32_t k = 0; k < rankedCount; ++k) {
      if (ranked[k].priority < c.priority) {
        at = k;
        break;
      }
    }
    for (int32_t k = rankedCount; k > at; --k) ranked[k] = ranked[k - 1];
    ranked[at] = c;
    ++rankedCount;
  }
  // Granting within the weight budget and the circle.
  Candidate granted[FIGHT_MAX_REQUESTS], refused[FIGHT_MAX_REQUESTS];
  int32_t grantedCount = 0, refusedCount = 0;
  float used = 0.0f, sum = 0.0f;
  for (int32_t k = 0; k < rankedCount; ++k) {
    Candidate c = ranked[k];
    GameEntityExt* x = GAME_ext(c.attacker);
    const float h = c.halfWidth > 0.0f ? c.halfWidth : kDefaultHalfWidth;
    // A refusal does not end the granting: with a budget of 10 and ranked weights 6, 5 and 4, the
    // 6 is granted, the 5 refused (11) and the 4 granted (10). Only granted entries use up the
    // budget and the circle.
    if (used + h < kFullCircle && sum + c.weight <= d->maxAttackWeight) {
      x->gameFlags &= ~FIGHT_GAMEFLAG_REFUSED;
      c.halfWidth = h;
      granted[grantedCount++] = c;
      used += h;
      sum += c.weight;
    } else {
      x->gameFlags |= FIGHT_GAMEFLAG_REFUSED;
      c.distance = c.waitDistance;
      c.halfWidth = c.waitHalfWidth != 0.0f ? c.waitHalfWidth : kWaitingHalfWidth;
      refused[refusedCount++] = c;
    }
  }
  place(player, granted, grantedCount);
  place(player, refused, refusedCount);
  d->attackRequestCount = 0;
  MSG_send(FIGHT_ATTACKER_COUNT_NOTIFY, grantedCount, refusedCount);
}
