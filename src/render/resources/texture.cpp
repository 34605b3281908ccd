#include "render/resources/texture.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/gfx.h"
#include "platform/gfx_image.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/device/options.h"
#include "render/resources/database.h"
#include "render/resources/stream.h"
#include "render/resources/surface.h"
#include "render/resources/texcycle.h"
#include "render/resources/texfile.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"

const char* const HX_DEFAULT_TEXTURE = "$(HX)/default";

namespace {

const char* const kExtensions[] = {"tga", "bmp", "wff", "wim"};
const char* const kNoFile = "no file of that name ends in .tga, .bmp, .wff or .wim";

// The record HX_textureLoad fills in re-create mode.
HX_TEXTURE* g_recreate = nullptr;

// Names found with no file of any extension, each with the stamp taken before
// it was looked up: while the stamp holds, no such file has appeared and the
// name is not looked up again (models name missing textures in every
// material, and a lookup expands and checks each extension). A table of
// fixed size, one entry for each hash of a name: a new name takes the place
// of the one it meets.
struct MissingName {
  char name[HX_TEXTURE_NAME_SIZE];
  FileStamp stamp;
};
constexpr uint32_t kMissingNames = 256;  // a power of two
MissingName g_missing[kMissingNames];

MissingName& missingSlot(const char* expandedName) {
  uint32_t h = 2166136261u;
  for (const char* p = expandedName; *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  return g_missing[h & (kMissingNames - 1)];
}

bool knownMissing(const char* expandedName) {
  MissingName& m = missingSlot(expandedName);
  if (!m.name[0] || std::strcmp(m.name, expandedName) != 0) return false;
  if (FILE_stampHolds(expandedName, &m.stamp)) return true;
  m.name[0] = 0;
  return false;
}

void rememberMissing(const char* expandedName, const FileStamp& stamp) {
  if (std::strlen(expandedName) >= HX_TEXTURE_NAME_SIZE) return;
  MissingName& m = missingSlot(expandedName);
  std::strcpy(m.name, expandedName);
  m.stamp = stamp;
}

HX_TEXTURE** listHead() { return reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE)); }

// Formats into 256 bytes and expands; 0 when the name does not fit.
int expandName(const char* name, char* out) {
  char formatted[HX_TEXTURE_NAME_SIZE];
  const int n = std::snprintf(formatted, sizeof formatted, "%s", name);
  if (n < 0 || n >= static_cast<int>(sizeof formatted)) return 0;
  char expanded[FILE_PATH_SIZE];
  if (!FILE_expandPath(formatted, expanded)) return 0;
  if (std::strlen(expanded) >= HX_TEXTURE_NAME_SIZE) return 0;
  std::strcpy(out, expanded);
  return 1;
}

bool endsWithHxx(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 5 && strcasecmp(name + n - 4, ".hxx") == 0;
}

void addCycleFrames(HX_TEXTURE* t, int delta) {
  if (t->type != HX_TEXTYPE_CYCLE || !t->cycle) return;
  for (uint32_t i = 0; i < t->cycle->frameCount; i++) {
    if (delta > 0) t->cycle->frames[i].texture->refCount++;
    else HX_textureRelease(t->cycle->frames[i].texture);
  }
}

// The last resort for the default texture: 2x2 white, made in memory.
int makeBuiltinDefault(HX_TEXTURE* t) {
  if (!hx_d3dDevice) return 0;
  PfGfxTexture* tex = nullptr;
  if (PF_gfxCreateTexture(hx_d3dDevice, 2, 2, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &tex) != PF_GFX_OK)
    return 0;
  PfGfxLockedRect lr;
  if (PF_gfxTextureLockRect(tex, 0, &lr, nullptr, 0) == PF_GFX_OK) {
    for (int y = 0; y < 2; y++) std::memset(static_cast<uint8_t*>(lr.bits) + y * lr.pitch, 0xFF, 8);
    PF_gfxTextureUnlockRect(tex, 0);
  }
  t->deviceTexture = tex;
  t->source = HX_TEXSRC_FILE;
  t->type = HX_TEXTYPE_2D;
  t->width = t->height = 2;
  return 1;
}

HX_TEXTURE* newRecord() {
  if (!DB_getAllocateNew() && g_recreate) {
    HX_TEXTURE* t = g_recreate;
    g_recreate = nullptr;
    return t;
  }
  return static_cast<HX_TEXTURE*>(HX_alloc("HX_TEXTURE", sizeof(HX_TEXTURE), MEM_ZERO_FILL));
}

