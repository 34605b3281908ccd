/*
 * Gives scripts control of particle groups and systems, environments, quads and the focal plane.
 * It does so twice, as commands added under "gfx." and as the script library GFX, and both run the
 * same particle operations. Templates take such an operation as a parameter and wrap it for either
 * interface, so a change to one operation reaches both. The operations turn a name into an id
 * within the location's effect group and do nothing when that fails. Environment and quad calls
 * are passed on to the GFX_ functions.
 */
#include "frontend/fx/gfxlib.h"

#include <strings.h>

#include <cmath>

#include "frontend/fx/effects.h"
#include "frontend/fx/environment.h"
#include "frontend/fx/envsettings.h"
#include "game/hooks/rules.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "level/rules/ingame.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/command.h"
#include "world/loc/location.h"

namespace {

// Null while the main state has no particle engine. The operations below use the result without a
// test only after a lookup gave a non-zero id, which already proves the engine is there.
HxPeEngine* engine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

// The location's own effect group, 0 without one.
uint16_t locationGroup() {
  // The location data may be one put in place of the current location's, so names are searched in
  // that location's effects.
  LocationGameData* d = gfx_envLocation();
  return d ? static_cast<uint16_t>(d->effectGroup) : 0;
}

// A group or system of the location's effect file by name; 0 when unknown.
uint16_t groupId(const char* name) {
  // Names are looked up again on each call and no id is kept, so nothing here goes stale when the
  // location's effects are loaded again.
  HxPeEngine* e = engine();
  return e && name ? HX_PE_groupFindIdByName(e, name, locationGroup()) : 0;
}

uint16_t systemId(const char* name) {
  HxPeEngine* e = engine();
  if (!e || !name) return 0;
  // The search by system name works on a group record, so the group must be found first; without
  // it the answer is 0, as for an unknown name.
  HxPeGroup* g = HX_PE_groupFind(e, locationGroup());
  return g ? HX_PE_systemFindIdByName(g, name) : 0;
}

// Gives the address of the root link inside the entity's model, or null without an entity or a
// model. The link is part of the model, so it is valid only as long as the model is.
HX_MTXLINK* rootLink(void* entity) {
  EntityRec* e = static_cast<EntityRec*>(entity);
  HX_MODEL* m = e ? GAME_ext(e)->model : nullptr;
  return m ? &m->root : nullptr;
}

// Each command in kGfxCommands ends with this, giving the script system 0 as its result.
void done() { SE_setResult(0); }

// The particle operations of the commands and the library, by name.
void groupEnable(const char* name) {
  // Enabling also restarts the group, so a call for a group that is already enabled goes through
  // the restart again.
  if (uint16_t id = groupId(name)) {
    HX_PE_groupEnableById(engine(), id);
    HX_PE_groupRestartById(engine(), id);
  }
}
void groupDisable(const char* name) {
  if (uint16_t id = groupId(name)) HX_PE_groupDisableById(engine(), id);
}
void groupRunDown(const char* name) {
  if (uint16_t id = groupId(name)) HX_PE_groupEndById(engine(), id);
}
void systemEnable(const char* name) {
  if (uint16_t id = systemId(name)) HX_PE_systemStartById(engine(), id);
}
void systemDisable(const char* name) {
  if (uint16_t id = systemId(name)) HX_PE_systemStopById(engine(), id);
}
void systemRunDown(const char* name) {
  if (uint16_t id = systemId(name)) HX_PE_systemEndById(engine(), id);
}
// An unknown name or an entity without a model leaves the group as it was; it is not detached.
void groupAttach(void* entity, const char* name) {
  HX_MTXLINK* link = rootLink(entity);
  if (uint16_t id = groupId(name); id && link) HX_PE_groupAttachById(engine(), id, link);
}
void systemAttach(void* entity, const char* name) {
  HX_MTXLINK* link = rootLink(entity);
  if (uint16_t id = systemId(name); id && link) HX_PE_systemAttachById(engine(), id, link);
}

HxPeSystem* systemByName(const char* name) {
  const uint16_t id = systemId(name);
  return id ? HX_PE_systemFind(engine(), id) : nullptr;
}

// The matrix comes as an untyped pointer so that the function fits the shared templates. It must
// point to a MTX, which the letter M in the argument formats asks for.
void systemTransform(const char* name, const void* matrix) {
  HxPeSystem* s = systemByName(name);
  if (s && matrix) HX_PE_systemSetMatrix(s, static_cast<const MTX*>(matrix));
}
void systemPosition(const char* name, const void* position) {
  HxPeSystem* s = systemByName(name);
  if (!s || !position) return;
  // Starts from the system's present local matrix and replaces only row 3, the translation, so its
  // rotation and scale stay.
  MTX m = s->link.local;
  const VEC3* p = static_cast<const VEC3*>(position);
  m.m[3][0] = p->x, m.m[3][1] = p->y, m.m[3][2] = p->z;
  HX_PE_systemSetMatrix(s, &m);
}
// Row 1 the direction, row 0 perpendicular to it in the ground plane, row 2
// their cross product; the position stays.
void systemDirection(const char* name, const void* direction) {
  HxPeSystem* s = systemByName(name);
  if (!s || !direction) return;
  // The direction is not normalised, so its length carries into rows 1 and 2 while row 0 keeps
  // length 1. For (0, 2, 0) the rows become (1, 0, 0), (0, 2, 0) and (0, 0, 2).
  const VEC3 d = *static_cast<const VEC3*>(direction);
  MTX m = s->link.local;
  const float l = std::sqrt(d.x * d.x + d.y * d.y);
  // A direction straight up or down has no part in the ground plane, and dividing by its length
  // there would be a division by zero. The X axis stands in: (0, 0, 1) gives row 2 as (0, -1, 0).
  const VEC3 x = l > 0.0f ? VEC3{d.y / l, -d.x / l, 0.0f} : VEC3{1.0f, 0.0f, 0.0f};
  const VEC3 z = {x.y * d.z - x.z * d.y, x.z * d.x - x.x * d.z, x.x * d.y - x.y * d.x};
  const VEC3 rows[3] = {x, d, z};
  // Only the first three columns of rows 0 to 2 are written, so row 3 with the position is kept.
  for (int i = 0; i < 3; i++) m.m[i][0] = rows[i].x, m.m[i][1] = rows[i].y, m.m[i][2] = rows[i].z;
  HX_PE_systemSetMatrix(s, &m);
}

// Commands of one name argument, and of an entity and a name.
template <void (*op)(const char*)>
void cmdByName(const SeArg* a, int32_t) {
  // A null name needs no test here, because groupId and systemId answer 0 for it.
  op(a[0].v.s);
  done();
}
template <void (*op)(void*, const char*)>
void cmdEntityName(const SeArg* a, int32_t) {
  op(a[0].v.p, a[1].v.s);
  done();
}
template <void (*op)(const char*, const void*)>
void cmdNameValue(const SeArg* a, int32_t) {
  op(a[0].v.s, a[1].v.p);
  done();
}
// The entity is not used.
void cmdSetTransform(const SeArg* a, int32_t) {
  // The format is "ESM", so the name is argument 1 and the matrix argument 2.
  systemTransform(a[1].v.s, a[2].v.p);
  done();
}

// "return" blends to the base environment; any other name to every
// environment of the location's list with that whole name.
void cmdMoveToEnvironment(const SeArg* a, int32_t) {
  // strcasecmp must not be given null, so a missing name is replaced before the comparisons.
  const char* name = a[0].v.s ? a[0].v.s : "";
  const float seconds = a[1].v.f;
  if (strcasecmp(name, "return") == 0) {
    GFX_envMoveTo(nullptr, seconds);
  } else {
    // The loop does not stop at a match: with two environments of one name both blends are asked
    // for, the later one in the list last. The base environment is in the list too, so its own
    // name works as well as "return".
    for (GfxEnvironment* e = GFX_envBase(); e; e = e->next)
      if (strcasecmp(e->name.c_str(), name) == 0) GFX_envMoveTo(e, seconds);
  }
  done();
}
void cmdStoreEnvironment(const SeArg*, int32_t) {
  // There is a single store record, so storing again replaces what was stored before. The copy has
  // its own sky, clouds and fog planes and does not depend on the location it came from.
  GFX_envStore(gfx_envState()->store);
  done();
}
void cmdRestoreEnvironment(const SeArg*, int32_t) {
  // Returns to the stored look at once, without a blend.
  if (gfx_envState()->store) GFX_envCut(gfx_envState()->store);
  done();
}

// The letters of a format give the order of the handler's arguments: S a name, E an entity, M a
// matrix, V a vector, F a float. A format and the a[] indices in its handler must be changed
// together.
const SeCommandDef kGfxCommands[] = {
    {"enablePEgroup", "S", cmdByName<groupEnable>, 0},
    {"disablePEgroup", "S", cmdByName<groupDisable>, 0},
    {"rundownPEgroup", "S", cmdByName<groupRunDown>, 0},
    {"enablePESystem", "S", cmdByName<systemEnable>, 0},
    {"disablePESystem", "S", cmdByName<systemDisable>, 0},
    {"runDownPESystem", "S", cmdByName<systemRunDown>, 0},
    {"attachPEGroup", "ES", cmdEntityName<groupAttach>, 0},
    {"attachPESystem", "ES", cmdEntityName<systemAttach>, 0},
    {"setPESystemTransform", "ESM", cmdSetTransform, 0},
    {"setPESystemPosition", "SV", cmdNameValue<systemPosition>, 0},
    {"setPESystemDirection", "SV", cmdNameValue<systemDirection>, 0},
    {"moveToEnvironment", "SF", cmdMoveToEnvironment, 0},
    {"storeEnvironment", "", cmdStoreEnvironment, 0},
    {"restoreEnvironment", "", cmdRestoreEnvironment, 0},
};

// --- The script library GFX ----------------------------------------------------

template <void (*op)(const char*)>
int libByName(lua_State* L) {
  // Starts as null, so an argument that is not filled in makes the operation do nothing.
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  op(name);
  return 0;
}
template <void (*op)(void*, const char*)>
int libEntityName(lua_State* L) {
  void* entity = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &entity, &name);
  op(entity, name);
  return 0;
}
template <void (*op)(const char*, const void*), char kLetter>
int libNameValue(lua_State* L) {
  const char* name = nullptr;
  void* value = nullptr;
  // Builds the format from the template's letter, so 'M' gives "SM" and 'V' gives "SV". The letter
  // must suit the type that op casts the value to.
  const char format[3] = {'S', kLetter, 0};
  SCRIPT_getArgs(L, format, &name, &value);
  op(name, value);
  return 0;
}

