// What the window shows, for the tests that run the whole program on the SDL
// backend on SDL's offscreen video driver (frames drawn through OpenGL by
// Mesa's software rasterizer): the frame the device presented, read back;
// where a visible text of the interface lies; where a point of the world
// falls in the game camera's picture and whether the player's figure lies
// well inside it; and, with EMBER_LOOK_DIR set, each picture written there as
// a PNG file to be looked at by eye. Also the fixture of such a run.
#pragma once
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/mainroad/whole_run.h"
#include "platform/gfx.h"
#include "platform/gl/device.h"
#include "platform/headless/gfx.h"
#include "platform/headless/input.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "render/device/device.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/mtxlink.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/overlay.h"
#include "render/particles/particles.h"
#include "ui/objects/effectobj.h"
#include "ui/objects/gauge.h"
#include "ui/objects/group.h"
#include "ui/objects/modelobj.h"
#include "ui/objects/objdraw.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/font.h"
#include "ui/text/textwrap.h"

namespace looktest {

// A visible text's rectangle on the virtual screen: the union of its glyph
// cells as the text module places them.
struct TextRect {
  std::string text;
  float left, top, right, bottom;
  int32_t priority;  // its batches' sort key
};

// A visible text of the interface as a look saw it: its rectangle and
// whether it is drawn in its highlighted style (a menu's current item).
struct LookText {
  TextRect box;
  bool current;
};

// Any other object the interface draws, as a look saw it: its kind (rect, a
// plain shape; picture, a textured one; bar; ring, a radial gauge; model;
// effect), its id, its box on the virtual 640 x 480 screen (empty when it
// draws nothing there: a bar at 0, an effect without a live particle) and
// its value where it has one (a bar's drawn length, a ring's drawn sweep
// in degrees, an effect's live particles).
struct LookObject {
  std::string kind, id;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  bool hasValue = false;
  float value = 0.0f;
};

// A picture the window showed: its size and its pixels as BGRA bytes, rows
// top first; and the texts and other objects the interface showed in it.
struct LookPicture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
  std::vector<LookText> texts;
  std::vector<LookObject> objects;
};

// Calls `fn` with each visible object of the current screen and the shown
// overlay, a visible group's members among them.
template <typename Fn>
void forEachShown(UiObject* first, Fn&& fn) {
  for (UiObject* o = first; o; o = o->next) {
    if (!o->visible) continue;
    if (o->type == UI_TYPE_GROUP && o->data) forEachShown(static_cast<UiGroupData*>(o->data)->children, fn);
    fn(o);
  }
}
template <typename Fn>
void forEachShown(Fn&& fn) {
  for (UiScreen* screen : {UI_getCurrentScreen(), ui_overlaySlots()->shown})
    if (screen) forEachShown(screen->objects, fn);
}

inline bool textRect(const UiObject* o, TextRect* out);
inline bool objectBox(const UiObject* o, LookObject* out);

// The OpenGL device of the running game, else null.
inline GlDevice* lookDevice() {
  PfGfxDevice* device = HX_getGfxDevice();
  return device ? static_cast<GlDevice*>(PF_gfxBackendHandle(device)) : nullptr;
}

// Asks the game's device to keep what it presents from now on; false before
// the device exists.
inline bool keepPresenting() {
  GlDevice* gl = lookDevice();
  if (gl) GL_keepPresented(gl, 1);
  return gl != nullptr;
}

// The last frame presented, the size of the device's back buffer (the
// window's), with the visible texts of the current screen and the shown
// overlay; empty when nothing was kept yet.
inline LookPicture lastPresented() {
  LookPicture p;
  PfGfxDevice* device = HX_getGfxDevice();
  GlDevice* gl = lookDevice();
  const PfGfxPresentParams* params = device ? PF_gfxDeviceParams(device) : nullptr;
  if (!gl || !params) return p;
  p.width = static_cast<int32_t>(params->backBufferWidth);
  p.height = static_cast<int32_t>(params->backBufferHeight);
  p.bgra.resize(static_cast<size_t>(p.width) * p.height * 4);
  if (p.width <= 0 || p.height <= 0 || !GL_readWindow(gl, 0, 0, p.width, p.height, p.bgra.data())) return LookPicture();
  TextRect r;
  LookObject object;
  forEachShown([&](UiObject* o) {
    if (textRect(o, &r)) p.texts.push_back({r, o->state == UI_STATE_HIGHLIGHTED});
    if (objectBox(o, &object)) p.objects.push_back(std::move(object));
  });
  return p;
}

