// The graphics front end's resources: textures, surfaces, vertex and index
// buffers with their CPU copies and locks, vertex declarations and shaders,
// formats and vertex sizes.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/gfx_local.h"

// ---------------------------------------------------------------------------
// Formats.

int gfx_formatInfo(uint32_t format, GfxFormatInfo* out) {
  *out = {0, 0, 0, 0};
  // The record was zeroed first, so an unknown format leaves bytes at 0 and every flag clear, even
  // for a caller that ignores the answer.
  switch (format) {
    case PF_GFX_FMT_R3G3B2:
    case PF_GFX_FMT_A8:
    case PF_GFX_FMT_P8:
    case PF_GFX_FMT_L8:
    case PF_GFX_FMT_A4L4:
      out->bytes = 1;
      return 1;
    case PF_GFX_FMT_R5G6B5:
    case PF_GFX_FMT_X1R5G5B5:
    case PF_GFX_FMT_A1R5G5B5:
    case PF_GFX_FMT_A4R4G4B4:
    case PF_GFX_FMT_A8R3G3B2:
    case PF_GFX_FMT_X4R4G4B4:
    case PF_GFX_FMT_A8P8:
    case PF_GFX_FMT_A8L8:
    case PF_GFX_FMT_V8U8:
    case PF_GFX_FMT_L6V5U5:
    case PF_GFX_FMT_UYVY:
    case PF_GFX_FMT_YUY2:
    // Index formats are answered here like any pixel format, so code that wants a colour or
    // texture format has to exclude them itself, as isColour and createTexture do.
    case PF_GFX_FMT_INDEX16:
      out->bytes = 2;
      return 1;
    case PF_GFX_FMT_R8G8B8:
      out->bytes = 3;
      return 1;
    case PF_GFX_FMT_A8R8G8B8:
    case PF_GFX_FMT_X8R8G8B8:
    case PF_GFX_FMT_A2B10G10R10:
    case PF_GFX_FMT_A8B8G8R8:
    case PF_GFX_FMT_X8B8G8R8:
    case PF_GFX_FMT_G16R16:
    case PF_GFX_FMT_A2R10G10B10:
    case PF_GFX_FMT_X8L8V8U8:
    case PF_GFX_FMT_Q8W8V8U8:
    case PF_GFX_FMT_V16U16:
    case PF_GFX_FMT_W11V11U10:
    case PF_GFX_FMT_A2W10V10U10:
    case PF_GFX_FMT_INDEX32:
      out->bytes = 4;
      return 1;
    case PF_GFX_FMT_A16B16G16R16:
      out->bytes = 8;
      return 1;
    // From here to DXT5, bytes counts a whole 4x4 block and not a pixel. A row of a 256 pixel wide
    // DXT1 surface is 64 blocks of 8 bytes, so 512 bytes.
    case PF_GFX_FMT_DXT1:
      *out = {8, 1, 0, 0};
      return 1;
    case PF_GFX_FMT_DXT2:
    case PF_GFX_FMT_DXT3:
    case PF_GFX_FMT_DXT4:
    case PF_GFX_FMT_DXT5:
      *out = {16, 1, 0, 0};
      return 1;
    // The depth flag does more than describe the format: gfx_fillSurface stores the value for such
    // a surface as given, without packing it as a colour, and isColour refuses it.
    case PF_GFX_FMT_D16_LOCKABLE:
    case PF_GFX_FMT_D16:
      *out = {2, 0, 1, 0};
      return 1;
    case PF_GFX_FMT_D15S1:
      *out = {2, 0, 1, 1};
      return 1;
    case PF_GFX_FMT_D32:
    case PF_GFX_FMT_D24X8:
      *out = {4, 0, 1, 0};
      return 1;
    case PF_GFX_FMT_D24S8:
    case PF_GFX_FMT_D24X4S4:
      *out = {4, 0, 1, 1};
      return 1;
  }
  return 0;
}

namespace {

// Anything known that is neither depth nor index data passes, and that includes the compressed
// formats. A caller that can't take blocks must look at the block flag as well.
bool isColour(uint32_t format) {
  GfxFormatInfo fi;
  return gfx_formatInfo(format, &fi) && !fi.depth && format != PF_GFX_FMT_INDEX16 && format != PF_GFX_FMT_INDEX32;
}

// Taking 1 away flips the lowest set bit and those below it, so the masked result is 0 when just
// one bit was set: 64 & 63 is 0, but 96 & 95 is 64. Zero is refused by the first test.
bool pow2(uint32_t v) { return v && !(v & (v - 1)); }

// Counts the levels down to 1x1, halving each side with rounding down and holding a side at 1 once
// it gets there. 256x64 takes 8 halvings and so has 9 levels; 5x5 goes 5, 2, 1 and has 3.
uint32_t fullChain(uint32_t w, uint32_t h) {
  uint32_t n = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    n++;
  }
  return n;
}

// The 16-bit forms of an A8R8G8B8 colour.
uint32_t packColour(uint32_t format, uint32_t argb) {
  // Each channel is cut to its width by dropping low bits, without rounding. For R5G6B5,
  // 0xFFFF8000 has r 255, g 128 and b 0, which become 31, 32 and 0, packed as 0xFC00.
  uint32_t a = argb >> 24, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  switch (format) {
    case PF_GFX_FMT_R5G6B5: return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    // Both formats share one packing, so the unused top bit of X1R5G5B5 receives the top bit of
    // alpha too. The same holds for the top four bits of X4R4G4B4 below.
    case PF_GFX_FMT_X1R5G5B5:
    case PF_GFX_FMT_A1R5G5B5: return (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case PF_GFX_FMT_A4R4G4B4:
    case PF_GFX_FMT_X4R4G4B4: return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
    // Red and blue trade places here: 0x80FF0000 becomes 0x800000FF.
    case PF_GFX_FMT_A8B8G8R8:
    case PF_GFX_FMT_X8B8G8R8: return a << 24 | b << 16 | g << 8 | r;
  }
  // A format without a case gets the word unchanged, which for A8R8G8B8 is already the pixel.
  return argb;
}

// The driver writes its handle straight into the object. gfx_killObject later uses that field to
// decide whether there is a backend resource to destroy.
int32_t makeBackendResource(PfGfxDevice* d, GfxObject* o, const PfGfxResourceInfo& info) {
  return d->driver->createResource(d->handle, &info, &o->handle);
}

// The start of a creating call: the device checked and the result pointer cleared.
#define CREATE_CHECK(call, ...)                                        \
  GfxCall c;                                                           \
  gfx_beginArgs(&c, PF_GFXCALL_##call, PF_gfxArg(device), __VA_ARGS__); \
  if (!gfx_check(&c, device, GK_DEVICE)) return PF_GFX_INVALIDCALL;    \
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no result pointer"); \
  *out = nullptr

// A new resource is counted against its device (and holds it).
void adopt(PfGfxDevice* d, GfxObject* o, uint32_t pool) {
  // Call this once creation has fully succeeded. The failure paths kill an object that was never
  // adopted, and since its defaultPool is still 0, gfx_killObject leaves the device's count alone.
  // gfx_killObject takes back the default pool count but not this reference on the device.
  d->refs++;
  if (pool == PF_GFX_POOL_DEFAULT) {
    o->defaultPool = 1;
    d->defaultAlive++;
  }
}

// The pool rules every resource shares.
const char* poolProblem(uint32_t usage, uint32_t pool) {
  // Null means no problem; otherwise the text is the reason given in the refusal. The comparison
  // relies on the scratch pool having the highest number of the known pools.
  if (pool > PF_GFX_POOL_SCRATCH) return "an unknown pool";
  if ((usage & (PF_GFX_USAGE_RENDERTARGET | PF_GFX_USAGE_DEPTHSTENCIL)) && pool != PF_GFX_POOL_DEFAULT)
    return "a target outside the default pool";
  if ((usage & PF_GFX_USAGE_DYNAMIC) && pool == PF_GFX_POOL_MANAGED) return "a dynamic resource in the managed pool";
  return nullptr;
}

// Shared by surfaces and buffers. Null means the flags are acceptable for a resource of this
// usage. The dynamic rule is tested first, so a static resource locked with discard and read-only
// is refused for not being dynamic.
const char* lockFlagProblem(uint32_t usage, uint32_t flags) {
  if ((flags & (PF_GFX_LOCK_DISCARD | PF_GFX_LOCK_NOOVERWRITE)) && !(usage & PF_GFX_USAGE_DYNAMIC))
    return "discard or no-overwrite on a resource that is not dynamic";
  if ((flags & PF_GFX_LOCK_DISCARD) && (flags & PF_GFX_LOCK_READONLY)) return "discard and read-only together";
  return nullptr;
}

}  // namespace

// The table is indexed by the type number, so its entries must stay in the order of the type
// constants. A type past the unused one answers 0 instead of reading beyond the table.
uint32_t gfx_declTypeSize(uint8_t type) {
  static const uint8_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0};
  return type <= PF_GFX_DECLTYPE_UNUSED ? sizes[type] : 0;
}

// ---------------------------------------------------------------------------
// Surface bytes. Large CPU copies come straight from the system as fresh
// pages, which are zero: nothing clears them (the heap clears memory it hands
// out again), and a page is only taken when first written. Under
// AddressSanitizer they stay on the heap, where overruns are caught.

#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
constexpr size_t kPagedBitsFrom = SIZE_MAX;
#else
// allocBits and freeBits both compare against this limit, so the two must agree on it. A 256x256
// surface of 4 bytes a pixel is exactly 262144 bytes and already gets pages of its own.
constexpr size_t kPagedBitsFrom = 256 * 1024;
#endif

