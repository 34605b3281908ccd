// Writes animation files (".ANI") from a description: bones with names,
// parents, inherit flags, offsets, pivots and "FZMX" matrices; position,
// rotation and scale tracks, linear or TCB with their params; notes;
// variables; collision nodes; pre-matrices; "XFLG" and "ROOF".
//
// Layout: chunks {tag in reading order, 32-bit length, data}, each starting
// on the alignment (from the first byte of the file), "VERS" first (behind an
// optional "Sanm" head), "END!" last. Chunks with slots start with n 32-bit
// slot words whose contents the reader ignores (the writer fills them with a
// pattern). A file is built in two steps, so tests can change or break
// chunks before they are laid out: ANW_chunks makes the chunk list,
// ANW_assemble lays it out. A stream is a header block of the header chunks
// and windows of the key chunks.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct AnwTcb {
  float tension = 0, continuity = 0, bias = 0, easeIn = 0, easeOut = 0;
};

// Position and scale keys use x, y, z; rotation keys x, y, z, w.
struct AnwKey {
  float time = 0;
  float v[4] = {0, 0, 0, 1};
  AnwTcb tcb;
};

struct AnwNote {
  float time = 0;
  std::string text;
};

struct AnwBone {
  std::string name;
  int32_t parent = -1;
  uint32_t inherit = 0x8000;
  // Position x, y, z; rotation x, y, z, w; scale x, y, z.
  float offset[10] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  uint8_t offsetFlags = 0;
  float pivot[3] = {0, 0, 0};
  float frozen[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint8_t posFormat = 0, rotFormat = 0, scaleFormat = 0;  // 1: TCB
  std::vector<AnwKey> pos, rot, scale;
  std::vector<AnwNote> notes;  // sorted by time
};

struct AnwVar {
  int32_t bone = 0;
  int32_t id = 0;
  uint8_t kind = 0;           // 0 scalar (time, value), 1 vector (time, x, y, z)
  uint8_t interpolation = 0;  // 1: TCB params follow the keys
  std::vector<std::array<float, 4>> keys;
  std::vector<AnwTcb> params;  // one per key with interpolation 1
};

struct AnwColl {
  int32_t bone = 0;
  int32_t shape = 0;
  float a = 0, b = 0, c = 0;
};

struct AnwPreMatrix {
  int32_t bone = 0;
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct AnwAnim {
  float length = 0;
  float windowLength = -1;  // below 0: the length
  std::vector<AnwBone> bones;
  bool offsets = false;  // "OBOF"
  bool pivots = false;   // "PIVT"
  bool frozen = false;   // "FZMX"
  bool ik = false;
  std::vector<uint8_t> ikData;
  bool roof = false;
  float rootOffset[3] = {0, 0, 0};
  std::vector<AnwColl> coll;        // "COLL" when not empty
  std::vector<AnwPreMatrix> pre;    // "SKMB" when not empty
  bool xflg = false;
  uint32_t xflgBits = 0;
  std::vector<AnwVar> vars;         // "VARS" when not empty
  // The TCB params chunks are written when a bone uses them, or always with
  // this set.
  bool tcbChunks = false;
};

struct AnwOptions {
  uint32_t alignment = 1;  // a power of two
  bool container = false;  // a "Sanm" head in front
  int32_t version = 300;   // 299 and below: the old header layout
  int parents = 0;         // 0 "PRNT", 1 "PRN2", 2 both ("PRNT" first)
  // Tags laid out first, in this order; the others follow in the usual order.
  std::vector<std::string> order;
  bool end = true;  // an "END!" chunk at the end
};

struct AnwChunk {
  std::string tag;  // four characters
  std::vector<uint8_t> data;
  int64_t lengthDelta = 0;  // the length written is data size + delta
};

// The chunks of the header ("VERS" to "XFLG") and of the keys ("POSC" to
// "VARS").
std::vector<AnwChunk> ANW_headerChunks(const AnwAnim& anim, const AnwOptions& options);
std::vector<AnwChunk> ANW_keyChunks(const AnwAnim& anim);
// Header chunks followed by key chunks.
std::vector<AnwChunk> ANW_chunks(const AnwAnim& anim, const AnwOptions& options);
// Lays chunks out: the "Sanm" head, "VERS" first, the order of the options,
// alignment padding, "FZMX" data on a 16-byte boundary from version 302,
// "END!".
std::vector<uint8_t> ANW_assemble(const std::vector<AnwChunk>& chunks, const AnwOptions& options);
std::vector<uint8_t> ANW_build(const AnwAnim& anim, const AnwOptions& options);
// An animation of this length whose first bone is "root", with one rest key
// of position and of rotation.
AnwAnim ANW_withRoot(float length);

// The chunk of a tag in a list, or null.
AnwChunk* ANW_find(std::vector<AnwChunk>& chunks, const char* tag);
void ANW_putU32(AnwChunk* chunk, uint32_t offset, uint32_t value);
void ANW_putF32(AnwChunk* chunk, uint32_t offset, float value);

// Streams: the header block, and the window of frames [start, end) of the
// description: per track the keys in that range with the key before and the
// key after, the notes in the range, the variables whole.
std::vector<uint8_t> ANW_buildStreamHeader(const AnwAnim& anim, const AnwOptions& options);
AnwAnim ANW_windowOf(const AnwAnim& anim, float start, float end);
std::vector<uint8_t> ANW_buildWindow(const AnwAnim& anim, const AnwOptions& options);

// Writes bytes to a file of the host, replacing it; 1 on success.
int ANW_writeFile(const char* path, const std::vector<uint8_t>& bytes);

// A small text description of a skeleton and its key frames, one statement a
// line ('#' starts a comment; words are separated by blanks):
//   length <frames>                 the animation's length (default 0)
//   loop                            "XFLG" bit 0
//   alignment <1, 4, 16, ...>       the file's alignment (default 4)
//   bone <name> <parent or ->       a bone; its parent must come before it
//   inherit <bone> <hex word>       its inherit flags (default 8000)
//   pos <bone> <time> <x> <y> <z>   a position key
//   rot <bone> <time> <x> <y> <z> <w>   a rotation key (quaternion)
//   turn <bone> <time> <ax> <ay> <az>   a rotation key from angles in degrees
//   scale <bone> <time> <x> <y> <z> a scale key
//   tcb <pos|rot|scale> <bone> [tension continuity bias easein easeout]
//                                   makes the track a TCB spline; the params
//                                   apply to every key of it (default 0)
//   note <bone> <time> <text>       a note (the rest of the line)
//   var <bone> <id> <time> <value>  a key of a scalar variable
//   coll <bone> <shape> <a> <b> [c] a collision node on the bone ("COLL")
//   roof <x> <y> <z>                the root's offset over one loop ("ROOF")
// A bone name with blanks is written in double quotes: "cpBip Head".
// Keys of a track are given in time order. Answers 1 with the description
// and its options filled, or 0 with "line N: reason" in `error`.
int ANW_parseText(const std::string& text, AnwAnim* anim, AnwOptions* options, std::string* error);
