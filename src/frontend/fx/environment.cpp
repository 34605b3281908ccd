/*
 * Keeps the environments of a location (fog, sky, clouds, bloom, ambient and shadow light) and
 * puts one of them on screen. Records are made, copied and freed here; a location holds a linked
 * list of them whose first is the base. GFX_envApplyTo sets a record at once, while GFX_envMoveTo
 * cuts or blends to it. Both write the live values in g_env, which gfx_envStepFades hands on to
 * camera and bloom and which the sky and fog plane drawing reads. gfx_envInit must run before the
 * lights are stored in g_env, since it clears that state.
 */
#include "frontend/fx/environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/hooks/rules.h"
#include "level/entities/gament.h"
#include "render/draw/bloom.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/interp.h"
#include "render/world/worldcontext.h"
#include "shell/msg/sysmsg.h"
#include "world/loc/location.h"

namespace {

void setColour(float* out, float r, float g, float b, float a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// Frees an owned set with its plane array and its texture reference. The live copy in g_env must
// not come here: it is no heap object and holds no texture reference.
void freeFogPlanes(GfxFogPlanes* p) {
  if (!p) return;
  if (p->texture) HX_textureRelease(p->texture);
  delete[] p->planes;
  delete p;
}

// Every environment made and not yet freed. They are owned by location data
// that lives in the location layer's own memory, which the leak check of a
// fatal exit does not search; this set keeps them reachable until freed.
std::unordered_set<GfxEnvironment*>& liveEnvironments() {
  // Allocated once and not deleted, so the set also outlives the destruction of static objects at
  // exit.
  static auto* live = new std::unordered_set<GfxEnvironment*>();
  return *live;
}

// The one place an environment is deleted, so the live set and the owned parts stay in step. It
// does not unlink the record from a list; a caller that walks one must read next beforehand.
void freeOne(GfxEnvironment* env) {
  liveEnvironments().erase(env);
  delete env->sky;
  delete env->clouds;
  freeFogPlanes(env->fogPlanes);
  delete env;
}

}  // namespace

// Fields not named here start at zero: no sky, clouds or fog planes, fog off, colours black and no
// next record.
GfxEnvironment* GFX_envNew() {
  auto* e = new GfxEnvironment{};
  liveEnvironments().insert(e);
  e->fogFar = 100.0f;
  e->shadow[GFX_SHADOW_INTENSITY] = 1.0f;
  e->shadow[GFX_SHADOW_FOURTH] = 1.0f;
  e->shadow[GFX_SHADOW_NEAR] = 1.0f;
  e->shadow[GFX_SHADOW_FAR] = 10.0f;
  MTX_identity(&e->shadowMatrix);
  e->cameraNear = 1.0f;
  e->cameraFar = 1000.0f;
  e->wind = {1.0f, 0.0f, 0.0f};
  return e;
}

namespace {
LocationGameData* g_locationOverride = nullptr;
LocationBlock* g_blockOverride = nullptr;
std::string g_sceneOverride;
}  // namespace

void gfx_envUseScene(const char* path) { g_sceneOverride = path ? path : ""; }

// A scene override comes before the map of the current location. The light returned is borrowed:
// the caller must not release it, and gets null when there is no location, no scene name or no
// light of that name.
HX_LIGHT* gfx_envSceneSun() {
  const char* scene = g_sceneOverride.c_str();
  if (g_sceneOverride.empty()) {
    LocationBlock* at = gfx_envLocationBlock();
    scene = at ? at->map : "";
  }
  if (!scene[0]) return nullptr;
  HX_LIGHT* sun = DB_findLight(scene, "sun");
  // The scene owns its lights: the look-up's reference goes back at once.
  if (sun && sun->refCount > 0) sun->refCount--;
  return sun;
}

void GFX_envUseLocation(LocationBlock* at, LocationGameData* data) {
  g_blockOverride = at;
  g_locationOverride = data;
}

// Also drops any block override, so the block is again the current location's while the data is
// the caller's.
void gfx_envUseLocation(LocationGameData* data) { GFX_envUseLocation(nullptr, data); }

LocationBlock* gfx_envLocationBlock() { return g_blockOverride ? g_blockOverride : BE_getCurrentLoc(); }

// The override lets callers work on a location's data that is not the current one; passing null to
// GFX_envUseLocation brings the current one back.
LocationGameData* gfx_envLocation() {
  if (g_locationOverride) return g_locationOverride;
  return IV_currentLocationData();
}

GfxEnvironment* GFX_envBase() {
  LocationGameData* d = gfx_envLocation();
  return d ? static_cast<GfxEnvironment*>(d->environments) : nullptr;
}

GfxEnvironment* GFX_envNewInList() {
  LocationGameData* d = gfx_envLocation();
  if (!d) return nullptr;
  GfxEnvironment* e = GFX_envNew();
  // Walks the pointers rather than the records, so an empty list and the end of a full one are the
  // same case. Adding at the end keeps the first record, which GFX_envBase answers, in place.
  auto** at = reinterpret_cast<GfxEnvironment**>(&d->environments);
  while (*at) at = &(*at)->next;
  *at = e;
  return e;
}

void GFX_envFree(GfxEnvironment* env) {
  if (env) freeOne(env);
}

void GFX_envFreeList(GfxEnvironment* first) {
  while (first) {
    // Read before the record is freed, as next lies inside it.
    GfxEnvironment* next = first->next;
    freeOne(first);
    first = next;
  }
}

// Makes the sky on first use, so a record without one stays null and is treated as having none.
// The environment owns the result, and env must not be null.
GfxSky* gfx_envSky(GfxEnvironment* env) {
  if (!env->sky) {
    auto* s = new GfxSky{};
    s->on = 1;
    setColour(s->horizon, 0.3f, 0.3f, 0.4f, 0.0f);
    setColour(s->zenith, 0.5f, 0.5f, 0.7f, 0.0f);
    setColour(s->sun, 0.5f, 0.4f, 0.3f, 0.0f);
    s->sunDirection = {1.0f, 0.0f, 0.0f};
    s->radius = 900.0f;
    s->level = 2;
    env->sky = s;
  }
  return env->sky;
}

GfxClouds* gfx_envClouds(GfxEnvironment* env) {
  if (!env->clouds) {
    auto* c = new GfxClouds{};
    c->on = 1;
    c->radius = 200.0f;
    c->height = 80.0f;
    c->depth = 20.0f;
    c->size = 50.0f;
    c->colour[0] = c->colour[1] = c->colour[2] = 0.1f;
    c->alpha = 0.8f;
    env->clouds = c;
  }
  return env->clouds;
}

GfxFogPlanes* gfx_envFogPlanes(GfxEnvironment* env) {
  if (!env->fogPlanes) {
    auto* p = new GfxFogPlanes{};
    p->on = 1;
    p->autoDrift = 1;
    p->density = 0.5f;
    setColour(p->colour, 1.0f, 1.0f, 1.0f, 1.0f);
    env->fogPlanes = p;
  }
  return env->fogPlanes;
}

void gfx_fogPlanesSetCount(GfxFogPlanes* p, int32_t count) {
  // One batch draws all planes: more than it holds would never show.
  count = std::clamp<int32_t>(count, 0, GFX_FOG_PLANES_MAX);
  delete[] p->planes;
  // A count of 0 leaves no array. The old planes are dropped in every case, so their positions are
  // lost even when the count stays the same.
  p->planes = count ? new GfxFogPlane[static_cast<size_t>(count)] : nullptr;
  p->count = count;
  for (int32_t i = 0; i < count; i++) {
    // Spreads the planes evenly: with 4 planes the first three values are 0, 0.25, 0.5 and 0.75,
    // so they do not fade in and out together.
    const float at = static_cast<float>(i) / static_cast<float>(count);
    p->planes[i] = {at, at, at, 0.0f};
  }
}

// Deep copy that leaves the target's place in its list alone. Copying a record onto itself is
// refused, since freeing the old parts would destroy the source too.
void GFX_envCopy(GfxEnvironment* to, const GfxEnvironment* from) {
  if (!to || !from || to == from) return;
  // The target's own parts are set aside because the plain assignment overwrites their pointers
  // with the source's. Afterwards the old parts are freed and the borrowed pointers replaced by
  // copies.
  GfxEnvironment* next = to->next;
  GfxSky* sky = to->sky;
  GfxClouds* clouds = to->clouds;
  GfxFogPlanes* planes = to->fogPlanes;
  *to = *from;
  to->next = next;
  delete sky;
  delete clouds;
  freeFogPlanes(planes);
  to->sky = from->sky ? new GfxSky(*from->sky) : nullptr;
  to->clouds = from->clouds ? new GfxClouds(*from->clouds) : nullptr;
  to->fogPlanes = nullptr;
  if (from->fogPlanes) {
    auto* p = new GfxFogPlanes(*from->fogPlanes);
    // Cleared before the resize, which deletes the array it finds; here that would be the
    // source's.
    p->planes = nullptr;
    gfx_fogPlanesSetCount(p, from->fogPlanes->count);
    for (int32_t i = 0; i < p->count; i++) p->planes[i] = from->fogPlanes->planes[i];
    // Each copy gives its texture back in freeFogPlanes, so it needs a reference of its own.
    if (p->texture) hx_textureAddRef(p->texture);
    to->fogPlanes = p;
  }
}

// --- Applying and blending ---------------------------------------------------

namespace {

GfxEnvState g_env;

HX_CAMERA* gameCamera() { return g_gameHooks.front.GCAM_getRenderCamera(); }

void fogToCamera(HX_CAMERA* cam) {
  if (!cam) return;
  HX_cameraSetFogColor(cam, g_env.fogColour[0], g_env.fogColour[1], g_env.fogColour[2], g_env.fogColour[3]);
  HX_cameraSetFogFar(cam, g_env.fogFar);
  HX_cameraSetFogNear(cam, g_env.fogNear);
}

// Before the ambient light exists its colour is kept in the state instead. Stopping, setting and
// blending all go through this one address, so they meet the same interpolator.
float* ambientTarget() { return g_env.ambientLight ? g_env.ambientLight->colour : g_env.ambient; }

void copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

// Sets at once (cut) or blends from the present value to `to`.
void towards(void* target, int32_t kind, const void* to, bool cut, uint32_t now, uint32_t end) {
  // An older blend on the same address would overwrite a cut on the next step, or compete with the
  // new blend.
  HX_interpStop(target);
  if (cut) {
    // The kind gives the size: four floats for a colour, otherwise a single float.
    std::memcpy(target, to, kind == HX_INTERP_FLOAT4 ? 4 * sizeof(float) : sizeof(float));
    return;
  }
  HX_interpStart(target, kind, HX_INTERP_CLOCK_GAME, now, end, 1, nullptr, to, nullptr);
}

// Copies the settings into the live set but keeps that set's own plane array, so the planes drift
// without changing the record. The texture stays null because the live set holds no reference;
// drawing takes it from the base environment.
void setFogPlanesCopy(const GfxFogPlanes* from) {
  GfxFogPlanes& c = g_env.fogPlanes;
  GfxFogPlane* planes = c.planes;
  c = *from;
  c.texture = nullptr;
  c.planes = planes;
  gfx_fogPlanesSetCount(&c, from->count);
  for (int32_t i = 0; i < c.count; i++) c.planes[i] = from->planes[i];
}

}  // namespace

// --- The clouds particle system ----------------------------------------------

const char GFX_SKY_EFFECT[] = "$(GLOBAL)/FX/sky.pea";

namespace {

HxPeEngine* particleEngine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

// The system is kept by id and looked up each time, so one that has gone from the engine gives
// null rather than a stale pointer.
HxPeSystem* cloudsSystem() {
  HxPeEngine* engine = particleEngine();
  return engine && g_env.cloudsSystem ? HX_PE_systemFind(engine, g_env.cloudsSystem) : nullptr;
}

// The data of the system's first operator of `kind`, null without one.
template <class T>
T* cloudsOp(HxPeSystem* s, int32_t kind) {
  for (HxPeOp* op = s ? s->firstOp : nullptr; op; op = op->next)
    if (op->kind == kind && op->data) return static_cast<T*>(op->data);
  return nullptr;
}

HxPeColourFade* cloudsColourOp() { return cloudsOp<HxPeColourFade>(cloudsSystem(), HX_PE_COLORFADEUPDOWN); }

// The colour operator's two values from a colour (0..1) and alpha: the first
// with alpha 0, the second with the clouds' alpha, both x 255.
void cloudsColours(const float* colour, float alpha, float* first, float* second) {
  for (int i = 0; i < 3; i++) first[i] = second[i] = colour[i] * 255.0f;
  first[3] = 0.0f;
  second[3] = alpha * 255.0f;
}

// Loads the effect and leaves the system stopped until gfx_cloudsSetUp starts it. If the engine,
// the effect or the named system is absent the id stays 0, and the clouds functions then do
// nothing.
void loadClouds() {
  HxPeEngine* engine = particleEngine();
  HxPeGroup* group = engine ? HX_PE_loadEffect(engine, GFX_SKY_EFFECT) : nullptr;
  g_env.cloudsSystem = group ? HX_PE_systemFindIdByName(group, "Clouds") : 0;
  if (g_env.cloudsSystem) HX_PE_systemStopById(engine, g_env.cloudsSystem);
}

}  // namespace

void gfx_cloudsStop() {
  if (HxPeSystem* s = cloudsSystem()) s->active = 0;
}

void gfx_cloudsSetUp(const GfxClouds* clouds, const VEC3* wind) {
  HxPeSystem* s = cloudsSystem();
  if (!s) return;
  if (!clouds || !clouds->on) {
    gfx_cloudsStop();
    return;
  }
  HxPeEngine* engine = particleEngine();
  HX_PE_systemResetById(engine, g_env.cloudsSystem);
  // The clouds travel with the wind across the ground plane, entering at one
  // side of their circle and leaving at the other.
  VEC3 d = {wind->x, wind->y, 0.0f};
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  d = length > 0.0f ? VEC3{d.x / length, d.y / length, 0.0f} : VEC3{};
  const float r = clouds->radius;
  MTX m;
  MTX_identity(&m);
  // The rows are the wind direction, the axis across it, up, and the origin. The origin lies one
  // radius upwind of the centre, so clouds emitted at local x = 0 start on the circle's edge.
  const VEC3 rows[4] = {d, {d.y, -d.x, 0.0f}, {0.0f, 0.0f, 1.0f},
                        {clouds->centre.x - d.x * r, clouds->centre.y - d.y * r, clouds->centre.z - d.z * r}};
  for (int i = 0; i < 4; i++) m.m[i][0] = rows[i].x, m.m[i][1] = rows[i].y, m.m[i][2] = rows[i].z;
  HX_PE_systemSetMatrix(s, &m);
  // A cloud lives as long as it takes to cross the circle; without speed it
  // never crosses, so none is emitted.
  const float k = clouds->speed > 0.0f ? 2.0f / clouds->speed * r : 0.0f;
  if (auto* e = cloudsOp<HxPePlaneEmitter>(s, HX_PE_PLANEEMITTERS)) {
    e->c1 = {0.0f, -r / 2.0f, clouds->height};
    e->c2 = {0.0f, r / 2.0f, clouds->height + clouds->depth};
    e->velocity = {clouds->speed, 0.0f, 0.0f};
    e->lifespan = k;
    e->rate = k > 0.0f ? static_cast<float>(s->capacity) / k : 0.0f;
  }
  if (HxPeColourFade* c = cloudsColourOp()) {
    const GfxEnvironment* base = GFX_envBase();
    const float* colour = clouds->colourFromFog && base ? base->fogColour : clouds->colour;
    // A blend begun by GFX_envMoveTo may still be writing these two colours, so it ends before
    // they are set.
    HX_interpStop(c->min);
    HX_interpStop(c->max);
    cloudsColours(colour, clouds->alpha, c->min, c->max);
    // Rising and fading take a quarter of the life each: 10 of a life of 40.
    c->up = c->down = k / 4.0f;
  }
  if (auto* b = cloudsOp<HxPeBillboards>(s, HX_PE_RENDERBILLBOARDS)) {
    b->size = clouds->size;
    b->rotSpeed = clouds->spin;
  }
  HX_PE_systemStartById(engine, g_env.cloudsSystem);
}

GfxEnvState* gfx_envState() { return &g_env; }

void gfx_envInit() {
  // Makes a repeated call start clean: the records of an earlier one are freed first. On the first
  // call they are null and nothing is freed.
  gfx_envShutdown();
  g_env.defaultEnv = GFX_envNew();
  g_env.store = GFX_envNew();
  g_env.look = GFX_envNew();
  g_env.current = g_env.defaultEnv;
  // A temporary record supplies the default sky, clouds and fog planes. They are copied by value
  // and switched off, then the temporaries are deleted; the fog planes have no array or texture
  // yet, so a plain delete is enough.
  GfxEnvironment scratch{};
  g_env.sky = *gfx_envSky(&scratch);
  g_env.sky.on = 0;
  g_env.clouds = *gfx_envClouds(&scratch);
  g_env.clouds.on = 0;
  g_env.fogPlanes = *gfx_envFogPlanes(&scratch);
  g_env.fogPlanes.on = 0;
  delete scratch.sky;
  delete scratch.clouds;
  delete scratch.fogPlanes;
  g_env.fogFar = 100.0f;
  g_env.wind = {1.0f, 0.0f, 0.0f};
  loadClouds();
}

void gfx_envShutdown() {
  // The interpolators write into g_env and the ambient light, so they stop before the state is
  // reset and while the light pointer is still known.
  gfx_envStopInterpolators();
  GFX_envFree(g_env.defaultEnv);
  GFX_envFree(g_env.store);
  GFX_envFree(g_env.look);
  // The live fog planes own this array but are part of g_env, so the array is freed on its own.
  delete[] g_env.fogPlanes.planes;
  g_env = GfxEnvState{};
}

void GFX_envApply() { GFX_envApplyTo(GFX_envBase()); }

// Sets every part at once from the record, without blending. A null record turns off the sky and
// the fog planes and leaves the rest as it was. Without a render camera the camera's settings are
// skipped while the live values are still taken.
void GFX_envApplyTo(GfxEnvironment* e) {
  if (!e) {
    g_env.sky.on = 0;
    g_env.fogPlanes.on = 0;
    return;
  }
  g_env.current = e;
  HX_CAMERA* cam = gameCamera();
  if (cam) {
    HX_cameraSetClearColor(cam, e->clearColour[0], e->clearColour[1], e->clearColour[2]);
    HX_cameraSetClearTarget(cam, e->clearOn);
  }
  HX_fxFeedback(e->feedback);
  copy4(g_env.fogColour, e->fogColour);
  g_env.fogNear = e->fogNear;
  g_env.fogFar = e->fogFar;
  if (cam) {
    if (e->fogOn)
      HX_cameraFogOn(cam);
    else
      HX_cameraFogOff(cam);
    fogToCamera(cam);
  }
  g_env.bloomMode = e->bloomOn ? e->bloomMode : 0;
  copy4(g_env.bloomColour, e->bloomColour);
  HX_bloomSetMode(g_env.bloomMode);
  HX_bloomSetColour(e->bloomColour[0], e->bloomColour[1], e->bloomColour[2]);
  HX_bloomSetCutOff(e->bloomCutOff);
  if (cam) {
    // Lower limits for the clip planes: a record with both at 0 still gives a range from 1 to 2
    // instead of an empty one.
    cam->clipFar = std::max(e->cameraFar, 2.0f);
    cam->clipNear = std::max(e->cameraNear, 1.0f);
  }
  if (e->sky)
    g_env.sky = *e->sky;
  else
    g_env.sky.on = 0;
  if (e->clouds)
    g_env.clouds = *e->clouds;
  else
    g_env.clouds.on = 0;
  if (e->fogPlanes) {
    setFogPlanesCopy(e->fogPlanes);
  } else {
    g_env.fogPlanes.on = 0;
    g_env.fogPlanes.texture = nullptr;
  }
  g_env.wind = e->wind;
  gfx_cloudsSetUp(e->clouds, &e->wind);
  copy4(ambientTarget(), e->ambient);
  // The matrix goes to both local and world, so the light stands right without waiting for an
  // update of its link.
  if (g_env.shadowLight) {
    g_env.shadowLight->type = e->shadowPoint ? HX_LIGHT_POINT : HX_LIGHT_DIRECTIONAL;
    g_env.shadowLight->link.local = e->shadowMatrix;
    g_env.shadowLight->link.world = e->shadowMatrix;
    // The world context takes it whichever context is current.
    GAMENT_worldCommand(HXW_SET_SHADOW_LIGHT, g_env.shadowLight);
  }
  GameShadowDefaults shadow{};
  shadow.intensity = e->shadow[GFX_SHADOW_INTENSITY];
  shadow.distance = e->shadow[GFX_SHADOW_FOURTH];
  shadow.attenuationFar = e->shadow[GFX_SHADOW_FAR];
  shadow.attenuationNear = e->shadow[GFX_SHADOW_NEAR];
  GAMENT_setShadowDefaults(&shadow);
}

// Six parts move separately, each through towards, so a new move picks up from the values the last
// one had reached. A null env means the base environment, and without that nothing happens. Zero
// or negative seconds make a cut.
void GFX_envMoveTo(GfxEnvironment* env, float seconds) {
  GfxEnvironment* base = GFX_envBase();
  GfxEnvironment* t = env ? env : base;
  if (!t) return;
  g_env.current = t;
  const bool cut = !(seconds > 0.0f);
  const uint32_t now = TIME_getGameMs();
  const uint32_t end = now + (cut ? 0u : static_cast<uint32_t>(seconds * 1000.0f));
  // 1. ambient light.
  towards(ambientTarget(), HX_INTERP_FLOAT4, t->ambient, cut, now, end);
  // 2. bloom: a cut takes the target's mode as it stands.
  if (cut) {
    HX_interpStop(g_env.bloomColour);
    copy4(g_env.bloomColour, t->bloomColour);
    g_env.bloomFading = 0;
    HX_bloomSetColour(t->bloomColour[0], t->bloomColour[1], t->bloomColour[2]);
  } else {
    static const float kBlack[4] = {};
    // Bloom that was off starts from black, so it grows in instead of jumping to the colour left
    // from its last use.
    if (g_env.bloomMode == 0) copy4(g_env.bloomColour, kBlack);
    towards(g_env.bloomColour, HX_INTERP_FLOAT4, t->bloomMode == 0 ? kBlack : t->bloomColour, false, now, end);
    g_env.bloomFading = 1;
    g_env.bloomEnd = end;
  }
  g_env.bloomMode = t->bloomMode;
  HX_bloomSetMode(t->bloomMode);
  HX_bloomSetCutOff(t->bloomCutOff);
  // 3. sky colours.
  if (t->sky && (cut || (base && base->sky))) {
    towards(g_env.sky.horizon, HX_INTERP_FLOAT4, t->sky->horizon, cut, now, end);
    towards(g_env.sky.zenith, HX_INTERP_FLOAT4, t->sky->zenith, cut, now, end);
    towards(g_env.sky.nadir, HX_INTERP_FLOAT4, t->sky->nadir, cut, now, end);
    towards(g_env.sky.sun, HX_INTERP_FLOAT4, t->sky->sun, cut, now, end);
  }
  // 4. clouds colours.
  HxPeColourFade* clouds = cloudsColourOp();
  if (clouds && t->clouds && (cut || (base && base->clouds))) {
    float first[4], second[4];
    cloudsColours(t->clouds->colour, t->clouds->alpha, first, second);
    towards(clouds->min, HX_INTERP_FLOAT4, first, cut, now, end);
    towards(clouds->max, HX_INTERP_FLOAT4, second, cut, now, end);
  }
  // 5. fog.
  towards(g_env.fogColour, HX_INTERP_FLOAT4, t->fogColour, cut, now, end);
  towards(&g_env.fogNear, HX_INTERP_FLOAT1, &t->fogNear, cut, now, end);
  towards(&g_env.fogFar, HX_INTERP_FLOAT1, &t->fogFar, cut, now, end);
  // Interpolators only change the numbers in g_env, so the camera must be told. A cut does it here
  // once; a blend raises a flag and gfx_envStepFades repeats it each pass until the end time.
  if (cut) {
    g_env.fogFading = 0;
    fogToCamera(gameCamera());
  } else {
    g_env.fogFading = 1;
    g_env.fogEnd = end;
  }
  // 6. fog planes.
  GfxFogPlanes& c = g_env.fogPlanes;
  if (t->fogPlanes) {
    // Turned on at once, so the planes are drawn while their density is still blending. Of the
    // drift only x is blended; y and z change straight away.
    c.on = 1;
    towards(c.colour, HX_INTERP_FLOAT4, t->fogPlanes->colour, cut, now, end);
    towards(&c.density, HX_INTERP_FLOAT1, &t->fogPlanes->density, cut, now, end);
    towards(&c.drift.x, HX_INTERP_FLOAT1, &t->fogPlanes->drift.x, cut, now, end);
    c.drift.y = t->fogPlanes->drift.y;
    c.drift.z = t->fogPlanes->drift.z;
  } else {
    // Without target planes the density goes to 0 and the planes stay on, so they thin out instead
    // of vanishing; at 0 gfx_fogPlanesDraw returns early.
    const float zero = 0.0f;
    towards(&c.density, HX_INTERP_FLOAT1, &zero, cut, now, end);
  }
}

void GFX_envCut(GfxEnvironment* env) { GFX_envMoveTo(env, 0.0f); }

// Stores the record last applied or moved to, not the values on screen, so a store in the middle
// of a blend gives the blend's goal.
void GFX_envStore(GfxEnvironment* record) { GFX_envCopy(record, g_env.current); }

void GFX_envChangeLook(const GameEnvLook* look, float seconds) {
  GfxEnvironment* rec = g_env.look;
  if (!look || !rec) return;
  // The record starts as a copy of the current environment, so whatever the look does not name
  // stays as it was. When the look record is already current, the copy does nothing and it is
  // simply changed in place.
  GFX_envStore(rec);
  rec->fogFar = look->fogFar;
  for (int32_t i = 0; i < 3; i++) {
    rec->fogColour[i] = look->fogColour[i];
    rec->bloomColour[i] = look->bloomColour[i];
    rec->ambient[i] = look->ambient[i];
  }
  GFX_envMoveTo(rec, seconds);
}

void GFX_envResetToLevel() {
  if (g_env.defaultEnv) GFX_envCut(g_env.defaultEnv);
}

// Leaves the alpha as it is. Before the light is made, the call has no effect.
void GFX_setFxLightColor(float r, float g, float b) {
  if (!g_env.fxLight) return;
  g_env.fxLight->colour[0] = r;
  g_env.fxLight->colour[1] = g;
  g_env.fxLight->colour[2] = b;
}

// Ends each blend where it stands; the values do not jump to their goals. The list must name each
// address GFX_envMoveTo can blend, the clouds' two colours being handled apart because they live
// in the particle system.
void gfx_envStopInterpolators() {
  void* targets[] = {ambientTarget(),      g_env.bloomColour,       g_env.sky.horizon,    g_env.sky.zenith,
                     g_env.sky.nadir,      g_env.sky.sun,           g_env.fogColour,      &g_env.fogNear,
                     &g_env.fogFar,        g_env.fogPlanes.colour,  &g_env.fogPlanes.density,
                     &g_env.fogPlanes.drift.x};
  for (void* t : targets) HX_interpStop(t);
  if (HxPeColourFade* c = cloudsColourOp()) {
    HX_interpStop(c->min);
    HX_interpStop(c->max);
  }
  g_env.fogFading = 0;
  g_env.bloomFading = 0;
}

void gfx_envStepFades() {
  const uint32_t now = TIME_getGameMs();
  if (g_env.fogFading) {
    fogToCamera(gameCamera());
    // The signed difference stays right when the clock wraps: with the end at 0xFFFFFFF0 and now
    // at 0x10 it is 32, so the fade is over. The values go out before the test, so the last step
    // is passed on too.
    if (static_cast<int32_t>(now - g_env.fogEnd) >= 0) g_env.fogFading = 0;
  }
  if (g_env.bloomFading) {
    HX_bloomSetColour(g_env.bloomColour[0], g_env.bloomColour[1], g_env.bloomColour[2]);
    if (static_cast<int32_t>(now - g_env.bloomEnd) >= 0) g_env.bloomFading = 0;
  }
}

// --- Sky dome and fog planes -------------------------------------------------

namespace {

VEC3 normalised(const VEC3& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector comes back unchanged instead of being divided by zero.
  return l > 0.0f ? VEC3{v.x / l, v.y / l, v.z / l} : v;
}

// Normalising pushes the middle of an edge out onto the unit sphere, which is what rounds the dome
// as the triangles are split.
VEC3 midpoint(const VEC3& a, const VEC3& b) { return normalised({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}); }

// Writes one or both halves of a unit dome as plain triangles. Vertices beyond room are dropped,
// so a small buffer gives an incomplete dome and not an overrun; n counts those written.
struct DomeWriter {
  const GfxSky* sky;
  VEC3 sun;
  bool lower;
  GfxSkyVertex* out;
  uint32_t room;
  uint32_t n;

