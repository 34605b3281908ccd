/*
 * Collects vertex batches written attribute by attribute and draws them later or at once. Opening
 * a batch reserves space in a vertex buffer, locks it and points the one shared cursor at it; the
 * write calls fill it, and HX_immEnd stores the render state and primitive count that drawing
 * needs. Temporary batches live until their half of the buffer is used again, persistent ones
 * until they are freed. Flushing walks the lists in order, or, for key ranges, HX_immFlushBegin
 * sorts first and HX_immFlushRange then draws in rising steps.
 */
#include "render/draw/imm.h"

#include <cstring>
#include <initializer_list>

#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

constexpr int32_t kKeyLowest = INT32_MIN;
constexpr int32_t kKeyHighest = INT32_MAX;
// The largest first vertex plus count that a draw may reach.
constexpr uint32_t kMaxDrawVertex = 0xffff;

// The batches holding space in one buffer, linked by rising offset; allocSpace depends on that
// order to find gaps.
struct ImmList {
  HX_IMM* head;
  HX_IMM* tail;
  uint32_t capacity;
};

// Temporary batches of both halves take their records from the one array temps, while each
// persistent batch is its own allocation.
struct ImmSet {
  PfGfxVertexBuffer* half[2];
  ImmList halfList[2];
  uint32_t maxTemp, tempCount;
  HX_IMM* temps;
  PfGfxVertexBuffer* persistent;
  ImmList persistentList;
  uint32_t persistentCount;
};

// One link of the per-camera sort.
struct SortLink {
  int32_t key;
  HX_IMM* batch;  // null for the two sentinels
  SortLink* next;
  SortLink* prev;
};

// Attribute slots of the write cursor.
enum { kPosition = 0, kNormal = 1, kColour = 2, kTex0 = 3, kSlots = 7 };

struct Cursor {
  HX_IMM* batch;
  int32_t open, reopened;
  uint8_t* base;  // the locked vertices of the batch
  uint32_t offset[kSlots];  // of each attribute within a vertex
  uint32_t index[kSlots];   // next vertex each attribute writes
  uint32_t start;           // vertex the writing started at
  int32_t reported;         // a dropped write was reported
};

// There is a single cursor, so one batch at a time can be written.
struct ImmModule {
  ImmSet sets[HX_IMM_SETS];
  int32_t half;
  Cursor cursor;
  SortLink* links;
  uint32_t linkCapacity;
  SortLink* drawCursor;
  HX_CONTEXT* flushContext;
  HX_CAMERA* flushCamera;
};
ImmModule g_imm;

PfGfxVertexBuffer* createBuffer(uint32_t bytes, const char* failure) {
  // A size of zero gives no buffer, and open then refuses every batch that would need it.
  if (!bytes) return nullptr;
  PfGfxVertexBuffer* vb = nullptr;
  if (PF_gfxCreateVertexBuffer(hx_d3dDevice, bytes, PF_GFX_USAGE_DYNAMIC, 0, PF_GFX_POOL_SYSTEMMEM, &vb) < 0 || !vb)
    DEBUG_ABORT("%s", failure);
  return vb;
}

int32_t allocLinks(uint32_t count) {
  g_imm.links = static_cast<SortLink*>(HX_alloc("_imm_SortLinkBuffer", count * sizeof(SortLink), 3));
  g_imm.linkCapacity = g_imm.links ? count : 0;
  return g_imm.links ? 1 : 0;
}

// Looks at the current half, so for a temporary batch the answer holds only until the next
// HX_immSwapBuffers.
ImmList* listOf(const HX_IMM* b) {
  ImmSet& s = g_imm.sets[b->set];
  return b->persistent ? &s.persistentList : &s.halfList[g_imm.half];
}

// Head and tail change only if they point at this batch, so a batch that is in no list leaves the
// list as it was.
void unlink(ImmList* list, HX_IMM* b) {
  if (b->prev)
    b->prev->next = b->next;
  else if (list->head == b)
    list->head = b->next;
  if (b->next)
    b->next->prev = b->prev;
  else if (list->tail == b)
    list->tail = b->prev;
  b->prev = b->next = nullptr;
}

