/*
 * Ties characters to the current level's collision mesh and lets messages switch collision and
 * surfaces. Opening a level only fills its record; characters walk on its mesh once
 * ECOLL_setCurrentLevel has made it current. Each character's state remembers the mesh it was
 * bound to, and ECOLL_worldUpdate restarts that state when the current mesh differs. An update
 * then runs in a fixed order: slope slide, locate, wall handling, landing and height, surface
 * messages. The later steps rely on the face and floor height found by the locate.
 */
#include "game/combat/worldcoll.h"

#include <cmath>
#include <cstring>

#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/main/gameentity.h"
#include "render/resources/model.h"
#include "shell/msg/msg.h"
#include "world/clock/gameclock.h"
#include "world/collision/spatial.h"
#include "world/loc/location.h"

const SurfaceBinding EcollSurfaceBindings[6] = {
    {WCOLL_KEY('w', 'a', 't', 'r'), WCOLL_BIND_MESSAGE, ECOLL_WATER},
    {WCOLL_KEY('g', 'r', 'n', 'd'), WCOLL_BIND_MESSAGE, ECOLL_GRND},
    {WCOLL_KEY('D', 'O', 'O', 'R'), WCOLL_BIND_ACTIVE, nullptr},
    {WCOLL_KEY('j', 'u', 'm', 'p'), WCOLL_BIND_MESSAGE | WCOLL_BIND_ACTIVE, ECOLL_JUMP},
    {WCOLL_KEY('d', 'r', 'o', 'p'), WCOLL_BIND_MESSAGE | WCOLL_BIND_ACTIVE, ECOLL_DROP},
    {0, 0, nullptr},
};

namespace {

int32_t noPlayers(EntityRec**) { return 0; }

struct WorldModule {
  EcollLevel* current;
  EcollWorldHooks hooks;
};
const EcollWorldHooks kWorldDefaults = {noPlayers, ENTITY_findGlobal};
// Starts with the defaults, so the hooks can be called before ECOLL_setWorldHooks has run.
WorldModule g_world = {nullptr, kWorldDefaults};

HX_MTXLINK* rootOf(EntityRec* e) { return MODEL_getRootLink(GAME_ext(e)->model); }
VEC3 positionOf(EntityRec* e) { return ECOLL_modelPosition(e); }
void setPosition(EntityRec* e, const VEC3& p) { ECOLL_setModelPosition(e, p); }
WcollMesh* currentMesh() { return g_world.current ? g_world.current->mesh : nullptr; }

int collisionHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* text = static_cast<const char*>(MSG_argPtr(args, 0));
  if (!text) return 0;
  // Only the exact texts "off" and "on" count; anything else sends nothing.
  const char* message = nullptr;
  if (std::strcmp(text, "off") == 0)
    message = GAMENT_COLLISION_OFF;
  else if (std::strcmp(text, "on") == 0)
    message = GAMENT_COLLISION_ON;
  else
    return 0;
  EntityRec* players[4] = {};
  int32_t n = g_world.hooks.getPlayers(players);
  // The count is cut to the size of the array, and null entries are skipped below.
  if (n > 4) n = 4;
  for (int32_t i = 0; i < n; ++i)
    if (players[i]) MSG_send(message, players[i]);
  return 0;
}

// Works on the mesh player1's state is bound to, not on the current level's, so it does nothing
// until a reset has bound that state. Key and value must both match a surface.
void switchSurface(const MsgWord* args, bool on) {
  const char* text = static_cast<const char*>(MSG_argPtr(args, 0));
  const float value = MSG_argFloat(args, 1);
  EntityRec* player = g_world.hooks.findGlobal("player1");
  if (!text || !player) return;
  WorldCollideState* state = GAME_ext(player)->worldCollide;
  if (!state || !state->mesh) return;
  WcollSurface* surface = WCOLL_findSurface(state->mesh, ECOLL_surfaceKey(text), value);
  if (!surface) return;  // no surface of that key and value: nothing changes
  if (on)
    WCOLL_surfaceOn(state->mesh, state, surface);
  else
    WCOLL_surfaceOff(state->mesh, state, surface);
}
int collisionOnHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  switchSurface(args, true);
  return 0;
}
int collisionOffHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  switchSurface(args, false);
  return 0;
}

}  // namespace

void ECOLL_setWorldHooks(const EcollWorldHooks* hooks) {
  EcollWorldHooks rec = hooks ? *hooks : kWorldDefaults;
  // The gaps are filled in a local copy first, so the record in use never has an empty slot.
  HOOK_fill(rec, kWorldDefaults);
  g_world.hooks = rec;
}

