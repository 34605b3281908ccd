/*
 * Moves the game from one segment to another. A player's contact with a switch's box, or the
 * message IV_LOC_ACTIVATE, fills the single request in g_tp and starts a frame handler, which
 * counts frames, lets go of the old segment on fixed ones and then sends the activation of the
 * destination. The hook on that activation sets steps back to 0, and only then is another request
 * taken. When the destination fails, TP_returnAfterFailure turns the same request round to the
 * segment it came from. The script side keeps the offsets and facings at which beSetPlayerStart
 * places the players.
 */
#include "level/helpers/switches.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "level/entities/eventname.h"
#include "level/helpers/helper.h"
#include "level/rules/resources.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/process.h"
#include "shell/core/debug.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

// 0.15915494 is 1/(2 pi), so this turns radians into degrees: 1.5708 gives about 90.
const float kToDegrees = 360.0f * 0.15915494f;
const uint32_t kDyingFlag = 0x400;
const uint32_t kParkedFlag = 0x10;
const int32_t kPlayerType = 1;
// The three frame numbers are compared with Request::frame while it is below TP_STEPS; a number at
// or above TP_STEPS would never have its turn.
const int32_t kResourceFrame = 2;
const int32_t kTablesFrame = 4;
const int32_t kPurgeFrame = 6;
// Index 0 is the plain field name and index 1 already carries a "2": the second player's offset is
// startOff2, the fourth's startOff4.
const char* const kSuffixes[] = {"", "2", "3", "4"};
enum { kSuffixCount = 4 };

// The switch's own state behind its HelperClass part. A null activationEvent means that the script
// global tpExitEvent is used instead, and eventRunning stays set from the start of the event until
// a contact finds it over.
struct SwitchData {
  EntityRec* box;
  char* activationEvent;
  int32_t eventRunning;
  int32_t eventStopped;
  int32_t process;  // the exit event's process while it runs
  // A switch whose destination could not be made tries again only once the
  // player left its box and came in again: the frame it went back, and the
  // last frame the player was seen in the box since.
  int32_t failed;
  int32_t failedAt;
  int32_t seenAt;
};

// Frames after the way back in which the player's first contact with the
// box still counts as the stay that failed (the player arrived in it).
constexpr int32_t kArrivalFrames = 2;

// The one switch under way. A nonzero steps is the lock that turns away box contacts and messages;
// it is not counted down, the progress is in frame.
struct Request {
  int32_t steps;
  int32_t frame;
  int32_t levelChange;
  // The script object of the switch that asked, or 0 for a request that came by message.
  ScriptRef switchObject;
  const char* message;
  // World, level, segment and start point, in that order. The current names stop at the segment,
  // and exitPoint supplies the fourth name on the way back.
  char dest[4][TP_NAME_CHARS];
  char current[3][TP_NAME_CHARS];
  char exitPoint[TP_NAME_CHARS];
  int32_t screenShown;
  MsgHandlerHandle frameHandler;
  ResSwitchRequest res;
  int32_t returning;  // on the way back after the destination failed
  // Who asks for the destination, for the line that names one the game
  // cannot find: the script file (and line when a script asked) and who.
  char originPath[BE_FOLDER_CHARS];
  int32_t originLine;
  char who[TP_NAME_CHARS + 32];
};

// Two marks, because the message handler and the class are set up separately:
// HELPER_shutdownSwitches takes back only the handler.
struct SwitchState {
  bool registered;
  bool declared;
  Request request;
};
SwitchState g_tp = {};

bool isSwitch(EntityRec* e) { return e && e->cls && e->cls->typeCode == TP_TYPE_CODE; }
// Null for null and for every entity of another type, so callers can test the result instead of
// checking the type first.
SwitchData* switchOf(EntityRec* e) { return isSwitch(e) ? HELPER_classData<SwitchData>(e) : nullptr; }

EntityRec* selfOf(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  return e;
}

// The suffix must be 0 to 3, as it indexes kSuffixes unchecked; callers test the range first.
void fieldName(char (&out)[32], const char* field, int32_t suffix) {
  std::snprintf(out, sizeof out, "%s%s", field, kSuffixes[suffix]);
}

// SCRIPT_unlock is called even when the lock gave no state, here and in the other script accesses,
// so the two calls stay paired on every path.
bool vectorField(EntityRec* e, const char* field, int32_t suffix, float* out) {
  char name[32];
  fieldName(name, field, suffix);
  lua_State* L = SCRIPT_lock();
  const int found = L ? SCRIPT_getVectorField(L, e->script, name, out) : 0;
  SCRIPT_unlock();
  return found != 0;
}

