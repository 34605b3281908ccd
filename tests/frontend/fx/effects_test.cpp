// The effects pass and the wall effects: when the pass draws, the overlay,
// the wall effects' outline, fan and fades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/fx/effects.h"
#include "frontend/fx/environment.h"
#include "frontend/fx/walleffect.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "render/device_fixture.h"
#include "render/scene/context.h"
#include "game/combat/contact.h"
#include "game/hooks/rules.h"
#include "platform/clock.h"
#include "render/draw/imm.h"
#include "render/particles/particles.h"
#include "render/scene/camera.h"
#include "render/scene/interp.h"
#include "render/scene/stdcontext.h"
#include "render/resources/light.h"
#include "level/entities/gament.h"
#include "render/world/worldcontext.h"
#include "shell/core/set.h"
#include "shell/msg/msg.h"
#include "world/clock/task.h"

namespace EMBER_TEST_FILE {

namespace {

class Effects : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    GAME_clearHooks();
    savedState_ = IV_mainState;
    HX_contextInit();
    IV_mainState.gameContext = HX_contextCreate("GAME");
    HX_immInit(16, 0x20000, 0x1000, 0, 0, 0, 64);
    // An FX context of the game's kind, with its copy of the frame.
    fx_ = HX_contextCreate("FX");
    HX_contextSelect(fx_);
    HX_fxContextSetType();
    HX_contextCreateAll();
    HX_contextSelect(IV_mainState.gameContext);
    IV_mainState.fxContext = fx_;
    GFX_init();
    location_.environments = GFX_envNew();
    gfx_envUseLocation(&location_);
    IV_mainState.inGameLoop = 1;
    IV_mainState.pictureHeld = 0;
  }
  void TearDown() override {
    gfx_envUseLocation(nullptr);
    GFX_envFreeList(static_cast<GfxEnvironment*>(location_.environments));
    GFX_shutdown();
    TASK_shutdown();
    HX_immShutdown();
    HX_contextShutdown();
    IV_mainState = savedState_;
    GAME_clearHooks();
    DeviceUp::TearDown();
  }
  // One frame: the game clock moves on by ms and the pass runs on a fresh
  // half of the batches; answers the vertices the pass queued.
  static uint32_t pass(uint32_t ms = 16) {
    PF_clockAdvance(ms);
    HX_immSwapBuffers();
    gfx_effectsPass(0);
    uint32_t n = 0;
    for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); i++) n += b->written;
    return n;
  }
  static MTX wallAt(float x, float y, float z) {
    MTX m;
    MTX_translation(x, y, z, &m);
    return m;
  }

  // The batches of this frame's half opened in a context.
  static std::vector<HX_IMM*> batchesOf(int32_t context) {
    std::vector<HX_IMM*> out;
    for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); i++)
      if (b->contextId == context) out.push_back(b);
    return out;
  }
  static PointerSet* lightsOf(int32_t context) {
    HX_contextSelect(context);
    PointerSet* set = &HX_contextGetCurrent()->lights;
    HX_contextSelect(IV_mainState.gameContext);
    return set;
  }

  int32_t fx_ = 0;
  GameMainState savedState_ = {};
  LocationGameData location_ = {};
};

TEST_F(Effects, StartUpState) {
  const GfxEffectsState* s = gfx_effectsState();
  EXPECT_EQ(s->overlay[0], 1.0f);
  EXPECT_EQ(s->overlay[3], 0.0f);
  EXPECT_EQ(s->focalOn, 0);
  EXPECT_EQ(s->focalDistance, 20.0f);
  ASSERT_NE(GFX_getCurve(1), nullptr);
  EXPECT_EQ(GFX_getCurve(1)->entries[1], 4.0f);
  EXPECT_EQ(GFX_getCurve(2)->count, 7u);
  EXPECT_EQ(GFX_getCurve(3)->count, 5u);
  EXPECT_EQ(GFX_getCurve(0), nullptr);
  EXPECT_EQ(GFX_getCurve(4), nullptr);
}

TEST_F(Effects, OverlayDrawsOnlyAboveZeroAlpha) {
  EXPECT_EQ(pass(), 0u);
  GFX_screenColorFade(0.2f, 0.3f, 0.4f, 0.5f, 0.0f);  // at once
  EXPECT_EQ(gfx_effectsState()->overlay[3], 0.5f);
  EXPECT_EQ(pass(), 6u);
  GFX_screenColorFade(0, 0, 0, 0, 0.0f);
  EXPECT_EQ(pass(), 0u);
}

