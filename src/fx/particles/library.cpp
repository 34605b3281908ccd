#include "fx/particles/library.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "fx/particles/curve.h"
#include "fx/particles/forces.h"
#include "fx/particles/memory.h"
#include "fx/particles/system.h"
#include "render/resources/texture.h"
#include "shell/core/bytes.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"

namespace {

struct PartLibrary {
  char base[PART_PATH_SIZE];
  char texture[PART_PATH_SIZE];
  PartFailHook hook;
  const char* loading;  // the file being read, as the fail routine names it
  int failed;
  // The last texture the load asked for, with its name field as the sprite
  // held it: sprites of one file mostly share their texture, and asking the
  // renderer again costs a path expansion.
  char lastTexture[PART_TEXTURE_NAME_SIZE];
  HX_TEXTURE* last;
} g_lib;

// Whether two name fields hold the same bytes, terminator and what follows
// it included (fields that differ only past their terminators count as
// different: the renderer is asked).
bool sameField(const char (&a)[PART_TEXTURE_NAME_SIZE], const char (&b)[PART_TEXTURE_NAME_SIZE]) {
  uint64_t differ = 0;
  for (int32_t k = 0; k < PART_TEXTURE_NAME_SIZE; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    differ |= x ^ y;
  }
  return differ == 0;
}

// The texture of a sprite's name field with one more reference.
HX_TEXTURE* texture(const char (&name)[PART_TEXTURE_NAME_SIZE]) {
  if (g_lib.last && sameField(name, g_lib.lastTexture)) {
    hx_textureAddRef(g_lib.last);
    return g_lib.last;
  }
  char path[PART_PATH_SIZE];
  PART_joinPath(path, g_lib.texture, name);
  g_lib.last = HX_textureGet(path);
  std::memcpy(g_lib.lastTexture, name, PART_TEXTURE_NAME_SIZE);
  return g_lib.last;
}

// The bytes of the file with what is left of them; a read that does not fit
// ends the load (every later read fails), as does the fail routine when it
// returns. The group and the system being read name a refused record.
struct Reader {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
  bool ended;
  bool cut;  // the load ended at the end of the bytes (the file cut short)
  uint32_t group;  // counted from 1
  const char* groupName;
  uint32_t system;  // counted from 1 in its group
  const char* systemName;

