/*
 * Gives scripts light objects: tagged userdata that wrap a renderer light. An object either owns
 * its light, made by l_new, or only refers to one found in the database, and only owners free
 * theirs when collected. All live objects hang on one list, so that a light freed elsewhere can be
 * cleared from every object pointing at it; script_lightOf then turns later use into a script
 * error. SCRIPT_openLightLib must run first, as it creates the tag that marks these objects.
 */
#include "render/scriptlib/lightlib.h"

#include <cstring>

#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "shell/core/maths.h"
#include "shell/core/memory.h"

namespace {

struct LightObject {
  HX_LIGHT* light;  // null once the light was freed elsewhere
  // 0 when the object owns its light, 1 when the light belongs to the database and must outlive
  // the object.
  int32_t instanced;
  int32_t contextId;  // the context an owned light was added to
  LightObject* prev;
  LightObject* next;
};

struct LightLib {
  // 0 until the library is opened; checkLight rejects everything while it is.
  int tag;
  LightObject* objects;  // every live object
  int count;
};
LightLib g_lib;

void unlinkObject(LightObject* o) {
  if (o->prev)
    o->prev->next = o->next;
  else if (g_lib.objects == o)
    g_lib.objects = o->next;
  if (o->next) o->next->prev = o->prev;
  o->prev = o->next = nullptr;
  g_lib.count--;
}

// Walks the whole list without stopping at a match, because several objects can wrap the same
// light, for instance after two l_getLightByName calls for one name.
void lightFreed(HX_LIGHT* light, void*) {
  for (LightObject* o = g_lib.objects; o; o = o->next)
    if (o->light == light) o->light = nullptr;
}

void pushObject(lua_State* L, HX_LIGHT* light, int32_t instanced) {
  // Zero-filled, so prev is already null, as the head of the list needs.
  auto* o = static_cast<LightObject*>(MEM_alloc(sizeof(LightObject), MEM_ZERO_FILL));
  if (!o) SCRIPT_error(L, "Out of memory for a light object");
  o->light = light;
  o->instanced = instanced;
  o->contextId = HX_contextGetCurrentId();
  o->next = g_lib.objects;
  if (g_lib.objects) g_lib.objects->prev = o;
  g_lib.objects = o;
  g_lib.count++;
  lua_pushusertag(L, o, g_lib.tag);
}

int checkLight(void* out, lua_State* L, int index) {
  if (!g_lib.tag || lua_type(L, index) != LUA_TUSERDATA || lua_tag(L, index) != g_lib.tag) return 0;
  *static_cast<void**>(out) = lua_touserdata(L, index);
  return 1;
}

void pushLight(lua_State* L, void* value) {
  if (value)
    lua_pushusertag(L, value, g_lib.tag);
  else
    lua_pushnil(L);
}

HX_LIGHT* argLight(lua_State* L) {
  void* o = nullptr;
  SCRIPT_getArgs(L, "H", &o);
  return script_lightOf(L, o);
}

int l_new(lua_State* L) {
  HX_LIGHT* light = HX_lightCreate();
  if (!light) SCRIPT_error(L, "Out of memory for a light");
  // A new light starts as ambient and without a texture, so l_setTexture has nothing to release
  // the first time.
  light->projectorTexture = nullptr;
  light->type = HX_LIGHT_AMBIENT;
  // Added to the current context, whose id pushObject then records so that l_gc can find it again.
  HX_contextAddLight(light);
  pushObject(L, light, 0);
  return 1;
}

// Setters and getters of one 32-bit field.
template <int32_t HX_LIGHT::*Field>
int setInt(lua_State* L) {
  void* o = nullptr;
  int32_t v = 0;
  SCRIPT_getArgs(L, "HI", &o, &v);
  // The value is stored as given, with no range check.
  script_lightOf(L, o)->*Field = v;
  return 0;
}
template <int32_t HX_LIGHT::*Field>
int getInt(lua_State* L) {
  HX_LIGHT* l = argLight(L);
  lua_pushnumber(L, l->*Field);
  return 1;
}
template <float HX_LIGHT::*Field>
int setFloat(lua_State* L) {
  void* o = nullptr;
  float v = 0;
  SCRIPT_getArgs(L, "HF", &o, &v);
  script_lightOf(L, o)->*Field = v;
  return 0;
}
template <float HX_LIGHT::*Field>
int getFloat(lua_State* L) {
  HX_LIGHT* l = argLight(L);
  lua_pushnumber(L, l->*Field);
  return 1;
}

int l_setColor(lua_State* L) {
  void* o = nullptr;
  float* v = nullptr;
  SCRIPT_getArgs(L, "HV", &o, &v);
  HX_LIGHT* l = script_lightOf(L, o);
  for (int k = 0; k < 3; ++k) l->colour[k] = v[k];
  return 0;
}
int l_getColor(lua_State* L) {
  HX_LIGHT* l = argLight(L);
  SCRIPT_pushVector(L, l->colour);
  return 1;
}
int l_setMatrix(lua_State* L) {
  void* o = nullptr;
  MTX m;
  SCRIPT_getArgs(L, "HM", &o, &m);
  // Writes the world matrix only; link.local is left as it was.
  script_lightOf(L, o)->link.world = m;
  return 0;
}
int l_getMatrix(lua_State* L) {
  HX_LIGHT* l = argLight(L);
  SCRIPT_pushMatrix(L, &l->link.world);
  return 1;
}
int l_setTexture(lua_State* L) {
  void* o = nullptr;
  const char* name = nullptr;
  int32_t unused = 0;
  SCRIPT_getArgs(L, "HSi", &o, &name, &unused);
  HX_LIGHT* l = script_lightOf(L, o);
  // A database light is shared with its other users, so only an owning object may swap the
  // texture. The cast is fine here because script_lightOf has already rejected a null object.
  if (static_cast<LightObject*>(o)->instanced) SCRIPT_error(L, "Can't set texture on an instanced light!\n");
  if (l->projectorTexture) HX_textureRelease(l->projectorTexture);
  l->projectorTexture = HX_textureGet(name);
  return 0;
}
int l_getTexture(lua_State* L) {
  HX_LIGHT* l = argLight(L);
  // Returns no results at all, rather than an empty string, when there is no texture or it has no
  // name.
  if (!l->projectorTexture || !l->projectorTexture->name) return 0;
  lua_pushstring(L, l->projectorTexture->name);
  return 1;
}
int l_setDirection(lua_State* L) {
  void* o = nullptr;
  float* v = nullptr;
  SCRIPT_getArgs(L, "HV", &o, &v);
  HX_LIGHT* l = script_lightOf(L, o);
  // Stored without normalising and without adjusting the other rows. It is the row
  // hx_lightDirMatrix reads as the direction of a directional shadow light.
  for (int k = 0; k < 3; ++k) l->link.world.m[2][k] = v[k];
  return 0;
}
int l_getDirection(lua_State* L) {
  HX_LIGHT* l = argLight(L);
  SCRIPT_pushVector(L, l->link.world.m[2]);
  return 1;
}
int l_setOrthogonal(lua_State* L) {
  void* o = nullptr;
  float w = 0, h = 0;
  SCRIPT_getArgs(L, "HFF", &o, &w, &h);
  HX_lightSetOrthoProjector(script_lightOf(L, o), w, h);
  return 0;
}
int l_setPerspective(lua_State* L) {
  void* o = nullptr;
  float fov = 0, aspect = 0;
  SCRIPT_getArgs(L, "HFF", &o, &fov, &aspect);
  HX_lightSetPerspectiveProjector(script_lightOf(L, o), fov, aspect);
  return 0;
}
int l_getLightByName(lua_State* L) {
  const char* file = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "SS", &file, &name);
  HX_LIGHT* light = DB_findLight(file, name);
  if (!light) {
    lua_pushnil(L);
    return 1;
  }
  // Each call makes a new object, even for a light that is already wrapped.
  pushObject(L, light, 1);
  return 1;
}