  void vertex(const VEC3& v) {
    if (n >= room) return;
    const float s = std::clamp(v.x * sun.x + v.y * sun.y + v.z * sun.z, 0.0f, 1.0f);
    GfxSkyVertex& o = out[n++];
    o.position = v;
    for (int i = 0; i < 3; i++) {
      // Colour runs along z from the horizon. At z = 1 the upper span gives exactly the zenith
      // colour; at z = -1 the lower one gives horizon - (horizon - nadir), the nadir. The sun's
      // colour is added by how far the vertex faces it.
      const float span = lower ? sky->horizon[i] - sky->nadir[i] : sky->zenith[i] - sky->horizon[i];
      o.colour[i] = std::min(1.0f, s * sky->sun[i] + v.z * span + sky->horizon[i]);
    }
    o.colour[3] = 1.0f;
  }

  void triangle(const VEC3& a, const VEC3& b, const VEC3& c, int32_t level) {
    if (level <= 0) {
      vertex(a), vertex(b), vertex(c);
      return;
    }
    // Splits into three corner triangles and a middle one, so each level makes four times as many.
    const VEC3 ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
    triangle(a, ab, ca, level - 1);
    triangle(ab, b, bc, level - 1);
    triangle(ca, bc, c, level - 1);
    triangle(ab, bc, ca, level - 1);
  }

