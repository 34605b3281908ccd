// The render-state record and the cache in front of the device.
//
// One record, `HX_RENDERSTATE`, serves two purposes. While a render callback
// draws, it is the cache's record of what the device holds: every state
// change of the renderer goes through an hx_rs* setter, which compares the
// wanted value with the recorded one and calls the device only on a change.
// Between render callbacks (while the game updates) modules use the same
// record as a pending state: HX_stateReset and the HX_state* setters write
// fields only, and the immediate-mode batch copies the record when it closes.
// Every render callback starts with hx_rsResetAll, which brings record and
// device back into agreement.
//
// Main thread only; the pending-state setters must not run while a render
// callback draws.
#pragma once
#include <cstdint>

#include "platform/gfx.h"
#include "shell/core/maths.h"

struct HX_TEXTURE;
// A texture-coordinate program: its words, commands followed by operands.
typedef uint32_t HX_TEXPROG;
struct HX_VSHADER;
struct HX_PSHADER;
struct HX_VIEWPORT;
struct HX_SURFACE;
struct HX_CAMERA;

enum { HX_RS_STAGES = 4, HX_RS_STREAMS = 8 };

// Values written into a cached entry so that the next set reaches the device.
constexpr uintptr_t HX_RS_STALE_POINTER = 0x12345678u;
constexpr uintptr_t HX_RS_STALE_STREAM = 0x12345u;
constexpr uint32_t HX_RS_STALE_FLAGS = 0x1234u;
constexpr int32_t HX_RS_STALE_MODE = -1;

struct HX_RSSTAGE {
  HX_TEXTURE* texture;
  int32_t texTransformKind;
  uint8_t texCoordIndex;
  int32_t addressU, addressV;  // 0 wrap, 1 clamp, 2 mirror, 3 border
  int32_t minFilter;           // 0 point, 1 point with mip-maps, 2 linear, 3 anisotropic
  int32_t magFilter;           // 0 point, 1 linear
  int32_t stageOp;             // combine mode, -1 = stage off
  const HX_TEXPROG* texProg;
  uint32_t texTransformFlags;
  uint32_t resultArg;
  uint32_t colourOp, colourArg0, colourArg1, colourArg2;
  uint32_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
  const void* paletteEntry;  // the palette last loaded for the stage, or null
  uint16_t frame;            // frame of a multi-frame texture bound to the stage
};

struct HX_RENDERSTATE {
  HX_VSHADER* vertexShader;
  PfGfxVertexDecl* vertexDecl;
  uint32_t fvf;
  HX_PSHADER* pixelShader;
  int32_t wireframe;
  PfGfxIndexBuffer* indices;
  uintptr_t indexBase;
  uint32_t streamCount;
  PfGfxVertexBuffer* streams[HX_RS_STREAMS];
  uint32_t strides[HX_RS_STREAMS];
  int32_t cameraSlot;  // slot bit of the camera being drawn, -1 when none
  int32_t zTest, zWrite, alphaTest;
  uint8_t alphaRef;
  int32_t colourWrite[4];  // red, green, blue, alpha
  int32_t cullMode;        // 0 none, 1 counter-clockwise, 2 clockwise
  int32_t blendMode;       // 0 to 16
  int32_t lighting;
  HX_VIEWPORT* viewport;
  HX_SURFACE* target;
  HX_RSSTAGE stages[HX_RS_STAGES];
  int32_t clockNumber;  // which frame clock drives animated textures
  int32_t fog;
};

// The record (device state while drawing, pending state between frames) and
// the matrices held beside it.
extern HX_RENDERSTATE hx_renderState;
extern const MTX* hx_rsWorld;
extern const MTX* hx_rsView;
extern const MTX* hx_rsProjection;
// Transpose of world x view x projection, rebuilt on every matrix change.
extern MTX hx_worldViewProj;
// The camera given to the last target selection, or null.
extern HX_CAMERA* hx_rsCurrentCamera;
// Set while a material pass or a snapshot is applied: the front-buffer
// texture then stands for the previous picture.
extern int32_t hx_materialPassMarker;
// Set by the present while it selects the back buffer: no depth surface.
extern int32_t hx_presentMarker;
// A static identity matrix.
extern const MTX hx_rsIdentity;

// ---- Pending state --------------------------------------------------------

// Immediate-mode defaults: matrices identity, no pixel shader, depth test and
// write on, alpha test off, alpha reference 0, fog off, cull none, blend 0,
// lighting off, no viewport or target, clock 0; stage i reads set i with
// wrap addressing, linear filters and combine mode 0. Vertex input and the
// camera slot are kept.
void HX_stateReset();
void HX_stateSetPixelShader(HX_PSHADER* shader);
void hx_rsSetCameraSlot(int32_t slotBit);
void HX_stateZTestOn();
void HX_stateZTestOff();
void HX_stateZWriteOn();
void HX_stateZWriteOff();
void HX_stateAlphaTestOn();
void HX_stateAlphaTestOff();
void HX_stateSetAlphaRef(uint8_t ref);
void HX_stateSetCullMode(int32_t mode);
void HX_stateSetFog(int32_t on);
void HX_stateFogOn();
void HX_stateFogOff();
void HX_stateSetBlendMode(int32_t mode);
void HX_stateLightingOn();
void HX_stateLightingOff();
// A texture cycle is stored as the frame current now.
void HX_stateSetTexture(uint32_t stage, HX_TEXTURE* texture);
void HX_stateSetTexTransform(uint32_t stage, int32_t kind, const HX_TEXPROG* program);
void HX_stateSetTexCoordIndex(uint32_t stage, uint32_t index);
void HX_stateSetAddressU(uint32_t stage, int32_t mode);
void HX_stateSetAddressV(uint32_t stage, int32_t mode);
void HX_stateSetMinFilter(uint32_t stage, int32_t filter);
void HX_stateSetMagFilter(uint32_t stage, int32_t filter);
void HX_stateSetStageOp(uint32_t stage, int32_t mode);
void HX_stateSetTexTransformFlags(uint32_t stage, uint32_t flags);

