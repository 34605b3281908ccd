/*
 * Turns a model file into textures, materials, objects, lights and, if asked, a model. The work is
 * cut into numbered steps that run in order and share the entry's context; a synchronous load
 * loops over them, while an asynchronous one runs at most one per call and queues the bytes the
 * next will need. The steps read through the same functions in both modes, from the file directly
 * or from the buffer of the finished read. Sizes and counts from the file are checked against the
 * bytes left before they are used. A failed check marks the context, after which the load is
 * undone and the entry left complete without a model.
 */
#include "render/resources/hxd.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/thread.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/stream.h"
#include "render/resources/texture.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/sys/async.h"

namespace {

// When set, it receives the whole failure line in place of the debug output.
HxdFailHook g_failHook = nullptr;

constexpr float kPi = 3.14159265358979323846f;

// A check's failure refuses the load: the file is named with the chunk and
// offset where its data went wrong (a file that is missing, with no chunk
// read, without them), on the debug output (or to the hook), and the caller
// goes on without the model.
void report(HXDInfo* e, const char* format, va_list args) {
  char message[384];
  std::vsnprintf(message, sizeof message, format, args);
  HX_HXD* c = e ? e->context : nullptr;
  // The mark makes HX_hxdLoad refuse the load even if a step went on and answered true. Before
  // step 1 has made the context there is nothing to mark, and the step's false answer does the
  // job.
  if (c) c->failed = 1;
  char text[768];
  if (c)
    std::snprintf(text, sizeof text, "chunk %s, offset %u: %s", c->chunk ? c->chunk : "header", hx_hxdOffset(e),
                  message);
  else
    STR_copyN(text, message, sizeof text);
  if (!g_failHook) {
    FILE_reportNotLoaded("model", e ? e->path : "", "%s", text);
    return;
  }
  char name[FILE_PATH_SIZE];
  FILE_userPath(e ? e->path : "", name, sizeof name);
  char line[sizeof text + FILE_PATH_SIZE + 32];
  std::snprintf(line, sizeof line, "model \"%s\" not loaded: %s", name, text);
  g_failHook(line);
}

// The directory entries of the load.
HxdDirEntry* dir(HXDInfo* e) { return static_cast<HxdDirEntry*>(e->directory); }

// The tags requestObjects gathers into its runs.
bool isObjectTag(uint32_t tag) {
  return tag == HXD_TAG_BONI || tag == HXD_TAG_OBJI || tag == HXD_TAG_OBJ || tag == HXD_TAG_PB;
}

// The name of a chunk the loader reads by its tag (the texture chunk's tag
// is free); null for another tag.
const char* knownTagName(uint32_t tag) {
  switch (tag) {
    case HXD_TAG_MAT: return "MAT_";
    case HXD_TAG_BONI: return "BONI";
    case HXD_TAG_OBJI: return "OBJI";
    case HXD_TAG_OBJ: return "OBJ_";
    case HXD_TAG_PB: return "PB__";
    case HXD_TAG_LITI: return "LITI";
    default: return nullptr;
  }
}

bool isKnownTag(uint32_t tag) { return knownTagName(tag) != nullptr; }

uint32_t tagOf(const char* text) { return HXD_TAG(text[0], text[1], text[2], text[3]); }

// A tag for messages: its four letters in quotes, or its word in hex when
// they are not all printable.
void tagText(uint32_t tag, char* out, size_t size) {
  // The first letter sits in the word's top byte. Either form fits the callers' 16-byte buffers:
  // 'OBJ_' in quotes takes 7 with the terminator and a hex word 11.
  const char letters[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                           static_cast<char>(tag)};
  const bool printable = std::all_of(letters, letters + 4, [](char ch) { return ch > 0x20 && ch < 0x7F; });
  if (printable)
    std::snprintf(out, size, "'%.4s'", letters);
  else
    std::snprintf(out, size, "0x%08x", tag);
}

// Asynchronous loads: queues a read of the next `size` bytes of the file
// into the loader's buffer, which grows for a chunk larger than 64 KiB.
bool request(HXDInfo* e, uint32_t size) {
  // Has to come last in a step: the buffer is overwritten and may be freed for a larger one, so
  // whatever the step wanted from the previous read must be copied out by then. One read at a time
  // is outstanding.
  HX_HXD* c = e->context;
  // Nothing to read is no failure. readRequest stays null and the next call gives its step an
  // empty stream.
  if (size == 0) return true;
  // nextRead never passes fileSize, so this subtraction is exact, where nextRead + size could wrap
  // around.
  if (size > c->fileSize - c->nextRead) {
    hx_hxdFail(e, "a read of %u bytes at %u runs past the end of the file", size, c->nextRead);
    return false;
  }
  if (size > c->bufferSize) {
    MEM_free(c->buffer);
    c->bufferSize = size > HXD_READ_BUFFER ? size : HXD_READ_BUFFER;
    c->buffer = static_cast<uint8_t*>(HX_alloc("HX:HXD:read buffer", c->bufferSize, 0));
    if (!c->buffer) DEBUG_ABORT("[HX] Out of memory for the model file buffer");
  }
  e->readRequest = ASYNC_readCurrent(e->readQueue, c->buffer, static_cast<int32_t>(size), nullptr);
  if (!e->readRequest) {
    hx_hxdFail(e, "a read of %u bytes could not be queued", size);
    return false;
  }
  // Remembers where in the file the buffer begins, so offsets in messages are file offsets and the
  // length of the finished read can be checked.
  c->requestBase = c->nextRead;
  c->nextRead += size;
  return true;
}

// The texture-name list: `count` names each ending inside `size` bytes.
const char* nthName(const char* text, uint32_t n) {
  // Walks from the start for each call and trusts the terminators, so the list must have passed
  // namesFit first.
  const char* p = text;
  for (uint32_t i = 0; i < n; ++i) p += std::strlen(p) + 1;
  return p;
}

// Looks for one terminator per name without leaving the text. For the 5 bytes "a", 0, "bc", 0 the
// position goes 0, 2, 5: two names fit, and a third is refused because no bytes are left.
bool namesFit(const char* text, uint32_t size, uint32_t count) {
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const void* end = at < size ? std::memchr(text + at, 0, size - at) : nullptr;
    if (!end) return false;
    at = static_cast<uint32_t>(static_cast<const char*>(end) - text) + 1;
  }
  return true;
}