// A null `after` puts the batch at the front.
void insertAfter(ImmList* list, HX_IMM* after, HX_IMM* b) {
  b->prev = after;
  b->next = after ? after->next : list->head;
  if (b->next)
    b->next->prev = b;
  else
    list->tail = b;
  if (after)
    after->next = b;
  else
    list->head = b;
}

uint32_t roundUp(uint32_t n, uint32_t unit) { return unit ? (n + unit - 1) / unit * unit : n; }

// First fit in a list ordered by offset; -1 when the batch does not fit. A
// start is rounded up to a multiple of the vertex size, and the rounded end
// is what is tested against the capacity.
int64_t allocSpace(ImmList* list, uint32_t bytes, HX_IMM* b) {
  // Starts are multiples of the vertex size because drawBatch turns the offset into a first vertex
  // by division. If the last batch ends at 100 and a vertex has 24 bytes, the next starts at 120,
  // which is vertex 5.
  const uint32_t vs = b->vertexSize;
  // The gap before the first batch needs no rounding, as it starts at 0.
  if (list->head && list->head->offset >= bytes) {
    insertAfter(list, nullptr, b);
    return 0;
  }
  uint64_t largestEnd = 0;
  for (HX_IMM* at = list->head; at; at = at->next) {
    const uint64_t end = static_cast<uint64_t>(at->offset) + at->bytes;
    if (end > largestEnd) largestEnd = end;
    if (!at->next) break;
    if (at->next->offset >= end && at->next->offset - end >= bytes) {
      const uint64_t start = roundUp(static_cast<uint32_t>(end), vs);
      // Rounding up may use up part of the gap, so the fit is tested again from the rounded start.
      if (start + bytes <= at->next->offset) {
        insertAfter(list, at, b);
        return static_cast<int64_t>(start);
      }
    }
  }
  const uint64_t start = roundUp(static_cast<uint32_t>(largestEnd), vs);
  // An end that just reaches the capacity is refused as well: 240 bytes do not fit into an empty
  // list of 240.
  if (start + bytes >= list->capacity) return -1;
  insertAfter(list, list->tail, b);
  return static_cast<int64_t>(start);
}

void setOffsets(Cursor* c, const HX_IMM* b) {
  // The order position, normal, colour, texture pairs is the one the vertex format prescribes.
  // Texture set 0 thus starts at 16, or at 28 with normals.
  const uint32_t colour = (b->vertexFlags & HX_IMM_NORMALS) ? 24 : 12;
  c->offset[kPosition] = 0;
  c->offset[kNormal] = 12;
  c->offset[kColour] = colour;
  for (uint32_t i = 0; i < HX_IMM_MAX_TEXSETS; i++) c->offset[kTex0 + i] = colour + 4 + 8 * i;
}

// Locks the batch's bytes and points every attribute at vertex `start`.
void openCursor(HX_IMM* b, uint32_t start, int32_t reopened) {
  Cursor& c = g_imm.cursor;
  c.batch = b;
  c.open = 1;
  c.reopened = reopened;
  c.reported = 0;
  c.start = start;
  for (uint32_t& i : c.index) i = start;
  setOffsets(&c, b);
  c.base = nullptr;
  void* p = nullptr;
  // If the lock fails the base stays null, and writeSlot drops the writes instead of following a
  // bad pointer.
  if (b->bytes && PF_gfxVertexBufferLock(hx_immBatchBuffer(b), b->offset, b->bytes, &p, 0) >= 0)
    c.base = static_cast<uint8_t*>(p);
}

// Where the slot's next write goes, advancing it; null when the write is
// past the declared count (reported once per batch).
uint8_t* writeSlot(int slot) {
  Cursor& c = g_imm.cursor;
  HX_IMM* b = c.batch;
  if (!c.open || !b) return nullptr;
  if (c.index[slot] >= b->vertexCount || !c.base) {
    if (!c.reported)
      DEBUG_developerNotice("[HX] Immediate-mode batch of %u vertices: writes past its end were dropped\n",
                            b->vertexCount);
    c.reported = 1;
    return nullptr;
  }
  uint8_t* at = c.base + static_cast<size_t>(c.index[slot]) * b->vertexSize + c.offset[slot];
  // Every attribute counts its own vertices, so their order within a vertex is free. It also means
  // a colour given once reaches one vertex and is not repeated for the following ones.
  c.index[slot]++;
  return at;
}

