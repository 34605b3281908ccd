// Shapes: the quad's corners, texture coordinates and colours, the render
// states of its batch, flips, missing textures and the texture references
// a shape holds.
#include "ui/objects/shape.h"

#include <gtest/gtest.h>

#include "render/resources/texture.h"
#include "ui/objects/objects_fixture.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

// Checks shapes by what they queue and by what they hold. A test makes an object through the
// fixture, gives it a shape, changes it, then calls drawn() and compares the batch read back, or
// follows the texture's refCount as shapes come and go. SetUp writes the base textures and one 4
// by 4 texture, which the tests name by its path without the extension.
class UiShape : public UiObjects {
 protected:
  void SetUp() override {
    UiObjects::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this test the rest
    // would run on a device that is not up.
    if (HasFatalFailure()) return;
    WIM_writeBaseTextures(dir_);
    WimDesc d;
    d.width = d.height = 4;
    d.images.push_back(WIM_pattern(d, 3));
    writeFile("tex.wim", WIM_write(d));
  }
};

TEST_F(UiShape, AQuadOfFourCornersWithTheirUVsAndShownColours) {
  UiObject* o = make("shap");
  UiShapeData* s = UI_createShapeFile(o, path("tex").c_str(), 10, 20, 100, 50, 1, 1, 1, 1);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(0, o->type);
  EXPECT_EQ(1, o->visible);
  EXPECT_EQ(0, o->temporary);
  UI_setObjectPriority(o, 321);
  // Four different colours, so two exchanged corners fail the comparison; the half alpha of the
  // last one shows that alpha is carried too.
  const float rgba[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 0.5f}};
  for (int32_t c = 0; c < 4; ++c) UI_setObjectColour(o, rgba[c][0], rgba[c][1], rgba[c][2], rgba[c][3], 0, c);
  const std::vector<uiobj::Batch> b = drawn(o);
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ(HX_IMM_TRISTRIP, b[0].kind);
  EXPECT_EQ(0, b[0].screenSpace);
  EXPECT_EQ(321, b[0].key);
  EXPECT_EQ(8, b[0].blend);
  EXPECT_EQ(1, b[0].stageOp);
  EXPECT_EQ(1, b[0].addressU);
  EXPECT_EQ(1, b[0].addressV);
  EXPECT_EQ(1, b[0].zTest);
  EXPECT_EQ(s->texture, b[0].texture);
  // Position, then u and v, in strip order: x runs from 10 to 10 + 100 = 110 and y from 20 to 20 +
  // 50 = 70, the second row of the quad coming after the first.
  const float want[4][4] = {{10, 20, 0, 0}, {110, 20, 1, 0}, {10, 70, 0, 1}, {110, 70, 1, 1}};
  ASSERT_EQ(4u, b[0].v.size());
  for (size_t i = 0; i < 4; ++i) {
    const uiobj::Vertex& v = b[0].v[i];
    EXPECT_EQ(want[i][0], v.x) << i;
    EXPECT_EQ(want[i][1], v.y) << i;
    EXPECT_EQ(0.0f, v.z) << i;
    EXPECT_EQ(want[i][2], v.u) << i;
    EXPECT_EQ(want[i][3], v.v) << i;
    EXPECT_EQ(uiobj::packed(rgba[i]), v.colour) << i;
  }
  // The stage's texture is cleared after the batch.
  EXPECT_EQ(nullptr, hx_renderState.stages[0].texture);
}

