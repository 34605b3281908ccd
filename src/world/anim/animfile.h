// Animation files (".ANI"): the chunk walk, the header and the key chunks.
//
// A file is a run of chunks {4-character tag, 32-bit length, data}, each
// starting on the file's alignment measured from the first byte of the file
// (or of a stream window). "Sanm" opens a container whose head is stepped
// over; "END!" ends every search. Chunks are found by tag from the start, the
// first of a tag wins. Tags are stored in reading order: "VERS" is the bytes
// 56 45 52 53.
//
// The loader never writes into the file's bytes while it parses them. What a
// chunk's 32-bit slots stand for is resolved into tables of native records
// and references owned by the parsed header: one block for the header and the
// per-bone tables of the header chunks, one for the key chunks (replaced for
// every window of a streamed animation). Keys, params and variable keys stay
// in the file's bytes and are read through the accessors below, field by
// field, so files of any alignment read alike.
//
// Every size, count, slot and offset read from a file is checked against the
// chunk it belongs to before it is used; a file that fails a check is
// refused like a file without "VERS".
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

// A tag in reading order: ANM_TAG("VERS") is the first four bytes of "VERS"
// read as a little-endian word.
constexpr uint32_t ANM_TAG(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24);
}

enum : int32_t {
  ANM_VERSION_MAX = 400,       // newer files are refused
  ANM_VERSION_HEADER = 300,    // older files have the old header layout
  ANM_VERSION_FZMX_ALIGN = 302,  // "FZMX" matrices start on a 16-byte boundary
  ANM_HEADER_BYTES = 140,
  ANM_OLD_HEADER_WORDS = 30,   // the old layout's words that are read: 0 to 29
};

// Cache flags set while a file is parsed (the cache adds 0x800, 0x2000, 0x4000).
enum : uint32_t {
  ANM_CF_OBOF = 0x1,
  ANM_CF_FZMX = 0x2,
  ANM_CF_IK = 0x4,
  ANM_CF_NOTES = 0x8,
  ANM_CF_PRNT = 0x10,       // parents converted from "PRNT" bytes
  ANM_CF_VARS = 0x20,
  ANM_CF_ROOF = 0x40,
  ANM_CF_COLL = 0x80,
  ANM_CF_SKMB = 0x100,
  ANM_CF_LOOP = 0x200,      // "XFLG" bit 0
  ANM_CF_REBUILT = 0x400,   // header rebuilt from the old layout
  ANM_CF_IN_MEMORY = 0x800, // data supplied in memory (streams)
  ANM_CF_XFLG1 = 0x1000,    // "XFLG" bit 1
  ANM_CF_INHERIT_ALL = 0x2000,
  ANM_CF_UNIT_SCALE = 0x4000,
};

// Record sizes in the file.
enum : uint32_t {
  ANM_POS_KEY_BYTES = 16,
  ANM_ROT_KEY_BYTES = 20,
  ANM_SCALE_KEY_BYTES = 16,
  ANM_TCB_PARAMS_BYTES = 20,
  ANM_BONE_OFFSET_BYTES = 40,
  ANM_COLL_NODE_BYTES = 20,
  ANM_PRE_MATRIX_BYTES = 68,
  ANM_NOTE_BYTES = 8,
  ANM_VAR_HEAD_BYTES = 12,
};

// Key records, read from the file's bytes by the accessors below.
struct AnimPosKey {
  float time;
  VEC3 v;
};
typedef AnimPosKey AnimScaleKey;
struct AnimRotKey {
  float time;
  QUAT q;
};
struct AnimTcbParams {
  float tension, continuity, bias, easeIn, easeOut;
};

struct AnimBoneOffset {
  VEC3 position;
  QUAT rotation;
  VEC3 scale;
};

struct AnimCollNode {
  int32_t bone;
  int32_t shape;  // 0 box, 1 sphere, 2 cylinder
  float a, b, c;
};

struct AnimBonePreMatrix {
  int32_t bone;
  MTX matrix;
};

// A note: time in frames and its text (zero-terminated, inside "TEXT").
struct AnimNote {
  float time;
  const char* text;
};

// An anim variable: its head, with references to its keys (8 bytes each for
// kind 0, 16 for kind 1) and, with interpolation 1, to its TCB params.
struct AnimVar {
  int32_t bone;
  int32_t id;
  uint16_t keyCount;
  uint8_t kind;           // 0 scalar, 1 vector
  uint8_t interpolation;  // 1 TCB
  const uint8_t* keys;
  const uint8_t* params;  // null without TCB interpolation
};

