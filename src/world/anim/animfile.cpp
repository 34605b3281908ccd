/*
 * Turns the chunked bytes of an animation file into an AnimHeader with tables a sampler can index
 * by bone. ANM_parseHeader reads the version and alignment, checks the header chunks, unpacks them
 * into one block and then hands the key chunks, from the file or from a stream window, to
 * ANM_parseKeyChunks, which builds a second block held in keyTables. Both look chunks up through a
 * Reader whose first error sticks, so the message in `why` names the earliest problem. Names, note
 * texts, keys, TCB parameters and IK data are not copied: they point into the bytes passed in,
 * which must outlive the header. ANM_freeHeader releases both blocks.
 */
#include "world/anim/animfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

constexpr uint32_t kSanm = ANM_TAG("Sanm");
constexpr uint32_t kEND = ANM_TAG("END!");

// The largest block of tables made for one file.
constexpr uint64_t kMaxTableBytes = 0x7fffffffu;

// Low byte first and read bytewise, so p needs no alignment: bytes 0x34, 0x12 give 0x1234.
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t getI32(const uint8_t* p) { return static_cast<int32_t>(BYTES_getU32(p)); }
// The bits are copied, not converted, since the file stores the float's own representation; memcpy
// does this without breaking the aliasing rules.
float getF32(const uint8_t* p) {
  uint32_t bits = BYTES_getU32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
VEC3 getVec3(const uint8_t* p) { return VEC3{getF32(p), getF32(p + 4), getF32(p + 8)}; }
QUAT getQuat(const uint8_t* p) { return QUAT{getF32(p), getF32(p + 4), getF32(p + 8), getF32(p + 12)}; }
// Sixteen floats, row by row: word 6 lands in m[1][2].
void getMtx(const uint8_t* p, MTX* m) {
  for (int i = 0; i < 16; ++i) m->m[i / 4][i % 4] = getF32(p + 4 * i);
}

// Always returns 0 so a caller can report and return in one expression. `why` must have room for
// ANM_WHY_BYTES; a longer message is cut off there but still terminated.
__attribute__((format(printf, 2, 3))) int refuse(char* why, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(why, ANM_WHY_BYTES, format, ap);
  va_end(ap);
  return 0;
}

// One chunk found in a block of data.
struct Chunk {
  const uint8_t* data;  // null when absent
  uint32_t length;
};

// The blocks a parse reads: the data and its alignment, with the first
// error met.
struct Reader {
  const uint8_t* base;
  uint32_t size;
  uint32_t alignment;
  char* why;
  bool failed;
};

// Finds a chunk; a chunk running past the data fails the reader.
Chunk find(Reader* r, const char (&tag)[5]) {
  Chunk c = {nullptr, 0};
  int broken = 0;
  c.data = ANM_findChunk(r->base, r->size, ANM_TAG(tag), nullptr, r->alignment, &c.length, &broken);
  if (broken && !r->failed) {
    r->failed = true;
    refuse(r->why, "a chunk runs past the end of the data (looking for \"%s\")", tag);
  }
  return c;
}

// A required chunk: absent fails the reader.
Chunk need(Reader* r, const char (&tag)[5]) {
  Chunk c = find(r, tag);
  if (!c.data && !r->failed) {
    r->failed = true;
    refuse(r->why, "no \"%s\" chunk", tag);
  }
  return c;
}

// A chunk must hold `bytes`.
bool fits(Reader* r, const Chunk& c, uint64_t bytes, const char* tag) {
  // After an earlier failure the chunk's data may be null, so callers must stop on false before
  // reading it.
  if (r->failed) return false;
  if (bytes > c.length) {
    r->failed = true;
    refuse(r->why, "\"%s\" holds %u bytes, %llu needed", tag, c.length, static_cast<unsigned long long>(bytes));
    return false;
  }
  return true;
}

bool fail(Reader* r, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Unlike refuse, keeps the first message when the reader has already failed. The false it returns
// converts to 0 in ANM_parseKeyChunks, while ANM_parseHeader follows it with a comma and nullptr.
bool fail(Reader* r, const char* format, ...) {
  if (r->failed) return false;
  r->failed = true;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(r->why, ANM_WHY_BYTES, format, ap);
  va_end(ap);
  return false;
}

// Carves aligned pieces out of one block.
struct Layout {
  uint64_t bytes = 0;
  // Returns the offset of a piece and moves the end past it; align must be a power of two for the
  // mask to work. With bytes at 10, take(12, 4) rounds up to 12, returns 12 and leaves bytes at
  // 24. Nothing is allocated: the final sum is the size to ask for.
  uint64_t take(uint64_t size, uint64_t align) {
    bytes = (bytes + align - 1) & ~(align - 1);
    uint64_t at = bytes;
    bytes += size;
    return at;
  }
};

// Typed view of an offset that Layout::take gave out; the alignment asked for there must suit T.
template <typename T>
T* at(void* block, uint64_t offset) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(block) + offset);
}