void clearLoaded(HX_TEXTURE* t) {
  HX_TEXTURE* next = t->next;
  const int16_t count = t->refCount;
  std::memset(t, 0, sizeof *t);
  t->next = next;
  t->refCount = count;
}

// Puts a loaded texture at the head of the list with count 0 unless its name
// is already there.
HX_TEXTURE* enter(HX_TEXTURE* t) {
  if (HX_TEXTURE* same = hx_textureFind(t->name)) {
    if (same != t) return same;
  } else {
    t->refCount = 0;
    t->next = *listHead();
    *listHead() = t;
  }
  return t;
}

// Finds or loads; in the last resort makes the built-in default.
HX_TEXTURE* getTexture(const char* name, int frames) {
  char expanded[HX_TEXTURE_NAME_SIZE];
  const int ok = expandName(name, expanded);
  HX_TEXTURE* t = ok ? hx_textureFind(expanded) : nullptr;
  if (!t) {
    HX_TEXTURE* loaded = ok ? HX_textureLoad(expanded) : nullptr;
    if (loaded) {
      t = enter(loaded);
    } else {
      char def[HX_TEXTURE_NAME_SIZE];
      const int defOk = expandName(HX_DEFAULT_TEXTURE, def);
      if (!defOk) std::strcpy(def, "default");
      // The default, once loaded, is taken from the list under the name just
      // expanded (models name missing textures often: one expansion fewer).
      HX_TEXTURE* held = defOk ? hx_textureFind(def) : nullptr;
      if (held) {
        t = held;
      } else if (!ok || strcasecmp(expanded, def) != 0) {
        return getTexture(HX_DEFAULT_TEXTURE, frames);
      } else {
        // The default itself cannot be loaded: it is tried once, then made here.
        HX_TEXTURE* d = newRecord();
        if (!d) DEBUG_ABORT("[HX] Out of memory for the default texture");
        clearLoaded(d);
        d->name = HX_strdup("HX_TEXTURE:filename", def, 0);
        if (!makeBuiltinDefault(d)) d->source = HX_TEXSRC_FILE, d->type = HX_TEXTYPE_2D;
        t = enter(d);
      }
    }
  }
  t->refCount++;
  if (frames) addCycleFrames(t, 1);
  return t;
}

}  // namespace

HX_TEXTURE* hx_textureFind(const char* expandedName) {
  for (HX_TEXTURE* t = *listHead(); t; t = t->next)
    if (t->name && strcasecmp(t->name, expandedName) == 0) return t;
  return nullptr;
}

void hx_textureUnlink(HX_TEXTURE* texture) {
  for (HX_TEXTURE** at = listHead(); *at; at = &(*at)->next)
    if (*at == texture) {
      *at = texture->next;
      texture->next = nullptr;
      return;
    }
}

HX_TEXTURE* HX_textureGet(const char* name) { return getTexture(name, 1); }

void hx_textureAddRef(HX_TEXTURE* texture) {
  texture->refCount++;
  addCycleFrames(texture, 1);
}

void hx_texturesFreeAll() {
  const int mode = DB_getAllocateNew();
  DB_setAllocateNew(1);
  for (int cycles = 1; cycles >= 0; cycles--) {
    for (;;) {
      HX_TEXTURE* t = *listHead();
      while (t && cycles && t->type != HX_TEXTYPE_CYCLE) t = t->next;
      if (!t) break;
      hx_textureUnlink(t);
      if (t->type == HX_TEXTYPE_CYCLE && t->cycle) {
        // Its frames are destroyed in the second pass, whatever their counts.
        MEM_free(t->cycle->frames);
        MEM_free(t->cycle);
        t->cycle = nullptr;
      }
      HX_textureDestroy(t);
    }
  }
  DB_setAllocateNew(mode);
}

HX_TEXTURE* hx_textureRecreate(HX_TEXTURE* record, const char* name) {
  char expanded[HX_TEXTURE_NAME_SIZE];
  if (expandName(name, expanded)) {
    if (HX_TEXTURE* same = hx_textureFind(expanded)) {
      if (same != record) {
        same->refCount++;
        return same;
      }
    }
    g_recreate = record;
    if (HX_textureLoad(expanded)) {
      g_recreate = nullptr;
      enter(record);
      record->refCount++;
      return record;
    }
  }
  // The name no longer loads: the record takes the default texture's data,
  // so that whoever holds it keeps a valid texture.
  char def[HX_TEXTURE_NAME_SIZE];
  g_recreate = record;
  HX_TEXTURE* t = expandName(HX_DEFAULT_TEXTURE, def) ? HX_textureLoad(def) : nullptr;
  g_recreate = nullptr;
  if (!t) {
    clearLoaded(record);
    makeBuiltinDefault(record);
  }
  MEM_free(record->name);
  record->name = HX_strdup("HX_TEXTURE:filename", name, 0);
  enter(record);
  record->refCount++;
  return record;
}

