/*
 * Draws a rectangle as a four-point strip, with or without a texture. The three creation functions
 * differ in how they come by the texture reference, and all end in makeShape, which takes that
 * reference over. The setters change the stored size, texture and coordinates, and the next draw
 * reads them, so nothing has to be rebuilt.
 */
#include "ui/objects/shape.h"

#include <utility>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/texture.h"
#include "ui/core/uiobject.h"
#include "ui/objects/objdraw.h"

namespace {

// Colour and texture coordinate come before the vertex, which is what completes the point in the
// batch.
void corner(const UiObject* o, int32_t c, float x, float y, float u, float v) {
  const float* rgba = o->colours[UI_COLOURS_SHOWN][c];
  HX_immColour(rgba[0], rgba[1], rgba[2], rgba[3]);
  HX_immTexCoord(0, u, v);
  HX_immVertex(x, y, 0.0f);
}

void drawShape(void* data) {
  auto* s = static_cast<UiShapeData*>(data);
  const UiObject* o = s->owner;
  ui_objectDrawStates(o);
  HX_stateSetAddressU(0, 1);
  HX_stateSetAddressV(0, 1);
  HX_stateSetTexture(0, s->texture);
  if (HX_immBegin(HX_IMM_TRISTRIP, 0, 4, 1, nullptr, o->priority, 0, UI_OBJECT_IMM_SET, __FILE__, __LINE__)) {
    // The position is the top left corner. With x 100, y 20, width 50 and height 10 the strip runs
    // (100,20), (150,20), (100,30), (150,30), giving two triangles that share the edge between
    // corners 1 and 2.
    const float x = o->x, y = o->y, x1 = o->x + s->width, y1 = o->y + s->height;
    corner(o, 0, x, y, s->uLeft, s->vTop);
    corner(o, 1, x1, y, s->uRight, s->vTop);
    corner(o, 2, x, y1, s->uLeft, s->vBottom);
    corner(o, 3, x1, y1, s->uRight, s->vBottom);
    HX_immEnd();
  }
  // Runs also when the batch could not begin, so the shape's texture does not stay set on the
  // stage.
  HX_stateSetTexture(0, nullptr);
}

void destroyShape(void* data) {
  auto* s = static_cast<UiShapeData*>(data);
  if (s->texture) HX_textureRelease(s->texture);
  s->texture = nullptr;
}

// Takes over the texture's reference; a failed construction releases it.
UiShapeData* makeShape(UiObject* object, HX_TEXTURE* texture, float x, float y, float width, float height, float r,
                       float g, float b, float a) {
  auto* s = static_cast<UiShapeData*>(ui_objectAttach(object, UI_TYPE_SHAPE, sizeof(UiShapeData)));
  // The caller has already handed its reference over, so it must be released here or it would
  // leak.
  if (!s) {
    if (texture) HX_textureRelease(texture);
    return nullptr;
  }
  s->texture = texture;
  s->width = width;
  s->height = height;
  s->owner = object;
  // The left and top coordinates are already 0 from the zeroed block, so the whole texture is
  // shown.
  s->uRight = s->vBottom = 1.0f;
  object->x = x;
  object->y = y;
  ui_objectColourAll(object, r, g, b, a);
  object->draw = drawShape;
  object->destroy = destroyShape;
  object->onState1 = ui_objectNoState;
  return s;
}

}  // namespace

UiShapeData* UI_createShape(UiObject* object, HX_TEXTURE* texture, float x, float y, float width, float height,
                            float r, float g, float b, float a) {
  if (!object) return nullptr;
  // This extra reference is the one destroyShape releases; the caller keeps its own.
  if (texture) hx_textureAddRef(texture);
  return makeShape(object, texture, x, y, width, height, r, g, b, a);
}

UiShapeData* UI_createShapeFile(UiObject* object, const char* texture, float x, float y, float width, float height,
                                float r, float g, float b, float a) {
  if (!object) return nullptr;
  return makeShape(object, texture ? HX_textureGet(texture) : nullptr, x, y, width, height, r, g, b, a);
}

UiShapeData* UI_createRect(UiObject* object, float x, float y, float width, float height, float r, float g, float b,
                           float a) {
  return object ? makeShape(object, nullptr, x, y, width, height, r, g, b, a) : nullptr;
}

void UI_setShapeWidth(UiShapeData* shape, float width) {
  if (shape) shape->width = width;
}

void UI_setShapeHeight(UiShapeData* shape, float height) {
  if (shape) shape->height = height;
}

void UI_setShapeSize(UiShapeData* shape, float width, float height) {
  UI_setShapeWidth(shape, width);
  UI_setShapeHeight(shape, height);
}

float UI_getShapeWidth(const UiShapeData* shape) { return shape ? shape->width : 0.0f; }
float UI_getShapeHeight(const UiShapeData* shape) { return shape ? shape->height : 0.0f; }

// The order is left, right, top, bottom, not two corner pairs.
void UI_setShapeUV(UiShapeData* shape, float uLeft, float uRight, float vTop, float vBottom) {
  if (!shape) return;
  shape->uLeft = uLeft;
  shape->uRight = uRight;
  shape->vTop = vTop;
  shape->vBottom = vBottom;
}

void UI_setShapeTexture(UiShapeData* shape, const char* name) {
  if (!shape) return;
  HX_TEXTURE* old = shape->texture;
  // The new texture is fetched before the old one is released, so setting the same name again
  // never drops the last reference in between.
  shape->texture = name ? HX_textureGet(name) : nullptr;
  if (old) HX_textureRelease(old);
}

// Swapping mirrors the image without moving the quad: 0 and 1 become 1 and 0, and a second call
// restores them.
void UI_flipShapeX(UiShapeData* shape) {
  if (shape) std::swap(shape->uLeft, shape->uRight);
}

void UI_flipShapeY(UiShapeData* shape) {
  if (shape) std::swap(shape->vTop, shape->vBottom);
}