// Frees a streamed texture file's entry with its data.
void dropStream(const char* name) {
  if (!hx_streamExists(name)) return;
  // A read in progress cannot be withdrawn: wait for it to end.
  while (!hx_streamIsDone(name) && !HX_streamCancel(name)) {
    PF_sleepMs(1);
    HX_streamPoll();
  }
  // The data is reached through the stream's entry, so it is freed before the entry is removed.
  MEM_free(hx_streamData(name));
  hx_streamRemove(name);
}

// The stream lookups are made with this expanded path, while HX_streamStart is given the
// unexpanded one.
void expandedStreamName(const char* name, char* out) {
  char stream[FILE_PATH_SIZE];
  hx_hxdStreamName(name, stream, sizeof stream);
  FILE_expandPath(stream, out);
}

// Ends the load's reading: the read queue (its worker first, so that nothing
// writes into the buffer any more), the file, the buffer, the working tables
// and the context; the entry is complete.
void endLoad(HXDInfo* e) {
  // The material and texture tables are freed but not what they point at, which stays in the
  // database. Works with a null context too, for a load refused before one was made.
  HX_HXD* c = e->context;
  if (e->readQueue >= 0) ASYNC_destroyQueue(e->readQueue);
  e->readQueue = -1;
  e->readRequest = nullptr;
  if (c && c->file) FILE_close(c->file);
  if (c) MEM_free(c->buffer);
  MEM_free(e->textureNames);
  MEM_free(e->textures);
  MEM_free(e->materials);
  MEM_free(e->directory);
  MEM_free(c);
  e->textureNames = nullptr;
  e->textures = nullptr;
  e->materials = nullptr;
  e->directory = nullptr;
  e->context = nullptr;
  e->complete = 1;
}

// Frees what an unfinished load made and leaves the entry complete with no
// model.
void cleanUp(HXDInfo* e) {
  HX_HXD* c = e->context;
  if (e->readQueue >= 0) ASYNC_destroyQueue(e->readQueue);
  e->readQueue = -1;
  e->readRequest = nullptr;
  // Present from step 5 until step 7 frees them, which is the span in which streamed texture files
  // can be waiting.
  if (e->async && e->textureNames && c)
    for (uint32_t i = 0; i < c->textureCount; ++i) {
      char name[FILE_PATH_SIZE];
      expandedStreamName(nthName(e->textureNames, i), name);
      dropStream(name);
    }
  // The objects go before the materials whose references their batches hold.
  if (e->model) MODEL_free(e->model);
  e->model = nullptr;
  // materialsRead counts what was really loaded, so the table's unused slots are not touched.
  for (uint32_t i = 0; e->materials && i < e->materialsRead; ++i) DB_releaseMaterial(e->materials[i]);
  endLoad(e);
}

// --- The steps ------------------------------------------------------------------

bool step1(HXDInfo* e) {
  // The fields are reset before the first check that can fail, so the clean-up finds null or -1
  // for whatever was not made.
  e->textureNames = nullptr;
  e->textures = nullptr;
  e->directoryCount = 0;
  e->directory = nullptr;
  e->materials = nullptr;
  e->materialsRead = e->materialsInBatch = e->materialDirIndex = 0;
  e->objectsRead = e->objectsInBatch = e->objectDirIndex = 0;
  e->bonesRead = 0;
  e->readQueue = -1;
  // A file that is missing is refused as one that is damaged: no model.
  if (!FILE_exists(e->path)) {
    hx_hxdFail(e, "the file is missing");
    return false;
  }
  // The zero fill matters: the read positions, the chunk count and the object count all start from
  // 0.
  auto* c = static_cast<HX_HXD*>(HX_alloc("HX_HXD", sizeof(HX_HXD), MEM_ZERO_FILL));
  if (!c) DEBUG_ABORT("[HX] Out of memory for a model file load");
  e->context = c;
  c->file = FILE_open(e->path, FILE_MODE_READ);
  if (!c->file) {
    hx_hxdFail(e, "the file cannot be opened");
    return false;
  }
  c->fileSize = FILE_getSize(c->file);
  if (e->async) {
    e->readQueue = ASYNC_createFileQueue();
    if (e->readQueue < 0) {
      hx_hxdFail(e, "no read queue is free");
      return false;
    }
    ASYNC_setFile(e->readQueue, c->file);
    // Step 2 reads the header from this request. Without async, reads go to the file directly and
    // none are queued anywhere in the steps.
    if (!request(e, HXD_HEADER_SIZE)) return false;
  }
  e->step = 2;
  return true;
}

// Takes the flags from byte 32 of the header and the number of directory entries from the word at
// 36.
bool step2(HXDInfo* e) {
  HX_HXD* c = e->context;
  if (!hx_hxdRead(e, c->header, HXD_HEADER_SIZE)) return false;
  c->flags = c->header[32];
  e->directoryCount = hx_hxdU32(c->header, 36);
  // Dividing avoids the overflow that multiplying would bring: 0x20000000 entries times 8 wraps to
  // 0 in 32 bits and would pass. The header has been read, so fileSize is at least its size.
  if (e->directoryCount > (c->fileSize - HXD_HEADER_SIZE) / 8) {
    hx_hxdFail(e, "a directory of %u entries runs past the end", e->directoryCount);
    return false;
  }
  if (e->async && !request(e, e->directoryCount * 8)) return false;
  e->step = 3;
  return true;
}

