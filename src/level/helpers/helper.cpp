/*
 * Gives script helpers their common base: a matrix link for the place, a flags word and one sound
 * slot, reached through Lua methods and through the HELPER_ functions. HELPER_init sets up the
 * script library, the "helper" message and the callbacks of HelperClass once, then runs the helper
 * families' registrations in table order. Setters of the place write the link's local matrix and
 * must then update the link, since drawing, sound and getMatrix read the world matrix. The
 * module's own state is in g_helper: HELPER_shutdown unregisters, while HELPER_clear resets the
 * state and keeps the trace and the plot functions.
 */
#include "level/helpers/helper.h"

#include "level/helpers/fx.h"

#include <cstring>

#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "level/entities/models.h"
#include "level/helpers/cameras.h"
#include "level/helpers/contextmodels.h"
#include "level/helpers/switches.h"
#include "level/spawn/manager.h"
#include "render/draw/plot.h"
#include "render/scene/camera.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// Degrees to radians: 90 becomes about 1.5708.
const float kDegrees = 0.017453292f;
// Radians to degrees, 360 divided by two pi: about 57.29578.
const float kToDegrees = 360.0f * 0.15915494f;
// Kept squared so that HELPER_draw can compare without a square root.
const float kDrawRangeSq = 2500.0f;  // 50 units
const float kAxisScale = 2.0f;
const char kHelperMessage[] = "helper";

HelperPlot defaultPlot() { return {HX_plotUseDepth, HX_plotAxes, HX_plotLine}; }

// HELPER_clear carries trace and plot over; registered and the draw switches fall back to zero.
struct HelperState {
  bool registered;
  HelperFamilyTrace trace;
  HelperDrawSwitches draw;
  HelperPlot plot;
};
HelperState g_helper = {};

EntityRec* selfOf(lua_State* L) { return HELPER_self(L); }

// --- Class callbacks -------------------------------------------------------------

void baseInit(EntityRec* e) {
  HelperBase* h = HELPER_base(e);
  h->kind = HELPER_KIND_PLAIN;
  HX_mtxLinkInit(&h->link);
  // Or-ed in, so bits already in the word survive.
  h->flags |= HELPER_PLAYER | HELPER_ACTIVE;
  // The entity is given the address of the link inside the class data, so later updates of the
  // link need no second call.
  ENTITY_setMatrix(e, &h->link);
  h->sound = SoundSlot();
  // A negative cue means none found; HELPER_luaSetSoundSoundName tests for it.
  h->sound.cue = -1;
  g_gameHooks.front.AUDIO_slotInit(&h->sound);
}

void baseFree(EntityRec* e) {
  HelperBase* h = HELPER_base(e);
  g_gameHooks.front.AUDIO_slotStop(&h->sound);
  g_gameHooks.front.AUDIO_slotFree(&h->sound);
}

void baseDormant(EntityRec* e) { HELPER_stopSound(e); }

// Activation does not restart a sound that baseDormant stopped.
void nothing(EntityRec*) {}

// --- Methods ---------------------------------------------------------------------------

int luaGetMatrix(lua_State* L) {
  SCRIPT_pushMatrix(L, &HELPER_base(selfOf(L))->link.world);
  return 1;
}

}  // namespace

int HELPER_luaSetPos(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  SCRIPT_getArgs(L, "EV", &e, &v);
  HX_MTXLINK* link = &HELPER_base(e)->link;
  // Only the translation row changes; the rotation in rows 0 to 2 is kept.
  for (int i = 0; i < 3; ++i) link->local.m[3][i] = v[i];
  HX_mtxLinkUpdate(link);
  return 0;
}

int HELPER_luaSetMatrix(lua_State* L) {
  EntityRec* e = nullptr;
  MTX m;
  // Gives the matrix a defined value before the arguments are read.
  MTX_identity(&m);
  SCRIPT_getArgs(L, "EM", &e, &m);
  HX_MTXLINK* link = &HELPER_base(e)->link;
  link->local = m;
  HX_mtxLinkUpdate(link);
  return 0;
}