// Returns zeroed memory on both paths, which gfx_allocSurfaceBits relies on when it marks a new
// surface as holding 0 all over.
static uint8_t* allocBits(size_t bytes) {
  // A request for 0 bytes still takes one, so a null result means that memory ran out and nothing
  // else.
  if (bytes < kPagedBitsFrom) return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure with MAP_FAILED, which is not null, so it is translated for callers that
  // test for null.
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// The size must be the one given to allocBits: it decides between the heap and munmap, and munmap
// needs the length. This is why a surface keeps its byte count next to the pointer.
static void freeBits(uint8_t* bits, size_t bytes) {
  if (!bits) return;
  if (bytes < kPagedBitsFrom)
    std::free(bits);
  else
    munmap(bits, bytes);
}

// ---------------------------------------------------------------------------
// Object data.

void gfx_killObject(GfxObject* o) {
  // A second kill does nothing. Without this test the default pool count would drop twice and the
  // record would be retired twice.
  if (o->dead) return;
  o->dead = 1;
  o->refs = 0;
  PfGfxDevice* d = o->device;
  switch (o->kind) {
    case GK_SURFACE: {
      PfGfxSurface* s = static_cast<PfGfxSurface*>(o);
      // The bytes go but the record stays, so the pointer is cleared. gfx_fillSurface returns at
      // once when it finds it null.
      freeBits(s->bits, s->bytes);
      s->bits = nullptr;
      // The surfaces of a texture have no backend handle of their own and skip this; the texture's
      // single handle covers them. A device that has no backend handle is not called either.
      if (o->handle && d && d->handle) d->driver->destroyResource(d->handle, o->handle);
      break;
    }
    case GK_TEXTURE:
    case GK_CUBE: {
      GfxTexture* t = static_cast<GfxTexture*>(o);
      if (t->surfaces) {
        // The levels die with their texture, and each is retired as a record of its own. Empty
        // entries occur when createTexture gave up part way, which is also why the array starts
        // out zeroed.
        for (uint32_t i = 0; i < t->levels * t->faces; i++)
          if (t->surfaces[i]) gfx_killObject(t->surfaces[i]);
        // This frees the array of pointers, not the surface records it pointed to; those now
        // belong to the factory's kept records.
        std::free(t->surfaces);
        t->surfaces = nullptr;
      }
      if (o->handle && d && d->handle) d->driver->destroyResource(d->handle, o->handle);
      break;
    }
    case GK_VERTEXBUFFER:
    case GK_INDEXBUFFER: {
      GfxBuffer* b = static_cast<GfxBuffer*>(o);
      std::free(b->bits);
      b->bits = nullptr;
      if (o->handle && d && d->handle) d->driver->destroyResource(d->handle, o->handle);
      break;
    }
    case GK_VERTEXSHADER:
    case GK_PIXELSHADER: {
      GfxShader* sh = static_cast<GfxShader*>(o);
      // The tokens are the shader's own copy made in createShader, so freeing them does not touch
      // the creator's array.
      std::free(sh->tokens);
      sh->tokens = nullptr;
      if (o->handle && d && d->handle) d->driver->destroyShader(d->handle, o->handle);
      break;
    }
    default:
      break;
  }
  // A device keeps its backend handle here, while every other kind has just had its resource
  // destroyed and must not hold on to a stale one.
  o->handle = o->kind == GK_DEVICE ? o->handle : nullptr;
  // The flag is set by adopt, so this lowers the count just for objects that raised it. Levels of
  // a texture are not adopted themselves, and the texture counts once however many it has.
  if (o->defaultPool && d) {
    d->defaultAlive--;
    o->defaultPool = 0;
  }
  // Retiring comes last because it hands the record over to the factory's kept list, so all the
  // clean-up that needs the object's fields has to be done by now.
  if (o->kind != GK_DEVICE && o->kind != GK_FACTORY) gfx_retireObject(o);
}

// ---------------------------------------------------------------------------
// Surfaces.

int32_t gfx_allocSurfaceBits(PfGfxSurface* s) {
  // The format, width and height in the description must be set before this call, as the pitch and
  // the size are worked out from them.
  GfxFormatInfo fi;
  gfx_formatInfo(s->desc.format, &fi);
  uint32_t rows;
  if (fi.block) {
    // Sides are rounded up to whole blocks: a 10x10 DXT5 surface has 3 blocks across and 3 down,
    // so a pitch of 48 bytes and 144 bytes in all. The same rounding gives a 1x1 level one full
    // block.
    s->pitch = static_cast<int32_t>((s->desc.width + 3) / 4 * fi.bytes);
    rows = (s->desc.height + 3) / 4;
  } else {
    // Rows are packed with no padding, so 5 pixels of 3 bytes give a pitch of 15. writePixels
    // makes use of this when it fills adjacent rows as one run.
    s->pitch = static_cast<int32_t>(s->desc.width * fi.bytes);
    rows = s->desc.height;
  }
  s->bytes = static_cast<size_t>(s->pitch) * rows;
  s->bits = allocBits(s->bytes);
  // The new memory is all zero, so the surface may claim the value 0 from the start. A first clear
  // to 0 then returns early in fillPattern without touching a byte.
  s->uniform = 1;
  s->pending = 0;
  s->pattern = 0;
  return s->bits ? PF_GFX_OK : PF_GFX_E_OUTOFMEMORY;
}

// Makes the record and the CPU copy but no backend resource. Texture levels use it as it is, since
// the texture has the resource; gfx_makeSurface adds one for a surface that stands alone.
static PfGfxSurface* newSurface(PfGfxDevice* d, const GfxCall* c, uint32_t width, uint32_t height, uint32_t format,
                                uint32_t usage, uint32_t pool) {
  PfGfxSurface* s = static_cast<PfGfxSurface*>(gfx_newRecord(d->factory, GK_SURFACE));
  if (!s) return nullptr;
  gfx_initObject(s, GK_SURFACE, d->factory, d, c);
  s->desc = {format, PF_GFX_RTYPE_SURFACE, usage, pool, 0, 0, width, height};
  // The object has been initialised by now, so it has to go through gfx_killObject and can't
  // simply be handed back with gfx_dropRecord.
  if (gfx_allocSurfaceBits(s) != PF_GFX_OK) {
    gfx_killObject(s);
    return nullptr;
  }
  return s;
}

// Returns a surface that is not yet adopted: the caller must count it against the device. Null
// stands for lack of memory as well as for a driver that refused, so callers choose the error code
// themselves.
PfGfxSurface* gfx_makeSurface(PfGfxDevice* d, const GfxCall* c, uint32_t width, uint32_t height, uint32_t format,
                              uint32_t usage, uint32_t pool) {
  PfGfxSurface* s = newSurface(d, c, width, height, format, usage, pool);
  if (!s) return nullptr;
  // The two ones are the level and face counts, and the last field is a byte length, which is 0
  // for anything but a buffer.
  PfGfxResourceInfo info = {PF_GFX_RTYPE_SURFACE, width, height, 1, 1, format, usage, pool, 0};
  if (makeBackendResource(d, s, info) != PF_GFX_OK) {
    gfx_killObject(s);
    return nullptr;
  }
  return s;
}

// Writes the pixel `px` of `bytes` bytes over [left, right) x [top, bottom).
static void writePixels(PfGfxSurface* s, const uint8_t* px, uint32_t bytes, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) {
  // The rectangle must already be clipped and not empty, as nothing is checked here. The function
  // writes the CPU copy directly and leaves uniform and pending to its callers.
  size_t rowBytes = static_cast<size_t>(right - left) * bytes;
  uint8_t* first = s->bits + static_cast<size_t>(top) * s->pitch + static_cast<size_t>(left) * bytes;
  // A value whose bytes are all alike (black, white, the far depth) is set
  // byte by byte: whole rows at once, the whole block when rows are adjacent.
  bool alike = true;
  // The test looks at bytes, not channels: 0 and 0xFFFFFFFF pass, while 0xFF000000 does not and
  // takes the copying path further down.
  for (uint32_t i = 1; i < bytes; i++) alike = alike && px[i] == px[0];
  if (alike) {
    // A run as long as the pitch means the rectangle spans the full width, so there is no gap
    // between its rows and one memset covers them all.
    if (rowBytes == static_cast<size_t>(s->pitch)) {
      std::memset(first, px[0], rowBytes * static_cast<size_t>(bottom - top));
    } else {
      for (int32_t y = top; y < bottom; y++)
        std::memset(s->bits + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(left) * bytes, px[0], rowBytes);
    }
    return;
  }
  // The first row pixel by pixel, the others copied from it.
  if (bytes == 4) {
    // The common 4-byte pixel gets a loop with a constant copy size, which compilers can turn into
    // a plain store. Using memcpy also avoids any demand on the alignment or type of the bytes.
    uint32_t word;
    std::memcpy(&word, px, 4);
    for (int32_t x = 0; x < right - left; x++) std::memcpy(first + 4 * x, &word, 4);
  } else {
    for (int32_t x = 0; x < right - left; x++) std::memcpy(first + x * bytes, px, bytes);
  }
  // Rows can't overlap, because a row is at most one pitch long, so memcpy is allowed here.
  for (int32_t y = top + 1; y < bottom; y++)
    std::memcpy(s->bits + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(left) * bytes, first, rowBytes);
}

// Writes a noted fill at the moment someone needs the bytes. uniform stays set afterwards, since
// the bytes do hold one value, and a later fill with the same value can still be skipped.
uint8_t* gfx_surfaceBits(PfGfxSurface* s) {
  if (s->pending) {
    s->pending = 0;
    GfxFormatInfo fi;
    gfx_formatInfo(s->desc.format, &fi);
    // Eight bytes are enough: fills are noted for uncompressed formats alone, and the widest of
    // those has 8 bytes a pixel.
    uint8_t px[8];
    std::memcpy(px, &s->pattern, sizeof px);
    writePixels(s, px, fi.bytes, 0, 0, static_cast<int32_t>(s->desc.width), static_cast<int32_t>(s->desc.height));
  }
  return s->bits;
}

// Gives the pixel value `pattern` (its `bytes` bytes in order) to
// [left, right) x [top, bottom), inside the surface. A surface that holds the
// value all over already is not filled again, and a fill of the whole
// surface is only noted: its bytes are written when something first reads or
// writes them (gfx_surfaceBits). A fresh surface cleared to 0 keeps its pages
// untouched, and clears repeated with nothing read or written between cost
// nothing.
static void fillPattern(PfGfxSurface* s, uint64_t pattern, uint32_t bytes, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) {
  // This also holds while the earlier fill is still pending. Comparing all 64 bits works because
  // the bytes beyond the pixel's size are 0 in every pattern, starting with the one
  // gfx_fillSurface builds.
  if (s->uniform && s->pattern == pattern) return;
  // Nothing of the old contents survives a fill of the whole surface, so an earlier pending fill
  // can be replaced without ever being written.
  if (left == 0 && top == 0 && right == static_cast<int32_t>(s->desc.width) &&
      bottom == static_cast<int32_t>(s->desc.height)) {
    s->uniform = s->pending = 1;
    s->pattern = pattern;
    return;
  }
  // A pending fill of the whole surface must be written before part of it changes. If red is noted
  // and a 10x10 corner is then filled blue, leaving red for later would wipe out the corner.
  gfx_surfaceBits(s);
  // After a partial fill with another value the surface no longer holds one value, and leaving the
  // flag set would let a later fill be skipped wrongly.
  s->uniform = 0;
  uint8_t px[8];
  std::memcpy(px, &pattern, sizeof px);
  writePixels(s, px, bytes, left, top, right, bottom);
}

// Changes the CPU copy alone and clips the rectangle, where lockSurface would refuse it. The
// rectangle must not be null. For colour formats the value is A8R8G8B8, for depth formats it is
// the raw stored value.
void gfx_fillSurface(PfGfxSurface* s, const PfRect* rect, uint32_t value) {
  GfxFormatInfo fi;
  gfx_formatInfo(s->desc.format, &fi);
  // One pixel value can't be written into 4x4 blocks, so compressed surfaces are left as they are,
  // as is a surface whose bytes have been freed.
  if (fi.block || !s->bits) return;
  if (!fi.depth) value = packColour(s->desc.format, value);
  uint8_t px[8];
  // The low byte comes first, so the 16-bit value 0xFC00 is stored as 00 FC. For 8-byte pixels the
  // index wraps after four, which writes the 32-bit value twice.
  for (uint32_t i = 0; i < fi.bytes; i++) px[i] = static_cast<uint8_t>(value >> (8 * (i % 4)));
  // On a surface 16 pixels wide, a rectangle from -5 to 20 becomes 0 to 16. One that lies wholly
  // outside ends up with left not below right and is dropped two steps later.
  int32_t left = rect->left < 0 ? 0 : rect->left, top = rect->top < 0 ? 0 : rect->top;
  int32_t right = rect->right < static_cast<int32_t>(s->desc.width) ? rect->right : static_cast<int32_t>(s->desc.width);
  int32_t bottom = rect->bottom < static_cast<int32_t>(s->desc.height) ? rect->bottom : static_cast<int32_t>(s->desc.height);
  if (left >= right || top >= bottom) return;
  // Starting from 0 keeps the bytes beyond the pixel's size at 0, which the comparison in
  // fillPattern needs.
  uint64_t pattern = 0;
  std::memcpy(&pattern, px, fi.bytes);
  fillPattern(s, pattern, fi.bytes, left, top, right, bottom);
}

namespace {

// The surface kinds that can be locked.
const char* surfaceLockProblem(const PfGfxSurface* s) {
  // Null means the surface may be locked; otherwise the text completes the refusal in lockSurface.
  // The order matters: depth usage and the back buffer have rules of their own and are decided
  // before the general rule for pools.
  const PfGfxDevice* d = s->device;
  if (s->desc.usage & PF_GFX_USAGE_DEPTHSTENCIL)
    return s->desc.format == PF_GFX_FMT_D16_LOCKABLE ? nullptr : "a depth surface that is not lockable";
  if (s == d->backBuffer) return (d->params.flags & 1) ? nullptr : "the back buffer, made without the lockable flag";
  // Outside the default pool every surface that reaches this test can be locked. Inside it, the
  // surface has to be dynamic or have been made with the lockable argument.
  if (s->desc.pool != PF_GFX_POOL_DEFAULT) return nullptr;
  if (s->desc.usage & PF_GFX_USAGE_DYNAMIC) return nullptr;
  if (s->lockable) return nullptr;
  return "a surface of the default pool that is neither dynamic nor lockable";
}

int32_t lockSurface(GfxCall* c, PfGfxSurface* s, PfGfxLockedRect* out, const PfRect* rect, uint32_t flags) {
  if (!out) return gfx_refuse(c, PF_GFX_INVALIDCALL, "no record to fill");
  // The record is cleared before any check, so after a refusal the caller finds a null pointer and
  // not one left from an earlier lock.
  out->bits = nullptr;
  out->pitch = 0;
  const char* problem = surfaceLockProblem(s);
  if (problem) return gfx_refuse(c, PF_GFX_INVALIDCALL, "locks %s (made by %s)", problem, s->origin);
  problem = lockFlagProblem(s->desc.usage, flags);
  if (problem) return gfx_refuse(c, PF_GFX_INVALIDCALL, "%s", problem);
  // There is one lock for each surface, whatever the rectangle, because a single rectangle and a
  // single set of flags are remembered for the unlock.
  if (s->locked) return gfx_refuse(c, PF_GFX_INVALIDCALL, "the surface is already locked (made by %s)", s->origin);
  PfRect r = {0, 0, static_cast<int32_t>(s->desc.width), static_cast<int32_t>(s->desc.height)};
  if (rect) {
    // The signs are tested before the casts to unsigned. As left and top are at least 0 and right
    // and bottom lie beyond them, the casts can't turn a negative number into a large one.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<uint32_t>(rect->right) > s->desc.width || static_cast<uint32_t>(rect->bottom) > s->desc.height)
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "rectangle %d,%d-%d,%d outside the %ux%u surface", rect->left, rect->top,
                        rect->right, rect->bottom, s->desc.width, s->desc.height);
    r = *rect;
  }
  GfxFormatInfo fi;
  gfx_formatInfo(s->desc.format, &fi);
  size_t at;
  if (fi.block) {
    // Only the top left corner has to lie on a block, since it decides the address; the right and
    // bottom edges are free.
    if ((r.left | r.top) & 3) return gfx_refuse(c, PF_GFX_INVALIDCALL, "a compressed rectangle not on 4x4 blocks");
    // In a DXT1 surface with a pitch of 512, a rectangle starting at left 4 and top 8 begins at 2
    // * 512 + 1 * 8, which is byte 1032.
    at = static_cast<size_t>(r.top / 4) * s->pitch + static_cast<size_t>(r.left / 4) * fi.bytes;
  } else {
    at = static_cast<size_t>(r.top) * s->pitch + static_cast<size_t>(r.left) * fi.bytes;
  }
  s->locked = 1;
  // The rectangle and flags are kept because the unlock call brings neither, and unlockSurface
  // needs both to decide whether and what to upload.
  s->lockRect = r;
  s->lockFlags = flags;
  // A noted fill has to be written before the pointer is handed out, as the caller reads and
  // writes the bytes without any further call here.
  gfx_surfaceBits(s);
  // Writes through the pointer can't be observed, so a lock that permits them ends the claim of
  // one value at once, even if the caller then writes nothing. A read-only lock keeps it.
  if (!(flags & PF_GFX_LOCK_READONLY)) s->uniform = 0;
  // The pointer is at the rectangle's first pixel or block, but the pitch is that of the whole
  // surface, so the caller steps down rows as if it had locked everything.
  out->bits = s->bits + at;
  out->pitch = s->pitch;
  return gfx_done(c, PF_GFX_OK);
}

int32_t unlockSurface(GfxCall* c, PfGfxSurface* s) {
  if (!s->locked) return gfx_refuse(c, PF_GFX_INVALIDCALL, "the surface is not locked (made by %s)", s->origin);
  s->locked = 0;
  PfGfxDevice* d = s->device;
  // The driver sees changes to the CPU copy at unlock and not before. After a read-only lock
  // nothing is sent.
  if (!(s->lockFlags & PF_GFX_LOCK_READONLY)) {
    // A texture level has no backend handle, so its texture's handle is used and the sub number
    // tells the driver which face and level is meant. For a lone surface the number is 0 in a
    // fresh record.
    void* handle = s->container ? s->container->handle : s->handle;
    // The pointer passed is the start of the surface and not of the rectangle; the locked
    // rectangle goes along separately. unlockBuffer does it the other way and passes the start of
    // the range.
    d->driver->upload(d->handle, handle, s->sub, &s->lockRect, 0, 0, s->bits, s->pitch);
  }
  return gfx_done(c, PF_GFX_OK);
}

}  // namespace