// Reads the directory, a tag and a size for each chunk. The sizes include the chunk header, so a
// smaller one is refused.
bool step3(HXDInfo* e) {
  HX_HXD* c = e->context;
  const uint32_t n = e->directoryCount;
  e->directory = HX_alloc("Temp: HXD directory entries", n ? n * 8 : 8, 0);
  if (!e->directory) DEBUG_ABORT("[HX] Out of memory for a model file directory");
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t raw[8];
    if (!hx_hxdRead(e, raw, 8)) return false;
    dir(e)[i] = HxdDirEntry{hx_hxdU32(raw, 0), hx_hxdU32(raw, 4)};
    if (dir(e)[i].size < HXD_CHUNK_HEADER_SIZE) {
      hx_hxdFail(e, "directory entry %u gives a chunk of %u bytes", i, dir(e)[i].size);
      return false;
    }
    total += dir(e)[i].size;
  }
  // The sum is kept in 64 bits so it cannot wrap. Once it passes, the chunks of any run fit the
  // file and their total fits 32 bits.
  if (total > c->fileSize - HXD_HEADER_SIZE - 8ull * n) {
    hx_hxdFail(e, "the directory's chunks of %llu bytes do not fit the file", static_cast<unsigned long long>(total));
    return false;
  }
  // The texture chunk is the first one read after the directory, so its fixed part can be asked
  // for without looking it up.
  if (e->async && (c->flags & HXD_HAS_TEXTURES) &&
      !request(e, HXD_CHUNK_HEADER_SIZE + HXD_TEXTURE_BLOCK_SIZE))
    return false;
  e->step = 4;
  return true;
}

// Creates the empty model and reads the counts of materials, textures and name bytes. Without the
// texture flag all three stay 0, and the steps for them have nothing to do.
bool step4(HXDInfo* e) {
  HX_HXD* c = e->context;
  if (e->createModel) e->model = MODEL_create(e->name);
  if (c->flags & HXD_HAS_TEXTURES) {
    uint8_t header[HXD_CHUNK_HEADER_SIZE];
    if (!hx_hxdChunkHeader(e, "TEXI", header) || !hx_hxdRead(e, c->textureBlock, HXD_TEXTURE_BLOCK_SIZE))
      return false;
    c->materialCount = hx_hxdU32(c->textureBlock, 0);
    c->textureCount = hx_hxdU32(c->textureBlock, 4);
    c->textSize = hx_hxdU32(c->textureBlock, 8);
    const uint32_t left = c->fileSize - hx_hxdOffset(e);
    // Each name needs at least its terminator, so there cannot be more textures than bytes of
    // names; each material needs at least a chunk header and its fixed block. This also bounds the
    // table sizes allocated later.
    if (c->textSize > left || c->textureCount > c->textSize ||
        c->materialCount > left / (HXD_CHUNK_HEADER_SIZE + uint32_t{HX_MATERIAL_BLOCK_SIZE})) {
      hx_hxdFail(e, "%u materials and %u textures in %u bytes of names do not fit the file", c->materialCount,
                 c->textureCount, c->textSize);
      return false;
    }
    if (e->async && !request(e, c->textSize)) return false;
  }
  e->step = 5;
  return true;
}

bool step5(HXDInfo* e) {
  HX_HXD* c = e->context;
  if ((c->flags & HXD_HAS_TEXTURES) && c->textSize) {
    // One byte more than the text, set to zero, so a string walk ends inside the block whatever
    // the file holds.
    e->textureNames = static_cast<char*>(HX_alloc("HX:HXD:textBuffer", c->textSize + 1, 0));
    if (!e->textureNames) DEBUG_ABORT("[HX] Out of memory for texture names");
    e->textureNames[c->textSize] = 0;
    // Names that were not all read, or do not all end in the text, go at
    // once: nothing was streamed for them, and the clean-up that walks the
    // streamed names must not walk past the text.
    const bool read = hx_hxdRead(e, e->textureNames, c->textSize) != 0;
    if (!read || !namesFit(e->textureNames, c->textSize, c->textureCount)) {
      if (read) hx_hxdFail(e, "%u texture names do not end inside %u bytes", c->textureCount, c->textSize);
      MEM_free(e->textureNames);
      e->textureNames = nullptr;
      return false;
    }
    // The streams start after the names are checked, so a refused list leaves none behind. A
    // synchronous load lets the texture loader read the files itself.
    if (e->async)
      for (uint32_t i = 0; i < c->textureCount; ++i) {
        char name[FILE_PATH_SIZE];
        hx_hxdStreamName(nthName(e->textureNames, i), name, sizeof name);
        HX_streamStart(name, nullptr, nullptr);
      }
  }
  e->step = 6;
  return true;
}

// Whether every texture file streamed for the load is in. A file that could
// not be streamed has no entry and is waited for no longer: the texture
// loader reads it itself.
bool texturesStreamed(HXDInfo* e) {
  HX_HXD* c = e->context;
  for (uint32_t i = 0; e->textureNames && i < c->textureCount; ++i) {
    char name[FILE_PATH_SIZE];
    expandedStreamName(nthName(e->textureNames, i), name);
    if (hx_streamExists(name) && !hx_streamIsDone(name)) return false;
  }
  return true;
}

// Asynchronous loads: the next run of 'MAT_' chunks that fits the buffer (at
// least one, however large).
bool requestMaterials(HXDInfo* e) {
  HX_HXD* c = e->context;
  uint32_t i = e->materialDirIndex;
  // Just the first run has to search for the material chunks; later ones go on where step 8
  // stopped.
  if (e->materialsRead == 0)
    while (i < e->directoryCount && dir(e)[i].tag != HXD_TAG_MAT) i++;
  // Stays at the first chunk of the run, because step 8 moves it on with each material it reads.
  e->materialDirIndex = i;
  uint64_t total = 0;
  uint32_t count = 0;
  // Limits the run to the slots left in the material table, even if the directory lists more
  // material chunks.
  const uint32_t left = c->materialCount - e->materialsRead;
  while (i < e->directoryCount && dir(e)[i].tag == HXD_TAG_MAT && count < left &&
         (count == 0 || total + dir(e)[i].size <= HXD_READ_BUFFER)) {
    total += dir(e)[i].size;
    count++;
    i++;
  }
  if (count == 0) {
    hx_hxdFail(e, "the directory lists fewer material chunks than the %u materials", c->materialCount);
    return false;
  }
  e->materialsInBatch = count;
  return request(e, static_cast<uint32_t>(total));
}

