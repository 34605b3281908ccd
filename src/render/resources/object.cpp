/*
 * Reads objects and their primitive batches from a model file into master records, and makes
 * instances that draw the same geometry with their own state. An object chunk gives
 * level-of-detail counts, then its batches follow one after another, each with a descriptor,
 * optional data and a material looked up by name. Descriptors land in buffers shared through the
 * load context, so values are copied out before the next chunk is read. Masters own device
 * buffers, materials and names. Instances borrow them and own only their records, tables and
 * modifier arrays. One test on the batch's object decides which side a batch is on when it is
 * freed.
 */
#include "render/resources/object.h"

#include <cstring>

#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/draw/billboard.h"
#include "render/resources/database.h"
#include "render/resources/hxd.h"
#include "render/resources/material.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

// Billboards are drawn four vertices each through 16-bit indices.
constexpr uint32_t kMaxBillboards = 16384;

// A batch without an object counts as a master. This covers a batch still being loaded, whose
// object is set only after hx_pbatchLoad returns, so a failed load releases its own buffers. The
// test reads the object's flags, so the object must still exist when its batches are freed.
bool isMasterBatch(const PBATCH* b) { return !b->object || (b->object->flags & HX_OBJECT_MASTER); }

// Sixteen floats, row by row: row 2, column 1 is read at byte 36.
void readMatrix(const uint8_t* p, MTX* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = hx_hxdF32(p, static_cast<uint32_t>(16 * r + 4 * c));
}

// Eight corners of three floats, from byte 108 of the descriptor up to byte 203, just before the
// palette count at 204.
void readBox(PBATCH* b, const uint8_t* desc) {
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) b->box[i][k] = hx_hxdF32(desc, static_cast<uint32_t>(108 + 12 * i + 4 * k));
}

// Looks the batch's material up in the file and gives it to the batch.
bool takeMaterial(HXDInfo* e, PBATCH* b, const uint8_t* desc) {
  // The descriptor begins with the material name, and hx_pbatchLoad has checked that it ends
  // inside its 64 bytes. The material must already be registered under this file's name.
  HX_MATERIAL* m = DB_getMaterial(e->name, reinterpret_cast<const char*>(desc));
  if (!m) {
    hx_hxdFail(e, "the batch material \"%s\" names no material of the file", reinterpret_cast<const char*>(desc));
    return false;
  }
  // Sets the material and runs the modifiers' attach callbacks. A mesh batch has its streams and
  // indices by now, while a billboard batch has no vertex buffer yet.
  hx_pbatchModifierArrays(b, m);
  return true;
}

// One vertex buffer of `bytes` bytes filled straight from the source.
bool readVertexBuffer(HXDInfo* e, uint32_t bytes, PfGfxVertexBuffer** out) {
  *out = nullptr;
  // An empty buffer is a success that leaves *out null, so users of the result test for null.
  if (!bytes) return true;
  if (!hx_d3dDevice ||
      PF_gfxCreateVertexBuffer(hx_d3dDevice, bytes, 0, 0, PF_GFX_POOL_MANAGED, out) != PF_GFX_OK) {
    *out = nullptr;
    hx_hxdFail(e, "no vertex buffer of %u bytes could be made", bytes);
    return false;
  }
  void* p = nullptr;
  // On this failure the buffer stays in *out, and the release loop at the end of readStreams drops
  // it.
  if (PF_gfxVertexBufferLock(*out, 0, 0, &p, 0) != PF_GFX_OK) {
    hx_hxdFail(e, "a vertex buffer could not be locked");
    return false;
  }
  // The result is kept until after the unlock, so a failed read does not leave the buffer locked.
  const int ok = hx_hxdRead(e, p, bytes);
  PF_gfxVertexBufferUnlock(*out);
  return ok != 0;
}