int32_t PF_gfxSurfaceGetDesc(PfGfxSurface* surface, PfGfxSurfaceDesc* out) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_SurfaceGetDesc, PF_gfxArg(surface), PF_gfxArg(out));
  // gfx_check has already ended the call as refused when it answers 0, so the function returns
  // without gfx_done. The other entry points follow the same pattern.
  if (!gfx_check(&c, surface, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  *out = surface->desc;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxSurfaceLockRect(PfGfxSurface* surface, PfGfxLockedRect* out, const PfRect* rect, uint32_t flags) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_SurfaceLockRect, PF_gfxArg(surface), PF_gfxArg(out), PF_gfxArg(rect), flags);
  if (!gfx_check(&c, surface, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  return lockSurface(&c, surface, out, rect, flags);
}

int32_t PF_gfxSurfaceUnlockRect(PfGfxSurface* surface) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_SurfaceUnlockRect, PF_gfxArg(surface));
  if (!gfx_check(&c, surface, GK_SURFACE)) return PF_GFX_INVALIDCALL;
  return unlockSurface(&c, surface);
}

// Neither checked nor traced, so the surface must be alive. Ask again after each fill: a fill of
// the whole surface may be noted without changing the bytes, and a pointer kept from before would
// show the old ones until then.
const uint8_t* PF_gfxSurfaceBytes(PfGfxSurface* surface, int32_t* pitch) {
  if (pitch) *pitch = surface->pitch;
  return gfx_surfaceBits(surface);
}

