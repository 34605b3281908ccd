/*
 * Draws the shell's debug boxes and pages. HX_debugBox records its rectangle as an immediate-mode
 * batch, so it appears when the batches are flushed. HX_debugPageDraw queues boxes for its
 * background and selection, then prints the fields line by line through the cursors its record
 * points to. The record also holds the widest line, which carries over from one draw of the page
 * to the next.
 */
#include "render/draw/debughooks.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "shell/core/debug.h"

namespace {

constexpr int32_t kBoxKey = 1024;
constexpr int32_t kBoxSet = 1;
constexpr int32_t kRowHeight = 14;
constexpr uint32_t kSelectionColour = 0xFFFF0000u;  // blue, opaque

void corner(const float colour[4], float x, float y) {
  HX_immColour(colour[0], colour[1], colour[2], colour[3]);
  HX_immVertex2D(hx_debugClipX(x), hx_debugClipY(y));
}

// Prints at the cursors and grows the widest line.
void print(const DebugPanelHook* rec, const char* format, ...) __attribute__((format(printf, 2, 3)));
void print(const DebugPanelHook* rec, const char* format, ...) {
  // Longer lines are cut to 255 characters.
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // Passed through "%s" so that a percent sign in the finished text is not taken as a format
  // again.
  DEBUG_printAt(*rec->x, *rec->y, "%s", text);
  const int32_t len = static_cast<int32_t>(std::strlen(text));
  if (rec->widest && len > *rec->widest) *rec->widest = len;
}

}  // namespace

// The factor is 1 / 640, so 0, 320 and 640 become -1, 0 and 1.
float hx_debugClipX(float x) { return x * 0.0015625f * 2.0f - 1.0f; }
// Negated because clip space points up: 0 becomes 1 and 480 becomes -1.
float hx_debugClipY(float y) { return -(y * 0.0020833334f * 2.0f - 1.0f); }

int hx_debugTextHook(void*) { return 1; }

int HX_debugBox(void* record) {
  const auto* box = static_cast<const DebugBoxHook*>(record);
  HX_stateReset();
  HX_stateZTestOff();
  HX_stateZWriteOff();
  HX_stateSetCullMode(0);
  HX_stateSetBlendMode(8);
  HX_stateSetTexture(0, nullptr);
  if (!HX_immBegin(HX_IMM_TRISTRIP, 1, 4, 0, nullptr, kBoxKey, 0, kBoxSet, "hx_cfg_debug", __LINE__)) return 1;
  const float step = 0.003921569f;
  // Red is the lowest byte and alpha the highest, the reverse of the ARGB order used by
  // HX_immColourPacked.
  const float colour[4] = {(box->colour & 0xff) * step, ((box->colour >> 8) & 0xff) * step,
                           ((box->colour >> 16) & 0xff) * step, ((box->colour >> 24) & 0xff) * step};
  const float x = static_cast<float>(box->x), y = static_cast<float>(box->y);
  const float w = static_cast<float>(box->width), h = static_cast<float>(box->height);
  corner(colour, x, y);
  corner(colour, x + w, y);
  corner(colour, x, y + h);
  corner(colour, x + w, y + h);
  HX_immEnd();
  return 1;
}

int HX_debugPageDraw(void* record) {
  const auto* rec = static_cast<const DebugPanelHook*>(record);
  const auto* page = rec ? static_cast<const HX_DEBUGPAGE*>(rec->panel) : nullptr;
  if (!page) return 1;
  const int32_t x = static_cast<int32_t>(page->x), y = static_cast<int32_t>(page->y);
  *rec->y = y + 2;
  *rec->x = x + 2;
  // The width comes from the lines printed last time, at 8 pixels a character; 20 characters give
  // 164. It has to be read before the reset below.
  const int32_t width = *rec->widest * 8 + 4;
  DEBUG_queueBox(x, y, width, page->rows * kRowHeight + 18, page->background);
  // The title takes the first row, so field 0 starts at y + 16 and field 2 at y + 44.
  DEBUG_queueBox(x, y + page->selected * kRowHeight + 16, width, kRowHeight, kSelectionColour);
  *rec->widest = 0;
  print(rec, "%s", page->title ? page->title : "");
  *rec->y += kRowHeight;
  // Runs over the whole array; a field of an unknown kind prints nothing but still takes up its
  // row.
  for (const HX_DEBUGFIELD& f : page->fields) {
    *rec->x = x + 2;
    switch (f.kind) {
      case HX_DEBUGFIELD_ONOFF:
        print(rec, "%s %s", f.name, *static_cast<const int32_t*>(f.value) ? "On" : "Off");
        break;
      case 2:
      case 3:
      case 4:
        print(rec, "%s %d", f.name, *static_cast<const int32_t*>(f.value));
        break;
      case HX_DEBUGFIELD_NAMED:
        // The int is used directly as the index, so it must be a valid entry of the field's name
        // table.
        print(rec, "%s %s", f.name, f.names[*static_cast<const int32_t*>(f.value)]);
        break;
      case 6:
      case 7:
        print(rec, "%s %f", f.name, static_cast<double>(*static_cast<const float*>(f.value)));
        break;
      case HX_DEBUGFIELD_DRAW:
        if (f.draw) f.draw(f.value, 1, *rec->x, *rec->y);
        break;
      default:
        break;
    }
    *rec->y += kRowHeight;
  }
  return 1;
}