const EcollWorldHooks* ECOLL_getWorldHooks() { return &g_world.hooks; }

uint32_t ECOLL_surfaceKey(const char* text) {
  // At most four characters are read; a shorter text ends at its terminator.
  uint32_t key = 0;
  bool ended = false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = ended ? 0 : static_cast<uint8_t>(text[i]);
    if (c == 0) ended = true;
    // Earlier characters move up one byte each round: "ab" goes 0x61, 0x6162, 0x616200,
    // 0x61620000. Once ended is set, text is no longer read, so nothing past the terminator is
    // touched.
    key = (key << 8) | c;
  }
  return key;
}

void ECOLL_worldInit() {
  WCOLL_setSurfaceBindings(EcollSurfaceBindings);
  const MsgSignature textPointer = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0);
  const MsgSignature textFloat = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_FLOAT, 0, 0);
  MSG_declare(ECOLL_COLLISION_MSG, nullptr, textPointer, MSG_IMMEDIATE);
  MSG_addHandler(collisionHandler, ECOLL_COLLISION_MSG, MSG_HANDLER_RAW);
  MSG_declare(COLLISION_ON, nullptr, textFloat, MSG_IMMEDIATE);
  MSG_addHandler(collisionOnHandler, COLLISION_ON, 0);
  MSG_declare(COLLISION_OFF, nullptr, textFloat, MSG_IMMEDIATE);
  MSG_addHandler(collisionOffHandler, COLLISION_OFF, 0);
}

void ECOLL_worldShutdown() {
  MSG_removeHandler(collisionHandler, ECOLL_COLLISION_MSG);
  MSG_removeHandler(collisionOnHandler, COLLISION_ON);
  MSG_removeHandler(collisionOffHandler, COLLISION_OFF);
  MSG_undeclare(ECOLL_COLLISION_MSG);
  MSG_undeclare(COLLISION_ON);
  MSG_undeclare(COLLISION_OFF);
  WCOLL_setSurfaceBindings(nullptr);
  WCOLL_unbindSurfaces(EcollSurfaceBindings);
}

void ECOLL_openLevelCollision(LocationBlock* location, EcollLevel* level) {
  level->list = COLL_spatialCreate();
  level->mesh = location ? WCOLL_load(location->map) : nullptr;
}

void ECOLL_closeLevelCollision(LocationBlock*, EcollLevel* level) {
  if (level->list) COLL_spatialFree(level->list);
  if (level->mesh) WCOLL_free(level->mesh);
  // Without this, currentMesh would go on returning the freed mesh. Clearing the two pointers
  // makes a second close harmless.
  if (g_world.current == level) g_world.current = nullptr;
  level->list = nullptr;
  level->mesh = nullptr;
}

void ECOLL_setCurrentLevel(EcollLevel* level) { g_world.current = level; }
EcollLevel* ECOLL_currentLevel() { return g_world.current; }

void ECOLL_resetWorldCollision(EntityRec* entity) {
  GameEntityExt* x = GAME_ext(entity);
  if (WorldCollideState* state = x->worldCollide) {
    // Zeroing also drops the face and located position, so the next locate has no earlier place to
    // start from, and the surfaces must be bound to the state again.
    std::memset(state, 0, sizeof *state);
    state->mesh = currentMesh();
    if (state->mesh) WCOLL_bindSurfaces(state->mesh, state, WCOLL_getSurfaceBindings());
  }
  // Raised only around this one update, so the jump in position is not taken for motion.
  x->volumesReset = 1;
  ECOLL_updateVolumes(entity);
  x->volumesReset = 0;
  if (x->model) {
    x->savedMatrix = rootOf(entity)->local;
    x->previousMatrix[0] = x->savedMatrix;
  }
}

void ECOLL_wallSlide(EntityRec* entity, const WcollWalkResult* walk) {
  GameEntityExt* x = GAME_ext(entity);
  const VEC3& a = walk->edgeStart;
  const VEC3& b = walk->edgeEnd;
  const VEC3& c = walk->crossing;
  // The edge direction turned a quarter to the right, in the ground plane: an edge running along
  // +y gives +x.
  VEC3 m = {b.y - a.y, a.x - b.x, 0.0f};
  const float l = std::sqrt(m.x * m.x + m.y * m.y);
  // An edge this short has no usable direction; the model stays put and the face is forgotten.
  if (l <= 0.0001f) {
    if (x->worldCollide) x->worldCollide->face = nullptr;
    return;
  }
  m.x /= l;
  m.y /= l;
  VEC3 p = positionOf(entity);
  // The depth of the model beyond the edge line. With m = (1, 0), c.x = 0 and p.x = -1, k is 1 and
  // the model ends at x = 0.1; its place along the edge is kept, which makes it slide.
  const float k = (c.x - p.x) * m.x + (c.y - p.y) * m.y;
  if (k > 0.0f) {
    // Back across the edge line by a little more than the depth.
    p.x += m.x * k * 1.1f;
    p.y += m.y * k * 1.1f;
  } else {
    // Not beyond the line: the model takes the crossing point itself, height included.
    p = c;
  }
  setPosition(entity, p);
}

