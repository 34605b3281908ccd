// The particle operator kinds and their data blocks, the noise field and
// the helpers the operators share.
#pragma once
#include <cstdint>

#include "render/draw/renderstate.h"
#include "render/particles/particles.h"

struct HX_TEXTURE;
struct HX_IMM;

enum : int32_t {
  HX_PE_POINTEMITTERS = 0,
  HX_PE_RINGEMITTER = 1,
  HX_PE_TICKAGE = 2,
  HX_PE_WIND = 3,
  HX_PE_DRAG = 4,
  HX_PE_UPDATEPOS_VEL = 6,
  HX_PE_KILLBYAGE = 8,
  HX_PE_KILLBYDISTANCE = 9,
  HX_PE_JITTER = 10,
  HX_PE_COLORFADEOUT = 11,
  HX_PE_ALPHAFADEOUT = 12,
  HX_PE_RGBACOLORINIT = 13,
  HX_PE_AXISCOLLIDER = 14,
  HX_PE_WOBBLE = 15,
  HX_PE_LINEEMITTERS = 16,
  HX_PE_PLANEEMITTERS = 17,
  HX_PE_NOISE2DWIND = 18,
  HX_PE_COLORFADEUPDOWN = 19,
  HX_PE_ALPHAFADEUPDOWN = 20,
  HX_PE_GLOBALINCLUDE = 21,
  HX_PE_RENDERSTRIP = 22,
  HX_PE_SPHERECOLLIDER = 23,
  HX_PE_RENDERBILLBOARDS = 24,
  HX_PE_RENDERSTRIPSEGMENTS = 25,
  HX_PE_PULLALONG = 26,
  HX_PE_PUSHALONG = 27,
  HX_PE_STEP = 28,
  HX_PE_INSERTDEGENERATE = 29,
  HX_PE_GRIDEMITTER = 30,
  HX_PE_SETRENDERSTATES = 31,
  HX_PE_STATERESET = 32,
  HX_PE_RENDERTOFFEE = 33,
  HX_PE_RENDERFLATQUAD = 34,
  HX_PE_WINDENTITY = 35,
  HX_PE_UVPLANEPROJECT = 36,
  HX_PE_ARCEMITTER = 37,
  HX_PE_VORTEX = 38,
  HX_PE_RENDERRAIN = 39,
  HX_PE_INITVELOCITYSCALE = 40,
  HX_PE_RENDERKITE = 41,
  HX_PE_INITLIFESPANSCALE = 42,
  HX_PE_SCALEUPDOWN = 43,
  HX_PE_INITSCALESCALE = 44,
};

typedef int32_t (*HxPeCompareFn)(float a, float b);
typedef void (*HxPeHitFn)(HxPeSystem* system, float x, float y, float z, void* self);

int32_t hx_PE_compareGreater(float a, float b);
int32_t hx_PE_compareLess(float a, float b);

// Noise field.
struct HxPeNoise {
  int32_t width, height;
  float* data;  // row-major, row stride = height; worked out when first read
  float* work;  // five 32 x 32 lattices, one per octave, then a fraction and a cell per column
  int32_t filled;  // data holds the field of the lattices
};
HxPeNoise* HX_PE_noiseCreate(int32_t width, int32_t height);
void HX_PE_noiseFree(HxPeNoise* noise);
// Draws the octaves' lattices from the generator (the octave count is not
// used); the field follows from them when first read.
void HX_PE_noiseFill(HxPeNoise* noise, int32_t octaves);
// The field, worked out first when it is not yet.
const float* HX_PE_noiseField(HxPeNoise* noise);
float HX_PE_noiseSample(HxPeNoise* noise, int32_t x, int32_t y);

// The head of every data block that carries its own transform link.
struct HxPeLinked {
  HX_MTXLINK link;
  int32_t linked;
};

struct HxPeKillDistance {
  HX_MTXLINK link;
  int32_t linked;
  float distance;
  HxPeCompareFn compare;
};
struct HxPeColourInit {
  float colour[4];
};
struct HxPeColourFade {
  float up, down;
  float min[4], max[4], range[4];
};
struct HxPeScalarFade {  // ALPHAFADEUPDOWN and SCALEUPDOWN
  float up, down, min, max, range;
};
struct HxPeFadeOut {  // kinds 11 and 12
  float end;
};
struct HxPeInitScale {  // kinds 40, 42, 44
  float min, max;
};
struct HxPeGlobalInclude {
  int32_t id;
  int32_t on;
};
struct HxPeInsertDegenerate {
  float lifespan;
};
struct HxPeAxisCollider {
  HX_MTXLINK link;
  int32_t linked;
  HX_MTXLINK* follow;
  HxPeHitFn hit;
  int32_t axis;
  HxPeCompareFn compare;
  VEC3 position;
  float bounce;
};
struct HxPeSphereCollider {
  HX_MTXLINK link;
  int32_t linked;
  HX_MTXLINK* follow;
  HxPeHitFn hit;
  int32_t outside;
  float radius, bounce;
  VEC3 position;
  int32_t useSystem;
  HxPeCompareFn compare;
};
struct HxPeUvPlane {
  HX_MTXLINK link;
  int32_t linked;
  VEC3 pos, up, dir;
  float width, height;
};