// A number field; false when it is not a number.
bool numberField(EntityRec* e, const char* field, int32_t suffix, float* out) {
  char name[32];
  fieldName(name, field, suffix);
  lua_State* L = SCRIPT_lock();
  bool found = false;
  if (L && e->script > 0 && lua_getref(L, e->script)) {
    lua_pushstring(L, name);
    lua_gettable(L, -2);
    // Lua 4 also accepts a string that converts to a number here, so a field holding "1.5" is read
    // as 1.5.
    if (lua_isnumber(L, -1)) {
      *out = static_cast<float>(lua_tonumber(L, -1));
      found = true;
    }
    // Takes off both the value and the object, whether or not the value was a number, so the stack
    // ends as it began.
    lua_pop(L, 2);
  }
  SCRIPT_unlock();
  return found;
}

// Writes one field of a script object; an object that is gone or is no table is left alone without
// a word. The push function must leave exactly one value, because lua_settable takes that value
// and the name off the stack.
void setField(ScriptRef object, const char* name, int (*push)(lua_State*, const void*), const void* value) {
  lua_State* L = SCRIPT_lock();
  if (L && object > 0 && lua_getref(L, object)) {
    if (lua_istable(L, -1)) {
      lua_pushstring(L, name);
      push(L, value);
      lua_settable(L, -3);
    }
    lua_pop(L, 1);
  }
  SCRIPT_unlock();
}
int pushFloats(lua_State* L, const void* v) {
  SCRIPT_pushVector(L, static_cast<const float*>(v));
  return 1;
}
int pushNumber(lua_State* L, const void* v) {
  lua_pushnumber(L, *static_cast<const float*>(v));
  return 1;
}
// A reference that no longer resolves pushes nil, since setField needs a value on the stack in any
// case.
int pushRef(lua_State* L, const void* v) {
  if (!lua_getref(L, *static_cast<const ScriptRef*>(v))) lua_pushnil(L);
  return 1;
}

// The translation is the fourth row of the matrix.
VEC3 positionOf(const MTX& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// The first player of the game list, or null.
EntityRec* firstPlayer() {
  EntityList* helpers = nullptr;
  EntityList* game = nullptr;
  g_gameHooks.level.IV_getEntityLists(&helpers, &game);
  return game ? ENTITY_findByType(game, nullptr, kPlayerType) : nullptr;
}

// A player without a model counts as standing at the origin.
VEC3 playerPosition(EntityRec* p) {
  HX_MODEL* model = GAME_ext(p)->model;
  return model ? positionOf(MODEL_getRootLink(model)->local) : VEC3{0, 0, 0};
}

// The box's position comes first and the switch's own only stands in when there is no box. Offsets
// are saved and applied against this same point: a player at (12, 5, 0) by a box at (10, 5, 0)
// saves (2, 0, 0), and a later start adds it to wherever the box is then.
VEC3 boxPosition(EntityRec* e) {
  SwitchData* s = switchOf(e);
  MTX* m = s && s->box ? HELPER_getMatrix(s->box) : HELPER_getMatrix(e);
  return m ? positionOf(*m) : VEC3{0, 0, 0};
}

// --- Methods ---------------------------------------------------------------------------

int luaDraw(lua_State*) { return 0; }

// Records where the first player stands and faces as the start for suffix i. The index only
// chooses the field names; it does not choose which player is measured.
int luaSetFromPlayer(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t i = -1;
  SCRIPT_getArgs(L, "EI", &e, &i);
  EntityRec* p = firstPlayer();
  if (!switchOf(e) || i < 0 || i >= kSuffixCount || !p) return 0;
  const VEC3 at = playerPosition(p);
  const VEC3 box = boxPosition(e);
  const float offset[3] = {at.x - box.x, at.y - box.y, at.z - box.z};
  char name[32];
  fieldName(name, "startOff", i);
  setField(e->script, name, pushFloats, offset);
  fieldName(name, "faceAngle", i);
  setField(e->script, name, pushNumber, &GAME_ext(p)->facing);
  return 0;
}

// startOff with the suffix, else startOff for 1..3; false without either.
bool startOffset(EntityRec* e, int32_t i, float* out) {
  // The range test keeps fieldName within its table; an index such as 5 goes straight to the plain
  // startOff below.
  if (i >= 0 && i < kSuffixCount && vectorField(e, "startOff", i, out)) return true;
  return i != 0 && vectorField(e, "startOff", 0, out);
}

// Gives the zero vector for an entity that is no switch and for a switch without a usable offset.
int luaGetStartOff(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t i = 0;
  SCRIPT_getArgs(L, "EI", &e, &i);
  float v[3] = {0, 0, 0};
  if (!isSwitch(e) || !startOffset(e, i, v)) v[0] = v[1] = v[2] = 0.0f;
  SCRIPT_pushVector(L, v);
  return 1;
}

// Scripts get degrees here, while the faceAngle field itself keeps the radians of the player's
// facing.
int luaGetFaceAngle(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t i = 0;
  SCRIPT_getArgs(L, "EI", &e, &i);
  lua_pushnumber(L, TP_getFaceAngle(e, i) * kToDegrees);
  return 1;
}

// Works out each facing from its start offset, with the height set to zero so that only the
// direction on the ground counts. The result overwrites a faceAngle set earlier.
int luaSetDefaultFangle(lua_State* L) {
  EntityRec* e = selfOf(L);
  if (!isSwitch(e)) return 0;
  for (int32_t i = 0; i < kSuffixCount; ++i) {
    float v[3];
    // A suffix without its own startOff is passed over, and its faceAngle stays as it was.
    if (!vectorField(e, "startOff", i, v)) continue;
    const VEC3 d = {v[0], v[1], 0.0f};
    const float yaw = IV_vectorYaw(&d);
    char name[32];
    fieldName(name, "faceAngle", i);
    setField(e->script, name, pushNumber, &yaw);
  }
  return 0;
}

// The event named here takes the place of the global tpExitEvent for this switch.
int luaSetActivationEvent(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "Es", &e, &name);
  if (SwitchData* s = switchOf(e)) LEVEL_setEventName(&s->activationEvent, name);
  return 0;
}

