/*
 * Holds the texts printed with a display time and draws them again each frame until they run out.
 * text_queueAdd copies the text and its style to the end of a linked list, and TEXT_frameUpdate
 * walks the list, draws each entry through the normal print path and removes finished ones.
 * Drawing borrows the current style, which is put back after each entry.
 */
#include "ui/text/textqueue.h"

#include <cstring>

#include "shell/core/memory.h"
#include "world/clock/gameclock.h"

namespace {

// `last` is the final entry, or null when the list is empty; adding and removing both keep it so.
struct TextQueueState {
  TextQueued* first;
  TextQueued* last;
  int32_t count;
};

TextQueueState g_queue;

void freeEntry(TextQueued* e) {
  MEM_free(e->text);
  MEM_free(e);
}

// Unlinks the entry that follows `before` (the first when `before` is null).
void removeAfter(TextQueued* before) {
  TextQueued* e = before ? before->next : g_queue.first;
  if (!e) return;
  if (before)
    before->next = e->next;
  else
    g_queue.first = e->next;
  if (g_queue.last == e) g_queue.last = before;
  --g_queue.count;
  freeEntry(e);
}

// Draws the entry's text at once in its own style with the alphas scaled.
void drawEntry(const TextQueued* e, float alphaScale) {
  TextStyle* current = TEXT_getStyle();
  *current = e->style;
  current->colour[3] *= alphaScale;
  current->borderColour[3] *= alphaScale;
  // Without this the print would queue the text again instead of drawing it.
  current->displayTime = 0.0f;
  current->fadeIn = current->fadeOut = 0.0f;
  TEXT_printText(e->x, e->y, e->text);
}

}  // namespace

void text_queueAdd(const char16_t* text, int32_t length, float x, float y, const TextStyle* style) {
  auto* e = static_cast<TextQueued*>(MEM_alloc(sizeof(TextQueued), MEM_ZERO_FILL));
  if (!e) return;
  e->text = static_cast<char16_t*>(MEM_alloc(static_cast<uint32_t>(length + 1) * sizeof(char16_t), 0));
  if (!e->text) {
    MEM_free(e);
    return;
  }
  // The copy is needed because TEXT_print frees its buffer right after printing. `length` may be
  // shorter than the text when the box cut it, so the ending 0 is set by hand.
  std::memcpy(e->text, text, static_cast<size_t>(length) * sizeof(char16_t));
  e->text[length] = 0;
  e->style = *style;
  e->displayLeft = style->displayTime;
  e->fadeInLeft = style->fadeIn;
  e->fadeOutLeft = style->fadeOut;
  e->x = x;
  e->y = y;
  if (g_queue.last)
    g_queue.last->next = e;
  else
    g_queue.first = e;
  g_queue.last = e;
  ++g_queue.count;
}

void text_queueClear() { g_queue = TextQueueState(); }

TextQueued* text_queueFirst() { return g_queue.first; }

int32_t text_queueCount() { return g_queue.count; }

void TEXT_frameUpdate() {
  const float step = g_clockTiming.step30;
  TextQueued* before = nullptr;
  for (TextQueued* e = g_queue.first; e;) {
    const TextStyle saved = *TEXT_getStyle();
    bool removed = false;
    // With a fade in of 4, a display time of 3, a fade out of 2 and a step of 1, the alpha factors
    // are 0, 0.25, 0.5, 0.75, then 1 three times, then 1 and 0.5; the next frame removes the entry
    // undrawn. The display time does not run during the fade in. A negative one goes straight to
    // the fade out.
    if (e->displayLeft > 0.0f) {
      if (e->fadeInLeft > 0.0f) {
        drawEntry(e, (e->style.fadeIn - e->fadeInLeft) / e->style.fadeIn);
        e->fadeInLeft -= step;
      } else {
        drawEntry(e, 1.0f);
        e->displayLeft -= step;
      }
    } else if (e->fadeOutLeft > 0.0f) {
      drawEntry(e, e->fadeOutLeft / e->style.fadeOut);
      e->fadeOutLeft -= step;
    } else {
      removed = true;
    }
    *TEXT_getStyle() = saved;
    // Read before the removal, which frees the entry. `before` then stays where it is, as it now
    // precedes `next`.
    TextQueued* next = e->next;
    if (removed)
      removeAfter(before);
    else
      before = e;
    e = next;
  }
}

void TEXT_purgeFirst() { removeAfter(nullptr); }

void TEXT_purgeLast() {
  TextQueued* before = nullptr;
  // `before` ends on the last entry but one. It stays null for one entry, which is then removed as
  // the first, and for an empty list, where nothing happens.
  for (TextQueued* e = g_queue.first; e && e->next; e = e->next) before = e;
  removeAfter(before);
}

void TEXT_purgeAll() {
  while (g_queue.first) removeAfter(nullptr);
}

// The entries stay queued and their times run on, but without a font nothing is drawn.
void text_queueForgetFont(const FontRecord* font) {
  for (TextQueued* e = g_queue.first; e; e = e->next)
    if (e->style.font == font) e->style.font = nullptr;
}
