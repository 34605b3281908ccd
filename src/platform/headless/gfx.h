// The headless graphics backend and what the graphics front end shows to
// tests: a device that executes nothing and answers from a named profile of
// adapters, modes, caps and formats; every state of the device; the refusals
// with their messages; and the trace of calls.
//
// Profiles: "gl-default" (the default: one HAL adapter, no power-of-two
// rule, border addressing, depth bias, vertex and pixel shaders 2.0, 16
// streams, 8 stages, no P8, DXT1/3/5), "pow2-only", "no-border", "p8-ok",
// "old-vs" (no hardware vertex processing, vertex shaders 0.0, pixel shaders
// 1.1, 4 streams, 4 stages), "vs-1-1" (vertex shaders 1.1 with 96 constant
// registers), "no-hal" (a reference device only) and
// "windowed-other-format" (the HAL renders windowed only in R5G6B5 while the
// desktop is X8R8G8B8). Every profile has one adapter whose desktop is
// 1024x768 X8R8G8B8 and whose modes are 640x480, 800x600, 1024x768 (at 60 and
// 75 Hz) and 1280x1024 in X8R8G8B8 and R5G6B5; depth formats D16, D24S8,
// D24X8 and D32; target formats A8R8G8B8, X8R8G8B8 and R5G6B5. Two profiles
// go past what a caller's tables may hold: "many-adapters" has 12 such
// adapters (adapter n answers device id 1 + n), and "many-modes" has 600
// modes in each display format, mode i being (640 + 2i) x (480 + i) at 60 Hz.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/gfx.h"

// ---------------------------------------------------------------------------
// Simulation.

// Chooses the profile the next PF_gfxCreate answers from; 0 for an unknown
// name. Also puts back the runtime version, the scripted answers and the
// failures, and restarts the counters.
int PF_headlessGfxUseProfile(const char* name);
const char* PF_headlessGfxProfileName();
// The version PF_gfxRuntimeVersion answers (9.0 until set).
void PF_headlessGfxSetRuntimeVersion(float version);
// The identifier the adapter answers (driver, description, version, vendor).
void PF_headlessGfxSetIdentifier(const PfGfxAdapterIdentifier* identifier);
// Queues an answer of TestCooperativeLevel (up to 16): each call takes the
// next one; with none queued the device answers as it stands (PF_GFX_OK, or
// PF_GFX_DEVICENOTRESET after a failed reset). While the last answer taken is
// PF_GFX_DEVICELOST, Present answers it too.
int PF_headlessGfxScriptCooperativeLevel(int32_t result);

// What a scripted failure hits.
enum PfHeadlessGfxFail {
  PF_HEADLESS_GFX_FAIL_FACTORY = 0,  // PF_gfxCreate answers null
  PF_HEADLESS_GFX_FAIL_DEVICE,       // CreateDevice
  PF_HEADLESS_GFX_FAIL_RESET,        // Reset
  PF_HEADLESS_GFX_FAIL_TEXTURE,      // CreateTexture, CreateCubeTexture
  PF_HEADLESS_GFX_FAIL_SURFACE,      // CreateRenderTarget, CreateDepthStencilSurface, CreateOffscreenPlainSurface
  PF_HEADLESS_GFX_FAIL_VERTEXBUFFER,
  PF_HEADLESS_GFX_FAIL_INDEXBUFFER,
  PF_HEADLESS_GFX_FAIL_SHADER,       // CreateVertexShader, CreatePixelShader
  PF_HEADLESS_GFX_FAIL_KINDS,
};
// The next call of that kind fails with `result`.
void PF_headlessGfxFailNext(int kind, int32_t result);

// What the backend was asked to do since the profile was chosen.
struct PfHeadlessGfxCounters {
  uint32_t devicesAlive;
  uint32_t resourcesAlive;  // backend resources not yet destroyed
  uint32_t shadersAlive;
  uint32_t draws, clears, uploads, presents, resets, stretches;
};
const PfHeadlessGfxCounters* PF_headlessGfxCounters();

// ---------------------------------------------------------------------------
// The front end's state, under every backend.

// The state of a device.
const PfGfxState* PF_gfxDeviceState(PfGfxDevice* device);
// The CPU copy of a surface (a back buffer, a texture level, a target): its
// bytes and the distance between rows.
const uint8_t* PF_gfxSurfaceBytes(PfGfxSurface* surface, int32_t* pitch);
// The CPU copy of a buffer.
const uint8_t* PF_gfxVertexBufferBytes(PfGfxVertexBuffer* buffer);
const uint8_t* PF_gfxIndexBufferBytes(PfGfxIndexBuffer* buffer);
// The present parameters in use.
const PfGfxPresentParams* PF_gfxDeviceParams(PfGfxDevice* device);
// The reference count of an object without changing it (0 once released).
uint32_t PF_gfxRefCount(const void* object);
// The call that made an object ("CreateTexture(64, 64, 1, 0x0, 21, 1)").
const char* PF_gfxCreatedBy(const void* object);
// The records a factory holds: itself, its live objects and the released
// ones it still keeps to name them when they are used (a bounded number).
uint32_t PF_gfxRecordsKept(PfGfx* gfx);
// The bytes the factory has allocated for its resources' records since it was
// made: its record storage, which records dropped from those kept go back to.
size_t PF_gfxRecordBytes(PfGfx* gfx);
// Frames presented and the scene nesting of the device.
uint32_t PF_gfxFrameNumber(PfGfxDevice* device);
int32_t PF_gfxSceneDepth(PfGfxDevice* device);

