/*
 * Keeps animation files loaded once and shared between nodes, in an array sorted by name hash and
 * counted by references. An acquire finds or creates the entry, grows the shared bone buffers to
 * fit it and, on first use, prepares its data before file pages become read-only; a drop counts
 * down and may release. Data comes from a file or from pending stream blocks handed over just
 * before the acquire. Inserting, removing or growing moves entries, so a pointer to one lasts only
 * until the next such change; the hash is the lasting key.
 */
#include "world/anim/animcache.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "world/anim/animhooks.h"

AnimModule ANM_module;

namespace {

// Scale keys this close to 1 in every component are snapped to (1, 1, 1).
const float kUnitScaleTolerance = 0.001f;

// Room for a path, a reason and the separator; snprintf cuts anything longer.
char g_refusal[static_cast<int>(FILE_PATH_SIZE) + static_cast<int>(ANM_WHY_BYTES) + 16];

void refuse(const char* name, const char* why) {
  // Kept for ANM_lastRefusal until the next refusal overwrites it.
  std::snprintf(g_refusal, sizeof g_refusal, "%s: %s", name, why);
  DEBUG_print(0, 0, "ANIM: %s refused: %s\n", name, why);
  FILE_reportNotLoaded("animation", name, "%s", why);
}

// Pointers are nulled as they are freed, so a second call, or one after a partial allocation, does
// no harm. boneCapacity is not reset here.
void freeBuffers() {
  AnimModule& m = ANM_module;
  for (int i = 0; i < 2; ++i) {
    if (m.channels[i]) MEM_free(m.channels[i]);
    m.channels[i] = nullptr;
  }
  if (m.scratch) MEM_free(m.scratch);
  m.scratch = nullptr;
  m.current = m.previous = nullptr;
}

// Allocates both channel buffers and the scratch for `bones` bones; answers
// 0 with nothing allocated on a failure.
int allocBuffers(int32_t bones) {
  AnimModule& m = ANM_module;
  // A count of zero or less still allocates one element.
  const uint64_t count = bones > 0 ? static_cast<uint64_t>(bones) : 1;
  const uint64_t channelBytes = count * sizeof(AnimChannel), matrixBytes = count * sizeof(MTX);
  if (matrixBytes > 0x7fffffffu) return 0;
  m.channels[0] = static_cast<AnimChannel*>(MEM_alloc(static_cast<uint32_t>(channelBytes), MEM_ZERO_FILL));
  m.channels[1] = static_cast<AnimChannel*>(MEM_alloc(static_cast<uint32_t>(channelBytes), MEM_ZERO_FILL));
  m.scratch = static_cast<MTX*>(MEM_alloc(static_cast<uint32_t>(matrixBytes), MEM_ZERO_FILL));
  if (!m.channels[0] || !m.channels[1] || !m.scratch) {
    freeBuffers();
    return 0;
  }
  m.currentIndex = 0;
  // Both start on the first buffer, so previous never dangles before the first swap.
  m.current = m.previous = m.channels[0];
  m.boneCapacity = bones;
  return 1;
}

// Index of the entry with the hash, or -1; `*insertAt` receives the first
// entry with a larger hash.
int32_t search(uint32_t hash, int32_t* insertAt) {
  const AnimModule& m = ANM_module;
  // Binary search for the first hash not below the wanted one. With 10, 20, 30, looking for 25
  // answers -1 with insertAt 2, and looking for 20 answers 1.
  int32_t lo = 0, hi = m.cacheCount;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (m.cache[mid].hash < hash)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < m.cacheCount && m.cache[lo].hash == hash) {
    if (insertAt) *insertAt = lo + 1;
    return lo;
  }
  if (insertAt) *insertAt = lo;
  return -1;
}

