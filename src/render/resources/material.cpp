/*
 * Loads materials from model files, frees them, and evaluates the small word programs that move
 * texture coordinates. HX_materialLoad reads a chunk strictly in file order: header and block,
 * texture programs, vertex information, then the passes with their stages. Sizes and indices are
 * checked before they are used, and a helper that fails reports through hx_hxdFail and returns
 * false, upon which the loader releases the half-built material. Only when all passes are read do
 * they get their pass data or vertex declaration, and the finished material goes into the
 * database. Stages point into the material's program block, which HX_texProgEval later runs
 * against the frame clocks.
 */
#include "render/resources/material.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "render/core/frameclock.h"
#include "render/core/pool.h"
#include "render/resources/database.h"
#include "render/resources/hxd.h"
#include "render/resources/shader.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

// One shared object that stands for the previous frame in a stage. It is not reference counted:
// readStage takes no reference on it, and HX_materialRelease skips it.
HX_TEXTURE hx_prevFrameTexture;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Words of operands after each command; commands not listed take none.
int32_t operandCount(uint32_t command) {
  // hx_texProgCheck and HX_texProgEval both advance by this table, so a new command must be
  // entered here with exactly the operands its case reads. The commands with 5 words are the
  // waves: fixed flag, base, amplitude, phase, frequency.
  switch (command) {
    case 1: case 16: case 32: return 1;
    case 48: case 96: return 2;
    case 128: return 3;
    case 17: case 33: case 49: case 50: return 5;
    default: return 0;
  }
}

// Copies the bits, because reading a word through a float pointer would break the aliasing rules.
float wordFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

uint32_t floatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// base + amplitude x sin(2 pi (frequency (fmod(s, 1 / frequency) + f) + phase)),
// the wave unused when the fixed flag is set.
float wave(const uint32_t* op, const HxClockTime& t) {
  const float base = wordFloat(op[1]), amplitude = wordFloat(op[2]);
  const float phase = wordFloat(op[3]), frequency = wordFloat(op[4]);
  float w = 0.0f;
  if (!op[0]) {
    const float s = static_cast<float>(t.seconds);
    // Dropping whole periods first keeps the float small, so the motion stays smooth after a long
    // run time. With frequency 0.5, phase 0 and a time of 3 s + 0.5, fmod(3, 2) leaves 1, the
    // angle is 0.75 of a turn and the wave is -1.
    w = std::sin(kTwoPi * (frequency * (std::fmod(s, 1.0f / frequency) + t.fraction) + phase));
  }
  return base + amplitude * w;
}

// rate x (fmod(s, 1 / rate) + f), 0 for a rate of 0.
float scroll(float rate, const HxClockTime& t) {
  if (rate == 0.0f) return 0.0f;
  // Only whole texture repeats are dropped: rate 0.25 at 10 s + 0.5 gives 0.25 x (2 + 0.5) =
  // 0.625, where the full product would be 2.625.
  return rate * (std::fmod(static_cast<float>(t.seconds), 1.0f / rate) + t.fraction);
}

}  // namespace

// --- Texture-coordinate programs ---------------------------------------------

int32_t HX_texProgEnd(uint32_t* buffer) {
  // As in HX_texProgScale, a null buffer writes nothing and the return value is the number of
  // words needed, so a caller can measure a program first: a scale and an end take 2 + 1 = 3
  // words.
  if (buffer) buffer[0] = 0;
  return 1;
}

int32_t HX_texProgScale(uint32_t* buffer, float factor) {
  if (buffer) {
    buffer[0] = 32;
    buffer[1] = floatWord(factor);
  }
  return 2;
}