int luaGetActivationEvent(lua_State* L) {
  SwitchData* s = switchOf(selfOf(L));
  HELPER_pushName(L, s ? s->activationEvent : nullptr);
  return 1;
}

const ScriptLibEntry kMethods[] = {
    {"draw", luaDraw},
    {"setFromPlayer", luaSetFromPlayer},
    {"getStartOff", luaGetStartOff},
    {"getFaceAngle", luaGetFaceAngle},
    {"setDefaultFangle", luaSetDefaultFangle},
    {"setActivationEvent", luaSetActivationEvent},
    {"getActivationEvent", luaGetActivationEvent},
};

// --- Player start -------------------------------------------------------------------------

int luaSetPlayerStart(lua_State* L) {
  EntityList* helpers = nullptr;
  EntityList* game = nullptr;
  g_gameHooks.level.IV_getEntityLists(&helpers, &game);
  if (!game) return 0;
  // The start point's name comes from the current location; without a location or a name there is
  // no switch to start from.
  LocationBlock* here = BE_getCurrentLoc();
  EntityRec* tp = here && here->startTP[0] ? ENTITY_findGlobal(here->startTP) : nullptr;
  if (!isSwitch(tp)) {
    tp = nullptr;
    // A start point asked for (a switch's destTP, an activation's start)
    // that names no switch of the segment; "TP0" is the start every
    // activation has by default, which a segment need not have.
    // Named where the name was given (the script line that sent the
    // activation, or the switch whose destTP it is), else at the caller.
    char path[BE_FOLDER_CHARS];
    char who[BE_TEXT_CHARS];
    int32_t line = 0;
    if (here && here->startTP[0] && std::strcmp(here->startTP, "TP0") != 0) {
      if (BE_getStartOrigin(path, sizeof path, &line, who, sizeof who))
        SCRIPT_reportOnceInFile(here->startTP, "segment switch", path, line,
                                "%s gives the start point \"%s\", which is no segment switch of %s; the players "
                                "start at its origin",
                                who[0] ? who : "an activation", here->startTP, here->stepNames[3]);
      else
        SCRIPT_reportOnceAtCaller(L, here->startTP, "segment switch",
                                  "beSetPlayerStart: the start point \"%s\" is no segment switch of %s; the players "
                                  "start at its origin",
                                  here->startTP, here->stepNames[3]);
    }
  }
  // Players are numbered in the order of the game list. From the fifth on they share the last
  // suffix: number 4 is cut to 3 and uses startOff4.
  int32_t i = 0;
  for (EntityRec* p = ENTITY_findByType(game, nullptr, kPlayerType); p; p = ENTITY_findByType(game, p, kPlayerType)) {
    const int32_t suffix = i < kSuffixCount ? i : kSuffixCount - 1;
    ++i;
    // With no start switch the player goes to the origin and his facing is not touched.
    VEC3 at = {0, 0, 0};
    if (tp) {
      at = boxPosition(tp);
      // If neither the suffixed nor the plain offset exists, the player starts at the box position
      // itself.
      float off[3];
      if (startOffset(tp, suffix, off)) at = {at.x + off[0], at.y + off[1], at.z + off[2]};
      float angle = 0.0f;
      // The player's own angle first, then the plain one. Without either the old facing stays,
      // unlike TP_getFaceAngle, which would answer 0.
      if (numberField(tp, "faceAngle", suffix, &angle) || (suffix != 0 && numberField(tp, "faceAngle", 0, &angle)))
        GAME_ext(p)->facing = angle;
    }
    if (HX_MODEL* model = GAME_ext(p)->model) {
      MTX& m = MODEL_getRootLink(model)->local;
      m.m[3][0] = at.x;
      m.m[3][1] = at.y;
      m.m[3][2] = at.z;
      // The local matrix was written directly, so the link has to be updated for the new place to
      // take effect.
      HX_mtxLinkUpdate(MODEL_getRootLink(model));
    }
    // Runs for every player, with or without a model, and after the placement.
    g_gameHooks.level.GAMENT_reset(p);
  }
  return 0;
}