// The whole file in its own block of whole pages; the bytes past its end are
// zero.
uint8_t* loadFile(const char* name, uint32_t* size) {
  FileRecord* f = FILE_open(name, FILE_MODE_READ);
  if (!f) return nullptr;
  const uint32_t bytes = FILE_getSize(f);
  // An empty file is treated like an unreadable one, as is a size that does not fit a signed
  // 32-bit read count.
  uint8_t* block = bytes && bytes <= 0x7fffffffu ? static_cast<uint8_t*>(MEM_allocPages(bytes, 0)) : nullptr;
  // A short read counts as failure; no partly filled block gets out.
  if (block && FILE_read(f, block, static_cast<int32_t>(bytes)) != static_cast<int32_t>(bytes)) {
    MEM_free(block);
    block = nullptr;
  }
  FILE_close(f);
  if (!block) return nullptr;
  // The block's size is rounded up to pages, so it can exceed the byte count just read.
  std::memset(block + bytes, 0, MEM_getSize(block) - bytes);
  *size = bytes;
  return block;
}

// Pending blocks belong to the module until ANM_cacheCreate takes them; this frees those nobody
// took.
void freePending() {
  AnimModule& m = ANM_module;
  if (m.streamHeader) MEM_free(m.streamHeader);
  if (m.streamWindow) MEM_free(m.streamWindow);
  m.streamHeader = m.streamWindow = nullptr;
}

// What a file's first node prepares before the data becomes read-only.
void firstUse(AnimCacheEntry* e, uint32_t nodeFlags) {
  AnimHeader* h = e->header;
  const int32_t n = h->boneCount;
  if (nodeFlags & ANM_NODE_LINEAR_ONLY) {
    // No TCB table is ever built for the file.
    std::memset(h->posFormat, 0, static_cast<size_t>(n));
    std::memset(h->rotFormat, 0, static_cast<size_t>(n));
    std::memset(h->scaleFormat, 0, static_cast<size_t>(n));
  } else {
    ANM_tcbBuildTables(e);
  }

  // Assumed true, then cleared by the first bone that lacks the bit; a file without bones keeps
  // it.
  e->flags |= ANM_CF_INHERIT_ALL;
  for (int32_t i = 0; i < n; ++i)
    if (!(h->inheritFlags[i] & 0x8000)) e->flags &= ~ANM_CF_INHERIT_ALL;

  // Scale keys close to (1, 1, 1) become exactly that; the data is still
  // writable (the file's own block, or a stream's window).
  e->flags |= ANM_CF_UNIT_SCALE;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* key = const_cast<uint8_t*>(h->scaleKeys[i]);
    for (uint32_t k = 0; k < h->scaleCounts[i]; ++k, key += ANM_SCALE_KEY_BYTES) {
      const AnimScaleKey s = ANM_readPosKey(key);
      // All three components must be close: 0.9995 snaps to 1, but a single 1.002 leaves the key
      // as it is and clears the flag. The first four bytes of the key are not changed.
      if (std::fabs(s.v.x - 1.0f) <= kUnitScaleTolerance && std::fabs(s.v.y - 1.0f) <= kUnitScaleTolerance &&
          std::fabs(s.v.z - 1.0f) <= kUnitScaleTolerance) {
        ANM_writeFloat(key + 4, 1.0f);
        ANM_writeFloat(key + 8, 1.0f);
        ANM_writeFloat(key + 12, 1.0f);
      } else {
        e->flags &= ~ANM_CF_UNIT_SCALE;
      }
    }
  }

  if (!(e->flags & ANM_CF_IN_MEMORY)) MEM_protectPages(e->data, 1);
}

}  // namespace

