#include "level/spawn/spmlist.h"

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "script/core/script.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"

namespace {

struct SpmTable {
  const SpmCommand* rows;
  int32_t count;
};
SpmTable g_table = {};

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
// A tab parts words as a blank does, as in the game's other text files.
bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '(' || c == ')' || c == ',';
}

// A word read whole as a number: an integer for an integer argument (no
// point or exponent, which the reading would stop at), any decimal number
// for a float one, with or without a final f (NaN and infinities too: the
// time's range names them).
bool isNumberWord(const std::string& word, uint8_t type) {
  const char* text = word.c_str();
  char* end = nullptr;
  if (type == SPM_ARG_INT) {
    (void)std::strtol(text, &end, 10);
  } else {
    (void)std::strtof(text, &end);
    if (end != text && (*end == 'f' || *end == 'F')) ++end;
  }
  return end != text && *end == 0;
}

const SpmCommand* findRow(const std::string& name) {
  const SpmCommand* nop = nullptr;
  for (int32_t i = 0; i < g_table.count; ++i) {
    const SpmCommand& row = g_table.rows[i];
    if (strcasecmp(row.name, name.c_str()) == 0) return &row;
    if (!nop && strcasecmp(row.name, "nop") == 0) nop = &row;
  }
  return nop;
}

void clearEntry(SpmEntry* entry) {
  const int32_t line = entry->line;
  std::free(entry->text);
  for (SpmArg& a : entry->args)
    if (a.type == SPM_ARG_STRING) std::free(a.s);
  *entry = SpmEntry();
  entry->line = line;
}

// A list of `count` zero-filled entries.
SpmList* newList(int32_t count) {
  if (count <= 0) return nullptr;
  SpmList* list = static_cast<SpmList*>(std::calloc(1, sizeof(SpmList) + sizeof(SpmEntry) * static_cast<size_t>(count)));
  if (!list) return nullptr;
  list->count = count;
  list->entries = reinterpret_cast<SpmEntry*>(list + 1);
  return list;
}

}  // namespace