int32_t PF_gfxCreateRenderTarget(PfGfxDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                 uint32_t multiSample, uint32_t multiSampleQuality, int32_t lockable,
                                 PfGfxSurface** out) {
  // Once this has passed, the caller's pointer is null, so each later return that does not set it
  // reports no surface.
  CREATE_CHECK(CreateRenderTarget, width, height, format, multiSample, multiSampleQuality,
               static_cast<uint32_t>(lockable), PF_gfxArg(out));
  if (!width || !height) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "size %ux%u", width, height);
  if (!isColour(format)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "format %u is not a colour format", format);
  if (multiSample != PF_GFX_MULTISAMPLE_NONE) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "multisampling is not offered");
  PfGfxSurface* s = gfx_makeSurface(device, &c, width, height, format, PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
  // Every failure of gfx_makeSurface gets this one code. It ends with gfx_done and not gfx_refuse,
  // because the arguments were valid and the fault is not the caller's.
  if (!s) return gfx_done(&c, PF_GFX_OUTOFVIDEOMEMORY);
  // surfaceLockProblem looks at this flag. Without it this surface could not be locked, as it is
  // in the default pool and not dynamic.
  s->lockable = lockable != 0;
  adopt(device, s, PF_GFX_POOL_DEFAULT);
  *out = s;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxCreateDepthStencilSurface(PfGfxDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                        uint32_t multiSample, uint32_t multiSampleQuality, int32_t discard,
                                        PfGfxSurface** out) {
  CREATE_CHECK(CreateDepthStencilSurface, width, height, format, multiSample, multiSampleQuality,
               static_cast<uint32_t>(discard), PF_gfxArg(out));
  GfxFormatInfo fi;
  if (!width || !height) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "size %ux%u", width, height);
  // An unknown format and a known one that holds no depth are refused alike; the record is filled
  // by the first test before the second reads it.
  if (!gfx_formatInfo(format, &fi) || !fi.depth)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "format %u is not a depth format", format);
  if (multiSample != PF_GFX_MULTISAMPLE_NONE) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "multisampling is not offered");
  // Whether a depth format is offered may depend on the display, so the driver is asked with the
  // desktop's format next to it.
  if (device->driver->checkDeviceFormat(device->adapter, device->deviceType, device->desktop.format,
                                        PF_GFX_USAGE_DEPTHSTENCIL, PF_GFX_RTYPE_SURFACE, format) != PF_GFX_OK)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "depth format %u is not offered", format);
  PfGfxSurface* s = gfx_makeSurface(device, &c, width, height, format, PF_GFX_USAGE_DEPTHSTENCIL, PF_GFX_POOL_DEFAULT);
  if (!s) return gfx_done(&c, PF_GFX_OUTOFVIDEOMEMORY);
  adopt(device, s, PF_GFX_POOL_DEFAULT);
  *out = s;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxCreateOffscreenPlainSurface(PfGfxDevice* device, uint32_t width, uint32_t height, uint32_t format,
                                          uint32_t pool, PfGfxSurface** out) {
  CREATE_CHECK(CreateOffscreenPlainSurface, width, height, format, pool, PF_gfxArg(out));
  if (!width || !height) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "size %ux%u", width, height);
  if (!isColour(format)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "format %u is not a colour format", format);
  // A plain surface may be in the default, system memory or scratch pool. The managed one is
  // refused by name, and numbers past scratch are unknown.
  if (pool > PF_GFX_POOL_SCRATCH || pool == PF_GFX_POOL_MANAGED)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "pool %u for a plain surface", pool);
  PfGfxSurface* s = gfx_makeSurface(device, &c, width, height, format, 0, pool);
  if (!s) return gfx_done(&c, PF_GFX_E_OUTOFMEMORY);
  adopt(device, s, pool);
  *out = s;
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// Textures.

namespace {

int32_t createTexture(GfxCall* c, PfGfxDevice* d, int32_t kind, uint32_t width, uint32_t height, uint32_t levels,
                      uint32_t usage, uint32_t format, uint32_t pool, GfxTexture** out) {
  // Does the work for flat and cube textures. All checks come before the first allocation, so a
  // refusal has nothing to undo; after that, any failure is cleaned up in one place near the end.
  const PfGfxCaps& caps = d->caps;
  if (!width || !height || width > caps.maxTextureWidth || height > caps.maxTextureHeight)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "size %ux%u (at most %ux%u)", width, height, caps.maxTextureWidth,
                      caps.maxTextureHeight);
  GfxFormatInfo fi;
  // gfx_formatInfo knows the index formats too, so they have to be excluded by name. Depth formats
  // are let through here and left to the driver's answer below.
  if (!gfx_formatInfo(format, &fi) || format == PF_GFX_FMT_INDEX16 || format == PF_GFX_FMT_INDEX32)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "format %u is not a texture format", format);
  const char* problem = poolProblem(usage, pool);
  if (problem) return gfx_refuse(c, PF_GFX_INVALIDCALL, "%s", problem);
  uint32_t rtype = kind == GK_CUBE ? PF_GFX_RTYPE_CUBETEXTURE : PF_GFX_RTYPE_TEXTURE;
  // Scratch textures skip the driver's check, so they may have a format the device does not offer.
  if (pool != PF_GFX_POOL_SCRATCH &&
      d->driver->checkDeviceFormat(d->adapter, d->deviceType, d->desktop.format,
                                   usage & (PF_GFX_USAGE_RENDERTARGET | PF_GFX_USAGE_DEPTHSTENCIL), rtype,
                                   format) != PF_GFX_OK)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "format %u is not offered for this use (usage 0x%x)", format, usage);
  if (kind == GK_CUBE && !(caps.textureCaps & PF_GFX_PTEXTURECAPS_CUBEMAP))
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "cube textures are not offered");
  // A device with the power of two limit may relax it with the conditional flag; the sides are
  // tested only when the limit stands alone.
  if ((caps.textureCaps & PF_GFX_PTEXTURECAPS_POW2) && !(caps.textureCaps & PF_GFX_PTEXTURECAPS_NONPOW2CONDITIONAL) &&
      (!pow2(width) || !pow2(height)))
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "size %ux%u is not a power of two", width, height);
  // The rule is for the top level. Smaller levels such as 2x2 and 1x1 are still made, and
  // gfx_allocSurfaceBits rounds each up to a whole block.
  if (fi.block && ((width & 3) || (height & 3)))
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "a compressed texture of %ux%u, not whole 4x4 blocks", width, height);
  uint32_t chain = fullChain(width, height);
  // A count of 0 asks for the full chain, so 256x64 gets 9 levels. It is replaced before the
  // comparison and before anything is allocated by count.
  if (levels == 0) levels = chain;
  if (levels > chain) return gfx_refuse(c, PF_GFX_INVALIDCALL, "%u levels for a %ux%u texture", levels, width, height);

  GfxTexture* t = static_cast<GfxTexture*>(gfx_newRecord(d->factory, kind));
  if (!t) return gfx_done(c, PF_GFX_E_OUTOFMEMORY);
  gfx_initObject(t, kind, d->factory, d, c);
  t->width = width;
  t->height = height;
  t->levels = levels;
  t->faces = kind == GK_CUBE ? 6 : 1;
  t->format = format;
  t->usage = usage;
  t->pool = pool;
  // Zeroed, so that gfx_killObject can tell the levels that were made from those that were not if
  // the loops below stop early.
  t->surfaces = static_cast<PfGfxSurface**>(std::calloc(levels * t->faces, sizeof(PfGfxSurface*)));
  int32_t r = t->surfaces ? PF_GFX_OK : PF_GFX_E_OUTOFMEMORY;
  // Surfaces are made face by face and, within a face, from the largest level down. The break
  // leaves just the inner loop; the test of the result in the outer condition ends the rest.
  for (uint32_t f = 0; f < t->faces && r == PF_GFX_OK; f++) {
    for (uint32_t l = 0; l < levels && r == PF_GFX_OK; l++) {
      // A side that has shrunk to 0 is held at 1: level 7 of a 256x64 texture is 2x1, because 64
      // >> 7 is 0.
      uint32_t w = width >> l ? width >> l : 1, h = height >> l ? height >> l : 1;
      PfGfxSurface* s = newSurface(d, c, w, h, format, usage, pool);
      if (!s) {
        r = PF_GFX_E_OUTOFMEMORY;
        break;
      }
      // The container ties the level to its texture. unlockSurface finds the backend handle
      // through it, and references to the level are counted on the texture.
      s->container = t;
      // With 9 levels a face, face 2 level 3 is number 2 * 9 + 3, so 21. lockLevel, unlockLevel
      // and levelSurface compute the same index, and the driver receives it on upload.
      s->sub = f * levels + l;
      t->surfaces[s->sub] = s;
    }
  }
  if (r == PF_GFX_OK) {
    // One backend resource covers all faces and levels, which is why newSurface and not
    // gfx_makeSurface was used for them.
    PfGfxResourceInfo info = {rtype, width, height, levels, t->faces, format, usage, pool, 0};
    r = makeBackendResource(d, t, info);
  }
  if (r != PF_GFX_OK) {
    // This frees the levels made so far and the array with them. The texture was not adopted yet,
    // so the device's counts need no repair.
    gfx_killObject(t);
    return gfx_done(c, r);
  }
  adopt(d, t, pool);
  *out = t;
  return gfx_done(c, PF_GFX_OK);
}

