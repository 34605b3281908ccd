// Feeds arbitrary bytes to the animation file reader: as a whole file, and as
// a stream's header block with a data window (the first two bytes give where
// the window starts). A header it accepts must hold only references inside
// what it was given; its TCB tables are built and sampled too.
//
// Inputs that would reach the reader's deliberate fatal errors (an unknown
// variable kind, a TCB track of fewer than two keys) are screened out: those
// texts are covered by death tests.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "standalone.h"
#include "world/anim/animfile.h"
#include "world/anim/tcb.h"

namespace {

uint64_t g_sink;

void bringUp() {
  static bool up = false;
  if (up) return;
  // A small root: the pools poison a freed block with its free neighbours, so
  // every free costs in proportion to the free space.
  standalone::startMemory(PF_allocRoot, 4u << 20);
  up = true;
}

bool inside(const uint8_t* p, size_t n, const uint8_t* base, size_t size) {
  return p >= base && p + n <= base + size;
}

// Whether parsing would meet a variable kind other than 0 or 1.
bool reachesUnknownVar(const uint8_t* file, uint32_t size, const uint8_t* keys, uint32_t keySize) {
  uint32_t len;
  const uint8_t* vers = ANM_findChunk(file, size, ANM_TAG("VERS"), nullptr, 1, &len);
  if (!vers || len < 8) return false;
  const uint32_t alignment = BYTES_getU32(vers + 4);
  if (!alignment || (alignment & (alignment - 1))) return false;
  const uint8_t* anim = ANM_findChunk(file, size, ANM_TAG("ANIM"), nullptr, alignment, &len);
  if (!anim || len < 120) return false;
  const int32_t version = static_cast<int32_t>(BYTES_getU32(vers));
  const int32_t count = static_cast<int32_t>(BYTES_getU32(anim + (version < 300 ? 96 : 60)));
  const uint8_t* vars = ANM_findChunk(keys, keySize, ANM_TAG("VARS"), nullptr, alignment, &len);
  if (!vars || count < 0) return false;
  uint64_t p = 4ull * count;
  for (int32_t k = 0; k < count && p + 12 <= len; ++k) {
    const uint8_t kind = vars[p + 10];
    if (kind > 1) return true;
    const uint64_t n = vars[p + 8] | (vars[p + 9] << 8);
    p += 12 + n * (kind ? 16 : 8) + (vars[p + 11] == 1 ? n * 20 : 0);
  }
  return false;
}

// Whether a TCB track of fewer than two keys would be built.
bool hasShortTcbTrack(const AnimHeader* h) {
  const uint8_t* const* params[3] = {h->posParams, h->rotParams, h->scaleParams};
  const uint16_t* counts[3] = {h->posCounts, h->rotCounts, h->scaleCounts};
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 0; i < h->boneCount; ++i)
      if (params[k][i] && counts[k][i] < 2) return true;
  return false;
}