const ScriptLibEntry kGlobal[] = {{"beSetPlayerStart", luaSetPlayerStart}};

// --- The switch -------------------------------------------------------------------------------

const char* stepName(int32_t i) {
  // Step 1 is the world, 2 the level and 3 the segment. A missing step gives an empty string, so
  // callers can compare and copy the result without a null test.
  const char* n = BE_getLocStepName(i);
  return n ? n : "";
}

// Refuses a name that does not fit instead of cutting it, since a cut name could mean another
// place. The longest accepted has TP_NAME_CHARS - 1 characters, which leaves room for the final
// zero; null must not be passed.
bool copyName(char (&out)[TP_NAME_CHARS], const char* name) {
  if (std::strlen(name) >= TP_NAME_CHARS) {
    DEBUG_output("segment switch: the name \"%s\" is longer than %d characters; the switch is not made", name,
                 TP_NAME_CHARS - 1);
    return false;
  }
  std::strcpy(out, name);
  return true;
}

// Declared ahead because sendActivation needs the address of onActivated. The same address is used
// to add and to remove the hook, so both must name this function.
int activatedHook(LocationBlock* block, void*);
void onActivated(LocationBlock* block, void* user) { activatedHook(block, user); }

void sendActivation() {
  // The hook goes in before the activation message is sent, so that an activation carried out
  // within that send still finds it.
  Request& r = g_tp.request;
  MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(onActivated), static_cast<const char*>(r.dest[0]),
           static_cast<const char*>(r.dest[1]), static_cast<const char*>(r.dest[2]));
  MSG_send(IV_CHANGING_SEG, static_cast<const char*>(r.dest[0]), static_cast<const char*>(r.dest[1]),
           static_cast<const char*>(r.dest[2]));
  // Set just before the message, so that the origin on record belongs to these destination names.
  BE_setRequestOrigin(r.originPath, r.originLine, r.who);
  MSG_send(r.message, static_cast<const char*>(r.dest[0]), static_cast<const char*>(r.dest[1]),
           static_cast<const char*>(r.dest[2]), static_cast<const char*>(r.dest[3]));
}

// Shows the loading screen at most once per request, and not at all for a change of level.
void showQuickLoading() {
  Request& r = g_tp.request;
  if (r.screenShown || r.levelChange) return;
  r.screenShown = 1;
  g_gameHooks.ui.UI_gotoScreen(TP_QUICK_LOADING);
}

// Called twice for a request: with 1 when it starts and with 0 on kResourceFrame. Both calls work
// on the same record in g_tp, which must therefore be filled before the first.
void resourceStep(int32_t firstCall) {
  LocationBlock* here = BE_getCurrentLoc();
  if (here) RES_segmentSwitch(here, IV_currentLocationData(), firstCall, &g_tp.request.res);
}