int32_t lockLevel(GfxCall* c, GfxTexture* t, uint32_t face, uint32_t level, PfGfxLockedRect* out, const PfRect* rect,
                  uint32_t flags) {
  if (level >= t->levels || face >= t->faces) {
    // lockSurface, which normally clears the caller's record, is not reached from here, so it is
    // cleared on the spot. The record is optional at this point and may be null.
    if (out) *out = {0, nullptr};
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "face %u level %u of %u", face, level, t->levels);
  }
  if (t->usage & PF_GFX_USAGE_RENDERTARGET) {
    if (out) *out = {0, nullptr};
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "locks a render-target texture (made by %s)", t->origin);
  }
  return lockSurface(c, t->surfaces[face * t->levels + level], out, rect, flags);
}

int32_t unlockLevel(GfxCall* c, GfxTexture* t, uint32_t face, uint32_t level) {
  if (level >= t->levels || face >= t->faces)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "face %u level %u of %u", face, level, t->levels);
  return unlockSurface(c, t->surfaces[face * t->levels + level]);
}

int32_t levelDesc(GfxCall* c, GfxTexture* t, uint32_t level, PfGfxSurfaceDesc* out) {
  // Reads the entries of the first face, which serves cube textures too, as every face has levels
  // of the same sizes and format.
  if (level >= t->levels || !out) return gfx_refuse(c, PF_GFX_INVALIDCALL, "level %u of %u", level, t->levels);
  *out = t->surfaces[level]->desc;
  return gfx_done(c, PF_GFX_OK);
}

int32_t levelSurface(GfxCall* c, GfxTexture* t, uint32_t face, uint32_t level, PfGfxSurface** out) {
  if (!out) return gfx_refuse(c, PF_GFX_INVALIDCALL, "no result pointer");
  *out = nullptr;
  if (level >= t->levels || face >= t->faces)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "face %u level %u of %u", face, level, t->levels);
  // The reference is taken on the texture, not on the level, so holding a level keeps the whole
  // texture alive. Each successful call needs its own release.
  t->refs++;
  *out = t->surfaces[face * t->levels + level];
  return gfx_done(c, PF_GFX_OK);
}

}  // namespace

int32_t PF_gfxCreateTexture(PfGfxDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            uint32_t format, uint32_t pool, PfGfxTexture** out) {
  CREATE_CHECK(CreateTexture, width, height, levels, usage, format, pool, PF_gfxArg(out));
  // A pointer to a derived pointer can't be passed as GfxTexture**, so the result goes through a
  // local. It stays null on failure, and the cast keeps it null.
  GfxTexture* t = nullptr;
  int32_t r = createTexture(&c, device, GK_TEXTURE, width, height, levels, usage, format, pool, &t);
  *out = static_cast<PfGfxTexture*>(t);
  return r;
}

int32_t PF_gfxCreateCubeTexture(PfGfxDevice* device, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                uint32_t pool, PfGfxCubeTexture** out) {
  CREATE_CHECK(CreateCubeTexture, edge, levels, usage, format, pool, PF_gfxArg(out));
  GfxTexture* t = nullptr;
  // The one edge serves as width and height, so a cube's faces are square by construction.
  int32_t r = createTexture(&c, device, GK_CUBE, edge, edge, levels, usage, format, pool, &t);
  *out = static_cast<PfGfxCubeTexture*>(t);
  return r;
}

// Used for buffers as well as textures. It declares the call record c, so it can appear once in a
// function, and it returns an error code, so functions that answer a count write the steps out. So
// do calls with no argument besides the object, because the list after it can't be empty.
#define TEXTURE_CALL(call, kind, obj, ...)                            \
  GfxCall c;                                                          \
  gfx_beginArgs(&c, PF_GFXCALL_##call, PF_gfxArg(obj), __VA_ARGS__); \
  if (!gfx_check(&c, obj, kind)) return PF_GFX_INVALIDCALL

uint32_t PF_gfxTextureGetLevelCount(PfGfxTexture* texture) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_TextureGetLevelCount, PF_gfxArg(texture));
  // There is no room for an error code in a count, so 0 stands for a refused object; a live
  // texture has at least one level.
  if (!gfx_check(&c, texture, GK_TEXTURE)) return 0;
  gfx_done(&c, static_cast<int32_t>(texture->levels));
  return texture->levels;
}
int32_t PF_gfxTextureGetLevelDesc(PfGfxTexture* texture, uint32_t level, PfGfxSurfaceDesc* out) {
  TEXTURE_CALL(TextureGetLevelDesc, GK_TEXTURE, texture, level, PF_gfxArg(out));
  return levelDesc(&c, texture, level, out);
}
int32_t PF_gfxTextureGetSurfaceLevel(PfGfxTexture* texture, uint32_t level, PfGfxSurface** out) {
  TEXTURE_CALL(TextureGetSurfaceLevel, GK_TEXTURE, texture, level, PF_gfxArg(out));
  return levelSurface(&c, texture, 0, level, out);
}
int32_t PF_gfxTextureLockRect(PfGfxTexture* texture, uint32_t level, PfGfxLockedRect* out, const PfRect* rect,
                              uint32_t flags) {
  TEXTURE_CALL(TextureLockRect, GK_TEXTURE, texture, level, PF_gfxArg(out), PF_gfxArg(rect), flags);
  return lockLevel(&c, texture, 0, level, out, rect, flags);
}
int32_t PF_gfxTextureUnlockRect(PfGfxTexture* texture, uint32_t level) {
  TEXTURE_CALL(TextureUnlockRect, GK_TEXTURE, texture, level);
  return unlockLevel(&c, texture, 0, level);
}
uint32_t PF_gfxCubeTextureGetLevelCount(PfGfxCubeTexture* texture) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_CubeTextureGetLevelCount, PF_gfxArg(texture));
  if (!gfx_check(&c, texture, GK_CUBE)) return 0;
  gfx_done(&c, static_cast<int32_t>(texture->levels));
  return texture->levels;
}
int32_t PF_gfxCubeTextureGetLevelDesc(PfGfxCubeTexture* texture, uint32_t level, PfGfxSurfaceDesc* out) {
  TEXTURE_CALL(CubeTextureGetLevelDesc, GK_CUBE, texture, level, PF_gfxArg(out));
  return levelDesc(&c, texture, level, out);
}
int32_t PF_gfxCubeTextureGetCubeMapSurface(PfGfxCubeTexture* texture, uint32_t face, uint32_t level,
                                           PfGfxSurface** out) {
  TEXTURE_CALL(CubeTextureGetCubeMapSurface, GK_CUBE, texture, face, level, PF_gfxArg(out));
  return levelSurface(&c, texture, face, level, out);
}
int32_t PF_gfxCubeTextureLockRect(PfGfxCubeTexture* texture, uint32_t face, uint32_t level, PfGfxLockedRect* out,
                                  const PfRect* rect, uint32_t flags) {
  TEXTURE_CALL(CubeTextureLockRect, GK_CUBE, texture, face, level, PF_gfxArg(out), PF_gfxArg(rect), flags);
  return lockLevel(&c, texture, face, level, out, rect, flags);
}
int32_t PF_gfxCubeTextureUnlockRect(PfGfxCubeTexture* texture, uint32_t face, uint32_t level) {
  TEXTURE_CALL(CubeTextureUnlockRect, GK_CUBE, texture, face, level);
  return unlockLevel(&c, texture, face, level);
}

// ---------------------------------------------------------------------------
// Buffers.