  void half(const VEC3& apex, int32_t level) {
    const VEC3 eq[4] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 4; i++) triangle(eq[i], eq[(i + 1) % 4], apex, level);
  }
};

}  // namespace

VEC3 gfx_skySunDirection(const GfxSky* sky) {
  const HX_LIGHT* sun = gfx_envSceneSun();
  if (!sun) return sky->sunDirection;
  // The sun's row 2 axis turned round. The scene's sun wins over the direction stored in the sky,
  // which serves when there is none.
  const float* z = sun->link.world.m[2];
  return {-z[0], -z[1], -z[2]};
}

namespace {

void renderStateForScreen(HX_TEXTURE* texture) {
  HX_stateReset();
  HX_stateSetCullMode(0);
  HX_stateSetTexture(0, texture);
  HX_stateZTestOff();
  HX_stateZWriteOff();
  HX_stateSetBlendMode(8);
  HX_stateLightingOff();
  HX_stateSetStageOp(0, 1);
}

}  // namespace

uint32_t gfx_skyVertexCount(const GfxSky* sky) {
  // Four triangles of 3 vertices, times 4 for each level: level 2 gives 3 x 4 x 4 x 4 = 192, or
  // 384 with the lower half. This must match what DomeWriter produces, as gfx_skyDraw sizes its
  // buffer by it.
  uint32_t n = 3;
  for (int32_t i = 0; i <= std::max(sky->level, 0); i++) n *= 4;
  return sky->nadirOn ? 2 * n : n;
}

