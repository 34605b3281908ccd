/*
 * Turns the values an event is started with into a block holding them in the event's declared
 * types. SE_buildParamBlock walks the declared letters, has se_convertArg convert the value at the
 * same position, then swaps text, vector and matrix pointers for copies in the block's data area.
 * The copies share that area through one fill mark, `used`, so earlier parameters leave less room
 * for later ones. A value that does not suit or fit is reported and the build goes on.
 */
#include "script/se/params.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "script/se/dictionary.h"
#include "script/se/event.h"
#include "script/se/hooks.h"
#include "script/se/pool.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"

namespace {

const int32_t kVectorBytes = 3 * sizeof(float);
const int32_t kMatrixBytes = 16 * sizeof(float);

bool isPointerLetter(int32_t letter) {
  return letter == 'E' || letter == 'M' || letter == 'V' || letter == 'U' || letter == 'S';
}

const char* eventNameOf(const SeEvent* event) {
  const char* name = SE_dictText(event->name);
  return name ? name : "";
}

// Room for `bytes` at the next multiple of `align` in the data area: its
// offset, or -1 when it does not fit.
int32_t reserve(SeParamBlock* block, int32_t bytes, int32_t align) {
  // Rounds the fill mark up: with 5 bytes used and align 16, (5 + 15) / 16 * 16 gives 16, and a
  // mark at 16 stays there. `used` moves only on success, so a vector may still fit after a matrix
  // was refused.
  int32_t at = (block->used + align - 1) / align * align;
  if (at + bytes > SE_PARAM_DATA_BYTES) return -1;
  block->used = at + bytes;
  return at;
}

// Names a parameter the event is started without or with less (the caller's
// data does not fit the event's declaration) on the debug panel and on the
// debug output, with the event's file: `SE ERROR: <file>: parameter <n> ...`.
void reportParam(const SeEvent* event, int32_t index, const char* format, ...) __attribute__((format(printf, 3, 4)));
void reportParam(const SeEvent* event, int32_t index, const char* format, ...) {
  char name[FILE_PATH_SIZE];
  FILE_userPath(event->file ? event->file : eventNameOf(event), name, sizeof name);
  char message[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  DEBUG_print(0, 0, "SE ERROR: Parameter %d of scripted event '%s' %s\n", static_cast<int>(index + 1),
              eventNameOf(event), message);
  DEBUG_output("SE ERROR: %s: parameter %d %s", name, static_cast<int>(index + 1), message);
}

void reportOverflow(const SeEvent* event, int32_t index, const char* what) {
  reportParam(event, index, "does not fit in %d bytes; %s", SE_PARAM_DATA_BYTES, what);
}

// Copies the text into the data area, cut to the room left.
const char* copyText(SeParamBlock* block, const SeEvent* event, int32_t index, const char* text) {
  if (!text) return nullptr;
  int32_t room = SE_PARAM_DATA_BYTES - block->used;
  if (room < 1) {
    reportOverflow(event, index, "the text is left out");
    return nullptr;
  }
  // The scan stops after `room` bytes, so a length equal to `room` leaves no byte for the
  // terminator. With 250 bytes used, room is 6: five characters fit, longer texts are cut to five,
  // and the next text finds no room at all.
  int32_t length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(room)));
  if (length >= room) {
    length = room - 1;
    reportOverflow(event, index, "the text is cut");
  }
  char* out = block->data + block->used;
  std::memcpy(out, text, static_cast<size_t>(length));
  out[length] = 0;
  block->used += length + 1;
  return out;
}

void* copyFloats(SeParamBlock* block, const SeEvent* event, int32_t index, const void* from, int32_t bytes) {
  if (!from) return nullptr;
  int32_t at = reserve(block, bytes, 16);
  if (at < 0) {
    reportOverflow(event, index, bytes == kMatrixBytes ? "the matrix is left out" : "the vector is left out");
    return nullptr;
  }
  std::memcpy(block->data + at, from, static_cast<size_t>(bytes));
  return block->data + at;
}

}  // namespace