// Accepts a program only when its end command is reached inside the data; running out of words, or
// a start beyond them, gives 0. Unknown commands pass as commands without operands, just as
// HX_texProgEval treats them, so both walk the same path.
int hx_texProgCheck(const uint32_t* data, uint32_t words, uint32_t start) {
  uint32_t i = start;
  while (i < words) {
    const uint32_t command = data[i++];
    if (command == 0) return 1;
    const uint32_t n = static_cast<uint32_t>(operandCount(command));
    // Compared with what is left instead of adding to i, so the test cannot wrap. It also
    // guarantees that the clock number read next lies inside the data.
    if (n > words - i) return 0;
    if (command == 1 && data[i] >= HX_CLOCK_COUNT) return 0;
    i += n;
  }
  return 0;
}

// No length is passed, so the program must end with command 0; programs from files have been
// through hx_texProgCheck. A null program gives the identity matrix.
void HX_texProgEval(HxTexMatrix* out, const uint32_t* program) {
  hx_texMatrixIdentity(out);
  if (!program) return;
  uint32_t clock = HX_CLOCK_GAME;
  for (const uint32_t* p = program;;) {
    const uint32_t command = *p++;
    // Looked up anew for each command, so a clock change takes effect from the next command on.
    const HxClockTime& t = HX_FRAMECLOCK.clocks[clock];
    const float s = static_cast<float>(t.seconds);
    switch (command) {
      case 0:
        return;
      case 1:
        if (p[0] < HX_CLOCK_COUNT) clock = p[0];
        break;
      case 16: {
        const float rate = wordFloat(p[0]);
        // The rate is in degrees per second and whole turns are dropped. At 90 the period is 4 s,
        // so 5 s + 0.5 leaves 1.5 s, or 0.375 of a turn: 135 degrees, the same as 495.
        hx_texMatrixRotate(out, kTwoPi * (rate / 360.0f) * (std::fmod(s, 360.0f / rate) + t.fraction));
        break;
      }
      case 17:
        hx_texMatrixRotate(out, kTwoPi * wave(p, t));
        break;
      case 32:
        hx_texMatrixScale(out, wordFloat(p[0]));
        break;
      case 33:
        hx_texMatrixScale(out, wave(p, t));
        break;
      case 48:
        hx_texMatrixTranslate(out, wordFloat(p[0]), wordFloat(p[1]));
        break;
      case 49:
        hx_texMatrixTranslate(out, wave(p, t), 0.0f);
        break;
      case 50:
        hx_texMatrixTranslate(out, 0.0f, wave(p, t));
        break;
      case 96:
        hx_texMatrixTranslate(out, scroll(wordFloat(p[0]), t), scroll(wordFloat(p[1]), t));
        break;
      case 128: {
        const uint32_t columns = p[0], rows = p[1];
        // Multiplied as doubles, since the 32-bit product of two large counts could wrap.
        const double frames = static_cast<double>(columns) * rows;
        const double step = std::floor((s + t.fraction) / static_cast<double>(wordFloat(p[2])));
        // A sheet of no frames, or a frame time that gives no frame number,
        // leaves the matrix alone.
        if (frames < 1.0 || !std::isfinite(step) || step < 0.0 || step > 4294967295.0) break;
        // Picks the cell of a sprite sheet, row by row. For 4 columns, 2 rows and 0.5 s a frame, 3
        // s gives step 6, which is column 2 of row 1 and an offset of (0.5, 0.5).
        const uint64_t n = static_cast<uint64_t>(step) % static_cast<uint64_t>(frames);
        hx_texMatrixTranslate(out, static_cast<float>(n % columns) / static_cast<float>(columns),
                              static_cast<float>(n / columns) / static_cast<float>(rows));
        break;
      }
      default:
        break;  // no command: the next word is read as one
    }
    // The breaks above leave only the switch, so the operands are stepped over even when a command
    // had no effect.
    p += operandCount(command);
  }
}

// --- Materials ------------------------------------------------------------------

