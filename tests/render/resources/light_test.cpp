/*
 * Drives lights through creation, apply, remove and free, and checks each step against the device
 * state that state() reads back. Applying a light puts it in one of four slots, which the device's
 * light arrays and HX_lightInSlot index alike, so the order of applies decides where a test looks.
 * Tests that listen for frees share the g_told log and clear it before the free they check. They
 * also take their listeners out again, because the listener table outlives a single test.
 */
#include "render/resources/light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/hxd_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Owns the lights built through make() and frees them after each test. A test that frees a light
// itself calls HX_lightCreate directly, since a light in made_ would be freed a second time here.
class Light : public HxdUp {
 protected:
  void TearDown() override {
    // Lights go before the base fixture is torn down, so they are freed while what it set up still
    // stands.
    for (HX_LIGHT* l : made_) HX_lightFree(l);
    HxdUp::TearDown();
  }
  HX_LIGHT* make(int32_t type, float r = 1, float g = 1, float b = 1) {
    HX_LIGHT* l = HX_lightCreate();
    l->type = type;
    l->colour[0] = r, l->colour[1] = g, l->colour[2] = b;
    made_.push_back(l);
    return l;
  }
  const PfGfxState* state() { return PF_gfxDeviceState(hx_d3dDevice); }
  std::vector<HX_LIGHT*> made_;
};

TEST_F(Light, CreationValues) {
  HX_LIGHT* l = make(HX_LIGHT_NONE);
  EXPECT_EQ(1, HX_lightIsOn(l));
  EXPECT_EQ(1, l->sceneProjection);
  EXPECT_EQ(1, l->receiver);
  EXPECT_EQ(1.0f, l->staticScale);
  EXPECT_EQ(1.0f, l->projection.m[3][3]);
  HX_lightOff(l);
  EXPECT_EQ(0, HX_lightIsOn(l));
  HX_lightOn(l);
  EXPECT_EQ(1, HX_lightIsOn(l));
}

TEST_F(Light, AFifthLightTakesSlotZeroAndTheEvictedOneLetsGo) {
  HX_LIGHT* lights[5];
  for (int i = 0; i < 5; ++i) {
    // Even lights are directional and odd ones are points, so both types share the same slots.
    // Lights 0 to 3 fill slots 0 to 3, and light 4 then pushes light 0 out of slot 0.
    lights[i] = make(i % 2 ? HX_LIGHT_POINT : HX_LIGHT_DIRECTIONAL);
    hx_lightApply(lights[i]);
  }
  EXPECT_EQ(lights[4], HX_lightInSlot(0));
  EXPECT_EQ(lights[3], HX_lightInSlot(3));
  EXPECT_EQ(4, HX_lightsActiveCount());
  EXPECT_EQ(0, lights[0]->applied);
  // Removing the evicted light leaves the new holder's device light on.
  hx_lightRemove(lights[0]);
  EXPECT_EQ(lights[4], HX_lightInSlot(0));
  EXPECT_EQ(1, state()->lightEnabled[0]);
  EXPECT_EQ(4, HX_lightsActiveCount());
  // This time the light does hold slot 0, so removing it empties the slot, turns the device light
  // off and lowers the count from 4 to 3.
  hx_lightRemove(lights[4]);
  EXPECT_EQ(nullptr, HX_lightInSlot(0));
  EXPECT_EQ(0, state()->lightEnabled[0]);
  EXPECT_EQ(3, HX_lightsActiveCount());
}

TEST_F(Light, SpotLightsProjectorsAndLightsOffAreNeverApplied) {
  HX_LIGHT* spot = make(HX_LIGHT_SPOT);
  HX_LIGHT* projector = make(HX_LIGHT_DIRECTIONAL);
  projector->projector = 1;
  HX_LIGHT* off = make(HX_LIGHT_POINT);
  HX_lightOff(off);
  HX_LIGHT* none = make(HX_LIGHT_NONE);
  for (HX_LIGHT* l : {spot, projector, off, none}) {
    hx_lightApply(l);
    EXPECT_EQ(0, l->applied);
  }
  EXPECT_EQ(0, HX_lightsActiveCount());
  EXPECT_EQ(nullptr, HX_lightInSlot(0));
}