// Reads the vertex information and the vertex buffers, and builds the
// stream data of the batch.
bool readStreams(HXDInfo* e, PBATCH* b, uint32_t infoSize) {
  // Compared with what the source still holds before allocating, so a wrong size cannot ask for a
  // huge block.
  if (infoSize > hx_hxdRemaining(e)) return hx_hxdFail(e, "vertex information runs past the end"), false;
  auto* info = static_cast<uint8_t*>(HX_alloc("TEMP:vertexInfo", infoSize ? infoSize : 1, 0));
  if (!info) DEBUG_ABORT("[HX] Out of memory for vertex information");
  bool ok = hx_hxdRead(e, info, infoSize) != 0;
  uint32_t vertexCount = 0, skinned = 0, streams = 0, buffers = 0;
  // The first four words are fixed fields, so anything under 16 bytes cannot be decoded. The comma
  // expression reports the failure and yields false.
  if (ok && infoSize < 16) ok = (hx_hxdFail(e, "vertex information of %u bytes", infoSize), false);
  if (ok) {
    vertexCount = hx_hxdU32(info, 0);
    skinned = hx_hxdU32(info, 4);
    streams = hx_hxdU32(info, 8);
    buffers = hx_hxdU32(info, 12);
    if (skinned > 4) ok = (hx_hxdFail(e, "%u bone weights per vertex", skinned), false);
  }
  // Check every stream record before anything is made.
  uint64_t elements = 0;
  // A stream record is a 4-byte element count, 16 bytes per element and an 8-byte tail that begins
  // with the buffer number. Two elements take 4 + 32 + 8 = 44 bytes, so the next record starts at
  // 60. At the top of each round `at` is at most infoSize, which keeps the unsigned subtractions
  // from wrapping.
  uint32_t at = 16;
  for (uint32_t s = 0; ok && s < streams; ++s) {
    if (infoSize - at < 4) {
      ok = (hx_hxdFail(e, "vertex stream %u runs past its block", s), false);
      break;
    }
    const uint32_t k = hx_hxdU32(info, at);
    // Dividing first bounds k, so k * HX_ELEMENT_SIZE in the second test cannot overflow. The
    // second test then makes sure the 8-byte tail fits as well.
    if (k > (infoSize - at - 4) / HX_ELEMENT_SIZE || infoSize - at - 4 - k * HX_ELEMENT_SIZE < 8) {
      ok = (hx_hxdFail(e, "vertex stream %u runs past its block", s), false);
      break;
    }
    const uint32_t buffer = hx_hxdU32(info, at + 4 + k * HX_ELEMENT_SIZE);
    // Guards the indexing of sizes and made below. It also rejects any stream when the file
    // announces no buffers.
    if (buffer >= buffers) {
      ok = (hx_hxdFail(e, "vertex stream %u reads buffer %u of %u", s, buffer, buffers), false);
      break;
    }
    elements += k;
    at += 4 + k * HX_ELEMENT_SIZE + 8;
  }
  // Each buffer takes at least its 4-byte size word, which limits how many the rest of the source
  // can hold.
  if (ok && buffers > hx_hxdRemaining(e) / 4) ok = (hx_hxdFail(e, "%u vertex buffers run past the end", buffers), false);
  PfGfxVertexBuffer** made = nullptr;
  uint32_t* sizes = nullptr;
  if (ok && buffers) {
    made = static_cast<PfGfxVertexBuffer**>(HX_alloc("TEMP:vertexBuffers", buffers * 8u, MEM_ZERO_FILL));
    sizes = static_cast<uint32_t*>(HX_alloc("TEMP:vertexSizes", buffers * 4u, MEM_ZERO_FILL));
    if (!made || !sizes) DEBUG_ABORT("[HX] Out of memory for vertex buffers");
  }
  for (uint32_t v = 0; ok && v < buffers; ++v) {
    uint8_t word[4];
    ok = hx_hxdRead(e, word, 4) != 0;
    if (!ok) break;
    sizes[v] = hx_hxdU32(word, 0);
    // Computed in 64 bits: 100,000,000 vertices of 64 bytes are 6,400,000,000 bytes, which in 32
    // bits would wrap to 2,105,032,704 and could pass the test.
    const uint64_t bytes = uint64_t{vertexCount} * sizes[v];
    if (bytes > hx_hxdRemaining(e)) {
      ok = (hx_hxdFail(e, "vertex buffer %u of %llu bytes runs past the end", v,
                       static_cast<unsigned long long>(bytes)),
            false);
      break;
    }
    ok = readVertexBuffer(e, static_cast<uint32_t>(bytes), &made[v]);
  }
  // The batch receives its stream fields only after every read has succeeded. Until then
  // b->streams is null, and hx_pbatchFree finds no streams to release.
  if (ok) {
    // One block holds the stream records followed by all elements, so freeing b->streams frees
    // both.
    const uint64_t bytes = streams * sizeof(HX_STREAMDATA) + elements * sizeof(HX_VELEMENT);
    auto* block = static_cast<uint8_t*>(
        HX_alloc("Vertex Stream Data", static_cast<uint32_t>(bytes ? bytes : 1), MEM_ZERO_FILL));
    if (!block) DEBUG_ABORT("[HX] Out of memory for vertex stream data");
    b->streams = reinterpret_cast<HX_STREAMDATA*>(block);
    b->streamCount = streams;
    b->vertexCount = vertexCount;
    b->skinned = skinned;
    auto* out = reinterpret_cast<HX_VELEMENT*>(block + streams * sizeof(HX_STREAMDATA));
    // Second walk over the same records. It needs no range checks because the first walk made them
    // with the same offsets.
    at = 16;
    for (uint32_t s = 0; s < streams; ++s) {
      HX_STREAMDATA* sd = &b->streams[s];
      sd->elementCount = hx_hxdU32(info, at);
      sd->elements = out;
      for (uint32_t j = 0; j < sd->elementCount; ++j, ++out) {
        const uint8_t* p = info + at + 4 + j * HX_ELEMENT_SIZE;
        out->usage = hx_hxdU32(p, 0);
        out->type = hx_hxdU32(p, 4);
        out->word = hx_hxdU32(p, 8);
        out->byte = p[12];
      }
      const uint32_t buffer = hx_hxdU32(info, at + 4 + sd->elementCount * HX_ELEMENT_SIZE);
      sd->vertexSize = sizes[buffer];
      sd->buffer = made[buffer];
      // Each stream holds its own reference, so that streams sharing a
      // buffer release it once each.
      if (sd->buffer) PF_gfxAddRef(sd->buffer);
      at += 4 + sd->elementCount * HX_ELEMENT_SIZE + 8;
    }
    b->size += static_cast<uint32_t>(bytes);
  }
  // Drops the references from creation, on success and failure alike. A buffer shared by two
  // streams goes from 1 to 3 references and back to 2. One that no stream uses is destroyed here.
  for (uint32_t v = 0; made && v < buffers; ++v)
    if (made[v]) PF_gfxRelease(made[v]);
  MEM_free(made);
  MEM_free(sizes);
  MEM_free(info);
  return ok;
}

