#include "shell/file/ini.h"

#include <cstring>

#include "shell/core/memory.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Line ends and other control bytes. Bytes from 0x80 up count too: the text
// is taken as signed characters.
bool isControl(char c) { return static_cast<signed char>(c) < 0x20 && c != '\t'; }

const char* skipBlanks(const char* p, const char* end) {
  while (p < end && isBlank(*p)) ++p;
  return p;
}

// Passes the rest of a line and the line ends after it. A tab ends the first
// part too, so the text after a tab in a skipped line is read as a line.
const char* skipLine(const char* p, const char* end) {
  while (p < end && static_cast<signed char>(*p) >= 0x20) ++p;
  while (p < end && static_cast<signed char>(*p) < 0x20) ++p;
  return p;
}

// A token as ini_readToken reads it; `passed` becomes the delimiter passed
// over after it (",", "=" or "]"), or 0 for none.
const char* readToken(const char* pos, char* slot, int* endOfLine, const char* end, char* passed) {
  const char* p = skipBlanks(pos, end);
  std::memset(slot, 0, INI_TOKEN_SIZE);
  int len = 0;
  bool quoted = false;
  for (; p < end; ++p) {
    char c = *p;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (isBlank(c) || c == ';' || c == '=' || c == ',' || c == ']' || isControl(c))) break;
    // Characters beyond the slot are passed over, not stored.
    if (len < INI_TOKEN_SIZE - 1) slot[len++] = c;
  }
  p = skipBlanks(p, end);
  *passed = 0;
  if (p < end && (*p == ',' || *p == '=' || *p == ']')) *passed = *p++;
  p = skipBlanks(p, end);
  *endOfLine = (p >= end || isControl(*p)) ? 1 : 0;
  return p;
}

const char* readLine(const char* p, const char* end, IniLine* line) {
  int eol = 0;
  char passed = 0;
  p = readToken(p, line->name, &eol, end, &passed);
  line->count = 0;
  line->commaBefore = 0;
  while (!eol && line->count < INI_MAX_VALUES) {
    if (passed == ',') line->commaBefore |= 1u << line->count;
    p = readToken(p, line->values[line->count], &eol, end, &passed);
    ++line->count;
  }
  return p;
}

}  // namespace

const char* ini_readToken(const char* pos, char* slot, int* endOfLine, const char* end) {
  char passed = 0;
  return readToken(pos, slot, endOfLine, end, &passed);
}

int FILE_parseIni(const char* text, int32_t length, IniCallback sectionFn, IniCallback keyFn) {
  if (!text || length <= 0) return 0;
  IniLine* line = static_cast<IniLine*>(MEM_alloc(sizeof(IniLine), MEM_ZERO_FILL | MEM_FROM_TOP));
  if (!line) return 0;
  const char* p = text;
  const char* end = text + length;
  int sections = 0;
  // Lines end at LF, CR LF or a lone CR; counted up to each line read.
  const char* counted = text;
  int32_t number = 1;
  while (p < end) {
    p = skipBlanks(p, end);
    if (p >= end) break;
    for (; counted < p; ++counted)
      if (*counted == '\n' || (*counted == '\r' && (counted + 1 >= end || counted[1] != '\n'))) ++number;
    char c = *p;
    IniCallback fn = nullptr;
    bool read = false;
    if (c == '[') {
      ++sections;
      p = readLine(p + 1, end, line);
      fn = sectionFn;
      read = true;
    } else if (c != ';' && !isControl(c) && sections > 0) {
      p = readLine(p, end, line);
      fn = keyFn;
      read = true;
    }
    line->number = number;
    if (read && fn && fn(line) != 0) break;
    p = skipLine(p, end);
  }
  MEM_free(line);
  return sections;
}