// The tables of the key chunks, in one block.
struct KeyTables {
  const uint8_t** posKeys;
  const uint8_t** rotKeys;
  const uint8_t** scaleKeys;
  const uint8_t** posParams;
  const uint8_t** rotParams;
  const uint8_t** scaleParams;
  const AnimNote** notes;
  uint16_t* posCounts;
  uint16_t* rotCounts;
  uint16_t* scaleCounts;
  uint16_t* noteCounts;
  AnimNote* noteArray;
  AnimVar* vars;
};

// One key track kind: counts chunk, keys chunk and params chunk.
struct Track {
  Chunk counts, keys, params;
  uint64_t total;  // keys of every bone
};

// Checks a whole track before anything is allocated, so that resolveTrack can walk it without
// bounds tests. The parameters chunk is optional; counts and keys are not.
bool readTrack(Reader* r, int32_t n, const uint8_t* format, const char (&countTag)[5], const char (&keyTag)[5],
               const char (&paramTag)[5], uint32_t keyBytes, Track* t) {
  t->counts = need(r, countTag);
  t->keys = need(r, keyTag);
  t->params = find(r, paramTag);
  if (!fits(r, t->counts, 2ull * n, countTag)) return false;
  // 64-bit sums, because the 16-bit counts of many bones times the key size could overflow 32
  // bits.
  uint64_t total = 0, tcb = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint16_t k = getU16(t->counts.data + 2 * i);
    total += k;
    // Only bones with format 1 have parameter records, so the parameters chunk is packed more
    // tightly than the keys. resolveTrack must use the same test to stay in step.
    if (format[i] == 1) tcb += k;
  }
  t->total = total;
  // The keys chunk opens with one 32-bit word per bone, which is counted in the size here and
  // stepped over in resolveTrack.
  if (!fits(r, t->keys, 4ull * n + total * keyBytes, keyTag)) return false;
  if (t->params.data && !fits(r, t->params, 4ull * n + tcb * ANM_TCB_PARAMS_BYTES, paramTag)) return false;
  return true;
}

// Derives each bone's first key by adding up the counts before it. With three bones, counts 2, 0,
// 3 and 16-byte keys, the keys start at offsets 12, 44 and 44 and end at 92. A bone without keys
// still gets a non-null pointer, the next bone's, so its count must be looked at first.
void resolveTrack(const Track& t, int32_t n, const uint8_t* format, uint32_t keyBytes, const uint8_t** keys,
                  const uint8_t** params, uint16_t* counts) {
  const uint8_t* key = t.keys.data + 4u * n;
  const uint8_t* param = t.params.data ? t.params.data + 4u * n : nullptr;
  for (int32_t i = 0; i < n; ++i) {
    uint16_t k = getU16(t.counts.data + 2 * i);
    counts[i] = k;
    keys[i] = key;
    key += static_cast<size_t>(k) * keyBytes;
    // Stays null for a bone that is not format 1, and for all bones when the file has no
    // parameters chunk.
    params[i] = nullptr;
    if (param && format[i] == 1) {
      params[i] = param;
      param += static_cast<size_t>(k) * ANM_TCB_PARAMS_BYTES;
    }
  }
}

}  // namespace

float ANM_readFloat(const uint8_t* p) { return getF32(p); }

// Counterpart of ANM_readFloat: stores the float's bits through a byte pointer, so p may be
// unaligned.
void ANM_writeFloat(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  BYTES_putU32(p, bits);
}

// Reads 16 bytes: the time, then the position at offset 4.
AnimPosKey ANM_readPosKey(const uint8_t* p) { return AnimPosKey{getF32(p), getVec3(p + 4)}; }

// Reads 20 bytes: the time, then the quaternion at offset 4.
AnimRotKey ANM_readRotKey(const uint8_t* p) { return AnimRotKey{getF32(p), getQuat(p + 4)}; }

AnimTcbParams ANM_readTcbParams(const uint8_t* p) {
  return AnimTcbParams{getF32(p), getF32(p + 4), getF32(p + 8), getF32(p + 12), getF32(p + 16)};
}