int frameHandler(MsgHandle, MsgHandlerHandle h, MsgWord*) {
  Request& r = g_tp.request;
  // Comes before the pause test, so the loading screen can appear during a fade even while the
  // count stands still.
  if (g_gameHooks.ui.FEEDBACK_isFading() && g_gameHooks.ui.FEEDBACK_isFadeVisible()) showQuickLoading();
  // A paused or frozen game does not advance the count, so the steps below wait.
  if (IV_mainState.paused || IV_mainState.frozen) return 0;
  // Inside a level the old segment goes in stages: dormant on frame 2, its objects reset on 4,
  // models, animations and materials purged on 6. A change of level only counts the frames.
  if (r.frame < TP_STEPS) {
    if (!r.levelChange) {
      if (r.frame == kResourceFrame) {
        resourceStep(0);
        MSG_send(BE_LOC_DORMANT, static_cast<const char*>(r.current[0]), static_cast<const char*>(r.current[1]),
                 static_cast<const char*>(r.current[2]));
      } else if (r.frame == kTablesFrame) {
        RES_resetSegmentObjects(&r.res);
      } else if (r.frame == kPurgeFrame) {
        DB_purgeModels();
        DB_purgeAnims();
        DB_purgeMaterials();
      }
    }
    ++r.frame;
    return 0;
  }
  // Makes sure the screen is up before the activation if no fade brought it earlier.
  showQuickLoading();
  // Only a switch can ask for the flush, through a nonzero "flush" field; a request by message has
  // no object to read it from.
  if (!r.levelChange && r.switchObject > 0 && SCRIPT_getNumberField(r.switchObject, "flush") != 0.0f)
    MSG_send(BE_LOC_FLUSH);
  sendActivation();
  // The handler has done its work once the activation is sent; the end of the request is left to
  // the hook.
  MSG_removeHandle(h);
  r.frameHandler = nullptr;
  return 0;
}

// The destination is active: clearing steps opens the way for the next request. The hook is then
// removed under the names of the block that was activated.
int activatedHook(LocationBlock* block, void*) {
  Request& r = g_tp.request;
  r.steps = 0;
  const char* w = block ? block->stepNames[1] : "";
  const char* l = block ? block->stepNames[2] : "";
  const char* s = block ? block->stepNames[3] : "";
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(onActivated), w, l, s);
  return 0;
}

// Fills the request and starts the frames; false (nothing started) for a
// name that does not fit.
bool startSwitch(const char* const dest[4], const char* exitPoint, ScriptRef object, int32_t levelChange) {
  // Built in a local first, so that a name that does not fit leaves the request in g_tp as it was.
  Request r = {};
  for (int i = 0; i < 4; ++i)
    if (!copyName(r.dest[i], dest[i])) return false;
  for (int i = 0; i < 3; ++i)
    if (!copyName(r.current[i], stepName(i + 1))) return false;
  if (!copyName(r.exitPoint, exitPoint)) return false;
  // Marks the request as under way once it is stored.
  r.steps = TP_STEPS;
  r.levelChange = levelChange;
  r.switchObject = object;
  // The script that asks (IV_locActivate sent by a script), else the script
  // of the segment the switch is in, which gave its destination.
  lua_State* L = SCRIPT_lock();
  // Without a calling script the line number stays 0 and only the path of the current segment's
  // script is given.
  if (!SCRIPT_callerPosition(L, r.originPath, BE_FOLDER_CHARS, &r.originLine))
    BE_getLocScriptPath(BE_getCurrentLoc(), r.originPath, BE_FOLDER_CHARS);
  SCRIPT_unlock();
  if (object > 0)
    std::snprintf(r.who, sizeof r.who, "the segment switch \"%s\"", exitPoint);
  else
    std::snprintf(r.who, sizeof r.who, "%s", IV_LOC_ACTIVATE);
  r.message = levelChange ? BE_LEVEL_ACTIVATE : BE_LOC_ACTIVATE;
  for (int i = 0; i < 4; ++i) std::memcpy(r.res.next[i], r.dest[i], TP_NAME_CHARS);
  for (int i = 0; i < 3; ++i) std::memcpy(r.res.previous[i], r.current[i], TP_NAME_CHARS);
  std::memcpy(r.res.leave, r.exitPoint, TP_NAME_CHARS);
  if (LocationGameData* d = IV_currentLocationData()) d->switchMark = 1;
  // The order matters: resourceStep works on the stored request, and the handle must be written
  // after this assignment, which would otherwise wipe it.
  g_tp.request = r;
  resourceStep(1);
  g_tp.request.frameHandler = MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_RAW);
  return true;
}