void unlockCursor() {
  Cursor& c = g_imm.cursor;
  if (c.base) PF_gfxVertexBufferUnlock(hx_immBatchBuffer(c.batch));
  c.base = nullptr;
}

// Takes a record, works out the vertex layout, reserves space and opens the cursor. Answers null
// for a bad set, when the temporary records are used up, or when memory or buffer space is
// lacking; each failure gives back the record and count taken so far.
HX_IMM* open(int32_t persistent, int32_t kind, int32_t screenSpace, uint32_t vertexCount, uint32_t texSets,
             int32_t sortKey, uint32_t vertexFlags, int32_t set) {
  if (set < 0 || set >= HX_IMM_SETS) return nullptr;
  ImmSet& s = g_imm.sets[set];
  HX_IMM* b;
  if (!persistent) {
    if (s.tempCount >= s.maxTemp) return nullptr;
    b = &s.temps[s.tempCount++];
    std::memset(b, 0, sizeof *b);
  } else {
    s.persistentCount++;
    b = static_cast<HX_IMM*>(HX_alloc("Persistent imm batch", sizeof(HX_IMM), 1));
    if (!b) {
      s.persistentCount--;
      return nullptr;
    }
    std::memset(b, 0, sizeof *b);
    b->recordSize = sizeof(HX_IMM);
  }
  b->set = set;
  b->screenSpace = screenSpace;
  b->persistent = persistent;
  b->armed = 1;
  b->kind = kind;
  b->vertexCount = vertexCount;
  b->texSets = texSets;
  // The batch remembers the context current at this moment, which takenBy compares when flushing.
  b->contextId = HX_contextGetCurrentId();
  b->sortKey = sortKey;
  b->vertexFlags = vertexFlags;
  if (texSets > HX_IMM_MAX_TEXSETS)
    DEBUG_ABORT("[HX] We dont support more than 4 texture coordinates for fixed-function imm rendering!");
  const uint32_t normals = vertexFlags & HX_IMM_NORMALS;
  // 16 bytes are position and colour, 28 add a normal, and each texture set adds 8. This must
  // agree with setOffsets and HX_immVertexBytes.
  b->vertexSize = (normals ? 28 : 16) + 8 * texSets;
  // The vertex format keeps the number of texture sets from bit 8 up, so two sets add 0x200.
  b->fvf = PF_GFX_FVF_XYZ | (normals ? static_cast<uint32_t>(PF_GFX_FVF_NORMAL) : 0u) | PF_GFX_FVF_DIFFUSE | texSets * 256;
  b->bytes = vertexCount * b->vertexSize;
  ImmList* list = persistent ? &s.persistentList : &s.halfList[g_imm.half];
  const PfGfxVertexBuffer* buffer = persistent ? s.persistent : s.half[g_imm.half];
  const int64_t offset = buffer ? allocSpace(list, b->bytes, b) : -1;
  if (offset < 0) {
    if (!persistent) {
      s.tempCount--;
    } else {
      s.persistentCount--;
      MEM_free(b);
    }
    return nullptr;
  }
  b->offset = static_cast<uint32_t>(offset);
  openCursor(b, 0, 0);
  return b;
}

// Binds the batch's vertices and draws them, within the device's vertex
// index range; a one-shot batch is disarmed.
void drawBatch(HX_IMM* b) {
  hx_rsApplyState(&b->state);
  hx_rsSetStream(0, hx_immBatchBuffer(b), b->vertexSize);
  hx_rsSetVertexShader(nullptr);
  hx_rsSetFvf(b->fvf);
  // Exact, since allocSpace aligned the offset to the vertex size.
  const uint32_t first = b->vertexSize ? b->offset / b->vertexSize : 0;
  // The kinds are numbered one below the device's primitive types, hence the + 1 in the draw call.
  // A batch reaching past the vertex limit is left undrawn.
  if (b->kind >= HX_IMM_POINTS && b->kind <= HX_IMM_TRISTRIP &&
      static_cast<uint64_t>(first) + b->written < kMaxDrawVertex && b->primitiveCount)
    PF_gfxDrawPrimitive(hx_d3dDevice, static_cast<uint32_t>(b->kind) + 1, first, b->primitiveCount);
  // Happens even if nothing was drawn; HX_immArm must be called before the batch shows again.
  if (b->oneShot) b->armed = 0;
}