// Asynchronous loads: the next run of bone, object-information, object and
// batch chunks; an object is taken with all its batch chunks, and left for
// the next run when it would fill the buffer (unless it is the first).
bool requestObjects(HXDInfo* e) {
  // The chunks are taken in directory order and have to lie together, because the run is fetched
  // with one read.
  uint32_t i = e->objectDirIndex;
  if (!e->bonesRead)
    while (i < e->directoryCount && !isObjectTag(dir(e)[i].tag)) i++;
  uint64_t total = 0;
  uint32_t objects = 0;
  bool any = false;
  // objectCount is still 0 when the first run is gathered, since the chunk that gives it has not
  // been read. So that run stops at the first object chunk and holds just the bone and
  // object-information chunks; the objects follow in later runs.
  const uint32_t left = e->context->objectCount - e->objectsRead;
  while (i < e->directoryCount && isObjectTag(dir(e)[i].tag)) {
    const uint32_t tag = dir(e)[i].tag;
    if (tag == HXD_TAG_BONI || tag == HXD_TAG_OBJI) {
      if (e->bonesRead) break;  // only the first run holds them
      total += dir(e)[i].size;
      any = true;
      i++;
      continue;
    }
    if (tag != HXD_TAG_OBJ || objects == left) break;
    uint64_t size = dir(e)[i].size;
    uint32_t j = i + 1;
    while (j < e->directoryCount && dir(e)[j].tag == HXD_TAG_PB) size += dir(e)[j].size, j++;
    // With objects of 40000 and 30000 bytes, the second would bring the run to 70000, past the
    // 65536 of the buffer, so it waits for the next run.
    if (objects > 0 && total + size >= HXD_READ_BUFFER) break;
    total += size;
    objects++;
    any = true;
    i = j;
    if (total >= HXD_READ_BUFFER) break;
  }
  // Ends up past the run, unlike materialDirIndex; step 9 walks back from here to find the run's
  // first object.
  e->objectDirIndex = i;
  e->objectsInBatch = objects;
  // Nothing was gathered, so nothing is queued. Step 9 recognises this by objectsInBatch being 0
  // and refuses the load if objects are still due.
  if (!any) return true;
  if (total > 0xFFFFFFFFull) {
    hx_hxdFail(e, "an object run of %llu bytes", static_cast<unsigned long long>(total));
    return false;
  }
  return request(e, static_cast<uint32_t>(total));
}

// Turns the names into textures, then makes room for the materials. It relies on step 6 having
// waited for the streamed files, which are dropped here once their texture has been obtained.
bool step7(HXDInfo* e) {
  HX_HXD* c = e->context;
  if (c->textureCount) {
    e->textures = static_cast<HX_TEXTURE**>(HX_alloc("HX:HXD:**textures", 8 * c->textureCount, MEM_ZERO_FILL));
    if (!e->textures) DEBUG_ABORT("[HX] Out of memory for a texture table");
    for (uint32_t i = 0; i < c->textureCount; ++i) {
      const char* n = nthName(e->textureNames, i);
      char path[FILE_PATH_SIZE];
      STR_printfN(path, sizeof path, "$(RENDER)\\%s", n);
      HX_TEXTURE* t = HX_textureGet(path);
      t->refCount--;  // the table holds no reference of its own
      e->textures[i] = t;
      if (e->async) {
        // A texture that was loaded already left its streamed file unused.
        char name[FILE_PATH_SIZE];
        expandedStreamName(n, name);
        dropStream(name);
      }
    }
  }
  // The names are freed here and set to null, which tells the clean-up that no streams are left to
  // drop.
  MEM_free(e->textureNames);
  e->textureNames = nullptr;
  if (c->materialCount) {
    e->materials = static_cast<HX_MATERIAL**>(HX_alloc("HX:HXD:**materials", 8 * c->materialCount, MEM_ZERO_FILL));
    if (!e->materials) DEBUG_ABORT("[HX] Out of memory for a material table");
  }
  e->step = 8;
  if (e->async && c->materialCount) return requestMaterials(e);
  return true;
}

// Asynchronous loads: a chunk read from a run must end where the directory
// says it does.
bool consumed(HXDInfo* e, uint32_t start, uint64_t size, const char* what) {
  // Synchronous loads pass unchecked, as they do not follow the directory's sizes. A mismatch
  // would leave the next chunk's start in the wrong place.
  if (!e->async || hx_hxdOffset(e) - start == size) return true;
  hx_hxdFail(e, "%s took %u bytes where the directory gives %llu", what, hx_hxdOffset(e) - start,
             static_cast<unsigned long long>(size));
  return false;
}

// Loads the run's materials, or all of them at once without async. An asynchronous load stays at
// this step, one run per pass, until the count is reached.
bool step8(HXDInfo* e) {
  HX_HXD* c = e->context;
  const uint32_t batch = e->async ? e->materialsInBatch : c->materialCount;
  for (uint32_t k = 0; k < batch; ++k) {
    const uint32_t start = hx_hxdOffset(e);
    HX_MATERIAL* m = HX_materialLoad(e);
    if (!m) return false;
    // Stored before the size check, so a material that fails it is still released by the clean-up.
    e->materials[e->materialsRead++] = m;
    if (e->async && !consumed(e, start, dir(e)[e->materialDirIndex].size, "a material")) return false;
    if (e->async) e->materialDirIndex++;
  }
  if (e->materialsRead < c->materialCount) return requestMaterials(e);
  e->step = 9;
  // The read for the step after is queued from here, since step 9 expects its first run to be
  // there.
  if (e->async) return requestObjects(e);
  return true;
}

