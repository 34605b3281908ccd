/*
 * Covers texture cycles that pick a frame by the game clock, surfaces with the textures that wrap
 * them, and texture-matrix arithmetic. The cycle tests write a text description and small images,
 * load the cycle by name and then set the shared HX_FRAMECLOCK by hand. The surface tests create
 * from a descriptor, which creation can write back to, and follow the links that surface and
 * texture hold to one another. The matrix tests run without a device.
 */
#include "render/resources/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/core/frameclock.h"
#include "render/device_fixture.h"
#include "render/resources/texcycle.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

class Cycles : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"f0", "f1", "f2"}) {
      WimDesc d;
      d.format = PF_GFX_FMT_A8R8G8B8;
      d.width = d.height = 4;
      d.images.push_back(WIM_pattern(d, 3));
      writeFile(std::string(name) + ".wim", WIM_write(d));
    }
  }
  // Sets the global clock before asking. The frame number has to change for a new time to have
  // effect, so callers pass a fresh one whenever they expect another answer.
  HX_TEXTURE* showAt(HX_TEXTURE* cycle, uint32_t frame, uint32_t ms) {
    HX_FRAMECLOCK.frame = frame;
    HX_FRAMECLOCK.clocks[HX_CLOCK_GAME].ms = ms;
    return HX_textureCurrentFrame(cycle);
  }
};

TEST_F(Cycles, FramesFollowTheirDurations) {
  // The starts are running sums of the durations: 0, 0.5 and 0.75, with a total length of 1.0.
  writeText("c.hxx", HXX_write({{"f0", 0.5f}, {"f1", 0.25f}, {"f2", 0.25f}}));
  HX_TEXTURE* c = get("c.hxx");
  ASSERT_EQ(HX_TEXTYPE_CYCLE, c->type);
  ASSERT_EQ(3u, c->cycle->frameCount);
  EXPECT_FLOAT_EQ(1.0f, c->cycle->length);
  EXPECT_FLOAT_EQ(0.5f, c->cycle->frames[1].start);
  EXPECT_FLOAT_EQ(0.75f, c->cycle->frames[2].start);
  EXPECT_EQ(-1, c->cycle->frameCounter);
  // 1600 ms is 1.6 s, which wraps at length 1.0 to 0.6 and falls between 0.5 and 0.75, so frame 1
  // shows.
  EXPECT_EQ(c->cycle->frames[1].texture, showAt(c, 5, 1600));
  EXPECT_EQ(c->cycle->frames[1].texture, showAt(c, 5, 100));  // once per renderer frame
  EXPECT_EQ(c->cycle->frames[0].texture, showAt(c, 6, 100));
  // 2999 ms wraps to 0.999, past the last start of 0.75.
  EXPECT_EQ(c->cycle->frames[2].texture, showAt(c, 7, 2999));
}

TEST_F(Cycles, ReferencesGoToTheFramesWithTheCycle) {
  writeText("c.hxx", HXX_write({{"f0", 0.5f}, {"f1", 0.5f}}));
  HX_TEXTURE* c = get("c.hxx");
  HX_TEXTURE* f0 = c->cycle->frames[0].texture;
  EXPECT_EQ(1, c->refCount);
  EXPECT_EQ(1, f0->refCount);
  get("c.hxx");
  // A second get counts on the cycle and on its frames alike, and the two releases below take both
  // counts back.
  EXPECT_EQ(2, f0->refCount);
  HX_textureRelease(c);
  HX_textureRelease(c);
  EXPECT_EQ(0, f0->refCount);
}

TEST_F(Cycles, OnlyTheFirstBlockOfTheNameIsRead) {
  std::string text = HXX_write({{"f0", 0.5f}});
  // A block of another name stands between two cycle blocks; a reader that joined blocks would
  // find three frames, not one.
  text += "[HXX:OTHER]\nx f1 1\n";
  text += HXX_write({{"f1", 0.5f}, {"f2", 0.5f}});
  writeText("c.hxx", text);
  HX_TEXTURE* c = get("c.hxx");
  ASSERT_EQ(HX_TEXTYPE_CYCLE, c->type);
  EXPECT_EQ(1u, c->cycle->frameCount);
  EXPECT_EQ(nullptr, hx_hxxParseText(text.data(), static_cast<int32_t>(text.size()), "OTHER"));  // no handler
}

TEST_F(Cycles, TooManyFramesOrNoLengthGiveTheDefault) {
  writeText("zero.hxx", HXX_write({{"f0", 0.0f}, {"f1", 0.0f}}));
  // 129 frames are one more than the limit; cut to 128 below, the same list loads. Repeating one
  // image name is allowed.
  std::vector<HxxFrame> many(129, HxxFrame{"f0", 0.1f});
  writeText("many.hxx", HXX_write(many));
  many.resize(128);
  writeText("full.hxx", HXX_write(many));
  EXPECT_NE(HX_TEXTYPE_CYCLE, get("zero.hxx")->type);
  EXPECT_NE(HX_TEXTYPE_CYCLE, get("many.hxx")->type);
  writeText("long.hxx", HXX_write({{"f0", 7.0e10f}}));  // beyond what the millisecond clock counts
  EXPECT_NE(HX_TEXTYPE_CYCLE, get("long.hxx")->type);
  // Comparisons with NaN are false, so a test such as "length <= 0" alone would let this text
  // through.
  writeText("nan.hxx", "[HXX:TEXTURE_CYCLE]\nx f0 nan\n");
  EXPECT_NE(HX_TEXTYPE_CYCLE, get("nan.hxx")->type);
  HX_TEXTURE* full = get("full.hxx");
  ASSERT_EQ(HX_TEXTYPE_CYCLE, full->type);
  EXPECT_EQ(128u, full->cycle->frameCount);
}

