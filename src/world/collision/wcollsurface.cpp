// The surface table of a world collision mesh, the game's surface bindings
// and the surface messages.
#include "world/collision/wcollsurface.h"

#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "world/collision/wcoll.h"
#include "world/loc/gamestate.h"

namespace {

// Only the pointer is held, so the binding table must outlive its use through
// WCOLL_getSurfaceBindings.
struct SurfaceModule {
  const SurfaceBinding* bindings;
};
SurfaceModule g_surfaces;

// Upper bounds from the counting pass: repeated keys are counted each time, so the final table may
// need fewer entries.
struct Counts {
  uint64_t a, b, surfaces;
};

// Index 5 and index 37 both give 0x20, so a mask test alone cannot tell two such entries apart.
uint32_t bitOf(uint64_t index) { return 1u << (index % 32); }

// Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f. Going through memcpy
// avoids the undefined behaviour of reading an integer through a float pointer.
float asFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Answers the bit of the key's entry, appending one when the key is new. There is no capacity test
// here: the table must have been sized by the counting pass of scanItems.
uint32_t addTagA(WcollSurfaceTable* t, uint32_t key) {
  for (int32_t i = 0; i < t->countA; ++i)
    if (t->tagsA[i].key == key) return t->tagsA[i].bit;
  WcollTagA& e = t->tagsA[t->countA];
  e.index = t->countA++;
  e.bit = bitOf(static_cast<uint32_t>(e.index));
  e.key = key;
  return e.bit;
}

// As addTagA, but an entry is matched on key and value together, so one key with two values takes
// two entries and two bits.
uint32_t addTagB(WcollSurfaceTable* t, uint32_t key, uint32_t value) {
  for (int32_t i = 0; i < t->countB; ++i)
    if (t->tagsB[i].key == key && t->tagsB[i].value == value) return t->tagsB[i].bit;
  WcollTagB& e = t->tagsB[t->countB];
  e.index = t->countB++;
  e.bit = bitOf(static_cast<uint32_t>(e.index));
  e.key = key;
  e.value = value;
  return e.bit;
}

// Reads the items of `recordCount` face records from `words` 32-bit words.
// Without `fill` it only counts the entries each kind may need; with it the
// entries are found or added and the records' masks set. 0 when the words
// end before the last end mark or a count runs past them.
int scanItems(const uint8_t* data, uint32_t words, uint32_t recordCount, Counts* counts, WcollSurfaceTable* fill) {
  // Position in words, not bytes; each read multiplies it by 4.
  uint32_t pos = 0;
  uint32_t record = 0;
  while (record < recordCount) {
    if (pos >= words) return 0;
    const int32_t code = static_cast<int32_t>(BYTES_getU32(data + 4ull * pos++));
    if (code == WCOLL_ITEM_END) {
      ++record;
      continue;
    }
    // The length of an unknown item is not known, so only its code word is passed over and the
    // next word is read as a code again.
    if (code < WCOLL_ITEM_TAG_A || code > WCOLL_ITEM_SURFACE_FLOAT) continue;  // one word skipped
    if (pos >= words) return 0;
    const uint32_t n = BYTES_getU32(data + 4ull * pos++);
    const uint64_t width = code == WCOLL_ITEM_TAG_A ? 1 : 2;
    // The product is taken in 64 bits because n comes from the file: with n = 0x80000001 and width
    // 2, a 32-bit product would wrap to 2 and pass. The subtraction cannot wrap, since pos is at
    // most words here.
    if (uint64_t(n) * width > words - pos) return 0;
    const uint8_t* at = data + 4ull * pos;
    pos += static_cast<uint32_t>(uint64_t(n) * width);
    // The counting pass leaves the items unread but moves pos exactly as the filling pass does, so
    // both passes accept the same data.
    if (!fill) {
      if (code == WCOLL_ITEM_TAG_A) counts->a += n;
      else if (code == WCOLL_ITEM_TAG_B) counts->b += n;
      else counts->surfaces += n;
      continue;
    }
    WcollFaceRecord& r = fill->records[record];
    for (uint32_t i = 0; i < n; ++i) {
      // For pairs the stride is 8 bytes: with i = 1 the key is at byte 8 and the value at byte 12.
      // Single keys have a stride of 4 and a value of 0.
      const uint32_t key = BYTES_getU32(at + 4ull * width * i);
      const uint32_t value = width == 2 ? BYTES_getU32(at + 4ull * width * i + 4) : 0;
      switch (code) {
        case WCOLL_ITEM_TAG_A:
          r.maskA |= addTagA(fill, key);
          break;
        case WCOLL_ITEM_TAG_B:
          r.maskB |= addTagB(fill, key, value);
          break;
        case WCOLL_ITEM_SURFACE:
          r.surfaceMask |= WCOLL_findOrAddSurface(fill, key, 0, static_cast<int32_t>(value), 0.0f)->bit;
          break;
        default:
          r.surfaceMask |= WCOLL_findOrAddSurface(fill, key, 1, 0, asFloat(value))->bit;
          break;
      }
    }
  }
  return 1;
}

// A zero-filled table block with room for the counts; null when too large or
// no memory.
WcollSurfaceTable* allocTable(uint64_t a, uint64_t b, uint64_t surfaces, uint64_t records) {
  // Rounds the header size up to a multiple of 8, for example 60 to 64. The surfaces come first
  // because they hold a pointer and need the stricter alignment; the tags and records hold only
  // 32-bit words and can follow directly.
  const uint64_t surfacesAt = (sizeof(WcollSurfaceTable) + 7) & ~uint64_t(7);
  const uint64_t aAt = surfacesAt + surfaces * sizeof(WcollSurface);
  const uint64_t bAt = aAt + a * sizeof(WcollTagA);
  const uint64_t recordsAt = bAt + b * sizeof(WcollTagB);
  const uint64_t total = recordsAt + records * sizeof(WcollFaceRecord);
  // Tested in 64 bits before the size is narrowed for MEM_alloc, so an oversized total is refused
  // rather than cut down to a small block.
  if (total > 0x7fffffffu) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(MEM_alloc(static_cast<uint32_t>(total), MEM_ZERO_FILL));
  if (!block) return nullptr;
  WcollSurfaceTable* t = reinterpret_cast<WcollSurfaceTable*>(block);
  t->surfaces = reinterpret_cast<WcollSurface*>(block + surfacesAt);
  t->tagsA = reinterpret_cast<WcollTagA*>(block + aAt);
  t->tagsB = reinterpret_cast<WcollTagB*>(block + bAt);
  t->records = reinterpret_cast<WcollFaceRecord*>(block + recordsAt);
  return t;
}

// Gives null for a missing mesh or table and for an index out of range, which lets callers pass a
// face's record index of -1 unchecked.
const WcollFaceRecord* recordOf(const WcollMesh* mesh, int32_t record) {
  if (!mesh || !mesh->surfaces) return nullptr;
  const WcollSurfaceTable* t = mesh->surfaces;
  return record >= 0 && record < t->recordCount ? &t->records[record] : nullptr;
}

}  // namespace