int32_t se_truncate(double d) {
  // The limits are tested before the cast because converting a double outside the int32_t range is
  // undefined: 3e9 gives INT32_MAX, while -2.7 reaches the cast and gives -2.
  if (!(d == d)) return 0;  // NaN
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

int se_convertArg(const SeArg* in, int32_t type, SeValue* out) {
  // Cleared before the letters are compared, so each refusal below leaves a null value, and a
  // 4-byte number leaves no stale bytes in a wider pointer.
  out->p = nullptr;
  int32_t letter = in->letter;
  switch (type) {
    case 'I':
      if (letter == 'I') out->i = in->v.i;
      else if (letter == 'F') out->i = se_truncate(in->v.d);
      else return 0;
      return 1;
    case 'F':
      if (letter == 'F') out->f = static_cast<float>(in->v.d);
      else if (letter == 'I') out->f = static_cast<float>(in->v.i);
      else return 0;
      return 1;
    case 'S':
      if (letter != 'S' && letter != 'U') return 0;
      out->s = in->v.s;
      return 1;
    case 'E':
      if (letter == 'S') {
        // A null text gives a null entity and still counts as converted, so the caller reports
        // nothing.
        out->p = in->v.s ? SE_getHooks()->findEntity(in->v.s) : nullptr;
        return 1;
      }
      if (letter != 'E' && letter != 'U') return 0;
      out->p = in->v.p;
      return 1;
    case 'M':
    case 'V':
      // Only a matrix or a vector: the bytes behind any other pointer are
      // unknown, and the block would copy 64 bytes (or 12) from them.
      if (letter != type) return 0;
      out->p = in->v.p;
      return 1;
    case 'U':
      if (!isPointerLetter(letter)) return 0;
      out->p = in->v.p;
      return 1;
    default:
      return 0;
  }
}

SeParamBlock* SE_newParamBlock() { return static_cast<SeParamBlock*>(se_tryAlloc(sizeof(SeParamBlock))); }

void SE_freeParamBlock(SeParamBlock* block) { se_free(block); }

SeParamBlock* SE_buildParamBlock(const SeEvent* event, const SeArg* list, int32_t count) {
  SeParamBlock* block = SE_newParamBlock();
  if (!block) return nullptr;
  int32_t declared = event->decl.paramCount;
  const char* types = declared ? SE_dictText(event->decl.paramTypes) : "";
  for (int32_t i = 0; i < declared; ++i) {
    int32_t type = types[i];
    // The test for zero is needed because strchr also finds the terminator of its string; it stops
    // a letter text shorter than the declared count.
    if (!type || !std::strchr("EFIMSUV", type)) DEBUG_ABORT("Unknown argument type '%c'\n", static_cast<char>(type));
    SeParam* param = &block->params[i];
    param->type = type;
    param->value.p = nullptr;
    // Missing values keep their declared letter with a null value; values beyond the declared
    // count are not read.
    if (i >= count) continue;
    SeValue value;
    if (!se_convertArg(&list[i], type, &value)) {
      reportParam(event, i, "is declared '%c' but was given '%c'; it is left empty", static_cast<char>(type),
                  list[i].letter ? static_cast<char>(list[i].letter) : '0');
      continue;
    }
    // Only these three types are copied. Entities and plain pointers are stored as given, so what
    // they point to must outlive the block's use of them.
    switch (type) {
      case 'S':
        value.s = copyText(block, event, i, value.s);
        break;
      case 'V':
        value.p = copyFloats(block, event, i, value.p, kVectorBytes);
        break;
      case 'M':
        value.p = copyFloats(block, event, i, value.p, kMatrixBytes);
        break;
      default:
        break;
    }
    param->value = value;
  }
  block->count = declared;
  return block;
}