  bool fits(uint64_t n) const { return !ended && n <= size - pos; }
  // The next n bytes without passing them.
  const uint8_t* look(uint64_t n) {
    if (!fits(n)) {
      cut = cut || !ended;
      ended = true;
      return nullptr;
    }
    return data + pos;
  }
  const uint8_t* take(uint64_t n) {
    const uint8_t* p = look(n);
    if (p) pos += n;
    return p;
  }
  // Ends the load when the fail routine has returned.
  bool stopped() {
    if (g_lib.failed) ended = true;
    return ended;
  }
};

// Names a record of the system being read that the loader refuses, with
// what it does instead, in the file layer's line for a file kept in part.
void refuse(const Reader& r, const char* instead) {
  FILE_reportLoadedInPart("particle library", g_lib.loading, "group %u \"%s\", system %u \"%s\": %s", r.group,
                          r.groupName ? r.groupName : "", r.system, r.systemName ? r.systemName : "", instead);
}

inline uint32_t u32(const uint8_t* p, uint32_t at) { return BYTES_getU32(p + at); }
inline int32_t i32(const uint8_t* p, uint32_t at) { return static_cast<int32_t>(BYTES_getU32(p + at)); }
inline float f32(const uint8_t* p, uint32_t at) {
  const uint32_t u = BYTES_getU32(p + at);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
inline VEC3 vec(const uint8_t* p, uint32_t at) { return {f32(p, at), f32(p, at + 4), f32(p, at + 8)}; }

// N bytes copied in 16-byte pieces: a short string move, which the compiler
// picks for a plain copy of these sizes, costs more than the copy itself.
template <uint32_t N>
void copy(void* out, const uint8_t* p) {
  auto* o = static_cast<uint8_t*>(out);
  uint32_t k = 0;
  for (; k + 16 <= N; k += 16) std::memcpy(o + k, p + k, 16);
  for (; k + 4 <= N; k += 4) std::memcpy(o + k, p + k, 4);
  for (; k < N; ++k) o[k] = p[k];
}

// N little-endian 32-bit fields (words or floats) into native ones: copied
// whole where the host's words are little-endian already, one by one
// elsewhere.
template <uint32_t N>
void words(void* out, const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    copy<4 * N>(out, p);
  } else {
    for (uint32_t k = 0; k < N; ++k) {
      const uint32_t w = BYTES_getU32(p + 4 * k);
      std::memcpy(static_cast<uint8_t*>(out) + 4 * k, &w, 4);
    }
  }
}

// The records filled by words<> keep the file's order of those fields.
static_assert(offsetof(PartFCurve, constant) == 4 && offsetof(PartFCurve, type) == 12);
static_assert(offsetof(PartCurvePoint, v2) == 8 && offsetof(PartCurvePoint, index) == 12);
// Points taken one by one lie as an array of them.
static_assert(sizeof(PartCurvePoint) % PART_MEM_ALIGN == 0);
static_assert(offsetof(PartFrameRect, bottom) == 12);

// A name field copied with its terminator inside the field.
template <uint32_t N>
void name(char (&out)[N], const uint8_t* p, uint32_t at) {
  copy<N>(out, p + at);
  out[N - 1] = 0;
}

// N bytes (a multiple of 16) cleared in 16-byte stores written out one by
// one: a short string store, which the compiler picks for a plain clear of
// these sizes, costs more than the stores.
template <size_t... I>
void clearPieces(uint8_t* p, std::index_sequence<I...>) {
  static constexpr uint8_t kZero[16] = {};
  (std::memcpy(p + 16 * I, kZero, 16), ...);
}

// A record from the particle memory cleared as PART_memAlloc clears it:
// small ones here; for larger ones the compiler would merge the stores into
// a string move again, and the library's clear is quicker.
template <typename T>
T* alloc() {
  constexpr uint32_t bytes = (sizeof(T) + PART_MEM_ALIGN - 1) & ~(PART_MEM_ALIGN - 1);
  if constexpr (bytes > 128) {
    return static_cast<T*>(PART_memAlloc(sizeof(T)));
  } else {
    auto* p = static_cast<uint8_t*>(part_memTake(sizeof(T)));
    clearPieces(p, std::make_index_sequence<bytes / 16>());
    return reinterpret_cast<T*>(p);
  }
}

// A record (or `n` of them) whose every field the loader writes next: not
// cleared first.
template <typename T>
T* take(uint32_t n = 1) {
  return static_cast<T*>(part_memTake(n * static_cast<uint32_t>(sizeof(T))));
}

// A curve with its points, read whole or not at all: a point count that
// passes the bytes left is not read on into the records behind it.
PartFCurve* readCurve(Reader& r) {
  const uint8_t* h = r.look(PSY_CURVE_SIZE);
  if (!h) return nullptr;
  const int32_t points = i32(h, 16) > 0 ? i32(h, 16) : 0;
  if (!r.take(PSY_CURVE_SIZE + static_cast<uint64_t>(points) * PSY_POINT_SIZE)) return nullptr;
  const uint8_t* list = h + PSY_CURVE_SIZE;
  // The curve and its points are taken from the particle memory at once and
  // the points laid out and linked here, in the places and with the links
  // PART_FCurveAddPoint gives them one by one, as long as they are stored in
  // list order, each with its place as its index (as the editor writes
  // them): each adding would go to the end of the list. From the first
  // point out of order on, the points' room is given back and all of them
  // go through PART_FCurveAddPoint.
  const uint32_t curveBytes = PART_memRound(sizeof(PartFCurve));
  const uint64_t pointsBytes = static_cast<uint64_t>(points) * sizeof(PartCurvePoint);
  const bool atOnce = PART_memFits(curveBytes + pointsBytes);
  uint8_t* block = static_cast<uint8_t*>(part_memTake(static_cast<uint32_t>(curveBytes + (atOnce ? pointsBytes : 0))));
  auto* c = reinterpret_cast<PartFCurve*>(block);
  words<4>(c, h);  // range end, constant, word 8, type
  c->count = 0;
  c->first = nullptr;
  std::memcpy(c->rest, h + 24, sizeof c->rest);
  if (atOnce) {
    auto* point = reinterpret_cast<PartCurvePoint*>(block + curveBytes);
    const uint8_t* p = list;
    int32_t k = 0;
    for (; k < points && i32(p, 12) == k; ++k, p += PSY_POINT_SIZE, ++point) {
      words<4>(point, p);  // x, both values and the index
      point->next = point + 1;
      point->prev = point - 1;
    }
    if (k == points) {
      if (!points) return c;
      c->first = reinterpret_cast<PartCurvePoint*>(block + curveBytes);
      c->first->prev = nullptr;
      point[-1].next = nullptr;
      c->count = points;
      return c;
    }
    part_memGiveBack(static_cast<uint32_t>(pointsBytes));
  }
  for (int32_t k = 0; k < points; ++k) {
    const uint8_t* p = list + PSY_POINT_SIZE * k;
    if (!PART_FCurveAddPoint(c, f32(p, 0), f32(p, 4), f32(p, 8), i32(p, 12))) {
      r.ended = true;
      return nullptr;
    }
  }
  return c;
}

void readPoints(PartShapePoints* s, const uint8_t* p) {
  for (int32_t k = 0; k < PART_SHAPE_MAX_POINTS; ++k) s->p[k] = vec(p, 12 * k);
  const int32_t n = i32(p, 384);
  s->count = n < 0 ? 0 : n > PART_SHAPE_MAX_POINTS ? PART_SHAPE_MAX_POINTS : n;
}

PartEmitterShape* readShape(Reader& r) {
  const uint8_t* h = r.take(PSY_SHAPE_SIZE);
  if (!h) return nullptr;
  auto* s = alloc<PartEmitterShape>();
  s->type = u32(h, 0);
  s->mode = u32(h, 4);
  s->azCentre = f32(h, 8);
  s->polarCentre = f32(h, 12);
  s->azSpread = f32(h, 16);
  s->polarSpread = f32(h, 20);
  s->minSpeed = f32(h, 24);
  s->maxSpeed = f32(h, 28);
  s->speedRange = u32(h, 32);
  s->dirMode = u32(h, 72);
  const uint32_t size = PSY_shapePayloadSize(s->type);
  if (!size) return s;
  // A payload cut short is not linked: the shape emits from its place.
  const uint8_t* p = r.take(size);
  if (!p) return s;
  switch (s->type) {
    case PART_SHAPE_POINT:
      s->point = take<VEC3>();
      *s->point = vec(p, 0);
      break;
    case PART_SHAPE_LINE:
      s->line = take<PartShapeLine>();
      s->line->start = vec(p, 0);
      s->line->end = vec(p, 12);
      break;
    case PART_SHAPE_POINTS:
      s->points = take<PartShapePoints>();
      readPoints(s->points, p);
      break;
    case PART_SHAPE_POLYLINE:
      s->polyline = take<PartShapePoints>();
      readPoints(s->polyline, p);
      break;
    case PART_SHAPE_QUAD:
      s->quad = take<PartShapeQuad>();
      for (int k = 0; k < 4; ++k) s->quad->q[k] = vec(p, 12 * k);
      break;
    case PART_SHAPE_ELLIPSE:
      s->ellipse = take<PartShapeEllipse>();
      for (int k = 0; k < 4; ++k) s->ellipse->p[k] = vec(p, 12 * k);
      break;
    case PART_SHAPE_BOX:
      s->box = take<PartShapeBox>();
      for (int k = 0; k < 8; ++k) s->box->c[k] = vec(p, 12 * k);
      break;
    case PART_SHAPE_SPHERE:
      s->sphere = take<PartShapeSphere>();
      s->sphere->centre = vec(p, 0);
      s->sphere->radius = f32(p, 12);
      break;
    case PART_SHAPE_LINKS:
      // Filled at run time with live positions: always empty after loading.
      s->links = alloc<PartShapeLinks>();
      break;
  }
  return s;
}

PartSprite* readSprite(Reader& r) {
  const uint8_t* h = r.take(PSY_SPRITE_SIZE);
  if (!h) return nullptr;
  auto* s = alloc<PartSprite>();
  s->width = f32(h, 0);
  s->height = f32(h, 4);
  s->sizeMode = u32(h, 8);
  s->scaleMode = u32(h, 12);
  s->colourMode = u32(h, 16);
  s->spinMode = u32(h, 20);
  s->startAngleRange = i32(h, 48);
  s->fullSpeed = f32(h, 52);
  s->keepArea = u32(h, 56);
  s->spinMin = f32(h, 60);
  s->spinMax = f32(h, 64);
  s->spinBySpeed = u32(h, 68);
  s->blendSrc = u32(h, 80);
  s->blendDst = u32(h, 84);
  s->frameMode = u32(h, 88);
  s->frameStep = i32(h, 92);
  name(s->textureName, h, 100);
  s->texture = texture(s->textureName);
  PartFCurve** curves[6] = {&s->size, &s->scale, &s->red, &s->green, &s->blue, &s->alpha};
  for (int k = 0; k < 6; ++k) {
    if (!u32(h, 24 + 4 * k)) continue;
    *curves[k] = readCurve(r);
    if (r.stopped()) return s;
  }
  // The frames are read whole or not at all (the sprite keeps none).
  const int32_t frames = i32(h, 72) > 0 ? i32(h, 72) : 0;
  const uint8_t* f = r.take(static_cast<uint64_t>(frames) * (PSY_FRAME_SIZE + PSY_RECT_SIZE));
  if (!f || !frames) return s;
  // The frames in one array, each from its file record and the rectangle
  // behind it (the list words of the file form are not kept).
  s->frames = take<PartFrame>(static_cast<uint32_t>(frames));
  for (int32_t k = 0; k < frames; ++k, f += PSY_FRAME_SIZE + PSY_RECT_SIZE) {
    PartFrame* frame = s->frames + k;
    words<4>(&frame->rect, f + PSY_FRAME_SIZE);
    words<17>(frame->words, f + 4);
  }
  s->frameCount = frames;
  return s;
}

PartRender* readRender(Reader& r) {
  const uint8_t* h = r.take(PSY_RENDER_SIZE);
  if (!h) return nullptr;
  auto* render = alloc<PartRender>();
  render->type = u32(h, 0);
  if (render->type == 2) render->sprite = readSprite(r);
  return render;
}

PartForce* readForce(Reader& r) {
  const uint8_t* h = r.take(PSY_FORCE_SIZE);
  if (!h) return nullptr;
  auto* f = alloc<PartForce>();
  f->type = u32(h, 0);
  f->enabled = u32(h, 24);
  const uint32_t size = PSY_forcePayloadSize(f->type);
  if (!size) return f;
  const uint8_t* p = r.take(size);
  if (!p) return f;
  switch (f->type) {
    case PART_FORCE_PATH: {
      // The editor's points are skipped: paths get theirs at run time. A
      // negative number of them is refused with the path (no points are
      // skipped); the path, read whole, stays when the bytes end inside
      // its points.
      const int64_t points = static_cast<int64_t>(i32(p, 28)) + 1;
      if (points < 0) {
        refuse(r, "its path force counts a negative number of points; the force is kept without its path");
        return f;
      }
      r.take(static_cast<uint64_t>(points) * PSY_PATH_POINT_SIZE);
      f->path = take<PartForcePath>();
      *f->path = {f32(p, 0), f32(p, 4), f32(p, 8), f32(p, 12), u32(p, 16), u32(p, 20), nullptr, 0};
      break;
    }
    case PART_FORCE_ATTRACT:
      f->attract = take<PartForceAttract>();
      *f->attract = {f32(p, 0), f32(p, 4), f32(p, 8), nullptr, vec(p, 16), u32(p, 28), u32(p, 32), f32(p, 36)};
      break;
    case PART_FORCE_ATTRACT_LINE:
      f->attractLine = take<PartForceAttractLine>();
      *f->attractLine = {f32(p, 0), f32(p, 4), f32(p, 8), {nullptr, nullptr}, {vec(p, 20), vec(p, 32)}, u32(p, 44)};
      break;
    case PART_FORCE_WANDER:
      f->wander = take<PartForceWander>();
      *f->wander = {f32(p, 0), f32(p, 4), nullptr, i32(p, 12), 0};
      break;
    case PART_FORCE_VORTEX:
      f->vortex = take<PartForceVortex>();
      *f->vortex = {f32(p, 0), nullptr, nullptr, f32(p, 12), f32(p, 16), f32(p, 20), f32(p, 24), f32(p, 28)};
      break;
  }
  return f;
}

// The system block; null when its record cannot be read whole. A system
// that asks for more particles than the particle memory has left besides
// those already asked for by this file, or for more than a count can hold,
// is refused (*refused set): its block is read past and it is not linked.
PartSystem* readSystem(Reader& r, uint64_t* particleBytes, bool* refused) {
  const uint8_t* h = r.take(PSY_SYSTEM_SIZE);
  if (!h) return nullptr;
  auto* s = alloc<PartSystem>();
  name(s->name, h, 8);
  r.systemName = s->name;
  // The three stored counts make the number of particles to create.
  const int64_t n = static_cast<int64_t>(i32(h, 80)) + i32(h, 84) + i32(h, 88);
  // Room for the table, and for a wander table beside it.
  const uint64_t tableBytes = n > 0 ? static_cast<uint64_t>(n) * (sizeof(PartParticle) + sizeof(VEC3)) + 2 * PART_MEM_ALIGN : 0;
  *refused = n > 0x7fffffff || !PART_memFits(*particleBytes + tableBytes);
  if (n > 0x7fffffff)
    refuse(r, "its particle counts overflow; the system is left out");
  else if (*refused)
    refuse(r, "its particles pass the particle memory; the system is left out");
  else
    *particleBytes += tableBytes;
  s->toCreate = *refused ? 0 : static_cast<int32_t>(n);
  s->reserved96 = u32(h, 96);
  s->remainder = f32(h, 104);
  s->life = i32(h, 108);
  s->preAge = i32(h, 112);
  s->baseSize = f32(h, 116);
  s->sizeVariation = f32(h, 120);
  s->gravity = f32(h, 124);
  s->damping = f32(h, 128);
  s->growth = f32(h, 132);
  s->reserved136 = u32(h, 136);
  s->restart = i32(h, 140);
  s->flags = u32(h, 180) & ~(PART_FL_LOADCLEAR | PART_FL_STARTED | PART_FL_ACTIVE | PART_FL_PAUSED);
  if (u32(h, 144)) s->shape = readShape(r);
  if (!r.stopped() && u32(h, 148)) s->render = readRender(r);
  if (!r.stopped()) s->emission = readCurve(r);
  if (!r.stopped() && u32(h, 152)) s->force = readForce(r);
  r.stopped();
  return s;
}

// Gives back the texture reference of a system's sprite.
void releaseTexture(PartSystem* s) {
  PartSprite* sp = s->render ? s->render->sprite : nullptr;
  if (sp && sp->texture) {
    HX_textureRelease(sp->texture);
    sp->texture = nullptr;
  }
}

PartGroup* readGroup(Reader& r, int32_t id, uint64_t* particleBytes) {
  const uint8_t* h = r.take(PSY_GROUP_SIZE);
  if (!h) return nullptr;
  auto* g = alloc<PartGroup>();
  name(g->name, h, 12);
  g->id = id;
  g->reserved[0] = u32(h, 168);
  g->reserved[1] = u32(h, 172);
  g->centre = vec(h, 176);
  g->radiusScale = f32(h, 192) == 0.0f ? 0.8f : f32(h, 192);
  g->reserved204 = u32(h, 204);
  r.groupName = g->name;
  const uint32_t systems = u32(h, 84);
  PartSystem* last = nullptr;
  for (uint32_t k = 0; k < systems && !r.ended; ++k) {
    r.system = k + 1;
    r.systemName = nullptr;
    bool refused = false;
    PartSystem* s = readSystem(r, particleBytes, &refused);
    if (!s) break;
    if (refused) {
      releaseTexture(s);
      continue;
    }
    part_listAppend(&g->systems, &last, s);
    g->systemCount++;
  }
  return g;
}

}  // namespace

