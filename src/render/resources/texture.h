// Textures: found by their path-expanded name in the texture list of the
// resource database, reference counted, loaded on first use from the first
// existing file among "tga", "bmp", "wff" and "wim" (or built as a texture
// cycle from a ".hxx" file), and replaced by the default texture when
// nothing can be loaded.
#pragma once
#include <cstdint>

struct HX_TEXCYCLE;
struct HX_SURFACE;

enum { HX_TEXSRC_FILE = 1, HX_TEXSRC_SURFACE = 2 };
enum { HX_TEXTYPE_NONE = 0, HX_TEXTYPE_CYCLE = 1, HX_TEXTYPE_2D = 2, HX_TEXTYPE_CUBE = 3 };
enum { HX_TEXTURE_NAME_SIZE = 256 };

struct HX_TEXTURE {
  uint32_t size;
  char* name;
  int16_t refCount;
  HX_TEXTURE* next;  // database list
  int32_t source;    // HX_TEXSRC_*
  int32_t type;      // HX_TEXTYPE_*
  uint32_t width, height;
  void* deviceTexture;  // PfGfxTexture or PfGfxCubeTexture
  int32_t converted;
  int32_t paletteIndex;
  HX_TEXCYCLE* cycle;
  void* fileData;          // kept with the texture (".wff"): the whole file
  uint32_t fileDataSize;   // its bytes; 0 when there is no block
  uint32_t paletteCount;
  // Per palette: its 256 colours (entry 0 is the start of the one block that
  // holds them all) or, converted, the device texture made with it.
  void** paletteTable;
  HX_SURFACE* surface;
};

// The default texture's name.
extern const char* const HX_DEFAULT_TEXTURE;

// The texture of that name with one more reference (and one more on each
// frame of a texture cycle); the default texture when it cannot be loaded.
// Never null.
HX_TEXTURE* HX_textureGet(const char* name);
// One more reference on the texture (and on each frame of a texture cycle),
// as HX_textureGet gives.
void hx_textureAddRef(HX_TEXTURE* texture);
// Above 0 the count is lowered (and each cycle frame released once); at 0
// the texture leaves the database list and is destroyed. A texture that is
// not in the list is fatal.
void HX_textureRelease(HX_TEXTURE* texture);
// Loads the texture again into `record` (re-create mode), like HX_textureGet
// without the cycle-frame references. A name that no longer loads gets the
// default texture's data in the same record.
HX_TEXTURE* hx_textureRecreate(HX_TEXTURE* record, const char* name);
// Loads an expanded name into a new record (or the remembered one in
// re-create mode); null when nothing could be loaded.
HX_TEXTURE* HX_textureLoad(const char* expandedName);
// Reads one file into the texture by its extension; 1 on success.
int hx_textureLoadFile(HX_TEXTURE* texture, const char* fileName);
void HX_textureDestroy(HX_TEXTURE* texture);
void hx_textureFreeDevice(HX_TEXTURE* texture);
// Re-creates a texture in another format when the device takes it; every
// level is copied. Answers 1 when converted.
int hx_textureConvert(void** deviceTexture, uint32_t levels, uint32_t format);
// Destroys every texture of the list whatever its count (cycles first, so
// that no cycle outlives its frames); for the renderer's stop.
void hx_texturesFreeAll();
// Takes a texture off the database list (nothing when it is not on it).
void hx_textureUnlink(HX_TEXTURE* texture);
// The texture of that expanded name in the list, or null.
HX_TEXTURE* hx_textureFind(const char* expandedName);

// A file's bytes: the streamed file's data when it is in the streamed-file
// table, else the whole file read into the renderer pool. Null when it
// cannot be read. Free with hx_textureFileFree.
uint8_t* hx_textureFileData(const char* path, uint32_t* size);
void hx_textureFileFree(const char* path, uint8_t* data);
