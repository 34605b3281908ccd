// The graphics front end's bookkeeping: calls in progress, refusals with
// their messages, the trace, result and call names.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx_local.h"
#include "platform/thread.h"

#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
#include <sanitizer/asan_interface.h>
#define GFX_POISONING 1
#endif

namespace {

enum { ERROR_KEEP = 64, ERROR_TEXT = 512 };  // long enough for the head of a compiler log

struct TraceState {
  int on;
  std::vector<PfGfxTraceEntry> entries;
  int haveDraw;
  PfGfxTraceDraw lastDraw;
  const PfGfxDevice* snapDevice;  // whose lights and constants the snapshot holds
  uint32_t snapLights, snapConsts;
  char errors[ERROR_KEEP][ERROR_TEXT];
  uint32_t errorCount;  // ever recorded since the last clear
};
TraceState g_trace;

#define PF_GFX_CALL_NAME(name) #name,
const char* const kCallNames[] = {PF_GFX_CALLS(PF_GFX_CALL_NAME)};
#undef PF_GFX_CALL_NAME

struct ErrorName {
  int32_t result;
  const char* name;
};
const ErrorName kErrorNames[] = {
    {PF_GFX_OK, "D3D_OK"},
    {PF_GFX_E_FAIL, "E_FAIL"},
    {PF_GFX_E_NOTIMPL, "E_NOTIMPL"},
    {PF_GFX_E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {PF_GFX_E_INVALIDARG, "E_INVALIDARG"},
    {PF_GFX_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
    {PF_GFX_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {PF_GFX_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG"},
    {PF_GFX_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {PF_GFX_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG"},
    {PF_GFX_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"},
    {PF_GFX_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {PF_GFX_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {PF_GFX_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
    {PF_GFX_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {PF_GFX_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {PF_GFX_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
    {PF_GFX_NOTFOUND, "D3DERR_NOTFOUND"},
    {PF_GFX_MOREDATA, "D3DERR_MOREDATA"},
    {PF_GFX_DEVICELOST, "D3DERR_DEVICELOST"},
    {PF_GFX_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {PF_GFX_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {PF_GFX_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
    {PF_GFX_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {PF_GFX_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL"},
    {PF_GFX_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING"},
    {PF_GFX_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
};

void recordError(const char* text) {
  std::snprintf(g_trace.errors[g_trace.errorCount % ERROR_KEEP], ERROR_TEXT, "%s", text);
  g_trace.errorCount++;
}

}  // namespace

const char* PF_gfxErrorName(int32_t result) {
  for (const ErrorName& e : kErrorNames)
    if (e.result == result) return e.name;
  return nullptr;
}

const char* PF_gfxCallName(uint32_t call) { return call < PF_GFXCALL_COUNT ? kCallNames[call] : "?"; }

uint64_t PF_gfxArgFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

uint64_t gfx_threadId() { return PF_threadCurrentId(); }

const char* gfx_kindName(int32_t kind) {
  switch (kind) {
    case GK_FACTORY: return "factory";
    case GK_DEVICE: return "device";
    case GK_SURFACE: return "surface";
    case GK_TEXTURE: return "texture";
    case GK_CUBE: return "cube texture";
    case GK_VERTEXBUFFER: return "vertex buffer";
    case GK_INDEXBUFFER: return "index buffer";
    case GK_DECL: return "vertex declaration";
    case GK_VERTEXSHADER: return "vertex shader";
    case GK_PIXELSHADER: return "pixel shader";
  }
  return "object";
}

// ---------------------------------------------------------------------------
// Calls.

void gfx_begin(GfxCall* c, uint32_t call, uint32_t n, const uint64_t* args) {
  PfGfxTraceEntry& e = c->entry;
  e.call = call;
  e.frame = 0;
  e.scene = 0;
  e.result = 0;
  e.argCount = n < PF_GFX_TRACE_ARGS ? n : static_cast<uint32_t>(PF_GFX_TRACE_ARGS);
  for (uint32_t i = 0; i < e.argCount; i++) e.args[i] = args[i];
}

int32_t gfx_done(GfxCall* c, int32_t result) {
  if (g_trace.on) {
    c->entry.result = result;
    g_trace.entries.push_back(c->entry);
  }
  return result;
}

int32_t gfx_refuse(GfxCall* c, int32_t result, const char* format, ...) {
  char reason[ERROR_TEXT - 32];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(reason, sizeof reason, format, ap);
  va_end(ap);
  char text[ERROR_TEXT];
  std::snprintf(text, sizeof text, "%s: %s", PF_gfxCallName(c->entry.call), reason);
  recordError(text);
  return gfx_done(c, result);
}

static int checkObject(GfxCall* c, const void* object, int32_t kind) {
  const GfxObject* o = static_cast<const GfxObject*>(object);
  if (o->magic != GFX_MAGIC) {
    gfx_refuse(c, PF_GFX_INVALIDCALL, "%p is not a graphics object", object);
    return 0;
  }
  if (o->factory && o->factory->thread != gfx_threadId()) {
    gfx_refuse(c, PF_GFX_INVALIDCALL, "called from a thread other than the one that made the factory");
    return 0;
  }
  if (o->dead) {
    gfx_refuse(c, PF_GFX_INVALIDCALL, "uses a released %s made by %s", gfx_kindName(o->kind), o->origin);
    return 0;
  }
  if (kind && o->kind != kind) {
    gfx_refuse(c, PF_GFX_INVALIDCALL, "expects a %s, given a %s", gfx_kindName(kind), gfx_kindName(o->kind));
    return 0;
  }
  // The frame and scene nesting of the call come from the device of its object.
  if (o->device) {
    c->entry.frame = o->device->frame;
    c->entry.scene = o->device->scene;
  }
  return 1;
}

int gfx_check(GfxCall* c, const void* object, int32_t kind) {
  if (!object) {
    gfx_refuse(c, PF_GFX_INVALIDCALL, "null %s", gfx_kindName(kind));
    return 0;
  }
  return checkObject(c, object, kind);
}

int gfx_checkOrNull(GfxCall* c, const void* object, int32_t kind) {
  return object ? checkObject(c, object, kind) : 1;
}

int gfx_tracing() { return g_trace.on; }

void gfx_traceDraw(const GfxCall* c, const PfGfxDevice* device, const PfGfxDrawCall* draw,
                   const PfGfxVertexElement* elements, uint32_t elementCount) {
  if (!g_trace.on) return;
  PfGfxTraceDraw& d = g_trace.lastDraw;
  d.entry = static_cast<uint32_t>(g_trace.entries.size());
  d.call = c->entry.call;
  d.draw = *draw;
  d.elementCount = elementCount;
  std::memcpy(d.elements, elements, elementCount * sizeof *elements);
  d.draw.elements = d.elements;
  // The state, the lights and shader constants only when they changed since
  // the snapshot before (they are most of its size and change seldom).
  const PfGfxState& s = *draw->state;
  const size_t lights = offsetof(PfGfxState, light), inputs = offsetof(PfGfxState, decl),
               consts = offsetof(PfGfxState, vsConst);
  char* to = reinterpret_cast<char*>(&d.state);
  const char* from = reinterpret_cast<const char*>(&s);
  bool same = g_trace.haveDraw && g_trace.snapDevice == device;
  std::memcpy(to, from, lights);
  std::memcpy(to + inputs, from + inputs, consts - inputs);
  if (!same || g_trace.snapLights != device->lightGeneration) std::memcpy(to + lights, from + lights, inputs - lights);
  if (!same || g_trace.snapConsts != device->constGeneration)
    std::memcpy(to + consts, from + consts, sizeof s - consts);
  g_trace.snapDevice = device;
  g_trace.snapLights = device->lightGeneration;
  g_trace.snapConsts = device->constGeneration;
  d.draw.state = &d.state;
  d.draw.userVertices = nullptr;  // the caller's memory is not kept
  g_trace.haveDraw = 1;
}

// ---------------------------------------------------------------------------
// Objects.

// Record storage: blocks of records of one kind, each block after a header
// that links it to the factory's other blocks. A free record holds 0 where a
// live one holds its magic number (a stale pointer to it is no graphics
// object) and the link to the next free record of its kind; under
// AddressSanitizer the rest of it is poisoned, so a stale pointer that reads
// further is caught as a read of freed memory would be.
struct GfxRecordBlock {
  GfxRecordBlock* next;
  size_t bytes;  // the whole block, header included
  alignas(std::max_align_t) unsigned char records[1];
};
struct GfxFreeRecord {
  uint32_t magic;  // 0
  GfxFreeRecord* next;
};

namespace {

// The first block of a kind holds this many records; each next one twice as
// many as the one before, up to the last size.
constexpr uint32_t kFirstBlockRecords = 16, kLastBlockRecords = 512;

size_t recordSize(int32_t kind) {
  size_t n = 0;
  switch (kind) {
    case GK_SURFACE: n = sizeof(PfGfxSurface); break;
    case GK_TEXTURE: n = sizeof(PfGfxTexture); break;
    case GK_CUBE: n = sizeof(PfGfxCubeTexture); break;
    case GK_VERTEXBUFFER: n = sizeof(PfGfxVertexBuffer); break;
    case GK_INDEXBUFFER: n = sizeof(PfGfxIndexBuffer); break;
    case GK_DECL: n = sizeof(PfGfxVertexDecl); break;
    case GK_VERTEXSHADER: n = sizeof(PfGfxVertexShader); break;
    case GK_PIXELSHADER: n = sizeof(PfGfxPixelShader); break;
    default: return 0;
  }
  const size_t align = alignof(std::max_align_t);
  return (n + align - 1) / align * align;
}

bool fromStorage(int32_t kind) { return kind >= GK_SURFACE && kind <= GK_PIXELSHADER; }

void poisonRecord(void* p, size_t n) {
#if GFX_POISONING
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(GfxFreeRecord), n - sizeof(GfxFreeRecord));
#else
  (void)p;
  (void)n;
#endif
}

void unpoisonRecord(void* p, size_t n) {
#if GFX_POISONING
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void pushFree(PfGfx* f, void* record, int32_t kind) {
  const size_t size = recordSize(kind);
  GfxFreeRecord* r = static_cast<GfxFreeRecord*>(record);
  std::memset(record, 0, size);
  r->next = f->freeRecords[kind - GK_SURFACE];
  f->freeRecords[kind - GK_SURFACE] = r;
  poisonRecord(record, size);
}

// A new block of records of that kind, every record free; false without memory.
bool growStorage(PfGfx* f, int32_t kind) {
  uint32_t& count = f->nextBlockRecords[kind - GK_SURFACE];
  if (!count) count = kFirstBlockRecords;
  const size_t size = recordSize(kind);
  const size_t bytes = offsetof(GfxRecordBlock, records) + size * count;
  GfxRecordBlock* b = static_cast<GfxRecordBlock*>(std::malloc(bytes));
  if (!b) return false;
  b->next = f->blocks;
  b->bytes = bytes;
  f->blocks = b;
  f->recordBytes += bytes;
  for (uint32_t i = count; i-- > 0;) pushFree(f, b->records + i * size, kind);
  if (count < kLastBlockRecords) count *= 2;
  return true;
}

}  // namespace

void* gfx_newRecord(PfGfx* f, int32_t kind) {
  if (!f || !fromStorage(kind)) return nullptr;
  GfxFreeRecord*& head = f->freeRecords[kind - GK_SURFACE];
  if (!head && !growStorage(f, kind)) return nullptr;
  GfxFreeRecord* r = head;
  const size_t size = recordSize(kind);
  unpoisonRecord(r, size);
  head = r->next;
  std::memset(static_cast<void*>(r), 0, size);
  return r;
}

void gfx_dropRecord(PfGfx* f, void* record, int32_t kind) {
  if (record) pushFree(f, record, kind);
}

void gfx_initObject(GfxObject* o, int32_t kind, PfGfx* factory, PfGfxDevice* device, const GfxCall* c) {
  o->magic = GFX_MAGIC;
  o->kind = kind;
  o->refs = 1;
  o->dead = 0;
  o->factory = factory;
  o->device = device;
  o->container = nullptr;
  o->handle = nullptr;
  gfx_formatEntry(&c->entry, o->origin, sizeof o->origin);
  o->prevAll = nullptr;
  if (factory && o != factory) {
    o->nextAll = factory->nextAll;
    if (o->nextAll) o->nextAll->prevAll = o;
    factory->nextAll = o;
  } else {
    o->nextAll = nullptr;
  }
}

namespace {

// Whether a live device still has the record bound (a draw would read it and
// name it) or holds it as its own surface.
bool boundOnDevice(const GfxObject* o) {
  const PfGfxDevice* d = o->device;
  if (!d || d->dead) return false;
  if (o == d->backBuffer || o == d->autoDepth) return true;
  const PfGfxState& s = d->state;
  for (const void* t : s.texture)
    if (t == o) return true;
  for (const PfGfxStream& st : s.stream)
    if (st.buffer == o) return true;
  return o == s.decl || o == s.indices || o == s.vertexShader || o == s.pixelShader || o == s.renderTarget ||
         o == s.depthStencil;
}

void unlinkKept(PfGfx* f, GfxObject* o) {
  (o->prevAll ? o->prevAll->nextAll : f->releasedFirst) = o->nextAll;
  (o->nextAll ? o->nextAll->prevAll : f->releasedLast) = o->prevAll;
  f->releasedCount--;
}

}  // namespace

void gfx_retireObject(GfxObject* o) {
  PfGfx* f = o->factory;
  if (!f) return;
  // Out of the live objects (the factory heads them).
  (o->prevAll ? o->prevAll : static_cast<GfxObject*>(f))->nextAll = o->nextAll;
  if (o->nextAll) o->nextAll->prevAll = o->prevAll;
  // Onto the end of the records kept.
  o->nextAll = nullptr;
  o->prevAll = f->releasedLast;
  (f->releasedLast ? f->releasedLast->nextAll : f->releasedFirst) = o;
  f->releasedLast = o;
  f->releasedCount++;
  // The oldest that nothing still binds go; the record just kept stays (its
  // caller may still read it).
  GfxObject* k = f->releasedFirst;
  while (f->releasedCount > GFX_RELEASED_KEPT && k != o) {
    GfxObject* next = k->nextAll;
    if (!boundOnDevice(k)) {
      unlinkKept(f, k);
      pushFree(f, k, k->kind);
    }
    k = next;
  }
}

void gfx_freeRecords(PfGfx* f) {
  // The devices are records of their own; the resources' lie in the blocks.
  for (GfxObject* list : {f->nextAll, f->releasedFirst}) {
    while (list) {
      GfxObject* next = list->nextAll;
      if (!fromStorage(list->kind)) std::free(list);
      list = next;
    }
  }
  while (GfxRecordBlock* b = f->blocks) {
    f->blocks = b->next;
    unpoisonRecord(b, b->bytes);
    std::free(b);
  }
  std::free(f);
}

size_t PF_gfxRecordBytes(PfGfx* gfx) { return gfx->recordBytes; }

uint32_t PF_gfxRecordsKept(PfGfx* gfx) {
  uint32_t n = 1;
  for (GfxObject* o = gfx->nextAll; o; o = o->nextAll) n++;
  return n + gfx->releasedCount;
}

// ---------------------------------------------------------------------------
// Refusals and the trace, for tests.

uint32_t PF_gfxErrorCount() { return g_trace.errorCount; }
const char* PF_gfxErrorMessage(uint32_t i) {
  uint32_t kept = g_trace.errorCount < ERROR_KEEP ? g_trace.errorCount : static_cast<uint32_t>(ERROR_KEEP);
  if (i >= kept) return nullptr;
  uint32_t first = g_trace.errorCount - kept;
  return g_trace.errors[(first + i) % ERROR_KEEP];
}
const char* PF_gfxLastError() {
  return g_trace.errorCount ? g_trace.errors[(g_trace.errorCount - 1) % ERROR_KEEP] : nullptr;
}
void PF_gfxClearErrors() { g_trace.errorCount = 0; }

void PF_gfxTraceEnable(int on) {
  PF_gfxTraceClear();
  g_trace.on = on != 0;
}
int PF_gfxTraceEnabled() { return g_trace.on; }
void PF_gfxTraceClear() {
  g_trace.entries.clear();
  g_trace.haveDraw = 0;
}
uint32_t PF_gfxTraceMark() { return static_cast<uint32_t>(g_trace.entries.size()); }
const PfGfxTraceEntry* PF_gfxTraceEntry(uint32_t index) {
  return index < g_trace.entries.size() ? &g_trace.entries[index] : nullptr;
}
uint32_t PF_gfxTraceCount(uint32_t call, uint32_t since, const uint64_t* args, uint32_t argCount) {
  uint32_t n = 0;
  for (size_t i = since; i < g_trace.entries.size(); i++) {
    const PfGfxTraceEntry& e = g_trace.entries[i];
    if (e.call != call || e.argCount < argCount) continue;
    uint32_t k = 0;
    while (k < argCount && e.args[k] == args[k]) k++;
    if (k == argCount) n++;
  }
  return n;
}
const PfGfxTraceDraw* PF_gfxTraceLastDraw() { return g_trace.haveDraw ? &g_trace.lastDraw : nullptr; }

uint32_t gfx_formatEntry(const PfGfxTraceEntry* e, char* out, uint32_t size) {
  if (!size) return 0;
  int n = std::snprintf(out, size, "%s(", PF_gfxCallName(e->call));
  for (uint32_t i = 0; i < e->argCount && n >= 0 && static_cast<uint32_t>(n) < size; i++) {
    uint64_t a = e->args[i];
    n += std::snprintf(out + n, size - n, a < 1024 ? "%s%llu" : "%s0x%llx", i ? ", " : "",
                       static_cast<unsigned long long>(a));
  }
  if (n >= 0 && static_cast<uint32_t>(n) < size) n += std::snprintf(out + n, size - n, ")");
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

uint32_t PF_gfxTraceFormat(uint32_t index, char* out, uint32_t size) {
  const PfGfxTraceEntry* e = PF_gfxTraceEntry(index);
  if (!e) {
    if (size) out[0] = 0;
    return 0;
  }
  return gfx_formatEntry(e, out, size);
}