bool readIndices(HXDInfo* e, PBATCH* b) {
  // An empty batch of either mesh type is valid and keeps a null index buffer.
  if (b->primitiveCount == 0) return true;
  if (b->type != HX_PRIMITIVETYPE_D3DPT_INDEX16) {
    hx_hxdFail(e, "a batch of type 0x%08x with %u primitives, where only indexed batches (type 2) hold them", b->type,
               b->primitiveCount);
    return false;
  }
  // Indices are 16 bits. A list needs three per triangle, a strip two more than its triangles: 5
  // triangles take 30 bytes as a list and 14 as a strip. The sum is 64-bit so that a large count
  // cannot wrap past the range test.
  uint64_t bytes;
  if (b->primitiveType == PF_GFX_PT_TRIANGLELIST)
    bytes = uint64_t{b->primitiveCount} * 6;
  else if (b->primitiveType == PF_GFX_PT_TRIANGLESTRIP)
    bytes = uint64_t{b->primitiveCount} * 2 + 4;
  else {
    hx_hxdFail(e, "a batch of primitive type %u, where a batch holds triangle lists (4) or strips (5)",
               b->primitiveType);
    return false;
  }
  if (bytes > hx_hxdRemaining(e)) {
    hx_hxdFail(e, "%u primitives of indices run past the end", b->primitiveCount);
    return false;
  }
  const auto size = static_cast<uint32_t>(bytes);
  if (!hx_d3dDevice || PF_gfxCreateIndexBuffer(hx_d3dDevice, size, PF_GFX_USAGE_WRITEONLY, PF_GFX_FMT_INDEX16,
                                               PF_GFX_POOL_MANAGED, &b->indices) != PF_GFX_OK) {
    // Cleared so that hx_pbatchFree does not release a buffer that was not made. After a failed
    // lock the pointer stays set, and hx_pbatchFree releases it.
    b->indices = nullptr;
    hx_hxdFail(e, "no index buffer of %u bytes could be made", size);
    return false;
  }
  void* p = nullptr;
  if (PF_gfxIndexBufferLock(b->indices, 0, 0, &p, 0) != PF_GFX_OK) {
    hx_hxdFail(e, "an index buffer could not be locked");
    return false;
  }
  const int ok = hx_hxdRead(e, p, size);
  PF_gfxIndexBufferUnlock(b->indices);
  // Index data is padded to a multiple of four: 30 bytes are followed by 2 to skip, 28 by none.
  // Without the skip the next chunk would be read from the wrong place.
  return ok && hx_hxdSkip(e, (4 - (size & 3)) & 3);
}

}  // namespace

// --- Size helpers ------------------------------------------------------------------

uint32_t hx_roundUp(uint32_t value, uint32_t step) {
  // Zero stays zero and is not raised to one step.
  if (value == 0) return 0;
  if (value < step) return step;
  // Works for steps that are not powers of two: 13 with step 8 gives 20 / 8 = 2, so 16. The step
  // must not be zero, and value + step - 1 must fit 32 bits.
  return (value + step - 1) / step * step;
}

// value - 1 flips the lowest set bit and those below it, so the AND is zero only when one bit was
// set: 8 & 7 is 0, 12 & 11 is 8. Zero is excluded explicitly.
int hx_isPowerOfTwo(uint32_t value) { return value && !(value & (value - 1)) ? 1 : 0; }

uint32_t hx_nextPowerOfTwo(uint32_t value) {
  // 5 gives 8, and both 0 and 1 give 1. For values above 0x80000000 the shift runs out to 0, which
  // ends the loop, and the result is held at 0x80000000.
  uint32_t p = 1;
  while (p < value && p) p <<= 1;
  return p ? p : 0x80000000u;
}

// --- Batches -----------------------------------------------------------------------

