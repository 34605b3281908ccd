// The queue of timed text: one entry per printed line with a display time,
// in print order, each drawn every frame by TEXT_frameUpdate through its
// fade-in, display time and fade-out (in frames of 1/30 s of game time, so a
// paused game clock holds them), then removed. Main thread only.
#pragma once
#include <cstdint>

#include "ui/text/text.h"

struct TextQueued {
  TextQueued* next;
  char16_t* text;     // owned by the entry
  TextStyle style;    // the style when it was printed
  float displayLeft;  // starts at the style's display time
  float fadeInLeft, fadeOutLeft;
  float x, y;
};

// Appends a line (its first `length` characters, copied) with a copy of the
// style. Nothing is queued when memory runs out.
void text_queueAdd(const char16_t* text, int32_t length, float x, float y, const TextStyle* style);
// Forgets the queue without freeing it (module start).
void text_queueClear();
// The oldest entry, null when the queue is empty.
TextQueued* text_queueFirst();
int32_t text_queueCount();
// Replaces an unloaded font by null in every queued style.
void text_queueForgetFont(const FontRecord* font);

// Steps every entry by the game clock's step30 and draws it again, the
// current style restored after each entry.
void TEXT_frameUpdate();
// Remove the oldest, the newest or every entry.
void TEXT_purgeFirst();
void TEXT_purgeLast();
void TEXT_purgeAll();
