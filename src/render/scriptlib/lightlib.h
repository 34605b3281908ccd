// The script library "Light": scripts create renderer lights, find the
// lights that model files brought in and drive them. A light is a light
// object, a userdata of the library's own tag whose gettable method looks
// every key up in `Light`, so that library functions are also methods
// (light:setColor(v)). `Light.type` is the read-only table of type numbers
// {spot = 0, directional = 1, point = 2, ambient = 3, undefined = 4}.
//
// A light object owns the light it created (Light.new) or refers to one of
// the resource database (getLightByName: an instanced object). An owning
// object remembers the render context it added its light to; its collector
// takes the light out of that context and frees it. An instanced object
// whose light the database frees (a scene unload) is invalidated: any later
// call on it raises "Light object refers to a freed light.".
//
// Light objects are read with the argument letter H, which accepts only
// userdata of the light tag (error text "userdata").
//
//   new()                         an ambient light that is on, in the current context
//   setType(l, n) getType(l)      the type number
//   setColor(l, v) getColor(l)    red, green and blue as a vector
//   setMatrix(l, m) getMatrix(l)  the world matrix of the light's transform link
//   setTexture(l, name [, n])     the projector texture (owning objects only)
//   getTexture(l)                 its name, or nothing
//   setDirection(l, v) getDirection(l)  row 2 of the world matrix
//   setOrthogonal(l, w, h) setPerspective(l, fov, aspect)
//   setFarAtten / getFarAtten, setNearAtten / getNearAtten   the ranges
//   setProjector / getProjector, setGrayscale / getGrayscale, setEnabled / getEnabled
//   getLightByName(file, name)    an instanced object, or nil
#pragma once
#include "script/lua4/lua4.h"

struct HX_LIGHT;

enum { SCRIPT_LIGHT_LETTER = 'H' };

// Takes the script lock, registers the tag, the library, Light.type and the
// argument letter, and listens for freed lights.
void SCRIPT_openLightLib();
// The light of a light object read with the letter H; raises the script
// error of an invalidated object.
HX_LIGHT* script_lightOf(lua_State* L, void* object);
// Light objects alive (tests).
int script_lightObjectCount();
