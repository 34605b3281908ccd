// Text drawing: UTF-16 text in a bitmap font, drawn into the interface
// render scene through one current style (font, colour, justification, box
// and word wrap, scale, border, priority, display time and fades). A text
// printed with a display time of 0 is drawn in this frame only; one printed
// with a display time is queued (textqueue.h) and drawn every frame until its
// time and fades have run out. Positions are on the 640 x 480 virtual screen,
// origin top left, y downwards; y is the top of the text line. Main thread
// only.
#pragma once
#include <cstdint>

struct FontRecord;

enum : int32_t {
  TEXT_JUSTIFY_LEFT = 0,
  TEXT_JUSTIFY_RIGHT = 1,
  TEXT_JUSTIFY_CENTRE = 2,
};

enum : int32_t {
  TEXT_MAX_LINES = 40,     // lines of one wrapped print; further lines are dropped
  TEXT_BATCH_GLYPHS = 256, // glyphs of one immediate-mode batch
  TEXT_DEFAULT_PRIORITY = 200,
};

struct TextStyle {
  FontRecord* font;  // null: nothing is drawn
  float colour[4];   // r, g, b, a in 0..1
  int32_t justify;   // TEXT_JUSTIFY_*
  float displayTime; // frames of 1/30 s of game time; 0 draws at once
  float fadeIn, fadeOut;
  int32_t wordWrap;
  int32_t box;
  float boxX, boxY, boxWidth, boxHeight;
  float scale;
  int32_t border;    // non-zero: a quad in the border colour behind each line
  float borderColour[4];
  float borderExtentX, borderExtentY;  // kept; the drawing does not use them
  int32_t priority;  // sort key of the glyph batches; the border uses priority - 1
  int32_t scene;     // the module's render scene when the style was copied
};

// Clears the state, sets the default style, keeps the render scene and adds
// TEXT_frameUpdate to the frame sync.
void TEXT_init(int32_t scene);
// Registers the script library TEXT.
void TEXT_start();
// Frees the queue, removes the frame handler and clears the state.
void TEXT_shutdown();

// Prints a printf-style text (STR_vprintfWholeWN: "%s" texts whole) with the
// current style: wrapped or clipped by the box, then drawn or queued.
void TEXT_print(float x, float y, const char16_t* format, ...);
// Prints a ready text the same way, without reading it as a format.
void TEXT_printText(float x, float y, const char16_t* text);

// Setters of the current style.
void TEXT_setFont(FontRecord* font);
void TEXT_setColour(float r, float g, float b, float a);
void TEXT_setJustify(int32_t mode);
void TEXT_setFrames(float time);
void TEXT_setFade(float in, float out);
void TEXT_setFadeIn(float time);
void TEXT_setFadeOut(float time);
void TEXT_setWordWrap(int32_t flag);
void TEXT_setBox(int32_t flag);
void TEXT_setBoxValues(float x, float y, float width, float height);
void TEXT_setScale(float scale);
void TEXT_setBorderState(int32_t flag);
void TEXT_setBorderColour(float r, float g, float b, float a);
void TEXT_setBorderExtents(float x, float y);
void TEXT_setPriority(int32_t priority);
// The default style: font FONT_find(0), white, left, display time 0, no
// fades, wrap and box off, scale 1, border off, priority 200.
void TEXT_initStates();

// The current style itself.
TextStyle* TEXT_getStyle();
// A new copy of the current style (MEM_free it); null when out of memory.
TextStyle* TEXT_copyStyle();
// Copies a style into the current style.
void TEXT_setStyle(const TextStyle* style);

// The render scene given to TEXT_init.
int32_t text_scene();
// Takes an unloaded font out of the current style and the queued styles.
void text_forgetFont(const FontRecord* font);
