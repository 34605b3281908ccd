/*
 * Offers players the jumps and drops at marked surfaces, and starts any context action from a
 * table. Surface messages reach one handler, which passes them to the jump or the drop check; each
 * tests whether the player is free, looks at the mesh around the player's face, shows the prompt,
 * and starts the jump if the button is held. A listed player has its own frame-sync handler that
 * takes the prompt away when contact stops. PLAYER_contextInit must run first, because the button
 * mask is 0 until then and no press would count.
 */
#include "game/player/context.h"

#include <cmath>
#include <cstring>

#include "game/anim/animtable.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/lock.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/input/pad.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "world/clock/gameclock.h"
#include "world/collision/wcoll.h"
#include "world/entity/entityclass.h"

// The first number of a row is its own index, and PLAYER_contextActionById relies on that, so rows
// can't be reordered. The next two are the state and the animation to start, where -1 and 0 mean
// none: the Slash row sets state 5 and leaves the clip to it.
const ContextActionRow g_contextActions[CONTEXT_ACTION_COUNT] = {
    {"Undefined", 0, -1, 0, nullptr, 0, 0, 0, 0, nullptr},
    {"Jump Horizontal", 1, 20, 23, nullptr, 0, 0, 0, 0, nullptr},
    {"Jump Vertical", 2, 20, 23, nullptr, 0, 0, 0, 0, nullptr},
    {"Slash", 3, 5, 0, nullptr, 0, 0, 0, 0, nullptr},
    {"Beam Swing", 4, 20, 48, nullptr, 0, 0, 0, 0, nullptr},
    {"Topple", 5, 20, 49, nullptr, 0, 0, 0, 0, nullptr},
    {"BIG Topple", 6, 20, 50, nullptr, 0, 0, 0, 0, nullptr},
    {"Lever Pull", 7, 20, 26, nullptr, 0, 0, 0, 0, nullptr},
    {"Break Lever", 8, 20, 51, nullptr, 0, 0, 0, 0, nullptr},
    {"Insert Lever", 9, 20, 52, nullptr, 0, 0, 0, 0, nullptr},
    {"Kick", 10, 20, 53, nullptr, 0, 0, 0, 0, nullptr},
    {"Collect Item", 11, 20, 66, nullptr, 0, 0, 0, 0, nullptr},
    {"Rope Slide", 12, 41, 56, nullptr, 0, 0, 0, 0, nullptr},
    {"Unlock Door", 13, 20, 54, nullptr, 0, 0, 0, 0, nullptr},
    {"Use Item", 14, 20, 55, nullptr, 0, 0, 0, 0, nullptr},
    {"Save Game", 15, 49, 29, nullptr, 0, 0, 0, 0, nullptr},
    {"Restore Health", 16, 49, 29, nullptr, 0, 0, 0, 0, nullptr},
    {"Blood Max-out", 17, 49, 29, nullptr, 0, 0, 0, 0, nullptr},
    {"Ready", 18, 42, 27, nullptr, 0, 0, 0, 0, nullptr},
};