// Reads the bone names and one 64-byte matrix per bone. Without a model the data is still read, so
// that the next chunk starts at the right place, and then freed.
bool readBones(HXDInfo* e) {
  HX_HXD* c = e->context;
  uint8_t header[HXD_CHUNK_HEADER_SIZE];
  if (!hx_hxdChunkHeader(e, "BONI", header) || !hx_hxdRead(e, c->boneBlock, HXD_BONE_BLOCK_SIZE)) return false;
  const uint32_t count = hx_hxdU32(c->boneBlock, 0), textSize = hx_hxdU32(c->boneBlock, 4);
  const uint32_t left = hx_hxdRemaining(e);
  // The order matters: textSize is known to fit before it is subtracted from what is left, and the
  // division keeps count * 64 from overflowing.
  if (textSize > left || count > textSize || count > (left - textSize) / 64) {
    hx_hxdFail(e, "%u bones with %u bytes of names run past the end", count, textSize);
    return false;
  }
  auto* text = static_cast<char*>(HX_alloc(e->model ? "HX_MODEL:bone names" : "HX:HXD:bone names", textSize + 1, 0));
  if (!text) DEBUG_ABORT("[HX] Out of memory for bone names");
  text[textSize] = 0;
  if (!hx_hxdRead(e, text, textSize) || !namesFit(text, textSize, count)) {
    // A failed read has reported itself already; this message is for names that were read but do
    // not end properly.
    if (!c->failed) hx_hxdFail(e, "%u bone names do not end inside %u bytes", count, textSize);
    MEM_free(text);
    return false;
  }
  auto* matrices = static_cast<MTX*>(HX_alloc("HX_MODEL:frame 0 skin bone matrices", count ? 64 * count : 64, 0));
  if (!matrices) DEBUG_ABORT("[HX] Out of memory for bone matrices");
  bool ok = true;
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint8_t raw[64];
    ok = hx_hxdRead(e, raw, 64) != 0;
    // Sixteen floats fill the matrix row by row: k = 6 goes to row 1, column 2.
    for (int k = 0; ok && k < 16; ++k) matrices[i].m[k / 4][k % 4] = hx_hxdF32(raw, 4u * k);
  }
  c->boneCount = count;
  HX_MODEL* m = e->model;
  if (!ok || !m) {
    MEM_free(text);
    MEM_free(matrices);
    return ok;
  }
  // From here on the model owns the text and the matrices, so neither is freed in this function.
  // The name pointers lead into the text block and are good as long as it is.
  m->boneText = text;
  m->boneCount = count;
  m->frame0Bones = matrices;
  m->boneNames = static_cast<char**>(HX_alloc("HX_MODEL:bone name pointers", count ? 8 * count : 8, 0));
  if (!m->boneNames) DEBUG_ABORT("[HX] Out of memory for bone names");
  for (uint32_t i = 0; i < count; ++i) m->boneNames[i] = const_cast<char*>(nthName(text, i));
  // For 2 bones with 10 bytes of names this adds 10 + 1 + 16 + 128 = 155 bytes.
  m->size += textSize + 1 + 8 * count + 64 * count;
  return true;
}

bool readObjectInfo(HXDInfo* e) {
  HX_HXD* c = e->context;
  uint8_t header[HXD_CHUNK_HEADER_SIZE];
  if (!hx_hxdChunkHeader(e, "OBJI", header) || !hx_hxdRead(e, c->objectInfo, HXD_OBJECT_INFO_SIZE)) return false;
  c->objectCount = hx_hxdU32(c->objectInfo, 0);
  c->objectFlags = hx_hxdU32(c->objectInfo, 4);
  // Measured against the whole file rather than hx_hxdRemaining: in an asynchronous load the
  // current read ends before the objects, which come in later runs.
  if (c->objectCount > (c->fileSize - hx_hxdOffset(e)) / (HXD_CHUNK_HEADER_SIZE + HXD_OBJECT_DESC_SIZE)) {
    hx_hxdFail(e, "%u objects do not fit the file", c->objectCount);
    return false;
  }
  if (HX_MODEL* m = e->model) {
    m->objectCount = c->objectCount;
    // Zero-filled, so a load that stops half-way leaves null in the slots of objects it did not
    // reach.
    m->objects = static_cast<HX_OBJECT**>(
        HX_alloc("HX_MODEL:object pointers", c->objectCount ? 8 * c->objectCount : 8, MEM_ZERO_FILL));
    if (!m->objects) DEBUG_ABORT("[HX] Out of memory for object pointers");
    m->size += 8 * c->objectCount;
  }
  return true;
}

// An asynchronous load passes here several times: first for the bones and the object information,
// then once for each run of objects. A synchronous load does it all in one pass.
bool step9(HXDInfo* e) {
  HX_HXD* c = e->context;
  if (!e->bonesRead) {
    // Set before reading, so requestObjects stops gathering bone and information chunks and goes
    // on from its index.
    e->bonesRead = 1;
    if ((c->flags & HXD_HAS_BONES) && !readBones(e)) return false;
    if ((c->flags & HXD_HAS_OBJECTS) && !readObjectInfo(e)) return false;
  }
  if (c->flags & HXD_HAS_OBJECTS) {
    const uint32_t batch = e->async ? e->objectsInBatch : c->objectCount;
    // Asynchronous runs: each object's chunks, from where the run's objects start.
    uint32_t d = e->objectDirIndex;
    if (e->async) {
      uint32_t back = batch;
      // Finds the run's first object by counting object tags backwards. With object, batch, batch,
      // object, batch at entries 5 to 9, an index of 10 and 2 objects, it passes the one at 8 and
      // stops at 5.
      while (back > 0 && d > 0) {
        d--;
        if (dir(e)[d].tag == HXD_TAG_OBJ) back--;
      }
    }
    for (uint32_t k = 0; k < batch; ++k) {
      const uint32_t start = hx_hxdOffset(e);
      HX_OBJECT* o = hx_objectLoad(e, e->objectsRead);
      if (!o) return false;
      // The object goes into the model as soon as it is loaded, so MODEL_free can reach it if a
      // later one fails.
      if (e->model) {
        e->model->objects[e->objectsRead] = o;
        o->model = e->model;
      } else {
        o->model = nullptr;
      }
      e->objectsRead++;
      if (e->async) {
        uint64_t size = dir(e)[d].size;
        // An object's size in the directory is its own chunk plus the batch chunks behind it, the
        // same sum requestObjects made.
        for (d++; d < e->directoryCount && dir(e)[d].tag == HXD_TAG_PB; d++) size += dir(e)[d].size;
        if (!consumed(e, start, size, "an object with its batches")) return false;
      }
    }
    // Bytes left over would be lost when the next request overwrites the buffer, so they count as
    // damage.
    if (e->async && c->stream && c->stream->cursor != c->stream->end) {
      hx_hxdFail(e, "a run of object chunks was not read to its end");
      return false;
    }
    if (e->objectsRead < c->objectCount) {
      if (!e->async) return false;
      const uint32_t before = e->objectsRead;
      if (!requestObjects(e)) return false;
      if (e->objectsInBatch == 0 && before == e->objectsRead) {
        hx_hxdFail(e, "the directory lists fewer object chunks than the %u objects", c->objectCount);
        return false;
      }
      // The step number is unchanged, so the next call comes back here with the new run.
      return true;
    }
  }
  e->objectCount = (c->flags & HXD_HAS_OBJECTS) ? c->objectCount : 0;
  e->step = 10;
  if (e->async)
    for (uint32_t i = 0; i < e->directoryCount; ++i)
      if (dir(e)[i].tag == HXD_TAG_LITI) return request(e, dir(e)[i].size);
  return true;
}