// How much of a picture is drawn: the share of its pixels that are not
// (nearly) black, the share that differ from its commonest colour (what is
// drawn over the background), and how many distinct colours it holds. Each
// channel is taken to 5 bits, so that the rasterizer's dithering of a flat
// colour counts once.
// A pixel's colour (BGRA bytes) with each channel taken to 5 bits.
inline uint32_t lookCoarse(const uint8_t* bgra) {
  return uint32_t{bgra[2]} >> 3 << 10 | uint32_t{bgra[1]} >> 3 << 5 | uint32_t{bgra[0]} >> 3;
}

struct LookCoverage {
  double lit = 0.0;
  double drawn = 0.0;
  size_t colours = 0;
};
inline LookCoverage lookCoverage(const LookPicture& p) {
  LookCoverage c;
  const size_t n = static_cast<size_t>(p.width) * p.height;
  if (n == 0) return c;
  size_t lit = 0;
  std::map<uint32_t, size_t> colours;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* px = &p.bgra[i * 4];
    if (px[0] > 16 || px[1] > 16 || px[2] > 16) ++lit;
    ++colours[lookCoarse(px)];
  }
  size_t commonest = 0;
  for (const auto& [colour, count] : colours) commonest = std::max(commonest, count);
  c.lit = static_cast<double>(lit) / static_cast<double>(n);
  c.drawn = static_cast<double>(n - commonest) / static_cast<double>(n);
  c.colours = colours.size();
  return c;
}

// --- PNG: 8-bit RGB, its image data in stored (uncompressed) deflate blocks

inline void pngPut32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift & 0xff));
}

// CRC-32 as PNG's chunks end with it (polynomial 0xEDB88320, reflected).
inline uint32_t pngCrc(const std::string& bytes, size_t from) {
  uint32_t c = 0xffffffffu;
  for (size_t i = from; i < bytes.size(); ++i) {
    c ^= static_cast<uint8_t>(bytes[i]);
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

// Appends a chunk: its length, its type and data, their CRC.
inline void pngChunk(std::string* out, const char* type, const std::string& data) {
  pngPut32(out, static_cast<uint32_t>(data.size()));
  const size_t from = out->size();
  out->append(type, 4);
  out->append(data);
  pngPut32(out, pngCrc(*out, from));
}

// The picture as a PNG file's bytes: each row with filter 0, the rows in a
// zlib stream of stored blocks (at most 65535 bytes each) ended by the
// Adler-32 of the rows.
inline std::string pngBytes(const LookPicture& p) {
  std::string rows;
  rows.reserve(static_cast<size_t>(p.width * 3 + 1) * p.height);
  for (int32_t y = 0; y < p.height; ++y) {
    rows.push_back(0);
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      rows.push_back(static_cast<char>(px[2]));
      rows.push_back(static_cast<char>(px[1]));
      rows.push_back(static_cast<char>(px[0]));
    }
  }
  std::string z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (char c : rows) {
    a = (a + static_cast<uint8_t>(c)) % 65521u;
    b = (b + a) % 65521u;
  }
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(rows.size() - at, 65535);
    z.push_back(at + n == rows.size() ? 1 : 0);
    z.push_back(static_cast<char>(n & 0xff));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xff));
    z.push_back(static_cast<char>(~n >> 8 & 0xff));
    z.append(rows, at, n);
    at += n;
  } while (at < rows.size());
  pngPut32(&z, b << 16 | a);
  std::string header;
  pngPut32(&header, static_cast<uint32_t>(p.width));
  pngPut32(&header, static_cast<uint32_t>(p.height));
  header += std::string{8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, filters of type 0, not interlaced
  std::string out = "\x89PNG\r\n\x1a\n";
  pngChunk(&out, "IHDR", header);
  pngChunk(&out, "IDAT", z);
  pngChunk(&out, "IEND", "");
  return out;
}