namespace {

int32_t createBuffer(GfxCall* c, PfGfxDevice* d, int32_t kind, uint32_t length, uint32_t usage, uint32_t format,
                     uint32_t fvf, uint32_t pool, GfxBuffer** out) {
  // Does the work for vertex and index buffers. With length 0 out of the way, a null from calloc
  // further down can only mean that memory ran out.
  if (!length) return gfx_refuse(c, PF_GFX_INVALIDCALL, "length 0");
  // The target bits are masked out here because the next check refuses them for a buffer in any
  // pool; left in, they could be reported as a pool problem instead.
  const char* problem = poolProblem(usage & ~(PF_GFX_USAGE_RENDERTARGET | PF_GFX_USAGE_DEPTHSTENCIL), pool);
  if (problem) return gfx_refuse(c, PF_GFX_INVALIDCALL, "%s", problem);
  if (usage & (PF_GFX_USAGE_RENDERTARGET | PF_GFX_USAGE_DEPTHSTENCIL | PF_GFX_USAGE_AUTOGENMIPMAP))
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "usage 0x%x for a buffer", usage);
  // A vertex format of 0 means none was given, and nothing is compared with the length. Index
  // buffers are created that way.
  if (fvf) {
    int size = gfx_vertexSizeOfFvf(fvf);
    // The size is -1 for a format that can't be decoded and 0 for one that describes no data;
    // neither makes a vertex.
    if (size <= 0) return gfx_refuse(c, PF_GFX_INVALIDCALL, "vertex format 0x%x", fvf);
    if (length < static_cast<uint32_t>(size))
      return gfx_refuse(c, PF_GFX_INVALIDCALL, "length %u shorter than one vertex of %d bytes", length, size);
  }
  GfxBuffer* b = static_cast<GfxBuffer*>(gfx_newRecord(d->factory, kind));
  if (!b) return gfx_done(c, PF_GFX_E_OUTOFMEMORY);
  gfx_initObject(b, kind, d->factory, d, c);
  b->size = length;
  b->usage = usage;
  b->pool = pool;
  b->format = format;
  b->fvf = fvf;
  b->bits = static_cast<uint8_t*>(std::calloc(length, 1));
  int32_t r = b->bits ? PF_GFX_OK : PF_GFX_E_OUTOFMEMORY;
  if (r == PF_GFX_OK) {
    // Width and height are 0 and the last field carries the length, the reverse of what surfaces
    // and textures pass.
    PfGfxResourceInfo info = {kind == GK_VERTEXBUFFER ? PF_GFX_RTYPE_VERTEXBUFFER : PF_GFX_RTYPE_INDEXBUFFER,
                              0, 0, 1, 1, format, usage, pool, length};
    r = makeBackendResource(d, b, info);
  }
  if (r != PF_GFX_OK) {
    gfx_killObject(b);
    return gfx_done(c, r);
  }
  adopt(d, b, pool);
  *out = b;
  return gfx_done(c, PF_GFX_OK);
}

int32_t lockBuffer(GfxCall* c, GfxBuffer* b, uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  if (!out) return gfx_refuse(c, PF_GFX_INVALIDCALL, "no result pointer");
  *out = nullptr;
  const char* problem = lockFlagProblem(b->usage, flags);
  if (problem) return gfx_refuse(c, PF_GFX_INVALIDCALL, "%s", problem);
  if (b->locked) return gfx_refuse(c, PF_GFX_INVALIDCALL, "the buffer is already locked (made by %s)", b->origin);
  // Size 0 means everything from the offset to the end: in a buffer of 1000 bytes, offset 400
  // locks 600. The offset is tested before the subtraction, which is unsigned and would wrap to a
  // huge size.
  if (size == 0) {
    if (offset > b->size) return gfx_refuse(c, PF_GFX_INVALIDCALL, "offset %u past %u bytes", offset, b->size);
    size = b->size - offset;
  }
  // The sum is taken in 64 bits. In 32 bits, offset 0xFFFFFFFF and size 2 would wrap to 1 and
  // pass.
  if (static_cast<uint64_t>(offset) + size > b->size)
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "bytes %u to %llu past the buffer's %u", offset,
                      static_cast<unsigned long long>(offset) + size, b->size);
  b->locked = 1;
  // Remembered for unlockBuffer, which uploads exactly this range and is told nothing by its
  // caller.
  b->lockOffset = offset;
  b->lockSize = size;
  b->lockFlags = flags;
  *out = b->bits + offset;
  return gfx_done(c, PF_GFX_OK);
}

int32_t unlockBuffer(GfxCall* c, GfxBuffer* b) {
  if (!b->locked) return gfx_refuse(c, PF_GFX_INVALIDCALL, "the buffer is not locked (made by %s)", b->origin);
  b->locked = 0;
  if (!(b->lockFlags & PF_GFX_LOCK_READONLY)) {
    PfGfxDevice* d = b->device;
    // No rectangle and a pitch of 0, as a buffer has no rows; the offset and the size say where
    // the bytes belong.
    d->driver->upload(d->handle, b->handle, 0, nullptr, b->lockOffset, b->lockSize, b->bits + b->lockOffset, 0);
  }
  return gfx_done(c, PF_GFX_OK);
}

}  // namespace

int32_t PF_gfxCreateVertexBuffer(PfGfxDevice* device, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 PfGfxVertexBuffer** out) {
  CREATE_CHECK(CreateVertexBuffer, length, usage, fvf, pool, PF_gfxArg(out));
  GfxBuffer* b = nullptr;
  int32_t r = createBuffer(&c, device, GK_VERTEXBUFFER, length, usage, PF_GFX_FMT_VERTEXDATA, fvf, pool, &b);
  *out = static_cast<PfGfxVertexBuffer*>(b);
  return r;
}

int32_t PF_gfxCreateIndexBuffer(PfGfxDevice* device, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                PfGfxIndexBuffer** out) {
  CREATE_CHECK(CreateIndexBuffer, length, usage, format, pool, PF_gfxArg(out));
  // createBuffer takes the format on trust, so it is checked before the call.
  if (format != PF_GFX_FMT_INDEX16 && format != PF_GFX_FMT_INDEX32)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "format %u is not an index format", format);
  GfxBuffer* b = nullptr;
  int32_t r = createBuffer(&c, device, GK_INDEXBUFFER, length, usage, format, 0, pool, &b);
  *out = static_cast<PfGfxIndexBuffer*>(b);
  return r;
}

int32_t PF_gfxVertexBufferGetDesc(PfGfxVertexBuffer* buffer, PfGfxVertexBufferDesc* out) {
  TEXTURE_CALL(VertexBufferGetDesc, GK_VERTEXBUFFER, buffer, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  *out = {buffer->format, PF_GFX_RTYPE_VERTEXBUFFER, buffer->usage, buffer->pool, buffer->size, buffer->fvf};
  return gfx_done(&c, PF_GFX_OK);
}
int32_t PF_gfxVertexBufferLock(PfGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  TEXTURE_CALL(VertexBufferLock, GK_VERTEXBUFFER, buffer, offset, size, PF_gfxArg(out), flags);
  return lockBuffer(&c, buffer, offset, size, out, flags);
}
int32_t PF_gfxVertexBufferUnlock(PfGfxVertexBuffer* buffer) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_VertexBufferUnlock, PF_gfxArg(buffer));
  if (!gfx_check(&c, buffer, GK_VERTEXBUFFER)) return PF_GFX_INVALIDCALL;
  return unlockBuffer(&c, buffer);
}
int32_t PF_gfxIndexBufferGetDesc(PfGfxIndexBuffer* buffer, PfGfxIndexBufferDesc* out) {
  TEXTURE_CALL(IndexBufferGetDesc, GK_INDEXBUFFER, buffer, PF_gfxArg(out));
  if (!out) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no record to fill");
  *out = {buffer->format, PF_GFX_RTYPE_INDEXBUFFER, buffer->usage, buffer->pool, buffer->size};
  return gfx_done(&c, PF_GFX_OK);
}
int32_t PF_gfxIndexBufferLock(PfGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  TEXTURE_CALL(IndexBufferLock, GK_INDEXBUFFER, buffer, offset, size, PF_gfxArg(out), flags);
  return lockBuffer(&c, buffer, offset, size, out, flags);
}
int32_t PF_gfxIndexBufferUnlock(PfGfxIndexBuffer* buffer) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_IndexBufferUnlock, PF_gfxArg(buffer));
  if (!gfx_check(&c, buffer, GK_INDEXBUFFER)) return PF_GFX_INVALIDCALL;
  return unlockBuffer(&c, buffer);
}
// These two hand out the CPU copy directly, without check or trace. Buffers have no noted fills,
// so unlike a surface's bytes nothing has to be written first.
const uint8_t* PF_gfxVertexBufferBytes(PfGfxVertexBuffer* buffer) { return buffer->bits; }
const uint8_t* PF_gfxIndexBufferBytes(PfGfxIndexBuffer* buffer) { return buffer->bits; }

// ---------------------------------------------------------------------------
// Vertex formats and declarations.