// A texture of the file's list by index, with one more reference.
bool fileTexture(HXDInfo* e, int32_t index, HX_TEXTURE** out, const char* what) {
  // The index comes from the file as a signed number, so it is checked below zero as well. On
  // success the caller's pointer owns the added reference.
  if (index < 0 || static_cast<uint32_t>(index) >= e->context->textureCount || !e->textures) {
    hx_hxdFail(e, "%s texture %d is outside the file's %u textures", what, index, e->context->textureCount);
    return false;
  }
  *out = e->textures[index];
  hx_textureAddRef(*out);
  return true;
}

// DB_addLight drops a duplicate silently. Asking first lets readLight free the second copy and
// leave lightCount alone.
bool sameLightRegistered(const HX_LIGHT* light) {
  for (auto* l = *reinterpret_cast<HX_LIGHT**>(DB_getList(DB_KIND_LIGHT)); l; l = l->next)
    if (strcasecmp(l->name, light->name) == 0 && strcasecmp(l->fileName, light->fileName) == 0 &&
        l->index == light->index)
      return true;
  return false;
}

// Builds one light from its fixed record and registers it. Materials and textures must be loaded
// by then, because a projector looks both up.
bool readLight(HXDInfo* e, const uint8_t* r) {
  // Both name fields are 64 bytes and are later used as C strings, so each needs its terminator
  // inside the field.
  if (!hx_hxdNameFits(r, 64) || !hx_hxdNameFits(r + 192, 64)) {
    hx_hxdFail(e, "a light or projector material name does not end inside its field");
    return false;
  }
  HX_LIGHT* l = HX_lightCreate();
  l->on = static_cast<int32_t>(hx_hxdU32(r, 132));
  l->projector = static_cast<int32_t>(hx_hxdU32(r, 136));
  const uint32_t type = hx_hxdU32(r, 140);
  l->type = static_cast<int32_t>(type);
  for (int k = 0; k < 3; ++k) l->colour[k] = hx_hxdF32(r, 148 + 4u * k);
  l->colour[3] = 1.0f;
  l->value160 = static_cast<int32_t>(hx_hxdU32(r, 160));
  l->fov = hx_hxdF32(r, 164);
  const float nearRange = hx_hxdF32(r, 168);
  // The near range is raised to at least 1: a record with 0.25 gives 1, one with 5 keeps 5.
  l->nearRange = nearRange < 1.0f ? 1.0f : nearRange;
  l->farRange = hx_hxdF32(r, 172);
  l->sceneProjection = static_cast<int32_t>(hx_hxdU32(r, 176));
  l->objectProjection = static_cast<int32_t>(hx_hxdU32(r, 180));
  const int32_t width = static_cast<int32_t>(hx_hxdU32(r, 256)), height = static_cast<int32_t>(hx_hxdU32(r, 260));
  l->mapWidth = width;
  l->mapHeight = height;
  l->value264 = static_cast<int32_t>(hx_hxdU32(r, 264));
  l->receiver = static_cast<int32_t>(hx_hxdU32(r, 268));
  l->grayscale = static_cast<int32_t>(hx_hxdU32(r, 272));
  l->aspect = hx_hxdF32(r, 276);
  for (int k = 0; k < 16; ++k) l->link.world.m[k / 4][k % 4] = hx_hxdF32(r, 68 + 4u * k);
  l->name = HX_strdup("New light name", reinterpret_cast<const char*>(r), 0);
  l->fileName = HX_strdup("New light parent name", e->name, 0);
  l->index = static_cast<int32_t>(hx_hxdU32(r, 64));
  bool ok = true;
  if (l->projector) {
    const auto projector = static_cast<int32_t>(hx_hxdU32(r, 184));
    const auto attenuation = static_cast<int32_t>(hx_hxdU32(r, 188));
    // An index of -1 means no texture. For the attenuation a standard texture is then used
    // instead.
    if (projector != -1) ok = fileTexture(e, projector, &l->projectorTexture, "the projector");
    if (ok && attenuation != -1) ok = fileTexture(e, attenuation, &l->attenuationTexture, "the attenuation");
    if (ok && attenuation == -1) l->attenuationTexture = HX_textureGet("$(HX)\\attenuation");
    const char* materialName = reinterpret_cast<const char*>(r + 192);
    if (ok && *materialName) {
      // This lookup adds a reference to the material, which the branch for a bad map size has to
      // give back.
      HX_MATERIAL* m = DB_getMaterial(e->name, materialName);
      const PfGfxCaps* caps = hx_device.ops && hx_d3dDevice ? hx_device.ops->currentCaps(&hx_device) : nullptr;
      const int32_t maxW = caps ? static_cast<int32_t>(caps->maxTextureWidth) : 4096;
      const int32_t maxH = caps ? static_cast<int32_t>(caps->maxTextureHeight) : 4096;
      if (!m) {
        // hx_hxdFail returns nothing; the comma expression reports and then sets ok to false.
        ok = (hx_hxdFail(e, "the projector material \"%s\" names no material of the file", materialName), false);
      } else if (width < 1 || height < 1 || width > maxW || height > maxH) {
        // The map must be at least 1 x 1 and within the device's texture limits, or within 4096
        // each way while there is no device to ask.
        DB_releaseMaterial(m);
        ok = (hx_hxdFail(e, "a projector map of %d x %d", width, height), false);
      } else {
        // The light's own map replaces a projector texture from the list.
        if (l->projectorTexture) HX_textureRelease(l->projectorTexture);
        l->projectorTexture = nullptr;
        HX_lightSetProjectorMap(l, m, width, height);
      }
    }
    if (ok) {
      if (type == 2) {
        // Twice the field of view, turned from radians to degrees, is the width: 0.5 gives about
        // 57.3, and with an aspect of 2 the height is about 28.6.
        const float w = 2.0f * l->fov * 360.0f / (2.0f * kPi);
        HX_lightSetOrthoProjector(l, w, w / l->aspect);
      } else if (type == 1) {
        HX_lightSetPerspectiveProjector(l, l->fov, l->aspect);
      } else {
        hx_hxdFail(e, "the projector \"%s\" is of type %d, where a projector is spot (1) or directional (2)", l->name,
                   static_cast<int32_t>(type));
        ok = false;
      }
    }
    if (ok) HX_lightSetProjectorScale(l, hx_hxdF32(r, 284), hx_hxdF32(r, 280));
  } else {
    if (type >= 1 && type <= 4) {
      // Plain lights are numbered from 0 in memory and from 1 in the file, so a point light's 3
      // becomes 2. Projectors keep the file's number.
      l->type = static_cast<int32_t>(type) - 1;
      // The sign of the matrix's third row is turned for plain lights; projectors keep the row as
      // read.
      for (int k = 0; k < 3; ++k) l->link.world.m[2][k] = -l->link.world.m[2][k];
    } else {
      hx_hxdFail(e, "the light \"%s\" is of the unknown type %d (1 spot, 2 directional, 3 point, 4 ambient)", l->name,
                 static_cast<int32_t>(type));
      ok = false;
    }
  }
  // A duplicate is freed but still answers true, so the load goes on; a real failure answers false
  // after the same clean-up.
  if (!ok || sameLightRegistered(l)) {
    // A light the file names twice is registered once.
    HX_lightFree(l);
    return ok;
  }
  DB_addLight(l);
  e->lightCount++;
  return true;
}