void ECOLL_worldUpdate(EntityRec* entity) {
  GameEntityExt* x = GAME_ext(entity);
  WcollMesh* mesh = currentMesh();
  WorldCollideState* state = x->worldCollide;
  if (!mesh || (x->gameFlags & GAMEFLAG_INTANGIBLE) || !state || !x->model) {
    // With nothing to collide with, the entity counts as standing and its position is left alone.
    x->gameFlags |= ECOLL_FLAG_ON_FLOOR;
    return;
  }
  if (state->mesh != mesh) ECOLL_resetWorldCollision(entity);  // the level changed
  VEC3 p = positionOf(entity);
  // While this bit is set the character is placed afresh each update: the height is taken even
  // under ECOLL_FLAG_NO_SNAP, and no walls or surface messages are handled.
  if (x->status & 1) {
    ECOLL_resetWorldCollision(entity);
    WcollWalkResult walk = {};
    WCOLL_locate(mesh, state, &walk, &p);
    if (state->face) {
      p.z = state->located.z;
      setPosition(entity, p);
    }
    return;
  }
  const bool falling = (x->gameFlags & ECOLL_FLAG_FALLING) != 0;
  state->moverFlags = falling ? 2u : 1u;
  int32_t oldRecord = -1;
  const uint32_t slopeBits = WCOLL_SLOPE_WALL | WCOLL_SLOPE_STEEP | WCOLL_SLOPE_SLOPE;
  if (state->face) {
    // Read before the locate below can change the face; -1 stands for no earlier face.
    oldRecord = state->face->surface;
    if (falling && !(x->gameFlags & ECOLL_FLAG_ON_FLOOR) && (state->face->flags & slopeBits) &&
        state->located.z > p.z) {
      // Falling over a steep face whose floor is above: slide downhill.
      const VEC3& n = state->face->normal;
      // A steeper face slides faster. With n = (0.6, 0, 0.8) and g = 1 the step in x is 2 / 0.8 *
      // 0.6 = 1.5; a nearly vertical or overhanging face uses 0.2, which limits the factor to 10.
      const float nz = n.z < 0.0001f ? 0.2f : n.z;
      const float g = g_clockTiming.step60;
      p.x += (2.0f / nz) * g * n.x;
      p.y += (2.0f / nz) * g * n.y;
      setPosition(entity, p);
    }
  }
  if (WCOLL_locate(mesh, state, &state->result, &p) == WCOLL_BLOCKED) {
    const WcollHalfEdge* edge = state->result.edge;
    // The face bumped into lies across the twin edge; an edge without a valid twin, such as a
    // border, reports no contact.
    if (edge && edge->twin >= 0 && edge->twin < mesh->edgeCount) {
      const int32_t face = mesh->edges[edge->twin].face;
      if (face >= 0 && face < mesh->faceCount) WCOLL_surfaceContact(mesh, entity, state, mesh->faces[face].surface);
    }
    ECOLL_wallSlide(entity, &state->result);
    p = positionOf(entity);
    WcollWalkResult again = {};
    // The slide may have ended beyond another edge, as in a corner. The model then goes back to
    // the located x and y. The separate result keeps the first blocking edge in the state.
    if (WCOLL_locate(mesh, state, &again, &p) == WCOLL_BLOCKED) {
      p.x = state->located.x;
      p.y = state->located.y;
      setPosition(entity, p);
    }
    ECOLL_settle(entity);
  }
  if (state->face) {
    // Landing needs a floor above the model and a face that is not steep; on steep faces the fall
    // goes on and the slide above takes over.
    if (falling && state->located.z > p.z && !(state->face->flags & slopeBits)) x->gameFlags |= ECOLL_FLAG_ON_FLOOR;
    if ((x->gameFlags & ECOLL_FLAG_ON_FLOOR) && !(x->gameFlags & ECOLL_FLAG_NO_SNAP)) {
      p.z = state->located.z;
      setPosition(entity, p);
    }
    // Called even when the surface is unchanged, so staying on one is reported as well as entering
    // or leaving.
    WCOLL_surfaceTransition(mesh, entity, state, oldRecord, state->face->surface);
  }
}
