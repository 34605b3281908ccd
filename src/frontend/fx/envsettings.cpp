/*
 * Turns a script's settings table into the fields of a GfxEnvironment. GFX_envLoadSettings picks
 * the base environment and the segment name, GFX_envLoadSettingsInto finds the table among the
 * script globals under the script lock, and GFX_envReadSettings walks it. Each string key goes
 * through findKey to an id, and apply writes the value for that id. A key that is absent leaves
 * its field as it was, so settings read later lie on top of earlier ones. The walk needs the Lua
 * stack balanced at each step, so the helpers that read values leave it at the height they found.
 */
#include "frontend/fx/envsettings.h"

#include <strings.h>

#include <cstdio>

#include "frontend/fx/environment.h"
#include "level/rules/resources.h"
#include "render/resources/light.h"
#include "render/resources/texture.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/core/debug.h"
#include "world/loc/location.h"

namespace {

// The single-component ids must stay next to each other in r, g, b (and a) order, because apply
// subtracts the first of the run to get the array index: K_FOG_B - K_FOG_R is 2, the blue slot.
// Ids must also stay at 0 or above, since findKey answers -1 for an unknown key.
enum Key : int32_t {
  K_NAME,
  K_BLOOM,
  K_BLOOM_MODE,
  K_BLOOM_CUTOFF,
  K_BLOOM_COLOR,
  K_BLOOM_R,
  K_BLOOM_G,
  K_BLOOM_B,
  K_FOG,
  K_FOG_COLOR,
  K_FOG_R,
  K_FOG_G,
  K_FOG_B,
  K_FOG_A,
  K_FOG_NEAR,
  K_FOG_FAR,
  K_AMBIENT,
  K_AMBIENT_R,
  K_AMBIENT_G,
  K_AMBIENT_B,
  K_SHADOW_NEAR,
  K_SHADOW_FAR,
  K_SHADOW_INTENSITY,
  K_SHADOW_POINT,
  K_FEEDBACK,
  K_CAMERA_NEAR,
  K_CAMERA_FAR,
  K_SKY,
  K_SKY_HORIZON,
  K_SKY_ZENITH,
  K_SKY_SUN,
  K_SKY_SUN_DIRECTION,
  K_SKY_NADIR,
  K_CLOUDS,
  K_CLOUDS_HEIGHT,
  K_CLOUDS_DEPTH,
  K_CLOUDS_SPEED,
  K_CLOUDS_RADIUS,
  K_CLOUDS_COLOR,
  K_CLOUDS_SIZE,
  K_CLOUDS_CENTER,
  K_CLOUDS_SPIN,
  K_WIND,
  K_FOG_PLANE,
  K_FOG_PLANE_COUNT,
  K_FOG_PLANE_COLOR,
  K_FOG_PLANE_DENSITY,
  K_FOG_PLANE_TEXTURE,
  K_FOG_PLANE_DRIFT,
  K_CLEAR,
};

struct KeyRow {
  const char* key;
  Key id;
};

// In the order keys are tried; the id selects the action.
constexpr KeyRow kKeys[] = {
    {"name", K_NAME},
    {"BLOOM", K_BLOOM},
    {"bloomMode", K_BLOOM_MODE},
    {"bloomCutOff", K_BLOOM_CUTOFF},
    {"bloomColor", K_BLOOM_COLOR},
    {"bloomColorR", K_BLOOM_R},
    {"bloomColorG", K_BLOOM_G},
    {"bloomColorB", K_BLOOM_B},
    {"FOG", K_FOG},
    {"fogColor", K_FOG_COLOR},
    {"fogColorR", K_FOG_R},
    {"fogColorG", K_FOG_G},
    {"fogColorB", K_FOG_B},
    {"fogColorA", K_FOG_A},
    {"fogNear", K_FOG_NEAR},
    {"fogFar", K_FOG_FAR},
    {"ambientColor", K_AMBIENT},
    {"ambientR", K_AMBIENT_R},
    {"ambientG", K_AMBIENT_G},
    {"ambientB", K_AMBIENT_B},
    {"shadowAttNear", K_SHADOW_NEAR},
    {"shadowAttFar", K_SHADOW_FAR},
    {"shadowIntensity", K_SHADOW_INTENSITY},
    {"shadowOveridePoint", K_SHADOW_POINT},
    {"feedback", K_FEEDBACK},
    {"cameraNear", K_CAMERA_NEAR},
    {"cameraFar", K_CAMERA_FAR},
    {"sky", K_SKY},
    {"SkyHorizonColor", K_SKY_HORIZON},
    {"SkyZenithColor", K_SKY_ZENITH},
    {"SkySunColor", K_SKY_SUN},
    {"SkySunDirection", K_SKY_SUN_DIRECTION},
    {"SkyNadirColor", K_SKY_NADIR},
    {"Clouds", K_CLOUDS},
    {"CloudsHeight", K_CLOUDS_HEIGHT},
    {"CloudsDepth", K_CLOUDS_DEPTH},
    {"CloudsSpeed", K_CLOUDS_SPEED},
    {"CloudsRadius", K_CLOUDS_RADIUS},
    {"CloudsColor", K_CLOUDS_COLOR},
    {"CloudsSize", K_CLOUDS_SIZE},
    {"CloudsCenter", K_CLOUDS_CENTER},
    {"CloudsSpin", K_CLOUDS_SPIN},
    {"Wind", K_WIND},
    {"fogPlane", K_FOG_PLANE},
    {"fogPlaneCount", K_FOG_PLANE_COUNT},
    {"fogPlaneDensity", K_FOG_PLANE_DENSITY},
    {"fogPlaneTexture", K_FOG_PLANE_TEXTURE},
    {"fogPlaneDrift", K_FOG_PLANE_DRIFT},
    {"fogPlaneColor", K_FOG_PLANE_COLOR},
    {"clearBackground", K_CLEAR},
};

// Compares the whole key without case, so "fog" finds FOG but "fogColor" does not. An unknown key
// gives -1, which the reader skips.
int32_t findKey(const char* key) {
  for (const KeyRow& r : kKeys)
    if (strcasecmp(r.key, key) == 0) return r.id;
  return -1;
}

// Lua converts numeric strings here and gives 0 for a value that is no number, so a wrongly typed
// value writes 0 instead of keeping the old setting.
float number(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
// The value passes through float first, so whole numbers beyond 16777216 can lose their last
// digits.
int32_t integer(lua_State* L, int index) { return script_toInt(number(L, index)); }

// Item i (from 1) of the table at index, read raw; 0 when it is no number.
float item(lua_State* L, int index, int i) {
  // The push and the pop cancel out, so a negative index held by the caller still means the same
  // table for the next item.
  lua_rawgeti(L, index, i);
  const float f = number(L, -1);
  lua_pop(L, 1);
  return f;
}

// Items 1 to 3 of a colour table into out; false when the value is no table.
bool colour(lua_State* L, int index, float* out) {
  // A fourth component in out is never touched, so an alpha set elsewhere survives. A short table
  // fills up with zeros: {0.5, 0.2} gives 0.5, 0.2, 0.
  if (!lua_istable(L, index)) return false;
  for (int i = 0; i < 3; i++) out[i] = item(L, index, i + 1);
  return true;
}

// A vector: only a table of exactly three items.
bool vector(lua_State* L, int index, VEC3* out) {
  // The length is tested before out is written, so a table of two or four items leaves the
  // caller's vector unchanged.
  if (!lua_istable(L, index) || lua_getn(L, index) != 3) return false;
  *out = {item(L, index, 1), item(L, index, 2), item(L, index, 3)};
  return true;
}

bool isFog(lua_State* L, int index) {
  // The strict type test keeps numbers out, which lua_tostring would otherwise turn into strings
  // in place.
  return lua_type(L, index) == LUA_TSTRING && strcasecmp(lua_tostring(L, index), "FOG") == 0;
}

// The value at `v` (an absolute index) for the key id.
void apply(lua_State* L, int v, int32_t id, GfxEnvironment* e) {
  switch (id) {
    case K_NAME: {
      // lua_isstring also accepts numbers, so a name given as 12 is stored as "12". The conversion
      // changes only the value's slot, not the key that lua_next needs.
      const char* s = lua_isstring(L, v) ? lua_tostring(L, v) : nullptr;
      if (s) e->name = s;
      break;
    }
    case K_BLOOM: e->bloomOn = integer(L, v); break;
    case K_BLOOM_MODE: e->bloomMode = integer(L, v); break;
    case K_BLOOM_CUTOFF: e->bloomCutOff = number(L, v); break;
    case K_BLOOM_COLOR: colour(L, v, e->bloomColour); break;
    case K_BLOOM_R: case K_BLOOM_G: case K_BLOOM_B: e->bloomColour[id - K_BLOOM_R] = number(L, v); break;
    case K_FOG: e->fogOn = integer(L, v); break;
    case K_FOG_COLOR: colour(L, v, e->fogColour); break;
    case K_FOG_R: case K_FOG_G: case K_FOG_B: case K_FOG_A: e->fogColour[id - K_FOG_R] = number(L, v); break;
    case K_FOG_NEAR: e->fogNear = number(L, v); break;
    case K_FOG_FAR: e->fogFar = number(L, v); break;
    case K_AMBIENT: colour(L, v, e->ambient); break;
    case K_AMBIENT_R: case K_AMBIENT_G: case K_AMBIENT_B: e->ambient[id - K_AMBIENT_R] = number(L, v); break;
    case K_SHADOW_NEAR: e->shadow[GFX_SHADOW_NEAR] = number(L, v); break;
    case K_SHADOW_FAR: e->shadow[GFX_SHADOW_FAR] = number(L, v); break;
    case K_SHADOW_INTENSITY: e->shadow[GFX_SHADOW_INTENSITY] = number(L, v); break;
    case K_SHADOW_POINT: {
      VEC3 p;
      if (!vector(L, v, &p)) break;
      // This replaces the matrix GFX_envLoadSettings took from the scene's sun. A value that is no
      // vector has already left the case, so that matrix then stays.
      MTX_translation(p.x, p.y, p.z, &e->shadowMatrix);
      e->shadowPoint = 1;
      break;
    }
    case K_FEEDBACK: e->feedback = number(L, v); break;
    case K_CAMERA_NEAR: e->cameraNear = number(L, v); break;
    case K_CAMERA_FAR: e->cameraFar = number(L, v); break;
    case K_SKY: gfx_envSky(e)->on = integer(L, v); break;
    // The record is fetched before the value is checked, so a sky colour key creates the sky
    // record even when its value is no table.
    case K_SKY_HORIZON: colour(L, v, gfx_envSky(e)->horizon); break;
    case K_SKY_ZENITH: colour(L, v, gfx_envSky(e)->zenith); break;
    case K_SKY_SUN: colour(L, v, gfx_envSky(e)->sun); break;
    case K_SKY_SUN_DIRECTION: {
      VEC3 d;
      if (vector(L, v, &d)) gfx_envSky(e)->sunDirection = d;
      break;
    }
    case K_SKY_NADIR:
      // e->sky can be used directly because the gfx_envSky call in the condition has just made
      // sure it exists.
      if (colour(L, v, gfx_envSky(e)->nadir)) e->sky->nadirOn = 1;
      break;
    // The key alone switches the clouds on; its value is not read.
    case K_CLOUDS: gfx_envClouds(e)->on = 1; break;
    case K_CLOUDS_HEIGHT: gfx_envClouds(e)->height = number(L, v); break;
    case K_CLOUDS_DEPTH: gfx_envClouds(e)->depth = number(L, v); break;
    case K_CLOUDS_SPEED: gfx_envClouds(e)->speed = number(L, v); break;
    case K_CLOUDS_RADIUS: gfx_envClouds(e)->radius = number(L, v); break;
    case K_CLOUDS_COLOR:
      // Only a flag is set for "FOG"; the colour itself is taken from the fog when the clouds are
      // set up.
      if (isFog(L, v))
        gfx_envClouds(e)->colourFromFog = 1;
      else
        colour(L, v, gfx_envClouds(e)->colour);
      break;
    case K_CLOUDS_SIZE: gfx_envClouds(e)->size = number(L, v); break;
    case K_CLOUDS_CENTER: {
      VEC3 c;
      if (vector(L, v, &c)) gfx_envClouds(e)->centre = c;
      break;
    }
    case K_CLOUDS_SPIN: gfx_envClouds(e)->spin = number(L, v); break;
    case K_WIND: vector(L, v, &e->wind); break;
    case K_FOG_PLANE: gfx_envFogPlanes(e)->on = integer(L, v); break;
    case K_FOG_PLANE_COUNT: gfx_fogPlanesSetCount(gfx_envFogPlanes(e), integer(L, v)); break;
    case K_FOG_PLANE_DENSITY: gfx_envFogPlanes(e)->density = number(L, v); break;
    case K_FOG_PLANE_TEXTURE: {
      if (!lua_isstring(L, v)) break;
      GfxFogPlanes* p = gfx_envFogPlanes(e);
      // The new reference is taken before the old one is released, so naming the texture already
      // held does not drop its last reference in between.
      HX_TEXTURE* t = HX_textureGet(lua_tostring(L, v));
      if (p->texture) HX_textureRelease(p->texture);
      p->texture = t;
      break;
    }
    case K_FOG_PLANE_DRIFT: {
      VEC3 d;
      if (!vector(L, v, &d)) break;
      gfx_envFogPlanes(e)->drift = d;
      // An explicit drift ends the automatic one; a value that is no vector changes neither.
      e->fogPlanes->autoDrift = 0;
      break;
    }
    case K_FOG_PLANE_COLOR:
      if (isFog(L, v)) {
        // Unlike the clouds' flag, this copies all four components at once, so the planes get the
        // fog colour the environment holds at this point of the walk.
        for (int i = 0; i < 4; i++) gfx_envFogPlanes(e)->colour[i] = e->fogColour[i];
      } else {
        colour(L, v, gfx_envFogPlanes(e)->colour);
      }
      break;
    case K_CLEAR:
      if (colour(L, v, e->clearColour)) e->clearOn = 1;
      break;
    default: break;
  }
}

// Pushes t[name] of the table at the top (raw), nil when the top is no table.
void pushField(lua_State* L, const char* name) {
  // Exactly one value is pushed on either path, so the caller can test the top without knowing
  // whether the outer table existed.
  if (!lua_istable(L, -1)) {
    lua_pushnil(L);
    return;
  }
  lua_pushstring(L, name);
  // The key now lies on top and the table just below it, hence -2; the raw read replaces the key
  // with its value.
  lua_rawget(L, -2);
}

}  // namespace

void GFX_envReadSettings(lua_State* L, int index, GfxEnvironment* env) {
  if (!env || !lua_istable(L, index)) return;
  // The walk pushes a key and a value, which would shift a relative index, so it is made absolute
  // first: -1 with five values on the stack becomes 5.
  const int t = index < 0 ? lua_gettop(L) + index + 1 : index;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    // Only string keys name settings; lua_tostring on a number key would
    // change the key under lua_next.
    if (lua_type(L, -2) == LUA_TSTRING) {
      const int32_t id = findKey(lua_tostring(L, -2));
      if (id >= 0) apply(L, lua_gettop(L), id, env);
    }
    // Drops the value and keeps the key, from which lua_next finds the following pair.
    lua_pop(L, 1);
  }
}