PBATCH* hx_pbatchLoad(HXDInfo* e) {
  uint8_t header[HXD_CHUNK_HEADER_SIZE];
  if (!hx_hxdChunkHeader(e, "PB__", header)) return nullptr;
  const uint32_t version = hx_hxdU32(header, 8);
  if (version != 0) {
    hx_hxdFail(e, "a batch chunk of version %u, where only version 0 is read", version);
    return nullptr;
  }
  // The buffer belongs to the load context and is overwritten by the next batch. The creation
  // functions read it from there, so it must be filled and checked before they are called.
  uint8_t* desc = e->context->batchDesc;
  if (!hx_hxdRead(e, desc, HXD_BATCH_DESC_SIZE)) return nullptr;
  // From here on the field is used as a C string, in the material lookup and in messages.
  if (!hx_hxdNameFits(desc, 64)) {
    hx_hxdFail(e, "a batch material name does not end inside its field");
    return nullptr;
  }
  const uint32_t type = hx_hxdU32(desc, 212);
  PBATCH* b;
  if (type == HX_PRIMITIVETYPE_BILLBOARD)
    b = hx_billboardBatchCreate(e);
  else if (type == HX_PRIMITIVETYPE_D3DPT || type == HX_PRIMITIVETYPE_D3DPT_INDEX16)
    b = hx_pbatchCreate(e);
  else {
    hx_hxdFail(e, "batch type 0x%08x is none the format has", type);
    return nullptr;
  }
  // The creation functions have already freed their partial batch when they return null.
  if (!b) return nullptr;
  // Only the lowest bit of the file's word is kept. It is set after creation, so attach callbacks
  // have run with flags at 0.
  b->flags = hx_hxdU32(desc, 64) & 1;
  b->cameraMask = 0;
  return b;
}

// Reads in the order of the file: bone palette, vertex information, vertex buffers, indices. The
// reader only moves forward, so these steps cannot be swapped. The material comes last and takes
// nothing from the source.
PBATCH* hx_pbatchCreate(HXDInfo* e) {
  const uint8_t* desc = e->context->batchDesc;
  const uint32_t paletteCount = hx_hxdU32(desc, 204);
  if (paletteCount > hx_hxdRemaining(e) / 4) {
    hx_hxdFail(e, "a bone palette of %u entries runs past the end", paletteCount);
    return nullptr;
  }
  // The palette lies directly behind the record in the same allocation, so it is freed with the
  // batch. An instance's copied palette pointer still leads into the master's block.
  const uint32_t bytes = static_cast<uint32_t>(sizeof(PBATCH) + 4ull * paletteCount);
  auto* b = static_cast<PBATCH*>(HX_alloc("PBATCH", bytes, MEM_ZERO_FILL));
  if (!b) DEBUG_ABORT("[HX] Out of memory for a primitive batch");
  b->size = bytes;
  // Set before anything can fail, because hx_pbatchFreeDevice chooses what to release by type.
  b->type = hx_hxdU32(desc, 212);
  readBox(b, desc);
  b->paletteCount = paletteCount;
  b->palette = reinterpret_cast<int32_t*>(b + 1);
  bool ok = hx_hxdRead(e, b->palette, 4 * paletteCount) != 0;
  for (uint32_t i = 0; ok && i < paletteCount; ++i) {
    const int32_t bone = b->palette[i];
    // -1 is accepted, and any other entry must be a bone of the model: with 10 bones, -1 to 9
    // pass. The sign is tested before the cast to unsigned.
    if (bone < -1 || (bone >= 0 && static_cast<uint32_t>(bone) >= e->context->boneCount))
      ok = (hx_hxdFail(e, "palette entry %u names bone %d of %u", i, bone, e->context->boneCount), false);
  }
  ok = ok && readStreams(e, b, hx_hxdU32(desc, 208));
  if (ok) {
    b->primitiveType = hx_hxdU32(desc, 216);
    b->primitiveCount = hx_hxdU32(desc, 220);
    ok = readIndices(e, b) && takeMaterial(e, b, desc);
  }
  // Freeing a half-built batch works because the record was zero-filled: a part not reached yet is
  // null and is skipped.
  if (!ok) {
    hx_pbatchFree(b);
    return nullptr;
  }
  return b;
}