char* SPM_copyText(const char* text, size_t n) {
  if (!text) return nullptr;
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

void SPM_setCommandTable(const SpmCommand* rows, int32_t count) { g_table = {rows, rows ? count : 0}; }
void SPM_clearCommandTable() { g_table = {}; }

const char* SPM_nextToken(std::string& out, const char* text) {
  out.clear();
  if (!text) return nullptr;
  while (*text && isSeparator(*text)) ++text;
  if (!*text) return nullptr;
  const char* start = text;
  while (*text && !isSeparator(*text)) ++text;
  out.assign(start, static_cast<size_t>(text - start));
  return text;
}

namespace {

// What an argument is, for messages: by its range, else by its type.
const char* argumentName(uint8_t type, uint8_t range) {
  if (range == SPM_RANGE_COUNT || range == SPM_RANGE_BELOW) return "the count";
  if (range == SPM_RANGE_LIMIT) return "the group limit";
  if (range == SPM_RANGE_TIME) return "the time";
  return type == SPM_ARG_STRING ? "the name" : "the number";
}

// Lines that say nothing to the game: words after their first are notes.
bool isNote(const SpmCommand* row) {
  return std::strcmp(row->name, "//") == 0 || std::strcmp(row->name, "--") == 0 ||
         strcasecmp(row->name, "nop") == 0;
}

// A word that opens a note: it and the rest of the line are not read, as a
// "//" or "--" line is not ("spawn SwordmanClass 2 0 0.1 // two swordmen").
bool opensNote(const std::string& word) { return word.rfind("//", 0) == 0 || word.rfind("--", 0) == 0; }

// The next word of a command line, or none where a note begins; `before` is
// where the search for it started.
const char* nextWord(std::string& word, const char* at, const char** before) {
  *before = at;
  at = SPM_nextToken(word, at);
  if (opensNote(word)) {
    word.clear();
    return nullptr;
  }
  return at;
}

}  // namespace

int SPM_parseLine(SpmEntry* entry, const char* line, std::string* why) {
  clearEntry(entry);
  if (why) why->clear();
  if (!line) line = "";
  if (line[0] == '!') {
    entry->text = SPM_copyText(line, std::strlen(line));
    return 1;
  }
  std::string word;
  const char* at = SPM_nextToken(word, line);
  entry->command = findRow(word);
  if (!entry->command) return 1;
  const SpmCommand* row = entry->command;
  const char* before = at;
  at = nextWord(word, at, &before);
  std::string outside;
  int32_t taken = 0;  // the arguments the row takes
  for (int32_t i = 0; i < SPM_ARGS; ++i) {
    const uint8_t type = row->types[i];
    if (type == SPM_ARG_NONE) continue;
    ++taken;
    const uint8_t range = row->ranges[i];
    // A missing argument would read as 0 or an empty word: a wait for a
    // group count below 0 that never ends, a manager switched off.
    if (word.empty() && outside.empty() && i < row->needs)
      outside = std::string(argumentName(type, range)) + " is missing";
    if (!word.empty()) {
      SpmArg& a = entry->args[i];
      a.type = type;
      const long number = type == SPM_ARG_INT ? std::strtol(word.c_str(), nullptr, 10) : 0;
      if (type == SPM_ARG_INT) a.i = static_cast<int32_t>(number);
      if (type == SPM_ARG_FLOAT) a.f = std::strtof(word.c_str(), nullptr);
      if (type == SPM_ARG_STRING) a.s = SPM_copyText(word.c_str(), word.size());
      // A word where a number is wanted would be read as 0 (a wave of one
      // instead of two, no wait): never taken.
      if (outside.empty() && type != SPM_ARG_STRING && !isNumberWord(word, type))
        outside = std::string(range == SPM_RANGE_ANY ? "" : argumentName(type, range) + std::string(" ")) + "\"" +
                  word + "\" is no number";
      if (outside.empty() && range == SPM_RANGE_COUNT && type == SPM_ARG_INT &&
          (number < 0 || number > SPM_MAX_SPAWN_COUNT))
        outside = "the count " + word + " is outside 0 to " + std::to_string(SPM_MAX_SPAWN_COUNT);
      if (outside.empty() && range == SPM_RANGE_BELOW && type == SPM_ARG_INT && number < 1)
        outside = "the count " + word + " is one no group goes below (the least is 1)";
      if (outside.empty() && range == SPM_RANGE_LIMIT && type == SPM_ARG_INT && number < 1)
        outside = "the group limit " + word + " lets no enemy come (the least is 1)";
      if (outside.empty() && range == SPM_RANGE_TIME && type == SPM_ARG_FLOAT && !(a.f >= 0.0f && a.f <= FLT_MAX))
        outside = "the time " + word + (a.f < 0.0f ? " is negative" : " is no time");
    }
    at = nextWord(word, at, &before);
  }
  if (outside.empty()) {
    // A word past the last argument is not read. Where a comma stands before
    // it, a time written with a decimal comma ("0,1") read as 0 and left its
    // "1" here: the message says so.
    if (why && !word.empty() && !isNote(row)) {
      const char* start = at - word.size();
      const bool comma = std::memchr(before, ',', static_cast<size_t>(start - before)) != nullptr;
      *why = std::string(row->name) + " takes " +
             (taken == 0 ? std::string("no word") : std::to_string(taken) + (taken == 1 ? " word" : " words")) +
             " after its name: \"" + word + "\" and what follows are not read" +
             (comma ? " (a comma parts words as a blank does)" : "");
    }
    return 1;
  }
  // The line does nothing, as a line naming no command does.
  clearEntry(entry);
  entry->command = findRow("nop");
  if (why) *why = outside;
  return 0;
}

SpmList* SPM_listFromText(const char* text, int32_t size, const char* path) {
  if (!text || size <= 0) return nullptr;
  const char* end = text + size;
  // Lines are counted first: one entry per line holding more than white space.
  int32_t count = 0;
  for (const char* p = text; p < end;) {
    while (p < end && isWhite(*p)) ++p;
    if (p >= end) break;
    while (p < end && !isLineEnd(*p)) ++p;
    ++count;
  }
  SpmList* list = newList(count);
  if (!list) return nullptr;
  if (path) list->path = SPM_copyText(path, std::strlen(path));
  const char* p = text;
  const char* counted = text;  // line ends are counted up to here
  int32_t lineNumber = 1;
  std::string line, word, why;
  for (int32_t i = 0; i < count; ++i) {
    while (p < end && isWhite(*p)) ++p;
    const char* start = p;
    while (p < end && !isLineEnd(*p)) ++p;
    // A NUL inside the data ends the line as the end of the data would.
    line.assign(start, static_cast<size_t>(p - start));
    line.resize(std::strlen(line.c_str()));
    SpmEntry* entry = &list->entries[i];
    const int taken = SPM_parseLine(entry, line.c_str(), &why);
    for (; counted < start; ++counted)
      if (*counted == '\n') ++lineNumber;
    entry->line = lineNumber;
    if (!path || entry->text) continue;
    SPM_nextToken(word, line.c_str());
    if (!taken)
      FILE_reportAtLine("spawn list", path, lineNumber, "%s; the line does nothing", why.c_str());
    else if ((!entry->command || strcasecmp(entry->command->name, word.c_str()) != 0) && !opensNote(word))
      FILE_reportAtLine("spawn list", path, lineNumber, "\"%s\" is no command; the line does nothing", word.c_str());
    else if (!why.empty())
      FILE_reportAtLine("spawn list", path, lineNumber, "%s", why.c_str());
  }
  return list;
}

// A list the manager goes without: one line names its file and why.
SpmList* SPM_loadList(const char* path) {
  if (!path) return nullptr;
  SpmList* list = nullptr;
  const char* why = FILE_whyUnreadable(path, nullptr);
  const uint32_t size = why ? 0 : FILE_getPathSize(path);
  if (!why && size > 0x7fffffffu) {
    why = "the file is too large";
  } else if (!why) {
    std::vector<char> buffer(size + 1, 0);
    const int32_t n = FILE_readToBuffer(path, buffer.data(), static_cast<int32_t>(size));
    if (n <= 0) why = FILE_CANNOT_BE_READ;
    if (n > 0) {
      // A NUL byte ends its line, and a last line without its end may have
      // lost the rest of the list: said with the file and the line.
      FILE_reportTextDamage("spawn list", path, buffer.data(), static_cast<uint32_t>(n),
                            "the rest of the line is not read");
      const int32_t mark = static_cast<int32_t>(FILE_textMark(buffer.data(), static_cast<size_t>(n)));
      list = SPM_listFromText(buffer.data() + mark, n - mark, path);
    }
    if (n > 0 && !list) why = "it holds no line";
  }
  if (why) FILE_reportNotLoaded("spawn list", path, "%s", why);
  return list;
}

SpmList* SPM_listFromScript(lua_State* L, int index) {
  if (!L || !lua_istable(L, index)) return nullptr;
  if (index < 0) index = lua_gettop(L) + index + 1;
  int32_t count = 0;
  for (;; ++count) {
    lua_rawgeti(L, index, count + 1);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!present) break;
  }
  SpmList* list = newList(count);
  if (!list) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    lua_rawgeti(L, index, i + 1);
    const char* line = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    while (*line && isWhite(*line)) ++line;
    std::string why;
    list->entries[i].line = i + 1;
    if (!SPM_parseLine(&list->entries[i], line, &why))
      DEBUG_output("spawn list of a script, element %d: %s; the line does nothing", static_cast<int>(i + 1),
                   why.c_str());
    else if (!why.empty())
      DEBUG_output("spawn list of a script, element %d: %s", static_cast<int>(i + 1), why.c_str());
    lua_pop(L, 1);
  }
  return list;
}