HX_TEXTURE* HX_textureLoad(const char* expandedName) {
  const bool cycle = endsWithHxx(expandedName);
  const bool missing = !cycle && knownMissing(expandedName);
  const int allocNew = DB_getAllocateNew();
  if (missing && allocNew) {
    // Fails as the lookup would, without a record made only to be freed.
    FILE_reportNotLoaded("texture", expandedName, "%s", kNoFile);
    return nullptr;
  }
  HX_TEXTURE* t = newRecord();
  if (!t) return nullptr;
  clearLoaded(t);
  t->name = HX_strdup("HX_TEXTURE:filename", expandedName, 0);
  int loaded = 0;
  if (cycle) {
    if (const char* why = FILE_whyUnreadable(expandedName, nullptr))
      FILE_reportNotLoaded("texture", expandedName, "%s", why);
    else if (!(loaded = hx_textureLoadCycle(t, expandedName)))
      FILE_reportNotLoaded("texture", expandedName, "the texture cycle or one of its frames is damaged");
  } else if (missing) {
    FILE_reportNotLoaded("texture", expandedName, "%s", kNoFile);
  } else {
    FileStamp stamp;
    const int stamped = FILE_takeStamp(expandedName, &stamp);
    // The name with each extension, looked up together: the first that
    // exists is the texture's file.
    constexpr int kCount = sizeof kExtensions / sizeof *kExtensions;
    char files[kCount][FILE_PATH_SIZE];
    const char* names[kCount];
    int named = 0;
    for (const char* ext : kExtensions) {
      const int n = std::snprintf(files[named], FILE_PATH_SIZE, "%s.%s", expandedName, ext);
      if (n >= 0 && n < FILE_PATH_SIZE) names[named] = files[named], named++;
    }
    const int found = FILE_firstExisting(names, named);
    if (found >= 0) {
      const char* file = names[found];
      loaded = hx_textureLoadFile(t, file);
      if (!loaded)
        FILE_reportNotLoaded("texture", file, "%s",
                             FILE_whyUnreadable(file, "the file is damaged or of a format not read here"));
    } else {
      if (stamped) rememberMissing(expandedName, stamp);
      FILE_reportNotLoaded("texture", expandedName, "%s", kNoFile);
    }
  }
  if (loaded) return t;
  MEM_free(t->name);
  t->name = nullptr;
  if (allocNew) MEM_free(t);
  return nullptr;
}

int hx_textureLoadFile(HX_TEXTURE* texture, const char* fileName) {
  const size_t n = std::strlen(fileName);
  if (n >= 4 && strcasecmp(fileName + n - 4, ".wim") == 0) return hx_wimLoad(texture, fileName);
  if (n >= 4 && strcasecmp(fileName + n - 4, ".wff") == 0) return hx_wffLoad(texture, fileName);
  uint32_t size = 0;
  uint8_t* data = hx_textureFileData(fileName, &size);
  if (!data || !hx_d3dDevice) {
    hx_textureFileFree(fileName, data);
    return 0;
  }
  PfGfxTexture* tex = nullptr;
  int32_t hr;
  if (std::strstr(fileName, "arial"))
    hr = PF_gfxCreateTextureFromFileInMemory(hx_d3dDevice, data, size, &tex);
  else
    hr = PF_gfxCreateTextureFromFileInMemoryEx(hx_d3dDevice, data, size, PF_GFX_FMT_DXT5, PF_GFX_POOL_MANAGED, &tex);
  hx_textureFileFree(fileName, data);
  if (hr != PF_GFX_OK || !tex) return 0;
  PfGfxSurfaceDesc desc;
  PF_gfxTextureGetLevelDesc(tex, 0, &desc);
  texture->deviceTexture = tex;
  texture->width = desc.width;
  texture->height = desc.height;
  texture->source = HX_TEXSRC_FILE;
  texture->type = HX_TEXTYPE_2D;
  return 1;
}

void HX_textureRelease(HX_TEXTURE* texture) {
  if (texture->refCount > 0) {
    texture->refCount--;
    addCycleFrames(texture, -1);
    return;
  }
  HX_TEXTURE** at = listHead();
  while (*at && *at != texture) at = &(*at)->next;
  if (!*at) DEBUG_ABORT("[HX] Could not delete the texture \"%s\" as it does not exist in the database!", texture->name);
  *at = texture->next;
  HX_textureDestroy(texture);
}