// Takes the material before reading the billboard information, then makes the vertex buffer empty,
// since the file holds only the information block. The type is set ahead of the first possible
// failure, as hx_pbatchFree depends on it.
PBATCH* hx_billboardBatchCreate(HXDInfo* e) {
  const uint8_t* desc = e->context->batchDesc;
  auto* b = static_cast<PBATCH*>(HX_alloc("PBATCH:BILLBOARD", sizeof(PBATCH), MEM_ZERO_FILL));
  if (!b) DEBUG_ABORT("[HX] Out of memory for a billboard batch");
  b->size = sizeof(PBATCH);
  readBox(b, desc);
  b->type = hx_hxdU32(desc, 212);
  b->primitiveType = hx_hxdU32(desc, 216);
  b->primitiveCount = hx_hxdU32(desc, 220);
  const uint32_t infoSize = hx_hxdU32(desc, 208);
  bool ok = takeMaterial(e, b, desc);
  // The upper limit gives 16384 * 4 = 65536 vertices, the most that indices 0 to 65535 can reach.
  // It also bounds the buffer size computed below.
  if (ok && (b->primitiveCount == 0 || b->primitiveCount > kMaxBillboards))
    ok = (hx_hxdFail(e, "%u billboards in one batch", b->primitiveCount), false);
  if (ok && infoSize > hx_hxdRemaining(e))
    ok = (hx_hxdFail(e, "billboard information of %u bytes runs past the end", infoSize), false);
  if (ok && (!hx_d3dDevice ||
             PF_gfxCreateVertexBuffer(hx_d3dDevice, HX_BILLBOARD_VERTEX_BYTES * b->primitiveCount,
                                      PF_GFX_USAGE_WRITEONLY, 0, PF_GFX_POOL_MANAGED,
                                      &b->billboardBuffer) != PF_GFX_OK)) {
    b->billboardBuffer = nullptr;
    ok = (hx_hxdFail(e, "no billboard vertex buffer could be made"), false);
  }
  if (ok) {
    // At least one byte is requested, so that null means out of memory even when the block is
    // empty.
    b->billboardInfo = HX_alloc("billboard_info", infoSize ? infoSize : 1, 0);
    if (!b->billboardInfo) DEBUG_ABORT("[HX] Out of memory for billboard information");
    b->billboardInfoSize = infoSize;
    ok = hx_hxdRead(e, b->billboardInfo, infoSize) != 0;
    // Counts the vertex buffer as well, unlike a mesh batch, whose size leaves its device buffers
    // out.
    b->size += HX_BILLBOARD_VERTEX_BYTES * b->primitiveCount + infoSize;
  }
  // Drawing reads the information as its flag words and the count say: it
  // must hold that much.
  if (ok && !hx_billboardInfoCheck(static_cast<const uint8_t*>(b->billboardInfo), infoSize, b->primitiveCount,
                                   b->primitiveType & HX_BB_FACING_MASK))
    ok = (hx_hxdFail(e, "billboard information of %u bytes is short for %u billboards", infoSize,
                     b->primitiveCount),
          false);
  if (!ok) {
    hx_pbatchFree(b);
    return nullptr;
  }
  return b;
}

void hx_pbatchModifierArrays(PBATCH* b, HX_MATERIAL* material) {
  // Kept because the old arrays have one entry per pass of the old material, and their length is
  // stored nowhere else.
  const HX_MATERIAL* old = b->material;
  b->material = material;
  // On a change of material, frees the per-pass data and both arrays. A batch passed in with
  // arrays that belong to another batch would free that one's data, so hx_pbatchInstance clears
  // the pointers first.
  if (b->modifierData) {
    const int32_t passes = old ? old->passCount : 0;
    for (int32_t i = 0; i < passes; ++i) MEM_free(b->modifierData[i]);
    MEM_free(b->modifierData);
    MEM_free(b->modifiers);
    b->modifierData = nullptr;
    b->modifiers = nullptr;
  }
  if (!material) return;
  // Both arrays exist only if some pass has a modifier. Otherwise both stay null, which callers
  // can test instead of walking the passes.
  bool any = false;
  for (int32_t i = 0; i < material->passCount; ++i) any = any || material->passes[i].modifier;
  if (!any) return;
  const auto bytes = static_cast<uint32_t>(sizeof(void*) * material->passCount);
  b->modifierData = static_cast<void**>(HX_alloc("Modifier data pointer array", bytes, MEM_ZERO_FILL));
  b->modifiers = static_cast<HX_MODIFIER**>(HX_alloc("Modifier pointer array", bytes, MEM_ZERO_FILL));
  if (!b->modifierData || !b->modifiers) DEBUG_ABORT("[HX] Out of memory for modifier arrays");
  b->size += 2 * bytes;
  for (int32_t i = 0; i < material->passCount; ++i) {
    HX_MODIFIER* m = material->passes[i].modifier;
    // The entry is filled before the callback runs, so attachBatch finds its own modifier in the
    // batch. Entries of later passes are still null then, and passes without a modifier stay null.
    b->modifiers[i] = m;
    if (m && m->attachBatch) m->attachBatch(m, b);
  }
}

void hx_pbatchSetModifierParam(PBATCH* b, int32_t code, uintptr_t value) {
  if (!b->material) return;
  // Code 10 is also stored in the batch itself, whether or not a modifier handles the message.
  if (code == 10) b->frameParam = static_cast<uint32_t>(value);
  for (int32_t i = 0; i < b->material->passCount; ++i) {
    HX_MODIFIER* m = b->material->passes[i].modifier;
    if (m && m->message) m->message(m, b, code, value);
  }
}