// Starting twice is allowed: the running module is shut down first. A failure leaves the module
// zeroed, and so not started.
int ANM_init(uint32_t flags, int32_t cacheCapacity, int32_t cacheGrowth, int32_t boneCapacity) {
  if (ANM_module.flags & ANM_MF_STARTED) ANM_shutdown();
  std::memset(&ANM_module, 0, sizeof ANM_module);
  AnimModule& m = ANM_module;
  // The first-use bit is internal state of ANM_cacheAcquire, so a caller can't set it.
  m.flags = (flags & ~ANM_MF_FIRST_USE) | ANM_MF_STARTED;
  m.alignment = 1;
  m.cacheGrowth = cacheGrowth;
  const int32_t capacity = cacheCapacity > 0 ? cacheCapacity : 1;
  // The chain stops at the first failure and leaves later pointers null. The block list comes
  // last, so the cleanup below never has one to destroy.
  const bool ok = static_cast<uint64_t>(capacity) * sizeof(AnimCacheEntry) <= 0x7fffffffu && allocBuffers(boneCapacity) &&
                  (m.cache = static_cast<AnimCacheEntry*>(
                       MEM_alloc(static_cast<uint32_t>(capacity * sizeof(AnimCacheEntry)), MEM_ZERO_FILL))) != nullptr &&
                  (m.ops = BLOCKLIST_createNamed(nullptr, ANM_OP_BLOCK, sizeof(AnimOp), 0, ANM_OP_BLOCK,
                                                 BLOCKLIST_KEEP_FIRST, "ANM_OP_LIST")) != nullptr;
  if (!ok) {
    freeBuffers();
    if (m.cache) MEM_free(m.cache);
    std::memset(&ANM_module, 0, sizeof ANM_module);
    return 0;
  }
  m.cacheCapacity = capacity;
  // Installed once nothing can fail any more, so the failure path has no hooks to remove.
  ANM_installRenderHooks();
  return 1;
}

void ANM_shutdown() {
  AnimModule& m = ANM_module;
  if (m.flags & ANM_MF_STARTED) ANM_removeRenderHooks();
  freeBuffers();
  // Goes backwards because ANM_cacheRelease closes the gap: the entries that shift have been
  // visited already.
  for (int32_t i = m.cacheCount - 1; i >= 0; --i) {
    AnimCacheEntry* e = &m.cache[i];
    if (e->refCount == 0) {
      ANM_cacheRelease(e);
    } else if (!(e->flags & ANM_CF_IN_MEMORY)) {
      // Still used by a node: the data stays, but no page of the pools is
      // left read-only once the module has forgotten it.
      MEM_protectPages(e->data, 2);
    }
  }
  // Once the module is zeroed, a late ANM_cacheDrop finds no cache and returns.
  if (m.cache) MEM_free(m.cache);
  if (m.ops) BLOCKLIST_destroy(m.ops);
  freePending();
  std::memset(&ANM_module, 0, sizeof ANM_module);
}

void ANM_setFrameTime(float seconds) { ANM_module.frameTime = seconds; }

// For "abc" the order is a, c, b: 97 squared is 9409, then 9409 x 131 + 9801 = 1242380, then
// 1242380 x 131 + 9604 = 162761384. Larger sums wrap at 32 bits, and case matters.
uint32_t ANM_nameHash(const char* name) {
  // Bytes taken alternately from the front and the back, the front first.
  uint32_t h = 0;
  const size_t len = std::strlen(name);
  size_t front = 0, back = len;
  for (size_t taken = 0; taken < len; ++taken) {
    const uint32_t c = (taken & 1) ? static_cast<uint8_t>(name[--back]) : static_cast<uint8_t>(name[front++]);
    h = h * 131u + c * c;
  }
  return h;
}

AnimCacheEntry* ANM_cacheFindByKey(uint32_t hash) {
  if (!ANM_module.cache) return nullptr;
  const int32_t i = search(hash, nullptr);
  return i < 0 ? nullptr : &ANM_module.cache[i];
}

AnimCacheEntry* ANM_cacheFindByName(const char* name) { return name ? ANM_cacheFindByKey(ANM_nameHash(name)) : nullptr; }

void ANM_cacheRelease(AnimCacheEntry* e) {
  AnimModule& m = ANM_module;
  // Ignores a pointer outside the live entries and an entry still in use.
  if (!e || !m.cache || e < m.cache || e >= m.cache + m.cacheCount || e->refCount != 0) return;
  ANM_tcbFreeTables(e);
  for (int i = 0; i < 2; ++i)
    if (e->bind[i]) MEM_free(e->bind[i]);
  ANM_freeHeader(e->header);
  // File pages were made read-only on first use and must be writable again before the block goes
  // back to the pool.
  if (!(e->flags & ANM_CF_IN_MEMORY)) MEM_protectPages(e->data, 2);
  MEM_free(e->data);
  if (e->window) MEM_free(e->window);
  const int32_t i = static_cast<int32_t>(e - m.cache);
  // Later entries move down one place, which keeps the array sorted and without gaps.
  std::memmove(&m.cache[i], &m.cache[i + 1], static_cast<size_t>(m.cacheCount - i - 1) * sizeof(AnimCacheEntry));
  --m.cacheCount;
  std::memset(&m.cache[m.cacheCount], 0, sizeof(AnimCacheEntry));
}

