/*
 * Delivers the timed notes of an animation to registered handlers and samples its variables. For
 * each animator bone, dispatch looks up the note due at the node's time and fires it unless the
 * animator's lastNotes shows that it was the last one handled. Variables are sampled into the
 * node's own value block, and ANM_nodeGetVar reads only that block, so ANM_nodeSampleVars must run
 * first for the values to match the node's time.
 */
#include "world/anim/animnotes.h"

#include <strings.h>

#include <cstring>

#include "shell/core/debug.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"

namespace {

enum { NOTE_TEXT_BYTES = 256 };

// Zero is left out, so the loop that skips leading control characters stops at the end of the
// text.
bool isControl(char ch) { return ch >= 1 && ch <= 31; }

// Hands a note's text to the first handler whose prefix it starts with.
void fire(Animator* a, int32_t bone, const char* text) {
  AnimModule& m = ANM_module;
  for (int32_t k = 0; k < m.noteHandlerCount; ++k) {
    const AnimNoteHandler& h = m.noteHandlers[k];
    // The comparison ignores case, and the first match in table order ends the search even when
    // nothing follows the prefix.
    if (strncasecmp(text, h.prefix, static_cast<size_t>(h.prefixLength)) != 0) continue;
    const char* rest = text + h.prefixLength;
    while (isControl(*rest)) ++rest;
    if (!*rest) return;
    char buffer[NOTE_TEXT_BYTES];
    // At most 255 bytes are taken, which leaves room for the closing zero; longer text is cut.
    // With prefix "abc", the text "abc", tab, "step", newline reaches the handler as "step".
    size_t length = strnlen(rest, NOTE_TEXT_BYTES - 1);
    std::memcpy(buffer, rest, length);
    while (length > 0 && isControl(buffer[length - 1])) --length;
    buffer[length] = 0;
    h.handler(a, bone, buffer, a->owner);
    return;
  }
}

// The index of the last of `count` notes at or before t, -1 before the first.
int32_t dueNote(const AnimNote* notes, int32_t count, float t) {
  // A binary search, so the notes must be in ascending time. With notes at 0, 10 and 20 and t = 15
  // the answer is index 1.
  int32_t lo = 0, hi = count - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (notes[mid].time == t) return mid;
    if (notes[mid].time < t) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

float varKeyTime(const void* keys, int32_t k) {
  return ANM_readFloat(static_cast<const uint8_t*>(keys) + static_cast<uint32_t>(k) * 8u);
}
float vecVarKeyTime(const void* keys, int32_t k) {
  return ANM_readFloat(static_cast<const uint8_t*>(keys) + static_cast<uint32_t>(k) * 16u);
}

// The value of a step variable: the last key at or before t, `before` ahead
// of the first key.
float stepValue(const AnimVar& v, float t, float before) {
  int32_t lo = 0, hi = v.keyCount - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const float tm = varKeyTime(v.keys, mid);
    if (tm <= t) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (found < 0) return before;
  return ANM_readFloat(v.keys + static_cast<uint32_t>(found) * 8u + 4);
}

}  // namespace

int ANM_addNoteHandler(const char* prefix, AnimNoteHandlerFn handler) {
  AnimModule& m = ANM_module;
  if (m.noteHandlerCount >= ANM_NOTE_HANDLERS) return 0;
  for (int32_t k = 0; k < m.noteHandlerCount; ++k)
    if (strcasecmp(m.noteHandlers[k].prefix, prefix) == 0)
      DEBUG_ABORT("Trying to add duplicate note handler '%s'", prefix);
  AnimNoteHandler& h = m.noteHandlers[m.noteHandlerCount++];
  // Only the reference is kept, so the prefix string must outlive the registration.
  h.prefix = prefix;
  h.prefixLength = static_cast<int32_t>(std::strlen(prefix));
  h.handler = handler;
  return 1;
}

int ANM_removeNoteHandler(const char* prefix) {
  AnimModule& m = ANM_module;
  for (int32_t k = 0; k < m.noteHandlerCount; ++k) {
    if (strcasecmp(m.noteHandlers[k].prefix, prefix) != 0) continue;
    // The last handler moves into the gap, which changes the table order that decides between
    // prefixes matching the same text.
    m.noteHandlers[k] = m.noteHandlers[--m.noteHandlerCount];
    m.noteHandlers[m.noteHandlerCount] = AnimNoteHandler{};
    return 1;
  }
  return 0;
}

void ANM_resetNotes(Animator* a) {
  if (!a || !a->lastNotes) return;
  for (int32_t b = 0; b < a->boneCount; ++b) a->lastNotes[b] = AnimLastNote{};
}

void ANM_dispatchNotes(Animator* a, AnimNode* n) {
  const AnimHeader* h = n->header;
  if (!a->lastNotes || !h->notes || !h->noteCounts) return;
  // After a forward wrap the same note can fall due again. Without the reset, a bone with a single
  // note would fire it in the first pass only.
  if (n->flags & ANM_NF_WRAPPED) ANM_resetNotes(a);
  for (int32_t b = 0; b < a->boneCount; ++b) {
    const int32_t f = ANM_nodeFileBone(n, b);
    if (f < 0 || h->noteCounts[f] == 0) continue;
    const AnimNote* notes = h->notes[f];
    // Only the latest due note counts: a step from 9 to 13 over notes at 10 and 12 fires the one
    // at 12.
    const int32_t k = dueNote(notes, h->noteCounts[f], n->time);
    if (k < 0) continue;
    AnimLastNote& last = a->lastNotes[b];
    // Notes are told apart by time and not by record, so a bone's notes that share one time count
    // as the same note.
    if (!last.note || last.time != notes[k].time) fire(a, b, notes[k].text);
    last.note = &notes[k];
    last.time = notes[k].time;
  }
}

void ANM_nodeSampleVars(AnimNode* n) {
  const AnimHeader* h = n->header;
  if (!n->vars) return;
  const int loop = (n->flags & ANM_NF_LOOP) ? 1 : 0;
  for (int32_t k = 0; k < n->varCount; ++k) {
    const AnimVar& v = h->vars[k];
    float* out = n->vars[k];
    if (v.kind > 1) DEBUG_ABORT("Unknown anim var type '%d'", v.kind);
    const int32_t width = v.kind == 0 ? 1 : 3;
    // A variable without keys keeps the value 0.
    if (v.keyCount == 0) {
      for (int32_t c = 0; c < width; ++c) out[c] = 0;
      continue;
    }
    // This id switches at its keys instead of blending, and reads 1 ahead of its first key.
    if (v.kind == 0 && v.id == 7) {
      out[0] = stepValue(v, n->time, 1.0f);
      continue;
    }
    // These ids switch as well, but read 0 ahead of the first key. A single key holds for the
    // whole animation, even before its own time.
    if (v.kind == 0 && v.id >= 12 && v.id <= 14) {
      out[0] = v.keyCount == 1 ? ANM_readFloat(v.keys + 4) : stepValue(v, n->time, 0.0f);
      continue;
    }
    const uint32_t stride = v.kind == 0 ? 8u : 16u;
    int32_t a, b;
    float u;
    ANM_findKeySpan(v.keyCount, n->time, h->length, loop, v.kind == 0 ? varKeyTime : vecVarKeyTime, v.keys, &a, &b,
                    &u);
    for (int32_t c = 0; c < width; ++c) {
      const float va = ANM_readFloat(v.keys + static_cast<uint32_t>(a) * stride + 4 + 4 * c);
      const float vb = ANM_readFloat(v.keys + static_cast<uint32_t>(b) * stride + 4 + 4 * c);
      // Between two keys the value is blended linearly: 2 and 6 with u = 0.25 give 3. When both
      // indices name the same key, its value is taken as it stands.
      out[c] = a == b ? va : va + (vb - va) * u;
    }
  }
}

// The variables must be sorted by bone for the binary search; the ids within a bone may be in any
// order. For bones 0, 2, 2, 2, 5 a search for bone 2 hits index 2, steps back to 1 and compares
// ids from there to 3.
int32_t ANM_nodeFindVar(const AnimNode* n, int32_t bone, int32_t id) {
  const AnimHeader* h = n->header;
  if (!n->vars || !h->vars) return -1;
  int32_t lo = 0, hi = n->varCount - 1, at = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int32_t b = h->vars[mid].bone;
    if (b == bone) {
      at = mid;
      break;
    }
    if (b < bone)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  if (at < 0) return -1;
  while (at > 0 && h->vars[at - 1].bone == bone) --at;
  for (; at < n->varCount && h->vars[at].bone == bone; ++at)
    if (h->vars[at].id == id) return at;
  return -1;
}

// The caller's buffer needs room for three floats when the variable is a vector. On the answer 0
// it is left unwritten.
int ANM_nodeGetVar(const AnimNode* n, int32_t index, float* out) {
  if (!n->vars || index < 0 || index >= n->varCount) return 0;
  const int32_t width = n->header->vars[index].kind == 0 ? 1 : 3;
  for (int32_t c = 0; c < width; ++c) out[c] = n->vars[index][c];
  return 1;
}