// Walks the chunks from `start`, or from the beginning when it is null, and returns the data
// behind the matching 8-byte header. A null result with *broken untouched means the tag is absent;
// *broken set to 1 means a chunk was cut off before the tag was found. *broken is never cleared
// here, so the caller must zero it first.
const uint8_t* ANM_findChunk(const uint8_t* base, uint32_t size, uint32_t tag, const uint8_t* start,
                             uint32_t alignment, uint32_t* length, int* broken) {
  const uint64_t a = alignment ? alignment : 1;
  uint64_t pos = start ? static_cast<uint64_t>(start - base) : 0;
  for (;;) {
    // Chunk headers sit at multiples of the alignment counted from base, not from address zero.
    // With alignment 16, a chunk at 0 holding 20 bytes ends at 28 and the next header is read at
    // 32.
    pos = (pos + a - 1) / a * a;
    if (pos >= size) return nullptr;  // the data ends after a whole chunk
    if (pos + 8 > size) {
      // Cut inside a chunk header: the chunk is lost, as one cut in its data is.
      if (broken) *broken = 1;
      return nullptr;
    }
    const uint32_t t = BYTES_getU32(base + pos);
    const uint32_t len = BYTES_getU32(base + pos + 4);
    // The end tag stops the search even if more bytes follow.
    if (t == kEND) return nullptr;
    // Only the header of this chunk is skipped, not its length, so the chunks inside it are walked
    // as if they stood at the top level.
    if (t == kSanm) {
      pos += 8;
      continue;
    }
    // pos is 64 bits wide, so a huge length cannot wrap the sum and slip past this test.
    if (pos + 8 + len > size) {
      if (broken) *broken = 1;
      return nullptr;
    }
    if (t == tag) {
      if (length) *length = len;
      return base + pos + 8;
    }
    pos += 8 + static_cast<uint64_t>(len);
  }
}