// The parsed header. The fields follow the 35 words of the file's header in
// order; each slot word is a reference into the tables the loader made.
struct AnimHeader {
  int32_t boneCount;
  float length;                        // frames; 0: a single pose
  const VEC3* pivots;                  // "PIVT", or null
  const int32_t* parents;              // -1 for none
  const uint32_t* inheritFlags;        // "INHF"
  const char* const* names;            // "NAME"
  const AnimBoneOffset* boneOffsets;   // "OBOF", or null
  uint8_t* boneOffsetFlags;            // a copy of the "OBOF" flag bytes, or null
  const MTX* frozenMatrices;           // "FZMX", or null
  const uint8_t* ik;                   // "-IK-" data, or null
  const VEC3* rootOffset;              // "ROOF", or null
  int32_t collCount;
  const AnimCollNode* collNodes;
  int32_t preMatrixCount;
  const AnimBonePreMatrix* preMatrices;
  int32_t varCount;
  uint8_t* posFormat;    // per bone: 1 TCB spline, else linear (a copy of "tPKF")
  uint8_t* rotFormat;    // "tQKF"
  uint8_t* scaleFormat;  // "tSKF"
  int32_t reserved;
  float windowLength;    // frames of one stream window; the length for others
  int32_t alignment;
  float windowStart;     // first frame of the current stream window
  const uint8_t* const* posKeys;    // per bone: its first AnimPosKey in the data
  const uint8_t* const* rotKeys;
  const uint8_t* const* scaleKeys;
  const uint16_t* posCounts;
  const uint16_t* rotCounts;
  const uint16_t* scaleCounts;
  const uint8_t* const* posParams;  // per bone: its first AnimTcbParams, null for a linear bone
  const uint8_t* const* rotParams;
  const uint8_t* const* scaleParams;
  const AnimNote* const* notes;     // per bone: its first note
  const uint16_t* noteCounts;
  const AnimVar* vars;              // varCount records
  // Owned by the header: the block of the key-chunk tables, and the size of
  // the "-IK-" data.
  void* keyTables;
  uint32_t ikBytes;
};

// Searches from `start` (or from `base` when null) chunk by chunk, rounding
// the position up to `alignment` relative to `base` before each tag,
// stepping into "Sanm" and stopping at "END!". Answers the chunk's data and
// its length, or null when the tag is absent, or when a chunk head or data
// runs past `size` bytes (then *broken is set when given).
const uint8_t* ANM_findChunk(const uint8_t* base, uint32_t size, uint32_t tag, const uint8_t* start,
                             uint32_t alignment, uint32_t* length, int* broken = nullptr);

// Parses a file (or a stream's header block, with its first window): finds
// "VERS" and "ANIM", builds the header and its tables, resolves the key
// chunks from the file, or from `window` when given (stream), and sets the
// cache flags. Answers the header, or null when the file is refused, with
// the reason in `why` (ANM_WHY_BYTES). `*alignment` receives the file's
// alignment. The data is not written.
enum { ANM_WHY_BYTES = 160 };
AnimHeader* ANM_parseHeader(const uint8_t* data, uint32_t size, const uint8_t* window, uint32_t windowSize,
                            uint32_t* cacheFlags, uint32_t* alignment, char* why);

// Resolves the key chunks of `data` (the file, or a stream window) with the
// given alignment into new tables of the header, replacing its earlier ones.
// Answers 1, or 0 with the header unchanged and the reason in `why`.
int ANM_parseKeyChunks(const uint8_t* data, uint32_t size, uint32_t alignment, uint32_t* cacheFlags,
                       AnimHeader* header, char* why);

// Frees the header with its tables.
void ANM_freeHeader(AnimHeader* header);

// Keys and params, read from the data field by field.
AnimPosKey ANM_readPosKey(const uint8_t* p);
AnimRotKey ANM_readRotKey(const uint8_t* p);
AnimTcbParams ANM_readTcbParams(const uint8_t* p);
float ANM_readFloat(const uint8_t* p);
void ANM_writeFloat(uint8_t* p, float v);

// Key k of a bone's track (no range check: k below the track's count).
inline AnimPosKey ANM_posKey(const AnimHeader* h, int32_t bone, int32_t k) {
  return ANM_readPosKey(h->posKeys[bone] + static_cast<uint32_t>(k) * ANM_POS_KEY_BYTES);
}
inline AnimRotKey ANM_rotKey(const AnimHeader* h, int32_t bone, int32_t k) {
  return ANM_readRotKey(h->rotKeys[bone] + static_cast<uint32_t>(k) * ANM_ROT_KEY_BYTES);
}
inline AnimScaleKey ANM_scaleKey(const AnimHeader* h, int32_t bone, int32_t k) {
  return ANM_readPosKey(h->scaleKeys[bone] + static_cast<uint32_t>(k) * ANM_SCALE_KEY_BYTES);
}
