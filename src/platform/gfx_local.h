// The graphics front end's own records, shared by its source files (gfx.cpp:
// references, factory, device, presentation and targets; gfx_state.cpp:
// states, vertex input and draws; gfx_resources.cpp: resources, locks and
// formats; gfx_trace.cpp: the trace, refusals and names). Nothing above the
// platform layer includes this.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gfx.h"
#include "platform/gfx_shader.h"
#include "platform/headless/gfx.h"

enum GfxKind : int32_t {
  GK_FACTORY = 1,
  GK_DEVICE,
  GK_SURFACE,
  GK_TEXTURE,
  GK_CUBE,
  GK_VERTEXBUFFER,
  GK_INDEXBUFFER,
  GK_DECL,
  GK_VERTEXSHADER,
  GK_PIXELSHADER,
};
enum : uint32_t { GFX_MAGIC = 0x31584647u };  // "GFX1"

// The start of every object. A released object stays, dead, for a while (see
// gfx_retireObject), so that a later use is caught and named.
struct GfxObject {
  uint32_t magic;
  int32_t kind;
  uint32_t refs;
  int32_t dead;
  PfGfx* factory;
  PfGfxDevice* device;
  GfxObject* container;  // the texture of a level surface (its count is the texture's)
  // The factory's live objects, or its released records kept (oldest first).
  GfxObject* nextAll;
  GfxObject* prevAll;
  void* handle;          // the backend's
  int32_t defaultPool;   // counted in its device's resources of the default pool
  char origin[112];      // the call that made it
};

// Released resources whose records are kept so that a later use is caught
// and named: at most this many past those still bound to a live device.
enum : uint32_t { GFX_RELEASED_KEPT = 1024 };

// The kinds whose records come from the factory's record storage (see
// gfx_newRecord): every kind of resource, not the factory or its devices.
enum { GFX_RECORD_KINDS = GK_PIXELSHADER - GK_SURFACE + 1 };
struct GfxRecordBlock;
struct GfxFreeRecord;

struct PfGfx : GfxObject {
  const PfGfxDriver* driver;
  uint64_t thread;  // the thread that made it; the only one that may call
  // Released records kept, oldest first, linked by nextAll and prevAll; the
  // live objects follow nextAll from the factory itself.
  GfxObject* releasedFirst;
  GfxObject* releasedLast;
  uint32_t releasedCount;
  // The record storage: blocks of records, per kind the records free for
  // the next resource of that kind and the records the next block holds.
  GfxRecordBlock* blocks;
  GfxFreeRecord* freeRecords[GFX_RECORD_KINDS];
  uint32_t nextBlockRecords[GFX_RECORD_KINDS];
  size_t recordBytes;
};

struct PfGfxSurface : GfxObject {
  PfGfxSurfaceDesc desc;
  uint32_t sub;      // face * levels + level within its texture
  uint8_t* bits;     // the CPU copy
  int32_t pitch;
  size_t bytes;
  int32_t locked;
  PfRect lockRect;
  uint32_t lockFlags;
  int32_t implicit;  // the device's back buffer: a count of 0 does not free it
  int32_t lockable;
  // The CPU copy holds one pixel value all over (`pattern`, its bytes in
  // order): fresh (all 0), or filled whole and not written since. While
  // `pending`, the fill is noted but its bytes are not written yet.
  int32_t uniform;
  int32_t pending;
  uint64_t pattern;
};

struct GfxTexture : GfxObject {
  uint32_t width, height, levels, faces, format, usage, pool;
  PfGfxSurface** surfaces;  // faces * levels
};
struct PfGfxTexture : GfxTexture {};
struct PfGfxCubeTexture : GfxTexture {};

struct GfxBuffer : GfxObject {
  uint32_t size, usage, pool, format, fvf;
  uint8_t* bits;
  int32_t locked;
  uint32_t lockOffset, lockSize, lockFlags;
};
struct PfGfxVertexBuffer : GfxBuffer {};
struct PfGfxIndexBuffer : GfxBuffer {};

struct PfGfxVertexDecl : GfxObject {
  uint32_t count;  // end element included
  PfGfxVertexElement elements[PF_GFX_MAX_DECL_ELEMENTS];
  uint32_t fvf;    // the vertex format it was made for, or 0
};

struct GfxShader : GfxObject {
  uint32_t* tokens;
  uint32_t count;
  uint32_t version;
  uint32_t inputCount;  // vertex shaders: declared inputs
  uint8_t inputUsage[16], inputIndex[16];
};
struct PfGfxVertexShader : GfxShader {};
struct PfGfxPixelShader : GfxShader {};

enum { GFX_FVF_DECLS = 16, GFX_PALETTES = 256 };

struct PfGfxDevice : GfxObject {
  const PfGfxDriver* driver;
  uint32_t adapter, deviceType, behaviour;
  PfGfxCaps caps;
  PfGfxPresentParams params;
  PfGfxDisplayMode desktop;
  PfGfxState state;
  PfGfxSurface* backBuffer;
  PfGfxSurface* autoDepth;
  uint32_t frame;
  int32_t scene;
  int32_t notReset;        // a reset failed: the device waits for one that works
  uint32_t defaultAlive;   // resources of the default pool alive (own surfaces excepted)
  PfGfxGammaRamp gamma;
  PfGfxPaletteEntry (*palettes)[256];  // GFX_PALETTES palettes
  PfGfxVertexDecl* fvfDecls[GFX_FVF_DECLS];
  // Counted up by every change of the lights and of the shader constants, so
  // that the trace copies those large parts of the state only when they changed.
  uint32_t lightGeneration, constGeneration;
};