HX_MATERIAL* HX_materialCreate() {
  // The zero fill leaves all owned pointers null, which lets HX_materialRelease run on a material
  // at any stage of loading.
  auto* m = static_cast<HX_MATERIAL*>(HX_alloc("HX_MATERIAL", sizeof(HX_MATERIAL), MEM_ZERO_FILL));
  if (!m) DEBUG_ABORT("[HX] Out of memory for a material");
  // Starts as the size of the struct; the loader adds the texture programs and the modifier
  // parameters as it reads them.
  m->size = sizeof(HX_MATERIAL);
  m->flags = HX_MATERIAL_DRAWABLE;
  // The lowest 32-bit signed value, so a material without a key of its own compares below all
  // others.
  m->sortKey = static_cast<int32_t>(0x80000000u);
  // All passes get these values, not only those in use, and the loader overwrites the ones the
  // file describes.
  for (HX_RPASS& p : m->passes) {
    p.blendMode = -1;
    p.cullMode = -1;
    p.alphaRef = 128;
    for (HX_TEXSTAGE& s : p.stages) {
      s.texture = nullptr;
      s.texCoordIndex = s.transformKind = s.addressU = s.addressV = -1;
      s.kept = s.minFilter = s.magFilter = s.combine = -1;
    }
  }
  return m;
}