uint32_t PSY_shapePayloadSize(uint32_t type) {
  switch (type) {
    case PART_SHAPE_POINT:
      return 12;
    case PART_SHAPE_LINE:
      return 24;
    case PART_SHAPE_POINTS:
    case PART_SHAPE_POLYLINE:
      return 388;
    case PART_SHAPE_QUAD:
    case PART_SHAPE_ELLIPSE:
      return 48;
    case PART_SHAPE_BOX:
      return 96;
    case PART_SHAPE_SPHERE:
      return 16;
    case PART_SHAPE_LINKS:
      return 260;
    default:
      return 0;
  }
}

uint32_t PSY_forcePayloadSize(uint32_t type) {
  switch (type) {
    case PART_FORCE_PATH:
      return 32;
    case PART_FORCE_ATTRACT:
      return 40;
    case PART_FORCE_ATTRACT_LINE:
      return 48;
    case PART_FORCE_WANDER:
      return 16;
    case PART_FORCE_VORTEX:
      return 32;
    default:
      return 0;
  }
}

void PART_setLibraryFailHook(PartFailHook hook) { g_lib.hook = hook; }

void part_libraryFail(const char* text) {
  g_lib.failed = 1;
  // The failure's text is of several lines; the file is named on one.
  char reason[256];
  std::snprintf(reason, sizeof reason, "%s", text ? text : "");
  for (char* c = reason; *c; ++c)
    if (*c == '\n') *c = ' ';
  if (g_lib.loading)
    FILE_reportNotLoaded("particle library", g_lib.loading, "%s", reason);
  else
    DEBUG_output("particle library: %s", reason);
  if (g_lib.hook) {
    g_lib.hook(text);
    return;
  }
  DEBUG_abortFile = __FILE__;
  DEBUG_abortLine = __LINE__;
  DEBUG_abortPrintf("%s", text);
}