void touch(const AnimHeader* h, const uint8_t* file, uint32_t size, const uint8_t* keys, uint32_t keySize) {
  const int32_t n = h->boneCount;
  for (int32_t i = 0; i < n; ++i) {
    if (!inside(reinterpret_cast<const uint8_t*>(h->names[i]), std::strlen(h->names[i]) + 1, file, size))
      __builtin_trap();
    if (h->parents[i] < -1 || h->parents[i] >= n) __builtin_trap();
    g_sink += h->inheritFlags[i] + h->posFormat[i] + h->rotFormat[i] + h->scaleFormat[i];
    if (h->boneOffsetFlags) g_sink += h->boneOffsetFlags[i];
    if (h->posCounts[i] && !inside(h->posKeys[i], h->posCounts[i] * 16u, keys, keySize)) __builtin_trap();
    if (h->rotCounts[i] && !inside(h->rotKeys[i], h->rotCounts[i] * 20u, keys, keySize)) __builtin_trap();
    if (h->scaleCounts[i] && !inside(h->scaleKeys[i], h->scaleCounts[i] * 16u, keys, keySize)) __builtin_trap();
    if (h->posParams[i] && !inside(h->posParams[i], h->posCounts[i] * 20u, keys, keySize)) __builtin_trap();
    for (int32_t k = 0; k < h->posCounts[i]; ++k) g_sink += static_cast<uint64_t>(ANM_posKey(h, i, k).time != 0);
    for (int32_t k = 0; k < h->rotCounts[i]; ++k) g_sink += static_cast<uint64_t>(ANM_rotKey(h, i, k).q.w != 0);
    if (h->noteCounts)
      for (int32_t k = 0; k < h->noteCounts[i]; ++k) {
        const char* t = h->notes[i][k].text;
        if (!inside(reinterpret_cast<const uint8_t*>(t), std::strlen(t) + 1, keys, keySize)) __builtin_trap();
      }
  }
  for (int32_t k = 0; k < h->varCount; ++k) {
    const AnimVar& v = h->vars[k];
    const size_t bytes = v.keyCount * (v.kind ? 16u : 8u);
    if (v.keyCount && !inside(v.keys, bytes, keys, keySize)) __builtin_trap();
    if (v.params && v.keyCount && !inside(v.params, v.keyCount * 20u, keys, keySize)) __builtin_trap();
  }
  for (int32_t k = 0; k < h->collCount; ++k) g_sink += static_cast<uint64_t>(h->collNodes[k].bone);
  for (int32_t k = 0; k < h->preMatrixCount; ++k) g_sink += static_cast<uint64_t>(h->preMatrices[k].bone);
  if (h->ik && !inside(h->ik, h->ikBytes, file, size)) __builtin_trap();
}

// Builds the TCB tables and samples them across the animation.
void sample(const AnimHeader* h) {
  if (hasShortTcbTrack(h)) return;
  for (int kind = 0; kind < 3; ++kind) {
    TcbBoneEntry* table = TCB_buildTable(h, static_cast<TcbTrackKind>(kind));
    if (!table) continue;
    for (int32_t i = 0; i < h->boneCount; ++i) {
      if (!table[i].curve) continue;
      for (float t : {-1.0f, 0.0f, 0.5f, 3.0f, h->length}) {
        if (kind == TCB_ROTATION) {
          QUAT q;
          TCB_evalRotation(static_cast<const TcbRotCurve*>(table[i].curve), t, &q);
        } else {
          VEC3 v;
          TCB_evalVector(static_cast<const TcbVecCurve*>(table[i].curve), t, &v);
        }
      }
    }
    MEM_free(table);
  }
}

void run(const uint8_t* file, uint32_t size, const uint8_t* window, uint32_t windowSize) {
  const uint8_t* keys = window ? window : file;
  const uint32_t keySize = window ? windowSize : size;
  if (reachesUnknownVar(file, size, keys, keySize)) return;
  uint32_t flags = window ? 0x800u : 0, alignment = 0;
  char why[ANM_WHY_BYTES];
  AnimHeader* h = ANM_parseHeader(file, size, window, windowSize, &flags, &alignment, why);
  if (!h) return;
  touch(h, file, size, keys, keySize);
  sample(h);
  // A second window over the same data replaces the key tables.
  if (window && ANM_parseKeyChunks(window, windowSize, alignment, &flags, h, why)) touch(h, file, size, keys, keySize);
  ANM_freeHeader(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size < 2 || size > 0x10000) return 0;
  // Each part in a block of its own, so reads past it are caught.
  const uint32_t body = static_cast<uint32_t>(size - 2);
  uint32_t split = (data[0] | (data[1] << 8)) % (body + 1);
  uint8_t* whole = static_cast<uint8_t*>(MEM_alloc(body ? body : 1, 0));
  std::memcpy(whole, data + 2, body);
  run(whole, body, nullptr, 0);
  uint8_t* head = static_cast<uint8_t*>(MEM_alloc(split ? split : 1, 0));
  uint8_t* window = static_cast<uint8_t*>(MEM_alloc(body - split ? body - split : 1, 0));
  std::memcpy(head, data + 2, split);
  std::memcpy(window, data + 2 + split, body - split);
  run(head, split, window, body - split);
  MEM_free(whole);
  MEM_free(head);
  MEM_free(window);
  return 0;
}