namespace {

// Reads the chunk header and the material block, checking the version.
int readChunk(HXDInfo* e, uint8_t* chunkHeader, uint8_t* block) {
  // The header goes back to the caller as well, because readPass looks at its version again.
  if (!hx_hxdChunkHeader(e, "MAT_", chunkHeader)) return 0;
  const uint32_t version = hx_hxdU32(chunkHeader, 8);
  if (version != 0) {
    hx_hxdFail(e, "a material chunk of version %u, where only version 0 is read", version);
    return 0;
  }
  return hx_hxdRead(e, block, HX_MATERIAL_BLOCK_SIZE);
}

// A block of `size` bytes read from the source; the size is checked against
// what the source still holds before anything is allocated.
void* readBlock(HXDInfo* e, const char* tag, uint32_t size, const char* what) {
  // Without this test a damaged size could ask for gigabytes. The caller owns the returned block;
  // null means the failure left nothing to free.
  if (size > hx_hxdRemaining(e)) {
    hx_hxdFail(e, "%s of %u bytes runs past the end", what, size);
    return nullptr;
  }
  void* p = HX_alloc(tag, size, 0);
  if (!p) DEBUG_ABORT("[HX] Out of memory for %s", what);
  if (!hx_hxdRead(e, p, size)) {
    MEM_free(p);
    return nullptr;
  }
  return p;
}

// A cursor over a block read from the file.
struct Cursor {
  // Both methods test before they move, so a failed call leaves the cursor where it was.
  const uint8_t* at;
  uint32_t left;
  bool u32(uint32_t* out) {
    if (left < 4) return false;
    *out = hx_hxdU32(at, 0);
    at += 4;
    left -= 4;
    return true;
  }
  bool skip(uint32_t n) {
    if (left < n) return false;
    at += n;
    left -= n;
    return true;
  }
};

// Copies field by field, so HX_VELEMENT need not have the layout or size of the file's record;
// callers step the source by HX_ELEMENT_SIZE.
void readElement(const uint8_t* p, HX_VELEMENT* out) {
  out->usage = hx_hxdU32(p, 0);
  out->type = hx_hxdU32(p, 4);
  out->word = hx_hxdU32(p, 8);
  out->byte = p[12];
}

// The vertex stream data of the vertex-information block: per stream
// {element count, elements} then the elements, in one block.
bool buildStreams(HXDInfo* e, HX_MATERIAL* m, const uint8_t* info, uint32_t size) {
  Cursor c{info, size};
  uint32_t streams;
  // The comma form used throughout reports the error and then returns false, whatever hx_hxdFail
  // returns.
  if (!c.u32(&streams)) return hx_hxdFail(e, "vertex information without a stream count"), false;
  // First pass: count the elements, checking every record lies in the block.
  Cursor scan = c;
  uint64_t elements = 0;
  for (uint32_t i = 0; i < streams; ++i) {
    uint32_t k;
    // The count is compared with a quotient first, so the multiplication after it cannot wrap.
    // Each record ends with 8 bytes that are stepped over and not kept.
    if (!scan.u32(&k) || k > scan.left / HX_ELEMENT_SIZE || !scan.skip(k * HX_ELEMENT_SIZE) || !scan.skip(8))
      return hx_hxdFail(e, "vertex stream %u runs past its block", i), false;
    elements += k;
  }
  const uint64_t bytes = streams * sizeof(HX_VSTREAM) + elements * sizeof(HX_VELEMENT);
  // Asks for at least one byte, so zero streams still yield a block and a null result can only
  // mean a lack of memory.
  auto* block = static_cast<uint8_t*>(HX_alloc("Vertex Stream Data", static_cast<uint32_t>(bytes ? bytes : 1),
                                               MEM_ZERO_FILL));
  if (!block) DEBUG_ABORT("[HX] Out of memory for vertex stream data");
  // Stored at once, so HX_materialRelease frees it. The element arrays lie in the same block and
  // are not freed on their own.
  m->streams = reinterpret_cast<HX_VSTREAM*>(block);
  m->streamCount = streams;
  auto* out = reinterpret_cast<HX_VELEMENT*>(block + streams * sizeof(HX_VSTREAM));
  for (uint32_t i = 0; i < streams; ++i) {
    uint32_t k = 0;  // read again: the first pass checked every record
    c.u32(&k);
    m->streams[i].elementCount = k;
    m->streams[i].elements = out;
    // One output pointer runs on across the streams, so their elements lie back to back behind the
    // stream array.
    for (uint32_t j = 0; j < k; ++j, c.skip(HX_ELEMENT_SIZE)) readElement(c.at, out++);
    c.skip(8);
  }
  return true;
}

// Builds a pass's modifier block from the stream-value, element and
// element-index blocks (one after the other in `blocks`).
bool buildModifierBlock(HXDInfo* e, HX_RPASS* pass, const uint8_t* blocks, uint32_t valueSize,
                        uint32_t elementSize, uint32_t indexSize) {
  // Everything is checked with copies of these cursors before any memory is taken; the originals
  // stay at the start of the data for the second, copying pass.
  Cursor values{blocks, valueSize};
  Cursor records{blocks + valueSize, elementSize};
  Cursor indices{blocks + valueSize + elementSize, indexSize};
  uint32_t n = 0, m = 0;
  if (valueSize && (!values.u32(&n) || n > values.left / 4))
    return hx_hxdFail(e, "stream values of %u streams run past their block", n), false;
  if (elementSize && !records.u32(&m)) return hx_hxdFail(e, "an element block without a record count"), false;
  // Stream s is paired with element record s, and the index check below looks up counts[s], so the
  // two counts must agree.
  if (m != n) return hx_hxdFail(e, "%u element records for %u streams", m, n), false;
  // Check the element records and the index lists, and size the block.
  Cursor scan = records;
  uint64_t elements = 0;
  std::vector<uint32_t> counts;
  for (uint32_t r = 0; r < m; ++r) {
    uint32_t k;
    if (!scan.u32(&k) || k > scan.left / HX_ELEMENT_SIZE || !scan.skip(k * HX_ELEMENT_SIZE))
      return hx_hxdFail(e, "element record %u runs past its block", r), false;
    counts.push_back(k);
    elements += k;
  }
  Cursor iscan = indices;
  uint64_t indexBytes = 0;
  for (uint32_t s = 0; s < n; ++s) {
    uint32_t length;
    if (!iscan.u32(&length) || length > iscan.left)
      return hx_hxdFail(e, "the element indices of stream %u run past their block", s), false;
    for (uint32_t j = 0; j < length; ++j)
      if (iscan.at[j] >= counts[s])
        return hx_hxdFail(e, "element index %u of stream %u is outside its record of %u", iscan.at[j], s,
                          counts[s]),
               false;
    // Lists are padded to a multiple of four: a length of 5 takes 8 bytes. The last list may lack
    // its padding in the file, so the skip stops at the end of the block.
    const uint32_t padded = (length + 3u) & ~3u;
    if (!iscan.skip(padded > iscan.left ? iscan.left : padded)) return false;
    indexBytes += padded;
  }
  // The sum covers, per stream, a value, a length and a list pointer, then the records, their
  // elements and the padded index bytes. It must match the carving below term by term.
  const uint64_t bytes = n * (4ull + 4ull + sizeof(uint8_t*)) + m * sizeof(HX_ELEMENT_RECORD) +
                         elements * sizeof(HX_VELEMENT) + indexBytes;
  auto* block = static_cast<uint8_t*>(HX_alloc("modifierBlock", static_cast<uint32_t>(bytes ? bytes : 1),
                                               MEM_ZERO_FILL));
  if (!block) DEBUG_ABORT("[HX] Out of memory for a modifier block");
  pass->modifierBlock = block;
  uint8_t* at = block;
  // The arrays holding pointers come first, then the 32-bit ones and the byte lists last, so no
  // gaps are needed for alignment.
  pass->records = reinterpret_cast<HX_ELEMENT_RECORD*>(at);
  at += m * sizeof(HX_ELEMENT_RECORD);
  pass->indexLists = reinterpret_cast<uint8_t**>(at);
  at += n * sizeof(uint8_t*);
  pass->streamValues = reinterpret_cast<uint32_t*>(at);
  at += n * 4ull;
  pass->indexLengths = reinterpret_cast<uint32_t*>(at);
  at += n * 4ull;
  auto* elementOut = reinterpret_cast<HX_VELEMENT*>(at);
  at += elements * sizeof(HX_VELEMENT);
  pass->streamCount = n;
  pass->recordCount = m;
  // The scans above read these counts already; the reads below cannot fail.
  for (uint32_t s = 0; s < n; ++s) values.u32(&pass->streamValues[s]);
  for (uint32_t r = 0; r < m; ++r) {
    uint32_t k = 0;
    records.u32(&k);
    pass->records[r].elementCount = k;
    pass->records[r].elements = elementOut;
    for (uint32_t j = 0; j < k; ++j, records.skip(HX_ELEMENT_SIZE)) readElement(records.at, elementOut++);
  }
  for (uint32_t s = 0; s < n; ++s) {
    uint32_t length = 0;
    indices.u32(&length);
    pass->indexLengths[s] = length;
    pass->indexLists[s] = at;
    // Only the real indices are copied; the padding bytes keep the zeros of the allocation.
    std::memcpy(at, indices.at, length);
    const uint32_t padded = (length + 3u) & ~3u;
    at += padded;
    indices.skip(padded > indices.left ? indices.left : padded);
  }
  return true;
}

// Reads one stage record into the pass.
bool readStage(HXDInfo* e, HX_MATERIAL* m, HX_TEXSTAGE* stage, const uint8_t* r, uint32_t programSize) {
  const HX_HXD* ctx = e->context;
  const int32_t index = static_cast<int32_t>(hx_hxdU32(r, 0));
  // The special index is tested before the range, as it names no entry of the file's texture
  // table.
  if (index == HX_PREVIOUS_FRAME_INDEX) {
    stage->texture = &hx_prevFrameTexture;
  } else if (index >= 0 && static_cast<uint32_t>(index) < ctx->textureCount && e->textures) {
    stage->texture = e->textures[index];
    // Each stage holds a reference of its own, even when two stages share a texture;
    // HX_materialRelease gives back one per stage.
    hx_textureAddRef(stage->texture);
  } else {
    return hx_hxdFail(e, "texture index %d is outside the file's %u textures", index, ctx->textureCount), false;
  }
  stage->texCoordIndex = static_cast<int32_t>(hx_hxdU32(r, 4));
  stage->transformKind = static_cast<int32_t>(hx_hxdU32(r, 8));
  stage->addressU = static_cast<int32_t>(hx_hxdU32(r, 12));
  stage->addressV = static_cast<int32_t>(hx_hxdU32(r, 16));
  stage->kept = static_cast<int32_t>(hx_hxdU32(r, 20));
  stage->minFilter = static_cast<int32_t>(hx_hxdU32(r, 24));
  stage->magFilter = static_cast<int32_t>(hx_hxdU32(r, 28));
  stage->combine = static_cast<int32_t>(hx_hxdU32(r, 32));
  // A byte offset into the program block, -1 for a stage without a program.
  const int32_t offset = static_cast<int32_t>(hx_hxdU32(r, 40));
  if (offset != -1) {
    const auto* words = static_cast<const uint32_t*>(m->programData);
    // The offset must fall on a word: 12 means word 3. With no program block the size is 0, so the
    // range test refuses any offset before the null pointer is read.
    if (offset < 0 || (offset & 3) || static_cast<uint32_t>(offset) >= programSize ||
        !hx_texProgCheck(words, programSize / 4, static_cast<uint32_t>(offset) / 4))
      return hx_hxdFail(e, "texture program at %d does not end inside its %u bytes", offset, programSize), false;
    // Points into the material's program block, so the program lives as long as the material and
    // is not freed with the stage.
    stage->program = words + offset / 4;
  }
  return true;
}

bool readPass(HXDInfo* e, HX_MATERIAL* m, int32_t index, const uint8_t* chunkHeader, uint32_t programSize,
              HX_MODIFIER** modifier) {
  HX_RPASS* pass = &m->passes[index];
  const uint32_t version = hx_hxdU32(chunkHeader, 8);
  if (version != 0) {
    hx_hxdFail(e, "pass %d of a material chunk of version %u, where only version 0 is read", index, version);
    return false;
  }
  uint8_t b[HX_RPASS_BLOCK_SIZE];
  if (!hx_hxdRead(e, b, sizeof b)) return false;
  const uint32_t stages = hx_hxdU32(b, 0);
  // Checked before the count is stored or used, since the stages go into an array of fixed length.
  if (stages > HX_MAX_STAGES) return hx_hxdFail(e, "pass %d has %u texture stages", index, stages), false;
  pass->stageCount = static_cast<int32_t>(stages);
  pass->cullMode = static_cast<int32_t>(hx_hxdU32(b, 4));
  pass->blendMode = static_cast<int32_t>(hx_hxdU32(b, 8));
  pass->depthTest = static_cast<int32_t>(hx_hxdU32(b, 12));
  pass->depthWrite = static_cast<int32_t>(hx_hxdU32(b, 16));
  pass->alphaTest = static_cast<int32_t>(hx_hxdU32(b, 20));
  // The file holds a fraction and the pass a byte: 0.5 gives 127. Values outside 0 to 1 are
  // clamped before the cast.
  const float ref = hx_hxdF32(b, 24) * 255.0f;
  pass->alphaRef = static_cast<uint8_t>(ref >= 255.0f ? 255.0f : ref > 0.0f ? ref : 0.0f);
  pass->unlit = static_cast<int32_t>(hx_hxdU32(b, 28));
  pass->fog = static_cast<int32_t>(hx_hxdU32(b, 32));
  const uint32_t nameSize = hx_hxdU32(b, 36), paramSize = hx_hxdU32(b, 40);
  const uint32_t valueSize = hx_hxdU32(b, 44), elementSize = hx_hxdU32(b, 48), indexSize = hx_hxdU32(b, 52);
  // Added in 64 bits, so five large sizes cannot wrap to a small total. Once the total fits the
  // rest of the source, the narrower sums below are sound too.
  const uint64_t total = uint64_t{nameSize} + paramSize + valueSize + elementSize + indexSize;
  if (total > hx_hxdRemaining(e)) return hx_hxdFail(e, "pass %d's blocks run past the end", index), false;
  // Holds the name and the three blocks for the modifier. The parameters are left out because they
  // outlive this function in a block of their own.
  auto* temp = static_cast<uint8_t*>(
      HX_alloc("TEMP:buf_MEMORY", static_cast<uint32_t>(nameSize + valueSize + elementSize + indexSize) + 1, 0));
  if (!temp) DEBUG_ABORT("[HX] Out of memory for a material pass");
  bool ok = hx_hxdRead(e, temp, nameSize);
  if (ok && nameSize) {
    // The name is handed on as a C string, so its end must lie inside the bytes read. An empty
    // name block leaves the modifier null.
    if (!memchr(temp, 0, nameSize)) {
      hx_hxdFail(e, "pass %d's modifier name does not end inside its %u bytes", index, nameSize);
      ok = false;
    } else {
      *modifier = HX_modifierFind(reinterpret_cast<const char*>(temp));
    }
  }
  // The parameters lie between the name and the other blocks in the file, so they have to be read
  // at this point.
  if (ok && paramSize) {
    pass->modifierParams = readBlock(e, "Modifier parameters", paramSize, "modifier parameters");
    ok = pass->modifierParams != nullptr;
    if (ok) m->size += paramSize;
  }
  uint8_t* blocks = temp + nameSize;
  ok = ok && hx_hxdRead(e, blocks, valueSize + elementSize + indexSize) &&
       buildModifierBlock(e, pass, blocks, valueSize, elementSize, indexSize);
  // The stage records follow the blocks directly, one after the other, and the first bad one stops
  // the loop.
  for (uint32_t s = 0; ok && s < stages; ++s) {
    uint8_t r[HX_STAGE_RECORD_SIZE];
    ok = hx_hxdRead(e, r, sizeof r) && readStage(e, m, &pass->stages[s], r, programSize);
  }
  MEM_free(temp);
  return ok;
}

// Gives each pass its pass data (a modifier that makes some) or its
// fixed-function declaration record. A declaration the device refuses (two
// elements of one usage, say: a usage code the tables lack repeats the
// previous element's) refuses the material, and with it the model.
bool finishPasses(HXDInfo* e, HX_MATERIAL* m, HX_MODIFIER* const* modifiers) {
  for (int32_t i = 0; i < m->passCount; ++i) {
    HX_RPASS* pass = &m->passes[i];
    // Set only now and not in readPass: a pass with a modifier is freed through freePassData,
    // which must not run for passes that never had createPassData called.
    pass->modifier = modifiers[i];
    bool made;
    if (pass->modifier && pass->modifier->createPassData) {
      // When this returns 0 the pass keeps its modifier, so freePassData is still called for it
      // and has to cope with pass data that was not completed.
      made = pass->modifier->createPassData(pass->modifier, m, i) != 0;
    } else {
      PfGfxVertexElement* decl = hx_vshaderFixedDecl(pass);
      // The declaration is a temporary that is freed right after the lookup; the pass keeps only
      // the returned record.
      pass->vshader = HX_vshaderGet(nullptr, decl);
      MEM_free(decl);
      made = pass->vshader != nullptr;
    }
    if (!made) {
      // The passes after this one have no pass data to free.
      for (int32_t j = i + 1; j < m->passCount; ++j) m->passes[j].modifier = nullptr;
      return hx_hxdFail(e, "the graphics device refused the vertex declaration of pass %d (modifier %s) of the material "
                        "\"%s\"", i, pass->modifier ? pass->modifier->name : "none", m->name),
             false;
    }
  }
  return true;
}

}  // namespace