int lib_enableFocalPlane(lua_State* L) {
  float distance = 0.0f, alpha = 0.0f;
  SCRIPT_getArgs(L, "FF", &distance, &alpha);
  GFX_enableFocalPlane(distance, alpha);
  return 0;
}
int lib_disableFocalPlane(lua_State*) {
  GFX_disableFocalPlane();
  return 0;
}
// The script receives the quad as a plain pointer and hands it back to the quadSet functions,
// which cast it without checking its type. Scripts must therefore pass only what quadNew gave
// them.
int lib_quadNew(lua_State* L) { return SCRIPT_pushResults(L, "U", GFX_quadNew()); }
int lib_quadSetTexture(lua_State* L) {
  void* q = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "US", &q, &name);
  GFX_quadSetTexture(static_cast<GfxQuad*>(q), name);
  return 0;
}
int lib_quadSetParent(lua_State* L) {
  void* q = nullptr;
  void* entity = nullptr;
  SCRIPT_getArgs(L, "UE", &q, &entity);
  // An entity without a model gives a null link, which is passed on as the parent.
  GFX_quadSetParent(static_cast<GfxQuad*>(q), rootLink(entity));
  return 0;
}
int lib_quadSetTransform(lua_State* L) {
  void* q = nullptr;
  void* m = nullptr;
  SCRIPT_getArgs(L, "UM", &q, &m);
  GFX_quadSetTransform(static_cast<GfxQuad*>(q), static_cast<const MTX*>(m));
  return 0;
}
int lib_quadSetSize(lua_State* L) {
  void* q = nullptr;
  float w = 0.0f, h = 0.0f;
  SCRIPT_getArgs(L, "UFF", &q, &w, &h);
  GFX_quadSetSize(static_cast<GfxQuad*>(q), w, h);
  return 0;
}
int lib_quadSetColor(lua_State* L) {
  void* q = nullptr;
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  SCRIPT_getArgs(L, "UFFFF", &q, &r, &g, &b, &a);
  GFX_quadSetColor(static_cast<GfxQuad*>(q), r, g, b, a);
  return 0;
}
// A new environment at the end of the location's list, read from the table.
int lib_registerEnvironment(lua_State* L) {
  // The record belongs to the location's list, so the pointer given to the script is good only
  // while that list exists. Without a list the script gets no result.
  GfxEnvironment* e = GFX_envNewInList();
  if (!e) return 0;
  // Keys missing from the table keep the defaults of a new record, and an argument that is no
  // table leaves all of them.
  GFX_envReadSettings(L, 1, e);
  return SCRIPT_pushResults(L, "U", e);
}
int lib_moveToEnvironment(lua_State* L) {
  void* e = nullptr;
  float seconds = 0.0f;
  SCRIPT_getArgs(L, "uF", &e, &seconds);
  // With e left null the blend goes to the base environment, the same as the command's "return".
  GFX_envMoveTo(static_cast<GfxEnvironment*>(e), seconds);
  return 0;
}
int lib_cutToEnvironment(lua_State* L) {
  void* e = nullptr;
  SCRIPT_getArgs(L, "U", &e);
  GFX_envCut(static_cast<GfxEnvironment*>(e));
  return 0;
}
int lib_reloadLevelPEA(lua_State*) {
  LocationBlock* at = BE_getCurrentLoc();
  LocationGameData* d = gfx_envLocation();
  // Needs both the current location and its data; without either the call does nothing.
  if (at && d) IV_loadLocationFx(at, d);
  return 0;
}

