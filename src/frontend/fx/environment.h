// Environments: the look of a segment (clear colour, fog, ambient light,
// bloom, shadow light, clip planes, feedback strength, sky dome, clouds, wind
// and fog planes). Each location owns a list of them read from its level and
// segment scripts; the first is the base environment, applied when the
// segment is activated, and scripts cut or blend to the others.
#pragma once
#include <cstdint>
#include <string>

#include "shell/core/maths.h"

struct HX_TEXTURE;
struct LocationBlock;
struct LocationGameData;

struct GfxSky {
  int32_t on;  // 1
  float horizon[4];  // 0.3, 0.3, 0.4
  float zenith[4];   // 0.5, 0.5, 0.7
  float sun[4];      // 0.5, 0.4, 0.3
  VEC3 sunDirection;  // 1, 0, 0
  float radius;       // 900
  int32_t level;      // 2, the dome's subdivision
  int32_t nadirOn;
  float nadir[4];
  VEC3 centre;  // set at drawing time
};

struct GfxClouds {
  int32_t on;  // 1
  float radius;  // 200
  float height;  // 80
  float depth;   // 20
  float speed;
  float size;  // 50
  float spin;
  VEC3 centre;
  int32_t colourFromFog;
  float colour[3];  // 0.1 each
  float alpha;      // 0.8
};

struct GfxFogPlane {
  float u, v, depth, angle;
};

struct GfxFogPlanes {
  int32_t on;  // 1
  int32_t count;
  HX_TEXTURE* texture;  // one reference held
  int32_t autoDrift;    // 1, cleared by an explicit drift
  VEC3 drift;
  float density;  // 0.5
  float spare;
  float colour[4];  // 1, 1, 1, 1
  GfxFogPlane* planes;  // count planes
};

struct GfxEnvironment {
  GfxEnvironment* next;
  std::string name;  // kept whole: scripts compare complete names
  float clearColour[4];
  int32_t clearOn;
  float ambient[4];
  int32_t fogOn;
  float fogColour[4];  // r, g, b, alpha
  float fogNear;
  float fogFar;  // 100
  int32_t bloomOn;
  int32_t bloomMode;
  float bloomCutOff;
  float bloomColour[4];
  float shadow[4];  // intensity 1, the fourth value 1, attenuation near 1, far 10
  int32_t shadowPoint;
  MTX shadowMatrix;  // identity
  float feedback;
  float cameraNear;  // 1
  float cameraFar;   // 1000
  VEC3 wind;         // 1, 0, 0
  GfxSky* sky;
  GfxClouds* clouds;
  GfxFogPlanes* fogPlanes;
};

enum { GFX_SHADOW_INTENSITY = 0, GFX_SHADOW_FOURTH = 1, GFX_SHADOW_NEAR = 2, GFX_SHADOW_FAR = 3 };

// A record with the defaults; GFX_envNewInList appends one to the current
// location's list (none without a location list).
GfxEnvironment* GFX_envNew();
GfxEnvironment* GFX_envNewInList();
// Frees an environment alone, or a whole list from its first record, with
// the sky, clouds and fog-plane records each owns.
void GFX_envFree(GfxEnvironment* env);
void GFX_envFreeList(GfxEnvironment* first);

// The records an environment creates on the first key that touches them.
GfxSky* gfx_envSky(GfxEnvironment* env);
GfxClouds* gfx_envClouds(GfxEnvironment* env);
GfxFogPlanes* gfx_envFogPlanes(GfxEnvironment* env);
// Rebuilds the plane array for count planes (plane i at i / count), at most
// GFX_FOG_PLANES_MAX.
void gfx_fogPlanesSetCount(GfxFogPlanes* planes, int32_t count);

// Copies `from` into `to` with copies of its own of the sky, clouds and
// fog-plane records (the texture by reference), so `to` outlives the
// location `from` belongs to. `to` keeps its place in its list.
void GFX_envCopy(GfxEnvironment* to, const GfxEnvironment* from);

// The current location's data and its base environment (first of its list).
LocationGameData* gfx_envLocation();
// Uses the given location data in place of the current location's (a
// location of its own for tools and tests); null goes back.
void gfx_envUseLocation(LocationGameData* data);
// The location block whose names the settings read (its segment's table)
// and whose scene holds the sun: the one given with its data, else the
// current location.
LocationBlock* gfx_envLocationBlock();
// Uses a location block and its data in place of the current location's:
// the one being activated, which becomes the current location only after
// its activation has loaded and applied its environment. Null, null goes
// back.
void GFX_envUseLocation(LocationBlock* at, LocationGameData* data);
GfxEnvironment* GFX_envBase();

