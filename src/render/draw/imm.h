// Immediate-mode drawing: batches of vertices written one attribute at a
// time, each with a copy of the pending render state taken when it closes,
// drawn later by the render context that was current when it was opened
// (camera batches in sort-key order between the material-sorted items,
// screen-space batches after the scene).
//
// Two buffer sets, each with two temporary vertex buffers used in turn frame
// by frame and one persistent buffer whose batches stay until freed. Only one
// batch is open at a time; the writers write into it. Main thread only.
#pragma once
#include <cstdint>

#include "render/draw/renderstate.h"

struct HX_CAMERA;
struct HX_CONTEXT;
struct HX_MATERIAL;
struct PfGfxVertexBuffer;

// Primitive kinds.
enum : int32_t {
  HX_IMM_POINTS = 0,
  HX_IMM_LINES = 1,
  HX_IMM_LINESTRIP = 2,
  HX_IMM_TRIANGLES = 3,
  HX_IMM_TRISTRIP = 4,
};
// Vertex flags.
enum : uint32_t { HX_IMM_NORMALS = 1 };
enum { HX_IMM_MAX_TEXSETS = 4, HX_IMM_SETS = 2 };

struct HX_IMM {
  int32_t set;          // buffer set, 0 or 1
  uint32_t recordSize;  // set for persistent batches
  int32_t screenSpace;  // 1: coordinates already in clip space
  int32_t persistent, oneShot, armed;
  int32_t contextId;  // -1: drawn by every context
  HX_RENDERSTATE state;  // the pending state at the close
  HX_IMM* prev;
  HX_IMM* next;  // in its vertex buffer's list, by offset
  int32_t kind;
  uint32_t vertexCount;  // declared
  uint32_t written;      // vertices written
  uint32_t texSets;
  uint32_t primitiveCount;
  int32_t sortKey;
  uint32_t vertexFlags;
  uint32_t vertexSize;
  uint32_t fvf;
  uint32_t offset;  // of its vertices in the vertex buffer
  uint32_t bytes;   // reserved: declared count x vertex size
};

// Creates each set's buffers (a size of 0 creates none) and tables; the
// sort links hold `sortLinks` batches.
void HX_immInit(uint32_t temp0, uint32_t tempBytes0, uint32_t persistentBytes0, uint32_t temp1,
                uint32_t tempBytes1, uint32_t persistentBytes1, uint32_t sortLinks);
// Frees the persistent batches, releases the buffers and frees the tables.
void HX_immShutdown();
// Flips the current half; both sets' new halves start empty.
void HX_immSwapBuffers();

// Null when the set's temporary batches of this frame are used up or there
// is no room. The material, source file and line are not kept.
HX_IMM* HX_immBegin(int32_t kind, int32_t screenSpace, uint32_t vertexCount, uint32_t texSets,
                    HX_MATERIAL* material, int32_t sortKey, uint32_t vertexFlags, int32_t set, const char* file,
                    int32_t line);
HX_IMM* HX_immBeginPersistent(int32_t kind, int32_t screenSpace, uint32_t vertexCount, uint32_t texSets,
                              HX_MATERIAL* material, int32_t sortKey, uint32_t vertexFlags, int32_t set,
                              const char* file, int32_t line);
// A persistent batch that is drawn only once armed, and disarmed by drawing.
HX_IMM* HX_immBeginOneShot(int32_t kind, int32_t screenSpace, uint32_t vertexCount, uint32_t texSets,
                           HX_MATERIAL* material, int32_t sortKey, uint32_t vertexFlags, int32_t set,
                           const char* file, int32_t line);

// Writers of the open batch. A vertex, colour or coordinate past the declared
// count (or a set the batch does not have) is dropped and reported once per
// batch.
void HX_immVertex(float x, float y, float z);
void HX_immVertex2D(float x, float y);
void HX_immColour(float r, float g, float b, float a);
void HX_immColourPacked(uint32_t argb);
void HX_immTexCoord(uint32_t set, float u, float v);
// Closes the open batch: written count, the pending-state copy and the
// primitive count.
void HX_immEnd();
uint32_t HX_immVertexBytes(int32_t kind, int32_t screenSpace, uint32_t vertexCount, uint32_t texSets,
                           HX_MATERIAL* material, uint32_t vertexFlags);

// Persistent batches.
void HX_immReopen(HX_IMM* batch, int32_t append);
void HX_immClose();
void HX_immArm(HX_IMM* batch);
void HX_immFree(HX_IMM* batch);
uint32_t HX_immGetVertexCount(const HX_IMM* batch);
void HX_immSetPrimitiveCount(HX_IMM* batch, uint32_t count);

// Drawing.
void HX_immFlushAll(HX_CONTEXT* context, HX_CAMERA* camera, int32_t screenPass, int32_t cameraPass);
void HX_immFlushBegin(HX_CONTEXT* context, HX_CAMERA* camera);
// The sorted batches with keys in [from, to).
void HX_immFlushRange(int32_t from, int32_t to);
// Closes the open batch and draws it at once; a persistent batch is freed,
// a temporary one leaves its list.
void HX_immDrawBatch(HX_CAMERA* camera);

// Primitives of n written vertices of a kind (0 for a kind outside 0 to 4).
uint32_t hx_immPrimitiveCount(int32_t kind, uint32_t n);
// The vertex buffer a batch's vertices are in.
PfGfxVertexBuffer* hx_immBatchBuffer(const HX_IMM* batch);
// The open batch, or null.
HX_IMM* hx_immOpenBatch();
// Live persistent batches of a set; temporary batches taken this frame.
uint32_t hx_immPersistentCount(int32_t set);
uint32_t hx_immTemporaryCount(int32_t set);
// Temporary batch i (in the order taken) of a set this frame, null past the
// count: for readers of what a frame queued.
HX_IMM* hx_immTemporaryBatch(int32_t set, uint32_t i);