int gfx_declFromFvf(uint32_t fvf, PfGfxVertexElement* out, uint32_t* count) {
  // The upper 16 bits are all let through, since they hold the sizes of the texture coordinate
  // sets, two bits each. Any other bit outside the named ones makes the format unknown.
  uint32_t known = PF_GFX_FVF_POSITION_MASK | PF_GFX_FVF_NORMAL | PF_GFX_FVF_PSIZE | PF_GFX_FVF_DIFFUSE |
                   PF_GFX_FVF_SPECULAR | PF_GFX_FVF_TEXCOUNT_MASK | PF_GFX_FVF_LASTBETA_UBYTE4 |
                   PF_GFX_FVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
  if (fvf & ~known) return 0;
  uint32_t n = 0;
  uint16_t offset = 0;
  // Each element is placed right behind the one before, all on stream 0. The order of the calls
  // below therefore is the layout of the vertex in memory and can't be changed freely.
  auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
    out[n++] = {0, offset, type, PF_GFX_DECLMETHOD_DEFAULT, usage, index};
    offset = static_cast<uint16_t>(offset + gfx_declTypeSize(type));
  };
  uint32_t pos = fvf & PF_GFX_FVF_POSITION_MASK;
  // The position field is a code and not a set of flags, so it is compared as a whole. A format
  // without a position is accepted.
  switch (pos) {
    case 0:
      break;
    case PF_GFX_FVF_XYZ:
      add(PF_GFX_DECLTYPE_FLOAT3, PF_GFX_DECLUSAGE_POSITION, 0);
      break;
    case PF_GFX_FVF_XYZRHW:
      add(PF_GFX_DECLTYPE_FLOAT4, PF_GFX_DECLUSAGE_POSITIONT, 0);
      break;
    case PF_GFX_FVF_XYZW:
      add(PF_GFX_DECLTYPE_FLOAT4, PF_GFX_DECLUSAGE_POSITION, 0);
      break;
    case PF_GFX_FVF_XYZB1:
    case PF_GFX_FVF_XYZB2:
    case PF_GFX_FVF_XYZB3:
    case PF_GFX_FVF_XYZB4:
    case PF_GFX_FVF_XYZB5: {
      // This relies on the blended codes following XYZRHW in steps of 2, so that XYZB1 gives 1 and
      // XYZB3 gives 3.
      uint32_t betas = (pos - PF_GFX_FVF_XYZRHW) / 2;
      add(PF_GFX_DECLTYPE_FLOAT3, PF_GFX_DECLUSAGE_POSITION, 0);
      bool lastIndices = fvf & (PF_GFX_FVF_LASTBETA_UBYTE4 | PF_GFX_FVF_LASTBETA_D3DCOLOR);
      // When the last beta holds matrix indices it is no weight: XYZB4 with such a flag has 3
      // float weights and then 4 bytes of indices. XYZB1 with it has no weight, and the element is
      // left out.
      uint32_t weights = lastIndices ? betas - 1 : betas;
      // The float types are taken to be numbered in a row, so 3 weights give FLOAT1 + 2, which is
      // FLOAT3.
      if (weights) add(static_cast<uint8_t>(PF_GFX_DECLTYPE_FLOAT1 + weights - 1), PF_GFX_DECLUSAGE_BLENDWEIGHT, 0);
      if (lastIndices)
        add((fvf & PF_GFX_FVF_LASTBETA_UBYTE4) ? PF_GFX_DECLTYPE_UBYTE4 : PF_GFX_DECLTYPE_D3DCOLOR,
            PF_GFX_DECLUSAGE_BLENDINDICES, 0);
      break;
    }
    default:
      return 0;
  }
  if (fvf & PF_GFX_FVF_NORMAL) add(PF_GFX_DECLTYPE_FLOAT3, PF_GFX_DECLUSAGE_NORMAL, 0);
  if (fvf & PF_GFX_FVF_PSIZE) add(PF_GFX_DECLTYPE_FLOAT1, PF_GFX_DECLUSAGE_PSIZE, 0);
  if (fvf & PF_GFX_FVF_DIFFUSE) add(PF_GFX_DECLTYPE_D3DCOLOR, PF_GFX_DECLUSAGE_COLOR, 0);
  if (fvf & PF_GFX_FVF_SPECULAR) add(PF_GFX_DECLTYPE_D3DCOLOR, PF_GFX_DECLUSAGE_COLOR, 1);
  uint32_t sets = (fvf & PF_GFX_FVF_TEXCOUNT_MASK) >> PF_GFX_FVF_TEXCOUNT_SHIFT;
  // The field has room for more than eight sets, so the limit needs a test. By this time elements
  // have been written, so after an answer of 0 the contents of the array mean nothing.
  if (sets > 8) return 0;
  for (uint32_t i = 0; i < sets; i++) {
    static const uint8_t kTypes[4] = {PF_GFX_DECLTYPE_FLOAT2, PF_GFX_DECLTYPE_FLOAT3, PF_GFX_DECLTYPE_FLOAT4,
                                      PF_GFX_DECLTYPE_FLOAT1};
    // Set i has its size code in bits 16 + 2i and 17 + 2i. Code 0 means two floats and code 3
    // means one, hence the order of the table: 0x00040000 gives code 1 for set 1, three floats.
    add(kTypes[fvf >> (16 + 2 * i) & 3], PF_GFX_DECLUSAGE_TEXCOORD, static_cast<uint8_t>(i));
  }
  // The end element is counted too. The fullest format yields 16 entries: position, weights,
  // indices, normal, point size, two colours, eight coordinate sets and the end, so the array must
  // hold that many.
  out[n++] = PF_GFX_DECL_END;
  *count = n;
  return 1;
}

// Adds up the element sizes without the end element. A position of three floats, a diffuse colour
// and one set of two floats make 12 + 4 + 8, so 24 bytes. An unknown format gives -1.
int gfx_vertexSizeOfFvf(uint32_t fvf) {
  PfGfxVertexElement e[PF_GFX_MAX_DECL_ELEMENTS];
  uint32_t n;
  if (!gfx_declFromFvf(fvf, e, &n)) return -1;
  int size = 0;
  for (uint32_t i = 0; i + 1 < n; i++) size += static_cast<int>(gfx_declTypeSize(e[i].type));
  return size;
}

int32_t PF_gfxCreateVertexDeclaration(PfGfxDevice* device, const PfGfxVertexElement* elements, PfGfxVertexDecl** out) {
  CREATE_CHECK(CreateVertexDeclaration, PF_gfxArg(elements));
  if (!elements) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no elements");
  // Counts the elements before the end marker, stream 0xFF. The search stops at the maximum, so a
  // list without a marker is not read any further and is refused next.
  uint32_t n = 0;
  while (n < PF_GFX_MAX_DECL_ELEMENTS && elements[n].stream != 0xFF) n++;
  if (n == PF_GFX_MAX_DECL_ELEMENTS)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no end element within %d elements", PF_GFX_MAX_DECL_ELEMENTS - 1);
  for (uint32_t i = 0; i < n; i++) {
    const PfGfxVertexElement& e = elements[i];
    if (e.stream >= device->caps.maxStreams)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "element %u on stream %u of %u", i, e.stream, device->caps.maxStreams);
    if (e.type >= PF_GFX_DECLTYPE_UNUSED) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "element %u of type %u", i, e.type);
    if (e.method > PF_GFX_DECLMETHOD_LOOKUPPRESAMPLED)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "element %u with method %u", i, e.method);
    if (e.usage > PF_GFX_DECLUSAGE_SAMPLE || e.usageIndex > 15)
      return gfx_refuse(&c, PF_GFX_INVALIDCALL, "element %u with usage %u index %u", i, e.usage, e.usageIndex);
    // Offsets must be multiples of 4, so bits 0 and 1 have to be clear. Whether elements overlap
    // is not examined.
    if (e.offset & 3) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "element %u at offset %u, not a multiple of 4", i, e.offset);
    // Compares each element with those before it, which is cheap for such short lists. The same
    // usage may come back with another index, as texture coordinate sets do.
    for (uint32_t k = 0; k < i; k++)
      if (elements[k].usage == e.usage && elements[k].usageIndex == e.usageIndex)
        return gfx_refuse(&c, PF_GFX_INVALIDCALL, "usage %u index %u given twice", e.usage, e.usageIndex);
  }
  PfGfxVertexDecl* decl = static_cast<PfGfxVertexDecl*>(gfx_newRecord(device->factory, GK_DECL));
  if (!decl) return gfx_done(&c, PF_GFX_E_OUTOFMEMORY);
  gfx_initObject(decl, GK_DECL, device->factory, device, &c);
  // The end element is stored and counted as well. It fits, because n was just found to be below
  // the maximum.
  decl->count = n + 1;
  std::memcpy(decl->elements, elements, (n + 1) * sizeof *elements);
  // A declaration has no pool. Passing the managed one makes adopt hold the device without adding
  // to the default pool count.
  adopt(device, decl, PF_GFX_POOL_MANAGED);
  *out = decl;
  return gfx_done(&c, PF_GFX_OK);
}

int32_t PF_gfxVertexDeclGetDeclaration(PfGfxVertexDecl* decl, PfGfxVertexElement* out, uint32_t* count) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_VertexDeclGetDeclaration, PF_gfxArg(decl), PF_gfxArg(out), PF_gfxArg(count));
  if (!gfx_check(&c, decl, GK_DECL)) return PF_GFX_INVALIDCALL;
  if (!count) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "no count pointer");
  // Without an array the call answers just the count, so a caller can ask for the size first.
  // There is no capacity argument: the array has to hold the count, end element included.
  if (out) std::memcpy(out, decl->elements, decl->count * sizeof *out);
  *count = decl->count;
  return gfx_done(&c, PF_GFX_OK);
}

// ---------------------------------------------------------------------------
// Shaders.