// A number never given before (by any device), for the generations above.
inline uint32_t gfx_nextGeneration() {
  static uint32_t n;
  return ++n;
}

// Format facts: bytes per pixel, or per 4x4 block for compressed formats.
struct GfxFormatInfo {
  uint32_t bytes;
  int32_t block;  // 1 for 4x4 blocks
  int32_t depth, stencil;
};
int gfx_formatInfo(uint32_t format, GfxFormatInfo* out);

// One call in progress: its arguments, for the trace and for the origin of
// what it makes.
struct GfxCall {
  PfGfxTraceEntry entry;
};
void gfx_begin(GfxCall* c, uint32_t call, uint32_t n, const uint64_t* args);
template <typename... A>
inline void gfx_beginArgs(GfxCall* c, uint32_t call, A... a) {
  const uint64_t args[] = {0, static_cast<uint64_t>(a)...};
  gfx_begin(c, call, sizeof...(A), args + 1);
}
// Ends a call with its result (traced when the trace is on) and answers it.
int32_t gfx_done(GfxCall* c, int32_t result);
// Ends a call the device refuses, with the reason; answers `result`.
int32_t gfx_refuse(GfxCall* c, int32_t result, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Checks that the object is alive and of the kind, and that the caller is the
// factory's thread; refuses the call otherwise (answers 0).
int gfx_check(GfxCall* c, const void* object, int32_t kind);
// The same for an object that may be null.
int gfx_checkOrNull(GfxCall* c, const void* object, int32_t kind);
// Writes the call as text.
uint32_t gfx_formatEntry(const PfGfxTraceEntry* e, char* out, uint32_t size);
// Traces a draw with its resolved state (when the trace is on).
void gfx_traceDraw(const GfxCall* c, const PfGfxDevice* d, const PfGfxDrawCall* draw,
                   const PfGfxVertexElement* elements, uint32_t elementCount);
int gfx_tracing();

const char* gfx_kindName(int32_t kind);
uint64_t gfx_threadId();

// Objects.
// A zeroed record for a resource of that kind (GK_SURFACE to GK_PIXELSHADER),
// or null without memory. Records come from blocks the factory holds until it
// goes: a released record dropped from the records kept goes back to the
// free records of its kind, and the next resource of that kind takes it. So
// once as many records are kept as are ever kept, making and releasing
// resources allocates nothing, and nothing is left allocated by a resource
// that came and went.
void* gfx_newRecord(PfGfx* factory, int32_t kind);
// Gives back a record from gfx_newRecord that gfx_initObject never took.
void gfx_dropRecord(PfGfx* factory, void* record, int32_t kind);
void gfx_initObject(GfxObject* o, int32_t kind, PfGfx* factory, PfGfxDevice* device, const GfxCall* c);
// Frees the object's own data once its count reached 0; the record stays
// (gfx_retireObject says how long).
void gfx_killObject(GfxObject* o);
// A resource just released leaves the live objects for the records kept; the
// oldest kept record that no live device still has bound goes once more than
// GFX_RELEASED_KEPT are kept. Devices and the factory stay until the factory
// goes.
void gfx_retireObject(GfxObject* o);
// Frees every record of the factory, live and kept, the factory's own last.
void gfx_freeRecords(PfGfx* factory);

// States (gfx_state.cpp): the tables of state numbers, the states of a new or
// reset device, the viewport of the whole target.
void gfx_buildStateTables();
void gfx_defaultState(PfGfxDevice* d);
void gfx_wholeViewport(PfGfxDevice* d);

// The start of a device call: the device checked, or the call refused.
#define DEVICE_CHECK(call, ...)                                        \
  GfxCall c;                                                           \
  gfx_beginArgs(&c, PF_GFXCALL_##call, PF_gfxArg(device), __VA_ARGS__); \
  if (!gfx_check(&c, device, GK_DEVICE)) return PF_GFX_INVALIDCALL

#define DEVICE_CHECK0(call)                                \
  GfxCall c;                                               \
  gfx_beginArgs(&c, PF_GFXCALL_##call, PF_gfxArg(device)); \
  if (!gfx_check(&c, device, GK_DEVICE)) return PF_GFX_INVALIDCALL

// Resources (gfx_resources.cpp).
PfGfxSurface* gfx_makeSurface(PfGfxDevice* d, const GfxCall* c, uint32_t width, uint32_t height, uint32_t format,
                              uint32_t usage, uint32_t pool);
int32_t gfx_allocSurfaceBits(PfGfxSurface* s);
void gfx_fillSurface(PfGfxSurface* s, const PfRect* rect, uint32_t value);
// The CPU copy's bytes, with a fill that is only noted written first. Every
// reader and writer of the bytes goes through it.
uint8_t* gfx_surfaceBits(PfGfxSurface* s);
int gfx_vertexSizeOfFvf(uint32_t fvf);
int gfx_declFromFvf(uint32_t fvf, PfGfxVertexElement* out, uint32_t* count);
uint32_t gfx_declTypeSize(uint8_t type);
void gfx_releaseOwn(GfxObject* o);