// Tells the scripts, in beGameInfo.currSeg, by which switch the segment was left and where the
// next one starts. If either table is missing nothing is written.
void setCurrentSegmentFields(const char* exitTP, const char* startTP) {
  lua_State* L = SCRIPT_lock();
  if (L) {
    lua_getglobal(L, "beGameInfo");
    if (lua_istable(L, -1)) {
      lua_pushstring(L, "currSeg");
      lua_gettable(L, -2);
      if (lua_istable(L, -1)) {
        lua_pushstring(L, "exitTP");
        lua_pushstring(L, exitTP);
        lua_settable(L, -3);
        lua_pushstring(L, "startTP");
        lua_pushstring(L, startTP);
        lua_settable(L, -3);
      }
      // lua_gettable and lua_getglobal leave a value even when it is nil, so both pops are needed
      // whether or not the tables exist.
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  SCRIPT_unlock();
}

// Parks a player that entered while others play: out of play in the root
// location.
void park(EntityRec* player) {
  PLAYER_data(player)->flags |= kParkedFlag;
  PLAYER_resetOnLocationChange(player);
  MSG_send(ET_DORMANT, static_cast<void*>(player));
  LocationBlock* root = nullptr;
  void* user = nullptr;
  // If no root block is found the player stays in his location, though already flagged and sent
  // dormant.
  if (BE_findLocBlock(&root, &user, "", "", "") && root) BE_teleportEntity(player, root);
}

// The exit event: true while it holds the switch.
bool exitEventHolds(EntityRec* e, SwitchData* s, EntityRec* entity) {
  // The switch's own event wins; otherwise tpExitEvent serves, but only as a string with something
  // in it. With neither, nothing holds the switch.
  const char* event = s->activationEvent;
  SeArg global = {};
  if (!event) {
    SE_getGlobal("tpExitEvent", &global);
    event = global.letter == 'S' && global.v.s && global.v.s[0] ? global.v.s : nullptr;
  }
  if (!event) return false;
  // The box calls again on later contacts. The first one starts the event and holds; further ones
  // hold while its process lives and has not been reported stopped; the next one clears the marks
  // and lets the switch go on.
  if (s->eventRunning) {
    // An event whose process ended without reporting counts as stopped.
    if (!s->eventStopped && SE_getProcess(s->process)) return true;
    s->eventRunning = s->eventStopped = 0;
    return false;
  }
  SeArg args[2] = {};
  args[0].letter = args[1].letter = 'E';
  args[0].v.p = e;
  args[1].v.p = entity;
  const int32_t process = SE_runEvent(event, args, 2);
  // An event that could not be started does not block the way.
  if (process < 0) return false;
  s->process = process;
  s->eventRunning = 1;
  s->eventStopped = 0;
  // Even an event that ends at once holds this contact; the switch goes on with a later one.
  return true;
}

// The user data is the switch that switchInit passed with the handler, and the first argument is
// the entity that touched the box.
int onBox(MsgHandle, MsgHandlerHandle h, MsgWord* args) {
  TP_boxEntry(reinterpret_cast<EntityRec*>(h->userData), static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

// The message gives level, segment, start point and exit point; the world is the current one. It
// is ignored while a request is under way.
int onLocActivate(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (g_tp.request.steps) return 0;
  const char* dest[4] = {stepName(1), static_cast<const char*>(MSG_argPtr(args, 0)),
                         static_cast<const char*>(MSG_argPtr(args, 1)), static_cast<const char*>(MSG_argPtr(args, 2))};
  const char* exitPoint = static_cast<const char*>(MSG_argPtr(args, 3));
  // A null destination name drops the message, whereas a null exit point is taken as none.
  for (const char* n : dest)
    if (!n) return 0;
  // Object 0 and level change 0: no flush field is read, no switch is marked after a failure, and
  // the steps are those of a change inside the level.
  startSwitch(dest, exitPoint ? exitPoint : "", 0, 0);
  return 0;
}

// --- Class callbacks -------------------------------------------------------------------------

void switchInit(EntityRec* e) {
  HELPER_base(e)->kind = HELPER_KIND_SWITCH;
  SwitchData* s = HELPER_classData<SwitchData>(e);
  *s = SwitchData();
  char name[ENTITY_NAME_CHARS + 4];
  // The box is named after its switch: a switch "TP1" gets "TP1Box".
  std::snprintf(name, sizeof name, "%sBox", e->name);
  MSG_send(ET_NEW, static_cast<const char*>(name), "BoxClass", static_cast<const char*>(nullptr));
  // The creating message hands back no entity, so the box is looked up by the name just given. If
  // it is not there the switch has no box to report contacts, and its own position is used for
  // starts.
  if (EntityRec* box = ENTITY_findGlobal(name)) {
    s->box = box;
    HELPER_base(box)->flags |= HELPER_PLAYER;
    TRIGGER_addRawHandler(box, onBox, e);
    // Lets scripts reach the box as a field of the switch.
    setField(e->script, "box", pushRef, &box->script);
  }
  // A switch starts out active; TP_boxEntry lets nobody through while this field is 0.
  const float one = 1.0f;
  setField(e->script, "active", pushNumber, &one);
}

void switchFree(EntityRec* e) { LEVEL_dropEventName(&HELPER_classData<SwitchData>(e)->activationEvent); }
void nothing(EntityRec*) {}

// Defaults on the script class, run as script text once the class is registered, because the
// assignments need the SegSwitchClass table.
const char kClassFields[] =
    "SegSwitchClass.startOff = vector(0, 0, 0)\n"
    "SegSwitchClass.defInstName = 'TP'\n"
    "SegSwitchClass.defIndex = '0'\n";

}  // namespace

// Decides whether a contact becomes a switch. In turn it turns away a contact during a request, a
// dying player, a stay left over from a failed attempt, an entry while several play, an inactive
// switch or frozen game, and one held by the exit event; what is left starts the request.
void TP_boxEntry(EntityRec* e, EntityRec* entity) {
  SwitchData* s = switchOf(e);
  if (!s || !entity || g_tp.request.steps) return;
  if (entity->cls && entity->cls->typeCode == kPlayerType && (GAME_ext(entity)->gameFlags & kDyingFlag)) return;
  if (s->failed) {
    // The box reports the player on each frame it stays in it: a stay that
    // goes on since the switch went back (from the arrival, or from one
    // frame to the next) is not a new entry.
    const int32_t now = TIME_getFrameCount();
    // Example: back at frame 100, a first contact at 102 is within the arrival frames and one at
    // 103 follows directly, so both are the old stay. The next at 110 leaves a gap of 7 and counts
    // as a new entry.
    const bool stayed = s->seenAt ? now - s->seenAt <= 1 : now - s->failedAt <= kArrivalFrames;
    // Noted before the return, so that each frame of a long stay is compared with the one before
    // it and not with the way back.
    s->seenAt = now;
    if (stayed) return;
    s->failed = 0;
  }
  const float active = SCRIPT_getNumberField(e->script, "active");
  EntityList* helpers = nullptr;
  EntityList* game = nullptr;
  g_gameHooks.level.IV_getEntityLists(&helpers, &game);
  if (!game) DEBUG_abortPrintf("_segSwitch_update(): Error scanning for player\n");
  EntityRec* first = ENTITY_findByType(game, nullptr, kPlayerType);
  // A second player in the list means that this one is parked instead of switching. This comes
  // before the test of active, so an inactive switch parks too.
  if (first && ENTITY_findByType(game, first, kPlayerType)) {
    park(entity);
    return;
  }
  if (active == 0.0f || IV_mainState.frozen) return;
  g_gameHooks.front.UTIL_setLevelActive(0);
  // The box reports again on later frames, which is how a held switch gets its next chance.
  if (exitEventHolds(e, s, entity)) return;
  const char* d[4];
  const char* fields[4] = {"destWorld", "destLvl", "destSeg", "destTP"};
  // Fields left out mean the place the game is in now: a switch with only destSeg set stays in the
  // same world and level and arrives at TP0.
  const char* defaults[4] = {stepName(1), stepName(2), stepName(3), "TP0"};
  for (int i = 0; i < 4; ++i) {
    const char* v = SCRIPT_getStringField(e->script, fields[i]);
    d[i] = v ? v : defaults[i];
  }
  // Only the level names are compared, without regard to case; another world with the same level
  // name does not count as a change of level.
  const int32_t levelChange = strcasecmp(d[1], stepName(2)) != 0;
  if (!startSwitch(d, e->name, e->script, levelChange)) return;
  // Follows the start because it reads the start point from the stored request, and a refused
  // request must leave the script fields alone.
  setCurrentSegmentFields(e->name, g_tp.request.dest[3]);
}

// The stored angle in radians: the player's own, else the plain one, else 0. An index outside 0 to
// 3 gives 0 without trying the plain field.
float TP_getFaceAngle(EntityRec* e, int32_t player) {
  if (!isSwitch(e) || player < 0 || player >= kSuffixCount) return 0.0f;
  float angle = 0.0f;
  if (numberField(e, "faceAngle", player, &angle)) return angle;
  if (player != 0 && numberField(e, "faceAngle", 0, &angle)) return angle;
  return 0.0f;
}

// A nonzero value lets the next box contact pass even if the event's process still runs. It has no
// effect on an entity that is no switch.
void TP_setEventStopped(EntityRec* e, int32_t value) {
  if (SwitchData* s = switchOf(e)) s->eventStopped = value;
}

// Answers null for every entity.
MTX* TP_attachedMatrix(EntityRec*) { return nullptr; }

TpRequestView TP_request() {
  const Request& r = g_tp.request;
  // A steps of 0 means that no request is under way, though the other fields may still hold the
  // last one.
  return {r.steps,
          r.frame,
          r.levelChange,
          r.message,
          {r.dest[0], r.dest[1], r.dest[2], r.dest[3]},
          {r.current[0], r.current[1], r.current[2]},
          r.exitPoint,
          r.screenShown};
}

bool TP_returnAfterFailure() {
  Request& r = g_tp.request;
  if (!r.steps) return false;
  // The hook waiting for the destination would wait for ever.
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(onActivated), static_cast<const char*>(r.dest[0]),
           static_cast<const char*>(r.dest[1]), static_cast<const char*>(r.dest[2]));
  // The way back failed as well: the request is dropped whole, and false tells the caller that no
  // further return is being tried.
  if (r.returning) {
    if (r.frameHandler) MSG_removeHandle(r.frameHandler);
    g_tp.request = Request();
    return false;
  }
  // The switch that led there does not try again while the player stays in
  // its box.
  if (SwitchData* s = r.switchObject > 0 ? switchOf(ENTITY_fromRef(r.switchObject)) : nullptr) {
    // From here TP_boxEntry ignores the stay in progress; seenAt 0 makes it measure the first
    // contact from failedAt.
    s->failed = 1;
    s->failedAt = TIME_getFrameCount();
    s->seenAt = 0;
  }
  // The old place becomes the destination, and the player arrives at the switch he left by, or at
  // TP0 when the request named no exit point.
  for (int i = 0; i < 3; ++i) std::memcpy(r.dest[i], r.current[i], TP_NAME_CHARS);
  std::snprintf(r.dest[3], TP_NAME_CHARS, "%s", r.exitPoint[0] ? r.exitPoint : "TP0");
  // The return is sent as a change of segment even if the way out was a change of level.
  r.levelChange = 0;
  r.message = BE_LOC_ACTIVATE;
  r.returning = 1;
  // Sent at once, without counting frames again. As steps stays set, new requests are still
  // refused until the old segment is active.
  sendActivation();
  return true;
}

void HELPER_registerSwitches() {
  // Called repeatedly, so the message and the class each have their own mark and are set up once
  // until it is cleared.
  if (!g_tp.declared) {
    g_tp.declared = true;
    // The message may still be declared from an earlier start, since the shutdown removes only the
    // handler.
    if (!MSG_find(IV_LOC_ACTIVATE))
      MSG_declare(IV_LOC_ACTIVATE, nullptr,
                  MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER),
                  MSG_IMMEDIATE);
    MSG_addHandler(onLocActivate, IV_LOC_ACTIVATE, MSG_HANDLER_RAW);
  }
  if (g_tp.registered) return;
  EntityClassDef* cls = ENTITY_findClass("SegSwitchClass");
  if (!cls) cls = ENTITY_registerClass("SegSwitchClass", "HelperClass");
  if (!cls) return;
  // Set only with a class in hand, so a failed registration is tried again on the next call.
  g_tp.registered = true;
  cls->typeCode = TP_TYPE_CODE;
  cls->init = switchInit;
  cls->free = switchFree;
  cls->dormant = nothing;
  cls->activate = nothing;
  ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
  // Puts beSetPlayerStart into the script table Global; if there is no such table the function is
  // not installed.
  if (lua_State* L = SCRIPT_lock()) {
    lua_getglobal(L, "Global");
    if (lua_istable(L, -1)) {
      lua_pushstring(L, kGlobal[0].name);
      lua_pushcfunction(L, kGlobal[0].func);
      lua_settable(L, -3);
    }
    lua_pop(L, 1);
  }
  SCRIPT_unlock();
  SCRIPT_runString(kClassFields, "=SegSwitchClass");
}

void HELPER_shutdownSwitches() {
  // A request cut off in the middle still has its frame handler, which must go before the module
  // stops.
  if (g_tp.request.frameHandler) MSG_removeHandle(g_tp.request.frameHandler);
  g_tp.request.frameHandler = nullptr;
  if (!g_tp.declared) return;
  g_tp.declared = false;
  MSG_removeHandler(onLocActivate, IV_LOC_ACTIVATE);
}

// Forgets the request, its frame handler's handle and both marks without removing anything, so
// HELPER_shutdownSwitches has to come first while handlers are in place.
void HELPER_clearSwitches() { g_tp = SwitchState(); }