namespace {

// Callers give no length with their tokens, so the parser receives this as its limit.
enum { MAX_SHADER_TOKENS = 1 << 16 };

int32_t createShader(GfxCall* c, PfGfxDevice* d, int32_t kind, const uint32_t* tokens, GfxShader** out) {
  if (!tokens) return gfx_refuse(c, PF_GFX_INVALIDCALL, "no tokens");
  PfGfxShaderProgram program;
  char error[160];
  // A failed parse returns directly, while from here on the program must be released with
  // PF_gfxShaderFree on every path.
  if (!PF_gfxShaderParse(tokens, MAX_SHADER_TOKENS, &program, error, sizeof error))
    return gfx_refuse(c, PF_GFX_INVALIDCALL, "%s", error);
  int pixel = kind == GK_PIXELSHADER;
  int32_t r = PF_GFX_OK;
  // The checks form one chain with a shared result, so the parsed program is freed in a single
  // place after it. A vertex shader above the device's version is still accepted when the device
  // was created with software vertex processing.
  if (program.pixel != pixel) {
    r = gfx_refuse(c, PF_GFX_INVALIDCALL, "a %s shader given for a %s shader", program.pixel ? "pixel" : "vertex",
                   pixel ? "pixel" : "vertex");
  } else if (!PF_gfxShaderValidate(&program, error, sizeof error)) {
    r = gfx_refuse(c, PF_GFX_INVALIDCALL, "%s", error);
  } else if (program.version > (pixel ? d->caps.pixelShaderVersion : d->caps.vertexShaderVersion) &&
             !(!pixel && (d->behaviour & PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING))) {
    r = gfx_refuse(c, PF_GFX_INVALIDCALL, "version %u.%u is above the device's", program.major, program.minor);
  }
  if (r != PF_GFX_OK) {
    PF_gfxShaderFree(&program);
    return r;
  }
  GfxShader* s = static_cast<GfxShader*>(gfx_newRecord(d->factory, kind));
  // The token storage is taken before gfx_initObject, so if it fails the record can go back
  // through gfx_dropRecord without having been among the live objects.
  if (s) s->tokens = static_cast<uint32_t*>(std::malloc(program.tokenCount * sizeof(uint32_t)));
  if (!s || !s->tokens) {
    gfx_dropRecord(d->factory, s, kind);
    PF_gfxShaderFree(&program);
    return gfx_done(c, PF_GFX_E_OUTOFMEMORY);
  }
  gfx_initObject(s, kind, d->factory, d, c);
  // The shader keeps its own copy, so the caller may free the tokens after the call. The length is
  // the one the parser found.
  std::memcpy(s->tokens, tokens, program.tokenCount * sizeof(uint32_t));
  s->count = program.tokenCount;
  s->version = program.version;
  for (uint32_t i = 0; i < program.count; i++) {
    const PfGfxShaderInstr& in = program.instrs[i];
    // Notes the usage of each declared input of a vertex shader in the order of declaration. The
    // arrays have 16 places, and the test of the count keeps further declarations from running
    // past them.
    if (!pixel && in.opcode == PF_GFX_SOP_DCL && in.dest.type == PF_GFX_SREG_INPUT && s->inputCount < 16) {
      s->inputUsage[s->inputCount] = static_cast<uint8_t>(in.usage);
      s->inputIndex[s->inputCount] = static_cast<uint8_t>(in.usageIndex);
      s->inputCount++;
    }
  }
  PF_gfxShaderFree(&program);
  r = d->driver->createShader(d->handle, pixel, s->tokens, s->count, &s->handle);
  if (r != PF_GFX_OK) {
    // The object is initialised by now, so it is killed and not dropped, which frees the copied
    // tokens too.
    gfx_killObject(s);
    return gfx_done(c, r);
  }
  // The managed pool is passed for the same reason as with declarations: the shader holds the
  // device but does not count as a default pool resource.
  adopt(d, s, PF_GFX_POOL_MANAGED);
  *out = s;
  return gfx_done(c, PF_GFX_OK);
}

}  // namespace

int32_t PF_gfxCreateVertexShader(PfGfxDevice* device, const uint32_t* tokens, PfGfxVertexShader** out) {
  CREATE_CHECK(CreateVertexShader, PF_gfxArg(tokens));
  GfxShader* s = nullptr;
  int32_t r = createShader(&c, device, GK_VERTEXSHADER, tokens, &s);
  *out = static_cast<PfGfxVertexShader*>(s);
  return r;
}

int32_t PF_gfxCreatePixelShader(PfGfxDevice* device, const uint32_t* tokens, PfGfxPixelShader** out) {
  CREATE_CHECK(CreatePixelShader, PF_gfxArg(tokens));
  GfxShader* s = nullptr;
  int32_t r = createShader(&c, device, GK_PIXELSHADER, tokens, &s);
  *out = static_cast<PfGfxPixelShader*>(s);
  return r;
}

// ---------------------------------------------------------------------------
// Copies between surfaces.

int32_t PF_gfxStretchRect(PfGfxDevice* device, PfGfxSurface* source, const PfRect* sourceRect, PfGfxSurface* dest,
                          const PfRect* destRect, uint32_t filter) {
  GfxCall c;
  gfx_beginArgs(&c, PF_GFXCALL_StretchRect, PF_gfxArg(device), PF_gfxArg(source), PF_gfxArg(sourceRect),
                PF_gfxArg(dest), PF_gfxArg(destRect), filter);
  // The tests stop at the first failure, which matters because that check has already ended the
  // call; running the next one could end it twice.
  if (!gfx_check(&c, device, GK_DEVICE) || !gfx_check(&c, source, GK_SURFACE) || !gfx_check(&c, dest, GK_SURFACE))
    return PF_GFX_INVALIDCALL;
  if (source->desc.pool != PF_GFX_POOL_DEFAULT || dest->desc.pool != PF_GFX_POOL_DEFAULT)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "both surfaces must be in the default pool");
  if (!(dest->desc.usage & PF_GFX_USAGE_RENDERTARGET))
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "the destination is not a render target (made by %s)", dest->origin);
  if ((source->desc.usage | dest->desc.usage) & PF_GFX_USAGE_DEPTHSTENCIL)
    return gfx_refuse(&c, PF_GFX_INVALIDCALL, "depth surfaces are not copied");
  if (source == dest) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a surface copied onto itself");
  if (filter > PF_GFX_TEXF_LINEAR) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "filter %u", filter);
  if (source->locked || dest->locked) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a locked surface");
  PfRect sr = {0, 0, static_cast<int32_t>(source->desc.width), static_cast<int32_t>(source->desc.height)};
  PfRect dr = {0, 0, static_cast<int32_t>(dest->desc.width), static_cast<int32_t>(dest->desc.height)};
  // Demands at least one pixel each way, so mirrored and empty rectangles are refused. The scaling
  // below divides by the destination's width and height and depends on that.
  auto inside = [](const PfRect& r, const PfGfxSurface* s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<uint32_t>(r.right) <= s->desc.width && static_cast<uint32_t>(r.bottom) <= s->desc.height;
  };
  if (sourceRect) sr = *sourceRect;
  if (destRect) dr = *destRect;
  if (!inside(sr, source) || !inside(dr, dest)) return gfx_refuse(&c, PF_GFX_INVALIDCALL, "a rectangle outside its surface");
  // The CPU copies follow, nearest texel, when the formats agree.
  GfxFormatInfo fi;
  gfx_formatInfo(source->desc.format, &fi);
  if (source->desc.format == dest->desc.format && !fi.block && source->uniform) {
    // A source that holds one value all over (a cleared picture nothing has
    // written into since) gives that value to every pixel of the rectangle,
    // whatever the scale: the copy is a fill, and a fill of the whole
    // destination is only noted. Nothing is copied byte by byte.
    fillPattern(dest, source->pattern, fi.bytes, dr.left, dr.top, dr.right, dr.bottom);
  } else if (source->desc.format == dest->desc.format && !fi.block) {
    gfx_surfaceBits(source);
    // The rectangle may cover just part of the destination, so a fill noted there has to be
    // written first, or it would later overwrite the copied pixels.
    gfx_surfaceBits(dest);
    dest->uniform = 0;
    int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    for (int32_t y = 0; y < dh; y++) {
      // Rounds down to the nearest earlier row: 4 rows into 2 take rows 0 and 2, and 2 rows into 4
      // take 0, 0, 1, 1. The product is formed in 64 bits so that large surfaces can't overflow
      // it, and as y stays below dh the row stays inside the source rectangle.
      int32_t sy = sr.top + static_cast<int32_t>(static_cast<int64_t>(y) * sh / dh);
      if (sw == dw) {  // unscaled across: the row as it is
        // memcpy is allowed because copying a surface onto itself was refused above and every
        // surface has bytes of its own.
        std::memcpy(dest->bits + static_cast<size_t>(dr.top + y) * dest->pitch + dr.left * fi.bytes,
                    source->bits + static_cast<size_t>(sy) * source->pitch + sr.left * fi.bytes,
                    static_cast<size_t>(dw) * fi.bytes);
        continue;
      }
      for (int32_t x = 0; x < dw; x++) {
        // Columns follow the same rule as the rows, pixel by pixel. The filter plays no part in
        // the CPU copy; it is passed on to the driver alone.
        int32_t sx = sr.left + static_cast<int32_t>(static_cast<int64_t>(x) * sw / dw);
        std::memcpy(dest->bits + static_cast<size_t>(dr.top + y) * dest->pitch + (dr.left + x) * fi.bytes,
                    source->bits + static_cast<size_t>(sy) * source->pitch + sx * fi.bytes, fi.bytes);
      }
    }
  }
  // A driver may leave this entry null. It receives the resolved rectangles, so it does not have
  // to deal with the null ones a caller may pass for a whole surface.
  if (device->driver->stretchRect)
    device->driver->stretchRect(device->handle, PF_gfxBackendHandle(source), &sr, PF_gfxBackendHandle(dest), &dr, filter);
  return gfx_done(&c, PF_GFX_OK);
}