// Refusals: each call the device refuses leaves a message naming the call
// and the reason. The last 64 are kept.
uint32_t PF_gfxErrorCount();
// Message i of those kept (0 the oldest), or null.
const char* PF_gfxErrorMessage(uint32_t i);
const char* PF_gfxLastError();
void PF_gfxClearErrors();

// ---------------------------------------------------------------------------
// The trace: every call with its arguments (pointers as addresses, floats as
// their bits), frame number and scene nesting.

#define PF_GFX_CALLS(X)                                                                                          \
  X(AddRef) X(Release) X(Create) X(GetAdapterCount) X(GetAdapterIdentifier) X(GetAdapterDisplayMode)             \
  X(GetAdapterModeCount) X(EnumAdapterModes) X(GetDeviceCaps) X(CheckDeviceType) X(CheckDeviceFormat)             \
  X(CheckDepthStencilMatch) X(CreateDevice) X(TestCooperativeLevel) X(Reset) X(Present) X(GetDisplayMode)         \
  X(SetGammaRamp) X(GetGammaRamp) X(GetBackBuffer) X(BeginScene) X(EndScene) X(Clear) X(CreateTexture)            \
  X(CreateCubeTexture) X(CreateVertexBuffer) X(CreateIndexBuffer) X(CreateRenderTarget)                           \
  X(CreateDepthStencilSurface) X(CreateOffscreenPlainSurface) X(CreateVertexDeclaration) X(CreateVertexShader)     \
  X(CreatePixelShader) X(StretchRect) X(SetRenderTarget) X(GetRenderTarget) X(SetDepthStencilSurface)             \
  X(GetDepthStencilSurface) X(SetViewport) X(GetViewport) X(SetRenderState) X(GetRenderState)                     \
  X(SetTextureStageState) X(GetTextureStageState) X(SetSamplerState) X(GetSamplerState) X(SetTexture)             \
  X(SetTransform) X(GetTransform) X(SetMaterial) X(GetMaterial) X(SetLight) X(GetLight) X(LightEnable)            \
  X(SetPaletteEntries) X(SetCurrentTexturePalette) X(SetVertexDeclaration) X(SetFVF) X(GetFVF)                    \
  X(SetStreamSource) X(SetIndices) X(SetVertexShader) X(SetPixelShader) X(SetVertexShaderConstantF)               \
  X(SetPixelShaderConstantF) X(DrawPrimitive) X(DrawIndexedPrimitive) X(DrawPrimitiveUP) X(SurfaceGetDesc)        \
  X(SurfaceLockRect) X(SurfaceUnlockRect) X(TextureGetLevelCount) X(TextureGetLevelDesc)                          \
  X(TextureGetSurfaceLevel) X(TextureLockRect) X(TextureUnlockRect) X(CubeTextureGetLevelCount)                   \
  X(CubeTextureGetLevelDesc) X(CubeTextureGetCubeMapSurface) X(CubeTextureLockRect) X(CubeTextureUnlockRect)      \
  X(VertexBufferGetDesc) X(VertexBufferLock) X(VertexBufferUnlock) X(IndexBufferGetDesc) X(IndexBufferLock)       \
  X(IndexBufferUnlock) X(VertexDeclGetDeclaration)

#define PF_GFX_CALL_ENUM(name) PF_GFXCALL_##name,
enum PfGfxCall : uint32_t { PF_GFX_CALLS(PF_GFX_CALL_ENUM) PF_GFXCALL_COUNT };
#undef PF_GFX_CALL_ENUM

// The call's name without the prefix ("SetRenderState").
const char* PF_gfxCallName(uint32_t call);

enum { PF_GFX_TRACE_ARGS = 7 };
struct PfGfxTraceEntry {
  uint32_t call;      // PfGfxCall
  uint32_t frame;     // frames presented before the call
  int32_t scene;      // scene nesting at the call
  int32_t result;     // what the call answered
  uint32_t argCount;
  uint64_t args[PF_GFX_TRACE_ARGS];  // the object first
};

// The last draw, with every state it drew with.
struct PfGfxTraceDraw {
  uint32_t entry;  // its index in the trace
  uint32_t call;   // DrawPrimitive, DrawIndexedPrimitive or DrawPrimitiveUP
  PfGfxDrawCall draw;
  uint32_t elementCount;
  PfGfxVertexElement elements[PF_GFX_MAX_DECL_ELEMENTS];
  PfGfxState state;
};

// Starts (clearing what was kept) or stops the trace; off at start.
void PF_gfxTraceEnable(int on);
int PF_gfxTraceEnabled();
void PF_gfxTraceClear();
// Entries kept: a mark is the count at a moment; "since a mark" is from it on.
uint32_t PF_gfxTraceMark();
const PfGfxTraceEntry* PF_gfxTraceEntry(uint32_t index);
// Counts the entries from `since` on of that call whose first `argCount`
// arguments equal `args`.
uint32_t PF_gfxTraceCount(uint32_t call, uint32_t since, const uint64_t* args, uint32_t argCount);
inline uint32_t PF_gfxTraceCountOf(uint32_t call, std::initializer_list<uint64_t> args, uint32_t since = 0) {
  return PF_gfxTraceCount(call, since, args.begin(), static_cast<uint32_t>(args.size()));
}
// The last draw of the trace, or null when none was traced.
const PfGfxTraceDraw* PF_gfxTraceLastDraw();
// An entry as text: "SetRenderState(0x5000, 139, 0xff)" (frame and scene
// not included); answers the length written.
uint32_t PF_gfxTraceFormat(uint32_t index, char* out, uint32_t size);

// Argument helpers for trace queries.
inline uint64_t PF_gfxArg(const void* p) { return reinterpret_cast<uintptr_t>(p); }
uint64_t PF_gfxArgFloat(float f);