float WCOLL_surfaceFloat(const WcollSurface* surface) { return asFloat(surface->value); }

// Works in two passes over the same words: the first validates and counts, the second fills a
// working table big enough for the case without duplicates. What was really used is then copied
// into a smaller block, which the caller owns and gives back with WCOLL_freeSurfaceTable.
WcollSurfaceTable* WCOLL_buildSurfaceTable(const void* buffer, uint32_t size) {
  uint32_t chunkSize = 0;
  const uint8_t* chunk = static_cast<const uint8_t*>(GAMESTATE_findChunk(WCOLL_SURFACE_CHUNK, buffer, size, &chunkSize));
  if (!chunk || chunkSize < 4) return nullptr;
  const int32_t recordCount = static_cast<int32_t>(BYTES_getU32(chunk));
  if (recordCount < 0) return nullptr;
  const uint8_t* items = chunk + 4;
  // Up to three bytes left over at the end of the chunk are ignored.
  const uint32_t words = (chunkSize - 4) / 4;
  Counts counts = {0, 0, 0};
  // Every record needs its own end mark, so a record count larger than the chunk can hold fails
  // here, before anything is allocated for it.
  if (!scanItems(items, words, static_cast<uint32_t>(recordCount), &counts, nullptr)) return nullptr;
  WcollSurfaceTable* work = allocTable(counts.a, counts.b, counts.surfaces, static_cast<uint32_t>(recordCount));
  if (!work) return nullptr;
  work->recordCount = recordCount;
  // The result need not be tested: the same words have just passed the counting pass.
  scanItems(items, words, static_cast<uint32_t>(recordCount), nullptr, work);
  // Into a block of the exact size.
  WcollSurfaceTable* table = allocTable(static_cast<uint32_t>(work->countA), static_cast<uint32_t>(work->countB),
                                        static_cast<uint32_t>(work->surfaceCount), static_cast<uint32_t>(recordCount));
  // The entries refer to each other by index and bit, not by address, so plain copies stay valid
  // in the new block. The working table is freed whether or not this allocation succeeded.
  if (table) {
    table->countA = work->countA;
    table->countB = work->countB;
    table->surfaceCount = work->surfaceCount;
    table->recordCount = work->recordCount;
    std::memcpy(table->tagsA, work->tagsA, sizeof(WcollTagA) * work->countA);
    std::memcpy(table->tagsB, work->tagsB, sizeof(WcollTagB) * work->countB);
    std::memcpy(table->surfaces, work->surfaces, sizeof(WcollSurface) * work->surfaceCount);
    std::memcpy(table->records, work->records, sizeof(WcollFaceRecord) * work->recordCount);
  }
  MEM_free(work);
  return table;
}