int HELPER_luaSetRotation(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  SCRIPT_getArgs(L, "EV", &e, &v);
  HX_MTXLINK* link = &HELPER_base(e)->link;
  // Turns about the world's axes by the right-hand rule, x first, then y,
  // then z; getRotation reads the same angles back.
  MTX r;
  MTX_rotationXYZ(v[0] * kDegrees, v[1] * kDegrees, v[2] * kDegrees, &r);
  // The new matrix replaces the whole local one, so the position has to be carried over first. A
  // scale held in the old rows is lost.
  for (int i = 0; i < 3; ++i) r.m[3][i] = link->local.m[3][i];
  link->local = r;
  HX_mtxLinkUpdate(link);
  return 0;
}

namespace {

int luaGetRotation(lua_State* L) {
  float a[3];
  // Reads the local matrix, the one setRotation writes, while getMatrix gives the world one.
  MTX_rotationXYZAngles(&HELPER_base(selfOf(L))->link.local, &a[0], &a[1], &a[2]);
  for (float& x : a) x *= kToDegrees;
  SCRIPT_pushVector(L, a);
  return 1;
}

int luaGetFlag(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t value = 0;
  SCRIPT_getArgs(L, "EI", &e, &value);
  // One shared bit is enough: asking for 6 with only 4 set gives 1. The second result depends on
  // the value asked for alone, not on the helper's flags.
  HELPER_pushTruth(L, (HELPER_base(e)->flags & static_cast<uint32_t>(value)) != 0);
  HELPER_pushTruth(L, value == static_cast<int32_t>(HELPER_PLAYER));
  return 2;
}

int luaSetFlag(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t value = 0;
  SCRIPT_getArgs(L, "EI", &e, &value);
  HELPER_base(e)->flags |= static_cast<uint32_t>(value);
  return 0;
}

int luaResetFlag(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t value = 0;
  SCRIPT_getArgs(L, "EI", &e, &value);
  // Clears just the bits given; the others keep their state.
  HELPER_base(e)->flags &= ~static_cast<uint32_t>(value);
  return 0;
}

int luaDraw(lua_State* L) {
  HELPER_draw(selfOf(L));
  return 0;
}

}  // namespace

EntityRec* HELPER_self(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  return e;
}

// Lua takes the number 0 as true, so false has to be nil.
void HELPER_pushTruth(lua_State* L, bool yes) {
  if (yes)
    lua_pushnumber(L, 1);
  else
    lua_pushnil(L);
}

void HELPER_pushName(lua_State* L, const char* name) {
  if (name)
    lua_pushstring(L, name);
  else
    lua_pushnil(L);
}

int HELPER_luaSetSoundBankName(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  g_gameHooks.front.AUDIO_slotSetBank(&HELPER_base(e)->sound, name);
  return 0;
}

// A name the helper's bank (taken) holds no cue of plays nothing: named with
// the script's line. A bank not there, or not loaded yet, names nothing here
// (its cue is looked for again when it loads).
int HELPER_luaSetSoundSoundName(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  SoundSlot& slot = HELPER_base(e)->sound;
  g_gameHooks.front.AUDIO_slotSetSound(&slot, name);
  if (slot.bank && slot.soundName && slot.cue < 0)
    SCRIPT_reportOnceAtCaller(L, name, "sound",
                              "setSoundName: the bank \"%s\" holds no sound \"%s\"; \"%s\" plays nothing",
                              slot.bankName ? slot.bankName : "", name, e->name);
  return 0;
}

int HELPER_luaGetSoundBankName(lua_State* L) {
  HELPER_pushName(L, g_gameHooks.front.AUDIO_bankName(&HELPER_base(selfOf(L))->sound));
  return 1;
}

int HELPER_luaGetSoundSoundName(lua_State* L) {
  HELPER_pushName(L, HELPER_base(selfOf(L))->sound.soundName);
  return 1;
}

// HELPER_base gives null for a null helper, so such a call does nothing.
void HELPER_stopSound(EntityRec* helper) {
  if (HelperBase* h = HELPER_base(helper)) g_gameHooks.front.AUDIO_slotStop(&h->sound);
}