uint32_t gfx_skyDome(const GfxSky* sky, const VEC3* sun, GfxSkyVertex* out, uint32_t room) {
  DomeWriter w{sky, sun ? *sun : sky->sunDirection, false, out, room, 0};
  w.half({0, 0, 1}, sky->level);
  if (sky->nadirOn) {
    w.lower = true;
    w.half({0, 0, -1}, sky->level);
  }
  return w.n;
}

void gfx_skyDraw(const VEC3* camera) {
  GfxSky& sky = g_env.sky;
  if (!sky.on || !camera) return;
  sky.centre = *camera;
  const uint32_t count = gfx_skyVertexCount(&sky);
  std::vector<GfxSkyVertex> v(count);
  const VEC3 sun = gfx_skySunDirection(&sky);
  const uint32_t n = gfx_skyDome(&sky, &sun, v.data(), count);
  HX_stateReset();
  HX_stateSetCullMode(0);
  HX_stateLightingOff();
  // Without depth writes the dome cannot hide geometry drawn after it, whatever its radius.
  HX_stateZWriteOff();
  if (!HX_immBegin(HX_IMM_TRIANGLES, 0, n, 0, nullptr, 0, 0, 0, __FILE__, __LINE__)) return;
  for (uint32_t i = 0; i < n; i++) {
    const GfxSkyVertex& x = v[i];
    HX_immColour(x.colour[0], x.colour[1], x.colour[2], x.colour[3]);
    // The dome moves with the eye, so the player cannot come nearer to it.
    HX_immVertex(camera->x + x.position.x * sky.radius, camera->y + x.position.y * sky.radius,
                 camera->z + x.position.z * sky.radius);
  }
  HX_immEnd();
}

