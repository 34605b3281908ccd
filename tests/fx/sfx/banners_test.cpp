// Waving banners through the effects' frame: the wind period, samples and
// strips, flips, names, location dormancy, degenerate parameters, instances
// and pause.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/sfx/banners.h"
#include "fx/sfx_fixture.h"
#include "shell/file/env.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

using namespace layertest;

namespace {

// Creates banners over a fresh effects fixture, runs whole effect frames and inspects the
// immediate batches that come out, along with the cloth's own state. The look built here is the
// shared starting point: the Banners fixture hands it to SFX_bannerCreate, which keeps a copy in
// the banner's params, and tests vary the wind speed, displacement or flags. frame() both advances
// the cloth and returns what was drawn, so tests that compare phase or wave positions must save
// the old value before calling it. Texture references and banner names outlast a frame, and are
// released by freeing the banners.
SfxBannerParams bannerLook(int32_t windSpeed = 8, float dispPerpMax = 0.3f) {
  // Cleared first, so a field not assigned below is zero rather than indeterminate.
  SfxBannerParams p = {};
  p.length = 4;
  p.widthMin = p.widthMax = 1;
  p.dispPerpMax = dispPerpMax;
  p.dispLattMax = 0.1f;
  p.speedPerpMin = 0.05f;
  p.speedPerpMax = 0.1f;
  p.speedParrMin = 0.001f;
  p.speedParrMax = 0.002f;
  p.speedLattMin = 0.001f;
  p.speedLattMax = 0.002f;
  p.weight = 0.01f;
  p.windSpeed = windSpeed;
  p.brightness = 1;
  p.shadeIntensity = 1;
  p.opacity = 1;
  return p;
}

// The fixture's helper places a banner through its matrix, so the matrix flag goes with the active
// one; the flip test ORs its own flags onto this pair.
constexpr uint32_t kBannerOn = SFX_BANNER_ACTIVE | SFX_BANNER_USE_MATRIX;

class Banners : public SfxUp {
 protected:
  void SetUp() override {
    SfxUp::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // texture would be written into a half-built fixture.
    if (HasFatalFailure()) return;
    writeBannerTexture();
  }
  void TearDown() override {
    // Banners hold texture references, so they go before the base fixture takes the effects down.
    SFX_bannerFreeAll();
    SfxUp::TearDown();
  }
  // A banner in front of the camera (which sits at y = -10 looking along +y).
  SfxBanner* banner(const char* name, uint32_t flags = kBannerOn, const SfxBannerParams& p = bannerLook()) {
    // Creation can give null, for instance when the name is in use, so the matrix is written only
    // on success and the test sees the null.
    SfxBanner* b = SFX_bannerCreate(name, "banner01", 10, 20, &p, flags);
    if (b) MTX_translation(-2, 0, 0, &b->matrix);
    return b;
  }
};

TEST_F(Banners, TenNodesAndTwentySamplesGiveTwentyTwoSamplesAndEightyFourVertices) {
  SfxBanner* b = banner("flag");
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(22u, b->samples);
  // This is the period that wave positions wrap at, which the wind test relies on.
  EXPECT_EQ(40u, b->waveLength);
  const std::vector<HX_IMM*> drawn = frame();
  ASSERT_EQ(1u, drawn.size());
  EXPECT_EQ(HX_IMM_TRISTRIP, drawn[0]->kind);
  EXPECT_EQ(62, drawn[0]->sortKey);
  EXPECT_EQ(84u, drawn[0]->written);
  EXPECT_EQ(1, drawn[0]->state.alphaTest);
  EXPECT_EQ(0x80, drawn[0]->state.alphaRef);
  const std::vector<Vertex> v = vertices(drawn[0]);
  EXPECT_FLOAT_EQ(0.0f, v[0].u);
  EXPECT_FLOAT_EQ(0.0f, v[0].v);  // bottom edge
  EXPECT_FLOAT_EQ(1.0f, v[2].v);  // top edge
  EXPECT_NEAR(1.0f, v.back().u, 1e-5);
  // Fewer than 4 nodes or a name in use: none.
  SfxBannerParams p = bannerLook();
  EXPECT_EQ(nullptr, SFX_bannerCreate("small", "banner01", 3, 20, &p, kBannerOn));
  // The changed length shows whether the refused call touched the existing banner: it must still
  // read 4 afterwards.
  p.length = 99;
  EXPECT_EQ(nullptr, SFX_bannerCreate("flag", "other", 10, 20, &p, kBannerOn));
  EXPECT_EQ(b, SFX_findBanner("flag"));
  EXPECT_FLOAT_EQ(4.0f, b->params.length);
}

TEST_F(Banners, FlipsTurnTheTextureAround) {
  struct Case {
    uint32_t flags;
    float firstU, bottomV;
  } const cases[] = {{0, 0, 0}, {SFX_BANNER_FLIP_HORIZ, 1, 0}, {SFX_BANNER_FLIP_VERT, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Frees the name "flag" for the next case; otherwise the creation would be refused and the
    // frame would draw the previous case's banner.
    SFX_bannerFreeAll();
    banner("flag", kBannerOn | c.flags);
    const std::vector<HX_IMM*> drawn = frame();
    ASSERT_EQ(1u, drawn.size());
    const std::vector<Vertex> v = vertices(drawn[0]);
    EXPECT_FLOAT_EQ(c.firstU, v[0].u);
    EXPECT_FLOAT_EQ(c.bottomV, v[0].v);
  }
}

TEST_F(Banners, WindSpeedEightShiftsTheWaveEverySixteenFrames) {
  SfxBanner* b = banner("flag");
  const SfxBannerNode* node = b->nodes->next;
  const int32_t start = node->wave1;
  // With -1 the first shift only sets the reference point, so four shifts give three checked gaps
  // of 16 frames.
  int32_t shifts = 0, lastShift = -1;
  for (int32_t f = 1; f <= 64; ++f) {
    const int32_t before = node->wave1;
    frame();
    if (node->wave1 != before) {
      if (lastShift >= 0) {
        EXPECT_EQ(16, f - lastShift);
      }
      lastShift = f;
      ++shifts;
    }
  }
  EXPECT_EQ(4, shifts);
  // One entry back per shift, modulo 40: a start of 2 gives (2 - 4 + 40) % 40 = 38, and adding 40
  // keeps the remainder from going negative.
  EXPECT_EQ((start - 4 + 40) % 40, node->wave1);  // stepping down, wrapping to the last entry
}

TEST_F(Banners, NoWindAndNoDisplacementStillGiveFiniteVertices) {
  SfxBanner* b = banner("flag", kBannerOn, bannerLook(0, 0));
  // A wind speed of 0 is raised to 1 in the banner's own copy of the parameters.
  EXPECT_EQ(1, b->params.windSpeed);
  for (int32_t f = 0; f < 4; ++f) {
    const std::vector<HX_IMM*> drawn = frame();
    ASSERT_EQ(1u, drawn.size());
    for (const Vertex& v : vertices(drawn[0])) {
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
      EXPECT_TRUE(std::isfinite(v.u));
    }
  }
  // A NaN would fail this comparison too, so it also covers shading with a perpendicular
  // displacement of zero.
  for (uint32_t i = 0; i < b->samples; ++i) EXPECT_FLOAT_EQ(1.0f, b->topShade[i]);
}

TEST_F(Banners, ADormantLocationStopsDrawingAndActivationBringsTheTexturesBack) {
  SfxBanner* b = banner("flag");
  // Counted with the banner's texture already held, so dormancy and freeing each show as one less.
  const int32_t held = textureReferences();
  frame();
  LocationBlock* where = b->location;
  SFX_bannerOnDormant(where, nullptr);
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(nullptr, b->texture);
  EXPECT_EQ(held - 1, textureReferences());
  const int32_t phase = b->phase;
  frame();
  EXPECT_EQ(phase, b->phase);  // the cloth waits
  SFX_bannerOnActivate(where, nullptr);
  EXPECT_NE(nullptr, b->texture);
  EXPECT_EQ(held, textureReferences());
  EXPECT_EQ(1u, frame().size());
  frame();
  EXPECT_NE(phase, b->phase);
  // Freeing the location removes the banner itself, so b is not read after this.
  SFX_bannerOnFree(where, nullptr);
  EXPECT_EQ(nullptr, SFX_findBanner("flag"));
  EXPECT_EQ(held - 1, textureReferences());
}

TEST_F(Banners, PausedClothStaysAndIsStillDrawn) {
  SfxBanner* b = banner("flag");
  frame();
  SFX_pauseAll(1);
  const int32_t phase = b->phase;
  // A copy, not a reference, so that later movement of the cloth would show in the comparison.
  const VEC3 tip = b->top[5];
  for (int32_t f = 0; f < 6; ++f) EXPECT_EQ(1u, frame().size());
  EXPECT_EQ(phase, b->phase);
  EXPECT_FLOAT_EQ(tip.z, b->top[5].z);
  SFX_pauseAll(0);
  frame();
  frame();
  EXPECT_NE(phase, b->phase);
}

TEST_F(Banners, InstancesDrawTheClothWithTheirOwnLook) {
  SfxBanner* b = banner("flag");
  MTX there;
  MTX_translation(-2, 0, 1, &there);
  SfxBannerInst* in = SFX_bannerInstCreate(b, "copy", nullptr, &there, SFX_BANNER_FLIP_HORIZ);
  ASSERT_NE(nullptr, in);
  // Unlike a banner, an instance whose name is taken gives back the existing one, and the other
  // texture name passed here is ignored.
  EXPECT_EQ(in, SFX_bannerInstCreate(b, "copy", "other", nullptr, 0));
  // The null texture name at creation made the instance take the banner's own.
  EXPECT_STREQ("banner01", in->textureName);
  EXPECT_FLOAT_EQ(1.0f, in->brightness);
  in->brightness = 0;  // an instance whose brightness was never set
  const std::vector<HX_IMM*> drawn = frame();
  ASSERT_EQ(2u, drawn.size());
  // The banner's batch comes first and its instance's second.
  const std::vector<Vertex> v = vertices(drawn[1]);
  EXPECT_EQ(0u, v[0].colour & 0xffffffu);  // black
  // The flip belongs to the instance alone: the banner was created without it.
  EXPECT_FLOAT_EQ(1.0f, v[0].u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