// With EMBER_LOOK_DIR set, writes the picture there as "<name>.png"; a line
// says where.
inline void keepForTheEye(const LookPicture& p, const std::string& name) {
  const char* dir = std::getenv("EMBER_LOOK_DIR");
  if (!dir || !*dir || p.bgra.empty()) return;
  const std::string path = std::string(dir) + "/" + name + ".png";
  std::ofstream(path, std::ios::binary) << pngBytes(p);
  std::fprintf(stderr, "picture kept in %s\n", path.c_str());
}

// --- the run's window ---------------------------------------------------

// Whether a run is CI's: CI set to anything but empty, "0" or "false".
inline bool underCi(const char* ci) {
  return ci && *ci && std::strcmp(ci, "0") != 0 && strcasecmp(ci, "false") != 0;
}

// Whether SDL's offscreen driver gives this program an OpenGL device: tried
// in a child process, so that this one keeps no window, context or driver
// threads.
inline bool offscreenGlWorks() {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!PF_selectBackend("sdl") || !PF_windowOpen()) _exit(1);
    PfWindow* w = PF_windowCreate("probe", 0, 0, 64, 64);
    PfGfx* gfx = w ? PF_gfxCreate(PF_GFX_SDK_VERSION) : nullptr;
    PfGfxPresentParams p = {};
    p.windowed = 1;
    p.backBufferWidth = 64;
    p.backBufferHeight = 64;
    p.backBufferCount = 1;
    p.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    p.backBufferFormat = PF_GFX_FMT_A8R8G8B8;
    p.presentationInterval = PF_GFX_PRESENT_INTERVAL_IMMEDIATE;
    PfGfxDevice* device = nullptr;
    const bool ok = gfx && PF_gfxCreateDevice(gfx, 0, PF_GFX_DEVTYPE_HAL, w, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING,
                                              &p, &device) == PF_GFX_OK;
    // Ended at once: the probe's objects go with the process.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The run's window on the SDL backend in place of the headless one, pad 0
// a virtual pad and the sound device the headless one all the same: its
// mix (and a movie's clock, which follows the sound) moves with the fixed
// frame step, not with real time.
inline void openSdlWindow() {
  PF_windowClose();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PF_selectBackend("sdl");
  PF_inputUseHeadlessDevices(1);
  PF_soundUseHeadlessDevice(1);
  PF_headlessInputReset();
  if (!PF_windowOpen()) wholerun::endRun("the SDL window backend did not open\n");
}

// --- the interface's texts ------------------------------------------------