void setCameraMatrices(HX_CAMERA* camera) {
  hx_rsSetView(&camera->view);
  hx_rsSetProjection(HX_cameraGetProjection(camera));
}

void setIdentity() {
  hx_rsSetView(&hx_rsIdentity);
  hx_rsSetProjection(&hx_rsIdentity);
}

// The four lists in drawing order: set 0 persistent, set 0 current half,
// set 1 persistent, set 1 current half.
ImmList* drawList(int i) {
  ImmSet& s = g_imm.sets[i / 2];
  return (i % 2) ? &s.halfList[g_imm.half] : &s.persistentList;
}

// A null context takes every batch, and a batch with context -1 goes to any context.
bool takenBy(const HX_IMM* b, const HX_CONTEXT* context) {
  return !context || b->contextId == -1 || b->contextId == context->id;
}

}  // namespace

// Leftover vertices are ignored: 7 vertices make 2 triangles, while a strip of 4 also makes 2.
uint32_t hx_immPrimitiveCount(int32_t kind, uint32_t n) {
  switch (kind) {
    case HX_IMM_POINTS:
      return n;
    case HX_IMM_LINES:
      return n / 2;
    case HX_IMM_LINESTRIP:
      return n >= 1 ? n - 1 : 0;
    case HX_IMM_TRIANGLES:
      return n / 3;
    case HX_IMM_TRISTRIP:
      return n >= 2 ? n - 2 : 0;
    default:
      return 0;
  }
}

PfGfxVertexBuffer* hx_immBatchBuffer(const HX_IMM* b) {
  const ImmSet& s = g_imm.sets[b->set];
  return b->persistent ? s.persistent : s.half[g_imm.half];
}

HX_IMM* hx_immOpenBatch() { return g_imm.cursor.open ? g_imm.cursor.batch : nullptr; }
uint32_t hx_immPersistentCount(int32_t set) { return g_imm.sets[set].persistentCount; }
uint32_t hx_immTemporaryCount(int32_t set) { return g_imm.sets[set].tempCount; }
// Valid until the next swap, which hands the records out again.
HX_IMM* hx_immTemporaryBatch(int32_t set, uint32_t i) {
  if (set < 0 || set >= HX_IMM_SETS || i >= g_imm.sets[set].tempCount) return nullptr;
  return &g_imm.sets[set].temps[i];
}

void HX_immInit(uint32_t temp0, uint32_t tempBytes0, uint32_t persistentBytes0, uint32_t temp1,
                uint32_t tempBytes1, uint32_t persistentBytes1, uint32_t sortLinks) {
  std::memset(&g_imm, 0, sizeof g_imm);
  const uint32_t temps[HX_IMM_SETS] = {temp0, temp1};
  const uint32_t tempBytes[HX_IMM_SETS] = {tempBytes0, tempBytes1};
  const uint32_t persistentBytes[HX_IMM_SETS] = {persistentBytes0, persistentBytes1};
  for (int i = 0; i < HX_IMM_SETS; i++) {
    ImmSet& s = g_imm.sets[i];
    // Each half gets half of the given bytes, so that is the limit for the temporary batches
    // between two swaps.
    const uint32_t halfBytes = tempBytes[i] / 2;
    s.half[0] = createBuffer(halfBytes, "Cannot create vertex buffer 1 for temporary immediate mode drawing");
    s.half[1] = createBuffer(halfBytes, "Cannot create vertex buffer 2 for temporary immediate mode drawing");
    s.persistent =
        createBuffer(persistentBytes[i], "Cannot create vertex buffer for persistent immediate mode drawing");
    s.halfList[0].capacity = s.halfList[1].capacity = halfBytes;
    s.persistentList.capacity = persistentBytes[i];
    s.maxTemp = temps[i];
    if (temps[i]) {
      s.temps = static_cast<HX_IMM*>(HX_alloc("HX_IMM temporary handles", temps[i] * sizeof(HX_IMM), 1));
      // With a limit of 0, open refuses temporary batches rather than using the missing array.
      if (!s.temps) s.maxTemp = 0;
    }
  }
  // Two more for the sentinels.
  allocLinks(sortLinks + 2);
}