// Needs boneCount, varCount and the three format arrays already set in h. All checks and the
// allocation come before h or *cacheFlags is changed, so a failure returns 0 and leaves the
// earlier tables usable. Returns 1 on success.
int ANM_parseKeyChunks(const uint8_t* data, uint32_t size, uint32_t alignment, uint32_t* cacheFlags,
                       AnimHeader* h, char* why) {
  Reader r = {data, size, alignment, why, false};
  const int32_t n = h->boneCount;
  Track pos, rot, scale;
  // The results can be ignored here: a failed reader makes the later calls fail too, and the test
  // below catches them all before the tracks are used.
  readTrack(&r, n, h->posFormat, "POSC", "POSD", "TCBP", ANM_POS_KEY_BYTES, &pos);
  readTrack(&r, n, h->rotFormat, "QATC", "QATD", "TCBQ", ANM_ROT_KEY_BYTES, &rot);
  readTrack(&r, n, h->scaleFormat, "SCAC", "SCAD", "TCBS", ANM_SCALE_KEY_BYTES, &scale);
  if (r.failed) return 0;

  // Notes: every text offset must name a text that ends inside "TEXT".
  Chunk notc = find(&r, "NOTC"), note = {nullptr, 0}, text = {nullptr, 0};
  uint64_t noteTotal = 0;
  if (notc.data) {
    note = need(&r, "NOTE");
    text = need(&r, "TEXT");
    if (!fits(&r, notc, 2ull * n, "NOTC")) return 0;
    for (int32_t i = 0; i < n; ++i) noteTotal += getU16(notc.data + 2 * i);
    if (!fits(&r, note, 4ull * n + noteTotal * ANM_NOTE_BYTES, "NOTE")) return 0;
    for (uint64_t k = 0; k < noteTotal; ++k) {
      const uint32_t offset = BYTES_getU32(note.data + 4u * n + k * ANM_NOTE_BYTES + 4);
      // The range test comes first, as the subtraction would wrap for an offset beyond the chunk.
      if (offset >= text.length || !std::memchr(text.data + offset, 0, text.length - offset))
        return fail(&r, "note %llu: its text at %u does not end inside \"TEXT\" (%u bytes)",
                    static_cast<unsigned long long>(k), offset, text.length);
    }
  }
  if (r.failed) return 0;

  // Variables: records of variable length, each inside the chunk.
  Chunk vars = find(&r, "VARS");
  if (r.failed) return 0;
  // The count comes from the header words, not from the chunk; without the chunk it is 0 whatever
  // the header says.
  const int32_t varCount = vars.data ? h->varCount : 0;
  if (vars.data) {
    if (varCount < 0) return fail(&r, "variable count %d", varCount);
    // The records start after one 32-bit word per variable.
    uint64_t p = 4ull * varCount;
    if (!fits(&r, vars, p, "VARS")) return 0;
    for (int32_t k = 0; k < varCount; ++k) {
      // The fixed head must fit before its count, kind and interpolation are read; the test after
      // the sum then covers the keys and parameters.
      if (p + ANM_VAR_HEAD_BYTES > vars.length) return fail(&r, "variable %d runs past \"VARS\"", k);
      const uint16_t count = getU16(vars.data + p + 8);
      const uint8_t kind = vars.data[p + 10];
      const uint8_t interp = vars.data[p + 11];
      if (kind > 1) {
        DEBUG_ABORT("Unknown anim var type '%d'", kind);
      }
      // A key takes 8 bytes for kind 0 and 16 for kind 1. So a kind 1 variable with 3 keys and
      // interpolation 1 takes its head, 48 bytes of keys and 3 parameter records.
      const uint64_t keyBytes = kind == 0 ? 8 : 16;
      p += ANM_VAR_HEAD_BYTES + count * keyBytes + (interp == 1 ? count * uint64_t(ANM_TCB_PARAMS_BYTES) : 0);
      if (p > vars.length) return fail(&r, "variable %d runs past \"VARS\"", k);
    }
  }

  Layout l;
  // Seven pointer arrays of n entries: keys and parameters for position, rotation and scale, then
  // the notes. The strictest alignments go first and the 16-bit counts last, which keeps padding
  // small.
  const uint64_t ptrs = l.take(7ull * n * sizeof(void*), 8);
  const uint64_t noteAt = l.take(noteTotal * sizeof(AnimNote), 8);
  const uint64_t varAt = l.take(static_cast<uint64_t>(varCount) * sizeof(AnimVar), 8);
  const uint64_t countAt = l.take(4ull * n * sizeof(uint16_t), 2);
  // The limit also makes the cast to 32 bits below lossless.
  if (l.bytes > kMaxTableBytes) return fail(&r, "the key tables would take %llu bytes", (unsigned long long)l.bytes);
  // With no bones, notes or variables the sum is 0; 16 bytes are asked for instead, so keyTables
  // still gets a block of its own.
  void* block = MEM_alloc(static_cast<uint32_t>(l.bytes ? l.bytes : 16), MEM_ZERO_FILL);
  if (!block) return fail(&r, "no memory for the key tables (%llu bytes)", (unsigned long long)l.bytes);

  KeyTables t;
  const uint8_t** p = at<const uint8_t*>(block, ptrs);
  t.posKeys = p;
  t.rotKeys = p + n;
  t.scaleKeys = p + 2 * n;
  t.posParams = p + 3 * n;
  t.rotParams = p + 4 * n;
  t.scaleParams = p + 5 * n;
  t.notes = reinterpret_cast<const AnimNote**>(p + 6 * n);
  t.noteArray = at<AnimNote>(block, noteAt);
  t.vars = at<AnimVar>(block, varAt);
  uint16_t* c = at<uint16_t>(block, countAt);
  t.posCounts = c;
  t.rotCounts = c + n;
  t.scaleCounts = c + 2 * n;
  t.noteCounts = c + 3 * n;

  // These walks rely on readTrack having proved that the counts, keys and parameters fit.
  resolveTrack(pos, n, h->posFormat, ANM_POS_KEY_BYTES, t.posKeys, t.posParams, t.posCounts);
  resolveTrack(rot, n, h->rotFormat, ANM_ROT_KEY_BYTES, t.rotKeys, t.rotParams, t.rotCounts);
  resolveTrack(scale, n, h->scaleFormat, ANM_SCALE_KEY_BYTES, t.scaleKeys, t.scaleParams, t.scaleCounts);

  if (notc.data) {
    // Note records follow each other bone by bone, so one running pointer serves all bones; a bone
    // without notes points to where the next bone's notes begin.
    const uint8_t* rec = note.data + 4u * n;
    AnimNote* out = t.noteArray;
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t k = getU16(notc.data + 2 * i);
      t.noteCounts[i] = k;
      t.notes[i] = out;
      for (uint16_t j = 0; j < k; ++j, rec += ANM_NOTE_BYTES, ++out) {
        out->time = getF32(rec);
        // The text stays in the chunk; the check above made sure it is terminated there.
        out->text = reinterpret_cast<const char*>(text.data + BYTES_getU32(rec + 4));
      }
    }
  }

  if (vars.data) {
    // Second walk over the same records. Its step must match the size sum of the checking loop, or
    // the reads would drift off the records that were checked.
    const uint8_t* rec = vars.data + 4u * varCount;
    for (int32_t k = 0; k < varCount; ++k) {
      AnimVar& v = t.vars[k];
      v.bone = getI32(rec);
      v.id = getI32(rec + 4);
      v.keyCount = getU16(rec + 8);
      v.kind = rec[10];
      v.interpolation = rec[11];
      v.keys = rec + ANM_VAR_HEAD_BYTES;
      const size_t keyBytes = static_cast<size_t>(v.keyCount) * (v.kind == 0 ? 8 : 16);
      v.params = v.interpolation == 1 ? v.keys + keyBytes : nullptr;
      rec = v.keys + keyBytes + (v.params ? static_cast<size_t>(v.keyCount) * ANM_TCB_PARAMS_BYTES : 0);
    }
  }

  // The old block goes only now that nothing can fail any more. Every table pointer into it is
  // replaced below; pointers a caller kept from before are dead after this.
  if (h->keyTables) MEM_free(h->keyTables);
  h->keyTables = block;
  h->posKeys = t.posKeys;
  h->rotKeys = t.rotKeys;
  h->scaleKeys = t.scaleKeys;
  h->posCounts = t.posCounts;
  h->rotCounts = t.rotCounts;
  h->scaleCounts = t.scaleCounts;
  h->posParams = t.posParams;
  h->rotParams = t.rotParams;
  h->scaleParams = t.scaleParams;
  // Null when the chunk is absent, in line with the flag cleared below, so a window without notes
  // does not keep those of the one before.
  h->notes = notc.data ? t.notes : nullptr;
  h->noteCounts = notc.data ? t.noteCounts : nullptr;
  h->vars = vars.data ? t.vars : nullptr;
  h->varCount = varCount;
  if (notc.data)
    *cacheFlags |= ANM_CF_NOTES;
  else
    *cacheFlags &= ~ANM_CF_NOTES;
  if (vars.data)
    *cacheFlags |= ANM_CF_VARS;
  else
    *cacheFlags &= ~ANM_CF_VARS;
  return 1;
}