WcollSurface* WCOLL_findOrAddSurface(WcollSurfaceTable* table, uint32_t key, int kind, int32_t intValue,
                                     float floatValue) {
  for (int32_t i = 0; i < table->surfaceCount; ++i) {
    WcollSurface& s = table->surfaces[i];
    if (s.key != key) continue;
    // Kind 0 compares the stored bits, kind 1 compares as floats, so 0.0 and -0.0 match while a
    // NaN matches nothing and is added each time. Both kinds share one array: integer 0 and float
    // 0.0 under the same key become a single surface.
    if (kind == 0 ? s.value == static_cast<uint32_t>(intValue) : asFloat(s.value) == floatValue) return &s;
  }
  // The message, active and flag fields are not set here; they are zero because allocTable asks
  // for zero-filled memory.
  WcollSurface& s = table->surfaces[table->surfaceCount];
  s.index = table->surfaceCount++;
  s.bit = bitOf(static_cast<uint32_t>(s.index));
  s.key = key;
  s.value = kind == 0 ? static_cast<uint32_t>(intValue) : floatBits(floatValue);
  return &s;
}

void WCOLL_freeSurfaceTable(WcollSurfaceTable* table) {
  if (table) MEM_free(table);
}

// Integer values are compared through their bits as well: a stored integer 1 reads as a tiny
// float, not as 1.0f, and so is not found by passing 1.0f.
WcollSurface* WCOLL_findSurface(const WcollMesh* mesh, uint32_t key, float value) {
  if (!mesh || !mesh->surfaces) return nullptr;
  WcollSurfaceTable* t = mesh->surfaces;
  for (int32_t i = 0; i < t->surfaceCount; ++i)
    if (t->surfaces[i].key == key && asFloat(t->surfaces[i].value) == value) return &t->surfaces[i];
  return nullptr;
}

void WCOLL_setSurfaceBindings(const SurfaceBinding* bindings) { g_surfaces.bindings = bindings; }
const SurfaceBinding* WCOLL_getSurfaceBindings() { return g_surfaces.bindings; }

// The masks belong to this mover, but the message and active fields are written into the mesh's
// table, which all movers on the mesh share.
void WCOLL_bindSurfaces(WcollMesh* mesh, WorldCollideState* state, const SurfaceBinding* bindings) {
  // Cleared before the early return, so a mover bound without a table or a mesh sends no messages
  // and is blocked by no surface.
  state->messageMask = 0;
  state->activeMask = 0;
  if (!bindings || !mesh || !mesh->surfaces) return;
  WcollSurfaceTable* t = mesh->surfaces;
  for (const SurfaceBinding* row = bindings; row->key; ++row) {
    // All surfaces are visited because one key may occur with several values. When two rows give a
    // message for the same key, the later row's message stays.
    for (int32_t i = 0; i < t->surfaceCount; ++i) {
      WcollSurface& s = t->surfaces[i];
      if (s.key != row->key) continue;
      if ((row->flags & WCOLL_BIND_MESSAGE) && row->message) {
        // The pointer is stored as it is, so the string must live as long as the surface may send
        // it.
        s.message = row->message;
        MsgHandle h = MSG_find(row->message);
        if (!h || MSG_getParamCount(h) == 0)
          MSG_declare(row->message, nullptr, WCOLL_SURFACE_SIGNATURE, MSG_IMMEDIATE);
        state->messageMask |= s.bit;
      }
      if (row->flags & WCOLL_BIND_ACTIVE) {
        s.active = 1;
        state->activeMask |= s.bit;
      }
    }
  }
}