void HX_immShutdown() {
  // The buffer must be unlocked before it is released below.
  if (g_imm.cursor.open) unlockCursor();
  // HX_immFree unlinks the batch it is given, so the head moves on until the list is empty.
  for (ImmSet& s : g_imm.sets) {
    while (s.persistentList.head) HX_immFree(s.persistentList.head);
    for (PfGfxVertexBuffer* vb : {s.half[0], s.half[1], s.persistent})
      if (vb) PF_gfxRelease(vb);
    if (s.temps) MEM_free(s.temps);
  }
  if (g_imm.links) MEM_free(g_imm.links);
  std::memset(&g_imm, 0, sizeof g_imm);
}

// Switches to the other half and empties it. The vertices of the half just left stay untouched
// until the swap after this one, but all temporary batch pointers end here because their records
// are reused.
void HX_immSwapBuffers() {
  g_imm.half ^= 1;
  for (ImmSet& s : g_imm.sets) {
    s.halfList[g_imm.half].head = s.halfList[g_imm.half].tail = nullptr;
    s.tempCount = 0;
  }
}

HX_IMM* HX_immBegin(int32_t kind, int32_t screenSpace, uint32_t vertexCount, uint32_t texSets, HX_MATERIAL*,
                    int32_t sortKey, uint32_t vertexFlags, int32_t set, const char*, int32_t) {
  return open(0, kind, screenSpace, vertexCount, texSets, sortKey, vertexFlags, set);
}

HX_IMM* HX_immBeginPersistent(int32_t kind, int32_t screenSpace, uint32_t vertexCount, uint32_t texSets,
                              HX_MATERIAL*, int32_t sortKey, uint32_t vertexFlags, int32_t set, const char*,
                              int32_t) {
  return open(1, kind, screenSpace, vertexCount, texSets, sortKey, vertexFlags, set);
}

// Starts disarmed, so it is skipped by the flushes until HX_immArm, and each drawing disarms it
// again.
HX_IMM* HX_immBeginOneShot(int32_t kind, int32_t screenSpace, uint32_t vertexCount, uint32_t texSets,
                           HX_MATERIAL* material, int32_t sortKey, uint32_t vertexFlags, int32_t set,
                           const char* file, int32_t line) {
  HX_IMM* b = HX_immBeginPersistent(kind, screenSpace, vertexCount, texSets, material, sortKey, vertexFlags, set,
                                    file, line);
  if (b) {
    b->oneShot = 1;
    b->armed = 0;
  }
  return b;
}

void HX_immVertex(float x, float y, float z) {
  uint8_t* at = writeSlot(kPosition);
  if (!at) return;
  const float v[3] = {x, y, z};
  std::memcpy(at, v, sizeof v);
}

void HX_immVertex2D(float x, float y) { HX_immVertex(x, y, 1.0f); }

void HX_immColour(float r, float g, float b, float a) {
  HX_immColourPacked(hx_channelByte(a) << 24 | hx_channelByte(r) << 16 | hx_channelByte(g) << 8 |
                     hx_channelByte(b));
}

void HX_immColourPacked(uint32_t argb) {
  uint8_t* at = writeSlot(kColour);
  if (at) std::memcpy(at, &argb, sizeof argb);
}

void HX_immTexCoord(uint32_t set, float u, float v) {
  const Cursor& c = g_imm.cursor;
  // A set the batch was not opened with has no room in its vertices; writing it would land in the
  // next vertex.
  if (!c.open || !c.batch || set >= c.batch->texSets) {
    if (c.open && c.batch && !g_imm.cursor.reported) {
      DEBUG_developerNotice("[HX] Immediate-mode batch has %u texture sets: set %u dropped\n", c.batch->texSets, set);
      g_imm.cursor.reported = 1;
    }
    return;
  }
  uint8_t* at = writeSlot(kTex0 + static_cast<int>(set));
  if (!at) return;
  const float uv[2] = {u, v};
  std::memcpy(at, uv, sizeof uv);
}