// Emitters.
struct HxPePointEmitter {
  HX_MTXLINK link;
  int32_t linked;
  float lifespan, rate, acc;
  VEC3 position, velocity;
};
struct HxPeRingEmitter {
  HX_MTXLINK link;
  int32_t linked;
  int32_t matrix;
  float lifespan, rate, acc;
  VEC3 centre;
  float radius;
  int32_t segments;
  float tangential, radial, axial;
  int32_t segment;
  float spin, angle;
  int32_t degenerate, closed;
  float inertia;
};
struct HxPeArcEmitter {
  HX_MTXLINK link;
  int32_t linked;
  float lifespan, rate, acc;
  VEC3 centre;
  float radius, from, to;
  float tangential, radial, axial;
  int32_t matrix;
};
struct HxPeLineEmitter {
  HX_MTXLINK link;
  int32_t linked;
  float lifespan, rate, acc;
  VEC3 p1, velocity, p2;
  float inertia;
  VEC3 prev1, prev2;
};
struct HxPePlaneEmitter {
  HX_MTXLINK link;
  int32_t linked;
  float lifespan, rate, acc;
  VEC3 c1, velocity, c2;
};
struct HxPeGridEmitter {
  float lifespan;
  VEC3 p1, p2, size;
  int32_t columns, rows;
};

// Forces.
struct HxPeVector {  // WIND, STEP, kind 10
  VEC3 v;
};
struct HxPePower {  // DRAG, PULLALONG, PUSHALONG
  float power;
};
struct HxPeWobble {
  float phase, speed, frequency;
  VEC3 amplitude;
};
struct HxPeNoiseWind {
  VEC3 scale, power;
  float time, speed;
  HxPeNoise* noise;
};
struct HxPeWindEntity {
  HX_MTXLINK link;
  int32_t linked;
  float power;
  int32_t perParticle;
};
struct HxPeVortex {
  HX_MTXLINK link;
  int32_t linked;
  float attraction, tangential, axial, inner, outer;
};

// Render states and outputs.
struct HxPeRenderStates {
  int32_t contextId;
  int32_t zTest, zWrite, alphaTest;
  uint8_t alphaRef;
  int32_t cull, blend, lighting, fog, priority;
  int32_t borrowed;
  HX_TEXTURE* texture;
  int32_t texKind;
  const HX_TEXPROG* texProg;
  int32_t addressU, addressV;
  int32_t minFilter, magFilter, stageOp;
  HX_CAMERA* camera;
};
struct HxPeStateReset {
  int32_t word;
};
struct HxPeBillboards {
  int32_t randRot;
  float size, rotSpeed;
};
struct HxPeFlatQuad {
  float size, rotSpeed;
};
struct HxPeKite {
  float size, power, zBias;
};
struct HxPeToffee {
  float size, power, zBias;
  float inColour[4], outColour[4];
};
struct HxPeStrip {
  float vTile;
};
struct HxPeStripSegments {
  int32_t perRing, closed;
  float uTile, vTile, vScroll, vOffset;
};
struct HxPeRain {
  HX_MTXLINK link;
  int32_t linked;
  float width, height, uScroll, vScroll, uStride, vStride, uScale, vScale;
  VEC3 direction;
  float colour[4], fadeColour[4];
  float nearDist, middleDist, farDist;
  float uOffset, vOffset;
};

// Builds UVPLANEPROJECT's projection frame from its origin, up and direction.
void hx_PE_uvPlaneSetup(HxPeUvPlane* data);

// The kind's function groups, filled into the table by HX_PE_registerOps.
void hx_PE_registerBehaviourOps(HxPeOpTable* table);
void hx_PE_registerEmitterOps(HxPeOpTable* table);
void hx_PE_registerOutputOps(HxPeOpTable* table);

// Shared by operators: the initialisation step (stream mask into the
// system's required mask), the link callbacks and the colour packing.
void hx_PE_opInit(HxPeSystem* system, HxPeOp* op, uint32_t streams);
void hx_PE_opUnlinkData(HxPeSystem* system, HxPeOp* op);
void hx_PE_opRelinkData(HxPeSystem* system, HxPeOp* op);
// Each component truncated and held to 0..255, alpha in the top byte.
uint32_t hx_PE_packColour(float r, float g, float b, float a);
// A float as a 32-bit integer, truncated toward zero and held to the
// integer's range (not-a-number gives 0): file values and accumulators can
// hold anything.
int32_t hx_PE_toInt(float x);
// The last batch an output opened (for diagnostics and checks).
HX_IMM* hx_PE_lastBatch();