namespace {

int luaPlaySound(lua_State* L) {
  HELPER_playSound(selfOf(L));
  return 0;
}

const ScriptLibEntry kMethods[] = {
    {"getMatrix", luaGetMatrix},
    {"setPos", HELPER_luaSetPos},
    {"setMatrix", HELPER_luaSetMatrix},
    {"setRotation", HELPER_luaSetRotation},
    {"getRotation", luaGetRotation},
    {"getFlag", luaGetFlag},
    {"setFlag", luaSetFlag},
    {"resetFlag", luaResetFlag},
    {"draw", luaDraw},
    {"setSoundBankName", HELPER_luaSetSoundBankName},
    {"getSoundBankName", HELPER_luaGetSoundBankName},
    {"setSoundSoundName", HELPER_luaSetSoundSoundName},
    {"getSoundSoundName", HELPER_luaGetSoundSoundName},
    {"playSound", luaPlaySound},
};

// The same function as the draw method, so a script can also call it through the Helper library
// with the helper as argument.
const ScriptLibEntry kLibrary[] = {{"draw", luaDraw}};

// Each value is a single bit, so flags can be combined in one call to setFlag, resetFlag or
// getFlag. The bit 64 has no name here.
const ScriptConstEntry kFlags[] = {
    {"persistent", 1},  {"once", 2},          {"timer", 4},         {"switch", 8},
    {"player", 16},     {"active", 32},       {"frustum", 128},     {"facePlayer", 256},
    {"spawnTaunt", 512}, {"prespawn", 1024},  {"spawnAndDie", 2048},
};

// Draws nothing itself: it only sets the switches that HELPER_drawSwitches hands out. An unknown
// word changes none of them.
int helperMessage(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* what = static_cast<const char*>(MSG_argPtr(args, 0));
  const char* how = static_cast<const char*>(MSG_argPtr(args, 1));
  if (!what || !how || std::strcmp(what, "draw") != 0) return 0;
  HelperDrawSwitches& d = g_helper.draw;
  if (std::strcmp(how, "on") == 0) d.on = 1;
  if (std::strcmp(how, "off") == 0) d.on = 0;
  if (std::strcmp(how, "solid") == 0) d.solid = 1;
  if (std::strcmp(how, "wire") == 0) d.solid = 0;
  if (std::strcmp(how, "auto_on") == 0) d.automatic = 1;
  if (std::strcmp(how, "auto_off") == 0) d.automatic = 0;
  return 0;
}

// The families, registered in this order; each guards its own class
// registration.
struct Family {
  const char* name;
  void (*registration)();
};
// The names serve only the trace; the order of the table is the order of registration.
const Family kFamilies[] = {
    {"triggers", HELPER_registerTriggers},   {"groups", HELPER_registerGroups},         {"spawners", SPM_init},
    {"switches", HELPER_registerSwitches},   {"effects", HELPER_fxRegister},       {"cameras", HELPER_registerCameras},
    {"contextModels", HELPER_registerContextModels}, {"collision", HELPER_registerCollision}, {"counters", HELPER_registerCounters},
    {"sounds", HELPER_registerSounds},
};

void registerBase() {
  lua_State* L = SCRIPT_lock();
  if (L) {
    SCRIPT_registerLibrary(L, "Helper", kLibrary, 1);
    SCRIPT_registerConstants(L, "Helper", "flags", kFlags, static_cast<int>(sizeof kFlags / sizeof kFlags[0]));
  }
  // HELPER_shutdown removes the handler but not the message, so a later HELPER_init may find it
  // declared already.
  if (!MSG_find(kHelperMessage))
    MSG_declare(kHelperMessage, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), MSG_IMMEDIATE);
  // Added without a check, so it is the registered flag in HELPER_init that keeps a second handler
  // out.
  MSG_addHandler(helperMessage, kHelperMessage, 0);
  if (EntityClassDef* cls = ENTITY_findClass("HelperClass")) {
    cls->init = baseInit;
    cls->free = baseFree;
    cls->dormant = baseDormant;
    cls->activate = nothing;
    ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
  }
  SCRIPT_unlock();
}

}  // namespace

HelperBase* HELPER_base(EntityRec* helper) {
  return helper ? static_cast<HelperBase*>(ENTITY_classData(helper)) : nullptr;
}

// The base comes first because families build on it, as Group does by naming HelperClass its
// parent. The families run on each call, the base only while registered is false.
void HELPER_init() {
  if (!g_helper.registered) {
    g_helper.registered = true;
    registerBase();
  }
  for (const Family& f : kFamilies) {
    // Called before the registration, so the last name traced is the family at work if one fails
    // to return.
    if (g_helper.trace) g_helper.trace(f.name);
    f.registration();
  }
}

