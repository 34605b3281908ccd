// Materials: how a primitive batch is drawn. Up to eight render passes, each
// with its blend, depth, alpha-test, lighting, fog and cull settings, up to
// four texture stages and optionally a vertex modifier that draws the pass
// with its own vertex shader. Materials are read from the 'MAT_' chunks of a
// model file and registered in the resource database under their name and
// the name of the model file they come from (their parent name).
//
// Texture-coordinate programs: lists of 32-bit words (commands followed by
// their operands, reals as floats) that animate a stage's texture matrix on
// the renderer's frame clock.
#pragma once
#include <cstdint>

struct HX_TEXTURE;
struct HX_VSHADER;
struct HX_MODIFIER;
struct HXDInfo;
struct HxTexMatrix;

enum {
  HX_MAX_PASSES = 8,
  HX_MAX_STAGES = 4,
  HX_MATERIAL_NAME_SIZE = 64,
  HX_MATERIAL_BLOCK_SIZE = 96,
  HX_RPASS_BLOCK_SIZE = 72,
  HX_STAGE_RECORD_SIZE = 64,
  HX_ELEMENT_SIZE = 16,
  HX_PREVIOUS_FRAME_INDEX = -5,  // a stage's texture index for the previous frame's picture
};

enum : uint32_t {
  HX_MATERIAL_DRAWABLE = 1,
  HX_MATERIAL_RECEIVER = 2,  // receives shadow maps and projected maps
};

// A vertex element as the files give it: usage code, type code, a third word
// and a byte.
struct HX_VELEMENT {
  uint32_t usage;
  uint32_t type;
  uint32_t word;
  uint8_t byte;
};

// A vertex stream of a material: its elements.
struct HX_VSTREAM {
  uint32_t elementCount;
  HX_VELEMENT* elements;
};

// An element record of a pass: its elements.
struct HX_ELEMENT_RECORD {
  uint32_t elementCount;
  HX_VELEMENT* elements;
  uint32_t zero;
};

struct HX_TEXSTAGE {
  HX_TEXTURE* texture;  // null: none; hx_prevFrameTexture: the previous frame
  const uint32_t* program;  // into the material's program data, or null
  int32_t texCoordIndex;
  int32_t transformKind;  // 0 none
  int32_t addressU, addressV;
  int32_t kept;
  int32_t minFilter, magFilter;
  int32_t combine;  // -1 disables the stage
  int32_t word;
};

struct HX_RPASS {
  int32_t stageCount;
  int32_t blendMode;
  int32_t alphaTest;
  HX_TEXSTAGE stages[HX_MAX_STAGES];
  int32_t unlit;
  int32_t fog;
  int32_t cullMode;  // 0 none, 1 counter-clockwise, 2 clockwise
  int32_t depthTest;
  int32_t depthWrite;
  uint8_t alphaRef;
  void* modifierBlock;  // one allocation: stream values, element records, index lists
  HX_MODIFIER* modifier;
  void* modifierData;  // the modifier's pass data: null until its create callback stores some
  void* modifierParams;
  uint32_t streamCount;
  uint32_t* streamValues;  // per device stream: the batch vertex stream feeding it
  uint32_t* indexLengths;  // per stream
  uint8_t** indexLists;    // per stream
  uint32_t recordCount;
  uint32_t zero;
  HX_ELEMENT_RECORD* records;
  HX_VSHADER* vshader;
  int32_t word2;
};

struct HX_MATERIAL {
  uint32_t size;
  char* name;
  char* parentName;  // the model file's entry name, or null
  HX_MATERIAL* next;  // database list
  int16_t refCount;
  uint32_t flags;  // HX_MATERIAL_*
  void* bucket;    // the material bucket while a context draws
  int32_t sortKey;
  int32_t passCount;
  HX_RPASS passes[HX_MAX_PASSES];
  void* programData;
  int32_t value80;  // carried for its readers
  uint32_t streamCount;
  uint32_t zero;
  HX_VSTREAM* streams;
};

// The stand-in texture of stages that draw the previous frame's picture: the
// frame presentation points its device texture at the copy of that picture.
// It is never referenced or released.
extern HX_TEXTURE hx_prevFrameTexture;

// An empty material: flags 1, sort key 0x80000000, eight passes at their
// defaults.
HX_MATERIAL* HX_materialCreate();
// Reads one material from the entry's current source: the new one,
// registered, or the registered material of the same name and file with one
// more reference. Null when the source held a malformed material (the
// loader's fail routine has run).
HX_MATERIAL* HX_materialLoad(HXDInfo* entry);
// Frees a material with everything it holds. Callers go through
// DB_releaseMaterial.
void HX_materialRelease(HX_MATERIAL* material);

// Texture-coordinate programs. Both write into `buffer` when it is not null
// and answer the words written.
int32_t HX_texProgEnd(uint32_t* buffer);
int32_t HX_texProgScale(uint32_t* buffer, float factor);
// Identity, then the program's commands (none when null) on the clock of
// number 0 (the game clock) until a command 1 chooses another.
void HX_texProgEval(HxTexMatrix* out, const uint32_t* program);
// Whether a program starting at word `start` of `words` words ends (command
// 0) inside them, with every clock number it names a clock of the frame
// clock. The loader checks each stage's program with it.
int hx_texProgCheck(const uint32_t* data, uint32_t words, uint32_t start);