class Surfaces : public DeviceUp {};

// One case: the device profile, the width asked for, where a negative number is a code relative to
// the display, and the width expected.
struct Size {
  const char* profile;
  int16_t code;
  int16_t want;
};
class SurfaceSize : public Surfaces, public ::testing::WithParamInterface<Size> {
 protected:
  const char* profile() const override { return GetParam().profile; }
};
TEST_P(SurfaceSize, CodesResolveFromTheDisplay) {
  // The height is a plain 64, so the width alone goes through the code.
  HX_SURFACE_DESC d = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, GetParam().code, 64, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* s = HX_surfaceCreate(&d);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(GetParam().want, s->width);
  // The resolved width is written back over the code, so a descriptor used again asks for a fixed
  // size.
  EXPECT_EQ(GetParam().want, d.width);
  // The surface remembers a negative code; a plain width of 100 leaves 0 here.
  EXPECT_EQ(GetParam().code < 0 ? GetParam().code : 0, s->widthCode);
  ASSERT_NE(nullptr, s->colourTexture);
  PfGfxSurfaceDesc desc;
  PF_gfxTextureGetLevelDesc(s->colourTexture, 0, &desc);
  EXPECT_EQ(static_cast<uint32_t>(GetParam().want), desc.width);
  EXPECT_EQ(PF_GFX_USAGE_RENDERTARGET, desc.usage);
  EXPECT_EQ(s, hx_surfaceListNth(0));
  HX_surfaceRelease(s);
  EXPECT_EQ(hx_front.b.surface, hx_surfaceListNth(0));  // the device start's front buffers come before
}
// The results fit 800 halved (-code - 1) times: -1 gives 800, -2 gives 400, -4 gives 100. On
// "pow2-only" they go down to a power of two, 400 to 256 and 100 to 64.
INSTANTIATE_TEST_SUITE_P(Codes, SurfaceSize,
                         ::testing::Values(Size{"gl-default", -2, 400}, Size{"pow2-only", -2, 256},
                                           Size{"gl-default", -1, 800}, Size{"gl-default", -4, 100},
                                           Size{"pow2-only", -4, 64}, Size{"gl-default", 100, 100}));

