/*
 * Holds the steps the object types share: attaching their data, setting colours, and preparing and
 * drawing batches. A draw callback calls ui_objectDrawStates first and then changes what it needs,
 * since that call resets the render state.
 */
#include "ui/objects/objdraw.h"

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "shell/core/memory.h"
#include "ui/core/uiobject.h"

void* ui_objectAttach(UiObject* object, int32_t type, uint32_t size) {
  if (!object) return nullptr;
  // Allocated before the object is touched, so a failure changes nothing in it.
  void* data = MEM_alloc(size, MEM_ZERO_FILL);
  if (!data) return nullptr;
  object->type = type;
  object->data = data;
  object->visible = 1;
  object->temporary = 0;
  return data;
}

void ui_objectColourAll(UiObject* object, float r, float g, float b, float a) {
  // The bound is inclusive because the shown set is the last of the four.
  for (int32_t set = 0; set <= UI_COLOURS_SHOWN; ++set)
    for (float* c : object->colours[set]) {
      c[0] = r;
      c[1] = g;
      c[2] = b;
      c[3] = a;
    }
}

void ui_objectNoState(void*, int32_t) {}

void ui_objectDrawStates(const UiObject* object) {
  HX_stateReset();
  HX_stateSetBlendMode(8);
  HX_stateSetStageOp(0, 1);
  HX_stateSetTexture(0, nullptr);
  if (!object->depthTest) HX_stateZTestOff();
}

void ui_objectDrawStrip(const UiObject* object, const VEC3* points, uint32_t count) {
  // When no batch begins, HX_immEnd must not be reached.
  if (!HX_immBegin(HX_IMM_TRISTRIP, 0, count, 0, nullptr, object->priority, 0, UI_OBJECT_IMM_SET, __FILE__,
                   __LINE__))
    return;
  const float* c = object->colours[UI_COLOURS_SHOWN][0];
  for (uint32_t i = 0; i < count; ++i) {
    HX_immColour(c[0], c[1], c[2], c[3]);
    HX_immVertex(points[i].x, points[i].y, points[i].z);
  }
  HX_immEnd();
}
