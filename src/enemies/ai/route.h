// The enemy's waypoint route on the level's path network: made when the
// enemy is placed, the node it stands on claimed each frame so that no other
// search passes through it, given back at death and when the enemy goes,
// moved to the nearest node when the enemy is reset, planned toward the
// attack goal (or back home) by the brains, and the direction along it.
// Without a path network every operation does nothing. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct EntityRec;
struct PathNetwork;

// The network the enemies walk on: the one of the level whose mesh the
// characters walk on; none without it.
PathNetwork* ENEMY_pathNetwork();

// The type's instance init, once the model stands in place: a route on the
// node nearest to the enemy, which becomes its home (occupied) node.
void ENEMY_routeCreate(EntityRec* enemy);
// Gives back the node the route holds and frees the route's lists.
void ENEMY_routeFree(EntityRec* enemy);
// The frame list: the node nearest to the enemy becomes the route's node and
// is switched off for every other search (the one held before is given back).
void ENEMY_routeClaim(EntityRec* enemy);
// Death: the route's node (the node nearest to the enemy without a route)
// is usable again.
void ENEMY_routeRelease(EntityRec* enemy);
// A reset: the route moves to the node nearest to the enemy, the new home.
void ENEMY_routeReseat(EntityRec* enemy);
// The brains (enemies that follow waypoints): advances along the route or
// asks for a new plan, and plans toward the attack goal (the target without
// one), or home when there is no target.
void ENEMY_routeUpdate(EntityRec* enemy);
// 1 with the unit vector from the enemy to the mean of the route's next two
// nodes (zero when they coincide); 0 when the route has no node ahead.
int ENEMY_routeDirection(EntityRec* enemy, VEC3* out);
// The route's next node is usable: the enemy keeps a target it would lose
// by range or height while it has a way to follow.
int ENEMY_routeNextNodeUsable(EntityRec* enemy);
// The path move: the wanted direction along the route, when there is one.
void ENEMY_followRoute(EntityRec* enemy);