void HX_immEnd() {
  Cursor& c = g_imm.cursor;
  if (!c.open || !c.batch) return;
  HX_IMM* b = c.batch;
  unlockCursor();
  // Only positions count as vertices here, so colours or coordinates without a position add none.
  b->written = c.index[kPosition];
  // The state is copied at the end, not at the beginning: changes made while writing still count,
  // later ones do not.
  std::memcpy(&b->state, &hx_renderState, sizeof b->state);
  b->primitiveCount = hx_immPrimitiveCount(b->kind, b->written);
  c.open = 0;
  c.batch = nullptr;
}

uint32_t HX_immVertexBytes(int32_t, int32_t, uint32_t vertexCount, uint32_t texSets, HX_MATERIAL*,
                           uint32_t vertexFlags) {
  return vertexCount * (((vertexFlags & HX_IMM_NORMALS) ? 28 : 16) + 8 * texSets);
}

// Appending goes on after the vertices already written, otherwise writing starts again at vertex
// 0. The vertex count declared at opening remains the limit.
void HX_immReopen(HX_IMM* batch, int32_t append) {
  if (!batch) return;
  if (!append) batch->written = 0;
  openCursor(batch, batch->written, 1);
}

void HX_immClose() {
  Cursor& c = g_imm.cursor;
  if (!c.open || !c.batch) return;
  HX_IMM* b = c.batch;
  unlockCursor();
  // Unlike HX_immEnd, this counts the furthest vertex of any attribute, so rewriting just the
  // colours of 4 vertices still leaves 4. The state stored earlier is kept.
  uint32_t furthest = c.start;
  for (uint32_t i : c.index)
    if (i > furthest) furthest = i;
  b->written = furthest;
  if (b->kind >= HX_IMM_POINTS && b->kind <= HX_IMM_TRISTRIP)
    b->primitiveCount = hx_immPrimitiveCount(b->kind, b->written);
  c.open = 0;
  c.reopened = 0;
  c.batch = nullptr;
}

void HX_immArm(HX_IMM* batch) {
  if (batch) batch->armed = 1;
}

void HX_immFree(HX_IMM* batch) {
  // Temporary batches are ignored, as their records belong to the set's array.
  if (!batch || !batch->persistent) return;
  ImmSet& s = g_imm.sets[batch->set];
  unlink(&s.persistentList, batch);
  s.persistentCount--;
  // Freeing the batch being written closes the cursor too, or it would go on pointing into
  // released memory.
  if (g_imm.cursor.batch == batch) {
    unlockCursor();
    g_imm.cursor.open = 0;
    g_imm.cursor.batch = nullptr;
  }
  MEM_free(batch);
}

uint32_t HX_immGetVertexCount(const HX_IMM* batch) { return batch->written; }
// The next HX_immEnd or HX_immClose works the count out afresh and replaces this one.
void HX_immSetPrimitiveCount(HX_IMM* batch, uint32_t count) { batch->primitiveCount = count; }

// Draws the armed batches of a context in list order, without regard to sort keys. If only one of
// the two passes is asked for, its matrices are set once per list; with both, screen-space and
// camera batches may alternate, so they are set for each batch.
void HX_immFlushAll(HX_CONTEXT* context, HX_CAMERA* camera, int32_t screenPass, int32_t cameraPass) {
  hx_rsResetAll();
  if (cameraPass && !camera) cameraPass = 0;
  if (cameraPass) HX_cameraUpdateView(camera);
  for (int l = 0; l < 4; l++) {
    ImmList* list = drawList(l);
    if (screenPass && !cameraPass) setIdentity();
    if (cameraPass && !screenPass) {
      setCameraMatrices(camera);
      hx_rsSetTarget(camera, camera->target, camera->viewport);
    }
    for (HX_IMM* b = list->head; b; b = b->next) {
      if (!takenBy(b, context) || !b->armed || !b->primitiveCount) continue;
      if (b->screenSpace ? !screenPass : !cameraPass) continue;
      // Camera batches go to the camera's target, the others to the one in their stored state.
      if (!b->screenSpace && camera)
        hx_rsSetTarget(camera, camera->target, camera->viewport);
      else
        hx_rsSetTarget(nullptr, b->state.target, b->state.viewport);
      if (screenPass && cameraPass) {
        if (b->screenSpace)
          setIdentity();
        else
          setCameraMatrices(camera);
      }
      drawBatch(b);
    }
  }
}