TEST_F(Light, AnAmbientLightSetsTheAmbientColour) {
  const struct {
    float r, g, b;
    uint32_t colour;
  } cases[] = {{1.0f, 0.5f, 0.0f, 0x00FF7F00u}, {0.0f, 0.0f, 1.0f, 0x000000FFu}, {2.0f, -1.0f, 0.25f, 0x00FF003Fu}};
  // Channels are clamped to 0..1, scaled by 255 and cut down, not rounded: 0.5 gives 127.5 and so
  // 7F, 0.25 gives 63.75 and so 3F, while 2.0 becomes FF and -1.0 becomes 00. Each light is
  // removed before the next case, which keeps the active count at 1.
  for (const auto& c : cases) {
    HX_LIGHT* l = make(HX_LIGHT_AMBIENT, c.r, c.g, c.b);
    hx_lightApply(l);
    EXPECT_EQ(c.colour, state()->renderState[PF_GFX_RS_AMBIENT]);
    EXPECT_EQ(PF_GFX_MCS_COLOR1, state()->renderState[PF_GFX_RS_AMBIENTMATERIALSOURCE]);
    EXPECT_EQ(1, HX_lightsActiveCount());
    hx_lightRemove(l);
    EXPECT_EQ(0u, state()->renderState[PF_GFX_RS_AMBIENT]);
  }
}

TEST_F(Light, ASecondApplyChangesNothing) {
  HX_LIGHT* l = make(HX_LIGHT_DIRECTIONAL);
  hx_lightApply(l);
  PF_gfxTraceEnable(1);
  // Tracing is on before the mark is taken, so a device call made by the second apply would move
  // the mark.
  const uint32_t mark = PF_gfxTraceMark();
  hx_lightApply(l);
  EXPECT_EQ(mark, PF_gfxTraceMark());
  PF_gfxTraceEnable(0);
  EXPECT_EQ(1, HX_lightsActiveCount());
}

TEST_F(Light, TheDeviceLightsAreSetAsDescribed) {
  HX_LIGHT* sun = make(HX_LIGHT_DIRECTIONAL, 1.0f, 0.5f, 0.25f);
  // Row 2 of the world matrix supplies the light's direction and row 3 its position, so only those
  // rows are filled in.
  sun->link.world.m[2][0] = 0, sun->link.world.m[2][1] = -1, sun->link.world.m[2][2] = 0;
  HX_LIGHT* lamp = make(HX_LIGHT_POINT, 0.5f, 0.5f, 0.5f);
  lamp->link.world.m[3][0] = 10, lamp->link.world.m[3][1] = 20, lamp->link.world.m[3][2] = 30;
  lamp->specular[0] = 0.75f;
  hx_lightApply(sun);
  const PfGfxLight& d = state()->light[0];
  EXPECT_EQ(PF_GFX_LIGHT_DIRECTIONAL, d.type);
  EXPECT_EQ(0.5f, d.diffuse.g);
  EXPECT_EQ(1.0f, d.diffuse.a);
  EXPECT_EQ(-1.0f, d.direction.y);
  EXPECT_EQ(0.0f, d.range);
  EXPECT_EQ(0.0f, d.ambient.r);
  EXPECT_EQ(1, state()->lightEnabled[0]);
  EXPECT_EQ(PF_GFX_MCS_MATERIAL, state()->renderState[PF_GFX_RS_EMISSIVEMATERIALSOURCE]);
  EXPECT_EQ(PF_GFX_MCS_COLOR1, state()->renderState[PF_GFX_RS_DIFFUSEMATERIALSOURCE]);
  EXPECT_EQ(1.0f, state()->material.diffuse.a);
  hx_lightApply(lamp);
  const PfGfxLight& p = state()->light[1];
  EXPECT_EQ(PF_GFX_LIGHT_POINT, p.type);
  EXPECT_EQ(30.0f, p.position.z);
  EXPECT_EQ(5000.0f, p.range);
  EXPECT_EQ(0.0f, p.attenuation0);
  // Direct3D divides by a0 + a1*d + a2*d*d. With only the linear term at 1/256, the divisor is 1
  // at distance 256 and 2 at distance 512, which halves the light there.
  EXPECT_EQ(1.0f / 256.0f, p.attenuation1);
  EXPECT_EQ(0.0f, p.attenuation2);
  EXPECT_EQ(0.75f, p.specular.r);
  EXPECT_EQ(8.0f, state()->material.power);
  EXPECT_EQ(1.0f, state()->material.ambient.g);
  EXPECT_EQ(PF_GFX_MCS_COLOR1, state()->renderState[PF_GFX_RS_SPECULARMATERIALSOURCE]);
  EXPECT_EQ(1u, lamp->slot);
}

