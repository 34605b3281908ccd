// Shapes: a quad on the virtual screen, plain or textured, each corner in
// its shown colour. A shape holds one reference on its texture from its
// construction (or UI_setShapeTexture) until it is destroyed.
#pragma once
#include <cstdint>

struct HX_TEXTURE;
struct UiObject;

struct UiShapeData {
  HX_TEXTURE* texture;  // one reference held; null for a plain quad
  float width, height;
  UiObject* owner;
  float uLeft, uRight, vTop, vBottom;  // 0, 1, 0, 1 unless set
};

// The object becomes a shape at (x, y) of that size with every corner of
// its four colour sets (r, g, b, a). UI_createShape takes a reference of
// its own on the texture; UI_createShapeFile gets the named texture
// (HX_textureGet: the default texture when it cannot be loaded; a null name
// gives no texture); UI_createRect has none. Null when out of memory.
UiShapeData* UI_createShape(UiObject* object, HX_TEXTURE* texture, float x, float y, float width, float height,
                            float r, float g, float b, float a);
UiShapeData* UI_createShapeFile(UiObject* object, const char* texture, float x, float y, float width, float height,
                                float r, float g, float b, float a);
UiShapeData* UI_createRect(UiObject* object, float x, float y, float width, float height, float r, float g, float b,
                           float a);

void UI_setShapeWidth(UiShapeData* shape, float width);
void UI_setShapeHeight(UiShapeData* shape, float height);
void UI_setShapeSize(UiShapeData* shape, float width, float height);
float UI_getShapeWidth(const UiShapeData* shape);
float UI_getShapeHeight(const UiShapeData* shape);
void UI_setShapeUV(UiShapeData* shape, float uLeft, float uRight, float vTop, float vBottom);
// Gets the named texture (null: none) and releases the old one.
void UI_setShapeTexture(UiShapeData* shape, const char* name);
// Swap u-left with u-right, v-top with v-bottom.
void UI_flipShapeX(UiShapeData* shape);
void UI_flipShapeY(UiShapeData* shape);