void HX_immFlushBegin(HX_CONTEXT* context, HX_CAMERA* camera) {
  g_imm.flushContext = context;
  g_imm.flushCamera = camera;
  uint32_t needed = 2;
  // Counts all batches, including those skipped below, so the links are enough for whatever is
  // taken.
  for (const ImmSet& s : g_imm.sets) needed += s.tempCount + s.persistentCount;
  if (needed > g_imm.linkCapacity) {
    if (g_imm.links) MEM_free(g_imm.links);
    g_imm.links = nullptr;
    g_imm.linkCapacity = 0;
    if (!allocLinks(needed)) {
      // A null cursor makes the following HX_immFlushRange calls draw nothing.
      g_imm.drawCursor = nullptr;
      return;
    }
  }
  SortLink* head = &g_imm.links[0];
  SortLink* tail = &g_imm.links[1];
  *head = SortLink{kKeyLowest, nullptr, tail, nullptr};
  *tail = SortLink{kKeyHighest, nullptr, nullptr, head};
  uint32_t used = 2;
  for (int l = 0; l < 4; l++) {
    for (HX_IMM* b = drawList(l)->head; b; b = b->next) {
      // Screen-space batches are left out here, so they are drawn by HX_immFlushAll or
      // HX_immDrawBatch.
      if (!takenBy(b, context) || !b->armed || !b->primitiveCount || b->screenSpace) continue;
      if (used >= g_imm.linkCapacity) break;
      SortLink* n = &g_imm.links[used++];
      n->key = b->sortKey;
      // The link only points at the batch, which must therefore stay alive until the last range is
      // drawn.
      n->batch = b;
      // Before the first link of an equal or greater key: among equal keys
      // the batch taken later goes first.
      SortLink* at = head->next;
      while (at != tail && at->key < b->sortKey) at = at->next;
      n->next = at;
      n->prev = at->prev;
      at->prev->next = n;
      at->prev = n;
    }
  }
  // With nothing taken this is the tail, whose null batch ends the ranges at once.
  g_imm.drawCursor = head->next;
}

// Draws the keys from `from` up to but not including `to`. The cursor only moves forward, so
// ranges must be asked for in rising order: with keys 1, 5 and 9, the range 0 to 6 draws two
// batches and stops at 9, and keys passed over are not visited again.
void HX_immFlushRange(int32_t from, int32_t to) {
  SortLink* c = g_imm.drawCursor;
  while (c && c->batch && c->key < from) c = c->next;
  g_imm.drawCursor = c;
  if (!c || !c->batch) return;
  // The camera and target are set up only if the range has something to draw.
  if (c->key < to) {
    hx_rsResetAll();
    HX_CAMERA* camera = g_imm.flushCamera;
    if (camera) {
      HX_cameraUpdateView(camera);
      setCameraMatrices(camera);
      hx_rsSetTarget(camera, camera->target, camera->viewport);
    }
  }
  while (c && c->batch && c->key < to) {
    drawBatch(c->batch);
    c = c->next;
  }
  g_imm.drawCursor = c;
}

// Ends the open batch and draws it at once instead of leaving it to a flush. Does nothing when no
// batch is open.
void HX_immDrawBatch(HX_CAMERA* camera) {
  // Fetched first because HX_immEnd clears the cursor.
  HX_IMM* b = g_imm.cursor.batch;
  if (!g_imm.cursor.open || !b) return;
  HX_immEnd();
  hx_rsResetAll();
  hx_rsSetTarget(nullptr, b->state.target, b->state.viewport);
  if (b->screenSpace || !camera) {
    setIdentity();
    hx_rsSetWorld(&hx_rsIdentity);
  } else {
    HX_cameraUpdateView(camera);
    setCameraMatrices(camera);
    hx_rsSetWorld(&camera->world);
  }
  hx_rsSetStreamCount(1);
  hx_rsSetIndices(nullptr, 0);
  drawBatch(b);
  // Either way the batch leaves its list, so no later flush draws it again and its bytes are free
  // for others. A temporary record itself stays counted until the next swap.
  if (b->persistent)
    HX_immFree(b);
  else
    unlink(listOf(b), b);
}
