// Attack arbitration: every enemy or boss that wants to strike the player
// asks with FIGHT:ATTACK_REQUEST; once per frame the player's update ranks
// the requests, grants attacks within the player's weight budget and the
// circle around the player, gives each requester a stand point (attackers
// close, waiting ones further out, spread over free directions) and
// announces the numbers with FIGHT:ATTACKER_COUNT_NOTIFY.
//
// Main thread only; no allocation: every list is a fixed array.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "shell/msg/msg.h"

struct EntityRec;
struct WcollMesh;
struct WorldCollideState;

#define FIGHT_ATTACK_REQUEST "FIGHT:ATTACK_REQUEST"
#define FIGHT_ATTACKER_COUNT_NOTIFY "FIGHT:ATTACKER_COUNT_NOTIFY"

enum {
  FIGHT_MAX_REQUESTS = 64,
  FIGHT_MAX_MIRRORS = 16,
};

// Game flags of an attacker read and written here.
enum : uint32_t {
  FIGHT_GAMEFLAG_EXCLUDED = 0x400,  // takes no part in arbitration
  FIGHT_GAMEFLAG_REFUSED = 0x8000,  // its attack was refused this frame
};

// One request: the attacker and its serial when it asked.
struct FightRequest {
  EntityRec* attacker;
  uint32_t serial;
};

// An occupied direction around the player, degrees in [0, 360); a wrapped
// arc has start > end.
struct FightArc {
  float start;
  float end;
};
struct FightArcList {
  int32_t count;
  FightArc arcs[FIGHT_MAX_REQUESTS];
};

// Declares the two messages and adds the request handler.
void FIGHT_choreInit();
// Removes the handler and both messages.
void FIGHT_choreShutdown();
// (attacker, target player): appends the attacker to the player's list.
int FIGHT_attackRequestHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
void FIGHT_attackRequest(EntityRec* attacker, EntityRec* target);
// The arbitration; once per frame from the player's update.
void FIGHT_updateAttackers(EntityRec* player);

// Fits an angle with its half-width into the arc list (the angles of the
// entries placed before it given) and merges its arc; answers the angle
// taken.
float FIGHT_fitAngle(FightArcList* arcs, const float* placed, int32_t placedCount, float angle, float halfWidth);
// Keeps a stand point inside the level mesh by mirroring it across the
// boundary edges it lies beyond, starting from the state's face: 1 with the
// point written back, 0 when it stays outside.
int FIGHT_keepInside(WcollMesh* mesh, WorldCollideState* state, VEC3* point);
