// The model-file (".hxd") loader: a step machine that reads one file into the
// resource database, synchronously in one call or asynchronously one step
// per frame through an asynchronous read queue, with the file's textures
// streamed in parallel first.
//
// File layout (32-bit little-endian integers, 32-bit floats): a 64-byte
// header (byte 32 the content flags, bytes 36-39 the directory count), the
// directory (per chunk {tag, size with its 16-byte header}), the texture
// chunk, the 'MAT_' chunks, then optionally 'BONI', 'OBJI' with its objects
// ('OBJ_' each followed by its 'PB__' chunks) and 'LITI'.
//
// Every count, size, index, version, type and chunk tag read from a file is
// checked before use; so is that the file is there. A check that fails goes
// through one fail routine that names the file, the chunk and the offset
// (on the debug output, or to the fail hook of the fuzz target and tests),
// and the load stops, frees what it made and reports failure: the caller
// goes on without the model.
#pragma once
#include <cstdint>

#include "shell/file/file.h"

struct HXDInfo;

enum : uint32_t {
  HXD_HEADER_SIZE = 64,
  HXD_CHUNK_HEADER_SIZE = 16,
  HXD_TEXTURE_BLOCK_SIZE = 32,
  HXD_BONE_BLOCK_SIZE = 24,
  HXD_OBJECT_INFO_SIZE = 160,
  HXD_LIGHT_BLOCK_SIZE = 24,
  HXD_LIGHT_RECORD_SIZE = 304,
  HXD_OBJECT_DESC_SIZE = 292,
  HXD_BATCH_DESC_SIZE = 240,
  HXD_READ_BUFFER = 65536,
  // Content flags (header byte 32).
  HXD_HAS_TEXTURES = 1,
  HXD_HAS_BONES = 2,
  HXD_HAS_OBJECTS = 4,
  HXD_HAS_LIGHTS = 8,
};

// Chunk tags as little-endian words.
constexpr uint32_t HXD_TAG(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d)) | static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24;
}
constexpr uint32_t HXD_TAG_MAT = HXD_TAG('M', 'A', 'T', '_');
constexpr uint32_t HXD_TAG_BONI = HXD_TAG('B', 'O', 'N', 'I');
constexpr uint32_t HXD_TAG_OBJI = HXD_TAG('O', 'B', 'J', 'I');
constexpr uint32_t HXD_TAG_OBJ = HXD_TAG('O', 'B', 'J', '_');
constexpr uint32_t HXD_TAG_PB = HXD_TAG('P', 'B', '_', '_');
constexpr uint32_t HXD_TAG_LITI = HXD_TAG('L', 'I', 'T', 'I');
constexpr uint32_t HXD_TAG_TEXI = HXD_TAG('T', 'E', 'X', 'I');

struct HxdDirEntry {
  uint32_t tag;
  uint32_t size;  // the whole chunk, its header included
};

// The load context, from step 1 to the end of the load.
struct HX_HXD {
  FileRecord* file;   // the open file
  MemStream* stream;  // asynchronous loads: over the last completed read
  MemStream memStream;
  uint8_t header[HXD_HEADER_SIZE];
  uint8_t textureBlock[HXD_TEXTURE_BLOCK_SIZE];
  uint8_t objectInfo[HXD_OBJECT_INFO_SIZE];
  uint8_t boneBlock[HXD_BONE_BLOCK_SIZE];
  uint8_t lightBlock[HXD_LIGHT_BLOCK_SIZE];
  uint8_t objectDesc[HXD_OBJECT_DESC_SIZE];
  uint8_t batchDesc[HXD_BATCH_DESC_SIZE];
  // Reading.
  uint32_t fileSize;
  uint32_t offset;     // synchronous: bytes read so far
  uint32_t readBase;   // asynchronous: where the current stream starts in the file
  uint32_t nextRead;   // asynchronous: where the next request starts
  uint8_t* buffer;     // asynchronous reads land here
  uint32_t bufferSize;
  const char* chunk;   // the chunk being read, for messages
  uint32_t chunksRead; // chunk headers read, in file order
  int32_t failed;
  // What the file gave.
  uint32_t flags;         // header byte 32
  uint32_t materialCount;
  uint32_t textureCount;
  uint32_t textSize;
  uint32_t boneCount;
  uint32_t objectCount;
  uint32_t objectFlags;
  uint32_t requestBase;  // asynchronous: where the outstanding read starts
};

// Runs the load of the entry: every step when it is synchronous, one step
// when asynchronous. Answers 1; 0 when the load failed (only with a fail
// hook installed).
int HX_hxdLoad(HXDInfo* entry);
void hx_hxdLock(HXDInfo* entry);
void hx_hxdUnlock(HXDInfo* entry);
// Cancels an unfinished asynchronous load and frees everything it made.
void HX_hxdUnload(HXDInfo* entry);

// Reading from the entry's current source (the file, or the last completed
// read). Each answers 1, or 0 after the fail routine has run for a source
// that ends too early.
int hx_hxdRead(HXDInfo* entry, void* destination, uint32_t size);
int hx_hxdSkip(HXDInfo* entry, uint32_t size);
uint32_t hx_hxdU32(const uint8_t* bytes, uint32_t at);
float hx_hxdF32(const uint8_t* bytes, uint32_t at);
// Bytes left in the current source.
uint32_t hx_hxdRemaining(const HXDInfo* entry);
// The file offset of the next byte read.
uint32_t hx_hxdOffset(const HXDInfo* entry);
// Names the chunk being read in later messages.
void hx_hxdChunk(HXDInfo* entry, const char* tag);
// Reads the 16-byte header of the chunk the file holds next where the
// loader expects the chunk `tag` (four letters), and names it in later
// messages. The chunk must carry that tag (the texture chunk, "TEXI", any
// tag but another chunk's), and the directory must list it at its place;
// otherwise the load is refused: a header whose flags claim a chunk the file
// lacks would read another chunk as that one. Answers 1, or 0 once refused.
int hx_hxdChunkHeader(HXDInfo* entry, const char* tag, uint8_t* header);

// The fail routine for a check: marks the load failed (the load then answers
// 0 and leaves nothing behind) and names the file on the debug output:
// `model "<path>" not loaded: chunk <tag>, offset <n>: <text>`; before the
// file is open (a file that is missing) `model "<path>" not loaded: <text>`.
void hx_hxdFail(HXDInfo* entry, const char* format, ...) __attribute__((format(printf, 2, 3)));
int hx_hxdFailed(const HXDInfo* entry);
// Whether a zero-terminated name lies inside its field of `size` bytes.
int hx_hxdNameFits(const uint8_t* field, uint32_t size);

// With a hook the fail routine gives it its line instead of writing it (for
// the fuzz target and tests). hx_hxdFailReturns answers whether a hook is
// set.
typedef void (*HxdFailHook)(const char* text);
void hx_hxdSetFailHook(HxdFailHook hook);
int hx_hxdFailReturns();

// The file name a texture of the file streams under: "$(RENDER)\<name>", with
// ".wim" added unless the name ends in ".hxx".
void hx_hxdStreamName(const char* name, char* out, uint32_t size);