// Returns a header to be released with ANM_freeHeader, or null with the reason in `why`.
// *cacheFlags is both input and output: ANM_CF_IN_MEMORY selects the window as the source of the
// keys, and the bits found are added only on success. *alignmentOut is written as soon as the
// version chunk passes, even if a later step fails.
AnimHeader* ANM_parseHeader(const uint8_t* data, uint32_t size, const uint8_t* window, uint32_t windowSize,
                            uint32_t* cacheFlags, uint32_t* alignmentOut, char* why) {
  why[0] = 0;
  Reader r = {data, size, 1, why, false};
  if (!data) {
    refuse(why, "no data");
    return nullptr;
  }

  // 1. The version, searched with alignment 1.
  Chunk vers = need(&r, "VERS");
  if (!fits(&r, vers, 8, "VERS")) return nullptr;
  const int32_t version = getI32(vers.data);
  const uint32_t alignment = BYTES_getU32(vers.data + 4);
  if (version > ANM_VERSION_MAX) return fail(&r, "version %d is above %d", version, ANM_VERSION_MAX), nullptr;
  // A power of two shares no bit with the number below it: 16 & 15 is 0, while 24 & 23 is 16. Zero
  // would pass that test and is caught separately.
  if (alignment == 0 || (alignment & (alignment - 1)))
    return fail(&r, "alignment %u is not a power of two", alignment), nullptr;
  // Every later search steps by this alignment, so it must be set before the next chunk is looked
  // up.
  r.alignment = alignment;
  if (alignmentOut) *alignmentOut = alignment;

  // 2. The header words.
  Chunk anim = need(&r, "ANIM");
  const bool old = version < ANM_VERSION_HEADER;
  if (!fits(&r, anim, old ? 4u * ANM_OLD_HEADER_WORDS : uint32_t(ANM_HEADER_BYTES), "ANIM")) return nullptr;
  // Gathered on the stack because the block's size is not known until all chunks are checked.
  // Zeroing it leaves the table pointers null, so absent chunks need no further work after the
  // copy.
  AnimHeader words;
  std::memset(&words, 0, sizeof words);
  words.boneCount = getI32(anim.data);
  words.length = getF32(anim.data + 4);
  // The older layout keeps its counts at other word positions, and the window fields are filled in
  // here: one window from 0 over the whole length, with the alignment from the version chunk.
  if (old) {
    words.varCount = getI32(anim.data + 4 * 24);
    words.collCount = getI32(anim.data + 4 * 27);
    words.preMatrixCount = getI32(anim.data + 4 * 29);
    words.reserved = 1;
    words.windowLength = words.length;
    words.alignment = static_cast<int32_t>(alignment);
    words.windowStart = 0.0f;
  } else {
    words.collCount = getI32(anim.data + 44);
    words.preMatrixCount = getI32(anim.data + 52);
    words.varCount = getI32(anim.data + 60);
    words.reserved = getI32(anim.data + 76);
    words.windowLength = getF32(anim.data + 80);
    words.alignment = getI32(anim.data + 84);
    words.windowStart = getF32(anim.data + 88);
  }
  const int32_t n = words.boneCount;
  // Must come before any size is computed: a negative count turns into a huge unsigned number in
  // the products below.
  if (n < 0) return fail(&r, "bone count %d", n), nullptr;
  if (words.varCount < 0) return fail(&r, "variable count %d", words.varCount), nullptr;

  // 3.-5. The header chunks, each checked against the bone count.
  Chunk name = need(&r, "NAME");
  if (!fits(&r, name, 4ull * n, "NAME")) return nullptr;
  // The names lie end to end after one 32-bit word per bone. Finding n terminators here is what
  // lets the strlen walk below run without a limit.
  uint64_t nameEnd = 4ull * n;
  for (int32_t i = 0; i < n; ++i) {
    const void* z = nameEnd < name.length ? std::memchr(name.data + nameEnd, 0, name.length - nameEnd) : nullptr;
    if (!z) return fail(&r, "name %d does not end inside \"NAME\"", i), nullptr;
    nameEnd = static_cast<const uint8_t*>(z) - name.data + 1;
  }

  // Parents come as single bytes with 255 for none or, failing that, as signed 32-bit words with
  // -1 for none. If both chunks exist, the byte form is used.
  Chunk prnt = find(&r, "PRNT"), prn2 = {nullptr, 0};
  if (prnt.data) {
    if (!fits(&r, prnt, static_cast<uint64_t>(n), "PRNT")) return nullptr;
    for (int32_t i = 0; i < n; ++i)
      if (prnt.data[i] != 255 && prnt.data[i] >= n)
        return fail(&r, "bone %d: parent %d of %d bones", i, prnt.data[i], n), nullptr;
  } else {
    prn2 = find(&r, "PRN2");
    if (!prn2.data && !r.failed) return fail(&r, "neither \"PRNT\" nor \"PRN2\""), nullptr;
    if (!fits(&r, prn2, 4ull * n, "PRN2")) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t p = getI32(prn2.data + 4 * i);
      if (p < -1 || p >= n) return fail(&r, "bone %d: parent %d of %d bones", i, p, n), nullptr;
    }
  }

  Chunk inhf = need(&r, "INHF");
  if (!fits(&r, inhf, 4ull * n, "INHF")) return nullptr;
  // Bone offsets take precedence: pivots are looked up only without them. The offsets chunk holds
  // n records followed by n flag bytes, hence the extra 1 per bone.
  Chunk obof = find(&r, "OBOF"), pivt = {nullptr, 0};
  if (obof.data && !fits(&r, obof, (ANM_BONE_OFFSET_BYTES + 1ull) * n, "OBOF")) return nullptr;
  if (!obof.data) {
    pivt = find(&r, "PIVT");
    if (pivt.data && !fits(&r, pivt, 12ull * n, "PIVT")) return nullptr;
  }
  Chunk fzmx = find(&r, "FZMX");
  uint64_t fzmxSkip = 0;
  if (fzmx.data) {
    if (version >= ANM_VERSION_FZMX_ALIGN) {
      const uint64_t from = static_cast<uint64_t>(fzmx.data - data);
      // From this version on the matrices start at the next multiple of 16 counted from the start
      // of the file. Chunk data at 40 gives 48 - 40 = 8 bytes to skip; at 48 it gives 0.
      fzmxSkip = ((from + 15) & ~uint64_t(15)) - from;
    }
    if (!fits(&r, fzmx, fzmxSkip + 64ull * n, "FZMX")) return nullptr;
  }
  Chunk ik = find(&r, "-IK-");
  Chunk fmt[3] = {need(&r, "tPKF"), need(&r, "tQKF"), need(&r, "tSKF")};
  if (!fits(&r, fmt[0], static_cast<uint64_t>(n), "tPKF") || !fits(&r, fmt[1], static_cast<uint64_t>(n), "tQKF") ||
      !fits(&r, fmt[2], static_cast<uint64_t>(n), "tSKF"))
    return nullptr;
  Chunk roof = find(&r, "ROOF");
  if (roof.data && !fits(&r, roof, 12, "ROOF")) return nullptr;
  Chunk coll = find(&r, "COLL");
  // The header's count is used only if the chunk is there, so that count and table agree.
  const int32_t collCount = coll.data ? words.collCount : 0;
  // If the size check failed, its message is already in `why` and the fail call leaves it there.
  if (coll.data && (collCount < 0 || !fits(&r, coll, uint64_t(ANM_COLL_NODE_BYTES) * collCount, "COLL")))
    return fail(&r, "collision count %d", collCount), nullptr;
  Chunk skmb = find(&r, "SKMB");
  const int32_t preCount = skmb.data ? words.preMatrixCount : 0;
  if (skmb.data && (preCount < 0 || !fits(&r, skmb, uint64_t(ANM_PRE_MATRIX_BYTES) * preCount, "SKMB")))
    return fail(&r, "pre-matrix count %d", preCount), nullptr;
  Chunk xflg = find(&r, "XFLG");
  if (xflg.data && !fits(&r, xflg, 4, "XFLG")) return nullptr;
  // Catches optional chunks that were cut off: their null data made the tests above pass over
  // them.
  if (r.failed) return nullptr;

  // The header and its tables in one block.
  Layout l;
  const uint64_t headAt = l.take(sizeof(AnimHeader), 8);
  const uint64_t namesAt = l.take(8ull * n, 8);
  const uint64_t parentsAt = l.take(4ull * n, 4);
  const uint64_t inhfAt = l.take(4ull * n, 4);
  // An absent table gets offset 0, which is where the header itself lies. The offset is harmless
  // only because the filling code below tests the same chunk.
  const uint64_t offsetsAt = obof.data ? l.take(sizeof(AnimBoneOffset) * uint64_t(n), 4) : 0;
  const uint64_t offsetFlagsAt = obof.data ? l.take(static_cast<uint64_t>(n), 1) : 0;
  const uint64_t pivotsAt = pivt.data ? l.take(sizeof(VEC3) * uint64_t(n), 4) : 0;
  const uint64_t frozenAt = fzmx.data ? l.take(sizeof(MTX) * uint64_t(n), 4) : 0;
  const uint64_t roofAt = roof.data ? l.take(sizeof(VEC3), 4) : 0;
  const uint64_t collAt = l.take(sizeof(AnimCollNode) * uint64_t(collCount), 4);
  const uint64_t preAt = l.take(sizeof(AnimBonePreMatrix) * uint64_t(preCount), 4);
  const uint64_t fmtAt = l.take(3ull * n, 1);
  if (l.bytes > kMaxTableBytes) return fail(&r, "the tables would take %llu bytes", (unsigned long long)l.bytes), nullptr;
  void* block = MEM_alloc(static_cast<uint32_t>(l.bytes), MEM_ZERO_FILL);
  if (!block) return fail(&r, "no memory for the header (%llu bytes)", (unsigned long long)l.bytes), nullptr;

  AnimHeader* h = at<AnimHeader>(block, headAt);
  *h = words;
  // The copy brought in the counts as the file states them; these are the ones matched to the
  // chunks.
  h->collCount = collCount;
  h->preMatrixCount = preCount;
  uint32_t flags = *cacheFlags;
  if (old) flags |= ANM_CF_REBUILT;

  const char** names = at<const char*>(block, namesAt);
  const uint8_t* s = name.data + 4u * n;
  for (int32_t i = 0; i < n; ++i) {
    names[i] = reinterpret_cast<const char*>(s);
    s += std::strlen(names[i]) + 1;
  }
  h->names = names;

  int32_t* parents = at<int32_t>(block, parentsAt);
  for (int32_t i = 0; i < n; ++i)
    parents[i] = prnt.data ? (prnt.data[i] == 255 ? -1 : prnt.data[i]) : getI32(prn2.data + 4 * i);
  if (prnt.data) flags |= ANM_CF_PRNT;
  h->parents = parents;

  uint32_t* inherit = at<uint32_t>(block, inhfAt);
  for (int32_t i = 0; i < n; ++i) inherit[i] = BYTES_getU32(inhf.data + 4 * i);
  h->inheritFlags = inherit;

  if (obof.data) {
    AnimBoneOffset* o = at<AnimBoneOffset>(block, offsetsAt);
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* q = obof.data + ANM_BONE_OFFSET_BYTES * i;
      // The record is a vector, a quaternion at 12 and a vector at 28, 40 bytes in all.
      o[i] = AnimBoneOffset{getVec3(q), getQuat(q + 12), getVec3(q + 28)};
    }
    h->boneOffsets = o;
    h->boneOffsetFlags = at<uint8_t>(block, offsetFlagsAt);
    if (n) std::memcpy(h->boneOffsetFlags, obof.data + ANM_BONE_OFFSET_BYTES * n, static_cast<size_t>(n));
    flags |= ANM_CF_OBOF;
  } else if (pivt.data) {
    VEC3* v = at<VEC3>(block, pivotsAt);
    for (int32_t i = 0; i < n; ++i) v[i] = getVec3(pivt.data + 12 * i);
    h->pivots = v;
  }
  if (fzmx.data) {
    MTX* m = at<MTX>(block, frozenAt);
    for (int32_t i = 0; i < n; ++i) getMtx(fzmx.data + fzmxSkip + 64u * i, &m[i]);
    h->frozenMatrices = m;
    flags |= ANM_CF_FZMX;
  }
  if (ik.data) {
    // Kept as raw bytes with their length, still inside the file data.
    h->ik = ik.data;
    h->ikBytes = ik.length;
    flags |= ANM_CF_IK;
  }
  // Three arrays of n bytes in one piece. They must be in place before the key chunks are parsed,
  // because readTrack uses them to size the parameters.
  uint8_t* formats = at<uint8_t>(block, fmtAt);
  for (int k = 0; k < 3; ++k)
    if (n) std::memcpy(formats + k * n, fmt[k].data, static_cast<size_t>(n));
  h->posFormat = formats;
  h->rotFormat = formats + n;
  h->scaleFormat = formats + 2 * n;
  if (roof.data) {
    VEC3* v = at<VEC3>(block, roofAt);
    *v = getVec3(roof.data);
    h->rootOffset = v;
    flags |= ANM_CF_ROOF;
  }
  if (coll.data) {
    AnimCollNode* c = at<AnimCollNode>(block, collAt);
    for (int32_t i = 0; i < collCount; ++i) {
      const uint8_t* q = coll.data + ANM_COLL_NODE_BYTES * i;
      c[i] = AnimCollNode{getI32(q), getI32(q + 4), getF32(q + 8), getF32(q + 12), getF32(q + 16)};
    }
    h->collNodes = c;
    flags |= ANM_CF_COLL;
  }
  if (skmb.data) {
    AnimBonePreMatrix* m = at<AnimBonePreMatrix>(block, preAt);
    for (int32_t i = 0; i < preCount; ++i) {
      const uint8_t* q = skmb.data + ANM_PRE_MATRIX_BYTES * i;
      m[i].bone = getI32(q);
      getMtx(q + 4, &m[i].matrix);
    }
    h->preMatrices = m;
    flags |= ANM_CF_SKMB;
  }
  if (xflg.data) {
    const uint32_t x = BYTES_getU32(xflg.data);
    if (x & 1) flags |= ANM_CF_LOOP;
    if (x & 2) flags |= ANM_CF_XFLG1;
  }

  // 6. The key chunks, from the file or from the stream's first window.
  const int ok = (flags & ANM_CF_IN_MEMORY)
                     ? (window ? ANM_parseKeyChunks(window, windowSize, alignment, &flags, h, why)
                               : refuse(why, "a stream without its first window"))
                     : ANM_parseKeyChunks(data, size, alignment, &flags, h, why);
  // One free is enough: ANM_parseKeyChunks sets keyTables only when it succeeds, so no second
  // block hangs on the header here.
  if (!ok) {
    MEM_free(block);
    return nullptr;
  }
  *cacheFlags = flags;
  return h;
}

// Accepts null. The key tables go first, as the pointer to them lies in the header's block; the
// file bytes the tables point into remain the caller's.
void ANM_freeHeader(AnimHeader* h) {
  if (!h) return;
  if (h->keyTables) MEM_free(h->keyTables);
  MEM_free(h);
}