// Collector: an owning object takes its light out of the context it was
// added to (not whichever is current) and frees it.
int l_gc(lua_State* L) {
  auto* o = static_cast<LightObject*>(lua_touserdata(L, 1));
  if (!o) return 0;
  // Unlinked first, so a free notification raised further down no longer visits this object.
  unlinkObject(o);
  if (!o->instanced && o->light) {
    const int32_t current = HX_contextGetCurrentId();
    // If the recorded context can no longer be selected, the removal is skipped but the light is
    // still freed. The context that was current is selected again either way.
    if (HX_contextSelect(o->contextId)) HX_contextRemoveLight(o->light);
    HX_contextSelect(current);
    HX_lightFree(o->light);
  }
  MEM_free(o);
  return 0;
}

// Lookup: every key of a light object reads the Light table.
int l_gettable(lua_State* L) {
  // This is what makes light:setType(n) work: the object has no fields of its own, so the key at
  // stack index 2 is looked up among the library's functions.
  lua_getglobal(L, "Light");
  if (!lua_istable(L, -1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  return 1;
}

const ScriptLibEntry kLight[] = {
    {"new", l_new},
    {"setType", setInt<&HX_LIGHT::type>},
    {"getType", getInt<&HX_LIGHT::type>},
    {"setColor", l_setColor},
    {"getColor", l_getColor},
    {"setMatrix", l_setMatrix},
    {"getMatrix", l_getMatrix},
    {"setTexture", l_setTexture},
    {"getTexture", l_getTexture},
    {"setDirection", l_setDirection},
    {"getDirection", l_getDirection},
    {"setOrthogonal", l_setOrthogonal},
    {"setPerspective", l_setPerspective},
    {"setFarAtten", setFloat<&HX_LIGHT::farRange>},
    {"getFarAtten", getFloat<&HX_LIGHT::farRange>},
    {"setNearAtten", setFloat<&HX_LIGHT::nearRange>},
    {"getNearAtten", getFloat<&HX_LIGHT::nearRange>},
    {"setProjector", setInt<&HX_LIGHT::projector>},
    {"getProjector", getInt<&HX_LIGHT::projector>},
    {"setGrayscale", setInt<&HX_LIGHT::grayscale>},
    {"getGrayscale", getInt<&HX_LIGHT::grayscale>},
    {"setEnabled", setInt<&HX_LIGHT::on>},
    {"getEnabled", getInt<&HX_LIGHT::on>},
    {"getLightByName", l_getLightByName},
};

// Scripts pass these numbers to setType, which stores them unchanged, so they must agree with the
// HX_LIGHT_ type constants.
const ScriptConstEntry kTypes[] = {
    {"spot", 0}, {"directional", 1}, {"point", 2}, {"ambient", 3}, {"undefined", 4},
};

}  // namespace

HX_LIGHT* script_lightOf(lua_State* L, void* object) {
  auto* o = static_cast<LightObject*>(object);
  // The callers use the result without a null test, so this depends on SCRIPT_error not returning.
  if (!o || !o->light) SCRIPT_error(L, "Light object refers to a freed light.");
  return o->light;
}

int script_lightObjectCount() { return g_lib.count; }

void SCRIPT_openLightLib() {
  lua_State* L = SCRIPT_lock();
  if (!L) return;
  // Created before the calls below, which all tie their handlers or conversions to this tag.
  g_lib.tag = lua_newtag(L);
  lua_pushcfunction(L, l_gc);
  lua_settagmethod(L, g_lib.tag, "gc");
  lua_pushcfunction(L, l_gettable);
  lua_settagmethod(L, g_lib.tag, "gettable");
  SCRIPT_registerLibrary(L, "Light", kLight, sizeof kLight / sizeof kLight[0]);
  SCRIPT_registerConstants(L, "Light", "type", kTypes, sizeof kTypes / sizeof kTypes[0]);
  SCRIPT_registerUserType(SCRIPT_LIGHT_LETTER, g_lib.tag, "userdata", pushLight, checkLight);
  HX_lightAddFreeListener(lightFreed, nullptr);
  SCRIPT_unlock();
}
