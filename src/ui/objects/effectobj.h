// Effect objects: the object's own copy of a named particle system of an
// effect loaded with UI_loadEffects, made in the interface effect engine and
// drawn into the interface render context with the interface camera. Show
// restarts the copy, hide stops it at once, destroy destroys it. A name the
// effect does not hold, or no engine, gives an object whose operations do
// nothing; so does a system without a render-state step of key `opKey`
// (the states the copy is drawn into the interface with), which is named on
// the debug output.
#pragma once
#include <cstdint>

struct HxPeGroup;
struct HxPeSystem;
struct UiObject;

struct UiEffectData {
  UiObject* owner;
  HxPeGroup* effect;
  uint16_t id;         // the copy's id; 0 when there is none
  HxPeSystem* system;  // the copy
};

// Null when out of memory.
UiEffectData* UI_createEffect(UiObject* object, HxPeGroup* effect, const char* system, uint16_t opKey);
// The copy ends by itself once its particles have died.
void UI_endEffect(UiObject* object);
// The copy's matrix becomes a translation to (x, y, z).
void UI_setEffectPos(UiObject* object, float x, float y, float z);