void HX_textureDestroy(HX_TEXTURE* texture) {
  if (texture->type == HX_TEXTYPE_CYCLE) {
    if (texture->cycle) {
      for (uint32_t i = 0; i < texture->cycle->frameCount; i++) HX_textureRelease(texture->cycle->frames[i].texture);
      MEM_free(texture->cycle->frames);
      MEM_free(texture->cycle);
      texture->cycle = nullptr;
    }
  } else if (texture->type != HX_TEXTYPE_NONE || texture->deviceTexture) {
    hx_textureFreeDevice(texture);
  }
  if (texture->fileData) MEM_free(texture->fileData);
  texture->fileData = nullptr;
  texture->fileDataSize = 0;
  MEM_free(texture->name);
  texture->name = nullptr;
  if (DB_getAllocateNew()) MEM_free(texture);
}

void hx_textureFreeDevice(HX_TEXTURE* texture) {
  if (texture->source == HX_TEXSRC_FILE) {
    if (texture->paletteTable) {
      if (texture->converted) {
        for (uint32_t i = 0; i < texture->paletteCount; i++)
          if (texture->paletteTable[i]) PF_gfxRelease(texture->paletteTable[i]);
      } else {
        // The device texture is separate from the colours of the palettes.
        if (texture->deviceTexture) PF_gfxRelease(texture->deviceTexture);
        MEM_free(texture->paletteTable[0]);
      }
      MEM_free(texture->paletteTable);
      texture->paletteTable = nullptr;
      texture->paletteCount = 0;
    } else if (texture->deviceTexture) {
      PF_gfxRelease(texture->deviceTexture);
    }
  } else if (texture->source == HX_TEXSRC_SURFACE) {
    if (texture->surface) texture->surface->texture = nullptr;
    texture->surface = nullptr;
  } else {
    DEBUG_ABORT("The 'delete data' method is not implemented for this type of texture!");
  }
  texture->deviceTexture = nullptr;
}

int hx_textureConvert(void** deviceTexture, uint32_t levels, uint32_t format) {
  if (!*deviceTexture || !hx_d3dDevice || !hx_textureFormatSupported(format)) return 0;
  auto* old = static_cast<PfGfxTexture*>(*deviceTexture);
  PfGfxSurfaceDesc desc;
  if (PF_gfxTextureGetLevelDesc(old, 0, &desc) != PF_GFX_OK) return 0;  // a cube map stays as it is
  if (format == desc.format) return 0;
  uint32_t w = desc.width, h = desc.height;
  if (format >= PF_GFX_FMT_DXT1 && ((w | h) & 3)) return 0;  // a compressed texture needs whole blocks
  PfGfxTexture* tex = nullptr;
  if (PF_gfxCreateTexture(hx_d3dDevice, w, h, levels, 0, format, PF_GFX_POOL_MANAGED, &tex) != PF_GFX_OK) return 0;
  bool copied = true;
  for (uint32_t i = 0; i < levels && copied; i++) {
    PfGfxSurface* from = nullptr;
    PfGfxSurface* to = nullptr;
    copied = PF_gfxTextureGetSurfaceLevel(old, i, &from) == PF_GFX_OK &&
             PF_gfxTextureGetSurfaceLevel(tex, i, &to) == PF_GFX_OK && PF_gfxLoadSurfaceFromSurface(to, from) == PF_GFX_OK;
    if (from) PF_gfxRelease(from);
    if (to) PF_gfxRelease(to);
  }
  if (!copied) {
    // A format the copy cannot read (palette indices): the texture stays as it was.
    PF_gfxRelease(tex);
    return 0;
  }
  PF_gfxRelease(old);
  *deviceTexture = tex;
  return 1;
}

uint8_t* hx_textureFileData(const char* path, uint32_t* size) {
  *size = 0;
  if (hx_streamExists(path) && hx_streamIsDone(path)) {
    auto* data = static_cast<uint8_t*>(hx_streamData(path));
    hx_streamRemove(path);
    if (data) *size = MEM_getSize(data);
    return data;
  }
  const uint32_t n = FILE_getPathSize(path);
  auto* data = static_cast<uint8_t*>(HX_alloc("texture file", n ? n : 1, 0));
  if (!data) return nullptr;
  if (FILE_readToBuffer(path, data, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) {
    MEM_free(data);
    return nullptr;
  }
  *size = n;
  return data;
}

void hx_textureFileFree(const char*, uint8_t* data) {
  if (data) MEM_free(data);
}