TEST_F(Surfaces, ListIsNewestFirst) {
  HX_SURFACE_DESC d = {HX_SURF_COLOUR | HX_SURF_MANAGED, 8, 8, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* a = HX_surfaceCreate(&d);
  HX_SURFACE* b = HX_surfaceCreate(&d);
  EXPECT_EQ(b, hx_surfaceListNth(0));
  EXPECT_EQ(a, hx_surfaceListNth(1));
  EXPECT_EQ(hx_front.b.surface, hx_surfaceListNth(2));  // the device start's front buffers
  EXPECT_EQ(hx_front.a.surface, hx_surfaceListNth(3));
  EXPECT_EQ(nullptr, hx_surfaceListNth(4));
  HX_surfaceRelease(b);
  EXPECT_EQ(a, hx_surfaceListNth(0));
  HX_surfaceRelease(a);
}

TEST_F(Surfaces, AZeroSizedColourTargetIsTwoPixels) {
  HX_SURFACE_DESC d = {HX_SURF_COLOUR | HX_SURF_MANAGED, 0, 0, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* s = HX_surfaceCreate(&d);
  PfGfxSurfaceDesc desc;
  ASSERT_EQ(PF_GFX_OK, PF_gfxTextureGetLevelDesc(s->colourTexture, 0, &desc));
  EXPECT_EQ(2u, desc.width);
  HX_surfaceRelease(s);
}

TEST_F(Surfaces, AWrappingTextureFollowsAReinit) {
  HX_SURFACE_DESC d = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, 64, 64, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* s = HX_surfaceCreate(&d);
  HX_TEXTURE* t = HX_textureFromSurface("projector", s);
  EXPECT_STREQ("projector", t->name);
  EXPECT_EQ(HX_TEXSRC_SURFACE, t->source);
  EXPECT_EQ(64u, t->width);
  EXPECT_EQ(s->colourTexture, t->deviceTexture);
  EXPECT_EQ(t, s->texture);
  // The device texture may be a new one after this, so the wrapper is compared with what the
  // surface holds now. Two nulls would compare equal too, hence the separate check for null.
  hx_surfaceReinit(s);
  EXPECT_EQ(s->colourTexture, t->deviceTexture);
  EXPECT_NE(nullptr, t->deviceTexture);
  // Destroying the wrapper clears the surface's link to it and leaves the surface to be released
  // by its own call.
  HX_textureDestroy(t);
  EXPECT_EQ(nullptr, s->texture);
  HX_surfaceRelease(s);
}

TEST_F(Surfaces, ReleasingAWrappedSurfaceDetachesItsTexture) {
  // A texture made over one surface that is then released and replaced: the
  // texture lets go of the freed surface, and destroying it later is safe.
  HX_SURFACE_DESC d = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, 32, 32, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* first = HX_surfaceCreate(&d);
  HX_TEXTURE* t = HX_textureFromSurface("fx", first);
  HX_surfaceRelease(first);
  EXPECT_EQ(nullptr, t->surface);
  EXPECT_EQ(nullptr, t->deviceTexture);
  HX_SURFACE* second = HX_surfaceCreate(&d);
  // A detached texture can be given a new surface and takes over that surface's device texture.
  hx_textureSetSurface(t, second);
  EXPECT_EQ(second->colourTexture, t->deviceTexture);
  HX_TEXTURE* other = HX_textureFromSurface("fx2", second);  // the surface moves to another texture
  EXPECT_EQ(nullptr, t->surface);
  EXPECT_EQ(nullptr, t->deviceTexture);
  HX_textureDestroy(t);
  // The first texture was already detached, so destroying it must not disturb the surface's link
  // to the second.
  EXPECT_EQ(other, second->texture);
  HX_textureDestroy(other);
  HX_surfaceRelease(second);
}

TEST_F(Surfaces, ANullSurfaceIsFatal) {
  HX_TEXTURE t = {};
  // The exit happens in a child process, so the test run goes on; the expected message is a
  // pattern, hence the escaped brackets.
  EXPECT_EXIT(hx_textureSetSurface(&t, nullptr), ::testing::ExitedWithCode(1),
              "\\[HX\\] Errrr, Ozzam thinks something bad will happen here!!!");
}

TEST_F(Surfaces, FreeingTheDeviceDataOfAnUnknownSourceIsFatal) {
  HX_TEXTURE t = {};
  t.source = 7;
  EXPECT_EXIT(hx_textureFreeDevice(&t), ::testing::ExitedWithCode(1),
              "The 'delete data' method is not implemented for this type of texture!");
}

// Multiplies the row vector (u, v) by the matrix, with the translation taken from row 3; row 2
// plays no part.
void apply(const HxTexMatrix& m, float u, float v, float* x, float* y) {
  *x = u * m.m[0][0] + v * m.m[1][0] + m.m[3][0];
  *y = u * m.m[0][1] + v * m.m[1][1] + m.m[3][1];
}

TEST(TexMatrix, RotationAndScaleKeepTheCentre) {
  HxTexMatrix m;
  hx_texMatrixIdentity(&m);
  hx_texMatrixRotate(&m, static_cast<float>(M_PI / 2));
  float x, y;
  apply(m, 0.5f, 0.5f, &x, &y);
  EXPECT_NEAR(0.5f, x, 1e-6f);
  EXPECT_NEAR(0.5f, y, 1e-6f);
  apply(m, 1.0f, 0.5f, &x, &y);  // a quarter turn moves (1, 0.5) to (0.5, 0)
  EXPECT_NEAR(0.5f, x, 1e-6f);
  EXPECT_NEAR(0.0f, y, 1e-6f);
  hx_texMatrixScale(&m, 2.0f);
  apply(m, 0.5f, 0.5f, &x, &y);
  EXPECT_NEAR(0.5f, x, 1e-6f);
  EXPECT_NEAR(0.5f, y, 1e-6f);
}

TEST(TexMatrix, TranslationMovesAlongTheAxes) {
  HxTexMatrix m;
  hx_texMatrixIdentity(&m);
  // Keeping the centre at 0.5 under a scale of 2 needs a translation of 0.5 - 0.5 * 2 = -0.5.
  hx_texMatrixScale(&m, 2.0f);
  hx_texMatrixTranslate(&m, 0.25f, 0.5f);
  // Scaled by 2 about the centre the translation is -0.5; the move is along
  // the axes' directions, whatever their length.
  EXPECT_FLOAT_EQ(-0.5f + 0.25f, m.m[3][0]);
  // A move multiplied by the scale would end at 0 and 0.5, where -0.25 and 0 are wanted.
  EXPECT_FLOAT_EQ(-0.5f + 0.5f, m.m[3][1]);
  HxTexMatrix zero;
  hx_texMatrixIdentity(&zero);
  // A scale of 0 leaves axes of length zero, and dividing by that length to get a direction would
  // give infinity or NaN.
  hx_texMatrixScale(&zero, 0.0f);
  const float before = zero.m[3][0];
  hx_texMatrixTranslate(&zero, 1.0f, 1.0f);  // no axes: nothing moves, nothing becomes infinite
  EXPECT_EQ(before, zero.m[3][0]);
  EXPECT_TRUE(std::isfinite(zero.m[3][1]));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