TEST_F(Effects, ScreenFadeRunsOnTheGameClockAndIsStoppedWithTheLocation) {
  GFX_screenColorFade(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  pass(500);
  EXPECT_NEAR(gfx_effectsState()->overlay[3], 0.5f, 0.01f);
  EXPECT_NEAR(gfx_effectsState()->overlay[0], 0.5f, 0.01f);
  GFX_stopInterpolators();
  pass(500);
  EXPECT_EQ(gfx_effectsState()->overlay[3], 0.0f);
  EXPECT_EQ(gfx_effectsState()->overlay[0], 1.0f);
}

TEST_F(Effects, NothingDrawnWhileHeldOrOutOfTheGameButInterpolatorsStep) {
  GFX_screenColorFade(1, 1, 1, 1, 0.0f);
  struct Case {
    int32_t held, inGame;
    bool withEnvironment;
    uint32_t vertices;
  };
  const Case cases[] = {{1, 1, true, 0}, {0, 0, true, 0}, {0, 1, false, 0}, {0, 1, true, 6}};
  for (const Case& c : cases) {
    IV_mainState.pictureHeld = c.held;
    IV_mainState.inGameLoop = c.inGame;
    gfx_envUseLocation(c.withEnvironment ? &location_ : nullptr);
    GFX_screenColorFade(1, 1, 1, 0.0f, 0.1f);
    GFX_screenColorFade(1, 1, 1, 1.0f, 0.1f);  // from the present value
    EXPECT_EQ(pass(100), c.vertices) << c.held << c.inGame << c.withEnvironment;
    EXPECT_EQ(gfx_effectsState()->overlay[3], 1.0f);  // stepped all the same
  }
  EXPECT_EQ(GFX_getFrameTime(), 100.0f);
}

TEST_F(Effects, WallOutlineAtPhaseZero) {
  const MTX at = wallAt(1, 2, 3);
  GfxWallEffect* w = GFX_wallEffectNew(&at, 2.0f, 1.0f, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_GE(w->phase, 0.0f);
  EXPECT_LT(w->phase, 1.0f);
  w->phase = 0.0f;
  VEC3 p[7];
  gfx_wallEffectOutline(w, p);
  EXPECT_FLOAT_EQ(p[3].x, 1.0f);
  EXPECT_FLOAT_EQ(p[3].z, 3.0f + 1.3f);  // T
  EXPECT_FLOAT_EQ(p[0].x, 0.0f);         // L0 = P - X
  EXPECT_FLOAT_EQ(p[6].x, 2.0f);         // R0 = P + X
  EXPECT_FLOAT_EQ(p[1].z, 3.0f + 0.9f);  // L1: E = 0.9
  EXPECT_FLOAT_EQ(p[2].z, 3.0f + 1.2f);  // M1: K = 1.2
  EXPECT_FLOAT_EQ(p[2].x, 0.5f);
  GfxWallVertex v[GFX_WALL_VERTICES];
  gfx_wallEffectGeometry(w, v);
  int rim = 0;
  for (const GfxWallVertex& x : v) {
    const bool onOutline = std::any_of(std::begin(p), std::end(p), [&](const VEC3& q) {
      return q.x == x.position.x && q.y == x.position.y && q.z == x.position.z;
    });
    if (onOutline) {
      ++rim;
      EXPECT_EQ(x.colour[3], 0.0f);
    }
  }
  EXPECT_EQ(rim, 6 * 3);
  EXPECT_FLOAT_EQ(v[0].colour[2], 1.0f);  // P in the centre colour
  EXPECT_EQ(pass(), 90u);
}

TEST_F(Effects, WallEffectsFadeInAndOutThenGo) {
  const MTX at = wallAt(0, 0, 0);
  GfxWallEffect* w = GFX_wallEffectNew(&at, 2.0f, 1.0f, 0);
  EXPECT_EQ(w->c1[3], 0.0f);
  pass(500);
  EXPECT_NEAR(w->c1[0], 0.45f, 0.01f);
  pass(500);
  EXPECT_FLOAT_EQ(w->c3[2], 0.6f);
  // An effect that is not in the list is left alone.
  GfxWallEffect stranger = *w;
  stranger.prev = stranger.next = nullptr;
  GFX_wallEffectFadeOut(&stranger);
  EXPECT_EQ(stranger.fadeEnd, 0u);
  EXPECT_EQ(gfx_wallEffectFirst(), w);
  GFX_wallEffectFadeOut(w);
  EXPECT_EQ(pass(999), 90u);
  EXPECT_EQ(gfx_wallEffectFirst(), w);
  EXPECT_EQ(pass(1), 90u);  // drawn a last time, then freed
  EXPECT_EQ(gfx_wallEffectFirst(), nullptr);
  EXPECT_EQ(pass(), 0u);
}

TEST_F(Effects, SkyDomeVerticesAndColours) {
  GfxEnvironment scratch{};
  GfxSky sky = *gfx_envSky(&scratch);
  delete scratch.sky;
  struct Case {
    int32_t level, nadir;
    uint32_t vertices;
  };
  for (const Case& c : {Case{0, 0, 12}, Case{2, 0, 192}, Case{2, 1, 384}, Case{3, 0, 768}}) {
    sky.level = c.level;
    sky.nadirOn = c.nadir;
    EXPECT_EQ(gfx_skyVertexCount(&sky), c.vertices);
  }
  sky.level = 2;
  sky.nadirOn = 0;
  const float bright[4] = {0.9f, 0.9f, 0.9f, 0.0f};
  std::copy(bright, bright + 4, sky.sun);
  std::copy(bright, bright + 4, sky.zenith);
  const VEC3 up = {0, 0, 1};
  std::vector<GfxSkyVertex> v(192);
  ASSERT_EQ(gfx_skyDome(&sky, &up, v.data(), 192), 192u);
  bool capped = false;
  for (const GfxSkyVertex& x : v) {
    EXPECT_NEAR(x.position.x * x.position.x + x.position.y * x.position.y + x.position.z * x.position.z, 1.0f, 1e-5f);
    EXPECT_GE(x.position.z, -1e-6f);
    for (int i = 0; i < 3; i++) EXPECT_LE(x.colour[i], 1.0f);
    EXPECT_EQ(x.colour[3], 1.0f);
    if (x.position.z > 0.999f) capped = x.colour[0] == 1.0f;  // 0.9 + 0.6 + 0.3 at the zenith
  }
  EXPECT_TRUE(capped);
  EXPECT_EQ(gfx_skyDome(&sky, &up, v.data(), 10), 10u);  // never past the room
  // Drawn by the pass while the environment has a sky.
  GfxEnvironment* base = static_cast<GfxEnvironment*>(location_.environments);
  gfx_envSky(base);
  GFX_envApplyTo(base);
  EXPECT_EQ(pass(), 192u);
}

TEST_F(Effects, FogPlaneWrap) {
  const float cases[][2] = {{1.25f, 0.25f}, {-0.25f, 0.75f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {2.5f, 0.5f}, {-1.25f, 0.75f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(gfx_fogWrap(c[0]), c[1]) << c[0];
}

TEST_F(Effects, FogPlanesDrawSixVerticesEachWhileDense) {
  GfxEnvironment* base = static_cast<GfxEnvironment*>(location_.environments);
  gfx_fogPlanesSetCount(gfx_envFogPlanes(base), 8);
  GFX_envApplyTo(base);
  EXPECT_EQ(pass(), 48u);
  gfx_envState()->fogPlanes.density = 0.0f;
  EXPECT_EQ(pass(), 0u);
  gfx_envState()->fogPlanes.density = 0.5f;
  gfx_fogPlanesSetCount(&gfx_envState()->fogPlanes, GFX_FOG_PLANES_MAX + 4);
  EXPECT_EQ(pass(), 6u * GFX_FOG_PLANES_MAX);  // cut to the batch's room
  // The planes stay within 0..1 as the camera moves.
  gfx_effectsState()->camera.m[3][0] = 3.7f;
  pass();
  for (int32_t i = 0; i < 8; i++) {
    const GfxFogPlane& p = gfx_envState()->fogPlanes.planes[i];
    EXPECT_GE(p.u, 0.0f);
    EXPECT_LE(p.u, 1.0f);
    EXPECT_GE(p.depth, 0.0f);
    EXPECT_LE(p.depth, 1.0f);
  }
}

TEST_F(Effects, ScreenQuadStandsOnItsLink) {
  GfxQuad* q = GFX_quadNew();
  ASSERT_EQ(gfx_quadFirst(), q);
  EXPECT_EQ(q->blendMode, 8);
  EXPECT_EQ(q->colour[3], 1.0f);
  GFX_quadSetSize(q, 2.0f, 1.0f);
  MTX at;
  MTX_identity(&at);
  GFX_quadSetTransform(q, &at);
  GfxQuadVertex v[6];
  gfx_quadGeometry(q, v);
  float minX = 9, maxX = -9, minZ = 9, maxZ = -9;
  for (const GfxQuadVertex& x : v) {
    minX = std::min(minX, x.position.x), maxX = std::max(maxX, x.position.x);
    minZ = std::min(minZ, x.position.z), maxZ = std::max(maxZ, x.position.z);
    EXPECT_EQ(x.position.y, 0.0f);
    // (0, 0) at the top left, (1, 1) at the bottom right.
    EXPECT_EQ(x.u, x.position.x < 0 ? 0.0f : 1.0f);
    EXPECT_EQ(x.v, x.position.z > 0 ? 0.0f : 1.0f);
  }
  EXPECT_EQ(minX, -1.0f);
  EXPECT_EQ(maxX, 1.0f);
  EXPECT_EQ(minZ, 0.0f);
  EXPECT_EQ(maxZ, 1.0f);
  // A child of a link placed elsewhere follows it.
  HX_MTXLINK parent;
  HX_mtxLinkInit(&parent);
  MTX_translation(5, 0, 0, &parent.local);
  GFX_quadSetParent(q, &parent);
  HX_mtxLinkUpdate(&parent);
  gfx_quadGeometry(q, v);
  EXPECT_EQ(v[0].position.x, 4.0f);
  HX_mtxLinkUnlink(&q->link);
  GFX_quadSetColor(q, 1, 1, 1, 0.5f);
  EXPECT_EQ(pass(), 6u);
}

TEST_F(Effects, CameraCopiesFollowTheGameCamera) {
  static HX_CAMERA* game = nullptr;
  game = HX_cameraCreate(1.2f, 0.0f, 1.0f, 100.0f, 0);
  ASSERT_NE(game, nullptr);
  GameFrontHooks front = g_gameHooks.front;
  front.GCAM_getRenderCamera = [] { return game; };
  GAME_setFrontHooks(&front);
  GfxEnvironment* base = static_cast<GfxEnvironment*>(location_.environments);
  base->fogFar = 55.0f;
  GFX_envApplyTo(base);
  MTX_translation(1, 2, 3, &game->world);
  MSG_send(CAMERA_POST_UPDATE);
  MTX_translation(4, 5, 6, &game->world);
  MSG_send(CAMERA_POST_UPDATE);
  const GfxEffectsState* s = gfx_effectsState();
  EXPECT_EQ(s->previousCamera.m[3][0], 1.0f);
  EXPECT_EQ(s->camera.m[3][0], 4.0f);
  ASSERT_NE(s->fxCamera, nullptr);
  EXPECT_EQ(s->fxCamera->world.m[3][2], 6.0f);
  EXPECT_EQ(s->fxCamera->fov, 1.2f);
  EXPECT_EQ(s->fxCamera->fogEnd, 55.0f);
  EXPECT_EQ(s->fxCamera->clearColourOn, 0);
  HX_cameraFree(game);
}

// The particle engine's billboards face the game's render camera: each
// camera update hands it to the engine with the camera's matrix, and the
// effects' shut-down takes it back.
TEST_F(Effects, TheParticleEngineFollowsTheRenderCamera) {
  static HX_CAMERA* game = nullptr;
  game = HX_cameraCreate(1.2f, 0.0f, 1.0f, 100.0f, 0);
  ASSERT_NE(game, nullptr);
  HxPeEngine* engine = HX_PE_engineCreate();
  ASSERT_NE(engine, nullptr);
  IV_mainState.particleEngine = engine;
  GameFrontHooks front = g_gameHooks.front;
  front.GCAM_getRenderCamera = [] { return game; };
  GAME_setFrontHooks(&front);
  MTX_rotationXYZ(0.0f, 0.0f, 0.5f, &game->world);
  MSG_send(CAMERA_POST_UPDATE);
  EXPECT_EQ(engine->camera, game);
  EXPECT_EQ(engine->matrix.m[0][1], game->world.m[0][1]);
  GFX_shutdown();
  EXPECT_EQ(engine->camera, nullptr);
  GFX_init();
  IV_mainState.particleEngine = nullptr;
  HX_PE_engineDestroy(engine);
  HX_cameraFree(game);
}

// With every batch of the frame taken, the wall effects and fog planes draw
// nothing, and a faded wall effect still goes.
TEST_F(Effects, NothingDrawnWhenNoBatchOpens) {
  GfxEnvironment* base = static_cast<GfxEnvironment*>(location_.environments);
  gfx_fogPlanesSetCount(gfx_envFogPlanes(base), 4);
  GFX_envApplyTo(base);
  const MTX at = wallAt(0, 0, 0);
  GfxWallEffect* w = GFX_wallEffectNew(&at, 2.0f, 1.0f, 1);
  GFX_wallEffectFadeOut(w);
  PF_clockAdvance(1000);
  HX_immSwapBuffers();
  uint32_t taken = 0;
  while (HX_immBegin(HX_IMM_TRIANGLES, 1, 3, 0, nullptr, 0, 0, 0, __FILE__, __LINE__)) {
    HX_immEnd();
    ++taken;
  }
  ASSERT_GT(taken, 0u);
  gfx_effectsPass(0);
  EXPECT_EQ(hx_immTemporaryCount(0), taken);
  EXPECT_EQ(gfx_wallEffectFirst(), nullptr);
}

TEST_F(Effects, FocalPlaneFacesTheCameraAtItsDistance) {
  struct Case {
    const char* what;
    MTX camera;
    VEC3 centre, left, up;  // the eye moved along the view; the picture's left and up
  };
  MTX level, turned;
  MTX_translation(1, 2, 3, &level);
  MTX_identity(&turned);
  // Looking along +x with +z up: X = (0, -1, 0), Y = (0, 0, 1), Z = (1, 0, 0).
  turned.m[0][0] = 0, turned.m[0][1] = -1;
  turned.m[1][1] = 0, turned.m[1][2] = 1;
  turned.m[2][0] = 1, turned.m[2][2] = 0;
  const Case cases[] = {
      {"along z", level, {1, 2, 13}, {1, 0, 0}, {0, 1, 0}},
      {"along x", turned, {10, 0, 0}, {0, -1, 0}, {0, 0, 1}},
  };
  const float fov = 1.5707964f;  // tan(fov / 2) = 1: half width 10 at 10
  for (const Case& c : cases) {
    GfxQuadVertex v[6];
    gfx_focalPlaneGeometry(&c.camera, fov, 10.0f, v);
    for (const GfxQuadVertex& x : v) {
      const VEC3 d = {x.position.x - c.centre.x, x.position.y - c.centre.y, x.position.z - c.centre.z};
      const float across = d.x * c.left.x + d.y * c.left.y + d.z * c.left.z;
      const float up = d.x * c.up.x + d.y * c.up.y + d.z * c.up.z;
      EXPECT_NEAR(std::fabs(across), 10.0f, 1e-4f) << c.what;
      EXPECT_NEAR(std::fabs(up), 7.5f, 1e-4f) << c.what;
      // The frame copy lies as it was taken: (0, 0) on the picture's top left.
      EXPECT_EQ(x.u, across > 0 ? 0.0f : 1.0f) << c.what;
      EXPECT_EQ(x.v, up > 0 ? 0.0f : 1.0f) << c.what;
    }
  }
}

TEST_F(Effects, FocalPlaneAndQuadsDrawInTheFxContextWithItsFrame) {
  HX_contextSelect(fx_);
  HX_TEXTURE* frame = HX_fxGetTexture();
  HX_contextSelect(IV_mainState.gameContext);
  ASSERT_NE(frame, nullptr);
  pass();
  EXPECT_TRUE(batchesOf(fx_).empty());  // off at start
  GFX_enableFocalPlane(10.0f, 0.25f);
  pass();
  std::vector<HX_IMM*> drawn = batchesOf(fx_);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->written, 6u);
  EXPECT_EQ(drawn[0]->state.stages[0].texture, frame);
  EXPECT_EQ(drawn[0]->state.blendMode, 8);
  EXPECT_EQ(HX_contextGetCurrentId(), IV_mainState.gameContext);  // the game context is current again
  // Screen quads follow it into the FX context; the plane goes when disabled.
  GFX_quadNew();
  GFX_disableFocalPlane();
  pass();
  drawn = batchesOf(fx_);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->state.stages[0].texture, nullptr);
  EXPECT_TRUE(batchesOf(IV_mainState.gameContext).empty());
  // While the picture is held nothing is drawn.
  GFX_enableFocalPlane(10.0f, 0.25f);
  IV_mainState.pictureHeld = 1;
  EXPECT_EQ(pass(), 0u);
}

namespace effectslights {
std::vector<std::pair<int32_t, void*>> g_commands;
void record(int32_t kind, void* data) { g_commands.emplace_back(kind, data); }
}  // namespace effectslights

// The game context holds the ambient and shadow lights, the FX context its
// white light and the FX camera; applying an environment sets them and
// hands the shadow light to the world.
TEST_F(Effects, LightsOfTheGameAndFxContextsFollowTheEnvironment) {
  GfxEnvState* env = gfx_envState();
  ASSERT_NE(env->ambientLight, nullptr);
  ASSERT_NE(env->shadowLight, nullptr);
  ASSERT_NE(env->fxLight, nullptr);
  EXPECT_EQ(env->ambientLight->type, HX_LIGHT_AMBIENT);
  EXPECT_EQ(env->shadowLight->type, HX_LIGHT_DIRECTIONAL);
  EXPECT_EQ(env->fxLight->type, HX_LIGHT_AMBIENT);
  EXPECT_EQ(env->fxLight->colour[3], 1.0f);
  EXPECT_EQ(env->ambientLight->colour[0], 0.0f);
  EXPECT_TRUE(SET_contains(lightsOf(IV_mainState.gameContext), env->ambientLight));
  EXPECT_TRUE(SET_contains(lightsOf(IV_mainState.gameContext), env->shadowLight));
  EXPECT_EQ(SET_count(lightsOf(fx_)), 1);
  EXPECT_TRUE(SET_contains(lightsOf(fx_), env->fxLight));
  HX_contextSelect(fx_);
  EXPECT_TRUE(SET_contains(&HX_contextGetCurrent()->cameras, gfx_effectsState()->fxCamera));
  HX_contextSelect(IV_mainState.gameContext);
  GFX_setFxLightColor(0.2f, 0.4f, 0.6f);
  EXPECT_EQ(env->fxLight->colour[1], 0.4f);

  effectslights::g_commands.clear();
  GAMENT_setWorldCommand(effectslights::record);
  GfxEnvironment* base = static_cast<GfxEnvironment*>(location_.environments);
  const float ambient[4] = {0.3f, 0.2f, 0.1f, 0.0f};
  std::copy(ambient, ambient + 4, base->ambient);
  struct Case {
    int32_t point;
    int32_t type;
  };
  for (const Case& c : {Case{1, HX_LIGHT_POINT}, Case{0, HX_LIGHT_DIRECTIONAL}}) {
    base->shadowPoint = c.point;
    MTX_translation(4, 5, 6, &base->shadowMatrix);
    effectslights::g_commands.clear();
    GFX_envApplyTo(base);
    EXPECT_EQ(env->shadowLight->type, c.type);
    EXPECT_EQ(env->shadowLight->link.world.m[3][1], 5.0f);
    ASSERT_EQ(effectslights::g_commands.size(), 1u);
    EXPECT_EQ(effectslights::g_commands[0].first, HXW_SET_SHADOW_LIGHT);
    EXPECT_EQ(effectslights::g_commands[0].second, env->shadowLight);
    EXPECT_EQ(env->ambientLight->colour[0], 0.3f);
  }
  GAMENT_setWorldCommand(nullptr);
  // A blend moves the ambient light's own colour; the shut-down stops it
  // before the light goes.
  GfxEnvironment* dark = GFX_envNewInList();
  GFX_envMoveTo(dark, 1.0f);
  pass(500);
  EXPECT_NEAR(env->ambientLight->colour[0], 0.15f, 0.01f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