TEST_F(Light, ProjectorMatrices) {
  HX_LIGHT* l = make(HX_LIGHT_NONE);
  l->nearRange = 1.0f;
  l->farRange = 101.0f;
  // A full angle of 90 degrees gives a cotangent of 1 for the half angle, halved to 0.5, with x
  // negated. Depth scale is far / (far - near) = 101 / 100 = 1.01, and the 1 in m[2][3] with 0 in
  // m[3][3] makes w equal to z.
  HX_lightSetPerspectiveProjector(l, 3.14159265f / 2, 1.0f);
  EXPECT_EQ(HX_LIGHT_SPOT, l->type);
  EXPECT_NEAR(-0.5f, l->projection.m[0][0], 1e-6f);
  EXPECT_NEAR(0.5f, l->projection.m[1][1], 1e-6f);
  EXPECT_NEAR(1.01f, l->projection.m[2][2], 1e-6f);
  EXPECT_EQ(1.0f, l->projection.m[2][3]);
  EXPECT_EQ(0.0f, l->projection.m[3][3]);
  // The first factor is for the dynamic projection and the second for the static one: -0.5 * 2 =
  // -1 and 0.5 * 4 = 2.
  HX_lightSetProjectorScale(l, 2.0f, 4.0f);
  EXPECT_NEAR(-1.0f, l->dynamicProjection.m[0][0], 1e-6f);
  EXPECT_NEAR(2.0f, l->staticProjection.m[1][1], 1e-6f);
  HX_lightSetOrthoProjector(l, 4.0f, 8.0f);
  EXPECT_EQ(HX_LIGHT_DIRECTIONAL, l->type);
  EXPECT_EQ(0.25f, l->projection.m[0][0]);
  EXPECT_EQ(-0.125f, l->projection.m[1][1]);
  EXPECT_EQ(1.0f, l->projection.m[3][3]);
  // The dynamic factor of 2 set before the switch to an orthographic projector still applies
  // afterwards.
  EXPECT_EQ(1.0f, l->dynamicProjection.m[1][1] / l->projection.m[1][1] / 2.0f);
}

// A listener that sees the light while it is still whole.
std::vector<std::string> g_told;
// Reads both the name and the applied flag, so the log shows whether the callback ran before
// either was cleared. The light needs a name, because a null one can't be appended to a string.
void listener(HX_LIGHT* light, void* user) {
  g_told.push_back(std::string(static_cast<const char*>(user)) + ":" + light->name +
                   (light->applied ? ":applied" : ""));
}

TEST_F(Light, FreeingALightTellsTheListenersFirst) {
  g_told.clear();
  static const char a[] = "a", b[] = "b";
  EXPECT_EQ(1, HX_lightAddFreeListener(listener, const_cast<char*>(a)));
  EXPECT_EQ(1, HX_lightAddFreeListener(listener, const_cast<char*>(b)));
  EXPECT_EQ(1, HX_lightAddFreeListener(listener, const_cast<char*>(a)));  // kept once
  HX_LIGHT* l = HX_lightCreate();
  l->type = HX_LIGHT_POINT;
  l->name = HX_strdup("name", "torch", 0);
  hx_lightApply(l);
  HX_lightFree(l);
  // Listeners run newest first. Adding "a" again neither makes a second entry nor moves it ahead
  // of "b".
  EXPECT_EQ((std::vector<std::string>{"b:torch:applied", "a:torch:applied"}), g_told);
  EXPECT_EQ(nullptr, HX_lightInSlot(0));
  EXPECT_EQ(0, HX_lightsActiveCount());
  HX_lightRemoveFreeListener(listener, const_cast<char*>(b));
  g_told.clear();
  HX_LIGHT* m = HX_lightCreate();
  m->name = HX_strdup("name", "candle", 0);
  HX_lightFree(m);
  EXPECT_EQ((std::vector<std::string>{"a:candle"}), g_told);
  // Removing the last listener leaves the table empty, so exactly HX_LIGHT_LISTENERS adds succeed
  // and the next one answers 0. Distinct user pointers are needed, as a repeated pair would not
  // take up another entry.
  HX_lightRemoveFreeListener(listener, const_cast<char*>(a));
  for (int i = 0; i < HX_LIGHT_LISTENERS; ++i) EXPECT_EQ(1, HX_lightAddFreeListener(listener, &g_told[0] + i));
  EXPECT_EQ(0, HX_lightAddFreeListener(listener, nullptr));
  for (int i = 0; i < HX_LIGHT_LISTENERS; ++i) HX_lightRemoveFreeListener(listener, &g_told[0] + i);
}

TEST_F(Light, ReleasingAFileLightTellsTheListenersAndLowersTheFileCount) {
  HxdDesc d;
  d.lightsPresent = true;
  HxdLight one;
  one.name = "one";
  d.lights = {one};
  writeHxd("lit", d);
  loadSync("lit");
  EXPECT_EQ(1u, DB_getHxdLightCount(path("lit").c_str()));
  g_told.clear();
  static const char w[] = "world";
  HX_lightAddFreeListener(listener, const_cast<char*>(w));
  HX_LIGHT* l = DB_getLight(path("lit").c_str(), 0);
  ASSERT_NE(nullptr, l);
  DB_releaseLight(l);  // whatever its count
  // There is no ":applied" suffix because this light was loaded but never applied.
  EXPECT_EQ((std::vector<std::string>{"world:one"}), g_told);
  EXPECT_EQ(0u, DB_getHxdLightCount(path("lit").c_str()));
  HX_lightRemoveFreeListener(listener, const_cast<char*>(w));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