// Copies the record, so streams, indices, billboard data and palette are the master's own
// pointers, and the master batch must outlive the instance. Only the modifier arrays are made
// anew.
PBATCH* hx_pbatchInstance(PBATCH* batch) {
  auto* b = static_cast<PBATCH*>(HX_alloc("HX_PBATCH instance", sizeof(PBATCH), 0));
  if (!b) DEBUG_ABORT("[HX] Out of memory for a batch instance");
  *b = *batch;
  // These must be cleared before hx_pbatchModifierArrays runs. It would otherwise treat the copied
  // arrays as old ones and free the master's.
  b->cameraMask = 0;
  b->modifiers = nullptr;
  b->modifierData = nullptr;
  b->size = sizeof(PBATCH);
  b->material = nullptr;
  // b->object still points to the master's object while the attach callbacks run here.
  // HX_instanceCreate changes it afterwards. The material gets no extra reference, in line with
  // hx_pbatchFree, which releases it for masters only.
  hx_pbatchModifierArrays(b, batch->material);
  return b;
}

void hx_pbatchFree(PBATCH* b) {
  if (b->modifiers) {
    // Detaching comes first: the callbacks get the batch with its arrays still in place, and the
    // material is needed for the pass count before its reference is given up.
    for (int32_t i = 0; b->material && i < b->material->passCount; ++i) {
      HX_MODIFIER* m = b->modifiers[i];
      if (m && m->detachBatch) m->detachBatch(m, b);
    }
    MEM_free(b->modifiers);
    MEM_free(b->modifierData);
  }
  // An instance only borrows its material, and releasing it here would take away the master's
  // reference.
  if (isMasterBatch(b) && b->material) DB_releaseMaterial(b->material);
  hx_pbatchFreeDevice(b);
  MEM_free(b);
}

// Does nothing for an instance, whose buffers are the master's. For a master it releases one
// reference per stream, which matches what readStreams took.
void hx_pbatchFreeDevice(PBATCH* b) {
  if (!isMasterBatch(b)) return;
  switch (b->type) {
    case HX_PRIMITIVETYPE_D3DPT:
    case HX_PRIMITIVETYPE_D3DPT_INDEX16:
      for (uint32_t s = 0; b->streams && s < b->streamCount; ++s)
        if (b->streams[s].buffer) PF_gfxRelease(b->streams[s].buffer);
      if (b->indices) PF_gfxRelease(b->indices);
      MEM_free(b->streams);
      break;
    case HX_PRIMITIVETYPE_BILLBOARD:
      if (b->billboardBuffer) PF_gfxRelease(b->billboardBuffer);
      MEM_free(b->billboardInfo);
      break;
    // A zero-filled record whose type was not set yet owns nothing.
    case 0:
      break;
    default:
      DEBUG_ABORT("[HX] Primitive type not implemented!");
  }
  // Cleared so that a second call, such as the one in hx_pbatchFree after the device data was
  // dropped separately, releases nothing twice.
  b->streams = nullptr;
  b->indices = nullptr;
  b->billboardBuffer = nullptr;
  b->billboardInfo = nullptr;
}

// --- Objects -----------------------------------------------------------------------