// Takes back the declarations only; the masks of the states and the fields of the surfaces keep
// what WCOLL_bindSurfaces put there.
void WCOLL_unbindSurfaces(const SurfaceBinding* bindings) {
  if (!bindings) return;
  for (const SurfaceBinding* row = bindings; row->key; ++row)
    if ((row->flags & WCOLL_BIND_MESSAGE) && row->message && MSG_find(row->message)) MSG_undeclare(row->message);
}

// Two places are updated together: the state's mask decides whether this mover can walk onto a
// face, the surface's own field decides what WCOLL_surfaceContact answers. The masks of other
// movers are not changed.
void WCOLL_surfaceOn(WcollMesh*, WorldCollideState* state, WcollSurface* surface) {
  if (!state || !surface) return;
  state->activeMask |= surface->bit;
  surface->active = 1;
}

void WCOLL_surfaceOff(WcollMesh*, WorldCollideState* state, WcollSurface* surface) {
  if (!state || !surface) return;
  state->activeMask &= ~surface->bit;
  surface->active = 0;
}

uint32_t WCOLL_recordSurfaceMask(const WcollMesh* mesh, int32_t record) {
  const WcollFaceRecord* r = recordOf(mesh, record);
  return r ? r->surfaceMask : 0;
}

// A face without a record has mask 0 and is therefore passable.
int WCOLL_facePassable(const WcollMesh* mesh, const WorldCollideState* state, int32_t record) {
  return (WCOLL_recordSurfaceMask(mesh, record) & state->activeMask) == 0;
}

int WCOLL_surfaceContact(WcollMesh* mesh, void* entity, WorldCollideState* state, int32_t record) {
  const uint32_t faceMask = WCOLL_recordSurfaceMask(mesh, record);
  const uint32_t m = faceMask & state->messageMask;
  if (!m) return WCOLL_CONTACT_NONE;
  // Reached only with a non-zero mask, which implies that the mesh and its table exist.
  WcollSurfaceTable* t = mesh->surfaces;
  for (int32_t i = 0; i < t->surfaceCount; ++i) {
    WcollSurface* s = &t->surfaces[i];
    if (s->message && (s->bit & m)) MSG_send(s->message, entity, s, WCOLL_SURF_CONTACT);
  }
  // The answer is worked out after all the sends, so a handler that runs at once and switches a
  // surface on or off affects it.
  int result = WCOLL_CONTACT_NONE;
  for (int32_t i = 0; i < t->surfaceCount; ++i) {
    const WcollSurface& s = t->surfaces[i];
    // Tested against the whole face mask, not only the messaged part: an active surface without a
    // message still blocks once some other surface of the face is messaged.
    if (!(s.bit & faceMask)) continue;
    // Active wins in either order: it overwrites an earlier flagged result, and the flag is taken
    // only while nothing else was found.
    if (s.flag == 1 && result == WCOLL_CONTACT_NONE) result = WCOLL_CONTACT_FLAGGED;
    if (s.active == 1) result = WCOLL_CONTACT_ACTIVE;
  }
  return result;
}

// With messageMask 7, an old face mask of 3 and a new one of 6, bit 0 sends leave, bit 1 stay and
// bit 2 enter.
void WCOLL_surfaceTransition(WcollMesh* mesh, void* entity, WorldCollideState* state, int32_t from, int32_t to) {
  const uint32_t n = state->messageMask & WCOLL_recordSurfaceMask(mesh, to);
  const uint32_t o = from < 0 ? 0 : state->messageMask & WCOLL_recordSurfaceMask(mesh, from);
  if (!n && !o) return;
  WcollSurfaceTable* t = mesh->surfaces;
  for (int32_t i = 0; i < t->surfaceCount; ++i) {
    WcollSurface* s = &t->surfaces[i];
    if (!s->message) continue;
    const bool inNew = (s->bit & n) != 0;
    const bool inOld = (s->bit & o) != 0;
    if (inNew && inOld)
      MSG_send(s->message, entity, s, WCOLL_SURF_STAY);
    else if (inNew)
      MSG_send(s->message, entity, s, WCOLL_SURF_ENTER);
    else if (inOld)
      MSG_send(s->message, entity, s, WCOLL_SURF_LEAVE);
  }
}
