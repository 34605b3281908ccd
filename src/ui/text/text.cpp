#include "ui/text/text.h"

#include <cstdarg>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/plat.h"
#include "ui/text/font.h"
#include "ui/text/textlib.h"
#include "ui/text/textqueue.h"
#include "ui/text/textwrap.h"

namespace {

// Virtual screen to clip space: 640 x 480 units, y downwards.
constexpr float kClipX = 1.0f / 320.0f;
constexpr float kClipY = 1.0f / 240.0f;
// The immediate-mode buffer set the text draws into.
constexpr int32_t kImmSet = 0;
// The blend of the glyphs and the border: source alpha over the picture.
constexpr int32_t kBlendAlpha = 8;
// The stage combine mode that multiplies the texture by the vertex colour.
constexpr int32_t kStageModulate = 1;

struct TextState {
  TextStyle style;  // the current style
  int32_t scene;    // render scene the text draws into
};

TextState g_text;

void setRgba(float* c, float r, float g, float b, float a) {
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  TEXT_frameUpdate();
  return 0;
}

// Half a pixel of the frame target in clip units (x, y), or 0 while the
// target has no size.
struct HalfPixel {
  float x, y;
};

HalfPixel halfPixel() {
  const int32_t w = PLAT_getWidth(), h = PLAT_getHeight();
  return {w > 0 ? 1.0f / static_cast<float>(w) : 0.0f, h > 0 ? 1.0f / static_cast<float>(h) : 0.0f};
}

// A corner on the virtual screen, moved left by `moved.x` and up by
// `moved.y` clip units.
void corner(const float colour[4], float x, float y, HalfPixel moved = {0.0f, 0.0f}) {
  HX_immColour(colour[0], colour[1], colour[2], colour[3]);
  HX_immVertex2D(x * kClipX - 1.0f - moved.x, 1.0f - y * kClipY + moved.y);
}

// A glyph corner, moved half a pixel left and up. The device puts pixel
// centres at whole pixel coordinates, so a cell placed on whole units has its
// edges on pixel centres, where the filter reads halfway between two texels:
// every stroke would come out blended with its clear neighbours. Moved by
// half a pixel, a glyph drawn one texel to a pixel reads each texel at its
// centre and shows its strokes in the full colour.
void vertex(const float colour[4], HalfPixel half, float x, float y, float u, float v) {
  HX_immTexCoord(0, u, v);
  corner(colour, x, y, half);
}

void setDrawState(HX_TEXTURE* texture) {
  HX_stateReset();
  HX_stateZTestOff();
  HX_stateZWriteOff();
  HX_stateSetCullMode(0);
  HX_stateSetBlendMode(kBlendAlpha);
  // The vertex colour modulates the font's texture: the style's colour (and
  // so an object's state colours and fades) is what the glyphs show.
  HX_stateSetStageOp(0, kStageModulate);
  HX_stateSetTexture(0, texture);
}

// The border: one quad behind the line, the line height unscaled.
void drawBorder(const TextStyle* s, float start, float y, float width) {
  setDrawState(nullptr);
  if (!HX_immBegin(HX_IMM_TRISTRIP, 1, 4, 0, nullptr, s->priority - 1, 0, kImmSet, __FILE__, __LINE__)) return;
  const float right = start + width;
  const float bottom = y + static_cast<float>(s->font->lineHeight);
  corner(s->borderColour, start, y);
  corner(s->borderColour, right, y);
  corner(s->borderColour, start, bottom);
  corner(s->borderColour, right, bottom);
  HX_immEnd();
}

// Two triangles per glyph cell, in batches of at most TEXT_BATCH_GLYPHS
// glyphs; a batch that cannot be opened ends the line for this frame.
void drawGlyphs(const TextStyle* s, const char16_t* text, int32_t n, float start, float y) {
  HX_TEXTURE* texture = s->font->texture;
  setDrawState(texture);
  const float du = texture && texture->width ? 1.0f / static_cast<float>(texture->width) : 0.0f;
  const float dv = texture && texture->height ? 1.0f / static_cast<float>(texture->height) : 0.0f;
  const float scale = s->scale;
  const HalfPixel half = halfPixel();
  float pen = start;
  int32_t i = 0;
  while (i < n) {
    int32_t glyphs = 0, end = i;
    for (; end < n && glyphs < TEXT_BATCH_GLYPHS; ++end)
      if (text_glyph(s, text[end])) ++glyphs;
    if (!glyphs) return;
    if (!HX_immBegin(HX_IMM_TRIANGLES, 1, 6 * static_cast<uint32_t>(glyphs), 1, nullptr, s->priority, 0, kImmSet,
                     __FILE__, __LINE__))
      return;
    for (; i < end; ++i) {
      const FontGlyph* g = text_glyph(s, text[i]);
      if (!g) continue;
      const float left = pen - static_cast<float>(g->left) * scale;
      const float top = y - static_cast<float>(g->top) * scale;
      const float right = left + static_cast<float>(g->width) * scale;
      const float bottom = top + static_cast<float>(g->height) * scale;
      const float u0 = static_cast<float>(g->x) * du, u1 = static_cast<float>(g->x + g->width) * du;
      const float v0 = static_cast<float>(g->y) * dv, v1 = static_cast<float>(g->y + g->height) * dv;
      vertex(s->colour, half, left, top, u0, v0);
      vertex(s->colour, half, right, top, u1, v0);
      vertex(s->colour, half, left, bottom, u0, v1);
      vertex(s->colour, half, left, bottom, u0, v1);
      vertex(s->colour, half, right, top, u1, v0);
      vertex(s->colour, half, right, bottom, u1, v1);
      pen = left + static_cast<float>(g->advance) * scale;
    }
    HX_immEnd();
  }
}

// Draws a line of the current style, or queues it when the style has a
// display time. `limit` cuts the line when above 0.
void drawLine(const char16_t* text, int32_t length, int32_t limit, float x, float y) {
  const TextStyle* s = &g_text.style;
  const int32_t n = limit > 0 && limit < length ? limit : length;
  if (!s->font || n <= 0) return;
  if (s->displayTime != 0.0f) {
    text_queueAdd(text, n, x, y, s);
    return;
  }
  const int32_t previous = HX_contextGetCurrentId();
  HX_contextSelect(g_text.scene);
  const float width = text_drawnWidth(s, text, n);
  float start = x;
  if (s->justify == TEXT_JUSTIFY_RIGHT)
    start = x - width;
  else if (s->justify == TEXT_JUSTIFY_CENTRE)
    start = x - width * 0.5f;
  if (s->border) drawBorder(s, start, y, width);
  drawGlyphs(s, text, n, start, y);
  HX_contextSelect(previous);
}

}  // namespace