HX_OBJECT* hx_objectLoad(HXDInfo* e, uint32_t index) {
  // Loads one object with all its levels. `index` serves as the object's key when the file's
  // objects have no names. The descriptor buffer is the context's, and batches use a different
  // one, so it stays valid while they load.
  HX_HXD* ctx = e->context;
  uint8_t header[HXD_CHUNK_HEADER_SIZE];
  uint8_t* desc = ctx->objectDesc;
  if (!hx_hxdChunkHeader(e, "OBJ_", header) || !hx_hxdRead(e, desc, HXD_OBJECT_DESC_SIZE)) return nullptr;
  const uint32_t levels = hx_hxdU32(desc, 264), total = hx_hxdU32(desc, 268);
  const bool named = ctx->objectFlags & HXD_OBJECTS_NAMED;
  if (named && !hx_hxdNameFits(desc, 64)) {
    hx_hxdFail(e, "an object name does not end inside its field");
    return nullptr;
  }
  // Every level has a 4-byte batch count, so the rest of the source limits how many there can be.
  if (levels > hx_hxdRemaining(e) / 4) {
    hx_hxdFail(e, "%u levels of detail run past the end", levels);
    return nullptr;
  }
  auto* counts = static_cast<uint32_t*>(HX_alloc("temp.pbatchCounters", levels ? 4 * levels : 4, 0));
  if (!counts) DEBUG_ABORT("[HX] Out of memory for batch counts");
  if (!hx_hxdRead(e, counts, 4 * levels)) {
    MEM_free(counts);
    return nullptr;
  }
  uint64_t sum = 0;
  // Decodes each count in place and adds it to a 64-bit sum, which 32-bit counts cannot wrap.
  // Levels of 3 and 2 batches must come with a total of 5, because the pointer table below is
  // sized by the total but filled by the counts.
  for (uint32_t l = 0; l < levels; ++l) sum += counts[l] = hx_hxdU32(reinterpret_cast<uint8_t*>(&counts[l]), 0);
  // A batch takes at least its header and descriptor.
  if (sum != total || total > hx_hxdRemaining(e) / (HXD_CHUNK_HEADER_SIZE + HXD_BATCH_DESC_SIZE)) {
    hx_hxdFail(e, "levels of %llu batches for a total of %u", static_cast<unsigned long long>(sum), total);
    MEM_free(counts);
    return nullptr;
  }
  const bool dynamic = ctx->objectFlags & HXD_OBJECTS_DYNAMIC;
  auto* o = static_cast<HX_OBJECT*>(HX_alloc("HX_OBJECT", sizeof(HX_OBJECT), MEM_ZERO_FILL));
  if (!o) DEBUG_ABORT("[HX] Out of memory for an object");
  o->size = sizeof(HX_OBJECT);
  MTX local;
  readMatrix(desc + 64, &local);
  const float stored[4] = {hx_hxdF32(desc, 128), hx_hxdF32(desc, 132), hx_hxdF32(desc, 136), hx_hxdF32(desc, 140)};
  if (dynamic) {
    o->flags |= HX_OBJECT_DYNAMIC;
    HX_mtxLinkInit(&o->link);
    o->link.local = local;
    // Moves the centre by the local matrix and keeps the radius as stored. The result survives
    // only for an object with a skinned batch; for others the stored sphere is put back after the
    // batches are read.
    if (ctx->objectFlags & HXD_OBJECTS_SPHERE) {
      const VEC3 c = {stored[0], stored[1], stored[2]};
      VEC3 w;
      MTX_transformPoint(&c, &local, &w);
      o->sphere[0] = w.x, o->sphere[1] = w.y, o->sphere[2] = w.z, o->sphere[3] = stored[3];
    }
  }
  // Set before any batch is attached, since the batches' ownership test reads it.
  o->flags |= HX_OBJECT_MASTER;
  if (named) {
    o->flags |= HX_OBJECT_NAMED;
    o->name = HX_strdup("HX_OBJECT:name", reinterpret_cast<const char*>(desc), 0);
    o->size += static_cast<uint32_t>(std::strlen(o->name) + 1);
  } else {
    o->key = index;
  }
  // Borrowed from the file entry, not copied, and hx_objectFree does not free it.
  o->fileName = e->name;
  o->levelCount = levels;
  o->totalBatchCount = total;
  // One block: the level records, then every batch pointer. With levels of 3 and 2 batches, level
  // 1's list starts at pointer 3.
  const uint32_t tableBytes = static_cast<uint32_t>(levels * sizeof(HX_LODINFO) + total * sizeof(PBATCH*));
  o->levelTable = static_cast<HX_LODINFO*>(HX_alloc("PBATCH-LOD-INFO", tableBytes ? tableBytes : 1, MEM_ZERO_FILL));
  if (!o->levelTable) DEBUG_ABORT("[HX] Out of memory for a level table");
  o->size += tableBytes;
  auto** list = reinterpret_cast<PBATCH**>(o->levelTable + levels);
  bool ok = true;
  for (uint32_t l = 0; l < levels; ++l) {
    o->levelTable[l].batches = list;
    for (uint32_t i = 0; ok && i < counts[l]; ++i) {
      PBATCH* b = hx_pbatchLoad(e);
      hx_hxdChunk(e, "OBJ_");
      if (!b) {
        ok = false;
        break;
      }
      b->object = o;
      list[i] = b;
      // Raised one batch at a time, so after a failure hx_objectFree visits just the batches that
      // were read.
      o->levelTable[l].batchCount = i + 1;
    }
    list += counts[l];
  }
  MEM_free(counts);
  if (!ok) {
    hx_objectFree(o);
    return nullptr;
  }
  // The object starts on level 0. With no levels at all, its list stays null and its count 0.
  if (levels) {
    o->batchCount = o->levelTable[0].batchCount;
    o->batches = o->levelTable[0].batches;
  }
  // Looks at the batches of all levels, while the skinned flag further down goes by the first
  // batch of the first level that has any.
  bool anySkinned = false;
  for (uint32_t l = 0; l < levels; ++l)
    for (uint32_t i = 0; i < o->levelTable[l].batchCount; ++i) anySkinned = anySkinned || o->levelTable[l].batches[i]->skinned;
  if (dynamic) {
    if (!anySkinned) std::memcpy(o->sphere, stored, sizeof stored);
    std::memcpy(o->sphere2, o->sphere, sizeof o->sphere);
  }
  for (uint32_t l = 0; l < levels; ++l)
    if (o->levelTable[l].batchCount) {
      if (o->levelTable[l].batches[0]->skinned) o->flags |= HX_OBJECT_SKINNED;
      break;
    }
  // If the file already has an object of this name or key registered, that one stays in the
  // database. The new object is returned unregistered.
  HX_OBJECT* registered = named ? DB_getNamedObject(e->name, o->name) : DB_getObject(e->name, o->key);
  if (!registered) DB_addObject(o);
  return o;
}