bool step10(HXDInfo* e) {
  HX_HXD* c = e->context;
  if (c->flags & HXD_HAS_LIGHTS) {
    uint8_t header[HXD_CHUNK_HEADER_SIZE];
    if (!hx_hxdChunkHeader(e, "LITI", header) || !hx_hxdRead(e, c->lightBlock, HXD_LIGHT_BLOCK_SIZE)) return false;
    const uint32_t count = hx_hxdU32(c->lightBlock, 0);
    // Bounds the count by whole records in the bytes left, so the loop cannot run past the chunk's
    // data.
    if (count > hx_hxdRemaining(e) / HXD_LIGHT_RECORD_SIZE) {
      hx_hxdFail(e, "%u lights run past the end", count);
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t r[HXD_LIGHT_RECORD_SIZE];
      if (!hx_hxdRead(e, r, sizeof r) || !readLight(e, r)) return false;
    }
  }
  // A chunk the directory lists past those read is one whose flag the
  // header leaves clear: the model would load without it.
  for (uint32_t i = c->chunksRead; i < e->directoryCount; ++i)
    if (const char* unread = knownTagName(dir(e)[i].tag)) {
      hx_hxdChunk(e, unread);
      hx_hxdFail(e, "the directory lists this chunk (entry %u), which the header's flags (0x%02x) leave unread", i,
                 c->flags);
      return false;
    }
  // The model becomes findable at the very end, so a lookup by name cannot return one that is half
  // loaded.
  if (e->model) DB_addModel(e->model);
  endLoad(e);
  return true;
}

// Runs the current step; the steps set the next number themselves, and one that leaves it
// unchanged is run again.
bool runStep(HXDInfo* e) {
  switch (e->step) {
    case 1: return step1(e);
    case 2: return step2(e);
    case 3: return step3(e);
    case 4: return step4(e);
    case 5: return step5(e);
    case 6:
      // Waiting is no failure: the step stays 6 and the files are asked about again at the next
      // call.
      if (e->async && !texturesStreamed(e)) return true;
      // Step 7 follows in the same call, as it needs no read of its own to have finished.
      e->step = 7;
      return step7(e);
    case 7: return step7(e);
    case 8: return step8(e);
    case 9: return step9(e);
    case 10: return step10(e);
    default:
      hx_hxdFail(e, "no load step %d", e->step);
      return false;
  }
}

int failLoad(HXDInfo* e) {
  cleanUp(e);
  return 0;
}

}  // namespace

// --- Reading --------------------------------------------------------------------