HX_MATERIAL* HX_materialLoad(HXDInfo* e) {
  uint8_t chunkHeader[HXD_CHUNK_HEADER_SIZE], block[HX_MATERIAL_BLOCK_SIZE];
  if (!readChunk(e, chunkHeader, block)) return nullptr;
  // Must come before the name is duplicated as a C string below.
  if (!hx_hxdNameFits(block, HX_MATERIAL_NAME_SIZE)) {
    hx_hxdFail(e, "a material name does not end inside its field");
    return nullptr;
  }
  const uint32_t passes = hx_hxdU32(block, 68), programSize = hx_hxdU32(block, 72);
  const uint32_t infoSize = hx_hxdU32(block, 76);
  // Guards the pass array and the modifiers array below, which both have room for HX_MAX_PASSES.
  if (passes > HX_MAX_PASSES) {
    hx_hxdFail(e, "a material of %u passes", passes);
    return nullptr;
  }
  // From here on the material exists, so a failure clears ok and runs down to the one release
  // below instead of returning directly.
  HX_MATERIAL* m = HX_materialCreate();
  m->name = HX_strdup("HX_MATERIAL:name", reinterpret_cast<const char*>(block), 0);
  m->parentName = HX_strdup("HX_MATERIAL:parent_name", e->name, 0);
  // The top bit of the word at 84 marks a receiver; the sign test reads just that bit.
  if (static_cast<int32_t>(hx_hxdU32(block, 84)) < 0) m->flags |= HX_MATERIAL_RECEIVER;
  bool ok = true;
  // The programs must be in memory before the passes are read, because readStage checks them and
  // points into them.
  if (programSize) {
    m->programData = readBlock(e, "tcModData", programSize, "texture programs");
    ok = m->programData != nullptr;
    if (ok) m->size += programSize;
  }
  // The raw vertex information is needed only while the streams are built and is freed on success
  // and failure alike.
  if (ok && infoSize) {
    auto* info = static_cast<uint8_t*>(readBlock(e, "TEMP:vertexInfo", infoSize, "vertex information"));
    ok = info && buildStreams(e, m, info, infoSize);
    MEM_free(info);
  }
  m->sortKey = static_cast<int32_t>(hx_hxdU32(block, 64));
  m->value80 = static_cast<int32_t>(hx_hxdU32(block, 80));
  m->passCount = static_cast<int32_t>(passes);
  // Collects the modifier of each pass until finishPasses assigns it; passes without one stay
  // null.
  HX_MODIFIER* modifiers[HX_MAX_PASSES] = {};
  for (int32_t i = 0; ok && i < m->passCount; ++i)
    ok = readPass(e, m, i, chunkHeader, programSize, &modifiers[i]);
  ok = ok && finishPasses(e, m, modifiers);
  if (!ok) {
    HX_materialRelease(m);
    return nullptr;
  }
  // A material already registered under the same file and material name wins, and the new copy is
  // dropped, so the result may be shared with earlier callers. The lookup comes after the whole
  // chunk is read, which leaves the source behind the chunk in either case.
  if (HX_MATERIAL* registered = DB_getMaterial(e->name, m->name)) {
    HX_materialRelease(m);
    return registered;
  }
  DB_addMaterial(m);
  return m;
}

// Also serves materials whose loading failed part way, so it goes through all pass slots and not
// just passCount. It does not take the material out of the database.
void HX_materialRelease(HX_MATERIAL* material) {
  MEM_free(material->streams);
  for (int32_t i = 0; i < HX_MAX_PASSES; ++i) {
    HX_RPASS* pass = &material->passes[i];
    // The modifier goes first, while the parameters, stages and programs it may refer to still
    // exist. The vertex declaration is released here only for a pass whose modifier has no
    // freePassData.
    if (pass->modifier && pass->modifier->freePassData)
      pass->modifier->freePassData(pass->modifier, material, i);
    else if (pass->vshader)
      HX_vshaderRelease(pass->vshader);
    for (HX_TEXSTAGE& s : pass->stages)
      if (s.texture && s.texture != &hx_prevFrameTexture) HX_textureRelease(s.texture);
    MEM_free(pass->modifierParams);
    MEM_free(pass->modifierBlock);
  }
  MEM_free(material->programData);
  MEM_free(material->name);
  MEM_free(material->parentName);
  MEM_free(material);
}