struct HX_LIGHT;
struct GameEnvLook;

// What the environments last gave the renderer, and the drawing copies of
// the sky, clouds and fog planes that the effects pass draws.
struct GfxEnvState {
  GfxEnvironment* current;
  GfxEnvironment* defaultEnv;
  GfxEnvironment* store;
  GfxEnvironment* look;  // the record GFX_envChangeLook blends to
  GfxSky sky;
  GfxClouds clouds;
  GfxFogPlanes fogPlanes;  // its planes are its own; its texture is not used
  float fogColour[4];
  float fogNear, fogFar;
  int32_t fogFading;
  uint32_t fogEnd;
  float bloomColour[4];
  int32_t bloomMode;
  int32_t bloomFading;
  uint32_t bloomEnd;
  float ambient[4];  // when there is no ambient light to take it
  VEC3 wind;
  HX_LIGHT* ambientLight;  // the game context's, set by the effects' start-up
  HX_LIGHT* shadowLight;
  HX_LIGHT* fxLight;
  uint16_t cloudsSystem;  // system "Clouds" of the sky effect, 0 without
};
GfxEnvState* gfx_envState();

// The current location's scene light "sun" (the light of that name from its
// scene file), null without one. gfx_envUseScene names the scene file in
// place of the location's (tools and tests); null goes back.
HX_LIGHT* gfx_envSceneSun();
void gfx_envUseScene(const char* path);

// The default and store environments and the drawing copies (sky and fog
// planes off); the shut-down frees them.
void gfx_envInit();
void gfx_envShutdown();

// Applies the current location's base environment (GFX_envApplyTo for a
// given one); with none, the sky and fog planes are switched off.
void GFX_envApply();
void GFX_envApplyTo(GfxEnvironment* env);
// Blends to env (the base environment when null) over `seconds`; 0 is a cut.
void GFX_envMoveTo(GfxEnvironment* env, float seconds);
void GFX_envCut(GfxEnvironment* env);
// Copies the current environment into `record` (copies of its own).
void GFX_envStore(GfxEnvironment* record);
void GFX_envResetToLevel();
// Takes the current environment with the given fog distance and fog, bloom
// and ambient colours and blends to it over `seconds` (a boss fight's change
// of look, asked for by scripts). It uses a record of its own, so what a
// script stored stays as it was.
void GFX_envChangeLook(const GameEnvLook* look, float seconds);
void GFX_setFxLightColor(float r, float g, float b);
// The clouds system: stopped with no clouds or clouds off, else reset, set up
// from the clouds record, the wind and the base environment's fog colour, and
// started (applied with the environment).
void gfx_cloudsSetUp(const GfxClouds* clouds, const VEC3* wind);
void gfx_cloudsStop();
// The sky effect's file, loaded at start-up into the game's particle engine.
extern const char GFX_SKY_EFFECT[];
// Stops every interpolator of the environment values.
void gfx_envStopInterpolators();
// While fog or bloom fade, hands their present values to the camera and the
// renderer; a fade ends at its end time (once per effects pass).
void gfx_envStepFades();

// The sky dome: the upper half's four spherical triangles, each split `level`
// times into four (4^(level+1) x 3 vertices; the lower half the same when the
// nadir is on). Writes up to `room` positions on the unit sphere and their
// colours (alpha 1, each component capped at 1) and answers the count.
struct GfxSkyVertex {
  VEC3 position;
  float colour[4];
};
uint32_t gfx_skyVertexCount(const GfxSky* sky);
// The direction the dome is lit from: the negated Z axis of the scene light
// "sun" when the location has one, else the sky record's own.
VEC3 gfx_skySunDirection(const GfxSky* sky);
uint32_t gfx_skyDome(const GfxSky* sky, const VEC3* sunDirection, GfxSkyVertex* out, uint32_t room);
// Draws the sky copy's dome around the camera position (effects pass).
void gfx_skyDraw(const VEC3* cameraPosition);

// A fog plane's coordinate wrap: above 1 keeps its fraction, below 0 becomes
// value - its integer part + 1; 0 and 1 stay.
float gfx_fogWrap(float value);
// The most planes one batch takes (six vertices each).
enum { GFX_FOG_PLANES_MAX = 256 };
// Moves the fog-plane copy by the camera's motion between the previous and
// the current camera matrix and draws its planes (effects pass).
void gfx_fogPlanesDraw(const MTX* previous, const MTX* current, float fov, float frameSeconds);