inline bool overlap(const TextRect& a, const TextRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A text of 16-bit units as UTF-8 (a unit of a broken pair as U+FFFD).
inline std::string utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
      c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
    else if (c >= 0xd800 && c < 0xe000)
      c = 0xfffd;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// The rectangle of a text object in the style of its state; false when it
// draws no glyph.
inline bool textRect(const UiObject* o, TextRect* out) {
  if (o->type != UI_TYPE_TEXT || !o->data) return false;
  const auto* t = static_cast<const UiTextData*>(o->data);
  const TextStyle& st = o->state == UI_STATE_HIGHLIGHTED ? t->highlighted : t->style;
  if (!t->text || !st.font) return false;
  const std::u16string text(t->text);
  const float width = text_drawnWidth(&st, text.c_str(), static_cast<int32_t>(text.size()));
  float pen = o->x - (st.justify == TEXT_JUSTIFY_RIGHT ? width : st.justify == TEXT_JUSTIFY_CENTRE ? width / 2 : 0);
  TextRect r{utf8(text), 1e9f, 1e9f, -1e9f, -1e9f, st.priority};
  for (char16_t c : text) {
    const FontGlyph* g = FONT_findGlyph(c, st.font);
    if (!g) continue;
    const float left = pen - static_cast<float>(g->left) * st.scale;
    const float top = o->y - static_cast<float>(g->top) * st.scale;
    if (g->width && g->height) {
      r.left = std::min(r.left, left);
      r.top = std::min(r.top, top);
      r.right = std::max(r.right, left + static_cast<float>(g->width) * st.scale);
      r.bottom = std::max(r.bottom, top + static_cast<float>(g->height) * st.scale);
    }
    pen = left + static_cast<float>(g->advance) * st.scale;
  }
  if (r.right <= r.left) return false;
  *out = r;
  return true;
}

// A rectangle of the virtual 640 x 480 screen as pixels of the picture.
struct PixelBox {
  int32_t x0, y0, x1, y1;
};
inline PixelBox pixelBox(const LookPicture& p, float left, float top, float right, float bottom) {
  const float sx = static_cast<float>(p.width) / 640.0f, sy = static_cast<float>(p.height) / 480.0f;
  return {std::max(0, static_cast<int32_t>(std::floor(left * sx))),
          std::max(0, static_cast<int32_t>(std::floor(top * sy))),
          std::min(p.width, static_cast<int32_t>(std::ceil(right * sx))),
          std::min(p.height, static_cast<int32_t>(std::ceil(bottom * sy)))};
}

inline int inkApart(const uint8_t* px, const int rgb[3]) {
  return std::abs(px[2] - rgb[0]) + std::abs(px[1] - rgb[1]) + std::abs(px[0] - rgb[2]);
}

// The ink of a text in the picture: the mean colour of the pixels of its
// box that stand apart from the ground around it (the commonest colour of a
// band a few pixels wide just outside the box); false when none does.
inline bool textInk(const LookPicture& p, const TextRect& r, int ink[3]) {
  const PixelBox b = pixelBox(p, r.left, r.top, r.right, r.bottom);
  const int32_t band = 3;
  std::map<uint32_t, size_t> counts;
  std::map<uint32_t, const uint8_t*> sample;
  for (int32_t y = std::max(0, b.y0 - band); y < std::min(p.height, b.y1 + band); ++y)
    for (int32_t x = std::max(0, b.x0 - band); x < std::min(p.width, b.x1 + band); ++x) {
      if (y >= b.y0 && y < b.y1 && x >= b.x0 && x < b.x1) continue;
      const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      ++counts[lookCoarse(px)];
      sample.emplace(lookCoarse(px), px);
    }
  if (counts.empty()) return false;
  const auto ground = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
  const uint8_t* g = sample[ground->first];
  const int groundRgb[3] = {g[2], g[1], g[0]};
  long sum[3] = {0, 0, 0};
  long n = 0;
  for (int32_t y = b.y0; y < b.y1; ++y)
    for (int32_t x = b.x0; x < b.x1; ++x) {
      const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      if (inkApart(px, groundRgb) < 48) continue;
      sum[0] += px[2], sum[1] += px[1], sum[2] += px[0];
      ++n;
    }
  if (n == 0) return false;
  for (int k = 0; k < 3; ++k) ink[k] = static_cast<int>(sum[k] / n);
  return true;
}

inline std::vector<TextRect> visibleTexts(UiScreen* screen) {
  std::vector<TextRect> out;
  TextRect r;
  for (UiObject* o = screen ? screen->objects : nullptr; o; o = o->next)
    if (o->visible && textRect(o, &r)) out.push_back(r);
  return out;
}

// --- the game camera's picture --------------------------------------------

// The least share of the picture's width and height between the player's
// figure and each edge.
constexpr float kPlayMargin = 0.05f;
// How far beyond the player (along the camera's view) the floor is to be
// seen.
constexpr float kPlayAhead = 10.0f;

// Where a point of the world falls in a picture of the camera: pixels from
// the left and from the top; false behind the camera.
inline bool lookProject(const HX_CAMERA* c, const VEC3& p, int32_t width, int32_t height, float* x, float* y) {
  VEC3 v;
  MTX_transformPoint(&p, &c->view, &v);
  if (v.z <= 0.0f) return false;
  *x = (v.x * c->projection.m[0][0] / v.z + 1.0f) * 0.5f * static_cast<float>(width);
  *y = (1.0f - v.y * c->projection.m[1][1] / v.z) * 0.5f * static_cast<float>(height);
  return true;
}

// The box of points of the interface's scene on the virtual screen: points
// on its plane (z 0) where they are, others as the interface camera shows
// them; false when none is in front of the camera.
inline bool virtualBox(const std::vector<VEC3>& points, LookObject* out) {
  HX_CAMERA* c = ui_camera();
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const VEC3& p : points) {
    float x = p.x, y = p.y;
    if (p.z != 0.0f && (!c || !lookProject(c, p, 640, 480, &x, &y))) continue;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  if (x1 < x0) return false;
  out->left = x0, out->top = y0, out->right = x1, out->bottom = y1;
  return true;
}

// How far round a particle's centre an effect's box reaches, in units of
// the virtual screen.
constexpr float kParticleRoom = 4.0f;

// A visible object that is neither a text, a list nor a group, as a look
// holds it; false for those and for a shape or gauge drawn wholly
// transparent (every shown corner of alpha 0: it draws in those colours).
inline bool objectBox(const UiObject* o, LookObject* out) {
  if (!o->data) return false;
  bool seen = false;
  for (const float* c : o->colours[UI_COLOURS_SHOWN]) seen |= c[3] > 0.0f;
  const bool inItsColours = o->type == UI_TYPE_SHAPE || o->type == UI_TYPE_BAR || o->type == UI_TYPE_RADIAL;
  if (inItsColours && !seen) return false;
  LookObject b;
  char id[5] = {};
  for (int k = 0; k < 4; ++k) {
    const auto c = static_cast<char>(o->id >> (24 - 8 * k) & 0xff);
    id[k] = c > 0x20 && c < 0x7f ? c : '_';
  }
  b.id = id;
  std::vector<VEC3> points;
  switch (o->type) {
    case UI_TYPE_SHAPE: {
      const auto* d = static_cast<const UiShapeData*>(o->data);
      b.kind = d->texture ? "picture" : "rect";
      b.left = std::min(o->x, o->x + d->width), b.right = std::max(o->x, o->x + d->width);
      b.top = std::min(o->y, o->y + d->height), b.bottom = std::max(o->y, o->y + d->height);
      *out = std::move(b);
      return true;
    }
    case UI_TYPE_BAR: {
      // The strip its last draw made.
      const auto* d = static_cast<const UiBarData*>(o->data);
      const int32_t n = std::clamp(d->segments, 1, static_cast<int32_t>(UI_GAUGE_MAX_SEGMENTS));
      points.assign(d->points, d->points + 2 * n + 2);
      b.kind = "bar";
      b.hasValue = true;
      b.value = d->fill * d->length;
      break;
    }
    case UI_TYPE_RADIAL: {
      const auto* d = static_cast<const UiRadialBarData*>(o->data);
      const int32_t n = std::clamp(d->segments, 1, static_cast<int32_t>(UI_GAUGE_MAX_SEGMENTS));
      points.assign(d->points, d->points + 2 * n + 2);
      b.kind = "ring";
      b.hasValue = true;
      b.value = d->fill * (d->endAngle - d->startAngle);
      break;
    }
    case UI_TYPE_MODEL: {
      // Its links: the root, the bones and the objects.
      HX_MODEL* model = static_cast<const UiModelData*>(o->data)->instance;
      if (!model) return false;
      for (uint32_t i = 0; const HX_MTXLINK* l = i == 0 ? MODEL_getRootLink(model) : MODEL_getLink(model, i - 1); ++i)
        points.push_back({l->world.m[3][0], l->world.m[3][1], l->world.m[3][2]});
      b.kind = "model";
      break;
    }
    case UI_TYPE_EFFECT: {
      // Its live particles' centres; each is drawn as a sprite round its
      // centre, so the box is widened by kParticleRoom on each side.
      const HxPeSystem* s = static_cast<const UiEffectData*>(o->data)->system;
      if (!s) return false;
      for (uint32_t slot = 0; slot < s->capacity && s->life && s->pos; ++slot)
        if (s->life[slot] != 0.0f) points.push_back(s->pos[slot]);
      b.kind = "effect";
      b.hasValue = true;
      b.value = static_cast<float>(points.size());
      break;
    }
    default: return false;
  }
  // Drawing nothing in view, it keeps an empty box.
  if (!virtualBox(points, &b)) {
    b.left = b.top = b.right = b.bottom = 0.0f;
  } else if (b.kind == "effect") {
    b.left -= kParticleRoom, b.top -= kParticleRoom, b.right += kParticleRoom, b.bottom += kParticleRoom;
  }
  *out = std::move(b);
  return true;
}

// The player's figure on the picture: the box around its model's links
// (root, bones and objects) with room for the head and limbs around them,
// projected by the game camera; a fault names what lies outside the margin.
inline std::string playerFigureFault(const std::string& what, int32_t width, int32_t height) {
  EntityRec* player = IV_getPlayer();
  HX_MODEL* model = player ? GAME_ext(player)->model : nullptr;
  HX_CAMERA* c = g_gameHooks.front.GCAM_getRenderCamera();
  if (!model || !c) return what + ": no player model or no game camera\n";
  VEC3 lo = {1e9f, 1e9f, 1e9f}, hi = {-1e9f, -1e9f, -1e9f};
  for (uint32_t i = 0; const HX_MTXLINK* l = i == 0 ? MODEL_getRootLink(model) : MODEL_getLink(model, i - 1); ++i) {
    const VEC3 p = {l->world.m[3][0], l->world.m[3][1], l->world.m[3][2]};
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const float room = 0.3f;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int k = 0; k < 8; ++k) {
    const VEC3 p = {k & 1 ? hi.x + room : lo.x - room, k & 2 ? hi.y + room : lo.y - room,
                    k & 4 ? hi.z + room : lo.z};
    float x, y;
    if (!lookProject(c, p, width, height, &x, &y)) return what + ": the player behind the camera\n";
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const float mx = kPlayMargin * static_cast<float>(width), my = kPlayMargin * static_cast<float>(height);
  std::string fault;
  // The floor ahead: the point some way beyond the player along the
  // camera's view, on the player's level.
  const MTX* m = IV_getEntityMatrix(player);
  const float fx = c->world.m[2][0], fy = c->world.m[2][1], f = std::hypot(fx, fy);
  if (f < 1e-3f) return what + ": the camera looks straight down\n";
  const VEC3 ahead = {m->m[3][0] + kPlayAhead * fx / f, m->m[3][1] + kPlayAhead * fy / f, m->m[3][2]};
  float ax, ay;
  if (!lookProject(c, ahead, width, height, &ax, &ay) || ax < 0.0f || ay < 0.0f || ax > width || ay > height)
    fault += what + ": the floor " + std::to_string(kPlayAhead) + " units beyond the player is outside the picture\n";
  if (x0 >= mx && y0 >= my && x1 <= width - mx && y1 <= height - my) return fault;
  return fault + what + ": the player's figure spans (" + std::to_string(x0) + ", " + std::to_string(y0) + ") to (" +
         std::to_string(x1) + ", " + std::to_string(y1) + ") of " + std::to_string(width) + " x " +
         std::to_string(height) + "\n";
}

}  // namespace looktest

namespace looktest {

// Why the window looks cannot run here: the program has no SDL backend, or
// SDL's offscreen driver gives it no OpenGL; empty when they can.
inline std::string whyNoLooks() {
  if (!PF_selectBackend("sdl")) return "built without SDL";
  PF_selectBackend("headless");
  if (!offscreenGlWorks()) return "SDL's offscreen video driver gives no OpenGL here";
  return "";
}

// A look that cannot run: under CI it fails (CI is to see every picture),
// elsewhere it is skipped; either way the message says why.
inline void holdLookThatCannotRun(const std::string& why) {
  if (underCi(std::getenv("CI")))
    GTEST_FAIL() << "the window looks cannot run under CI: " << why;
  std::fprintf(stderr, "the window looks skipped: %s\n", why.c_str());
  GTEST_SKIP() << why;
}

}  // namespace looktest

// A run of the whole program on the SDL backend in a child process, on the
// demo tree with the renderer's files and settings that offer English and
// German. Where the program has no SDL backend or the offscreen driver gives
// no OpenGL, skipped, or failed under CI.
class WindowLook : public WholeRun {
 protected:
  void SetUp() override {
    const std::string why = looktest::whyNoLooks();
    if (!why.empty()) return looktest::holdLookThatCannotRun(why);
    WholeRun::SetUp();
    // The files the build puts beside the program for the OpenGL renderer:
    // its base textures, the bloom's pixel shaders, the vertex-shader
    // archive.
    ASSERT_TRUE(wholerun::writeRendererFiles(dir_ + "/data"));
    std::ofstream(dir_ + "/settings.ini") << "[options]\nlanguagemask = uk, germany\n";
  }
  // A run that could not start entered no folder to leave.
  void TearDown() override {
    if (!cwd_.empty()) WholeRun::TearDown();
  }
};