void TEXT_init(int32_t scene) {
  MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  g_text = TextState();
  text_queueClear();
  g_text.scene = scene;
  TEXT_initStates();
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  font_setUnloadHook(text_forgetFont);
}

void TEXT_start() { TEXT_registerScriptLib(); }

void TEXT_shutdown() {
  TEXT_purgeAll();
  MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  font_setUnloadHook(nullptr);
  g_text = TextState();
  text_queueClear();
}

void TEXT_print(float x, float y, const char16_t* format, ...) {
  if (!format || !g_text.style.font) return;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int32_t n = STR_vprintfWholeWN(nullptr, 0, format, args);
  va_end(args);
  char16_t* text = n > 0 ? static_cast<char16_t*>(MEM_alloc(static_cast<uint32_t>(n + 1) * sizeof(char16_t), 0))
                         : nullptr;
  if (text) {
    STR_vprintfWholeWN(text, n + 1, format, again);
    TEXT_printText(x, y, text);
    MEM_free(text);
  }
  va_end(again);
}

void TEXT_printText(float x, float y, const char16_t* text) {
  const TextStyle* s = &g_text.style;
  if (!text || !s->font) return;
  const int32_t length = STR_lenW(text);
  if (!s->box) {
    drawLine(text, length, 0, x, y);
  } else if (!s->wordWrap) {
    const int32_t fit = text_fitCount(s, text, length, x);
    if (fit > 0) drawLine(text, length, fit, x, y);
  } else {
    TextLine lines[TEXT_MAX_LINES];
    const int32_t count = text_wrapLines(s, text, length, lines);
    const float step = static_cast<float>(s->font->lineHeight + s->font->lineGap) * s->scale;
    // Each line reads the style again: a queued line leaves it unchanged.
    for (int32_t i = 0; i < count; ++i)
      drawLine(text + lines[i].start, lines[i].length, 0, x, y + static_cast<float>(i) * step);
  }
}

void TEXT_setFont(FontRecord* font) { g_text.style.font = font; }

void TEXT_setColour(float r, float g, float b, float a) { setRgba(g_text.style.colour, r, g, b, a); }

void TEXT_setJustify(int32_t mode) { g_text.style.justify = mode; }
void TEXT_setFrames(float time) { g_text.style.displayTime = time; }

void TEXT_setFade(float in, float out) {
  g_text.style.fadeIn = in;
  g_text.style.fadeOut = out;
}

void TEXT_setFadeIn(float time) { g_text.style.fadeIn = time; }
void TEXT_setFadeOut(float time) { g_text.style.fadeOut = time; }
void TEXT_setWordWrap(int32_t flag) { g_text.style.wordWrap = flag; }
void TEXT_setBox(int32_t flag) { g_text.style.box = flag; }

void TEXT_setBoxValues(float x, float y, float width, float height) {
  g_text.style.boxX = x;
  g_text.style.boxY = y;
  g_text.style.boxWidth = width;
  g_text.style.boxHeight = height;
}

void TEXT_setScale(float scale) { g_text.style.scale = scale; }
void TEXT_setBorderState(int32_t flag) { g_text.style.border = flag; }

void TEXT_setBorderColour(float r, float g, float b, float a) { setRgba(g_text.style.borderColour, r, g, b, a); }

void TEXT_setBorderExtents(float x, float y) {
  g_text.style.borderExtentX = x;
  g_text.style.borderExtentY = y;
}

void TEXT_setPriority(int32_t priority) { g_text.style.priority = priority; }

void TEXT_initStates() {
  TextStyle& s = g_text.style;
  s = TextStyle();
  s.font = FONT_find(0);
  TEXT_setColour(1.0f, 1.0f, 1.0f, 1.0f);
  s.justify = TEXT_JUSTIFY_LEFT;
  s.scale = 1.0f;
  s.priority = TEXT_DEFAULT_PRIORITY;
  s.scene = g_text.scene;
}

TextStyle* TEXT_getStyle() { return &g_text.style; }

TextStyle* TEXT_copyStyle() {
  auto* copy = static_cast<TextStyle*>(MEM_alloc(sizeof(TextStyle), 0));
  if (copy) *copy = g_text.style;
  return copy;
}

void TEXT_setStyle(const TextStyle* style) {
  if (style) g_text.style = *style;
}

int32_t text_scene() { return g_text.scene; }

void text_forgetFont(const FontRecord* font) {
  if (g_text.style.font == font) g_text.style.font = nullptr;
  text_queueForgetFont(font);
}