// Brings a value back into 0 to 1: 1.25 becomes 0.25 and -0.25 becomes 0.75. Exactly 1 is left
// alone.
float gfx_fogWrap(float value) {
  if (value > 1.0f) return value - std::floor(value);
  if (value < 0.0f) return value - std::trunc(value) + 1.0f;
  return value;
}

void gfx_fogPlanesDraw(const MTX* previous, const MTX* current, float fov, float frameSeconds) {
  GfxFogPlanes& c = g_env.fogPlanes;
  GfxEnvironment* base = GFX_envBase();
  if (!base || !c.on || !(c.density != 0.0f) || c.count <= 0 || !previous || !current) return;
  // 1-2. the camera's motion since the last frame, the drift moving it on.
  MTX M = *previous;
  const VEC3 drift = c.autoDrift ? g_env.wind : c.drift;
  // Makes the drift independent of the frame rate: it counts per thirtieth of a second, so at 60
  // frames a second k is 0.5.
  const float k = 30.0f * frameSeconds;
  M.m[3][0] += drift.x * k;
  M.m[3][1] += drift.y * k;
  M.m[3][2] += drift.z * k;
  MTX inv, R;
  // The previous camera's inverse, combined with the current matrix, leaves just the movement
  // between the two. Without an inverse the planes are not drawn or moved this frame.
  if (!MTX_inverse(&M, &inv)) return;
  MTX_multiply(current, &inv, &R);
  // 3. its angles.
  const float s = std::asin(std::clamp(R.m[0][2], -1.0f, 1.0f));
  const float kc = std::cos(s);
  float t, r;
  // With the cosine near 0 two of the angles turn about the same axis and the divisions fail, so
  // one is set to 0 and the other takes the whole turn.
  if (std::fabs(kc) > 0.0005f) {
    t = std::atan2(-R.m[1][2] / kc, R.m[2][2] / kc);
    r = std::atan2(-R.m[1][0] / kc, R.m[0][0] / kc);
  } else {
    t = 0.0f;
    r = std::atan2(R.m[1][0], R.m[1][1]);
  }
  // 4. the planes' motion.
  const float a = t + 0.1f * R.m[3][1];
  const float b = s - 0.1f * R.m[3][0];
  const float cr = -r;
  const float d = 0.1f * R.m[3][2];
  const float e = std::tan(fov / 2.0f);
  // 5. one screen-space batch; a count beyond the batch's room is cut to it.
  renderStateForScreen(base->fogPlanes ? base->fogPlanes->texture : nullptr);
  const int32_t planes = std::min<int32_t>(c.count, GFX_FOG_PLANES_MAX);
  if (!HX_immBegin(HX_IMM_TRIANGLES, 1, 6u * static_cast<uint32_t>(planes), 1, nullptr, 0, 0, 0, __FILE__, __LINE__))
    return;
  static const float kCorners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int32_t i = 0; i < planes; i++) {
    GfxFogPlane& p = c.planes[i];
    const float cs = std::cos(p.angle), sn = std::sin(p.angle);
    // The shift is turned into the plane's own axes by its angle, so that the texture moves the
    // right way on screen even after the camera has rolled.
    p.u += b * cs - a * sn;
    p.v += a * cs + b * sn;
    p.depth -= d;
    p.angle += cr;
    // Taken from the depth before it is wrapped, while the alpha below uses the wrapped depth.
    const float G = p.depth * e;
    p.u = gfx_fogWrap(p.u);
    p.v = gfx_fogWrap(p.v);
    p.depth = gfx_fogWrap(p.depth);
    // Full density at depth 0.5, half at 0.25 and none at 0 or 1. A plane is therefore invisible
    // at the moment its depth wraps from one end to the other.
    const float alpha = c.density * (1.0f - 2.0f * std::fabs(p.depth - 0.5f));
    const float ca = std::cos(p.angle), sa = std::sin(p.angle);
    for (const auto& corner : kCorners) {
      const float x = corner[0], y = corner[1];
      HX_immColour(c.colour[0], c.colour[1], c.colour[2], alpha);
      HX_immTexCoord(0, p.u + G * (x * ca - y * sa), p.v + G * (x * sa + y * ca));
      HX_immVertex(x, y, 1.0f);
    }
  }
  HX_immEnd();
}