// Makes an entry with no references; the caller counts its own. From here on the data block, and
// the window if there is one, belong to this function and then to the entry; a refusal frees both.
AnimCacheEntry* ANM_cacheCreate(const char* name, uint32_t hash) {
  AnimModule& m = ANM_module;
  if (!(m.flags & ANM_MF_STARTED) || !name) return nullptr;
  uint8_t *data, *window = nullptr;
  uint32_t size = 0, dataBytes, windowBytes = 0, flags = 0;
  if (m.streamHeader) {
    data = m.streamHeader;
    window = m.streamWindow;
    dataBytes = MEM_getSize(data);
    windowBytes = MEM_getSize(window);
    flags = ANM_CF_IN_MEMORY;
    // Cleared as soon as they are taken, so freePending can't free the same blocks again.
    m.streamHeader = m.streamWindow = nullptr;
  } else {
    data = loadFile(name, &size);
    if (!data) {
      refuse(name, FILE_whyUnreadable(name, FILE_CANNOT_BE_READ));
      return nullptr;
    }
    dataBytes = size;
  }

  char why[ANM_WHY_BYTES];
  uint32_t alignment = 1;
  AnimHeader* header = ANM_parseHeader(data, dataBytes, window, windowBytes, &flags, &alignment, why);
  m.alignment = alignment;
  if (header && m.cacheCount == m.cacheCapacity) {
    // Full: a larger array, the entries copied over.
    const int64_t capacity = static_cast<int64_t>(m.cacheCapacity) + m.cacheGrowth;
    AnimCacheEntry* grown =
        m.cacheGrowth > 0 && capacity * sizeof(AnimCacheEntry) <= 0x7fffffffu
            ? static_cast<AnimCacheEntry*>(MEM_alloc(static_cast<uint32_t>(capacity * sizeof(AnimCacheEntry)), MEM_ZERO_FILL))
            : nullptr;
    // Only the header is undone here; with header null, the shared failure path below reports the
    // reason and frees the data.
    if (!grown) {
      std::snprintf(why, sizeof why, "the cache of %d entries cannot grow", m.cacheCapacity);
      ANM_freeHeader(header);
      header = nullptr;
    } else {
      // Copied before the old array is freed, so a failed growth leaves the existing entries
      // intact.
      std::memcpy(grown, m.cache, static_cast<size_t>(m.cacheCount) * sizeof(AnimCacheEntry));
      MEM_free(m.cache);
      m.cache = grown;
      m.cacheCapacity = static_cast<int32_t>(capacity);
    }
  }
  if (!header) {
    refuse(name, why);
    MEM_free(data);
    if (window) MEM_free(window);
    return nullptr;
  }

  // A hash of 0 asks for it to be computed from the name.
  if (!hash) hash = ANM_nameHash(name);
  int32_t at = 0;
  // Inserting at this place keeps the order that the binary search depends on.
  search(hash, &at);
  std::memmove(&m.cache[at + 1], &m.cache[at], static_cast<size_t>(m.cacheCount - at) * sizeof(AnimCacheEntry));
  ++m.cacheCount;
  AnimCacheEntry* e = &m.cache[at];
  std::memset(e, 0, sizeof *e);
  e->hash = hash;
  e->data = data;
  e->size = size;
  e->header = header;
  e->flags = flags;
  e->alignment = static_cast<int32_t>(alignment);
  e->window = window;
  e->windowSize = windowBytes;
  return e;
}

void ANM_growBuffers(int32_t bones) {
  AnimModule& m = ANM_module;
  if (bones <= m.boneCapacity) return;
  const int32_t capacity = m.boneCapacity;
  // Contents are not carried over: pointers into the old buffers die here, and the new ones start
  // zeroed.
  freeBuffers();
  // Tested by subtraction, since adding the headroom first could overflow. The extra bones let
  // slightly larger skeletons come later without another reallocation.
  if (bones > 0x7fffffff - ANM_BUFFER_HEADROOM || !allocBuffers(bones + ANM_BUFFER_HEADROOM))
    DEBUG_ABORT("Could not grow the animation buffers from %d to %d bones", capacity, bones + ANM_BUFFER_HEADROOM);
}