int32_t GFX_envLoadSettingsInto(GfxEnvironment* env, int32_t kind, const char* segment) {
  if (!env || (kind != RES_KIND_LEVEL && kind != RES_KIND_SEGMENT)) return 0;
  // The name becomes part of a global's name below. The check comes before the lock is taken, so
  // this return has nothing to undo.
  if (kind == RES_KIND_SEGMENT && !BE_isLocationName(segment)) {
    DEBUG_output("environment settings: the segment \"%s\" is refused: that is no segment name; the settings stay "
                 "as they are", segment ? segment : "(null)");
    return 0;
  }
  lua_State* L = SCRIPT_lock();
  const int top = lua_gettop(L);
  if (kind == RES_KIND_SEGMENT) {
    char global[96];
    // Segment "Farm" reads beFarmSegmentInfo. The buffer holds 95 characters and the fixed parts
    // take 13, so a name of more than 82 characters is cut short.
    std::snprintf(global, sizeof global, "be%sSegmentInfo", segment);
    lua_getglobal(L, global);
  } else {
    lua_getglobal(L, "beLevelInfo");
  }
  pushField(L, "HXEnvSettings");
  // Taken before the reading, so a table that is present but empty still counts as found.
  const int32_t found = lua_istable(L, -1) ? 1 : 0;
  GFX_envReadSettings(L, -1, env);
  // Drops the global and the settings value together, whatever their types, back to the height
  // found on entry.
  lua_settop(L, top);
  SCRIPT_unlock();
  return found;
}

void GFX_envLoadSettings(int32_t kind) {
  // During an activation this is the block being activated, which is not yet the current location.
  LocationBlock* at = gfx_envLocationBlock();
  GfxEnvironment* base = GFX_envBase();
  // The shadow light follows the scene's sun unless the table points it.
  if (HX_LIGHT* sun = gfx_envSceneSun(); sun && base) base->shadowMatrix = sun->link.world;
  GFX_envLoadSettingsInto(base, kind, at ? at->stepNames[3] : nullptr);
}
