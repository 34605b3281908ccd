#include "enemies/ai/route.h"

#include <cmath>

#include "enemies/ai/turn.h"
#include "enemies/core/enemy.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/rules.h"
#include "world/collision/pool.h"
#include "world/path/nodes.h"
#include "world/path/route.h"

namespace {

const float kEpsilon = 1.1920929e-7f;
// Farther than this from the node the route measures, the enemy has left
// its way and the route is planned again.
const float kNodeReach = 2.0f;
// The path direction aims at the mean of this many nodes ahead.
const int32_t kLookAhead = 2;

struct RouteOf {
  EnemyDataBlock* data;
  PathNetwork* net;
  PathRoute* route;
};

// The enemy's block and route on the current network; false without either
// (a route exists once its lists were made).
bool routeOf(EntityRec* e, RouteOf* out) {
  out->data = ENEMY_data(e);
  out->net = out->data ? ENEMY_pathNetwork() : nullptr;
  out->route = out->net && out->data->route.node.path ? &out->data->route : nullptr;
  return out->route != nullptr;
}

int32_t nearestNode(PathNetwork* net, const VEC3& at, int32_t hint) {
  int32_t node = -1;
  if (PATH_findNearestNode(net, &at, &node, hint) < 0.0f) return -1;
  return node;
}

int32_t pathLength(const PoolList* path) { return path ? path->count : 0; }

int32_t lastPathNode(PathRoute* r) {
  const int32_t n = pathLength(r->node.path);
  const void* p = n > 0 ? POOL_listGet(r->node.path, n - 1) : nullptr;
  return p ? *static_cast<const uint16_t*>(p) : -1;
}

// Route flags: the next plan starts over.
void markForPlanning(PathRoute* r) { r->flags = (r->flags & ~PATH_ROUTE_STATE) | PATH_ROUTE_FAILED; }

void planToTarget(EnemyDataBlock* d, PathNetwork* net, PathRoute* r, EntityRec* target) {
  VEC3 to;
  if (d->goalValid)
    to = d->goal;
  else if (!ENEMY_position(target, &to))
    return;
  const int32_t before = lastPathNode(r);
  PATH_routeTo(net, r, nearestNode(net, to, -1));
  if (pathLength(r->node.path) == 0) {
    int32_t free = -1;
    if (PATH_findNearestFreeNode(net, &to, &free, -1) >= 0.0f) PATH_routeTo(net, r, free);
  }
  if (pathLength(r->node.path) == 0 && before >= 0 && PATH_isNodeEnabled(net, before)) PATH_routeTo(net, r, before);
}

void standDown(EntityRec* e, EnemyDataBlock* d, PathRoute* r) {
  const float a = GAME_ext(e)->restFacing;
  d->wantedDirection = {std::sin(a), -std::cos(a), 0.0f};
  ENEMY_turnToDir(e, d->turnRate);
  if (r->node.path) POOL_listClear(r->node.path);
  d->requests &= ~(ENEMY_RQ_HUNT | ENEMY_RQ_LOCK);
}

}  // namespace

PathNetwork* ENEMY_pathNetwork() { return IV_locationNetwork(ECOLL_currentLevel()); }

void ENEMY_routeCreate(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || d->route.node.path) return;
  d->routeNode = -1;
  PathNetwork* net = ENEMY_pathNetwork();
  VEC3 at;
  if (!net || !ENEMY_position(e, &at)) return;
  PATH_routeReset(&d->route);
  const int32_t node = nearestNode(net, at, -1);
  PATH_routeInit(net, &d->route, node);
  if (!d->route.node.path || !d->route.region.path) {
    // The pools could not give the lists: no route.
    PATH_routeFree(net, &d->route);
    return;
  }
  d->routeNode = d->route.current;
}

void ENEMY_routeFree(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !d->route.node.path) return;
  // The game's shut-down ends the path pools before it frees the entity
  // lists: the route's lists went with the pools.
  if (!g_pathPools.listRecords)
    PATH_routeReset(&d->route);
  else
    PATH_routeFree(ENEMY_pathNetwork(), &d->route);
  d->routeNode = -1;
}

void ENEMY_routeClaim(EntityRec* e) {
  RouteOf r;
  VEC3 at;
  if (!routeOf(e, &r) || !ENEMY_position(e, &at)) return;
  PATH_enableNode(r.net, r.route->current);
  const int32_t node = nearestNode(r.net, at, r.route->current);
  if (node < 0 || node >= r.net->nodeCount) return;
  r.route->current = static_cast<uint16_t>(node);
  PATH_disableNode(r.net, node);
}

void ENEMY_routeRelease(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  PathNetwork* net = d ? ENEMY_pathNetwork() : nullptr;
  if (!net) return;
  if (d->route.node.path) {
    PATH_enableNode(net, d->route.current);
    return;
  }
  VEC3 at;
  if (ENEMY_position(e, &at)) PATH_enableNode(net, nearestNode(net, at, -1));
}

void ENEMY_routeReseat(EntityRec* e) {
  RouteOf r;
  VEC3 at;
  if (!routeOf(e, &r) || !ENEMY_position(e, &at)) return;
  const int32_t node = nearestNode(r.net, at, -1);
  if (node < 0) return;
  PATH_routeSetNode(r.net, r.route, node);
  r.data->routeNode = r.route->current;
}

void ENEMY_routeUpdate(EntityRec* e) {
  RouteOf r;
  VEC3 at;
  if (!routeOf(e, &r) || !(r.data->activity & ENEMY_ACT_WAYPOINTS) || !ENEMY_position(e, &at)) return;
  EnemyDataBlock* d = r.data;
  PathNetwork* net = r.net;
  PathRoute* route = r.route;
  int32_t measured = -1;
  const float distance = PATH_routeDistance(net, route, &at, &measured);
  const int32_t next = PATH_routeNextNode(route);
  if (distance < 0.0f || distance > kNodeReach) {
    markForPlanning(route);
  } else if (next >= 0 && measured == next) {
    // Near the next node: it is passed. A node that was switched off on the
    // way (another enemy stands there) asks for a new plan, unless it is
    // where the route ends anyway.
    PATH_routeAdvance(net, route);
    if (!PATH_isNodeEnabled(net, next) && next != route->target) markForPlanning(route);
  }
  if (EntityRec* target = ENEMY_refGet(&d->target)) {
    planToTarget(d, net, route, target);
    return;
  }
  const int32_t home = d->routeNode;
  if (home >= 0 && PATH_isNodeEnabled(net, home) && home != route->target) {
    PATH_routeTo(net, route, home);
    return;
  }
  standDown(e, d, route);
}

int ENEMY_routeDirection(EntityRec* e, VEC3* out) {
  RouteOf r;
  VEC3 at, ahead;
  if (!routeOf(e, &r) || !ENEMY_position(e, &at)) return 0;
  if (!PATH_routeLookAhead(r.net, r.route, kLookAhead, &ahead)) return 0;
  const VEC3 to = {ahead.x - at.x, ahead.y - at.y, ahead.z - at.z};
  const float l = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  *out = l > kEpsilon ? VEC3{to.x / l, to.y / l, to.z / l} : VEC3{0.0f, 0.0f, 0.0f};
  return 1;
}

int ENEMY_routeNextNodeUsable(EntityRec* e) {
  RouteOf r;
  if (!routeOf(e, &r)) return 0;
  return PATH_isNodeEnabled(r.net, PATH_routeNextNode(r.route));
}

void ENEMY_followRoute(EntityRec* e) {
  VEC3 way;
  if (ENEMY_routeDirection(e, &way)) ENEMY_data(e)->wantedDirection = way;
}