// A second call does nothing. Of g_helper only the registered flag changes; trace, plot and draw
// switches stay.
void HELPER_shutdown() {
  if (!g_helper.registered) return;
  MSG_removeHandler(helperMessage, kHelperMessage);
  SPM_shutdown();
  HELPER_fxUnregister();
  HELPER_shutdownCameras();
  HELPER_shutdownSwitches();
  HELPER_shutdownContextModels();
  g_helper.registered = false;
}

// Leaves registered false without removing the message handler, and HELPER_shutdown returns at
// once after that. Where both are called, the shutdown has to come first.
void HELPER_clear() {
  const HelperFamilyTrace trace = g_helper.trace;
  const HelperPlot plot = g_helper.plot;
  g_helper = HelperState();
  g_helper.trace = trace;
  g_helper.plot = plot;
  HELPER_clearTriggers();
  HELPER_clearGroups();
  HELPER_clearCounters();
  HELPER_clearSounds();
  HELPER_clearCollision();
  SPM_clear();
  HELPER_fxClear();
  HELPER_clearCameras();
  HELPER_clearSwitches();
  HELPER_clearContextModels();
}

// The functions are copied, so the caller's struct need not live on. Null restores the defaults,
// and a null member is filled with its default, so HELPER_draw can call all three unchecked.
void HELPER_setPlot(const HelperPlot* plot) {
  g_helper.plot = plot ? *plot : defaultPlot();
  const HelperPlot d = defaultPlot();
  if (!g_helper.plot.useDepth) g_helper.plot.useDepth = d.useDepth;
  if (!g_helper.plot.axes) g_helper.plot.axes = d.axes;
  if (!g_helper.plot.line) g_helper.plot.line = d.line;
}

void HELPER_setFamilyTrace(HelperFamilyTrace trace) { g_helper.trace = trace; }
// Points at the live state, so a holder sees later "helper" messages and the reset by
// HELPER_clear.
const HelperDrawSwitches* HELPER_drawSwitches() { return &g_helper.draw; }

void HELPER_playSound(EntityRec* helper) {
  HelperBase* h = HELPER_base(helper);
  if (h) g_gameHooks.front.AUDIO_slotPlay3D(&h->link.world, &h->sound);
}

// The pointer leads into the helper's class data and is not a copy, so it must not be kept beyond
// the helper's life.
MTX* HELPER_getMatrix(EntityRec* helper) {
  HelperBase* h = HELPER_base(helper);
  return h ? &h->link.world : nullptr;
}

uint32_t* HELPER_flagsWord(EntityRec* helper) {
  HelperBase* h = HELPER_base(helper);
  return h ? &h->flags : nullptr;
}

void* HELPER_soundSlot(EntityRec* helper) {
  HelperBase* h = HELPER_base(helper);
  return h ? &h->sound : nullptr;
}

void HELPER_draw(EntityRec* helper) {
  HelperBase* h = HELPER_base(helper);
  HX_CAMERA* camera = MODELS_currentCamera();
  if (!h || !camera || IV_mainState.loadingScreen) return;
  const MTX& w = h->link.world;
  const VEC3 at = {w.m[3][0], w.m[3][1], w.m[3][2]};
  const float dx = at.x - camera->world.m[3][0], dy = at.y - camera->world.m[3][1], dz = at.z - camera->world.m[3][2];
  // The limit itself is outside: offsets of 30, 40 and 0 give 900 + 1600 = 2500, and nothing is
  // drawn.
  if (dx * dx + dy * dy + dz * dz >= kDrawRangeSq) return;
  if (HX_cameraSphereTest(&at, 1.0f, camera) == 0) return;
  // Null axes mean HELPER_setPlot has not run yet, as g_helper starts out zeroed.
  const HelperPlot& plot = g_helper.plot.axes ? g_helper.plot : defaultPlot();
  plot.useDepth();
  plot.axes(&w, kAxisScale);
  // The tips of the y and z axes, two units along matrix rows 1 and 2, joined by a line. For an
  // unturned helper at (10, 0, 0) they are (10, 2, 0) and (10, 0, 2).
  const VEC3 y = {at.x + w.m[1][0] * kAxisScale, at.y + w.m[1][1] * kAxisScale, at.z + w.m[1][2] * kAxisScale};
  const VEC3 z = {at.x + w.m[2][0] * kAxisScale, at.y + w.m[2][1] * kAxisScale, at.z + w.m[2][2] * kAxisScale};
  plot.line(y.x, y.y, y.z, 0, 1, 0, 1, z.x, z.y, z.z, 0, 0, 1, 1);
}