AnimCacheEntry* ANM_cacheAcquire(const char* name, uint32_t nodeFlags) {
  AnimModule& m = ANM_module;
  if (!(m.flags & ANM_MF_STARTED) || !name) {
    // The caller has given up the stream blocks, so they are freed even when nothing can be
    // acquired.
    freePending();
    return nullptr;
  }
  const uint32_t hash = ANM_nameHash(name);
  AnimCacheEntry* e = ANM_cacheFindByKey(hash);
  if (e) {
    // The entry was prepared when it was created; without this, a bit left from an earlier acquire
    // would run firstUse again.
    m.flags &= ~ANM_MF_FIRST_USE;
    if (m.streamHeader) {
      // A stream of a key that is playing already: its blocks are not used.
      refuse(name, "a stream of this key is already open");
      freePending();
      return nullptr;
    }
  } else {
    e = ANM_cacheCreate(name, hash);
    if (!e) return nullptr;
    m.flags |= ANM_MF_FIRST_USE;
    e->alignment = static_cast<int32_t>(m.alignment);
  }
  ANM_growBuffers(e->header->boneCount);
  // Counted after the steps that can refuse, so a null answer never leaves a reference behind.
  ++e->refCount;
  if (m.flags & ANM_MF_FIRST_USE) firstUse(e, nodeFlags);
  return e;
}

void ANM_cacheDrop(uint32_t hash) {
  AnimCacheEntry* e = ANM_cacheFindByKey(hash);
  if (!e || e->refCount <= 0) return;
  // Stream entries go as soon as the last reference does. File entries normally stay at zero
  // references, ready for the next acquire, unless the module flag asks for release.
  if (--e->refCount == 0 && ((ANM_module.flags & ANM_MF_RELEASE_AT_ZERO) || (e->flags & ANM_CF_IN_MEMORY)))
    ANM_cacheRelease(e);
}

void ANM_setStreamReader(AnimStreamReader reader) { ANM_module.streamReader = reader; }

// Takes ownership of both blocks and frees any pair still waiting. The next ANM_cacheAcquire uses
// or frees them.
void ANM_setPendingStream(void* headerBlock, void* firstWindow) {
  freePending();
  ANM_module.streamHeader = static_cast<uint8_t*>(headerBlock);
  ANM_module.streamWindow = static_cast<uint8_t*>(firstWindow);
}

// The prefix is 11 characters and the key 8 digits, so with the terminator `out` needs exactly 20
// bytes.
void ANM_streamName(uint32_t streamKey, char* out) { std::snprintf(out, 20, "AnimStream:%08x", streamKey); }

int ANM_streamNextWindow(AnimCacheEntry* e, uint32_t streamKey) {
  AnimModule& m = ANM_module;
  if (!e || !m.streamReader) return 0;
  uint8_t* next = static_cast<uint8_t*>(m.streamReader(streamKey));
  if (!next) return 0;
  // The module's field holds the value of the last file parsed, which may be another one.
  m.alignment = static_cast<uint32_t>(e->alignment);
  const uint32_t bytes = MEM_getSize(next);
  char why[ANM_WHY_BYTES];
  // Parsed before anything old is let go: a refusal frees the new block and keeps the old window
  // in place.
  if (!ANM_parseKeyChunks(next, bytes, m.alignment, &e->flags, e->header, why)) {
    char name[20];
    ANM_streamName(streamKey, name);
    refuse(name, why);
    MEM_free(next);
    return 0;
  }
  // The tables go before the window they were built for and are built again from the new keys.
  ANM_tcbFreeTables(e);
  if (e->window) MEM_free(e->window);
  e->window = next;
  e->windowSize = bytes;
  ANM_tcbBuildTables(e);
  // A start of 4 with a length of 2 becomes 6. It moves only after the new window has been
  // accepted.
  e->header->windowStart += e->header->windowLength;
  return 1;
}

const char* ANM_lastRefusal() { return g_refusal; }