uint32_t hx_hxdU32(const uint8_t* bytes, uint32_t at) {
  // The lowest byte comes first, whatever the machine's own order: 34 12 00 00 in hex gives
  // 0x1234, or 4660. Building the word from bytes also removes any need for alignment.
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

float hx_hxdF32(const uint8_t* bytes, uint32_t at) {
  const uint32_t w = hx_hxdU32(bytes, at);
  float f;
  // Copying the bits keeps the value exact and avoids reading an integer through a float pointer.
  // The bytes 00 00 80 3F in hex give 1.0.
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// With a stream this is what is left of the current read, not of the file, so a chunk cannot reach
// into data that has not arrived.
uint32_t hx_hxdRemaining(const HXDInfo* e) {
  const HX_HXD* c = e->context;
  if (!c) return 0;
  if (c->stream) return static_cast<uint32_t>(c->stream->end - c->stream->cursor);
  return c->fileSize - c->offset;
}

uint32_t hx_hxdOffset(const HXDInfo* e) {
  const HX_HXD* c = e->context;
  if (!c) return 0;
  // A file offset even when reading from the buffer: 24 bytes into a read that began at 4096 gives
  // 4120.
  if (c->stream) return c->readBase + static_cast<uint32_t>(c->stream->cursor - c->stream->start);
  return c->offset;
}

// Copies all `size` bytes or fails; after a failure the destination may be partly filled and must
// not be used. Reading 0 bytes succeeds.
int hx_hxdRead(HXDInfo* e, void* destination, uint32_t size) {
  HX_HXD* c = e->context;
  if (size == 0) return 1;
  if (size > hx_hxdRemaining(e)) {
    hx_hxdFail(e, "%u bytes are read where %u remain", size, hx_hxdRemaining(e));
    return 0;
  }
  if (c->stream) {
    std::memcpy(destination, c->stream->cursor, size);
    c->stream->cursor += size;
    return 1;
  }
  const int32_t got = FILE_read(c->file, destination, static_cast<int32_t>(size));
  // A failed file read may give a negative count, which must not move the offset.
  if (got > 0) c->offset += static_cast<uint32_t>(got);
  if (got != static_cast<int32_t>(size)) {
    hx_hxdFail(e, "the file gave %d of %u bytes", got, size);
    return 0;
  }
  return 1;
}

// Skips by reading, so the bounds check and the position stay right in both modes: 600 bytes go as
// 256, 256 and 88.
int hx_hxdSkip(HXDInfo* e, uint32_t size) {
  uint8_t scratch[256];
  while (size > 0) {
    const uint32_t n = size < sizeof scratch ? size : static_cast<uint32_t>(sizeof scratch);
    if (!hx_hxdRead(e, scratch, n)) return 0;
    size -= n;
  }
  return 1;
}

// Keeps the pointer, not a copy, so the text has to outlive its use in messages; the callers here
// pass literals or names from knownTagName.
void hx_hxdChunk(HXDInfo* e, const char* tag) {
  if (e->context) e->context->chunk = tag;
}

// Reads a chunk's header and checks it twice, against the kind the caller expects and against the
// directory. The caller names the chunk before anything is read, so even a short read is reported
// under the right name.
int hx_hxdChunkHeader(HXDInfo* e, const char* tag, uint8_t* header) {
  HX_HXD* c = e->context;
  hx_hxdChunk(e, tag);
  const uint32_t at = hx_hxdOffset(e);
  if (!hx_hxdRead(e, header, HXD_CHUNK_HEADER_SIZE)) return 0;
  // Counts each chunk once in file order. Step 10 depends on this to see which directory entries
  // were left unread.
  const uint32_t index = c->chunksRead++;
  const uint32_t found = hx_hxdU32(header, 0), expected = tagOf(tag);
  // The texture chunk's own tag is free, but not that of another chunk.
  const bool texture = expected == HXD_TAG_TEXI;
  char foundText[16], expectedText[16];
  tagText(found, foundText, sizeof foundText);
  tagText(expected, expectedText, sizeof expectedText);
  if (texture ? isKnownTag(found) : found != expected) {
    hx_hxdFail(e, "the chunk at offset %u is a %s chunk where the header's flags (0x%02x) give the %s chunk", at,
               foundText, c->flags, expectedText);
    return 0;
  }
  if (index >= e->directoryCount || dir(e)[index].tag != found) {
    char listed[16] = "nothing";
    if (index < e->directoryCount) tagText(dir(e)[index].tag, listed, sizeof listed);
    hx_hxdFail(e, "the chunk at offset %u is a %s chunk where the directory's entry %u lists %s", at, foundText, index,
               listed);
    return 0;
  }
  return 1;
}

// Reports and marks but does not stop anything: the caller still has to return its failure value.
void hx_hxdFail(HXDInfo* e, const char* format, ...) {
  va_list args;
  va_start(args, format);
  report(e, format, args);
  va_end(args);
}

int hx_hxdFailed(const HXDInfo* e) { return e->context && e->context->failed; }

// True when a zero byte lies inside the field, so a name that fills all `size` bytes is refused.
int hx_hxdNameFits(const uint8_t* field, uint32_t size) { return std::memchr(field, 0, size) != nullptr; }

void hx_hxdSetFailHook(HxdFailHook hook) { g_failHook = hook; }
int hx_hxdFailReturns() { return g_failHook != nullptr; }

void hx_hxdStreamName(const char* name, char* out, uint32_t size) {
  const size_t n = std::strlen(name);
  // A name that already ends in .hxx keeps its extension and others get .wim: "crate" becomes
  // "$(RENDER)\crate.wim", while "sky.hxx" gets just the folder.
  const bool hxx = n >= 4 && strcasecmp(name + n - 4, ".hxx") == 0;
  STR_printfN(out, size, hxx ? "$(RENDER)\\%s" : "$(RENDER)\\%s.wim", name);
}

// --- The loader -----------------------------------------------------------------

int HX_hxdLoad(HXDInfo* e) {
  // For an asynchronous entry 1 means no failure, not that the load is done; `complete` tells
  // that. Later calls on a finished entry change nothing.
  if (e->complete && e->async) return 1;
  if (!e->async) {
    e->complete = 0;
    e->step = 1;
    while (!e->complete)
      if (!runStep(e) || (e->context && e->context->failed) || (!e->context && !e->complete)) return failLoad(e);
    return 1;
  }
  // The first call just arms the load and is not counted in stepCount.
  if (e->step == 0) {
    e->step = 1;
    return 1;
  }
  e->stepCount++;
  HX_HXD* c = e->context;
  if (e->readRequest) {
    // The read is still under way, so the step is left for a later call.
    if (ASYNC_getStatus(e->readQueue, e->readRequest) != ASYNC_DONE) return 1;
    // Take the data over: the request itself goes now.
    const MemStream* s = ASYNC_getStream(e->readRequest);
    // The stream record is copied before the request is released, since it belongs to the request.
    // The bytes themselves are in the context's own buffer and stay.
    c->memStream = *s;
    c->stream = &c->memStream;
    c->readBase = c->requestBase;
    ASYNC_release(e->readQueue, e->readRequest);
    e->readRequest = nullptr;
    // Compares the bytes delivered with the bytes asked for, before a step can take a short read
    // for a damaged chunk.
    if (static_cast<uint32_t>(c->memStream.end - c->memStream.start) != c->nextRead - c->requestBase) {
      hx_hxdFail(e, "a read came back short");
      return failLoad(e);
    }
  } else if (c) {
    // Nothing was asked for: reading finds nothing.
    c->memStream = MemStream{c->buffer, c->buffer, c->buffer};
    c->stream = &c->memStream;
    // Keeps the offset right for messages although the stream is empty.
    c->readBase = c->nextRead;
  }
  if (!runStep(e) || (e->context && e->context->failed) || (!e->context && !e->complete)) return failLoad(e);
  return 1;
}

// Holds the entry's own reads. During step 6 the load waits for texture streams instead, so
// streaming is suspended as well.
void hx_hxdLock(HXDInfo* e) {
  if (e->readQueue >= 0) ASYNC_suspend(e->readQueue);
  if (e->step == 6) hx_streamSuspend();
}

void hx_hxdUnlock(HXDInfo* e) {
  if (e->readQueue >= 0) ASYNC_resume(e->readQueue);
  if (e->step == 6) hx_streamResume();
}

// Gives back what the load made but keeps the entry, which the database removes. A finished load
// is left alone, as its resources belong to the database by then.
void HX_hxdUnload(HXDInfo* e) {
  if (e->complete) return;
  cleanUp(e);
}