// The names scripts see in the GFX library. The template arguments choose the operation and, for
// the last kind, the letter of the value's type.
const ScriptLibEntry kGfxLib[] = {
    {"enableFocalPlane", lib_enableFocalPlane},
    {"disableFocalPlane", lib_disableFocalPlane},
    {"enablePEGroup", libByName<groupEnable>},
    {"disablePEGroup", libByName<groupDisable>},
    {"runDownPEGroup", libByName<groupRunDown>},
    {"enablePESystem", libByName<systemEnable>},
    {"disablePESystem", libByName<systemDisable>},
    {"runDownPESystem", libByName<systemRunDown>},
    {"attachPEGroup", libEntityName<groupAttach>},
    {"attachPESystem", libEntityName<systemAttach>},
    {"setPESystemTransform", libNameValue<systemTransform, 'M'>},
    {"setPESystemPosition", libNameValue<systemPosition, 'V'>},
    {"setPESystemDirection", libNameValue<systemDirection, 'V'>},
    {"quadNew", lib_quadNew},
    {"quadSetTexture", lib_quadSetTexture},
    {"quadSetParent", lib_quadSetParent},
    {"quadSetTransform", lib_quadSetTransform},
    {"quadSetSize", lib_quadSetSize},
    {"quadSetColor", lib_quadSetColor},
    {"registerEnvironment", lib_registerEnvironment},
    {"moveToEnvironment", lib_moveToEnvironment},
    {"cutToEnvironment", lib_cutToEnvironment},
    {"reloadLevelPEA", lib_reloadLevelPEA},
};

}  // namespace

// Does nothing without a script state, so it has to run after the state has been created. The lock
// is held for the whole registration.
void GFX_registerScriptLib() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "GFX", kGfxLib, sizeof kGfxLib / sizeof kGfxLib[0]);
  SCRIPT_unlock();
}

void GFX_registerCommands() {
  // The count is worked out from the table's size, so a command added as a row is registered
  // without a change here.
  SE_addCommands("gfx.", static_cast<int32_t>(sizeof kGfxCommands / sizeof kGfxCommands[0]), kGfxCommands);
}
