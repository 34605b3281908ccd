#include "render/scene/worldlights.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/hxd_fixture.h"
#include "render/resources/light.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"

namespace {

class WorldLights : public HxdUp {
 protected:
  void SetUp() override {
    HxdUp::SetUp();
    if (HasFatalFailure()) return;
    lights_.reset(new HX_WORLD_LIGHTS());
    hx_worldCreateData(&context_, lights_.get());
  }
  void TearDown() override {
    hx_worldFreeData(lights_.get());
    lights_.reset();
    HxdUp::TearDown();
  }
  // A description whose caster lists are the given fake object pointers.
  static HX_LIGHTSET_DESC desc(std::initializer_list<uintptr_t> objects, float size = 1) {
    HX_LIGHTSET_DESC d{};
    for (uintptr_t o : objects) d.casters.objects[d.casters.objectCount++] = reinterpret_cast<HX_OBJECT*>(o);
    d.size = size;
    return d;
  }
  HX_WORLD_LIGHTS& L() { return *lights_; }
  int context_ = 0;
  std::unique_ptr<HX_WORLD_LIGHTS> lights_;
};

TEST_F(WorldLights, ABlockStartsWithItsLightsAndMaps) {
  EXPECT_EQ(1u, L().period);
  EXPECT_EQ(0u, L().count);
  EXPECT_EQ(&context_, L().context);
  for (const HX_LIGHTSET& s : L().sets) {
    ASSERT_NE(nullptr, s.light);
    EXPECT_EQ(1, s.light->projector);
    EXPECT_EQ(1, s.light->borderAddress);
    EXPECT_EQ(HX_LIGHT_DIRECTIONAL, s.light->type);
    EXPECT_EQ(0, s.light->receiver);
  }
  for (const HX_SHADOWMAP& m : L().maps) {
    EXPECT_EQ(-1, m.owner);
    ASSERT_NE(nullptr, m.surface);
    EXPECT_EQ(HX_SHADOWMAP_SIZE, m.surface->width);
    ASSERT_NE(nullptr, m.texture);
    EXPECT_STREQ("Shadow map", m.texture->name);
  }
}

TEST_F(WorldLights, SetsAreKnownByTheirCasterLists) {
  HX_LIGHTSET_DESC a = desc({1, 2}, 3);
  ASSERT_EQ(1, hx_worldAddLightSet(&L(), &a));
  L().sets[0].visible = 1;
  L().sets[0].phase = 1;
  a.size = 5;
  ASSERT_EQ(1, hx_worldAddLightSet(&L(), &a));  // an update
  EXPECT_EQ(1u, L().count);
  EXPECT_EQ(5.0f, L().sets[0].size);
  EXPECT_EQ(1, L().sets[0].visible);
  EXPECT_EQ(1u, L().sets[0].phase);
  HX_LIGHTSET_DESC b = desc({1, 3});  // new lists: a new set
  ASSERT_EQ(1, hx_worldAddLightSet(&L(), &b));
  EXPECT_EQ(2u, L().count);
  EXPECT_EQ(0, L().sets[1].visible);
  hx_worldClearLights(&L());
  EXPECT_EQ(0u, L().count);
}

TEST_F(WorldLights, OverflowsAreRefusedWithoutWriting) {
  HX_LIGHTSET_DESC tooMany = desc({});
  tooMany.casters.instanceCount = 17;
  EXPECT_EQ(0, hx_worldAddLightSet(&L(), &tooMany));
  EXPECT_EQ(0u, L().count);
  for (uintptr_t i = 0; i < HX_LIGHTSETS; ++i) {
    HX_LIGHTSET_DESC d = desc({i + 1});
    ASSERT_EQ(1, hx_worldAddLightSet(&L(), &d));
  }
  HX_LIGHTSET_DESC extra = desc({9999});
  EXPECT_EQ(0, hx_worldAddLightSet(&L(), &extra));
  EXPECT_EQ(static_cast<uint32_t>(HX_LIGHTSETS), L().count);
  HX_LIGHTSET_DESC again = desc({1}, 7);  // an update still goes through
  EXPECT_EQ(1, hx_worldAddLightSet(&L(), &again));
  EXPECT_EQ(7.0f, L().sets[0].size);
}

TEST_F(WorldLights, RemovingTheMiddleSetRenumbersTheMaps) {
  HX_LIGHTSET_DESC d[3] = {desc({1}), desc({2}), desc({3})};
  for (auto& x : d) ASSERT_EQ(1, hx_worldAddLightSet(&L(), &x));
  HX_LIGHT* middle = L().sets[1].light;
  for (uint32_t k = 0; k < 3; ++k) {
    L().sets[k].visible = 1;
    EXPECT_EQ(static_cast<int32_t>(k), hx_worldChooseMap(&L(), k));
  }
  hx_worldRemoveLightSet(&L(), &d[1]);
  EXPECT_EQ(2u, L().count);
  EXPECT_EQ(0, L().maps[0].owner);
  EXPECT_EQ(-1, L().maps[1].owner);
  EXPECT_EQ(1, L().maps[2].owner);
  EXPECT_EQ(reinterpret_cast<HX_OBJECT*>(3), L().sets[1].casters.objects[0]);
  EXPECT_EQ(middle, L().sets[2].light);  // no light lost or doubled
  EXPECT_EQ(0, L().sets[2].visible);
  hx_worldRevalidateMaps(&L());
  EXPECT_EQ(0, L().maps[0].owner);
  EXPECT_EQ(1, L().maps[2].owner);
  EXPECT_EQ(1, hx_worldChooseMap(&L(), 1) == 2);
}

TEST_F(WorldLights, FiveVisibleSetsShareTwoFrames) {
  for (uintptr_t i = 0; i < 5; ++i) {
    HX_LIGHTSET_DESC d = desc({i + 1});
    ASSERT_EQ(1, hx_worldAddLightSet(&L(), &d));
    EXPECT_EQ(1, hx_worldSetRenders(&L(), static_cast<uint32_t>(i), 1));  // newly visible: at once
  }
  hx_worldSchedule(&L());
  EXPECT_EQ(2u, L().period);
  const uint32_t phases[5] = {0, 0, 0, 0, 1};
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(phases[k], L().sets[k].phase) << k;
  for (uint32_t frame : {2u, 3u}) {
    L().frame = frame;
    int rendered = 0;
    for (uint32_t k = 0; k < 5; ++k) rendered += hx_worldSetRenders(&L(), k, 1);
    EXPECT_EQ(frame % 2 == 0 ? 4 : 1, rendered) << frame;
  }
  EXPECT_EQ(0, hx_worldSetRenders(&L(), 0, 0));
}

TEST_F(WorldLights, TheSeventeenthSetDrawsIntoMapZeroWithoutTakingIt) {
  for (uintptr_t i = 0; i < 17; ++i) {
    HX_LIGHTSET_DESC d = desc({i + 1});
    ASSERT_EQ(1, hx_worldAddLightSet(&L(), &d));
    L().sets[i].visible = 1;
  }
  for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(static_cast<int32_t>(k), hx_worldChooseMap(&L(), k));
  EXPECT_EQ(0, hx_worldChooseMap(&L(), 16));
  EXPECT_EQ(0, L().maps[0].owner);
}

TEST(LightDirMatrix, Orientations) {
  HX_LIGHT point{};
  point.type = HX_LIGHT_POINT;
  MTX_translation(3, 4, 10, &point.link.world);
  const VEC3 below = {3, 4, 0};
  MTX m;
  hx_lightDirMatrix(&m, &point, &below);  // straight above: the identity
  MTX identity;
  MTX_identity(&identity);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(identity.m[r][c], m.m[r][c]);

  const VEC3 above = {3, 4, 20};  // straight below: the third row turned round
  hx_lightDirMatrix(&m, &point, &above);
  EXPECT_EQ(-1.0f, m.m[2][2]);

  HX_LIGHT sun{};
  sun.type = HX_LIGHT_DIRECTIONAL;
  MTX_identity(&sun.link.world);
  sun.link.world.m[2][0] = 0;
  sun.link.world.m[2][1] = 1;  // shining along +y
  sun.link.world.m[2][2] = 0;
  hx_lightDirMatrix(&m, &sun, nullptr);
  // x = d x z = (1, 0, 0); row 1 = d x x = (0, 0, -1); row 2 = -d.
  const float want[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(want[r][c], m.m[r][c]) << r << c;
}

}  // namespace