TEST_F(UiShape, FlipsSwapTheCoordinatesAndSizesAreKept) {
  struct Case {
    const char* name;
    void (*flip)(UiShapeData*);
    float u0, u1, v0, v1;  // of the first two and the last corner
  };
  // An unflipped quad has u 0, 1 and v 0, 1. Each flip reverses its own pair and must leave the
  // other pair alone.
  const Case cases[] = {
      {"x", UI_flipShapeX, 1, 0, 0, 1},
      {"y", UI_flipShapeY, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    UiObject* o = make("flip");
    UiShapeData* s = UI_createRect(o, 0, 0, 8, 8, 1, 1, 1, 1);
    c.flip(s);
    const std::vector<uiobj::Batch> b = drawn(o);
    ASSERT_EQ(1u, b.size()) << c.name;
    EXPECT_EQ(c.u0, b[0].v[0].u) << c.name;
    EXPECT_EQ(c.u1, b[0].v[1].u) << c.name;
    EXPECT_EQ(c.v0, b[0].v[0].v) << c.name;
    EXPECT_EQ(c.v1, b[0].v[3].v) << c.name;
    EXPECT_EQ(nullptr, b[0].texture) << c.name;
    drop(o);
  }
  UiObject* o = make("size");
  UiShapeData* s = UI_createRect(o, 0, 0, 8, 8, 1, 1, 1, 1);
  // The quad starts at 0, 0, so the position of its last vertex is the size itself.
  UI_setShapeSize(s, 30, 40);
  EXPECT_EQ(30.0f, UI_getShapeWidth(s));
  EXPECT_EQ(40.0f, UI_getShapeHeight(s));
  UI_setShapeUV(s, 0.25f, 0.75f, 0.5f, 1.0f);
  const std::vector<uiobj::Batch> b = drawn(o);
  EXPECT_EQ(30.0f, b[0].v[3].x);
  EXPECT_EQ(40.0f, b[0].v[3].y);
  EXPECT_EQ(0.25f, b[0].v[0].u);
  EXPECT_EQ(0.75f, b[0].v[1].u);
  EXPECT_EQ(0.5f, b[0].v[0].v);
}

TEST_F(UiShape, AMissingTextureIsTheDefaultAndDepthFlagZeroTurnsTheTestOff) {
  UiObject* o = make("miss");
  UiShapeData* s = UI_createShapeFile(o, path("nothere").c_str(), 0, 0, 4, 4, 1, 1, 1, 1);
  // This get adds a reference of the test's own, needed only to compare pointers, and it is given
  // back below.
  HX_TEXTURE* def = HX_textureGet(HX_DEFAULT_TEXTURE);
  EXPECT_EQ(def, s->texture);
  HX_textureRelease(def);
  UI_setObjectDepthTest(o, 0);
  std::vector<uiobj::Batch> b = drawn(o);
  ASSERT_EQ(1u, b.size());
  EXPECT_EQ(0, b[0].zTest);
  EXPECT_EQ(def, b[0].texture);
  // A null name gives a plain quad.
  UiObject* plain = make("none");
  EXPECT_EQ(nullptr, UI_createShapeFile(plain, nullptr, 0, 0, 4, 4, 1, 1, 1, 1)->texture);
}

TEST_F(UiShape, AShapeHoldsOneReferenceUntilItIsDestroyed) {
  // The test's own reference keeps the texture alive, so its count can still be read after both
  // shapes are gone.
  HX_TEXTURE* t = get("tex");
  const int16_t start = t->refCount;
  UiObject* byFile = make("file");
  UI_createShapeFile(byFile, path("tex").c_str(), 0, 0, 4, 4, 1, 1, 1, 1);
  EXPECT_EQ(start + 1, t->refCount);
  UiObject* byRecord = make("recd");
  // A shape made from a record adds its own reference and does not take over the caller's, hence
  // start + 2 with both shapes alive.
  UiShapeData* s = UI_createShape(byRecord, t, 0, 0, 4, 4, 1, 1, 1, 1);
  EXPECT_EQ(t, s->texture);
  EXPECT_EQ(start + 2, t->refCount);
  drop(byFile);
  EXPECT_EQ(start + 1, t->refCount);
  // Another texture: the old one is released.
  UI_setShapeTexture(s, HX_DEFAULT_TEXTURE);
  EXPECT_EQ(start, t->refCount);
  UI_setShapeTexture(s, path("tex").c_str());
  EXPECT_EQ(start + 1, t->refCount);
  drop(byRecord);
  EXPECT_EQ(start, t->refCount);
  HX_textureRelease(t);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
