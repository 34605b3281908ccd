// What the interface object types share: their zeroed type data, the render
// states every object's batches are drawn with, and the strip of points the
// gauges draw. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct UiObject;

// The immediate-mode buffer set the objects draw into.
enum : int32_t { UI_OBJECT_IMM_SET = 0 };

// Object type numbers.
enum : int32_t {
  UI_TYPE_SHAPE = 0,
  UI_TYPE_TEXT = 1,
  UI_TYPE_LIST = 5,
  UI_TYPE_MODEL = 9,
  UI_TYPE_RADIAL = 10,
  UI_TYPE_BAR = 12,
  UI_TYPE_EFFECT = 13,
  UI_TYPE_GROUP = 14,
};

// Zeroed type data of `size` bytes hung on the object with its type; the
// object becomes visible and permanent. Null when out of memory (the object
// is then left as it was).
void* ui_objectAttach(UiObject* object, int32_t type, uint32_t size);
// Every corner of the object's four colour sets (states 0 to 2 and shown).
void ui_objectColourAll(UiObject* object, float r, float g, float b, float a);
// The state callback of types that have one doing nothing.
void ui_objectNoState(void* data, int32_t entering);
// Reset render state, blend mode 8 (alpha blending), stage 0 combine mode 1
// (texture modulated by the vertex colour), no texture, and the depth test
// off when the object's flag is 0.
void ui_objectDrawStates(const UiObject* object);
// A triangle strip through the points in order, each in the object's shown
// colour of corner 0, at the object's priority.
void ui_objectDrawStrip(const UiObject* object, const VEC3* points, uint32_t count);