// ---- The cache ------------------------------------------------------------
// Stage arguments are taken modulo 256 and must be 0 to 3.

void hx_rsSetVertexShader(HX_VSHADER* shader);
// Answers the device's result; forgets the vertex format.
int32_t hx_rsSetVertexDecl(PfGfxVertexDecl* decl);
// Forgets the declaration.
void hx_rsSetFvf(uint32_t fvf);
void hx_rsSetPixelShader(HX_PSHADER* shader);
void hx_rsWireframeOn();
void hx_rsWireframeOff();
void hx_rsSetIndices(PfGfxIndexBuffer* indices, uintptr_t base);
// A buffer above the bound count raises the count to stream + 1.
void hx_rsSetStream(uint32_t stream, PfGfxVertexBuffer* buffer, uint32_t stride);
// Unsets every bound stream from n upward; count := n.
void hx_rsSetStreamCount(uint32_t n);
void hx_rsZTestOn();
void hx_rsZTestOff();
void hx_rsZWriteOn();
void hx_rsZWriteOff();
void hx_rsSetAlphaTest(int32_t on);
void hx_rsAlphaTestOn();
void hx_rsSetAlphaRef(uint8_t ref);
void hx_rsSetCullMode(int32_t mode);
void hx_rsLightingOn();
void hx_rsLightingOff();
void hx_rsColourWriteRed(int32_t on);
void hx_rsColourWriteGreen(int32_t on);
void hx_rsColourWriteBlue(int32_t on);
void hx_rsColourWriteAlpha(int32_t on);
// Writes the colour mask whatever the device holds.
void hx_rsColourWriteApply();
// Sets the device only while the stage's transform kind is 0.
void hx_rsSetTexCoordIndex(uint32_t stage, uint32_t index);
void hx_rsSetTexTransformFlags(uint32_t stage, uint32_t flags);
uint32_t hx_rsGetTexTransformFlags(uint32_t stage);
void hx_rsSetResultArg(uint32_t stage, uint32_t arg);
void hx_rsSetColourOp(uint32_t stage, uint32_t value);
void hx_rsSetColourArg0(uint32_t stage, uint32_t value);
void hx_rsSetColourArg1(uint32_t stage, uint32_t value);
void hx_rsSetColourArg2(uint32_t stage, uint32_t value);
void hx_rsSetAlphaOp(uint32_t stage, uint32_t value);
void hx_rsSetAlphaArg0(uint32_t stage, uint32_t value);
void hx_rsSetAlphaArg1(uint32_t stage, uint32_t value);
void hx_rsSetAlphaArg2(uint32_t stage, uint32_t value);
int32_t HX_getOffscreenEnabled();
void HX_setOffscreenEnabled(int32_t on);

// Translating setters.
// Blend modes 0 to 16 (2 to 5 unsupported); also sets the fog for the mode.
void hx_rsSetBlendMode(int32_t mode);
// Stage combine modes -1 to 15.
void hx_rsSetStageOp(uint32_t stage, int32_t mode);
void hx_rsSetAddressU(uint32_t stage, int32_t mode);
void hx_rsSetAddressV(uint32_t stage, int32_t mode);
void hx_rsSetMinFilter(uint32_t stage, int32_t filter);
void hx_rsSetMagFilter(uint32_t stage, int32_t filter);
void hx_rsSetTexture(uint32_t stage, HX_TEXTURE* texture);
// Texture-transform kinds 0 to 4 and 6.
void hx_rsSetTexTransform(uint32_t stage, int32_t kind, const HX_TEXPROG* program);
// The frame (palette) of each bound multi-frame texture; a frame at or above
// a texture's palette count selects frame 0.
void hx_rsSetTextureFrame(uint32_t frame);
// Matrices: the comparing setters compare the pointer only.
void hx_rsSetWorld(const MTX* m);
void hx_rsSetView(const MTX* m);
void hx_rsSetProjection(const MTX* m);
void hx_rsForceWorld(const MTX* m);
void hx_rsForceView(const MTX* m);
void hx_rsForceProjection(const MTX* m);
// Selects the target (null: the frame target) and the viewport clipped to it;
// 0 when the clipped viewport is empty (the camera gets its empty-viewport
// flag), else 1 after the camera's projection (identity without camera).
int32_t hx_rsSetTarget(HX_CAMERA* camera, HX_SURFACE* surface, HX_VIEWPORT* viewport);
void hx_rsSetRenderTarget(HX_SURFACE* surface);
void hx_rsSetViewport(HX_VIEWPORT* viewport);

// Whole-cache operations.
void hx_rsResetAll();
void hx_rsInvalidate();
void hx_rsApplyState(const HX_RENDERSTATE* snapshot);

// A one-texel black frame around an n x n target, for shadow maps on a
// device without border addressing.
void hx_shadowMapBorder(float size);
// Its eight screen-space vertices (x, y, z, rhw), made at the first call.
const float (*hx_shadowMapBorderVertices())[4];

// Clears the record, the matrices and the border latch (module start).
void hx_renderStateInit();

// The low 8 bits of channel x 255 truncated toward zero (no clamping); a
// value too large for any integer, or not a number, gives 0.
uint32_t hx_channelByte(float channel);
// The bits of a float, as render states that take floats want them.
uint32_t hx_floatWord(float f);