PartGroup* PART_loadLibrary(const char* fileName) {
  char path[PART_PATH_SIZE];
  PART_joinPath(path, g_lib.base, fileName ? fileName : "");
  FileRecord* file = FILE_open(path, 0);
  if (!file) {
    // The game goes on without the library's effects.
    FILE_reportUnreadable("particle library", path);
    return nullptr;
  }
  const uint32_t size = FILE_getSize(file);
  if (size == 0) {
    FILE_close(file);
    FILE_reportUnreadable("particle library", path);
    return nullptr;
  }
  uint8_t* bytes = static_cast<uint8_t*>(MEM_alloc(size, 0));
  const int32_t got = bytes ? FILE_read(file, bytes, static_cast<int32_t>(size)) : 0;
  FILE_close(file);
  PartGroup* head = PART_readLibrary(bytes, got > 0 ? static_cast<uint32_t>(got) : 0, path);
  if (bytes) MEM_free(bytes);
  return head;
}

PartGroup* PART_readLibrary(const uint8_t* bytes, uint32_t size, const char* name) {
  Reader r = {bytes, bytes ? size : 0, 0, false, false, 0, nullptr, 0, nullptr};
  g_lib.loading = name;
  g_lib.failed = 0;
  g_lib.last = nullptr;

  PartGroup* head = nullptr;
  const uint8_t* format = r.take(4);
  if (format && u32(format, 0) == PSY_FORMAT_NGC) {
    part_libraryFail("Failed To Load Library File\nNGC File Format");
  } else if (format && !r.take(PSY_NAME_SIZE)) {
    part_libraryFail("PARTICLE: Incorrect File Type");
  } else if (const uint8_t* count = format ? r.take(4) : nullptr) {
    const uint32_t groups = u32(count, 0);
    uint64_t particleBytes = 0;
    PartGroup* last = nullptr;
    int32_t id = 0;
    for (uint32_t k = 0; k < groups && !r.stopped(); ++k) {
      r.group = k + 1;
      PartGroup* g = readGroup(r, id, &particleBytes);
      // A group whose record was read whole is kept, with the systems read
      // before the bytes end.
      if (g) {
        part_listAppend(&head, &last, g);
        ++id;
      }
      if (r.cut && !g_lib.failed) {
        FILE_reportLoadedInPart("particle library", name, "it ends inside group %u", k + 1);
        break;
      }
      if (!g) break;
    }
  } else if (size > 0 && !g_lib.failed) {
    FILE_reportLoadedInPart("particle library", name, "it ends inside its header");
  }
  g_lib.loading = nullptr;
  g_lib.last = nullptr;
  return head;
}

void PART_releaseTextures(PartGroup* list) {
  for (PartGroup* g = list; g; g = g->next)
    for (PartSystem* s = g->systems; s; s = s->next) releaseTexture(s);
}

void PART_allocParticles(PartGroup* group) {
  if (!group) return;
  for (PartSystem* s = group->systems; s; s = s->next) {
    const int32_t n = s->toCreate;
    if (n > 0) part_systemAddParticles(s, n, 1);
    if (s->force && s->force->wander)
      PART_wanderSetup(s, s->force->wander->strength, s->force->wander->jitter, s->force->wander->period);
  }
}

int32_t PART_setBasePath(const char* path) {
  STR_copyN(g_lib.base, path ? path : "", PART_PATH_SIZE);
  if (!path || !*path) return 0;
  PART_joinPath(g_lib.texture, path, "Textures\\");
  return 1;
}

const char* PART_basePath() { return g_lib.base; }
const char* PART_texturePath() { return g_lib.texture; }

void PART_joinPath(char* destination, const char* a, const char* b) {
  const int32_t n = STR_copyN(destination, a, PART_PATH_SIZE);
  STR_copyN(destination + n, b, PART_PATH_SIZE - n);
}