void hx_objectFree(HX_OBJECT* object) {
  // An instance's name pointer is its master's. An unnamed object holds a number there, so both
  // flags are needed before freeing.
  if ((object->flags & HX_OBJECT_MASTER) && (object->flags & HX_OBJECT_NAMED)) MEM_free(object->name);
  // Batches go before the object, because freeing each one reads the object's flags to decide what
  // it owns.
  for (uint32_t l = 0; object->levelTable && l < object->levelCount; ++l)
    for (uint32_t i = 0; i < object->levelTable[l].batchCount; ++i)
      if (PBATCH* b = object->levelTable[l].batches[i]) hx_pbatchFree(b);
  MEM_free(object->levelTable);
  MEM_free(object);
}

// Builds an object with the same levels and a fresh record for each batch, and takes a reference
// on the master. Its own reference count starts at 0.
HX_OBJECT_INSTANCE* HX_instanceCreate(HX_OBJECT* object) {
  object->refCount++;
  const bool dynamic = object->flags & HX_OBJECT_DYNAMIC;
  auto* o = static_cast<HX_OBJECT*>(
      HX_alloc(dynamic ? "Dynamic object" : "Static object", sizeof(HX_OBJECT), MEM_ZERO_FILL));
  if (!o) DEBUG_ABORT("[HX] Out of memory for an object instance");
  o->size = sizeof(HX_OBJECT);
  // Dropping the master flag marks the name and everything its batches point to as borrowed when
  // the instance is freed.
  o->flags = object->flags & ~HX_OBJECT_MASTER;
  // A static object gets no link and no spheres, and these fields stay zero.
  if (dynamic) {
    HX_mtxLinkInit(&o->link);
    o->link.local = object->link.local;
    std::memcpy(o->sphere, object->sphere, sizeof o->sphere);
    std::memcpy(o->sphere2, object->sphere2, sizeof o->sphere2);
  }
  o->key = object->key;  // the name or key, shared
  o->levelCount = object->levelCount;
  o->totalBatchCount = object->totalBatchCount;
  const uint32_t tableBytes =
      static_cast<uint32_t>(o->levelCount * sizeof(HX_LODINFO) + o->totalBatchCount * sizeof(PBATCH*));
  o->levelTable = static_cast<HX_LODINFO*>(HX_alloc("PBATCH-LOD-INFO", tableBytes ? tableBytes : 1, MEM_ZERO_FILL));
  if (!o->levelTable) DEBUG_ABORT("[HX] Out of memory for a level table");
  o->size += tableBytes;
  auto** list = reinterpret_cast<PBATCH**>(o->levelTable + o->levelCount);
  for (uint32_t l = 0; l < o->levelCount; ++l) {
    const HX_LODINFO& from = object->levelTable[l];
    o->levelTable[l].batchCount = from.batchCount;
    o->levelTable[l].batches = list;
    for (uint32_t i = 0; i < from.batchCount; ++i) {
      // The owner is set right after the copy. Until then the batch still names the master's
      // object and would count as a master itself.
      list[i] = hx_pbatchInstance(from.batches[i]);
      list[i]->object = o;
    }
    list += from.batchCount;
  }
  if (o->levelCount) {
    o->batchCount = o->levelTable[0].batchCount;
    o->batches = o->levelTable[0].batches;
  }
  o->masterObject = object;
  return o;
}

// Gives sphere2, the copy that HX_instanceSetBoundSphere changes. The sphere taken from the master
// stays in `sphere`. The caller provides four floats: centre, then radius.
void HX_instanceGetBoundSphere(const HX_OBJECT_INSTANCE* instance, float* sphere) {
  std::memcpy(sphere, instance->sphere2, sizeof instance->sphere2);
}

void HX_instanceSetBoundSphere(HX_OBJECT_INSTANCE* instance, const float* sphere) {
  std::memcpy(instance->sphere2, sphere, sizeof instance->sphere2);
}

int HX_instanceInCameraMask(const HX_OBJECT_INSTANCE* instance, int32_t slotBit) {
  // The slot is reduced to 0 to 31, so the shift is defined for any input: slot 33 reads bit 1.
  return (instance->cameraMask >> (static_cast<uint32_t>(slotBit) & 31u)) & 1u;
}

void hx_objectSetModifierParam(HX_OBJECT* object, int32_t code, uintptr_t value) {
  // Reaches the batches of every level, not just the current one, so a later change of level finds
  // the parameter already delivered.
  for (uint32_t l = 0; l < object->levelCount; ++l)
    for (uint32_t i = 0; i < object->levelTable[l].batchCount; ++i)
      hx_pbatchSetModifierParam(object->levelTable[l].batches[i], code, value);
}