void SPM_reportAtEntry(const SpmList* list, const char* format, ...) {
  if (!list) return;
  const bool inList = list->cursor >= 0 && list->cursor < list->count;
  const int32_t line = inList ? list->entries[list->cursor].line : 0;
  va_list ap;
  va_start(ap, format);
  if (list->path) {
    FILE_reportAtLineV("spawn list", list->path, line, format, ap);
  } else {
    char message[512];
    std::vsnprintf(message, sizeof message, format, ap);
    DEBUG_output("spawn list of a script, element %d: %s", static_cast<int>(line), message);
  }
  va_end(ap);
}

int SPM_runList(EntityRec* manager, SpmList* list) {
  if (!list || list->finished) return 1;
  if (list->cursor < 0 || list->cursor >= list->count) {
    list->finished = 1;
    return 1;
  }
  SpmEntry& entry = list->entries[list->cursor];
  if (!entry.command) {
    if (entry.text) SCRIPT_runString(entry.text + 1, nullptr);
    list->cursor++;
  } else if (entry.command->handler(manager, entry.args, list)) {
    // A restart row reports not done after it reset the list.
    list->waitCount = 0;
    list->cursor++;
  } else {
    list->waitCount++;
  }
  if (list->cursor >= list->count) list->finished = 1;
  return 1;
}

void SPM_resetList(SpmList* list) {
  if (!list) return;
  list->cursor = 0;
  list->finished = 0;
  list->waitCount = 0;
}

void SPM_freeList(SpmList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) clearEntry(&list->entries[i]);
  std::free(list->path);
  std::free(list);
}