namespace {

constexpr int32_t kPlayerKind = 1;
// The size of both the contact list and the sound rows.
constexpr int32_t kMaxListed = 4;
constexpr float kPi = 3.14159265358979f;

// One listed player: the frame of its last contact and its frame-sync
// handler.
struct ContextEntry {
  // Null marks a free entry.
  EntityRec* player;
  int32_t frame;
  // Its userData points back at this entry, which is how upkeepHandler finds it.
  MsgHandlerHandle handler;
};

struct ContextModule {
  int32_t initialised;
  // Zero until PLAYER_contextInit, so no button counts as held before that.
  uint32_t heldMask;
  ContextEntry entries[kMaxListed];
  // The context row each player played last, for its sounds, and the voice
  // and code of the last context sound.
  EntityRec* rowPlayer[kMaxListed];
  int32_t rowId[kMaxListed];
  int32_t voice;
  int32_t code;
  // Null means PAD_getHeld is used. A reader that was set survives both init and shutdown.
  uint32_t (*heldButtons)(int32_t pad);
};
ContextModule g_context;

int surfaceHandler(MsgHandle message, MsgHandlerHandle, MsgWord* args);
int upkeepHandler(MsgHandle, MsgHandlerHandle handler, MsgWord*);

// The data block is checked as well as the class code, because startJump uses it without a test of
// its own.
bool isPlayer(EntityRec* e) {
  return e && e->cls && e->cls->typeCode == kPlayerKind && PLAYER_data(e) != nullptr;
}

// Locked, in a context jump or a scripted animation, or offered a killing
// move: no context action.
bool busy(EntityRec* player) {
  if (PLAYER_updateLock(player)) return true;
  const int32_t state = GAME_ext(player)->state;
  if (state == PSTATE_SCRIPTED_ANIM || state == PSTATE_CONTEXT_JUMP) return true;
  return (GAME_ext(player)->gameFlags & PLAYER_GF_KILL_OFFERED) != 0;
}

// A null player would match the first free entry, so callers pass one that has been checked.
ContextEntry* entryOf(EntityRec* player) {
  for (ContextEntry& e : g_context.entries)
    if (e.player == player) return &e;
  return nullptr;
}

// The handler is found by its entry in the registry of the day: an entry
// left from a registry that has gone since removes nothing.
void dropEntry(ContextEntry* e) {
  // The entry's address is the key of the handler. It stays valid because the entries live in the
  // static module and never move.
  if (e->handler) MSG_removeHandlerData(upkeepHandler, reinterpret_cast<uintptr_t>(e), SYSMSG_FRAMESYNC);
  *e = ContextEntry{};
}

// Puts the player in the list (with its frame-sync handler) and marks this
// frame's contact.
void listPlayer(EntityRec* player) {
  ContextEntry* e = entryOf(player);
  if (!e) {
    for (ContextEntry& free : g_context.entries)
      if (!free.player) {
        e = &free;
        break;
      }
    // With four players listed the prompt is still shown, but no contact is recorded for this one.
    if (!e) {
      MSG_send("HUD_SET_CONTEXT", nullptr, 0, 1);
      return;
    }
    e->handler = MSG_addHandler(upkeepHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
    // The player is written only after the handler exists, so a failure here leaves the entry
    // free.
    if (!e->handler) {
      MSG_send("HUD_SET_CONTEXT", nullptr, 0, 1);
      return;
    }
    e->player = player;
    e->handler->userData = reinterpret_cast<uintptr_t>(e);
  }
  // Each new contact renews the frame, which keeps upkeepHandler from taking the prompt away.
  e->frame = TIME_getFrameCount();
  MSG_send("HUD_SET_CONTEXT", nullptr, 0, 1);
}

// The prompt goes two frames after the last contact.
int upkeepHandler(MsgHandle, MsgHandlerHandle handler, MsgWord*) {
  ContextEntry* e = reinterpret_cast<ContextEntry*>(handler->userData);
  if (!e || !e->player) return 0;
  // A contact in frame 100 keeps the prompt through 100 and 101 and loses it at 102. A negative
  // age, from a frame count that went back, removes it too.
  const int32_t age = TIME_getFrameCount() - e->frame;
  if (age == 0 || age == 1) return 0;
  MSG_send("HUD_REMOVE_CONTEXT");
  // This removes the handler that is now running and clears the entry, so neither is used
  // afterwards.
  dropEntry(e);
  return 0;
}

// Prefers the model's root link and falls back to the entity's transform, which may be null; the
// callers test for that.
HX_MTXLINK* rootLink(EntityRec* player) {
  GameEntityExt* ext = GAME_ext(player);
  if (ext->model) {
    if (HX_MTXLINK* root = MODEL_getRootLink(ext->model)) return root;
  }
  return player->transform;
}

VEC3 playerPosition(EntityRec* player) {
  HX_MTXLINK* link = rootLink(player);
  if (!link) return {0, 0, 0};
  return {link->local.m[3][0], link->local.m[3][1], link->local.m[3][2]};
}

// The length of the y axis row is the scale: a row of (0, 2, 0) gives 2. A missing link or an
// empty axis gives 1, so that reach and axes do not shrink to nothing.
float scaleY(EntityRec* player) {
  HX_MTXLINK* link = rootLink(player);
  if (!link) return 1.0f;
  const float* y = link->local.m[1];
  const float s = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
  return s > 0.0f ? s : 1.0f;
}

// Sets the root link's axes from its new y axis (on the ground) and the
// facing that goes with it; y points away from where the player looks.
void faceAlong(EntityRec* player, VEC3 y) {
  const float n = std::sqrt(y.x * y.x + y.y * y.y);
  // Without a horizontal direction nothing is changed, neither the axes nor the facing.
  if (n <= 0.0f) return;
  y = {y.x / n, y.y / n, 0.0f};
  const VEC3 z = {0, 0, 1};
  // The cross product of y and z: for y (0, 1, 0) it is (1, 0, 0), which keeps the axes
  // right-handed.
  const VEC3 x = {y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x};
  if (HX_MTXLINK* link = rootLink(player)) {
    // Read before the loop overwrites the y row it is measured from. The one scale is then used
    // for all three axes.
    const float s = scaleY(player);
    const VEC3 axes[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
      link->local.m[i][0] = axes[i].x * s;
      link->local.m[i][1] = axes[i].y * s;
      link->local.m[i][2] = axes[i].z * s;
    }
  }
  // For y (0, 1) this is a quarter turn plus a half turn, which wraps to minus a quarter turn, the
  // direction (0, -1). The arc tangent never exceeds pi, so subtracting one full turn is enough.
  float facing = std::atan2(y.y, y.x) + kPi;
  if (facing > kPi) facing -= 2.0f * kPi;
  GAME_ext(player)->facing = facing;
  // The target is set too, or the player would turn back towards the old one.
  GAME_ext(player)->targetFacing = facing;
}

// The face across each edge of the player's face: the first edge whose
// neighbour carries the surface; its two ends and the neighbour.
struct Ledge {
  VEC3 a, b;
  // Points into the mesh's own face array, so it is good only as long as the mesh is.
  const WcollFace* across;
};
bool findLedge(const WorldCollideState* st, const WcollSurface* surface, Ledge* out) {
  const WcollMesh* mesh = st ? st->mesh : nullptr;
  if (!mesh || !st->face || !surface) return false;
  int32_t edge = st->face->firstEdge;
  // A face has three edges. The count and the index tests together end the walk on a broken chain.
  for (int i = 0; i < 3 && edge >= 0 && edge < mesh->edgeCount; ++i) {
    const WcollHalfEdge& e = mesh->edges[edge];
    const int32_t next = e.next;
    // An edge on the border of the mesh has no twin and is passed over. The next edge is tested as
    // well, because its vertex is the far end of this one.
    if (e.twin >= 0 && e.twin < mesh->edgeCount && next >= 0 && next < mesh->edgeCount) {
      const int32_t nf = mesh->edges[e.twin].face;
      if (nf >= 0 && nf < mesh->faceCount &&
          (WCOLL_recordSurfaceMask(mesh, mesh->faces[nf].surface) & surface->bit)) {
        out->a = mesh->vertices[e.vertex].pos;
        out->b = mesh->vertices[mesh->edges[next].vertex].pos;
        out->across = &mesh->faces[nf];
        return true;
      }
    }
    edge = next;
  }
  return false;
}

// The vertex of the face that is not an end of the edge.
bool farVertex(const WcollMesh* mesh, const WcollFace* face, const Ledge& ledge, VEC3* out) {
  int32_t edge = face->firstEdge;
  for (int i = 0; i < 3 && edge >= 0 && edge < mesh->edgeCount; ++i) {
    const VEC3 p = mesh->vertices[mesh->edges[edge].vertex].pos;
    // Exact comparison works because the ledge's ends were copied from mesh vertices. Comparing
    // places and not indices also catches two vertices at one point.
    const bool onEdge = (p.x == ledge.a.x && p.y == ledge.a.y && p.z == ledge.a.z) ||
                        (p.x == ledge.b.x && p.y == ledge.b.y && p.z == ledge.b.z);
    if (!onEdge) {
      *out = p;
      return true;
    }
    edge = mesh->edges[edge].next;
  }
  return false;
}

bool actionHeld(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  // A negative index means that no pad drives this player.
  if (!d || d->padIndex < 0) return false;
  uint32_t (*read)(int32_t) = g_context.heldButtons ? g_context.heldButtons : PAD_getHeld;
  return (read(d->padIndex) & g_context.heldMask) != 0;
}

void startJump(EntityRec* player, WorldCollideState* st, WcollSurface* surface, float forward, int32_t action) {
  PlayerDataBlock* d = PLAYER_data(player);
  // Set before the state change, so the speed is already there when the jump state begins.
  d->jumpForwardSpeed = forward;
  // Turned off for this player so that the surface does not stop the jump across it. The leave
  // message turns it on again through switchBackOn.
  if (st->mesh) WCOLL_surfaceOff(st->mesh, st, surface);
  PLAYER_setState(player, PSTATE_CONTEXT_JUMP);
  HELP_kindPerformed(player, HELP_KIND_JUMP);
  MSG_send("HUD_SET_CONTEXT", nullptr, action, 0);
}

void offerJump(EntityRec* player, int32_t action) {
  HELP_kindHint(player, HELP_KIND_JUMP);
  MSG_send("HUD_SET_CONTEXT", nullptr, action, 1);
}

WorldCollideState* stateOf(EntityRec* player) { return GAME_ext(player)->worldCollide; }

void switchBackOn(EntityRec* entity, WcollSurface* surface) {
  WorldCollideState* st = stateOf(entity);
  if (st && st->mesh && surface) WCOLL_surfaceOn(st->mesh, st, surface);
}

}  // namespace

// Returns null for an id outside the table, which PLAYER_doContext takes as nothing to do.
const ContextActionRow* PLAYER_contextActionById(int32_t id) {
  if (id < 0 || id >= CONTEXT_ACTION_COUNT) return nullptr;
  return &g_contextActions[id];
}

const ContextActionRow* PLAYER_contextActionByName(const char* name) {
  if (!name) return nullptr;
  for (const ContextActionRow& row : g_contextActions)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// Passing null goes back to PAD_getHeld.
void PLAYER_setContextPadReader(uint32_t (*read)(int32_t pad)) { g_context.heldButtons = read; }

// Every call starts the module again: the handlers are in the message
// registry once, and no player stays listed.
void PLAYER_contextInit() {
  // The entries are dropped one by one before the module is wiped; otherwise their frame-sync
  // handlers would stay registered and point at cleared entries.
  for (ContextEntry& e : g_context.entries)
    if (e.player) dropEntry(&e);
  uint32_t (*read)(int32_t) = g_context.heldButtons;
  g_context = ContextModule{};
  g_context.heldButtons = read;
  // Removing before adding keeps a repeated init from registering the handler twice.
  MSG_removeHandler(surfaceHandler, ECOLL_JUMP);
  MSG_removeHandler(surfaceHandler, ECOLL_DROP);
  MSG_addHandler(surfaceHandler, ECOLL_JUMP, 0);
  MSG_addHandler(surfaceHandler, ECOLL_DROP, 0);
  g_context.heldMask = CONTEXT_HELD_MASK;
  g_context.initialised = 1;
}

void PLAYER_contextShutdown() {
  // Makes a shutdown without an init, or a second one, do nothing.
  if (!g_context.initialised) return;
  MSG_removeHandler(surfaceHandler, ECOLL_JUMP);
  MSG_removeHandler(surfaceHandler, ECOLL_DROP);
  for (ContextEntry& e : g_context.entries)
    if (e.player) dropEntry(&e);
  uint32_t (*read)(int32_t) = g_context.heldButtons;
  g_context = ContextModule{};
  g_context.heldButtons = read;
}

int32_t PLAYER_contextListedCount() {
  int32_t n = 0;
  for (const ContextEntry& e : g_context.entries)
    if (e.player) ++n;
  return n;
}

int PLAYER_canUseContext(EntityRec* player) {
  if (!player) return 0;
  return busy(player) ? 0 : 1;
}

// Kinds 0 to 10 are items the player must hold, 11 asks for nothing, 12 accepts one of several
// weapons, and 13 to 15 ask for weapon 1, 2 or 3. An unknown kind is refused.
int PLAYER_contextWeaponOk(EntityRec* player, int32_t itemKind) {
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return 0;
  if (itemKind >= 0 && itemKind <= 10) return PLAYER_hasItem(player, itemKind);
  switch (itemKind) {
    case 11: return 1;
    // The mask 0xe is bits 1, 2 and 3, so bit 0 alone does not count.
    case 12: return (d->ownedWeapons & 0xe) != 0;
    case 13: return PLAYER_ownsWeapon(player, 1);
    case 14: return PLAYER_ownsWeapon(player, 2);
    case 15: return PLAYER_ownsWeapon(player, 3);
    default: return 0;
  }
}

int PLAYER_contextLevelOk(EntityRec* player, int32_t itemKind, int32_t level) {
  // A negative level means no demand. Kinds other than 13 to 15 have no level to compare and pass
  // as well.
  if (level < 0) return 1;
  if (itemKind < 13 || itemKind > 15) return 1;
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return 0;
  // The kind picks the entry: kind 14 with level 2 needs weaponLevels[1] to be at least 2.
  return d->weaponLevels[itemKind - 13] >= level ? 1 : 0;
}

int PLAYER_contextMagicOk(EntityRec* player, int32_t magicKind) {
  // Kind 0 asks for no magic. Any other valid kind must be the magic that is active now; owning it
  // is not enough.
  if (magicKind == 0) return 1;
  if (magicKind < 1 || magicKind > 3) return 0;
  PlayerDataBlock* d = PLAYER_data(player);
  return d && d->activeMagic == magicKind ? 1 : 0;
}

int PLAYER_contextItemOk(EntityRec*, int32_t actionId) { return actionId >= 1 && actionId <= 18 ? 1 : 0; }

int PLAYER_claimContext(EntityRec* player, EntityRec* model) {
  PlayerDataBlock* d = PLAYER_data(player);
  // The first claim wins: while a model is held another claim fails, even for the same model.
  if (!d || d->contextModel) return 0;
  d->contextModel = model;
  return 1;
}

void PLAYER_doContext(EntityRec* player, int32_t actionId) {
  const ContextActionRow* row = PLAYER_contextActionById(actionId);
  PlayerDataBlock* d = PLAYER_data(player);
  if (!row || !d) return;
  // The state comes before the animation, so that the row's clip replaces one the state may start
  // on entry.
  if (row->state != -1) PLAYER_setState(player, row->state);
  if (row->animation != 0) {
    // A player with weapon kind 0 uses the table of kind 1.
    ANIMTAB_play(ANIMTAB_playerTable(d->weaponKind ? d->weaponKind : 1), row->animation, player);
    // Rows fill from the front and are emptied only all together, so a player's own row is found
    // before a free one. A fifth player gets no row, and so no context sounds.
    for (int32_t i = 0; i < kMaxListed; ++i)
      if (g_context.rowPlayer[i] == player || !g_context.rowPlayer[i]) {
        g_context.rowPlayer[i] = player;
        g_context.rowId[i] = actionId;
        break;
      }
  }
  if (row->state == PSTATE_KNEEL) MAGIC_endByScript(player);
}

// Three landing codes are named here and the rest are left to PLAYER_soundCueName. The caller
// tests for a null name.
const char* PLAYER_contextCueName(int32_t code) {
  switch (code) {
    case 39: return "Stone-Land";
    case 40: return "Wood-Land";
    case 41: return "Dirt-Land";
    default: return PLAYER_soundCueName(code);
  }
}

void PLAYER_playContextSounds(EntityRec* player) {
  if (!player || CLOCK_get()->paused) return;
  const ContextActionRow* row = nullptr;
  for (int32_t i = 0; i < kMaxListed; ++i)
    if (g_context.rowPlayer[i] == player) row = PLAYER_contextActionById(g_context.rowId[i]);
  if (!row || !row->sounds) return;
  for (const PlayerAnimSound* s = row->sounds; s->bank != PLAYER_SOUND_BANK_END; ++s) {
    // A sound that still plays is not started over while its code comes round again each frame.
    // Voice 0 counts as none here, which matches the zeroed module.
    if (s->code == g_context.code && g_context.voice > 0 && SOUND_isPlaying(g_context.voice)) continue;
    SoundBank* bank = SOUND_findBank(s->bank == PLAYER_SOUND_BANK_CHARACTER ? "Dorran" : "Weapons");
    const char* cue = PLAYER_contextCueName(s->code);
    if (!bank || !cue) continue;
    const int32_t index = SOUND_findCue(bank, cue);
    if (index < 0) continue;
    const VEC3 at = playerPosition(player);
    const float p[3] = {at.x, at.y, at.z};
    g_context.voice = SOUND_play3D(bank, index, p, 0);
    g_context.code = s->code;
  }
}

void PLAYER_jumpSurface(EntityRec* entity, WcollSurface* surface, int32_t code) {
  if (!isPlayer(entity)) return;
  // Handled before the busy test, because a player who leaves the surface in the middle of a jump
  // is busy and the surface must still come back on.
  if (code == WCOLL_SURF_LEAVE) {
    switchBackOn(entity, surface);
    return;
  }
  if (code != WCOLL_SURF_CONTACT || busy(entity)) return;
  WorldCollideState* st = stateOf(entity);
  Ledge ledge;
  // Without a ledge the jump can't be aimed, so it is only offered, and holding the button does
  // nothing.
  if (st && findLedge(st, surface, &ledge)) {
    listPlayer(entity);
    if (actionHeld(entity)) {
      MSG_send("HUD_REMOVE_CONTEXT");
      // The aim: the point of the edge nearest to the player, where it
      // was last located on the mesh (the move that met the surface is
      // taken back).
      const VEC3 p = {st->located.x, st->located.y, playerPosition(entity).z};
      const VEC3 e = {ledge.b.x - ledge.a.x, ledge.b.y - ledge.a.y, ledge.b.z - ledge.a.z};
      const float ee = e.x * e.x + e.y * e.y + e.z * e.z;
      // The share of the edge at which the nearest point lies. For an edge from (0, 0, 0) to (4,
      // 0, 0) and a player at (1, 2, 0) it is 4 / 16 = 0.25, so the aim is (1, 0, 0) and the
      // distance 2. An edge without length uses its first end.
      float t = ee > 0.0f ? ((p.x - ledge.a.x) * e.x + (p.y - ledge.a.y) * e.y + (p.z - ledge.a.z) * e.z) / ee : 0.0f;
      // Keeps the aim between the two ends when the player is beside the edge.
      t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      const VEC3 aim = {ledge.a.x + e.x * t, ledge.a.y + e.y * t, ledge.a.z + e.z * t};
      const VEC3 dir = {aim.x - p.x, aim.y - p.y, 0.0f};
      const float dist = std::sqrt(dir.x * dir.x + dir.y * dir.y);
      // faceAlong wants the y axis, which points away from the look, so the direction to the edge
      // is negated.
      faceAlong(entity, {-dir.x, -dir.y, 0.0f});
      // The jump covers 3.5 times the scale, less the distance to the edge, in 30 steps. At scale
      // 1 and distance 2 that is 1.5 / 30 = 0.05 a step.
      startJump(entity, st, surface, (3.5f * scaleY(entity) - dist) / 30.0f, 1);
      return;
    }
  }
  offerJump(entity, 1);
}

void PLAYER_dropSurface(EntityRec* entity, WcollSurface* surface, int32_t code) {
  if (!isPlayer(entity)) return;
  if (code == WCOLL_SURF_LEAVE) {
    switchBackOn(entity, surface);
    return;
  }
  if (code != WCOLL_SURF_CONTACT || busy(entity)) return;
  WorldCollideState* st = stateOf(entity);
  Ledge ledge;
  VEC3 far;
  // Unlike the jump, a drop without a usable ledge is not offered at all.
  if (!st || !findLedge(st, surface, &ledge) || !farVertex(st->mesh, ledge.across, ledge, &far)) return;
  // The drop face must fall away from the ledge, and the player must stand
  // above it, not below.
  if (ledge.a.z < far.z || ledge.b.z < far.z) return;
  const float h = playerPosition(entity).z;
  const float zs[3] = {ledge.a.z, ledge.b.z, far.z};
  // A corner at the player's own height counts on both sides. At height 10 with corners at 10, 10
  // and 4 the counts are 3 below and 2 above, which passes; at height 5 they are 1 and 2, which is
  // refused.
  int32_t below = 0, above = 0;
  for (float z : zs) {
    if (z <= h) ++below;
    if (z >= h) ++above;
  }
  if (below < above) return;
  listPlayer(entity);
  if (actionHeld(entity)) {
    MSG_send("HUD_REMOVE_CONTEXT");
    VEC3 e = {ledge.b.x - ledge.a.x, ledge.b.y - ledge.a.y, 0.0f};
    const float n = std::sqrt(e.x * e.x + e.y * e.y);
    // An edge without horizontal length keeps a zero direction, and faceAlong then leaves the
    // facing as it is.
    if (n > 0.0f) e = {e.x / n, e.y / n, 0.0f};
    // The perpendicular of the edge on the side the player faces (the
    // player looks along minus its y axis).
    HX_MTXLINK* link = rootLink(entity);
    VEC3 look = link ? VEC3{-link->local.m[1][0], -link->local.m[1][1], 0.0f} : VEC3{0, -1, 0};
    VEC3 perp = {-e.y, e.x, 0.0f};
    // For an edge along (1, 0) the perpendicular is (0, 1). A player looking along (0, -1) gives a
    // dot product of -1, so it is flipped to (0, -1).
    if (perp.x * look.x + perp.y * look.y < 0.0f) perp = {-perp.x, -perp.y, 0.0f};
    faceAlong(entity, {-perp.x, -perp.y, 0.0f});
    // The same rule as for the jump, with a fixed distance of 1 in place of a measured one: at
    // scale 1 it is 2.5 / 30, about 0.083 a step.
    startJump(entity, st, surface, (3.5f * scaleY(entity) - 1.0f) / 30.0f, 2);
    return;
  }
  offerJump(entity, 2);
}

namespace {

int surfaceHandler(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
  if (!args || !message) return 0;
  EntityRec* entity = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  WcollSurface* surface = static_cast<WcollSurface*>(MSG_argPtr(args, 1));
  const int32_t code = MSG_argInt(args, 2);
  // One handler serves both messages, so the name decides. Whatever is not a drop is taken as a
  // jump.
  if (std::strcmp(message->name, ECOLL_DROP) == 0)
    PLAYER_dropSurface(entity, surface, code);
  else
    PLAYER_jumpSurface(entity, surface, code);
  return 0;
}

}  // namespace
